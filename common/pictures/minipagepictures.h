// The pictures of the mini page and the show frames: the mini page skins
// "GlobalSkin\<n>.jpg" (276 x 140, 1201-1208), the show pictures
// "GlobalShow\<n>.jpg" (140 x 226, the numbers of kShowNumbers), and in
// "GlobalGraffiti\" the backgrounds 1-4.jpg (276 x 140), the figures
// 1-4.bmp on the silver key 0xC0C0C0 and the text clouds 5001-5004.bmp on
// the white key, each cloud around its template's three lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace zv::pictures {

struct FolderPicture {
  const char* folder;  // "GlobalSkin", "GlobalShow" or "GlobalGraffiti"
  std::string name;
  plat::Bitmap picture;
  bool jpeg;  // else a 24-bit BMP
};
std::vector<FolderPicture> MiniPageFolderPictures();
// The show pictures the install holds: the default 0, the ones a person
// picks from, and 1000.
constexpr int kShowNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1000};
// A 140 x 226 show picture: a figure of its own on a stage.
plat::Bitmap ShowPicture(int number);

// Writes them under root (with its slash), each folder made when missing
// and named once in `folders` unless it is there already; the encoders are
// the caller's.
bool WriteMiniPageFolders(const std::string& root, std::vector<std::string>& folders,
                          const std::function<bool(const plat::Bitmap&, std::string&)>& encodeJpeg,
                          const std::function<std::string(const plat::Bitmap&)>& encodeBmp);

}  // namespace zv::pictures
