/*
 * Drives the UDP receive and send steps through a peer socket on the loopback address and checks
 * what they leave in the rings, the resend table and the block pools. A test places a datagram or
 * a send-ring entry, runs one step by hand and compares the result with a fixed clock and random
 * source where time or chance matters. The last test runs both threads instead, sharing one lock
 * with the test body. Blocks taken out of the receive ring have to be freed by the test, since
 * pool use is counted too.
 */
#include "corehub/protocol/udpthreads.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corehub/protocol/protocol_fixture.h"

namespace {

using prtest::kLoopback;
using prtest::Pkg;
using prtest::ProtocolTest;

class ReceiveStepTest : public ProtocolTest {
 protected:
  // Takes what the step put into the ring (the block stays to be freed).
  bool Taken(THelRecvEntry& e) { return m_hello->GetUdpRecvQueue(e) == 1; }
};

// The size class follows the wire code and not the datagram's length: 640301 arrives with 252
// bytes but is put in class 1, whose block holds 452.
TEST_F(ReceiveStepTest, DatagramFromAnotherSocketLandsInTheRingWithItsSizeClass) {
  // A long datagram first, so that the shorter one could meet its bytes.
  Pkg first(640303, 1432);
  // Filling starts at 48 so that the wire code in bytes 44 to 47 stays intact.
  first.Fill(48, 1432 - 48, 0xAA);
  SendFromPeer(first);
  Receive();
  THelRecvEntry e;
  ASSERT_TRUE(Taken(e));
  EXPECT_EQ(e.ui16SizeClass, 3);
  CVcoHello::FreeRecvPackage(e, e.ui16SizeClass);

  Pkg chat(640301, 252);
  chat.Fill(100, 152, 0x5C);
  // The clock runs in milliseconds and tmRecv holds whole seconds, so the trailing 123 must vanish
  // from the value checked below.
  m_clock.Set(1800000000123LL);
  SendFromPeer(chat);
  Receive();
  ASSERT_TRUE(Taken(e));
  EXPECT_EQ(e.ui32WireCode, 640301u);
  EXPECT_EQ(e.ui16SizeClass, 1);
  EXPECT_EQ(e.ui32PeerIP, kLoopback);
  EXPECT_EQ(e.ui16PeerPort, m_peerPort);
  EXPECT_EQ(e.tmRecv, 1800000000u);
  EXPECT_EQ(e.ui32WireLen, 252u);
  ASSERT_TRUE(g_pPools[15]->Owns(e.pPackage));
  EXPECT_EQ(std::memcmp(e.pPackage, chat.bytes.data(), 252), 0);
  // The rest of the 452-byte block is zero, not a leftover of the first.
  for (size_t i = 252; i < 452; ++i) EXPECT_EQ(e.pPackage[i], 0) << i;
  CVcoHello::FreeRecvPackage(e, e.ui16SizeClass);
  EXPECT_EQ(g_nUdpRecvInterval.load(), 0);
}

TEST_F(ReceiveStepTest, DropsShortUnknownOversizedAndSignInGatedDatagrams) {
  // With the flag at 0 the codes 600103 and 630705 are refused, while 600102 is still taken.
  zv::SetServerSignInFlag(0);
  struct Case {
    const char* what;
    uint32_t code;
    size_t size;
    bool taken;
  } cases[] = {
      {"251 bytes", 640301, 251, false},
      {"252 bytes", 640301, 252, true},
      {"unknown code", 640999, 452, false},
      {"a request code", 630301, 452, false},
      {"larger than any package", 640303, 1500, false},
      {"sign-in reply before sign-in", 600102, 452, true},
      {"account reply before sign-in", 600103, 452, false},
      {"relay delivery before sign-in", 630705, 252, false},
  };
  // A taken entry is freed within its own turn, so the next Taken can only see the datagram of its
  // own case.
  for (const Case& c : cases) {
    SendFromPeer(Pkg(c.code, c.size));
    Receive();
    THelRecvEntry e;
    EXPECT_EQ(Taken(e), c.taken) << c.what;
    if (c.taken) CVcoHello::FreeRecvPackage(e, e.ui16SizeClass);
  }
  // The same code and size that were dropped above now pass, which proves that the flag alone made
  // the difference.
  zv::SetServerSignInFlag(1);
  SendFromPeer(Pkg(600103, 452));
  Receive();
  THelRecvEntry e;
  ASSERT_TRUE(Taken(e));
  CVcoHello::FreeRecvPackage(e, e.ui16SizeClass);
  // Pools 14 to 17 hold the wire blocks of classes 0 to 3; a count of zero shows that dropped
  // datagrams left no block behind.
  for (int pool = 14; pool <= 17; ++pool) EXPECT_EQ(Used(pool), 0u) << pool;
}

TEST_F(ReceiveStepTest, IntervalsClimbWhileIdleAndDropToZeroOnTraffic) {
  const int values[] = {32767};  // r just below 1: the largest steps
  plat::FixedRandom r(values, 1);
  plat::SetRandomSource(&r);
  std::vector<int32_t> seen;
  for (int i = 0; i < 2; ++i) {
    Receive();
    seen.push_back(g_nUdpRecvInterval.load());
  }
  SendFromPeer(Pkg(640101));
  Receive();
  seen.push_back(g_nUdpRecvInterval.load());
  for (int i = 0; i < 6; ++i) {
    Receive();
    seen.push_back(g_nUdpRecvInterval.load());
  }
  // Two idle steps keep 150, the datagram sets 0, and six idle steps climb by 5, 5, 29, 59 and 59
  // and then stop, because 157 is already past the range that still grows.
  EXPECT_EQ(seen, (std::vector<int32_t>{150, 150, 0, 5, 10, 39, 98, 157, 157}));
  THelRecvEntry e;
  ASSERT_TRUE(Taken(e));
  CVcoHello::FreeRecvPackage(e, 0);

  // The send interval: 300 stays; from 0 by 5, 40 and 100 plus up to 9.
  std::vector<int32_t> send;
  // The inputs sit on both sides of each boundary: up to 10 the largest step is 14, up to 60 it is
  // 49, up to 200 it is 109, and 201 stays as it is.
  for (int32_t v : {0, 5, 14, 10, 60, 61, 200, 201}) send.push_back(ZvNextSendInterval(v, 32767));
  EXPECT_EQ(send, (std::vector<int32_t>{14, 19, 63, 24, 109, 170, 309, 201}));
  // A random value of 0 gives the smallest steps: 0 grows by 1, 30 by 20 and 31 by 50, so the
  // boundary lies between 30 and 31.
  EXPECT_EQ(ZvNextRecvInterval(0, 0), 1);
  EXPECT_EQ(ZvNextRecvInterval(30, 0), 50);
  EXPECT_EQ(ZvNextRecvInterval(31, 0), 81);
}

// Queue hands both blocks to the ring, and from then on the send step frees them or moves the
// plain one into a resend entry. The returned copy still points at the same blocks, so a test may
// change the plain package until the step runs.
class SendStepTest : public ProtocolTest {
 protected:
  // Puts an encapsulated package into the send ring, as the dispatch does.
  THelSendEntry Queue(uint32_t code, uint16_t cls, uint16_t sendCount, uint16_t port = 0) {
    THelSendEntry e{};
    e.ui32WireCode = code;
    e.ui16SizeClass = cls;
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = port ? port : m_peerPort;
    e.pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(cls)]->Alloc());
    uint8_t* plain = e.pPackagePlain;
    // The words at 36 and 48 go into the resend key together with the destination. The word at 52
    // is not set here, and Resend looks it up as 0.
    PkgPutU32(plain, 36, 0x36363636);
    PkgPutU32(plain, 44, code);
    PkgPutU32(plain, 48, 0x48484848);
    PkgPutU16(plain, 84, sendCount);
    e.pPackageWire = static_cast<uint8_t*>(g_pPools[WirePool(cls)]->Alloc());
    // The first 88 bytes cover the head up to and including the send count at 84, so the peer can
    // read the wire code from what arrives.
    std::memcpy(e.pPackageWire, plain, 88);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns an entry.
    EXPECT_EQ(m_hello->PutUdpSendQueue(e), 1);
    return e;
  }
  static void Key(uint32_t ip, uint16_t port, uint32_t w36, uint32_t w48, uint32_t w52, uint8_t* key) {
    ZvMakeResendKey(ip, port, w36, w48, w52, key);
  }
  CHelVcoRedoUdpPkgNode* Resend(uint16_t port, uint32_t w36 = 0x36363636, uint32_t w48 = 0x48484848) {
    uint8_t key[c_ui32ResendKeyLen];
    Key(kLoopback, port, w36, w48, 0, key);
    return g_phtRedoUdpPkg->Lookup(key);
  }
};

TEST_F(SendStepTest, SentPackageWaitsInTheResendTableUnderItsKey) {
  const int values[] = {16384};  // r = 0.5: 3 r + 0.5 = 2
  plat::FixedRandom r(values, 1);
  plat::SetRandomSource(&r);
  m_clock.Set(1800000000000LL);
  Queue(640301, 1, 0);
  m_hello->UdpSendThread();
  std::vector<uint8_t> got = Take(m_peer);
  ASSERT_EQ(got.size(), 452u);
  EXPECT_EQ(PkgU32(got.data(), 44), 640301u);
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  CHelVcoRedoUdpPkgNode* node = Resend(m_peerPort);
  ASSERT_NE(node, nullptr);
  THelSendEntry* se = node->pSendEntry;
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->ui32WireCode, 640301u);
  // Only the plain package is kept for a resend; the wire form is gone once the datagram has left.
  EXPECT_EQ(se->pPackageWire, nullptr);
  ASSERT_NE(se->pPackagePlain, nullptr);
  // The due time is the clock's 1800000000 seconds plus the 2 worked out above.
  EXPECT_EQ(se->tmDue, 1800000002u);
  EXPECT_EQ(Used(15), 0u);  // the wire block went after the send
  EXPECT_EQ(Used(19), 1u);  // the plain block is the resend entry's
  EXPECT_EQ(g_nUdpSendInterval.load(), 0);
}

// The counts lie around the limits: 600101 still gets an entry at 21 but not at 22, and 640301 at
// 22 but not at 23. Codes listed with count 0 and no entry are those that are never resent. For
// the wrapper 630702 the carried code decides, so count 22 passes with 640302 inside and fails
// with 640401.
TEST_F(SendStepTest, SendCountLimitsAndNeverResentCodes) {
  struct Case {
    uint32_t code;
    uint16_t sendCount;
    bool resend;
    uint32_t inner = 0;  // the package a server-relay wrapper carries
  } cases[] = {
      {600101, 22, false}, {600101, 21, true}, {640101, 22, true}, {640101, 24, false},
      {640301, 22, true},  {640301, 23, false}, {640105, 23, false}, {600401, 23, true},
      {640201, 0, false},  {630403, 0, false}, {600502, 0, false}, {630401, 0, false},
      // A wrapped chat's last send waits for the timeout that tells it.
      {630702, 22, true, 640302}, {630702, 23, false, 640302}, {630702, 22, false, 640401},
  };
  uint16_t port = 20000;
  for (const Case& c : cases) {
    ++port;  // one destination per case: each has its own key
    THelSendEntry e = Queue(c.code, 1, c.sendCount, port);
    // The wrapped package begins at byte 212 of the plain one and has its own wire code at offset
    // 44, so the code lies at 256. Writing after Queue works because the ring entry shares this
    // block.
    if (c.inner) PkgPutU32(e.pPackagePlain, 212 + 44, c.inner);
    m_hello->UdpSendThread();
    EXPECT_EQ(Resend(port) != nullptr, c.resend) << c.code << " count " << c.sendCount;
  }
  uint32_t resends = 0;
  for (const Case& c : cases) resends += c.resend;
  // Five cases expect an entry, and each entry holds one plain block of class 1; the plain blocks
  // of the other cases must have gone back to pool 19.
  EXPECT_EQ(Used(19), resends);
  EXPECT_EQ(Used(15), 0u);
}

TEST_F(SendStepTest, EntryWithoutSizeClassGoesOutAsTwoHundredFiftyTwoBytes) {
  THelSendEntry e{};
  e.ui32WireCode = 640201;
  // Without a class the step falls back to 252 bytes and returns the block to pool 14, as for
  // class 0. The plain pointer stays null, which suits a code that gets no resend entry.
  e.ui16SizeClass = c_ui16NoSizeClass;
  e.ui32PeerIP = kLoopback;
  e.ui16PeerPort = m_peerPort;
  e.pPackageWire = static_cast<uint8_t*>(g_pPools[14]->Alloc());
  ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
  m_hello->UdpSendThread();
  EXPECT_EQ(Take(m_peer).size(), 252u);
  EXPECT_EQ(Used(14), 0u);
}

// One send leaves two entries: the wrapper's own, keyed by the relay's address, and a second under
// code 640601, keyed by the contact's address and the first three words of the wrapped package.
TEST_F(SendStepTest, RelayWrapperAlsoLeavesAResendEntryForItsWrappedPackage) {
  THelSendEntry e{};
  e.ui32WireCode = 640501;
  e.ui16SizeClass = 0;
  e.ui32PeerIP = kLoopback;
  e.ui16PeerPort = m_peerPort;
  e.ui32PlainBodySize = 162;
  e.ui32WireLen = 250;
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[18]->Alloc());
  uint8_t* plain = e.pPackagePlain;
  // The running byte pattern makes a shifted or shortened copy of the 252 wrapped bytes show up in
  // the comparison below.
  for (size_t i = 212; i < 464; ++i) plain[i] = static_cast<uint8_t>(i);
  PkgPutU32(plain, 212, 0xAAAA0001);  // wrapped head 0..
  PkgPutU32(plain, 216, 0xAAAA0002);
  PkgPutU32(plain, 220, 0xAAAA0003);
  PkgPutU32(plain, 224, 0xD0D0D0D0);
  PkgPutU32(plain, 228, 0x0A000005);  // the contact behind the relay
  PkgPutU16(plain, 232, 7777);
  PkgPutU32(plain, 36, 0x36363636);
  PkgPutU32(plain, 48, 0x48484848);
  e.pPackageWire = static_cast<uint8_t*>(g_pPools[14]->Alloc());
  ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
  m_clock.Set(1800000000000LL);
  m_hello->UdpSendThread();
  uint8_t key[c_ui32ResendKeyLen];
  // Address and port come from bytes 228 and 232 of the plain package and the three words from
  // 212, 216 and 220, not from the ring entry.
  ZvMakeResendKey(0x0A000005, 7777, 0xAAAA0001, 0xAAAA0002, 0xAAAA0003, key);
  CHelVcoRedoUdpPkgNode* relay = g_phtRedoUdpPkg->Lookup(key);
  ASSERT_NE(relay, nullptr);
  THelSendEntry* se = relay->pSendEntry;
  EXPECT_EQ(se->ui32WireCode, 640601u);
  EXPECT_EQ(se->ui16SizeClass, 0);
  EXPECT_EQ(se->ui32DeviceWord1, 0xD0D0D0D0u);
  EXPECT_EQ(se->ui32PeerIP, 0x0A000005u);
  EXPECT_EQ(se->ui16PeerPort, 7777);
  EXPECT_EQ(se->ui32PlainBodySize, 162u);
  EXPECT_EQ(se->ui32WireLen, 250u);
  EXPECT_EQ(se->bDirect, 0u);
  // The delay is random, so only its range of 3 to 6 seconds can be checked.
  EXPECT_GE(se->tmDue, 1800000003u);
  EXPECT_LE(se->tmDue, 1800000006u);
  EXPECT_EQ(std::memcmp(se->pPackagePlain + 212, plain + 212, 252), 0);
  EXPECT_NE(Resend(m_peerPort), nullptr);
  // The same wrapped package sent again adds no second relay entry.
  THelSendEntry again = e;
  // Both pointers copied from e were given away with the first send, so the second entry needs
  // blocks of its own. The first plain block can still be read, since the wrapper's resend entry
  // holds it.
  again.pPackagePlain = static_cast<uint8_t*>(g_pPools[18]->Alloc());
  std::memcpy(again.pPackagePlain, plain, 464);
  // A new word at 48 gives this wrapper a key of its own, while the unchanged wrapped head yields
  // the relay key already in the table. That makes two wrapper entries and one relay entry, three
  // in all.
  PkgPutU32(again.pPackagePlain, 48, 0x48484849);
  again.pPackageWire = static_cast<uint8_t*>(g_pPools[14]->Alloc());
  ASSERT_EQ(m_hello->PutUdpSendQueue(again), 1);
  m_hello->UdpSendThread();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 3u);
  EXPECT_EQ(Used(18), 3u);
}

// Lets each bind go through and fails sends to one chosen port with the given errno value; 0 means
// no failure.
class Faults : public plat::UdpFaults {
 public:
  int OnBind(uint16_t) override { return 0; }
  int OnSend(uint32_t, uint16_t port, size_t) override { return port == failPort ? error : 0; }
  uint16_t failPort = 0;
  int error = 0;
};

TEST_F(SendStepTest, PermanentSendFailureDropsTheDatagramAndTransientOneWaits) {
  Faults faults;
  plat::SetUdpFaults(&faults);
  faults.failPort = 30001;
  faults.error = EAGAIN;
  Queue(640301, 1, 0, 30001);
  Queue(640301, 1, 0, m_peerPort);
  m_hello->UdpSendThread();
  // After EAGAIN the package keeps its place at the front, and the one behind it does not overtake
  // it, so both remain queued.
  EXPECT_EQ(m_hello->m_ui32SendCount, 2u);
  EXPECT_TRUE(Take(m_peer).empty());
  faults.error = EINVAL;
  // EINVAL will not pass by waiting, so the step removes the package; the next one goes out only
  // with the following step.
  m_hello->UdpSendThread();
  EXPECT_EQ(m_hello->m_ui32SendCount, 1u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"CVcoHello::UdpSendThread() error: sendto() failure 22, wire code 640301 dropped"});
  // The dropped package still waits for its answer like a lost one.
  EXPECT_NE(Resend(30001), nullptr);
  m_hello->UdpSendThread();
  EXPECT_EQ(Take(m_peer).size(), 452u);
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  // The hook is taken out so that the next refusal comes from the real sendto.
  plat::SetUdpFaults(nullptr);
  // A refusal of the kernel itself: destination port 0.
  THelSendEntry zero{};
  zero.ui32WireCode = 640201;
  zero.ui32PeerIP = kLoopback;
  zero.ui16PeerPort = 0;
  zero.pPackageWire = static_cast<uint8_t*>(g_pPools[14]->Alloc());
  ASSERT_EQ(m_hello->PutUdpSendQueue(zero), 1);
  Queue(640201, 0, 0, m_peerPort);
  m_hello->UdpSendThread();
  EXPECT_EQ(m_hello->m_ui32SendCount, 1u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"CVcoHello::UdpSendThread() error: sendto() failure 22, wire code 640201 dropped"});
  m_hello->UdpSendThread();
  EXPECT_EQ(Take(m_peer).size(), 252u);
  // Wire blocks of dropped and of sent packages alike must be back in their pools.
  EXPECT_EQ(Used(14), 0u);
  EXPECT_EQ(Used(15), 0u);
}

// The threads themselves, on a clock that moves by itself.
TEST_F(ProtocolTest, ThreadsMoveDatagramsBetweenSocketAndRingsUnderTheLock) {
  plat::ManualClock fast(1800000000000LL, true);
  plat::ScopedClock clock(fast);
  plat::CriticalSection lock;
  {
    // The threads live in an inner block and the lock outside it, so the lock outlives them and
    // the ring is read afterwards with both threads destroyed.
    CUdpReceiveThread receiver(&lock);
    CUdpSendThread sender(&lock);
    // The starting intervals can only be checked before Start, because a running thread changes
    // them.
    EXPECT_EQ(g_nUdpRecvInterval.load(), 150);
    EXPECT_EQ(g_nUdpSendInterval.load(), 300);
    ASSERT_TRUE(receiver.Start());
    ASSERT_TRUE(sender.Start());
    SendFromPeer(Pkg(640101));
    // Queue a datagram for the sender under the lock, as the pass would.
    lock.Enter();
    THelSendEntry e{};
    e.ui32WireCode = 640201;
    e.ui16SizeClass = 0;
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = m_peerPort;
    e.pPackageWire = static_cast<uint8_t*>(g_pPools[14]->Alloc());
    ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
    lock.Leave();
    bool received = false, sent = false;
    std::vector<uint8_t> got;
    // However slow the machine, the threads get there; the deadline only
    // ends a test that has already failed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(received && sent) && std::chrono::steady_clock::now() < deadline) {
      // The ring counters change under this lock, so they are read under it as well. It is
      // released on each turn, otherwise the threads' TryEnter could not succeed.
      lock.Enter();
      received = m_hello->m_ui32RecvCount == 1;
      sent = m_hello->m_ui32SendCount == 0;
      lock.Leave();
      std::this_thread::yield();
    }
    EXPECT_TRUE(received);
    EXPECT_TRUE(sent);
    while (got.empty() && std::chrono::steady_clock::now() < deadline) got = Take(m_peer);
    EXPECT_EQ(got.size(), 252u);
  }
  THelRecvEntry r;
  ASSERT_EQ(m_hello->GetUdpRecvQueue(r), 1);
  EXPECT_EQ(r.ui32WireCode, 640101u);
  CVcoHello::FreeRecvPackage(r, r.ui16SizeClass);
}

}  // namespace
