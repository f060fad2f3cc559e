// For tests: the core's records and lists for the life of a scope, as the
// core's start makes them.
#pragma once

#include <string>

#include "corehub/signin/coreglobals.h"

namespace zvtest {

class ScopedCoreRecords {
 public:
  explicit ScopedCoreRecords(const std::string& installFolder) {
    ok = zv::CreateCoreRecords(installFolder);
  }
  ~ScopedCoreRecords() { zv::DestroyCoreRecords(); }
  ScopedCoreRecords(const ScopedCoreRecords&) = delete;
  ScopedCoreRecords& operator=(const ScopedCoreRecords&) = delete;
  bool ok = false;
};

}  // namespace zvtest
