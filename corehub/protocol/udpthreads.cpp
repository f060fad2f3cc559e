/*
 * Moves datagrams between the socket and the core's two rings. The receive thread checks a
 * datagram's wire code against a sorted table, copies it into a pool block of its size class and
 * puts it into the receive ring. The send thread sends the head of the send ring and then either
 * frees the package or files it in the resend table until it is answered. Both threads run the
 * same loop, which waits, takes the core lock, makes one pass and releases the lock. Their waiting
 * times drop to 0 while there is traffic and grow step by step when there is none.
 */
#include "corehub/protocol/udpthreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/vekormem.h"
#include "platform/clock.h"
#include "platform/random.h"

// Longest wait of the receive thread in milliseconds. The passes change it, and the loop reads it
// afresh each round.
std::atomic<int32_t> g_nUdpRecvInterval{150};
// The same for the send thread, which settles at a longer idle wait.
std::atomic<int32_t> g_nUdpSendInterval{300};

namespace {

plat::WakeSignal g_UdpSendWake;

// One accepted wire code. The size class picks the wire pool and the block size; a code marked
// signedInOnly is dropped while the server sign-in flag is off.
struct TRecvCode {
  uint32_t code;
  uint8_t sizeClass;
  bool signedInOnly;
};

// The codes the receive thread takes, with their size classes.
constexpr uint32_t kAlways0[] = {zvwire::S2C_Ack,
                                 zvwire::C2C_PeerKeepAlive,
                                 zvwire::C2C_PeerLogout,
                                 zvwire::C2C_IMPKeepAlive,
                                 zvwire::C2C_IMPLogout,
                                 zvwire::C2C_IMPCheck4Local,
                                 zvwire::C2C_IMPReply4Local,
                                 zvwire::C2C_IMPCheck4Relay,
                                 zvwire::C2C_IMPReply4Relay,
                                 zvwire::C2C_RelayKeepAlive,
                                 zvwire::C2C_RelayReply2NatLnk,
                                 zvwire::C2C_Ack,
                                 zvwire::C2C2C_Relay252,
                                 zvwire::C2C2C_Relayed252};
// The digit in an array's name is the size class its codes get in TRecvTable. Codes of the kSigned
// arrays are dropped until the sign-in flag is set.
constexpr uint32_t kSigned0[] = {zvwire::S2C_LoginMasterAct_Msg40,
                                 zvwire::S2C_LinkRelayPeers,
                                 zvwire::S2C_MyRelayPeers,
                                 zvwire::S2C_Relay2LinkValue,
                                 zvwire::S2C_PeerKeepAlive_Return,
                                 zvwire::S2C_UpdActProperty_Result,
                                 zvwire::S2C_LostPsw_Result,
                                 zvwire::S2C_LostPsw_Result2,
                                 zvwire::S2C_ReqVersion_Reply1,
                                 zvwire::S2C_ReqVersion_Reply2,
                                 zvwire::S2C_CreateRelationship_Result1,
                                 zvwire::S2C_CreateRelationship_Result2,
                                 zvwire::S2C_CreateRelationship_Result3,
                                 zvwire::S2C_CreateRelationship_VsMsg,
                                 zvwire::S2C_UpdateRelationship_Result,
                                 zvwire::S2C_DeleteRelationship_Result,
                                 zvwire::S2C_AgreeCreateRela_VsFailure,
                                 zvwire::S2C_AgreeCreateRela_Result,
                                 zvwire::S2C_DenyRelationship_VsMsg,
                                 zvwire::S2C_DownloadRelationship_Result,
                                 zvwire::S2C_DownloadActDoc_Result,
                                 zvwire::S2C_DownloadActDoc_Result2,
                                 zvwire::S2C_DownloadRank_Result,
                                 zvwire::S2C_RequestVsIPAddress_Reply,
                                 zvwire::S2C_RequestVsIPAddress_Success,
                                 zvwire::S2C_QueryLinkCondition_End,
                                 zvwire::S2C_MsgBoxNotice40,
                                 zvwire::S2C_MsgBoxNotice40B,
                                 zvwire::S2C_TunnelReply,
                                 zvwire::S2C_ImLinkRelayPeers,
                                 zvwire::S2C_ImMyRelayPeers,
                                 zvwire::S2C_RequestRelayPeers_Reply,
                                 zvwire::S2C_ImRelay2LinkValue,
                                 zvwire::S2C_RelayPackage252,
                                 zvwire::S2C_RelayFailed,
                                 zvwire::S2C_RelayDelivered,
                                 zvwire::S2C_RelayRepeated};
// Accepted with or without a sign-in, like the other kAlways arrays.
constexpr uint32_t kAlways1[] = {zvwire::S2C_LoginMasterAct_Return,
                                 zvwire::S2C_LoginPeerID_Return,
                                 zvwire::S2C_RegisterMasterAct_Result,
                                 zvwire::S2C_RegisterMasterAct_Success,
                                 zvwire::S2C_UpdActPsw_Result,
                                 zvwire::C2C_ReqUriTask,
                                 zvwire::C2C_EndUriTask,
                                 zvwire::C2C_Event,
                                 zvwire::C2C_ShortMsg,
                                 zvwire::C2C_PrsnUpdated_DateTime,
                                 zvwire::C2C_PrsnRequest_Data,
                                 zvwire::C2C2C_Relay452,
                                 zvwire::C2C2C_Relayed452};
constexpr uint32_t kSigned1[] = {zvwire::S2C_LoginMasterAct_Msg220,  zvwire::S2C_MainNotice,
                                 zvwire::S2C_ShareMsgNotice_Result,  zvwire::S2C_PublishFile_Reply1,
                                 zvwire::S2C_PublishFile_Reply2,     zvwire::S2C_PublishFragment_Reply1,
                                 zvwire::S2C_PublishFragment_Reply2, zvwire::S2C_PublishFragment_Reply3,
                                 zvwire::S2C_UndoPublish_Reply,      zvwire::S2C_ReqDownload_Reply,
                                 zvwire::S2C_ReqDownload_Sources9,   zvwire::S2C_AgreeCreateRela_VsMsg,
                                 zvwire::S2C_DownloadActDoc_Brief,   zvwire::S2C_DownloadRank,
                                 zvwire::S2C_MsgBoxNotice220,        zvwire::S2C_MsgBoxNotice220B,
                                 zvwire::S2C_TunnelNotice,           zvwire::S2C_RelayPackage452};
constexpr uint32_t kAlways2[] = {zvwire::C2C_MiddleMsg, zvwire::C2C_PrsnUpdated_SmallData, zvwire::C2C2C_Relay800,
                                 zvwire::C2C2C_Relayed800};
constexpr uint32_t kSigned2[] = {zvwire::S2C_PublishFragment_Reply4, zvwire::S2C_PublishFragment_Reply5,
                                 zvwire::S2C_ReqDownload_Sources19, zvwire::S2C_ReqDownload_Sources28,
                                 zvwire::S2C_RelayPackage800};
constexpr uint32_t kAlways3[] = {zvwire::S2C_RegisterMasterAct_VerifyCode,
                                 zvwire::C2C_SendSegment,
                                 zvwire::C2C_LongMsg,
                                 zvwire::C2C_PrsnUpdated_Data,
                                 zvwire::C2C2C_Relay1432,
                                 zvwire::C2C2C_Relayed1432};
constexpr uint32_t kSigned3[] = {zvwire::S2C_LoginMasterAct_LinkAddress,
                                 zvwire::S2C_LoginMasterAct_LongMsg,
                                 zvwire::S2C_LoginMasterAct_VsRelayLinkAddress,
                                 zvwire::S2C_LostPsw_VerifyCode,
                                 zvwire::S2C_DownloadRelationship_List,
                                 zvwire::S2C_DownloadActDoc,
                                 zvwire::S2C_DownloadActDoc2,
                                 zvwire::S2C_QueryLinkCondition_Results,
                                 zvwire::S2C_MsgBoxNotice1024,
                                 zvwire::S2C_MsgBoxNotice1024B,
                                 zvwire::S2C_RelayPackage1432};

// Has to name the same arrays as the constructor below. An array added there alone would write
// past the rows; one added here alone would leave rows of code 0, which a lookup of 0 would then
// find.
constexpr size_t kRecvCodeCount = std::size(kAlways0) + std::size(kSigned0) + std::size(kAlways1) +
                                  std::size(kSigned1) + std::size(kAlways2) + std::size(kSigned2) +
                                  std::size(kAlways3) + std::size(kSigned3);

// The eight lists merged and sorted by code for the binary search in ZvRecvSizeClass. A code
// belongs in one list only, since the sort keeps no fixed order among equal codes.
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

// Built at the first call and unchanged afterwards, so lookups need no lock.
const TRecvTable& RecvTable() {
  static const TRecvTable table;
  return table;
}

// The clock in seconds, cut to 32 bits as the entries' time fields hold it.
uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }
// r = rand() / 32768.
double R() { return plat::CrtRand() / 32768.0; }

// Frees a wire block to whichever wire pool holds it (for entries whose
// size class names none).
void FreeWireAnyClass(THelSendEntry& e) {
  // With no class to name the pool, each wire pool is asked whether it owns the block. The
  // matching class is then used to free it.
  for (uint16_t c = 0; c < c_ui16SizeClassCount && e.pPackageWire; ++c)
    if (g_pPools[WirePool(c)] && g_pPools[WirePool(c)]->Owns(e.pPackageWire)) CVcoHello::FreeSendWirePackage(e, c);
  e.pPackageWire = nullptr;
}

// The loop of both threads: wait, take the lock if there is one, run one step, release. A step
// that throws ends that round only. The lock is tried repeatedly instead of waited for, so a
// thread told to stop leaves even while another holds the lock; a destructor run by the lock's
// holder would otherwise wait for ever.
template <typename Wait, typename Step>
void RunLoop(plat::Thread& self, plat::CriticalSection* lock, std::atomic<int32_t>& interval, Wait wait, Step step) {
  for (;;) {
    int32_t ms = interval.load(std::memory_order_relaxed);
    // A negative interval counts as 0. The random part adds 0 or 1 ms: 2 * 16383 / 32768 is 0, 2 *
    // 16384 / 32768 is 1.
    wait(static_cast<uint32_t>(ms < 0 ? 0 : ms) + static_cast<uint32_t>(2 * plat::CrtRand() / 32768));
    // Asked after the wait, so a stop that came during it prevents another step.
    if (self.Terminated()) return;
    if (lock) {
      while (!lock->TryEnter()) {
        if (self.Terminated()) return;
        // Never a sleep of 0: a thread spinning on the lock takes a CPU the
        // pass that holds it may be waiting for.
        plat::SleepMs(std::max<uint32_t>(1, static_cast<uint32_t>(3 * plat::CrtRand() / 32768)));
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

// Datagrams dropped over their address's share of the receive ring: the
// count so far, told once a second at most.
uint32_t g_ui32ShareDrops = 0;
// The second in which the last line was logged.
uint32_t g_tmShareDropsTold = 0;

// Logs the first drop of a clock second; later ones in that second are counted silently and show
// in the next line's total. Five drops in one second log 1, and the first drop of a later second
// logs 6.
void CountShareDrop() {
  ++g_ui32ShareDrops;
  uint32_t now = NowC();
  if (now == g_tmShareDropsTold) return;
  g_tmShareDropsTold = now;
  zv::LogBoundedF("CUdpReceiveThread::ReceiveStep() %u datagrams so far dropped over their address's share of the ring",
                  g_ui32ShareDrops);
}

}  // namespace

// The total since the program started; making the receive thread anew does not reset it.
uint32_t ZvRecvShareDrops() { return g_ui32ShareDrops; }

// To be called once the package is in the ring. A signal given while the send thread is not
// waiting stays set and ends its next wait at once.
void ZvWakeSendThread() { g_UdpSendWake.Set(); }

// Returns the size class, 0 to 3, or -1 for a code the receive thread does not take. With -1
// bSignedInOnly is left as it was, so the result has to be tested first.
int ZvRecvSizeClass(uint32_t code, bool& bSignedInOnly) {
  const auto& rows = RecvTable().rows;
  auto it = std::lower_bound(rows.begin(), rows.end(), code,
                             [](const TRecvCode& r, uint32_t c) { return r.code < c; });
  // The search yields the first row not below the code, which for an unlisted code is its larger
  // neighbour or the end.
  if (it == rows.end() || it->code != code) return -1;
  bSignedInOnly = it->signedInOnly;
  return it->sizeClass;
}

// The send count at which a package is given up: UdpSendThread keeps a sent package for another
// try only while the count in its bytes 84-85 is below this. With the limit 22, one sent with
// count 21 is kept and one with 22 is freed.
uint16_t ZvSendCountLimit(uint32_t code) {
  if (code == zvwire::C2S_PeerKeepAlive || code == zvwire::C2C_PeerKeepAlive || code == zvwire::C2C_IMPKeepAlive)
    return 24;
  // Both tests are numeric ranges, so they also cover any code that lies between the named ends.
  if ((code >= zvwire::C2C_IMPCheck4Local && code <= zvwire::C2C_RelayReply2NatLnk) ||
      (code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg))
    return 23;
  return 22;
}

uint16_t ZvSendCountLimit(uint32_t code, const uint8_t* plain) {
  // A server-relay wrapper of a chat: its last send too waits for its
  // timeout, where the resend watch tells the chat was not delivered.
  if (plain && code >= zvwire::C2S_RelayPackage252 && code <= zvwire::C2S_RelayPackage1432) {
    // The wire code of the carried package, which starts at c_ui32PlainBodyAt in the plain block
    // and has its code at offset 44 like any other.
    uint32_t inner = PkgU32(plain, c_ui32PlainBodyAt + 44);
    if (inner >= zvwire::C2C_ShortMsg && inner <= zvwire::C2C_LongMsg) return 23;
  }
  return ZvSendCountLimit(code);
}

// Codes that are sent once: UdpSendThread frees their plain block right after the send and makes
// no resend node, so nothing waits for an answer to them.
bool ZvNeverResent(uint32_t code) {
  switch (code) {
    case zvwire::C2C_PeerLogout:
    case zvwire::C2C_IMPLogout:
    case zvwire::C2C_Ack:
    // A forwarded relay package: its bytes 84-85 belong to the package it
    // carries, which a resend would overwrite with its send count.
    case zvwire::C2C2C_Relayed252:
    case zvwire::C2C2C_Relayed452:
    case zvwire::C2C2C_Relayed800:
    case zvwire::C2C2C_Relayed1432:
    case zvwire::C2S_LogoutPeer:
    case zvwire::C2S_LogoutAct:
    case zvwire::NoResend630201:
    case zvwire::S2C_Ack:
    case zvwire::C2S_Ack:
    case zvwire::NoResend630404:
      return true;
    default:
      return false;
  }
}

// The next idle wait after an empty read; r15 is a random number from 0 to 32767. With r15 = 0 the
// waits go 0, 1, 2, 3, 4, 5, 6, 26, 46, 96, 146 and stay there. The small first steps keep the
// thread quick just after traffic. From 100 the largest result is 159.
int32_t ZvNextRecvInterval(int32_t interval, int r15) {
  if (interval > 100) return interval;
  if (interval <= 5) return interval + 1 + 5 * r15 / 32768;
  return interval + (interval <= 30 ? 20 : 50) + 10 * r15 / 32768;
}

// The same idea for an empty send ring, with larger steps. With r15 = 0 the waits go 0, 5, 10, 15,
// 55, 95, 195, 295 and stay there; the largest result, from 200, is 309.
int32_t ZvNextSendInterval(int32_t interval, int r15) {
  if (interval > 200) return interval;
  int32_t step = interval <= 10 ? 5 : (interval <= 60 ? 40 : 100);
  return interval + step + 10 * r15 / 32768;
}

CUdpReceiveThread::CUdpReceiveThread(plat::CriticalSection* pLock)
    : plat::Thread([this](plat::Thread&) { Execute(); }), m_pLock(pLock) {
  // Back to the idle pace, whatever an earlier thread left in the shared interval.
  g_nUdpRecvInterval.store(150);
  // Room in the socket for a burst while the thread is kept from running.
  if (g_VekorUdpSocket.IsOpen()) g_VekorUdpSocket.SetReceiveBuffer(kSocketBufferBytes);
}

// The thread uses this object and its lock pointer until Execute returns, so it has to be waited
// for here. It notices the stop when its present wait ends or between two tries for the lock.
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
        // Ends early once the socket has nothing more. The cap keeps a steady stream of datagrams
        // from holding the core lock without a break.
        for (int i = 0; i < kStepsPerHold && ReceiveStep(); ++i) {
        }
      });
}

// Takes one datagram from the socket. True means one was taken, even if it was then dropped, so
// the caller goes on reading; false means the read gave none. Every drop is silent except the one
// for an exceeded share, which is counted.
bool CUdpReceiveThread::ReceiveStep() {
  uint8_t buffer[c_ui32MaxDatagram];
  plat::Datagram d = g_VekorUdpSocket.ReceiveFrom(buffer, sizeof(buffer));
  // A negative length means that no datagram was read, and the next wait grows.
  if (d.length < 0) {
    g_nUdpRecvInterval.store(ZvNextRecvInterval(g_nUdpRecvInterval.load(), plat::CrtRand()));
    return false;
  }
  // An empty datagram is passed over without speeding up the thread.
  if (d.length > 0) g_nUdpRecvInterval.store(0);
  // A datagram longer than the largest package arrives cut: never a package.
  if (d.truncated || d.length < static_cast<int>(c_ui32MinDatagram)) return true;
  // The head is read only after the minimum length was checked, so its fields lie within the
  // received bytes.
  uint32_t code = TZvClientHead(buffer, static_cast<size_t>(d.length)).WireCode();
  bool signedInOnly = false;
  int cls = ZvRecvSizeClass(code, signedInOnly);
  if (cls < 0 || (signedInOnly && !zv::ServerSignInFlag())) return true;
  CVcoHello* hello = ZvHelloVco();
  CVekorMem* pool = g_pPools[WirePool(static_cast<uint16_t>(cls))];
  if (!hello || !pool) return true;
  // Asked before a block is taken, so an address that has used up its share of the ring costs no
  // pool block.
  if (hello->RecvShareTaken(d.ip, d.port)) {
    CountShareDrop();
    return true;
  }
  auto* block = static_cast<uint8_t*>(pool->Alloc());
  // With the wire pool exhausted the datagram is lost, as it could have been on the way.
  if (!block) return true;
  // The block arrives zeroed: a datagram shorter than its class leaves
  // zeros behind it, never bytes of an earlier one.
  uint32_t size = c_aui32WireSize[cls];
  // At most one class size is copied. For a class of 252 bytes, a datagram of 300 is cut to 252,
  // while one of 200 is copied whole and leaves 52 zero bytes behind it.
  uint32_t used = static_cast<uint32_t>(d.length) < size ? static_cast<uint32_t>(d.length) : size;
  std::memcpy(block, buffer, used);
  THelRecvEntry e{};
  e.ui32WireCode = code;
  e.pPackage = block;
  e.ui16SizeClass = static_cast<uint16_t>(cls);
  e.ui32WireLen = used;
  e.ui32PeerIP = d.ip;
  e.ui16PeerPort = d.port;
  e.tmRecv = NowC();
  // Hands the block over with the entry; this function does not free it.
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
  // The interval is the longest the thread waits: a package put into the
  // ring wakes it. Puts happen under the lock, so clearing the flag there
  // leaves it set only for what this step cannot have seen.
  RunLoop(
      *this, m_pLock, g_nUdpSendInterval, [](uint32_t ms) { g_UdpSendWake.Wait(ms); },
      [] {
        // Cleared before the ring is looked at. A pass handles one entry at most, but clearing
        // loses none of those behind it: a pass that finds an entry sets the interval to 0, so the
        // next follows almost at once.
        g_UdpSendWake.Clear();
        if (CVcoHello* hello = ZvHelloVco()) hello->UdpSendThread();
      });
}

namespace {

// The relay resend entry of a package sent through a relay peer: its
// wrapped package, to go through the server relay should it not be
// acknowledged. False after an
// allocation failure (logged).
bool AddRelayResend(const THelSendEntry& sent, uint32_t firstWrapper, uint32_t now) {
  const uint8_t* plain = sent.pPackagePlain;
  // Relies on the wrapper codes being consecutive in the order of their size classes: the first
  // gives class 0, the next class 1.
  uint16_t cls = static_cast<uint16_t>(sent.ui32WireCode - firstWrapper);
  if (cls != sent.ui16SizeClass) return true;  // a wrapper of another class carries nothing to copy
  // Nothing acknowledges an acknowledgement: it would always go through
  // the server once more.
  if (PkgU32(plain, c_ui32PlainBodyAt + 44) == zvwire::C2C_Ack) return true;
  uint8_t key[c_ui32ResendKeyLen];
  // The key of the later server relay package, taken from the wrapper: address and port at 228 and
  // 232, and the words at 212, 216 and 220 in the places of head 36, 48 and 52.
  ZvMakeResendKey(PkgU32(plain, 228), PkgU16(plain, 232), PkgU32(plain, 212), PkgU32(plain, 216),
                  PkgU32(plain, 220), key);
  // A presence test without a copy. When the wrapper itself is resent, the node from its first
  // send stays with its due time, so the server relay is not put off again.
  if (g_phtRedoUdpPkg->Find(key, nullptr)) return true;
  // Made without an entry, so that the failure paths below can give back the node alone. Each of
  // them frees what was taken before it, and nothing is linked until all three blocks exist.
  CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, nullptr);
  if (!node) {
    zv::LogAppend("CVcoHello::UdpSendThread() error: predo_ent == NULL");
    return false;
  }
  // A missing pool is treated like an exhausted one.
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
  // Only the carried package is copied; the wrapper's own head before it is left out. The copy is
  // needed because the wrapper's plain block goes to its own resend node or is freed.
  std::memcpy(pb + c_ui32PlainBodyAt, plain + c_ui32PlainBodyAt, c_aui32WireSize[cls]);
  // The resend codes too are consecutive by class, so class 2 gets RelayResend252 + 2.
  se->ui32WireCode = zvwire::RelayResend252 + cls;
  se->pPackagePlain = pb;
  se->ui16SizeClass = cls;
  se->ui32DeviceWord1 = PkgU32(plain, 224);
  se->ui32PlainBodySize = sent.ui32PlainBodySize;
  se->ui32WireLen = sent.ui32WireLen;
  // The same address and port as in the key, so entry and node agree.
  se->ui32PeerIP = PkgU32(plain, 228);
  se->ui16PeerPort = PkgU16(plain, 232);
  // Due in 3 to 6 seconds: 3 * R() + 0.5 cut to a whole number gives 0 to 3. With R() = 0.5 it is
  // 2, so the entry is due after 5.
  se->tmDue = now + 3 + static_cast<uint32_t>(3 * R() + 0.5);
  node->pSendEntry = se;
  // From here the table owns the node, its entry and the plain block.
  g_phtRedoUdpPkg->Add(node);
  return true;
}

}  // namespace

// One pass of the send thread, run under the core lock. The head entry is copied, sent and only
// then taken off the ring. From that moment the local copy alone holds its blocks, so every later
// way out has to free the plain block or hand it to the resend table.
void CVcoHello::UdpSendThread() {
  THelSendEntry e;
  if (!PeekUdpSendQueue(e)) {
    g_nUdpSendInterval.store(ZvNextSendInterval(g_nUdpSendInterval.load(), plat::CrtRand()));
    return;
  }
  // Set before the send, so a send that has to be repeated is tried again after a millisecond or
  // so too.
  g_nUdpSendInterval.store(0);
  uint16_t cls = e.ui16SizeClass;
  if (!e.pPackageWire) {
    // Nothing to send: an entry that never got its wire package.
    DropUdpSendQueueHead();
    FreeSendPlainPackage(e, cls);
    return;
  }
  // The length sent is the full size of the class, not the entry's ui32WireLen; an entry without a
  // class goes out as 252 bytes.
  uint32_t len = cls == c_ui16NoSizeClass ? 252 : (cls <= 2 ? c_aui32WireSize[cls] : 1432);
  int sent = g_VekorUdpSocket.SendTo(e.ui32PeerIP, e.ui16PeerPort, e.pPackageWire, len);
  if (sent != static_cast<int>(len)) {
    // Fetched at once, before another socket call can replace it.
    int error = g_VekorUdpSocket.LastError();
    // The entry was only peeked at and still heads the ring with its wire block, so leaving here
    // loses nothing. Later entries wait behind it.
    if (sent >= 0 || !plat::IsPermanentSendError(error)) return;  // tried again next step
    // A destination that refuses every send would hold back every later
    // datagram: this one is dropped, as if lost on the way.
    zv::LogBoundedF("CVcoHello::UdpSendThread() error: sendto() failure %d, wire code %u dropped", error,
                   e.ui32WireCode);
  }
  // Off the ring before its blocks are freed, so the ring holds no pointer to a freed block. A
  // package dropped for a permanent error comes this way as well and may still be filed for a
  // resend.
  DropUdpSendQueueHead();
  if (cls < c_ui16SizeClassCount)
    FreeSendWirePackage(e, cls);
  else
    FreeWireAnyClass(e);

  uint8_t* plain = e.pPackagePlain;
  // Without plain bytes there is no key to build, and without a class no pool to name.
  if (!plain || cls >= c_ui16SizeClassCount) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint32_t code = e.ui32WireCode;
  // Three reasons to forget a package once sent: its code is sent once, there is no resend table,
  // or its send count has reached the limit.
  if (ZvNeverResent(code) || !g_phtRedoUdpPkg || PkgU16(plain, 84) >= ZvSendCountLimit(code, plain)) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint32_t now = NowC();
  // A package wrapped for a relay peer can get two nodes: one for the wrapped package through the
  // server, made here, and one for the wrapper itself below. If the first fails for lack of
  // memory, the second is not tried.
  if (code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relay1432 &&
      !AddRelayResend(e, zvwire::C2C2C_Relay252, now)) {
    FreeSendPlainPackage(e, cls);
    return;
  }
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(e.ui32PeerIP, e.ui16PeerPort, PkgU32(plain, 36), PkgU32(plain, 48), PkgU32(plain, 52), key);
  // If a node with this key is still in the table, Add below replaces and frees it, so a resent
  // package does not pile up nodes.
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
  // The wire block was freed after the send, so the stored entry owns the plain block alone.
  se->pPackageWire = nullptr;
  uint32_t delay = static_cast<uint32_t>(3 * R() + 0.5);
  // Due in 1 to 3 seconds, a rounded 0 being raised to 1: R() = 0.1 gives 0 and so 1, 0.5 gives 2,
  // 0.9 gives 3.
  se->tmDue = now + (delay ? delay : 1);
  node->pSendEntry = se;
  // The plain block now belongs to the table, so unlike the exits above this one must not free it.
  g_phtRedoUdpPkg->Add(node);
}
