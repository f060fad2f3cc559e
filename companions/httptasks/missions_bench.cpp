// One drain of the ring from the host (500 request slots with 50 distinct
// keys: 50 queued, 450 duplicates) against the 500 ring reads alone, each
// read copying a slot out and zeroing it as the link's ring does. Prints
// the ratio.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "companions/httptasks/missions.h"
#include "tests/support/benchratio.h"

namespace {

using namespace httptasks;

class MemoryRing : public HostRing {
 public:
  MemoryRing() : m_slots(size_t(kHttpLinkSlots) * kHttpLinkSlotBytes) {}
  void Fill() {
    for (uint32_t i = 0; i < kHttpLinkSlots; ++i) {
      uint8_t* slot = &m_slots[size_t(i) * kHttpLinkSlotBytes];
      std::memset(slot, 0, kHttpLinkSlotBytes);
      int32_t code = HTTPMSG_REQUEST_TASK;
      std::memcpy(slot, &code, 4);
      TMorvexTask task{};
      std::snprintf(task.strTaskKey, sizeof(task.strTaskKey), "request-key-%u", i % 50);
      task.ui32ServiceNo = 300100;
      std::memcpy(slot + 4, &task, sizeof(task));
    }
    m_read = 0;
    m_count = kHttpLinkSlots;
  }
  bool ReadPlatformMsg(uint8_t* out) override {
    if (m_count == 0) return false;
    uint8_t* slot = &m_slots[size_t(m_read) * kHttpLinkSlotBytes];
    std::memcpy(out, slot, kHttpLinkSlotBytes);
    std::memset(slot, 0, kHttpLinkSlotBytes);
    m_read = (m_read + 1) % kHttpLinkSlots;
    --m_count;
    return true;
  }
  bool WritePlatformMsg(const uint8_t*) override { return false; }
  bool HostKnown() override { return true; }
  void PostToHost(uint32_t) override {}

 private:
  std::vector<uint8_t> m_slots;
  uint32_t m_read = 0, m_count = 0;
};

MemoryRing& Ring() {
  static MemoryRing* ring = [] {
    auto* r = new MemoryRing;
    SetHostRing(r);
    ResetMissionGlobals();
    CreateMissionWorkers();
    AskMissionWorkersToEnd();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the workers leave at their next round
    return r;
  }();
  return *ring;
}

void BM_Drain500(benchmark::State& state) {
  MemoryRing& ring = Ring();
  for (auto _ : state) {
    state.PauseTiming();
    ring.Fill();
    ClearRequestTasks();
    state.ResumeTiming();
    DrainHostRing();
  }
  if (RequestTaskCount() != 50) state.SkipWithError("not 50 queued");
}
BENCHMARK(BM_Drain500)->Unit(benchmark::kMicrosecond);

void BM_Read500(benchmark::State& state) {
  MemoryRing& ring = Ring();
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
