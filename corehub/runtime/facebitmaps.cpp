/*
 * Builds and redraws a record's set of face bitmaps, which the record holds as handles. Creation
 * fills the slots, and drawing later looks each handle up again. The 40x40 picture is the only
 * source of a draw: it is scaled through a scratch bitmap, copied into colour and gray slots
 * alike, and the gray ones lose their colour last. So the set must be created and the picture
 * painted before the draw.
 */
#include "corehub/runtime/facebitmaps.h"

#include "common/settings.h"

namespace {

constexpr uint32_t kFaceFill = plat::Rgb(246, 250, 253);

}  // namespace

void VekorGrayBitmap(plat::Bitmap* bitmap) {
  if (bitmap) plat::GreyInPlace(*bitmap);
}

void VekorGrayBitmapTo(const plat::Bitmap* source, plat::Bitmap* target) {
  if (source && target) plat::GreyCopy(*source, *target);
}

int VekorCreateFaceBitmaps(RichMediaResRecord* r) {
  if (!r) return 0;
  struct Slot {
    uint32_t RichMediaResRecord::*slot;
    int side;
  } slots[] = {{&RichMediaResRecord::pBmp16, 16}, {&RichMediaResRecord::pBmp16Gray, 16},
               {&RichMediaResRecord::pBmp20, 20}, {&RichMediaResRecord::pBmp20Gray, 20},
               {&RichMediaResRecord::pBmp40, 40}, {&RichMediaResRecord::pBmp40Gray, 40}};
  for (const Slot& s : slots) {
    plat::BitmapHandle h = plat::CreateBitmap(s.side, s.side);
    if (!h) return 0;
    r->*s.slot = h;
  }
  if (auto picture = plat::FindBitmap(r->pBmp40)) picture->Fill(kFaceFill);
  return 1;
}

void VekorDrawFaceBitmaps(RichMediaResRecord* r) {
  if (!r) return;
  auto picture = plat::FindBitmap(r->pBmp40);
  if (!picture) return;
  // One scratch serves both sizes: the 16x16 pass uses its top-left corner, which the 20x20 pass
  // then overwrites.
  plat::Bitmap work(20, 20);
  auto copyTo = [&work](uint32_t handle, int side) {
    if (auto b = plat::FindBitmap(handle)) plat::CopyRect(*b, 0, 0, work, 0, 0, side, side);
  };
  plat::StretchHalftone(work, 0, 0, 16, 16, *picture, 0, 0, 40, 40);
  copyTo(r->pBmp16, 16);
  copyTo(r->pBmp16Gray, 16);
  plat::StretchHalftone(work, 0, 0, 20, 20, *picture, 0, 0, 40, 40);
  copyTo(r->pBmp20, 20);
  copyTo(r->pBmp20Gray, 20);
  if (auto gray40 = plat::FindBitmap(r->pBmp40Gray)) plat::CopyRect(*gray40, 0, 0, *picture, 0, 0, 40, 40);
  // The gray slots hold colour pixels up to here. A handle that finds no bitmap gives null, which
  // VekorGrayBitmap ignores.
  for (uint32_t h : {r->pBmp16Gray, r->pBmp20Gray, r->pBmp40Gray}) VekorGrayBitmap(plat::FindBitmap(h).get());
}

int64_t FacePictureMaxPixels() {
  // 4u << 20 is 4194304, the pixels of a 2048x2048 picture.
  return zv::SettingU32("face_picture_max_pixels", 4u << 20, 1, plat::kMaxBitmapPixels);
}
