/*
 * Turns a task from the request queue into a call to the HTTP agent, and the agent's answer into
 * records for the host. HttpRequestMorvex looks the service up in kServices, builds the request
 * head and passes along the callback that fits the service's row. The agent calls that back with a
 * head and a table body; HandleAnswer reads the table as the row says, and AnswerSender puts each
 * record on the host's ring, waiting a limited time when it is full. The table is constant and
 * each answer's state is local, so answers meet only at the ring.
 */
#include "companions/httptasks/morvexrequest.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/log.h"
#include "common/settings.h"
#include "common/tablebuffer.h"
#include "companions/httptasks/missions.h"
#include "platform/clock.h"
#include "platform/gbk.h"

namespace httptasks {
namespace {

using H = Handling;
using R = AnswerRecordId;
// The record field is a plain int because it also has to hold kNoRecord, which is not one of the
// ids.
constexpr int Rec(R id) { return static_cast<int>(id); }

// A row's position is also its callback's index: AnswerCallbackOf uses the offset from kServices
// to pick from kCallbacks, which is built from this array. Service numbers must be unique, as
// FindService stops at the first match. A row whose handling reads the body needs a real record
// id. A kNoRequest row is a known number that is not sent, while a number without a row is logged
// as out of range.
constexpr ServiceEntry kServices[] = {
    {300100, true, H::kOneRow, false, 0, Rec(R::DownloadUserSpace_Success)},
    {300101, false, H::kNoRequest, false, 0, kNoRecord},
    {300200, true, H::kCountRows, false, 800200, Rec(R::DownloadGeneralClassAlbum_AlbumSerial)},
    {300201, false, H::kNoRequest, false, 0, kNoRecord},
    {300202, true, H::kCountRows, false, 800203, Rec(R::DownloadGeneralClassAlbumHot_AlbumSerial)},
    {300203, true, H::kCountRows, false, 800205, Rec(R::DownloadGeneralClassAlbumNew_AlbumSerial)},
    {300300, true, H::kOneRow, false, 0, Rec(R::UploadAlbum_Success)},
    {300301, true, H::kOneRow, false, 0, Rec(R::DownloadAlbum_Success)},
    {300302, true, H::kCountRows, true, 800302, Rec(R::DownloadAlbumCollectionList_CollectionSerial)},
    {300303, true, H::kOneRow, false, 0, Rec(R::UpdateAlbum_Success)},
    {300304, true, H::kHeadOnly, false, 0, kNoRecord},
    {300305, true, H::kHeadOnly, false, 0, kNoRecord},
    {300306, false, H::kNoRequest, false, 0, kNoRecord},
    {300307, false, H::kNoRequest, false, 0, kNoRecord},
    {300308, true, H::kCountRows, true, 800309, Rec(R::DownloadAlbumCollectionList_StarMark_CollectionSerial)},
    {300400, true, H::kHeadOnly, false, 0, kNoRecord},
    {300401, true, H::kOneRow, false, 0, Rec(R::UploadCollectionFamily_Success)},
    {300402, false, H::kNoRequest, false, 0, kNoRecord},
    {300403, true, H::kOneRow, false, 0, Rec(R::DownloadCollection_Success)},
    {300404, true, H::kOneRow, false, 0, Rec(R::DownloadCollectionFamily_Success)},
    {300405, false, H::kNoRequest, false, 0, kNoRecord},
    {300406, true, H::kOneRow, false, 0, Rec(R::UpdateCollection_Success)},
    {300407, true, H::kOneRow, false, 0, Rec(R::UpdateCollectionFamily_Success)},
    {300408, false, H::kNoRequest, false, 0, kNoRecord},
    {300409, true, H::kHeadOnly, false, 0, kNoRecord},
    {300410, false, H::kNoRequest, false, 0, kNoRecord},
    {300411, true, H::kCountParsedRows, true, 800411, Rec(R::DownloadCollectionNew_Serial)},
    {300412, true, H::kCountParsedRows, true, 800413, Rec(R::DownloadCollectionHot_Serial)},
    {300413, false, H::kCountParsedRows, true, 800415, Rec(R::DownloadCollectionMyFollow_Serial)},
    {300414, true, H::kCountParsedRows, true, 800417, Rec(R::DownloadCollectionHotShare_Serial)},
    {300415, false, H::kCountParsedRows, true, 800419, Rec(R::DownloadCollectionMyRecent_Serial)},
    {300416, true, H::kOneRow, false, 0, Rec(R::QueryCollectionMyFollowUpdated_Dirty)},
    {300417, true, H::kOneRow, false, 0, Rec(R::QueryCollectionNewUpdated_Dirty)},
    {300418, true, H::kCountParsedRows, true, 800423, Rec(R::DownloadCollectionDomainName_Serial)},
    {300500, true, H::kHeadOnly, false, 0, kNoRecord},
    {300501, true, H::kHeadOnly, false, 0, kNoRecord},
    {300502, true, H::kCountRows, false, 800502, Rec(R::DownloadFollow_Serial)},
    {300503, true, H::kCountRows, false, 800504, Rec(R::DownloadFans_Serial)},
    {300600, true, H::kOneRow, false, 0, Rec(R::AddCircle_Success)},
    {300601, true, H::kHeadOnly, false, 0, kNoRecord},
    {300602, true, H::kCountRows, false, kCountIsAnswerNo, Rec(R::DownloadCircleMember_MemberSerial)},
    {300603, true, H::kHeadOnly, false, 0, kNoRecord},
    {300604, true, H::kHeadOnly, false, 0, kNoRecord},
    {300605, true, H::kOneRow, false, 0, Rec(R::DownloadCircle_Success)},
    {300606, true, H::kHeadOnly, false, 0, kNoRecord},
    {300911, false, H::kIgnored, false, 0, kNoRecord},
    {301100, true, H::kHeadOnly, false, 0, kNoRecord},
    {301101, false, H::kOneParsedRow, false, 0, Rec(R::SafeInfoUpdateRequest_Return)},
    {301102, true, H::kHeadOnly, false, 0, kNoRecord},
    {301103, false, H::kOneParsedRow, false, 0, Rec(R::SafeInfoFetchPswRequest_Return)},
    {301104, true, H::kHeadOnly, false, 0, kNoRecord},
    {301200, false, H::kOneParsedRow, false, 0, Rec(R::MVBoxDownloadAllStatus_Success)},
    {301201, true, H::kCountParsedRows, true, 801201, Rec(R::MVBoxDownloadExpressList_Serial)},
    {301202, true, H::kHeadOnly, false, 0, kNoRecord},
    {301203, true, H::kHeadOnly, false, 0, kNoRecord},
    {301204, true, H::kHeadOnly, false, 0, kNoRecord},
    {301205, true, H::kCountParsedRows, false, 801206, Rec(R::MVBoxDownloadLinkList_Serial)},
    {301206, true, H::kOneParsedRow, false, 0, Rec(R::MVBoxKeepAliveQueryUpdated_Dirty)},
    {301300, true, H::kHeadOnly, false, 0, kNoRecord},
    {301301, true, H::kOneParsedRow, false, 0, Rec(R::AtNameQuery_Return)},
};

// Sets are parted by semicolons, the four numbers of a set by commas. This text must parse: it is
// the fallback of CheckValueMultipliers, and CheckValueOf takes a remainder by the number of sets.
constexpr char kDefaultMultipliers[] =
    "0x9E3779B1,0x85EBCA77,0xC2B2AE3D,0x27D4EB2F;0x165667B1,0xD3A2646C,0xFD7046C5,0xB55A4F09;"
    "0x68E31DA4,0x1B56C4E9,0x7FEB352D,0x846CA68B";

// All or nothing: one bad set refuses the whole text, and sets may then hold those read before it,
// so a caller must not use them. For "1,2,3,4;5,6,7,8" the first set ends at 7, the second runs
// from 8 to 15, and at becomes 16, past the end. Empty text and a semicolon at the end both fail,
// as an empty set has no comma.
bool ParseMultipliers(const std::string& text, std::vector<std::array<uint32_t, 4>>& sets) {
  sets.clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    std::array<uint32_t, 4> set{};
    size_t pos = at;
    for (int i = 0; i < 4; ++i) {
      size_t stop = i < 3 ? text.find(',', pos) : end;
      // Refuses a set with fewer than four numbers, whose next comma is absent or belongs to a
      // later set, and an empty number.
      if (stop == std::string::npos || stop > end || stop == pos) return false;
      std::string number = text.substr(pos, stop - pos);
      char* rest = nullptr;
      unsigned long long v = std::strtoull(number.c_str(), &rest, 0);
      // Base 0 takes decimal, 0x and leading-zero octal. Anything left after the number is
      // refused, which also catches a fifth one: in "1,2,3,4,5" the last piece is "4,5" and
      // reading stops at its comma.
      if (*rest != 0 || v > 0xFFFFFFFFull) return false;
      set[i] = static_cast<uint32_t>(v);
      pos = stop + 1;
    }
    sets.push_back(set);
    at = end + 1;
  }
  return !sets.empty();
}

// The record of an answer: zero, then the head's fields.
TMorvexTask AnswerBase(const TMorvexAnswerHead& head) {
  TMorvexTask t{};
  t.ui32ServiceNo = static_cast<uint32_t>(head.i32AnswerNo);
  t.ui32Ref = head.ui32Ref;
  t.ui16ServiceClass = head.ui16ServiceClass;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Low 5 and high 1 give 4294967301.
  t.ui64ZVID = head.ui32ZVIDLow | static_cast<uint64_t>(head.ui32ZVIDHigh) << 32;
  t.i16Status = head.i16Status;
  return t;
}

// Sends the records of one answer. A record that finds the host's ring full
// waits for the host to drain it (each try posts 2385 again) up to
// kRingFullWaitMs in all; once that is spent the rest of the answer is
// tried once each. The loss is told in one line at the end.
class AnswerSender {
 public:
  explicit AnswerSender(uint32_t answerNo) : m_answerNo(answerNo) {}
  // The loss is logged when the sender goes out of scope, so one sender must live for the whole
  // answer; one for each record would log a line for each loss.
  ~AnswerSender() {
    if (m_lost)
      zv::LogAppendF("CHttpMvTaskDispatch::OnAnswer() error: host ring full, %u of %u records of answer %u lost.",
                     m_lost, m_sent + m_lost, m_answerNo);
  }
  // Tries at least once. The waiting time is added up over all records of the answer, so a long
  // list cannot hold the agent's thread for the full limit with each row.
  void Send(const TMorvexTask& t) {
    bool sent = PostRequestResult(t);
    while (!sent && !m_waitSpent) {
      int64_t start = plat::NowMs();
      plat::SleepMs(10);
      // Counts the time really slept, which may exceed 10 ms, but not the time PostRequestResult
      // takes.
      m_waitedMs += plat::NowMs() - start;
      sent = PostRequestResult(t);
      // The wait counts as spent only when this try failed too. A record that gets through late
      // leaves the next one at least one more wait.
      m_waitSpent = !sent && m_waitedMs >= kRingFullWaitMs;
    }
    ++(sent ? m_sent : m_lost);
  }

 private:
  uint32_t m_answerNo;
  uint32_t m_sent = 0, m_lost = 0;
  int64_t m_waitedMs = 0;
  bool m_waitSpent = false;
};

bool ReadBody(CTableBuffer& table, const void* body, int length, int& rows) {
  // The length is checked before the cast, as a negative one would become a huge size. A table
  // that loads but has no rows also gives false, so callers can read row 0.
  if (!body || length <= 0 || !table.LoadFromBuffer(body, static_cast<size_t>(length))) return false;
  rows = DataRowCount(table);
  return rows > 0;
}

// Only for rows with a real record id; HandleAnswer gets here after the head-only and ignored
// kinds have returned.
const TAnswerRecord& RecordOf(const ServiceEntry& e) { return AnswerRecordOf(static_cast<AnswerRecordId>(e.record)); }

// Gives 1 when the answer was dealt with and 0 when its body could not be read; lost records do
// not change the result.
int HandleAnswer(const ServiceEntry& entry, const TMorvexAnswerHead& head, const void* body, int length) {
  const ServiceEntry* e = &entry;
  // Some services can be answered with another service's content, so the row is chosen again by
  // the answer's number: 800403 less 500000 is 300403. Both numbers have a row in kServices, so
  // the lookup is not null. The records keep the answer's own number.
  if (e->redirect && (head.i32AnswerNo == 800403 || head.i32AnswerNo == 800404))
    e = FindService(static_cast<uint32_t>(head.i32AnswerNo) - 500000);
  TMorvexTask t = AnswerBase(head);
  AnswerSender sender(t.ui32ServiceNo);
  if (e->handling == H::kHeadOnly) {
    sender.Send(t);
    return 1;
  }
  if (e->handling == H::kIgnored) return 1;
  CTableBuffer table;
  int rows = 0;
  if (!ReadBody(table, body, length, rows)) {
    // The host still gets a record, the bare head with status 1, and so learns that the request is
    // over.
    t.i16Status = 1;
    sender.Send(t);
    return 0;
  }
  CAnswerReader reader(RecordOf(*e), table);
  switch (e->handling) {
    case H::kOneRow:
      // The record goes out even if the row was read only in part; the parsed kind below sends it
      // only when whole.
      reader.Read(0, t.byBody);
      sender.Send(t);
      break;
    case H::kOneParsedRow:
      if (reader.Read(0, t.byBody)) sender.Send(t);
      break;
    case H::kCountRows:
    case H::kCountParsedRows: {
      // The count goes first, with the number of rows in the first 4 bytes of the body. An answer
      // to 300200 with 3 rows gives a record 800200 holding 3, then three records with the
      // answer's own number. With kCountIsAnswerNo the count keeps that number too.
      TMorvexTask count = t;
      if (e->countCode != kCountIsAnswerNo) count.ui32ServiceNo = e->countCode;
      int32_t n = rows;
      std::memcpy(count.byBody, &n, 4);
      sender.Send(count);
      for (int i = 0; i < rows; ++i) {
        // Each row starts from a fresh copy of the head record, so nothing of the row before it
        // stays in the body.
        TMorvexTask r = t;
        // An incomplete row is sent with status 1 for kCountRows but left out for
        // kCountParsedRows, where fewer records than the count may follow.
        bool whole = reader.Read(i, r.byBody);
        if (whole) {
          sender.Send(r);
        } else if (e->handling == H::kCountRows) {
          r.i16Status = 1;  // partly read: the host tells it from a whole row
          sender.Send(r);
        }
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

// One function for each table row: the row is fixed at compile time, so it need not come through
// the callback's arguments, and the first one is not used.
template <size_t I>
int OnAnswer(void*, TMorvexAnswerHead* head, const void* body, int length) {
  if (!head) return 0;
  return HandleAnswer(kServices[I], *head, body, length);
}

template <size_t... I>
constexpr std::array<PFREQUESTCALLBACK, sizeof...(I)> MakeCallbacks(std::index_sequence<I...>) {
  return {{&OnAnswer<I>...}};
}
// Sized from kServices, so a row added there gets its callback without a change here.
constexpr auto kCallbacks = MakeCallbacks(std::make_index_sequence<std::size(kServices)>());

void LogNotAccepted(uint32_t serviceNo) {
  zv::LogAppendF(
      "CHttpMvTaskDispatch::HttpRequestMorvex() error: g_pfAddHttpRequest() failure. stcMorvexTask.ui32ServiceNo = %u",
      serviceNo);
}

}  // namespace

std::span<const ServiceEntry> ServiceTable() { return kServices; }

// The pointer goes into kServices itself, which AnswerCallbackOf relies on to work out the index;
// null for an unknown number.
const ServiceEntry* FindService(uint32_t serviceNo) {
  for (const ServiceEntry& e : kServices)
    if (e.serviceNo == serviceNo) return &e;
  return nullptr;
}

// Read anew at each call. A setting that does not parse is replaced by the defaults as a whole, so
// the result has at least one set.
std::vector<std::array<uint32_t, 4>> CheckValueMultipliers() {
  std::vector<std::array<uint32_t, 4>> sets;
  if (!ParseMultipliers(zv::SettingText("check_value_multipliers", kDefaultMultipliers, 4096), sets))
    ParseMultipliers(kDefaultMultipliers, sets);
  return sets;
}

// The sum wraps at 32 bits by design of unsigned arithmetic, and only the low half of the 64-bit
// id has an effect. ui32Ref picks the set: with three sets, 4 takes the second. With multipliers
// 1, 2, 3, 4, id 10, ref 0, extra 2 and service 300100 it is 10 + 0 + 6 + 1200400 = 1200416.
int32_t CheckValueOf(const TMorvexTask& task) {
  std::vector<std::array<uint32_t, 4>> sets = CheckValueMultipliers();
  const std::array<uint32_t, 4>& m = sets[task.ui32Ref % sets.size()];
  uint64_t zvid = task.ui64ZVID;
  uint32_t sum = static_cast<uint32_t>(zvid * m[0]) + task.ui32Ref * m[1] +
                 static_cast<uint32_t>(task.ui16Extra) * m[2] + task.ui32ServiceNo * m[3];
  return static_cast<int32_t>(sum);
}

// Copies i32CheckValue as it stands, so the task must have it filled in before this is called.
TMorvexRequest RequestHeadOf(const TMorvexTask& task) {
  TMorvexRequest h{};
  h.ui32ServiceNo = task.ui32ServiceNo;
  h.ui32Ref = task.ui32Ref;
  h.ui16ServiceClass = task.ui16ServiceClass;
  h.ui64ZVID = task.ui64ZVID;
  // strnlen keeps the read within the field when the host's text has no zero. The cut to the
  // head's field is made by GbkCutLength, and the bytes after the text stay zero from the
  // initialisation.
  std::string_view text(task.strHeadText, strnlen(task.strHeadText, sizeof(task.strHeadText)));
  std::memcpy(h.strHeadText, text.data(), plat::GbkCutLength(text, 64));
  h.ui16Extra = task.ui16Extra;
  h.i32CheckValue = task.i32CheckValue;
  h.ui32Extra = task.ui32Extra;
  return h;
}

int DataRowCount(const CTableBuffer& table) { return table.GetRowCount(); }

// Null for an unknown number and for one that is not to be requested. Head-only and ignored
// services share a plain function; the others get the one made for their row.
PFREQUESTCALLBACK AnswerCallbackOf(uint32_t serviceNo) {
  const ServiceEntry* e = FindService(serviceNo);
  if (!e || e->handling == H::kNoRequest) return nullptr;
  if (e->handling == H::kHeadOnly) return OnAnswerHeadOnly;
  if (e->handling == H::kIgnored) return OnAnswerIgnored;
  return kCallbacks[static_cast<size_t>(e - kServices)];
}

int OnAnswerHeadOnly(void*, TMorvexAnswerHead* head, const void*, int) {
  if (!head) return 0;
  TMorvexTask t = AnswerBase(*head);
  // The temporary sender ends with this statement, so a lost record is logged before the return.
  // The body is not looked at, so an empty one is no failure here.
  AnswerSender(t.ui32ServiceNo).Send(t);
  return 1;
}

int OnAnswerIgnored(void*, TMorvexAnswerHead*, const void*, int) { return 1; }

void HttpRequestMorvex(TMorvexTask& task) {
  // Read once into a local, so the pointer checked is the pointer called even if the entry changes
  // meanwhile. Without an agent the task is let go with neither a log line nor a record to the
  // host.
  ZvPfAddRequest add = g_agent.AddRequest.load(std::memory_order_acquire);
  if (!add) return;
  // Must come before RequestHeadOf, which copies the value into the head.
  task.i32CheckValue = CheckValueOf(task);
  TMorvexRequest head = RequestHeadOf(task);
  const ServiceEntry* e = FindService(task.ui32ServiceNo);
  if (!e) {
    zv::LogAppend("CHttpMvTaskDispatch::HttpRequestMorvex() error: ServiceNo out of range");
    LogNotAccepted(task.ui32ServiceNo);
    return;
  }
  if (e->handling == H::kNoRequest) {
    LogNotAccepted(task.ui32ServiceNo);
    return;
  }
  // The host's text is read only within the body.
  task.byBody[sizeof(task.byBody) - 1] = 0;
  const char* text = e->textParam ? reinterpret_cast<const char*>(task.byBody) : nullptr;
  // A result of 0 means the agent did not take the request. It is only logged, and the host gets
  // no record from here.
  if (add(&head, text, AnswerCallbackOf(task.ui32ServiceNo)) == 0) LogNotAccepted(task.ui32ServiceNo);
}

}  // namespace httptasks
