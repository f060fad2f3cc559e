// The platform link between two processes (the second is this program's
// own child): bursts of 500 slots of 5504 bytes through the ring with its
// flag protocol against the same ring guarded by a process-shared pthread
// mutex over the same mapping; and a post round trip between processes
// against a bare datagram ping-pong.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platformlink.h"
#include "platform/kernel/kobj.h"
#include "platform/kernel/process.h"
#include "platform/window.h"
#include "tests/support/benchratio.h"

namespace {

// These values give 500 slots of 5504 bytes, so the queue takes 8 + 2 x (24 + 500 x 5504) =
// 5504056 bytes.
const zv::PlatformLinkValues& V() { return zv::kHttpTasksLink; }
// A burst must not exceed the ring's 500 slots: the reader starts only when a whole burst is in,
// so a 501st write would be retried for ever.
constexpr uint32_t kBurst = 500;

// After the queue: the hand-over counters and the baseline's mutex.
struct Control {
  std::atomic<uint32_t> ready;  // bursts written
  std::atomic<uint32_t> taken;  // bursts read
  std::atomic<uint32_t> stop;
  pthread_mutex_t mutex;
};

// The queue's 5504056 bytes are a multiple of 8, so the counters and the mutex behind it are
// aligned within the mapping.
Control& Ctl(uint8_t* view) { return *reinterpret_cast<Control*>(view + V().QueueSize()); }

// The baseline: the same ring and slots, one lock for both sides.
bool MutexWrite(uint8_t* q, const void* slot) {
  Control& c = Ctl(q);
  zv::TPlatformMsgRing* r = zv::WriteRingOf(q, V(), zv::LinkSide::Host);
  pthread_mutex_lock(&c.mutex);
  // The check, the copy and the index change share one hold of the lock. A full ring copies
  // nothing and gives false, which the caller retries.
  bool ok = r->ui32Count < V().slots;
  if (ok) {
    std::memcpy(reinterpret_cast<uint8_t*>(r + 1) + size_t(r->ui32WriteIndex) * V().slotSize, slot, V().slotSize);
    r->ui32WriteIndex = (r->ui32WriteIndex + 1) % V().slots;
    ++r->ui32Count;
  }
  pthread_mutex_unlock(&c.mutex);
  return ok;
}

bool MutexRead(uint8_t* q, void* slot) {
  Control& c = Ctl(q);
  zv::TPlatformMsgRing* r = zv::ReadRingOf(q, V(), zv::LinkSide::Program);
  pthread_mutex_lock(&c.mutex);
  bool ok = r->ui32Count > 0;
  if (ok) {
    uint8_t* at = reinterpret_cast<uint8_t*>(r + 1) + size_t(r->ui32ReadIndex) * V().slotSize;
    std::memcpy(slot, at, V().slotSize);
    // Zeroed as ReadPlatformMsg does it, so that both variants do the same memory work.
    std::memset(at, 0, V().slotSize);
    r->ui32ReadIndex = (r->ui32ReadIndex + 1) % V().slots;
    --r->ui32Count;
  }
  pthread_mutex_unlock(&c.mutex);
  return ok;
}

// The parent writes a burst, publishes its number in ready and waits until the child stores the
// same number in taken. Writing and reading therefore alternate: the time covers both and the two
// hand-overs, not two sides contending for the ring.
template <bool kMutex>
void RingBursts(benchmark::State& state) {
  plat::SharedMapping m;
  bool existed = false;
  if (!m.Create("bench.ring", V().QueueSize() + sizeof(Control), &existed)) {
    state.SkipWithError("no mapping");
    return;
  }
  uint8_t* q = m.View();
  zv::ResetPlatformRings(q, V());
  // The reset leaves this flag 0, which means inside the ring. A host's opening would raise it; no
  // PlatformLinkHost takes part here.
  zv::WriteRingOf(q, V(), zv::LinkSide::Host)->i32WriterFlag = 1;
  // Built before the fork, so that both processes start from the same zero counters and one mutex.
  Control& c = *new (q + V().QueueSize()) Control{};
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // Without this attribute the mutex may be used only by threads of one process.
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(&c.mutex, &a);
  pid_t child = ::fork();
  if (child == 0) {
    std::string slot(V().slotSize, '\0');
    // The stop word is looked at only between bursts, and the parent sets it once taken has caught
    // up, so no burst is left half read.
    for (uint32_t done = 0; !c.stop.load();) {
      if (c.ready.load() == done) {
        sched_yield();
        continue;
      }
      for (uint32_t n = 0; n < kBurst;)
        n += kMutex ? MutexRead(q, slot.data()) : zv::ReadPlatformMsg(q, V(), zv::LinkSide::Program, slot.data());
      c.taken.store(++done);
    }
    // Skips the exit handlers and the buffered output inherited from the benchmark process.
    _exit(0);
  }
  std::string slot(V().slotSize, 'x');
  uint32_t bursts = 0;
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBurst;)
      n += kMutex ? MutexWrite(q, slot.data()) : zv::WritePlatformMsg(q, V(), zv::LinkSide::Host, slot.data());
    c.ready.store(++bursts);
    while (c.taken.load() != bursts) sched_yield();
  }
  c.stop.store(1);
  ::waitpid(child, nullptr, 0);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
void BM_RingBurstsFlags(benchmark::State& s) { RingBursts<false>(s); }
void BM_RingBurstsMutex(benchmark::State& s) { RingBursts<true>(s); }
// Half the work is done in the child, whose CPU time the parent's own would not include, so wall
// time counts. It also gives the names the /real_time ending used in main.
BENCHMARK(BM_RingBurstsFlags)->UseRealTime();
BENCHMARK(BM_RingBurstsMutex)->UseRealTime();

std::string g_self;

// A window in another process that answers each 2000 with 2001.
void BM_PostRoundTrip(benchmark::State& state) {
  plat::WndHandle peer = 0;
  plat::WndHandle mine = plat::CreateWindow([&peer](const plat::WindowMessage& m) {
    if (m.message == 1) peer = static_cast<plat::WndHandle>(m.wParam);
  });
  plat::Process p = plat::StartProgram(g_self, {"--post-peer", std::to_string(mine)});
  plat::WindowMessage m;
  while (!peer && plat::GetMessage(m, 10000)) plat::DispatchMessage(m);
  if (!peer) {
    state.SkipWithError("no peer");
    return;
  }
  for (auto _ : state) {
    plat::PostMessage(peer, 2000, 0, 0);
    // Messages are taken without dispatch: one other than 2001 is dropped, and a failed GetMessage
    // ends the round too.
    while (plat::GetMessage(m, 10000) && m.message != 2001) {
    }
  }
  plat::PostMessage(peer, plat::kMsgQuit, 0, 0);
  p.Wait(10000);
  plat::DestroyWindow(mine);
}
BENCHMARK(BM_PostRoundTrip)->UseRealTime();

void BM_DatagramPingPong(benchmark::State& state) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  pid_t child = ::fork();
  // The first byte is the command: 0 is echoed, 1 ends the child's loop without an answer.
  char d[32] = {};
  if (child == 0) {
    ::close(sv[0]);
    while (::recv(sv[1], d, sizeof d, 0) == sizeof d && d[0] == 0) ::send(sv[1], d, sizeof d, 0);
    _exit(0);
  }
  ::close(sv[1]);
  for (auto _ : state) {
    ::send(sv[0], d, sizeof d, 0);
    ::recv(sv[0], d, sizeof d, 0);
  }
  d[0] = 1;
  ::send(sv[0], d, sizeof d, 0);
  ::waitpid(child, nullptr, 0);
  ::close(sv[0]);
}
BENCHMARK(BM_DatagramPingPong)->UseRealTime();

int PostPeer(plat::WndHandle owner) {
  plat::WndHandle self = plat::CreateWindow([owner](const plat::WindowMessage& m) {
    if (m.message == 2000) plat::PostMessage(owner, 2001, 0, 0);
  });
  // The peer announces its window first; until this arrives the parent has nowhere to post.
  plat::PostMessage(owner, 1, self, 0);
  plat::RunLoop(600000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The peer returns before the namespace is set and the folder removed; both are left to the
  // parent.
  if (argc == 3 && std::string(argv[1]) == "--post-peer")
    return PostPeer(static_cast<plat::WndHandle>(std::strtoul(argv[2], nullptr, 10)));
  char self[4096] = {};
  // readlink adds no terminator, so the length comes from its result; on failure the path stays
  // empty.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  g_self.assign(self, n > 0 ? size_t(n) : 0);
  std::string ns = "b" + std::to_string(::getpid());
  ::setenv("ZV_KOBJ_NS", ns.c_str(), 1);
  int r = zvbench::RunWithRatios(argc, argv,
                                 {{"BM_RingBurstsFlags/real_time", "BM_RingBurstsMutex/real_time"},
                                  {"BM_PostRoundTrip/real_time", "BM_DatagramPingPong/real_time"}});
  plat::RemoveKobjFolder();
  return r;
}
