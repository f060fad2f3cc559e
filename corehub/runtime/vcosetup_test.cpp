/*
 * Checks which queues and VCOs the set-up exports leave in the services, and what the destroy
 * exports take away. The fixture runs the system set-up and registers the account and contact
 * queues, so a test adds only the account or contact VCOs it needs. Results are read back from the
 * services themselves, from the log lines, from recorded deliveries and from the number of payload
 * blocks still in use. The last test runs without the fixture, because it needs the services to be
 * gone.
 */
#include "corehub/runtime/vcosetup.h"

#include <gtest/gtest.h>

#include "corehub/runtime/runtime_fixture.h"

namespace {

using rttest::RecordingVco;
using rttest::RuntimeTest;

// Keeps the service's own order, so comparisons also check the order in which the VCOs were added.
std::vector<uint16_t> Classes(uint16_t service) {
  std::vector<uint16_t> r;
  TVekorService* s = g_pVekorServices[service];
  for (int i = 0; i < s->VcoCount(); ++i) r.push_back(s->IdAt(i).ui16ClassNo);
  return r;
}

// Probes the class numbers 0 to 199, so a queue registered by mistake in that range shows up too.
std::vector<uint16_t> Queues(uint16_t service) {
  std::vector<uint16_t> r;
  for (uint16_t c = 0; c < 200; ++c)
    if (g_pVekorServices[service]->ClassQueue(c)) r.push_back(c);
  return r;
}

// Steps by two, so first and last must both be even or both odd: Range(20, 56) gives the 19
// own-presence classes.
std::vector<uint16_t> Range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> r;
  for (uint16_t c = first; c <= last; c += 2) r.push_back(c);
  return r;
}

class SetupTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_TRUE(VekorSysInitialEnvVCOs());
    ASSERT_TRUE(VekorSysInitialWidgetVCOs());
    ASSERT_TRUE(VekorActInitialWidgetVcoClass());
    ASSERT_TRUE(VekorActInitialMyPrsnVcoClass());
    ASSERT_TRUE(VekorActInitialLinkPrsnVcoClass());
  }
  void TearDown() override {
    // The makers are process-wide and would otherwise still be in force in the next test.
    for (uint16_t c = 0; c < c_ui16VekorVcoClassLimit; ++c) VekorSetVcoFactory(c, nullptr);
    RuntimeTest::TearDown();
    EXPECT_EQ(g_pVcoHello, nullptr);
  }
  // A recording VCO for every class made from now on, named class@account.
  static TVekorVcoLogEntry* Recorder(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
    // The name leaves out the service class, so accounts (1, 10) and (1000, 10) both read 21@10; a
    // test that uses both must tell them apart by something else in the message.
    return new RecordingVco(std::to_string(classNo) + "@" + std::to_string(zvid), s_got, classNo, srvCls, zvid);
  }
  void RecordClasses(std::initializer_list<uint16_t> classes) {
    // A maker is a plain function pointer and cannot capture the fixture, so the recorder reaches
    // this test's list through a static pointer.
    s_got = &m_got;
    for (uint16_t c : classes) VekorSetVcoFactory(c, &SetupTest::Recorder);
  }
  static std::vector<rttest::Delivery>* s_got;
};
std::vector<rttest::Delivery>* SetupTest::s_got = nullptr;

TEST_F(SetupTest, StartUpRegistersTheClassTableAndMakesTheSystemVcos) {
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_EQ(Classes(0), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(Classes(1), (std::vector<uint16_t>{4, 6, 5, 8, 9}));
  for (uint16_t s : {0, 1})
    for (int i = 0; i < g_pVekorServices[s]->VcoCount(); ++i) {
      EXPECT_EQ(g_pVekorServices[s]->IdAt(i).ui16SrvCls, 0);
      EXPECT_EQ(g_pVekorServices[s]->IdAt(i).ui64ZVID, 0u);
    }
  ASSERT_NE(g_pVcoHello, nullptr);
  // Class 1 is first in the environment table, so its VCO has index 0.
  EXPECT_EQ(g_pVcoHello, g_pVekorServices[0]->VcoAt(0));
  EXPECT_NE(dynamic_cast<TVekorEnvironmentSrv*>(g_pVcoHello), nullptr);
  EXPECT_NE(dynamic_cast<TVekorWidgetSrv*>(g_pVekorServices[1]->VcoAt(0)), nullptr);

  EXPECT_EQ(Queues(0), (std::vector<uint16_t>{1, 2, 3}));
  // Class 17 is missing on purpose. The classes from 7 on that have no system VCO got their queues
  // from VekorActInitialWidgetVcoClass and have no instance yet.
  EXPECT_EQ(Queues(1), (std::vector<uint16_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19}));
  EXPECT_EQ(Queues(4), Range(20, 56));
  EXPECT_EQ(Queues(9), Range(21, 57));
  for (uint16_t s : {2, 3, 5, 6, 7, 8, 10, 11, 12}) {
    EXPECT_TRUE(Queues(s).empty()) << s;
    EXPECT_EQ(g_pVekorServices[s]->VcoCount(), 0) << s;
  }
}

TEST_F(SetupTest, RunningTheSystemSetUpAgainKeepsTheFirstVcosAndTheHello) {
  TVekorVcoLogEntry* hello = g_pVcoHello;
  ASSERT_TRUE(VekorSysInitialEnvVCOs());
  EXPECT_EQ(g_pVcoHello, hello);
  EXPECT_EQ(Classes(0), (std::vector<uint16_t>{1, 2, 3}));
  std::vector<std::string> lines = NewLogLines();
  // Two lines for each of the three classes, first the known queue, then the refused VCO.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "调试期提示：TVekorService::NewVcoClass() 已经存在相同ClassNo的VCO Class = 1");
  EXPECT_EQ(lines[1], "调试期提示：TVekorService::AddVco() 已经存在相同ID的VCO = " + VcoId(1, 0, 0).Text());
  VekorSysDestroyEnvVCOs();
  EXPECT_EQ(g_pVcoHello, nullptr);
  EXPECT_EQ(g_pVekorServices[0]->VcoCount(), 0);
}

TEST_F(SetupTest, PerAccountWidgetVcosBelongToTheSignedInAccount) {
  zv::SetCoreUserIdentity(2, 555);
  ASSERT_TRUE(VekorActInitialWidgetVCOs());
  EXPECT_TRUE(NewLogLines().empty());
  ASSERT_TRUE(VekorActInitialWidgetVCOs());
  // This export registers no queues, so a second run logs only the ten refused VCOs.
  EXPECT_EQ(NewLogLines().size(), 10u);  // one duplicate line per class
  EXPECT_EQ(Classes(1), (std::vector<uint16_t>{4, 6, 5, 8, 9, 7, 10, 11, 12, 16, 13, 14, 15, 18, 19}));
  // Indexes 0 to 4 are the system VCOs and 5 to 14 the account's. VcoId takes the account number
  // before the service class.
  for (int i = 5; i < 15; ++i) EXPECT_EQ(g_pVekorServices[1]->IdAt(i), VcoId(Classes(1)[i], 555, 2));
  VekorActDestroyWidgetVCOs();
  EXPECT_EQ(Classes(1), (std::vector<uint16_t>{4, 6, 5, 8, 9}));

  ASSERT_TRUE(VekorActInitialMyPrsnVCOs());
  EXPECT_EQ(Classes(4), (std::vector<uint16_t>(std::begin(c_aui16MyPrsnVcos), std::end(c_aui16MyPrsnVcos))));
  EXPECT_EQ(g_pVekorServices[4]->IdAt(6), VcoId(48, 555, 2));
  VekorActDestroyMyPrsnVCOs();
  EXPECT_EQ(g_pVekorServices[4]->VcoCount(), 0);
}

TEST_F(SetupTest, ContactPresenceVcosAreAddedWhereMissingAndDestroyedPerContact) {
  RecordClasses({21, 23, 25, 27, 35, 43, 49});
  TVekorService* link = g_pVekorServices[9];
  // One VCO is there beforehand, so the first call has to add the other six without logging a
  // duplicate.
  link->AddVco(21, 1, Recorder(21, 1, 10), 10);
  ASSERT_TRUE(VekorAddLinkPrsnVCOs(1, 10));
  EXPECT_EQ(Classes(9), (std::vector<uint16_t>{21, 23, 25, 27, 35, 43, 49}));
  ASSERT_TRUE(VekorAddLinkPrsnVCOs(1, 10));
  ASSERT_TRUE(VekorAddLinkPrsnVCOs(1, 20));
  ASSERT_TRUE(VekorAddLinkPrsnVCOs(1000, 10));  // another account with the same number
  // Seven classes for each of the accounts (1, 10), (1, 20) and (1000, 10).
  EXPECT_EQ(link->VcoCount(), 21);
  EXPECT_TRUE(NewLogLines().empty());

  // The fifth argument, 1 to 3, marks the account a message is meant for, since the recorded names
  // do not tell (1, 10) from (1000, 10).
  for (uint16_t c : {21, 49}) {
    VekorPostMessage2(9, c, 1, 10, 1, VekorAllocMem(1), 0, 1);
    VekorPostMessage2(9, c, 1, 20, 2, VekorAllocMem(1), 0, 1);
    VekorPostMessage2(9, c, 1000, 10, 3, VekorAllocMem(1), 0, 1);
  }
  // Runs while the messages are still queued: the two for (1, 10) must not be delivered, yet their
  // payload blocks must be freed.
  VekorActDestroyLinkPrsnVCOs4OneLink(1, 10);
  EXPECT_EQ(link->VcoCount(), 14);
  EXPECT_FALSE(link->HasVco(21, 1, 10));
  EXPECT_TRUE(link->HasVco(21, 1000, 10));
  VekorMsgDispatch();
  std::vector<std::string> got;
  for (const rttest::Delivery& d : m_got) got.push_back(d.vco + ":" + std::to_string(d.serviceNo));
  // The order is not that of posting: classes 21 and 49 take turns, one message each, so both
  // messages marked 2 come before those marked 3.
  EXPECT_EQ(got, (std::vector<std::string>{"21@20:2", "49@20:2", "21@10:3", "49@10:3"}));
  EXPECT_EQ(Used(1), 0u);

  // Never dispatched, so the destroy export itself has to drop the message and free its block.
  VekorPostMessage2(9, 23, 1, 20, 4, VekorAllocMem(1), 0, 1);
  VekorActDestroyLinkPrsnVCOs();
  EXPECT_EQ(link->VcoCount(), 0);
  EXPECT_EQ(link->QueuedTotal(), 0u);
  EXPECT_EQ(Used(1), 0u);
  EXPECT_EQ(Queues(9), Range(21, 57));
}

TEST_F(SetupTest, AVcoThatCannotBeMadeEndsTheExportWithFalse) {
  // Class 27 is fourth in the contact table, so 21, 23 and 25 are made before the failure and
  // stay.
  VekorSetVcoFactory(27, [](uint16_t, uint16_t, uint64_t) -> TVekorVcoLogEntry* { return nullptr; });
  EXPECT_FALSE(VekorAddLinkPrsnVCOs(1, 10));
  EXPECT_EQ(Classes(9), (std::vector<uint16_t>{21, 23, 25}));
  VekorSetVcoFactory(27, nullptr);
  EXPECT_TRUE(VekorAddLinkPrsnVCOs(1, 10));
  EXPECT_EQ(Classes(9).size(), 7u);
}

TEST_F(SetupTest, StandInVcosFreeWhatTheyReceive) {
  zv::SetCoreUserIdentity(1, 77);
  ASSERT_TRUE(VekorActInitialWidgetVCOs());
  ASSERT_TRUE(VekorActInitialMyPrsnVCOs());
  ASSERT_TRUE(VekorAddLinkPrsnVCOs(1, 88));
  // The hello VCO (class 1) is no stand-in: it keeps what it gets for the
  // protocol engine.
  for (uint16_t c : c_aui16EnvVcoClasses)
    if (c != 1) VekorPostMessage2(0, c, 0, 0, 1, VekorAllocMem(7), 1350, 7);
  for (uint16_t c : c_aui16SysWidgetVcoClasses) VekorPostMessage2(1, c, 0, 0, 1, VekorAllocMem(0), 8, 0);
  // Posted without an account, unlike the contact messages below, which name theirs.
  for (uint16_t c : c_aui16ActWidgetVcoClasses) VekorPostMessage1(1, c, 1, VekorAllocMem(2), 100, 2);
  for (uint16_t c : c_aui16MyPrsnVcos) VekorPostMessage1(4, c, 1, VekorAllocMem(5), 400, 5);
  for (uint16_t c : c_aui16LinkPrsnVcos) VekorPostMessage2(9, c, 1, 88, 1, VekorAllocMem(6), 700, 6);
  EXPECT_TRUE(NewLogLines().empty());
  VekorMsgDispatch();
  for (int p = 0; p <= 7; ++p) EXPECT_EQ(Used(p), 0u) << p;
  EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 0);
}

TEST(SetupWithoutServices, InitialExportsFailAndDestroyExportsDoNothing) {
  // Leaves no service to look up, so the exports must give up before they make or delete a VCO.
  VekorFreeServices();
  EXPECT_FALSE(VekorSysInitialEnvVCOs());
  EXPECT_FALSE(VekorSysInitialWidgetVCOs());
  EXPECT_FALSE(VekorActInitialWidgetVcoClass());
  EXPECT_FALSE(VekorActInitialMyPrsnVcoClass());
  EXPECT_FALSE(VekorActInitialLinkPrsnVcoClass());
  EXPECT_FALSE(VekorActInitialWidgetVCOs());
  EXPECT_FALSE(VekorActInitialMyPrsnVCOs());
  EXPECT_FALSE(VekorAddLinkPrsnVCOs(1, 1));
  // These return nothing to check; the test passes if the calls simply come back.
  VekorSysDestroyEnvVCOs();
  VekorSysDestroyWidgetVCOs();
  VekorActDestroyWidgetVCOs();
  VekorActDestroyMyPrsnVCOs();
  VekorActDestroyLinkPrsnVCOs();
  VekorActDestroyLinkPrsnVCOs4OneLink(1, 1);
}

}  // namespace
