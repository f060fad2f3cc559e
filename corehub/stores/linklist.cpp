#include "corehub/stores/linklist.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "common/fixedtext.h"
#include "common/log.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "corehub/signin/sysenv.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"
#include "platform/gbk.h"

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

// An unsigned 32-bit number by the stores' one rule; a negative 32-bit
// value is taken as its bit pattern. Anything else throws.
uint32_t FieldU32(std::string_view text) {
  return static_cast<uint32_t>(zv::FieldNumber(text, INT32_MIN, UINT32_MAX));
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

// The account number as atoull reads it, the digits at its start: a text
// with more after them is logged. A number past 64 bits fits no account.
uint64_t ZvidOf(std::string_view text) {
  uint64_t v = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (v > (UINT64_MAX - digit) / 10)
      throw zv::EConvertError("sn_linkman zvid: '" + std::string(text) + "' does not fit 64 bits");
    v = v * 10 + digit;
  }
  if (i == 0) throw zv::EConvertError("sn_linkman zvid: '" + std::string(text) + "' has no digits");
  if (i < text.size())
    zv::LogAppendF("IZvLinkList::LoadXML(): sn_linkman zvid '%s' read as %llu", std::string(text).c_str(),
                   static_cast<unsigned long long>(v));
  return v;
}

uint32_t U32Attr(Value v, const char* name, uint32_t absent) {
  return v ? ReadingAt("sn_linkman", name, [&] { return FieldU32(*v); }) : absent;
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

bool IsElement(plat::XmlNode n, std::string_view qualifiedName) {
  return n.NodeType() == plat::XmlNodeType::Element && n.NodeName() == qualifiedName;
}

// The group number of an sn_group; 0 when absent.
int64_t GroupNumber(plat::XmlNode group) {
  std::optional<std::string> v = group.Attribute("no");
  return v ? zv::Reading("sn_group no", [&] { return zv::FieldNumber(*v, INT64_MIN, INT64_MAX); }) : 0;
}

// The declaration of the prefix the reader's elements carry: read with the
// fields, so that the profile is known for qelo's without a walk over the
// element's ancestors per contact.
constexpr const char* kQeloDeclaration = "xmlns:qelo";

// The names of user_doc's attributes that are read: the profile fields,
// property, then the declaration.
constexpr size_t kProperty = zv::kLinkProfileFieldCount, kProfileDeclaration = kProperty + 1;
struct ProfileNames {
  ProfileNames() {
    for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) names[i] = kFields[i].pName;
    names[kProperty] = "property";
    names[kProfileDeclaration] = kQeloDeclaration;
  }
  const char* names[kProfileDeclaration + 1];
};
const ProfileNames kProfileNames;
constexpr const char* kContactNames[] = {"srvcls", "zvid", "channels", "remark", kQeloDeclaration};
constexpr size_t kContactDeclaration = 4;

// A text that is there, cut to its record width as a copy through the
// record cuts it.
[[gnu::noinline]] void ReadText(std::string& text, std::string_view v, const zv::TZvLinkProfileField& f) {
  if (f.eForm == F::Base64) {
    zv::TextBase64Buffer decoded;
    size_t n = zv::DecodeTextByBase64(v, decoded);  // no zero byte within
    text.assign(decoded, n < f.nMax ? n : f.nMax);
    return;
  }
  std::string_view t = Trimmed(v);
  if (t.empty()) text.clear();
  else text.assign(t.data(), strnlen(t.data(), t.size() < f.nMax ? t.size() : f.nMax));
}

// A profile field read straight into its member of the contact. An absent
// or empty text, as most card fields are, is read where it is met.
[[gnu::always_inline]] inline void ReadInto(std::string& text, const Value& v, const zv::TZvLinkProfileField& f) {
  if (!v || v->empty()) text.clear();
  else ReadText(text, *v, f);
}
void ReadInto(uint16_t& n, const Value& v, const zv::TZvLinkProfileField& f) {
  n = v ? zv::FieldU16(*v) : static_cast<uint16_t>(f.nMax);
}
void ReadInto(int32_t& flag, const Value& v, const zv::TZvLinkProfileField& f) {
  flag = v ? (*v == "true" ? 1 : 0) : static_cast<int32_t>(f.nMax);
}
void ReadInto(double& d, const Value& v, const zv::TZvLinkProfileField&) {
  d = v ? VekorEncdecText2CBDt(*v) : DefaultBirthday();
}
void ReadInto(uint8_t& n, const Value& v, const zv::TZvLinkProfileField& f) {
  uint32_t u = v ? FieldU32(*v) : f.nMax;
  n = static_cast<uint8_t>(u > f.nMax ? f.nMax : u);
}

// A contact's text as its record holds it: cut to the width, never in a
// double-byte character, and up to a zero byte.
std::string_view RecordText(const std::string& text, size_t width) {
  std::string_view t(text);
  if (t.size() > width) t = t.substr(0, plat::GbkCutLength(t, width));
  return t.substr(0, strnlen(t.data(), t.size()));
}

void SetBase64(plat::XmlOut out, const char* name, std::string_view text) {
  zv::TextBase64Buffer encoded;
  out.SetAttribute(name, std::string_view(encoded, zv::EncodeTextByBase64(text, encoded)));
}
template <typename N>
void SetNumber(plat::XmlOut out, const char* name, N n) {
  char digits[24];
  out.SetAttribute(name, std::string_view(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits)));
}

void WriteFrom(plat::XmlOut out, const std::string& text, const zv::TZvLinkProfileField& f) {
  if (f.eForm == F::Base64) SetBase64(out, f.pName, RecordText(text, f.nMax));
  else out.SetAttribute(f.pName, RecordText(text, f.nMax));
}
void WriteFrom(plat::XmlOut out, uint16_t n, const zv::TZvLinkProfileField& f) { SetNumber(out, f.pName, n); }
void WriteFrom(plat::XmlOut out, int32_t flag, const zv::TZvLinkProfileField& f) {
  out.SetAttribute(f.pName, zv::BoolText(flag != 0));
}
void WriteFrom(plat::XmlOut out, double d, const zv::TZvLinkProfileField& f) { out.SetAttribute(f.pName, zv::DateText(d)); }
void WriteFrom(plat::XmlOut out, uint8_t n, const zv::TZvLinkProfileField& f) {
  SetNumber(out, f.pName, static_cast<unsigned>(n));
}

// A profile field between user_doc and its member of the contact. A text
// also names its member, so that the read of a contact's many texts (most
// of them empty) makes no call for each.
struct Access {
  void (*read)(TZvLinkRes&, const Value&, const zv::TZvLinkProfileField&);
  void (*write)(plat::XmlOut, const TZvLinkRes&, const zv::TZvLinkProfileField&);
  std::string TZvLinkRes::*text;
};
template <auto M>
constexpr Access Member() {
  std::string TZvLinkRes::*text = nullptr;
  if constexpr (std::is_same_v<decltype(M), std::string TZvLinkRes::*>) text = M;
  return {[](TZvLinkRes& c, const Value& v, const zv::TZvLinkProfileField& f) { ReadInto(c.*M, v, f); },
          [](plat::XmlOut out, const TZvLinkRes& c, const zv::TZvLinkProfileField& f) { WriteFrom(out, c.*M, f); },
          text};
}
constexpr Access kAccess[] = {
    Member<&TZvLinkRes::strNickname>(), Member<&TZvLinkRes::strSignature>(),
    Member<&TZvLinkRes::ui16MyPhotoID>(), Member<&TZvLinkRes::strCustomFaceMD5>(),
    Member<&TZvLinkRes::bSex>(), Member<&TZvLinkRes::dtBirthday>(),
    Member<&TZvLinkRes::chAnimalSymbol>(), Member<&TZvLinkRes::chConstellation>(),
    Member<&TZvLinkRes::chBloodType>(), Member<&TZvLinkRes::strAcademy>(),
    Member<&TZvLinkRes::strRegion>(), Member<&TZvLinkRes::strProvince>(),
    Member<&TZvLinkRes::strCity>(), Member<&TZvLinkRes::chVocation>(),
    Member<&TZvLinkRes::strPersonalPortalURL>(), Member<&TZvLinkRes::strPersonalNote>(),
    Member<&TZvLinkRes::bBcPermit>(), Member<&TZvLinkRes::strFirm>(),
    Member<&TZvLinkRes::strBcName>(), Member<&TZvLinkRes::strDepartment>(),
    Member<&TZvLinkRes::strPosition>(), Member<&TZvLinkRes::strAddr>(),
    Member<&TZvLinkRes::strPostcode>(), Member<&TZvLinkRes::strTel>(),
    Member<&TZvLinkRes::strMobile>(), Member<&TZvLinkRes::strEmail>(),
};
static_assert(std::size(kAccess) == zv::kLinkProfileFieldCount);

// The fields given to the contact as it is made; only the photo number
// can be refused, so their order does not matter.
constexpr size_t kNickname = 0, kPhotoId = 2, kName = 18;
constexpr bool AddArgsAre(size_t a, size_t b, size_t c) {
  size_t n = 0;
  for (const auto& f : kFields) n += f.bAddArg;
  return n == 3 && kFields[a].bAddArg && kFields[b].bAddArg && kFields[c].bAddArg &&
         std::string_view(kFields[b].pName) == "photoid" && kFields[a].eForm == F::Base64 &&
         kFields[c].eForm == F::Base64 && std::string_view(kFields[a].pName) == "nickname" &&
         std::string_view(kFields[c].pName) == "name";
}
static_assert(AddArgsAre(kNickname, kPhotoId, kName));

// The contact's first user_doc in the qelo namespace, its attributes read
// into profile. qeloInGroup is what the prefix qelo stands for in the group.
plat::XmlNode ReadProfile(plat::XmlNode man, std::string_view qeloInMan, Value* profile) {
  static const plat::XmlAttributeSlots profileSlots({std::begin(kProfileNames.names), std::end(kProfileNames.names)});
  for (plat::XmlNode c = man.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != plat::XmlNodeType::Element) continue;
    if (c.NodeName() == "qelo:user_doc") {
      profileSlots.Read(c, profile);
      const Value& own = profile[kProfileDeclaration];
      if ((own ? *own : qeloInMan) == zv::kQeloNamespace) return c;
    } else if (c.LocalName() == "user_doc" && c.NamespaceURI() == zv::kQeloNamespace) {
      profileSlots.Read(c, profile);
      return c;
    }
  }
  return plat::XmlNode();
}

// The account whose link list is being read: a list that holds it as a
// contact is another account's.
uint16_t g_ui16OwnSrvCls = 0;
uint64_t g_ui64OwnZvid = 0;

void ReadContact(plat::XmlNode man, uint8_t groupNo, std::string_view qeloInGroup) {
  static const plat::XmlAttributeSlots contactSlots({std::begin(kContactNames), std::end(kContactNames)});
  Value own[std::size(kContactNames)];
  contactSlots.Read(man, own);
  uint32_t srvCls32 = U32Attr(own[0], "srvcls", 1);
  if (srvCls32 > 0xFFFF)
    throw zv::EConvertError("sn_linkman srvcls: '" + std::string(*own[0]) + "' does not fit 16 bits");
  uint16_t srvCls = static_cast<uint16_t>(srvCls32);
  uint64_t zvid = own[1] ? ZvidOf(Trimmed(*own[1])) : 0;
  int32_t channels = static_cast<int32_t>(U32Attr(own[2], "channels", 0));
  if (zvid == g_ui64OwnZvid && srvCls == g_ui16OwnSrvCls && zvid != 0)
    throw std::runtime_error("是另一个帐户的朋友表(其中有本帐户 " + std::to_string(srvCls) + ":" + std::to_string(zvid) +
                             " 自己)");
  const ZvAccountKeyText key(srvCls, zvid);
  if (zv::LinkActResListed(key.View())) return;  // the first occurrence wins
  Value profile[kProfileDeclaration + 1];
  if (!ReadProfile(man, own[kContactDeclaration] ? *own[kContactDeclaration] : qeloInGroup, profile)) return;

  // The fields the contact is made with, in the table's order; then the
  // rest straight into the contact.
  std::string nickname, name;
  uint16_t photoId = 1;
  ReadingAt("user_doc", kFields[kPhotoId].pName, [&] { ReadInto(photoId, profile[kPhotoId], kFields[kPhotoId]); });
  ReadInto(nickname, profile[kNickname], kFields[kNickname]);
  ReadInto(name, profile[kName], kFields[kName]);
  // A text is never refused.
  auto read = [&](TZvLinkRes& c, size_t i) {
    if (kAccess[i].text) ReadInto(c.*kAccess[i].text, profile[i], kFields[i]);
    else ReadingAt("user_doc", kFields[i].pName, [&] { kAccess[i].read(c, profile[i], kFields[i]); });
  };
  // The remark as the record holds it.
  char remark[sizeof LinkChunkRecord::Remark];
  {
    zv::TextBase64Buffer decoded;
    zv::PutText(remark, std::string_view(decoded, own[3] ? zv::DecodeTextByBase64(*own[3], decoded) : 0));
  }
  std::unique_ptr<TZvLinkRes> c(zv::NewLinkActRes(srvCls, zvid, photoId, std::move(nickname), std::move(name), channels,
                                                  groupNo, zv::GetText(remark)));
  if (!c || !c->bValid) return;
  try {
    if (const Value& p = profile[kProperty])
      c->nProperty = ReadingAt("user_doc", "property", [&] { return zv::FieldInt32(*p); });
    for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i)
      if (!kFields[i].bAddArg) read(*c, i);
  } catch (...) {
    // A refused number leaves the contact as it was made, listed.
    c.reset(zv::NewLinkActRes(srvCls, zvid, photoId, c->strNickname, c->strBcName, channels, groupNo,
                              c->strRemark));
    if (c) zv::AppendLinkActRes(key.View(), c.release());
    throw;
  }
  // The face comes back by its handle, as a set of the record has it.
  c->pActFace = TZvActFace::FromHandle(c->pActFace ? c->pActFace->hEntry : 0);
  zv::AppendLinkActRes(key.View(), c.release());
  VekorAddLinkPrsnVCOs(srvCls, zvid);
}

// The first contact of the read that had a value refused; the others are
// read on. The elements refused, for the load to take the backup's.
std::string g_strRefusedContact;
std::vector<plat::XmlNode> g_vRefused;


void ReadContacts(plat::XmlNode group, uint8_t groupNo) {
  const std::string_view qelo = group.NamespaceOfPrefix("qelo");
  for (plat::XmlNode n = zv::QeloChild(group, "sn_linkman"); n; n = n.NextSibling()) {
    if (!IsElement(n, "qelo:sn_linkman") || !n.HasChildNodes()) continue;
    try {
      ReadContact(n, groupNo, qelo);
    } catch (const zv::EConvertError& e) {
      zv::LogAppendF("IZvLinkList::LoadXML() error: a contact refused: %s", e.what());
      if (g_strRefusedContact.empty()) g_strRefusedContact = e.what();
      g_vRefused.push_back(n);
    }
  }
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
                const std::vector<const TZvLinkRes*>& members) {
  plat::XmlOut g = society.AddChild("qelo:sn_group", zv::kQeloNamespace);
  SetNumber(g, "no", no);
  SetBase64(g, "name", name);
  g.SetAttribute("expanded", zv::BoolText(expanded));
  for (const TZvLinkRes* c : members) {
    plat::XmlOut man = g.AddChild("qelo:sn_linkman", zv::kQeloNamespace);
    SetNumber(man, "srvcls", c->ui16SrvCls);
    SetNumber(man, "zvid", c->ui64ZVID);
    SetNumber(man, "channels", static_cast<uint32_t>(c->nChannel));
    SetBase64(man, "remark", RecordText(c->strRemark, sizeof LinkChunkRecord::Remark - 1));
    plat::XmlOut doc = man.AddChild("qelo:user_doc", zv::kQeloNamespace);
    for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) kAccess[i].write(doc, *c, kFields[i]);
  }
}

bool AccountOpen() { return g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0; }

// A number of a key as the reader reads it, else the text as it stands.
std::string KeyNumber(plat::XmlNode e, const char* name, const char* absent) {
  std::optional<std::string_view> v = e.AttributeView(name);
  if (!v) return absent;
  uint64_t n = 0;
  return zv::TryFieldUInt64(*v, n) ? std::to_string(n) : std::string(*v);
}

// Groups by number, contacts by class and number.
zv::EZvDocPart LinkListPart(plat::XmlNode e, std::string& key) {
  if (e.NamespaceURI() != zv::kQeloNamespace) return zv::EZvDocPart::Other;
  std::string_view name = e.LocalName();
  if (name == "seg_content" || name == "society") return zv::EZvDocPart::Container;
  if (name == "sn_group") {
    key = KeyNumber(e, "no", "0");
    return zv::EZvDocPart::Container;
  }
  if (name == "sn_linkman") {
    key = KeyNumber(e, "srvcls", "1") + ":" + KeyNumber(e, "zvid", "0");
    return zv::EZvDocPart::Row;
  }
  return zv::EZvDocPart::Other;
}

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
  m_pfDocPart = LinkListPart;
}

IZvLinkList::~IZvLinkList() {
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
}

bool IZvLinkList::Initial() {
  ILink_ClearAllLinkGroups();
  zv::ReuseLinkActRes();  // a load refills it as a rule
  bDirty = 0;
  bValid = 1;
  return true;
}

void IZvLinkList::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

bool IZvLinkList::LoadXML(plat::TreeView*) {
  return ReadGuarded([this] {
    g_strRefusedContact.clear();
    g_vRefused.clear();
    if (!zv::CurrentUserIdentity(g_ui16OwnSrvCls, g_ui64OwnZvid)) g_ui64OwnZvid = 0;
    bool read = ReadDocument();
    // Read on past it, but not saved over: the file still has that contact,
    // which the load takes from the backup.
    if (!g_strRefusedContact.empty()) ReadStopped(g_strRefusedContact);
    for (plat::XmlNode n : g_vRefused) PartRefused(n);
    g_vRefused.clear();
    return read;
  });
}

bool IZvLinkList::ReadDocument() {
  // What the load leaves of the storage the last Initial kept goes.
  struct DropSpare {
    ~DropSpare() { zv::DropSpareLinkActRes(); }
  } dropSpare;
  if (!bLoaded) return false;
  m_pTreeView = nullptr;
  m_bTreeBound = 0;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  plat::XmlNode society = zv::QeloChild(content, "society");
  if (!society || !society.HasChildNodes()) return false;
  plat::XmlNode first = zv::QeloChild(society, "sn_group");
  if (!first) return false;
  // A group whose number is no number is passed over with its contacts.
  auto number = [](plat::XmlNode group, int64_t& no) {
    try {
      no = GroupNumber(group);
      return true;
    } catch (const zv::EConvertError& e) {
      zv::LogAppendF("IZvLinkList::LoadXML() error: a group refused: %s", e.what());
      if (g_strRefusedContact.empty()) g_strRefusedContact = e.what();
      g_vRefused.push_back(group);
      return false;
    }
  };
  int64_t no = 0;
  for (plat::XmlNode n = first; n; n = n.NextSibling())
    if (IsElement(n, "qelo:sn_group") && number(n, no) && no != kStrangerGroup) ReadGroup(n, no);
  // The strangers enter last, wherever the document has them.
  for (plat::XmlNode n = first; n; n = n.NextSibling())
    if (IsElement(n, "qelo:sn_group") && number(n, no) && no == kStrangerGroup) {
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

  // Straight from the contacts: the texts as their records would hold them.
  std::vector<const TZvLinkRes*> byGroup[256];
  for (int32_t i = 0, n = ILink_GetLinkActResCount(); i < n; ++i)
    if (const TZvLinkRes* c = g_pZvLinkActRes->Objects(i)) byGroup[c->chGroupNo].push_back(c);

  // The first society goes and the new one is written straight into the
  // saved form after the other children, as a removal and an append would
  // have saved it: 2000 contacts built an attribute at a time only to be
  // saved cost several times their load.
  auto keep = [&](plat::XmlNode c) { return c != old; };
  auto write = [&](plat::XmlWriter& out) {
    plat::XmlOut society = out.Parent().AddChild("qelo:society", zv::kQeloNamespace);
    bool written[256] = {};
    const std::vector<const TZvLinkRes*> none;
    for (int32_t i = 0, n = ILink_GetLinkGroupCount(); i < n; ++i) {
      uint16_t no = 0;
      char name[64] = {};
      if (!ILink_GetLinkGroupByIndex(i, &no, name)) continue;
      bool own = no <= 255 && !written[no];
      WriteGroup(society, no, name, ILink_GetLinkGroupExpandByGroupNo(no), own ? byGroup[no] : none);
      if (own) written[no] = true;
    }
    // Contacts of a group the list lacks keep their group.
    for (uint32_t no = 0; no < 256; ++no)
      if (!written[no] && !byGroup[no].empty())
        WriteGroup(society, no, zv::LinkGroupDefaultName(no), false, byGroup[no]);
  };
  std::string bytes = m_pXMLDoc->SaveToBytesReplacing(content, keep, write);
  bDirty = 1;
  return SaveWrittenBytes(std::move(bytes));
}
