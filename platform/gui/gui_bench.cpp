// A form's paint cycle (invalidate, WM_PAINT, a canvas's fill, present)
// against the same fill by a canvas on a bitmap; a screenshot of five windows (two ARGB, one at
// a constant alpha, one shaped) against copying the screen's pixels.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "tests/support/benchratio.h"

namespace {

// Hands the display over to the window layer but returns a raw pointer to it, which is good until
// another display is installed. The class is registered once, since every benchmark here that
// opens windows calls this in the same process.
plat::gui::HeadlessDisplay* Fresh() {
  auto d = std::make_unique<plat::gui::HeadlessDisplay>();
  plat::gui::HeadlessDisplay* p = d.get();
  plat::gui::InstallDisplay(std::move(d));
  if (!plat::IsWindowClassRegistered("BenchForm")) {
    plat::WindowClass cls;
    cls.name = "BenchForm";
    plat::RegisterWindowClass(cls);
  }
  return p;
}

void BM_FormPaintCycle(benchmark::State& state) {
  Fresh();
  uint32_t word = 0xFF102030u;
  // The form is 400 x 600, the size BM_FillBaseline fills, so the ratio shows the cost of the
  // paint cycle itself. The procedure holds word by reference and must not outlive this function,
  // hence the DestroyWindow at the end.
  plat::WndHandle form = plat::CreateWindowEx(
      0, "BenchForm", 0, {100, 100, 500, 700}, 0, 0,
      [&](plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m != plat::WM_PAINT) return plat::DefWindowProc(w, m, wp, lp);
        plat::PaintStruct ps;
        if (plat::Canvas* c = plat::BeginPaint(w, ps)) {
          c->brush.color = word & 0xFFFFFF;
          c->FillRect(ps.rcPaint);
        }
        // Runs even when BeginPaint gave no canvas, so each BeginPaint has its EndPaint.
        plat::EndPaint(w, ps);
        return 0;
      });
  plat::ShowWindow(form, plat::SW_SHOW);
  // Gets the first show and paint out of the way before timing starts.
  plat::ProcessMessages();
  for (auto _ : state) {
    ++word;
    // The null rectangle marks the whole form, and ProcessMessages then dispatches the WM_PAINT,
    // so one turn of the loop is one full cycle in a new colour.
    plat::InvalidateRect(form, nullptr, false);
    plat::ProcessMessages();
  }
  plat::DestroyWindow(form);
}
BENCHMARK(BM_FormPaintCycle);

void BM_FillBaseline(benchmark::State& state) {
  plat::Bitmap b(400, 600);
  uint32_t word = 0xFF102030u;
  for (auto _ : state) {
    plat::Canvas c(b);
    c.brush.color = ++word & 0xFFFFFF;
    c.FillRect({0, 0, 400, 600});
    benchmark::DoNotOptimize(b.Row(0));
  }
}
BENCHMARK(BM_FillBaseline);

void BM_ScreenshotFiveWindows(benchmark::State& state) {
  plat::gui::HeadlessDisplay* d = Fresh();
  std::vector<plat::WndHandle> made;
  auto make = [&](plat::Rect r, uint32_t ex) {
    plat::WndHandle h = plat::CreateWindowEx(ex, "BenchForm", 0, r);
    plat::ShowWindow(h, plat::SW_SHOWNA);
    made.push_back(h);
    return h;
  };
  make({0, 0, 1280, 770}, 0);
  plat::WndHandle shaped = make({100, 100, 790, 660}, 0);
  plat::SetWindowRgn(shaped, {{2, 30, 688, 560}, {0, 32, 690, 558}, {1, 31, 689, 559}, {24, 8, 84, 30}});
  plat::WndHandle faded = make({300, 200, 990, 760}, plat::WS_EX_LAYERED);
  plat::SetLayeredWindowAttributes(faded, 235);
  plat::Bitmap shadow(706, 576, plat::PixelFormat::Argb);
  // Two pixels of three are premultiplied black at alpha 64, the third is fully transparent. Being
  // ARGB, the shadow has to be blended even at constant alpha 255.
  for (int y = 0; y < shadow.Height(); ++y)
    for (int x = 0; x < shadow.Width(); ++x) shadow.Row(y)[x] = (x + y) % 3 ? 0x40000000u : 0;
  for (plat::Point at : {plat::Point{316, 200}, plat::Point{50, 50}}) {
    // Starts as 1 x 1; the real place and the 706 x 576 pixels come with UpdateLayeredWindow.
    plat::WndHandle h = make({0, 0, 1, 1}, plat::WS_EX_LAYERED | plat::WS_EX_TRANSPARENT);
    plat::UpdateLayeredWindow(h, &at, shadow, 255);
  }
  plat::ProcessMessages();
  for (auto _ : state) {
    plat::Bitmap shot = d->Screenshot();
    benchmark::DoNotOptimize(shot.Row(0));
  }
  for (plat::WndHandle h : made) plat::DestroyWindow(h);
}
BENCHMARK(BM_ScreenshotFiveWindows);

void BM_ScreenCopyBaseline(benchmark::State& state) {
  plat::Bitmap src(1280, 800);
  for (auto _ : state) {
    // Made inside the loop because Screenshot also allocates its result on each call.
    plat::Bitmap dst(1280, 800);
    plat::CopyRect(dst, 0, 0, src, 0, 0, 1280, 800);
    benchmark::DoNotOptimize(dst.Row(0));
  }
}
BENCHMARK(BM_ScreenCopyBaseline);

}  // namespace

int main(int argc, char** argv) {
  // Each pair is a benchmark and its baseline, matched by name as text; renaming a function means
  // changing it here too.
  return zvbench::RunWithRatios(argc, argv, {{"BM_FormPaintCycle", "BM_FillBaseline"},
                                             {"BM_ScreenshotFiveWindows", "BM_ScreenCopyBaseline"}});
}
