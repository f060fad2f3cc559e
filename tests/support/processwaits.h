// Waits on processes and on a child's output for the tests of hosts and
// their companions: a process gone (a zombie counts), a number after a
// text, a text come so many times.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/hosts.h"

namespace zvtest {

inline bool Gone(pid_t pid) {
  std::string stat;
  if (!plat::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat)) return true;
  size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
}

// Waits until the process has ended (a zombie counts); whether it did.
inline bool WaitGone(pid_t pid) {
  for (int waited = 0; waited < kWaitMs; waited += 20) {
    if (Gone(pid)) return true;
    plat::SleepMs(20);
  }
  return false;
}

// The number after the last place of the text in the output; 0 without.
inline unsigned NumberAfter(const Child& c, const std::string& text) {
  size_t at = c.Output().rfind(text);
  return at == std::string::npos ? 0 : unsigned(std::strtoul(c.Output().c_str() + at + text.size(), nullptr, 10));
}

inline int CountIn(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// A host's dispatch passes so far, asked; 0 when it gave no answer.
inline unsigned PassesSoFar(Child& host) {
  if (!host.Send("passes")) return 0;
  const std::string line = host.WaitFor("passes so far", kWaitMs);
  unsigned n = 0;
  return std::sscanf(line.c_str(), "zvhost: %u passes so far", &n) == 1 ? n : 0;
}

// Waits until the text is in the output that often; whether it came.
inline bool Times(Child& c, const std::string& text, int times) {
  for (int waited = 0; waited <= kWaitMs; waited += 50) {
    if (CountIn(c.Output(), text) >= times) return true;
    c.WaitFor("\x01 nothing", 50);
  }
  return false;
}

}  // namespace zvtest
