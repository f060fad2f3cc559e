// The painters against the blend they rest on: ISkinEngine_PaintPanel of a
// 690 x 80 chat panel (fill, blend, hand-over and cache copy) against
// SkinBlendMask of that area alone; one hover of a 23 x 22 button with a
// 20-pixel chat icon, aligned in the middle tool bar, against SkinBlendMask
// of 23 x 22 alone.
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

// The panel's size and its place in the window; both panel benchmarks use them, so they blend the
// same part of the skin.
constexpr int kPanelW = 690, kPanelH = 80, kPanelX = 0, kPanelY = 130;

// A generated 1024 x 768 skin loaded once for the run.
bool SkinLoaded() {
  // A static inside the function runs once, so the benchmarks share one skin and loading it stays
  // outside the timed loops. A failure is remembered too, and each benchmark then skips itself.
  static const bool loaded = [] {
    plat::Bitmap base = zv::pictures::Skin(3);
    const std::string f = zvbench::NewFolder("painters") + "skin.jpg";
    // The generated picture is repeated by the modulo until it covers 1024 x 768.
    plat::WriteFile(f,
                    bmtest::MakeJpegOf(
                        1024, 768, [&](int x, int y) { return base.Pixel(x % base.Width(), y % base.Height()); }, 90));
    return ISkinEngine_InitialMain(f.c_str());
  }();
  return loaded;
}

void BM_PaintPanel(benchmark::State& state) {
  if (!SkinLoaded()) return state.SkipWithError("the skin did not load");
  ui::PaintBox box(nullptr);
  box.SetBounds(0, 0, kPanelW, kPanelH);
  // The cache has exactly the paint box's size. PaintPanel copies into no other, and the copy
  // would drop out of the measured time.
  plat::Bitmap cache(kPanelW, kPanelH);
  TSkinPaintTarget t{};
  t.X = kPanelX;
  t.Y = kPanelY;
  t.PaintBox = &box;
  t.CacheBitmap = &cache;
  for (auto _ : state) {
    ISkinEngine_PaintPanel(Chat, &t, 0xF3F0EC);
    benchmark::DoNotOptimize(cache.Row(0));
  }
}
BENCHMARK(BM_PaintPanel)->Unit(benchmark::kMicrosecond);

void BM_SkinBlendMaskPanel(benchmark::State& state) {
  if (!SkinLoaded()) return state.SkipWithError("the skin did not load");
  plat::Bitmap t(kPanelW, kPanelH);
  // Filled once, outside the loop: the fill belongs to the painter's cost, and only the blend is
  // measured here.
  t.Fill(0xF3F0EC);
  const plat::Bitmap& mask = *FormSkinLib->WindowMask(Chat);
  for (auto _ : state) {
    SkinBlendMask(t, *SkinMainSkin(), kPanelX, kPanelY, mask);
    benchmark::DoNotOptimize(t.Row(0));
  }
}
BENCHMARK(BM_SkinBlendMaskPanel)->Unit(benchmark::kMicrosecond);

void BM_SpeedButtonMouseEnter23x22(benchmark::State& state) {
  if (!SkinLoaded()) return state.SkipWithError("the skin did not load");
  ui::Image image(nullptr);
  image.SetBounds(0, 0, 23, 22);
  TSkinPaintTarget target{}, origin{};
  // Position, colour and size are those of the bare blend below, so the ratio shows what the
  // button adds around it.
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
  if (!SkinLoaded()) return state.SkipWithError("the skin did not load");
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
  // Each pair names the painter first and the blend it is measured against second. The names are
  // plain strings and must follow the functions registered above when those are renamed.
  return zvbench::RunWithRatios(argc, argv, {{"BM_PaintPanel", "BM_SkinBlendMaskPanel"},
                                 {"BM_SpeedButtonMouseEnter23x22", "BM_SkinBlendMask23x22"}});
}
