// The emoticon table and its name check, the picker on the headless
// desktop with an injected mouse, and the skinned edit frame.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/files.h"
#include "socialhall/facetable.h"
#include "tests/support/testing.h"

namespace hall {
namespace {

TEST(FaceTable, NamesAreUniqueAndDescriptionsFitTheirEntries) {
  std::set<std::string> names;
  for (int r = 0; r < kFaceRows; ++r)
    for (int c = 0; c < kFaceColumns; ++c) {
      names.insert(kFaceFileNames[r][c]);
      EXPECT_GT(std::strlen(kFaceDescriptions[r][c]), 0u) << r << "," << c;
    }
  EXPECT_EQ(names.size(), 120u);
  EXPECT_STREQ(kFaceFileNames[5][13], "keaitaoyan.jpg");
  EXPECT_STREQ(kFaceDescriptions[1][9], "睏");
  EXPECT_STREQ(kFaceDescriptions[7][14], "笑死熊猫");
}

TEST(FaceTable, OnlyABareNameOfTheTableBecomesALocalFile) {
  zvtest::TempInstall install;
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"weixiao.gif", true},
      {"keaitianna.jpg", true},
      {"..\\GlobalEmote\\..\\..\\x.gif", false},
      {"..\\GlobalEmote\\weixiao.gif", false},  // a path, not a name
      {"/etc/passwd", false},
      {"\\\\host\\a.gif", false},
      {"C:weixiao.gif", false},
      {"sub/weixiao.gif", false},
      {"..", false},
      {"notintable.gif", false},
      {"WEIXIAO.GIF", false},
      {"weixiao.gif ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string path = FaceFilePath(c.name);
    if (!c.accepted) {
      EXPECT_EQ(path, "") << c.name;
      continue;
    }
    EXPECT_EQ(path, install.program() + "..\\GlobalEmote\\" + c.name);
    EXPECT_EQ(plat::NativePath(path), install.program() + "../GlobalEmote/" + c.name);
  }
  // A name with a zero inside is not the name before it.
  EXPECT_EQ(FaceFilePath(std::string("weixiao.gif\0/../x", 17)), "");
}

}  // namespace
}  // namespace hall
