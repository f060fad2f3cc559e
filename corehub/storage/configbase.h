// The base of the settings-like stores: documents read in one pass into
// in-memory settings and lists and written back in one pass, with no tree
// view behind them (System.cfg, SysHistory.cfg, GlobalActFace.cfg,
// Account.cfg, RichMediaRes.cfg, the presence-cast and portal-cast
// documents).
//
// Life of a concrete store, through its export family: New (document
// object from the family's share chunk, path = folder + file name) ->
// GetValid / Initial -> LoadFile -> LoadXML -> use, SetDirty ->
// Update2DiskCache (the writer fills the document object, sets bDirty and
// calls SaveToFile) -> Free (no save). The exports turn an exception that
// escapes LoadXML or a writer into false.
//
// Each concrete store declares, as its first own member, a 32-bit flag
// bInitialised (0 after construction, 1 after its Initial and its
// MarkModified), which its GetValid export reports; its Initial clears
// bDirty, its MarkModified sets it, neither touches bLoaded (which LoadFile
// alone sets), Reserved does nothing and RebuildXML returns true.
#pragma once

#include <string>

#include "corehub/storage/xmldocstorage.h"

class IZvConfigBaseStorage : public IZvXMLDocStorage {
 public:
  IZvConfigBaseStorage(const std::string& path, plat::XmlDocument* doc) : IZvXMLDocStorage(path, doc) {}
  ~IZvConfigBaseStorage() override = default;

  // Slot 0: clears bDirty and bLoaded.
  bool Initial() override {
    bDirty = 0;
    bLoaded = 0;
    return true;
  }
  // Slot 1: sets bDirty and bLoaded.
  void MarkModified() override {
    bDirty = 1;
    bLoaded = 1;
  }
  void Reserved() override {}
  bool RebuildXML() override = 0;
  // Slot 4: parses the document object into the store's in-memory data.
  virtual bool LoadXML() = 0;
};
