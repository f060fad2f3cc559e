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

// LeakSanitizer's scan of dynamic TLS can read a stale range once a library
// with thread-local storage (libcurl's, through the HTTP agent) was unloaded,
// and crash after every test passed.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string ns = "t" + std::to_string(::getpid());
  ::setenv("ZV_KOBJ_NS", ns.c_str(), 1);
  int result = RUN_ALL_TESTS();
  plat::RemoveKobjFolder();
  return result;
}
