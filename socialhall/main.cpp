// socialhall: the hall program, started by the host with one positive
// number as its command line.
#include <string>

#include "socialhall/hall.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  return hall::WinMainEntry(commandLine);
}
