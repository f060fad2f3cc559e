/*
 * Reads and writes user spaces, albums, collections and their placements in albums through
 * prepared statements on g_hCollectDB. A load stores the frame and request numbers and starts a
 * select whose rows go to a callback from DbCallbacks. An update-or-add saves the record, runs the
 * update, and its callback either posts a message to the host window or runs the matching insert.
 * Values are bound by position, so each column list and the code that fills it must keep the same
 * order. Rank changes, visit stamps and deletions store no request numbers.
 */
#include "corehub/api/cltdb_exports.h"

#include <cstring>
#include <string>

#include "common/msgnodes.h"
#include "corehub/api/dbcallbacks.h"
#include "corehub/api/scres_exports.h"
#include "corehub/api/snsview_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "platform/clock.h"
#include "platform/window.h"

// The index is the kind of serial node: the loads below pass 2 with a CollectionRecord and 3 with
// a CollectionFamilyRecord. A record whose size drifts from the payload size stops the build here.
static_assert(sizeof(UserSpaceRecord) == kZvSerialPayloadSize[0]);
static_assert(sizeof(AlbumRecord) == kZvSerialPayloadSize[1]);
static_assert(sizeof(CollectionRecord) == kZvSerialPayloadSize[2]);
static_assert(sizeof(CollectionFamilyRecord) == kZvSerialPayloadSize[3]);

namespace {

// The last record of each kind that an update-or-add was given; its update
// callback inserts it when no row changed.
UserSpaceRecord g_SaveUserSpace;
// Each kind has a single slot that the next update-or-add of that kind overwrites, so the callback
// has to run before then.
AlbumRecord g_SaveAlbum;
CollectionRecord g_SaveCollection;
CollectionFamilyRecord g_SaveCollectionFamily;

int64_t Now() { return static_cast<int64_t>(plat::TimeNow()); }

// Integers are bound as signed 64-bit values. An account number of 2^63 or more goes in as a
// negative one with the same bits, so keys and stored values have to take the same route to
// compare equal.
int64_t U64(uint64_t v) { return static_cast<int64_t>(v); }
// Digests are kept in the tables as text, 32 digits for the 16 bytes, so keys and values both pass
// through here.
std::string Hex(const uint8_t* d) { return zv::HexText(d, 16); }

// Has to come before the statement is started: the update callbacks get only a row count and fetch
// both numbers from where this puts them.
void Request(int32_t frameId, int32_t requestId) { IActISnsView_SetSerialNodeRequestID(frameId, requestId); }

// The message carries only the base frame number and the request number, not the record.
void PostToHost(uint32_t message) {
  plat::PostMessage(VekorMainWndHandle(), message, static_cast<uint32_t>(IActISnsView_GetSerialNodeBaseOnFrameID()),
                    IActISnsView_GetSerialNodeRequestID());
}

// Fetches the signed-in account. On false both outputs are left as they were, so a caller that
// goes on regardless must have set them first.
bool Mine(uint16_t& serviceClass, uint64_t& zvid) {
  const TZvUserDoc* u = g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr;
  if (!u) return false;
  serviceClass = u->ui16SrvCls;
  zvid = u->ui64ZVID;
  return true;
}

// A digest from 32 hexadecimal digits; a shorter text matches nothing.
void ReadId(const char* text, uint8_t out[16]) {
  // Cleared first, so a null or short text leaves a defined value and not stack bytes.
  std::memset(out, 0, 16);
  // strnlen looks at no more than 32 characters, so the text needs no terminator after them, and
  // of a longer text only the first 32 digits count.
  if (text && strnlen(text, 32) == 32) VekorEncdecHex2Bin(text, 32, out);
}

// Shared by the select and the insert. UserSpaceValues fills these 15 columns in this order, with
// the current time for the last; a new column has to be added in both places and in the update
// statement.
#define ZV_USER_SPACE_VALUES                                                                                    \
  "Nickname, PhotoID, Type, InterestCount, FansCount, CircleCount, AlbumCount, CollectionCount, LikeCount, " \
  "HateCount, WantCount, ShareCount, VisitCount, UpdatedTimestamp, RecentVisitDtTm"
// Here the key columns stand among the others, so ICltResEnv_AddAlbum binds its 18 values in this
// order itself and shares no value function with the update.
#define ZV_ALBUM_COLUMNS                                                                                      \
  "ServiceClass, ZVID, Nickname, PhotoID, AlbumID, Name, Intro, GeneralClass, RankInGeneralClass, Class, " \
  "bExpanded, Tags, CreateDtTm, LimitCode, CollectionCount, FansCount, UpdatedTimestamp, RecentVisitDtTm"
// CollectionValues follows this order and adds the visit time after the 19 columns. The id is left
// out, since select and insert place it differently.
#define ZV_COLLECTION_ITEM                                                                                       \
  "GeneralType, Type, OrgFromClass, OrgFromUrlMD5, OrgFromTitle, Content, Property, Longitude, Latitude, "    \
  "Altitude, Region, City, Tags, LastCollectDtTm, LikeCount, HateCount, WantCount, CollectCount, ShareCount"
// FamilyValues follows these 22 columns and adds the visit time. The four key columns are bound
// separately after it.
#define ZV_FAMILY_PLACE                                                                                         \
  "ActionCode, Nickname, PhotoID, AlbumName, RankInAlbum, Timestamp, StarMark, Tags, LimitCode, Descript, "  \
  "RefUrl, SrcServiceClass, SrcZVID, SrcNickname, SrcAlbumID, SrcAlbumName, OrgServiceClass, OrgZVID, "      \
  "OrgNickname, OrgAlbumID, OrgAlbumName, CreateDtTm"

constexpr zv::SqlText kLoadUserSpace = "SELECT ServiceClass, ZVID, " ZV_USER_SPACE_VALUES
                                       " FROM USER_SPACE WHERE ServiceClass = ? AND ZVID = ?";
// Album numbers up to 99 and hidden albums are left out of the list.
constexpr zv::SqlText kLoadMyAlbums = "SELECT " ZV_ALBUM_COLUMNS
                                      " FROM ALBUM WHERE ServiceClass = ? AND ZVID = ? AND AlbumID > 99 "
                                      "AND bHidden = 'F' ORDER BY AlbumID";
// The class is the third value, after the two of the account key.
constexpr zv::SqlText kLoadMyAlbumsOfClass = "SELECT " ZV_ALBUM_COLUMNS
                                             " FROM ALBUM WHERE ServiceClass = ? AND ZVID = ? AND AlbumID > 99 "
                                             "AND bHidden = 'F' AND GeneralClass = ? ORDER BY AlbumID";
// Has no lower limit on the album number, so an album the lists leave out for its number can still
// be loaded by it.
constexpr zv::SqlText kLoadAlbum = "SELECT " ZV_ALBUM_COLUMNS
                                   " FROM ALBUM WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND bHidden = 'F'";
// Both tables have Tags: the item's keeps the name, the placement's is
// FamilyTags, so that every result column has a name of its own.
constexpr zv::SqlText kLoadCollectionList =
    "SELECT C.CollectionID AS CollectionID, C.GeneralType AS GeneralType, C.Type AS Type, "
    "C.OrgFromClass AS OrgFromClass, C.OrgFromUrlMD5 AS OrgFromUrlMD5, C.OrgFromTitle AS OrgFromTitle, "
    "C.Content AS Content, C.Property AS Property, C.Longitude AS Longitude, C.Latitude AS Latitude, "
    "C.Altitude AS Altitude, C.Region AS Region, C.City AS City, C.Tags AS Tags, "
    "C.LastCollectDtTm AS LastCollectDtTm, C.LikeCount AS LikeCount, C.HateCount AS HateCount, "
    "C.WantCount AS WantCount, C.CollectCount AS CollectCount, C.ShareCount AS ShareCount, "
    "F.ActionCode AS ActionCode, F.ServiceClass AS ServiceClass, F.ZVID AS ZVID, F.Nickname AS Nickname, "
    "F.PhotoID AS PhotoID, F.AlbumID AS AlbumID, F.AlbumName AS AlbumName, F.RankInAlbum AS RankInAlbum, "
    "F.Timestamp AS Timestamp, F.StarMark AS StarMark, F.Tags AS FamilyTags, "
    "F.LimitCode AS LimitCode, F.Descript AS Descript, F.RefUrl AS RefUrl, "
    "F.SrcServiceClass AS SrcServiceClass, F.SrcZVID AS SrcZVID, F.SrcNickname AS SrcNickname, "
    "F.SrcAlbumID AS SrcAlbumID, F.SrcAlbumName AS SrcAlbumName, F.OrgServiceClass AS OrgServiceClass, "
    "F.OrgZVID AS OrgZVID, F.OrgNickname AS OrgNickname, F.OrgAlbumID AS OrgAlbumID, "
    "F.OrgAlbumName AS OrgAlbumName, F.CreateDtTm AS CreateDtTm "
    "FROM COLLECTION_FAMILY AS F JOIN COLLECTION AS C ON C.CollectionID = F.CollectionID "
    "WHERE F.ServiceClass = ? AND F.ZVID = ? AND F.AlbumID = ? ORDER BY F.CreateDtTm DESC";
constexpr zv::SqlText kLoadCollection =
    "SELECT CollectionID, " ZV_COLLECTION_ITEM ", RecentVisitDtTm FROM COLLECTION WHERE CollectionID = ?";
constexpr zv::SqlText kLoadCollectionFamily =
    "SELECT ServiceClass, ZVID, AlbumID, CollectionID, " ZV_FAMILY_PLACE
    ", RecentVisitDtTm FROM COLLECTION_FAMILY WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND "
    "CollectionID = ?";

// Sets the values in the order of the insert's column list and has its key last, so one sequence
// of bound values fits both statements.
constexpr zv::SqlText kUpdateUserSpace =
    "UPDATE USER_SPACE SET Nickname = ?, PhotoID = ?, Type = ?, InterestCount = ?, FansCount = ?, "
    "CircleCount = ?, AlbumCount = ?, CollectionCount = ?, LikeCount = ?, HateCount = ?, WantCount = ?, "
    "ShareCount = ?, VisitCount = ?, UpdatedTimestamp = ?, RecentVisitDtTm = ? WHERE ServiceClass = ? AND ZVID = ?";
constexpr zv::SqlText kAddUserSpace = "INSERT INTO USER_SPACE (" ZV_USER_SPACE_VALUES
                                      ", ServiceClass, ZVID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// CreateDtTm is not among the set columns, so an update keeps the creation time. A hidden album is
// not matched: the count is then 0 and AlbumUpdated goes on to the insert.
constexpr zv::SqlText kUpdateAlbum =
    "UPDATE ALBUM SET Nickname = ?, PhotoID = ?, Name = ?, Intro = ?, GeneralClass = ?, RankInGeneralClass = ?, "
    "Class = ?, bExpanded = ?, Tags = ?, LimitCode = ?, CollectionCount = ?, FansCount = ?, UpdatedTimestamp = ?, "
    "RecentVisitDtTm = ? WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND bHidden = 'F'";
// The 18 placeholders belong to the shared columns; bHidden is a literal, so a new album matches
// the 'F' condition of the loads and of the update.
constexpr zv::SqlText kAddAlbum = "INSERT INTO ALBUM (" ZV_ALBUM_COLUMNS
                                  ", bHidden) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'F')";
constexpr zv::SqlText kUpdateCollection =
    "UPDATE COLLECTION SET GeneralType = ?, Type = ?, OrgFromClass = ?, OrgFromUrlMD5 = ?, OrgFromTitle = ?, "
    "Content = ?, Property = ?, Longitude = ?, Latitude = ?, Altitude = ?, Region = ?, City = ?, Tags = ?, "
    "LastCollectDtTm = ?, LikeCount = ?, HateCount = ?, WantCount = ?, CollectCount = ?, ShareCount = ?, "
    "RecentVisitDtTm = ? WHERE CollectionID = ?";
constexpr zv::SqlText kAddCollection = "INSERT INTO COLLECTION (" ZV_COLLECTION_ITEM
                                       ", RecentVisitDtTm, CollectionID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Matches only placements with both status columns at 'T', the values the insert below writes.
// Unlike the album update, it does set CreateDtTm.
constexpr zv::SqlText kUpdateCollectionFamily =
    "UPDATE COLLECTION_FAMILY SET ActionCode = ?, Nickname = ?, PhotoID = ?, AlbumName = ?, RankInAlbum = ?, "
    "Timestamp = ?, StarMark = ?, Tags = ?, LimitCode = ?, Descript = ?, RefUrl = ?, SrcServiceClass = ?, "
    "SrcZVID = ?, SrcNickname = ?, SrcAlbumID = ?, SrcAlbumName = ?, OrgServiceClass = ?, OrgZVID = ?, "
    "OrgNickname = ?, OrgAlbumID = ?, OrgAlbumName = ?, CreateDtTm = ?, RecentVisitDtTm = ? "
    "WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND CollectionID = ? AND AlbumStatus = 'T' AND "
    "CollectionStatus = 'T'";
// 22 columns of the placement, the visit time and four keys make 27 bound values; the two status
// columns are literals.
constexpr zv::SqlText kAddCollectionFamily =
    "INSERT INTO COLLECTION_FAMILY (" ZV_FAMILY_PLACE
    ", RecentVisitDtTm, ServiceClass, ZVID, AlbumID, CollectionID, AlbumStatus, CollectionStatus) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'T', 'T')";

// Changes the rank alone: the visit time stays, and there is no condition on bHidden.
constexpr zv::SqlText kUpdateAlbumRank =
    "UPDATE ALBUM SET RankInGeneralClass = ? WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ?";
constexpr zv::SqlText kUpdateCollectionVisit = "UPDATE COLLECTION SET RecentVisitDtTm = ? WHERE CollectionID = ?";
constexpr zv::SqlText kUpdateFamilyVisit =
    "UPDATE COLLECTION_FAMILY SET RecentVisitDtTm = ? WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND "
    "CollectionID = ?";
// Touches ALBUM only. The album's placements are removed by kClearAlbum, which has a call of its
// own.
constexpr zv::SqlText kDeleteAlbum = "DELETE FROM ALBUM WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ?";
constexpr zv::SqlText kClearAlbum =
    "DELETE FROM COLLECTION_FAMILY WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ?";
// Removes one placement; the item's own row in COLLECTION is not part of the statement.
constexpr zv::SqlText kDeleteFamily =
    "DELETE FROM COLLECTION_FAMILY WHERE ServiceClass = ? AND ZVID = ? AND AlbumID = ? AND CollectionID = ?";

// Binds service class, account and album in that order, which the WHERE clauses rely on. Int hands
// back a reference to the temporary, and the move takes its contents into the result before it
// ends.
zv::SqlParams AlbumKey(uint16_t serviceClass, uint64_t zvid, uint16_t albumId) {
  return std::move(zv::AccountKeyParams(serviceClass, zvid).Int(albumId));
}

// The value columns in the order of the statements above; every writer
// stamps RecentVisitDtTm with now, whatever the record holds.
void UserSpaceValues(zv::SqlParams& p, const UserSpaceRecord& r) {
  p.Text(zv::FieldText(r.Nickname, 64)).Int(r.PhotoID).Text(zv::FieldText(r.Type, 3)).Int(r.InterestCount).Int(r.FansCount)
      .Int(r.CircleCount).Int(r.AlbumCount).Int(r.CollectionCount).Int(r.LikeCount).Int(r.HateCount)
      .Int(r.WantCount).Int(r.ShareCount).Int(r.VisitCount).Int(r.UpdatedTimestamp).Int(Now());
}
// The id is not bound here. Both callers add it afterwards, as the 21st value after these 20.
void CollectionValues(zv::SqlParams& p, const CollectionRecord& r) {
  p.Text(zv::FieldText(r.GeneralType, 2)).Text(zv::FieldText(r.Type, 4)).Text(zv::FieldText(r.OrgFromClass, 4)).Text(Hex(r.OrgFromUrlMD5))
      .Text(zv::FieldText(r.OrgFromTitle, 32)).Text(zv::FieldText(r.Content, 1020)).Text(zv::FieldText(r.Property, 16)).Real(r.Longitude)
      .Real(r.Latitude).Real(r.Altitude).Text(zv::FieldText(r.Region, 2)).Text(zv::FieldText(r.City, 16)).Text(zv::FieldText(r.Tags, 64))
      .Int(r.LastCollectDtTm).Int(r.LikeCount).Int(r.HateCount).Int(r.WantCount).Int(r.CollectCount)
      .Int(r.ShareCount).Int(Now());
}
// Binds 23 values, after which the callers add service class, account, album and collection.
void FamilyValues(zv::SqlParams& p, const CollectionFamilyRecord& r) {
  p.Text(zv::FieldText(r.ActionCode, 4)).Text(zv::FieldText(r.Nickname, 64)).Int(r.PhotoID).Text(zv::FieldText(r.AlbumName, 64)).Int(r.RankInAlbum)
      .Int(r.Timestamp).Text(zv::FieldText(r.StarMark, 1)).Text(zv::FieldText(r.Tags, 64)).Int(r.LimitCode).Text(zv::FieldText(r.Descript, 254))
      .Text(zv::FieldText(r.RefUrl, 254)).Int(r.SrcServiceClass).Int(U64(r.SrcZVID)).Text(zv::FieldText(r.SrcNickname, 64))
      .Int(r.SrcAlbumID).Text(zv::FieldText(r.SrcAlbumName, 64)).Int(r.OrgServiceClass).Int(U64(r.OrgZVID))
      .Text(zv::FieldText(r.OrgNickname, 64)).Int(r.OrgAlbumID).Text(zv::FieldText(r.OrgAlbumName, 64)).Int(r.CreateDtTm).Int(Now());
}
// Completes the album key with the collection id as text, the order kLoadCollectionFamily expects.
zv::SqlParams FamilyKey(const CollectionFamilyRecord& r) {
  return std::move(AlbumKey(r.ServiceClass, r.ZVID, r.AlbumID).Text(Hex(r.CollectionID)));
}

// The update callbacks: the updated message when a row changed, else the
// insert of the saved record (a nested statement inside the update's).
int32_t UserSpaceUpdated(int32_t changed) {
  // Returns 1 when the update found its row and 0 when the insert was started instead.
  if (changed > 0) return PostToHost(kWmSnsUserSpaceUpdated), 1;
  // The callback has no arguments but the count, so the numbers come from the serial node and the
  // record from the saved copy. The insert stores the same two numbers again, which keeps the
  // request's identity for its own callback.
  ICltResEnv_AddMyUserSpace(IActISnsView_GetSerialNodeBaseOnFrameID(), IActISnsView_GetSerialNodeRequestID(),
                            &g_SaveUserSpace);
  return 0;
}
// An album counts as changed only if a row that is not hidden has its three-part key.
int32_t AlbumUpdated(int32_t changed) {
  if (changed > 0) return PostToHost(kWmSnsAlbumUpdated), 1;
  ICltResEnv_AddAlbum(IActISnsView_GetSerialNodeBaseOnFrameID(), IActISnsView_GetSerialNodeRequestID(), &g_SaveAlbum);
  return 0;
}
int32_t CollectionUpdated(int32_t changed) {
  if (changed > 0) return PostToHost(kWmSnsCollectionUpdated), 1;
  ICltResEnv_AddCollection(IActISnsView_GetSerialNodeBaseOnFrameID(), IActISnsView_GetSerialNodeRequestID(),
                           &g_SaveCollection);
  return 0;
}
// A placement whose status columns are not both 'T' gives a count of 0 as well and so leads to the
// insert.
int32_t CollectionFamilyUpdated(int32_t changed) {
  if (changed > 0) return PostToHost(kWmSnsCollectionFamilyUpdated), 1;
  ICltResEnv_AddCollectionFamily(IActISnsView_GetSerialNodeBaseOnFrameID(), IActISnsView_GetSerialNodeRequestID(),
                                 &g_SaveCollectionFamily);
  return 0;
}

}  // namespace

void ICltResEnv_LoadUserSpace2SerialResult(int32_t frameId, int32_t requestId, uint16_t serviceClass, uint64_t zvid) {
  Request(frameId, requestId);
  zv::DbRun("ICltResEnv_LoadUserSpace2SerialResult", ZV_SQL_SELECT, kLoadUserSpace, g_hCollectDB,
            zv::DbCallbacks().pfLoadUserSpace, zv::AccountKeyParams(serviceClass, zvid));
}

void ICltResEnv_LoadMyAlbumList2SerialResult(int32_t frameId, int32_t requestId) {
  Request(frameId, requestId);
  uint16_t cls = 0;
  uint64_t zvid = 0;
  // The result is not checked: without a user document both values keep the zeros set above and
  // the select still runs, so its callback is still given a statement.
  Mine(cls, zvid);
  zv::DbRun("ICltResEnv_LoadMyAlbumList2SerialResult", ZV_SQL_SELECT, kLoadMyAlbums, g_hCollectDB,
            zv::DbCallbacks().pfLoadMyAlbumList, zv::AccountKeyParams(cls, zvid));
}

void ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult(int32_t frameId, int32_t requestId,
                                                         const char* generalClass) {
  Request(frameId, requestId);
  uint16_t cls = 0;
  uint64_t zvid = 0;
  Mine(cls, zvid);
  // A null class is bound as an empty text, so no null pointer reaches Text.
  zv::DbRun("ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult", ZV_SQL_SELECT, kLoadMyAlbumsOfClass,
            g_hCollectDB, zv::DbCallbacks().pfLoadMyAlbumListGeneralClass,
            zv::AccountKeyParams(cls, zvid).Text(generalClass ? generalClass : ""));
}

void ICltResEnv_LoadAlbum2SerialResult(int32_t frameId, int32_t requestId, uint16_t serviceClass, uint64_t zvid,
                                       uint16_t albumId) {
  Request(frameId, requestId);
  zv::DbRun("ICltResEnv_LoadAlbum2SerialResult", ZV_SQL_SELECT, kLoadAlbum, g_hCollectDB,
            zv::DbCallbacks().pfLoadAlbum, AlbumKey(serviceClass, zvid, albumId));
}

// Joins each placement to its item, newest placement first. The join is an inner one, so a
// placement whose item has no row in COLLECTION is not returned.
void ICltResEnv_LoadCollectionList2SerialResult(int32_t frameId, int32_t requestId, uint16_t serviceClass,
                                                uint64_t zvid, uint16_t albumId) {
  Request(frameId, requestId);
  zv::DbRun("ICltResEnv_LoadCollectionList2SerialResult", ZV_SQL_SELECT, kLoadCollectionList, g_hCollectDB,
            zv::DbCallbacks().pfLoadCollectionList, AlbumKey(serviceClass, zvid, albumId));
}

void ICltResEnv_LoadCollection2SerialResult(int32_t frameId, int32_t requestId, const char* collectionId) {
  Request(frameId, requestId);
  // Holds nothing but the id: it is the record handed over for the case of failure and also the
  // source of the key.
  CollectionRecord missing{};
  ReadId(collectionId, missing.CollectionID);
  // Handed over before the select starts, so it is in place when the callback runs. The 2 must
  // stay paired with a CollectionRecord, whose size is checked against that index above.
  IActISnsView_AddSerialFailureNode(requestId, 2, &missing);
  // The id goes from text to bytes and back, so the key has the same form as the one the writers
  // store.
  zv::DbRun("ICltResEnv_LoadCollection2SerialResult", ZV_SQL_SELECT, kLoadCollection, g_hCollectDB,
            zv::DbCallbacks().pfLoadCollection, zv::SqlParams().Text(Hex(missing.CollectionID)));
}

void ICltResEnv_LoadCollectionFamily2SerialResult(int32_t frameId, int32_t requestId, uint16_t serviceClass,
                                                  uint64_t zvid, uint16_t albumId, const char* collectionId) {
  Request(frameId, requestId);
  // Filled with the whole four-part key, so the failure record tells which placement was asked
  // for.
  CollectionFamilyRecord missing{};
  missing.ServiceClass = serviceClass;
  std::memcpy(&missing.ZVID, &zvid, sizeof(zvid));
  missing.AlbumID = albumId;
  ReadId(collectionId, missing.CollectionID);
  // Kind 3 goes with a CollectionFamilyRecord, and again comes before the select.
  IActISnsView_AddSerialFailureNode(requestId, 3, &missing);
  zv::DbRun("ICltResEnv_LoadCollectionFamily2SerialResult", ZV_SQL_SELECT, kLoadCollectionFamily, g_hCollectDB,
            zv::DbCallbacks().pfLoadCollectionFamily, FamilyKey(missing));
}

void ICltResEnv_UpdateOrAddMyUserSpace(int32_t frameId, int32_t requestId, const UserSpaceRecord* r) {
  // A null record leaves the saved copy and the stored request numbers as they were.
  if (!r) return;
  // Copied before the update starts, because the callback inserts from this copy and the caller's
  // record may be gone by then.
  g_SaveUserSpace = *r;
  Request(frameId, requestId);
  zv::SqlParams p;
  UserSpaceValues(p, *r);
  // The WHERE clause comes last in the statement, so its two values are the 16th and 17th.
  p.Int(r->ServiceClass).Int(U64(r->ZVID));
  // Takes the local callback, not one from DbCallbacks, since the choice between message and
  // insert is made in this code.
  zv::DbExec("ICltResEnv_UpdateOrAddMyUserSpace", ZV_SQL_UPDATE, kUpdateUserSpace, g_hCollectDB, UserSpaceUpdated, p,
             zv::DbLogAs::Dml2);
}

void ICltResEnv_UpdateOrAddAlbum(int32_t frameId, int32_t requestId, const AlbumRecord* r) {
  if (!r) return;
  g_SaveAlbum = *r;
  Request(frameId, requestId);
  zv::SqlParams p;
  // These 14 values follow the SET list of kUpdateAlbum, not the shared album columns: the album
  // number and the creation time are missing here.
  p.Text(zv::FieldText(r->Nickname, 64)).Int(r->PhotoID).Text(zv::FieldText(r->Name, 64)).Text(zv::FieldText(r->Intro, 128))
      .Text(zv::FieldText(r->GeneralClass, 2)).Int(r->RankInGeneralClass).Text(zv::FieldText(r->Class, 4)).Text(zv::FlagText(r->bExpanded))
      .Text(zv::FieldText(r->Tags, 64)).Int(r->LimitCode).Int(r->CollectionCount).Int(r->FansCount)
      .Int(r->UpdatedTimestamp).Int(Now());
  // The three key values follow as the 15th to 17th.
  p.Int(r->ServiceClass).Int(U64(r->ZVID)).Int(r->AlbumID);
  zv::DbExec("ICltResEnv_UpdateOrAddAlbum", ZV_SQL_UPDATE, kUpdateAlbum, g_hCollectDB, AlbumUpdated, p,
             zv::DbLogAs::Dml2);
}

void ICltResEnv_UpdateOrAddCollection(int32_t frameId, int32_t requestId, const CollectionRecord* r) {
  if (!r) return;
  g_SaveCollection = *r;
  Request(frameId, requestId);
  zv::SqlParams p;
  CollectionValues(p, *r);
  // The id is a key here and a stored column in the insert, but it is the last value in both.
  p.Text(Hex(r->CollectionID));
  zv::DbExec("ICltResEnv_UpdateOrAddCollection", ZV_SQL_UPDATE, kUpdateCollection, g_hCollectDB, CollectionUpdated,
             p, zv::DbLogAs::Dml2);
}

void ICltResEnv_UpdateOrAddCollectionFamily(int32_t frameId, int32_t requestId, const CollectionFamilyRecord* r) {
  if (!r) return;
  g_SaveCollectionFamily = *r;
  Request(frameId, requestId);
  zv::SqlParams p;
  FamilyValues(p, *r);
  // Values 24 to 27, the key in the order of the WHERE clause.
  p.Int(r->ServiceClass).Int(U64(r->ZVID)).Int(r->AlbumID).Text(Hex(r->CollectionID));
  zv::DbExec("ICltResEnv_UpdateOrAddCollectionFamily", ZV_SQL_UPDATE, kUpdateCollectionFamily, g_hCollectDB,
             CollectionFamilyUpdated, p, zv::DbLogAs::Dml2);
}

// Serves a direct call and also the second half of ICltResEnv_UpdateOrAddMyUserSpace, where r
// points to the saved copy. The same values in the same order as the update fit, because the
// insert lists its key columns last.
void ICltResEnv_AddMyUserSpace(int32_t frameId, int32_t requestId, const UserSpaceRecord* r) {
  if (!r) return;
  Request(frameId, requestId);
  zv::SqlParams p;
  UserSpaceValues(p, *r);
  p.Int(r->ServiceClass).Int(U64(r->ZVID));
  zv::DbRun("ICltResEnv_AddMyUserSpace", ZV_SQL_INSERT, kAddUserSpace, g_hCollectDB,
            zv::DbCallbacks().pfAddMyUserSpace, p);
}

void ICltResEnv_AddAlbum(int32_t frameId, int32_t requestId, const AlbumRecord* r) {
  if (!r) return;
  Request(frameId, requestId);
  zv::SqlParams p;
  // Follows the shared album columns from ServiceClass to RecentVisitDtTm. This is the only place
  // that binds CreateDtTm for an album, so the record must already carry it.
  p.Int(r->ServiceClass).Int(U64(r->ZVID)).Text(zv::FieldText(r->Nickname, 64)).Int(r->PhotoID).Int(r->AlbumID)
      .Text(zv::FieldText(r->Name, 64)).Text(zv::FieldText(r->Intro, 128)).Text(zv::FieldText(r->GeneralClass, 2)).Int(r->RankInGeneralClass)
      .Text(zv::FieldText(r->Class, 4)).Text(zv::FlagText(r->bExpanded)).Text(zv::FieldText(r->Tags, 64)).Int(r->CreateDtTm)
      .Int(r->LimitCode).Int(r->CollectionCount).Int(r->FansCount).Int(r->UpdatedTimestamp).Int(Now());
  zv::DbRun("ICltResEnv_AddAlbum", ZV_SQL_INSERT, kAddAlbum, g_hCollectDB, zv::DbCallbacks().pfAddAlbum, p,
            zv::DbLogAs::Dml2);
}

void ICltResEnv_AddCollection(int32_t frameId, int32_t requestId, const CollectionRecord* r) {
  if (!r) return;
  Request(frameId, requestId);
  zv::SqlParams p;
  CollectionValues(p, *r);
  // CollectionID closes the insert's column list, after the visit time.
  p.Text(Hex(r->CollectionID));
  zv::DbRun("ICltResEnv_AddCollection", ZV_SQL_INSERT, kAddCollection, g_hCollectDB,
            zv::DbCallbacks().pfAddCollection, p, zv::DbLogAs::Dml2);
}

void ICltResEnv_AddCollectionFamily(int32_t frameId, int32_t requestId, const CollectionFamilyRecord* r) {
  if (!r) return;
  Request(frameId, requestId);
  zv::SqlParams p;
  FamilyValues(p, *r);
  // Only the four keys remain to be bound; the status columns after them have their literals in
  // the statement.
  p.Int(r->ServiceClass).Int(U64(r->ZVID)).Int(r->AlbumID).Text(Hex(r->CollectionID));
  zv::DbRun("ICltResEnv_AddCollectionFamily", ZV_SQL_INSERT, kAddCollectionFamily, g_hCollectDB,
            zv::DbCallbacks().pfAddCollectionFamily, p, zv::DbLogAs::Dml2);
}

// Reads just the rank and the three key fields of r. It does not call Request, so the numbers of a
// load or update under way stay as they are.
void ICltResEnv_UpdateAlbum_RankInGeneralClass(const AlbumRecord* r) {
  if (!r) return;
  zv::DbRun("ICltResEnv_UpdateAlbum_RankInGeneralClass", ZV_SQL_UPDATE, kUpdateAlbumRank, g_hCollectDB,
            zv::DbCallbacks().pfCltNone,
            zv::SqlParams().Int(r->RankInGeneralClass).Int(r->ServiceClass).Int(U64(r->ZVID)).Int(r->AlbumID));
}

// Writes the order of the shortcut groups into the albums: the group number is taken as the album
// number and the position as the rank, so the third group gives its album rank 2. Each group costs
// one update statement.
void ICltResEnv_UpdateAlbum_AllRankOfGeneralClass(int32_t shortcutType) {
  uint16_t serviceClass;
  uint64_t zvid;
  if (!Mine(serviceClass, zvid)) return;
  // One record serves the whole loop: the account is set once, and the rest may stay zero because
  // the rank update does not read it.
  AlbumRecord a{};
  a.ServiceClass = serviceClass;
  a.ZVID = zvid;
  const int32_t count = IScResEnv_GetGroupCount(shortcutType);
  for (int32_t i = 0; i < count; ++i) {
    int16_t groupNo = 0;
    // Stops at the first group that cannot be read; the albums after it keep their old ranks.
    if (!IScResEnv_GetGroupByIndex(shortcutType, i, &groupNo, nullptr)) break;
    a.AlbumID = static_cast<uint16_t>(groupNo);
    a.RankInGeneralClass = static_cast<uint16_t>(i);
    ICltResEnv_UpdateAlbum_RankInGeneralClass(&a);
  }
}

// Takes the id as 16 raw bytes, while the load of a collection takes it as hexadecimal text.
void ICltResEnv_UpdateCollection_RecentVisitDtTm(const uint8_t* collectionId) {
  if (!collectionId) return;
  // The time is bound before the id, since SET stands before WHERE in the statement.
  zv::DbRun("ICltResEnv_UpdateCollection_RecentVisitDtTm", ZV_SQL_UPDATE, kUpdateCollectionVisit, g_hCollectDB,
            zv::DbCallbacks().pfCltNone, zv::SqlParams().Int(Now()).Text(Hex(collectionId)));
}

// Uses r for its key only; the visit time it holds is ignored in favour of the current time.
void ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm(const CollectionFamilyRecord* r) {
  if (!r) return;
  zv::SqlParams p;
  p.Int(Now()).Int(r->ServiceClass).Int(U64(r->ZVID)).Int(r->AlbumID).Text(Hex(r->CollectionID));
  zv::DbRun("ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm", ZV_SQL_UPDATE, kUpdateFamilyVisit, g_hCollectDB,
            zv::DbCallbacks().pfCltNone, p);
}

// Leaves the placements in COLLECTION_FAMILY alone; ICltResEnv_ClearCollectionFamilyInAlbum with
// the same three arguments removes those.
void ICltResEnv_DeleteAlbum(uint16_t serviceClass, uint64_t zvid, uint16_t albumId) {
  zv::DbRun("ICltResEnv_DeleteAlbum", ZV_SQL_DELETE, kDeleteAlbum, g_hCollectDB, zv::DbCallbacks().pfCltNone,
            AlbumKey(serviceClass, zvid, albumId));
}

// Empties the album but keeps its ALBUM row and the items' rows in COLLECTION, which placements in
// other albums may share.
void ICltResEnv_ClearCollectionFamilyInAlbum(uint16_t serviceClass, uint64_t zvid, uint16_t albumId) {
  zv::DbRun("ICltResEnv_ClearCollectionFamilyInAlbum", ZV_SQL_DELETE, kClearAlbum, g_hCollectDB,
            zv::DbCallbacks().pfCltNone, AlbumKey(serviceClass, zvid, albumId));
}

void ICltResEnv_DeleteCollectionFamily(uint16_t serviceClass, uint64_t zvid, uint16_t albumId,
                                       const uint8_t* collectionId) {
  // Hex reads 16 bytes without a test of its own, so null has to be turned away here.
  if (!collectionId) return;
  // The collection id comes after the album key, as the fourth placeholder, and limits the
  // deletion to a single placement.
  zv::DbRun("ICltResEnv_DeleteCollectionFamily", ZV_SQL_DELETE, kDeleteFamily, g_hCollectDB,
            zv::DbCallbacks().pfCltNone, AlbumKey(serviceClass, zvid, albumId).Text(Hex(collectionId)));
}
