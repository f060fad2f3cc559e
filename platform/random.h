// The 15-bit random generator that every formula of the system assumes:
// values 0..32767, seeded with CrtSrand, one sequence per process.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace plat {

// The linear congruential generator of the Windows C run time.
PLAT_API int CrtRand();
PLAT_API void CrtSrand(uint32_t seed);

// A replacement source for tests; nullptr restores the process generator.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Next() = 0;  // 0..32767
};
PLAT_API void SetRandomSource(RandomSource* source);

// Always answers the given values in turn (the last one repeats).
class PLAT_API FixedRandom : public RandomSource {
 public:
  FixedRandom(const int* values, int count);
  int Next() override;

 private:
  const int* m_values;
  int m_count;
  int m_pos = 0;
};

}  // namespace plat
