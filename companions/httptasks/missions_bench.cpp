// One drain of the ring from the host into the intake (500 request slots
// with 50 distinct keys: 50 queued, 450 duplicates) against the 500
// ReadPlatformMsg calls alone, on the link's queue laid out in memory.
// Prints the ratio.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/platformlink.h"
#include "companions/httptasks/missions.h"
#include "tests/support/benchratio.h"

namespace {

using namespace httptasks;

// The link's queue in memory, the host's side outside both rings as its
// set-up leaves it; the program reads as it does on the mapping.
class LinkRing : public HostRing {
 public:
  LinkRing() : m_queue(zv::kHttpTasksLink.QueueSize()) {
    zv::ResetPlatformRings(m_queue.data(), zv::kHttpTasksLink);
    zv::ReadRingOf(m_queue.data(), zv::kHttpTasksLink, zv::LinkSide::Host)->i32ReaderFlag = 1;
    zv::WriteRingOf(m_queue.data(), zv::kHttpTasksLink, zv::LinkSide::Host)->i32WriterFlag = 1;
  }
  // 500 request slots from the host, 50 distinct keys.
  void Fill() {
    std::vector<uint8_t> slot(kHttpLinkSlotBytes, 0);
    int32_t code = HTTPMSG_REQUEST_TASK;
    std::memcpy(slot.data(), &code, 4);
    for (uint32_t i = 0; i < kHttpLinkSlots; ++i) {
      TMorvexTask task{};
      std::snprintf(task.strTaskKey, sizeof(task.strTaskKey), "request-key-%u", i % 50);
      task.ui32ServiceNo = 300100;
      std::memcpy(slot.data() + 4, &task, sizeof(task));
      zv::WritePlatformMsg(m_queue.data(), zv::kHttpTasksLink, zv::LinkSide::Host, slot.data());
    }
  }
  bool ReadPlatformMsg(uint8_t* out) {
    return zv::ReadPlatformMsg(m_queue.data(), zv::kHttpTasksLink, zv::LinkSide::Program, out);
  }
  bool WritePlatformMsg(const uint8_t*) override { return false; }
  void PostToHost(uint32_t) override {}

 private:
  std::vector<uint8_t> m_queue;
};

LinkRing& Ring() {
  static LinkRing* ring = [] {
    auto* r = new LinkRing;
    SetHostRing(r);
    ResetMissionGlobals();
    CreateMissionWorkers();
    AskMissionWorkersToEnd();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the workers leave at their next round
    return r;
  }();
  return *ring;
}

// Each slot read handed to the intake, as the link's drain does.
void BM_Drain500(benchmark::State& state) {
  LinkRing& ring = Ring();
  static uint8_t slot[kHttpLinkSlotBytes];
  for (auto _ : state) {
    state.PauseTiming();
    ring.Fill();
    ClearRequestTasks();
    state.ResumeTiming();
    while (ring.ReadPlatformMsg(slot)) TakeHostSlot(slot);
  }
  if (RequestTaskCount() != 50) state.SkipWithError("not 50 queued");
}
BENCHMARK(BM_Drain500)->Unit(benchmark::kMicrosecond);

void BM_Read500(benchmark::State& state) {
  LinkRing& ring = Ring();
  static uint8_t slot[kHttpLinkSlotBytes];
  for (auto _ : state) {
    state.PauseTiming();
    ring.Fill();
    state.ResumeTiming();
    while (ring.ReadPlatformMsg(slot)) benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_Read500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return zvbench::RunWithRatios(argc, argv, {{"BM_Drain500", "BM_Read500"}}); }
