#include "corehub/protocol/udpthreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "common/log.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/vekormem.h"
#include "platform/clock.h"
#include "platform/random.h"

std::atomic<int32_t> g_nUdpRecvInterval{150};
std::atomic<int32_t> g_nUdpSendInterval{300};

namespace {

struct TRecvCode {
  uint32_t code;
  uint8_t sizeClass;
  bool signedInOnly;
};

// The codes the receive thread takes, with their size classes.
constexpr uint32_t kAlways0[] = {630401, 640101, 640102, 640103, 640104, 640105, 640106, 640107,
                                 640108, 640109, 640110, 640201, 640501, 640505};
constexpr uint32_t kSigned0[] = {600106, 600109, 600110, 600111, 600403, 600602, 600804, 600805, 610702,
                                 610703, 620102, 620103, 620104, 620105, 620202, 620302, 620402, 620403,
                                 620502, 620802, 620905, 620906, 620909, 621002, 621003, 621103, 630104,
                                 630203, 630303, 630602, 630603, 630604, 630605, 630705, 630709, 630710,
                                 630711};
constexpr uint32_t kAlways1[] = {600102, 600202, 600304, 600305, 600702, 640202, 640203,
                                 640204, 640301, 640401, 640404, 640502, 640506};
constexpr uint32_t kSigned1[] = {600103, 600404, 600902, 610102, 610103, 610205, 610206, 610207,
                                 610302, 610502, 610503, 620404, 620904, 620908, 630102, 630202,
                                 630302, 630706};
constexpr uint32_t kAlways2[] = {640302, 640402, 640503, 640507};
constexpr uint32_t kSigned2[] = {610208, 610209, 610504, 610505, 630707};
constexpr uint32_t kAlways3[] = {600302, 640205, 640303, 640403, 640504, 640508};
constexpr uint32_t kSigned3[] = {600105, 600107, 600112, 600802, 620803, 620902,
                                 620903, 621102, 630106, 630204, 630708};

constexpr size_t kRecvCodeCount = std::size(kAlways0) + std::size(kSigned0) + std::size(kAlways1) +
                                  std::size(kSigned1) + std::size(kAlways2) + std::size(kSigned2) +
                                  std::size(kAlways3) + std::size(kSigned3);

struct TRecvTable {
  std::array<TRecvCode, kRecvCodeCount> rows{};
  TRecvTable() {
    size_t n = 0;
    auto add = [&](const uint32_t* codes, size_t count, uint8_t cls, bool signedIn) {
      for (size_t i = 0; i < count; ++i) rows[n++] = {codes[i], cls, signedIn};
    };
    add(kAlways0, std::size(kAlways0), 0, false);
    add(kSigned0, std::size(kSigned0), 0, true);
    add(kAlways1, std::size(kAlways1), 1, false);
    add(kSigned1, std::size(kSigned1), 1, true);
    add(kAlways2, std::size(kAlways2), 2, false);
    add(kSigned2, std::size(kSigned2), 2, true);
    add(kAlways3, std::size(kAlways3), 3, false);
    add(kSigned3, std::size(kSigned3), 3, true);
    std::sort(rows.begin(), rows.end(), [](const TRecvCode& a, const TRecvCode& b) { return a.code < b.code; });
  }
};

const TRecvTable& RecvTable() {
  static const TRecvTable table;
  return table;
}

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }
// r = rand() / 32768.
double R() { return plat::CrtRand() / 32768.0; }

// Frees a wire block to whichever wire pool holds it (for entries whose
// size class names none).
void FreeWireAnyClass(THelSendEntry& e) {
  for (uint16_t c = 0; c < c_ui16SizeClassCount && e.pPackageWire; ++c)
    if (g_pPools[WirePool(c)] && g_pPools[WirePool(c)]->Owns(e.pPackageWire)) CVcoHello::FreeSendWirePackage(e, c);
  e.pPackageWire = nullptr;
}

template <typename Wait, typename Step>
void RunLoop(plat::Thread& self, plat::CriticalSection* lock, std::atomic<int32_t>& interval, Wait wait, Step step) {
  for (;;) {
    int32_t ms = interval.load(std::memory_order_relaxed);
    wait(static_cast<uint32_t>(ms < 0 ? 0 : ms) + static_cast<uint32_t>(2 * plat::CrtRand() / 32768));
    if (self.Terminated()) return;
    if (lock) {
      while (!lock->TryEnter()) {
        if (self.Terminated()) return;
        plat::SleepMs(static_cast<uint32_t>(3 * plat::CrtRand() / 32768));
      }
    }
    try {
      step();
    } catch (...) {
      // The step ends; the lock is released below as always.
    }
    if (lock) lock->Leave();
  }
}

}  // namespace

int ZvRecvSizeClass(uint32_t code, bool& bSignedInOnly) {
  const auto& rows = RecvTable().rows;
  auto it = std::lower_bound(rows.begin(), rows.end(), code,
                             [](const TRecvCode& r, uint32_t c) { return r.code < c; });
  if (it == rows.end() || it->code != code) return -1;
  bSignedInOnly = it->signedInOnly;
  return it->sizeClass;
}

uint16_t ZvSendCountLimit(uint32_t code) {
  if (code == 600401 || code == 640101 || code == 640103) return 24;
  if ((code >= 640105 && code <= 640110) || (code >= 640301 && code <= 640303)) return 23;
  return 22;
}

bool ZvNeverResent(uint32_t code) {
  switch (code) {
    case 640102:
    case 640104:
    case 640201:
    // A forwarded relay package: its bytes 84-85 belong to the package it
    // carries, which a resend would overwrite with its send count.
    case 640505:
    case 640506:
    case 640507:
    case 640508:
    case 600501:
    case 600502:
    case 630201:
    case 630401:
    case 630403:
    case 630404:
      return true;
    default:
      return false;
  }
}

int32_t ZvNextRecvInterval(int32_t interval, int r15) {
  if (interval > 100) return interval;
  if (interval <= 5) return interval + 1 + 5 * r15 / 32768;
  return interval + (interval <= 30 ? 20 : 50) + 10 * r15 / 32768;
}

int32_t ZvNextSendInterval(int32_t interval, int r15) {
  if (interval > 200) return interval;
  int32_t step = interval <= 10 ? 5 : (interval <= 60 ? 40 : 100);
  return interval + step + 10 * r15 / 32768;
}

CUdpReceiveThread::CUdpReceiveThread(plat::CriticalSection* pLock)
    : plat::Thread([this](plat::Thread&) { Execute(); }), m_pLock(pLock) {
  g_nUdpRecvInterval.store(150);
  // Room in the socket for a burst while the thread is kept from running.
  if (g_VekorUdpSocket.IsOpen()) g_VekorUdpSocket.SetReceiveBuffer(kSocketBufferBytes);
}

CUdpReceiveThread::~CUdpReceiveThread() {
  Terminate();
  WaitFor();
}

void CUdpReceiveThread::Execute() {
  // A burst fills the socket's buffer faster than one datagram per sleep
  // could empty it: while datagrams keep coming, the thread goes on taking
  // them before it lets go of the lock.
  // The interval is the longest the thread waits: a datagram that arrives
  // earlier wakes it (the socket's buffer would overflow long before an
  // idle interval ends).
  RunLoop(
      *this, m_pLock, g_nUdpRecvInterval, [](uint32_t ms) { g_VekorUdpSocket.WaitReadable(ms); },
      [] {
        for (int i = 0; i < kStepsPerHold && ReceiveStep(); ++i) {
        }
      });
}

bool CUdpReceiveThread::ReceiveStep() {
  uint8_t buffer[c_ui32MaxDatagram];
  plat::Datagram d = g_VekorUdpSocket.ReceiveFrom(buffer, sizeof(buffer));
  if (d.length < 0) {
    g_nUdpRecvInterval.store(ZvNextRecvInterval(g_nUdpRecvInterval.load(), plat::CrtRand()));
    return false;
  }
  if (d.length > 0) g_nUdpRecvInterval.store(0);
  // A datagram longer than the largest package arrives cut: never a package.
  if (d.truncated || d.length < static_cast<int>(c_ui32MinDatagram)) return true;
  uint32_t code = PkgU32(buffer, 44);
  bool signedInOnly = false;
  int cls = ZvRecvSizeClass(code, signedInOnly);
  if (cls < 0 || (signedInOnly && !zv::ServerSignInFlag())) return true;
  CVcoHello* hello = ZvHelloVco();
  CVekorMem* pool = g_pPools[WirePool(static_cast<uint16_t>(cls))];
  if (!hello || !pool) return true;
  auto* block = static_cast<uint8_t*>(pool->Alloc());
  if (!block) return true;
  // The block arrives zeroed: a datagram shorter than its class leaves
  // zeros behind it, never bytes of an earlier one.
  uint32_t size = c_aui32WireSize[cls];
  uint32_t used = static_cast<uint32_t>(d.length) < size ? static_cast<uint32_t>(d.length) : size;
  std::memcpy(block, buffer, used);
  THelRecvEntry e{};
  e.ui32WireCode = PkgU32(block, 44);
  e.pPackage = block;
  e.ui16SizeClass = static_cast<uint16_t>(cls);
  e.ui32WireLen = used;
  e.ui32PeerIP = d.ip;
  e.ui16PeerPort = d.port;
  e.tmRecv = NowC();
  hello->PutUdpRecvQueue(e);
  return true;
}

CUdpSendThread::CUdpSendThread(plat::CriticalSection* pLock)
    : plat::Thread([this](plat::Thread&) { Execute(); }), m_pLock(pLock) {
  g_nUdpSendInterval.store(300);
}

CUdpSendThread::~CUdpSendThread() {
  Terminate();
  WaitFor();
}

void CUdpSendThread::Execute() {
  RunLoop(
      *this, m_pLock, g_nUdpSendInterval, [](uint32_t ms) { plat::SleepMs(ms); },
      [] {
        if (CVcoHello* hello = ZvHelloVco()) hello->UdpSendThread();
      });
}

namespace {

// The relay resend entry of a package sent through a relay peer: its
// wrapped package, to go through the server relay should the relay peer
// not deliver it. False after an allocation failure (logged).
bool AddRelayResend(const THelSendEntry& sent, uint32_t now) {
  const uint8_t* plain = sent.pPackagePlain;
  uint16_t cls = static_cast<uint16_t>(sent.ui32WireCode - 640501);
  if (cls != sent.ui16SizeClass) return true;  // a wrapper of another class carries nothing to copy
  // Nothing acknowledges an acknowledgement: it would always go through
  // the server once more.
  if (PkgU32(plain, c_ui32PlainBodyAt + 44) == 640201) return true;
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(PkgU32(plain, 228), PkgU16(plain, 232), PkgU32(plain, 212), PkgU32(plain, 216),
                  PkgU32(plain, 220), key);
  if (g_phtRedoUdpPkg->Find(key, nullptr)) return true;
  CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, nullptr);
  if (!node) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: predo_ent == NULL");
    return false;
  }
  auto* se = static_cast<THelSendEntry*>(g_pPools[10] ? g_pPools[10]->Alloc() : nullptr);
  if (!se) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: psend_ent == NULL");
    CHelVcoRedoUdpPkgHashTable::FreeNode(node, false);
    return false;
  }
  auto* pb = static_cast<uint8_t*>(g_pPools[PlainPool(cls)] ? g_pPools[PlainPool(cls)]->Alloc() : nullptr);
  if (!pb) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: psend_ent->pPackagePlain == NULL");
    g_pPools[10]->Free(se);
    CHelVcoRedoUdpPkgHashTable::FreeNode(node, false);
    return false;
  }
  std::memcpy(pb + c_ui32PlainBodyAt, plain + c_ui32PlainBodyAt, c_aui32WireSize[cls]);
  se->ui32WireCode = 640601 + cls;
  se->pPackagePlain = pb;
  se->ui16SizeClass = cls;
  se->ui32DeviceWord1 = PkgU32(plain, 224);
  se->ui32PlainBodySize = sent.ui32PlainBodySize;
  se->ui32WireLen = sent.ui32WireLen;
  se->ui32PeerIP = PkgU32(plain, 228);
  se->ui16PeerPort = PkgU16(plain, 232);
  se->tmDue = now + 3 + static_cast<uint32_t>(3 * R() + 0.5);
  node->pSendEntry = se;
  g_phtRedoUdpPkg->Add(node);
  return true;
}

}  // namespace

void CVcoHello::UdpSendThread() {
  THelSendEntry e;
  if (!PeekUdpSendQueue(e)) {
    g_nUdpSendInterval.store(ZvNextSendInterval(g_nUdpSendInterval.load(), plat::CrtRand()));
    return;
  }
  g_nUdpSendInterval.store(0);
  uint16_t cls = e.ui16SizeClass;
  if (!e.pPackageWire) {
    // Nothing to send: an entry that never got its wire package.
    DropUdpSendQueueHead();
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint32_t len = cls == c_ui16NoSizeClass ? 252 : (cls <= 2 ? c_aui32WireSize[cls] : 1432);
  int sent = g_VekorUdpSocket.SendTo(e.ui32PeerIP, e.ui16PeerPort, e.pPackageWire, len);
  if (sent != static_cast<int>(len)) {
    int error = g_VekorUdpSocket.LastError();
    if (sent >= 0 || !plat::IsPermanentSendError(error)) return;  // tried again next step
    // A destination that refuses every send would hold back every later
    // datagram: this one is dropped, as if lost on the way.
    zv::LogAppendF("CVcoHello::UdpSendThread() error: sendto() failure %d, wire code %u dropped", error,
                   e.ui32WireCode);
  }
  DropUdpSendQueueHead();
  if (cls < c_ui16SizeClassCount)
    FreeSendWirePackage(e, cls);
  else
    FreeWireAnyClass(e);

  uint8_t* plain = e.pPackagePlain;
  if (!plain || cls >= c_ui16SizeClassCount) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint32_t code = e.ui32WireCode;
  if (ZvNeverResent(code) || !g_phtRedoUdpPkg || PkgU16(plain, 84) >= ZvSendCountLimit(code)) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint32_t now = NowC();
  if (code >= 640501 && code <= 640504 && !AddRelayResend(e, now)) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(e.ui32PeerIP, e.ui16PeerPort, PkgU32(plain, 36), PkgU32(plain, 48), PkgU32(plain, 52), key);
  CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, nullptr);
  if (!node) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: predo_ent == NULL");
    FreeSendPlainPackage(e, cls);
    return;
  }
  auto* se = static_cast<THelSendEntry*>(g_pPools[10] ? g_pPools[10]->Alloc() : nullptr);
  if (!se) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: psend_ent == NULL");
    CHelVcoRedoUdpPkgHashTable::FreeNode(node, false);
    FreeSendPlainPackage(e, cls);
    return;
  }
  *se = e;
  se->pPackageWire = nullptr;
  uint32_t delay = static_cast<uint32_t>(3 * R() + 0.5);
  se->tmDue = now + (delay ? delay : 1);
  node->pSendEntry = se;
  g_phtRedoUdpPkg->Add(node);
}
