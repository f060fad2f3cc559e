// Web clips: a page clip posted by clipsender and received here through the
// share agent, against the same bytes over a Unix stream socket between the
// same two processes; the time from a sender's post to the callback here;
// the page digest against its regex passes alone, and
// the time until the passes give up on a pathological page.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/kernel/process.h"
#include "platform/window.h"
#include "tests/support/benchratio.h"
#include "webclip/clipdock/digest.h"
#include "webclip/clipdock/dock.h"
#include "webclip/clipdock/markup.h"
#include "webclip/shareagent/shareagent.h"

namespace {

constexpr int kClipsPerRun = 2;  // two 5 MB clips queued at once fit the heap

// HTML of about the given size: paragraphs of text among tags, with a
// script and a style block now and then (or none, for an unclosed one).
std::string Page(size_t bytes, bool scripts = true) {
  // The loop adds whole paragraphs until the size is reached, so a page ends a little over what
  // was asked. Step 0 already carries a script and a style block, as does each fiftieth step after
  // it.
  std::string page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
  for (int i = 0; page.size() < bytes; ++i) {
    page += "<div class=\"c" + std::to_string(i % 7) + "\"><p>\xe6\xae\xb5\xe8\x90\xbd " + std::to_string(i) +
            " some running text of a page, long enough to count as a block of text &amp; more of it,"
            " again.</p>\n<p>a second line</p>\n";
    if (scripts && i % 50 == 0) page += "<script>var x = " + std::to_string(i) + ";</script><style>p{}</style>\n";
    page += "<!-- note --></div>\n";
  }
  return page;
}

std::string PageFile(size_t bytes) {
  // The process ID and the size in the name keep parallel runs from sharing a file. The stream is
  // a temporary, closed as its statement ends, so the page is wholly written before a sender is
  // given the path.
  std::string path = "/tmp/clipdock-bench-" + std::to_string(::getpid()) + "-" + std::to_string(bytes) + ".html";
  std::ofstream(path, std::ios::binary) << Page(bytes);
  return path;
}

std::string Sender() { return zvbench::BuiltBinDir() + "clipsender"; }

struct Counter : shareagent::CShareAgentListener {
  int clips = 0;
  size_t units = 0;
  int32_t OnMessage(shareagent::ShareAgentMsg& m, uint32_t, shareagent::ShareAgentMsg*) override {
    // Reading the texts makes their decoding part of what is measured, as the socket side does
    // with the same ReadText.
    std::u16string text;
    while (m.ReadText(text)) units += text.size();
    ++clips;
    return 0;
  }
};

void BM_ShareAgentPageClip(benchmark::State& state) {
  ::setenv("ZV_KOBJ_NS", ("bench" + std::to_string(::getpid())).c_str(), 1);
  const std::string file = PageFile(static_cast<size_t>(state.range(0)));
  Counter counter;
  shareagent::CShareAgent receiver(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &counter);
  if (receiver.RegisterResult() != 0) {
    state.SkipWithError("no receiver");
    return;
  }
  for (auto _ : state) {
    counter.clips = 0;
    // Each pass starts a new sender, so the time includes a process start. The socket benchmark
    // does the same, which leaves the transport as the main difference.
    plat::Process p = plat::StartProgram(Sender(), {"page", "http://bench/", "bench", file, std::to_string(kClipsPerRun)});
    // Ends at the last clip, or when five seconds pass without a message, so a lost clip cannot
    // hang the run.
    while (counter.clips < kClipsPerRun) {
      plat::WindowMessage m;
      if (plat::GetMessage(m, 5000)) plat::DispatchMessage(m);
      else break;
    }
    p.Wait(5000);
  }
  // The page is nearly all ASCII, so a byte of it travels as a two-byte unit; hence the factor 2.
  state.SetBytesProcessed(state.iterations() * kClipsPerRun * state.range(0) * 2);
  ::unlink(file.c_str());
}

long long MonotonicNs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  // The monotonic clock is common to the processes of a machine, so a stamp from here can be set
  // against one the sender took.
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Stamper : Counter {
  long long lastAt = 0;
  int32_t OnMessage(shareagent::ShareAgentMsg& m, uint32_t sender, shareagent::ShareAgentMsg* reply) override {
    Counter::OnMessage(m, sender, reply);
    // Taken after the texts are read and overwritten by each clip, so it ends as the time the last
    // one was fully handled.
    lastAt = MonotonicNs();
    return 0;
  }
};

// One sender that lives through the run posts, at each line it is given,
// kClipsPerRun clips back to back: the time from its first post to the
// callback of the last, with no process start in it.
void BM_ShareAgentPostToCallback(benchmark::State& state) {
  ::setenv("ZV_KOBJ_NS", ("bench" + std::to_string(::getpid())).c_str(), 1);
  const std::string file = PageFile(static_cast<size_t>(state.range(0)));
  Stamper stamper;
  shareagent::CShareAgent receiver(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &stamper);
  int in[2], out[2];
  if (receiver.RegisterResult() != 0 || ::pipe(in) != 0 || ::pipe(out) != 0) {
    state.SkipWithError("no receiver");
    return;
  }
  const std::string program = Sender();
  const std::string count = std::to_string(kClipsPerRun);
  const char* argv[] = {program.c_str(), "pagelines", "http://bench/", "bench", file.c_str(), count.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Closes the child's spare copies of the pipe ends once they are on 0 and 1. A copy of in[1]
  // left open in the sender would keep its own input from ever reaching the end.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent's copies of the child's ends are closed by now, so if the sender dies fgets returns
  // null instead of waiting.
  FILE* from = ::fdopen(out[0], "r");
  if (spawned != 0 || from == nullptr) {
    state.SkipWithError("no sender");
    return;
  }
  char line[64];
  for (auto _ : state) {
    stamper.clips = 0;
    if (::write(in[1], "go\n", 3) != 3) break;
    while (stamper.clips < kClipsPerRun) {
      plat::WindowMessage m;
      if (plat::GetMessage(m, 5000)) plat::DispatchMessage(m);
      else break;
    }
    long long at = 0;
    if (stamper.clips < kClipsPerRun || std::fgets(line, sizeof(line), from) == nullptr ||
        std::sscanf(line, "posted at %lld", &at) != 1) {
      state.SkipWithError("the clips did not come");
      break;
    }
    // The nanoseconds between the two processes' stamps, given in seconds: 2,500,000 becomes
    // 0.0025. Reading the sender's line falls outside the interval.
    state.SetIterationTime(static_cast<double>(stamper.lastAt - at) / 1e9);
  }
  ::close(in[1]);
  std::fclose(from);
  ::waitpid(pid, nullptr, 0);
  ::unlink(file.c_str());
}

// A stream read may return less than asked, so this goes on until n bytes are in. End of stream or
// an error before that gives false.
bool ReadAll(int fd, char* to, size_t n) {
  for (size_t at = 0; at < n;) {
    ssize_t r = ::read(fd, to + at, n - at);
    if (r <= 0) return false;
    at += static_cast<size_t>(r);
  }
  return true;
}

void BM_UnixSocketPageClip(benchmark::State& state) {
  const std::string file = PageFile(static_cast<size_t>(state.range(0)));
  const std::string path = "/tmp/clipdock-bench-" + std::to_string(::getpid()) + ".sock";
  ::unlink(path.c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path.c_str());
  // Listening before the sender starts lets its connection queue until accept, so it is not
  // refused for coming early.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listener, 4) != 0) {
    state.SkipWithError("no socket");
    return;
  }
  for (auto _ : state) {
    plat::Process p = plat::StartProgram(Sender(), {"socket", path, file, std::to_string(kClipsPerRun)});
    int fd = ::accept(listener, nullptr, nullptr);
    for (int i = 0; i < kClipsPerRun && fd >= 0; ++i) {
      // Each clip comes as four bytes of length and then that many of payload, put into a
      // ShareAgentMsg so that the same ReadText can take it apart.
      uint32_t length = 0;
      if (!ReadAll(fd, reinterpret_cast<char*>(&length), 4)) break;
      shareagent::ShareAgentMsg m;
      m.payload.resize(length);
      if (!ReadAll(fd, m.payload.data(), length)) break;
      std::u16string text;
      size_t units = 0;
      while (m.ReadText(text)) units += text.size();
      benchmark::DoNotOptimize(units);
    }
    if (fd >= 0) ::close(fd);
    p.Wait(5000);
  }
  state.SetBytesProcessed(state.iterations() * kClipsPerRun * state.range(0) * 2);
  ::close(listener);
  ::unlink(path.c_str());
  ::unlink(file.c_str());
}

const std::string& Megabyte() {
  // Built at the first call and then kept, so both digest benchmarks work on the same page.
  static const std::string page = Page(1 << 20);
  return page;
}

void BM_MakePageDigest1MB(benchmark::State& state) {
  clipdock::CompileDigestPatterns();
  size_t bytes = 0;
  for (auto _ : state) bytes = clipdock::MakePageDigest(Megabyte()).size();
  state.counters["digest_bytes"] = static_cast<double>(bytes);
}

void BM_RegexPassesAlone1MB(benchmark::State& state) {
  clipdock::CompileDigestPatterns();
  for (auto _ : state) {
    // RemoveMarkup changes its argument, so each pass needs a fresh copy. MakePageDigest makes one
    // too, so the two benchmarks differ by the squeezing and the search for blocks.
    std::string text = Megabyte();
    benchmark::DoNotOptimize(clipdock::RemoveMarkup(text));
  }
}

// An unclosed script element near the start of a 1 MB page.
void BM_PathologicalPageUntilTheCaughtThrow(benchmark::State& state) {
  // The rest has no scripts, so nothing closes the element. The page stays well under
  // kDefaultDigestMaxBytes, so an empty digest comes from the passes and not from the size limit.
  const std::string page = "<script>" + Page(1 << 20, false);
  for (auto _ : state) {
    std::string digest = clipdock::MakePageDigest(page);
    if (!digest.empty()) state.SkipWithError("the passes did not give up");
  }
}

// Measured in real time, because the sender's work and the wait for it are not in this process's
// CPU time.
BENCHMARK(BM_ShareAgentPageClip)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnixSocketPageClip)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShareAgentPostToCallback)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_MakePageDigest1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexPassesAlone1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathologicalPageUntilTheCaughtThrow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered ones: 100 << 10 is 102400, and UseRealTime adds
  // /real_time. The digest pair does not use it and has no such ending.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ShareAgentPageClip/102400/real_time", "BM_UnixSocketPageClip/102400/real_time"},
                                 {"BM_ShareAgentPageClip/1048576/real_time", "BM_UnixSocketPageClip/1048576/real_time"},
                                 {"BM_ShareAgentPageClip/5242880/real_time", "BM_UnixSocketPageClip/5242880/real_time"},
                                 {"BM_MakePageDigest1MB", "BM_RegexPassesAlone1MB"}});
}
