// The watchdog's kill of three processes as it is done: each pinned by id
// and start time, killed through its descriptor and reaped, against kill(2)
// and waitpid of the same three ids. The starts are not timed. Prints the
// ratio.
#include <signal.h>
#include <sys/wait.h>

#include <vector>

#include "platform/kernel/kobj.h"
#include "platform/kernel/process.h"
#include "tests/support/benchratio.h"

namespace {

std::vector<plat::Process> StartThree(benchmark::State& state) {
  state.PauseTiming();
  std::vector<plat::Process> started;
  for (int i = 0; i < 3; ++i) started.push_back(plat::StartProgram("/bin/sleep", {"60"}));
  state.ResumeTiming();
  return started;
}

void BM_KillPinned(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<plat::Process> started = StartThree(state);
    for (plat::Process& s : started) {
      plat::Process pinned = plat::PinProcess(s.Pid(), plat::ProcessStartTime(s.Pid()));
      pinned.Signal(SIGKILL);
    }
    for (plat::Process& s : started) s.Wait(plat::kWaitForever);
  }
}
BENCHMARK(BM_KillPinned)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_KillByPid(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<plat::Process> started = StartThree(state);
    for (plat::Process& s : started) ::kill(s.Pid(), SIGKILL);
    for (plat::Process& s : started) ::waitpid(s.Pid(), nullptr, 0);
  }
}
BENCHMARK(BM_KillByPid)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_KillPinned/iterations:300", "BM_KillByPid/iterations:300"}});
}
