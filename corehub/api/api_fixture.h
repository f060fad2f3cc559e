// Test fixture of the export families: a fresh install folder and the
// core's records and lists, as the core's start makes them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corehub/api/sysenv_exports.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/testing.h"

namespace apitest {

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_records.ok); }
  void TearDown() override { ISysEnv_FreeAllChildWnds(); }

  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
};

// A field of a flat record by place and width.
struct Field {
  size_t offset, size;
};
#define APITEST_FIELD(T, f) \
  apitest::Field { offsetof(T, f), sizeof(T::f) }

// Fills a record with a byte pattern, so that every field holds a value of
// its own.
template <typename T>
void FillBytes(T& r, uint8_t seed) {
  auto* p = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
}

// The same, then each listed text with letters up to its width less one
// and a terminator.
template <typename T, size_t N>
void FillPattern(T& r, const Field (&texts)[N], uint8_t seed) {
  FillBytes(r, seed);
  auto* p = reinterpret_cast<uint8_t*>(&r);
  for (const Field& t : texts) {
    for (size_t i = 0; i + 1 < t.size; ++i) p[t.offset + i] = static_cast<uint8_t>('a' + (seed + i) % 26);
    p[t.offset + t.size - 1] = 0;
  }
}

// A zeroed record that holds the given fields (padding) of another.
template <typename T, typename Fields>
T ZeroExcept(const T& from, const Fields& keep) {
  T r;
  std::memset(&r, 0, sizeof(T));
  for (const Field& f : keep)
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + f.offset, reinterpret_cast<const uint8_t*>(&from) + f.offset, f.size);
  return r;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A 24-bit BMP file of one colour.
inline std::string SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  int row = (w * 3 + 3) / 4 * 4;
  std::string f(54 + row * h, '\0');
  auto put32 = [&f](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t at = 54 + y * row + x * 3;
      f[at] = static_cast<char>(b);
      f[at + 1] = static_cast<char>(g);
      f[at + 2] = static_cast<char>(r);
    }
  return f;
}

}  // namespace apitest
