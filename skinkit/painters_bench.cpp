// One button hover against the blend it rests on: the 23 x 22 image
// button entered with a 20-pixel chat icon, aligned in the middle tool
// bar, against SkinBlendMask of the same 23 x 22 alone.
#include <benchmark/benchmark.h>

#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/ui/control.h"
#include "skinkit/blend.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"
#include "tests/support/benchratio.h"

namespace {

// A built skin written as a JPEG file and loaded, once.
bool LoadSkin() {
  static const bool loaded = [] {
    const plat::Bitmap skin = zv::pictures::Skin(3);
    const std::string path = zvbench::NewFolder("painters") + "skin.jpg";
    plat::WriteFile(path, bmtest::MakeJpegOf(skin.Width(), skin.Height(),
                                             [&](int x, int y) { return skin.Pixel(x, y); }, 90));
    return ISkinEngine_InitialMain(path.c_str());
  }();
  return loaded;
}

void BM_SpeedButtonMouseEnter23x22(benchmark::State& state) {
  if (!LoadSkin()) return state.SkipWithError("the skin did not load");
  ui::Image image(nullptr);
  image.SetBounds(0, 0, 23, 22);
  TSkinPaintTarget target{}, origin{};
  target.X = 212;
  target.Y = 388;
  target.Colour = 0xF5E9DE;
  target.Image = &image;
  origin.X = 112;
  origin.Y = 4;
  for (auto _ : state) {
    ISkinEngine_SpeedButtonMouseEnter(ToolBarMiddle, &target, 1, &origin, ZV_ICONGROUP_CHAT_20x20, 2, "");
    benchmark::DoNotOptimize(image.Picture.Row(0));
  }
}
BENCHMARK(BM_SpeedButtonMouseEnter23x22)->Unit(benchmark::kMicrosecond);

void BM_SkinBlendMask23x22(benchmark::State& state) {
  if (!LoadSkin()) return state.SkipWithError("the skin did not load");
  plat::Bitmap back(23, 22);
  back.Fill(0xF5E9DE);
  for (auto _ : state) {
    SkinBlendMask(back, *SkinMainSkin(), 212, 388, FormSkinLib->ImageTransToolBarMiddle);
    benchmark::DoNotOptimize(back.Row(0));
  }
}
BENCHMARK(BM_SkinBlendMask23x22)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_SpeedButtonMouseEnter23x22", "BM_SkinBlendMask23x22"}});
}
