/*
 * Checks the mapping of module names, then loads a real module built for the tests and looks up
 * entries in it, and last the failure path with its error text.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace {

TEST(Module, FileNameOfWindowsModuleNames) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"sqlagent.dll", "libsqlagent.so"},
      {"SQLAGENT.DLL", "libSQLAGENT.so"},
      {"corehub", "libcorehub.so"},
      {"libx.so", "libx.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ModuleFileName(c.name), c.file);
}

TEST(Module, LoadsAndFindsEntriesAndTellsMissingOnes) {
  // LoadModule maps the last part, so the file opened is libzvtestmodule.so.
  plat::ModuleHandle m = plat::LoadModule(zvtest::BinDir() + "zvtestmodule.dll");
  ASSERT_NE(m, nullptr) << plat::LastModuleError();
  auto answer = reinterpret_cast<int (*)()>(plat::FindEntry(m, "TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(plat::FindEntry(m, "EnableFileLog"), nullptr);
  plat::FreeModule(m);
}

TEST(Module, MissingModuleIsNull) {
  zvtest::TempInstall install;
  EXPECT_EQ(plat::LoadModule(install.program() + "sqlagent.dll"), nullptr);
  EXPECT_FALSE(plat::LastModuleError().empty());
}

}  // namespace
