// Fuzz driver of the bitmap loaders: BMP and JPEG files as they come from
// disk, through Bitmap::LoadBytes (see tests/support/fuzzing.h for the
// bounded main).
#include <cstdint>
#include <string>

#include "platform/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::Bitmap bitmap(2, 2);
  bool loaded = bitmap.LoadBytes(std::string(reinterpret_cast<const char*>(data), size));
  // A refused file leaves the bitmap as it was; a loaded one has every row.
  if (!loaded && (bitmap.Width() != 2 || bitmap.Height() != 2)) __builtin_trap();
  uint32_t sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) sum += bitmap.Pixel(bitmap.Width() - 1, y) + bitmap.Row(y)[0];
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "platform/bitmap_fixture.h"
#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  auto colour = [](int x, int y) { return plat::Rgb(uint8_t(x * 40), uint8_t(y * 70), uint8_t(x ^ y)); };
  std::vector<std::string> seeds;
  for (int bpp : {8, 24, 32})
    for (bool topDown : {false, true}) seeds.push_back(bmtest::MakeBmp(5, 3, bpp, topDown, colour));
  seeds.push_back(bmtest::MakeJpeg(17, 9, plat::Rgb(200, 120, 40)));
  seeds.push_back(bmtest::MakeJpeg(3, 40, plat::Rgb(1, 2, 3)));
  zvfuzz::Options o;
  // Header sizes, bit depths, compressions and the JPEG markers.
  for (uint32_t v : {12u, 40u, 52u, 1u, 4u, 16u, 3u}) o.tokens.push_back(zvfuzz::U32Token(v));
  for (const char* marker : {"\xFF\xC0", "\xFF\xC2", "\xFF\xC4", "\xFF\xDA", "\xFF\xDB", "\xFF\xDD", "\xFF\xD9"})
    o.tokens.emplace_back(marker, 2);
  o.keep = [](const std::string& input) { return plat::Bitmap(1, 1).LoadBytes(input); };
  return zvfuzz::Main(argc, argv, "bitmap_fuzz", seeds, o);
}

#endif
