// The face set of a rich-media record (16x16 colour and gray, 20x20 colour
// and gray, the 40x40 picture and its gray copy) and gray bitmaps.
#pragma once

#include "common/records.h"
#include "platform/bitmap.h"

// Sets every pixel to the gray (red + green + blue) / 3 in all channels.
void VekorGrayBitmap(plat::Bitmap* bitmap);
// Writes the gray of each pixel of source into target; nothing when the two
// differ in width or height.
void VekorGrayBitmapTo(const plat::Bitmap* source, plat::Bitmap* target);
// Makes the six bitmaps in the record's slots, in slot order, each stored
// as soon as it exists; the 40x40 picture is filled with red 246, green
// 250, blue 253. 1 when all six were made; 0 at the first that was not,
// with the ones made so far left in the record.
int VekorCreateFaceBitmaps(RichMediaResRecord* record);
// The most pixels a face picture file may have (setting
// face_picture_max_pixels): a face is drawn at 60x60 at most, so a few
// megapixels are plenty and a huge claim is refused before its pixels.
int64_t FacePictureMaxPixels();
// Draws the 16x16 and 20x20 bitmaps from the top-left 40x40 of the picture
// by half-tone stretching and makes the three gray ones.
void VekorDrawFaceBitmaps(RichMediaResRecord* record);
