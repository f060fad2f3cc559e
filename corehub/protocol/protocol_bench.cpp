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
//   socket on loopback to the whole core as a host runs it: started, its
//   threads running, and every request of its ticker answered on this
//   thread with a pass (VekorSimulatedThreadDispatch). Reports the time to
//   drain, the fraction dropped, the passes per second and the packages
//   each took, the datagrams the kernel dropped for a full socket buffer
//   (machine-wide) and the most blocks one wire pool held.
// - The session check of a contact's chat against the decryption of a
//   short chat that it guards.
// - A contact's chat to the running core, from its send until the decoder
//   takes it, while a second process floods from another address at 50,000
//   datagrams a second, against the same without the flood.
#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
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
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/ticker.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "common/settings.h"
#include "tests/support/benchratio.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The core as far as the engine needs it, in a folder of its own.
struct Core {
  Core() {
    root = zvbench::NewFolder("core");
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

std::unique_ptr<Core> g_core;
Core& TheCore() {
  if (!g_core) g_core = std::make_unique<Core>();
  return *g_core;
}
// The whole core below owns the globals that this one borrows.
void DropTheCore() { g_core.reset(); }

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

// The session check of a contact's chat from its address (the contact's
// record looked up, its roads compared) against the decryption it guards
// (the short chat's sub-header and body, as the unpacker opens them).
int AddBenchContact(uint16_t port) {
  ILink_AddLinkActRes(1, 200002, 0, "peer", "", 0, 255, "");
  int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(1, 200002);
  LinkChunkRecord c;
  if (i < 0 || !ILink_GetChunk(i, &c)) return -1;
  c.ui32PublicIP = c.ui32LanIP = kLoopback;
  c.ui16PublicPort = c.ui16LanPort = port;
  ILink_SetChunk(i, &c);
  return i;
}

void BM_SenderCheck(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok || AddBenchContact(4100) < 0) {
    state.SkipWithError("no core");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(core.hello->CheckInClientSession(kLoopback, 4100, 0, 1, 200002, 1, 100001,
                                                              zvwire::C2C_ShortMsg, 0));
}
BENCHMARK(BM_SenderCheck);

void BM_DecryptShortChat(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("no core");
    return;
  }
  const Kind& k = kKinds[1];
  THelSendEntry e{};
  e.ui32WireCode = k.code;
  e.ui16SizeClass = k.cls;
  e.ui32PlainBodySize = k.body;
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(k.cls)]->Alloc());
  if (!core.hello->HelVcoMsgEncapsule(e)) state.SkipWithError("encapsulation failed");
  std::vector<uint8_t> plain(PlainSize(k.cls));
  TZvCipherLayout layout{false, k.sub, TZvCipherLayout::EncryptedBody, k.body};
  uint32_t pass = ZvFixedPassphrase();
  THelRecvEntry r{};
  r.ui32WireCode = k.code;
  r.pPackage = e.pPackageWire;
  r.ui16SizeClass = k.cls;
  r.ui32WireLen = c_aui32WireSize[k.cls];
  for (auto _ : state)
    if (!ZvDecryptRecvPackage(r, pass, layout, plain.data(), plain.size())) state.SkipWithError("decryption failed");
  CVcoHello::FreeSendWirePackage(e, k.cls);
  CVcoHello::FreeSendPlainPackage(e, k.cls);
}
BENCHMARK(BM_DecryptShortChat);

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


// The whole core as a host runs it: started in an install folder of its
// own with the agent, signed in, its threads on a loopback port, and a main
// form on this thread that answers each request of the ticker with a pass.
struct RunningCore {
  RunningCore() {
    root = zvbench::NewFolder("core");
    plat::CreateFolder(root + "program/");
    plat::CreateFolder(root + "Template/");
    plat::WriteFile(root + "Template/SysEnv.db", "");
    if (!plat::CopyFile(zvbench::BuiltBinDir() + "libsqlagent.so", root + "program/libsqlagent.so")) return;
    plat::SetProgramFolder(root + "program/");
    if (VekorBigBang() != 1) return;
    form = plat::CreateWindow([this](const plat::WindowMessage& m) {
      if (m.message != WM_VEKOR_DISPATCH) return;
      ++passes;
      VekorSimulatedThreadDispatch(static_cast<int32_t>(m.wParam));
    });
    VekorSetShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(uintptr_t{form}));
    plat::UdpSocket probe;  // a port that is free on loopback
    if (!probe.Open() || !probe.Bind(0, kLoopback)) return;
    zv::SetCoreLocalPort(probe.LocalPort());
    probe.Close();
    zv::SetCoreUserIdentity(1, 100001);
    ActChunkRecord a;
    IActEnv_GetChunk(&a);
    a.bSignedOut = 0;
    a.bSignedIn = 1;
    IActEnv_SetChunk(&a);
    zv::SetServerSignInFlag(1);
    ok = VekorStartupThreads();
    port = g_VekorUdpSocket.LocalPort();
  }
  ~RunningCore() {
    VekorCool();
    // Whatever is still queued for the form runs before the form goes.
    Pump(50);
    if (form) plat::DestroyWindow(form);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
  // Runs the main form's messages for about ms.
  void Pump(uint32_t ms) {
    plat::WindowMessage m;
    int64_t end = plat::NowMs() + ms;
    for (int64_t now = plat::NowMs(); now < end; now = plat::NowMs())
      if (plat::GetMessage(m, static_cast<uint32_t>(end - now))) plat::DispatchMessage(m);
  }
  bool ok = false;
  std::string root;
  plat::WndHandle form = 0;
  uint16_t port = 0;
  uint64_t passes = 0;
};

void BM_ReceiveBurstFromAnotherProcess(benchmark::State& state) {
  DropTheCore();
  RunningCore core;
  if (!core.ok) {
    state.SkipWithError("the core did not start");
    return;
  }
  const uint32_t burst = static_cast<uint32_t>(state.range(0));
  const bool mixed = state.range(1) != 0;
  ZvSetUnpacker(zvwire::C2C_PeerKeepAlive, &Count);
  ZvSetUnpacker(zvwire::C2C_PrsnUpdated_DateTime, &Count);
  uint32_t round = 0;
  double dropped = 0, drainMs = 0, kernelDrops = 0, passesPerS = 0, perPass = 0;
  for (auto _ : state) {
    // Idle first, as a host sits before a burst.
    core.Pump(500);
    g_received = 0;
    ++round;
    double kernelBefore = KernelDrops();
    uint64_t passesBefore = core.passes;
    int64_t start = plat::NowMs();
    pid_t child = fork();
    if (child == 0) SendBurst(core.port, burst, mixed, round);
    bool childDone = false;
    int64_t lastProgress = plat::NowMs();
    uint64_t passesAtProgress = passesBefore;
    uint32_t seen = 0;
    for (;;) {
      core.Pump(2);
      if (!childDone) childDone = waitpid(child, nullptr, WNOHANG) == child;
      uint32_t now = g_received.load();
      if (now != seen) {
        seen = now;
        lastProgress = plat::NowMs();
        passesAtProgress = core.passes;
      }
      if (seen == burst) break;
      // Once the sender is gone, half a second without progress: the rest was lost.
      if (childDone && plat::NowMs() - lastProgress > 500) break;
    }
    drainMs = static_cast<double>(lastProgress - start);
    dropped = 1.0 - static_cast<double>(seen) / burst;
    double passes = static_cast<double>(passesAtProgress - passesBefore);
    passesPerS = drainMs > 0 ? passes * 1000.0 / drainMs : 0;
    perPass = passes > 0 ? seen / passes : 0;
    if (!childDone) waitpid(child, nullptr, 0);
    kernelDrops = KernelDrops() - kernelBefore;
    state.SetIterationTime(drainMs / 1000.0);
  }
  // The most blocks of one wire pool the ring ever held (1500 is all).
  state.counters["wire_pool_peak"] =
      g_pPools[14]->m_ui32HighWater > g_pPools[15]->m_ui32HighWater ? g_pPools[14]->m_ui32HighWater
                                                                     : g_pPools[15]->m_ui32HighWater;
  state.counters["kernel_drops"] = kernelDrops;
  state.counters["drain_ms"] = drainMs;
  state.counters["dropped_fraction"] = dropped;
  state.counters["passes_per_s"] = passesPerS;
  state.counters["packages_per_pass"] = perPass;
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

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The second process of the flood: junk chats of changing sequence numbers
// from its own socket at the rate given, until it is killed.
[[noreturn]] void Flood(uint16_t port, uint32_t perSecond) {
  plat::UdpSocket s;
  if (!s.Open() || !s.Bind(0, kLoopback)) _exit(1);
  uint8_t p[452] = {};
  PkgPutU32(p, 44, zvwire::C2C_ShortMsg);
  const int64_t start = NowUs();
  for (uint64_t i = 1;; ++i) {
    PkgPutU32(p, 48, uint32_t(i));
    PkgPutU32(p, 0, uint32_t(i));
    s.SendTo(kLoopback, port, p, sizeof(p));
    if (i % 100 == 0) {
      int64_t due = start + int64_t(i * 1000000 / perSecond);
      while (NowUs() < due) usleep(200);
    }
  }
}

// A contact's chat from its own socket to the whole running core, timed
// from its send until the decoder takes it, with another address flooding
// at 50,000 datagrams a second or quiet.
void BM_ContactChatDuringFlood(benchmark::State& state) {
  DropTheCore();
  RunningCore core;
  plat::UdpSocket contact;
  if (!core.ok || !contact.Open() || !contact.Bind(0, kLoopback) || AddBenchContact(contact.LocalPort()) < 0) {
    state.SkipWithError("the core did not start");
    return;
  }
  ZvSetUnpacker(zvwire::C2C_ShortMsg, &Count);
  pid_t child = -1;
  if (state.range(0)) {
    child = fork();
    if (child == 0) Flood(core.port, 50000);
    core.Pump(500);  // the flood under way
  }
  uint8_t chat[452] = {};
  PkgPutU32(chat, 44, zvwire::C2C_ShortMsg);
  PkgPutU16(chat, 22, 1);
  PkgPutU64(chat, 24, 200002);
  PkgPutU16(chat, 68, 1);
  PkgPutU64(chat, 72, 100001);
  uint32_t seq = 0;
  double worstMs = 0, lost = 0;
  const uint32_t dropsBefore = ZvRecvShareDrops();
  for (auto _ : state) {
    g_received = 0;
    ++seq;
    PkgPutU32(chat, 0, 0xC0000000u + seq);
    PkgPutU32(chat, 48, 0xC0000000u + seq);
    int64_t start = NowUs();
    contact.SendTo(kLoopback, core.port, chat, sizeof(chat));
    while (g_received.load() == 0 && NowUs() - start < 5000000) core.Pump(1);
    double ms = (NowUs() - start) / 1000.0;
    if (g_received.load() == 0) ++lost;
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000.0);
    core.Pump(20);
  }
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  state.counters["worst_ms"] = worstMs;
  state.counters["chats_lost"] = lost;
  state.counters["flood_dropped"] = ZvRecvShareDrops() - dropsBefore;
}
BENCHMARK(BM_ContactChatDuringFlood)
    ->ArgName("flood")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* cls : {"0", "1", "2", "3"})
    pairs.emplace_back(std::string("BM_EncapsulateAndDecrypt_Ours/") + cls,
                       std::string("BM_EncapsulateAndDecrypt_CryptoPP/") + cls);
  pairs.emplace_back("BM_SenderCheck", "BM_DecryptShortChat");
  pairs.emplace_back("BM_ContactChatDuringFlood/flood:1/iterations:40/manual_time",
                     "BM_ContactChatDuringFlood/flood:0/iterations:40/manual_time");
  for (const char* b : {"BM_ReceiveOnePackage", "BM_SettingLookup"})
    pairs.emplace_back(std::string(b) + "/settings_rechecked:0", std::string(b) + "/settings_rechecked:1");
  return zvbench::RunWithRatios(argc, argv, pairs);
}
