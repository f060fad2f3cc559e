#include "corehub/stores/linklist.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

#include "common/log.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"

namespace {

using zv::LinkFieldForm;
using F = LinkFieldForm;

#define ZV_TEXT(field, form, attr, add) \
  {attr, form, offsetof(LinkChunkRecord, field), sizeof(LinkChunkRecord::field) - 1, add}
#define ZV_VALUE(field, form, attr, max) {attr, form, offsetof(LinkChunkRecord, field), max, false}

constexpr zv::TZvLinkProfileField kFields[] = {
    ZV_TEXT(Nickname, F::Base64, "nickname", true),
    ZV_TEXT(Signature, F::Base64, "signature", false),
    {"photoid", F::U16, offsetof(LinkChunkRecord, MyPhotoID), 1, true},
    ZV_TEXT(CustomFaceMD5, F::Plain, "custom-face", false),
    ZV_VALUE(bSex, F::Flag, "sex", 1),
    ZV_VALUE(BirthdayDt, F::Date, "birthday", 0),
    ZV_VALUE(AnimalSymbol, F::Clamped, "anim_symbol", 12),
    ZV_VALUE(Constellation, F::Clamped, "constellation", 12),
    ZV_VALUE(BloodType, F::Clamped, "blood_type", 5),
    ZV_TEXT(Academy, F::Base64, "academy", false),
    ZV_TEXT(Region, F::Plain, "region", false),
    ZV_TEXT(Province, F::Base64, "province", false),
    ZV_TEXT(City, F::Base64, "city", false),
    ZV_VALUE(Vocation, F::Clamped, "vocation", 15),
    ZV_TEXT(PersonalPortalURL, F::Base64, "pp_url", false),
    ZV_TEXT(PersonalNote, F::Base64, "note", false),
    ZV_VALUE(bc_permit, F::Flag, "bc_permit", 1),
    ZV_TEXT(firm, F::Base64, "firm", false),
    ZV_TEXT(name, F::Base64, "name", true),
    ZV_TEXT(depm, F::Base64, "depm", false),
    ZV_TEXT(pos, F::Base64, "pos", false),
    ZV_TEXT(addr, F::Base64, "addr", false),
    ZV_TEXT(postcode, F::Base64, "postcode", false),
    ZV_TEXT(tel, F::Base64, "tel", false),
    ZV_TEXT(mobi, F::Base64, "mobi", false),
    ZV_TEXT(email, F::Base64, "email", false),
};
static_assert(std::size(kFields) == zv::kLinkProfileFieldCount);

#undef ZV_TEXT
#undef ZV_VALUE

constexpr const char* kWriter = "IZvLinkList::Update2DiskCache()";
constexpr uint32_t kStrangerGroup = 255;

uint8_t* At(LinkChunkRecord& r, size_t offset) { return reinterpret_cast<uint8_t*>(&r) + offset; }
const uint8_t* At(const LinkChunkRecord& r, size_t offset) { return reinterpret_cast<const uint8_t*>(&r) + offset; }

// A text field of the record: at most its width, never past its end.
std::string FieldText(const LinkChunkRecord& r, const zv::TZvLinkProfileField& f) {
  const char* p = reinterpret_cast<const char*>(At(r, f.uOffset));
  return std::string(p, strnlen(p, f.nMax));
}
void SetFieldText(LinkChunkRecord& r, const zv::TZvLinkProfileField& f, std::string_view text) {
  char* p = reinterpret_cast<char*>(At(r, f.uOffset));
  std::memset(p, 0, f.nMax + 1);
  if (!text.empty()) std::memcpy(p, text.data(), text.size() < f.nMax ? text.size() : f.nMax);
}

// A whole unsigned 32-bit decimal as the writer writes it; a negative
// 32-bit value is taken as its bit pattern. Anything else throws.
uint32_t StrictU32(std::string_view text) {
  int64_t v = zv::StrictInt64(text);
  if (v < INT32_MIN || v > int64_t{UINT32_MAX})
    throw zv::EConvertError("'" + std::string(text) + "' is not a 32-bit number");
  return static_cast<uint32_t>(v);
}

using Value = std::optional<std::string_view>;

// Runs read; a refused number comes out with where it stood in front. The
// name is made only then, as the reads run over every contact's fields.
template <typename Read>
auto ReadingAt(const char* element, const char* name, Read&& read) {
  try {
    return read();
  } catch (const zv::EConvertError& e) {
    throw zv::EConvertError(std::string(element) + " " + name + ": " + e.what());
  }
}

uint32_t U32Attr(Value v, const char* name, uint32_t absent) {
  return v ? ReadingAt("sn_linkman", name, [&] { return StrictU32(*v); }) : absent;
}

std::string_view Trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

double DefaultBirthday() {
  double d = 0;
  zv::EncodeDate(1985, 1, 1, d);
  return d;
}

// One profile field from user_doc into the record, its default when absent.
void ReadField(Value v, const zv::TZvLinkProfileField& f, LinkChunkRecord& r) {
  switch (f.eForm) {
    case F::Base64: {
      zv::TextBase64Buffer text;
      SetFieldText(r, f, std::string_view(text, v ? zv::DecodeTextByBase64(*v, text) : 0));
      break;
    }
    case F::Plain:
      SetFieldText(r, f, v ? Trimmed(*v) : std::string_view());
      break;
    case F::U16: {
      uint16_t n = v ? static_cast<uint16_t>(StrictU32(*v)) : static_cast<uint16_t>(f.nMax);
      std::memcpy(At(r, f.uOffset), &n, sizeof n);
      break;
    }
    case F::Flag: {
      int32_t flag = v ? (*v == "true" ? 1 : 0) : static_cast<int32_t>(f.nMax);
      std::memcpy(At(r, f.uOffset), &flag, sizeof flag);
      break;
    }
    case F::Date: {
      double d = v ? VekorEncdecText2CBDt(*v) : DefaultBirthday();
      std::memcpy(At(r, f.uOffset), &d, sizeof d);
      break;
    }
    case F::Clamped: {
      uint32_t n = v ? StrictU32(*v) : f.nMax;
      *At(r, f.uOffset) = static_cast<uint8_t>(n > f.nMax ? f.nMax : n);
      break;
    }
  }
}

void WriteField(plat::XmlOut doc, const zv::TZvLinkProfileField& f, const LinkChunkRecord& r) {
  switch (f.eForm) {
    case F::Base64:
      doc.SetAttribute(f.pName, VekorEncodeTextByBase64(FieldText(r, f)));
      break;
    case F::Plain:
      doc.SetAttribute(f.pName, FieldText(r, f));
      break;
    case F::U16: {
      uint16_t n;
      std::memcpy(&n, At(r, f.uOffset), sizeof n);
      doc.SetAttribute(f.pName, std::to_string(n));
      break;
    }
    case F::Flag: {
      int32_t flag;
      std::memcpy(&flag, At(r, f.uOffset), sizeof flag);
      doc.SetAttribute(f.pName, zv::BoolText(flag != 0));
      break;
    }
    case F::Date: {
      double d;
      std::memcpy(&d, At(r, f.uOffset), sizeof d);
      doc.SetAttribute(f.pName, zv::DateText(d));
      break;
    }
    case F::Clamped:
      doc.SetAttribute(f.pName, std::to_string(*At(r, f.uOffset)));
      break;
  }
}

bool IsElement(plat::XmlNode n, std::string_view qualifiedName) {
  return n.NodeType() == plat::XmlNodeType::Element && n.NodeName() == qualifiedName;
}

// The group number of an sn_group; 0 when absent.
int64_t GroupNumber(plat::XmlNode group) {
  std::optional<std::string> v = group.Attribute("no");
  return v ? zv::Reading("sn_group no", [&] { return zv::StrictInt64(*v); }) : 0;
}

// The names of user_doc's attributes that are read: the profile fields,
// then property.
struct ProfileNames {
  ProfileNames() {
    for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) names[i] = kFields[i].pName;
    names[zv::kLinkProfileFieldCount] = "property";
  }
  const char* names[zv::kLinkProfileFieldCount + 1];
};
const ProfileNames kProfileNames;
constexpr const char* kContactNames[] = {"srvcls", "zvid", "channels", "remark"};

void ReadContact(plat::XmlNode man, uint8_t groupNo) {
  static const plat::XmlAttributeSlots contactSlots({std::begin(kContactNames), std::end(kContactNames)});
  static const plat::XmlAttributeSlots profileSlots({std::begin(kProfileNames.names), std::end(kProfileNames.names)});
  Value own[std::size(kContactNames)];
  contactSlots.Read(man, own);
  uint16_t srvCls = static_cast<uint16_t>(U32Attr(own[0], "srvcls", 1));
  uint64_t zvid = own[1] ? ReadingAt("sn_linkman", "zvid", [&] { return zv::StrictUInt64(Trimmed(*own[1])); }) : 0;
  int32_t channels = static_cast<int32_t>(U32Attr(own[2], "channels", 0));
  zv::TextBase64Buffer remark;
  remark[own[3] ? zv::DecodeTextByBase64(*own[3], remark) : 0] = 0;
  if (ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid) >= 0) return;  // the first occurrence wins
  plat::XmlNode doc = zv::QeloChild(man, "user_doc");
  if (!doc) return;
  Value profile[zv::kLinkProfileFieldCount + 1];
  profileSlots.Read(doc, profile);

  LinkChunkRecord r{};
  auto read = [&](size_t i) {
    ReadingAt("user_doc", kFields[i].pName, [&] { ReadField(profile[i], kFields[i], r); });
  };
  for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i)
    if (kFields[i].bAddArg) read(i);
  if (!ILink_AddLinkActRes(srvCls, zvid, r.MyPhotoID, r.Nickname, r.name, channels, groupNo, remark)) return;
  int32_t index = ILink_GetLinkActResCount() - 1;
  if (!ILink_GetChunk(index, &r)) return;
  if (const Value& p = profile[zv::kLinkProfileFieldCount])
    r.Property = ReadingAt("user_doc", "property", [&] { return zv::StrictInt32(*p); });
  else r.Property = 0;
  for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i)
    if (!kFields[i].bAddArg) read(i);
  ILink_SetChunk(index, &r);
  VekorAddLinkPrsnVCOs(srvCls, zvid);
}

void ReadContacts(plat::XmlNode group, uint8_t groupNo) {
  for (plat::XmlNode n = zv::QeloChild(group, "sn_linkman"); n; n = n.NextSibling())
    if (IsElement(n, "qelo:sn_linkman") && n.HasChildNodes()) ReadContact(n, groupNo);
}

// A group number outside one byte is not a group of its own (a contact
// keeps its group in one byte): its contacts join the strangers.
void ReadGroup(plat::XmlNode group, int64_t number) {
  if (number < 0 || number > 255) {
    ReadContacts(group, kStrangerGroup);
    return;
  }
  uint32_t no = static_cast<uint32_t>(number);
  std::string name = zv::LinkGroupDefaultName(no);
  if (no != 0 && no != kStrangerGroup) {
    std::optional<std::string> text = group.Attribute("name");
    if (text && !text->empty()) name = VekorDecodeTextByBase64(*text);
  }
  bool expanded = group.Attribute("expanded") == std::optional<std::string>("true");
  char known[64];
  if (ILink_GetLinkGroupByGroupNo(static_cast<int32_t>(no), known) < 0 &&
      !ILink_AddLinkGroup(static_cast<int32_t>(no), name.c_str()))
    return;
  ILink_SetLinkGroupExpandByGroupNo(static_cast<int32_t>(no), expanded ? 1 : 0);
  ReadContacts(group, static_cast<uint8_t>(no));
}

void WriteGroup(plat::XmlOut society, uint32_t no, const std::string& name, bool expanded,
                const std::vector<LinkChunkRecord>& contacts, const std::vector<size_t>& members) {
  plat::XmlOut g = society.AddChild("qelo:sn_group", zv::kQeloNamespace);
  g.SetAttribute("no", std::to_string(no));
  g.SetAttribute("name", VekorEncodeTextByBase64(name));
  g.SetAttribute("expanded", zv::BoolText(expanded));
  for (size_t i : members) {
    const LinkChunkRecord& r = contacts[i];
    plat::XmlOut man = g.AddChild("qelo:sn_linkman", zv::kQeloNamespace);
    man.SetAttribute("srvcls", std::to_string(r.ServiceClass));
    man.SetAttribute("zvid", std::to_string(r.ZVID));
    man.SetAttribute("channels", std::to_string(static_cast<uint32_t>(r.Channel)));
    man.SetAttribute("remark", VekorEncodeTextByBase64(std::string(r.Remark, strnlen(r.Remark, sizeof r.Remark))));
    plat::XmlOut doc = man.AddChild("qelo:user_doc", zv::kQeloNamespace);
    for (const auto& f : kFields) WriteField(doc, f, r);
  }
}

bool AccountOpen() { return g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0; }

}  // namespace

namespace zv {

const TZvLinkProfileField* LinkProfileFields() { return kFields; }

std::string LinkGroupDefaultName(uint32_t groupNo) {
  if (groupNo == 0) return "我的好友";
  if (groupNo == kStrangerGroup) return "陌生人";
  return std::to_string(groupNo) + "组";
}

}  // namespace zv

IZvLinkList::IZvLinkList(const std::string& path, plat::XmlDocument* doc) : IZvQeloBaseStorage(0, path, doc) {
  m_bSecondBackup = true;
}

IZvLinkList::~IZvLinkList() {
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
}

bool IZvLinkList::Initial() {
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
  bDirty = 0;
  bValid = 1;
  return true;
}

void IZvLinkList::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

bool IZvLinkList::LoadXML(plat::TreeView*) {
  return ReadGuarded([this] { return ReadDocument(); });
}

bool IZvLinkList::ReadDocument() {
  if (!bLoaded) return false;
  m_pTreeView = nullptr;
  m_bTreeBound = 0;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  plat::XmlNode society = zv::QeloChild(content, "society");
  if (!society || !society.HasChildNodes()) return false;
  plat::XmlNode first = zv::QeloChild(society, "sn_group");
  if (!first) return false;
  for (plat::XmlNode n = first; n; n = n.NextSibling())
    if (IsElement(n, "qelo:sn_group"))
      if (int64_t no = GroupNumber(n); no != kStrangerGroup) ReadGroup(n, no);
  // The strangers enter last, wherever the document has them.
  for (plat::XmlNode n = first; n; n = n.NextSibling())
    if (IsElement(n, "qelo:sn_group") && GroupNumber(n) == kStrangerGroup) {
      ReadGroup(n, kStrangerGroup);
      break;
    }
  return true;
}

bool IZvLinkList::Update2DiskCache() {
  // After a sign-out the lists are empty while the store stays open until
  // the next sign-in: writing them would wipe the contacts on disk.
  if (!AccountOpen()) {
    zv::LogAppendF("%s error: no account is open", kWriter);
    return false;
  }
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  plat::XmlNode old = content ? zv::QeloChild(content, "society") : plat::XmlNode();
  if (!old) return false;

  std::vector<LinkChunkRecord> contacts(static_cast<size_t>(std::max(ILink_GetLinkActResCount(), 0)));
  std::vector<size_t> byGroup[256];
  for (size_t i = 0; i < contacts.size(); ++i)
    if (ILink_GetChunk(static_cast<int32_t>(i), &contacts[i])) byGroup[contacts[i].GroupNo].push_back(i);

  // The first society goes and the new one is written straight into the
  // saved form after the other children, as a removal and an append would
  // have saved it: 2000 contacts built an attribute at a time only to be
  // saved cost several times their load.
  auto keep = [&](plat::XmlNode c) { return c != old; };
  auto write = [&](plat::XmlWriter& out) {
    plat::XmlOut society = out.Parent().AddChild("qelo:society", zv::kQeloNamespace);
    bool written[256] = {};
    const std::vector<size_t> none;
    for (int32_t i = 0, n = ILink_GetLinkGroupCount(); i < n; ++i) {
      uint16_t no = 0;
      char name[64] = {};
      if (!ILink_GetLinkGroupByIndex(i, &no, name)) continue;
      bool own = no <= 255 && !written[no];
      WriteGroup(society, no, name, ILink_GetLinkGroupExpandByGroupNo(no), contacts, own ? byGroup[no] : none);
      if (own) written[no] = true;
    }
    // Contacts of a group the list lacks keep their group.
    for (uint32_t no = 0; no < 256; ++no)
      if (!written[no] && !byGroup[no].empty())
        WriteGroup(society, no, zv::LinkGroupDefaultName(no), false, contacts, byGroup[no]);
  };
  std::string bytes = m_pXMLDoc->SaveToBytesReplacing(content, keep, write);
  bDirty = 1;
  return SaveWrittenBytes(std::move(bytes));
}
