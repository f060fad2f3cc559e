// What the built-in pictures cost: every maker once, as the skin library's
// first form makes them, against decoding one 1024 x 768 skin (the work the
// library does at every skin load); and one skin made, zvpictures' work for
// each of its 25.
#include <benchmark/benchmark.h>

#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap_fixture.h"
#include "tests/support/benchratio.h"

namespace pic = zv::pictures;

namespace {

void BM_AllBuiltInPictures(benchmark::State& state) {
  for (auto _ : state)
    for (const pic::BuiltIn& b : pic::BuiltIns()) {
      if (b.picture) {
        plat::Bitmap p = b.picture();
        benchmark::DoNotOptimize(p.Row(0));
      } else {
        plat::ImageList l = b.list();
        benchmark::DoNotOptimize(l.Count());
      }
    }
}
BENCHMARK(BM_AllBuiltInPictures)->Unit(benchmark::kMillisecond);

void BM_DecodeSkin(benchmark::State& state) {
  plat::Bitmap skin = pic::Skin(16);
  std::string jpeg = bmtest::MakeJpegOf(skin.Width(), skin.Height(), [&](int x, int y) { return skin.Pixel(x, y); }, 90);
  for (auto _ : state) {
    plat::Bitmap b(1, 1);
    benchmark::DoNotOptimize(b.LoadBytes(jpeg));
  }
}
BENCHMARK(BM_DecodeSkin)->Unit(benchmark::kMillisecond);

void BM_MakeSkin(benchmark::State& state) {
  for (auto _ : state) {
    plat::Bitmap b = pic::Skin(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(b.Row(0));
  }
}
BENCHMARK(BM_MakeSkin)->Arg(16)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_AllBuiltInPictures", "BM_DecodeSkin"}});
}
