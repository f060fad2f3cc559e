// The system history store: SysHistory.cfg.zv! in the system environment's
// folder. It keeps across runs the accounts that signed in on this machine
// (with their saved sign-in values, stored protected), the search keywords,
// the recent addresses and the user-interface state (sysuistate.h). The
// lists and fields live in the system environment; the store copies them
// from the document on reading and back on writing.
#pragma once

#include <cstdint>
#include <string>

#include "corehub/storage/configbase.h"

class TZvAccountLog;

class IZvSysHistory : public IZvConfigBaseStorage {
 public:
  IZvSysHistory(const std::string& path, plat::XmlDocument* doc);
  ~IZvSysHistory() override = default;

  bool Initial() override;  // sets bInitialised, clears bDirty
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False, changing nothing, before Initial and without the root or
  // seg_content (or when either has no children). Appends the entries to
  // the lists. An integer of the UI state that is no integer throws,
  // leaving what was read before. Either that or a saved value whose
  // mamalen does not read leaves the store not whole: its saves keep the
  // file as it is.
  bool LoadXML() override;
  // False, writing nothing, without the root or seg_content; otherwise the
  // save's result.
  bool Update2DiskCache();

  int32_t bInitialised = 0;

 private:
  bool ReadDocument();
};

namespace zv {

// The service-class text of a remembered account: "@pp" for class 1 (the
// form every earlier file holds), the decimal number for any other class.
std::string HistoryServiceClassText(uint16_t srvCls);
// "@pp" or a missing attribute give 1, a decimal number of at most five
// digits within 16 bits gives that class, any other text 0.
uint16_t HistoryServiceClass(const char* text);

}  // namespace zv
