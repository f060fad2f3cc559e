/*
 * Paints the mini page skins, show pictures and graffiti pieces pixel by pixel, then writes them
 * as image files. MiniPageFolderPictures builds the whole list in memory, each entry carrying its
 * folder, file name and format. WriteMiniPageFolders walks that list, encodes each picture through
 * the caller's callbacks and writes it under the root. Colours and positions follow from the
 * picture's number, which also seeds the scattered discs.
 */
#include "common/pictures/minipagepictures.h"

#include <algorithm>
#include <cstdio>

#include "common/pictures/art.h"
#include "common/pictures/artmanifest.h"
#include "common/pictures/shapes.h"
#include "platform/files.h"

namespace zv::pictures {

namespace {

namespace sh = shapes;

// A light page: black text stays readable on every part of it.
plat::Bitmap MiniPageSkin(int n) {
  plat::Bitmap b(276, 140);
  // Neighbouring skins lie 47 degrees apart: 1201 gives 287, 1202 gives 334. The offsets added
  // below can pass 360, as 334 + 30 does.
  const double hue = (n * 47) % 360;
  const uint32_t top = sh::Hsv(hue, 0.10, 1.0), bottom = sh::Hsv(hue + 30, 0.22, 0.97);
  // The weight runs from 0 at the top left to (139 + 68.75) / 209, about 0.99, so it never leaves
  // 0..1.
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 276; ++x) b.SetPixel(x, y, sh::Mix(top, bottom, (y + x / 4.0) / 209.0));
  sh::Series s(static_cast<uint32_t>(n));
  for (int i = 0; i < 7; ++i)
    sh::Paint(b, sh::Hsv(hue + 60, 0.12, 1.0), sh::Disc(s.Range(0, 276), s.Range(0, 140), s.Range(8, 26)));
  return b;
}

plat::Bitmap GraffitiBackground(int n) {
  plat::Bitmap b(276, 140);
  const double hue = 190 + n * 35;
  // Rows 0..99 and 100..139 are separate ramps, each running 0 to 1; moving the split means
  // changing the divisors 99 and 39 too.
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 276; ++x)
      b.SetPixel(x, y, y < 100 ? sh::Mix(sh::Hsv(hue, 0.45, 0.95), sh::Hsv(hue, 0.15, 1.0), y / 99.0)
                               : sh::Mix(sh::Hsv(100 + n * 10, 0.5, 0.75), sh::Hsv(90, 0.4, 0.6), (y - 100) / 39.0));
  sh::Paint(b, plat::Rgb(255, 230, 120), sh::Disc(40 + n * 12, 30, 14));
  return b;
}

// Key colours must survive to the pixel, so pieces using them are saved as BMP; JPEG's lossy
// coding would shift them.
constexpr uint32_t kSilver = 0xC0C0C0, kWhite = 0xFFFFFF;

// A figure standing on the page, keyed silver around it.
plat::Bitmap GraffitiFigure(int n) {
  plat::Bitmap b(276, 140);
  b.Fill(kSilver);
  const std::string piece = "Figure/" + std::to_string((n * 5) % manifest::kShowFigureCount);
  plat::Bitmap art = art::Get(piece);
  const int x0 = 20 + n * 30, y0 = 140 - art.Height() - 6;
  art::DrawOver(b, piece, x0, y0);
  // Must follow DrawOver: pixels less than half opaque go back to exact silver, or their blend
  // with it would miss the key and leave a fringe.
  for (int y = 0; y < art.Height(); ++y)
    for (int x = 0; x < art.Width(); ++x)
      if ((art.Row(y)[x] >> 24) < 128) b.SetPixel(x0 + x, y0 + y, kSilver);
  return b;
}

struct Cloud {
  int number, x, y1, y3;
};
constexpr Cloud kClouds[] = {{5001, 138, 33, 69}, {5002, 141, 33, 69}, {5003, 133, 27, 57}, {5004, 124, 33, 68}};

// Round a template's lines: an outline and a pale inside, keyed white.
plat::Bitmap GraffitiCloud(const Cloud& c) {
  plat::Bitmap b(276, 140);
  b.Fill(kWhite);
  // For 5003 the box is 123, 18, 253, 79; the cap at 272 keeps a larger x from reaching the page's
  // right edge.
  const double l = c.x - 10, t = c.y1 - 9, r = std::min(c.x + 120, 272), btm = c.y3 + 22;
  sh::Paint(b, plat::Rgb(90, 90, 120), sh::RoundBox(l, t, r, btm, 16));
  sh::Paint(b, plat::Rgb(90, 90, 120), sh::Triangle(l + 14, btm - 4, l - 6, btm + 16, l + 32, btm - 4));
  // Painted last, it leaves a two-pixel rim and hides the tail's overlap with the box. Its colour
  // must differ from white, or the inside would be keyed out.
  sh::Paint(b, plat::Rgb(255, 252, 225), sh::RoundBox(l + 2, t + 2, r - 2, btm - 2, 14));
  return b;
}

}  // namespace

plat::Bitmap ShowPicture(int number) {
  // A figure of its own on a stage of its own colour: sky, a light, a floor.
  const int n = number < 0 ? -number : number;
  plat::Bitmap b(140, 226);
  const double hue = (n * 67 + 200) % 360;
  for (int y = 0; y < 226; ++y)
    for (int x = 0; x < 140; ++x)
      b.SetPixel(x, y, y < 170 ? sh::Mix(sh::Hsv(hue, 0.35, 0.98), sh::Hsv(hue + 25, 0.12, 1.0), y / 169.0)
                               : sh::Mix(sh::Hsv(hue + 180, 0.25, 0.85), sh::Hsv(hue + 180, 0.35, 0.7), (y - 170) / 55.0));
  sh::Series s(static_cast<uint32_t>(n) + 17);
  for (int i = 0; i < 6; ++i)
    sh::Paint(b, sh::Hsv(hue + 40, 0.1, 1.0), sh::Disc(s.Range(0, 140), s.Range(0, 120), s.Range(4, 14)));
  // The last four numbers are the ellipse's extents, 70 ± 46 and 208 ± 8, so they change with its
  // centre and radii. It comes before the figure, which is drawn over it.
  sh::Paint(b, sh::Hsv(hue + 180, 0.45, 0.55), {[](double x, double y) {
                                                   const double dx = (x - 70) / 46, dy = (y - 208) / 8;
                                                   return dx * dx + dy * dy <= 1;
                                                 },
                                                 24, 200, 116, 216});
  const std::string piece = "Figure/" + std::to_string(n % manifest::kShowFigureCount);
  art::DrawOver(b, piece, 6, 84);
  return b;
}

std::vector<FolderPicture> MiniPageFolderPictures() {
  std::vector<FolderPicture> out;
  for (int n = 1201; n <= 1208; ++n) out.push_back({"GlobalSkin", std::to_string(n) + ".jpg", MiniPageSkin(n), true});
  for (int n : kShowNumbers) out.push_back({"GlobalShow", std::to_string(n) + ".jpg", ShowPicture(n), true});
  // Background and figure share a number and a folder; only the extension keeps 1.jpg and 1.bmp
  // apart.
  for (int n = 1; n <= 4; ++n) {
    out.push_back({"GlobalGraffiti", std::to_string(n) + ".jpg", GraffitiBackground(n), true});
    out.push_back({"GlobalGraffiti", std::to_string(n) + ".bmp", GraffitiFigure(n), false});
  }
  for (const Cloud& c : kClouds) out.push_back({"GlobalGraffiti", std::to_string(c.number) + ".bmp", GraffitiCloud(c), false});
  return out;
}

bool WriteMiniPageFolders(const std::string& root, std::vector<std::string>& folders,
                          const std::function<bool(const plat::Bitmap&, std::string&)>& encodeJpeg,
                          const std::function<std::string(const plat::Bitmap&)>& encodeBmp) {
  for (const FolderPicture& p : MiniPageFolderPictures()) {
    const std::string folder = root + p.folder + "/";
    if (!plat::CreateFolders(folder)) return false;
    // Named as soon as the folder exists, so after a later failure the list can hold a folder that
    // is only partly filled.
    if (std::find(folders.begin(), folders.end(), p.folder) == folders.end()) folders.push_back(p.folder);
    std::string data;
    // The encoders report failure differently: the JPEG one returns false, the BMP one an empty
    // string. Either ends the run, and files already written stay.
    if (p.jpeg ? !encodeJpeg(p.picture, data) : (data = encodeBmp(p.picture)).empty()) return false;
    if (!plat::WriteFile(folder + p.name, data)) {
      std::fprintf(stderr, "zvpictures: cannot write %s%s\n", folder.c_str(), p.name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace zv::pictures
