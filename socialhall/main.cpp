// socialhall: the hall program, started by the host with one positive
// number as its command line.
#include <string>

#include "socialhall/hall.h"

// Built with the sanitizer, it passes only fontconfig's caches, which live
// until the process is gone.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  return hall::WinMainEntry(commandLine);
}
