// A full repaint of a 690 x 560 chat window holding 50 rows, its message
// and input views with it, against one skin panel painted over its client
// area; the 1000th received row with the
// trimming to 100 lines against the 101st and against rows appended with
// no trimming at all.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/richedit.h"
#include "platform/ui/application.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatbench_fixture.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/richeditor.h"
#include "tests/support/benchratio.h"

namespace {

using chatbench::Desktop;
using chatbench::Row;

// A received row as the hall shows it: the trimming between the row and
// the gap, or none.
void Receive(hall::TFormCSkinIMPChat& w, int i, bool trim) {
  w.RemoveTailGap();
  w.AppendChatRow(Row(i));
  if (trim)
    while (w.MessageLineCount() > 100 && w.RemoveFirstMessage()) {
    }
  w.AddTailGap();
}

struct Shown {
  ui::Application app;
  std::unique_ptr<hall::TFormCSkinIMPChat> window;
  Shown() {
    Desktop();
    window = std::make_unique<hall::TFormCSkinIMPChat>();
    window->SetBounds(100, 100, 690, 560);
    window->Show();
    app.ProcessMessages();
  }
};

// Invalidates the window with its children and paints until nothing is
// invalid: the form paints first, its child views after it.
void RepaintAll(plat::WndHandle window) {
  plat::InvalidateRect(window, nullptr, false);
  plat::UpdateWindow(window);
  while (plat::ProcessMessages() > 0) {
  }
}

void BM_ChatWindowRepaint(benchmark::State& state) {
  Shown s;
  for (int i = 0; i < 50; ++i) Receive(*s.window, i, true);
  s.app.ProcessMessages();
  const plat::WndHandle form = s.window->Handle();
  const plat::WndHandle views[] = {plat::GetDlgItem(form, hall::kMessageViewId),
                                   plat::GetDlgItem(form, hall::kInputViewId)};
  long long viewPaints = 0, childPaints = 0;
  const int hook = plat::AddMessageHook([&](plat::WindowMessage& m) {
    if (m.message != plat::WM_PAINT) return false;
    ++childPaints;
    if (m.window == views[0] || m.window == views[1]) ++viewPaints;
    return false;
  });
  for (auto _ : state) RepaintAll(form);
  plat::RemoveMessageHook(hook);
  // Each repaint paints the message and the input views once, and the
  // form's other child windows.
  state.counters["view_paints"] = benchmark::Counter(static_cast<double>(viewPaints), benchmark::Counter::kAvgIterations);
  state.counters["child_paints"] =
      benchmark::Counter(static_cast<double>(childPaints), benchmark::Counter::kAvgIterations);
  if (views[0] == 0 || views[1] == 0 || viewPaints < 2 * static_cast<long long>(state.iterations()))
    state.SkipWithError("the views did not paint");
}
BENCHMARK(BM_ChatWindowRepaint)->Unit(benchmark::kMillisecond);

void BM_OnePanelOfTheClientArea(benchmark::State& state) {
  Desktop();
  ui::Application app;
  ui::Form form;
  form.SetBounds(100, 100, 690, 560);
  auto* box = new ui::PaintBox(&form);
  box->SetAlign(ui::Align::Client);
  box->OnPaint = [box](ui::Control&) {
    TSkinPaintTarget t{};
    t.PaintBox = box;
    ISkinEngine_PaintPanel(9, &t, 15986924);
  };
  form.Show();
  app.ProcessMessages();
  for (auto _ : state) RepaintAll(form.Handle());
}
BENCHMARK(BM_OnePanelOfTheClientArea)->Unit(benchmark::kMillisecond);

// Rows arrive after n - 1 before them; each iteration is one more.
void Rows(benchmark::State& state, int before, bool trim) {
  Shown s;
  for (int i = 0; i < before; ++i) Receive(*s.window, i, trim);
  int i = before;
  for (auto _ : state) Receive(*s.window, i++, trim);
}

void BM_Row1000Trimmed(benchmark::State& state) { Rows(state, 999, true); }
BENCHMARK(BM_Row1000Trimmed)->Unit(benchmark::kMicrosecond);
// The 101st row itself: the view is filled again before each, so a few
// iterations measure it (each set-up is a hundred rows).
void BM_Row101Trimmed(benchmark::State& state) {
  Shown s;
  hall::TVekorRichEditor20& view = *s.window->m_pMessageView;
  for (auto _ : state) {
    state.PauseTiming();
    view.ClearText();
    view.m_nTailStart = view.m_nTailEnd = 0;
    for (int i = 0; i < 100; ++i) Receive(*s.window, i, true);
    state.ResumeTiming();
    Receive(*s.window, 100, true);
  }
}
BENCHMARK(BM_Row101Trimmed)->Iterations(20)->Unit(benchmark::kMicrosecond);
void BM_Row1000Untrimmed(benchmark::State& state) { Rows(state, 999, false); }
BENCHMARK(BM_Row1000Untrimmed)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ChatWindowRepaint", "BM_OnePanelOfTheClientArea"},
                                 {"BM_Row1000Trimmed", "BM_Row101Trimmed/iterations:20"},
                                 {"BM_Row1000Trimmed", "BM_Row1000Untrimmed"}});
}
