// The relay, share and SNS families on loopback: clients on their own UDP
// sockets, the service's loop in a thread of this test.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/udp.h"
#include "service/loop.h"
#include "service/servicefixture.h"

namespace zv::svc {
namespace {

// Drives the relay, share and relationship handling over real loopback sockets. The fixture runs
// the service's loop on its own thread, while the clients, each with a socket and session state of
// its own, are worked from the test's thread. A client has to sign in first: the reply brings the
// session, the device words and the passphrase that its later requests are built from. A counter
// per client numbers what it sends, and the tests look for that number in the answers to it.
class LoopClient {
 public:
  LoopClient(uint64_t number, uint16_t servicePort) : m_service(servicePort) {
    id = {1, number};
    EXPECT_TRUE(m_socket.Open() && m_socket.SetNonBlocking() && m_socket.Bind(0, kLoopback));
    st.localPort = m_socket.LocalPort();
  }

  void SignIn() {
    uint8_t digest[16];
    // The digest follows from the number: 10001 starts from 0x0A, 10002 from 0x0B, 10004 from
    // 0x0D.
    DigestOf(uint8_t(id.number - 10001 + 0x0A), digest);
    st.session = uint32_t(-95000 - int(id.number % 100));
    // No session passphrase exists yet, so the sign-in and its reply both go under the fixed one.
    SendWire(SignInWire(st, ++seq, id.serviceClass, id.number, digest, kFixed));
    ServerReply r = OpenReply(Wait(600102), 36, 152, true, kFixed);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.plain[308], 1);
    // The number sent so far was the client's own choice, -95001 for 10001; from here on the one
    // given by the server counts.
    st.session = Get32(r.plain, 36);
    st.deviceWord1 = Get32(r.plain, 348);
    st.deviceWord2 = Get32(r.plain, 352);
    st.passphrase = DerivedPassphrase(Get32(r.plain, 324), Get32(r.plain, 328));
  }

  void Request(uint32_t code, size_t wire, size_t sub, size_t body, bool enc,
               const std::function<void(std::vector<uint8_t>&)>& fill) {
    ClientRequest r(code, wire, sub, body, enc);
    FillHead(r, st, ++seq, id.serviceClass, id.number);
    // Runs after the head is written and before sealing, so a test sets its body fields in plain
    // bytes by their offsets.
    if (fill) fill(r.plain);
    SendWire(Seal(r, st.passphrase));
  }

  void SendWire(const std::vector<uint8_t>& w) {
    ASSERT_EQ(m_socket.SendTo(kLoopback, m_service, w.data(), w.size()), int(w.size()));
  }

  // The next datagram with the wire code; others on the way are passed over.
  std::vector<uint8_t> Wait(uint32_t code) {
    std::vector<uint8_t> buf(2048);
    uint32_t start = plat::TickCount();
    // The unsigned difference stays right when the tick count wraps past zero during the wait.
    while (plat::TickCount() - start < 5000) {
      plat::Datagram d = m_socket.ReceiveFrom(buf.data(), buf.size());
      if (d.length < 0) {
        plat::SleepMs(2);
        continue;
      }
      // The code fills bytes 44 to 47, hence at least 48. A datagram with another code is gone for
      // good, so a test must wait for codes in the order they arrive.
      if (d.length >= 48 && Get32(buf, 44) == code) return {buf.begin(), buf.begin() + d.length};
    }
    ADD_FAILURE() << "no " << code;
    return {};
  }

  PeerParty Party() const {
    return {id.serviceClass, id.number, st.session, st.deviceWord1, st.deviceWord2, kLoopback, st.localPort};
  }

  AccountId id;
  ClientState st;
  uint32_t seq = 0;

 private:
  uint16_t m_service;
  plat::UdpSocket m_socket;
};

// The order of the members matters: the mutex and lines come before the server and loop that
// report into them, and the server before the loop that refers to it. The thread starts in the
// constructor's body, when all members exist, and is joined in the destructor before any of them
// goes away.
class LoopFamilies : public ::testing::Test {
 protected:
  LoopFamilies()
      : server(Table(), [this](const std::string& l) { Keep(l); }),
        loop(server, [this](const std::string& l) { Keep(l); }) {
    std::string error;
    EXPECT_TRUE(loop.Open(0, error)) << error;
    thread = std::thread([this] { loop.Run([this] { return !stop.load(); }); });
  }
  ~LoopFamilies() override {
    stop = true;
    thread.join();
  }
  static AccountTable Table() {
    AccountTable t;
    std::string error;
    EXPECT_TRUE(t.Parse(kAccounts, error)) << error;
    return t;
  }
  void Keep(const std::string& l) {
    std::lock_guard<std::mutex> g(mutex);
    lines.push_back(l);
  }

  zvtest::TempInstall install;
  std::mutex mutex;
  std::vector<std::string> lines;
  Server server;
  ServiceLoop loop;
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST_F(LoopFamilies, AChatTravelsThroughTheServerRelay) {
  LoopClient a(10001, loop.Port()), b(10002, loop.Port());
  a.SignIn();
  b.SignIn();
  // The chat is sealed for b under the fixed passphrase, then wrapped for the server under a's
  // session.
  std::vector<uint8_t> chat = RelayedChatWire(640302, 11, a.Party(), b.Party(), "through the relay", kFixed);
  a.SendWire(RelayWrapperWire(a.st, ++a.seq, 2, 1, 10001, chat));
  std::vector<uint8_t> d = b.Wait(630707);
  ASSERT_EQ(d.size(), 800u);
  EXPECT_EQ(Get32(d, 36), b.st.session);
  std::vector<uint8_t> sub, body;
  // The chat begins at 60 in the relayed package. Its sub-head is at 88 with the length at 86; the
  // first two bytes of the decrypted sub-head give the length of the body at 212.
  ASSERT_TRUE(Decrypt(d.data() + 60 + 88, Get16(d, 60 + 86), kFixed, sub));
  ASSERT_TRUE(Decrypt(d.data() + 60 + 212, Get16(sub, 0), kFixed, body));
  ASSERT_EQ(body.size(), 228u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()) + 8), "through the relay");
  ServerReply r = OpenReply(a.Wait(630710), 36, 16, false, a.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), a.seq);
}

TEST_F(LoopFamilies, APublishedFileIsFoundForADownload) {
  LoopClient a(10001, loop.Port()), b(10002, loop.Port());
  a.SignIn();
  b.SignIn();
  a.Request(610101, 800, 44, 356, false, [](std::vector<uint8_t>& p) { std::memset(p.data() + 212, 'k', 32); });
  ServerReply r = OpenReply(a.Wait(610102), 36, 40, false, a.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), a.seq);
  // The same 32 bytes as in the publishing request, here at 224 instead of 212, are what the
  // search matches on. The reply then names the publisher's number and UDP port.
  b.Request(610501, 800, 36, 344, false, [](std::vector<uint8_t>& p) { std::memset(p.data() + 224, 'k', 32); });
  r = OpenReply(b.Wait(610503), 24, 184, true, kFixed);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), b.seq);
  EXPECT_EQ(Get16(r.plain, 216), 1);
  EXPECT_EQ(Get64(r.plain, 252), 10001u);
  EXPECT_EQ(Get16(r.plain, 264), a.st.localPort);
}

// Each step is seen from both sides: 620102 answers c and 620105 tells d that 10003 asks; 620403
// then answers d and 620404 tells c that 10004 agreed.
TEST_F(LoopFamilies, ARelationshipIsAskedForAndAgreed) {
  LoopClient c(10003, loop.Port()), d(10004, loop.Port());
  c.SignIn();
  d.SignIn();
  c.Request(620101, 452, 44, 72, true, [](std::vector<uint8_t>& p) {
    Put16(p, 212, 1);
    Put64(p, 216, 10004);
    std::memcpy(p.data() + 224, "hi", 2);
  });
  ServerReply r = OpenReply(c.Wait(620102), 36, 68, false, c.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), c.seq);
  r = OpenReply(d.Wait(620105), 36, 68, false, d.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get64(r.plain, 216), 10003u);
  d.Request(620401, 452, 44, 12, true, [](std::vector<uint8_t>& p) {
    Put16(p, 212, 1);
    Put64(p, 216, 10003);
  });
  r = OpenReply(d.Wait(620403), 36, 68, false, d.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), d.seq);
  r = OpenReply(c.Wait(620404), 36, 64, false, c.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get64(r.plain, 268), 10004u);
}

}  // namespace
}  // namespace zv::svc
