// The designed pictures of the player bubbles: the default video thumbnail,
// the default head photo of a microblog owner and the quote marks around a
// film's short comment. Quote marks stand on fuchsia, their lower-left pixel.
#pragma once

#include "platform/bitmap.h"

namespace zv::pictures {

plat::Bitmap ImageThumb54x70();   // a clapperboard on a dark screen
plat::Bitmap ImageHeadBackup();   // 100x100, a person on a light blue ground
plat::Bitmap ImageCommentLf();    // 12x10, an opening quote mark
plat::Bitmap ImageCommentRt();    // 12x10, a closing quote mark

}  // namespace zv::pictures
