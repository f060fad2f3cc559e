/*
 * Turns the calls on portals, groups and casts into fixed SQL statements on g_hPortalCastDB. Each
 * export binds its values in the order of the placeholders and hands the statement to DbRun, with
 * a decoder from the callback table that takes a select's rows; the writes share pfPortalNone. The
 * exports return nothing, so a caller learns of rows only through the decoders. Changing a
 * statement means changing its bindings in the same order, as the two are matched by position
 * alone.
 */
#include "corehub/api/ptdb_exports.h"

#include <cstring>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/dbcallbacks.h"
#include "corehub/runtime/codecs.h"
#include "platform/clock.h"

namespace {

// Used for the group rows only; portal rows store the UpdatedDtTm of their record.
int64_t Now() { return static_cast<int64_t>(plat::TimeNow()); }
// Group numbers passed as arguments keep their low 16 bits, so 0x10003 and 3 name the same group
// in adds, updates, deletes and loads.
uint16_t Low16(int32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// The type decides which part of the record holds the description. Other types store an empty
// text, whatever those fields contain.
std::string Descript(const PortalDocRecord& r) {
  if (r.PortalType == 0) return zv::FieldText(r.MicroBlog.Descript, 255);
  if (r.PortalType == 4) return zv::FieldText(r.RSS.Descript, 255);
  return "";
}

constexpr zv::SqlText kLoadGroups =
    "SELECT GroupNo, GroupName, bExpanded, UpdatedDtTm FROM PORTAL_GROUP WHERE PortalType = ? ORDER BY GroupNo";
constexpr zv::SqlText kLoadPortals =
    "SELECT PtID, PortalType, GroupNo, Title, Remark, Url, Descript, Provider, CustomFaceMD5, HeadPhotoUrl, "
    "bAutoRecv, SysPtID, IntervalMinutes, UpdatedDtTm FROM PORTAL_RES WHERE PortalType = ? AND GroupNo = ? "
    "ORDER BY RankInGroup";
// Newest first, so the limit drops the oldest casts. The order of MsgDtTm also lets an index on
// the portal and time serve the query without a sort.
constexpr zv::SqlText kLoadCasts =
    "SELECT PtID, PtTitle, MsgID, MsgDtTm, Provider, PortalType, Content FROM PORTAL_CASTMSG WHERE PtID = ? "
    "ORDER BY MsgDtTm DESC LIMIT 300";
// The 300 are shared by all portals: one busy portal can fill them and leave no room for the
// others.
constexpr zv::SqlText kLoadRecentCasts =
    "SELECT PtID, PtTitle, MsgID, MsgDtTm, Provider, PortalType, Content FROM PORTAL_CASTMSG "
    "ORDER BY MsgDtTm DESC LIMIT 300";
constexpr zv::SqlText kAddGroup =
    "INSERT INTO PORTAL_GROUP (PortalType, GroupNo, GroupName, bExpanded, UpdatedDtTm) VALUES (?, ?, ?, ?, ?)";
// The key columns come last here but first in the insert, so the two exports bind the same values
// in different orders.
constexpr zv::SqlText kUpdateGroup =
    "UPDATE PORTAL_GROUP SET GroupName = ?, bExpanded = ?, UpdatedDtTm = ? WHERE PortalType = ? AND GroupNo = ?";
constexpr zv::SqlText kDeleteGroup = "DELETE FROM PORTAL_GROUP WHERE PortalType = ? AND GroupNo = ?";
// Fifteen values: PtID and PortalType, then the thirteen that BindPortal adds in this column
// order.
constexpr zv::SqlText kAddPortal =
    "INSERT INTO PORTAL_RES (PtID, PortalType, GroupNo, RankInGroup, Title, Remark, Url, Descript, Provider, "
    "CustomFaceMD5, HeadPhotoUrl, bAutoRecv, SysPtID, IntervalMinutes, UpdatedDtTm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// PortalType is not among the columns set, so a row keeps the type it was inserted with even if
// the record now says otherwise.
constexpr zv::SqlText kUpdatePortal =
    "UPDATE PORTAL_RES SET GroupNo = ?, RankInGroup = ?, Title = ?, Remark = ?, Url = ?, Descript = ?, "
    "Provider = ?, CustomFaceMD5 = ?, HeadPhotoUrl = ?, bAutoRecv = ?, SysPtID = ?, IntervalMinutes = ?, "
    "UpdatedDtTm = ? WHERE PtID = ?";
constexpr zv::SqlText kDeletePortal = "DELETE FROM PORTAL_RES WHERE PtID = ?";
// MsgOrgID is written here but none of the selects above reads it back.
constexpr zv::SqlText kAddCast =
    "INSERT INTO PORTAL_CASTMSG (PtID, PtTitle, MsgID, MsgOrgID, MsgDtTm, Provider, PortalType, Content) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// Both columns must match, so a cast with the same message id under another portal stays.
constexpr zv::SqlText kDeleteCast = "DELETE FROM PORTAL_CASTMSG WHERE PtID = ? AND MsgID = ?";

// GroupNo .. UpdatedDtTm of a portal row, without its key and type.
void BindPortal(zv::SqlParams& p, int32_t rankInGroup, const PortalDocRecord& r) {
  p.Int(r.GroupNo)
      .Int(rankInGroup)
      .Text(zv::FieldText(r.Title))
      .Text(zv::FieldText(r.Remark))
      .Text(zv::FieldText(r.Url))
      .Text(Descript(r))
      .Text(zv::FieldText(r.Provider))
      .Text(zv::FieldText(r.CustomFaceMD5))
      .Text(zv::FieldText(r.HeadPhotoUrl))
      .Text(zv::FlagText(r.bAutoRecv))
      .Int(r.SysPtID)
      .Int(r.IntervalMinutes)
      .Int(r.UpdatedDtTm);
}

}  // namespace

namespace zv {

// Cast kinds and portal types are numbered separately. A kind without a portal type here is still
// stored, with -1 in the column.
int32_t CastPortalType(int32_t kind) {
  return kind == kCastKindMicroBlog ? 0 : kind == kCastKindRss ? 4 : -1;
}

}  // namespace zv

void IPtResEnv_LoadPortalGroupList(int32_t portalType) {
  const TZvDbCallbacks& cb = zv::DbCallbacks();
  // Only these two types have a group decoder; without this return any other type would be sent to
  // the RSS one.
  if (portalType != 0 && portalType != 4) return;
  zv::DbRun("IPtResEnv_LoadPortalGroupList", ZV_SQL_SELECT, kLoadGroups, g_hPortalCastDB,
            portalType == 0 ? cb.pfLoadMicroBlogGroup : cb.pfLoadRSSGroup, zv::SqlParams().Int(portalType));
}

// Unlike the group list, any portal type is passed on, and one without rows simply matches
// nothing.
void IPtResEnv_LoadPortalResList(int32_t portalType, int32_t groupNo) {
  // The label given to DbRun differs from the name of the export, and the tests expect it in the
  // failure line.
  zv::DbRun("IPtResEnv_LoadPortalRes", ZV_SQL_SELECT, kLoadPortals, g_hPortalCastDB,
            zv::DbCallbacks().pfLoadPortalRes, zv::SqlParams().Int(portalType).Int(Low16(groupNo)));
}

void IPtResEnv_LoadPortalCastMsg(int32_t notify, const uint8_t* urlMD5) {
  if (!urlMD5) return;
  const TZvDbCallbacks& cb = zv::DbCallbacks();
  // Only the low byte of notify counts: 0x100 takes the plain decoder and 1 the notifying one. The
  // statement is the same for both.
  zv::DbRun("IPtResEnv_LoadPortalCastMsg", ZV_SQL_SELECT, kLoadCasts, g_hPortalCastDB,
            (notify & 0xFF) ? cb.pfLoadPortalCastMsgNotify : cb.pfLoadPortalCastMsg,
            zv::SqlParams().Text(zv::HexText(urlMD5, 16)));
}

void IPtResEnv_LoadPortalCastMsg_Recent() {
  zv::DbRun("IPtResEnv_LoadPortalCastMsg_Recent", ZV_SQL_SELECT, kLoadRecentCasts, g_hPortalCastDB,
            zv::DbCallbacks().pfLoadPortalCastMsgRecent);
}

// Only the low byte of expanded counts, so 0x101 is stored as T and 0x100 as F.
void IPtResEnv_AddPortalGroup(int32_t portalType, int32_t groupNo, const char* name, int32_t expanded) {
  zv::DbRun("IPtResEnv_AddPortalGroup", ZV_SQL_INSERT, kAddGroup, g_hPortalCastDB, zv::DbCallbacks().pfPortalNone,
            zv::SqlParams()
                .Int(portalType)
                .Int(Low16(groupNo))
                .Text(zv::TextOrEmpty(name))
                .Text(zv::FlagText(expanded & 0xFF))
                .Int(Now()));
}

// The type and number only select the row. If no row matches, nothing is changed and no group is
// created.
void IPtResEnv_UpdatePortalGroup(int32_t portalType, int32_t groupNo, const char* name, int32_t expanded) {
  zv::DbRun("IPtResEnv_UpdatePortalGroup", ZV_SQL_UPDATE, kUpdateGroup, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone,
            zv::SqlParams()
                .Text(zv::TextOrEmpty(name))
                .Text(zv::FlagText(expanded & 0xFF))
                .Int(Now())
                .Int(portalType)
                .Int(Low16(groupNo)));
}

// Removes the group's own row only; portals in PORTAL_RES that carry this number are not touched
// by the statement.
void IPtResEnv_DeletePortalGroup(int32_t portalType, int32_t groupNo) {
  zv::DbRun("IPtResEnv_DeletePortalGroup", ZV_SQL_DELETE, kDeleteGroup, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone, zv::SqlParams().Int(portalType).Int(Low16(groupNo)));
}

void IPtResEnv_AddPortalRes_SQLite(int32_t rankInGroup, const PortalDocRecord* r) {
  if (!r) return;
  zv::SqlParams p;
  // These two fill the first two placeholders, so they must be bound before BindPortal appends the
  // rest.
  p.Text(zv::HexText(r->PtID, 16)).Int(r->PortalType);
  BindPortal(p, rankInGroup, *r);
  zv::DbRun("IPtResEnv_AddPortalRes_SQLite", ZV_SQL_INSERT, kAddPortal, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone, p);
}

void IPtResEnv_UpdatePortalRes(int32_t rankInGroup, const PortalDocRecord* r) {
  if (!r) return;
  zv::SqlParams p;
  BindPortal(p, rankInGroup, *r);
  // Bound last because the PtID of the WHERE clause is the last placeholder; bound first, it would
  // shift each value by one column.
  p.Text(zv::HexText(r->PtID, 16));
  zv::DbRun("IPtResEnv_UpdatePortalRes", ZV_SQL_UPDATE, kUpdatePortal, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone, p);
}

void IPtResEnv_DeletePortalRes_SQLite(const uint8_t* urlMD5) {
  if (!urlMD5) return;
  zv::DbRun("IPtResEnv_DeletePortalRes_SQLite", ZV_SQL_DELETE, kDeletePortal, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone, zv::SqlParams().Text(zv::HexText(urlMD5, 16)));
}

// The digests are stored as hex text, the same form that the load and the delete bind, so the rows
// can be found again. The numbers passed to FieldText cap the title at 32, the source id at 127
// and the provider at 64.
void IPtResEnv_AddPortalCast_SQLite(const ShareMsgRecord* r) {
  if (!r) return;
  zv::SqlParams p;
  p.Text(zv::HexText(r->abPtScID, 16))
      .Text(zv::FieldText(r->szName, 32))
      .Text(zv::HexText(r->abMsgID, 16))
      .Text(zv::FieldText(r->szMsgID, 127))
      .Int(r->tmMsgDtTm)
      .Text(zv::FieldText(r->szProvider, 64))
      .Int(zv::CastPortalType(r->nBodyKind))
      .Text(zv::BuildCastContent(*r));
  // The failure label is not the export's name here either.
  zv::DbRun("IPtResEnv_AddPortalCastMsg", ZV_SQL_INSERT, kAddCast, g_hPortalCastDB, zv::DbCallbacks().pfPortalNone,
            p);
}

void IPtResEnv_DeletePortalCastMsg(const uint8_t* urlMD5, const uint8_t* msgID) {
  // Both digests are needed as the row's key, so a null one issues no statement.
  if (!urlMD5 || !msgID) return;
  zv::DbRun("IPtResEnv_DeletePortalCastMsg", ZV_SQL_DELETE, kDeleteCast, g_hPortalCastDB,
            zv::DbCallbacks().pfPortalNone,
            zv::SqlParams().Text(zv::HexText(urlMD5, 16)).Text(zv::HexText(msgID, 16)));
}
