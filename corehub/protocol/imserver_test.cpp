// The IM server's packages to the client: message-box notices, the tunnel
// notice and reply with their peer keep-alives, the results of the server
// relay, and the chat send-failure message.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "corehub/api/link_exports.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::kSession;
using prtest::kSessionValue;
using srvtest::Got;
using srvtest::Image;
using srvtest::Kind;
using srvtest::Received;
using srvtest::ServerPkg;

// Differs from kLoopback, which the contacts hold after AddContact, so a check of ui32PublicIP
// shows whether a package changed the record or left it alone.
constexpr uint32_t kFarIP = 0x0A000007;
constexpr uint16_t kFarPort = 5555;

class ImServerTest : public srvtest::ServerPkgTest {
 protected:
  // Cut to 32 bits as the unpackers' NowC() does. The equality checks on times hold only while
  // plat::TimeNow() gives the same value during the unpacking and at the check.
  uint32_t Now() const { return uint32_t(plat::TimeNow()); }
};

// --- Message-box notices ----------------------------------------------

struct NoticeCase {
  uint32_t code;
  uint16_t sizeClass;
  uint16_t textLen;
};
// Wire code, size class and text length. The unpacker derives the length from the code alone: two
// codes give 220, two give 40, and the remaining ones fall through to 1024.
const NoticeCase kNotices[] = {
    {630102, 1, 220}, {630202, 1, 220}, {630104, 0, 40}, {630203, 0, 40}, {630106, 3, 1024}, {630204, 3, 1024},
};

ServerPkg Notice(const NoticeCase& c, uint64_t sender, uint32_t ip, uint16_t port, uint8_t systemFlag) {
  // The 38 bytes are the fixed fields from 212 to 249, so the text starts at 250 and a 40-byte
  // notice has a body of 78. The pattern goes in first, because the fields set after it must
  // overwrite it.
  ServerPkg s(c.code, c.sizeClass, Kind::S36, 38 + c.textLen, false);
  s.PatternBody().Account(kMySrvCls, kMyZVID).U32(36, uint32_t(kSession));
  s.U32(212, 0x4040).U32(220, ip).U16(224, port).U8(226, 1).U16(228, 1).U64(232, sender).U8(247, systemFlag);
  return s;
}

TEST_F(ImServerTest, NoticeFromAStrangerAddsItLastUpdatesItsRecordAndPostsTheMessage) {
  // One contact is there beforehand, so a stranger added at the end gets an index other than 0.
  AddContact(1, 500);
  uint64_t sender = 900;
  for (const NoticeCase& c : kNotices) {
    SCOPED_TRACE(c.code);
    Received().clear();
    // Each round takes a new account number, 901 to 906, so every code goes through the branch
    // that adds a contact and none finds the record of the round before.
    ServerPkg s = Notice(c, ++sender, kFarIP, kFarPort, 0);
    Unpack(s.Wire(kSessionValue), kSessionValue);
    int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(1, sender);
    EXPECT_EQ(index, ILink_GetLinkActResCount() - 1);
    LinkChunkRecord r = Contact(index);
    EXPECT_EQ(r.bLinkReported, 1);
    EXPECT_EQ(r.ui32PublicIP, kFarIP);
    EXPECT_EQ(r.ui16PublicPort, kFarPort);
    EXPECT_EQ(r.bSameAddr, 1);
    EXPECT_EQ(r.ui32PeerTag, 0x4040u);
    EXPECT_EQ(r.tmLastHeard, Now());
    EXPECT_EQ(r.tmFirstHeard, Now());
    ASSERT_EQ(Received().size(), 1u);
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, 100209u);
    EXPECT_EQ(g.ui16Class, 3);
    EXPECT_EQ(g.ui16PackageType, 7);
    const uint8_t* p = s.plain.data();
    Image want(g.data.size());
    // The seven time bytes move from 240 to 16 and the system flag from 247 to 23. A 40-byte text
    // gets a five-byte prefix at 24 and so starts at 29, while the longer texts are copied
    // straight to 24.
    want.U16(0, 1).U64(8, sender).Put(16, p + 240, 7).U8(23, 0);
    if (c.textLen == 40)
      want.U8(24, 0x20).U8(25, 0x00).U8(26, 0x28).U8(27, 0).U8(28, 0).Put(29, p + 250, 40);
    else
      want.Put(24, p + 250, c.textLen);
    srvtest::ExpectImage(g.data.data(), want, 0, "data");
  }
  // Server-side senders are not announced or saved here.
  EXPECT_EQ(srvtest::Saves(), 0);
  EXPECT_TRUE(m_poster.posted.empty());
}

TEST_F(ImServerTest, NoticeWithoutAnAddressClearsTheReachedStateAndStillPosts) {
  int i = AddContact(1, 500);
  LinkChunkRecord r = Contact(i);
  r.bLinkReported = 1;
  r.tmFirstHeard = 5;
  r.tmLastHeard = 6;
  ILink_SetChunk(i, &r);
  // An address counts only when IP and port are both non-zero, so each pair lacks one half. The
  // second pair meets a record the first has already cleared, and shows that an IP without a port
  // does not set the state again.
  for (auto [ip, port] : {std::pair<uint32_t, uint16_t>{0, kFarPort}, {kFarIP, 0}}) {
    Received().clear();
    Unpack(Notice(kNotices[2], 500, ip, port, 1).Wire(kSessionValue), kSessionValue);
    LinkChunkRecord after = Contact(i);
    EXPECT_EQ(after.bLinkReported, 0);
    EXPECT_EQ(after.tmFirstHeard, 0u);
    EXPECT_EQ(after.tmLastHeard, 0u);
    // Only the flag and the two times are cleared. The address already in the record stays.
    EXPECT_EQ(after.ui32PublicIP, kLoopback);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].data[23], 1);
  }
  // A first-seen time already set stays.
  r = Contact(i);
  // The rounds above left this at 0, which the unpacker would replace with the current time, so it
  // needs a non-zero value again for the check.
  r.tmFirstHeard = 5;
  ILink_SetChunk(i, &r);
  Unpack(Notice(kNotices[2], 500, kFarIP, kFarPort, 0).Wire(kSessionValue), kSessionValue);
  EXPECT_EQ(Contact(i).tmFirstHeard, 5u);
  EXPECT_EQ(Contact(i).tmLastHeard, Now());
  // Without a block for the message the record still changes.
  Received().clear();
  // Pool 7 supplies the block of the posted message. The unpacker saves the record before it asks
  // for that block, so a failed allocation loses the message but not the address. kFarIP + 1 sets
  // this write apart from the one before.
  std::vector<void*> taken = Exhaust(7);
  Unpack(Notice(kNotices[2], 500, kFarIP + 1, kFarPort, 0).Wire(kSessionValue), kSessionValue);
  GiveBack(7, taken);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Contact(i).ui32PublicIP, kFarIP + 1);
}

// --- Tunnels ----------------------------------------------------------

// The peer keep-alive 640103 of a tunnel step, from the peer package table.
Image TunnelKeepAlive(uint32_t session, uint16_t cls, uint64_t id, uint32_t seq, uint16_t myPort, const char* nick) {
  // Code, sequence number and contact identity each stand twice, in the head (44, 48, 68, 72) and
  // in the sub-header (100, 104, 114, 116), and must agree. Put reads 12 bytes from nick, so the
  // caller must pass at least that many.
  Image w(464);
  w.U16(32, 252).U32(36, session).U32(44, 640103).U32(48, seq).U16(68, cls).U64(72, id).U16(86, 60);
  w.U16(88, 0).U32(92, kLoopback).U16(96, myPort).U32(100, 640103).U32(104, seq).U16(114, cls).U64(116, id);
  w.U16(124, kMySrvCls).U64(128, kMyZVID).Put(136, nick, 12);
  return w;
}

ServerPkg TunnelNotice(uint64_t asker, size_t bodyPlain = 40) {
  // The 40 bytes the unpacker asks for run from 212 to 251 and cover the last field, the flag at
  // 250. A larger bodyPlain only lengthens the body and leaves the fields in place.
  ServerPkg s(630302, 1, Kind::S24, bodyPlain, true);
  s.U32(36, uint32_t(kSession)).U32(212, 0x11110001).U32(216, 0x22220002).U16(220, 1).U64(224, asker);
  s.U32(240, 0x66).U32(244, kFarIP).U16(248, kFarPort).U8(250, 1);
  return s;
}

TEST_F(ImServerTest, TunnelNoticeRecordsWhereTheAskerIsAndSendsItAKeepAlive) {
  // Longer than the 12 bytes the keep-alive has room for. The cut counts bytes, not characters,
  // and the expected image below needs only the same first 12 bytes.
  g_pZvActEnvConfig->pUserDoc->strNickname = "小明abcdefghijk";
  int i = AddContact(1, 500);
  LinkChunkRecord r = Contact(i);
  // The old session number must differ from the 0x66 in the notice. The unpacker copies the old
  // one into the keep-alive before it overwrites the record, so 0x55 goes out and 0x66 stays;
  // swapping those steps would send 0x66.
  r.ui32PeerTag = 0x55;
  // Neither 2 nor 0, so the checks below see that the notice really wrote the states and counts.
  r.nPeerState1 = r.nPeerState2 = r.nPeerCount1 = r.nPeerCount2 = 9;
  ILink_SetChunk(i, &r);
  // The next sequence number drawn is 301, which the expected keep-alive carries at 48 and 104.
  zv::SetSeqCounters(0, 0, 300);
  Unpack(TunnelNotice(500).Wire(kSessionValue), kSessionValue);

  LinkChunkRecord after = Contact(i);
  EXPECT_EQ(after.nPeerState1, 2);
  EXPECT_EQ(after.nPeerState2, 2);
  EXPECT_EQ(after.nPeerCount1, 0);
  EXPECT_EQ(after.nPeerCount2, 0);
  EXPECT_EQ(after.bLinkReported, 1);
  EXPECT_EQ(after.ui32PeerDevWord1, 0x11110001u);
  EXPECT_EQ(after.ui32PeerDevWord2, 0x22220002u);
  EXPECT_EQ(after.ui32PeerTag, 0x66u);
  EXPECT_EQ(after.ui32PublicIP, kFarIP);
  EXPECT_EQ(after.ui16PublicPort, kFarPort);
  EXPECT_EQ(after.bSameAddr, 1);
  EXPECT_EQ(after.tmLastHeard, Now());
  EXPECT_EQ(after.tmFirstHeard, Now());
  EXPECT_EQ(after.tmLastKeepAlive, Now());

  std::vector<THelSendEntry> ready = TakeReadyEntries();
  ASSERT_EQ(ready.size(), 1u);
  const THelSendEntry& e = ready[0];
  EXPECT_EQ(e.ui32WireCode, 640103u);
  EXPECT_EQ(e.ui16SizeClass, 0);
  EXPECT_EQ(e.ui32DeviceWord1, 0x11110001u);
  EXPECT_EQ(e.ui32DeviceWord2, 0x22220002u);
  EXPECT_EQ(e.ui32PlainBodySize, 0u);
  EXPECT_EQ(e.ui32PeerIP, kFarIP);
  EXPECT_EQ(e.ui16PeerPort, kFarPort);
  EXPECT_EQ(e.bDirect, 1u);
  EXPECT_EQ(e.tmDue, Now());
  ASSERT_EQ(m_plainCopies.size(), 1u);
  // The session number as the record held it before the notice.
  srvtest::ExpectImage(m_plainCopies[0].data(), TunnelKeepAlive(0x55, 1, 500, 301, m_myPort, "小明abcdefgh"), 32,
                       "640103");
}

TEST_F(ImServerTest, TunnelNoticeFromAStrangerOrOverItsBoundsIsIgnored) {
  int i = AddContact(1, 500);
  LinkChunkRecord before = Contact(i);
  std::vector<uint8_t> longSub = TunnelNotice(500).Wire(kSessionValue);
  // Changes the sub-header length in the finished wire bytes to 89, one above the limit, while the
  // rest remains a valid notice from a known contact.
  PkgPutU16(longSub.data(), 58, 89);
  struct {
    const char* what;
    std::vector<uint8_t> wire;
  } cases[] = {
      {"not a contact", TunnelNotice(501).Wire(kSessionValue)},
      {"body ciphertext over 104 bytes", TunnelNotice(500, 100).Wire(kSessionValue)},
      {"sub-header ciphertext over 88 bytes", longSub},
  };
  for (auto& c : cases) {
    Unpack(c.wire, kSessionValue);
    LinkChunkRecord after = Contact(i);
    EXPECT_EQ(after.ui32PublicIP, before.ui32PublicIP) << c.what;
    EXPECT_EQ(after.ui32PeerTag, before.ui32PeerTag) << c.what;
    EXPECT_EQ(after.ui32PeerDevWord1, before.ui32PeerDevWord1) << c.what;
    EXPECT_EQ(after.nPeerState1, before.nPeerState1) << c.what;
    EXPECT_EQ(after.bLinkReported, before.bLinkReported) << c.what;
    EXPECT_EQ(after.tmLastHeard, before.tmLastHeard) << c.what;
    EXPECT_EQ(m_hello->HelloQueueCount(), 0u) << c.what;
    // A message-box notice adds an unknown sender, but a tunnel notice from one must leave the
    // list as it was.
    EXPECT_EQ(ILink_GetLinkActResCount(), 1) << c.what;
  }
  // Without a send entry the record changes but no keep-alive is recorded.
  std::vector<void*> taken = Exhaust(10);
  // With pool 10 empty, BuildTunnelKeepAlive gives up before it takes a plain block, hence no use
  // of pool 18 below. The record is saved whether or not a keep-alive was queued, but
  // tmLastKeepAlive is set only after queuing.
  Unpack(TunnelNotice(500).Wire(kSessionValue), kSessionValue);
  GiveBack(10, taken);
  EXPECT_EQ(Contact(i).ui32PublicIP, kFarIP);
  EXPECT_EQ(Contact(i).tmLastKeepAlive, 0u);
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
  EXPECT_EQ(Used(18), 0u);
}

ServerPkg TunnelReply(uint32_t answered, uint32_t head52, uint64_t contact, uint8_t notBehindNat) {
  // The 31 bytes end exactly at the flag at 242. Head 36 always holds kSession here, so head52
  // alone decides which session number the waiting request is looked up under.
  ServerPkg s(630303, 0, Kind::Plain, 31, false);
  s.U32(36, uint32_t(kSession)).U32(52, head52).U32(212, answered).U32(216, 0x33330003).U32(220, 0x44440004);
  s.U16(224, 1).U64(228, contact).U32(236, kFarIP).U16(240, kFarPort).U8(242, notBehindNat);
  return s;
}

TEST_F(ImServerTest, TunnelReplyStopsTheRequestAndSendsAKeepAliveToTheContact) {
  int i = AddContact(1, 500);
  LinkChunkRecord r = Contact(i);
  r.ui32PeerTag = 0x77;
  ILink_SetChunk(i, &r);
  // A temporary number in head 52 answers for head 36; any other does not.
  AddResend(uint32_t(-5), 41, 630301, 1);
  AddResend(uint32_t(kSession), 42, 630301, 1);
  // Here head 52 holds 0xFFFFFFFB, so request 41 is found under that number. The next reply has 7
  // there, and request 42 is found under kSession from head 36.
  Unpack(TunnelReply(41, uint32_t(-5), 500, 0).Wire(0), 0);
  EXPECT_FALSE(Waiting(uint32_t(-5), 41));
  Unpack(TunnelReply(42, 7, 500, 0).Wire(0), 0);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 42));
  std::vector<THelSendEntry> ready = TakeReadyEntries();
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].ui32PeerIP, kFarIP);
  EXPECT_EQ(ready[0].ui16PeerPort, kFarPort);
  EXPECT_EQ(ready[0].bDirect, 0u);
  EXPECT_EQ(ready[0].ui32DeviceWord1, 0x33330003u);
  // The reply's body brings no session number for the contact, so the keep-alive carries the one
  // in the record.
  EXPECT_EQ(PkgU32(m_plainCopies[0].data(), 36), 0x77u);
  EXPECT_EQ(Contact(i).tmLastKeepAlive, Now());
  EXPECT_EQ(Contact(i).ui32PublicIP, kLoopback);  // the reply only sends

  // The contact was removed meanwhile: the request still stops.
  AddResend(uint32_t(kSession), 43, 630301, 1);
  // Account 600 is not in the list, so the unpacker removes the request and returns without
  // building a keep-alive. If it returned without removing it, the request would go on waiting for
  // an answer it had already received.
  Unpack(TunnelReply(43, 0, 600, 1).Wire(0), 0);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 43));
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
}

TEST_F(ImServerTest, TunnelReplyWithoutBlocksForItsKeepAliveKeepsTheRequestWaiting) {
  AddContact(1, 500);
  AddResend(uint32_t(kSession), 44, 630301, 1);
  // The send entry is allocated but its plain block is not, so the entry must go back to pool 10,
  // as the count below checks. The unpacker then returns before it removes the request, and a
  // repeated reply can still complete the step.
  std::vector<void*> taken = Exhaust(18);
  Unpack(TunnelReply(44, 0, 500, 1).Wire(0), 0);
  GiveBack(18, taken);
  EXPECT_TRUE(Waiting(uint32_t(kSession), 44));
  EXPECT_EQ(Contact(0).tmLastKeepAlive, 0u);
  EXPECT_EQ(Used(10), 1u);  // the waiting request's entry alone
  Unpack(TunnelReply(44, 0, 500, 1).Wire(0), 0);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 44));
  EXPECT_EQ(m_hello->HelloQueueCount(), 1u);
}

// --- Results of the server relay --------------------------------------

ServerPkg RelayResult(uint32_t code, uint32_t answered) {
  ServerPkg s(code, 0, Kind::S36, 4, false);
  // The relay's answer names the package by its session number at 36 and sequence number at 212;
  // with the sender's address and port these form the key of the waiting entry.
  s.U32(36, uint32_t(kSession)).U32(212, answered).Account(kMySrvCls, kMyZVID);
  return s;
}

TEST_F(ImServerTest, RelayResultsStopTheirRequests) {
  uint32_t seq = 50;
  for (uint32_t code : {630604u, 630710u, 630711u, 630709u}) {
    // These wrappers carry no chat. For 630709 the entry goes only if PostChatFailureOf returns
    // true, so it must do so when there is nothing to report.
    AddResend(uint32_t(kSession), ++seq, 630701, 0);
    Unpack(RelayResult(code, seq).Wire(kSessionValue), kSessionValue);
    EXPECT_FALSE(Waiting(uint32_t(kSession), seq)) << code;
  }
  EXPECT_TRUE(Received().empty());
}

// The server relay's answer ends the wrapper's road: passed on (630710,
// 630711) is delivered, so nothing waits on and nothing is told; not
// deliverable (630709) tells the chat it carried.
TEST_F(ImServerTest, AChatTheServerPassedOnIsDelivered) {
  constexpr uint32_t kChatSeq = 4242;
  uint32_t seq = 70;
  // 640401 stands for a carried package that is not a chat: its wrapper is removed, but its number
  // must not be marked as arrived.
  for (auto [code, inner, told] : {std::tuple{630710u, 640301u, false}, {630711u, 640301u, false},
                                   {630710u, 640401u, false}, {630709u, 640301u, true}}) {
    SCOPED_TRACE(std::to_string(code) + " of " + std::to_string(inner));
    Received().clear();
    AddResend(uint32_t(kSession), ++seq, 630702, 1);
    uint8_t* w = WaitingEntry(uint32_t(kSession), seq)->pPackagePlain;
    // The carried package starts at 212 inside the wrapper with its own head, so its code lies at
    // 256 and its sequence number at 260. Adding seq gives each round its own chat number, 4313 in
    // the first, so a mark left by one round cannot satisfy the next.
    PkgPutU32(w, 212 + 44, inner);
    PkgPutU32(w, 212 + 48, kChatSeq + seq);
    Unpack(RelayResult(code, seq).Wire(kSessionValue), kSessionValue);
    EXPECT_FALSE(Waiting(uint32_t(kSession), seq));
    EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
    EXPECT_EQ(Received().size(), told ? 1u : 0u);
    EXPECT_EQ(zv::ZvChatHasArrived(kChatSeq + seq), !told && inner == 640301u);
  }
}

// A chat in the resend table: contact in its sub-header, body from 212.
void FillChat(uint8_t* p, uint32_t code, size_t plainSize) {
  // Neighbouring bytes differ by 3, so a field copied from a shifted offset shows up. Byte 212
  // becomes 125, as 637 is cut to eight bits.
  for (size_t i = 212; i < plainSize; ++i) p[i] = uint8_t(i * 3 + 1);
  PkgPutU32(p, 44, code);
  PkgPutU16(p, 114, 1);
  PkgPutU64(p, 116, 500);
}

Image FailureMessage(const uint8_t* p, uint32_t code) {
  Image w(1350);
  // Six time bytes come from 212 and the flag from 219, and byte 22 must be zero. The text starts
  // at 220 in the chat, not at 250 as in a message-box notice.
  w.U16(0, 1).U64(8, 500).Put(16, p + 212, 6).U8(22, 0).U8(23, p[219]);
  if (code == 640301) w.U8(24, 32).U8(25, 0).U8(26, 40).Put(29, p + 220, 40);
  if (code == 640302) w.Put(24, p + 220, 220);
  if (code == 640303) w.Put(24, p + 220, 1024);
  return w;
}

TEST_F(ImServerTest, RelayFailureOfAChatTellsTheUserBeforeItsRequestGoes) {
  AddResend(uint32_t(kSession), 60, 640301, 1);
  THelSendEntry* e = WaitingEntry(uint32_t(kSession), 60);
  ASSERT_NE(e, nullptr);
  FillChat(e->pPackagePlain, 640301, PlainSize(1));
  // Copied before unpacking, because removing the resend entry ends the life of the package e
  // points to.
  std::vector<uint8_t> plain(e->pPackagePlain, e->pPackagePlain + PlainSize(1));
  Unpack(RelayResult(630709, 60).Wire(kSessionValue), kSessionValue);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 60));
  ASSERT_EQ(Received().size(), 1u);
  const Got& g = Received()[0];
  EXPECT_EQ(g.ui32ServiceNo, 101500u);
  EXPECT_EQ(g.ui16Class, 4);
  EXPECT_EQ(g.ui16PackageType, 7);
  srvtest::ExpectImage(g.data.data(), FailureMessage(plain.data(), 640301), 0, "101500");

  // Without a block for the message the chat stays for its resends.
  Received().clear();
  AddResend(uint32_t(kSession), 61, 640301, 1);
  FillChat(WaitingEntry(uint32_t(kSession), 61)->pPackagePlain, 640301, PlainSize(1));
  std::vector<void*> taken = Exhaust(7);
  // The failed report makes the unpacker return before Remove, so the chat keeps its entry and the
  // user can still be told later.
  Unpack(RelayResult(630709, 61).Wire(kSessionValue), kSessionValue);
  GiveBack(7, taken);
  EXPECT_TRUE(Waiting(uint32_t(kSession), 61));
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure() error: pcemsg8out == NULL"});
}

TEST_F(ImServerTest, SendFailureMessageLaysOutEachChatSize) {
  for (auto [code, cls] : {std::pair<uint32_t, uint16_t>{640301, 1}, {640302, 2}, {640303, 3}}) {
    Received().clear();
    std::vector<uint8_t> plain(PlainSize(cls), 0);
    FillChat(plain.data(), code, plain.size());
    THelSendEntry e{};
    e.ui32WireCode = code;
    e.ui16SizeClass = cls;
    e.pPackagePlain = plain.data();
    ASSERT_TRUE(CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure(e));
    // The call above only posts the message; it reaches Received() when dispatched here.
    VekorMsgDispatch();
    ASSERT_EQ(Received().size(), 1u) << code;
    srvtest::ExpectImage(Received()[0].data.data(), FailureMessage(plain.data(), code), 0, std::to_string(code));
  }
}

}  // namespace
