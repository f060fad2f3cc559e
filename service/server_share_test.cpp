// The share server inside the stand-in: publications kept per file, the
// download replies under the fixed passphrase, the others under the session's.
#include <gtest/gtest.h>

#include "service/servicefixture.h"

namespace zv::svc {
namespace {

// Exercises the share requests through a signed-in session and reads the answers as a client
// would. Publish, Download and Version build sealed requests, Send passes them to the server, and
// Reply checks that exactly one datagram came back and opens it under the passphrase the test
// names. Publications stay in the server between the steps of a test, so later steps depend on
// earlier ones.
class ShareTest : public ServiceTest {
 protected:
  static void PutKey(std::vector<uint8_t>& p, size_t at, char c) {
    for (size_t i = 0; i < 32; ++i) p[at + i] = uint8_t(c);
  }
  // The publishing kinds: sub-header of 44 bytes, the account concerned in
  // the head, the file's 32-byte key at body 0.
  std::vector<uint8_t> Publish(Client& c, uint32_t code, char key) {
    // Wire size and body length for each code; at() throws on a code that is not listed.
    static const std::map<uint32_t, std::pair<size_t, size_t>> kForm = {
        {610101, {800, 356}}, {610201, {452, 92}},  {610202, {452, 232}},
        {610203, {800, 532}}, {610204, {1432, 1032}}, {610301, {452, 52}}};
    auto [size, body] = kForm.at(code);
    // Key 0 writes no key at all, which the server refuses as a file without a name.
    return Request(c, code, size, 44, body, false, [&](std::vector<uint8_t>& p) { if (key) PutKey(p, 212, key); },
                   0, c.id);
  }
  std::vector<uint8_t> Download(Client& c, char key) {
    // The requester's own account comes first in the body and the key follows at 224, which is
    // body offset 12.
    return Request(c, 610501, 800, 36, 344, false, [&](std::vector<uint8_t>& p) {
      Put16(p, 212, c.id.serviceClass);
      Put64(p, 216, c.id.number);
      PutKey(p, 224, key);
    }, 0, c.id);
  }
  std::vector<uint8_t> Version(Client& c, uint16_t major, uint16_t minor, uint16_t build) {
    return Request(c, 610701, 252, 36, 44, false, [&](std::vector<uint8_t>& p) {
      Put16(p, 248, major);
      Put16(p, 250, minor);
      Put16(p, 252, build);
    });
  }
  // The one reply to c: its code, opened under the passphrase.
  ServerReply Reply(const std::vector<Outgoing>& out, const Client& c, uint32_t code, size_t sub, size_t body,
                    bool enc, uint32_t key) {
    std::vector<const Outgoing*> r = To(out, c, code);
    EXPECT_EQ(out.size(), 1u);
    // Stops before r[0] is read when no reply or several came.
    if (r.size() != 1) return {};
    EXPECT_EQ(Get32(r[0]->bytes, 36), c.st.session);
    ServerReply p = OpenReply(r[0]->bytes, sub, body, enc, key);
    EXPECT_TRUE(p.ok) << code;
    // c is a reference, so seq is read here, after the request nested in the caller's arguments
    // was built.
    EXPECT_EQ(Get32(p.plain, 212), c.seq) << code;
    return p;
  }
};

TEST_F(ShareTest, PublishFragmentsAndWithdraw) {
  Client a = Make(10001, 41001);
  SignIn(a);
  ServerReply r = Reply(Send(a, Publish(a, 610101, 'f')), a, 610102, 36, 40, false, a.st.passphrase);
  // Body layout of these results: answered number at 212, refused flag at 216, fragment count at
  // 218, key from 220.
  EXPECT_EQ(Get16(r.plain, 216), 0);
  EXPECT_EQ(r.plain[220], 'f');
  r = Reply(Send(a, Publish(a, 610101, 0)), a, 610103, 36, 40, false, a.st.passphrase);
  EXPECT_EQ(Get16(r.plain, 216), 1);

  // kept is the running total for the file, not the size of one request: 3, then 3 + 10 = 13, 13 +
  // 25 = 38 and 38 + 50 = 88. The cases therefore depend on their order and on the publication
  // above.
  struct Case {
    uint32_t request, reply;
    uint16_t kept;
  } cases[] = {{610201, 610205, 3}, {610202, 610206, 13}, {610203, 610207, 38}, {610204, 610208, 88}};
  for (const Case& k : cases) {
    r = Reply(Send(a, Publish(a, k.request, 'f')), a, k.reply, 36, 40, false, a.st.passphrase);
    EXPECT_EQ(Get16(r.plain, 216), 0) << k.request;
    EXPECT_EQ(Get16(r.plain, 218), k.kept) << k.request;
  }
  // Fragments of a file it did not publish are refused.
  r = Reply(Send(a, Publish(a, 610201, 'g')), a, 610209, 36, 40, false, a.st.passphrase);
  EXPECT_EQ(Get16(r.plain, 216), 1);

  r = Reply(Send(a, Publish(a, 610301, 'f')), a, 610302, 36, 40, false, a.st.passphrase);
  EXPECT_EQ(Get16(r.plain, 216), 0);
  // The first withdrawal removed the entry, so the same request now finds nothing; the reply code
  // stays and the flag turns to 1.
  r = Reply(Send(a, Publish(a, 610301, 'f')), a, 610302, 36, 40, false, a.st.passphrase);
  EXPECT_EQ(Get16(r.plain, 216), 1);
  EXPECT_TRUE(Said("610301 undo publish 1:10001: nothing to withdraw"));
}

TEST_F(ShareTest, DownloadNamesThePublishersUnderTheFixedPassphrase) {
  Client a = Make(10001, 41001), b = Make(10002, 41002), c = Make(10003, 41003);
  SignIn(a);
  SignIn(b);
  SignIn(c);
  Send(a, Publish(a, 610101, 'f'));
  Send(c, Publish(c, 610101, 'f'));
  // Nothing under another key.
  std::vector<Outgoing> out = Send(b, Download(b, 'z'));
  // Opening with the session's passphrase must fail, which shows that the reply is really sealed
  // under the other one.
  EXPECT_FALSE(OpenReply(out.at(0).bytes, 24, 36, false, b.st.passphrase).ok);
  ServerReply r = Reply(out, b, 610502, 24, 36, false, kFixed);
  EXPECT_EQ(r.plain[216], 'z');

  r = Reply(Send(b, Download(b, 'f')), b, 610503, 24, 184, true, kFixed);
  EXPECT_EQ(Get16(r.plain, 216), 2);
  EXPECT_EQ(r.plain[220], 'f');
  // Alice is bob's contact both ways: her address; carol's is not given.
  EXPECT_EQ(Get64(r.plain, 252), 10001u);
  EXPECT_EQ(Get32(r.plain, 260), kLoopback);
  EXPECT_EQ(Get16(r.plain, 264), 41001);
  EXPECT_EQ(Get16(r.plain, 266), 1);
  EXPECT_EQ(Get64(r.plain, 268), 10003u);
  // Carol is signed in too, so the zeros come from the contact check and not from a missing
  // session.
  EXPECT_EQ(Get32(r.plain, 276), 0u);
  EXPECT_EQ(Get16(r.plain, 280), 0);
  EXPECT_TRUE(Said("610501 download request 1:10002: 2 publisher(s)"));
}

TEST_F(ShareTest, EventsAreAcknowledgedAndVersionsCompared) {
  Client a = Make(10001, 41001);
  SignIn(a);
  std::vector<Outgoing> out = Send(a, Request(a, 610601, 252, 36, 19, false));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Get32(out[0].bytes, 44), 630401u);
  EXPECT_EQ(Get32(out[0].bytes, 212), a.seq);
  // 2.0.0 is ahead of the server and still gets the reply for a current client. Every answer
  // carries the server's own version, 1 and 0 at 216 and 218, whatever was asked.
  struct Case {
    uint16_t v[3];
    uint32_t reply;
  } cases[] = {{{1, 0, 0}, 610702}, {{2, 0, 0}, 610702}, {{0, 9, 9}, 610703}, {{0, 0, 0}, 610703}};
  for (const Case& k : cases) {
    ServerReply r = Reply(Send(a, Version(a, k.v[0], k.v[1], k.v[2])), a, k.reply, 24, 12, false, a.st.passphrase);
    EXPECT_EQ(Get16(r.plain, 216), 1);
    EXPECT_EQ(Get16(r.plain, 218), 0);
  }
}

TEST_F(ShareTest, RequestsAboutAnotherAccountOrOfTheWrongLengthAreDropped) {
  Client a = Make(10001, 41001);
  SignIn(a);
  // Sent in a's session, but the head names account 10002.
  std::vector<uint8_t> other = Request(a, 610101, 800, 44, 356, false, nullptr, 0, {1, 10002});
  EXPECT_TRUE(Send(a, other).empty());
  EXPECT_TRUE(Said("account differs from its session's"));
  // One byte more than the 356 that a publish request has.
  std::vector<uint8_t> longer = Request(a, 610101, 800, 44, 357, false, nullptr, 0, a.id);
  EXPECT_TRUE(Send(a, longer).empty());
  EXPECT_TRUE(Said("body length out of bounds"));
}

}  // namespace
}  // namespace zv::svc
