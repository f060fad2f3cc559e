// The stand-in's answers, request by request, with client packages built by
// hand and the replies opened as a client opens them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/clock.h"
#include "platform/files.h"
#include "common/settings.h"
#include "service/servicefixture.h"

namespace zv::svc {
namespace {

using namespace zvsvctest;

// The sign-in reply is the one package a client must open before it has a session passphrase, so
// it is sealed with the fixed one. The test checks that the reply alone gives the client what the
// server has stored: session number, device word, and the two words from which both sides derive
// the same passphrase. Sending the request again must change nothing.
TEST_F(ServiceTest, SignInReplyUnderTheFixedPassphrase) {
  Client a = Make(10001, 41001);
  // The temporary number wraps to 0xFFFE7961 as an unsigned value, just above the bound that
  // assigned session numbers must stay below.
  uint32_t fresh = uint32_t(-100000 + 1);
  std::vector<Outgoing> out = SignInRaw(a);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ip, kLoopback);
  EXPECT_EQ(out[0].port, 41001);
  const std::vector<uint8_t>& w = out[0].bytes;
  ASSERT_EQ(w.size(), 452u);
  EXPECT_EQ(Get16(w, 32), 452);
  EXPECT_EQ(Get32(w, 44), 600102u);
  uint32_t session = Get32(w, 36);
  EXPECT_NE(session, 0u);
  // 0xFFFE7960 is -100000 unsigned. An assigned number below it cannot be mistaken for a temporary
  // one.
  EXPECT_LT(session, 0xFFFE7960u);
  EXPECT_EQ(Get32(w, 52), fresh);  // the request's temporary number finds its resend entry
  // A passphrase off by one must fail, which shows that the success below depends on the right
  // one.
  EXPECT_FALSE(OpenReply(w, 36, 152, true, kFixed + 1).ok);
  ServerReply r = OpenReply(w, 36, 152, true, kFixed);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get16(r.plain, 88 + 16), 1);
  EXPECT_EQ(Get64(r.plain, 88 + 20), 10001u);
  EXPECT_EQ(Get32(r.plain, 212), a.seq);
  // Result 0 goes with the accepted flag 1 in the next line; a refusal has a nonzero result and
  // flag 0.
  EXPECT_EQ(Get16(r.plain, 306), 0);
  EXPECT_EQ(r.plain[308], 1);
  // The address and port are those the server saw the request come from, returned to the client.
  EXPECT_EQ(Get32(r.plain, 356), kLoopback);
  EXPECT_EQ(Get16(r.plain, 360), 41001);
  EXPECT_FALSE(std::all_of(r.plain.begin() + 332, r.plain.begin() + 348, [](uint8_t b) { return b == 0; }));
  const Session* s = server.SessionOf(a.id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->number, session);
  // The passphrase itself is not compared with a field of the reply but derived from the words at
  // 324 and 328.
  EXPECT_EQ(s->passphrase, DerivedPassphrase(Get32(r.plain, 324), Get32(r.plain, 328)));
  EXPECT_EQ(s->deviceWord1, Get32(r.plain, 348));
  EXPECT_EQ(s->localIp, a.st.localIp);
  EXPECT_TRUE(Said("600101 sign-in 1:10001 from 127.0.0.1:41001: accepted (alice, session "));

  // The same request again (its reply lost) gets the same session.
  a.seq--;
  out = SignInRaw(a);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Get32(out[0].bytes, 36), session);
  // The repeat must not have opened a second session beside the first.
  EXPECT_EQ(server.SignedIn(), 1u);
}

// A wrong digest and an unknown account must look the same from outside: same result, same flag,
// same empty fields. Otherwise the reply would tell which accounts exist.
TEST_F(ServiceTest, SignInRefusedAlikeForWrongDigestAndUnknownAccount) {
  Client wrong = Make(10002, 41002);
  Client unknown = Make(99999, 41003);
  for (Client* c : {&wrong, &unknown}) {
    // Bob sends a wrong digest, the unknown account an unspoiled one, so each request has just one
    // reason to be refused.
    std::vector<Outgoing> out = SignInRaw(*c, c == &unknown);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Get32(out[0].bytes, 36), c->st.session);  // nothing assigned
    ServerReply r = OpenReply(out[0].bytes, 36, 152, true, kFixed);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Get16(r.plain, 306), kSignInRefused);
    EXPECT_EQ(r.plain[308], 0);
    // The bytes from 312 to 363, which hold the passphrase words, device word and address in an
    // accepted reply, must all be zero.
    EXPECT_TRUE(std::all_of(r.plain.begin() + 312, r.plain.begin() + 364, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(server.SessionOf(c->id), nullptr);
  }
  EXPECT_TRUE(Said("600101 sign-in 1:10002 from 127.0.0.1:41002: refused (result 1)"));
  EXPECT_TRUE(Said("600101 sign-in 1:99999 from 127.0.0.1:41003: refused (result 1)"));
  // Under another passphrase, or without a temporary number, nothing is answered.
  Client a = Make(10001, 41001);
  EXPECT_TRUE(SignInRaw(a, true, kFixed ^ 0x100).empty());
  // 5 is not in the temporary range, so the request is dropped although its digest and passphrase
  // are right.
  a.st.session = 5;
  uint8_t digest[16];
  DigestOf(0x0A, digest);
  EXPECT_TRUE(Send(a, SignInWire(a.st, 1, 1, 10001, digest, kFixed)).empty());
  EXPECT_TRUE(Said("sign-in without a temporary session number"));
}

// After sign-in, requests and replies use the session's passphrase. Each case below spoils one
// thing in an otherwise good keep-alive and must get no answer, only a line with its own reason.
TEST_F(ServiceTest, KeepAliveFlowsUnderTheSessionPassphraseOnly) {
  Client a = Make(10001, 41001);
  SignIn(a);
  std::vector<Outgoing> out = Send(a, KeepAlive(a));
  ASSERT_EQ(out.size(), 1u);
  const std::vector<uint8_t>& w = out[0].bytes;
  ASSERT_EQ(w.size(), 252u);
  EXPECT_EQ(Get32(w, 44), 600403u);
  EXPECT_EQ(Get32(w, 36), a.st.session);
  // Zero here, unlike in the sign-in reply, where this field returns the temporary number.
  EXPECT_EQ(Get32(w, 52), 0u);
  EXPECT_FALSE(OpenReply(w, 24, 28, false, kFixed).ok);
  ServerReply r = OpenReply(w, 24, 28, false, a.st.passphrase);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Get32(r.plain, 212), a.seq);
  EXPECT_TRUE(Said("600401 keep-alive 1:10001: answered"));

  // A case builds its request from the shared client. Builders that alter the client flip the same
  // bits back before they return, so the next case starts from good state.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(Client&)> build;
    uint16_t port;
    const char* line;
  };
  const Case cases[] = {
      {"fixed passphrase", [&](Client& c) { return KeepAlive(c, kFixed); }, 41001, "sub-header does not decrypt"},
      {"another port", [&](Client& c) { return KeepAlive(c); }, 41009, "not the address its session signed in from"},
      {"other device words", [&](Client& c) { c.st.deviceWord1 ^= 1; auto w = KeepAlive(c); c.st.deviceWord1 ^= 1; return w; },
       41001, "device words differ"},
      {"unknown session", [&](Client& c) { c.st.session ^= 0x40; auto w = KeepAlive(c); c.st.session ^= 0x40; return w; },
       41001, "no session"},
  };
  for (const Case& k : cases) {
    // Cleared for each case, so that a reason found below cannot come from an earlier one.
    lines.clear();
    std::vector<uint8_t> wire = k.build(a);
    // Calls the server directly, because the port may differ from the client's own.
    EXPECT_TRUE(server.Handle(kLoopback, k.port, wire.data(), wire.size()).empty()) << k.name;
    EXPECT_TRUE(Said(k.line)) << k.name;
  }
}

// Feedback returns the asker's reachable contacts and also tells those contacts about the asker.
// An account appears only when both list each other and it is signed in.
TEST_F(ServiceTest, FeedbackHandsOutTheAddressesOfMutualContacts) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  std::vector<Outgoing> out = Send(a, Feedback(a));
  ASSERT_EQ(To(out, a, 630401).size(), 1u);
  ASSERT_EQ(To(out, a, 600105).size(), 1u);
  ServerReply none = OpenReply(To(out, a, 600105)[0]->bytes, 36, 1196, true, a.st.passphrase);
  ASSERT_TRUE(none.ok);
  // Bob is on her list but not signed in yet, so alice gets a list with no entries rather than no
  // list.
  EXPECT_EQ(Get16(none.plain, 216), 0);

  SignIn(b);
  // Changed after the sign-in on purpose: the list alice receives must still show the local
  // address given when signing in.
  b.st.localIp = 0x0A000007;
  out = Send(b, Feedback(b));
  // The acknowledgement and the list go to bob, and a list that names bob goes to alice.
  ASSERT_EQ(out.size(), 3u);
  // The explicit acknowledgement of the feedback: head 36 and sequence echoed.
  const std::vector<uint8_t>& ack = To(out, b, 630401)[0]->bytes;
  EXPECT_EQ(Get32(ack, 36), b.st.session);
  EXPECT_EQ(Get16(ack, 58), 0);
  EXPECT_EQ(Get32(ack, 212), b.seq);
  EXPECT_EQ(Get32(ack, 216), 0u);
  // Bob learns where alice is...
  ServerReply toB = OpenReply(To(out, b, 600105)[0]->bytes, 36, 1196, true, b.st.passphrase);
  ASSERT_TRUE(toB.ok);
  EXPECT_EQ(Get32(toB.plain, 36), b.st.session);
  EXPECT_EQ(Get32(toB.plain, 212), b.seq);
  EXPECT_EQ(Get16(toB.plain, 216), 1);
  // The entry starts at 220 with the class; then come the number at 224, device words at 232 and
  // 236, session at 240, public address at 248 and local address at 256.
  EXPECT_EQ(Get16(toB.plain, 220), 1);
  EXPECT_EQ(Get64(toB.plain, 224), 10001u);
  EXPECT_EQ(Get32(toB.plain, 232), a.st.deviceWord1);
  EXPECT_EQ(Get32(toB.plain, 236), a.st.deviceWord2);
  EXPECT_EQ(Get32(toB.plain, 240), a.st.session);
  EXPECT_EQ(Get32(toB.plain, 248), kLoopback);
  EXPECT_EQ(Get16(toB.plain, 252), 41001);
  EXPECT_EQ(Get32(toB.plain, 256), a.st.localIp);
  EXPECT_EQ(Get16(toB.plain, 260), 41001);
  // ...and alice where bob is, in a list that answers nothing of hers.
  ServerReply toA = OpenReply(To(out, a, 600105)[0]->bytes, 36, 1196, true, a.st.passphrase);
  ASSERT_TRUE(toA.ok);
  // Sequence 0 marks a list sent without a request, so alice's client does not match it to
  // something she asked.
  EXPECT_EQ(Get32(toA.plain, 212), 0u);
  EXPECT_EQ(Get64(toA.plain, 224), 10002u);
  EXPECT_EQ(Get32(toA.plain, 256), 0x0A000005u);  // the local address of its sign-in

  // Carol is on alice's list but does not list her: neither learns of the other.
  SignIn(c);
  out = Send(c, Feedback(c));
  // Only the acknowledgement and an empty list, both to carol; no package goes to alice.
  ASSERT_EQ(out.size(), 2u);
  ServerReply toC = OpenReply(To(out, c, 600105)[0]->bytes, 36, 1196, true, c.st.passphrase);
  ASSERT_TRUE(toC.ok);
  EXPECT_EQ(Get16(toC.plain, 216), 0);
  EXPECT_TRUE(To(out, a, 600105).empty());
}

// A reachable target gets a notice about the asker, and the asker gets a reply about the target.
// Otherwise a bare acknowledgement keeps the client from sending the request again.
TEST_F(ServiceTest, TunnelTellsBothSidesOrEndsTheResends) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  SignIn(b);
  SignIn(c);
  std::vector<Outgoing> out = Send(a, Tunnel(a, b.id));
  ASSERT_EQ(out.size(), 2u);
  const std::vector<uint8_t>& notice = To(out, b, 630302).at(0)->bytes;
  EXPECT_EQ(notice.size(), 452u);
  EXPECT_EQ(Get32(notice, 36), b.st.session);
  // Opened with bob's passphrase, although alice's request caused it.
  ServerReply n = OpenReply(notice, 24, 40, true, b.st.passphrase);
  ASSERT_TRUE(n.ok);
  // The notice describes alice to bob; the reply further down describes bob to alice in another
  // layout.
  EXPECT_EQ(Get32(n.plain, 212), a.st.deviceWord1);
  EXPECT_EQ(Get32(n.plain, 216), a.st.deviceWord2);
  EXPECT_EQ(Get16(n.plain, 220), 1);
  EXPECT_EQ(Get64(n.plain, 224), 10001u);
  EXPECT_EQ(Get32(n.plain, 240), a.st.session);
  EXPECT_EQ(Get32(n.plain, 244), kLoopback);
  EXPECT_EQ(Get16(n.plain, 248), 41001);
  EXPECT_EQ(n.plain[250], 0);  // seen from another address than it gives
  const std::vector<uint8_t>& reply = To(out, a, 630303).at(0)->bytes;
  EXPECT_EQ(reply.size(), 252u);
  EXPECT_EQ(Get32(reply, 36), a.st.session);
  EXPECT_EQ(Get16(reply, 58), 0);
  EXPECT_EQ(Get32(reply, 212), a.seq);
  EXPECT_EQ(Get32(reply, 216), b.st.deviceWord1);
  EXPECT_EQ(Get32(reply, 220), b.st.deviceWord2);
  EXPECT_EQ(Get16(reply, 224), 1);
  EXPECT_EQ(Get64(reply, 228), 10002u);
  EXPECT_EQ(Get32(reply, 236), kLoopback);
  EXPECT_EQ(Get16(reply, 240), 41002);

  // Not a contact both ways, or not signed in: only the acknowledgement.
  for (AccountId to : {c.id, AccountId{1, 10004}}) {
    out = Send(a, Tunnel(a, to));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Get32(out[0].bytes, 44), 630401u);
    EXPECT_EQ(Get32(out[0].bytes, 212), a.seq);
  }
  EXPECT_TRUE(Said("630301 tunnel request 1:10001 to 1:10004: not reachable"));
}

// One request makes three kinds of package: the relay slots for the asker, the same slots for its
// mutual contacts, and word to each chosen relay about whom it serves. A relay that signs out must
// leave its slot empty.
TEST_F(ServiceTest, RelayPeersGoToTheAskerItsContactsAndTheRelays) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  SignIn(b);
  SignIn(c);
  std::vector<uint8_t> wire = RelayPeers(a);
  EXPECT_GT(wire.size(), 252u);  // the encrypted body does not fit the 252 bytes of its class
  std::vector<Outgoing> out = Send(a, wire);
  // One package to alice, one to her contact bob, and one each to the relays bob and carol. Bob
  // gets two because he is both.
  ASSERT_EQ(out.size(), 4u);
  ServerReply own = OpenReply(To(out, a, 630603).at(0)->bytes, 36, 40, false, a.st.passphrase);
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(Get32(own.plain, 212), a.seq);
  // Slots are 12 bytes apart, from 216: address, then port at +4 and session at +8. Bob fills 216
  // and carol 228.
  EXPECT_EQ(Get32(own.plain, 216), kLoopback);
  EXPECT_EQ(Get16(own.plain, 220), 41002);
  EXPECT_EQ(Get32(own.plain, 224), b.st.session);
  EXPECT_EQ(Get16(own.plain, 232), 41003);
  EXPECT_EQ(Get32(own.plain, 236), c.st.session);
  // The third slot starts at 240; its zero address shows that no third relay was found.
  EXPECT_EQ(Get32(own.plain, 240), 0u);
  ServerReply slots = OpenReply(To(out, b, 630602).at(0)->bytes, 36, 48, false, b.st.passphrase);
  ASSERT_TRUE(slots.ok);
  EXPECT_EQ(Get64(slots.plain, 216), 10001u);
  EXPECT_EQ(Get16(slots.plain, 228), 41002);
  // Carol serves as a relay but is no mutual contact, so she is not given alice's slots.
  EXPECT_TRUE(To(out, c, 630602).empty());
  for (const Client* relay : {&b, &c}) {
    ServerReply v = OpenReply(To(out, *relay, 630605).at(0)->bytes, 36, 16, false, relay->st.passphrase);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(Get64(v.plain, 216), 10001u);
    EXPECT_EQ(Get32(v.plain, 224), a.st.session);
  }

  // Bob signs out: alice's slot through him is emptied; when he signs in
  // again his list of relayed contacts shows alice with carol's slot alone.
  EXPECT_TRUE(Send(b, SignOut(b)).empty());
  EXPECT_TRUE(Said("600502 account sign-out 1:10002: signed out"));
  // Gives bob a new session; the slot he held through the old one does not come back with it.
  SignIn(b);
  out = Send(b, Feedback(b));
  ServerReply relayed = OpenReply(To(out, b, 600112).at(0)->bytes, 36, 1208, true, b.st.passphrase);
  ASSERT_TRUE(relayed.ok);
  EXPECT_EQ(Get16(relayed.plain, 216), 1);
  // The first slot is emptied where it stands and carol's stays in the second at 232, so the slots
  // do not move up.
  EXPECT_EQ(Get32(relayed.plain, 220), 0u);
  EXPECT_EQ(Get32(relayed.plain, 232), kLoopback);
  EXPECT_EQ(Get16(relayed.plain, 236), 41003);
  EXPECT_EQ(Get64(relayed.plain, 260), 10001u);
}

// An account has one session and an address serves one session. A sign-in that breaks either rule
// ends the older session, and the client behind it is told only if it is at a different address
// from the new one.
TEST_F(ServiceTest, ANewSignInEndsTheOldSessionsOfItsAccountAndItsAddress) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  uint32_t first = a.st.session;
  // Alice again from another port: her first session ends, and her first
  // client is told by a refusal on that session.
  Client a2 = Make(10001, 41005);
  std::vector<Outgoing> ended;
  // Collects the packages that the sign-in sent besides its own answer.
  SignIn(a2, &ended);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].port, 41001);
  // The notice has the form of a sign-in refusal and is sealed with the fixed passphrase, but it
  // names the old session in its head.
  ServerReply told = OpenReply(ended[0].bytes, 36, 152, true, kFixed);
  ASSERT_TRUE(told.ok);
  EXPECT_EQ(Get32(told.plain, 36), first);
  EXPECT_EQ(told.plain[308], 0);
  EXPECT_EQ(told.plain[306], kSignedInElsewhere);
  EXPECT_NE(a2.st.session, first);
  EXPECT_EQ(server.SessionOf(a.id)->port, 41005);
  // The first client still holds its old number and passphrase, and neither is answered any more.
  EXPECT_TRUE(Send(a, KeepAlive(a)).empty());
  // Dave from bob's address: bob's session ends.
  Client d = Make(10004, 41002);
  SignIn(d);
  EXPECT_EQ(server.SessionOf(b.id), nullptr);
  // Alice's newer session and dave's remain; bob's gave way to dave's at port 41002.
  EXPECT_EQ(server.SignedIn(), 2u);
  EXPECT_TRUE(Said("ends the session of 1:10002 at the same address"));

  // Alice signs in again from her new address with a new temporary number:
  // that session ends too, and her client learns it from the answer alone.
  uint32_t second = a2.st.session;
  uint8_t digest[16];
  DigestOf(0x0A, digest);
  a2.st.session = uint32_t(-99000);
  std::vector<Outgoing> again = Send(a2, SignInWire(a2.st, ++a2.seq, 1, 10001, digest, kFixed));
  // The old session had this very address, so a separate notice would reach the client that just
  // signed in. One package, the acceptance, is all that is sent.
  ASSERT_EQ(again.size(), 1u);
  ServerReply accepted = OpenReply(again[0].bytes, 36, 152, true, kFixed);
  ASSERT_TRUE(accepted.ok);
  EXPECT_EQ(accepted.plain[308], 1);
  EXPECT_NE(Get32(accepted.plain, 36), second);
  EXPECT_EQ(server.SessionOf(a.id)->number, Get32(accepted.plain, 36));
}

// A sign-out gets no reply, and the session must be gone by the time the next request comes in.
TEST_F(ServiceTest, SignedOutSessionTakesNoMoreRequests) {
  Client a = Make(10001, 41001);
  SignIn(a);
  EXPECT_TRUE(Send(a, SignOut(a)).empty());
  EXPECT_EQ(server.SessionOf(a.id), nullptr);
  // Drops the earlier lines, so the one looked for below belongs to this keep-alive.
  lines.clear();
  EXPECT_TRUE(Send(a, KeepAlive(a)).empty());
  EXPECT_TRUE(Said("no session"));
}

// The fixed passphrase and the two numbers used to derive a session's passphrase must follow the
// settings file, not built-in values.
TEST_F(ServiceTest, PassphraseAndSessionConstantsComeFromTheSettings) {
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(),
                              "udp_fixed_passphrase=0x11223344\nsession_key_offset=7\nsession_key_decrement=0x30\n"));
  Client a = Make(10001, 41001);
  // The usual fixed passphrase no longer opens a sign-in, so nothing is answered.
  EXPECT_TRUE(SignInRaw(a).empty());
  std::vector<Outgoing> out = SignInRaw(a, true, 0x11223344);
  ASSERT_EQ(out.size(), 1u);
  ServerReply r = OpenReply(out[0].bytes, 36, 152, true, 0x11223344);
  ASSERT_TRUE(r.ok);
  uint32_t w1 = Get32(r.plain, 324), w2 = Get32(r.plain, 328);
  // Undoes both adjustments and multiplies, all modulo 2^32; the next line folds the upper half
  // into the lower. With w1 0x10007 and w2 0x40 this gives 0x10 times 0x10000, or 0x100000, and
  // then 0x100010.
  uint32_t x = (w2 - 0x30) * (w1 - 7);
  EXPECT_EQ(server.SessionOf(a.id)->passphrase, x ^ (x >> 16));
}

// Input that cannot be a request is dropped with a line that names the reason. The second half
// repeats this on damaged copies of good requests, where only returning from each call is checked.
TEST_F(ServiceTest, MalformedDatagramsAreDroppedWithALine) {
  Client a = Make(10001, 41001);
  SignIn(a);
  std::vector<uint8_t> tiny(40, 0), unknown(252, 0);
  // Long enough to have a full head, so it is the wire code that gets it dropped.
  Put32(unknown, 44, 640301);
  EXPECT_TRUE(Send(a, tiny).empty());
  EXPECT_TRUE(Said("dropped 40 bytes from 127.0.0.1:41001: shorter than a package head"));
  EXPECT_TRUE(Send(a, unknown).empty());
  EXPECT_TRUE(Said("wire code 640301: not a package this server answers"));

  // Damaged copies of every request kind: no crash, no read outside them.
  Client b = Make(10002, 41002);
  SignIn(b);
  std::vector<std::vector<uint8_t>> seeds = {KeepAlive(a), Feedback(a), Tunnel(a, b.id), RelayPeers(a)};
  uint8_t digest[16];
  DigestOf(0x0A, digest);
  // Works on a copy of alice's state: the sign-in seed needs a temporary number, while the other
  // seeds rely on her real session.
  ClientState st = a.st;
  st.session = uint32_t(-99999);
  seeds.push_back(SignInWire(st, 7, 1, 10001, digest, kFixed));
  // Seeded with a constant, so the 3000 damaged packages are the same in each run.
  std::mt19937 gen(12345);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> w = seeds[i % seeds.size()];
    int flips = 1 + int(gen() % 4);
    for (int k = 0; k < flips; ++k) w[gen() % w.size()] ^= uint8_t(1 + gen() % 255);
    // The length drawn may be 0 or the full size, so empty and uncut packages are both covered.
    if (gen() % 4 == 0) w.resize(gen() % (w.size() + 1));
    server.Handle(kLoopback, a.port, w.data(), w.size());
  }
}

// Runs a refused sign-in and a range of requests, then searches each collected line for the values
// that must stay out of the log.
TEST_F(ServiceTest, LinesNeverShowDigestsOrPassphrases) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  // A wrong digest takes the refusal path, whose line must be as silent as the accepted one.
  SignInRaw(b, false);
  Send(a, Feedback(a));
  Send(a, KeepAlive(a));
  Send(a, Tunnel(a, b.id));
  Send(a, RelayPeers(a));
  PeerParty from{1, 10001, a.st.session, 0, 0, kLoopback, 41001};
  PeerParty to{1, 10002, b.st.session, b.st.deviceWord1, b.st.deviceWord2, kLoopback, 41002};
  Send(a, RelayWrapperWire(a.st, ++a.seq, 1, 1, 10001, RelayedChatWire(640301, 3, from, to, "x", kFixed)));
  Send(a, Request(a, 610101, 800, 44, 356, false, [](std::vector<uint8_t>& p) { p[212] = 'k'; }, 0, a.id));
  Send(a, Request(a, 620101, 452, 44, 72, true, [](std::vector<uint8_t>& p) { Put64(p, 216, 10004); }, 0, a.id));
  std::vector<std::string> secrets = {"0a1a2a3a", "0A1A2A3A", "0b1b2b3b", "7a760001", "7A760001",
                                      std::to_string(kFixed)};
  for (const Client* c : {&a, &b}) {
    char hex[16];
    // The passphrase is searched for in hex here and in decimal below, since a line could print it
    // either way.
    std::snprintf(hex, sizeof(hex), "%x", c->st.passphrase);
    secrets.push_back(hex);
    secrets.push_back(std::to_string(c->st.passphrase));
    secrets.push_back(std::to_string(c->word1));
    secrets.push_back(std::to_string(c->word2));
  }
  // Without any line the loops below would pass without checking anything.
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines)
    for (const std::string& s : secrets) EXPECT_EQ(l.find(s), std::string::npos) << l;
}

}  // namespace
}  // namespace zv::svc

namespace zv::svc {
namespace {

using namespace zvsvctest;

// A sign-in already accepted proves nothing when the same bytes come from another address: it gets
// no answer and leaves the session alone. The address that made the session may repeat it, and a
// newly made sign-in may still move the session.
TEST_F(ServiceTest, ACapturedSignInSentAgainFromElsewhereEndsNoSession) {
  // The clock starts on the next whole second, so it is not behind any time already read from the
  // real one, and then moves only by Advance.
  plat::ManualClock clock((int64_t(std::time(nullptr)) + 1) * 1000);
  plat::ScopedClock use(clock);
  Client a = Make(10001, 41001);
  const std::vector<uint8_t> captured = AcceptedSignIn(a, 1);
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  const uint32_t session = server.SessionOf(a.id)->number;

  Client thief = Make(10001, 41009);
  // Three copies: the first is told in full, and the other two appear as the 2 in the report
  // below.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Send(thief, captured).empty());
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  EXPECT_EQ(server.SessionOf(a.id)->number, session);
  EXPECT_EQ(server.SessionOf(a.id)->port, 41001);
  // Compares whole lines, so the count covers this account, address and reason and nothing else.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l == "600101 sign-in 1:10001 from 127.0.0.1:41009: refused, a repeat of a sign-in "
                                        "already accepted";
                          }),
            1);
  EXPECT_FALSE(Said("ends its earlier session"));
  // The client's own request sent again (its reply lost) still gets its session.
  std::vector<Outgoing> again = Send(a, captured);
  // From the original address the same bytes count as a resend, and the answer carries the
  // existing session.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Get32(again[0].bytes, 36), session);

  // The repeats are counted with the drops and told a few seconds on.
  server.ReportDrops();
  // Reporting before the interval has passed must write nothing.
  EXPECT_FALSE(Said("dropped in the last"));
  clock.Advance(Server::kDropReportSeconds * 1000);
  server.ReportDrops();
  EXPECT_TRUE(Said(" s: 2 a repeat of a sign-in already accepted")) << lines.back();

  // A sign-in of its own from elsewhere, proved, ends the earlier session.
  Client a2 = Make(10001, 41005);
  // Another sequence makes this a sign-in of its own instead of a copy of the captured one.
  a2.seq = 40;
  std::vector<Outgoing> ended;
  SignIn(a2, &ended);
  // The earlier client, at port 41001, is told that its session ended.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].port, 41001);
  EXPECT_EQ(server.SessionOf(a.id)->port, 41005);
  EXPECT_TRUE(Said("ends its earlier session from 127.0.0.1:41001"));
}

// A captured sign-in with one byte of its clear head (or of the unsealed
// bytes behind its sealed parts) changed is the same sign-in: refused from
// elsewhere, and the session it made goes on untold.
TEST_F(ServiceTest, ACapturedSignInWithItsClearHeadChangedEndsNoSession) {
  Client a = Make(10001, 41001);
  const std::vector<uint8_t> captured = AcceptedSignIn(a, 7);
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  const uint32_t session = server.SessionOf(a.id)->number;
  // Each row names a byte that can change without breaking the sealed parts. The copy then still
  // decrypts, so it has to be recognised by what is sealed and not by comparing whole packages.
  const struct {
    const char* what;
    size_t at;
  } cases[] = {{"a package id", 0}, {"the temporary number", 36}, {"head 52", 52}, {"the send count", 84},
               {"a byte behind the sealed parts", captured.size() - 1}};
  // Goes up with each case, so every altered copy comes from a new address, 41010 to 41014.
  uint16_t port = 41010;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> forged = captured;
    forged[c.at] ^= 0x01;
    Client thief = Make(10001, port++);
    EXPECT_TRUE(Send(thief, forged).empty());
    ASSERT_NE(server.SessionOf(a.id), nullptr);
    EXPECT_EQ(server.SessionOf(a.id)->number, session);
    EXPECT_EQ(server.SessionOf(a.id)->port, 41001);
  }
  // Told once for the sealed part, the later copies counted with the drops.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l == "600101 sign-in 1:10001 from 127.0.0.1:41010: refused, a repeat of a sign-in "
                                        "already accepted";
                          }),
            1);
  EXPECT_FALSE(Said("ends its earlier session"));
  // The client's own request, sent again with its send count moved on,
  // still gets its session.
  std::vector<uint8_t> resent = captured;
  // Changes the same byte as the send count case above, but from the session's own address, where
  // it must be accepted.
  resent[84] = uint8_t(resent[84] + 1);
  std::vector<Outgoing> again = Send(a, resent);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Get32(again[0].bytes, 36), session);
}

// However many sign-ins came since, a copy of the sign-in that made a live
// session is refused; and the flood's lines are folded, not one a sign-in.
TEST_F(ServiceTest, ALiveSessionsSignInStaysRefusedAfterAFloodOfSignIns) {
  plat::ManualClock clock((int64_t(std::time(nullptr)) + 1) * 1000);
  plat::ScopedClock use(clock);
  Client a = Make(10001, 41001);
  const std::vector<uint8_t> captured = AcceptedSignIn(a, 1);
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  const uint32_t session = server.SessionOf(a.id)->number;

  const size_t flood = 5000;
  // The flood must exceed the number of sign-ins the server keeps; a smaller one would not push
  // old entries out and would prove nothing.
  static_assert(flood > Server::kSignInsKept);
  // Alice is left out, since a sign-in of hers would end the session under test.
  const uint64_t others[] = {10002, 10003, 10004};
  for (size_t i = 0; i < flood; ++i) {
    // Accounts repeat every 3 sign-ins and ports every 2000, so nearly every sign-in ends an
    // earlier session of its account.
    Client c = Make(others[i % 3], uint16_t(42000 + i % 2000));
    c.seq = uint32_t(1000 + i);
    // The answer to the new sign-in comes last, after the notices to sessions it ended, hence
    // back.
    ASSERT_EQ(SignInRaw(c).back().port, c.port) << i;
  }
  // 5000 sign-ins must leave fewer than 40 lines.
  EXPECT_LT(lines.size(), 40u) << lines.back();

  Client thief = Make(10001, 41009);
  EXPECT_TRUE(Send(thief, captured).empty());
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  EXPECT_EQ(server.SessionOf(a.id)->number, session);
  EXPECT_EQ(server.SessionOf(a.id)->port, 41001);

  clock.Advance(Server::kDropReportSeconds * 1000);
  server.ReportDrops();
  EXPECT_EQ(lines.back().find("not shown in the last "), 0u) << lines.back();
  // Folded lines are told by their pattern, with each number replaced by N, so sign-ins that
  // differ only in numbers count as one kind.
  EXPECT_NE(lines.back().find("\"N sign-in N:N from N.N.N.N:N: accepted (bob, session N)\""), std::string::npos)
      << lines.back();
  // Told in full again after the report.
  Client c = Make(10002, 43000);
  std::vector<Outgoing> ended;
  // Comes after the report, which starts the count anew, so this sign-in is written out with its
  // real numbers.
  SignIn(c, &ended);
  EXPECT_TRUE(Said("600101 sign-in 1:10002 from 127.0.0.1:43000: accepted (bob, session "));
}

// Two sign-ins of one account whose sealed sub-headers are alike, their
// sealed bodies not, are two sign-ins: the second is no copy of the first.
TEST_F(ServiceTest, SignInsAlikeInTheirSubHeaderAreDistinct) {
  // The second package is put together by hand from its own sealed body and the first one's sealed
  // sub-header. A server that remembered sign-ins by the sub-header alone would refuse it as a
  // copy.
  uint8_t digest[16];
  DigestOf(0x0A, digest);
  ClientState st1, st2;
  // Both use the same temporary number, so that it does not tell them apart.
  st1.session = st2.session = uint32_t(-100000 + 1);
  const std::vector<uint8_t> first = SignInWire(st1, 200, 1, 10001, digest, kFixed, 7);
  std::vector<uint8_t> second = SignInWire(st2, 200, 1, 10001, digest, kFixed, 8);  // in the sealed body only
  // The length of the sealed sub-header stands at 86 and its bytes start at 88.
  const size_t subLen = Get16(first, 86);
  // With unequal lengths the copy below would cut the sub-header short or run into the sealed
  // body.
  ASSERT_EQ(Get16(second, 86), subLen);
  std::copy(first.begin() + 88, first.begin() + 88 + subLen, second.begin() + 88);
  ASSERT_NE(first, second);

  Client a = Make(10001, 41001), b = Make(10001, 41002), thief = Make(10001, 41003);
  ASSERT_EQ(Send(a, first).size(), 1u);
  std::vector<Outgoing> out = Send(b, second);
  ASSERT_EQ(out.size(), 2u);  // the notice to the first, the answer to the second
  EXPECT_EQ(out[0].port, 41001);
  EXPECT_EQ(out[1].port, 41002);
  ASSERT_NE(server.SessionOf(a.id), nullptr);
  EXPECT_EQ(server.SessionOf(a.id)->port, 41002);
  // Either sent again from elsewhere is a copy.
  for (const std::vector<uint8_t>* copy : {&first, static_cast<const std::vector<uint8_t>*>(&second)}) {
    EXPECT_TRUE(Send(thief, *copy).empty());
    EXPECT_EQ(server.SessionOf(a.id)->port, 41002);
  }
}

// The first few drops for a reason get a line each; later ones are only counted until ReportDrops
// sums them up and starts again.
TEST_F(ServiceTest, DropsOfOneReasonAreToldAFewTimesThenCounted) {
  plat::ManualClock clock((int64_t(std::time(nullptr)) + 1) * 1000);
  plat::ScopedClock use(clock);
  Client a = Make(10001, 41001);
  std::vector<uint8_t> tiny(40, 0);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(Send(a, tiny).empty());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("shorter than a package head") != std::string::npos; }),
            Server::kDropsToldInFull);
  clock.Advance(Server::kDropReportSeconds * 1000);
  server.ReportDrops();
  EXPECT_EQ(lines.back().find("dropped in the last "), 0u);
  // Of 1000 drops, 3 were told in full and the other 997 are in the report.
  EXPECT_NE(lines.back().find(" s: 997 shorter than a package head"), std::string::npos) << lines.back();
  // Told in full again after a report.
  lines.clear();
  EXPECT_TRUE(Send(a, tiny).empty());
  EXPECT_TRUE(Said("dropped 40 bytes from 127.0.0.1:41001: shorter than a package head"));
}

}  // namespace
}  // namespace zv::svc
