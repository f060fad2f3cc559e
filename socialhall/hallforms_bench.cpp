// The hall's skin set-up against loading the skin alone, and the painting
// of the sixteen-font menu against sixteen text draws of its captions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/canvas.h"
#include "platform/paint/textengine.h"
#include "platform/ui/application.h"
#include "skinkit/skinkit.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "tests/support/benchratio.h"

namespace {

std::string SkinPath() { return zvbench::BuiltBinDir() + "../GlobalSkin/" + hall::kSkinFileNames[16]; }

// The benchmark library may call one benchmark function several times while it settles the
// iteration count, so the static flag keeps the headless display from being installed twice.
void Desktop() {
  static bool made = false;
  if (made) return;
  made = true;
  plat::gui::InstallDisplay(std::make_unique<plat::gui::HeadlessDisplay>());
}

// The three steps of the hall's set-up, as it makes and frees them.
void BM_HallSkinSetUp(benchmark::State& state) {
  Desktop();
  const std::string skin = SkinPath();
  for (auto _ : state) {
    // The && skips the later steps once one fails; the three frees below run either way, in the
    // reverse order of the set-up.
    bool ok = ISkinEngine_InitialMain(skin.c_str()) && ISkinEngine_InitialMenuShadow() &&
              ISkinEngine_InitialMiniPortalShadow();
    benchmark::DoNotOptimize(ok);
    ISkinEngine_UninitialMiniPortalShadow();
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMain();
  }
}
BENCHMARK(BM_HallSkinSetUp)->Unit(benchmark::kMillisecond);

void BM_InitialMainAlone(benchmark::State& state) {
  Desktop();
  const std::string skin = SkinPath();
  for (auto _ : state) {
    // Load and free are both timed here, as above, so the ratio shows what the two shadow steps
    // add.
    benchmark::DoNotOptimize(ISkinEngine_InitialMain(skin.c_str()));
    ISkinEngine_UninitialMain();
  }
}
BENCHMARK(BM_InitialMainAlone)->Unit(benchmark::kMillisecond);

std::string Caption(int i) { return "Font name " + std::to_string(i); }

void BM_MenuPaint(benchmark::State& state) {
  Desktop();
  ui::Application app;
  int32_t selection = -1;
  hall::TFormQeloToolDropdownList menu;
  menu.Setup(0, false, 16, 204, &selection, nullptr);
  for (int i = 0; i < 16; ++i) menu.AddItem(std::to_string(i), Caption(i), -1);
  menu.Relayout();
  menu.SetBounds(100, 100, menu.Width(), menu.Height());
  menu.Show();
  // Messages queued by showing the menu are handled before the loop, which leaves only the repaint
  // in the measured time.
  app.ProcessMessages();
  for (auto _ : state) menu.PaintBoxMenu->Repaint();
}
BENCHMARK(BM_MenuPaint)->Unit(benchmark::kMicrosecond);

void BM_SixteenTextDraws(benchmark::State& state) {
  // Rows start at y = 3 + 16 * i, so the sixteenth starts at 243, inside the height of 258.
  plat::Bitmap b(204, 258);
  plat::Canvas c(b);
  c.font.face = "Tahoma";
  c.font.SetSize(8);
  c.brush.style = plat::BrushStyle::Clear;
  // The captions are built ahead, so the loop times drawing and no string making.
  std::string captions[16];
  for (int i = 0; i < 16; ++i) captions[i] = Caption(i);
  for (auto _ : state)
    for (int i = 0; i < 16; ++i) c.TextOut(3, 3 + 16 * i, captions[i]);
}
BENCHMARK(BM_SixteenTextDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  // The pairs go by the registered function names: renaming a benchmark means changing its name
  // here too.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_HallSkinSetUp", "BM_InitialMainAlone"}, {"BM_MenuPaint", "BM_SixteenTextDraws"}});
}
