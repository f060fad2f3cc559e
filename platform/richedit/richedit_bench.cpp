// A message view's rows: appending the rows after the 100th while the two
// oldest paragraphs go for each new row (as the chat window trims), against
// appending without trimming, each measured early (rows 101-200) and late
// (rows 901-1000); painting a 380 x 450 view of 100 paragraphs from its
// cached layouts against drawing the same texts' layouts straight; and a
// key typed (and taken back) at the end of a paragraph of 4000 characters
// against one of 100 after 39 others, the view painted after each; and a
// paste of 1 MiB whole against the part of it the chat input takes.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/cairobitmap.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/richedit.h"
#include "tests/support/benchratio.h"

namespace {

using namespace plat;

const bool kFonts = [] {
  TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  return true;
}();

struct Scene {
  WndHandle form = 0, view = 0;
  explicit Scene(uint32_t style = ES_READONLY) {
    (void)kFonts;
    gui::InstallDisplay(std::make_unique<gui::HeadlessDisplay>());
    if (!IsWindowClassRegistered("BenchChat")) {
      WindowClass cls;
      cls.name = "BenchChat";
      RegisterWindowClass(cls);
    }
    form = CreateWindowEx(0, "BenchChat", 0, {0, 0, 400, 470}, 0, 0,
                          [](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                            if (m == WM_NOTIFY) return 0;
                            return DefWindowProc(w, m, wp, lp);
                          });
    RegisterRichEditClass();
    view = CreateWindowEx(0, kRichEditClass, WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, {10, 10, 390, 460},
                          form, 2);
    SendMessage(view, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE | ENM_LINK | ENM_KEYEVENTS | ENM_MOUSEEVENTS);
    SendMessage(view, EM_AUTOURLDETECT, 1, 0);
  }
  ~Scene() {
    DestroyWindow(form);
    ProcessMessages();
  }
  void Format(uint32_t color, int points) {
    CharFormat2 cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
    cf.yHeight = points * 20;
    cf.crTextColor = color;
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", "宋体");
    SendMessage(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<intptr_t>(&cf));
  }
  void Replace(const std::string& s) { SendMessage(view, EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(s.c_str())); }
  void Select(int a, int b) {
    CharRange r{a, b};
    SendMessage(view, EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
  }
  // One chat row: a header and a text paragraph, then the view to its end.
  void Row(int n) {
    Select(-1, -1);
    Format(0x408000, 9);
    Replace("alice 12:00:" + std::to_string(n % 60) + "\r\n");
    Format(0x000000, 10);
    Replace("第" + std::to_string(n) + "条消息 hello there, see www.example.com 你好\r\n");
    SendMessage(view, WM_VSCROLL, SB_BOTTOM, 0);
  }
  // The two oldest paragraphs, as the chat view removes them.
  void Trim() {
    for (int pass = 0; pass < 2; ++pass) {
      int len = static_cast<int>(SendMessage(view, EM_LINELENGTH, 0, 0));
      Select(0, len + 1);
      Replace("");
    }
  }
};

// Rows range(0)+1 .. range(0)+100, trimmed to 100 rows (or not).
void Rows(benchmark::State& state, bool trim) {
  int from = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    for (int n = 1; n <= from; ++n) {
      scene->Row(n);
      if (trim && n > 100) scene->Trim();
    }
    state.ResumeTiming();
    for (int n = from + 1; n <= from + 100; ++n) {
      scene->Row(n);
      if (trim) scene->Trim();
    }
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_RowsTrimmed(benchmark::State& state) { Rows(state, true); }
void BM_RowsAppendedOnly(benchmark::State& state) { Rows(state, false); }
BENCHMARK(BM_RowsTrimmed)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAppendedOnly)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);

std::string Paragraph(int i) {
  return "第" + std::to_string(i) + "段 the quick brown fox 跳过了懒狗 and runs on to wrap here";
}

void BM_PaintView(benchmark::State& state) {
  Scene scene;
  scene.Format(0, 10);
  for (int i = 0; i < 100; ++i) scene.Replace(Paragraph(i) + (i < 99 ? "\r\n" : ""));
  ShowWindow(scene.form, SW_SHOW);
  ProcessMessages();
  for (auto _ : state) {
    InvalidateRect(scene.view, nullptr, false);
    UpdateWindow(scene.view);
  }
}
BENCHMARK(BM_PaintView);

// The same texts laid out once, drawn straight onto a surface of the size.
void BM_PaintLayoutsStraight(benchmark::State& state) {
  (void)kFonts;
  TextEngine* e = TextEngine::ForThisThread();
  std::vector<PangoLayout*> layouts;
  std::vector<int> tops;
  int top = 0;
  for (int i = 0; i < 100; ++i) {
    PangoLayout* l = e->NewLayout();
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, TextEngine::FamilyOf("宋体").c_str());
    pango_font_description_set_absolute_size(d, 13 * PANGO_SCALE);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(l, 380 * PANGO_SCALE);
    std::string u = GbkToUtf8(Paragraph(i));
    pango_layout_set_text(l, u.data(), static_cast<int>(u.size()));
    int w, h;
    pango_layout_get_pixel_size(l, &w, &h);
    layouts.push_back(l);
    tops.push_back(top);
    top += h;
  }
  Bitmap surface(400, 470);
  for (auto _ : state) {
    Canvas c(surface);
    c.brush = {0xFFFFFF, BrushStyle::Solid};
    c.FillRect({10, 10, 390, 460});
    CairoOn on(surface);
    cairo_t* cr = on.Context({10, 10, 390, 460});
    for (size_t i = 0; i < layouts.size() && tops[i] < 450; ++i) {
      cairo_move_to(cr, 10, 10 + tops[i]);
      pango_cairo_show_layout(cr, layouts[i]);
    }
    benchmark::DoNotOptimize(surface.Row(20));
  }
  for (PangoLayout* l : layouts) g_object_unref(l);
}
BENCHMARK(BM_PaintLayoutsStraight);

// A key at the end of a paragraph of range(0) characters and a Backspace,
// each painted, as a user types into the chat input; the view holds 4000
// characters either way (paragraphs of the length before the last).
void BM_KeyAtTheEnd(benchmark::State& state) {
  Scene scene(ES_WANTRETURN);
  scene.Format(0, 10);
  const size_t length = static_cast<size_t>(state.range(0));
  std::string text;
  for (int i = 0; text.size() < length; ++i) text += "word" + std::to_string(i) + " ";
  text.resize(length);
  for (size_t n = length; n < 4000; n += length) scene.Replace(text + "\r\n");
  scene.Replace(text);
  ShowWindow(scene.form, SW_SHOW);
  SetFocus(scene.view);
  ProcessMessages();
  for (auto _ : state) {
    SendMessage(scene.view, WM_CHAR, 'x', 1);
    UpdateWindow(scene.view);
    SendMessage(scene.view, WM_KEYDOWN, VK_BACK, 1);
    UpdateWindow(scene.view);
  }
}
BENCHMARK(BM_KeyAtTheEnd)->Arg(100)->Arg(4000);

// A paste of 1 MiB of lines into an editable view, the view painted after
// it: the whole text (range(0) 0) against the 4080 positions the chat input
// takes of it; each undone before the next.
void BM_PasteMiB(benchmark::State& state) {
  Scene scene(ES_WANTRETURN);
  scene.Format(0, 10);
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += "第" + std::to_string(i) + "行 some words of a line\n";
  const int room = state.range(0) == 0 ? 1 << 30 : static_cast<int>(state.range(0));
  ShowWindow(scene.form, SW_SHOW);
  SetFocus(scene.view);
  ProcessMessages();
  for (auto _ : state) {
    RichEditPaste(scene.view, text, room);
    UpdateWindow(scene.view);
    state.PauseTiming();
    SendMessage(scene.view, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(""));
    UpdateWindow(scene.view);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteMiB)->Arg(0)->Arg(4080)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_RowsTrimmed/100", "BM_RowsAppendedOnly/100"},
                                 {"BM_RowsTrimmed/900", "BM_RowsAppendedOnly/900"},
                                 {"BM_RowsTrimmed/900", "BM_RowsTrimmed/100"},
                                 {"BM_RowsAppendedOnly/900", "BM_RowsAppendedOnly/100"},
                                 {"BM_PaintView", "BM_PaintLayoutsStraight"},
                                 {"BM_KeyAtTheEnd/4000", "BM_KeyAtTheEnd/100"},
                                 {"BM_PasteMiB/0", "BM_PasteMiB/4080"}});
}
