// Entry of every test program. Each run gets a namespace of kernel objects
// of its own (its children inherit it), removed at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/kobj.h"

// The only leaks the sanitizer is told to pass: fontconfig keeps caches of
// its own until the process is gone.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// LeakSanitizer's record of dynamic TLS blocks guesses a block's range from
// the 16 bytes before it when the block starts 16 bytes into a page (a glibc
// layout of long ago); with today's glibc those are the allocator's chunk
// header, and the scan at exit crashes after every test passed. Which block
// lands there depends on the heap, so it comes and goes. The test preset
// sets the same in ASAN_OPTIONS for what CTest starts; main passes it on to
// the programs a test program starts when it was run by hand.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan ? asan : "";
  if (options.find("intercept_tls_get_addr") == std::string::npos)
    ::setenv("ASAN_OPTIONS", (options.empty() ? "" : options + ":").append("intercept_tls_get_addr=0").c_str(), 1);
  std::string ns = "t" + std::to_string(::getpid());
  ::setenv("ZV_KOBJ_NS", ns.c_str(), 1);
  int result = RUN_ALL_TESTS();
  plat::RemoveKobjFolder();
  return result;
}
