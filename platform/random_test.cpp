/*
 * Pins the generator to known values, to both ends of its range and to a replacement source.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

namespace {

TEST(CrtRand, MatchesTheWindowsRuntimeSequence) {
  struct Case {
    uint32_t seed;
    int first[3];
  } cases[] = {
      {1, {41, 18467, 6334}},
  };
  for (const Case& c : cases) {
    plat::CrtSrand(c.seed);
    for (int v : c.first) EXPECT_EQ(plat::CrtRand(), v) << "seed " << c.seed;
  }
}

TEST(CrtRand, StaysWithinFifteenBits) {
  plat::CrtSrand(7);
  // The limits start at the opposite ends, so both must really be drawn.
  int lo = 32767, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    int v = plat::CrtRand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST(CrtRand, ReplacedSourceAnswersItsValues) {
  const int values[] = {0, 32767, 16384};
  plat::FixedRandom fixed(values, 3);
  plat::SetRandomSource(&fixed);
  EXPECT_EQ(plat::CrtRand(), 0);
  EXPECT_EQ(plat::CrtRand(), 32767);
  EXPECT_EQ(plat::CrtRand(), 16384);
  EXPECT_EQ(plat::CrtRand(), 16384);
  // The source is held by pointer and fixed lives on this stack, so it is taken out before the
  // test returns.
  plat::SetRandomSource(nullptr);
}

}  // namespace
