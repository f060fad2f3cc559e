// One step of a thumb drag over a message view of 100 rows (the bar's
// drag, the view's position, view and bar painted) against setting the same
// positions and painting the view alone; one font-name choice with 20 chat
// windows open (every input view's font, one push) against applying the
// font to one window's input view 20 times, and against applying it once
// to each of the 20 windows' input views. The ratios are of CPU time: all
// the work is on the benchmark's thread, and the waits for a CPU of a busy
// machine moved these microsecond figures by half in real time. They run
// in 25 repetitions of a twentieth of a second instead of five of a
// quarter: a burst of another process's work that met two of five moved a
// median by a quarter (a cv of 14-16% on both sides of the font ratio),
// where finer turns meet both sides alike and a median of 25 holds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "common/imagelib/imagelib.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/richedit.h"
#include "platform/ui/application.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatbench_fixture.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "socialhall/richeditor.h"
#include "tests/support/benchratio.h"

namespace {

using chatbench::Desktop;
using chatbench::Row;

// The hall (no link: its pushes are written into its slot only), the
// image library and the chat windows in the hall's registry.
struct Hall {
  ui::Application app;
  std::unique_ptr<TFormImageLibLite> lib;
  std::unique_ptr<hall::TFormVozUduzerHall> form;
  std::vector<hall::TFormCSkinIMPChat*> windows;
  explicit Hall(int count) {
    Desktop();
    lib = std::make_unique<TFormImageLibLite>();
    form = std::make_unique<hall::TFormVozUduzerHall>("1");
    if (!hall::g_pMsgViewList) hall::g_pMsgViewList = new hall::TMsgViewList();
    for (int i = 0; i < count; ++i) {
      auto* w = new hall::TFormCSkinIMPChat();
      w->SetBounds(100 + 10 * i, 100, 550, 560);
      w->Show();
      hall::g_pMsgViewList->AddObject(std::to_string(i),
                                      new hall::TVekorMsgViewContainer(hall::kMsgViewChat, nullptr, nullptr, w));
      windows.push_back(w);
    }
    app.ProcessMessages();
  }
  // The entries go with the windows, as at close-all: left behind emptied,
  // every later run's choice would walk them too, hundreds by the last
  // repetitions.
  ~Hall() {
    for (int i = 0; i < hall::g_pMsgViewList->Count(); ++i) hall::g_pMsgViewList->Objects(i)->m_frmIMPChat = nullptr;
    hall::g_pMsgViewList->Clear();
    for (hall::TFormCSkinIMPChat* w : windows) delete w;
  }
};

// The message view of 100 rows with its bar shown and its thumb pressed.
struct Dragged : Hall {
  hall::TFormCSkinIMPChat* w;
  hall::ChatInteraction* in;
  int grab = 0;
  Dragged() : Hall(1), w(windows[0]), in(w->m_pInteraction.get()) {
    for (int i = 0; i < 100; ++i) {
      w->AppendChatRow(Row(i));
      w->AddTailGap();
    }
    in->SetScrollY(hall::kMessageViewId, 0);
    in->ResizeView(hall::kMessageViewId);
    app.ProcessMessages();
    grab = in->Scroll(hall::kMessageViewId).state.ThumbTop + 2;
    in->BarDown(hall::kMessageViewId, ui::MouseButton::Left, grab);
  }
  // The view painted whole, and the form where it became invalid (the bar).
  void Paint(bool form) {
    plat::InvalidateRect(w->m_pMessageView->m_hWnd, nullptr, false);
    plat::UpdateWindow(w->m_pMessageView->m_hWnd);
    if (form) plat::UpdateWindow(w->ui::Form::Handle());
  }
};

void BM_ThumbDragStep(benchmark::State& state) {
  Dragged d;
  int i = 0;
  for (auto _ : state) {
    d.in->BarMove(hall::kMessageViewId, d.grab + (i++ % 2 ? 0 : 20));
    d.Paint(true);
  }
}
BENCHMARK(BM_ThumbDragStep)->Unit(benchmark::kMicrosecond);

void BM_ScrollPositionAndViewPaint(benchmark::State& state) {
  Dragged d;
  // The positions the drag above alternates between.
  d.in->BarMove(hall::kMessageViewId, d.grab + 20);
  const int far = d.in->ScrollY(hall::kMessageViewId);
  if (far == 0) state.SkipWithError("the drag did not move the view");
  int i = 0;
  for (auto _ : state) {
    d.in->SetScrollY(hall::kMessageViewId, i++ % 2 ? 0 : far);
    d.Paint(false);
  }
}
BENCHMARK(BM_ScrollPositionAndViewPaint)->Unit(benchmark::kMicrosecond);

void BM_FontNameChoiceTwentyWindows(benchmark::State& state) {
  Hall h(20);
  hall::TFormCSkinIMPChat* w = h.windows[0];
  w->m_pFontNameList->m_nOwnerTag = hall::kFontNameListId;
  int i = 0;
  for (auto _ : state) {
    w->m_nFontNameChoice = i++ % 2 ? 8 : 11;
    w->m_pInteraction->DropdownSelected(w->m_pFontNameList);
  }
}
BENCHMARK(BM_FontNameChoiceTwentyWindows)->Unit(benchmark::kMicrosecond);

void BM_ApplyInputFontTwentyTimes(benchmark::State& state) {
  Hall h(1);
  hall::TFormCSkinIMPChat* w = h.windows[0];
  int i = 0;
  for (auto _ : state) {
    h.form->m_MyFont[0] = i++ % 2 ? 8 : 11;
    for (int n = 0; n < 20; ++n) w->ApplyInputFont();
  }
}
BENCHMARK(BM_ApplyInputFontTwentyTimes)->Unit(benchmark::kMicrosecond);

// The applies the choice makes, with the same 20 windows open: once to
// each window's input view.
void BM_ApplyInputFontToTwentyWindows(benchmark::State& state) {
  Hall h(20);
  int i = 0;
  for (auto _ : state) {
    h.form->m_MyFont[0] = i++ % 2 ? 8 : 11;
    for (hall::TFormCSkinIMPChat* w : h.windows) w->ApplyInputFont();
  }
}
BENCHMARK(BM_ApplyInputFontToTwentyWindows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ThumbDragStep", "BM_ScrollPositionAndViewPaint"},
                                 {"BM_FontNameChoiceTwentyWindows", "BM_ApplyInputFontTwentyTimes"},
                                 {"BM_FontNameChoiceTwentyWindows", "BM_ApplyInputFontToTwentyWindows"}},
                                /*cpuTime=*/true, {.repetitions = 25, .seconds = 0.05});
}
