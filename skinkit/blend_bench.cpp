// The skin's hot paths against plain references: SkinBlendMask over a
// 400 x 600 panel against extended precision read through a clamping
// accessor per pixel, and ISkinEngine_InitialMain of generated skins
// against decoding them alone.
#include <benchmark/benchmark.h>

#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "skinkit/blend.h"
#include "skinkit/blend_reference.h"
#include "skinkit/skinkit.h"
#include "tests/support/benchratio.h"

namespace {

// Both benchmarks work on these inputs. With the origin at (120, 80) a 400 x 600 target reads mask
// columns 120 to 519, which clamp to column 9, while rows 80 to 679 stay inside the mask's 700.
struct Panel {
  plat::Bitmap skin = zv::pictures::Skin(3);
  plat::Bitmap mask = zv::pictures::ImageTransMain();  // 10 x 700, read clamped past column 9
  plat::Bitmap start{400, 600};
  Panel() { start.Fill(0xEAF0F7); }
};

// Built on the first call and const afterwards, so the two blends start from identical pixels and
// the building stays outside the timed loops.
const Panel& ThePanel() {
  static const Panel p;
  return p;
}

void BM_SkinBlendMask(benchmark::State& state) {
  const Panel& p = ThePanel();
  // Copied once before the loop: each pass blends into the result of the last, and no copy is
  // timed.
  plat::Bitmap t = p.start;
  for (auto _ : state) {
    SkinBlendMask(t, p.skin, 120, 80, p.mask);
    // Makes the written pixels count as used, so the compiler can't drop the blend.
    benchmark::DoNotOptimize(t.Row(0));
  }
}
BENCHMARK(BM_SkinBlendMask)->Unit(benchmark::kMicrosecond);

void BM_ReferenceBlendMask(benchmark::State& state) {
  const Panel& p = ThePanel();
  plat::Bitmap t = p.start;
  for (auto _ : state) {
    // The origin must stay equal to the one in BM_SkinBlendMask, or the ratio compares different
    // work.
    skinref::BlendMask(t, p.skin, 120, 80, p.mask);
    benchmark::DoNotOptimize(t.Row(0));
  }
}
BENCHMARK(BM_ReferenceBlendMask)->Unit(benchmark::kMicrosecond);

// A generated skin of the size as a JPEG file, made once.
const std::string& SkinFile(int w, int h) {
  static std::string files[2];
  // There are two slots, one for width 1024 and one for any other width. A third size needs a slot
  // of its own, or it gets the file made for the second.
  std::string& f = files[w == 1024 ? 0 : 1];
  if (f.empty()) {
    plat::Bitmap base = zv::pictures::Skin(5), picture(w, h);
    plat::StretchHalftone(picture, 0, 0, w, h, base, 0, 0, base.Width(), base.Height());
    f = zvbench::NewFolder("skin") + "skin.jpg";
    plat::WriteFile(f, bmtest::MakeJpegOf(w, h, [&](int x, int y) { return picture.Pixel(x, y); }, 90));
  }
  return f;
}

void BM_InitialMain(benchmark::State& state) {
  const std::string& f = SkinFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (!ISkinEngine_InitialMain(f.c_str())) state.SkipWithError("the skin did not load");
    // Unloading is part of the timed pass, so each load starts without a skin held from the pass
    // before.
    ISkinEngine_UninitialMain();
  }
}
BENCHMARK(BM_InitialMain)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_DecodeSkin(benchmark::State& state) {
  const std::string& f = SkinFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    plat::Bitmap b(1, 1);
    if (!b.LoadFile(f)) state.SkipWithError("the skin did not decode");
    benchmark::DoNotOptimize(b.Row(0));
  }
}
BENCHMARK(BM_DecodeSkin)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names the measured benchmark first and its reference second. The names carry the
  // registered arguments, so a size changed in Args must change here too.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_SkinBlendMask", "BM_ReferenceBlendMask"},
                                 {"BM_InitialMain/1024/768", "BM_DecodeSkin/1024/768"},
                                 {"BM_InitialMain/1920/1080", "BM_DecodeSkin/1920/1080"}});
}
