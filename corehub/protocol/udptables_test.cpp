/*
 * Checks the memory of sent and received packages from outside: hand-built packages go through the
 * running core's duplicate filter, and the outcome is read from its return value, the re-ack flag,
 * the eviction list counts and the number of pool blocks in use. The resend table is driven
 * directly with nodes and entries taken from the pools. The key builders are compared byte by
 * byte, and the last test walks a range of wire codes to hold the receive, duplicate and decoder
 * tables against one another.
 */
#include "corehub/protocol/udptables.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "corehub/protocol/protocol_fixture.h"

namespace {

using prtest::kLoopback;
using prtest::Pkg;
using prtest::ProtocolTest;

class DupTest : public ProtocolTest {
 protected:
  // A receive entry over the package's bytes (the filter only reads them).
  static THelRecvEntry Entry(Pkg& p, uint32_t ip, uint16_t port) {
    // The wire code is read back from offset 44 of the package, so entry and bytes cannot
    // disagree. The entry borrows the package's buffer, which has to outlive it.
    THelRecvEntry e{};
    e.ui32WireCode = PkgU32(p.bytes.data(), 44);
    e.pPackage = p.bytes.data();
    e.ui16SizeClass = 0;
    e.ui32PeerIP = ip;
    e.ui16PeerPort = port;
    return e;
  }
  int Check(Pkg& p, uint16_t port, int& reAck) {
    THelRecvEntry e = Entry(p, kLoopback, port);
    return m_hello->CheckDupUdpPackage(e, reAck);
  }
  // The send count at offset 84 is not part of the peer key, so two chats with equal id and
  // sequence number but different counts are the same package to the filter.
  static Pkg PeerChat(uint32_t seq, uint16_t sendCount, uint8_t id = 0x11) {
    Pkg p(640301, 452);
    p.Fill(0, 16, id).U32(36, 5).U32(48, seq).U16(68, 1).U64(72, prtest::kMyZVID).U16(84, sendCount);
    return p;
  }
};

// The fixture's start made the three tables right after the pools.
TEST_F(ProtocolTest, StartUpMakesTheThreeTablesAndTheTearDownFreesThem) {
  ASSERT_NE(g_phtRedoUdpPkg, nullptr);
  EXPECT_EQ(g_phtRedoUdpPkg->BucketCount(), 500u);
  EXPECT_EQ(g_phtRedoUdpPkg->KeyLength(), 20u);
  EXPECT_EQ(g_phtDupUdpPkg->BucketCount(), 750u);
  EXPECT_EQ(g_phtDupUdpPkg->KeyLength(), 20u);
  EXPECT_EQ(g_phtDupC2CPkg->BucketCount(), 750u);
  EXPECT_EQ(g_phtDupC2CPkg->KeyLength(), c_ui32C2CDupKeyLen);
  EXPECT_TRUE(g_phtDupC2CPkg->HasBuckets());
  VekorFreeUdpTables();
  EXPECT_EQ(g_phtRedoUdpPkg, nullptr);
  EXPECT_EQ(g_phtDupUdpPkg, nullptr);
  EXPECT_EQ(g_phtDupC2CPkg, nullptr);
  // Made again so that the core is left as the fixture set it up.
  ASSERT_TRUE(VekorCreateUdpTables());
}

TEST_F(DupTest, ServerDatagramTwiceIsNewThenRepeatedWithoutReAck) {
  Pkg p(600103, 452);
  p.U32(36, 9).U32(48, 77).U32(52, 3);
  // Starts at a value the filter does not give, so the 0 expected below proves that it was
  // written.
  int reAck = 7;
  EXPECT_EQ(Check(p, 8001, reAck), 0);
  EXPECT_EQ(reAck, 0);
  EXPECT_EQ(Check(p, 8001, reAck), 1);
  EXPECT_EQ(reAck, 0);
  // The second sighting added no node, and a server code leaves the peer list alone.
  EXPECT_EQ(g_DupUdpPkgEvictList.ui32Count, 1u);
  EXPECT_EQ(g_DupC2CPkgEvictList.ui32Count, 0u);
  // From another source port it is another package.
  EXPECT_EQ(Check(p, 8002, reAck), 0);
}

TEST_F(DupTest, ResentPeerPackageEarnsAtMostThreeReAcksWithRisingCounts) {
  // Count 0 is new; 1 and 2 each rise above the highest seen and earn a re-ack. The second 2 and
  // the late 1 do not rise. 3 earns the third and last, so 4 and 5 get none although they rise.
  struct Case {
    uint16_t sendCount;
    int repeated;
    int reAck;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {2, 1, 0}, {1, 1, 0}, {3, 1, 1}, {4, 1, 0}, {5, 1, 0}};
  for (const Case& c : cases) {
    Pkg p = PeerChat(41, c.sendCount);
    int reAck = -1;
    EXPECT_EQ(Check(p, m_peerPort, reAck), c.repeated) << c.sendCount;
    EXPECT_EQ(reAck, c.reAck) << c.sendCount;
  }
}

TEST_F(DupTest, RestartedPeerIsNotSilencedByItsOldSequenceNumbers) {
  int reAck;
  Pkg first = PeerChat(1, 0, 0x11);
  ASSERT_EQ(Check(first, m_peerPort, reAck), 0);
  // A resend of the same package keeps its ids: still a duplicate.
  Pkg resend = PeerChat(1, 1, 0x11);
  EXPECT_EQ(Check(resend, m_peerPort, reAck), 1);
  EXPECT_EQ(reAck, 1);
  // After a restart the peer counts from 1 again, with fresh ids.
  Pkg restarted = PeerChat(1, 0, 0x22);
  EXPECT_EQ(Check(restarted, m_peerPort, reAck), 0);
}

TEST_F(DupTest, ExhaustedPeerPoolEvictsTheOldestBatchAndRemembersTheNewPackage) {
  int reAck;
  // One node in the server table, to show at the end that eviction in the peer table leaves it
  // alone.
  Pkg server(600103, 452);
  server.U32(36, 9).U32(48, 1);
  ASSERT_EQ(Check(server, 8001, reAck), 0);
  const uint32_t blocks = g_aVekorPoolTable[13].ui32BlockCount;
  for (uint32_t seq = 1; seq <= blocks; ++seq) {
    Pkg p = PeerChat(seq, 0);
    ASSERT_EQ(Check(p, m_peerPort, reAck), 0) << seq;
  }
  EXPECT_EQ(Used(13), blocks);
  Pkg next = PeerChat(blocks + 1, 0);
  // No block is free for this package: a batch of 150 has to go first, then the new node takes one
  // of the freed blocks.
  EXPECT_EQ(Check(next, m_peerPort, reAck), 0);
  EXPECT_EQ(g_DupC2CPkgEvictList.ui32Count, blocks - 150 + 1);
  EXPECT_EQ(Used(13), blocks - 150 + 1);
  // Asks the table directly, since a run through the filter would insert a package that is absent.
  auto present = [&](uint32_t seq) {
    Pkg p = PeerChat(seq, 0);
    uint8_t key[c_ui32C2CDupKeyLen];
    ZvMakeC2CDupKey(0, 0, p.bytes.data(), key);  // a chat is keyed without its source
    return g_phtDupC2CPkg->Find(key) != nullptr;
  };
  // Sequence numbers 1 to 150 were the oldest batch, so 150 is the last one gone and 151 the first
  // survivor.
  EXPECT_FALSE(present(1));
  EXPECT_FALSE(present(150));
  EXPECT_TRUE(present(151));
  EXPECT_TRUE(present(blocks + 1));
  EXPECT_EQ(g_DupUdpPkgEvictList.ui32Count, 1u);
  EXPECT_EQ(Used(12), 1u);
}

TEST_F(DupTest, EvictionNeverFreesTheNewestNode) {
  int reAck;
  for (uint32_t seq = 1; seq <= 10; ++seq) {
    Pkg p = PeerChat(seq, 0);
    ASSERT_EQ(Check(p, m_peerPort, reAck), 0);
  }
  // Ten nodes are fewer than one batch of 150, so only the rule that spares the newest keeps
  // number 10.
  g_phtDupC2CPkg->EvictOldest();
  EXPECT_EQ(g_DupC2CPkgEvictList.ui32Count, 1u);
  EXPECT_EQ(Used(13), 1u);
  EXPECT_EQ(g_DupC2CPkgEvictList.pNewest, g_DupC2CPkgEvictList.pOldest);
  // A touched node moves to the newest end and survives the next batch.
  Pkg p2 = PeerChat(11, 0);
  ASSERT_EQ(Check(p2, m_peerPort, reAck), 0);
  // The repeat puts 10 in front of 11, which makes 11 the oldest and the one the next eviction
  // frees.
  Pkg p1 = PeerChat(10, 0);
  EXPECT_EQ(Check(p1, m_peerPort, reAck), 1);
  g_phtDupC2CPkg->EvictOldest();
  Pkg again = PeerChat(10, 0);
  EXPECT_EQ(Check(again, m_peerPort, reAck), 1);
}

TEST_F(DupTest, ResendNodeWithAnExistingKeyFreesTheOlderEntryAndItsPlainBlock) {
  // Both nodes below share this key, so the second insertion has to replace the first.
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(kLoopback, 7000, 1, 2, 3, key);
  auto entry = [] {
    auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
    // The size class has to match the pool of the plain block, because freeing the entry finds
    // that pool by its class.
    se->ui16SizeClass = 1;
    se->pPackagePlain = static_cast<uint8_t*>(g_pPools[19]->Alloc());
    return se;
  };
  THelSendEntry* first = entry();
  g_phtRedoUdpPkg->Add(CHelVcoRedoUdpPkgHashTable::NewNode(key, first));
  THelSendEntry* second = entry();
  g_phtRedoUdpPkg->Add(CHelVcoRedoUdpPkgHashTable::NewNode(key, second));
  // One block per pool, not two: the first node went back together with its entry and plain block.
  EXPECT_EQ(Used(10), 1u);
  EXPECT_EQ(Used(11), 1u);
  EXPECT_EQ(Used(19), 1u);
  // A shallow copy: its entry pointer still belongs to the node in the table.
  CHelVcoRedoUdpPkgNode copy;
  ASSERT_EQ(g_phtRedoUdpPkg->Find(key, &copy), 1);
  EXPECT_EQ(copy.pSendEntry, second);
  uint8_t other[c_ui32ResendKeyLen];
  // Differs from the stored key in the port alone.
  ZvMakeResendKey(kLoopback, 7001, 1, 2, 3, other);
  g_phtRedoUdpPkg->Remove(other);  // absent: nothing
  EXPECT_EQ(Used(11), 1u);
  g_phtRedoUdpPkg->Remove(key);
  EXPECT_EQ(Used(10), 0u);
  EXPECT_EQ(Used(11), 0u);
  EXPECT_EQ(Used(19), 0u);
  EXPECT_EQ(g_phtRedoUdpPkg->Find(key, &copy), 0);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(DupTest, KeysTakeTheTabledBytes) {
  Pkg p(640301, 452);
  // Each byte holds its offset plus one, so a key byte tells where it was taken from: 37 comes
  // from offset 36.
  for (size_t i = 0; i < 88; ++i) p.bytes[i] = static_cast<uint8_t>(i + 1);
  uint8_t server[c_ui32DupKeyLen];
  ZvMakeDupKey(0x0A000001, 0x1F41, p.bytes.data(), server);
  // Address and port come low byte first, then two zero bytes, then offsets 36 to 39 and 48 to 55.
  const uint8_t expectServer[20] = {0x01, 0x00, 0x00, 0x0A, 0x41, 0x1F, 0, 0, 37, 38, 39, 40,
                                    49, 50, 51, 52, 53, 54, 55, 56};
  EXPECT_EQ(std::vector<uint8_t>(server, server + 20), std::vector<uint8_t>(expectServer, expectServer + 20));
  uint8_t peer[c_ui32C2CDupKeyLen];
  ZvMakeC2CDupKey(0x0A000001, 0x1F41, p.bytes.data(), peer);
  // Here offsets 68 and 69 follow the port, where the server key has zeros, and 72 to 79 come
  // before the words both keys share.
  const uint8_t expectPeer[32] = {0x01, 0x00, 0x00, 0x0A, 0x41, 0x1F, 69, 70, 73, 74, 75, 76, 77, 78, 79, 80,
                                  37,   38,   39,   40,   49,   50,   51, 52, 53, 54, 55, 56, 0,  0,  0,  0};
  EXPECT_EQ(std::vector<uint8_t>(peer, peer + 32), std::vector<uint8_t>(expectPeer, expectPeer + 32));
  // The first package id behind them.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(peer[32 + i], i + 1);
}

TEST(UdpCodeTables, EveryReceivedCodeIsFilteredAndDecodedOrPlainlyIgnored) {
  std::set<uint32_t> received;
  for (uint32_t code = 600000; code < 641000; ++code) {
    bool signedOnly;
    if (ZvRecvSizeClass(code, signedOnly) >= 0) received.insert(code);
  }
  // Has to change with the receive lists: a code added there raises it by one.
  EXPECT_EQ(received.size(), 108u);
  std::set<uint32_t> undecoded;
  for (uint32_t code : received) {
    EXPECT_NE(ZvDupTableOf(code), 0) << code;
    if (!ZvDecoderRow(code)) undecoded.insert(code);
  }
  // The peer sign-out notices are never built and have no unpacker.
  EXPECT_EQ(undecoded, (std::set<uint32_t>{640102, 640104}));
  size_t n;
  // The other direction: a decoder row for a code the receive thread refuses could not be reached.
  const TZvDecoderRow* rows = ZvDecoderRows(n);
  for (size_t i = 0; i < n; ++i) EXPECT_TRUE(received.count(rows[i].ui32WireCode)) << rows[i].ui32WireCode;
}

}  // namespace
