// The desktop's two roads beside their direct counterparts, in one run:
//
// - a row typed into bob's chat window (the hall's input view, Enter) until
//   window message 2236 at alice's host, which hands it to her hall: the
//   hall, bob's host, both cores and the wire; against the same text by the
//   host's chat command until that 2236 (goal: p50 at most 2x);
// - an 8 MiB download through alice's host, httptasks, the HTTP agent and
//   zvservice's HTTP side until the result (200000) is printed; against
//   curl of the same address into a file (goal: at most 1.3x), and curl
//   with the sync to the disk that the agent makes of every file.
//
// Both hosts run with their hall, httptasks and the agent, signed in at a
// zvservice of their own, each other's contacts through its server relay.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/benchratio.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr size_t kFileBytes = 8u << 20;

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

class Desktop {
 public:
  Desktop() {
    m_root = zvbench::NewFolder("desktop");
    m_ok = Step(StartService(), "the service") && Step(Start(m_alice, "alice", "1:10001", "alice-demo"), "alice") &&
           Step(Start(m_bob, "bob", "1:10002", "bob-demo"), "bob") &&
           Step(Befriend(m_alice, "1:10002", m_bobPort) && Befriend(m_bob, "1:10001", m_alicePort), "the contacts") &&
           Step(OpenWindows(), "the chat windows");
  }
  ~Desktop() {
    for (zvtest::Child* c : {&m_alice, &m_bob}) c->Send("quit");
    m_alice.Finish(20000);
    m_bob.Finish(20000);
    m_service.Finish(10000);
  }
  bool ok() const { return m_ok; }
  // What did not start, with the hosts' last words.
  const std::string& why() const { return m_why; }
  zvtest::Child& alice() { return m_alice; }
  zvtest::Child& bob() { return m_bob; }
  std::string FileUrl() const { return "http://127.0.0.1:" + std::to_string(m_httpPort) + "/files/big.bin"; }
  std::string Folder() const { return m_root; }

 private:
  bool Step(bool ok, const std::string& what) {
    if (!ok) {
      auto tail = [](const std::string& out) { return out.substr(out.size() > 600 ? out.size() - 600 : 0); };
      m_why = what + " did not start; alice: " + tail(m_alice.Output()) + "\nbob: " + tail(m_bob.Output());
    }
    return ok;
  }
  bool StartService() {
    const std::string folder = m_root + "service/", files = folder + "files/";
    if (!plat::CreateFolder(folder) || !plat::CreateFolder(files)) return false;
    std::string big(kFileBytes, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
    if (!plat::WriteFile(files + "big.bin", big) ||
        !plat::WriteFile(folder + "accounts.txt",
                         "1, 10001, 03d2d06a4ff0ab51221461335e86d94b, alice, 10002\n"
                         "1, 10002, 1ba65cde9157f501ece2eb6db52f8d11, bob, 10001\n") ||
        !m_service.Start(zvbench::BuiltBinDir() + "zvservice", {"--port", "0", "--accounts", folder + "accounts.txt",
                                                               "--http-port", "0", "--http-files", files}))
      return false;
    std::string http = m_service.WaitFor("http on", kWaitMs), line = m_service.WaitFor("listening on", kWaitMs);
    return std::sscanf(http.c_str(), "zvservice: http on 127.0.0.1:%d", &m_httpPort) == 1 &&
           std::sscanf(line.c_str(), "zvservice: listening on 127.0.0.1:%d", &m_servicePort) == 1;
  }
  bool Start(zvtest::Child& c, const std::string& name, const std::string& account, const char* password) {
    const std::string install = m_root + name + "/", program = install + "program/";
    if (!plat::CreateFolder(install) || !plat::CreateFolder(program)) return false;
    try {
      zvtest::CopyTemplatesTo(install + "Template/");
    } catch (const std::exception&) {
      return false;
    }
    zvtest::CopyPictureFoldersTo(install);
    for (const char* f : {"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so", "libzvgui.so",
                          "libhttpagent.so", "socialhall", "httptasks"})
      if (!plat::CopyFile(zvbench::BuiltBinDir() + f, program + f)) return false;
    for (const char* f : {"socialhall", "httptasks"}) ::chmod((program + f).c_str(), 0755);
    if (::symlink((zvbench::BuiltBinDir() + "fonts").c_str(), (program + "fonts").c_str()) != 0) return false;
    if (!plat::WriteFile(program + "zvsettings.ini",
                         "hello_server_host0=127.0.0.1\nhello_server_port=" + std::to_string(m_servicePort) + "\n"))
      return false;
    if (!c.Start(zvbench::BuiltBinDir() + "zvhost", {"--program-folder", program, "--udp-port",
                                                     std::to_string(zvtest::FreeUdpPort()), "--commands", "--quiet"}))
      return false;
    std::string line = c.WaitFor("core threads running, UDP port ", kWaitMs);
    int port = 0;
    if (std::sscanf(line.c_str(), "zvhost: core threads running, UDP port %d", &port) != 1) return false;
    (name == "alice" ? m_alicePort : m_bobPort) = port;
    return Seen(c, "socialhall handshake") && Seen(c, "httptasks handshake") &&
           c.Send("account " + account + " " + name) && c.Send(std::string("signin server ") + password) &&
           !c.WaitFor("signed in at the server", kWaitMs).empty();
  }
  // In either order: a line WaitFor passed over is not found again.
  static bool Seen(zvtest::Child& c, const std::string& text) {
    return c.Output().find(text) != std::string::npos || !c.WaitFor(text, kWaitMs).empty();
  }
  static bool Befriend(zvtest::Child& c, const std::string& account, int port) {
    return c.Send("contact " + account + " " + std::to_string(port) + " 4 1") &&
           !c.WaitFor("contact " + account, kWaitMs).empty();
  }
  // A chat each way opens both windows; bob's input view takes the focus.
  bool OpenWindows() {
    return m_alice.Send("chat 1:10002 hello") && !m_bob.WaitFor("socialhall slot 200013 1:10001", kWaitMs).empty() &&
           m_bob.Send("chat 1:10001 hi") && !m_alice.WaitFor("socialhall slot 200013 1:10002", kWaitMs).empty() &&
           m_bob.Send("desk socialhall click 200 520") && !m_bob.WaitFor("click 200,520 sent", kWaitMs).empty();
  }

  std::string m_root, m_why;
  bool m_ok = false;
  zvtest::Child m_service, m_alice, m_bob;
  int m_servicePort = 0, m_httpPort = 0, m_alicePort = 0, m_bobPort = 0;
};

Desktop& Hosts() {
  static Desktop d;
  return d;
}

void Percentiles(benchmark::State& state, std::vector<int64_t> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_ms"] = us[us.size() / 2] / 1000.0;
  state.counters["p90_ms"] = us[us.size() * 9 / 10] / 1000.0;
}

// Each row its own mark, so that a late line is never taken for the next.
int g_row = 0;

// Each row, sent by send, timed until it reaches alice.
template <typename Send>
void TimeRows(benchmark::State& state, Send send) {
  Desktop& d = Hosts();
  if (!d.ok()) return state.SkipWithError(d.why().c_str());
  std::vector<int64_t> us;
  for (auto _ : state) {
    const std::string mark = "[row-" + std::to_string(++g_row) + "]";
    const int64_t t0 = NowUs();
    if (!send(d, mark) || d.alice().WaitFor(mark, kWaitMs).empty())
      return state.SkipWithError("the row did not reach alice");
    us.push_back(NowUs() - t0);
    state.SetIterationTime((us.back()) / 1e6);
  }
  Percentiles(state, us);
}

void BM_RowTypedInBobsWindow(benchmark::State& state) {
  TimeRows(state, [](Desktop& d, const std::string& mark) {
    return d.bob().Send("desk socialhall type " + mark) && d.bob().Send("desk socialhall key Return");
  });
}
BENCHMARK(BM_RowTypedInBobsWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RowByChatCommand(benchmark::State& state) {
  TimeRows(state, [](Desktop& d, const std::string& mark) { return d.bob().Send("chat 1:10001 " + mark); });
}
BENCHMARK(BM_RowByChatCommand)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int g_download = 0;

void BM_DownloadThroughTheHost(benchmark::State& state) {
  Desktop& d = Hosts();
  if (!d.ok()) return state.SkipWithError(d.why().c_str());
  for (auto _ : state) {
    const std::string key = "big" + std::to_string(++g_download);
    const int64_t t0 = NowUs();
    if (!d.alice().Send("download " + key + " " + d.FileUrl() + " 10001/" + key + ".bin") ||
        d.alice().WaitFor("httptasks 200000 download " + key + " result 0 status 200 bytes " + std::to_string(kFileBytes),
                          kWaitMs)
            .empty())
      return state.SkipWithError("the download did not finish");
    state.SetIterationTime((NowUs() - t0) / 1e6);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_DownloadThroughTheHost)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The agent syncs each finished file to the disk, curl does not: the
// second figure adds that sync, to tell the disk from the road.
void DownloadByCurl(benchmark::State& state, bool synced) {
  Desktop& d = Hosts();
  if (!d.ok()) return state.SkipWithError(d.why().c_str());
  const std::string file = d.Folder() + "curl.bin";
  for (auto _ : state) {
    zvtest::Child curl;
    const int64_t t0 = NowUs();
    if (!curl.Start("/usr/bin/curl", {"-s", "-o", file, d.FileUrl()}) || curl.Finish(kWaitMs) != 0)
      return state.SkipWithError("curl failed");
    if (synced) {
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0 || ::fsync(fd) != 0) return state.SkipWithError("no sync");
      ::close(fd);
    }
    state.SetIterationTime((NowUs() - t0) / 1e6);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
void BM_DownloadByCurl(benchmark::State& state) { DownloadByCurl(state, false); }
void BM_DownloadByCurlSynced(benchmark::State& state) { DownloadByCurl(state, true); }
BENCHMARK(BM_DownloadByCurl)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadByCurlSynced)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_RowTypedInBobsWindow/iterations:20/manual_time",
                                  "BM_RowByChatCommand/iterations:20/manual_time"},
                                 {"BM_DownloadThroughTheHost/iterations:5/manual_time",
                                  "BM_DownloadByCurl/iterations:5/manual_time"},
                                 {"BM_DownloadThroughTheHost/iterations:5/manual_time",
                                  "BM_DownloadByCurlSynced/iterations:5/manual_time"}});
}
