// The rich-media cache list store: RichMediaRes.cfg.zv! in the account
// folder, the pictures the account has met (custom faces among them), each
// known by the digests of its source address and of its content, with its
// cached file name and size. The entries live in the rich-media list
// (IActEnv_...RichMediaRes...); the store moves them between that list and
// the document and draws the small bitmaps of the custom faces whose
// picture files are at hand.
//
// Document body (qelo namespace): seg_content holds image-res, which holds
// one file element per entry (content-id, size, url-hash, custom-face; the
// file name as its text). Other children of image-res are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/records.h"
#include "corehub/storage/configbase.h"
#include "corehub/stores/cfgdoc.h"
#include "platform/xmldoc.h"

class IZvRichMediaRes : public IZvConfigBaseStorage {
 public:
  IZvRichMediaRes(const std::string& path, plat::XmlDocument* doc);
  // Empties the rich-media list, bitmaps and all; does not save.
  ~IZvRichMediaRes() override;

  // Slot 0: sets bInitialised, clears bDirty; the list is not touched.
  bool Initial() override;
  void MarkModified() override;
  bool RebuildXML() override { return true; }

  // Slot 4: appends an entry per file element of image-res (repeats too).
  // A custom face gets its bitmaps when its picture file, a plain file name
  // looked for beside the program in "..\DefaultFace\" and then in the
  // account's "CustomFace\", can be read; otherwise it stays without. True
  // when RDF with children and seg_content were found; a "size" that is no
  // number throws EConvertError, what was read staying in the list.
  bool LoadXML() override;

  // The six bitmaps of a record (16x16, 20x20 and 40x40, each with a grey
  // copy; the 40x40 picture filled with red 246, green 250, blue 253): 1,
  // with the bitmaps-made flag set, when all were made; 0 at the first that
  // was not, those made before left in the record.
  static int32_t CreateBitmapList(RichMediaResRecord* record);
  // The small bitmaps and the grey copies from the top-left 40x40 pixels of
  // the record's picture, by half-tone stretching.
  static void LoadBitmapListByOnlineLarge(RichMediaResRecord* record);

  // Replaces the file elements of image-res with the list's entries and
  // saves, changed or not. False, writing nothing, without RDF and
  // seg_content with children or without image-res.
  bool Update2DiskCache();
  // Appends the file element of one entry.
  void UpdateImageResFile(int32_t index, plat::XmlNode imageRes);

  int32_t bInitialised = 0;
};

namespace zv {
// The numbers the reader reads by (file size).
std::span<const TZvDocNumber> RichMediaResNumbers();
}  // namespace zv
