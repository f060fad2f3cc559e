/*
 * Sends datagrams between sockets on the loopback address and checks lengths, truncation, error
 * values and waiting, along with the address helpers of netinfo. Most binds use port 0, so the
 * system picks free ports and the tests do not depend on fixed ones. Failures of bind and send
 * that are hard to provoke come from a local fault object, and the last test puts a manual clock
 * in place of the real one.
 */
#include "platform/udp.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/netinfo.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// Tries up to ms times and sleeps 1 ms after each miss. The socket must be non-blocking, or the
// first receive could wait without end. An empty datagram ends the loop too, because only a
// negative length counts as nothing.
plat::Datagram ReceiveWithin(plat::UdpSocket& s, void* buf, size_t cap, int ms) {
  plat::Datagram d;
  for (int i = 0; i < ms && d.length < 0; ++i) {
    d = s.ReceiveFrom(buf, cap);
    if (d.length < 0) plat::SleepMs(1);
  }
  return d;
}

TEST(Udp, DatagramLongerThanBufferIsReportedTruncated) {
  plat::UdpSocket rx, tx;
  ASSERT_TRUE(rx.Open() && rx.SetNonBlocking() && rx.Bind(0, kLoopback));
  ASSERT_TRUE(tx.Open() && tx.Bind(0, kLoopback));
  struct Case {
    size_t sent;
    bool truncated;
  } cases[] = {{252, false}, {1432, false}, {1433, true}, {4000, true}};
  // The buffer holds 1432 bytes, so the cases lie on both sides of its edge: 1432 just fits and
  // 1433 is one byte too long. The length must equal what was sent even when the copy was cut.
  for (const Case& c : cases) {
    std::vector<unsigned char> out(c.sent, 0xAB), in(1432);
    ASSERT_EQ(tx.SendTo(kLoopback, rx.LocalPort(), out.data(), out.size()), static_cast<int>(c.sent));
    plat::Datagram d = ReceiveWithin(rx, in.data(), in.size(), 2000);
    EXPECT_EQ(d.length, static_cast<int>(c.sent));
    EXPECT_EQ(d.truncated, c.truncated);
    EXPECT_EQ(d.ip, kLoopback);
    EXPECT_EQ(d.port, tx.LocalPort());
  }
}

TEST(Udp, EmptyNonBlockingSocketReportsNothing) {
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open() && s.SetNonBlocking() && s.Bind(0, kLoopback));
  char buf[16];
  EXPECT_EQ(s.ReceiveFrom(buf, sizeof buf).length, -1);
  // With nothing queued the receive leaves EAGAIN, which is among the errors that may pass.
  EXPECT_FALSE(plat::IsPermanentSendError(s.LastError()));
}

TEST(Udp, InjectedBindAndSendFailures) {
  struct Faults : plat::UdpFaults {
    int OnBind(uint16_t port) override { return port == 7011 ? EADDRINUSE : 0; }
    int OnSend(uint32_t, uint16_t port, size_t) override { return port == 9 ? EACCES : 0; }
  } faults;
  plat::SetUdpFaults(&faults);
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open());
  EXPECT_FALSE(s.Bind(7011));
  EXPECT_EQ(s.LastError(), EADDRINUSE);
  // A refused bind leaves the socket unbound, so the same socket can be bound again here.
  EXPECT_TRUE(s.Bind(0, kLoopback));
  char b[4] = {};
  EXPECT_EQ(s.SendTo(kLoopback, 9, b, 4), -1);
  EXPECT_TRUE(plat::IsPermanentSendError(s.LastError()));
  // The global pointer refers to a local object and must not outlive it.
  plat::SetUdpFaults(nullptr);
}

TEST(Udp, SendToPortZeroFailsPermanently) {
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open() && s.Bind(0, kLoopback));
  char b[4] = {};
  EXPECT_EQ(s.SendTo(kLoopback, 0, b, 4), -1);
  EXPECT_TRUE(plat::IsPermanentSendError(s.LastError()));
}

TEST(NetInfo, OwnAddressIsNotLoopbackWhenTheMachineHasAnInterface) {
  uint32_t own = plat::OwnIpv4();
  EXPECT_NE(own, 0u);
  if (plat::AdapterAddress()) {
    EXPECT_NE(own >> 24, 127u);
  }
  EXPECT_EQ(plat::ResolveIpv4("127.0.0.1"), kLoopback);
  // The first number of the address goes to the highest byte: 10, 1, 2, 3 become 0A, 01, 02, 03.
  EXPECT_EQ(plat::ResolveIpv4("10.1.2.3"), 0x0A010203u);
  EXPECT_FALSE(plat::ResolveIpv4("").has_value());
  EXPECT_EQ(plat::Ipv4Text(0xC0A80001u), "192.168.0.1");
}

TEST(NetInfo, AdapterAddressIsReadOnceAndKeepsItsValue) {
  std::optional<std::array<uint8_t, 6>> first = plat::AdapterAddress();
  uint64_t reads = plat::AdapterAddressReads();
  EXPECT_GE(reads, 1u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(plat::AdapterAddress(), first);
  // Only a change of the machine's links or addresses reads it again.
  EXPECT_LE(plat::AdapterAddressReads(), reads + 1);
}

}  // namespace

namespace {

TEST(Udp, WaitReadableEndsWhenADatagramWaitsAndFollowsATestClock) {
  plat::UdpSocket rx, tx;
  ASSERT_TRUE(rx.Open() && rx.SetNonBlocking() && rx.Bind(0, kLoopback));
  ASSERT_TRUE(tx.Open() && tx.Bind(0, kLoopback));
  EXPECT_TRUE(rx.SetReceiveBuffer(1 << 20));
  EXPECT_FALSE(rx.WaitReadable(0));
  char b[8] = {};
  ASSERT_EQ(tx.SendTo(kLoopback, rx.LocalPort(), b, sizeof b), 8);
  // Loopback delivers before sendto returns; a long wait ends at once.
  EXPECT_TRUE(rx.WaitReadable(60000));
  // Under a test clock the wait takes that clock's time.
  plat::ManualClock clock(1000, true);
  plat::ScopedClock scoped(clock);
  EXPECT_TRUE(rx.WaitReadable(250));
  // From 1000 the clock must reach 1250: the whole 250 ms pass although a datagram was already
  // waiting.
  EXPECT_EQ(clock.NowMs(), 1250);
  // Waiting leaves the datagram in the queue, so both waits above saw the same one. It has to be
  // taken out before the next wait can find nothing.
  rx.ReceiveFrom(b, sizeof b);
  EXPECT_FALSE(rx.WaitReadable(10));
}

}  // namespace
