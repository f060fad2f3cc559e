// Test fixture of the server package families: the protocol fixture with
// recording VCOs in place of the receivers of the replies (local linker,
// message box, main widget, sign-up dialog and the dialogs of the signed-in
// account), a window poster that records, a contact-list save that counts,
// server packages built here in their wire form, and expected byte images.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/linklistsave.h"
#include "corehub/protocol/protocol_fixture.h"
#include "corehub/runtime/cryptowrap.h"
#include "corehub/runtime/vekormsg.h"
#include "platform/window.h"

namespace srvtest {

using prtest::kLoopback;

// A message a recording VCO got: its VCO's identity, the message and a copy
// of the data part (the type's whole capacity).
struct Got {
  uint16_t ui16Class;
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  uint32_t ui32ServiceNo;
  uint16_t ui16PackageType;
  std::vector<uint8_t> data;
};

inline std::vector<Got>& Received() {
  static std::vector<Got> got;
  return got;
}

class RecordingVco : public TVekorVcoLogEntry {
 public:
  RecordingVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) : TVekorVcoLogEntry(classNo, srvCls, zvid) {}
  void VcoProc(TVekorMsgEntry* e) override {
    Got g{m_ui16VcoClassNo, m_ui16SrvCls, m_ui64ZVID, e->m_ui32ServiceNo, e->m_ui16PackageType, {}};
    if (e->m_pPayload && e->m_ui16PackageType <= 7) {
      const uint8_t* d = e->m_pPayload + c_ui32VekorMsgHeadSize;
      g.data.assign(d, d + c_aui32VekorMsgDataCap[e->m_ui16PackageType]);
      VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
    }
    Received().push_back(std::move(g));
  }
};

inline TVekorVcoLogEntry* MakeRecorder(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
  return new RecordingVco(classNo, srvCls, zvid);
}

struct Posted {
  uint32_t window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
class RecordingPoster : public plat::MessagePoster {
 public:
  bool Post(plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    posted.push_back({w, m, wp, lp});
    return true;
  }
  std::vector<Posted> posted;
};

inline int& Saves() {
  static int n = 0;
  return n;
}
inline bool CountSave() {
  ++Saves();
  return true;
}

// A byte image to compare a package or a message's data with.
struct Image {
  explicit Image(size_t n) : b(n, 0) {}
  Image& U8(size_t off, uint8_t v) {
    b.at(off) = v;
    return *this;
  }
  Image& U16(size_t off, uint16_t v) { return Put(off, &v, 2); }
  Image& U32(size_t off, uint32_t v) { return Put(off, &v, 4); }
  Image& U64(size_t off, uint64_t v) { return Put(off, &v, 8); }
  Image& Put(size_t off, const void* src, size_t n) {
    EXPECT_LE(off + n, b.size()) << "image offset " << off;
    if (off + n <= b.size()) std::memcpy(b.data() + off, src, n);
    return *this;
  }
  std::vector<uint8_t> b;
};

// Compares got[from..size) with the image; reports the first differences.
inline void ExpectImage(const uint8_t* got, const Image& want, size_t from, const std::string& what) {
  int reported = 0;
  for (size_t i = from; i < want.b.size() && reported < 8; ++i) {
    if (got[i] != want.b[i]) {
      ADD_FAILURE() << what << ": offset " << i << " is " << int(got[i]) << ", want " << int(want.b[i]);
      ++reported;
    }
  }
}

inline std::string Cipher(const uint8_t* p, size_t n, uint32_t passphrase, bool encrypt) {
  uint8_t pass[4];
  std::memcpy(pass, &passphrase, 4);
  std::string out;
  if (!zv::crypto::LegacyTransform(p, n, pass, 4, encrypt, out)) return {};
  return out;
}

enum class Kind { S36, S24, Plain };

// A package as the hello server sends it, in its plain layout first: head
// 0-59, sub-header at 88 (0 body length, 4 code, 8 sequence number; S36: 16
// service class, 20 account number), body at 212.
struct ServerPkg {
  ServerPkg(uint32_t code, uint16_t sizeClass, Kind kind, size_t bodySize, bool bodyEncrypted)
      : code(code), sizeClass(sizeClass), kind(kind), bodySize(bodySize), bodyEncrypted(bodyEncrypted),
        plain(c_aui32WireSize[sizeClass] + 212, 0) {
    for (int i = 0; i < 32; ++i) plain[i] = uint8_t(0xC0 + i);
    PkgPutU16(plain.data(), 32, uint16_t(c_aui32WireSize[sizeClass]));
    PkgPutU32(plain.data(), 44, code);
    PkgPutU32(plain.data(), 48, 900);
    PkgPutU32(plain.data(), 92, code);
    PkgPutU32(plain.data(), 96, 900);
  }
  ServerPkg& U8(size_t off, uint8_t v) {
    plain.at(off) = v;
    return *this;
  }
  ServerPkg& U16(size_t off, uint16_t v) {
    PkgPutU16(plain.data(), off, v);
    return *this;
  }
  ServerPkg& U32(size_t off, uint32_t v) {
    PkgPutU32(plain.data(), off, v);
    return *this;
  }
  ServerPkg& U64(size_t off, uint64_t v) {
    PkgPutU64(plain.data(), off, v);
    return *this;
  }
  // Body byte b (plain 212 + b) = 13 b + 5, low byte.
  ServerPkg& PatternBody() {
    for (size_t i = 0; i < bodySize && 212 + i < plain.size(); ++i) plain[212 + i] = uint8_t(13 * i + 5);
    return *this;
  }
  ServerPkg& Account(uint16_t srvCls, uint64_t zvid) {
    U16(88 + 16, srvCls);
    return U64(88 + 20, zvid);
  }

  // The datagram. The sizes can be forced for refusal cases: the sub-header
  // encrypted from subPlain bytes, the body from bodyPlain bytes.
  std::vector<uint8_t> Wire(uint32_t passphrase, size_t subPlain = 0, size_t bodyPlain = SIZE_MAX) const {
    size_t size = c_aui32WireSize[sizeClass];
    std::vector<uint8_t> w(size, 0);
    std::memcpy(w.data(), plain.data(), 60);
    if (kind == Kind::Plain) {
      std::memcpy(w.data() + 212, plain.data() + 212, std::min(bodySize, size - 212));
      return w;
    }
    size_t s = kind == Kind::S36 ? 36 : 24;
    if (!subPlain) subPlain = s;
    if (bodyPlain == SIZE_MAX) bodyPlain = bodySize;
    std::string body(reinterpret_cast<const char*>(plain.data() + 212), bodyPlain);
    if (bodyEncrypted && bodyPlain) body = Cipher(plain.data() + 212, bodyPlain, passphrase, true);
    std::vector<uint8_t> sub(plain.begin() + 88, plain.begin() + 88 + std::max(subPlain, s));
    PkgPutU16(sub.data(), 0, uint16_t(body.size()));
    std::string subCipher = Cipher(sub.data(), subPlain, passphrase, true);
    PkgPutU16(w.data(), 58, uint16_t(subCipher.size()));
    std::memcpy(w.data() + 60, subCipher.data(), std::min(subCipher.size(), size - 60));
    size_t at = 60 + s + 64;
    if (at + body.size() <= size) std::memcpy(w.data() + at, body.data(), body.size());
    return w;
  }

  uint32_t code;
  uint16_t sizeClass;
  Kind kind;
  size_t bodySize;
  bool bodyEncrypted;
  std::vector<uint8_t> plain;
};

class ServerPkgTest : public prtest::ProtocolTest {
 protected:
  static constexpr uint16_t kEnvClasses[] = {2, 3};
  void SetUp() override {
    Received().clear();
    Saves() = 0;
    for (uint16_t c : kEnvClasses) VekorSetVcoFactory(c, &MakeRecorder);
    ProtocolTest::SetUp();
    TVekorService* widgets = g_pVekorServices[c_ui16SrvWidget];
    ASSERT_NE(widgets, nullptr);
    for (uint16_t c : {4, 9}) {
      ASSERT_EQ(widgets->NewVcoClass(c), 1);
      ASSERT_GE(widgets->AddVco(c, 0, new RecordingVco(c, 0, 0), 0), 0);
    }
    for (uint16_t c : {10, 11, 12})
      ASSERT_GE(widgets->AddVco(c, prtest::kMySrvCls, new RecordingVco(c, prtest::kMySrvCls, prtest::kMyZVID),
                                prtest::kMyZVID),
                0);
    plat::SetMessagePoster(&m_poster);
    m_previousSaver = zv::SetLinkListSaver(&CountSave);
  }
  void TearDown() override {
    zv::SetLinkListSaver(m_previousSaver);
    plat::SetMessagePoster(nullptr);
    ProtocolTest::TearDown();
    for (uint16_t c : kEnvClasses) VekorSetVcoFactory(c, nullptr);
  }

  // Runs the unpacker of the package's code on it as received from the
  // hello server, then delivers the messages it posted.
  void Unpack(const std::vector<uint8_t>& wire, uint32_t passphrase, uint32_t fromIP = kLoopback,
              uint16_t fromPort = 0) {
    uint32_t code = PkgU32(wire.data(), 44);
    bool signedOnly;
    int cls = ZvRecvSizeClass(code, signedOnly);
    ASSERT_GE(cls, 0) << code;
    auto* block = static_cast<uint8_t*>(g_pPools[WirePool(uint16_t(cls))]->Alloc());
    ASSERT_NE(block, nullptr);
    size_t n = std::min<size_t>(wire.size(), c_aui32WireSize[cls]);
    std::memcpy(block, wire.data(), n);
    THelRecvEntry e{};
    e.ui32WireCode = code;
    e.pPackage = block;
    e.ui16SizeClass = uint16_t(cls);
    e.ui32WireLen = uint32_t(n);
    e.ui32PeerIP = fromIP;
    e.ui16PeerPort = fromPort ? fromPort : m_serverPort;
    e.tmRecv = uint32_t(plat::TimeNow());
    TZvUnpackFn fn = ZvUnpacker(code);
    ASSERT_NE(fn, nullptr) << code;
    fn(*m_hello, passphrase, e);
    CVcoHello::FreeRecvPackage(e, e.ui16SizeClass);
    VekorMsgDispatch();
  }

  // A request waiting for its answer in the resend table, as the send step
  // leaves it: the hello server's address, session number, sequence number, 0.
  void AddResend(uint32_t session, uint32_t seq, uint32_t code = 600401, uint16_t sizeClass = 0) {
    auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
    ASSERT_NE(se, nullptr);
    se->ui32WireCode = code;
    se->ui16SizeClass = sizeClass;
    se->pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(sizeClass)]->Alloc());
    ASSERT_NE(se->pPackagePlain, nullptr);
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, m_serverPort, session, seq, 0, key);
    CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, se);
    ASSERT_NE(node, nullptr);
    node->pSendEntry = se;
    g_phtRedoUdpPkg->Add(node);
  }
  bool Waiting(uint32_t session, uint32_t seq) {
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, m_serverPort, session, seq, 0, key);
    return g_phtRedoUdpPkg->Find(key, nullptr) == 1;
  }
  THelSendEntry* WaitingEntry(uint32_t session, uint32_t seq) {
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, m_serverPort, session, seq, 0, key);
    CHelVcoRedoUdpPkgNode* n = g_phtRedoUdpPkg->Lookup(key);
    return n ? n->pSendEntry : nullptr;
  }

  // Takes every block of a pool (to be given back with GiveBack).
  std::vector<void*> Exhaust(int pool) {
    std::vector<void*> taken;
    while (void* b = g_pPools[pool]->Alloc()) taken.push_back(b);
    return taken;
  }
  static void GiveBack(int pool, std::vector<void*>& taken) {
    for (void* b : taken) g_pPools[pool]->Free(b);
    taken.clear();
  }

  RecordingPoster m_poster;
  zv::TZvLinkListSaver m_previousSaver = nullptr;
};

}  // namespace srvtest
