// clipbridge from its standard input to the clip posted to a receiver here,
// against nlohmann::json::parse of the same bytes: in this process over a
// pipe, and as the program the browser starts (its input a file). The
// program is also set against the same parse in a plain fresh process (this
// one started again with --parse), which pays, as the program must, for its
// start, its memory's first touch and its end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/window.h"
#include "tests/support/benchratio.h"
#include "webclip/clipbridge/bridge.h"

// Times a page clip's way from length-prefixed JSON to a receiver's queue. Message builds the
// bytes once for a size, and the four benchmarks share them: two carry them through clipbridge,
// two only parse them as the yardstick. The carrying ones own a receiver on their own thread and
// pump its messages with TakeClip after each post, as an iteration counts only if the clip
// arrived. main sets ZV_KOBJ_NS before the benchmarks run, and spawned children inherit it through
// environ.
extern char** environ;

namespace {

// A page clip as the browser writes it: HTML with Chinese text, quotes and
// line feeds escaped, the rest as it stands.
const std::string& Message(size_t bytes) {
  static std::string cached[2];
  // One slot for sizes up to 4 MiB and one above, so 1700000 and 10000000 never share. The size is
  // not part of the key: a second size on the same side of 4 MiB would get the first one's bytes.
  std::string& m = cached[bytes > (4 << 20) ? 1 : 0];
  if (m.size() > 4) return m;
  std::string html = "<head><title>\xe6\x96\xb0\xe9\x97\xbb</title></head><body>\n";
  // Stops within 200 bytes of the asked size, counted before escaping. The JSON comes out longer:
  // the four quotes and two line feeds of a row gain a backslash each, six bytes a row.
  for (int i = 0; html.size() + 200 < bytes; ++i)
    html += "<div class=\"c" + std::to_string(i % 7) + "\"><p>\xe6\xae\xb5\xe8\x90\xbd " + std::to_string(i) +
            " some running text of a page, &amp; more of it.</p>\n<a href=\"/x?i=" + std::to_string(i) +
            "\">\xe9\x93\xbe\xe6\x8e\xa5</a></div>\n";
  html += "</body>";
  const std::string body =
      nlohmann::json({{"kind", 1}, {"url", "http://bench.example/page"}, {"title", "\xe6\x96\xb0\xe9\x97\xbb"}, {"html", html}})
          .dump();
  // The prefix is in the machine's byte order, as ReadMessage takes it; the plain parses skip it
  // with begin() + 4.
  const uint32_t n = static_cast<uint32_t>(body.size());
  m = std::string(reinterpret_cast<const char*>(&n), 4) + body;
  return m;
}

struct Taker : shareagent::CShareAgentListener {
  int clips = 0;
  int32_t OnMessage(shareagent::ShareAgentMsg&, uint32_t, shareagent::ShareAgentMsg*) override {
    ++clips;
    return 0;
  }
};

// Takes the clip out of the queue, so that the next one has the room.
bool TakeClip(Taker& taker) {
  // The count runs on over all iterations, so arrival shows as a rise above the value at entry,
  // not as a count above zero.
  const int before = taker.clips;
  plat::WindowMessage m;
  while (taker.clips == before && plat::GetMessage(m, 5000)) plat::DispatchMessage(m);
  return taker.clips > before;
}

void BM_ClipBridgeInProcess(benchmark::State& state) {
  const std::string& message = Message(static_cast<size_t>(state.range(0)));
  Taker taker;
  shareagent::CShareAgent receiver(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &taker);
  if (receiver.RegisterResult() != 0) return state.SkipWithError("no receiver");
  const char* argv[] = {"clipbridge", clipbridge::kExtensionOrigin, nullptr};
  for (auto _ : state) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return state.SkipWithError("no pipe");
    // The message is far larger than a pipe's buffer, so it has to be written while Run reads on
    // this thread; writing it first would block for good.
    std::thread writer([&] {
      for (size_t at = 0; at < message.size();) {
        const ssize_t n = ::write(in[1], message.data() + at, message.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::close(in[1]);
    });
    // Run's mallopt settings hold for the whole process and stay in force for whatever it runs
    // next.
    clipbridge::Run(2, argv, in[0], out[1]);
    writer.join();
    char answer[64] = {};
    // Run has written both parts of its answer by now, so one read gets them: 4 bytes of length
    // and the 11 of {"ok":true}, 15 in all. The zeroed array, with one byte held back, ends the
    // text.
    const ssize_t got = ::read(out[0], answer, sizeof answer - 1);
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    // Taking the clip out is the receiver's work and is left out of the time.
    state.PauseTiming();
    const bool taken = TakeClip(taker);
    state.ResumeTiming();
    if (got <= 4 || std::string(answer + 4) != R"({"ok":true})" || !taken) return state.SkipWithError("not posted");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

void BM_ClipBridgeProgram(benchmark::State& state) {
  const std::string& message = Message(static_cast<size_t>(state.range(0)));
  const std::string file = zvbench::NewFolder("message") + "message.bin";
  // The temporary stream is closed at the end of this statement, so the whole message is in the
  // file before a child opens it.
  std::ofstream(file, std::ios::binary) << message;
  Taker taker;
  shareagent::CShareAgent receiver(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &taker);
  if (receiver.RegisterResult() != 0) return state.SkipWithError("no receiver");
  std::string program = zvbench::BuiltBinDir() + "clipbridge", origin = clipbridge::kExtensionOrigin;
  char* argv[] = {program.data(), origin.data(), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened anew for each child, so each one reads from the first byte.
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || status != 0) return state.SkipWithError("clipbridge failed");
    state.PauseTiming();
    // Status 0 says only that clipbridge answered, even with an error, and the answer went to
    // /dev/null. The clip's arrival is the proof that it was posted.
    const bool taken = TakeClip(taker);
    state.ResumeTiming();
    if (!taken) return state.SkipWithError("not posted");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

// A fresh process: reads the message from its standard input (a file) in
// one call and parses it.
int ParseStandardInput() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || st.st_size < 4) return 1;
  std::string message(static_cast<size_t>(st.st_size), '\0');
  if (::read(STDIN_FILENO, message.data(), message.size()) != st.st_size) return 1;
  // Bad JSON throws here and nothing catches it, so the process ends abnormally and the parent
  // sees a status other than 0.
  const nlohmann::json doc = nlohmann::json::parse(message.begin() + 4, message.end());
  return doc.is_object() ? 0 : 1;
}

void BM_JsonParseProgram(benchmark::State& state) {
  const std::string& message = Message(static_cast<size_t>(state.range(0)));
  const std::string file = zvbench::NewFolder("parsed") + "message.bin";
  std::ofstream(file, std::ios::binary) << message;
  // The link is resolved in the child before its exec, while that still runs this same binary.
  std::string program = "/proc/self/exe", flag = "--parse";
  char* argv[] = {program.data(), flag.data(), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || status != 0) return state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

void BM_JsonParse(benchmark::State& state) {
  const std::string& message = Message(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop, so freeing the document is timed too, as it is in the fresh
    // process.
    nlohmann::json doc = nlohmann::json::parse(message.begin() + 4, message.end());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

constexpr int64_t kSmall = 1700000, kLarge = 10000000;
// Real time counts the waits for children and the other threads' work, which this thread's CPU
// time would miss. It also adds the /real_time ending to the names that main pairs up.
BENCHMARK(BM_ClipBridgeInProcess)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipBridgeProgram)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsonParse)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsonParseProgram)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Comes before any benchmark setup, so that the child pays for little beyond its start, the read
  // and the parse.
  if (argc == 2 && std::string(argv[1]) == "--parse") return ParseStandardInput();
  ::setenv("ZV_KOBJ_NS", ("bench" + std::to_string(::getpid())).c_str(), 1);
  // The names are spelled out from kSmall and kLarge: a changed size has to be changed here as
  // well.
  return zvbench::RunWithRatios(
      argc, argv,
      {{"BM_ClipBridgeInProcess/1700000/real_time", "BM_JsonParse/1700000/real_time"},
       {"BM_ClipBridgeInProcess/10000000/real_time", "BM_JsonParse/10000000/real_time"},
       {"BM_ClipBridgeProgram/1700000/real_time", "BM_JsonParse/1700000/real_time"},
       {"BM_ClipBridgeProgram/10000000/real_time", "BM_JsonParse/10000000/real_time"},
       {"BM_ClipBridgeProgram/1700000/real_time", "BM_JsonParseProgram/1700000/real_time"},
       {"BM_ClipBridgeProgram/10000000/real_time", "BM_JsonParseProgram/10000000/real_time"}});
}
