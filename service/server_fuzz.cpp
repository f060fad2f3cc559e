// Fuzz driver of the service stand-in's reader: one client datagram into
// Server::Handle, with two accounts signed in so that the requests of a
// session decrypt and reach their handlers (see tests/support/fuzzing.h for
// the bounded main).
//
// The first input byte chooses: bit 0 clear, the rest is the datagram as it
// arrives; bit 0 set, the rest is a request in its plain form (a byte of
// sub-header size, a byte of body-encryption flag, two bytes of body size,
// then head, sub-header and body from 0, 88 and 212) that is sealed under
// the sender's passphrase here, so that mutations reach past the cipher.
// Bit 1 picks the sender: the first or the second account.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/servicefixture.h"
#include "tests/support/fuzzing.h"

namespace {

using namespace zv::svc;

class Fixture : public ServiceTest {
 public:
  Fixture() {
    for (Client* c : {&alice, &bob}) {
      SignIn(*c);
      Send(*c, Feedback(*c));
    }
    signedIn = std::make_unique<Server>(server);
  }
  void TestBody() override {}

  void Handle(const uint8_t* data, size_t size) {
    if (size == 0) return;
    Client& from = (data[0] & 2) ? bob : alice;
    std::vector<uint8_t> wire;
    if (data[0] & 1) {
      if (size < 5) return;
      size_t sub = data[1] % 2 ? 44 : 36;
      size_t body = std::min<size_t>(PkgLe16(data + 3), 1340);
      size_t plainSize = std::max<size_t>(size - 5, 212 + body);
      ClientRequest r(0, plainSize - 212, sub, body, data[2] & 1);
      std::copy(data + 5, data + size, r.plain.begin());
      wire = Seal(r, from.st.passphrase);
    } else {
      wire.assign(data + 1, data + size);
    }
    Server s(*signedIn);
    lines.clear();
    std::vector<Outgoing> out = s.Handle(kLoopback, from.port, wire.data(), wire.size());
    for (const Outgoing& o : out)
      if (o.bytes.empty()) __builtin_trap();
  }

  // The request in both forms: the plain input and the datagram.
  void Seeds(Client& c, uint32_t code, size_t size, size_t sub, size_t body, bool enc,
             std::vector<std::string>& out, const std::function<void(std::vector<uint8_t>&)>& fill = nullptr,
             bool withAccount = true) {
    ClientRequest r(code, size, sub, body, enc);
    FillHead(r, c.st, ++c.seq, c.id.serviceClass, withAccount ? c.id.number : 0);
    if (fill) fill(r.plain);
    char mode = &c == &bob ? 2 : 0;
    out.push_back(std::string(1, mode) + zvfuzz::Bytes(Seal(r, c.st.passphrase)));
    uint8_t form[4] = {uint8_t(sub == 44), uint8_t(enc), uint8_t(body), uint8_t(body >> 8)};
    out.push_back(std::string(1, char(mode | 1)) + zvfuzz::Bytes(form, 4) + zvfuzz::Bytes(r.plain));
  }

  static uint16_t PkgLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
  using ServiceTest::Feedback;
  using ServiceTest::KeepAlive;
  using ServiceTest::RelayPeers;
  using ServiceTest::SignOut;
  using ServiceTest::Tunnel;

  Client alice = Make(10001, 7001);
  Client bob = Make(10002, 7002);
  std::unique_ptr<Server> signedIn;
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheFixture().Handle(data, size);
  return 0;
}

#ifdef ZV_FUZZ_MAIN

int main(int argc, char** argv) {
  Fixture& f = TheFixture();
  if (::testing::Test::HasFailure()) return 1;
  Client& a = f.alice;
  Client& b = f.bob;
  std::vector<std::string> seeds;
  auto raw = [&](const std::vector<uint8_t>& wire) { seeds.push_back(std::string(1, '\0') + zvfuzz::Bytes(wire)); };
  Client fresh = f.alice;
  uint8_t digest[16];
  DigestOf(0x0A, digest);
  raw(SignInWire(fresh.st, 900, 1, 10001, digest, kFixed));
  raw(f.KeepAlive(a));
  raw(f.Feedback(a));
  raw(f.Tunnel(a, b.id));
  raw(f.RelayPeers(a));
  raw(f.SignOut(a));
  PeerParty from{1, 10001, a.st.session, 0, 0, kLoopback, a.port};
  PeerParty to{1, 10002, b.st.session, 0x11, 0x22, kLoopback, b.port};
  std::vector<uint8_t> chat = RelayedChatWire(640301, 5, from, to, "hello", kFixed);
  raw(chat);
  raw(RelayedKeepAliveWire(6, from, to));
  raw(RelayWrapperWire(a.st, ++a.seq, 1, 1, 10001, chat));
  auto account = [](uint64_t n) { return [n](std::vector<uint8_t>& p) { Put64(p, 216, n); }; };
  f.Seeds(a, 600401, 452, 36, 80, false, seeds, [&](std::vector<uint8_t>& p) {
    Put16(p, 212, 1);
    Put64(p, 216, 10001);
    std::memcpy(p.data() + 282, "20120305", 8);
  });
  f.Seeds(a, 630301, 452, 36, 40, true, seeds, [&](std::vector<uint8_t>& p) {
    Put16(p, 212, 1);
    Put64(p, 216, 10001);
    Put16(p, 240, 1);
    Put64(p, 244, 10002);
  }, false);
  f.Seeds(a, 630601, 252, 44, 36, true, seeds);
  f.Seeds(a, 610101, 800, 44, 356, false, seeds, [](std::vector<uint8_t>& p) { p[212] = 'k'; });
  f.Seeds(b, 620101, 452, 44, 72, true, seeds, account(10001));
  f.Seeds(a, 610501, 800, 36, 344, false, seeds, nullptr, false);
  f.Seeds(a, 610701, 252, 36, 44, false, seeds, nullptr, false);
  f.Seeds(a, 610601, 252, 36, 19, false, seeds, nullptr, false);
  f.Seeds(a, 610204, 1432, 44, 1032, false, seeds);
  zvfuzz::Options o;
  for (uint32_t code : {600101u, 600108u, 600401u, 600501u, 600502u, 610101u, 610204u, 610501u, 610601u, 610701u,
                        620101u, 630301u, 630403u, 630601u, 630701u, 630702u, 640301u, 640103u})
    o.tokens.push_back(zvfuzz::U32Token(code));
  for (Client* c : {&a, &b}) {
    o.tokens.push_back(zvfuzz::U32Token(c->st.session));
    o.tokens.push_back(zvfuzz::U32Token(c->st.deviceWord1));
    o.tokens.push_back(zvfuzz::U32Token(c->st.deviceWord2));
  }
  int rc = zvfuzz::Main(argc, argv, "server_fuzz", seeds, o);
  delete &f;
  return rc;
}

#endif
