/*
 * Loads and saves the shortcut lists: grouped game and video shortcuts and the recent visits,
 * which live in shared lists behind the IScResEnv_ functions. LoadXML goes from container to group
 * to item, adding each item and then completing the stored record, and afterwards fills the
 * separate IScResMem_ lists with built-in groups that a save does not write. Update2DiskCache
 * copies each kind's entries once, indexes them by group and rebuilds the containers from that
 * copy. The lists are cleared by Initial and by the destructor, not by a load.
 */
#include "corehub/stores/shortcutlist.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/log.h"
#include "common/records.h"
#include "common/valuetext.h"
#include "corehub/api/scres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/stores/cfgdoc.h"

namespace {

constexpr int32_t kRecentList = 1;
constexpr int32_t kReleasedDefault = 946684800;  // 2000-01-01 00:00:00
// Together with the terminator this fills the 64-byte name buffer that WriteGroups uses.
constexpr size_t kGroupNameMax = 63;
// Large enough for the longest description text accepted: 5499 Base64 characters decode to about
// 4124 bytes, which leaves room for a terminating zero.
constexpr size_t kReadBuffer = 4500;
// At most 4095 bytes are encoded at a time, which makes 5460 Base64 characters, below both this
// size and the limit for written text.
constexpr size_t kWriteBuffer = 6000;
constexpr size_t kDescriptionTextMax = 5500;  // characters of Base64 read
constexpr int32_t kDescriptionBytesMax = 4096;
constexpr int32_t kDescriptionWriteMax = 4095;
constexpr size_t kDescriptionWriteTextMax = 5800;

// Ties a kind to its element names. Writing uses the local item name, while reading passes the
// qualified one as well.
struct Container {
  int32_t nKind;
  const char* pName;
  const char* pItem;
  const char* pItemQName;
};
constexpr Container kContainers[] = {{IZvShortcutList::kGame, "shortcut-game", "game", "qelo:game"},
                                     {IZvShortcutList::kVideo, "shortcut-video", "video", "qelo:video"},
                                     {IZvShortcutList::kRecent, "shortcut-recent", "visit", "qelo:visit"}};

// Null for a kind without a container; callers check this before they read or write.
const Container* ContainerOf(int32_t kind) {
  for (const Container& c : kContainers)
    if (c.nKind == kind) return &c;
  return nullptr;
}

// Returns null instead of throwing when memory runs out, so callers must test the result.
std::unique_ptr<char[]> WorkBuffer(size_t size) { return std::unique_ptr<char[]>(new (std::nothrow) char[size]); }

// The width comes from the array itself, so it cannot disagree with the field. A missing attribute
// empties the field.
template <size_t N>
void PutDecoded(char (&field)[N], plat::XmlNode item, const char* name) {
  std::optional<std::string> v = item.Attribute(name);
  zv::PutText(field, v ? VekorDecodeTextByBase64(*v) : std::string());
}
template <size_t N>
void SetEncoded(plat::XmlNode item, const char* name, const char (&field)[N]) {
  item.SetAttribute(name, VekorEncodeTextByBase64(zv::GetText(field)));
}

// These are positions in the table below, so the two must keep the same order.
enum { kGroupNo, kItemKind, kReleaseYear };
constexpr zv::TZvDocNumber kNumbers[] = {
    {"sc_group", "no", -1, 0, true},
    {"shortcut", "shortcut-type", -1, 1, false},
    {"shortcut", "released-year", IZvShortcutList::kVideo, 0, false},
};

// Uses the first 32 characters and gives sixteen zero bytes when the text is shorter or does not
// decode.
void ReadDigest(const std::string& text, uint8_t* out) {
  std::memset(out, 0, 16);
  if (text.size() < 32 || !VekorEncdecHex2Bin(text.c_str(), 32, out)) std::memset(out, 0, 16);
}

// "photo-url-md5", or "photo-url-hash" in its place: a digest of 32
// characters or more is kept as 32 lowercase digits, a shorter text as it
// is, none as 32 "0".
void ReadPictureDigest(plat::XmlNode item, ShortcutDocRecord& r) {
  std::optional<std::string> v = item.Attribute("photo-url-md5");
  if (!v) v = item.Attribute("photo-url-hash");
  if (!v) {
    zv::PutText(r.PhotoUrlMD5, std::string(32, '0'));
  } else if (v->size() >= 32) {
    uint8_t digest[16];
    // Decoding and writing out again is what brings the digits to lowercase; 32 or more characters
    // that do not decode end as 32 "0".
    ReadDigest(*v, digest);
    zv::PutText(r.PhotoUrlMD5, zv::HexText(digest, 16));
  } else {
    zv::PutText(r.PhotoUrlMD5, *v);
  }
}

// The element text in standard Base64, kept when it decodes to 1 to 4096
// bytes; the field takes them up to a zero byte, cut to its width.
void ReadDescription(plat::XmlNode item, char* work, ShortcutDocRecord& r) {
  if (!item.IsTextElement()) return;
  std::string text = zv::TrimText(item.Text());
  if (text.empty() || text.size() >= kDescriptionTextMax) return;
  // One buffer serves all the items of a group, so it is cleared to keep the previous description
  // out of this one.
  std::memset(work, 0, kReadBuffer);
  int32_t n = VekorDecodeByBase64(text.c_str(), reinterpret_cast<uint8_t*>(work), static_cast<int32_t>(text.size()));
  if (n >= 1 && n <= kDescriptionBytesMax)
    zv::PutText(r.Description, std::string_view(work, strnlen(work, static_cast<size_t>(n))));
}

void ReadVideo(plat::XmlNode item, ShortcutDocRecord& r) {
  auto& v = r.Body.Video;
  PutDecoded(v.szAlias, item, "alias");
  std::optional<std::string> date = item.Attribute("released-date");
  // A missing date takes the default, while a date that is present goes through both conversions.
  v.tmReleased = date ? VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(*date)) : kReleasedDefault;
  v.nReleaseYear = zv::ReadDocNumber(item, kNumbers[kReleaseYear]);
  PutDecoded(v.szRegion, item, "region");
  // The sub-type has its place in the record and not in the video body, but only videos read it;
  // for a game it stays empty.
  PutDecoded(r.SubType, item, "sub-type");
  PutDecoded(v.szDirector, item, "director");
  PutDecoded(v.szCastOfChar, item, "castofchar");
  PutDecoded(v.szComment, item, "shortcomment");
}

// Reads one item into a local record, adds it to the list of its container and then fills in what
// the adding call does not take. An item of another type, a repeat and a refused add are passed
// over without ending the load.
void ReadItem(int32_t kind, int16_t groupNo, plat::XmlNode item, char* work) {
  ShortcutDocRecord r{};
  // The item states its own type, which need not follow from its container: a visit can be a game
  // or a video.
  const int32_t itemKind = zv::ReadDocNumber(item, kNumbers[kItemKind]);
  if (itemKind != IZvShortcutList::kVideo && itemKind != IZvShortcutList::kGame) return;
  std::optional<std::string> id = item.Attribute("id");
  ReadDigest(id ? *id : std::string(), r.UrlMD5);
  std::optional<std::string> provider = item.Attribute("provider");
  zv::PutText(r.Provider, provider ? zv::TrimText(*provider) : std::string());
  // The presence of "name" decides, not its content: an empty "name" still wins over "title".
  PutDecoded(r.Name, item, item.HasAttribute("name") ? "name" : "title");
  PutDecoded(r.Remark, item, "remark");
  PutDecoded(r.Url, item, "url");
  std::optional<std::string> photo = item.Attribute("photo");
  zv::PutText(r.Photo, photo ? zv::TrimText(*photo) : std::string());
  ReadPictureDigest(item, r);
  PutDecoded(r.PhotoUrl, item, "photo-url");
  if (itemKind == IZvShortcutList::kVideo) ReadVideo(item, r);
  ReadDescription(item, work, r);

  ShortcutDocRecord stored;
  int32_t index;
  if (kind == IZvShortcutList::kRecent) {
    // Recent visits are compared with each other only, so the same address may also stand among
    // the games or videos.
    if (IScResEnv_GetRecentShortcutResIndexByUrlMD5(kRecentList, r.UrlMD5) >= 0) return;
    // The group number of the document is not used here; visits all go to the one recent group.
    if (!IScResEnv_AddRecentShortcutRes(kRecentList, r.UrlMD5, r.Photo, r.Provider, r.Name, r.Url,
                                        IZvShortcutList::kRecentGroupNo))
      return;
    // The new entry is the last one, so its index is the count minus one. It is read back so that
    // what the adding call filled in survives the copying below.
    index = IScResEnv_GetAllRecentShortcutResCount(kRecentList) - 1;
    IScResEnv_GetRecentChunk(kRecentList, index, &stored);
  } else {
    if (IScResEnv_GetShortcutResIndexByUrlMD5(r.UrlMD5) >= 0) return;  // the first occurrence wins
    if (!IScResEnv_AddShortcutRes(kind, r.UrlMD5, r.Photo, r.Provider, r.Name, r.Url, groupNo)) return;
    index = IScResEnv_GetAllShortcutResCount() - 1;
    IScResEnv_GetChunk(index, &stored);
  }
  // Photo, provider, name and address were passed to the adding call; these are the fields it had
  // no parameter for. Both sides are the same record type, so the widths agree.
  std::memcpy(stored.PhotoUrlMD5, r.PhotoUrlMD5, sizeof r.PhotoUrlMD5);
  std::memcpy(stored.Remark, r.Remark, sizeof r.Remark);
  std::memcpy(stored.PhotoUrl, r.PhotoUrl, sizeof r.PhotoUrl);
  std::memcpy(stored.SubType, r.SubType, sizeof r.SubType);
  std::memcpy(stored.Description, r.Description, sizeof r.Description);
  // For a game the body stays as the list created it.
  if (itemKind == IZvShortcutList::kVideo) stored.Body = r.Body;
  if (kind == IZvShortcutList::kRecent)
    IScResEnv_SetRecentChunk(kRecentList, index, &stored);
  else
    IScResEnv_SetChunk(index, &stored);
}

void WriteItem(plat::XmlNode item, const ShortcutDocRecord& r, char* work) {
  item.SetAttribute("shortcut-type", std::to_string(r.DocKind));
  item.SetAttribute("id", zv::HexText(r.UrlMD5, 16));
  item.SetAttribute("provider", zv::GetText(r.Provider));
  SetEncoded(item, "name", r.Name);
  SetEncoded(item, "remark", r.Remark);
  SetEncoded(item, "url", r.Url);
  item.SetAttribute("photo", zv::GetText(r.Photo));
  // Written under this name even when it was read from "photo-url-hash", so a save settles on one
  // spelling.
  item.SetAttribute("photo-url-md5", zv::GetText(r.PhotoUrlMD5));
  SetEncoded(item, "photo-url", r.PhotoUrl);
  if (r.DocKind == IZvShortcutList::kVideo) {
    const auto& v = r.Body.Video;
    SetEncoded(item, "alias", v.szAlias);
    item.SetAttribute("released-date", zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(v.tmReleased)));
    item.SetAttribute("released-year", std::to_string(v.nReleaseYear));
    SetEncoded(item, "region", v.szRegion);
    SetEncoded(item, "sub-type", r.SubType);
    SetEncoded(item, "director", v.szDirector);
    SetEncoded(item, "castofchar", v.szCastOfChar);
    SetEncoded(item, "shortcomment", v.szComment);
  }
  // An empty description leaves the element without text, and ReadDescription then leaves the
  // field empty again.
  const int32_t length = static_cast<int32_t>(strnlen(r.Description, sizeof r.Description - 1));
  if (length == 0) return;
  int32_t n = VekorEncodeByBase64(work, reinterpret_cast<const uint8_t*>(r.Description),
                                  length < kDescriptionWriteMax ? length : kDescriptionWriteMax);
  // When the encoding fails or grows too long, only the text is left out; the attributes set above
  // stay.
  if (n > 0 && static_cast<size_t>(n) <= kDescriptionWriteTextMax) item.SetText(std::string_view(work, n));
}

// The entries of one container copied once for a save, by group number.
struct Shortcuts {
  // The groups refer to records by position because the vector moves its elements as it grows,
  // which would break pointers.
  std::vector<ShortcutDocRecord> records;
  std::map<uint16_t, std::vector<size_t>> byGroup;
};

Shortcuts TakeShortcuts(int32_t kind) {
  Shortcuts s;
  const bool recent = kind == IZvShortcutList::kRecent;
  const int32_t n = recent ? IScResEnv_GetAllRecentShortcutResCount(kRecentList) : IScResEnv_GetAllShortcutResCount();
  for (int32_t i = 0; i < n; ++i) {
    // Games and videos share one list and are told apart by type; the recent list is separate and
    // needs no filter.
    if (!recent && IScResEnv_GetShortcutType(i) != kind) continue;
    s.records.emplace_back();
    if (recent)
      IScResEnv_GetRecentChunk(kRecentList, i, &s.records.back());
    else
      IScResEnv_GetChunk(i, &s.records.back());
    // Positions are added in list order, so each group is written in the order of the list. The
    // third record kept, for instance, is noted as 2.
    s.byGroup[static_cast<uint16_t>(s.records.back().GroupNo)].push_back(s.records.size() - 1);
  }
  return s;
}

void WriteItems(int32_t kind, int16_t groupNo, plat::XmlNode group, const Shortcuts& s) {
  const Container* c = ContainerOf(kind);
  if (!c) return;
  std::unique_ptr<char[]> work = WorkBuffer(kWriteBuffer);
  if (!work) {
    zv::LogAppend("IZvShortcutList::UpdateShortcutListContainer() error: strDest == NULL");
    return;
  }
  // A group without entries keeps its empty element. The lookup goes by group number, so an entry
  // is written only if its number belongs to a group that is written.
  auto members = s.byGroup.find(static_cast<uint16_t>(groupNo));
  if (members == s.byGroup.end()) return;
  for (size_t i : members->second) WriteItem(zv::AppendQelo(group, c->pItem), s.records[i], work.get());
}

void WriteGroups(int32_t kind, plat::XmlNode container, const Shortcuts& s) {
  // The recent list has a single group, so it is not asked for a count.
  const int32_t count = kind == IZvShortcutList::kRecent ? 1 : IScResEnv_GetGroupCount(kind);
  for (int32_t i = 0; i < count; ++i) {
    int16_t no = 0;
    char name[64] = {};
    if (!IScResEnv_GetGroupByIndex(kind, i, &no, name)) continue;
    plat::XmlNode g = zv::AppendQelo(container, "sc_group");
    // The number is written unsigned: -1 becomes 65535, which LoadShortcutGroup turns back into
    // -1.
    g.SetAttribute("no", std::to_string(static_cast<uint16_t>(no)));
    g.SetAttribute("name", VekorEncodeTextByBase64(zv::TrimText(name).substr(0, kGroupNameMax)));
    g.SetAttribute("expanded", zv::BoolText(IScResEnv_GetGroupExpandByGroupNo(kind, no)));
    WriteItems(kind, no, g, s);
  }
}

// Covers both families of lists, the saved ones and the built-in ones, so a new load starts from
// nothing.
void ClearLists() {
  for (int32_t type : {0, 1, 2, 3, 5, 4}) IScResEnv_ClearAllGroups(type);
  for (int32_t type = 50; type <= 54; ++type) IScResMem_ClearAllGroups(type);
  IScResEnv_ClearAllShortcutRes();
}

// A format with a single number ignores the second argument. Results longer than 127 bytes are
// cut.
std::string Numbered(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::vector<zv::TZvBuiltinShortcutGroup> MakeBuiltinGroups() {
  // Games by publisher (memory type 52): groups 30 to 39, codes "PPGG".
  static const char* const kPublishers[10] = {"星河互娱", "青松游戏", "蓝鲸网络", "赤焰工作室", "云海科技",
                                              "北辰娱乐", "金石游戏", "白鹭互动", "紫竹软件", "远山游戏"};
  static const int kGames[10] = {11, 10, 10, 7, 11, 8, 7, 5, 4, 3};
  std::vector<zv::TZvBuiltinShortcutGroup> games;
  for (int p = 0; p < 10; ++p) {
    // The first publisher has p = 0 and group 30; its first entry gets the code "0101" and an
    // address with p01 and g01.
    zv::TZvBuiltinShortcutGroup g{52, static_cast<int16_t>(30 + p), kPublishers[p], {}};
    for (int i = 1; i <= kGames[p]; ++i)
      g.entries.push_back({kPublishers[p] + Numbered("%02d", i), Numbered("http://games.example.org/p%02d/g%02d/", p + 1, i),
                           Numbered("%02d%02d", p + 1, i)});
    games.push_back(std::move(g));
  }

  // Game sites (memory type 51).
  auto series = [](int16_t no, const char* name, const char* entry, const char* url, int count, auto code) {
    // The entry number counts from 1 and goes into the name, the address and, through the passed
    // function, the picture code: entry 1 of group 11 has the code "6001".
    zv::TZvBuiltinShortcutGroup g{51, no, name, {}};
    for (int i = 1; i <= count; ++i) g.entries.push_back({entry + Numbered("%02d", i), Numbered(url, i), code(i)});
    return g;
  };
  std::vector<zv::TZvBuiltinShortcutGroup> all;
  all.push_back(series(11, "综合门户", "游戏门户", "http://portal%02d.example.com/", 15,
                       [](int i) { return Numbered("%d", 6000 + i); }));
  all.push_back(series(12, "游戏平台与工具", "平台工具", "http://tools%02d.example.net/", 24,
                       [](int i) { return Numbered("%d", 6100 + i); }));
  all.push_back(series(13, "掌机/手机游戏", "掌机手机", "http://mobile%02d.example.org/", 9,
                       [](int i) { return Numbered("%d", 6200 + i); }));
  // Web games: eight of the 63xx series, six of the 51xx, two without a picture.
  all.push_back(series(16, "网页游戏", "网页游戏", "http://webgame%02d.example.com/", 16, [](int i) {
    // Entries 1 to 8 give 6301 to 6308, entries 9 to 14 give 5101 to 5106, and the last two share
    // "6207".
    return i <= 8 ? Numbered("%d", 6300 + i) : i <= 14 ? Numbered("%d", 5100 + i - 8) : std::string("6207");
  }));
  // Large online games: the publishers' games with their pictures, then three without.
  zv::TZvBuiltinShortcutGroup large{51, 17, "大型网游", {}};
  // The publishers are taken in order until 36 entries are reached: 11, 10 and 10 make 31, and
  // five of the fourth publisher's seven complete them. The three added below bring the group to
  // 39.
  for (const auto& g : games)
    for (const auto& e : g.entries)
      if (large.entries.size() < 36) large.entries.push_back(e);
  for (int i = 1; i <= 3; ++i)
    large.entries.push_back({Numbered("大型网游%02d", i), Numbered("http://mmo%02d.example.net/", i), "6207"});
  all.push_back(std::move(large));
  // The publisher groups may be moved only now, because the large group above copied its entries
  // from them.
  for (auto& g : games) all.push_back(std::move(g));
  return all;
}

}  // namespace

const std::vector<zv::TZvBuiltinShortcutGroup>& zv::BuiltinShortcutGroups() {
  // Built at the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<TZvBuiltinShortcutGroup> groups = MakeBuiltinGroups();
  return groups;
}

IZvShortcutList::IZvShortcutList(const std::string& path, plat::XmlDocument* doc)
    : IZvQeloBaseStorage(0, path, doc) {}

IZvShortcutList::~IZvShortcutList() { ClearLists(); }

bool IZvShortcutList::Initial() {
  ClearLists();
  bDirty = 0;
  bValid = 1;
  return true;
}

void IZvShortcutList::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

bool IZvShortcutList::LoadXML(plat::TreeView*) {
  return ReadGuarded([this] {
    if (!bLoaded) return false;
    // The tree view passed in is not used, and any earlier binding is dropped.
    m_pTreeView = nullptr;
    m_bTreeBound = 0;
    plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
    if (!content) return false;
    for (const Container& c : kContainers) {
      plat::XmlNode container = zv::QeloChild(content, c.pName);
      // A missing or empty container is skipped and does not fail the load.
      if (!container || !container.HasChildNodes()) continue;
      zv::ForEachQeloItem(container, "sc_group", "qelo:sc_group",
                          [&](plat::XmlNode group) { LoadShortcutGroup(c.nKind, group); });
    }
    // Reached only after the document has been read: a number that cannot be read throws before
    // this point. A built-in group that is not accepted gets none of its entries.
    for (const zv::TZvBuiltinShortcutGroup& g : zv::BuiltinShortcutGroups()) {
      if (!IScResMem_AddGroup(g.nMemType, g.nGroupNo, g.strName.c_str())) continue;
      // The picture name is the code with an ending, such as "6001.bmp" for "6001".
      for (const zv::TZvBuiltinShortcut& e : g.entries)
        AddMemShortcut(g.nMemType, g.nGroupNo, e.strName.c_str(), e.strUrl.c_str(), e.strPictureCode.c_str(),
                       (e.strPictureCode + ".bmp").c_str());
    }
    // This group starts empty; no entries are added to it here.
    IScResMem_AddGroup(54, 0, "最近访问网址");
    return true;
  });
}

// Prepares the group in the shared list first, since its items are added under its number, then
// reads the items with one work buffer for all of them.
void IZvShortcutList::LoadShortcutGroup(int32_t kind, plat::XmlNode group) {
  const Container* c = ContainerOf(kind);
  if (!c) return;
  // Goes through the unsigned type so that the full 16-bit range fits: 65535 in the document
  // becomes -1 here.
  const int16_t no = static_cast<int16_t>(static_cast<uint16_t>(zv::ReadDocNumber(group, kNumbers[kGroupNo])));
  // The fallback name carries the unsigned number and stays when the attribute is missing or
  // decodes to nothing.
  std::string name = "列表" + std::to_string(static_cast<uint16_t>(no));
  if (std::optional<std::string> text = group.Attribute("name"))
    if (std::string decoded = VekorDecodeTextByBase64(*text); !decoded.empty()) name = decoded;
  if (name.size() > kGroupNameMax) name.resize(kGroupNameMax);
  // Only the exact text "true" expands the group; a missing attribute or other capitals count as
  // false.
  const bool expanded = group.Attribute("expanded") == std::optional<std::string>("true");
  if (kind != kRecent) {
    // A group number already in the list is used again under its present name, and the items join
    // it; only the expanded state is taken from this element.
    if (IScResEnv_GetGroupByGroupNo(kind, no, nullptr) < 0 && !IScResEnv_AddGroup(kind, no, name.c_str())) return;
    IScResEnv_SetGroupExpandByGroupNo(kind, no, expanded ? 1 : 0);
  }
  std::unique_ptr<char[]> work = WorkBuffer(kReadBuffer);
  if (!work) return;
  zv::ForEachQeloItem(group, c->pItem, c->pItemQName,
                      [&](plat::XmlNode item) { ReadItem(kind, no, item, work.get()); });
}

bool IZvShortcutList::AddMemShortcut(int32_t memType, int16_t groupNo, const char* name, const char* url,
                                     const char* pictureCode, const char* pictureName) {
  static const uint8_t kNoDigest[16] = {};
  if (!IScResMem_AddShortcutRes(memType, kNoDigest, pictureName, "", name, url, groupNo)) return false;
  // The adding call has no parameter for the picture code, so the new last entry is read back,
  // given the code in PhotoUrlMD5 and stored again.
  const int32_t index = IScResMem_GetAllShortcutResCount() - 1;
  ShortcutDocRecord r;
  IScResMem_GetChunk(index, &r);
  zv::PutText(r.PhotoUrlMD5, pictureCode ? pictureCode : "");
  IScResMem_SetChunk(index, &r);
  return true;
}

bool IZvShortcutList::Update2DiskCache() {
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  for (const Container& c : kContainers) {
    // The whole container is replaced, so other children of seg_content stay. A container that was
    // absent is created, even if it has nothing to hold.
    content.RemoveFirstChild(c.pName, zv::kQeloNamespace);
    WriteGroups(c.nKind, zv::AppendQelo(content, c.pName), TakeShortcuts(c.nKind));
  }
  bDirty = 1;
  return SaveToFile();
}

void IZvShortcutList::UpdateShortcutGroupContainer(int32_t kind, plat::XmlNode container) {
  // Takes a fresh copy of the entries at each call; Update2DiskCache does the same work with one
  // copy per kind.
  if (ContainerOf(kind)) WriteGroups(kind, container, TakeShortcuts(kind));
}

void IZvShortcutList::UpdateShortcutListContainer(int32_t kind, int16_t groupNo, plat::XmlNode group) {
  // Copies all the entries of the kind even though just one group is written, so calling it for
  // group after group repeats that work.
  if (ContainerOf(kind)) WriteItems(kind, groupNo, group, TakeShortcuts(kind));
}

std::span<const zv::TZvDocNumber> zv::ShortcutListNumbers() { return kNumbers; }
