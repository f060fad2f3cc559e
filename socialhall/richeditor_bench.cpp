// The chat editor's two paths that run per message: rows shown in a message
// view that drops its oldest message while it holds over 100 lines, against
// rows appended without trimming, each measured early (rows 101-200) and
// late (rows 901-1000); and the input box of 4080 characters with 40
// emoticons and 20 addresses turned into inner chat text, against reading
// the same range's text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/richedit.h"
#include "socialhall/richeditor.h"
#include "socialhall/richeditor_fixture.h"
#include "tests/support/benchratio.h"

namespace {

using hall::TVekorRichEditor20;

// Runs during static initialization, before main. The program folder becomes install/program/, so
// the "..\GlobalEmote" in an emoticon's path leads to install/GlobalEmote, where WriteEmoticons
// puts the pictures.
const bool kSetUp = [] {
  plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  std::string install = zvbench::NewFolder("install");
  plat::CreateFolders(install + "program");
  plat::SetProgramFolder(install + "program/");
  editortest::WriteEmoticons(install);
  return true;
}();

// A form with one chat editor on it. The destructor resets the view before it destroys the form
// the view was created on, then runs pending messages so that they do not wait for the next scene.
struct Scene {
  plat::WndHandle form = 0;
  std::unique_ptr<TVekorRichEditor20> view = std::make_unique<TVekorRichEditor20>();
  explicit Scene(bool readOnly) {
    (void)kSetUp;
    plat::gui::InstallDisplay(std::make_unique<plat::gui::HeadlessDisplay>());
    if (!plat::IsWindowClassRegistered("BenchChatForm")) {
      plat::WindowClass cls;
      cls.name = "BenchChatForm";
      plat::RegisterWindowClass(cls);
    }
    plat::RegisterRichEditClass();
    form = plat::CreateWindowEx(0, "BenchChatForm", 0, {0, 0, 400, 470});
    view->Create(true, form, 2, {10, 10, 390, 460});
    plat::SendMessage(view->m_hWnd, plat::EM_AUTOURLDETECT, 1, 0);
    if (readOnly) plat::SendMessage(view->m_hWnd, plat::EM_SETREADONLY, 1, 0);
  }
  ~Scene() {
    view.reset();
    plat::DestroyWindow(form);
    plat::ProcessMessages();
  }
  // One chat row as the chat window shows it: a header paragraph and the
  // message's paragraph.
  void Row(int n) {
    TVekorRichEditor20& v = *view;
    // A caret of -1 is the end of the text. The "\r\n" appended last ends the message's paragraph,
    // so the next row's header starts a paragraph of its own.
    v.SetCaret(-1);
    v.SetCharFormat("宋体", 9, false, false, false, 0x408000);
    v.AppendText("alice 2026-12-16 12:00:" + std::to_string(n % 60) + "\r\n   ");
    v.SetCharFormat("宋体", 10, false, false, false, 0);
    v.AppendMarkupText("第" + std::to_string(n) + "条消息 hello there, see <url>www.example.com</url> 你好");
    v.AppendText("\r\n");
    plat::SendMessage(v.m_hWnd, plat::WM_VSCROLL, plat::SB_BOTTOM, 0);
  }
  // Counts display lines, not paragraphs, so a wrapped message counts more than once. With at
  // least two lines a row, a trimmed view keeps about 50 rows at most, whether 100 or 900 came
  // before.
  void Trim() {
    while (plat::SendMessage(view->m_hWnd, plat::EM_GETLINECOUNT, 0, 0) > 100) view->RemoveFirstMessage();
  }
};

// Rows range(0)+1 .. range(0)+100, trimmed (or not).
void Rows(benchmark::State& state, bool trim) {
  int from = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // A new scene per iteration, since rows left from the last one would change the starting
    // count. Building it, adding the first rows and tearing it down run with the timer paused; the
    // 100 rows between are measured.
    auto scene = std::make_unique<Scene>(true);
    for (int n = 1; n <= from; ++n) {
      scene->Row(n);
      if (trim) scene->Trim();
    }
    state.ResumeTiming();
    for (int n = from + 1; n <= from + 100; ++n) {
      scene->Row(n);
      if (trim) scene->Trim();
    }
    state.PauseTiming();
    scene.reset();
    // The timer must run again here, because the next PauseTiming expects a running one.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_RowsTrimmed(benchmark::State& state) { Rows(state, true); }
void BM_RowsAppendedOnly(benchmark::State& state) { Rows(state, false); }
BENCHMARK(BM_RowsTrimmed)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAppendedOnly)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);

// Characters, not bytes: a GBK lead byte takes the byte after it along, so the four bytes of "看 h"
// count as 3. A lead byte at the very end counts as one by itself.
int Positions(const std::string& gbk) {
  int n = 0;
  for (size_t i = 0; i < gbk.size(); ++i, ++n)
    if (plat::IsGbkLead(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size()) ++i;
  return n;
}

// 4080 positions: 40 pieces of text, each followed by an emoticon, every
// second piece with an address in it.
struct InputBox : Scene {
  InputBox() : Scene(false) {
    const char* faces[] = {"weixiao.gif", "se.gif", "daku.gif"};
    const std::string filler = "聊天的内容 text 测试一下, ";
    // 101 positions of text and one emoticon make 102, and 40 times that is 4080. An odd piece
    // takes five fillers of 17 (85) and 16 x's; an even one has 32 positions of address text, four
    // fillers (100) and one x.
    for (int i = 0; i < 40; ++i) {
      std::string piece = i % 2 == 0 ? "看 http://www.example" + std::to_string(i % 10) + ".com/p&q<r " : "";
      while (Positions(piece + filler) <= 101) piece += filler;
      piece.append(static_cast<size_t>(101 - Positions(piece)), 'x');
      view->AppendText(piece);
      view->SetCaret(-1);
      view->InsertEmoticon(plat::ProgramFolder() + "..\\GlobalEmote\\" + faces[i % 3]);
    }
    count = view->CharCount();
  }
  int count = 0;
};

void BM_BuildMarkupText(benchmark::State& state) {
  InputBox box;
  // A box of another size would give figures that cannot be compared, so the run is marked as
  // failed and its loop does not start.
  if (box.count != 4080 || box.view->m_Emoticons.size() != 40) state.SkipWithError("the input box is not as meant");
  size_t bytes = 0;
  for (auto _ : state) {
    std::string inner = box.view->BuildMarkupText(0, box.count, box.view->m_Emoticons);
    bytes = inner.size();
    benchmark::DoNotOptimize(inner.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildMarkupText);

void BM_GetRangeText(benchmark::State& state) {
  InputBox box;
  for (auto _ : state) {
    std::string text = box.view->GetRangeText(0, box.count);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_GetRangeText);

}  // namespace

int main(int argc, char** argv) {
  // The third pair sets late rows against early ones in the trimmed view, which shows whether a
  // row's cost grows with the number of rows that went before it.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_RowsTrimmed/100", "BM_RowsAppendedOnly/100"},
                                 {"BM_RowsTrimmed/900", "BM_RowsAppendedOnly/900"},
                                 {"BM_RowsTrimmed/900", "BM_RowsTrimmed/100"},
                                 {"BM_BuildMarkupText", "BM_GetRangeText"}});
}
