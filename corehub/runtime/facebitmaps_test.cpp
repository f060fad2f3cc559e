/*
 * Checks the face bitmaps through the handles in a record: the gray arithmetic, the size check of
 * the gray copy, creation with and without a forced failure, and the pixels a draw leaves. Tests
 * that create a set hand its handles to FreeAll at the end, as the record keeps them as plain
 * numbers.
 */
#include "corehub/runtime/facebitmaps.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<plat::Bitmap> B(uint32_t h) { return plat::FindBitmap(h); }

void FreeAll(RichMediaResRecord& r) {
  // After a creation that stopped early, the slots not reached are still 0 here.
  for (uint32_t h : {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40, r.pBmp40Gray})
    plat::DestroyBitmap(h);
}

TEST(FaceBitmaps, GrayIsTheIntegerMeanOfTheChannels) {
  plat::Bitmap b(2, 1);
  // The sums are chosen to leave a remainder: 4 / 3 gives 1 and 764 / 3 gives 254, so rounding up
  // would fail.
  b.SetPixel(0, 0, plat::Rgb(1, 1, 2));
  b.SetPixel(1, 0, plat::Rgb(255, 255, 254));
  VekorGrayBitmap(&b);
  EXPECT_EQ(b.Pixel(0, 0), plat::Rgb(1, 1, 1));
  EXPECT_EQ(b.Pixel(1, 0), plat::Rgb(254, 254, 254));
  VekorGrayBitmap(nullptr);
}

TEST(FaceBitmaps, GrayCopyNeedsTheSameSize) {
  plat::Bitmap colour(2, 1), gray(2, 1), other(3, 1);
  colour.SetPixel(0, 0, plat::Rgb(10, 20, 33));
  colour.SetPixel(1, 0, plat::Rgb(0, 0, 255));
  // A fill that graying the source would not produce shows that the target was left alone.
  other.Fill(plat::Rgb(7, 7, 7));
  VekorGrayBitmapTo(&colour, &gray);
  EXPECT_EQ(gray.Pixel(0, 0), plat::Rgb(21, 21, 21));
  EXPECT_EQ(gray.Pixel(1, 0), plat::Rgb(85, 85, 85));
  EXPECT_EQ(colour.Pixel(0, 0), plat::Rgb(10, 20, 33));  // the source stays
  VekorGrayBitmapTo(&colour, &other);
  EXPECT_EQ(other.Pixel(0, 0), plat::Rgb(7, 7, 7));
}

TEST(FaceBitmaps, CreateMakesTheSixBitmapsInSlotOrder) {
  RichMediaResRecord r{};
  ASSERT_EQ(VekorCreateFaceBitmaps(&r), 1);
  const struct {
    uint32_t h;
    int side;
  } want[] = {{r.pBmp16, 16}, {r.pBmp16Gray, 16}, {r.pBmp20, 20},
              {r.pBmp20Gray, 20}, {r.pBmp40, 40}, {r.pBmp40Gray, 40}};
  for (const auto& w : want) {
    auto b = B(w.h);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), w.side);
    EXPECT_EQ(b->Height(), w.side);
  }
  // Red is the lowest byte: F6 is 246, FA is 250 and FD is 253. The last corner shows that the
  // fill covers the whole picture.
  EXPECT_EQ(B(r.pBmp40)->Pixel(39, 39), 0xFDFAF6u);
  EXPECT_EQ(B(r.pBmp16)->Pixel(0, 0), 0u);
  FreeAll(r);
}

TEST(FaceBitmaps, CreateStopsAtTheFirstFailureKeepingWhatWasMade) {
  struct FailThird : plat::BitmapFaults {
    int n = 0;
    // The third creation is the 20x20 colour slot, so both 16x16 bitmaps exist by then.
    bool FailCreate(int, int) override { return ++n == 3; }
  } faults;
  plat::SetBitmapFaults(&faults);
  RichMediaResRecord r{};
  EXPECT_EQ(VekorCreateFaceBitmaps(&r), 0);
  // The hook points to a local object, so it is taken out before that object goes out of scope.
  plat::SetBitmapFaults(nullptr);
  EXPECT_TRUE(B(r.pBmp16));
  EXPECT_TRUE(B(r.pBmp16Gray));
  EXPECT_EQ(r.pBmp20, 0u);
  EXPECT_EQ(r.pBmp40, 0u);
  FreeAll(r);
}

TEST(FaceBitmaps, DrawShrinksThePictureAndMakesTheGrayCopies) {
  RichMediaResRecord r{};
  ASSERT_EQ(VekorCreateFaceBitmaps(&r), 1);
  auto picture = B(r.pBmp40);
  picture->Fill(plat::Rgb(30, 60, 90));
  // The white quarter shrinks to 10x10 in the 20x20 bitmap and 8x8 in the 16x16 one, so the pixels
  // read below lie well away from the blended edge.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) picture->SetPixel(x, y, plat::Rgb(255, 255, 255));
  VekorDrawFaceBitmaps(&r);

  EXPECT_EQ(B(r.pBmp20)->Pixel(0, 0), plat::Rgb(255, 255, 255));
  EXPECT_EQ(B(r.pBmp20)->Pixel(19, 19), plat::Rgb(30, 60, 90));
  EXPECT_EQ(B(r.pBmp20Gray)->Pixel(19, 19), plat::Rgb(60, 60, 60));
  EXPECT_EQ(B(r.pBmp16)->Pixel(0, 15), plat::Rgb(30, 60, 90));
  EXPECT_EQ(B(r.pBmp16Gray)->Pixel(15, 0), plat::Rgb(60, 60, 60));
  EXPECT_EQ(B(r.pBmp16Gray)->Pixel(0, 0), plat::Rgb(255, 255, 255));
  EXPECT_EQ(B(r.pBmp40Gray)->Pixel(39, 0), plat::Rgb(60, 60, 60));
  EXPECT_EQ(picture->Pixel(39, 0), plat::Rgb(30, 60, 90));  // the picture keeps its colours
  FreeAll(r);
}

}  // namespace
