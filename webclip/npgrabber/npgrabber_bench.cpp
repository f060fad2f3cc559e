// A page clip through the built plug-in, as a script calls PickHTML with
// the page's UTF-8 text, against posting the same clip already built in
// UTF-16 (lookup and post, as the plug-in does after converting). The
// receiver sits in this process and is drained outside the timed part.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "tests/support/benchratio.h"
#include "webclip/npgrabber/fakebrowser.h"
#include "webclip/shareagent/clipsend.h"

namespace {

constexpr size_t kPageBytes = 1 << 20;

// A page of markup with a Chinese word in each paragraph (kind 0), or one
// of mostly Chinese running text (kind 1).
std::string Page(int kind) {
  // Paragraphs are added until the page reaches kPageBytes, so it ends up to one paragraph over
  // it. That is why the benchmarks report page.size() and not the constant.
  std::string page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
  for (int i = 0; page.size() < kPageBytes; ++i) {
    if (kind == 0) {
      page += "<div class=\"c" + std::to_string(i % 7) + "\"><p>\xe6\xae\xb5\xe8\x90\xbd " + std::to_string(i) +
              " some running text of a page, long enough to count as a block of text &amp; more of it.</p>\n";
    } else {
      page += "<p>";
      // Five characters of 3 bytes each, 40 times: 600 bytes a paragraph that shrink to 400 as
      // UTF-16, where plain markup doubles.
      for (int k = 0; k < 40; ++k) page += "\xe4\xb8\xad\xe6\x96\x87\xe6\xae\xb5\xe8\x90\xbd\xef\xbc\x8c";
      page += "</p>\n";
    }
  }
  return page;
}

struct Drain : shareagent::CShareAgentListener {
  int clips = 0;
  int32_t OnMessage(shareagent::ShareAgentMsg&, uint32_t, shareagent::ShareAgentMsg*) override {
    ++clips;
    return 0;
  }
};

// Stops at the first step that fails and leaves object null, which BM_PickHTML tests for. The
// receiver is registered before the plug-in runs, so that clips have somewhere to go.
struct Setup {
  Setup() {
    receiver = std::make_unique<shareagent::CShareAgent>(shareagent::kClipAgentName, shareagent::kClipReceiverName,
                                                         &drain);
    browser = std::make_unique<npgrabber::FakeBrowser>(zvbench::BuiltBinDir() + "libnpgrabber.so");
    if (receiver->RegisterResult() != 0 || !browser->Start()) return;
    instance = browser->NewInstance("application/x-mvsnipvane-plugin-chrome");
    if (instance != nullptr) object = browser->Scriptable(instance);
  }
  // Declared before receiver, which holds its address, so it is destroyed after it.
  Drain drain;
  std::unique_ptr<shareagent::CShareAgent> receiver;
  std::unique_ptr<npgrabber::FakeBrowser> browser;
  NPP instance = nullptr;
  NPObject* object = nullptr;
};

Setup& Shared() {
  // Statics are initialised in order, so the variable is set before Setup registers anything. The
  // process id gives each run its own value.
  static bool named = ::setenv("ZV_KOBJ_NS", ("bench" + std::to_string(::getpid())).c_str(), 1) == 0;
  static Setup s;
  (void)named;
  return s;
}

// Delivers the clip with the clock stopped, so that messages do not pile up from one round to the
// next. Exactly one must arrive per round, or the round did not measure a real clip.
void TakeClip(benchmark::State& state, Setup& s) {
  state.PauseTiming();
  const int before = s.drain.clips;
  plat::ProcessMessages();
  if (s.drain.clips != before + 1) state.SkipWithError("the clip did not arrive");
  state.ResumeTiming();
}

void BM_PickHTML(benchmark::State& state) {
  Setup& s = Shared();
  if (s.object == nullptr) {
    state.SkipWithError("no plug-in object");
    return;
  }
  // The variants below point into page, url and title, so these must live until the loop ends.
  const std::string page = Page(static_cast<int>(state.range(0)));
  const std::string url = "http://bench.example/page", title = "\xe6\xa0\x87\xe9\xa2\x98";
  const std::vector<NPVariant> args = {npgrabber::FakeBrowser::Text(url), npgrabber::FakeBrowser::Text(title),
                                       npgrabber::FakeBrowser::Text(page)};
  for (auto _ : state) {
    npgrabber::FakeBrowser::Invoke(s.object, "PickHTML", args);
    TakeClip(state, s);
  }
  // Counted in UTF-8 input bytes in all three benchmarks, so their rates can be compared although
  // the posted size differs.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_PostMsgUtf16(benchmark::State& state) {
  Setup& s = Shared();
  const std::string page = Page(static_cast<int>(state.range(0)));
  shareagent::ShareAgentMsg clip;
  clip.kind = 1;
  const std::string url = "http://bench.example/page", title = "\xe6\xa0\x87\xe9\xa2\x98";
  // Same texts in the same order as PickHTML's arguments, converted once before the timed loop.
  for (const std::string* t : {&url, &title, &page}) shareagent::AddUtf8Text(clip, t->data(), t->size());
  shareagent::CShareAgent sender(shareagent::kClipAgentName, nullptr, nullptr);
  for (auto _ : state) {
    const uint32_t node = sender.FindAgent(shareagent::kClipReceiverName);
    benchmark::DoNotOptimize(sender.PostMsg(node, clip));
    TakeClip(state, s);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// The conversion alone, into a buffer of the room a clip asks for.
void BM_WidenUtf8(benchmark::State& state) {
  const std::string page = Page(static_cast<int>(state.range(0)));
  // Two bytes for each UTF-8 byte is the most that can be needed: 1 byte becomes 2, 3 become 2,
  // and 4 become a surrogate pair of 4.
  std::vector<uint8_t> out(2 * page.size());
  for (auto _ : state) benchmark::DoNotOptimize(shareagent::WidenUtf8(page.data(), page.size(), out.data()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// The argument is the page kind and becomes part of the name, as in BM_WidenUtf8/1, which main
// uses to pair the results.
BENCHMARK(BM_WidenUtf8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickHTML)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostMsgUtf16)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = zvbench::RunWithRatios(
      argc, argv,
      {{"BM_PickHTML/0", "BM_PostMsgUtf16/0"},
       {"BM_PickHTML/1", "BM_PostMsgUtf16/1"},
       // What the conversion alone costs beside the anchor, which has none.
       {"BM_WidenUtf8/1", "BM_PostMsgUtf16/1"}});
  // The teardown is written out because the static Setup would otherwise be destroyed only after
  // main, when the folder is already removed. The object and the instance go first, since both
  // need code from the library that resetting the browser unloads.
  Setup& s = Shared();
  if (s.object != nullptr) npgrabber::FakeBrowser::ReleaseObject(s.object);
  if (s.instance != nullptr) s.browser->Destroy(s.instance);
  s.browser.reset();
  s.receiver.reset();
  plat::RemoveKobjFolder();
  return result;
}
