// The picture look-ups' tables: the rich-media picture categories (size,
// placeholder, crop proportions), the provider icon cells and the URL
// schemes, and the crop that fits a picture to a category.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/geometry.h"

#include "skinkit/formskinlib.h"

// The size a category gives a bitmap, the picture that stays when nothing
// can be drawn and the proportions a picture is cut to.
using RichMediaPictureCategory = int32_t;

struct SkinPictureCategory {
  RichMediaPictureCategory category;
  int width, height;
  // A placeholder picture of the skin library, or none: then silverFill
  // says whether the bitmap is filled silver or left as it is.
  plat::Bitmap SkinAssets::*placeholder;
  bool silverFill;
  // Crop proportions: by file name, and by user id.
  int cropW, cropH, userCropW, userCropH;
};
// The row of a category; null for a category outside the table.
const SkinPictureCategory* SkinPictureCategoryOf(RichMediaPictureCategory category);

// The cell of the 40x40 portal list that shows a provider code; -1 none.
int SkinProviderCell(int32_t providerCode);

// What the URL icon shows: a cell of the scheme list, or one of the two
// single icons.
struct SkinUrlIcon {
  enum Kind { SchemeCell, WebPage, DownResMsg } kind;
  int cell;
};
SkinUrlIcon SkinUrlIconOf(std::string_view url);

// The area of a sw x sh picture cut around its centre to w : h.
plat::Rect SkinCentreCrop(int sw, int sh, int w, int h);
// Where a sw x sh picture sits, scaled to fit inside w x h with its
// proportions, centred.
plat::Rect SkinFitCentred(int sw, int sh, int w, int h);

// Drops the decoded and scaled pictures the look-ups keep for repaints.
void SkinForgetKeptPictures();
