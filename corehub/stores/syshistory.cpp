/*
 * Moves the remembered accounts, keywords, recent addresses and interface state between an XML
 * document and the lists and fields of the global system environment. Initial or MarkModified has
 * to come before LoadXML, which runs ReadDocument under the base class's guard and appends to the
 * lists without clearing them. Update2DiskCache goes the other way: it rebuilds each list in the
 * document from the environment and then saves the file. Sign-in values are opened while an
 * account is read and sealed again while it is written.
 */
#include "corehub/stores/syshistory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "common/gbktext.h"
#include "common/log.h"

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"
#include "corehub/stores/sysuistate.h"

namespace {

constexpr const char* kReader = "IZvSysHistory::LoadXML()";
constexpr const char* kWriter = "IZvSysHistory::Update2DiskCache()";
constexpr uint32_t kSavedBlockMax = 80;

// A missing attribute and an empty one look the same here; code that must tell them apart asks the
// node itself.
std::string Attr(plat::XmlNode n, const char* name) { return n.Attribute(name).value_or(std::string()); }

// A saved sign-in value: the marked form opened into the leading bytes,
// or the plain hexadecimal text read by the file's rule.
void ReadSavedValue(plat::XmlNode n, const char* name, uint8_t* out, size_t size) {
  std::string text = Attr(n, name), opened;
  switch (zv::OpenSecret(text, true, opened, kReader, name)) {
    case zv::SecretRead::Plain:
      // Asks for the full width, two digits a byte: 32 for the digest and 160 for the saved block.
      zv::FillFromHex(text, size * 2, out, size);
      break;
    case zv::SecretRead::Opened:
      // Cleared first, since a block is sealed at its own length and may fill only part of the
      // field.
      std::memset(out, 0, size);
      // A value that is too long is not cut: the field stays zero and the log names the attribute.
      if (opened.size() <= size) std::memcpy(out, opened.data(), opened.size());
      else zv::LogAppendF("%s error: the protected value of %s is too long", kReader, name);
      break;
    case zv::SecretRead::Refused:
      std::memset(out, 0, size);
      break;
  }
  std::fill(opened.begin(), opened.end(), '\0');
}

// A missing time is 0; a present one is converted in two steps, by way of the CB date form.
int32_t ReadTime(plat::XmlNode n, const char* name) {
  std::optional<std::string> text = n.Attribute(name);
  return text ? VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(*text)) : 0;
}

// A time that yields no text is written as time 0.
std::string TimeText(int32_t t) {
  std::string s = zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(t));
  return s.empty() ? zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(0)) : s;
}

// unreadable: set when the account holds a value that its save would lose.
void ReadAccount(plat::XmlNode n, plat::StringList<TZvAccountLog>& list, std::string& unreadable) {
  // Kept optional because a missing class means 1 while an empty one means 0.
  std::optional<std::string> cls = n.Attribute("srvcls");
  uint16_t srvCls = zv::HistoryServiceClass(cls ? cls->c_str() : nullptr);
  // A number that does not read is read by the file's rule all the same,
  // and leaves the store not whole: a save would write what was read.
  auto number = [&](const char* name, int64_t lenient, bool strict) {
    // Keeps the first number that did not read; the value from the lenient reading is returned in
    // either case.
    if (!strict && unreadable.empty()) unreadable = zv::NotANumberText(std::string("login_account ") + name, Attr(n, name));
    return lenient;
  };
  uint64_t parsedId = 0;
  int32_t parsedPhoto = 0;
  const std::string idText = Attr(n, "zvid"), photoText = Attr(n, "photoid");
  // The strict parse only decides whether to report; the value used is that of the leading digits.
  // An empty text is not reported.
  uint64_t zvid = static_cast<uint64_t>(number(
      "zvid", static_cast<int64_t>(zv::LeadingDigits(idText)), idText.empty() || zv::TryFieldUInt64(idText, parsedId)));
  auto* a = new (std::nothrow) TZvAccountLog(srvCls, zvid);
  if (!a) return;
  // In place before the two saved values are read, under the same key that WriteAccount uses.
  zv::SecretPlace place(ZvAccountKey(srvCls, zvid));
  a->ui16MyPhotoID = static_cast<uint16_t>(
      number("photoid", zv::LeadingInt(photoText), photoText.empty() || zv::TryFieldInt32(photoText, parsedPhoto)));
  ReadSavedValue(n, "zedazor", a->abConfirmedCheckDigest, sizeof(a->abConfirmedCheckDigest));
  std::string lengthText = Attr(n, "mamalen");
  int32_t parsed = 0;
  // Without a length the saved value is not read, and the save drops it.
  if (n.HasAttribute("divezar") && n.HasAttribute("mamalen") && !zv::TryFieldInt32(lengthText, parsed))
    unreadable = zv::NotANumberText("login_account mamalen", lengthText);
  // The unsigned comparison turns negative lengths to 0 together with those above 80: -1 becomes
  // 4294967295.
  uint32_t length = static_cast<uint32_t>(zv::LeadingInt(lengthText));
  a->nSavedLoginLen = static_cast<int32_t>(length > kSavedBlockMax ? 0 : length);
  if (a->nSavedLoginLen != 0)
    ReadSavedValue(n, "divezar", a->abSavedLoginBlock, sizeof(a->abSavedLoginBlock));
  // Only the exact text "true" sets a flag; anything else, or nothing, clears it.
  a->bSuccessLastReq = Attr(n, "success_lastreq") == "true" ? 1 : 0;
  a->bAutoLogin = Attr(n, "autologin") == "true" ? 1 : 0;
  a->bMasterLogHidden = Attr(n, "master_loghidden") == "true" ? 1 : 0;
  a->tmLastRequest = ReadTime(n, "lastreq_dt");
  a->tmLastSuccess = ReadTime(n, "lastsucc_dt");
  list.AddObject(ZvAccountKey(srvCls, zvid), a);
}

void WriteAccount(plat::XmlNode n, TZvAccountLog& a) {
  // Corrects the account itself, not just its text, and must come before the length is used below
  // as the number of bytes to copy out of the 80-byte block.
  if (static_cast<uint32_t>(a.nSavedLoginLen) > kSavedBlockMax) a.nSavedLoginLen = 0;
  zv::SecretPlace place(ZvAccountKey(a.ui16SrvCls, a.ui64ZVID));
  n.SetAttribute("srvcls", zv::HistoryServiceClassText(a.ui16SrvCls));
  n.SetAttribute("zvid", std::to_string(a.ui64ZVID));
  n.SetAttribute("photoid", std::to_string(a.ui16MyPhotoID));
  // The digest is sealed at its full 16 bytes even when it is blank.
  std::string digest(reinterpret_cast<const char*>(a.abConfirmedCheckDigest), sizeof(a.abConfirmedCheckDigest));
  n.SetAttribute("zedazor", zv::SealSecret(digest, true, kWriter, "zedazor"));
  std::fill(digest.begin(), digest.end(), '\0');
  n.SetAttribute("mamalen", std::to_string(a.nSavedLoginLen));
  // Only the bytes in use are sealed. With length 0 no attribute is written, which matches
  // ReadAccount, where length 0 skips the value.
  if (a.nSavedLoginLen != 0) {
    std::string block(reinterpret_cast<const char*>(a.abSavedLoginBlock), static_cast<size_t>(a.nSavedLoginLen));
    n.SetAttribute("divezar", zv::SealSecret(block, true, kWriter, "divezar"));
    // The copy held the sign-in block in the clear.
    std::fill(block.begin(), block.end(), '\0');
  }
  n.SetAttribute("success_lastreq", zv::BoolText(a.bSuccessLastReq != 0));
  n.SetAttribute("autologin", zv::BoolText(a.bAutoLogin != 0));
  n.SetAttribute("master_loghidden", zv::BoolText(a.bMasterLogHidden != 0));
  n.SetAttribute("lastreq_dt", TimeText(a.tmLastRequest));
  n.SetAttribute("lastsucc_dt", TimeText(a.tmLastSuccess));
}

// Removes the container and appends it again, empty, as the last child.
plat::XmlNode Rebuilt(plat::XmlNode content, const char* name) {
  content.RemoveFirstChild(name, zv::kQeloNamespace);
  return zv::AppendQelo(content, name);
}

// Both directions use all three lists without further checks, so a missing one stops them at the
// start.
bool Usable(const TZvSysEnvConfig* e) {
  return e && e->pRecentAccountList && e->pKeywordList && e->pRecentUrlList;
}

}  // namespace

namespace zv {

// HistoryServiceClass reverses this; it also takes "1" for class 1.
std::string HistoryServiceClassText(uint16_t srvCls) { return srvCls == 1 ? "@pp" : std::to_string(srvCls); }

uint16_t HistoryServiceClass(const char* text) {
  // The null test has to come first, because strcmp needs a string.
  if (!text || std::strcmp(text, "@pp") == 0) return 1;
  size_t n = std::strlen(text);
  // At most five digits keeps v at 99999 or less, so the sum cannot overflow; "65535" passes and
  // "65536" gives 0.
  if (n == 0 || n > 5) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

}  // namespace zv

IZvSysHistory::IZvSysHistory(const std::string& path, plat::XmlDocument* doc) : IZvConfigBaseStorage(path, doc) {}

bool IZvSysHistory::Initial() {
  bInitialised = 1;
  bDirty = 0;
  return true;
}

// Also counts as initialising, so a LoadXML after it is not turned away.
void IZvSysHistory::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

bool IZvSysHistory::LoadXML() {
  return ReadGuarded([this] { return ReadDocument(); });
}

bool IZvSysHistory::ReadDocument() {
  zv::SecretPlace place(m_strFullPath);
  TZvSysEnvConfig* e = g_pZvSysEnvConfig;
  // Tested before the document is looked at, so a refusal leaves the environment as it was.
  if (!bInitialised || !Usable(e)) return false;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  plat::XmlNode accounts = zv::QeloChild(content, "account_list");
  std::string unreadable;
  if (accounts && accounts.HasChildNodes())
    zv::ForEachQeloItem(accounts, "login_account", "qelo:login_account",
                        [&](plat::XmlNode n) { ReadAccount(n, *e->pRecentAccountList, unreadable); });
  // Reported once all accounts are in, so one bad number does not keep the others out, and before
  // the interface state, whose reading may throw.
  if (!unreadable.empty()) ReadStopped(unreadable);
  plat::XmlNode keywords = zv::QeloChild(content, "keyword_list");
  if (keywords && keywords.HasChildNodes())
    zv::ForEachQeloItem(keywords, "keyword", "qelo:keyword", [&](plat::XmlNode n) {
      // Keywords are kept as Base64 text in the document, so they are decoded here and encoded
      // again on saving.
      e->pKeywordList->Add(VekorDecodeTextByBase64(zv::ElementText(n)));
    });
  plat::XmlNode urls = zv::QeloChild(content, "recent_urls");
  if (urls && urls.HasChildNodes())
    zv::ForEachQeloItem(urls, "url", "qelo:url", [&](plat::XmlNode n) {
      // The document has no time for an address, so each one gets the time of loading.
      auto* a = new (std::nothrow) TZvAddressRec(zv::TrimText(zv::ElementText(n)), VekorLocalNowDateTime());
      if (a) e->pRecentUrlList->AddObject(Attr(n, "title"), a);
    });
  // Comes last because it can throw; by then the three lists are filled.
  zv::ReadSysUiState(content, *e);
  return true;
}

bool IZvSysHistory::Update2DiskCache() {
  zv::SecretPlace place(m_strFullPath);
  TZvSysEnvConfig* e = g_pZvSysEnvConfig;
  if (!Usable(e)) return false;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  // Built anew from the environment, so entries removed from a list also vanish from the document.
  plat::XmlNode accounts = Rebuilt(content, "account_list");
  for (int i = 0; i < e->pRecentAccountList->Count(); ++i)
    if (TZvAccountLog* a = e->pRecentAccountList->Objects(i)) WriteAccount(zv::AppendQelo(accounts, "login_account"), *a);
  plat::XmlNode keywords = Rebuilt(content, "keyword_list");
  for (int i = 0; i < e->pKeywordList->Count(); ++i)
    zv::AppendQelo(keywords, "keyword").SetText(VekorEncodeTextByBase64(e->pKeywordList->Strings(i)));
  plat::XmlNode urls = Rebuilt(content, "recent_urls");
  for (int i = 0; i < e->pRecentUrlList->Count(); ++i) {
    const TZvAddressRec* a = e->pRecentUrlList->Objects(i);
    plat::XmlNode n = zv::AppendQelo(urls, "url");
    n.SetAttribute("title", e->pRecentUrlList->Strings(i));
    // An address without a record still keeps its title, with empty text, whereas an account
    // without a record is skipped.
    n.SetText(a ? a->strUrl : std::string());
  }
  // Written empty on every save; nothing here fills it.
  Rebuilt(content, "version_list");
  zv::WriteSysUiState(content, *e);
  // Set on every call, without comparing the new content with the old.
  bDirty = 1;
  return SaveToFile();
}
