// The mini page's page picture: six message lines on the JPEG skin against
// the same page without the skin file (the plain 0xFAFAFA page), also with
// the skin painted anew at each paint (another file each time); and the repaint
// of one hot 20-pixel line against the whole page. Each paint makes its
// page bitmap afresh, as the paint event does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/minipage/minipage.h"
#include "common/minipage/minipage_fixture.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/paint/textengine.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int32_t kSkin = 1205, kNoSkin = 4999;

struct Page {
  minipagetest::TestLoader loader;
  TMiniPageFrame frame{nullptr, &loader};

  explicit Page(int32_t skin) {
    static const std::string root = [] {
      const std::string r = zvbench::NewFolder("minipage");
      const std::string skin = zvbench::BuiltBinDir() + "../GlobalSkin/1205.jpg";
      if (!plat::CreateFolders(r + "program/") || !plat::CreateFolders(r + "GlobalSkin/") ||
          !plat::CopyFile(skin, r + "GlobalSkin/1205.jpg") || !plat::CopyFile(skin, r + "GlobalSkin/1206.jpg"))
        std::abort();
      plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
      plat::SetProgramFolder(r + "program/");
      return r;
    }();
    frame.SetBounds(0, 0, 276, 160);
    loader.cfg.apptype = 1002;
    loader.cfg.minipagebidx = skin;
    const char* texts[] = {"今天天气很好，出去走走", "推荐一个好看的网站", "第三条消息的文字稍长一些，会被截断",
                           "最后几行", "Hello, mini page", "第六条"};
    for (int i = 0; i < 6; ++i) loader.items[0].push_back(minipagetest::MakeItem(1002, 0, i, texts[i]));
    frame.LoadMiniPage(0);
    if (frame.PaintBoxPage->Width() != 276 || frame.PaintBoxPage->Height() != 140) std::abort();
  }
  void Paint(const plat::Rect& dirty) {
    plat::Bitmap page(276, 140);
    frame.PaintPage(page, dirty);
    benchmark::DoNotOptimize(page.Row(0));
  }
};

const plat::Rect kWhole{0, 0, 276, 140};

void BM_PageOnSkin(benchmark::State& state) {
  Page p(kSkin);
  for (auto _ : state) p.Paint(kWhole);
}
// Two files of the same skin in turn: each paint decodes its skin.
void BM_PageOnSkinPaintedAnew(benchmark::State& state) {
  Page p(kSkin);
  for (auto _ : state) {
    p.frame.SkinNumber = p.frame.SkinNumber == kSkin ? kSkin + 1 : kSkin;
    p.Paint(kWhole);
  }
}
void BM_PageWithoutSkinFile(benchmark::State& state) {
  Page p(kNoSkin);
  for (auto _ : state) p.Paint(kWhole);
}
void BM_HotLineOnSkin(benchmark::State& state) {
  Page p(kSkin);
  p.frame.HotItem = 2;
  const plat::Rect line = p.frame.ItemRect(2);
  const plat::Rect inPage{line.left, line.top - 20, line.right, line.bottom - 20};
  for (auto _ : state) p.Paint(inPage);
}
void BM_HotPageOnSkin(benchmark::State& state) {
  Page p(kSkin);
  p.frame.HotItem = 2;
  for (auto _ : state) p.Paint(kWhole);
}
BENCHMARK(BM_PageOnSkin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageOnSkinPaintedAnew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageWithoutSkinFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HotLineOnSkin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HotPageOnSkin)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_PageOnSkin", "BM_PageWithoutSkinFile"},
                                 {"BM_PageOnSkinPaintedAnew", "BM_PageWithoutSkinFile"},
                                 {"BM_HotLineOnSkin", "BM_HotPageOnSkin"}});
}
