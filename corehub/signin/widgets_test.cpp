/*
 * Checks the widget relays from end to end: a block is posted to a widget VCO, the dispatch runs,
 * and the window message, log line or pool count that results is compared with the expected one.
 * The fixture builds the widget VCOs with a known main form, account and set of handles, and puts
 * a recorder in place of the platform's posting. When the recorder accepts a post, the test plays
 * the window's part and frees the block itself. Tests that need the platform's own windows remove
 * the recorder first.
 */
#include "corehub/signin/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "corehub/runtime/runtime_fixture.h"
#include "corehub/runtime/sharechunk.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kMainForm = 1000;

// Stands in for the platform's posting. It keeps the message before answering with accept, so a
// refused post is recorded too.
struct PostRecorder : plat::MessagePoster {
  bool Post(plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    got.push_back({w, m, wp, lp});
    return accept;
  }
  std::vector<plat::WindowMessage> got;
  bool accept = true;
};

// Reads the four bytes at offset 8 of the block's head, the sequence number that the relay should
// pass as wParam.
uint32_t SeqNo(const uint8_t* block) {
  uint32_t v;
  std::memcpy(&v, block + 8, 4);
  return v;
}

class WidgetTest : public rttest::RuntimeTest {
 protected:
  // The order matters: the share chunk must exist before the main form's handle goes into it, and
  // the account must be set before the VCOs that read it while they are made. The window handles
  // can follow the VCOs, as a relay reads them per message.
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_TRUE(VekorInitialShareChunk());
    ASSERT_TRUE(VekorAddShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(uintptr_t{kMainForm})));
    zv::SetCoreUserIdentity(1, 4321);
    ASSERT_TRUE(VekorSysInitialWidgetVCOs());
    ASSERT_TRUE(VekorActInitialWidgetVcoClass());
    ASSERT_TRUE(VekorActInitialWidgetVCOs());
    // Each registered window is 1000 + the class number that reads it.
    IActEnv_SetHandle_IMPLoginSplash(1008);
    IActEnv_SetHandle_IMPRegister(1009);
    IActEnv_SetHandle_IMPUpdateActProperty(1010);
    IActEnv_SetHandle_IMPUpdActPsw(1011);
    IActEnv_SetHandle_IMPLostPsw(1012);
    IActEnv_SetHandle_IMPCreateRelationship(1013);
    IActEnv_SetHandle_IMPUpdateRelationship(1014);
    IActEnv_SetHandle_IMPDeleteRelationship(1015);
    IActEnv_SetHandle_IMPDownloadActDoc(1016);
    // 1118 should never turn up as a target, since class 18 posts to the first of the two handles.
    IActEnv_SetHandle_IMPSysMsg(1018, 1118);
    IActEnv_SetHandle_IMPSeekAct(1019);
    plat::SetMessagePoster(&m_poster);
    // Drops what the set-up has logged, so that a test's next call gives the lines of its own
    // relays.
    NewLogLines();
  }
  void TearDown() override {
    // The recorder is a member of the fixture, so the platform must let go of it before the
    // fixture is destroyed.
    plat::SetMessagePoster(nullptr);
    // The slots are process-wide and outlive the fixture; left alone, a handle from one test would
    // still be registered in the next.
    for (int s = 0; s < c_nWidgetHandleSlotCount; ++s) ZvSetWidgetHandle(s, 0);
    VekorFreeAllShareChunk();
    RuntimeTest::TearDown();
  }

  // Posts service number svc in a block of the type to the widget VCO of
  // the class and runs the dispatch; returns the block.
  static uint8_t* Relay(uint16_t classNo, uint32_t svc, uint16_t type = 2) {
    uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(type));
    // These five classes are made under service class 0 and account 0, so the message must name
    // that pair. The other classes live under the signed-in account and are reached by the call
    // that takes no account.
    if (classNo == 4 || classNo == 5 || classNo == 6 || classNo == 8 || classNo == 9)
      VekorPostMessage2(1, classNo, 0, 0, svc, block, 0, type);
    else
      VekorPostMessage1(1, classNo, svc, block, 0, type);
    VekorMsgDispatch();
    // After a relay that gave the block back to its pool, this pointer no longer refers to a taken
    // block, and the tests of those cases ignore it.
    return block;
  }

  PostRecorder m_poster;
};

struct Row {
  uint16_t classNo;
  uint32_t serviceNo;
  uint32_t message;
};

// The relay table, row by row.
const Row kRows[] = {
    {4, 100019, 2298}, {4, 100020, 2299}, {4, 101300, 2261}, {4, 101500, 2272},
    {4, 111000, 2234}, {4, 111001, 2235}, {4, 111002, 2236}, {4, 111003, 2237},
    {4, 111004, 2282}, {4, 111005, 2279}, {4, 111006, 2280}, {4, 111100, 2238},
    {4, 111101, 2239}, {4, 111102, 2240}, {4, 111103, 2241}, {4, 120300, 2273},
    {4, 120500, 2276}, {5, 110300, 2228}, {5, 110301, 2229}, {5, 110302, 2224},
    {5, 110303, 2230}, {5, 110304, 2225}, {5, 111200, 2242}, {5, 111201, 2243},
    {5, 111202, 2244}, {5, 120100, 2245}, {6, 110400, 2229}, {6, 110401, 2224},
    {6, 110402, 2230}, {6, 110403, 2225}, {6, 110404, 2277}, {7, 100400, 2246},
    {7, 100401, 2247}, {7, 110500, 2226}, {7, 110501, 2227}, {7, 110502, 2231},
    {7, 111300, 2288}, {7, 120200, 2289}, {8, 110000, 2224}, {9, 100500, 2248},
    {9, 100501, 2249}, {9, 110100, 2225}, {10, 100600, 2250}, {10, 101400, 2262},
    {10, 101403, 2265}, {10, 101405, 2267}, {10, 101406, 2268}, {11, 100700, 2251},
    {12, 100700, 2251}, {12, 100800, 2252}, {12, 100801, 2253}, {12, 100802, 2254},
    {12, 101402, 2264}, {13, 101000, 2256}, {13, 101001, 2257}, {13, 101002, 2258},
    {13, 101402, 2264}, {13, 101403, 2265}, {14, 101100, 2259}, {15, 101200, 2260},
    {16, 101400, 2262}, {16, 101401, 2263}, {16, 101403, 2265}, {16, 101404, 2266},
    {16, 101405, 2267}, {16, 101406, 2268}, {18, 101300, 2261}, {18, 111004, 2237},
    {18, 111100, 2238}, {18, 111101, 2239}, {18, 111102, 2240}, {18, 111103, 2241},
    {19, 100021, 2300}, {19, 100022, 2301},
};

TEST_F(WidgetTest, EveryRowRelaysToItsWindowWithTheSequenceNumberAndTheBlock) {
  // Class 16 is expected at the main form although SetUp registers 1016 for it, so a relay that
  // used the registered handle would fail here.
  const std::map<uint16_t, uint32_t> window = {
      {4, kMainForm}, {5, kMainForm}, {6, kMainForm}, {7, kMainForm}, {8, 1008},       {9, 1009},
      {10, 1010},     {11, 1011},     {12, 1012},     {13, 1013},     {14, 1014},      {15, 1015},
      {16, kMainForm}, {18, 1018},    {19, 1019}};
  // The sum of the fifteen tables, from class 4 to 19: 17+9+5+7+1+3+5+1+5+5+1+1+6+6+2 = 74. A pair
  // added to a relay table needs a row in kRows and a new total here.
  ASSERT_EQ(std::size(kRows), 74u);
  // Starting from 0 also requires the first block to carry a number other than 0, so an unstamped
  // head can't pass as a match.
  uint32_t lastSeq = 0;
  for (const Row& r : kRows) {
    SCOPED_TRACE(testing::Message() << "class " << r.classNo << " service " << r.serviceNo);
    m_poster.got.clear();
    uint8_t* block = Relay(r.classNo, r.serviceNo);
    ASSERT_EQ(m_poster.got.size(), 1u);
    const plat::WindowMessage& m = m_poster.got[0];
    EXPECT_EQ(m.window, window.at(r.classNo));
    EXPECT_EQ(m.message, r.message);
    EXPECT_NE(SeqNo(block), lastSeq);
    EXPECT_EQ(m.wParam, SeqNo(block));
    EXPECT_EQ(m.lParam, reinterpret_cast<intptr_t>(block));
    lastSeq = SeqNo(block);
    VekorFreeMem(2, block);  // as the window does
  }
  EXPECT_TRUE(NewLogLines().empty());
  // Each block was freed exactly by the loop, so a count above 0 would mean that the relay or the
  // dispatch took one more.
  EXPECT_EQ(Used(2), 0u);
}

TEST_F(WidgetTest, TheSetUpMakesTheWidgetClassesUnderTheirAccounts) {
  // The widget service has index 1, the same number that Relay passes first when it posts.
  TVekorService* widget = g_pVekorServices[1];
  ASSERT_EQ(widget->VcoCount(), 15);
  EXPECT_NE(dynamic_cast<CVcoMain*>(widget->VcoAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<CVcoAccountPannel*>(widget->VcoAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<CVcoSysTray*>(widget->VcoAt(2)), nullptr);
  EXPECT_NE(dynamic_cast<CVcoRegisterDialog*>(widget->VcoAt(4)), nullptr);
  EXPECT_NE(dynamic_cast<CVcoLinkListTV*>(widget->VcoAt(5)), nullptr);
  EXPECT_NE(dynamic_cast<CVcoSeekActDialog*>(widget->VcoAt(14)), nullptr);
  EXPECT_EQ(widget->VcoAt(0)->m_ui64ZVID, 0u);
  // The list holds the account-0 classes at 0 to 4 and those of the signed-in account from 5 on,
  // which must carry the pair 1 and 4321 given in SetUp.
  for (int i = 5; i < 15; ++i) {
    EXPECT_EQ(widget->VcoAt(i)->m_ui16SrvCls, 1);
    EXPECT_EQ(widget->VcoAt(i)->m_ui64ZVID, 4321u);
  }
}

TEST_F(WidgetTest, AnUnlistedServiceNumberIsLoggedPerClassAndItsBlockReturned) {
  const std::pair<uint16_t, const char*> classes[] = {
      {4, "CVcoMain"},
      {5, "CVcoSysTray"},
      {6, "CVcoAccountPannel"},
      {7, "CVcoLinkListTV"},
      {8, "CVcoLoginSplashDialog"},
      {9, "CVcoRegisterDialog"},
      {10, "CVcoUpdActPropertyDialog"},
      {11, "CVcoUpdActPswDialog"},
      {12, "CVcoLostPswDialog"},
      {13, "CVcoCreateRelationshipDialog"},
      {14, "CVcoUpdateRelationshipDialog"},
      {15, "CVcoDeleteRelationshipDialog"},
      {16, "CVcoDownloadActDocDialog"},
      {18, "CVcoSysMsgDialog"},
      {19, "CVcoSeekActDialog"},
  };
  for (const auto& [classNo, name] : classes) {
    // Gives 110004 for class 4 up to 110019 for class 19, between the listed 110000 and 110100.
    uint32_t svc = 110000 + classNo;  // in no table
    // Type 5 keeps these blocks apart from the type 2 block used further down, so the two pool
    // counts at the end check each case by itself.
    Relay(classNo, svc, 5);
    std::vector<std::string> lines = NewLogLines();
    ASSERT_EQ(lines.size(), 1u) << name;
    EXPECT_EQ(lines[0], std::string(name) + "::VcoProc() m_ui32ServiceNo=" + std::to_string(svc) + " out of range.");
  }
  // Listed for classes 12 and 13, not for 16.
  Relay(16, 101402);
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"CVcoDownloadActDocDialog::VcoProc() m_ui32ServiceNo=101402 out of range."}));
  EXPECT_TRUE(m_poster.got.empty());
  EXPECT_EQ(Used(2), 0u);
  EXPECT_EQ(Used(5), 0u);
}

TEST_F(WidgetTest, ABlockThatReachesNoWindowGoesBackToItsPool) {
  // The recorder now refuses, which takes the relay into its failure branch: one message recorded,
  // and yet no block of type 7 still in use.
  m_poster.accept = false;
  Relay(12, 100700, 7);
  EXPECT_EQ(m_poster.got.size(), 1u);
  EXPECT_EQ(Used(7), 0u);

  // From here the platform's own posting decides, and it has to refuse three kinds of handle: 0, a
  // registered number without a window, and a main form without a window.
  plat::SetMessagePoster(nullptr);
  ZvSetWidgetHandle(c_nHandleLostPsw, 0);  // never registered
  Relay(12, 100700, 7);
  IActEnv_SetHandle_IMPLostPsw(4242);  // names no window
  Relay(12, 100700, 7);
  Relay(4, 101500, 3);  // the main form's handle names none either
  EXPECT_EQ(Used(7), 0u);
  EXPECT_EQ(Used(3), 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(WidgetTest, ARegisteredWindowGetsTheMessageOnItsThreadAndOwnsTheBlock) {
  plat::SetMessagePoster(nullptr);
  std::vector<plat::WindowMessage> got;
  // The callback acts as the host's window does: it takes the message and returns the block from
  // lParam, with the type the block was allocated as.
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage& m) {
    got.push_back(m);
    VekorFreeMem(7, reinterpret_cast<void*>(m.lParam));
  });
  EXPECT_EQ(IActEnv_SetHandle_IMPSeekAct(w), w);
  uint8_t* block = Relay(19, 100021, 7);
  // The message is queued but not yet handled, so the block must still be taken; a relay that
  // freed it after a successful post would show 0 here.
  EXPECT_EQ(Used(7), 1u);
  // The callback runs inside this call, and the pool count drops to 0 only through its
  // VekorFreeMem.
  EXPECT_EQ(plat::ProcessMessages(), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 2300u);
  EXPECT_EQ(got[0].wParam, SeqNo(block));
  EXPECT_EQ(got[0].lParam, reinterpret_cast<intptr_t>(block));
  EXPECT_EQ(Used(7), 0u);
  plat::DestroyWindow(w);
}

// The VCOs are made once in SetUp and stay the same throughout, so a changed target shows that the
// handle was looked up again.
TEST_F(WidgetTest, HandlesAreReadAtEveryRelay) {
  EXPECT_EQ(IActEnv_SetHandle_IMPSysMsg(0x11111111u, 0x22222222u), 0x2222222211111111ull);
  EXPECT_EQ(ZvWidgetHandle(c_nHandleSysMsg2), 0x22222222u);
  // The recorder accepted the post, so the block is the test's to return; Relay has finished
  // before the free runs.
  VekorFreeMem(2, Relay(18, 111100));
  EXPECT_EQ(IActEnv_SetHandle_IMPUpdateRelationship(77), 77u);
  VekorFreeMem(2, Relay(14, 101100));
  IActEnv_SetHandle_IMPUpdateRelationship(78);
  VekorFreeMem(2, Relay(14, 101100));
  // The main form's handle lives in the share chunk and not in a slot, so it is changed there.
  // Class 7 posts to the main form and must follow it from 1000 to 2000.
  ASSERT_TRUE(VekorSetShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(uintptr_t{2000})));
  VekorFreeMem(2, Relay(7, 110500));
  ASSERT_EQ(m_poster.got.size(), 4u);
  EXPECT_EQ(m_poster.got[0].window, 0x11111111u);  // only the first system-message handle
  EXPECT_EQ(m_poster.got[1].window, 77u);
  EXPECT_EQ(m_poster.got[2].window, 78u);
  EXPECT_EQ(m_poster.got[3].window, 2000u);
}

TEST_F(WidgetTest, AMessageWithoutAPoolBlockIsPassedOnAsItIs) {
  // With a null block the relay has no head to read, so wParam and lParam are both 0, but the
  // service number is still translated: 101500 gives 2272.
  VekorPostMessage2(1, 4, 0, 0, 101500, nullptr, 0, 0xFFFF);
  VekorMsgDispatch();
  ASSERT_EQ(m_poster.got.size(), 1u);
  EXPECT_EQ(m_poster.got[0].message, 2272u);
  EXPECT_EQ(m_poster.got[0].wParam, 0u);
  EXPECT_EQ(m_poster.got[0].lParam, 0);
}

}  // namespace
