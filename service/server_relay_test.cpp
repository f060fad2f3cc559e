// The server relay end to end inside the server: wrappers from signed-in
// clients, deliveries to their addressees, results to the senders.
#include <gtest/gtest.h>

#include "service/servicefixture.h"
#include "tests/support/datagrams.h"

namespace zv::svc {
namespace {

// Runs wrappers through a whole Server and checks what comes back for both sides. A test signs
// clients in, wraps a carried package with Wrap, hands the bytes to Send and sorts the returned
// datagrams by receiving client and code with To. ExpectResult then checks the sender's answer,
// while the tests compare the delivery from wire byte 60 on. The tests share each Client's seq:
// Wrap raises it and ExpectResult compares it with the answered number, so a result has to be
// checked before the same client wraps again.
class RelayTest : public ServiceTest {
 protected:
  static PeerParty Party(const Client& c) {
    return {c.id.serviceClass, c.id.number, c.st.session, c.st.deviceWord1, c.st.deviceWord2, kLoopback, c.port};
  }
  // Raises seq before building, so afterwards from.seq is the number of this wrapper. Sending the
  // returned bytes again makes a repeat; calling Wrap again makes a new wrapper that the server
  // passes on afresh.
  std::vector<uint8_t> Wrap(Client& from, int cls, const std::vector<uint8_t>& carried) {
    return RelayWrapperWire(from.st, ++from.seq, cls, from.id.serviceClass, from.id.number, carried);
  }
  // Reads from.seq without raising it, so the carried package has a number of its own, apart from
  // the wrapper's. It is sealed under kFixed, not under a session's passphrase, and the server
  // passes it on without opening that seal.
  std::vector<uint8_t> Chat(Client& from, const Client& to, uint32_t code, const std::string& text) {
    return RelayedChatWire(code, 900 + from.seq, Party(from), Party(to), text, kFixed);
  }
  // The result a sender gets: its code, and the answered sequence number and
  // the addressee from its plain body.
  void ExpectResult(const std::vector<Outgoing>& out, const Client& c, uint32_t code, const Client& addressee) {
    std::vector<const Outgoing*> r = To(out, c, code);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(r.size(), 1u) << code;
    ASSERT_EQ(r[0]->bytes.size(), 252u);
    EXPECT_EQ(Get32(r[0]->bytes, 36), c.st.session);
    // The head is read straight from the wire, but sub-header and body must be opened with the
    // passphrase of the sender's own session, under which Relay seals its results.
    ServerReply p = OpenReply(r[0]->bytes, 36, 16, false, c.st.passphrase);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Get64(p.plain, 88 + 20), c.id.number);
    // The body starts at 212: the answered number, then the addressee's class at 216 and number at
    // 220. A resend leaves seq alone, so this also holds for the answer to a repeat.
    EXPECT_EQ(Get32(p.plain, 212), c.seq);
    EXPECT_EQ(Get16(p.plain, 216), addressee.id.serviceClass);
    EXPECT_EQ(Get64(p.plain, 220), addressee.id.number);
  }
};

TEST_F(RelayTest, ChatsOfEverySizeReachTheContactAsTheyWereWrapped) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  // bodyLimit bounds the sealed length the sub-header gives; body is the exact length after
  // decryption.
  struct Case {
    uint32_t chat;
    int cls;
    size_t bodyLimit, body;
  } cases[] = {{640301, 1, 112, 48}, {640302, 2, 292, 228}, {640303, 3, 1096, 1032}};
  for (const Case& k : cases) {
    std::string text = "text of " + std::to_string(k.chat);
    std::vector<uint8_t> carried = Chat(a, b, k.chat, text);
    std::vector<Outgoing> out = Send(a, Wrap(a, k.cls, carried));
    // One wrapper yields two datagrams in the same vector, the delivery to b and the result to a.
    ASSERT_EQ(out.size(), 2u) << k.chat;
    ExpectResult(out, a, 630710, b);
    std::vector<const Outgoing*> d = To(out, b, 630705 + k.cls);
    ASSERT_EQ(d.size(), 1u) << k.chat;
    const std::vector<uint8_t>& w = d[0]->bytes;
    // Indexed by carrier: 1 gives 452 bytes, 2 gives 800 and 3 gives 1432.
    ASSERT_EQ(w.size(), std::vector<size_t>({252, 452, 800, 1432})[k.cls]);
    EXPECT_EQ(Get32(w, 36), b.st.session);
    EXPECT_EQ(Get16(w, 58), 0);
    // Wire 60 on: the carrier's k bytes as the sender wrapped them.
    std::vector<uint8_t> inner(w.begin() + 60, w.begin() + 60 + kCapacity[k.cls]);
    // Relay copies the carrier's full capacity whatever the length of the package, so the expected
    // bytes are padded with zeros to that capacity.
    std::vector<uint8_t> sent(kCapacity[k.cls], 0);
    std::copy(carried.begin(), carried.begin() + std::min(carried.size(), sent.size()), sent.begin());
    EXPECT_EQ(inner, sent) << k.chat;
    // The receiver opens it with the fixed passphrase, as a peer package.
    std::vector<uint8_t> sub, body;
    // The sub-header has to be opened first: its first two bytes hold the sealed length of the
    // body, without which the body at 212 cannot be decrypted.
    ASSERT_TRUE(Decrypt(inner.data() + 88, Get16(inner, 86), kFixed, sub));
    ASSERT_EQ(sub.size(), 60u);
    size_t len = Get16(sub, 0);
    ASSERT_LE(len, k.bodyLimit);
    ASSERT_TRUE(Decrypt(inner.data() + 212, len, kFixed, body));
    ASSERT_EQ(body.size(), k.body);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()) + 8, text.size()), text);
  }
  EXPECT_TRUE(Said("630702 server relay 1:10001 to 1:10002 (640301): passed on"));
}

TEST_F(RelayTest, AKeepAliveTravelsInTheSmallestCarrier) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  std::vector<uint8_t> ka = RelayedKeepAliveWire(77, Party(a), Party(b));
  std::vector<Outgoing> out = Send(a, Wrap(a, 0, ka));
  ExpectResult(out, a, 630710, b);
  std::vector<const Outgoing*> d = To(out, b, 630705);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(std::equal(ka.begin(), ka.end(), d[0]->bytes.begin() + 60));
  EXPECT_EQ(d[0]->bytes[60 + 160], 0);
  EXPECT_EQ(d[0]->bytes[60 + 161], 0);
}

// A repeat is answered as passed on before; its delivery goes again until
// the addressee's client acknowledges one (630403 of the delivery's
// sequence number), then no more.
TEST_F(RelayTest, ARepeatIsDeliveredAgainUntilTheAddresseeAcknowledgesIt) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  // Kept for the resend: Relay knows a repeat by the wrapper's sequence number, so the same bytes
  // must go out again.
  std::vector<uint8_t> w = Wrap(a, 1, Chat(a, b, 640301, "once"));
  std::vector<Outgoing> passed = Send(a, w);
  std::vector<const Outgoing*> first = To(passed, b, 630706);
  ASSERT_EQ(first.size(), 1u);
  // The head travels in plain form, so the count can be changed in place without sealing the
  // wrapper again.
  Put16(w, 84, 1);  // the resend: the same sequence, the send count raised
  std::vector<Outgoing> out = Send(a, w);
  ASSERT_EQ(out.size(), 2u);
  ExpectResult(out, a, 630711, b);
  std::vector<const Outgoing*> again = To(out, b, 630706);
  ASSERT_EQ(again.size(), 1u);
  // Only the bytes from 60 on can be equal, because Relay gives each repeated delivery a new head
  // with a new sequence number.
  EXPECT_TRUE(std::equal(again[0]->bytes.begin() + 60, again[0]->bytes.end(), first[0]->bytes.begin() + 60));
  EXPECT_TRUE(Said("a repeat, passed on again"));

  std::vector<uint8_t> ack(252, 0);
  Put16(ack, 32, 252);
  Put32(ack, 36, b.st.session);
  Put32(ack, 44, 630403);
  Put32(ack, 48, ++b.seq);
  Put16(ack, 56, b.st.deviceValue);
  Put32(ack, 60, b.st.deviceWord1);
  Put32(ack, 64, b.st.deviceWord2);
  Put16(ack, 86, 12);
  Put16(ack, 88, 8);
  // The body follows the 12-byte sub-header, at 88 + 12 = 100. It has to quote the second
  // delivery: the repeat replaced the number the server keeps, so quoting the first would match
  // nothing in RelayTaken.
  Put32(ack, 100, Get32(again[0]->bytes, 48));
  Send(b, ack);
  Put16(w, 84, 2);
  out = Send(a, w);
  // Only the answer to a is left; the wrapper is now marked as taken and nothing goes to b.
  ASSERT_EQ(out.size(), 1u);
  ExpectResult(out, a, 630711, b);
  EXPECT_TRUE(Said("a repeat, passed on before"));
}

// A plain 630403 of the client whose session it quotes.
std::vector<uint8_t> AckWire(const Client& c, uint32_t sequence, uint32_t acknowledged) {
  using namespace zvtest;
  // Session number and device words are the client's real ones, so an acknowledgement sent from
  // elsewhere differs from a genuine one in its source address alone.
  return Build({
      U16("head: package size", 32, 252),
      U32("head: session number", 36, c.st.session),
      U32("head: wire code", 44, 630403),
      U32("head: sequence number", 48, sequence),
      U16("head: device value", 56, c.st.deviceValue),
      U32("head: device word 1", 60, c.st.deviceWord1),
      U32("head: device word 2", 64, c.st.deviceWord2),
      U16("head: sub-header length", 86, 12),
      U16("body length", 88, 8),
      U32("acknowledged sequence number", 100, acknowledged),
  });
}

// The acknowledgement is plain: anyone who knows the addressee's session
// number can quote it. From any address but the addressee's own it leaves
// the delivery going again; the addressee's own ends it.
TEST_F(RelayTest, OnlyTheAddresseesOwnAcknowledgementEndsTheDeliveries) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  std::vector<uint8_t> w = Wrap(a, 1, Chat(a, b, 640301, "once"));
  std::vector<Outgoing> passed = Send(a, w);
  std::vector<const Outgoing*> first = To(passed, b, 630706);
  ASSERT_EQ(first.size(), 1u);
  uint32_t delivery = Get32(first[0]->bytes, 48);  // each delivery its own number
  uint16_t sends = 0;
  // Each entry changes one half of b's address, so port and host are shown to count separately.
  const struct {
    const char* from;
    uint32_t ip;
    uint16_t port;
  } forgers[] = {
      {"another port of the addressee's host", kLoopback, uint16_t(b.port + 1)},
      {"the addressee's port on another host", kLoopback + 1, b.port},
  };
  for (const auto& f : forgers) {
    SCOPED_TRACE(f.from);
    // Calls Handle directly because Send would use the client's own address. The answer is
    // ignored; the resend below shows whether the acknowledgement had an effect.
    server.Handle(f.ip, f.port, AckWire(b, ++b.seq, delivery).data(), 252);
    Put16(w, 84, ++sends);  // the sender's resend
    std::vector<Outgoing> out = Send(a, w);
    ExpectResult(out, a, 630711, b);
    std::vector<const Outgoing*> again = To(out, b, 630706);
    ASSERT_EQ(again.size(), 1u);
    // The resend was delivered under a new number. The next acknowledgement must quote that one,
    // or it would fail for being stale and prove nothing about the address.
    delivery = Get32(again[0]->bytes, 48);
  }
  Send(b, AckWire(b, ++b.seq, delivery));
  Put16(w, 84, ++sends);
  std::vector<Outgoing> out = Send(a, w);
  ExpectResult(out, a, 630711, b);
  EXPECT_TRUE(To(out, b, 630706).empty());
}

TEST_F(RelayTest, AnUnreachableAddresseeGivesTheFailureResult) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  SignIn(c);
  // Bob is not signed in; carol is, but does not list alice.
  for (const Client* to : {&b, &c}) {
    std::vector<Outgoing> out = Send(a, Wrap(a, 1, Chat(a, *to, 640301, "anyone?")));
    // Only the sender hears of it; c gets nothing although it is signed in.
    ASSERT_EQ(out.size(), 1u);
    // The failure names the addressee asked for even when, as with b, that account has no session.
    ExpectResult(out, a, 630709, *to);
  }
  EXPECT_TRUE(Said("630702 server relay 1:10001 to 1:10003 (640301): not reachable"));
  // Dave lists alice; alice does not list dave: the listing of the addressee decides.
  Client d = Make(10004, 41004);
  SignIn(d);
  std::vector<Outgoing> out = Send(a, Wrap(a, 1, Chat(a, d, 640301, "hi dave")));
  ExpectResult(out, a, 630710, d);
  EXPECT_EQ(To(out, d, 630706).size(), 1u);
}

TEST_F(RelayTest, RefusedWrappersGetNoAnswer) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  Client other = a;
  other.port = 41009;
  // build is a function so that each wrapper is made when its turn comes, with the seq of that
  // moment. from decides the address it is sent from, and line is a part of the expected log line.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> build;
    const Client* from;
    const char* line;
  } cases[] = {
      {"long chat in a 452-byte wrapper", [&] { return Wrap(a, 1, Chat(a, b, 640303, "big")); }, &a,
       "exceeds its carrier's"},
      {"middle chat in a 252-byte wrapper", [&] { return Wrap(a, 0, Chat(a, b, 640302, "mid")); }, &a,
       "exceeds its carrier's"},
      {"another sender at 22-31",
       [&] {
         // Only the carried package is forged; the wrapper stays a's own, so the refusal comes
         // from comparing the carried sender with the session's account.
         PeerParty forged = Party(a);
         forged.number = 10004;
         return Wrap(a, 1, RelayedChatWire(640301, 1, forged, Party(b), "me?", kFixed));
       },
       &a, "names another sender"},
      {"from another port", [&] { return Wrap(a, 1, Chat(a, b, 640301, "x")); }, &other, "not the address"},
      {"other device words",
       [&] {
         // Works on a copy, so the wrapper differs in this one value and a.seq is not raised.
         Client x = a;
         x.st.deviceWord2 ^= 4;
         return Wrap(x, 1, Chat(a, b, 640301, "x"));
       },
       &a, "device words differ"},
      {"no session",
       [&] {
         Client x = a;
         x.st.session ^= 0x100;
         return Wrap(x, 1, Chat(a, b, 640301, "x"));
       },
       &a, "no session"},
      {"cut short", [&] { auto w = Wrap(a, 3, Chat(a, b, 640303, "x")); w.resize(600); return w; }, &a,
       "carried package out of bounds"},
  };
  for (const Case& k : cases) {
    // Two cases expect the same text, so lines left from the case before could hide a missing one.
    lines.clear();
    std::vector<uint8_t> w = k.build();
    EXPECT_TRUE(Send(*k.from, w).empty()) << k.name;
    EXPECT_TRUE(Said(k.line)) << k.name;
  }
}

}  // namespace
}  // namespace zv::svc
