/*
 * Moves the followed portals of five types between the XML document and the shared lists behind
 * the IPtResEnv functions. One field table, kFields, drives both directions by naming each
 * attribute, its form and its offset in the record. LoadXML walks containers, groups and items,
 * adds what it finds and then staggers the refresh times; it does not empty the lists first, which
 * is the work of Initial. Update2DiskCache copies the portals once, rebuilds every container from
 * that copy and saves. The lists are not members of the class, yet its destructor clears them.
 */
#include "corehub/stores/followlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "common/gbktext.h"
#include "common/valuetext.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/stores/cfgdoc.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

using F = zv::FollowFieldForm;
using zv::TZvFollowField;

// Serves both as the type of a field common to all portals and as the "every type" argument of
// TakePortals.
constexpr int32_t kAll = -1;
// Portal types index kKinds and Portals::byGroup directly, so these numbers must match the row
// order there. Types 1 and 2 have no fields of their own and need no name here.
constexpr int32_t kMicroBlog = 0;
constexpr int32_t kGroupBuy = 3;
constexpr int32_t kRSS = 4;
constexpr int32_t kPortalTypes = 5;

// The width leaves out the terminator: a char[64] member gets 63.
#define ZV_TEXT(field, type, form, attr, add) \
  {attr, type, form, offsetof(PortalDocRecord, field), sizeof(PortalDocRecord{}.field) - 1, 0, add}
// The width stays 0 because FieldBytes derives the four bytes from the form.
#define ZV_WORD(field, type, form, attr, def) {attr, type, form, offsetof(PortalDocRecord, field), 0, def, false}

// The last value marks what ReadItem hands to IPtResEnv_AddPortalRes as an argument; a field with
// false there is copied into the stored record afterwards. A wrong true would lose the field on
// load. "desc" occurs twice with different offsets, and Applies keeps the two apart by portal
// type. The row order is also the order in which attributes are set on a written item.
constexpr TZvFollowField kFields[] = {
    {"id", kAll, F::Digest, offsetof(PortalDocRecord, PtID), 16, 0, true},
    ZV_TEXT(Provider, kAll, F::Plain, "provider", true),
    ZV_TEXT(Title, kAll, F::Base64, "title", true),
    ZV_TEXT(Remark, kAll, F::Base64, "remark", false),
    ZV_TEXT(Url, kAll, F::Base64, "url", true),
    ZV_TEXT(Photo, kAll, F::Plain, "photo", true),
    ZV_TEXT(CustomFaceMD5, kAll, F::DigestText, "photo-url-hash", false),
    ZV_WORD(IntervalMinutes, kAll, F::Interval, "interval", 30),
    ZV_WORD(SysPtID, kAll, F::Int, "sys-pt-id", -1),
    ZV_WORD(bAutoRecv, kAll, F::Flag, "auto", 1),
    ZV_WORD(bRecomm, kAll, F::Flag, "recomm", 0),
    ZV_WORD(bOpen, kAll, F::Flag, "open", 0),
    ZV_TEXT(MicroBlog.Account, kMicroBlog, F::Base64, "account", false),
    ZV_TEXT(MicroBlog.Location, kMicroBlog, F::Base64, "location", false),
    ZV_TEXT(MicroBlog.Descript, kMicroBlog, F::Base64, "desc", false),
    ZV_WORD(MicroBlog.IssueCount, kMicroBlog, F::Count, "issue-count", 0),
    ZV_WORD(MicroBlog.ReissueCount, kMicroBlog, F::Count, "reissue-count", 0),
    ZV_WORD(MicroBlog.FollowCount, kMicroBlog, F::Count, "follow-count", 0),
    ZV_WORD(MicroBlog.FansCount, kMicroBlog, F::Count, "fans-count", 0),
    ZV_TEXT(GroupBuy.City, kGroupBuy, F::Base64, "city", false),
    ZV_TEXT(RSS.Link, kRSS, F::Base64, "link", false),
    ZV_TEXT(RSS.Descript, kRSS, F::Base64, "desc", false),
    {"utf8", kRSS, F::ByteFlag, offsetof(PortalDocRecord, RSS.bUtf8), 0, 0, false},
};
// FollowItemFields returns a bare pointer, so its users depend on this count to know where the
// table ends.
static_assert(std::size(kFields) == zv::kFollowItemFieldCount);

#undef ZV_TEXT
#undef ZV_WORD

// The element names of one portal type. Writing uses the local item name, and reading needs the
// qualified one as well.
struct PortalKind {
  const char* pContainer;
  const char* pItem;       // local name
  const char* pItemQName;  // as the reader compares it
};
constexpr PortalKind kKinds[kPortalTypes] = {{"follow-microblog", "microblog", "qelo:microblog"},
                                             {"follow-movie", "movie", "qelo:movie"},
                                             {"follow-video", "video", "qelo:video"},
                                             {"follow-groupbuy", "groupbuy", "qelo:groupbuy"},
                                             {"follow-rss", "rss", "qelo:rss"}};

// In bytes, not characters; with the terminator it fills the 64-byte name buffer in WriteGroups.
constexpr size_t kGroupNameMax = 63;

bool Applies(const TZvFollowField& f, int32_t portalType) { return f.nPortalType == kAll || f.nPortalType == portalType; }

uint8_t* At(PortalDocRecord& r, size_t offset) { return reinterpret_cast<uint8_t*>(&r) + offset; }
const uint8_t* At(const PortalDocRecord& r, size_t offset) { return reinterpret_cast<const uint8_t*>(&r) + offset; }

// The bytes a field takes in the record.
size_t FieldBytes(const TZvFollowField& f) {
  switch (f.eForm) {
    case F::Digest: return 16;
    case F::ByteFlag: return 1;
    case F::Interval: case F::Int: case F::Count: case F::Flag: return 4;
    // Text forms include the terminator, so a copy of this many bytes carries the whole member.
    default: return f.nWidth + 1;
  }
}

std::string FieldText(const PortalDocRecord& r, const TZvFollowField& f) {
  // The length is bounded by the width, so a member filled to its end without a terminator is not
  // read past.
  const char* p = reinterpret_cast<const char*>(At(r, f.uOffset));
  return std::string(p, strnlen(p, f.nWidth));
}
void SetFieldText(PortalDocRecord& r, const TZvFollowField& f, std::string_view text) {
  char* p = reinterpret_cast<char*>(At(r, f.uOffset));
  // Clearing the whole member first ends the text and leaves nothing of a longer earlier value
  // behind.
  std::memset(p, 0, f.nWidth + 1);
  std::memcpy(p, text.data(), text.size() < f.nWidth ? text.size() : f.nWidth);
}
int32_t Word(const PortalDocRecord& r, const TZvFollowField& f) {
  int32_t v;
  // Copied bytewise because the member is known only by its offset, not by its type.
  std::memcpy(&v, At(r, f.uOffset), sizeof v);
  return v;
}
void SetWord(PortalDocRecord& r, const TZvFollowField& f, int32_t v) { std::memcpy(At(r, f.uOffset), &v, sizeof v); }

// The first 32 characters as 16 bytes; all zero when the text is shorter
// or not hexadecimal.
void ReadDigest(const std::string& text, uint8_t* out) {
  std::memset(out, 0, 16);
  // The second clearing removes whatever a failed decode may have left. Characters after the 32nd
  // are ignored.
  if (text.size() < 32 || !VekorEncdecHex2Bin(text.c_str(), 32, out)) std::memset(out, 0, 16);
}

// Turns one attribute into its member, keeping an absent attribute apart from an unusable one: the
// number and Flag forms take the table's default only when the attribute is missing.
void ReadField(plat::XmlNode item, const TZvFollowField& f, PortalDocRecord& r) {
  std::optional<std::string> v = item.Attribute(f.pName);
  switch (f.eForm) {
    case F::Digest:
      ReadDigest(v ? *v : std::string(), At(r, f.uOffset));
      break;
    // Goes through the binary digest and back, so the member holds hexadecimal text even when the
    // attribute is missing or malformed; it then shows the zero digest.
    case F::DigestText: {
      uint8_t digest[16];
      ReadDigest(v ? *v : std::string(), digest);
      SetFieldText(r, f, zv::HexText(digest, 16));
      break;
    }
    case F::Plain:
      SetFieldText(r, f, v ? zv::TrimText(*v) : std::string());
      break;
    case F::Base64:
      SetFieldText(r, f, v ? VekorDecodeTextByBase64(*v) : std::string());
      break;
    // Minutes, never below 15: "5" becomes 15, "20" stays 20, and a missing attribute gives 30.
    case F::Interval: {
      int32_t n = v ? zv::FieldInt32(*v) : f.nDefault;
      SetWord(r, f, n < 15 ? 15 : n);
      break;
    }
    case F::Int:
      SetWord(r, f, v ? zv::FieldInt32(*v) : f.nDefault);
      break;
    // A negative count is stored as 0.
    case F::Count: {
      int32_t n = v ? zv::FieldInt32(*v) : f.nDefault;
      SetWord(r, f, n < 0 ? 0 : n);
      break;
    }
    // Only the exact text "true" sets the flag. For "auto", whose default is 1, a missing
    // attribute thus gives 1 but the text "1" gives 0.
    case F::Flag:
      SetWord(r, f, v ? (*v == "true" ? 1 : 0) : f.nDefault);
      break;
    case F::ByteFlag:
      *At(r, f.uOffset) = v && *v == "true" ? 1 : 0;
      break;
  }
}

// The reverse of ReadField. Values go out as the record holds them, defaults included; the limits
// on intervals and counts are applied on reading only.
void WriteField(plat::XmlNode item, const TZvFollowField& f, const PortalDocRecord& r) {
  switch (f.eForm) {
    case F::Digest:
      item.SetAttribute(f.pName, zv::HexText(At(r, f.uOffset), 16));
      break;
    case F::DigestText:
    case F::Plain:
      item.SetAttribute(f.pName, FieldText(r, f));
      break;
    case F::Base64:
      item.SetAttribute(f.pName, VekorEncodeTextByBase64(FieldText(r, f)));
      break;
    case F::Interval:
    case F::Int:
    case F::Count:
      item.SetAttribute(f.pName, std::to_string(Word(r, f)));
      break;
    case F::Flag:
      item.SetAttribute(f.pName, zv::BoolText(Word(r, f) != 0));
      break;
    case F::ByteFlag:
      item.SetAttribute(f.pName, zv::BoolText(*At(r, f.uOffset) != 0));
      break;
  }
}

void ReadItem(int32_t portalType, uint16_t groupNo, plat::XmlNode item) {
  // The item is read completely into a local record first, so nothing reaches the lists before the
  // duplicate check.
  PortalDocRecord r{};
  for (const TZvFollowField& f : kFields)
    if (Applies(f, portalType))
      zv::Reading(std::string(kKinds[portalType].pItem) + " " + f.pName, [&] { ReadField(item, f, r); });
  // The lookup takes the id alone, so a repeat under another group or portal type is dropped too.
  if (IPtResEnv_GetPortalResIndexByUrlMD5(r.PtID) >= 0) return;  // the first occurrence wins
  if (!IPtResEnv_AddPortalRes(portalType, r.PtID, r.Photo, r.Provider, r.Title, r.Url, groupNo)) return;
  // Relies on the new portal having been appended at the end of the list.
  int32_t index = IPtResEnv_GetAllPortalResCount() - 1;
  // The stored record is fetched and merged instead of being replaced by r, which has no group
  // number: only the fields in kFields were read into it, and the rest are zero.
  PortalDocRecord stored;
  IPtResEnv_GetChunk(index, &stored);
  for (const TZvFollowField& f : kFields)
    if (!f.bAddArg && Applies(f, portalType)) std::memcpy(At(stored, f.uOffset), At(r, f.uOffset), FieldBytes(f));
  IPtResEnv_SetChunk(index, &stored);
}

// Once a load is done: each automatically refreshed portal falls due 5 to
// S + 5 seconds from now instead of all at once. One draw per portal.
void SpreadRefreshTimes() {
  std::vector<PortalDocRecord> all(static_cast<size_t>(std::max(IPtResEnv_GetAllPortalResCount(), 0)));
  int32_t autoCount = 0;
  // A complete first pass is needed because the spread depends on the total number of automatic
  // portals.
  for (size_t i = 0; i < all.size(); ++i) {
    IPtResEnv_GetChunk(static_cast<int32_t>(i), &all[i]);
    if (all[i].bAutoRecv != 0) ++autoCount;
  }
  const int64_t spread = zv::FollowRefreshSpread(autoCount);
  const int64_t now = plat::TimeNow();
  for (size_t i = 0; i < all.size(); ++i) {
    // Drawn before the skip below, so portals without automatic refresh use up a draw as well.
    // Multiplying before dividing keeps the fraction: with a spread of 180, a draw of 16384 gives
    // 90 + 5 = 95 seconds.
    int64_t offset = plat::CrtRand() * spread / 32768 + 5;
    if (all[i].bAutoRecv == 0) continue;
    // Backdates the last update so that the interval runs out at the offset: with 30 minutes and
    // an offset of 95, the time is set 1705 seconds before now.
    all[i].UpdatedDtTm = static_cast<int32_t>(now - int64_t{all[i].IntervalMinutes} * 60 + offset);
    IPtResEnv_SetChunk(static_cast<int32_t>(i), &all[i]);
  }
}

// The own portals copied once for a save, by portal type and group number.
struct Portals {
  std::vector<PortalDocRecord> records;
  // Holds positions in records, which stay right if the vector moves its contents. The map also
  // yields the groups in ascending number.
  std::map<uint16_t, std::vector<size_t>> byGroup[kPortalTypes];
};

// Of one portal type, or of all for -1.
Portals TakePortals(int32_t portalType) {
  Portals p;
  int32_t n = IPtResEnv_GetAllPortalResCount();
  p.records.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    int32_t type = IPtResEnv_GetPortalType(i);
    // A type outside the table is left out, since it would index past byGroup and kKinds.
    if (type < 0 || type >= kPortalTypes || (portalType != kAll && type != portalType)) continue;
    p.records.emplace_back();
    IPtResEnv_GetChunk(i, &p.records.back());
    // The group number comes from the record just copied, and members keep the order of the shared
    // list.
    p.byGroup[type][p.records.back().GroupNo].push_back(p.records.size() - 1);
  }
  return p;
}

void WriteItems(int32_t portalType, plat::XmlNode group, const Portals& p, uint16_t groupNo) {
  auto members = p.byGroup[portalType].find(groupNo);
  // A group without portals is normal; its element simply stays empty.
  if (members == p.byGroup[portalType].end()) return;
  for (size_t i : members->second) {
    plat::XmlNode item = zv::AppendQelo(group, kKinds[portalType].pItem);
    for (const TZvFollowField& f : kFields)
      if (Applies(f, portalType)) WriteField(item, f, p.records[i]);
  }
}

plat::XmlNode AppendGroup(plat::XmlNode container, uint16_t no, const std::string& name, bool expanded) {
  plat::XmlNode g = zv::AppendQelo(container, "pt_group");
  g.SetAttribute("no", std::to_string(no));
  // The name is cut before encoding, because the limit applies to the decoded text, as it does in
  // LoadFollowGroup.
  g.SetAttribute("name", VekorEncodeTextByBase64(zv::TrimText(name).substr(0, kGroupNameMax)));
  g.SetAttribute("expanded", zv::BoolText(expanded));
  return g;
}

void WriteGroups(int32_t portalType, plat::XmlNode container, const Portals& p) {
  // One mark for each possible 16-bit group number, so a number serves as the index without a
  // range check.
  std::vector<bool> written(65536);
  for (int32_t i = 0, n = IPtResEnv_GetGroupCount(portalType); i < n; ++i) {
    uint16_t no = 0;
    char name[64] = {};
    if (!IPtResEnv_GetGroupByIndex(portalType, i, &no, name)) continue;
    WriteItems(portalType, AppendGroup(container, no, name, IPtResEnv_GetGroupExpandByGroupNo(portalType, no)), p, no);
    // Set even when the group had no portals. If the list knows only group 0 but portals sit in
    // groups 0 and 7, the loop below adds just group 7, collapsed and under its default name.
    written[no] = true;
  }
  // Portals of a group the list lacks keep their group.
  for (const auto& [no, members] : p.byGroup[portalType])
    if (!written[no])
      WriteItems(portalType, AppendGroup(container, no, zv::FollowGroupDefaultName(portalType, no), false), p, no);
}

// "no" of a group: unsigned 16-bit, 0 when absent.
uint16_t GroupNumber(plat::XmlNode group) {
  std::optional<std::string> v = group.Attribute("no");
  if (!v) return 0;
  return zv::Reading("pt_group no", [&] {
    return zv::FieldU16(*v);
  });
}

// Names that the document cannot override; null means the group may carry its own.
const char* FixedGroupName(int32_t portalType, uint32_t groupNo) {
  if (portalType == kMicroBlog && groupNo == 0) return "我的关注";
  if (portalType == kMicroBlog && groupNo == 1) return "资讯简报";
  if (portalType == kRSS && groupNo == 0) return "我的RSS订阅";
  return nullptr;
}

void ClearLists() {
  for (uint32_t t = 0; t < kPortalTypes; ++t) IPtResEnv_ClearAllGroups(t);
  IPtResEnv_ClearAllPortalRes();
}

}  // namespace

namespace zv {

const TZvFollowField* FollowItemFields() { return kFields; }

std::string FollowGroupDefaultName(int32_t portalType, uint32_t groupNo) {
  const char* fixed = FixedGroupName(portalType, groupNo);
  // Group 7 without a fixed name becomes "7组".
  return fixed ? fixed : std::to_string(groupNo) + "组";
}

int32_t FollowRefreshSpread(int32_t autoCount) {
  // Seconds allotted per 25 portals. 60 portals give 2 x 90 + 10 x 90 / 25 = 216. The lower step
  // applies to the whole count, so the spread drops at a boundary: 250 portals give 900 seconds,
  // 251 give 753.
  const int32_t step = autoCount <= 250 ? 90 : autoCount <= 500 ? 75 : 60;
  // (a mod 25) x 0.04 x d, in whole seconds.
  return autoCount / 25 * step + autoCount % 25 * step / 25;
}

}  // namespace zv

IZvFollowList::IZvFollowList(const std::string& path, plat::XmlDocument* doc) : IZvQeloBaseStorage(0, path, doc) {}

// The shared lists are emptied here, so indexes into them do not outlive this object.
IZvFollowList::~IZvFollowList() { ClearLists(); }

bool IZvFollowList::Initial() {
  ClearLists();
  bDirty = 0;
  bValid = 1;
  return true;
}

// Only sets the flags; nothing is written until a save.
void IZvFollowList::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

bool IZvFollowList::LoadXML(plat::TreeView*) {
  return ReadGuarded([this] {
    if (!bLoaded) return false;
    // The tree view argument is ignored, and any earlier binding is dropped.
    m_pTreeView = nullptr;
    m_bTreeBound = 0;
    plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
    if (!content) return false;
    for (int32_t t = 0; t < kPortalTypes; ++t) {
      plat::XmlNode container = zv::QeloChild(content, kKinds[t].pContainer);
      // A missing or empty container skips only its own type; the other types still load.
      if (!container || !container.HasChildNodes()) continue;
      zv::ForEachQeloItem(container, "pt_group", "qelo:pt_group",
                          [&](plat::XmlNode group) { LoadFollowGroup(t, group); });
    }
    // Must follow the loop over all types, as the spread counts the automatic portals of every one
    // of them.
    SpreadRefreshTimes();
    return true;
  });
}

void IZvFollowList::LoadFollowGroup(int32_t portalType, plat::XmlNode group) {
  if (portalType < 0 || portalType >= kPortalTypes) return;
  const uint16_t no = GroupNumber(group);
  std::string name = zv::FollowGroupDefaultName(portalType, no);
  // For a fixed group the "name" attribute is not even read. Otherwise the default stays unless
  // the attribute decodes to something non-empty.
  if (!FixedGroupName(portalType, no))
    if (std::optional<std::string> text = group.Attribute("name"))
      if (std::string decoded = VekorDecodeTextByBase64(*text); !decoded.empty()) name = decoded;
  if (name.size() > kGroupNameMax) name.resize(kGroupNameMax);
  const bool expanded = group.Attribute("expanded") == std::optional<std::string>("true");
  // A group already in the list keeps its name and still receives the items and the expanded
  // state. If a new group cannot be added, its items are skipped.
  if (IPtResEnv_GetGroupByGroupNo(portalType, no, nullptr) < 0 && !IPtResEnv_AddGroup(portalType, no, name.c_str()))
    return;
  IPtResEnv_SetGroupExpandByGroupNo(portalType, no, expanded ? 1 : 0);
  zv::ForEachQeloItem(group, kKinds[portalType].pItem, kKinds[portalType].pItemQName,
                      [&](plat::XmlNode item) { ReadItem(portalType, no, item); });
}

bool IZvFollowList::Update2DiskCache() {
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  // Taken once before the loop, so all five containers come from the same copy.
  const Portals portals = TakePortals(kAll);
  for (int32_t t = 0; t < kPortalTypes; ++t) {
    // The old container goes first; otherwise the appended one would stand beside it and its items
    // would appear twice.
    content.RemoveFirstChild(kKinds[t].pContainer, zv::kQeloNamespace);
    WriteGroups(t, zv::AppendQelo(content, kKinds[t].pContainer), portals);
  }
  bDirty = 1;
  return SaveToFile();
}

// Appends to the container without emptying it, so the caller should pass one without groups. An
// unknown portal type does nothing.
void IZvFollowList::UpdateFollowGroupContainer(int32_t portalType, plat::XmlNode container) {
  if (portalType >= 0 && portalType < kPortalTypes) WriteGroups(portalType, container, TakePortals(portalType));
}

// Adds the items of one group to an element the caller has made; its attributes are not touched.
void IZvFollowList::UpdateFollowListContainer(int32_t portalType, uint16_t groupNo, plat::XmlNode group) {
  if (portalType >= 0 && portalType < kPortalTypes) WriteItems(portalType, group, TakePortals(portalType), groupNo);
}
