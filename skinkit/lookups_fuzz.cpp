// Fuzz driver of the picture files the look-ups open: a rich-media picture
// in the program's picture folder, found through the started core, and a
// BMP painted out (see tests/support/fuzzing.h for the bounded main).
#include <cstdint>
#include <string>

#include "corehub/api/richmedia_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "skinkit/formskinlib.h"
#include "skinkit/lookups.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

const char kName[] = "0123456789abcdef0123456789abcdef.jpg";

// One install, one started core and the skin library form for the run.
struct World {
  World() {
    install.CopyFromBin({"libsqlagent.so"});
    if (VekorBigBang() != 1) __builtin_trap();
    ISkinEngine_InitialMain((install.install() + "no-skin.jpg").c_str());
    if (!FormSkinLib || !plat::CreateFolders(install.install() + "DefaultImage")) __builtin_trap();
    picture = install.install() + "DefaultImage/" + kName;
    bmp = install.install() + "input.bmp";
  }
  ~World() {
    ISkinEngine_UninitialMain();
    IActEnv_ClearRichMediaRes();
    VekorCool();
  }
  zvtest::TempInstall install;
  std::string picture, bmp;
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int32_t category = size ? data[0] % 13 : 4;
  if (!plat::WriteFile(w.picture, bytes) || !plat::WriteFile(w.bmp, bytes)) __builtin_trap();

  plat::BitmapHandle h = plat::CreateBitmap(3, 3);
  int32_t drawn = ISkinEngine_GetRichMediaResBitmap(category, h, kName);
  auto bmp = plat::FindBitmap(h);
  if (const SkinPictureCategory* c = SkinPictureCategoryOf(category)) {
    // Drawn or not, the bitmap has the category's size.
    if (bmp->Width() != c->width || bmp->Height() != c->height) __builtin_trap();
  } else if (drawn != 0 || bmp->Width() != 3) {
    __builtin_trap();
  }

  // The caller's bitmap keeps its size whatever the file holds.
  bmp->SetSize(5, 4);
  ISkinEngine_PaintOutBMP(h, w.bmp.c_str(), 0xC0C0C0);
  if (bmp->Width() != 5 || bmp->Height() != 4) __builtin_trap();
  plat::DestroyBitmap(h);
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "platform/bitmap_fixture.h"
#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  auto colour = [](int x, int y) { return plat::Rgb(uint8_t(x * 40), uint8_t(y * 70), uint8_t(x ^ y)); };
  std::vector<std::string> seeds;
  for (int bpp : {8, 24, 32}) seeds.push_back(bmtest::MakeBmp(5, 3, bpp, false, colour));
  seeds.push_back(bmtest::MakeJpeg(40, 30, plat::Rgb(200, 120, 40)));
  seeds.push_back(bmtest::MakeJpeg(3, 50, plat::Rgb(1, 2, 3)));
  zvfuzz::Options o;
  for (uint32_t v : {12u, 40u, 1u, 24u, 3u}) o.tokens.push_back(zvfuzz::U32Token(v));
  for (const char* marker : {"\xFF\xD8", "\xFF\xC0", "\xFF\xC4", "\xFF\xDA", "\xFF\xD9", "BM"})
    o.tokens.emplace_back(marker, 2);
  o.keep = [](const std::string& input) { return plat::Bitmap(1, 1).LoadBytes(input); };
  return zvfuzz::Main(argc, argv, "lookups_fuzz", seeds, o);
}

#endif
