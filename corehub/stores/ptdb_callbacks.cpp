// Results of the portal database: the portal groups of types 0 and 4, the
// portals, and the casts offered to the host's list of recent casts.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "common/fixedtext.h"
#include "common/sharemsg.h"
#include "common/tablebuffer.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/ptdb_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/stores/castcache.h"
#include "corehub/stores/dbresults.h"

namespace {

constexpr int32_t kRecentLimit = 300;

TZvShareMsgList* g_pRecentMsgList = nullptr;

int32_t LoadGroups(uint32_t portalType, const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  for (int row = 0; row < t.Rows(); ++row) {
    auto groupNo = static_cast<uint16_t>(t.Int(row, "GroupNo"));
    char name[65];
    t.Put(name, row, "GroupName", 32);
    int32_t expanded = t.Flag(row, "bExpanded");
    char existing[65];
    if (IPtResEnv_GetGroupByGroupNo(portalType, groupNo, existing) >= 0) continue;
    if (!IPtResEnv_AddGroup(portalType, groupNo, name)) return 0;
    IPtResEnv_SetGroupExpandByGroupNo(portalType, groupNo, static_cast<uint8_t>(expanded));
    IPtResEnv_LoadPortalResList(static_cast<int32_t>(portalType), groupNo);
  }
  return 1;
}

// A face digest names a file only as 32 hexadecimal characters.
bool IsFaceDigest(const char* text) {
  size_t n = 0;
  while (n < 32 && std::isxdigit(static_cast<unsigned char>(text[n]))) ++n;
  return n == 32 && text[32] == 0;
}

void ReadPortal(const zv::DbResult& t, int row, PortalDocRecord& r) {
  r.PortalType = static_cast<int32_t>(t.Int(row, "PortalType"));
  if (r.PortalType == 0) t.Put(r.MicroBlog.Descript, row, "Descript");
  if (r.PortalType == 4) t.Put(r.RSS.Descript, row, "Descript");
  t.Digest(row, "PtID", r.PtID);
  r.GroupNo = static_cast<uint16_t>(t.Int(row, "GroupNo"));
  t.Put(r.Provider, row, "Provider");
  t.Put(r.Remark, row, "Remark");
  t.Put(r.Title, row, "Title");
  t.Put(r.Url, row, "Url");
  t.Put(r.CustomFaceMD5, row, "CustomFaceMD5", 32);
  if (IsFaceDigest(r.CustomFaceMD5))
    zv::PutText(r.Photo, std::string(r.CustomFaceMD5) + ".jpg");
  else
    std::memset(r.CustomFaceMD5, 0, sizeof(r.CustomFaceMD5));
  t.Put(r.HeadPhotoUrl, row, "HeadPhotoUrl");
  r.bAutoRecv = t.Flag(row, "bAutoRecv");
  r.SysPtID = static_cast<int32_t>(t.Int(row, "SysPtID"));
  r.IntervalMinutes = static_cast<int32_t>(t.Int(row, "IntervalMinutes"));
  r.UpdatedDtTm = static_cast<int32_t>(t.Int(row, "UpdatedDtTm"));
}

// The cast columns of a block, looked up once for all its rows.
struct CastColumns {
  explicit CastColumns(const CTableBlockRows& t)
      : ptId(t.FindColumn("PtID")), title(t.FindColumn("PtTitle")), msgId(t.FindColumn("MsgID")),
        time(t.FindColumn("MsgDtTm")), provider(t.FindColumn("Provider")), type(t.FindColumn("PortalType")),
        content(t.FindColumn("Content")) {}
  int ptId, title, msgId, time, provider, type, content;
};

// At most max bytes of the text, the rest of the field zero.
template <size_t N>
void PutCut(char (&field)[N], std::string_view text, size_t max = N - 1) {
  size_t n = std::min({text.size(), max, N - 1});
  if (n) std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// The head is zero and the body the node's own, zero, when called; every
// field is read straight from the row's cells in the block.
void ReadCast(const CTableBlockRows& t, const CastColumns& c, ShareMsgRecord& head, ShareMsgBody& body) {
  zv::FillLeadingHex(t.Text(c.ptId), head.abPtScID, 16);
  PutCut(head.szName, t.Text(c.title), 32);
  zv::FillLeadingHex(t.Text(c.msgId), head.abMsgID, 16);
  head.tmMsgDtTm = static_cast<int32_t>(t.Int(c.time));
  PutCut(head.szProvider, t.Text(c.provider));
  head.nBodyKind = t.Int(c.type) == 4 ? kCastKindRss : kCastKindMicroBlog;
  // The recent list is loaded again and again from rows that mostly did not
  // change: each content is read once.
  static zv::CastContentCache contents;
  contents.ReadIntoZero(t.Text(c.content), head, body);
}

// Where the copy of a block's last offered row went: every entry before it
// is newer than that row, so the scan for a row no newer can start there.
struct LastPlace {
  int at = -1;
  int32_t time = 0;
};

// Blanks and control characters alone are no text.
bool BlankText(const ShareMsgBody& body) {
  const char* text = reinterpret_cast<const char*>(body.abRaw);
  const char* end = text + strnlen(text, sizeof(body.MicroBlog.szContent));
  return std::all_of(text, end, [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
}

// Where a cast of this time goes in the list, newest first and of equal
// times the newer arrival first; -1 when a full list keeps it out.
int PlaceOf(const TZvShareMsgList& list, int32_t limit, int32_t time, const LastPlace* last) {
  int count = list.Count();
  int at = last && last->at >= 0 && time <= last->time ? last->at : 0;
  while (at < count && list.Objects(at)->tmMsgDtTm > time) ++at;
  return at == count && count >= limit ? -1 : at;
}

// The list takes the node at its place; an entry beyond the limit goes.
void Place(TZvShareMsgList& list, int32_t limit, int at, TZvShareMsgNode* node, LastPlace* last) {
  const int32_t time = node->tmMsgDtTm;  // the node may be the entry that goes
  int count = list.Count();
  if (at == count)
    list.AppendObject(std::to_string(count), node);
  else
    list.Insert(at, std::to_string(count), node);
  if (list.Count() > limit) {
    delete list.Extract(limit);
    if (limit <= at) --at;  // an entry before the node, or the node itself, went
  }
  if (last) *last = {at, time};
}

// The list gets a node of its own made from the record.
bool OfferRecent(int32_t limit, const ShareMsgRecord& record) {
  TZvShareMsgList* list = g_pRecentMsgList;
  if (!list || BlankText(record.Body)) return false;
  int at = PlaceOf(*list, limit, record.tmMsgDtTm, nullptr);
  if (at < 0) return false;
  auto* copy = new (std::nothrow) TZvShareMsgNode(record);
  if (!copy) return false;
  Place(*list, limit, at, copy, nullptr);
  return true;
}

// One pass over the block's rows, each read in place into the node the
// list takes: its head through one record, its body straight.
int32_t LoadCasts(const uint8_t* block, uint32_t length) {
  CTableBlockRows t;
  if (!t.Open(block, length)) return 0;
  const CastColumns columns(t);
  auto head = std::make_unique<ShareMsgRecord>();
  std::unique_ptr<TZvShareMsgNode> node;
  LastPlace last;
  while (g_pRecentMsgList && t.Next()) {
    if (!node) {
      node.reset(new (std::nothrow) TZvShareMsgNode());
      if (!node) return 0;
    } else {
      node->Body = ShareMsgBody{};  // a row left out wrote into it
    }
    std::memset(head.get(), 0, offsetof(ShareMsgRecord, Body));
    ReadCast(t, columns, *head, node->Body);
    if (BlankText(node->Body)) continue;
    int at = PlaceOf(*g_pRecentMsgList, kRecentLimit, head->tmMsgDtTm, &last);
    if (at < 0) continue;
    ShareMsgHead2Node(head.get(), node.get());
    Place(*g_pRecentMsgList, kRecentLimit, at, node.release(), &last);
  }
  return 1;
}

}  // namespace

void* PortalCastDB_SetRecentMsgList(void* list) {
  g_pRecentMsgList = static_cast<TZvShareMsgList*>(list);
  return list;
}

bool PortalCastDB_AddRecentMsg(int32_t limit, const TZvShareMsgNode* node, const ShareMsgRecord* record) {
  return node && record && OfferRecent(limit, *record);
}

int32_t PortalCastDB_CallBack_None(int32_t) { return 1; }

int32_t PortalCastDB_CallBack_LoadMicroBlogGroup(const uint8_t* block, uint32_t length) {
  return LoadGroups(0, block, length);
}

int32_t PortalCastDB_CallBack_LoadRSSGroup(const uint8_t* block, uint32_t length) {
  return LoadGroups(4, block, length);
}

int32_t PortalCastDB_CallBack_LoadPortalRes(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  PortalDocRecord r;
  for (int row = 0; row < t.Rows(); ++row) {
    r = PortalDocRecord{};
    ReadPortal(t, row, r);
    if (IPtResEnv_GetPortalResIndexByUrlMD5(r.PtID) >= 0) continue;
    if (!IPtResEnv_AddPortalRes(r.PortalType, r.PtID, r.Photo, r.Provider, r.Title, r.Url, r.GroupNo)) continue;
    IPtResEnv_SetChunk(IPtResEnv_GetAllPortalResCount() - 1, &r);
  }
  return 1;
}

int32_t PortalCastDB_CallBack_LoadPortalCastMsg(const uint8_t* block, uint32_t length) {
  return LoadCasts(block, length);
}

int32_t PortalCastDB_CallBack_LoadPortalCastMsgNotify(const uint8_t* block, uint32_t length) {
  int32_t result = LoadCasts(block, length);
  zv::PostToMainForm(kWmPortalCastLoaded, 0, 0);
  return result;
}

int32_t PortalCastDB_CallBack_LoadPortalCastMsg_Recent(const uint8_t* block, uint32_t length) {
  int32_t result = LoadCasts(block, length);
  zv::PostToMainForm(kWmPortalCastLoaded, 0, 0);
  return result;
}
