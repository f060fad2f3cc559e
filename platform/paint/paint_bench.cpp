// Speeds of the painting layer against the libraries under it:
// - a 1024 x 768 JPEG decoded into a 32-bit bitmap against libjpeg's own
//   decode into RGB rows (the goal: at most 1.1 times);
// - TextFit of a 60-character mixed line against pango's plain measure of
//   the same UTF-8 text in the same face (the goal: at most 2 times).
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <pango/pangocairo.h>

#include <random>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/gbk.h"
#include "platform/paint/canvas.h"
#include "platform/paint/textengine.h"
#include "tests/support/benchratio.h"

namespace {

// A photograph-like picture: smooth gradients with noise, so that the
// decoder does the work of a real one.
std::string MakePhoto(int w, int h) {
  std::mt19937 rng(7);
  return bmtest::MakeJpegOf(
      w, h,
      [&](int x, int y) {
        return plat::Rgb(static_cast<uint8_t>(x * 255 / w + rng() % 24), static_cast<uint8_t>(y * 255 / h + rng() % 24),
                         static_cast<uint8_t>((x + y) * 128 / (w + h) + rng() % 24));
      },
      85);
}

const std::string& Photo() {
  static const std::string photo = MakePhoto(1024, 768);
  return photo;
}

void BM_JpegIntoBitmap(benchmark::State& state) {
  plat::Bitmap b(1, 1);
  for (auto _ : state) {
    if (!b.LoadBytes(Photo())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.Row(0));
  }
}
BENCHMARK(BM_JpegIntoBitmap)->Unit(benchmark::kMillisecond);

void BM_JpegLibjpegRgb(benchmark::State& state) {
  std::vector<unsigned char> rgb;
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(Photo().data()), Photo().size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    rgb.resize(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = &rgb[size_t(d.output_scanline) * d.output_width * 3];
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_JpegLibjpegRgb)->Unit(benchmark::kMillisecond);

// 60 characters: Chinese, Latin letters, digits and punctuation.
const std::string kLine = "今天下午三点在会议室开会 meeting at 3pm, 请准时参加！Agenda: 2026 计划 谢谢大家 okay";

void BM_TextFit(benchmark::State& state) {
  plat::Bitmap b(1, 1);
  plat::Canvas canvas(b);
  canvas.font.SetSize(9);
  int fit = 0;
  plat::Size whole;
  if (!canvas.TextFit(kLine, 200, fit, whole)) state.SkipWithError("no text engine");
  for (auto _ : state) {
    canvas.TextFit(kLine, 200, fit, whole);
    benchmark::DoNotOptimize(fit);
  }
}
BENCHMARK(BM_TextFit)->Unit(benchmark::kMicrosecond);

void BM_PangoMeasure(benchmark::State& state) {
  std::string utf8 = plat::GbkToUtf8(kLine);
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* d = pango_font_description_from_string("WenQuanYi Zen Hei 12px");
  pango_layout_set_font_description(layout, d);
  for (auto _ : state) {
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    benchmark::DoNotOptimize(w);
  }
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(context);
}
BENCHMARK(BM_PangoMeasure)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_JpegIntoBitmap", "BM_JpegLibjpegRgb"}, {"BM_TextFit", "BM_PangoMeasure"}});
}
