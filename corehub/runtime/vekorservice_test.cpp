/*
 * Checks how services own, find and remove their VCOs, and what becomes of queued messages and
 * their pool blocks when a VCO goes. The fixture's recorders are added to a service, messages are
 * posted to them by identity, and VekorMsgDispatch() hands them over into m_got. Used() tells how
 * many blocks of a pool class are still out, so a deletion must lower it without a dispatch. The
 * first test stands apart: it builds VCO objects directly, under a fixed clock and a chosen core
 * user.
 */
#include "corehub/runtime/vekorservice.h"

#include <gtest/gtest.h>

#include <set>

#include "corehub/runtime/runtime_fixture.h"
#include "platform/clock.h"

namespace {

using rttest::RecordingVco;
using rttest::RuntimeTest;

// Width must be at least the length of s: the subtraction is unsigned and would wrap to a huge
// count. Pad("0", 20) gives the zero and 19 spaces.
std::string Pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

TEST(VcoBases, TakeTheirIdentityAsTheirServiceDoes) {
  zvtest::TempInstall install;
  zvtest::ScopedCoreRecords records{install.install()};
  plat::ManualClock clock(1700000000000LL);
  plat::ScopedClock use(clock);
  // The identity is in place before the VCOs are built and changes to (1, 0) after them, so the 3
  // and 4242 expected below can only come from values taken during construction.
  zv::SetCoreUserIdentity(3, 4242);
  TVekorEnvironmentSrv env(2);
  TVekorWidgetSrv signedIn(10);
  TVekorWidgetSrv given(4, 0, 0);
  TVekorMyPresenceSrv mine(20);
  // This constructor takes the account number before the service class: 99 must end in m_ui64ZVID
  // and 7 in m_ui16SrvCls.
  TVekorLinkPresenceSrv link(21, 99, 7);
  zv::SetCoreUserIdentity(1, 0);
  struct Case {
    const TVekorVcoLogEntry* vco;
    uint16_t classNo, srvCls;
    uint64_t zvid;
  } cases[] = {{&env, 2, 0, 0}, {&signedIn, 10, 3, 4242}, {&given, 4, 0, 0}, {&mine, 20, 3, 4242}, {&link, 21, 7, 99}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.vco->m_ui16VcoClassNo, c.classNo);
    EXPECT_EQ(c.vco->m_ui16SrvCls, c.srvCls) << c.classNo;
    EXPECT_EQ(c.vco->m_ui64ZVID, c.zvid) << c.classNo;
    for (uint8_t b : c.vco->m_abSubID) EXPECT_EQ(b, 0);
  }
  plat::LocalTime lt = plat::ToLocalTime(1700000000);
  // Dates count days, with 1970-01-01 as day 25569, in local time. 1700000000 seconds are
  // 19675.9259 days, giving 45244.9259 at UTC; an offset of 28800 seconds adds a third of a day.
  double expected = 25569.0 + (1700000000.0 + static_cast<double>(lt.utcOffset)) / 86400.0;
  EXPECT_DOUBLE_EQ(given.m_dtDateTime1, expected);
  EXPECT_EQ(given.m_dtDateTime2, 0.0);
  EXPECT_DOUBLE_EQ(given.m_dtDateTime3, expected);
  EXPECT_EQ(env.m_bEnabled, 1);
  EXPECT_EQ(mine.m_dtDateTime4, 0.0);
}

class ServiceTest : public RuntimeTest {};

TEST_F(ServiceTest, RegisteringAClassTwiceLogsOnceAndKeepsOneQueue) {
  TVekorService* widget = g_pVekorServices[1];
  EXPECT_EQ(widget->NewVcoClass(7), 1);
  TVekorMsgLogEntry* q = widget->ClassQueue(7);
  ASSERT_NE(q, nullptr);
  // Registering an existing class still returns 1, so a caller learns of the repeat only from the
  // log. The queue pointer must stay the same, or pointers taken earlier would no longer lead to
  // the class's queue.
  EXPECT_EQ(widget->NewVcoClass(7), 1);
  EXPECT_EQ(widget->ClassQueue(7), q);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"调试期提示：TVekorService::NewVcoClass() 已经存在相同ClassNo的VCO Class = 7"});
}

TEST_F(ServiceTest, ASecondVcoWithTheSameIdentityIsRefused) {
  AddRecorder(1, 4, "main");
  // The class and service class match the first recorder, but account 99 makes this a different
  // identity, so it is accepted at position 1.
  EXPECT_EQ(g_pVekorServices[1]->AddVco(4, 0, new RecordingVco("other", &m_got), 99), 1);
  // A refused VCO stays with its caller, which is why one on the stack can be used here.
  RecordingVco dup("dup", &m_got);
  EXPECT_EQ(g_pVekorServices[1]->AddVco(4, 0, &dup, 0), -1);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"调试期提示：TVekorService::AddVco() 已经存在相同ID的VCO = 4    " +
                                                    Pad("0", 20) + "0  " + std::string(32, '0')});
  // A null VCO is refused as well, even under the free identity 5, and the count stays at the two
  // accepted ones.
  EXPECT_EQ(g_pVekorServices[1]->AddVco(4, 0, nullptr, 5), -1);
  EXPECT_EQ(g_pVekorServices[1]->VcoCount(), 2);
}

// Classes 21, 25 and 20 all begin with the digit 2, so a match on the leading text of the key
// would take them along with class 2. Class 5 has no VCO, and deleting it must change nothing.
TEST_F(ServiceTest, DelVcoByClassNoMatchesTheWholeClassNumber) {
  struct Case {
    uint16_t deleted;
    std::vector<std::string> left;
  } cases[] = {
      {2, {"c21", "c25", "c20"}},
      {21, {"c2", "c25", "c20"}},
      {20, {"c2", "c21", "c25"}},
      {5, {"c2", "c21", "c25", "c20"}},
  };
  for (const Case& c : cases) {
    // Each case starts from newly created services, as the deletion of the case before has already
    // removed a VCO.
    ASSERT_TRUE(VekorCreateServices());
    m_got.clear();
    // The classes are added out of numeric order, so the expected receivers show that delivery
    // follows the order of adding: 20 comes last, not second.
    for (uint16_t cls : {2, 21, 25, 20}) {
      AddRecorder(0, cls, "c" + std::to_string(cls));
      VekorPostMessage2(0, cls, 0, 0, cls, VekorAllocMem(1), 1, 1);
    }
    g_pVekorServices[0]->DelVcoByClassNo(c.deleted);
    EXPECT_EQ(Used(1), c.left.size()) << c.deleted;  // the deleted VCO's block is back
    VekorMsgDispatch();
    EXPECT_EQ(Receivers(), c.left) << c.deleted;
    EXPECT_EQ(Used(1), 0u);
  }
}

TEST_F(ServiceTest, DelVcoByAccountTakesOneContactAndLeavesTheOthersInOrder) {
  std::vector<std::string>& destroyed = m_destroyed;
  const uint64_t contacts[] = {100, 200, 300};
  // Three contacts with seven classes each make 21 VCOs, added contact by contact.
  for (uint64_t z : contacts)
    for (uint16_t cls : {21, 23, 25, 27, 35, 43, 49}) {
      TVekorService* s = g_pVekorServices[9];
      s->NewVcoClass(cls);
      std::string name = std::to_string(z) + "/" + std::to_string(cls);
      auto* v = new RecordingVco(name, &m_got, cls, 5, z);
      v->m_destroyed = &destroyed;
      ASSERT_GE(s->AddVco(cls, 5, v, z), 0);
    }
  // Contacts 200 and 300 register the same classes again, which logs a notice each time. Those
  // lines are dropped here so that the last check sees only what deletion and dispatch log.
  NewLogLines();
  // Two messages for every VCO, posted contact by contact in reverse.
  for (int round = 0; round < 2; ++round)
    for (int k = 2; k >= 0; --k)
      for (uint16_t cls : {21, 23, 25, 27, 35, 43, 49})
        VekorPostMessage2(9, cls, 5, contacts[k], round, VekorAllocMem(0), 0, 0);
  g_pVekorServices[9]->DelVcoByAccount(5, 200);
  // The contact's VCOs are destroyed last added first, so the expected order runs from class 49
  // back to 21.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"200/49", "200/43", "200/35", "200/27", "200/25", "200/23",
                                                 "200/21"}));
  // 42 messages were posted, two for each of 21 VCOs. The deleted contact's 14 blocks are returned
  // at once and 28 stay queued.
  EXPECT_EQ(Used(0), 28u);
  EXPECT_EQ(g_pVekorServices[9]->VcoCount(), 14);
  VekorMsgDispatch();
  ASSERT_EQ(m_got.size(), 28u);
  for (size_t i = 0; i < m_got.size(); ++i) {
    // VCO-list order: contact 100 first, then 300; two messages each in posting order.
    uint64_t z = i < 14 ? 100 : 300;
    EXPECT_EQ(m_got[i].vco.substr(0, 3), std::to_string(z)) << i;
    EXPECT_EQ(m_got[i].serviceNo, i % 2) << i;
  }
  EXPECT_EQ(Used(0), 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

// Runs random adds and deletions against the service and a std::set side by side; the two must
// agree on each add and on the final contents.
TEST_F(ServiceTest, IdentitiesStayFoundThroughManyAddsAndDeletions) {
  TVekorService* link = g_pVekorServices[9];
  std::set<std::pair<uint16_t, uint64_t>> present;
  uint32_t seed = 99;
  // A fixed seed and unsigned arithmetic, which wraps by definition, replay the same steps on each
  // run. Results lie between 0 and 32767.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int step = 0; step < 6000; ++step) {
    uint16_t srvCls = static_cast<uint16_t>(next() % 3);
    uint64_t zvid = next() % 700;
    // Two remainders out of three lead to an add, so the service fills up faster than it is
    // emptied. With 2100 possible identities over 6000 steps, repeated adds and deletions of
    // absent identities occur too.
    if (next() % 3) {
      auto* vco = new TVekorLinkPresenceSrv(21, zvid, srvCls);
      bool added = link->AddVco(21, srvCls, vco, zvid) >= 0;
      // The service did not take the object, so it must be deleted here.
      if (!added) delete vco;
      EXPECT_EQ(added, present.insert({srvCls, zvid}).second);
    } else {
      link->DelVcoByAccount(srvCls, zvid);
      present.erase({srvCls, zvid});
    }
  }
  ASSERT_EQ(link->VcoCount(), static_cast<int>(present.size()));
  // Asks for all 2100 identities, so one that is wrongly still found fails the test as much as one
  // that was lost.
  for (uint16_t c = 0; c < 3; ++c)
    for (uint64_t z = 0; z < 700; ++z) ASSERT_EQ(link->HasVco(21, c, z), present.count({c, z}) == 1) << c << " " << z;
  // Looking up the identity stored at a position must lead back to the VCO at that position, which
  // fails if deletions leave the lookup pointing at old positions.
  for (int i = 0; i < link->VcoCount(); ++i) EXPECT_EQ(link->FindVco(link->IdAt(i)), link->VcoAt(i));
}

// Deleting the VCOs empties the class queues but does not remove them, so the class needs no new
// registration.
TEST_F(ServiceTest, DelAllVcoEmptiesTheServiceButKeepsItsQueues) {
  AddRecorder(1, 4, "main");
  AddRecorder(1, 5, "tray");
  uint8_t own[64] = {};
  VekorPostMessage2(1, 4, 0, 0, 1, VekorAllocMem(4), 250, 4);
  VekorPostMessage2(1, 5, 0, 0, 2, own, 0, 0xFFFF);  // not a pool block: left alone
  g_pVekorServices[1]->DelAllVco();
  EXPECT_EQ(g_pVekorServices[1]->VcoCount(), 0);
  EXPECT_EQ(Used(4), 0u);
  EXPECT_NE(g_pVekorServices[1]->ClassQueue(4), nullptr);
  EXPECT_EQ(g_pVekorServices[1]->ClassQueue(4)->m_ui32Count, 0u);
  NewLogLines();
  // The queue for class 4 still exists, but no VCO has this identity any more. The post is logged
  // with the full key and dropped, and the dispatch below delivers nothing.
  VekorPostMessage2(1, 4, 0, 0, 3, nullptr, 0, 0xFFFF);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"VekorPutMsgQueue() ui16ToServiceID=1, asID=\"4    " + Pad("0", 20) +
                                                    "0  " + std::string(32, '0') + "\", error: (m_pVcoLog) idx < 0"});
  VekorMsgDispatch();
  EXPECT_TRUE(m_got.empty());
  EXPECT_EQ(VekorGetSleepMillisec4VekorMsgDispatch(), 120);
}

// Messages that were never dispatched must give their blocks back when the services are freed. The
// global pointers become null, and a dispatch after that must cope with them.
TEST_F(ServiceTest, FreeingTheServicesReturnsTheBlocksStillQueued) {
  AddRecorder(9, 21, "note", 1, 7);
  VekorPostMessage2(9, 21, 1, 7, 1, VekorAllocMem(5), 400, 5);
  VekorPostMessage2(9, 21, 1, 7, 1, VekorAllocMem(5), 400, 5);
  VekorFreeServices();
  EXPECT_EQ(Used(5), 0u);
  for (TVekorService* s : g_pVekorServices) EXPECT_EQ(s, nullptr);
  VekorMsgDispatch();  // no services: nothing to do
  EXPECT_TRUE(m_got.empty());
}

}  // namespace
