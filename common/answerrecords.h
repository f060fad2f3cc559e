// The answer records of the service's requests, as httptasks fills them at
// the body of a TMorvexTask and the host reads them: one table of records,
// each a size and its fields in read order. A field's column name says the
// cell's kind by its prefix ("str" text; "ui16", "ui64", "tm", "n", "b"
// 64-bit integer; "dbl" double) and its width how much is stored: a text
// keeps at most `limit` bytes and a zero, an integer its low 2, 4 or all 8
// bytes, a double 8 bytes. Little-endian, nothing aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CTableBuffer;

struct TAnswerField {
  const char* column;
  uint16_t offset;
  uint16_t width;
  uint16_t limit;  // texts: bytes kept before the zero; 0 for numbers
};

struct TAnswerRecord {
  const char* name;  // follows "ISns_GetResult_S2C_"
  uint16_t size;
  const TAnswerField* fields;
  uint16_t fieldCount;
};

// X(name) for every record, in the order of the table.
#define ZV_ANSWER_RECORDS(X)                                                                         \
  X(DownloadUserSpace_Success)                                                                       \
  X(DownloadGeneralClassAlbum_AlbumSerial)                                                           \
  X(DownloadGeneralClassAlbumHot_AlbumSerial)                                                        \
  X(DownloadGeneralClassAlbumNew_AlbumSerial)                                                        \
  X(UploadAlbum_Success)                                                                             \
  X(DownloadAlbum_Success)                                                                           \
  X(DownloadAlbumCollectionList_CollectionSerial)                                                    \
  X(UpdateAlbum_Success)                                                                             \
  X(DownloadAlbumCollectionList_StarMark_CollectionSerial)                                           \
  X(UploadCollectionFamily_Success)                                                                  \
  X(DownloadCollection_Success)                                                                      \
  X(DownloadCollectionFamily_Success)                                                                \
  X(UpdateCollection_Success)                                                                        \
  X(UpdateCollectionFamily_Success)                                                                  \
  X(DownloadCollectionNew_Serial)                                                                    \
  X(DownloadCollectionHot_Serial)                                                                    \
  X(DownloadCollectionMyFollow_Serial)                                                               \
  X(DownloadCollectionHotShare_Serial)                                                               \
  X(DownloadCollectionMyRecent_Serial)                                                               \
  X(QueryCollectionMyFollowUpdated_Dirty)                                                            \
  X(QueryCollectionNewUpdated_Dirty)                                                                 \
  X(DownloadCollectionDomainName_Serial)                                                             \
  X(DownloadFollow_Serial)                                                                           \
  X(DownloadFans_Serial)                                                                             \
  X(AddCircle_Success)                                                                               \
  X(DownloadCircleMember_MemberSerial)                                                               \
  X(DownloadCircle_Success)                                                                          \
  X(SafeInfoUpdateRequest_Return)                                                                    \
  X(SafeInfoFetchPswRequest_Return)                                                                  \
  X(MVBoxDownloadAllStatus_Success)                                                                  \
  X(MVBoxDownloadExpressList_Serial)                                                                 \
  X(MVBoxDownloadLinkList_Serial)                                                                    \
  X(MVBoxKeepAliveQueryUpdated_Dirty)                                                                \
  X(AtNameQuery_Return)

enum class AnswerRecordId : uint8_t {
#define ZV_ANSWER_ID(name) name,
  ZV_ANSWER_RECORDS(ZV_ANSWER_ID)
#undef ZV_ANSWER_ID
      kCount
};
constexpr size_t kAnswerRecordCount = static_cast<size_t>(AnswerRecordId::kCount);
// The largest record: every one fits the task's body.
constexpr size_t kAnswerRecordMaxSize = 2502;

const TAnswerRecord& AnswerRecordOf(AnswerRecordId id);
// By name, or null.
const TAnswerRecord* FindAnswerRecord(std::string_view name);

// Reads one data row into `record` (its size zeroed first, nothing written
// past it). Stops at the first column that is missing or holds a cell of
// another kind, logs "ISns_GetResult_S2C_<name>() ERROR" and returns false;
// the fields read before stay filled.
bool ReadAnswerRow(const TAnswerRecord& def, const CTableBuffer& table, int row, void* record);

// Reads the rows of one table into one kind of record, the columns looked
// up by name once. The table must outlive the reader and stay unchanged.
class CAnswerReader {
 public:
  CAnswerReader(const TAnswerRecord& def, const CTableBuffer& table);
  // As ReadAnswerRow.
  bool Read(int row, void* record) const;

 private:
  const TAnswerRecord& m_def;
  const CTableBuffer& m_table;
  std::vector<int> m_columns;  // position of each field's column, -1 when missing
  std::vector<uint8_t> m_kinds;  // the cell kind each field takes
};

// The named parsers, one per record.
#define ZV_ANSWER_PARSER(name) bool ISns_GetResult_S2C_##name(const CTableBuffer& table, int row, void* record);
ZV_ANSWER_RECORDS(ZV_ANSWER_PARSER)
#undef ZV_ANSWER_PARSER
