// Latency of one chat message from the sender's post to window message 2236
// at the receiver's main form, between two host stand-ins on loopback, each
// with its own install folder and UDP port (link mode 0, signed in locally):
//
// - after idle: two seconds without traffic before each message, so that
//   the socket threads and the ticker sit at their longest intervals;
// - under a steady load: the sender sends a short chat every 20 ms, and
//   the measured message travels among them.
//
// The time runs from writing the chat command to the sender's input to
// reading the receiver's 2236 line; the two pipes add tens of microseconds.
// The figure to hold it against is the ticker's floor of 5 ms, the shortest
// interval between two dispatch passes of a core: the message needs a pass
// of the sender (to pack it) and passes of the receiver (to unpack it and
// hand it through the message box and the main widget VCO). The loopback
// datagram shows what the network itself takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/udp.h"
#include "tests/support/child.h"

namespace {

constexpr double kTickerFloorMs = 5.0;
constexpr int kWaitMs = 30000;

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The folder of the built programs: beside this program's folder.
std::string BinDir() {
  if (const char* d = std::getenv("ZV_BIN_DIR")) return std::string(d) + "/";
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/";
}

// Two hosts that are each other's contacts on the LAN.
class Pair {
 public:
  Pair() {
    char folder[] = "/tmp/zvchatbench-XXXXXX";
    if (!mkdtemp(folder)) return;
    m_root = std::string(folder) + "/";
    m_ok = Start(m_alice, "alice", "1:10001") && Start(m_bob, "bob", "1:10002") &&
           Befriend(m_alice, "1:10002", m_bobPort) && Befriend(m_bob, "1:10001", m_alicePort);
  }
  ~Pair() {
    m_alice.Send("quit");
    m_bob.Send("quit");
    m_alice.Finish(10000);
    m_bob.Finish(10000);
    std::system(("rm -rf '" + m_root + "'").c_str());
  }
  bool ok() const { return m_ok; }
  zvtest::Child& sender() { return m_alice; }
  zvtest::Child& receiver() { return m_bob; }

 private:
  bool Start(zvtest::Child& c, const std::string& name, const std::string& account) {
    std::string install = m_root + name + "/";
    std::string program = install + "program/";
    plat::CreateFolder(install);
    plat::CreateFolder(program);
    plat::CreateFolder(install + "Template");
    if (!plat::CopyFile(BinDir() + "../Template/SysEnv.db", install + "Template/SysEnv.db")) return false;
    for (const char* lib : {"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so"})
      if (!plat::CopyFile(BinDir() + lib, program + lib)) return false;
    int wanted = zvtest::FreeUdpPort();
    if (!c.Start(BinDir() + "zvhost",
                 {"--program-folder", program, "--udp-port", std::to_string(wanted), "--commands", "--quiet"}))
      return false;
    std::string line = c.WaitFor("core threads running, UDP port ", kWaitMs);
    int port = 0;
    if (std::sscanf(line.c_str(), "zvhost: core threads running, UDP port %d", &port) != 1) return false;
    (name == "alice" ? m_alicePort : m_bobPort) = port;
    return !c.WaitFor("ready for commands", kWaitMs).empty() && c.Send("account " + account + " " + name) &&
           c.Send("signin local") && !c.WaitFor("signed in as", kWaitMs).empty();
  }
  static bool Befriend(zvtest::Child& c, const std::string& account, int port) {
    return c.Send("contact " + account + " " + std::to_string(port) + " 0 0") &&
           !c.WaitFor("contact " + account, kWaitMs).empty();
  }

  std::string m_root;
  bool m_ok = false;
  zvtest::Child m_alice, m_bob;
  int m_alicePort = 0, m_bobPort = 0;
};

Pair& Hosts() {
  static Pair pair;
  return pair;
}

// One marked message; its latency in microseconds, or -1 when it did not
// arrive.
int64_t OneMessage(Pair& p, int n) {
  std::string mark = "probe-" + std::to_string(n);
  int64_t t0 = NowUs();
  if (!p.sender().Send("chat 1:10002 short " + mark)) return -1;
  if (p.receiver().WaitFor("): " + mark, kWaitMs).empty()) return -1;
  return NowUs() - t0;
}

void Report(benchmark::State& state, std::vector<int64_t> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  double p50 = us[us.size() / 2] / 1000.0;
  double p90 = us[us.size() * 9 / 10] / 1000.0;
  state.counters["p50_ms"] = p50;
  state.counters["p90_ms"] = p90;
  state.counters["max_ms"] = us.back() / 1000.0;
  state.counters["min_ms"] = us.front() / 1000.0;
  state.counters["ticker_floor_ms"] = kTickerFloorMs;
  state.counters["p50_in_floors"] = p50 / kTickerFloorMs;
}

void BM_ChatAfterIdle(benchmark::State& state) {
  Pair& p = Hosts();
  if (!p.ok()) {
    state.SkipWithError("the hosts did not start");
    return;
  }
  std::vector<int64_t> us;
  int n = 0;
  for (auto _ : state) {
    plat::SleepMs(2000);
    int64_t t = OneMessage(p, ++n);
    if (t < 0) {
      state.SkipWithError("a message did not arrive");
      return;
    }
    us.push_back(t);
    state.SetIterationTime(double(t) / 1e6);
  }
  Report(state, us);
}
BENCHMARK(BM_ChatAfterIdle)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_ChatUnderSteadyLoad(benchmark::State& state) {
  Pair& p = Hosts();
  if (!p.ok()) {
    state.SkipWithError("the hosts did not start");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread load([&] {
    for (int i = 0; !stop.load(); ++i) {
      p.sender().Send("chat 1:10002 short load " + std::to_string(i));
      plat::SleepMs(20);
    }
  });
  // Let the load settle the intervals first.
  plat::SleepMs(1000);
  std::vector<int64_t> us;
  int n = 1000;
  for (auto _ : state) {
    int64_t t = OneMessage(p, ++n);
    if (t < 0) {
      state.SkipWithError("a message did not arrive");
      break;
    }
    us.push_back(t);
    state.SetIterationTime(double(t) / 1e6);
    plat::SleepMs(37);
  }
  stop.store(true);
  load.join();
  Report(state, us);
}
BENCHMARK(BM_ChatUnderSteadyLoad)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// What one 452-byte datagram takes between two sockets on loopback.
void BM_LoopbackDatagram(benchmark::State& state) {
  plat::UdpSocket a, b;
  if (!a.Open() || !b.Open() || !a.Bind(0, 0x7F000001) || !b.Bind(0, 0x7F000001)) {
    state.SkipWithError("no sockets");
    return;
  }
  std::vector<uint8_t> out(452, 7), in(2048);
  for (auto _ : state) {
    a.SendTo(0x7F000001, b.LocalPort(), out.data(), out.size());
    while (b.ReceiveFrom(in.data(), in.size()).length < 0) {
    }
  }
}
BENCHMARK(BM_LoopbackDatagram)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
