// Entry of every test program.
#include <gtest/gtest.h>

// The only leaks the sanitizer is told to pass: fontconfig keeps caches of
// its own until the process is gone.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
