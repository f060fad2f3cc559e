// Test fixture of the peer packages: the server-package fixture (recording
// VCOs in place of the local linker, the message box and the main widget)
// with recording presence VCOs for the own account and one contact, and
// peer packages built here as another client would send them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace peertest {

using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using srvtest::Got;
using srvtest::Received;

constexpr uint16_t kContactCls = 1;
constexpr uint64_t kContact = 500;
constexpr uint32_t kContactSession = 0x0A0B0C0D;
constexpr uint32_t kPeerWord1 = 0x51515151;
constexpr uint32_t kPeerWord2 = 0x52525252;
constexpr uint32_t kContactPublicIP = 0x7F000002;

// A peer package as another client sends it: head, sub-header and body in
// the plain layout, laid out on the wire by its kind.
struct PeerPkg {
  PeerPkg(uint32_t code, uint16_t sizeClass, size_t subLen, size_t bodyLen)
      : code(code), sizeClass(sizeClass), subLen(subLen), bodyLen(bodyLen), plain(PlainSize(sizeClass), 0) {
    for (int i = 0; i < 22; ++i) plain[i] = uint8_t(0xA0 + i);
    U16(22, kContactCls).U64(24, kContact).U16(32, uint16_t(c_aui32WireSize[sizeClass]));
    U32(36, 0x36363636).U32(44, code).U32(48, 77).U16(68, kMySrvCls).U64(72, kMyZVID).U16(86, uint16_t(subLen));
    U16(88, uint16_t(bodyLen)).U32(92, kLoopback).U16(96, 4321).U32(100, code).U32(104, 77);
    if (subLen == 60) {
      U16(114, kMySrvCls).U64(116, kMyZVID).U16(124, kContactCls).U64(128, kContact);
      std::memcpy(plain.data() + 136, "bob-the-peer", 12);
    }
  }
  PeerPkg& U8(size_t off, uint8_t v) {
    plain.at(off) = v;
    return *this;
  }
  PeerPkg& U16(size_t off, uint16_t v) {
    PkgPutU16(plain.data(), off, v);
    return *this;
  }
  PeerPkg& U32(size_t off, uint32_t v) {
    PkgPutU32(plain.data(), off, v);
    return *this;
  }
  PeerPkg& U64(size_t off, uint64_t v) {
    PkgPutU64(plain.data(), off, v);
    return *this;
  }
  PeerPkg& Put(size_t off, const void* src, size_t n) {
    std::memcpy(plain.data() + off, src, n);
    return *this;
  }
  // The sender in the clear head and in the sub-header.
  PeerPkg& From(uint16_t cls, uint64_t zvid) {
    U16(22, cls).U64(24, zvid);
    if (subLen == 60) U16(124, cls).U64(128, zvid);
    return *this;
  }

  // Plain kinds: head, sub-header and body back to back.
  std::vector<uint8_t> PlainWire() const {
    std::vector<uint8_t> w(c_aui32WireSize[sizeClass], 0);
    std::memcpy(w.data(), plain.data(), 88 + subLen);
    std::memcpy(w.data() + 88 + subLen, plain.data() + 212, bodyLen);
    return w;
  }
  // Encrypted kinds under the passphrase: the sub-header's first u16 the
  // body's ciphertext length; the sizes can be forced for refusal cases.
  std::vector<uint8_t> EncryptedWire(uint32_t passphrase, size_t subPlain = 60, size_t bodyPlain = SIZE_MAX) const {
    std::vector<uint8_t> w(c_aui32WireSize[sizeClass], 0);
    std::memcpy(w.data(), plain.data(), 88);
    if (bodyPlain == SIZE_MAX) bodyPlain = bodyLen;
    std::string body = srvtest::Cipher(plain.data() + 212, bodyPlain, passphrase, true);
    std::vector<uint8_t> sub(plain.begin() + 88, plain.begin() + 88 + 64);
    PkgPutU16(sub.data(), 0, uint16_t(body.size()));
    std::string subCipher = srvtest::Cipher(sub.data(), subPlain, passphrase, true);
    PkgPutU16(w.data(), 86, uint16_t(subCipher.size()));
    std::memcpy(w.data() + 88, subCipher.data(), subCipher.size());
    std::memcpy(w.data() + 212, body.data(), body.size());
    return w;
  }

  uint32_t code;
  uint16_t sizeClass;
  size_t subLen;
  size_t bodyLen;
  std::vector<uint8_t> plain;
};

// A chat of the contact to this account: six-byte field, one-byte field and
// the text field (padded with zeros to its size).
inline PeerPkg Chat(uint32_t code, const std::string& text) {
  static constexpr uint16_t kClass[] = {1, 2, 3};
  static constexpr size_t kBody[] = {48, 228, 1032};
  size_t k = code - 640301;
  PeerPkg p(code, kClass[k], 60, kBody[k]);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  p.Put(212, six, 6).U8(219, 0x77).Put(220, text.data(), text.size());
  return p;
}

class PeerTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    m_contactIndex = AddContact(kContactCls, kContact);
    LinkChunkRecord c = Contact(m_contactIndex);
    c.ui32PeerTag = kContactSession;
    c.ui32PeerDevWord1 = kPeerWord1;
    c.ui32PeerDevWord2 = kPeerWord2;
    c.ui32PublicIP = kContactPublicIP;
    c.ui16PublicPort = 6001;
    ASSERT_TRUE(ILink_SetChunk(m_contactIndex, &c));
    g_pZvActEnvConfig->pUserDoc->strNickname = "alice-has-a-long-nickname";
    g_pZvActEnvConfig->pUserDoc->ui16MyPhotoID = 9;
    TVekorService* mine = g_pVekorServices[c_ui16SrvMyPresence];
    TVekorService* links = g_pVekorServices[c_ui16SrvLinkPresence];
    ASSERT_TRUE(mine && links);
    for (uint16_t c = 20; c <= 56; c += 2)
      ASSERT_GE(mine->AddVco(c, kMySrvCls, new srvtest::RecordingVco(c, kMySrvCls, kMyZVID), kMyZVID), 0);
    for (uint16_t c = 21; c <= 57; c += 2)
      ASSERT_GE(links->AddVco(c, kContactCls, new srvtest::RecordingVco(c, kContactCls, kContact), kContact), 0);
  }

  void SetLink(int32_t mode, int32_t viaServerRelay) {
    LinkChunkRecord c = Contact(m_contactIndex);
    c.nHandshakeType = mode;
    c.bViaServerRelay = viaServerRelay;
    ASSERT_TRUE(ILink_SetChunk(m_contactIndex, &c));
  }

  // Runs the packer of a service number on the data as the encoder would
  // (wire code and size class of its row set); the entry keeps what it made.
  int32_t Pack(uint32_t serviceNo, const std::vector<uint8_t>& data, THelSendEntry& e, int32_t& bSendHere) {
    const TZvEncoderRow* row = ZvEncoderRow(serviceNo);
    EXPECT_NE(row, nullptr) << serviceNo;
    TZvPackFn fn = ZvPacker(serviceNo);
    EXPECT_NE(fn, nullptr) << serviceNo;
    e = THelSendEntry{};
    if (!row || !fn) return 0;
    e.ui32WireCode = row->ui32WireCode;
    e.ui16SizeClass = row->ui16SizeClass;
    bSendHere = 1;
    return fn(*m_hello, data.data(), e, bSendHere);
  }
  // Posts a request to the hello VCO and runs the encoder on it, as the
  // send dispatch does; 1 when the encoder took it.
  int Encode(uint32_t serviceNo, uint16_t type, const std::vector<uint8_t>& data) {
    auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
    EXPECT_NE(block, nullptr);
    std::memcpy(block + c_ui32VekorMsgHeadSize, data.data(), data.size());
    THelMsgEntry n{serviceNo, type, block, nullptr, nullptr};
    THelSendEntry e{};
    int r = m_hello->MsgEncoder(n, e);
    if (!r) {
      CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
      CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
    }
    VekorFreeMem(type, block);
    return r;
  }
  // Sends what waits in the send ring; the datagrams that reached the far
  // end's socket.
  std::vector<std::vector<uint8_t>> SendAll(plat::UdpSocket& to) {
    while (m_hello->m_ui32SendCount > 0) m_hello->UdpSendThread();
    std::vector<std::vector<uint8_t>> got;
    for (std::vector<uint8_t> d = Take(to); !d.empty(); d = Take(to)) got.push_back(std::move(d));
    return got;
  }

  // Chat request data: contact, six-byte field, one-byte field, text field.
  static std::vector<uint8_t> ChatData(uint32_t serviceNo, const std::string& text, uint16_t cls = kContactCls,
                                       uint64_t zvid = kContact) {
    static constexpr size_t kText[] = {40, 220, 1024};
    std::vector<uint8_t> d(23 + kText[(serviceNo - 130100) % 3], 0);
    PkgPutU16(d.data(), 0, cls);
    PkgPutU64(d.data(), 8, zvid);
    for (int i = 0; i < 6; ++i) d[16 + i] = uint8_t(0x61 + i);
    d[22] = 0x5A;
    std::memcpy(d.data() + 23, text.data(), std::min(text.size(), d.size() - 23));
    return d;
  }

  // A datagram as the fixture's ring helpers take it.
  static prtest::Pkg AsPkg(const std::vector<uint8_t>& wire) {
    prtest::Pkg p(PkgU32(wire.data(), 44), wire.size());
    p.bytes = wire;
    return p;
  }

  const Got* GotMessage(uint32_t serviceNo) const {
    for (const Got& g : Received())
      if (g.ui32ServiceNo == serviceNo) return &g;
    return nullptr;
  }

  int m_contactIndex = -1;
};

}  // namespace peertest
