// Test fixture of the protocol engine: a fresh install folder with the
// core's records, pools, services and system VCOs (the hello VCO among
// them), the client socket bound on loopback, a second socket on loopback
// for the far end, the hello server at a loopback address of the test, a
// hand-moved clock, and an account signed in through the records' exports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/relaypeerhooks.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/testrecords.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "common/settings.h"
#include "tests/support/testing.h"

namespace prtest {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kMySrvCls = 1;
constexpr uint64_t kMyZVID = 100001;
constexpr int32_t kSession = 0x01020304;
constexpr uint32_t kSessionValue = 0x0BADC0DE;
constexpr uint32_t kDeviceWord1 = 0xD1D1D1D1;
constexpr uint32_t kDeviceWord2 = 0xD2D2D2D2;
constexpr uint16_t kDeviceValue = 0x0707;
// The value the tests write into the settings file.
constexpr uint32_t kFixedPassphrase = 0x11223344;

// A received package as the far end would send it: a block of the class's
// wire size, zeroed, to be filled by offset.
struct Pkg {
  explicit Pkg(uint32_t code, size_t size = 252) : bytes(size, 0) { U32(44, code); }
  Pkg& U16(size_t off, uint16_t v) {
    PkgPutU16(bytes.data(), off, v);
    return *this;
  }
  Pkg& U32(size_t off, uint32_t v) {
    PkgPutU32(bytes.data(), off, v);
    return *this;
  }
  Pkg& U64(size_t off, uint64_t v) {
    PkgPutU64(bytes.data(), off, v);
    return *this;
  }
  Pkg& Fill(size_t off, size_t n, uint8_t v) {
    std::memset(bytes.data() + off, v, n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_records.ok);
    // The fixed passphrase as an installation would set it.
    ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(),
                                    "udp_fixed_passphrase=0x11223344\n"));
    plat::SetClock(&m_clock);
    ASSERT_TRUE(VekorCreatePools());
    ASSERT_TRUE(VekorCreateUdpTables());
    ASSERT_TRUE(VekorCreateServices());
    ASSERT_TRUE(VekorSysInitialEnvVCOs());
    ASSERT_TRUE(VekorActInitialWidgetVcoClass());
    ASSERT_TRUE(VekorActInitialMyPrsnVcoClass());
    ASSERT_TRUE(VekorActInitialLinkPrsnVcoClass());
    m_hello = ZvHelloVco();
    ASSERT_NE(m_hello, nullptr);

    ASSERT_TRUE(g_VekorUdpSocket.Open());
    ASSERT_TRUE(g_VekorUdpSocket.SetNonBlocking());
    ASSERT_TRUE(g_VekorUdpSocket.Bind(0, kLoopback));
    g_bVekorUdpSocketOpened = 1;
    m_myPort = g_VekorUdpSocket.LocalPort();
    ASSERT_TRUE(m_peer.Open());
    ASSERT_TRUE(m_peer.SetNonBlocking());
    ASSERT_TRUE(m_peer.Bind(0, kLoopback));
    m_peerPort = m_peer.LocalPort();
    ASSERT_TRUE(m_server.Open());
    ASSERT_TRUE(m_server.SetNonBlocking());
    ASSERT_TRUE(m_server.Bind(0, kLoopback));
    m_serverPort = m_server.LocalPort();
    zv::SetHelloServerAddress(kLoopback, m_serverPort);

    SignIn();
    g_nUdpRecvInterval.store(150);
    g_nUdpSendInterval.store(300);
    VekorSetSleepMillisec4UdpDispatch(0, 0);
    NewLogLines();
  }

  void TearDown() override {
    plat::SetRandomSource(nullptr);
    zv::SetServerSignInFlag(0);
    zv::SetHelloServerAddress(0, 0);
    g_VekorUdpSocket.Close();
    g_bVekorUdpSocketOpened = 0;
    VekorFreeServices();
    VekorFreeUdpTables();
    VekorFreePools();
    zv::SetCoreUserIdentity(1, 0);
    plat::SetClock(nullptr);
  }

  // The account signed in at the server, as the sign-in leaves it.
  void SignIn() {
    zv::SetCoreUserIdentity(kMySrvCls, kMyZVID);
    ActChunkRecord a;
    IActEnv_GetChunk(&a);
    a.bSignedOut = 0;
    a.bSignedIn = 1;
    IActEnv_SetChunk(&a);
    SysDeviceRecord d;
    ISysEnv_GetSysDevice(&d);
    d.bOnline = 1;
    d.bSignedInAtServer = 1;
    d.nSessionNo = static_cast<uint32_t>(kSession);
    d.nSessionValue = kSessionValue;
    d.ui16DeviceValue = kDeviceValue;
    d.aui32DeviceWord[0] = kDeviceWord1;
    d.aui32DeviceWord[1] = kDeviceWord2;
    d.ui32LocalIP = kLoopback;
    d.ui16LocalPort = m_myPort;
    ISysEnv_SetSysDevice(&d);
    zv::SetServerSignInFlag(1);
  }
  void SetSignedState(int32_t signedOut, int32_t signedIn) {
    ActChunkRecord a;
    IActEnv_GetChunk(&a);
    a.bSignedOut = signedOut;
    a.bSignedIn = signedIn;
    IActEnv_SetChunk(&a);
  }
  void SetDeviceSession(int32_t session) {
    SysDeviceRecord d;
    ISysEnv_GetSysDevice(&d);
    d.nSessionNo = static_cast<uint32_t>(session);
    ISysEnv_SetSysDevice(&d);
  }
  SysDeviceRecord Device() {
    SysDeviceRecord d;
    ISysEnv_GetSysDevice(&d);
    return d;
  }

  // Adds a contact with a link mode and its addresses; its index.
  int AddContact(uint16_t srvCls, uint64_t zvid, int32_t linkMode = 0, int32_t viaServerRelay = 0) {
    EXPECT_TRUE(ILink_AddLinkActRes(srvCls, zvid, 0, "peer", "", 0, 255, ""));
    int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
    LinkChunkRecord c;
    EXPECT_TRUE(ILink_GetChunk(i, &c));
    c.nHandshakeType = linkMode;
    c.bViaServerRelay = viaServerRelay;
    c.ui32LanIP = c.ui32PublicIP = kLoopback;
    c.ui16LanPort = c.ui16PublicPort = m_peerPort;
    EXPECT_TRUE(ILink_SetChunk(i, &c));
    return i;
  }
  LinkChunkRecord Contact(int index) {
    LinkChunkRecord c;
    EXPECT_TRUE(ILink_GetChunk(index, &c));
    return c;
  }

  // Sends from the far end (or the hello server) to the client's socket.
  void SendFromPeer(const Pkg& p) {
    ASSERT_EQ(m_peer.SendTo(kLoopback, m_myPort, p.bytes.data(), p.bytes.size()),
              static_cast<int>(p.bytes.size()));
  }
  void SendFromServer(const Pkg& p) {
    ASSERT_EQ(m_server.SendTo(kLoopback, m_myPort, p.bytes.data(), p.bytes.size()),
              static_cast<int>(p.bytes.size()));
  }
  // One receive step, which takes the datagram off the socket. Loopback
  // delivers before sendto returns.
  void Receive() { CUdpReceiveThread::ReceiveStep(); }
  // Puts a package straight into the receive ring, as the receive thread
  // would from the given source.
  void Ring(const Pkg& p, uint32_t ip, uint16_t port) {
    bool signedOnly;
    int cls = ZvRecvSizeClass(PkgU32(p.bytes.data(), 44), signedOnly);
    ASSERT_GE(cls, 0);
    auto* block = static_cast<uint8_t*>(g_pPools[WirePool(static_cast<uint16_t>(cls))]->Alloc());
    ASSERT_NE(block, nullptr);
    std::memcpy(block, p.bytes.data(), std::min<size_t>(p.bytes.size(), c_aui32WireSize[cls]));
    THelRecvEntry e{};
    e.ui32WireCode = PkgU32(block, 44);
    e.pPackage = block;
    e.ui16SizeClass = static_cast<uint16_t>(cls);
    e.ui32WireLen = static_cast<uint32_t>(std::min<size_t>(p.bytes.size(), c_aui32WireSize[cls]));
    e.ui32PeerIP = ip;
    e.ui16PeerPort = port;
    e.tmRecv = static_cast<uint32_t>(plat::TimeNow());
    ASSERT_EQ(m_hello->PutUdpRecvQueue(e), 1);
  }
  void RingFromPeer(const Pkg& p) { Ring(p, kLoopback, m_peerPort); }
  void RingFromServer(const Pkg& p) { Ring(p, kLoopback, m_serverPort); }

  // A datagram that reached the far end (or the server), or empty.
  std::vector<uint8_t> Take(plat::UdpSocket& s) {
    std::vector<uint8_t> buf(2048);
    plat::Datagram d = s.ReceiveFrom(buf.data(), buf.size());
    if (d.length < 0) return {};
    buf.resize(static_cast<size_t>(d.length));
    return buf;
  }

  // The ready entries waiting in the hello queue, taken out (their blocks
  // freed).
  std::vector<THelSendEntry> TakeReadyEntries() {
    std::vector<THelSendEntry> out;
    THelMsgEntry n;
    while (m_hello->GetHelloMsgQueue(n)) {
      if (n.pSendEntry) {
        out.push_back(*n.pSendEntry);
        if (n.pSendEntry->pPackagePlain) {
          // Keep a copy of the plain bytes for the caller.
          m_plainCopies.emplace_back(n.pSendEntry->pPackagePlain,
                                     n.pSendEntry->pPackagePlain + PlainSize(n.pSendEntry->ui16SizeClass));
        }
        VekorFreeSendEntry(n.pSendEntry, n.pSendEntry->ui16SizeClass);
      } else if (n.pPayload && n.ui16PackageType <= 7) {
        VekorFreeMem(n.ui16PackageType, n.pPayload);
      }
    }
    return out;
  }

  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = m_install.LogLines();
    std::vector<std::string> fresh;
    for (size_t i = m_seenLines; i < all.size(); ++i)
      if (!all[i].empty()) fresh.push_back(all[i]);
    m_seenLines = all.size();
    return fresh;
  }
  static uint32_t Used(int pool) { return g_pPools[pool]->m_ui32UsedCount; }

  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
  plat::ManualClock m_clock{1700000000000LL};
  CVcoHello* m_hello = nullptr;
  plat::UdpSocket m_peer;
  plat::UdpSocket m_server;
  uint16_t m_myPort = 0;
  uint16_t m_peerPort = 0;
  uint16_t m_serverPort = 0;
  size_t m_seenLines = 0;
  std::vector<std::vector<uint8_t>> m_plainCopies;
};

// Installs a function in a packer or unpacker row for the life of a scope.
class ScopedPacker {
 public:
  ScopedPacker(uint32_t serviceNo, TZvPackFn fn) : m_no(serviceNo), m_old(ZvPacker(serviceNo)) {
    ZvSetPacker(serviceNo, fn);
  }
  ~ScopedPacker() { ZvSetPacker(m_no, m_old); }

 private:
  uint32_t m_no;
  TZvPackFn m_old;
};
class ScopedUnpacker {
 public:
  ScopedUnpacker(uint32_t code, TZvUnpackFn fn) : m_code(code), m_old(ZvUnpacker(code)) { ZvSetUnpacker(code, fn); }
  ~ScopedUnpacker() { ZvSetUnpacker(m_code, m_old); }

 private:
  uint32_t m_code;
  TZvUnpackFn m_old;
};

}  // namespace prtest
