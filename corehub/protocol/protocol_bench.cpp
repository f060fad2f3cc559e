// The protocol engine's own cost around the cipher, and the receive path
// under a burst.
//
// - Encapsulation of one package (sub-header and body encrypted) plus its
//   decryption as an unpacker does it, per size class, against the same
//   two encryptions and two decryptions by direct calls of Crypto++'s
//   legacy encryptor and decryptor on the same bytes.
// - One received package through the receive dispatch (a keep-alive of a
//   stranger: duplicate filter, acknowledgement, session rules, fixed
//   passphrase, decoder), with the settings read once per change against
//   the same with the settings file checked again for every package, as
//   every lookup did before (forced here by setting the program folder
//   again; the other run asks for the folder instead, at about the same
//   cost). The same for one settings lookup alone.
// - A burst of datagrams sent by a second process (fork) from its own
//   socket on loopback, taken off the socket by the receive thread and
//   through the receive dispatch by passes on this thread at the ticker's
//   floor; reports the time to drain, the fraction dropped, the datagrams
//   the kernel dropped for a full socket buffer (machine-wide) and the most
//   blocks one wire pool held.
#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "common/settings.h"
#include "tests/support/benchratio.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The core as far as the engine needs it, in a folder of its own.
struct Core {
  Core() {
    char folder[] = "/tmp/zvbench-XXXXXX";
    if (!mkdtemp(folder)) return;
    root = std::string(folder) + "/";
    plat::CreateFolder(root + "program/");
    plat::SetProgramFolder(root + "program/");
    ok = zv::CreateCoreRecords(root) && VekorCreatePools() && VekorCreateUdpTables() && VekorCreateServices() && VekorSysInitialEnvVCOs();
    hello = ZvHelloVco();
    ok = ok && hello;
    zv::SetCoreUserIdentity(1, 100001);
    ActChunkRecord a;
    IActEnv_GetChunk(&a);
    a.bSignedOut = 0;
    a.bSignedIn = 1;
    IActEnv_SetChunk(&a);
    zv::SetServerSignInFlag(1);
  }
  ~Core() {
    g_VekorUdpSocket.Close();
    VekorFreeServices();
    VekorFreeUdpTables();
    VekorFreePools();
    zv::DestroyCoreRecords();
  }
  bool ok = false;
  std::string root;
  CVcoHello* hello = nullptr;
};

Core& TheCore() {
  static Core core;
  return core;
}

struct Kind {
  uint32_t code;
  uint16_t cls;
  uint16_t sub;
  uint32_t body;
};
// One encrypted kind per size class: a sign-up code request (fixed key,
// 36-byte sub-header) and the three chats (60-byte sub-header).
constexpr Kind kKinds[] = {{zvwire::C2S_RegisterMasterAct_ReqVerifyCode, 0, 36, 16},
                           {zvwire::C2C_ShortMsg, 1, 60, 48},
                           {zvwire::C2C_MiddleMsg, 2, 60, 228},
                           {zvwire::C2C_LongMsg, 3, 60, 1032}};

void BM_EncapsulateAndDecrypt_Ours(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("no core");
    return;
  }
  const Kind& k = kKinds[state.range(0)];
  THelSendEntry e{};
  e.ui32WireCode = k.code;
  e.ui16SizeClass = k.cls;
  e.ui32PlainBodySize = k.body;
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(k.cls)]->Alloc());
  for (uint32_t i = 0; i < k.body; ++i) e.pPackagePlain[212 + i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> plain(PlainSize(k.cls));
  TZvCipherLayout layout{false, k.sub, TZvCipherLayout::EncryptedBody, k.body};
  uint32_t pass = ZvFixedPassphrase();
  for (auto _ : state) {
    if (!core.hello->HelVcoMsgEncapsule(e)) state.SkipWithError("encapsulation failed");
    THelRecvEntry r{};
    r.ui32WireCode = k.code;
    r.pPackage = e.pPackageWire;
    r.ui16SizeClass = k.cls;
    r.ui32WireLen = c_aui32WireSize[k.cls];
    if (!ZvDecryptRecvPackage(r, pass, layout, plain.data(), plain.size())) state.SkipWithError("decryption failed");
    CVcoHello::FreeSendWirePackage(e, k.cls);
  }
  CVcoHello::FreeSendPlainPackage(e, k.cls);
}
BENCHMARK(BM_EncapsulateAndDecrypt_Ours)->DenseRange(0, 3);

std::string Legacy(const uint8_t* in, size_t n, const uint8_t* pass, bool encrypt) {
  std::string out;
  if (encrypt)
    CryptoPP::StringSource(in, n, true, new CryptoPP::LegacyEncryptorWithMAC(pass, 4, new CryptoPP::StringSink(out)));
  else
    CryptoPP::StringSource(in, n, true,
                           new CryptoPP::LegacyDecryptorWithMAC(pass, 4, new CryptoPP::StringSink(out), true));
  return out;
}

void BM_EncapsulateAndDecrypt_CryptoPP(benchmark::State& state) {
  const Kind& k = kKinds[state.range(0)];
  std::vector<uint8_t> sub(k.sub, 7), body(k.body);
  for (uint32_t i = 0; i < k.body; ++i) body[i] = static_cast<uint8_t>(i * 13);
  uint8_t pass[4] = {1, 0, 0x76, 0x7A};
  for (auto _ : state) {
    std::string b = Legacy(body.data(), body.size(), pass, true);
    std::string s = Legacy(sub.data(), sub.size(), pass, true);
    std::string s2 = Legacy(reinterpret_cast<const uint8_t*>(s.data()), s.size(), pass, false);
    std::string b2 = Legacy(reinterpret_cast<const uint8_t*>(b.data()), b.size(), pass, false);
    benchmark::DoNotOptimize(s2.data());
    benchmark::DoNotOptimize(b2.data());
  }
}
BENCHMARK(BM_EncapsulateAndDecrypt_CryptoPP)->DenseRange(0, 3);

std::atomic<uint32_t> g_received{0};
void Count(CVcoHello&, uint32_t, const THelRecvEntry&) { g_received.fetch_add(1, std::memory_order_relaxed); }

// Per iteration: in the rechecking run, a program-folder change, after
// which the next settings lookup checks the file; in the other the same
// folder is only read.
void TouchSettings(bool recheck, const std::string& folder) {
  if (recheck)
    plat::SetProgramFolder(folder);
  else
    benchmark::DoNotOptimize(plat::ProgramFolder());
}

void BM_ReceiveOnePackage(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("no core");
    return;
  }
  const bool recheck = state.range(0) != 0;
  const std::string folder = plat::ProgramFolder();
  if (!plat::FileExists(zv::SettingsPath())) plat::WriteFile(zv::SettingsPath(), "udp_fixed_passphrase=0x7A760001\n");
  TZvUnpackFn previous = ZvUnpacker(640101);
  ZvSetUnpacker(640101, &Count);
  uint32_t seq = 0;
  for (auto _ : state) {
    TouchSettings(recheck, folder);
    auto* block = static_cast<uint8_t*>(g_pPools[WirePool(0)]->Alloc());
    if (!block) {
      state.SkipWithError("wire pool empty");
      break;
    }
    ++seq;
    PkgPutU32(block, 0, seq);
    PkgPutU32(block, 44, 640101);
    PkgPutU32(block, 48, seq);
    THelRecvEntry e{};
    e.ui32WireCode = 640101;
    e.pPackage = block;
    e.ui32WireLen = c_aui32WireSize[0];
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = 4000;
    core.hello->PutUdpRecvQueue(e);
    VekorUdpReceiveDispatch();
    // The acknowledgement it queued.
    THelMsgEntry n;
    while (core.hello->GetHelloMsgQueue(n))
      if (n.pSendEntry) VekorFreeSendEntry(n.pSendEntry, n.pSendEntry->ui16SizeClass);
  }
  ZvSetUnpacker(640101, previous);
  state.counters["decoded"] = g_received.exchange(0);
}
BENCHMARK(BM_ReceiveOnePackage)->ArgName("settings_rechecked")->Arg(0)->Arg(1);

void BM_SettingLookup(benchmark::State& state) {
  if (!TheCore().ok) {
    state.SkipWithError("no core");
    return;
  }
  const bool recheck = state.range(0) != 0;
  const std::string folder = plat::ProgramFolder();
  for (auto _ : state) {
    TouchSettings(recheck, folder);
    benchmark::DoNotOptimize(zv::SettingU32("udp_fixed_passphrase", 1));
  }
}
BENCHMARK(BM_SettingLookup)->ArgName("settings_rechecked")->Arg(0)->Arg(1);

// Datagrams the kernel dropped for a full socket buffer, machine-wide
// (the "RcvbufErrors" of the UDP line of /proc/net/snmp).
double KernelDrops() {
  std::string text;
  if (!plat::ReadFile("/proc/net/snmp", text)) return 0;
  size_t head = text.find("Udp: ");
  size_t values = text.find("Udp: ", head + 1);
  if (head == std::string::npos || values == std::string::npos) return 0;
  auto fields = [&](size_t at) {
    std::vector<std::string> f;
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at), cur;
    for (char c : line) {
      if (c == ' ') {
        if (!cur.empty()) f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) f.push_back(cur);
    return f;
  };
  std::vector<std::string> names = fields(head), nums = fields(values);
  for (size_t i = 0; i < names.size() && i < nums.size(); ++i)
    if (names[i] == "RcvbufErrors") return std::stod(nums[i]);
  return 0;
}

// The second process: its own socket, count packages of distinct sequence
// numbers as fast as it can, then it ends. Keep-alives (252 bytes), or
// keep-alives and presence notices (452 bytes) in turn.
[[noreturn]] void SendBurst(uint16_t port, uint32_t count, bool mixed, uint32_t round) {
  plat::UdpSocket s;
  if (!s.Open() || !s.Bind(0, kLoopback)) _exit(1);
  uint8_t p[452] = {};
  for (uint32_t i = 1; i <= count; ++i) {
    bool big = mixed && i % 2 == 0;
    PkgPutU32(p, 44, big ? zvwire::C2C_PrsnUpdated_DateTime : zvwire::C2C_PeerKeepAlive);
    PkgPutU32(p, 48, i);
    PkgPutU32(p, 0, i);
    PkgPutU32(p, 4, round);
    size_t n = big ? 452 : 252;
    while (s.SendTo(kLoopback, port, p, n) != static_cast<int>(n)) {
    }
  }
  _exit(0);
}

void BM_ReceiveBurstFromAnotherProcess(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("no core");
    return;
  }
  const uint32_t burst = static_cast<uint32_t>(state.range(0));
  const bool mixed = state.range(1) != 0;
  TZvUnpackFn previous = ZvUnpacker(zvwire::C2C_PeerKeepAlive),
              previous2 = ZvUnpacker(zvwire::C2C_PrsnUpdated_DateTime);
  ZvSetUnpacker(zvwire::C2C_PeerKeepAlive, &Count);
  ZvSetUnpacker(zvwire::C2C_PrsnUpdated_DateTime, &Count);
  uint32_t round = 0;
  double dropped = 0, drainMs = 0, kernelDrops = 0;
  for (auto _ : state) {
    g_VekorUdpSocket.Close();
    if (!g_VekorUdpSocket.Open() || !g_VekorUdpSocket.SetNonBlocking() || !g_VekorUdpSocket.Bind(0, kLoopback)) {
      state.SkipWithError("no socket");
      break;
    }
    g_received = 0;
    ++round;
    plat::CriticalSection lock;
    CUdpReceiveThread receiver(&lock);
    receiver.Start();
    uint16_t port = g_VekorUdpSocket.LocalPort();
    double kernelBefore = KernelDrops();
    int64_t start = plat::NowMs();
    pid_t child = fork();
    if (child == 0) SendBurst(port, burst, mixed, round);
    // Passes as the host runs them at the ticker's floor (5 ms): two sweeps
    // of two receive steps each, under the core lock.
    bool childDone = false;
    int64_t lastProgress = plat::NowMs();
    uint32_t seen = 0;
    for (;;) {
      if (lock.TryEnter()) {
        for (int i = 0; i < 4; ++i) VekorUdpReceiveDispatch();
        lock.Leave();
      }
      plat::SleepMs(5);
      if (!childDone) childDone = waitpid(child, nullptr, WNOHANG) == child;
      uint32_t now = g_received.load();
      if (now != seen) {
        seen = now;
        lastProgress = plat::NowMs();
      }
      if (seen == burst) break;
      // Once the sender is gone, half a second without progress: the rest was lost.
      if (childDone && plat::NowMs() - lastProgress > 500 && core.hello->m_ui32RecvCount == 0) break;
    }
    drainMs = static_cast<double>(lastProgress - start);
    dropped = 1.0 - static_cast<double>(seen) / burst;
    receiver.Terminate();
    receiver.WaitFor();
    if (!childDone) waitpid(child, nullptr, 0);
    kernelDrops = KernelDrops() - kernelBefore;
    state.SetIterationTime(drainMs / 1000.0);
  }
  ZvSetUnpacker(zvwire::C2C_PeerKeepAlive, previous);
  ZvSetUnpacker(zvwire::C2C_PrsnUpdated_DateTime, previous2);
  // The most blocks of one wire pool the ring ever held (1500 is all).
  state.counters["wire_pool_peak"] =
      g_pPools[14]->m_ui32HighWater > g_pPools[15]->m_ui32HighWater ? g_pPools[14]->m_ui32HighWater
                                                                     : g_pPools[15]->m_ui32HighWater;
  state.counters["kernel_drops"] = kernelDrops;
  state.counters["drain_ms"] = drainMs;
  state.counters["dropped_fraction"] = dropped;
}
// 1500 is a wire pool's block count, 3000 the ring's slot count.
BENCHMARK(BM_ReceiveBurstFromAnotherProcess)
    ->ArgNames({"datagrams", "two_classes"})
    ->Args({1500, 0})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* cls : {"0", "1", "2", "3"})
    pairs.emplace_back(std::string("BM_EncapsulateAndDecrypt_Ours/") + cls,
                       std::string("BM_EncapsulateAndDecrypt_CryptoPP/") + cls);
  for (const char* b : {"BM_ReceiveOnePackage", "BM_SettingLookup"})
    pairs.emplace_back(std::string(b) + "/settings_rechecked:0", std::string(b) + "/settings_rechecked:1");
  return zvbench::RunWithRatios(argc, argv, pairs);
}
