/*
 * Moves casts between the in-memory cast lists and one XML document per kind, driven by constant
 * tables of record offsets. On loading, LoadXML indexes the containers by portal digest,
 * ParseContainer walks a container's rows, and ReadRow fills m_rec, which is then added to the
 * cast list. On saving, Update2DiskCache streams the lists back out through UpdateContainer and
 * WriteRow. Both directions use the store's one m_rec, so a store does one job at a time. The
 * portal resources must be in place and the document loaded before either, because both walk the
 * portals and look for the portal-cast element.
 */
#include "corehub/portalcast/ptcast.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

#include "common/valuetext.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/digests.h"
#include "corehub/storage/docskeleton.h"
#include "pageparse/pageparse_api.h"
#include "platform/files.h"

namespace {

using plat::XmlNode;
using zv::kQeloNamespace;
using F = EZvRowForm;
using U = EZvPtFieldUse;

constexpr int32_t kNoDate = zv::kPrsnDefaultTime;
constexpr int32_t kNoRelease = zv::kPtCastDefaultRelease;

// Widths are the characters kept; the fields hold one byte more.
constexpr TZvPtCastField B64(const char* n, uint16_t off, uint16_t chars, U use = U::Row) {
  // The width counts the closing zero. B64("name", 1296, 64) makes a 65-byte field whose last byte
  // is 1360, just short of the date at 1364.
  return {{n, off, static_cast<uint16_t>(chars + 1), F::Base64, 0, false, 0, 0, 0, false, 0}, use, 0};
}
constexpr TZvPtCastField Digest(const char* n, uint16_t off) {
  return {{n, off, 33, F::Plain, 0, false, 0, 0, 0, false, 0}, U::Row, 0};
}
constexpr TZvPtCastField Date(const char* n, uint16_t off, int32_t def) {
  return {{n, off, 4, F::Date, def, false, 0, 0, 0, false, 0}, U::Row, 0};
}
constexpr TZvPtCastField Int(const char* n, uint16_t off) {
  return {{n, off, 4, F::Int, 0, false, 0, 0, 0, false, 0}, U::Row, 0};
}
// The row form is only a filler here: ReadRow and WriteRow convert a U::Float field themselves and
// never hand it to the row engine. Its default goes into fDefault.
constexpr TZvPtCastField Float(const char* n, uint16_t off, float def) {
  return {{n, off, 4, F::Int, 0, false, 0, 0, 0, false, 0}, U::Float, def};
}

// Ten entries of 136 bytes: a 65-byte title, a 65-byte remark at 1728 + 65 = 1793, two bytes of
// padding, then the score at 1860. The next title follows at 1864, and title3 is at 1728 + 3 * 136
// = 2136.
constexpr uint16_t kRankEntry = 1728, kRankRemark = 1793, kRankScore = 1860, kRankStep = 136;

constexpr TZvPtCastField kRankListFields[] = {
    B64("name", 1296, 64),
    Date("released-date", 1364, kNoRelease),
    Date("recv-date", 1368, kNoDate),
    Digest("pict-url-md5", 1372),
    B64("pict-url", 1405, 255),
    B64("shortcomment", 1661, 64),
    B64("title0", kRankEntry + 0 * kRankStep, 64),
    B64("title1", kRankEntry + 1 * kRankStep, 64),
    B64("title2", kRankEntry + 2 * kRankStep, 64),
    B64("title3", kRankEntry + 3 * kRankStep, 64),
    B64("title4", kRankEntry + 4 * kRankStep, 64),
    B64("title5", kRankEntry + 5 * kRankStep, 64),
    B64("title6", kRankEntry + 6 * kRankStep, 64),
    B64("title7", kRankEntry + 7 * kRankStep, 64),
    B64("title8", kRankEntry + 8 * kRankStep, 64),
    B64("title9", kRankEntry + 9 * kRankStep, 64),
    B64("remark0", kRankRemark + 0 * kRankStep, 64),
    B64("remark1", kRankRemark + 1 * kRankStep, 64),
    B64("remark2", kRankRemark + 2 * kRankStep, 64),
    B64("remark3", kRankRemark + 3 * kRankStep, 64),
    B64("remark4", kRankRemark + 4 * kRankStep, 64),
    B64("remark5", kRankRemark + 5 * kRankStep, 64),
    B64("remark6", kRankRemark + 6 * kRankStep, 64),
    B64("remark7", kRankRemark + 7 * kRankStep, 64),
    B64("remark8", kRankRemark + 8 * kRankStep, 64),
    B64("remark9", kRankRemark + 9 * kRankStep, 64),
    Int("score0", kRankScore + 0 * kRankStep),
    Int("score1", kRankScore + 1 * kRankStep),
    Int("score2", kRankScore + 2 * kRankStep),
    Int("score3", kRankScore + 3 * kRankStep),
    Int("score4", kRankScore + 4 * kRankStep),
    Int("score5", kRankScore + 5 * kRankStep),
    Int("score6", kRankScore + 6 * kRankStep),
    Int("score7", kRankScore + 7 * kRankStep),
    Int("score8", kRankScore + 8 * kRankStep),
    Int("score9", kRankScore + 9 * kRankStep),
};

constexpr TZvPtCastField kMovieFields[] = {
    Date("recv-date", 1296, kNoDate),   Digest("cover-url-md5", 1300),    B64("cover-url", 1432, 255),
    B64("name", 2456, 127),             B64("alias", 2584, 127),          Date("released-date", 2712, kNoRelease),
    B64("region", 2716, 32),            B64("type", 2749, 32),            B64("lang", 2782, 64),
    B64("director", 2847, 64),          B64("castofchar", 2912, 64),      B64("shortcomment", 2977, 64),
    Int("score", 3044),                 B64("detail-url", 3136, 511),     B64("video-url", 3648, 511),
    B64("download-url", 4160, 511),     B64("comment-url", 4672, 511),
};

// url0 and msgurl fill the same 512 bytes, and msgurl has to stay behind url0, because ReadRow
// tests what url0 left there. Only url0 is written, so a value read from msgurl is saved as url0.
constexpr TZvPtCastField kMicroBlogFields[] = {
    Digest("pict-url-md5", 1808),
    B64("pict-url", 1907, 255),
    Date("released-date", 2676, kNoDate),
    Date("recv-date", 2680, kNoDate),
    B64("url0", 2684, 511),
    B64("msgurl", 2684, 511, U::Fallback),
    B64("url1", 3196, 511),
    B64("url2", 3708, 511),
};

constexpr TZvPtCastField kVideoFields[] = {
    Digest("photo-url-md5", 1948), B64("photo-url", 1981, 255),  B64("url", 1308, 511),
    B64("name", 1820, 127),        B64("alias", 2528, 127),      Date("released-date", 2656, kNoRelease),
    Int("released-year", 3404),    B64("region", 2660, 32),      B64("type", 2237, 32),
    B64("director", 2693, 64),     B64("castofchar", 2758, 64),  B64("shortcomment", 2823, 64),
};

constexpr TZvPtCastField kGroupBuyFields[] = {
    B64("url", 1296, 255),         B64("city", 1552, 32),          Digest("pict-url-md5", 1585),
    B64("pict-url", 1618, 255),    B64("addr", 2130, 255),         Float("orgprice", 2388, 0.0f),
    Float("discount", 2392, 1.0f), Float("costsaving", 2396, 0.0f), Int("buycount", 2400),
    Date("deadline-date", 2404, kNoDate),
};

constexpr TZvPtCastField kRssFields[] = {
    B64("link", 1552, 255),
    B64("title", 1296, 255),
    Date("pub-date", 2064, kNoDate),
    B64("guid", 2068, 255),
};

// Shared by the movie and rank-list kinds. The ranges do not overlap: code 12 gives 33 / 0, code
// 15 gives 34 / 1, and code 16 gives -1 / -1.
constexpr TZvPtPresence kFilmPresence[] = {
    {8, 8, 32, 0, false},   {9, 9, 32, 1, false},   {10, 10, 32, 2, false},
    {11, 12, 33, 0, false}, {13, 14, 34, 0, false}, {15, 15, 34, 1, false},
};
constexpr TZvPtPresence kMicroBlogPresence[] = {{0, 7, 24, 0, true}};
constexpr TZvPtPresence kVideoPresence[] = {
    {17, 17, 32, 0, false}, {18, 18, 36, 0, false}, {19, 19, 36, 1, false},
    {20, 22, 36, 2, false}, {23, 23, 37, 0, false}, {24, 24, 38, 0, false},
};
constexpr TZvPtPresence kGroupBuyPresence[] = {{25, 31, 14, 0, true}};
constexpr TZvPtPresence kRssPresence[] = {{32, 38, 14, 0, true}};

// The head fields every row begins with.
constexpr TZvPtCastField kIdField = B64("id", 36, 127);
constexpr TZvPtCastField kDateField = Date("date", 180, kNoDate);
constexpr uint16_t kOffIdDigest = 20, kOffPortal = 164, kOffSender = 208, kOffProvider = 290;
constexpr uint16_t kOffPrsnType = 188, kOffPrsnSubtype = 192, kOffBodyType = 1288;
constexpr uint16_t kOffVideoKind = 1304;  // the shortcut kind of the body: 1, video

// The limits keep both conversions inside the scratch areas. At most 5499 characters are decoded,
// about 4124 bytes for an area of 4500; 4095 bytes encode to 5460 characters without line breaks,
// for an area of 6000.
constexpr size_t kReadTextMax = 5500, kReadBytesMax = 4096, kWriteBytesMax = 4095, kWriteTextMax = 5800;

void PutI32(void* rec, uint16_t off, int32_t v) { std::memcpy(static_cast<uint8_t*>(rec) + off, &v, 4); }

// At most n bytes of a zero-terminated field into a zeroed field.
void CopyText(void* rec, uint16_t off, const char* text, size_t n) {
  // No closing zero is written: the record must be zeroed beforehand and n must be below the
  // field's size. strnlen stops at n, so the source needs no zero within that length.
  std::memcpy(static_cast<char*>(rec) + off, text, strnlen(text, n));
}

// The casts to unsigned char matter where char is signed: a byte of 0x80 or more would compare as
// negative and be trimmed away with the blanks, damaging multi-byte text.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool Blank(const void* rec, const TZvRowField& f) {
  const char* p = static_cast<const char*>(rec) + f.nOffset;
  return Trimmed(std::string_view(p, strnlen(p, f.nWidth - 1))).empty();
}

using Md5 = std::array<uint8_t, 16>;

// "id" names the portal: 32 hexadecimal digits of either case at its
// start, not all zero, giving the portal's URL MD5.
bool NamedPortal(XmlNode container, Md5& md5) {
  auto id = container.AttributeView("id");
  md5 = {};
  if (!id || id->size() < 32 || VekorEncdecHex2Bin(id->data(), 32, md5.data()) != 1) return false;
  return md5 != Md5{};
}

}  // namespace

// A store must be given an element of this array, not a copy: LoadXML takes the kind's number from
// the element's address. Movie and rank list share portal type 1, so a portal of that type gets a
// container in both documents. Rank lists have no element text, hence their 0, 0.
const TZvPtCastKind kZvPtCastKinds[6] = {
    {"IZvPtCastMicroBlog", "MicroBlog.ptcast.zv!", "g_pPtCastMicroBlogXML", kActSlotPtCastMicroBlog, 2, 0,
     "microblog", kMicroBlogPresence, std::size(kMicroBlogPresence), 1296, 511, kMicroBlogFields,
     std::size(kMicroBlogFields)},
    {"IZvPtCastMovie", "Movie.ptcast.zv!", "g_pPtCastMovieXML", kActSlotPtCastMovie, 3, 1, "movie", kFilmPresence,
     std::size(kFilmPresence), 5184, 255, kMovieFields, std::size(kMovieFields)},
    {"IZvPtCastRankList", "RankList.ptcast.zv!", "g_pPtCastRankListXML", kActSlotPtCastRankList, 1, 1, "ranklist",
     kFilmPresence, std::size(kFilmPresence), 0, 0, kRankListFields, std::size(kRankListFields)},
    {"IZvPtCastVideo", "Video.ptcast.zv!", "g_pPtCastVideoXML", kActSlotPtCastVideo, 5, 2, "video", kVideoPresence,
     std::size(kVideoPresence), 2270, 255, kVideoFields, std::size(kVideoFields)},
    {"IZvPtCastGroupBuy", "GroupBuy.ptcast.zv!", "g_pPtCastGroupBuyXML", kActSlotPtCastGroupBuy, 6, 3, "groupbuy",
     kGroupBuyPresence, std::size(kGroupBuyPresence), 1874, 255, kGroupBuyFields, std::size(kGroupBuyFields)},
    {"IZvPtCastRSS", "RSS.ptcast.zv!", "g_pPtCastRSSXML", kActSlotPtCastRSS, 7, 4, "rss", kRssPresence,
     std::size(kRssPresence), 1808, 255, kRssFields, std::size(kRssFields)},
};

const TZvPtCastKind* ZvFindPtCastKind(uint32_t castType) {
  for (const TZvPtCastKind& k : kZvPtCastKinds)
    if (k.nCastType == castType) return &k;
  return nullptr;
}

void ZvPtCastPresence(const TZvPtCastKind& kind, int32_t code, int32_t& type, int32_t& subtype) {
  type = subtype = -1;
  for (size_t i = 0; i < kind.nPresence; ++i) {
    const TZvPtPresence& p = kind.pPresence[i];
    if (code < p.nFrom || code > p.nTo) continue;
    // For the group buy, code 27 gives 14 + 27 = 41; for the movie, code 14 gives plain 34. The
    // first range that holds the code ends the search.
    type = p.bPlusCode ? p.nType + code : p.nType;
    subtype = p.nSubtype;
    return;
  }
}

IZvPtCastStore::IZvPtCastStore(const TZvPtCastKind& kind, const std::string& path, plat::XmlDocument* doc)
    : IZvConfigBaseStorage(path, doc), m_kind(kind) {
  // A fresh account has no documents of these kinds yet: without one the
  // kind's casts would never reach the disk. An existing file is kept, and
  // so is a backup, which the load takes before any template.
  const std::string& file = m_strFullPath;
  if (!file.empty() && !plat::PathExists(file) && !plat::PathExists(file + ".bak") &&
      !plat::PathExists(file + ".bak2"))
    plat::CopyFile(plat::NativePath(zv::CoreInstallFolder() + "Template/" + zv::kPtCastTemplate), file);
}

bool IZvPtCastStore::Initial() {
  bInitialised = 1;
  bDirty = 0;
  return true;
}

void IZvPtCastStore::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

XmlNode IZvPtCastStore::PortalCast() const {
  // A missing level gives an empty node, which the callers test as false. A portal-cast element
  // without children is still returned, so that the first casts can be saved into a blank
  // document.
  if (!m_pXMLDoc) return {};
  XmlNode root = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
  if (!root || !root.HasChildNodes()) return {};
  XmlNode content = root.FindNode("seg_content", kQeloNamespace);
  if (!content || !content.HasChildNodes()) return {};
  return content.FindNode("portal-cast", kQeloNamespace);
}

bool IZvPtCastStore::LoadXML() {
  if (!bLoaded) return false;
  XmlNode cast = PortalCast();
  if (!cast) return false;
  // A document without containers is a successful load of no casts, unlike one whose structure is
  // missing.
  if (!cast.HasChildNodes()) return true;
  return ReadGuarded([&] {
    XmlNode first = cast.FindNode(m_kind.pContainer, kQeloNamespace);
    if (!first) return true;
    // The first container that names a portal, and only that one, by the
    // portal: a walk over the containers for each portal would cost the
    // square of their number.
    const std::string qualified = std::string("qelo:") + m_kind.pContainer;
    // emplace does nothing when the digest is already there, which is how the first container
    // wins. The keys are the 16 bytes, not the text, so ids that differ only in letter case name
    // the same portal.
    std::map<Md5, XmlNode> containers;
    Md5 md5;
    for (XmlNode n = first; n; n = n.NextSibling())
      if (n.NodeName() == qualified && NamedPortal(n, md5)) containers.emplace(md5, n);
    PortalDocRecord portal;
    m_nRowsRead = 0;
    for (int32_t i = 0; i < IPtResEnv_GetAllPortalResCount(); ++i) {
      if (IPtResEnv_GetPortalType(i) != m_kind.nPortalType) continue;
      std::memset(&portal, 0, sizeof portal);
      IPtResEnv_GetChunk(i, &portal);
      std::memcpy(md5.data(), portal.PtID, 16);
      auto c = containers.find(md5);
      if (c != containers.end() && c->second.HasChildNodes()) ParseContainer(portal.PtID, c->second);
    }
    // The kind's list is emptied and read again at every load: its nodes
    // come back from the freed ones of the last.
    ShareMsgNodesKeepFor(static_cast<size_t>(&m_kind - kZvPtCastKinds), m_nRowsRead);
    return true;
  });
}

void IZvPtCastStore::ParseContainer(const uint8_t* urlMD5, XmlNode container) {
  XmlNode first = container.FindNode("msgrow", kQeloNamespace);
  if (!first) return;
  // Adding casts leaves the portal resources as they are: one look-up
  // (a walk of the list) serves every row.
  int32_t index = IPtResEnv_GetPortalResIndexByUrlMD5(urlMD5);
  if (index < 0) return;
  PortalDocRecord portal;
  std::memset(&portal, 0, sizeof portal);
  IPtResEnv_GetChunk(index, &portal);
  for (XmlNode row = first; row; row = row.NextSibling()) {
    if (row.NodeName() != "qelo:msgrow") continue;
    ReadRow(row, urlMD5, portal);
    IPtResEnv_AddPortalCast(m_kind.nCastType, urlMD5, &m_rec, 0);
    ++m_nRowsRead;
  }
}

void IZvPtCastStore::ReadRow(XmlNode row, const uint8_t* urlMD5, const PortalDocRecord& portal) {
  void* rec = &m_rec;
  // m_rec still holds the row before. CopyText relies on the zeros to end its strings, and the
  // element text relies on them to stay empty when the row has none.
  std::memset(rec, 0, sizeof m_rec);
  PutI32(rec, kOffBodyType, static_cast<int32_t>(m_kind.nCastType));
  std::memcpy(static_cast<uint8_t*>(rec) + kOffPortal, urlMD5, 16);
  // Provider and title come from the portal and are not part of the saved row, so the loaded casts
  // carry the portal's present title.
  CopyText(rec, kOffProvider, portal.Provider, 64);
  CopyText(rec, kOffSender, portal.Title, 64);
  int32_t type, subtype;
  // The presence is worked out anew from the provider code at each load and is not saved: a movie
  // portal whose provider has code 11 gets type 33, subtype 0.
  ZvPtCastPresence(m_kind, IMLParser_GetProviderCode(portal.Provider), type, subtype);
  PutI32(rec, kOffPrsnType, type);
  PutI32(rec, kOffPrsnSubtype, subtype);
  // Done for this type only, since other kinds use the same bytes: 1304 lies within the movie's
  // cover-url-md5, which starts at 1300.
  if (m_kind.nCastType == kShareBodyShortcutDoc) PutI32(rec, kOffVideoKind, 1);

  zv::ReadRowField(row, kIdField.row, rec);
  // The digest is taken over the decoded id in the record, at most 127 bytes, so the read above
  // has to come first. Without the attribute it stays zero.
  if (row.HasAttribute("id")) {
    const char* id = static_cast<const char*>(rec) + kIdField.row.nOffset;
    VekorEncdecMD5(id, static_cast<int32_t>(std::strlen(id)), static_cast<uint8_t*>(rec) + kOffIdDigest);
  }
  zv::ReadRowField(row, kDateField.row, rec);

  for (size_t i = 0; i < m_kind.nFields; ++i) {
    const TZvPtCastField& f = m_kind.pFields[i];
    switch (f.eUse) {
      case U::Row:
        zv::ReadRowField(row, f.row, rec);
        break;
      case U::Fallback:
        if (Blank(rec, f.row)) zv::ReadRowField(row, f.row, rec);
        break;
      case U::Float: {
        auto v = row.AttributeView(f.row.pName);
        // A missing attribute keeps the default. One that is present but does not convert throws,
        // and since ParseContainer adds the cast only after ReadRow returns, that row never
        // reaches the list.
        float value = f.fDefault;
        if (v)
          value = zv::Reading(std::string(row.LocalName()) + " " + f.row.pName,
                              [&] { return static_cast<float>(zv::StrictFloat(*v)); });
        std::memcpy(static_cast<uint8_t*>(rec) + f.row.nOffset, &value, 4);
        break;
      }
    }
  }

  if (!m_kind.nTextWidth || !row.IsTextElement()) return;
  std::string text(Trimmed(row.Text()));
  if (text.empty() || text.size() >= kReadTextMax) return;
  std::memset(m_abReadScratch, 0, sizeof m_abReadScratch);
  int32_t n = VekorDecodeByBase64(text.c_str(), m_abReadScratch, static_cast<int32_t>(text.size()));
  if (n < 1 || static_cast<size_t>(n) > kReadBytesMax) return;
  // Longer text is cut here: 600 decoded bytes of a microblog leave the first 511, and the zeroed
  // byte after them ends the string. A zero byte in the decoded data ends it sooner.
  CopyText(rec, m_kind.nTextOffset, reinterpret_cast<const char*>(m_abReadScratch),
           std::min<size_t>(static_cast<size_t>(n), m_kind.nTextWidth));
}

void IZvPtCastStore::WriteRow(plat::XmlWriter& out) {
  const void* rec = &m_rec;
  zv::WriteRowField(out, kIdField.row, rec);
  zv::WriteRowField(out, kDateField.row, rec);
  for (size_t i = 0; i < m_kind.nFields; ++i) {
    const TZvPtCastField& f = m_kind.pFields[i];
    // A Fallback field matches neither branch and is not written; its bytes have already gone out
    // under the name before it.
    if (f.eUse == U::Row) {
      zv::WriteRowField(out, f.row, rec);
    } else if (f.eUse == U::Float) {
      float value;
      std::memcpy(&value, static_cast<const uint8_t*>(rec) + f.row.nOffset, 4);
      char text[32];
      // Fifteen digits are more than the nine a float needs to come back unchanged: 0.1f is
      // written as 0.100000001490116 and reads as the same float.
      std::snprintf(text, sizeof text, "%.15g", static_cast<double>(value));
      out.Attribute(f.row.pName, text);
    }
  }
  if (!m_kind.nTextWidth) return;
  const char* text = static_cast<const char*>(rec) + m_kind.nTextOffset;
  size_t length = std::min(strnlen(text, m_kind.nTextWidth), kWriteBytesMax);
  std::memset(m_szWriteScratch, 0, sizeof m_szWriteScratch);
  int32_t n = VekorEncodeByBase64(m_szWriteScratch, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length));
  if (n >= 1 && static_cast<size_t>(n) <= kWriteTextMax) out.Text(m_szWriteScratch);
}

void IZvPtCastStore::UpdateContainer(const PortalDocRecord& portal, plat::XmlWriter& out, bool declare) {
  const std::string container = std::string("qelo:") + m_kind.pContainer;
  // A portal without casts still gets its container; LoadXML passes over it because it has no
  // children.
  out.Start(container);
  if (declare) out.Attribute("xmlns:qelo", kQeloNamespace);
  char hex[33] = {};
  VekorEncdecBin2Hex(portal.PtID, 16, hex);
  out.Attribute("id", hex);
  int32_t count = IPtResEnv_GetPortalCastCount(m_kind.nCastType, portal.PtID);
  for (int32_t i = 0; i < count; ++i) {
    std::memset(&m_rec, 0, sizeof m_rec);
    // The fetch comes before Start, so a cast that cannot be fetched leaves no empty row behind.
    if (!IPtResEnv_GetPortalCastByIndex(m_kind.nCastType, portal.PtID, i, &m_rec)) continue;
    out.Start("qelo:msgrow");
    WriteRow(out);
    out.End();
  }
  out.End();
}

bool IZvPtCastStore::Update2DiskCache() {
  XmlNode cast = PortalCast();
  if (!cast) return false;
  // The kind's containers are written straight into the saved form in
  // place of those the document holds, after its other children: building
  // thousands of rows in the document only to save them costs more than
  // the whole load. A container gets the declaration AddChild would give it.
  const bool declare = cast.NamespaceOfPrefix("qelo") != kQeloNamespace;
  // The match is by namespace and local name, so a container under another prefix is replaced as
  // well. The kind's old containers all go, even those that name no present portal, while comments
  // and other elements stay.
  auto keep = [this](XmlNode c) {
    return !(c.NodeType() == plat::XmlNodeType::Element && c.LocalName() == m_kind.pContainer &&
             c.NamespaceURI() == kQeloNamespace);
  };
  auto write = [&](plat::XmlWriter& out) {
    PortalDocRecord portal;
    int32_t count = IPtResEnv_GetAllPortalResCount();
    for (int32_t i = 0; i < count; ++i) {
      if (IPtResEnv_GetPortalType(i) != m_kind.nPortalType) continue;
      std::memset(&portal, 0, sizeof portal);
      IPtResEnv_GetChunk(i, &portal);
      UpdateContainer(portal, out, declare);
    }
  };
  std::string bytes = m_pXMLDoc->SaveToBytesReplacing(cast, keep, write);
  bDirty = 1;
  return SaveWrittenBytes(std::move(bytes));
}

namespace zv {

IZvConfigBaseStorage* NewPortalCastStore(uint32_t castType, const std::string& accountFolder,
                                         plat::XmlDocument* doc) {
  const TZvPtCastKind* kind = ZvFindPtCastKind(castType);
  if (!kind) return nullptr;
  const std::string path = accountFolder + kind->pFile;
  IZvPtCastStore* store = nullptr;
  switch (castType) {
    case 1: store = new IZvPtCastRankList(path, doc); break;
    case 2: store = new IZvPtCastMicroBlog(path, doc); break;
    case 3: store = new IZvPtCastMovie(path, doc); break;
    case 5: store = new IZvPtCastVideo(path, doc); break;
    case 6: store = new IZvPtCastGroupBuy(path, doc); break;
    // Unknown types were turned away above, so only 7 arrives here. A new row in kZvPtCastKinds
    // needs its own case, or its type would get the RSS store.
    default: store = new IZvPtCastRSS(path, doc); break;
  }
  return store;
}

}  // namespace zv
