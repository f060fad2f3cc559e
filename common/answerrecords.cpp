/*
 * Turns rows of a decoded answer table into flat, fixed-size byte records that callers can read at
 * fixed offsets. Constant tables describe each record as a list of column names with the offset,
 * width and text limit of each value, and one index ties those lists to record names and sizes. A
 * reader first resolves the column names against the table's header, then copies a row's cells
 * into the caller's buffer, stopping at the first cell that is absent or of the wrong type. The
 * parser functions generated at the end are thin wrappers that pick a record by its id and read
 * one row.
 */
#include "common/answerrecords.h"

#include <cstring>
#include <iterator>
#include <string>

#include "common/log.h"
#include "common/tablebuffer.h"
#include "platform/gbk.h"

namespace {

// Describes a text field. The limit is the most text bytes ever copied and is kept below the
// width, so at least one zero byte stays behind the text as its terminator. Read goes by the limit
// alone; the width documents the room up to the next field, padding included.
constexpr TAnswerField S(const char* column, uint16_t offset, uint16_t width, uint16_t limit) {
  return {column, offset, width, limit};
}
// Describes a number field. The limit is 0 because Read takes only the width for integers, which
// must be at most 8, the size of the value it copies from.
constexpr TAnswerField N(const char* column, uint16_t offset, uint16_t width) { return {column, offset, width, 0}; }

// The offsets are a binary contract with whoever reads the record: moving one field here without
// changing the reader's struct shifts what it sees. Here the last field starts at 112 and takes 4
// bytes, which gives the record size of 116 in kRecords.
constexpr TAnswerField kDownloadUserSpace_Success[] = {
    S("strNickname", 0, 66, 64),       N("ui16PhotoID", 66, 2),       N("nInterestCount", 68, 4),
    N("nFansCount", 72, 4),            N("ui16CircleCount", 76, 2),   N("ui16AlbumCount", 78, 2),
    N("nCollectionCount", 80, 4),      N("nLikeCount", 84, 4),        N("nHateCount", 88, 4),
    N("nWantCount", 92, 4),            N("nShareCount", 96, 4),       N("nVisitCount", 100, 4),
    N("ui64UpdatedTimestamp", 104, 8), N("bFollowThis", 112, 4)};
// Bytes 70 and 71 belong to no field and stay zero, since the rank ends at 70 and the count starts
// at 72. The 8-byte timestamp sits at 76, which is not a multiple of 8, so a struct laid over this
// record needs 4-byte packing.
constexpr TAnswerField kDownloadGeneralClassAlbum_AlbumSerial[] = {
    N("ui16AlbumID", 0, 2), S("strName", 2, 66, 64), N("ui16RankInGeneralClass", 68, 2),
    N("nCollectionCount", 72, 4), N("ui64UpdatedTimestamp", 76, 8)};
// The hot and new album lists share one shape.
constexpr TAnswerField kAlbumOfUser[] = {
    N("ui16ServiceClass", 0, 2), N("ui64ZVID", 4, 8),  S("strNickname", 12, 66, 64),
    N("ui16PhotoID", 78, 2),     N("ui16AlbumID", 80, 2), S("strName", 82, 66, 64),
    N("ui64UpdatedTimestamp", 148, 8)};
constexpr TAnswerField kUploadAlbum_Success[] = {N("tmCreateDtTm", 0, 8), N("ui64UpdatedTimestamp", 8, 8),
                                                 N("ui16OldAlbumID", 16, 2), N("ui16AlbumID", 18, 2)};
// The texts from strName to strTags are packed without regard to alignment, for example strIntro
// at the odd offset 133. The width of 67 for strTags, against a limit of 64, fills the space up to
// tmCreateDtTm at 340.
constexpr TAnswerField kDownloadAlbum_Success[] = {
    S("strNickname", 0, 66, 64),     N("ui16PhotoID", 66, 2),           S("strName", 68, 65, 64),
    S("strIntro", 133, 129, 128),    S("strGeneralClass", 262, 4, 2),   N("ui16RankInGeneralClass", 266, 2),
    S("strClass", 268, 5, 4),        S("strTags", 273, 67, 64),         N("tmCreateDtTm", 340, 8),
    N("ui16LimitCode", 348, 2),      N("nCollectionCount", 352, 4),     N("nFansCount", 356, 4),
    N("ui64UpdatedTimestamp", 360, 8), N("bFollowThis", 368, 4)};
constexpr TAnswerField kDownloadAlbumCollectionList_CollectionSerial[] = {
    S("strCollectionID", 0, 34, 32), N("ui16RankInAlbum", 34, 2), N("ui64Timestamp", 36, 8)};
constexpr TAnswerField kTimestampOnly[] = {N("ui64Timestamp", 0, 8)};
// Same layout as kTimestampOnly, but the column has another name. Columns are looked up by name,
// so the two lists can't be merged.
constexpr TAnswerField kUpdateAlbum_Success[] = {N("ui64UpdatedTimestamp", 0, 8)};
constexpr TAnswerField kDownloadAlbumCollectionList_StarMark_CollectionSerial[] = {
    S("strStarMark", 0, 2, 1), S("strCollectionID", 2, 34, 32), N("ui64CreateDtTm", 36, 8),
    N("ui64Timestamp", 44, 8)};
// The only list with doubles: the three "dbl" columns need cells of double type, and an integer
// cell there fails the row.
constexpr TAnswerField kDownloadCollection_Success[] = {
    S("strCollectionID", 0, 33, 32),   S("strGeneralType", 33, 3, 2),    S("strType", 36, 5, 4),
    S("strOrgFromClass", 41, 5, 4),    S("strOrgFromUrlMD5", 46, 33, 32), S("strOrgFromTitle", 79, 33, 32),
    S("strContent", 112, 1021, 1020),  S("strProperty", 1133, 19, 16),   N("dblLongitude", 1152, 8),
    N("dblLatitude", 1160, 8),         N("dblAltitude", 1168, 8),        S("strRegion", 1176, 3, 2),
    S("strCity", 1179, 17, 16),        S("strTags", 1196, 68, 64),       N("tmLastCollectDtTm", 1264, 8),
    N("nLikeCount", 1272, 4),          N("nHateCount", 1276, 4),         N("nWantCount", 1280, 4),
    N("nCollectCount", 1284, 4),       N("nShareCount", 1288, 4)};
// Every column listed must be in the answer, the Src and Org groups included; if one is missing,
// the whole row fails rather than leaving that field zero.
constexpr TAnswerField kDownloadCollectionFamily_Success[] = {
    N("ui16ServiceClass", 0, 2),       N("ui64ZVID", 4, 8),                 N("ui16AlbumID", 12, 2),
    S("strCollectionID", 14, 33, 32),  S("strActionCode", 47, 5, 4),        S("strNickname", 52, 66, 64),
    N("ui16PhotoID", 118, 2),          S("strAlbumName", 120, 66, 64),      N("ui16RankInAlbum", 186, 2),
    N("ui64Timestamp", 188, 8),        S("strStarMark", 196, 2, 1),         S("strTags", 198, 66, 64),
    N("ui16LimitCode", 264, 2),        S("strDescript", 266, 255, 254),     S("strRefUrl", 521, 255, 254),
    N("ui16SrcServiceClass", 776, 2),  N("ui64SrcZVID", 780, 8),            S("strSrcNickname", 788, 66, 64),
    N("ui16SrcAlbumID", 854, 2),       S("strSrcAlbumName", 856, 66, 64),   N("ui16OrgServiceClass", 922, 2),
    N("ui64OrgZVID", 924, 8),          S("strOrgNickname", 932, 66, 64),    N("ui16OrgAlbumID", 998, 2),
    S("strOrgAlbumName", 1000, 68, 64), N("tmCreateDtTm", 1068, 8)};
// New, my-follow, my-recent and domain-name lists share one shape.
constexpr TAnswerField kCollectionOfUser[] = {N("ui16ServiceClass", 0, 2), N("ui64ZVID", 4, 8),
                                              N("ui16AlbumID", 12, 2), S("strCollectionID", 14, 34, 32),
                                              N("tmCreateDtTm", 48, 8)};
constexpr TAnswerField kDownloadCollectionHot_Serial[] = {
    S("strCollectionID", 0, 36, 32), N("nLikeCount", 36, 4),     N("nHateCount", 40, 4),
    N("nWantCount", 44, 4),          N("nCollectCount", 48, 4),  N("nShareCount", 52, 4),
    N("ui16ServiceClass", 56, 2),    N("ui64ZVID", 60, 8),       N("ui16AlbumID", 68, 2),
    N("tmCreateDtTm", 72, 8)};
constexpr TAnswerField kDownloadCollectionHotShare_Serial[] = {
    S("strCollectionID", 0, 36, 32), N("nLikeCount", 36, 4),    N("nHateCount", 40, 4),
    N("nWantCount", 44, 4),          N("nCollectCount", 48, 4), N("nShareCount", 52, 4)};
// An 8-byte timestamp followed by a 4-byte count gives 12 bytes, with no padding at the end to
// round it up to a multiple of 8.
constexpr TAnswerField kQueryCollectionMyFollowUpdated_Dirty[] = {N("ui64UpdatedTimestamp", 0, 8),
                                                                  N("nAddCount", 8, 4)};
// The class text is read last.
constexpr TAnswerField kQueryCollectionNewUpdated_Dirty[] = {N("ui64UpdatedTimestamp", 4, 8), N("nAddCount", 12, 4),
                                                             S("strGeneralClass", 0, 4, 2)};
constexpr TAnswerField kDownloadFollow_Serial[] = {
    N("ui16ServiceClass", 0, 2), N("ui64ZVID", 4, 8),         S("strNickname", 12, 66, 64),
    N("ui16PhotoID", 78, 2),     N("ui16AlbumID", 80, 2),     S("strAlbumName", 82, 66, 64),
    N("tmCreateDtTm", 148, 8)};
constexpr TAnswerField kDownloadFans_Serial[] = {N("ui16FansServiceClass", 0, 2), N("ui64FansZVID", 4, 8),
                                                 S("strFansNickname", 12, 66, 64), N("ui16FansPhotoID", 78, 2),
                                                 N("tmCreateDtTm", 80, 8)};
constexpr TAnswerField kAddCircle_Success[] = {N("ui16CircleID", 0, 2)};
constexpr TAnswerField kDownloadCircleMember_MemberSerial[] = {
    N("ui16MemberServiceClass", 0, 2), N("ui64MemberZVID", 4, 8), S("strMemberNickname", 12, 66, 64),
    N("ui16MemberPhotoID", 78, 2), S("strMemberProperty", 80, 20, 16)};
constexpr TAnswerField kDownloadCircle_Success[] = {S("strName", 0, 66, 64), N("ui16PhotoID", 66, 2),
                                                    N("ui16MemberCount", 68, 2), S("strProperty", 70, 18, 16)};
// Two records share this list. The picture takes up to 2400 bytes from offset 101, so with its
// terminator the record ends at 101 + 2401 = 2502.
constexpr TAnswerField kSafeInfo[] = {S("strSelfSafeQuestion", 0, 101, 100), S("strPicture", 101, 2401, 2400)};
constexpr TAnswerField kMVBoxDownloadAllStatus_Success[] = {
    S("strStatus", 0, 2, 1),            S("strProperty", 2, 18, 16),         N("ui16NewReceiveCount", 20, 2),
    N("ui16NewClubReceiveCount", 22, 2), N("ui16NewStarMarkCount", 24, 2),   N("ui16NewDeleteCount", 26, 2),
    N("ui16NewCycleCount", 28, 2),      N("ui16NewSystemMsgCount", 30, 2),   N("ui16ReceiveCount", 32, 2),
    N("ui16ClubReceiveCount", 34, 2),   N("ui16StarMarkCount", 36, 2),       N("ui16SendCount", 38, 2),
    N("ui16DraftCount", 40, 2),         N("ui16DeleteCount", 42, 2),         N("ui16CycleCount", 44, 2),
    N("ui16SystemMsgCount", 46, 2),     N("tmCreateDtTm", 48, 8),            N("ui64UpdatedTimestamp", 56, 8)};
// strComment is cut at 254 bytes although its width is 257, so go by the limit and not by the
// width when working out how much text can arrive. The last field ends at 846 and the record size
// is 848; the two bytes left over are zeroed with the rest.
constexpr TAnswerField kMVBoxDownloadExpressList_Serial[] = {
    S("strExpressID", 0, 34, 32),         N("ui16BoxID", 34, 2),                N("ui16ToServiceClass", 36, 2),
    N("ui64ToZVID", 40, 8),               S("strToAtName", 48, 65, 64),         S("strToNickname", 113, 65, 64),
    S("strToCustomFaceMD5", 178, 34, 32), N("ui16ToPhotoID", 212, 2),           N("ui16FromServiceClass", 214, 2),
    N("ui64FromZVID", 216, 8),            S("strFromAtName", 224, 65, 64),      S("strFromNickname", 289, 65, 64),
    S("strFromCustomFaceMD5", 354, 34, 32), N("ui16FromPhotoID", 388, 2),       S("strTitle", 390, 129, 128),
    S("strComment", 519, 257, 254),       N("tmCreateDtTm", 776, 8),            S("strStarMark", 784, 4, 1),
    N("bReply", 788, 4),                  N("bRead", 792, 4),                   N("bDelete", 796, 4),
    S("strCollectionID", 800, 34, 32),    N("ui16ByServiceClass", 834, 2),      N("ui64ByZVID", 836, 8),
    N("ui16ByAlbumID", 844, 2)};
constexpr TAnswerField kMVBoxDownloadLinkList_Serial[] = {
    N("ui16ServiceClass", 0, 2),        N("ui64ZVID", 4, 8),            N("bFrom", 12, 4),
    N("bTo", 16, 4),                    N("bBlack", 20, 4),             N("bVIP", 24, 4),
    S("strAtName", 28, 65, 64),         S("strNickname", 93, 65, 64),   S("strCustomFaceMD5", 158, 34, 32),
    N("ui16PhotoID", 192, 2),           N("tmCreateDtTm", 196, 8)};
// The fields end at 14, but the record is 16 bytes long, and a caller's buffer must have room for
// all 16 because Read clears the full size.
constexpr TAnswerField kMVBoxKeepAliveQueryUpdated_Dirty[] = {
    N("ui64UpdatedTimestamp", 0, 8), N("ui16NewReceiveCount", 8, 2), N("ui16NewClubReceiveCount", 10, 2),
    N("ui16NewSystemMsgCount", 12, 2)};
constexpr TAnswerField kAtNameQuery_Return[] = {N("ui16ServiceClass", 0, 2), N("ui64ZVID", 4, 8),
                                                S("strAtName", 12, 68, 64)};

// The name is turned into a string as well, and that string is what FindAnswerRecord compares and
// what the error log shows. The field count is taken from the array itself, so adding a field to a
// list needs no second change except to the byte size when the record grows.
#define ZV_RECORD(name, bytes, fields) {#name, bytes, fields, static_cast<uint16_t>(std::size(fields))}
// AnswerRecordOf indexes this table with the numeric value of the id, so the entries must stand in
// the same order as the AnswerRecordId values. The byte size must cover the last field's offset
// plus its width.
const TAnswerRecord kRecords[] = {
    ZV_RECORD(DownloadUserSpace_Success, 116, kDownloadUserSpace_Success),
    ZV_RECORD(DownloadGeneralClassAlbum_AlbumSerial, 84, kDownloadGeneralClassAlbum_AlbumSerial),
    ZV_RECORD(DownloadGeneralClassAlbumHot_AlbumSerial, 156, kAlbumOfUser),
    ZV_RECORD(DownloadGeneralClassAlbumNew_AlbumSerial, 156, kAlbumOfUser),
    ZV_RECORD(UploadAlbum_Success, 20, kUploadAlbum_Success),
    ZV_RECORD(DownloadAlbum_Success, 372, kDownloadAlbum_Success),
    ZV_RECORD(DownloadAlbumCollectionList_CollectionSerial, 44, kDownloadAlbumCollectionList_CollectionSerial),
    ZV_RECORD(UpdateAlbum_Success, 8, kUpdateAlbum_Success),
    ZV_RECORD(DownloadAlbumCollectionList_StarMark_CollectionSerial, 52,
              kDownloadAlbumCollectionList_StarMark_CollectionSerial),
    ZV_RECORD(UploadCollectionFamily_Success, 8, kTimestampOnly),
    ZV_RECORD(DownloadCollection_Success, 1292, kDownloadCollection_Success),
    ZV_RECORD(DownloadCollectionFamily_Success, 1076, kDownloadCollectionFamily_Success),
    ZV_RECORD(UpdateCollection_Success, 8, kTimestampOnly),
    ZV_RECORD(UpdateCollectionFamily_Success, 8, kTimestampOnly),
    ZV_RECORD(DownloadCollectionNew_Serial, 56, kCollectionOfUser),
    ZV_RECORD(DownloadCollectionHot_Serial, 80, kDownloadCollectionHot_Serial),
    ZV_RECORD(DownloadCollectionMyFollow_Serial, 56, kCollectionOfUser),
    ZV_RECORD(DownloadCollectionHotShare_Serial, 56, kDownloadCollectionHotShare_Serial),
    ZV_RECORD(DownloadCollectionMyRecent_Serial, 56, kCollectionOfUser),
    ZV_RECORD(QueryCollectionMyFollowUpdated_Dirty, 12, kQueryCollectionMyFollowUpdated_Dirty),
    ZV_RECORD(QueryCollectionNewUpdated_Dirty, 16, kQueryCollectionNewUpdated_Dirty),
    ZV_RECORD(DownloadCollectionDomainName_Serial, 56, kCollectionOfUser),
    ZV_RECORD(DownloadFollow_Serial, 156, kDownloadFollow_Serial),
    ZV_RECORD(DownloadFans_Serial, 88, kDownloadFans_Serial),
    ZV_RECORD(AddCircle_Success, 2, kAddCircle_Success),
    ZV_RECORD(DownloadCircleMember_MemberSerial, 100, kDownloadCircleMember_MemberSerial),
    ZV_RECORD(DownloadCircle_Success, 88, kDownloadCircle_Success),
    ZV_RECORD(SafeInfoUpdateRequest_Return, 2502, kSafeInfo),
    ZV_RECORD(SafeInfoFetchPswRequest_Return, 2502, kSafeInfo),
    ZV_RECORD(MVBoxDownloadAllStatus_Success, 64, kMVBoxDownloadAllStatus_Success),
    ZV_RECORD(MVBoxDownloadExpressList_Serial, 848, kMVBoxDownloadExpressList_Serial),
    ZV_RECORD(MVBoxDownloadLinkList_Serial, 204, kMVBoxDownloadLinkList_Serial),
    ZV_RECORD(MVBoxKeepAliveQueryUpdated_Dirty, 16, kMVBoxKeepAliveQueryUpdated_Dirty),
    ZV_RECORD(AtNameQuery_Return, 80, kAtNameQuery_Return),
};
#undef ZV_RECORD
// Catches a missing or extra entry only. Two entries in swapped order still compile, and each id
// would then read with the other's layout.
static_assert(std::size(kRecords) == kAnswerRecordCount);

// "str" texts and "dbl" doubles; the other prefixes are all integers.
enum class Kind : uint8_t { kText, kInt, kDouble };
// The column name's prefix decides the cell type that Read demands, so renaming a column can
// change how it is read. Flags such as bReply and times such as tmCreateDtTm fall through to
// integers.
Kind KindOf(const char* column) {
  if (std::strncmp(column, "str", 3) == 0) return Kind::kText;
  if (std::strncmp(column, "dbl", 3) == 0) return Kind::kDouble;
  return Kind::kInt;
}

}  // namespace

// The id is used as an index as it stands, so it must be the id of a real record.
const TAnswerRecord& AnswerRecordOf(AnswerRecordId id) { return kRecords[static_cast<size_t>(id)]; }

// Finds a layout by its exact, case-sensitive name, going through the table in order. An unknown
// name gives null, which the caller has to check. The pointer leads into the static table, so it
// must not be freed.
const TAnswerRecord* FindAnswerRecord(std::string_view name) {
  for (const TAnswerRecord& r : kRecords)
    if (name == r.name) return &r;
  return nullptr;
}

// Looks up the header once, so that reading many rows doesn't repeat the search by name. m_columns
// and m_kinds run parallel to def.fields: index i means the same field in all three. Construction
// itself reports no error; a column that can't be used shows up as a failure in Read.
CAnswerReader::CAnswerReader(const TAnswerRecord& def, const CTableBuffer& table) : m_def(def), m_table(table) {
  const CRowHeader* header = table.GetHeader();
  m_columns.reserve(def.fieldCount);
  for (uint16_t i = 0; i < def.fieldCount; ++i) {
    int pos = header ? header->FindColumn(def.fields[i].column) : -1;
    // A position at or past the header's cell count is stored as -1, the same as when there is no
    // header. Read takes any negative position as a missing cell.
    m_columns.push_back(header && pos < header->CellCount() ? pos : -1);
    m_kinds.push_back(static_cast<uint8_t>(KindOf(def.fields[i].column)));
  }
}

// Fills one record from one row. The buffer must hold at least m_def.size bytes. On false its
// contents are partial: fields before the bad one are already written and the rest are zero, so
// the caller should drop the record.
bool CAnswerReader::Read(int row, void* record) const {
  uint8_t* out = static_cast<uint8_t*>(record);
  // Must come before the copying: the text copies below write no terminator and rely on these
  // zeros, as do the gaps between fields.
  std::memset(out, 0, m_def.size);
  const CRow* cells = m_table.GetRow(row);
  for (uint16_t i = 0; i < m_def.fieldCount; ++i) {
    const TAnswerField& f = m_def.fields[i];
    // A null row leaves every cell null, so the first field already fails the read.
    const CCell* cell = cells && m_columns[i] >= 0 ? cells->GetCell(m_columns[i]) : nullptr;
    Kind kind = static_cast<Kind>(m_kinds[i]);
    // The cell type must match the field's kind exactly; nothing is converted, so a number
    // delivered as text is refused.
    bool fits = cell && (kind == Kind::kText ? cell->IsStr() : kind == Kind::kInt ? cell->IsInt64() : cell->IsDouble());
    if (!fits) {
      // The log text is built from the same name as the generated parser function, which leads
      // from a log line to the call. It is written once per failed row, since the first bad field
      // ends the read.
      zv::LogAppend(std::string("ISns_GetResult_S2C_") + m_def.name + "() ERROR");
      return false;
    }
    uint8_t* at = out + f.offset;
    if (kind == Kind::kText) {
      // Text longer than the limit is shortened, not refused. With a limit of 64, a 70-byte
      // nickname is cut to at most 64 bytes, or to 63 if the 64th byte would be the first half of
      // a double-byte character.
      std::string_view text = cell->GetText();
      // A cut never leaves half of a double-byte character.
      std::memcpy(at, text.data(), text.size() <= f.limit ? text.size() : plat::GbkCutLength(text, f.limit));
    } else if (kind == Kind::kInt) {
      int64_t v = cell->GetInt64();
      // Higher bytes are dropped without an error: 70000 in a 2-byte field is stored as 70000 -
      // 65536 = 4464. Copying bytes also avoids an unaligned write at offsets such as 76.
      std::memcpy(at, &v, f.width);  // the low bytes, little-endian
    } else {
      double v = cell->GetDouble();
      // The size is fixed at 8 rather than taken from the field, so a "dbl" field must always be
      // declared 8 bytes wide.
      std::memcpy(at, &v, 8);
    }
  }
  return true;
}

// Builds a new reader on each call and so repeats the column lookup for every row. To read many
// rows of one table, keep a single CAnswerReader and call its Read instead.
bool ReadAnswerRow(const TAnswerRecord& def, const CTableBuffer& table, int row, void* record) {
  return CAnswerReader(def, table).Read(row, record);
}

// Makes one parser per record name, each with the same signature and result as ReadAnswerRow. The
// record is an untyped pointer, so the compiler can't check that the caller's buffer fits the
// record the function was named for.
#define ZV_ANSWER_PARSER(name)                                                          \
  bool ISns_GetResult_S2C_##name(const CTableBuffer& table, int row, void* record) {    \
    return ReadAnswerRow(AnswerRecordOf(AnswerRecordId::name), table, row, record);     \
  }
// Because the functions come from this list, a new record needs its name there as well as its
// field list and its entry in kRecords, at the matching position.
ZV_ANSWER_RECORDS(ZV_ANSWER_PARSER)
#undef ZV_ANSWER_PARSER
