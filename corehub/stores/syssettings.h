// The system settings store: System.cfg.zv! in the system environment's
// folder, read into the system environment, its browser settings and its
// device record (the vocabulary of sysvocab.h) and written back from them.
//
// Reading also keeps a copied document from carrying another machine's
// identity: when the stored chaos is not this machine's installation id,
// chaos becomes that id and world is dropped, so that the next sign-in
// takes the id the server issues.
#pragma once

#include <cstdint>
#include <string>

#include "corehub/signin/sysenv.h"
#include "corehub/storage/configbase.h"
#include "platform/xmldoc.h"

class IZvSysEnv : public IZvConfigBaseStorage {
 public:
  IZvSysEnv(const std::string& path, plat::XmlDocument* doc);
  ~IZvSysEnv() override = default;

  // Sets bInitialised and clears bDirty; neither reading nor writing
  // looks at bInitialised.
  bool Initial() override;
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False, changing nothing, without the root, without seg_content, or
  // when either has no children. A number setting whose text is no number
  // is read by the file's rule and leaves the store not whole.
  bool LoadXML() override;
  // False, writing nothing, in the same cases; otherwise the save's result.
  bool Update2DiskCache();

  // One category's entries, appended to the list under the list's count
  // before each append.
  static void ReadSearchEngineList(plat::XmlNode category, const std::string& word, TZvSearchEngineList& list);
  static void WriteSearchEngine(plat::XmlNode entry, const TZvSearchEngine& engine);

  int32_t bInitialised = 0;

 private:
  bool ReadDocument();
};
