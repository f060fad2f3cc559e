#include "common/filename.h"

namespace zv {

// Every 0x5C byte is refused, also the trail byte of a double-byte
// character, so that no rule about such bytes can let a separator through.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

}  // namespace zv
