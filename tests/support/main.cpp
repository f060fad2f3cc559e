// Entry of every test program. Each run gets a namespace of kernel objects
// of its own and a temporary folder of its own (TMPDIR and gtest's
// TEST_TMPDIR; its children inherit both), removed at the end, so that what
// a test leaves in the temporary folder goes with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/kobj.h"
#include "tests/support/testing.h"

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
  // A test program started by another (a death test's child) stays in the
  // folder of the one that started it, which removes it.
  const char* tmp = std::getenv("TMPDIR");
  const bool inherited = tmp && std::strstr(tmp, "/zvtests-");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvtests-" + ns + "-XXXXXX";
  const bool own = !inherited && ::mkdtemp(folder.data()) != nullptr;
  if (own) {
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("TEST_TMPDIR", (folder + "/").c_str(), 1);
  }
  int result = RUN_ALL_TESTS();
  plat::RemoveKobjFolder();
  if (own && !std::getenv("ZV_KEEP_TEMP")) zvtest::RemoveTree(folder);
  return result;
}
