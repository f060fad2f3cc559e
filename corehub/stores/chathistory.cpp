#include "corehub/stores/chathistory.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "common/log.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/chatrows_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"

namespace {

constexpr const char* kRow = "msgrow";
constexpr const char* kRowName = "qelo:msgrow";
constexpr size_t kNameKept = sizeof(TZvChatMsgChunk::szSenderName) - 1;  // 12
constexpr size_t kNameMax = 64;          // decoded bytes a name may have
constexpr size_t kNameBase64Limit = 690;  // characters the reader takes, exclusive
constexpr size_t kTextMax = sizeof(TZvChatMsgChunk::szText) - 1;  // 4096
constexpr size_t kTextBase64Limit = 5500;
constexpr const char* kNoDate = "2009/06/06";

// chat of the document when RDF and seg_content have children; null otherwise.
plat::XmlNode FindChat(const plat::XmlDocument* doc) {
  plat::XmlNode content = zv::FindSegContent(doc);
  return content ? zv::QeloChild(content, "chat") : plat::XmlNode();
}

std::string Base64(const char* bytes, size_t size) {
  std::vector<char> out(4 * ((size + 2) / 3) + 1);
  int64_t n = zv::Base64Encode(reinterpret_cast<const uint8_t*>(bytes), size, out.data(), out.size());
  return n > 0 ? std::string(out.data(), static_cast<size_t>(n)) : std::string();
}

// The decoded bytes of a trimmed Base64 text shorter than limit; empty when
// the text is longer or nothing decodes.
std::string Unbase64(const std::string& text, size_t limit) {
  std::string t = zv::TrimText(text);
  if (t.empty() || t.size() >= limit) return {};
  std::vector<uint8_t> out(3 * ((t.size() + 3) / 4));
  int64_t n = zv::Base64Decode(t.data(), t.size(), out.data(), out.size());
  if (n <= 0 || static_cast<size_t>(n) > out.size()) return {};
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

std::string ReadName(plat::XmlNode row) {
  std::optional<std::string> v = row.Attribute("name");
  if (!v) return {};
  std::string name = Unbase64(*v, kNameBase64Limit);
  if (name.empty() || name.size() > kNameMax) return {};
  name.resize(std::min(name.size(), kNameKept));
  return std::string(name.c_str());  // up to a zero byte, as a C text takes it
}

std::string ReadText(plat::XmlNode row) {
  std::string text = Unbase64(zv::ElementText(row), kTextBase64Limit);
  if (text.empty() || text.size() > kTextMax) return {};
  return std::string(text.c_str());
}

int32_t ReadTime(plat::XmlNode row) {
  std::optional<std::string> v = row.Attribute("date");
  double d = 0;
  if (v) d = VekorEncdecText2CBDt(*v);
  else zv::EncodeDate(2009, 6, 6, d);
  return VekorEncdecCBDt2AnsiCppDt(d);
}

// A row whose sender is no account number is not shown: it would be told
// as someone else's. It stays in the document as it is, so that a save
// keeps it while the rows after it are read and appended as ever.
void ReadRow(plat::XmlNode row, int32_t rowNo, uint64_t ownId, const std::string& path) {
  std::optional<std::string_view> sender = row.AttributeView("sender");
  uint64_t id = 0;
  if (sender && !zv::TryFieldUInt64(*sender, id)) {
    zv::LogAppendF("IZvChatHistory::LoadXML() error: %s row %d not read, at %s", path.c_str(), rowNo,
                   zv::NotANumberText("msgrow sender", *sender).c_str());
    return;
  }
  std::string name = ReadName(row), text = ReadText(row);
  // A taken row number is refused by the rows; the row is then passed over.
  IChatHistory_AddMsgRow(rowNo, id == ownId ? 1 : 0, 1, static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32),
                         name.c_str(), ReadTime(row), text.c_str());
}

// A chat row by its time, sender and text: two rows of one second are told
// apart by what they say.
zv::EZvDocPart ChatPart(plat::XmlNode e, std::string& key) {
  if (e.NamespaceURI() != zv::kQeloNamespace) return zv::EZvDocPart::Other;
  std::string_view name = e.LocalName();
  if (name == "seg_content" || name == "chat") return zv::EZvDocPart::Container;
  if (name != kRow) return zv::EZvDocPart::Other;
  key = e.Attribute("date").value_or("") + '|' + e.Attribute("sender").value_or("") + '|' + e.Text();
  return zv::EZvDocPart::Row;
}

}  // namespace

IZvChatHistory::IZvChatHistory(const std::string& path, plat::XmlDocument* doc)
    : IZvQeloBaseStorage(0, path, doc) {
  m_bSecondBackup = true;
  m_pfDocPart = ChatPart;
  // Rows are kept without a read first: a document without its chat
  // element would refuse every one.
  m_pfDocumentWhole = [](const plat::XmlDocument* d) { return !FindChat(d).IsNull(); };
}

bool IZvChatHistory::Initial() {
  bDirty = 0;
  bValid = 1;
  return true;
}

void IZvChatHistory::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

bool IZvChatHistory::LoadXML(plat::TreeView*) {
  ActMasterRecord own{};
  IActEnv_GetActMaster(&own);
  if (!bLoaded) return false;
  m_pTreeView = nullptr;
  m_bTreeBound = 0;
  if (nFirstRowNo < 0 || nLastRowNo < 0 || nLastRowNo < nFirstRowNo) return false;
  plat::XmlNode chat = FindChat(m_pXMLDoc);
  if (!chat) return false;
  int32_t rowNo = 0;
  // Rows after the range are walked too: the count is the document's.
  zv::ForEachQeloItem(chat, kRow, kRowName, [&](plat::XmlNode row) {
    ++rowNo;
    if (rowNo >= nFirstRowNo && rowNo <= nLastRowNo) ReadRow(row, rowNo, own.ZVID, m_strFullPath);
  });
  return true;
}

bool IZvChatHistory::AddMsgRow2DiskCache(const TZvChatMsgChunk& row) { return AppendRow(row) && SaveToFile(); }

bool IZvChatHistory::AppendRow(const TZvChatMsgChunk& row) {
  if (!bLoaded) return false;
  plat::XmlNode chat = FindChat(m_pXMLDoc);
  if (!chat) return false;
  AddMsgRowElement(row, chat);
  bDirty = 1;
  return true;
}

void IZvChatHistory::AddMsgRowElement(const TZvChatMsgChunk& row, plat::XmlNode chat) {
  plat::XmlNode e = zv::AppendQelo(chat, kRow);
  e.SetAttribute("sender", std::to_string(row.ui64ZVID));
  // Read within the fields, whether or not the host terminated them; 12
  // name bytes and 4096 text bytes stay within the Base64 lengths a reader
  // takes.
  e.SetAttribute("name", Base64(row.szSenderName, strnlen(row.szSenderName, kNameKept)));
  std::string date = zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(row.tmSend));
  e.SetAttribute("date", date.empty() ? kNoDate : date);
  std::string text = Base64(row.szText, strnlen(row.szText, kTextMax));
  if (!text.empty()) e.SetText(text);
}

int32_t IZvChatHistory::GetRowCount() const {
  if (!bLoaded) return 0;
  plat::XmlNode chat = FindChat(m_pXMLDoc);
  if (!chat || !chat.HasChildNodes()) return 0;
  int32_t n = 0;
  zv::ForEachQeloItem(chat, kRow, kRowName, [&](plat::XmlNode) { ++n; });
  return n;
}

void IZvChatHistory::DeleteFirstRow() {
  if (!bLoaded) return;
  plat::XmlNode chat = FindChat(m_pXMLDoc);
  if (chat && chat.HasChildNodes()) chat.RemoveFirstChild(kRow, zv::kQeloNamespace);
}

bool IZvChatHistory::Update2DiskCache() {
  bDirty = 1;
  return SaveToFile();
}
