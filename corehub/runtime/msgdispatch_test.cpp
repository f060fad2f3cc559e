/*
 * Exercises VekorMsgDispatch() against recording VCOs: a test registers recorders, posts messages,
 * runs the dispatch by hand and compares what was delivered, in order. Recorders append to the
 * fixture's m_got, so a test that dispatches twice clears it in between to see the second call
 * alone. Payload ownership is followed through Used(1), the count of type-1 blocks still
 * allocated, and the idle back-off through the sleep value read after a call.
 */
#include "corehub/runtime/msgdispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "corehub/runtime/runtime_fixture.h"
#include "platform/random.h"

namespace {

using rttest::RecordingVco;
using rttest::RuntimeTest;

class DispatchTest : public RuntimeTest {
 protected:
  // Posts a message with a type-1 block to a VCO under account 0.
  static void Send(uint16_t service, uint16_t classNo, uint32_t number) {
    VekorPostMessage2(service, classNo, 0, 0, number, VekorAllocMem(1), 4, 1);
  }
  // Flattens the deliveries to "vco:number", so that one vector comparison checks receiver,
  // message and order together.
  std::vector<std::string> Got() const {
    std::vector<std::string> r;
    for (const rttest::Delivery& d : m_got) r.push_back(d.vco + ":" + std::to_string(d.serviceNo));
    return r;
  }
};

TEST_F(DispatchTest, OldestFirstPerVcoAndVcoListOrderAcrossVcosAndServices) {
  AddRecorder(9, 21, "link");
  AddRecorder(1, 4, "main");
  AddRecorder(1, 5, "tray");
  AddRecorder(0, 2, "linker");
  AddRecorder(4, 20, "note");
  AddRecorder(3, 30, "never");  // service 3 is not dispatched
  Send(1, 5, 1);
  Send(9, 21, 2);
  Send(1, 4, 3);
  Send(1, 5, 4);
  Send(4, 20, 5);
  Send(1, 4, 6);
  Send(0, 2, 7);
  Send(3, 30, 8);
  VekorMsgDispatch();
  // Neither posting order nor registration order across services decides here: "link" was
  // registered first and its message posted second, yet it comes last because service 9 follows 0,
  // 1 and 4. Within one VCO the posting order holds, as in main:3 before main:6.
  EXPECT_EQ(Got(), (std::vector<std::string>{"linker:7", "main:3", "main:6", "tray:1", "tray:4", "note:5",
                                             "link:2"}));
  EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 0);
  EXPECT_EQ(g_pVekorServices[3]->QueuedTotal(), 1u);
}

TEST_F(DispatchTest, MessagesPostedInsideVcoProcReachLaterVcosInTheSameCall) {
  AddRecorder(0, 2, "env");
  AddRecorder(1, 8, "before");
  RecordingVco* a = AddRecorder(1, 4, "a");
  AddRecorder(1, 9, "after");
  AddRecorder(9, 21, "link");
  a->onProc = [](TVekorMsgEntry* e) {
    // Message 11 goes back to this same VCO; without this guard it would post the whole set again,
    // and so would each later copy.
    if (e->m_ui32ServiceNo != 1) return;
    Send(1, 4, 11);   // itself
    Send(1, 9, 12);   // a later position
    Send(1, 8, 13);   // an earlier position
    Send(9, 21, 14);  // a later service
    Send(0, 2, 15);   // an earlier service
  };
  Send(1, 4, 1);
  VekorMsgDispatch();
  // Position in the list is registration order, not class number: class 8 was added before class
  // 4, so message 13 has missed its turn, while 11, 12 and 14 are still ahead of the sweep.
  EXPECT_EQ(Got(), (std::vector<std::string>{"a:1", "a:11", "after:12", "link:14"}));
  m_got.clear();
  VekorMsgDispatch();  // the second sweep of the pass
  EXPECT_EQ(Got(), (std::vector<std::string>{"env:15", "before:13"}));
  EXPECT_EQ(Used(1), 0u);
}

TEST_F(DispatchTest, EntriesWithoutAPayloadAreDroppedUnlessTheyHaveNoType) {
  AddRecorder(1, 4, "main");
  // Same null payload in both halves of the test; the package type alone differs, 3 here and
  // 0xFFFF below.
  VekorPostMessage2(1, 4, 0, 0, 1, nullptr, 10, 3);
  VekorMsgDispatch();
  EXPECT_TRUE(m_got.empty());
  EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 0);  // still counted as handled
  VekorPostMessage2(1, 4, 0, 0, 2, nullptr, 0, 0xFFFF);
  VekorMsgDispatch();
  ASSERT_EQ(m_got.size(), 1u);
  EXPECT_EQ(m_got[0].payload, nullptr);
  EXPECT_EQ(m_got[0].packageType, 0xFFFF);
  EXPECT_EQ(g_pVekorServices[1]->QueuedTotal(), 0u);
}

TEST_F(DispatchTest, ThePayloadIsTheVcosOnceVcoProcRan) {
  RecordingVco* keeper = AddRecorder(1, 4, "keeper");
  // With this off the recorder leaves the block allocated, so the test has to free it itself at
  // the end.
  keeper->m_freePayload = false;
  Send(1, 4, 1);
  VekorMsgDispatch();
  ASSERT_EQ(m_got.size(), 1u);
  EXPECT_EQ(Used(1), 1u);  // the dispatch did not free it
  VekorFreeMem(1, m_got[0].payload);
}

TEST_F(DispatchTest, AMessageWhoseVcoProcThrowsIsDroppedOnceWithALogLine) {
  RecordingVco* bad = AddRecorder(1, 4, "bad");
  AddRecorder(1, 5, "next");
  bad->onProc = [](TVekorMsgEntry* e) {
    // One exception derives from std::exception and one is a plain int, to cover both log texts:
    // the first carries what(), the second can give nothing but "unknown".
    if (e->m_ui32ServiceNo == 666) throw std::runtime_error("broken");
    if (e->m_ui32ServiceNo == 667) throw 42;
  };
  Send(1, 4, 1);
  Send(1, 4, 666);
  Send(1, 5, 3);
  Send(1, 4, 667);
  Send(1, 4, 2);
  VekorMsgDispatch();
  // A delivery is recorded before onProc runs, so the throwing messages are listed too. bad:2
  // shows that the rest of the same VCO's queue is still served after a throw.
  EXPECT_EQ(Got(), (std::vector<std::string>{"bad:1", "bad:666", "bad:667", "bad:2", "next:3"}));
  std::string id = VcoId(4, 0, 0).Text();
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{
                "VekorMsgDispatch() error: VcoProc() exception (broken), message dropped: ui16ToServiceID=1, asID=\"" +
                    id + "\", m_ui32ServiceNo=666",
                "VekorMsgDispatch() error: VcoProc() exception (unknown), message dropped: ui16ToServiceID=1, asID=\"" +
                    id + "\", m_ui32ServiceNo=667"}));
  EXPECT_EQ(Used(1), 2u);  // the two blocks stay the throwing VCO's
  m_got.clear();
  VekorMsgDispatch();
  EXPECT_TRUE(m_got.empty());
  EXPECT_EQ(g_pVekorServices[1]->QueuedTotal(), 0u);
}

TEST_F(DispatchTest, AVcoDestroyedByAnEarlierVcoProcGetsNothingMore) {
  RecordingVco* killer = AddRecorder(9, 21, "killer", 1, 10);
  // Removes link 20 of account 1 while the dispatch is walking service 9's list, so entries vanish
  // directly behind the current position.
  killer->onProc = [](TVekorMsgEntry*) { VekorActDestroyLinkPrsnVCOs4OneLink(1, 20); };
  AddRecorder(9, 23, "victim", 1, 20);
  g_pVekorServices[9]->AddVco(25, 1, new RecordingVco("victim2", &m_got), 20);
  g_pVekorServices[9]->NewVcoClass(25);
  AddRecorder(9, 27, "survivor", 1, 30);
  VekorPostMessage2(9, 21, 1, 10, 1, VekorAllocMem(1), 0, 1);
  VekorPostMessage2(9, 23, 1, 20, 2, VekorAllocMem(1), 0, 1);
  VekorPostMessage2(9, 25, 1, 20, 3, VekorAllocMem(1), 0, 1);
  VekorPostMessage2(9, 27, 1, 30, 4, VekorAllocMem(1), 0, 1);
  VekorMsgDispatch();
  // The two VCOs behind the killer went; the survivor moves up and still gets its turn.
  EXPECT_EQ(Got(), (std::vector<std::string>{"killer:1", "survivor:4"}));
  // Messages 2 and 3 were never delivered, so their blocks must have been released along with the
  // destroyed VCOs.
  EXPECT_EQ(Used(1), 0u);
}

TEST_F(DispatchTest, SleepValueGrowsInStepsWhileIdleAndDropsToZeroAfterWork) {
  AddRecorder(1, 4, "main");
  // At load the value is 120 and idle calls keep it.
  VekorMsgDispatch();
  EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 120);
  struct Case {
    int rand;
    std::vector<int> values;  // after each idle call, starting from 0
  } cases[] = {
      {0, {2, 4, 12, 20, 40, 60, 120, 120}},       // r = 0
      {32767, {6, 18, 42, 102, 102}},              // r = 4
      {13108, {4, 14, 36, 58, 118, 118}},          // r = 2
  };
  for (const Case& c : cases) {
    // One handled message brings the value back to 0, so each row starts afresh whatever the
    // previous one reached.
    Send(1, 4, 1);
    VekorMsgDispatch();
    EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 0);
    plat::FixedRandom fixed(&c.rand, 1);
    plat::SetRandomSource(&fixed);
    std::vector<int> got;
    for (size_t i = 0; i < c.values.size(); ++i) {
      VekorMsgDispatch();
      got.push_back(VekorGetSleepMillisec4VekorMsgDispatch());
    }
    // The source is a local of this loop pass, so it is unset before it goes out of scope.
    plat::SetRandomSource(nullptr);
    EXPECT_EQ(got, c.values) << "rand " << c.rand;
  }
}

}  // namespace
