// Service requests and their answers: the table of service numbers, the
// request head and check value, and the records each answer sends.
#include "companions/httptasks/morvexrequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/tablebufferwriter.h"
#include "companions/httptasks/missions.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace httptasks {
namespace {

// Keeps every record written toward the host; holds at most `capacity`
// until the host drains, which it does on every 2385 while `draining`.
class AnswerRing : public HostRing {
 public:
  // The record starts 4 bytes into the slot, behind the message code. A refused write leaves no
  // trace in m_records, so a test sees just the records that found room.
  bool WritePlatformMsg(const uint8_t* slot) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held >= m_capacity) return false;
    ++m_held;
    TMorvexTask t;
    std::memcpy(&t, slot + 4, sizeof t);
    m_records.push_back(t);
    return true;
  }
  // Draining empties only the room in use; m_records keeps the whole history for the tests to
  // compare. With m_drainAfterPosts = 50 the 50th post makes room, and so does every post after
  // it.
  void PostToHost(uint32_t) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_posts;
    if (m_draining || (m_drainAfterPosts && m_posts >= m_drainAfterPosts)) m_held = 0;
  }
  std::vector<TMorvexTask> m_records;
  // m_drainAfterPosts at 0 switches draining by number of posts off, leaving m_draining alone to
  // decide.
  size_t m_capacity = 500, m_held = 0, m_posts = 0, m_drainAfterPosts = 0;
  bool m_draining = true;
  std::mutex m_mutex;
};

// Puts both ends of a request under the test's control: Capture stands where the agent takes
// requests, and m_ring where the host takes records. No request leaves the process, and an answer
// comes only when a test calls the callback itself.
class MorvexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMissionGlobals();
    SetHostRing(&m_ring);
    ASSERT_TRUE(CreateMissionWorkers());
    AskMissionWorkersToEnd();  // the locks only: the queues stay idle
    g_agent.AddRequest = &Capture;
    // The captured calls and the accept value are static and outlive a test, so each test has to
    // start them afresh.
    s_calls.clear();
    s_accept = 1;
  }
  // The agent entry and the ring are globals that point into this fixture. They are taken back
  // here, before m_ring goes with the fixture; the workers end while the ring is still set.
  void TearDown() override {
    g_agent.AddRequest = nullptr;
    DestroyMissionWorkers();
    SetHostRing(nullptr);
  }

  // Holds copies, so a test can compare them after HttpRequestMorvex has returned. hasText tells a
  // request without parameter text from one whose text is empty.
  struct Call {
    TMorvexRequest head;
    bool hasText;
    std::string text;
    PFREQUESTCALLBACK callback;
  };
  // Static, because AddRequest is a plain function pointer and can carry no object. s_accept is
  // handed back as the agent's answer: 1 takes the request, 0 refuses it.
  static int Capture(TMorvexRequest* head, const char* text, PFREQUESTCALLBACK callback) {
    s_calls.push_back({*head, text != nullptr, text ? text : "", callback});
    return s_accept;
  }
  static inline std::vector<Call> s_calls;
  static inline int s_accept = 1;

  // The two ZVID halves are chosen to show a mix-up: 5 high and 0x01020304 low must come out
  // joined as 0x501020304 in the records.
  static TMorvexAnswerHead Head(int32_t answerNo, int16_t status = 0) {
    TMorvexAnswerHead h{};
    h.i32AnswerNo = answerNo;
    h.ui32Ref = 77;
    h.ui16ServiceClass = 2;
    h.ui32ZVIDLow = 0x01020304;
    h.ui32ZVIDHigh = 5;
    h.i16Status = status;
    return h;
  }
  // Calls the callback of a request for `serviceNo` with the answer.
  void Answer(uint32_t serviceNo, int32_t answerNo, const std::string& body, int expectResult = 1) {
    // The request's number picks the callback, while the answer's number travels in the head. The
    // two are separate arguments so that a test can answer 300302 with 800404, as a redirect does.
    PFREQUESTCALLBACK cb = AnswerCallbackOf(serviceNo);
    ASSERT_NE(cb, nullptr) << serviceNo;
    TMorvexAnswerHead head = Head(answerNo);
    EXPECT_EQ(cb(nullptr, &head, body.data(), static_cast<int>(body.size())), expectResult) << serviceNo;
  }
  // Numbers of the records sent, with "/1" for status 1.
  std::vector<std::string> Sent() {
    // Reads like {"800200", "800200/1"}: one good record, then one marked with status 1. Order
    // counts, since the tests compare the whole list.
    std::vector<std::string> out;
    for (const TMorvexTask& t : m_ring.m_records)
      out.push_back(std::to_string(t.ui32ServiceNo) + (t.i16Status ? "/" + std::to_string(t.i16Status) : ""));
    return out;
  }

  zvtest::TempInstall m_install;
  AnswerRing m_ring;
};

struct Column {
  const char* name;
  int64_t value;  // texts are the number in decimal, doubles the number
};

// Rows of the given columns, cell i of row r being value + r; a text column
// is a text, a "dbl" column a double, else an integer. `skip` leaves one
// cell of one row out by writing it as a cell of the wrong kind.
std::string Rows(const std::vector<const char*>& columns, int rows, int badRow = -1, int badColumn = -1) {
  // In use, every integer cell of row r is 100 + r whatever its column, a text is "t" with r, and
  // a double is r itself. Rows = 0 leaves a table with its column names and no data.
  CTableBufferWriter w;
  for (const char* c : columns) w.AddColumn(c);
  for (int r = 0; r < rows; ++r) {
    w.BeginRow();
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string c = columns[i];
      bool bad = r == badRow && static_cast<int>(i) == badColumn;
      // The comparison turns the kind around for the bad cell. An integer column at row 2 gets the
      // text "t2" there; a text column fails the test and falls through to the integer 100 + r.
      if ((c.rfind("str", 0) == 0) != bad) w.AddText("t" + std::to_string(r));
      else if (c.rfind("dbl", 0) == 0) w.AddDouble(r);
      else w.AddInt64(100 + r);
    }
  }
  return w.Finish();
}

std::vector<const char*> ColumnsOf(const char* record) {
  std::vector<const char*> out;
  const TAnswerRecord* def = FindAnswerRecord(record);
  // A name that FindAnswerRecord does not know gives an empty list rather than a crash, as def is
  // tested on each round.
  for (uint16_t i = 0; def && i < def->fieldCount; ++i) out.push_back(def->fields[i].column);
  return out;
}

// Holds the service table against a second copy written by hand, so a change to one number has to
// be made in both places. Equal sizes together with a hit for each expected number also rule out
// extra entries.
TEST(ServiceTable, MapsEveryNumberToItsParameterHandlingCountAndRecord) {
  // parameter: t text, - none; handling: 1 one row, p one parsed row, c count
  // and rows, cp count and parsed rows, r… redirect first, h head only, i
  // ignored, x no request.
  struct Row {
    uint32_t no;
    const char* param;
    const char* handling;
    uint32_t count;
    const char* record;
  };
  std::vector<Row> expected = {
      {300100, "t", "1", 0, "DownloadUserSpace_Success"},
      {300200, "t", "c", 800200, "DownloadGeneralClassAlbum_AlbumSerial"},
      {300202, "t", "c", 800203, "DownloadGeneralClassAlbumHot_AlbumSerial"},
      {300203, "t", "c", 800205, "DownloadGeneralClassAlbumNew_AlbumSerial"},
      {300300, "t", "1", 0, "UploadAlbum_Success"},
      {300301, "t", "1", 0, "DownloadAlbum_Success"},
      {300302, "t", "rc", 800302, "DownloadAlbumCollectionList_CollectionSerial"},
      {300303, "t", "1", 0, "UpdateAlbum_Success"},
      {300308, "t", "rc", 800309, "DownloadAlbumCollectionList_StarMark_CollectionSerial"},
      {300401, "t", "1", 0, "UploadCollectionFamily_Success"},
      {300403, "t", "1", 0, "DownloadCollection_Success"},
      {300404, "t", "1", 0, "DownloadCollectionFamily_Success"},
      {300406, "t", "1", 0, "UpdateCollection_Success"},
      {300407, "t", "1", 0, "UpdateCollectionFamily_Success"},
      {300411, "t", "rcp", 800411, "DownloadCollectionNew_Serial"},
      {300412, "t", "rcp", 800413, "DownloadCollectionHot_Serial"},
      {300413, "-", "rcp", 800415, "DownloadCollectionMyFollow_Serial"},
      {300414, "t", "rcp", 800417, "DownloadCollectionHotShare_Serial"},
      {300415, "-", "rcp", 800419, "DownloadCollectionMyRecent_Serial"},
      {300416, "t", "1", 0, "QueryCollectionMyFollowUpdated_Dirty"},
      {300417, "t", "1", 0, "QueryCollectionNewUpdated_Dirty"},
      {300418, "t", "rcp", 800423, "DownloadCollectionDomainName_Serial"},
      {300502, "t", "c", 800502, "DownloadFollow_Serial"},
      {300503, "t", "c", 800504, "DownloadFans_Serial"},
      {300600, "t", "1", 0, "AddCircle_Success"},
      {300602, "t", "c", kCountIsAnswerNo, "DownloadCircleMember_MemberSerial"},
      {300605, "t", "1", 0, "DownloadCircle_Success"},
      {300911, "-", "i", 0, ""},
      {301101, "-", "p", 0, "SafeInfoUpdateRequest_Return"},
      {301103, "-", "p", 0, "SafeInfoFetchPswRequest_Return"},
      {301200, "-", "p", 0, "MVBoxDownloadAllStatus_Success"},
      {301201, "t", "rcp", 801201, "MVBoxDownloadExpressList_Serial"},
      {301205, "t", "cp", 801206, "MVBoxDownloadLinkList_Serial"},
      {301206, "t", "p", 0, "MVBoxKeepAliveQueryUpdated_Dirty"},
      {301301, "t", "p", 0, "AtNameQuery_Return"},
  };
  for (uint32_t no : {300304, 300305, 300400, 300409, 300500, 300501, 300601, 300603, 300604, 300606, 301100, 301102,
                      301104, 301202, 301203, 301204, 301300})
    expected.push_back({no, "t", "h", 0, ""});
  for (uint32_t no : {300101, 300201, 300306, 300307, 300402, 300405, 300408, 300410})
    expected.push_back({no, "-", "x", 0, ""});

  ASSERT_EQ(ServiceTable().size(), expected.size());
  for (const Row& row : expected) {
    SCOPED_TRACE(row.no);
    const ServiceEntry* e = FindService(row.no);
    ASSERT_NE(e, nullptr);
    std::string h = row.handling;
    // The redirect mark is cut off before the handling is compared: "rcp" gives redirect = true
    // and leaves "cp", the count with parsed rows. Whole strings are compared, so "c" and "cp"
    // cannot be confused. Text that matches no code falls to kNoRequest.
    bool redirect = h[0] == 'r';
    if (redirect) h = h.substr(1);
    Handling want = h == "1"   ? Handling::kOneRow
                    : h == "p" ? Handling::kOneParsedRow
                    : h == "c" ? Handling::kCountRows
                    : h == "cp" ? Handling::kCountParsedRows
                    : h == "h" ? Handling::kHeadOnly
                    : h == "i" ? Handling::kIgnored
                               : Handling::kNoRequest;
    EXPECT_EQ(e->textParam, std::string(row.param) == "t");
    EXPECT_EQ(e->handling, want);
    EXPECT_EQ(e->redirect, redirect);
    EXPECT_EQ(e->countCode, row.count);
    if (*row.record) {
      ASSERT_NE(e->record, kNoRecord);
      EXPECT_STREQ(AnswerRecordOf(static_cast<AnswerRecordId>(e->record)).name, row.record);
    } else {
      EXPECT_EQ(e->record, kNoRecord);
    }
    PFREQUESTCALLBACK cb = AnswerCallbackOf(row.no);
    // Compares two truth values: a callback is missing exactly when the number is never posted. Of
    // the others only the head-only and ignored callbacks have names to compare with; the rest are
    // told apart by what they send, in the answer tests below.
    EXPECT_EQ(cb == nullptr, want == Handling::kNoRequest);
    if (want == Handling::kHeadOnly) {
      EXPECT_EQ(cb, &OnAnswerHeadOnly);
    }
    if (want == Handling::kIgnored) {
      EXPECT_EQ(cb, &OnAnswerIgnored);
    }
  }
  // 300102 lies between two listed numbers, so this fails if the lookup ever settles for the
  // nearest entry.
  EXPECT_EQ(FindService(300102), nullptr);
}

TEST_F(MorvexTest, TheHeadCarriesTheTaskAndItsCheckValue) {
  TMorvexTask t{};
  std::snprintf(t.strTaskKey, sizeof t.strTaskKey, "key");
  t.ui32ServiceNo = 300100;
  t.ui32Ref = 7;
  t.ui16ServiceClass = 2;
  t.ui64ZVID = 0x100000005ull;
  std::memset(t.strHeadText, 'h', 65);  // one more than the head keeps
  t.ui16Extra = 3;
  t.ui32Extra = 0xCAFEF00D;
  std::snprintf(reinterpret_cast<char*>(t.byBody), sizeof t.byBody, "count=2");
  // The task is changed by the call: its check value is filled in, which is why t itself is looked
  // at afterwards.
  HttpRequestMorvex(t);
  ASSERT_EQ(s_calls.size(), 1u);
  // The built-in sets, written out by hand: ref 7 picks the second of three.
  EXPECT_EQ(t.i32CheckValue, -817640420);
  // The expected head is laid out byte by byte, so moving or resizing a field shows up here. Bytes
  // 10, 11, 84 and 85 are never put and stay zero; the request has to have zeros there too,
  // because all 96 bytes are compared.
  uint8_t golden[96] = {};
  // Copies bytes instead of writing through a cast pointer, as the 8-byte ZVID sits at offset 12,
  // which is no multiple of 8.
  auto put = [&](size_t at, auto v) { std::memcpy(golden + at, &v, sizeof v); };
  put(0, uint32_t{300100});
  put(4, uint32_t{7});
  put(8, uint16_t{2});
  put(12, uint64_t{0x100000005ull});
  std::memset(golden + 20, 'h', 64);
  put(86, uint16_t{3});
  put(88, int32_t{-817640420});
  put(92, uint32_t{0xCAFEF00D});
  EXPECT_EQ(0, std::memcmp(&s_calls[0].head, golden, 96));
  EXPECT_TRUE(s_calls[0].hasText);
  EXPECT_EQ(s_calls[0].text, "count=2");

  // A number whose parameter is none; a body without its zero is cut.
  t.ui32ServiceNo = 300413;
  HttpRequestMorvex(t);
  t.ui32ServiceNo = 300100;
  std::memset(t.byBody, 'b', sizeof t.byBody);
  HttpRequestMorvex(t);
  ASSERT_EQ(s_calls.size(), 3u);
  EXPECT_FALSE(s_calls[1].hasText);
  // The last byte of a full body gives way to the end of the text, so a body of n bytes yields at
  // most n - 1 characters. The cut is made without a log line.
  EXPECT_EQ(s_calls[2].text.size(), sizeof t.byBody - 1);
  EXPECT_TRUE(m_install.LogLines().empty());
}

// Most multipliers are 0, so a result shows a single part of the sum. With "0x10,0,0,0" the low
// half 0x34567890 times 16 is 0x345678900, of which 0x45678900 remains. The numbers may be decimal
// or hexadecimal.
TEST_F(MorvexTest, TheMultiplierSetsAreASettingAndRefPicksOne) {
  TMorvexTask t{};
  t.ui32ServiceNo = 300100;
  t.ui64ZVID = 0x1234567890ull;
  t.ui16Extra = 9;
  const struct {
    const char* setting;
    uint32_t ref;
    uint32_t value;
  } cases[] = {
      {"1,0,0,0", 5, 0x34567890},                      // the ZVID's low 32 bits
      {"0,1,0,0;0,0,1,0;0,0,0,1", 4, 9},               // 4 mod 3: the second set, the extra
      {"0,0,0,1;1,1,1,1", 2, 300100},                  // the number
      {"0x10,0,0,0", 0, 0x45678900},                   // a product past 32 bits wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // The file is rewritten on each round and the next value must follow it, so sets read once and
    // then kept for good would break this test.
    plat::WriteFile(m_install.program() + "zvsettings.ini", std::string("check_value_multipliers=") + c.setting + "\n");
    t.ui32Ref = c.ref;
    EXPECT_EQ(static_cast<uint32_t>(CheckValueOf(t)), c.value);
  }
  // Unreadable sets give the built-in ones (the value of the head's test).
  for (const char* bad : {"1,2,3", "1,2,3,4;", "1,2,x,4", "1,2,3,0x100000000"}) {
    // Too few numbers, an empty set after the last ';', a letter, and a number past 32 bits. One
    // unreadable set drops the whole setting: in "1,2,3,4;" the first set is fine and would give 5
    // + 14 + 9 + 1200400 = 1200428, yet the built-in value is expected.
    plat::WriteFile(m_install.program() + "zvsettings.ini", std::string("check_value_multipliers=") + bad + "\n");
    TMorvexTask u{};
    u.ui32ServiceNo = 300100;
    u.ui32Ref = 7;
    u.ui64ZVID = 0x100000005ull;
    u.ui16Extra = 3;
    EXPECT_EQ(CheckValueOf(u), -817640420) << bad;
  }
}

// Separates three ways to fail. 300101 is in the table but never posted and logs one line; 300102
// is not in the table and logs two, the range line first; 300605 is refused by the agent and logs
// one.
TEST_F(MorvexTest, RequestsNotMadeOrNotAcceptedAreLogged) {
  const std::string outOfRange = "CHttpMvTaskDispatch::HttpRequestMorvex() error: ServiceNo out of range";
  auto failure = [](uint32_t no) {
    return "CHttpMvTaskDispatch::HttpRequestMorvex() error: g_pfAddHttpRequest() failure. "
           "stcMorvexTask.ui32ServiceNo = " +
           std::to_string(no);
  };
  TMorvexTask t{};
  t.ui32ServiceNo = 300101;
  HttpRequestMorvex(t);
  t.ui32ServiceNo = 300102;
  HttpRequestMorvex(t);
  s_accept = 0;
  t.ui32ServiceNo = 300605;
  HttpRequestMorvex(t);
  EXPECT_EQ(s_calls.size(), 1u);  // only the refused one reached the agent
  std::vector<std::string> want = {failure(300101), outOfRange, failure(300102), failure(300605)};
  EXPECT_EQ(m_install.LogLines(), want);
  g_agent.AddRequest = nullptr;  // no agent: nothing at all
  HttpRequestMorvex(t);
  EXPECT_EQ(m_install.LogLines().size(), want.size());
  // A request that fails is told in the log only; the host gets no record for it.
  EXPECT_TRUE(m_ring.m_records.empty());
}

// Each case gives the request's number, the answer's number and body, the records expected in
// order, and the callback's result. The result is 0 when no data row can be had from the body and
// 1 otherwise, even where nothing is sent. In the counted cases the first record is the count: 4
// rows with one left out give 1 + 3 = 4 records.
TEST_F(MorvexTest, AnswersSendTheirRecordsByHandling) {
  const auto family = ColumnsOf("DownloadCollectionFamily_Success");
  const auto albums = ColumnsOf("DownloadGeneralClassAlbum_AlbumSerial");
  const auto fresh = ColumnsOf("DownloadCollectionNew_Serial");
  const auto members = ColumnsOf("DownloadCircleMember_MemberSerial");
  const std::string headerOnly = Rows(albums, 0);
  const struct {
    const char* what;
    uint32_t serviceNo;
    int32_t answerNo;
    std::string body;
    std::vector<std::string> sent;
    int result;
  } cases[] = {
      {"one row", 300100, 800100, Rows(ColumnsOf("DownloadUserSpace_Success"), 2), {"800100"}, 1},
      {"one row partly read keeps its status", 300301, 800301, Rows(ColumnsOf("DownloadAlbum_Success"), 1, 0, 1),
       {"800301"}, 1},
      {"redirected to the family record", 300302, 800404, Rows(family, 1), {"800404"}, 1},
      {"redirected to the collection record", 300308, 800403, Rows(ColumnsOf("DownloadCollection_Success"), 1),
       {"800403"}, 1},
      {"a header row alone", 300200, 800200, headerOnly, {"800200/1"}, 0},
      {"no body", 300100, 800100, "", {"800100/1"}, 0},
      {"an unreadable body", 300100, 800100, "tablebuffer-9.9", {"800100/1"}, 0},
      {"count and rows, a bad row marked", 300200, 800200, Rows(albums, 4, 2, 3),
       {"800200", "800200", "800200", "800200/1", "800200"}, 1},
      {"count and parsed rows, a bad row left out", 300411, 800411, Rows(fresh, 4, 1, 3),
       {"800411", "800411", "800411", "800411"}, 1},
      {"the count record keeps the answer number", 300602, 800602, Rows(members, 2),
       {"800602", "800602", "800602"}, 1},
      {"one parsed row read whole", 301301, 801301, Rows(ColumnsOf("AtNameQuery_Return"), 1), {"801301"}, 1},
      {"one parsed row not read whole", 301101, 801101, Rows({"strSelfSafeQuestion"}, 1), {}, 1},
      {"head only", 300304, 800304, "anything", {"800304"}, 1},
      {"ignored", 300911, 800911, Rows(albums, 3), {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_ring.m_records.clear();
    Answer(c.serviceNo, c.answerNo, c.body, c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(MorvexTest, RecordsCarryTheHeadAndTheirRows) {
  // Row 2 has a text in its fourth column, where a number belongs. The count still says 4, because
  // it takes in the bad row, which is sent as well.
  Answer(300200, 800200, Rows(ColumnsOf("DownloadGeneralClassAlbum_AlbumSerial"), 4, 2, 3));
  ASSERT_EQ(m_ring.m_records.size(), 5u);
  const TMorvexTask& count = m_ring.m_records[0];
  int32_t n;
  std::memcpy(&n, count.byBody, 4);
  EXPECT_EQ(n, 4);
  for (const TMorvexTask& t : m_ring.m_records) {
    EXPECT_EQ(t.ui32Ref, 77u);
    EXPECT_EQ(t.ui16ServiceClass, 2);
    uint64_t zvid = t.ui64ZVID;
    EXPECT_EQ(zvid, 0x501020304ull);
    // An answer record has no task key and no head text of its own. Comparing with a zeroed task
    // shows that nothing left over from elsewhere reaches the host in those fields.
    TMorvexTask zero{};
    EXPECT_EQ(0, std::memcmp(t.strTaskKey, zero.strTaskKey, sizeof zero.strTaskKey));
    EXPECT_EQ(0, std::memcmp(t.strHeadText, zero.strHeadText, 224 - 148));
  }
  // Row i: album id 100 + i at +0, its name "ti" at +2; the bad row read
  // until its fourth column, the count.
  for (int i = 0; i < 4; ++i) {
    // Record 0 is the count, so row i is record 1 + i.
    const uint8_t* body = m_ring.m_records[1 + i].byBody;
    uint16_t album;
    std::memcpy(&album, body, 2);
    EXPECT_EQ(album, 100 + i);
    EXPECT_STREQ(reinterpret_cast<const char*>(body + 2), ("t" + std::to_string(i)).c_str());
    int32_t collections;
    std::memcpy(&collections, body + 72, 4);
    // Fields before the bad cell keep what was read, so row 2 still has album 102 and the name
    // "t2"; the field of the bad cell stays 0.
    EXPECT_EQ(collections, i == 2 ? 0 : 100 + i);
  }
  EXPECT_EQ(m_install.LogLines(),
            std::vector<std::string>{"ISns_GetResult_S2C_DownloadGeneralClassAlbum_AlbumSerial() ERROR"});

  // The agent's failure: the request's number, no body.
  m_ring.m_records.clear();
  // Status -1 does not pass through as it is: the host sees 1, the same mark an unreadable body
  // gets. The callback must manage with a null body of length 0.
  TMorvexAnswerHead failed = Head(300100, -1);
  EXPECT_EQ(AnswerCallbackOf(300100)(nullptr, &failed, nullptr, 0), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"300100/1"});
}

TEST_F(MorvexTest, AFullRingIsWaitedForThenTheLossIsCountedAndLogged) {
  plat::ManualClock clock(1700000000000LL, true);
  plat::ScopedClock scoped(clock);
  const auto albums = ColumnsOf("DownloadGeneralClassAlbum_AlbumSerial");
  // The host drains late but within the wait: nothing is lost.
  m_ring.m_draining = false;
  m_ring.m_capacity = 3;
  m_ring.m_drainAfterPosts = 50;
  // One count and nine rows make 10 records for 3 places. The fourth must wait for the 50th post,
  // which comes only if the sender keeps posting to the host while it waits.
  Answer(300200, 800200, Rows(albums, 9));
  EXPECT_EQ(m_ring.m_records.size(), 10u);
  EXPECT_TRUE(m_install.LogLines().empty());

  // A host that stopped draining: the answer's rest is lost, told once.
  m_ring.m_records.clear();
  // The ring is emptied by hand, so the second answer starts with all 3 places free. One count and
  // five rows make 6 records: 3 fit and 3 are lost, though the callback still returns 1.
  m_ring.m_held = 0;
  m_ring.m_drainAfterPosts = 0;
  int64_t start = clock.NowMs();
  Answer(300200, 800200, Rows(albums, 5));
  EXPECT_EQ(m_ring.m_records.size(), 3u);
  EXPECT_GE(clock.NowMs() - start, kRingFullWaitMs);
  EXPECT_LT(clock.NowMs() - start, 2 * kRingFullWaitMs);  // waited once per answer, not per record
  EXPECT_EQ(m_install.LogLines(),
            std::vector<std::string>{
                "CHttpMvTaskDispatch::OnAnswer() error: host ring full, 3 of 6 records of answer 800200 lost."});
}

}  // namespace
}  // namespace httptasks
