// Latency of one chat message from the sender's post to window message 2236
// at the receiver's main form, between two host stand-ins on loopback, each
// with its own install folder and UDP port (link mode 0, signed in at a zvservice):
//
// - after idle: two seconds without traffic before each message, so that
//   the socket threads and the ticker sit at their longest intervals;
// - under a steady load: the sender sends a short chat every 20 ms, and
//   the measured message travels among them.
//
// The time runs from writing the chat command to the sender's input to
// reading the receiver's 2236 line; the two pipes add tens of microseconds.
//
// Rates: a burst of short chats written at once, directly and through the
// server relay of zvservice, until every one reached the receiver; none
// may be lost or come back as a send failure (2272), and both hosts keep
// every one in their chat histories. The cap to hold the
// rate against is what the pass rules allow at the pass rate the two hosts
// reached meanwhile: each pass takes at most two packages in each of its
// receive and send steps, so passes per second times two. A pass the
// ticker asked for late by whole floors takes two for each floor it stands
// for, so on a busy machine the rate can pass that cap (of_cap above 1).
// The figure to hold it against is the ticker's floor of 5 ms, the shortest
// interval between two dispatch passes of a core: the message needs a pass
// of the sender (to pack it) and passes of the receiver (to unpack it and
// hand it through the message box and the main widget VCO). The loopback
// datagram shows what the network itself takes.
#include <benchmark/benchmark.h>
#include <dirent.h>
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
#include "tests/support/benchratio.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

constexpr double kTickerFloorMs = 5.0;
constexpr int kWaitMs = 30000;

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}


// Test accounts of the service stand-in: test passwords and the server
// digests the service keeps for them.
constexpr const char* kAlicePassword = "alice-demo";
constexpr const char* kBobPassword = "bob-demo";
constexpr const char* kAliceDigest = "03d2d06a4ff0ab51221461335e86d94b";
constexpr const char* kBobDigest = "1ba65cde9157f501ece2eb6db52f8d11";

// Two hosts signed in at a zvservice of their own that are each other's
// contacts: on the LAN, or reached through the service's server relay.
class Pair {
 public:
  explicit Pair(bool serverRelay = false) : m_serverRelay(serverRelay) {
    char folder[] = "/tmp/zvchatbench-XXXXXX";
    if (!mkdtemp(folder)) return;
    m_root = std::string(folder) + "/";
    if (!StartService()) return;
    m_ok = Start(m_alice, "alice", "1:10001", kAlicePassword) && Start(m_bob, "bob", "1:10002", kBobPassword) &&
           Befriend(m_alice, "1:10002", m_bobPort) && Befriend(m_bob, "1:10001", m_alicePort);
  }
  ~Pair() {
    m_alice.Send("quit");
    m_bob.Send("quit");
    m_alice.Finish(10000);
    m_bob.Finish(10000);
    m_service.Finish(10000);
    std::system(("rm -rf '" + m_root + "'").c_str());
  }
  // The dispatch passes a host ran so far; -1 when it does not say.
  static long long Passes(zvtest::Child& c) {
    if (!c.Send("passes")) return -1;
    std::string line = c.WaitFor("passes so far", kWaitMs);
    long long n = -1;
    if (std::sscanf(line.c_str(), "zvhost: %lld passes so far", &n) != 1) return -1;
    return n;
  }
  // The rows of the chat history a host keeps of the other; -1 when it
  // does not say.
  static long long HistoryRows(zvtest::Child& c, const char* other) {
    if (!c.Send(std::string("history ") + other)) return -1;
    std::string line = c.WaitFor(std::string("history of ") + other, kWaitMs);
    long long n = -1;
    if (std::sscanf(line.c_str(), "zvhost: history of %*d:%*d: %lld rows", &n) != 1) return -1;
    return n;
  }
  bool ok() const { return m_ok; }
  int chatsSent = 0;      // by the sender, in the rates
  bool settled = false;  // its first burst, untimed, has arrived
  zvtest::Child& sender() { return m_alice; }
  zvtest::Child& receiver() { return m_bob; }

 private:
  bool StartService() {
    std::string folder = m_root + "service/";
    std::string accounts = folder + "accounts.txt";
    if (!plat::CreateFolder(folder) ||
        !plat::WriteFile(accounts, std::string("1, 10001, ") + kAliceDigest + ", alice, 10002\n1, 10002, " +
                                       kBobDigest + ", bob, 10001\n") ||
        !m_service.Start(zvbench::BuiltBinDir() + "zvservice", {"--port", "0", "--accounts", accounts}))
      return false;
    std::string line = m_service.WaitFor("listening on", kWaitMs);
    return std::sscanf(line.c_str(), "zvservice: listening on 127.0.0.1:%d", &m_servicePort) == 1;
  }
  bool Start(zvtest::Child& c, const std::string& name, const std::string& account, const char* password) {
    std::string install = m_root + name + "/";
    std::string program = install + "program/";
    plat::CreateFolder(install);
    plat::CreateFolder(program);
    try {
      zvtest::CopyTemplatesTo(install + "Template/");
    } catch (const std::exception&) {
      return false;
    }
    for (const char* lib : {"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so"})
      if (!plat::CopyFile(zvbench::BuiltBinDir() + lib, program + lib)) return false;
    if (!plat::WriteFile(program + "zvsettings.ini",
                         "hello_server_host0=127.0.0.1\nhello_server_port=" + std::to_string(m_servicePort) + "\n"))
      return false;
    int wanted = zvtest::FreeUdpPort();
    if (!c.Start(zvbench::BuiltBinDir() + "zvhost",
                 {"--program-folder", program, "--udp-port", std::to_string(wanted), "--commands", "--quiet"}))
      return false;
    std::string line = c.WaitFor("core threads running, UDP port ", kWaitMs);
    int port = 0;
    if (std::sscanf(line.c_str(), "zvhost: core threads running, UDP port %d", &port) != 1) return false;
    (name == "alice" ? m_alicePort : m_bobPort) = port;
    if (c.WaitFor("ready for commands", kWaitMs).empty() || !c.Send("account " + account + " " + name)) return false;
    return c.Send(std::string("signin server ") + password) && !c.WaitFor("signed in at the server", kWaitMs).empty();
  }
  bool Befriend(zvtest::Child& c, const std::string& account, int port) {
    return c.Send("contact " + account + " " + std::to_string(port) + (m_serverRelay ? " 4 1" : " 0 0")) &&
           !c.WaitFor("contact " + account, kWaitMs).empty();
  }

  bool m_serverRelay;
  std::string m_root;
  bool m_ok = false;
  zvtest::Child m_service, m_alice, m_bob;
  int m_servicePort = 0;
  int m_alicePort = 0, m_bobPort = 0;
};

Pair& Hosts() {
  static Pair pair;
  return pair;
}
// Pairs of their own for the rates, whose bursts would leave lines behind.
Pair& RateHosts() {
  static Pair pair;
  return pair;
}
Pair& RelayedHosts() {
  static Pair pair(true);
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

// CPU time (ms) and context switches a process has taken so far, over all
// its threads (the scheduler's nanoseconds: the tick counts of stat are
// too coarse for an idle process); a voluntary switch is a wait that ended.
struct ProcessUse {
  double cpuMs = 0;
  long long voluntary = 0, involuntary = 0;
};
ProcessUse UseOf(pid_t pid) {
  ProcessUse u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = opendir(tasks.c_str());
  while (dirent* task = dir ? readdir(dir) : nullptr) {
    if (task->d_name[0] == '.') continue;
    const std::string at = tasks + task->d_name;
    if (FILE* f = std::fopen((at + "/schedstat").c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(f, "%llu", &ns) == 1) u.cpuMs += double(ns) / 1e6;
      std::fclose(f);
    }
    FILE* f = std::fopen((at + "/status").c_str(), "r");
    if (!f) continue;
    char line[256];
    long long v = 0;
    while (std::fgets(line, sizeof(line), f)) {
      if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &v) == 1) u.voluntary += v;
      if (std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &v) == 1) u.involuntary += v;
    }
    std::fclose(f);
  }
  if (dir) closedir(dir);
  return u;
}

// A signed-in host left alone: its CPU time, wake-ups and dispatch passes
// per second over ten seconds.
void BM_IdleSignedIn(benchmark::State& state) {
  Pair& p = Hosts();
  if (!p.ok()) {
    state.SkipWithError("the hosts did not start");
    return;
  }
  double cpuMsPerS = 0, wakeupsPerS = 0, switchesPerS = 0, passesPerS = 0;
  for (auto _ : state) {
    plat::SleepMs(2000);
    zvtest::Child& host = p.receiver();
    long long passes0 = Pair::Passes(host);
    ProcessUse u0 = UseOf(host.Pid());
    int64_t t0 = NowUs();
    plat::SleepMs(10000);
    ProcessUse u1 = UseOf(host.Pid());
    int64_t t1 = NowUs();
    long long passes1 = Pair::Passes(host);
    double seconds = double(t1 - t0) / 1e6;
    cpuMsPerS = (u1.cpuMs - u0.cpuMs) / seconds;
    wakeupsPerS = double(u1.voluntary - u0.voluntary) / seconds;
    switchesPerS = double(u1.involuntary - u0.involuntary) / seconds;
    passesPerS = double(passes1 - passes0) / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_ms_per_s"] = cpuMsPerS;
  state.counters["wakeups_per_s"] = wakeupsPerS;
  state.counters["preempted_per_s"] = switchesPerS;
  state.counters["passes_per_s"] = passesPerS;
}
BENCHMARK(BM_IdleSignedIn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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

// A burst of short chats written at once: its time until the last one
// arrived and how many did; the lines of the sender and the service read
// meanwhile, so that neither blocks on a full pipe.
struct Burst {
  double seconds = 0;
  int arrived = 0;
};
Burst SendBurst(Pair& p, int burst) {
  static int round = 0;
  ++round;
  int64_t t0 = NowUs();
  for (int i = 0; i < burst; ++i)
    if (!p.sender().Send("chat 1:10002 short rate-" + std::to_string(round) + "-" + std::to_string(i))) break;
  p.chatsSent += burst;
  Burst b;
  for (int64_t last = NowUs(); b.arrived < burst && NowUs() - last < int64_t(kWaitMs) * 1000;) {
    if (p.receiver().WaitFor("2236 chat from", 20).empty()) continue;
    ++b.arrived;
    last = NowUs();
  }
  b.seconds = double(NowUs() - t0) / 1e6;
  return b;
}

// The rate of bursts until the last chat arrived, against the cap of the
// passes both hosts ran meanwhile. With busy set, as many busy threads as
// the machine has CPUs (stress-ng, started and stopped here) run beside the
// hosts meanwhile; main() prints the ratio of each busy and quiet pair.
//
// In the first seconds after a sign-in the receiver is busy with what
// follows it, and a burst then overflows the sender's share of its receive
// ring: the chats dropped come again with their resends seconds later. So
// a pair's first burst, untimed, waits for that to pass; the rates are of
// hosts that have settled.
void BM_ChatRate(benchmark::State& state) {
  const bool relay = state.range(0) != 0;
  const int burst = static_cast<int>(state.range(1));
  Pair& p = relay ? RelayedHosts() : RateHosts();
  if (!p.ok()) {
    state.SkipWithError("the hosts did not start");
    return;
  }
  if (!p.settled) {
    if (SendBurst(p, burst).arrived < burst) {
      state.SkipWithError("the settling burst did not arrive");
      return;
    }
    p.settled = true;
  }
  zvtest::Child stress;
  if (state.range(2) != 0) {
    const std::string cpus = std::to_string(std::thread::hardware_concurrency());
    // Its own time-out ends it should this run be killed.
    if (!stress.Start("/usr/bin/stress-ng", {"--cpu", cpus, "--timeout", "300s", "--quiet"})) {
      state.SkipWithError("no stress-ng");
      return;
    }
    plat::SleepMs(500);  // its workers running
    state.counters["busy_threads"] = std::stod(cpus);
  }
  double rate = 0, cap = 0, senderPps = 0, receiverPps = 0;
  int failures = 0;
  for (auto _ : state) {
    long long s0 = Pair::Passes(p.sender()), r0 = Pair::Passes(p.receiver());
    int64_t t0 = NowUs();
    const Burst b = SendBurst(p, burst);
    long long s1 = Pair::Passes(p.sender()), r1 = Pair::Passes(p.receiver());
    int64_t t2 = NowUs();
    if (b.arrived < burst) {
      int told = 0;
      const std::string said = p.sender().Output();
      for (size_t at = 0; (at = said.find("2272 send failure", at)) != std::string::npos; ++at) ++told;
      std::string what = std::to_string(burst - b.arrived) + " of " + std::to_string(burst) +
                         " chats did not arrive, " + std::to_string(told) + " send failures told";
      state.SkipWithError(what.c_str());
      return;
    }
    double counted = double(t2 - t0) / 1e6;
    rate = burst / b.seconds;
    senderPps = double(s1 - s0) / counted;
    receiverPps = double(r1 - r0) / counted;
    cap = 2 * (senderPps < receiverPps ? senderPps : receiverPps);
    state.SetIterationTime(b.seconds);
  }
  // Every chat of the bursts kept in both histories.
  long long kept = std::min(Pair::HistoryRows(p.sender(), "1:10002"), Pair::HistoryRows(p.receiver(), "1:10001"));
  if (kept < p.chatsSent) {
    std::string what = std::to_string(kept) + " of " + std::to_string(p.chatsSent) + " chat rows kept";
    state.SkipWithError(what.c_str());
    return;
  }
  // A send failure would be a chat given up or refused.
  const std::string said = p.sender().Output();
  for (size_t at = 0; (at = said.find("2272 send failure", at)) != std::string::npos; ++at) ++failures;
  state.counters["chats_per_s"] = rate;
  state.counters["sender_passes_per_s"] = senderPps;
  state.counters["receiver_passes_per_s"] = receiverPps;
  state.counters["cap_per_s"] = cap;
  state.counters["of_cap"] = cap > 0 ? rate / cap : 0;
  state.counters["send_failures"] = failures;
}
BENCHMARK(BM_ChatRate)
    ->ArgNames({"server_relay", "chats", "busy"})
    ->Args({0, 1000, 0})
    ->Args({0, 1000, 1})
    ->Args({1, 1000, 0})
    ->Args({1, 1000, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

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

// The rates on a busy machine against the quiet ones: the time of a busy
// burst over the time of a quiet one is the quiet rate over the busy rate.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* relay : {"0", "1"}) {
    std::string name = std::string("BM_ChatRate/server_relay:") + relay + "/chats:1000/busy:";
    pairs.emplace_back(name + "1/iterations:3/manual_time", name + "0/iterations:3/manual_time");
  }
  std::printf("\nquiet chat rate over busy chat rate (at most 1.25 for 0.8 of the quiet rate):");
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}
