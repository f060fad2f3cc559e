// Cost of posting a window message and dispatching it on the loop, against
// a plain locked deque carrying the same four values.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "platform/window.h"
#include "tests/support/benchratio.h"

namespace {

void BM_PostAndDispatch(benchmark::State& state) {
  int64_t sum = 0;
  // The handler adds up lParam, so a batch of 100 adds 0 + 1 + ... + 99 = 4950, as the baseline
  // does.
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage& m) { sum += m.lParam; });
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) plat::PostMessage(w, 2290, 1, i);
    // Draining inside the timed loop counts the dispatch and keeps one batch from piling onto the
    // next.
    plat::ProcessMessages();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * batch);
  plat::DestroyWindow(w);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(100);

void BM_LockedDequeBaseline(benchmark::State& state) {
  std::mutex mu;
  std::deque<plat::WindowMessage> q;
  int64_t sum = 0;
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      std::lock_guard<std::mutex> g(mu);
      q.push_back(plat::WindowMessage{1, 2290, 1, i});
    }
    for (;;) {
      plat::WindowMessage m;
      {
        // The lock is taken once per message and once more to find the deque empty: a batch of 1
        // costs three acquisitions, one to push and two here.
        std::lock_guard<std::mutex> g(mu);
        if (q.empty()) break;
        m = q.front();
        q.pop_front();
      }
      sum += m.lParam;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LockedDequeBaseline)->Arg(1)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
  // Each pair has equal batch sizes. The suffix is the Arg value, so these strings must change
  // with the registrations above.
  return zvbench::RunWithRatios(argc, argv, {{"BM_PostAndDispatch/1", "BM_LockedDequeBaseline/1"},
                                             {"BM_PostAndDispatch/100", "BM_LockedDequeBaseline/100"}});
}
