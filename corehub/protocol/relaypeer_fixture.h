// Test fixture of the relay-peer packages: the server-package fixture
// (recording local linker and message box) with a third socket on
// loopback, contacts reached through relay slots, relay-to entries, the
// own nickname, photo and public address, and helpers that run requests
// through the encoder and everything queued out through the send step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/relaypeerpkgs.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace rptest {

using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::Pkg;

constexpr uint16_t kPhoto = 42;
constexpr uint32_t kPublicIP = 0x0A141E28;
constexpr uint16_t kPublicPort = 4321;
// The own nickname: longer than the 12 bytes a package carries.
constexpr char kNickname[] = "relayclient-long";

struct TSlot {
  int32_t bActive;
  int32_t nState;
  uint16_t ui16Port;  // on loopback
  uint64_t ui64RelayZVID;
  uint32_t ui32Word1;
  uint32_t ui32Word2;
  uint32_t ui32Session;
};

// A chat package as a contact sends it, in its wire form under the fixed
// passphrase: the 60-byte sub-header encrypted at 88, the body at 212.
inline std::vector<uint8_t> EncryptedChat(uint16_t fromCls, uint64_t from, uint16_t toCls, uint64_t to,
                                          uint32_t session, uint32_t seq, const char* text) {
  std::vector<uint8_t> plain(664, 0);
  uint8_t* p = plain.data();
  PkgPutU16(p, 22, fromCls);
  PkgPutU64(p, 24, from);
  PkgPutU16(p, 32, 452);
  PkgPutU32(p, 36, session);
  PkgPutU32(p, 44, 640301);
  PkgPutU32(p, 48, seq);
  PkgPutU16(p, 68, toCls);
  PkgPutU64(p, 72, to);
  PkgPutU32(p, 100, 640301);
  PkgPutU32(p, 104, seq);
  PkgPutU16(p, 114, toCls);
  PkgPutU64(p, 116, to);
  PkgPutU16(p, 124, fromCls);
  PkgPutU64(p, 128, from);
  for (int i = 0; i < 6; ++i) p[212 + i] = uint8_t(0x61 + i);
  p[219] = 0x77;
  std::memcpy(p + 220, text, std::min<size_t>(std::strlen(text), 40));
  std::string body = srvtest::Cipher(p + 212, 48, kFixedPassphrase, true);
  PkgPutU16(p, 88, uint16_t(body.size()));
  std::string sub = srvtest::Cipher(p + 88, 60, kFixedPassphrase, true);
  std::vector<uint8_t> wire(452, 0);
  std::memcpy(wire.data(), p, 88);
  PkgPutU16(wire.data(), 86, uint16_t(sub.size()));
  std::memcpy(wire.data() + 88, sub.data(), sub.size());
  std::memcpy(wire.data() + 212, body.data(), body.size());
  return wire;
}

class RelayPeerTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    ASSERT_TRUE(m_far.Open());
    ASSERT_TRUE(m_far.SetNonBlocking());
    ASSERT_TRUE(m_far.Bind(0, kLoopback));
    m_farPort = m_far.LocalPort();
    TZvUserDoc* doc = g_pZvActEnvConfig->pUserDoc;
    doc->strNickname = kNickname;
    doc->ui16MyPhotoID = kPhoto;
    TZvDevice* d = zv::Device();
    d->ui32PublicIP = kPublicIP;
    d->ui16PublicPort = kPublicPort;
  }

  // A contact with the link mode, its public address on loopback and its
  // relay slots.
  int AddRelayedContact(uint16_t cls, uint64_t zvid, int32_t linkMode, uint16_t publicPort,
                        std::initializer_list<TSlot> slots) {
    int index = AddContact(cls, zvid, linkMode);
    LinkChunkRecord c = Contact(index);
    c.ui32PublicIP = kLoopback;
    c.ui16PublicPort = publicPort;
    c.ui32PeerDevWord1 = 0x1104AAAA;
    c.ui32PeerDevWord2 = 0x1108BBBB;
    c.ui32PeerTag = 0x1148CCCC;
    int i = 0;
    for (const TSlot& s : slots) {
      LinkRelaySlotRecord& r = c.aRelaySlots[i++];
      r.bActive = s.bActive;
      r.nState = s.nState;
      r.ui32IP = kLoopback;
      r.ui16Port = s.ui16Port;
      r.ui16SlotWord = 1;
      r.ui64RelayZVID = s.ui64RelayZVID;
      r.nSlotWord4 = int32_t(s.ui32Word1);
      r.nSlotWord5 = int32_t(s.ui32Word2);
      r.nSlotValue = int32_t(s.ui32Session);
    }
    EXPECT_TRUE(ILink_SetChunk(index, &c));
    return index;
  }

  // A usable relay slot at the peer socket, where the tests' forwarded
  // packages come from: only a known relay forwards.
  TSlot RelayAtPeer() const { return TSlot{1, 2, m_peerPort, 0, 0, 0, 0}; }

  // A relay-to entry as the local linker leaves it after a keep-alive.
  static void AddRelay2(uint16_t cls, uint64_t zvid, int32_t active, uint32_t ip, uint16_t port, int32_t direct,
                        uint32_t session) {
    ASSERT_TRUE(ILink_AddRelay2ActRes(cls, zvid));
    int32_t i = ILink_GetRelay2ActResIndexBySrvClsZVID(cls, zvid);
    Relay2ChunkRecord r{};
    ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
    r.bActive = active;
    r.ui32IP = ip;
    r.ui16Port = port;
    r.nRelayValue = direct;  // the entry's direct flag
    r.ui32PeerTag = session;  // its session number
    ASSERT_TRUE(ILink_SetRelay2Chunk(i, &r));
  }

  // Runs a request through the encoder as the send dispatch would; its
  // result. Direct packages wait in the send ring, routed ones in the
  // hello queue.
  int Encode(uint32_t serviceNo, const std::vector<uint8_t>& data) {
    const TZvEncoderRow* row = ZvEncoderRow(serviceNo);
    EXPECT_NE(row, nullptr) << serviceNo;
    if (!row) return 0;
    auto* block = static_cast<uint8_t*>(VekorAllocMem(row->ui16PackageType));
    EXPECT_NE(block, nullptr);
    if (!block) return 0;
    std::memcpy(block + c_ui32VekorMsgHeadSize, data.data(),
                std::min<size_t>(data.size(), c_aui32VekorMsgDataCap[row->ui16PackageType]));
    THelMsgEntry n{serviceNo, row->ui16PackageType, block, nullptr, nullptr};
    THelSendEntry e{};
    int r = m_hello->MsgEncoder(n, e);
    if (!r) {
      CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
      CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
    }
    VekorFreeMem(row->ui16PackageType, block);
    return r;
  }

  // Sends whatever waits in the hello queue and the send ring.
  void SendAll() {
    for (int round = 0; round < 50 && (m_hello->HelloQueueCount() || m_hello->m_ui32SendCount); ++round) {
      while (m_hello->HelloQueueCount()) VekorUdpSendDispatch();
      while (m_hello->m_ui32SendCount) m_hello->UdpSendThread();
    }
  }
  // Takes whatever arrived on the client's socket and dispatches it,
  // messages to the VCOs included.
  void ReceiveAll() {
    Receive();
    while (m_hello->m_ui32RecvCount) VekorUdpReceiveDispatch();
    VekorMsgDispatch();
  }
  // Every datagram waiting at a socket.
  std::vector<std::vector<uint8_t>> TakeAll(plat::UdpSocket& s) {
    std::vector<std::vector<uint8_t>> all;
    for (std::vector<uint8_t> d = Take(s); !d.empty(); d = Take(s)) all.push_back(std::move(d));
    return all;
  }
  static uint32_t Waiting() { return g_phtRedoUdpPkg->NodeCount(); }
  // Forgets every package waiting for its acknowledgement.
  static void ForgetWaiting() {
    for (uint32_t b = 0; b < g_phtRedoUdpPkg->BucketCount(); ++b)
      while (CHelVcoRedoUdpPkgNode* n = g_phtRedoUdpPkg->BucketHead(b)) {
        g_phtRedoUdpPkg->Unlink(n);
        CHelVcoRedoUdpPkgHashTable::FreeNode(n, true);
      }
  }
  static bool WaitingFor(uint32_t ip, uint16_t port, uint32_t w36, uint32_t w48, uint32_t w52) {
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(ip, port, w36, w48, w52, key);
    return g_phtRedoUdpPkg->Find(key, nullptr) == 1;
  }
  // Received() entries for a service number.
  static std::vector<srvtest::Got> Got(uint32_t serviceNo) {
    std::vector<srvtest::Got> out;
    for (const srvtest::Got& g : srvtest::Received())
      if (g.ui32ServiceNo == serviceNo) out.push_back(g);
    return out;
  }

  plat::UdpSocket m_far;
  uint16_t m_farPort = 0;
};

}  // namespace rptest
