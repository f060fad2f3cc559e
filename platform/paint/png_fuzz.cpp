// Fuzz driver of the PNG loader: files as they come from peers and pages,
// through plat::LoadPngBytes (see tests/support/fuzzing.h for the bounded
// main).
#include <cstdint>
#include <string>

#include "platform/paint/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::Bitmap bitmap(2, 2);
  // A small limit keeps the mutants' claimed sizes cheap; the check is the same.
  bool loaded = plat::LoadPngBytes(std::string(reinterpret_cast<const char*>(data), size), bitmap, 1 << 16);
  if (!loaded && (bitmap.Width() != 2 || bitmap.Format() != plat::PixelFormat::Bgrx)) __builtin_trap();
  uint32_t sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) sum += bitmap.Row(y)[bitmap.Width() - 1];
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  plat::Bitmap plain(5, 3), argb(3, 7, plat::PixelFormat::Argb);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) plain.SetPixel(x, y, plat::Rgb(uint8_t(x * 40), uint8_t(y * 70), 9));
  argb.Row(2)[1] = 0x80402010;
  for (const plat::Bitmap* b : {&plain, &argb}) {
    std::string png;
    if (plat::EncodePng(*b, png)) seeds.push_back(png);
  }
  zvfuzz::Options o;
  for (const char* chunk : {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "gAMA"}) o.tokens.emplace_back(chunk, 4);
  for (uint32_t v : {1u, 8u, 16u, 0x01000000u, 0x00400000u}) o.tokens.push_back(zvfuzz::U32Token(v));
  o.keep = [](const std::string& input) {
    plat::Bitmap b(1, 1);
    return plat::LoadPngBytes(input, b, 1 << 16);
  };
  return zvfuzz::Main(argc, argv, "png_fuzz", seeds, o);
}

#endif
