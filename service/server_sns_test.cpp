// The SNS server inside the stand-in: relationships asked for, agreed,
// denied, changed and listed; documents, ranks, addresses and the search.
#include <gtest/gtest.h>

#include <random>

#include "service/servicefixture.h"

namespace zv::svc {
namespace {

// Builds SNS requests byte by byte and opens the replies as the receiving client would. Sns
// supplies the sizes and encryption of each kind, Create and WithAccount fill in the usual fields,
// and Open finds a reply by receiver and code and checks its session before decrypting it. Offsets
// count from the start of the package, the first body field being at 212. Replies are opened with
// the receiver's own passphrase, so a notice sealed for the wrong session fails there.
class SnsTest : public ServiceTest {
 protected:
  // The SNS kinds: 44-byte sub-header, the own account in the head; the
  // relationship requests with an encrypted body.
  std::vector<uint8_t> Sns(Client& c, uint32_t code, const std::function<void(std::vector<uint8_t>&)>& fill) {
    // Each code maps to package size, body size and whether the body is encrypted.
    static const std::map<uint32_t, std::tuple<size_t, size_t, bool>> kForm = {
        {620101, {452, 72, true}},  {620201, {452, 100, true}}, {620301, {452, 20, true}},
        {620401, {452, 12, true}},  {620501, {452, 64, true}},  {620801, {252, 0, false}},
        {620901, {252, 24, false}}, {620907, {252, 20, false}}, {621001, {252, 12, false}},
        {621101, {452, 57, false}}};
    // at throws for a code missing from the table, so a new request kind needs its row first.
    auto [size, body, enc] = kForm.at(code);
    return Request(c, code, size, 44, body, enc, fill, 0, c.id);
  }
  std::vector<uint8_t> Create(Client& c, AccountId other, const char* text) {
    return Sns(c, 620101, [&](std::vector<uint8_t>& p) {
      Put16(p, 212, other.serviceClass);
      Put64(p, 216, other.number);
      // Copies the characters without a closing zero; the zero bytes that follow in the body end
      // the text.
      std::memcpy(p.data() + 224, text, std::strlen(text));
    });
  }
  // The offsets are parameters because the kinds differ: 212 and 216 for agreeing and addresses,
  // 220 and 224 for deleting and ranks, 224 and 228 for documents.
  std::vector<uint8_t> WithAccount(Client& c, uint32_t code, AccountId other, size_t classAt, size_t numberAt,
                                   uint8_t byte212 = 0) {
    return Sns(c, code, [&](std::vector<uint8_t>& p) {
      // Zero means leave the byte alone, which suits kinds whose account class lies at 212.
      if (byte212) p[212] = byte212;
      Put16(p, classAt, other.serviceClass);
      Put64(p, numberAt, other.number);
    });
  }
  // A reply of c opened under its session passphrase.
  static ServerReply Open(const std::vector<Outgoing>& out, const Client& c, uint32_t code, size_t body,
                          bool enc = false, size_t index = 0) {
    std::vector<const Outgoing*> r = To(out, c, code);
    EXPECT_GT(r.size(), index) << code;
    // EXPECT_GT lets the test run on after a failure, so this return keeps the index below in
    // range.
    if (r.size() <= index) return {};
    // The session number is readable before decryption and must be the receiver's, also for
    // notices that another client's request caused.
    EXPECT_EQ(Get32(r[index]->bytes, 36), c.st.session) << code;
    ServerReply p = OpenReply(r[index]->bytes, 36, body, enc, c.st.passphrase);
    EXPECT_TRUE(p.ok) << code;
    return p;
  }
  static std::string TextAt(const ServerReply& r, size_t at) {
    // Reads up to the first zero byte, so the text must end inside the opened package.
    return std::string(reinterpret_cast<const char*>(r.plain.data()) + at);
  }
};

TEST_F(SnsTest, ARelationshipAskedForAgreedListedAndDeleted) {
  Client c = Make(10003, 41003), d = Make(10004, 41004);
  SignIn(c);
  SignIn(d);
  std::vector<Outgoing> out = Send(c, Create(c, d.id, "may I?"));
  // One answer to carol and one notice to dave, who is signed in.
  ASSERT_EQ(out.size(), 2u);
  ServerReply sent = Open(out, c, 620102, 68);
  EXPECT_EQ(Get32(sent.plain, 212), c.seq);
  EXPECT_EQ(Get64(sent.plain, 220), 10004u);
  EXPECT_EQ(TextAt(sent, 228), "relationship asked for");
  // 0 because dave could be told at once; the waiting case further down expects 1.
  EXPECT_EQ(Get16(sent.plain, 278), 0);
  ServerReply asked = Open(out, d, 620105, 68);
  EXPECT_EQ(Get16(asked.plain, 212), 1);
  EXPECT_EQ(Get64(asked.plain, 216), 10003u);
  EXPECT_EQ(TextAt(asked, 225), "may I?");

  out = Send(d, WithAccount(d, 620401, c.id, 212, 216));
  ASSERT_EQ(out.size(), 2u);
  ServerReply made = Open(out, d, 620403, 68);
  EXPECT_EQ(Get32(made.plain, 212), d.seq);
  EXPECT_EQ(made.plain[216], 0);
  EXPECT_EQ(Get64(made.plain, 220), 10003u);
  ServerReply agreed = Open(out, c, 620404, 64);
  EXPECT_EQ(Get16(agreed.plain, 266), 1);
  EXPECT_EQ(Get64(agreed.plain, 268), 10004u);

  // Carol's list: dave alone (her line of the account file lists nobody).
  out = Send(c, Sns(c, 620801, nullptr));
  // One page and the closing result.
  ASSERT_EQ(out.size(), 2u);
  ServerReply page = Open(out, c, 620803, 1064, true);
  EXPECT_EQ(Get32(page.plain, 212), c.seq);
  EXPECT_EQ(Get16(page.plain, 216), 1);
  EXPECT_EQ(Get16(page.plain, 218), 1);
  EXPECT_EQ(Get64(page.plain, 224), 10004u);
  EXPECT_EQ(TextAt(page, 232), "dave");
  ServerReply end = Open(out, c, 620802, 56);
  EXPECT_EQ(Get16(end.plain, 266), 1);

  // Update, then delete, then both again.
  auto update = [&] {
    return Sns(c, 620201, [&](std::vector<uint8_t>& p) {
      Put16(p, 212, 1);
      Put64(p, 216, 10004);
      Put32(p, 224, 0x00000042);
      p[228] = 7;
      std::memcpy(p.data() + 229, "remark", 6);
    });
  };
  ServerReply u = Open(Send(c, update()), c, 620202, 56);
  EXPECT_EQ(Get16(u.plain, 266), 0);
  page = Open(Send(c, Sns(c, 620801, nullptr)), c, 620803, 1064, true);
  // The first entry starts at 220. What the update wrote at 224, 228 and 229 comes back at 244,
  // 246 and 248; the first is written as 32 bits and read as 16.
  EXPECT_EQ(Get16(page.plain, 220 + 24), 0x42);
  EXPECT_EQ(page.plain[220 + 26], 7);
  EXPECT_EQ(TextAt(page, 220 + 28), "remark");
  ServerReply del = Open(Send(c, WithAccount(c, 620301, d.id, 220, 224)), c, 620302, 68);
  EXPECT_EQ(Get16(del.plain, 266), 0);
  EXPECT_EQ(Get16(del.plain, 268), 1);
  EXPECT_EQ(Get32(del.plain, 272), 10004u);
  // The second deletion finds nothing to remove and reports 1, and so does the update after it.
  EXPECT_EQ(Get16(Open(Send(c, WithAccount(c, 620301, d.id, 220, 224)), c, 620302, 68).plain, 266), 1);
  EXPECT_EQ(Get16(Open(Send(c, update()), c, 620202, 56).plain, 266), 1);
  // Deleted both ways: dave's list no longer shows carol.
  out = Send(d, Sns(d, 620801, nullptr));
  page = Open(out, d, 620803, 1064, true);
  // What remains is alice, whom dave was related to all along.
  EXPECT_EQ(Get16(page.plain, 218), 1);
  EXPECT_EQ(Get64(page.plain, 224), 10001u);
}

TEST_F(SnsTest, RefusedAndDeniedRelationships) {
  Client a = Make(10001, 41001), c = Make(10003, 41003), d = Make(10004, 41004);
  SignIn(a);
  SignIn(c);
  ServerReply r = Open(Send(a, Create(a, {1, 99999}, "x")), a, 620103, 56);
  EXPECT_EQ(TextAt(r, 216), "no such account");
  EXPECT_EQ(Get16(r.plain, 266), 1);
  // Open itself checks that 620103 came back, so asking oneself is refused like an unknown
  // account.
  r = Open(Send(a, Create(a, a.id, "me")), a, 620103, 56);
  r = Open(Send(a, Create(a, c.id, "again")), a, 620104, 68);  // carol is on alice's line
  EXPECT_EQ(r.plain[216], 1);
  EXPECT_EQ(Get32(r.plain, 272), 10003u);

  // An agreement without a request: acknowledged, and the failure notice.
  std::vector<Outgoing> out = Send(c, WithAccount(c, 620401, d.id, 212, 216));
  // Agreeing to dave, who has not asked, gives carol two packages: the acknowledgement that
  // carries her sequence, and the failure that carries none.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Get32(To(out, c, 630401).at(0)->bytes, 212), c.seq);
  r = Open(out, c, 620402, 64);
  EXPECT_EQ(r.plain[212], 1);
  EXPECT_EQ(Get64(r.plain, 216), 10004u);

  // Dave asks carol while she is signed in; she denies with a reason.
  SignIn(d);
  // The answer is not looked at; this step only stores the request that carol denies next.
  Send(d, Create(d, c.id, "hello"));
  out = Send(c, Sns(c, 620501, [](std::vector<uint8_t>& p) {
    Put16(p, 212, 1);
    Put64(p, 216, 10004);
    std::memcpy(p.data() + 224, "no thanks", 9);
  }));
  // The acknowledgement goes to carol and the reason to dave; she gets no other reply.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(To(out, c, 630401).size(), 1u);
  r = Open(out, d, 620502, 68);
  EXPECT_EQ(Get64(r.plain, 216), 10003u);
  EXPECT_EQ(TextAt(r, 225), "no thanks");
  // The request is gone: agreeing now fails.
  EXPECT_EQ(To(Send(c, WithAccount(c, 620401, d.id, 212, 216)), c, 620402).size(), 1u);
}

// A request to an account that is not signed in is kept, and delivered with the answers to that
// account's first feedback after sign-in.
TEST_F(SnsTest, ARequestWaitsForItsAccountToSignIn) {
  Client c = Make(10003, 41003), d = Make(10004, 41004);
  SignIn(c);
  ServerReply r = Open(Send(c, Create(c, d.id, "later")), c, 620102, 68);
  EXPECT_EQ(Get16(r.plain, 278), 1);
  EXPECT_TRUE(Said("kept until it signs in"));
  SignIn(d);
  // Signing in is not the step checked here: the notice must come among the answers to the
  // feedback.
  std::vector<Outgoing> out = Send(d, Feedback(d));
  r = Open(out, d, 620105, 68);
  EXPECT_EQ(Get64(r.plain, 216), 10003u);
  EXPECT_EQ(TextAt(r, 225), "later");
}

TEST_F(SnsTest, DocumentsByKind) {
  Client a = Make(10001, 41001);
  SignIn(a);
  // One row per document form: the nickname lies at a different offset in each, so finding it
  // shows that the right form was sent.
  struct Case {
    uint8_t kind;
    uint32_t code;
    size_t body;
    bool enc;
    size_t nickAt;
  } cases[] = {{0, 620902, 988, true, 316}, {1, 620903, 912, true, 240}, {2, 620904, 64, true, 236}};
  for (const Case& k : cases) {
    // The kind byte 0 travels as it is: the request's body is zero there.
    std::vector<uint8_t> req = Sns(a, 620901, [&](std::vector<uint8_t>& p) {
      p[212] = k.kind;
      Put16(p, 224, 1);
      Put64(p, 228, 10002);
    });
    ServerReply r = Open(Send(a, req), a, k.code, k.body, k.enc);
    EXPECT_EQ(Get32(r.plain, 212), a.seq) << k.code;
    EXPECT_EQ(TextAt(r, k.nickAt), "bob") << k.code;
  }
  // No form has kind 9, so the refusal must return both the kind and the account asked for.
  ServerReply r = Open(Send(a, WithAccount(a, 620901, {1, 10002}, 224, 228, 9)), a, 620906, 68);
  EXPECT_EQ(Get16(r.plain, 266), 9);
  EXPECT_EQ(Get32(r.plain, 272), 10002u);
  // Kind 0 is valid, which leaves the unknown account as the cause of the refusal.
  r = Open(Send(a, WithAccount(a, 620901, {1, 99999}, 224, 228)), a, 620905, 56);
  EXPECT_EQ(TextAt(r, 216), "no such account");
}

TEST_F(SnsTest, RanksAddressesAndTheSearch) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  SignIn(b);
  SignIn(c);
  ServerReply r = Open(Send(a, WithAccount(a, 620907, {1, 10001}, 220, 224)), a, 620908, 280);
  EXPECT_EQ(Get64(r.plain, 220), 10001u);
  EXPECT_EQ(Get16(r.plain, 228), 1);
  EXPECT_EQ(Get32(r.plain, 232), 2u);  // alice's two relationships
  // Entries are 8 bytes long from 228, so the one at index 32 starts at 484 and has kind 33.
  EXPECT_EQ(Get16(r.plain, 228 + 8 * 32), 33);
  r = Open(Send(a, WithAccount(a, 620907, {1, 99999}, 220, 224)), a, 620909, 68);
  EXPECT_EQ(Get64(r.plain, 220), 99999u);

  // Bob is a contact both ways: his address; carol is not.
  r = Open(Send(a, WithAccount(a, 621001, b.id, 212, 216)), a, 621003, 88);
  EXPECT_EQ(Get32(r.plain, 212), a.seq);
  EXPECT_EQ(Get16(r.plain, 252), 1);
  EXPECT_EQ(Get64(r.plain, 256), 10002u);
  EXPECT_EQ(Get32(r.plain, 264), b.st.deviceWord1);
  EXPECT_EQ(Get32(r.plain, 272), b.st.session);
  EXPECT_EQ(Get32(r.plain, 280), kLoopback);
  EXPECT_EQ(Get16(r.plain, 284), 41002);
  // Carol is signed in and on alice's list but does not list alice, so only the missing link back
  // can refuse this.
  std::vector<Outgoing> out = Send(a, WithAccount(a, 621001, c.id, 212, 216));
  ASSERT_EQ(out.size(), 1u);
  // The refusal's body is 4 bytes, just the sequence.
  EXPECT_EQ(Get32(Open(out, a, 621002, 4).plain, 212), a.seq);

  // An empty string copies nothing and leaves its field zero, which sets no condition on it.
  auto search = [&](const char* nick, const char* city) {
    return Sns(a, 621101, [&](std::vector<uint8_t>& p) {
      std::memcpy(p.data() + 219, nick, std::strlen(nick));
      std::memcpy(p.data() + 253, city, std::strlen(city));
    });
  };
  out = Send(a, search("a", ""));  // carol and dave; alice herself is left out
  // Two matches fit one page, followed by the closing package. The letter is found inside carol
  // and dave, not only at the start.
  ASSERT_EQ(out.size(), 2u);
  r = Open(out, a, 621102, 1228);
  EXPECT_EQ(Get16(r.plain, 216), 2);
  EXPECT_EQ(Get64(r.plain, 224), 10003u);
  EXPECT_EQ(TextAt(r, 224 + 8), "carol");
  // Results are 64 bytes apart: the numbers stand at 224 and 288.
  EXPECT_EQ(Get64(r.plain, 288), 10004u);
  EXPECT_EQ(Get16(Open(out, a, 621103, 8).plain, 216), 2);
  out = Send(a, search("", "Shanghai"));
  // Without a match no page is sent, only the closing package with total 0.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Get16(Open(out, a, 621103, 8).plain, 216), 0);
}

// Feeds altered copies of valid requests to the server. Nothing is expected of the answers: the
// test passes if every call returns.
TEST_F(SnsTest, DamagedRequestsOfTheNewFamiliesAreDropped) {
  Client a = Make(10001, 41001), b = Make(10002, 41002);
  SignIn(a);
  SignIn(b);
  PeerParty from{1, 10001, a.st.session, 0, 0, kLoopback, 41001};
  PeerParty to{1, 10002, b.st.session, b.st.deviceWord1, b.st.deviceWord2, kLoopback, 41002};
  std::vector<std::vector<uint8_t>> seeds = {
      RelayWrapperWire(a.st, 500, 1, 1, 10001, RelayedChatWire(640301, 1, from, to, "x", kFixed)),
      RelayWrapperWire(a.st, 501, 3, 1, 10001, RelayedChatWire(640303, 2, from, to, "y", kFixed)),
      RelayWrapperWire(a.st, 502, 0, 1, 10001, RelayedKeepAliveWire(3, from, to)),
      Create(a, b.id, "z"),
      Sns(a, 620201, nullptr),
      WithAccount(a, 620901, b.id, 224, 228),
      Sns(a, 621101, nullptr),
      Request(a, 610501, 800, 36, 344, false),
      Request(a, 610204, 1432, 44, 1032, false, nullptr, 0, a.id),
  };
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 gen(4242);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> w = seeds[i % seeds.size()];
    int flips = 1 + int(gen() % 4);
    // The mask runs from 1 to 255 and is never 0, so each step really changes the byte it picks.
    for (int k = 0; k < flips; ++k) w[gen() % w.size()] ^= uint8_t(1 + gen() % 255);
    // About one copy in four is also cut to a length from 0 up to its full size.
    if (gen() % 4 == 0) w.resize(gen() % (w.size() + 1));
    server.Handle(kLoopback, a.port, w.data(), w.size());
  }
}

}  // namespace
}  // namespace zv::svc
