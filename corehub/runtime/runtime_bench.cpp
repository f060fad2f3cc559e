// Block pools against malloc/free (and against malloc plus zero-filling,
// which is what a pool block comes with), and post plus dispatch against
// one std::deque per VCO. Prints the ratios at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/wirecodes.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "tests/support/benchratio.h"

namespace {

// The capacity of a PoolImpl's pool and the base of the fill percentages.
constexpr uint32_t kBlocks = 5000;
enum Pattern { kLifo, kFifo, kRandom };
// Indexed by Pattern, so the names must stay in the order of the enumerators.
const char* const kPatternNames[] = {"lifo", "fifo", "random"};

struct PoolImpl {
  explicit PoolImpl(uint32_t size) : pool(size) { pool.CreatePool(kBlocks); }
  void* Alloc() { return pool.Alloc(); }
  void Free(void* p) { pool.Free(p); }
  CVekorMem pool;
};

struct MallocImpl {
  explicit MallocImpl(uint32_t size) : size(size) {}
  void* Alloc() { return std::malloc(size); }
  void Free(void* p) { std::free(p); }
  uint32_t size;
};

// What a caller of malloc pays for a zero-filled block, as the pools give.
struct MallocZeroImpl : MallocImpl {
  using MallocImpl::MallocImpl;
  // Hides the base's Alloc instead of overriding it. AllocFree gets the implementation as a
  // template argument, so this one is called without a virtual call in the timed loop.
  void* Alloc() {
    void* p = std::malloc(size);
    if (p) std::memset(p, 0, size);
    return p;
  }
};

// Steady state at a fill level: every iteration frees one held block (the
// newest, the oldest, or a random one) and allocates one in its place.
template <typename Impl>
void AllocFree(benchmark::State& state, Pattern pattern, uint32_t fillPercent, uint32_t size) {
  Impl impl(size);
  // 10 percent gives 5000 * 10 / 100 = 500 blocks, 95 percent gives 4750. It must not come out as
  // 0: the modulo below and held - 1 depend on it.
  const size_t held = kBlocks * fillPercent / 100;
  std::vector<void*> blocks(held);
  for (void*& b : blocks) b = impl.Alloc();
  // The random slots are drawn ahead of the timed loop, and the fixed seed gives each
  // implementation the same sequence at the same fill. 4096 is a power of two, so masking k with
  // 4095 wraps the index back to 0.
  std::vector<uint32_t> picks(4096);
  uint32_t seed = 7;
  for (uint32_t& p : picks) p = (seed = seed * 1103515245u + 12345u) % held;
  size_t head = 0;
  size_t k = 0;
  for (auto _ : state) {
    // A new block goes into the slot of the one it replaces. kLifo keeps reusing the last slot,
    // which therefore holds the newest block; head walks round the slots, so for kFifo it points
    // at the block held longest.
    size_t i = pattern == kLifo ? held - 1 : pattern == kFifo ? head : picks[k++ & 4095];
    // Freeing first keeps the blocks in use between held - 1 and held, so the fill level does not
    // drift.
    impl.Free(blocks[i]);
    void* b = impl.Alloc();
    benchmark::DoNotOptimize(b);
    blocks[i] = b;
    if (++head == held) head = 0;
  }
  for (void* b : blocks) impl.Free(b);
  state.SetItemsProcessed(state.iterations());
}

// A contact-presence VCO that frees what it gets, as the comparison's VCOs
// do: the presence modules linked in would add their own work to the
// core's side.
class FreeingVco : public TVekorLinkPresenceSrv {
 public:
  using TVekorLinkPresenceSrv::TVekorLinkPresenceSrv;
  void VcoProc(TVekorMsgEntry* e) override { VekorFreeMem(e->m_ui16PackageType, e->m_pPayload); }
};
// The factory is handed srvCls before zvid, the constructor wants zvid before srvCls. Both are
// integers, so a mix-up would still compile.
TVekorVcoLogEntry* MakeFreeingVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
  return new FreeingVco(classNo, zvid, srvCls);
}

// The core with the contact-presence VCOs of n contacts.
void MakeCore(uint64_t contacts) {
  VekorCreatePools();
  VekorCreateServices();
  VekorActInitialLinkPrsnVcoClass();
  // The factories must be in place before the VCOs are added below, and are cleared afterwards so
  // that they do not stay set beyond this setup.
  for (uint16_t c : c_aui16LinkPrsnVcos) VekorSetVcoFactory(c, MakeFreeingVco);
  for (uint64_t z = 1; z <= contacts; ++z) VekorAddLinkPrsnVCOs(1, 1000 + z);
  for (uint16_t c : c_aui16LinkPrsnVcos) VekorSetVcoFactory(c, nullptr);
}

void PostDispatch(benchmark::State& state, uint64_t contacts) {
  MakeCore(contacts);
  for (auto _ : state) {
    for (uint64_t z = 1; z <= contacts; ++z)
      for (uint16_t c : c_aui16LinkPrsnVcos)
        VekorPostMessage2(9, c, 1, 1000 + z, zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco, VekorAllocMem(1), 8, 1);
    VekorMsgDispatch();
  }
  // The 7 stands for the entries of c_aui16LinkPrsnVcos and has to match them: 10 contacts count
  // as 70 messages an iteration. DequeBaseline and PrintRatios use the same factor.
  state.SetItemsProcessed(state.iterations() * contacts * 7);
  VekorFreeServices();
  VekorFreePools();
}

// The baseline: each VCO has its own std::deque, found by identity on post;
// the dispatch drains the deques in list order.
struct BaseMsg {
  uint32_t serviceNo;
  uint16_t packageType;
  uint8_t* payload;
};
struct BaseVco {
  virtual ~BaseVco() = default;
  virtual void Proc(const BaseMsg& m) { VekorFreeMem(m.packageType, m.payload); }
  std::deque<BaseMsg> queue;
};

void DequeBaseline(benchmark::State& state, uint64_t contacts) {
  // Payloads come from the pools here too, so the cost of a block is on both sides and the
  // difference lies in lookup, queueing and dispatch.
  VekorCreatePools();
  std::vector<BaseVco*> order;
  // Holds borrowed pointers: the VCOs are deleted through order at the end.
  std::unordered_map<VcoId, BaseVco*, VcoIdHash> index;
  for (uint64_t z = 1; z <= contacts; ++z)
    for (uint16_t c : c_aui16LinkPrsnVcos) {
      order.push_back(new BaseVco);
      index.emplace(VcoId(c, 1000 + z, 1), order.back());
    }
  for (auto _ : state) {
    for (uint64_t z = 1; z <= contacts; ++z)
      for (uint16_t c : c_aui16LinkPrsnVcos) {
        uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(1));
        auto it = index.find(VcoId(c, 1000 + z, 1));
        if (it != index.end()) it->second->queue.push_back({zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco, 1, block});
      }
    for (BaseVco* v : order)
      while (!v->queue.empty()) {
        // Copied out before pop_front, which destroys the element that front refers to.
        BaseMsg m = v->queue.front();
        v->queue.pop_front();
        v->Proc(m);
      }
  }
  state.SetItemsProcessed(state.iterations() * contacts * 7);
  for (BaseVco* v : order) delete v;
  VekorFreePools();
}

void IdleDispatch(benchmark::State& state, uint64_t contacts) {
  MakeCore(contacts);
  // The loop posts nothing, so it times the dispatch call by itself; the contact count shows
  // whether that grows with the VCOs present.
  for (auto _ : state) VekorMsgDispatch();
  VekorFreeServices();
  VekorFreePools();
}

// Prints the ratios of the core against its comparisons.
class RatioReporter : public zvbench::RatioReporter {
 public:
  void PrintRatios() const {
    const std::map<std::string, double>& times = Times();
    std::printf("\nRatios (time of the core / time of the comparison; below 1 is faster; %s)\n",
                zvbench::LoadText().c_str());
    for (const auto& [name, ns] : times) {
      if (name.rfind("pool/", 0) != 0) continue;
      // Dropping the 5 characters of "pool/" leaves the tail that main gives all three:
      // pool/lifo/fill:10%/block:64 is paired with malloc/lifo/fill:10%/block:64. A row without
      // both comparisons, as after a filtered run, is skipped.
      auto it = times.find("malloc/" + name.substr(5));
      auto zero = times.find("malloc+zero/" + name.substr(5));
      if (it != times.end() && zero != times.end())
        std::printf("  %-32s %6.1f ns vs malloc %6.1f ns: ratio %.3g; vs malloc+zero %6.1f ns: ratio %.3g\n",
                    name.c_str(), ns, it->second, ns / it->second, zero->second, ns / zero->second);
    }
    for (uint64_t n : {10, 100, 1000}) {
      auto a = times.find("post+dispatch/contacts:" + std::to_string(n));
      auto b = times.find("deque/contacts:" + std::to_string(n));
      if (a == times.end() || b == times.end()) continue;
      // The times are per iteration, which handles n * 7 messages: 7000 ns at 10 contacts is 100
      // ns a message. The ratio needs no division, as both sides handle the same number.
      double msgs = static_cast<double>(n * 7);
      std::printf("  post+dispatch, %4llu contacts  %6.1f ns/message vs %6.1f ns/message   ratio %.3g\n",
                  static_cast<unsigned long long>(n), a->second / msgs, b->second / msgs, a->second / b->second);
    }
    for (uint64_t n : {10, 100, 1000}) {
      auto a = times.find("idle-dispatch/contacts:" + std::to_string(n));
      if (a != times.end())
        std::printf("  idle dispatch call, %4llu contacts: %.1f ns\n", static_cast<unsigned long long>(n),
                    a->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (uint32_t size : {64u, 1364u})
    for (uint32_t fill : {10u, 95u})
      for (Pattern p : {kLifo, kFifo, kRandom}) {
        // Two sizes, two fills and three patterns make 12 tails, hence 36 benchmarks.
        std::string tail = std::string(kPatternNames[p]) + "/fill:" + std::to_string(fill) +
                           "%/block:" + std::to_string(size);
        benchmark::RegisterBenchmark(("pool/" + tail).c_str(), AllocFree<PoolImpl>, p, fill, size);
        benchmark::RegisterBenchmark(("malloc/" + tail).c_str(), AllocFree<MallocImpl>, p, fill, size);
        benchmark::RegisterBenchmark(("malloc+zero/" + tail).c_str(), AllocFree<MallocZeroImpl>, p, fill, size);
      }
  for (uint64_t n : {10, 100, 1000}) {
    std::string tail = "contacts:" + std::to_string(n);
    benchmark::RegisterBenchmark(("post+dispatch/" + tail).c_str(), PostDispatch, n);
    benchmark::RegisterBenchmark(("deque/" + tail).c_str(), DequeBaseline, n);
  }
  for (uint64_t n : {10, 100, 1000})
    benchmark::RegisterBenchmark(("idle-dispatch/contacts:" + std::to_string(n)).c_str(), IdleDispatch, n);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
