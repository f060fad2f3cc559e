// Results of the collections database: each row becomes a node of the
// host's current serial request, which is then told by a message.
#include "common/dbrecords.h"
#include "common/log.h"
#include "corehub/api/snsview_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/stores/dbresults.h"

namespace {

// Turns result blocks of the collections database into nodes of the host's serial request and
// tells the host by message how it went. A load callback takes the request's ids, parses the
// block, has the Read overload for the record type fill a zeroed record from each row it takes,
// adds that as a node and posts one success message after the last node. A block without rows
// gives one failure message and no node. Insert callbacks get only a row count and go through
// Added. A node's kind number must match its record type, since the record is handed on by
// address.
enum Kind : int32_t { kUserSpace = 0, kAlbum = 1, kCollection = 2, kFamily = 3 };

// Both ids are read when the object is built, so a callback makes it first and its nodes and
// message all carry the same ids.
struct Request {
  int32_t frameId = IActISnsView_GetSerialNodeBaseOnFrameID();
  int32_t requestId = IActISnsView_GetSerialNodeRequestID();
  void Post(uint32_t message) const {
    zv::PostToMainForm(message, static_cast<uint32_t>(frameId), requestId);
  }
};

template <typename T>
T Num(const zv::DbResult& t, int row, const char* column) {
  // Narrows without a range check: 70000 read into a uint16_t field becomes 70000 - 65536 = 4464.
  return static_cast<T>(t.Int(row, column));
}

void Read(const zv::DbResult& t, int row, UserSpaceRecord& r) {
  r.ServiceClass = Num<uint16_t>(t, row, "ServiceClass");
  r.ZVID = Num<uint64_t>(t, row, "ZVID");
  t.Put(r.Nickname, row, "Nickname", 64);
  r.PhotoID = Num<uint16_t>(t, row, "PhotoID");
  // The last argument bounds the text kept, so "AB" in this column arrives as "A".
  t.Put(r.Type, row, "Type", 1);
  r.InterestCount = Num<int32_t>(t, row, "InterestCount");
  r.FansCount = Num<int32_t>(t, row, "FansCount");
  r.CircleCount = Num<uint16_t>(t, row, "CircleCount");
  r.AlbumCount = Num<uint16_t>(t, row, "AlbumCount");
  r.CollectionCount = Num<int32_t>(t, row, "CollectionCount");
  r.LikeCount = Num<int32_t>(t, row, "LikeCount");
  r.HateCount = Num<int32_t>(t, row, "HateCount");
  r.WantCount = Num<int32_t>(t, row, "WantCount");
  r.ShareCount = Num<int32_t>(t, row, "ShareCount");
  r.VisitCount = Num<int32_t>(t, row, "VisitCount");
  // Times are assigned without Num, so a value past 32 bits such as 5000000000 keeps its size.
  r.UpdatedTimestamp = t.Int(row, "UpdatedTimestamp");
  r.RecentVisitDtTm = t.Int(row, "RecentVisitDtTm");
}

void Read(const zv::DbResult& t, int row, AlbumRecord& r) {
  r.ServiceClass = Num<uint16_t>(t, row, "ServiceClass");
  r.ZVID = Num<uint64_t>(t, row, "ZVID");
  t.Put(r.Nickname, row, "Nickname", 64);
  r.PhotoID = Num<uint16_t>(t, row, "PhotoID");
  r.AlbumID = Num<uint16_t>(t, row, "AlbumID");
  t.Put(r.Name, row, "Name", 64);
  t.Put(r.Intro, row, "Intro", 128);
  t.Put(r.GeneralClass, row, "GeneralClass", 2);
  r.RankInGeneralClass = Num<uint16_t>(t, row, "RankInGeneralClass");
  t.Put(r.Class, row, "Class", 4);
  r.bExpanded = t.Flag(row, "bExpanded");
  t.Put(r.Tags, row, "Tags", 64);
  r.CreateDtTm = t.Int(row, "CreateDtTm");
  r.LimitCode = Num<uint16_t>(t, row, "LimitCode");
  r.CollectionCount = Num<int32_t>(t, row, "CollectionCount");
  r.FansCount = Num<int32_t>(t, row, "FansCount");
  r.UpdatedTimestamp = t.Int(row, "UpdatedTimestamp");
  r.RecentVisitDtTm = t.Int(row, "RecentVisitDtTm");
}

// The collection list leaves the visit times of both records at 0.
void Read(const zv::DbResult& t, int row, CollectionRecord& r, bool visit = true) {
  // The id column holds 32 hex digits, which become the 16 bytes of the record.
  t.Digest(row, "CollectionID", r.CollectionID);
  t.Put(r.GeneralType, row, "GeneralType", 2);
  t.Put(r.Type, row, "Type", 4);
  t.Put(r.OrgFromClass, row, "OrgFromClass", 4);
  t.Digest(row, "OrgFromUrlMD5", r.OrgFromUrlMD5);
  t.Put(r.OrgFromTitle, row, "OrgFromTitle", 32);
  t.Put(r.Content, row, "Content", 1020);
  t.Put(r.Property, row, "Property", 16);
  r.Longitude = t.Real(row, "Longitude");
  r.Latitude = t.Real(row, "Latitude");
  r.Altitude = t.Real(row, "Altitude");
  t.Put(r.Region, row, "Region", 2);
  t.Put(r.City, row, "City", 16);
  t.Put(r.Tags, row, "Tags", 64);
  r.LastCollectDtTm = t.Int(row, "LastCollectDtTm");
  r.LikeCount = Num<int32_t>(t, row, "LikeCount");
  r.HateCount = Num<int32_t>(t, row, "HateCount");
  r.WantCount = Num<int32_t>(t, row, "WantCount");
  r.CollectCount = Num<int32_t>(t, row, "CollectCount");
  r.ShareCount = Num<int32_t>(t, row, "ShareCount");
  // When skipped, the field keeps what the caller put there, so the caller must pass a zeroed
  // record. LoadRecords calls Read with three arguments and so gets the visit time.
  if (visit) r.RecentVisitDtTm = t.Int(row, "RecentVisitDtTm");
}

// tagsColumn: the placement's own Tags, as the collection list names them.
void Read(const zv::DbResult& t, int row, CollectionFamilyRecord& r, const char* tagsColumn = "Tags",
          bool visit = true) {
  t.Put(r.ActionCode, row, "ActionCode", 4);
  r.ServiceClass = Num<uint16_t>(t, row, "ServiceClass");
  r.ZVID = Num<uint64_t>(t, row, "ZVID");
  t.Put(r.Nickname, row, "Nickname", 64);
  r.PhotoID = Num<uint16_t>(t, row, "PhotoID");
  r.AlbumID = Num<uint16_t>(t, row, "AlbumID");
  t.Put(r.AlbumName, row, "AlbumName", 64);
  // A list row gives this record and its CollectionRecord the same id column, so the host can pair
  // the two nodes.
  t.Digest(row, "CollectionID", r.CollectionID);
  r.RankInAlbum = Num<uint16_t>(t, row, "RankInAlbum");
  r.Timestamp = t.Int(row, "Timestamp");
  t.Put(r.StarMark, row, "StarMark", 1);
  // In a list row "Tags" belongs to the item itself, so reading it here would give the placement
  // the item's tags.
  t.Put(r.Tags, row, tagsColumn, 64);
  r.LimitCode = Num<uint16_t>(t, row, "LimitCode");
  t.Put(r.Descript, row, "Descript", 254);
  t.Put(r.RefUrl, row, "RefUrl", 254);
  r.SrcServiceClass = Num<uint16_t>(t, row, "SrcServiceClass");
  r.SrcZVID = Num<uint64_t>(t, row, "SrcZVID");
  t.Put(r.SrcNickname, row, "SrcNickname", 64);
  r.SrcAlbumID = Num<uint16_t>(t, row, "SrcAlbumID");
  t.Put(r.SrcAlbumName, row, "SrcAlbumName", 64);
  r.OrgServiceClass = Num<uint16_t>(t, row, "OrgServiceClass");
  r.OrgZVID = Num<uint64_t>(t, row, "OrgZVID");
  t.Put(r.OrgNickname, row, "OrgNickname", 64);
  r.OrgAlbumID = Num<uint16_t>(t, row, "OrgAlbumID");
  t.Put(r.OrgAlbumName, row, "OrgAlbumName", 64);
  r.CreateDtTm = t.Int(row, "CreateDtTm");
  if (visit) r.RecentVisitDtTm = t.Int(row, "RecentVisitDtTm");
}

// The failure node recorded for the requested item goes when its row came.
void DropFailureNode(const Request& q, const uint8_t* collectionId) {
  // Two digits for each of 16 bytes, and the end: 33 characters.
  char hex[33] = {};
  VekorEncdecBin2Hex(collectionId, 16, hex);
  IActISnsView_DeleteSerialFailureNode_Collection(q.requestId, hex);
}

// R selects the Read overload and kind must be the number that belongs to it; nothing checks the
// pair. With allRows false only row 0 is used, however many rows came. The optional after hook
// sees each filled record before its node is added.
template <typename R>
int32_t LoadRecords(const uint8_t* block, uint32_t length, int32_t kind, bool allRows, uint32_t success,
                    uint32_t failure, void (*after)(const Request&, const R&) = nullptr) {
  Request q;
  zv::DbResult t;
  // A block that does not load and one with no rows look the same to the host: the failure message
  // and a return of 0.
  if (!t.Load(block, length) || t.Rows() == 0) {
    q.Post(failure);
    return 0;
  }
  int rows = allRows ? t.Rows() : 1;
  for (int row = 0; row < rows; ++row) {
    // A fresh zeroed record for each row, so nothing of the previous row, nor of a column Read
    // skips, can leak into the node.
    R r{};
    Read(t, row, r);
    if (after) after(q, r);
    IActISnsView_AddSerialResultNode(q.requestId, kind, &r);
  }
  // Posted once and last, whatever the number of rows, so that the nodes are all in place when the
  // host handles the message.
  q.Post(success);
  return 1;
}

// F17: an insert that added no row is not reported as added.
int32_t Added(int32_t count, uint32_t message, const char* issuer) {
  Request q;
  if (count >= 1)
    q.Post(message);
  else
    zv::LogAppendF("%s() error: no row was added", issuer);
  // The return is 1 even when no row was added; only the message, or the log line in its place,
  // tells the two apart.
  return 1;
}

}  // namespace

// Ignores its count and tells the host nothing, neither by message nor in the log.
int32_t CltResEnvDB_CallBack_None(int32_t) { return 1; }

int32_t CltResEnvDB_CallBack_AddMyUserSpace(int32_t count) {
  // The name is passed as text because Added serves four callbacks and its log line has to name
  // the one that ran.
  return Added(count, 2626, "CltResEnvDB_CallBack_AddMyUserSpace");
}
int32_t CltResEnvDB_CallBack_AddAlbum(int32_t count) { return Added(count, 2633, "CltResEnvDB_CallBack_AddAlbum"); }
int32_t CltResEnvDB_CallBack_AddCollection(int32_t count) {
  return Added(count, 2643, "CltResEnvDB_CallBack_AddCollection");
}
int32_t CltResEnvDB_CallBack_AddCollectionFamily(int32_t count) {
  return Added(count, 2644, "CltResEnvDB_CallBack_AddCollectionFamily");
}

// Only the first row is used, as one user space is asked for: 2624 when it came, 2627 when not.
int32_t CltResEnvDB_CallBack_LoadUserSpace(const uint8_t* block, uint32_t length) {
  return LoadRecords<UserSpaceRecord>(block, length, kUserSpace, false, 2624, 2627);
}

int32_t CltResEnvDB_CallBack_LoadMyAlbumList(const uint8_t* block, uint32_t length) {
  return LoadRecords<AlbumRecord>(block, length, kAlbum, true, 2629, 2634);
}

// Fills the same records as the full album list; its own message pair, 2630 and 2635, is what lets
// the host tell the two lists apart.
int32_t CltResEnvDB_CallBack_LoadMyAlbumList_GeneralClass(const uint8_t* block, uint32_t length) {
  return LoadRecords<AlbumRecord>(block, length, kAlbum, true, 2630, 2635);
}

int32_t CltResEnvDB_CallBack_LoadAlbum(const uint8_t* block, uint32_t length) {
  return LoadRecords<AlbumRecord>(block, length, kAlbum, false, 2631, 2636);
}

// Does not use LoadRecords because each row yields two nodes, the item and then its placement.
// Three rows add six nodes, with row i at 2i and 2i + 1 counted from the first one added. Both
// Read calls pass false, which leaves the visit times at 0.
int32_t CltResEnvDB_CallBack_LoadCollectionList(const uint8_t* block, uint32_t length) {
  Request q;
  zv::DbResult t;
  if (!t.Load(block, length) || t.Rows() == 0) {
    q.Post(2645);
    return 0;
  }
  for (int row = 0; row < t.Rows(); ++row) {
    CollectionRecord c{};
    Read(t, row, c, false);
    IActISnsView_AddSerialResultNode(q.requestId, kCollection, &c);
    CollectionFamilyRecord f{};
    Read(t, row, f, "FamilyTags", false);
    IActISnsView_AddSerialResultNode(q.requestId, kFamily, &f);
  }
  q.Post(2638);
  return 1;
}

int32_t CltResEnvDB_CallBack_LoadCollection(const uint8_t* block, uint32_t length) {
  // The lambda captures nothing, so it converts to the plain function pointer LoadRecords takes; a
  // capture would not compile.
  return LoadRecords<CollectionRecord>(
      block, length, kCollection, false, 2639, 2646,
      [](const Request& q, const CollectionRecord& r) { DropFailureNode(q, r.CollectionID); });
}

// The failure node is dropped by request and collection id alone, the album playing no part.
int32_t CltResEnvDB_CallBack_LoadCollectionFamily(const uint8_t* block, uint32_t length) {
  return LoadRecords<CollectionFamilyRecord>(
      block, length, kFamily, false, 2640, 2647,
      [](const Request& q, const CollectionFamilyRecord& r) { DropFailureNode(q, r.CollectionID); });
}
