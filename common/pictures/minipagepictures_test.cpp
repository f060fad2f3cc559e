// The mini page, show and graffiti pictures as the build wrote them: what
// ImageMagick reads, and the key colours of the BMP pieces exact.
#include "common/pictures/minipagepictures.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

std::map<std::string, std::string> Identify(const std::string& folder) {
  int status = -1;
  std::string out = zvtest::RunCommand("cd '" + folder + "' && identify -format '%f|%m %w %h %[channels] %z\\n' *", &status);
  EXPECT_EQ(status, 0) << out;
  std::map<std::string, std::string> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) seen[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
  return seen;
}

TEST(MiniPagePictures, TheFoldersHoldWhatTheFramesRead) {
  const std::string built = plat::ParentFolder(zvtest::BinDir());
  auto show = Identify(built + "GlobalShow");
  EXPECT_EQ(show["0.jpg"], "JPEG 140 226 srgb 8");
  EXPECT_EQ(show["1000.jpg"], "JPEG 140 226 srgb 8");
  auto graffiti = Identify(built + "GlobalGraffiti");
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) EXPECT_EQ(graffiti[name], "JPEG 276 140 srgb 8") << name;
  for (const char* name : {"1.bmp", "4.bmp", "5001.bmp", "5002.bmp", "5003.bmp", "5004.bmp"})
    EXPECT_EQ(graffiti[name], "BMP3 276 140 srgb 8") << name;
  EXPECT_TRUE(plat::FileExists(built + "GlobalSkin/1205.jpg"));

  // Figures stand on silver, clouds on white, each exact where the frame
  // keys it out; a cloud's inside is not the key, so its text shows.
  plat::Bitmap figure(1, 1), cloud(1, 1);
  ASSERT_TRUE(figure.LoadFile(built + "GlobalGraffiti/1.bmp"));
  EXPECT_EQ(figure.Pixel(0, 0), 0xC0C0C0u);
  EXPECT_EQ(figure.Pixel(275, 139), 0xC0C0C0u);
  ASSERT_TRUE(cloud.LoadFile(built + "GlobalGraffiti/5003.bmp"));
  EXPECT_EQ(cloud.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_NE(cloud.Pixel(140, 30), 0xFFFFFFu);
  EXPECT_NE(cloud.Pixel(200, 62), 0xFFFFFFu);
}

}  // namespace
