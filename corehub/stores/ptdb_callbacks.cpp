// Results of the portal database: the portal groups of types 0 and 4, the
// portals, and the casts offered to the host's list of recent casts.
#include <algorithm>
#include <cctype>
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

// The record is zero when called; every field is read straight from the
// row's cells in the block.
void ReadCast(const CTableBlockRows& t, const CastColumns& c, ShareMsgRecord& r) {
  zv::FillLeadingHex(t.Text(c.ptId), r.abPtScID, 16);
  PutCut(r.szName, t.Text(c.title), 32);
  zv::FillLeadingHex(t.Text(c.msgId), r.abMsgID, 16);
  r.tmMsgDtTm = static_cast<int32_t>(t.Int(c.time));
  PutCut(r.szProvider, t.Text(c.provider));
  r.nBodyKind = t.Int(c.type) == 4 ? kCastKindRss : kCastKindMicroBlog;
  // The recent list is loaded again and again from rows that mostly did not
  // change: each content is read once.
  static zv::CastContentCache contents;
  contents.Read(t.Text(c.content), r);
}

// Where the copy of a block's last offered row went: every entry before it
// is newer than that row, so the scan for a row no newer can start there.
struct LastPlace {
  int at = -1;
  int32_t time = 0;
};

// The list gets a node of its own made from the record, so a row's record
// is offered without a node of the callback's.
bool OfferRecent(int32_t limit, const ShareMsgRecord& record, LastPlace* last = nullptr) {
  TZvShareMsgList* list = g_pRecentMsgList;
  if (!list) return false;
  const char* text = reinterpret_cast<const char*>(record.Body.abRaw);
  const char* end = text + strnlen(text, sizeof(record.Body.MicroBlog.szContent));
  // Blanks and control characters alone are no text.
  if (std::all_of(text, end, [](char ch) { return static_cast<unsigned char>(ch) <= ' '; })) return false;
  // Newest first; of equal times the newer arrival goes first.
  int count = list->Count();
  int at = last && last->at >= 0 && record.tmMsgDtTm <= last->time ? last->at : 0;
  while (at < count && list->Objects(at)->tmMsgDtTm > record.tmMsgDtTm) ++at;
  if (at == count && count >= limit) return false;
  auto* copy = new (std::nothrow) TZvShareMsgNode(record);
  if (!copy) return false;
  std::string key = std::to_string(count);
  if (at == count)
    list->AddObject(key, copy);
  else
    list->Insert(at, key, copy);
  if (list->Count() > limit) {
    delete list->Extract(limit);
    if (limit <= at) --at;  // an entry before the copy, or the copy itself, went
  }
  if (last) *last = {at, record.tmMsgDtTm};
  return true;
}

// One pass over the block's rows, each read in place into one record.
int32_t LoadCasts(const uint8_t* block, uint32_t length) {
  CTableBlockRows t;
  if (!t.Open(block, length)) return 0;
  const CastColumns columns(t);
  auto rec = std::make_unique<ShareMsgRecord>();
  LastPlace last;
  while (g_pRecentMsgList && t.Next()) {
    *rec = ShareMsgRecord{};
    ReadCast(t, columns, *rec);
    OfferRecent(kRecentLimit, *rec, &last);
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
