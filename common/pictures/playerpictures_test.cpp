#include "common/pictures/playerpictures.h"

#include <gtest/gtest.h>

#include <set>

namespace pic = zv::pictures;

namespace {

TEST(PlayerPictures, SizesAndTheQuoteMarksKeyedWithoutMixedEdges) {
  struct Case {
    const char* name;
    plat::Bitmap picture;
    int w, h;
  };
  const Case cases[] = {{"thumb", pic::ImageThumb54x70(), 54, 70},
                        {"head", pic::ImageHeadBackup(), 100, 100},
                        {"left quote", pic::ImageCommentLf(), 12, 10},
                        {"right quote", pic::ImageCommentRt(), 12, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.picture.Width(), c.w);
    EXPECT_EQ(c.picture.Height(), c.h);
  }
  // A transparent image leaves out its lower-left colour: a quote mark is
  // that key and one ink, never a blend of the two (a fuchsia fringe).
  for (const plat::Bitmap& q : {pic::ImageCommentLf(), pic::ImageCommentRt()}) {
    std::set<uint32_t> colours;
    for (int y = 0; y < q.Height(); ++y)
      for (int x = 0; x < q.Width(); ++x) colours.insert(q.Pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_EQ(q.Pixel(0, q.Height() - 1) & 0xFFFFFF, 0xFF00FFu);
  }
  // The two marks are mirror images in their heads: not the same picture.
  plat::Bitmap l = pic::ImageCommentLf(), r = pic::ImageCommentRt();
  bool differ = false;
  for (int y = 0; y < 10 && !differ; ++y)
    for (int x = 0; x < 12; ++x) differ = differ || l.Pixel(x, y) != r.Pixel(x, y);
  EXPECT_TRUE(differ);
}

}  // namespace
