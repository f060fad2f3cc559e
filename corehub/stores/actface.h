// The account face store: GlobalActFace.cfg.zv! in the system's base
// folder lists the stock faces an account can choose by number; reading
// hands each to the system environment, which loads its picture from
// "GlobalActFace\" and keeps the face list. The document is never written.
#pragma once

#include <cstdint>
#include <string>

#include "corehub/storage/configbase.h"

class IZvAccountFace : public IZvConfigBaseStorage {
 public:
  IZvAccountFace(const std::string& path, plat::XmlDocument* doc);
  ~IZvAccountFace() override = default;

  bool Initial() override;  // clears bDirty, sets bInitialised
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False before Initial and without the root, seg_content, actface_list
  // (each with children) or a first actface. Adds one face per
  // "qelo:actface" element, without emptying the list first; a photo_id
  // that is no number throws EConvertError, the faces added before staying.
  bool LoadXML() override;

  int32_t bInitialised = 0;
};
