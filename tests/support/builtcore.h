// For tests of the built core as a host sees it: libcorehub.so loaded by
// name from a fresh program folder and started, its exports found by name,
// and the bytes of flat records read and written at offsets the test
// writes down itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/testing.h"

namespace zvtest {

template <typename T>
T At(const std::vector<uint8_t>& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
}
template <typename T>
void Put(std::vector<uint8_t>& b, size_t offset, T v) {
  std::memcpy(b.data() + offset, &v, sizeof(T));
}
inline std::string TextAt(const std::vector<uint8_t>& b, size_t offset, size_t width) {
  const char* p = reinterpret_cast<const char*>(b.data() + offset);
  return std::string(p, strnlen(p, width));
}

class BuiltCore : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install.CopyFromBin({"libcorehub.so", "libsqlagent.so"});
    m_core = plat::LoadModule(m_install.program() + "libcorehub.so");
    ASSERT_NE(m_core, nullptr) << plat::LastModuleError();
    ASSERT_EQ(Entry<int32_t (*)()>("VekorBigBang")(), 1);
  }
  // The core stays loaded to the end of the process (one a case): the
  // nodes its pool keeps for reuse stay reachable, as in a host.
  void TearDown() override {
    if (!m_core) return;
    Entry<void (*)()>("VekorCool")();
  }
  template <typename F>
  F Entry(const char* name) {
    void* p = plat::FindEntry(m_core, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }

  TempInstall m_install;
  plat::ModuleHandle m_core = nullptr;
};

}  // namespace zvtest
