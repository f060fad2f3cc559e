// Fuzz driver of the receive side of the protocol engine: a datagram from
// the hello server or a contact, taken off the socket by the receive step,
// through the receive dispatch (duplicate filter, acknowledgements, session
// rules), the decoder and the unpackers, and the messages they post. The
// account is signed in with one contact; the fixed and session passphrases
// are the fixture's, so that the packages the seeds seal decrypt. See
// tests/support/fuzzing.h for the bounded main.
//
// The first input byte chooses:
//   bit 0  the rest is the datagram (clear), or a package in its plain form
//          (head 0-87, sub-header 88, body 212) sealed here (set): replies
//          by their row's form, other codes by bits 3-5 with the body size
//          in bytes 1-2 (the plain form then starts at byte 3);
//   bit 1  through the socket and the receive dispatch (clear), or straight
//          into the code's unpacker under both passphrases (set), past the
//          session rules, so that every unpacker sees every input;
//   bit 2  from the hello server (clear) or from the contact.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/families.h"
#include "corehub/protocol/peer_fixture.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/runtime/msgdispatch.h"
#include "tests/support/fuzzing.h"

namespace {

using peertest::PeerPkg;
using srvtest::Kind;
using srvtest::ServerPkg;

const zv::TZvReplyRow* ReplyRow(uint32_t code) {
  for (const zv::TZvReplyFamily* f : {&c_ZvAccountReplies, &c_ZvShareReplies, &c_ZvSnsReplies})
    if (const zv::TZvReplyRow* r = zv::FindReplyRow(f->rows.data(), f->rows.size(), code)) return r;
  return nullptr;
}

// The sealing forms of bits 3-5 for codes without a reply row.
enum class Form : uint8_t { S36Enc, S36, S24Enc, S24, ServerPlain, Peer60Enc, Peer20, Peer60 };

class Fixture : public peertest::PeerTest {
 public:
  Fixture() {
    SetUp();
    m_contact = Contact(m_contactIndex);
    for (int pool = 0; pool < 20; ++pool)
      if (g_pPools[pool]) m_baseline[pool] = Used(pool);
  }
  ~Fixture() override { TearDown(); }
  void TestBody() override {}

  void Take(const uint8_t* data, size_t size) {
    if (size == 0) return;
    uint8_t mode = data[0];
    bool fromPeer = mode & 4;
    std::vector<uint8_t> wire = (mode & 1) ? Seal(mode, data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    if (wire.empty()) return;
    if (mode & 2)
      Decode(wire, fromPeer);
    else
      Receive(wire, fromPeer);
    VekorMsgDispatch();
    Reset();
  }

  // Seeds in both the wire and the plain form.
  void AddSeeds(const std::vector<uint8_t>& wire, bool fromPeer, std::vector<std::string>& out) {
    char from = fromPeer ? 4 : 0;
    out.push_back(std::string(1, from) + zvfuzz::Bytes(wire));
    out.push_back(std::string(1, char(from | 2)) + zvfuzz::Bytes(wire));
  }
  // plain: the body size (two bytes), then the plain form.
  void AddPlainSeed(const std::vector<uint8_t>& plain, Form form, bool fromPeer, std::vector<std::string>& out) {
    std::string s = std::string(1, char(1 | (fromPeer ? 4 : 0) | uint8_t(form) << 3)) + zvfuzz::Bytes(plain);
    out.push_back(s);
    s[0] |= 2;
    out.push_back(s);
  }
  void AddReplySeed(const std::vector<uint8_t>& plain, std::vector<std::string>& out) {
    out.push_back(std::string(1, '\1') + zvfuzz::Bytes(plain));
    out.push_back(std::string(1, '\3') + zvfuzz::Bytes(plain));
  }

  static uint32_t PassphraseOf(uint32_t code, bool fromPeer) {
    bool fixed = fromPeer || code == 600102 || code == 600202 || code == 600302 || code == 600304 ||
                 code == 600305 || code == 600805 || (code >= 610502 && code <= 610505);
    return fixed ? prtest::kFixedPassphrase : prtest::kSessionValue;
  }

 private:
  std::vector<uint8_t> Seal(uint8_t mode, const uint8_t* p, size_t n) {
    bool fromPeer = mode & 4;
    if (n < 48) return {};
    uint32_t code = PkgU32(p, 44);
    bool signedOnly;
    int cls = ZvRecvSizeClass(code, signedOnly);
    uint16_t sizeClass = uint16_t(cls < 0 ? 0 : cls);
    uint32_t pass = PassphraseOf(code, fromPeer);
    if (const zv::TZvReplyRow* row = ReplyRow(code)) {
      Kind kind = row->form.kind == zv::EZvServerKind::S36   ? Kind::S36
                  : row->form.kind == zv::EZvServerKind::S24 ? Kind::S24
                                                              : Kind::Plain;
      ServerPkg s(code, sizeClass, kind, row->form.ui16Body, row->form.bBodyEncrypted);
      std::memcpy(s.plain.data(), p, std::min(n, s.plain.size()));
      return s.Wire(pass);
    }
    if (n < 51) return {};
    // The body size, bounded so that its ciphertext (salt, check and
    // padding on top) or its plain bytes fit the class.
    size_t wireSize = c_aui32WireSize[sizeClass];
    size_t body = PkgU16(p, 0);
    p += 2;
    n -= 2;
    Form form = Form((mode >> 3) & 7);
    if (form >= Form::Peer60Enc) {
      size_t sub = form == Form::Peer20 ? 20 : 60;
      if (form == Form::Peer60Enc && wireSize < 212 + 96) return {};  // no room for a body's ciphertext
      PeerPkg k(code, sizeClass, sub, std::min(body, form == Form::Peer60Enc ? wireSize - 212 - 96 : wireSize - 88 - sub));
      std::memcpy(k.plain.data(), p, std::min(n, k.plain.size()));
      return form == Form::Peer60Enc ? k.EncryptedWire(pass) : k.PlainWire();
    }
    static constexpr Kind kKinds[] = {Kind::S36, Kind::S36, Kind::S24, Kind::S24, Kind::Plain};
    bool enc = form == Form::S36Enc || form == Form::S24Enc;
    ServerPkg s(code, sizeClass, kKinds[int(form)], std::min(body, wireSize - 212), enc);
    std::memcpy(s.plain.data(), p, std::min(n, s.plain.size()));
    return s.Wire(pass);
  }

  void Receive(const std::vector<uint8_t>& wire, bool fromPeer) {
    plat::UdpSocket& from = fromPeer ? m_peer : m_server;
    if (wire.size() > 65000 || from.SendTo(prtest::kLoopback, m_myPort, wire.data(), wire.size()) < 0) return;
    CUdpReceiveThread::ReceiveStep();
    VekorUdpReceiveDispatch();
  }

  void Decode(const std::vector<uint8_t>& wire, bool fromPeer) {
    if (wire.size() < c_ui32MinDatagram) return;
    uint32_t code = PkgU32(wire.data(), 44);
    bool signedOnly;
    int cls = ZvRecvSizeClass(code, signedOnly);
    if (cls < 0) return;
    if (!ZvUnpacker(code)) return;
    for (uint32_t pass : {prtest::kFixedPassphrase, prtest::kSessionValue})
      Unpack(wire, pass, prtest::kLoopback, fromPeer ? m_peerPort : m_serverPort);
  }

  // Back to the signed-in state with its contact, nothing queued, every
  // block back in its pool.
  void Reset() {
    TakeReadyEntries();
    m_plainCopies.clear();
    THelSendEntry e;
    while (m_hello->PeekUdpSendQueue(e)) {
      CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
      CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
      m_hello->DropUdpSendQueueHead();
    }
    for (std::vector<uint8_t> d = ProtocolTest::Take(m_peer); !d.empty(); d = ProtocolTest::Take(m_peer)) {
    }
    for (std::vector<uint8_t> d = ProtocolTest::Take(m_server); !d.empty(); d = ProtocolTest::Take(m_server)) {
    }
    srvtest::Received().clear();
    m_poster.posted.clear();
    SignIn();
    m_contactIndex = ILink_GetLinkActResIndexBySrvClsZVID(peertest::kContactCls, peertest::kContact);
    if (m_contactIndex < 0) m_contactIndex = AddContact(peertest::kContactCls, peertest::kContact);
    ILink_SetChunk(m_contactIndex, &m_contact);
    for (int pool = 0; pool < 20; ++pool) {
      if (!g_pPools[pool] || pool == c_nDupNodePool || pool == c_nC2CDupNodePool || pool == c_nRedoNodePool ||
          pool == 10)
        continue;
      if (Used(pool) > m_baseline[pool]) {
        std::fprintf(stderr, "receive_fuzz: pool %d holds %u blocks after the input, %u before\n", pool, Used(pool),
                     m_baseline[pool]);
        __builtin_trap();
      }
    }
  }

  LinkChunkRecord m_contact{};
  uint32_t m_baseline[20] = {};
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheFixture().Take(data, size);
  return 0;
}

#ifdef ZV_FUZZ_MAIN

namespace {

std::vector<std::string> Seeds(Fixture& f) {
  using peertest::Chat;
  std::vector<std::string> seeds;
  uint32_t seq = 1000;
  // Every reply of the server families, in the plain form the driver
  // seals by its row; the session number of the signed-in device.
  for (const zv::TZvReplyFamily* fam : {&c_ZvAccountReplies, &c_ZvShareReplies, &c_ZvSnsReplies}) {
    for (const zv::TZvReplyRow& row : fam->rows) {
      bool signedOnly;
      int cls = ZvRecvSizeClass(row.ui32WireCode, signedOnly);
      if (cls < 0) continue;
      ServerPkg s(row.ui32WireCode, uint16_t(cls), Kind::S36, row.form.ui16Body, row.form.bBodyEncrypted);
      ++seq;
      s.PatternBody().U32(36, uint32_t(prtest::kSession)).U32(48, seq).U32(96, seq).Account(prtest::kMySrvCls, prtest::kMyZVID);
      f.AddReplySeed(s.plain, seeds);
      Kind kind = row.form.kind == zv::EZvServerKind::S36   ? Kind::S36
                  : row.form.kind == zv::EZvServerKind::S24 ? Kind::S24
                                                             : Kind::Plain;
      ServerPkg w(row.ui32WireCode, uint16_t(cls), kind, row.form.ui16Body, row.form.bBodyEncrypted);
      w.plain = s.plain;
      f.AddSeeds(w.Wire(Fixture::PassphraseOf(row.ui32WireCode, false)), false, seeds);
    }
  }
  // The IM server's notices and results.
  auto server = [&](uint32_t code, Kind kind, size_t body, bool enc, Form form) {
    bool signedOnly;
    int cls = ZvRecvSizeClass(code, signedOnly);
    ServerPkg s(code, uint16_t(cls < 0 ? 0 : cls), kind, body, enc);
    s.PatternBody().U32(36, uint32_t(prtest::kSession)).U32(48, ++seq).U64(216, peertest::kContact).U16(212, 1);
    f.AddSeeds(s.Wire(prtest::kSessionValue), false, seeds);
    std::vector<uint8_t> plain(2);
    PkgPutU16(plain.data(), 0, uint16_t(body));
    plain.insert(plain.end(), s.plain.begin(), s.plain.end());
    f.AddPlainSeed(plain, form, false, seeds);
  };
  server(630302, Kind::S24, 40, true, Form::S24Enc);
  server(630303, Kind::Plain, 31, false, Form::ServerPlain);
  server(630709, Kind::S36, 4, false, Form::S36);
  server(630603, Kind::S36, 72, true, Form::S36Enc);
  server(630104, Kind::S36, 78, false, Form::S36);
  // Packages of the contact: chats, keep-alives, link checks, an
  // acknowledgement, and a relay delivery of the server carrying a chat.
  auto peer = [&](const PeerPkg& k, bool enc) {
    f.AddSeeds(enc ? k.EncryptedWire(prtest::kFixedPassphrase) : k.PlainWire(), true, seeds);
    std::vector<uint8_t> plain(2);
    PkgPutU16(plain.data(), 0, uint16_t(k.bodyLen));
    plain.insert(plain.end(), k.plain.begin(), k.plain.end());
    f.AddPlainSeed(plain, enc ? Form::Peer60Enc : k.subLen == 20 ? Form::Peer20 : Form::Peer60, true, seeds);
  };
  for (uint32_t code : {640301u, 640302u, 640303u}) peer(Chat(code, "hello from the contact"), true);
  peer(PeerPkg(640101, 0, 20, 0), false);
  peer(PeerPkg(640103, 0, 60, 12), false);
  peer(PeerPkg(640105, 0, 60, 0), false);
  peer(PeerPkg(640107, 0, 60, 0), false);
  peer(PeerPkg(640201, 0, 20, 8).U32(36, peertest::kContactSession).U32(212, 42), false);
  peer(PeerPkg(640401, 1, 60, 48), true);
  std::vector<uint8_t> chat = Chat(640301, "relayed").EncryptedWire(prtest::kFixedPassphrase);
  for (uint32_t code : {630705u, 630706u, 630707u}) {
    uint16_t cls = uint16_t(code - 630705);
    std::vector<uint8_t> w(c_aui32WireSize[cls], 0);
    PkgPutU16(w.data(), 32, uint16_t(c_aui32WireSize[cls]));
    PkgPutU32(w.data(), 36, uint32_t(prtest::kSession));
    PkgPutU32(w.data(), 44, code);
    PkgPutU32(w.data(), 48, ++seq);
    std::memcpy(w.data() + 60, chat.data(), std::min(chat.size(), w.size() - 60));
    f.AddSeeds(w, false, seeds);
  }
  for (uint32_t code : {640501u, 640505u}) {
    std::vector<uint8_t> w(252, 0);
    PkgPutU32(w.data(), 44, code);
    std::memcpy(w.data() + 88, chat.data(), 252 - 88);
    f.AddSeeds(w, true, seeds);
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  Fixture& f = TheFixture();
  if (::testing::Test::HasFailure()) return 1;
  zvfuzz::Options o;
  size_t count = 0;
  const TZvDecoderRow* rows = ZvDecoderRows(count);
  for (size_t i = 0; i < count; ++i) o.tokens.push_back(zvfuzz::U32Token(rows[i].ui32WireCode));
  for (uint32_t v : {uint32_t(prtest::kSession), prtest::kDeviceWord1, prtest::kDeviceWord2, peertest::kContactSession,
                     peertest::kPeerWord1, peertest::kPeerWord2, uint32_t(prtest::kMyZVID), uint32_t(peertest::kContact)})
    o.tokens.push_back(zvfuzz::U32Token(v));
  int rc = zvfuzz::Main(argc, argv, "receive_fuzz", Seeds(f), o);
  delete &f;
  return rc;
}

#endif
