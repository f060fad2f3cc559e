/*
 * Steps a mutex-guarded congruential state for each draw, unless a replacement source is
 * installed, which is then asked instead and leaves the state untouched.
 */
#include "platform/random.h"

#include <atomic>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
uint32_t g_state = 1;
std::atomic<RandomSource*> g_source{nullptr};

}  // namespace

int CrtRand() {
  if (RandomSource* s = g_source.load(std::memory_order_acquire)) return s->Next() & 0x7FFF;
  std::lock_guard<std::mutex> g(g_mutex);
  // From seed 1 the state becomes 214013 + 2531011 = 2745024, and 2745024 >> 16 gives 41.
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void CrtSrand(uint32_t seed) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_state = seed;
}

void SetRandomSource(RandomSource* source) { g_source.store(source, std::memory_order_release); }

FixedRandom::FixedRandom(const int* values, int count) : m_values(values), m_count(count) {}

int FixedRandom::Next() {
  if (m_count <= 0) return 0;
  int v = m_values[m_pos < m_count ? m_pos : m_count - 1];
  if (m_pos < m_count) ++m_pos;
  return v;
}

}  // namespace plat
