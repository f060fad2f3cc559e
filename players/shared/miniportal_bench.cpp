// The mini portal list paint of the tile and rank layouts, their pictures
// held in the started core's rich-media list, against the same list bitmap
// filled once with the same strings drawn uncut at the same places; one drag
// step of the scroll bar kit with its paint on a 450-pixel
// bar against copying the same 450 rows from one held picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/imagelib/imagelib.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "players/shared/miniportal.h"
#include "skinkit/skinkit.h"
#include "tests/support/benchratio.h"

namespace {

// The offset counts bytes from the start of the record, and the terminating zero is copied too, so
// the target field needs room for size + 1 bytes.
void PutText(ShareMsgRecord& r, size_t offset, const std::string& s) {
  std::memcpy(reinterpret_cast<char*>(&r) + offset, s.c_str(), s.size() + 1);
}

// One constant gives both the name of the jpg file and the text at offset 1300 of the items, so
// the two stay equal.
const char kPicture[] = "0123456789abcdef0123456789abcdef";

// The core started in an install of its own with an account, the skin
// library made, and the pictures in the account's folder, known to the
// core's rich-media list, as the host has them after a download.
struct Core {
  // Stays false through each early return; only the last step, adding the picture to the
  // rich-media list, can set it. Lists aborts on false, so no benchmark times a paint without its
  // pictures.
  bool ok = false;
  Core() {
    const std::string root = zvbench::NewFolder("core");
    const std::string account = root + "Act/";
    if (!plat::CreateFolders(root + "program/") || !plat::CreateFolders(root + "Template/") ||
        !plat::CreateFolders(account + "Image/"))
      return;
    // The folders, this database file, the copied library and the program folder setting all come
    // before VekorBigBang, which starts the core on them.
    plat::WriteFile(root + "Template/SysEnv.db", "");
    if (!plat::CopyFile(zvbench::BuiltBinDir() + "libsqlagent.so", root + "program/libsqlagent.so")) return;
    plat::SetProgramFolder(root + "program/");
    if (VekorBigBang() != 1) return;
    auto master = std::make_unique<ActMasterRecord>();
    std::memset(master.get(), 0, sizeof(ActMasterRecord));
    // Read, change one field, write back: the rest of the record goes back as the core gave it.
    IActEnv_GetActMaster(master.get());
    std::memcpy(master->szAccountFolder, account.c_str(), account.size() + 1);
    IActEnv_SetActMaster(master.get());
    ISkinEngine_InitialMain((root + "no-skin.jpg").c_str());
    // A thumbnail as the pages give them, with detail for the stretch.
    const std::string file = std::string(kPicture) + ".jpg";
    // The red value wraps at 256, so column 86 gives 258 - 256 = 2 and a sharp edge; green (at
    // most 238) and blue stay within a byte.
    const std::string jpeg = bmtest::MakeJpegOf(160, 120, [](int x, int y) {
      return plat::Rgb(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(x ^ y));
    });
    if (!plat::WriteFile(account + "Image/" + file, jpeg)) return;
    RichMediaResRecord r{};
    std::memset(r.SrcUrlMD5, 0x01, 16);
    // The record was zeroed first and one byte is held back, so the name stays terminated even if
    // it is cut.
    std::strncpy(r.FileName, file.c_str(), sizeof(r.FileName) - 1);
    ok = IActEnv_AddRichMediaRes(&r, 1) != 0;
  }
};

struct Lists {
  TFrameMiniPortal frame{nullptr};
  TMiniPortalGroupNode node;
  Lists(int kind) {
    // Static, so the first Lists starts the core and the later benchmarks share it.
    static const Core core;
    if (!core.ok) std::abort();
    frame.SetBounds(0, 0, 276, 120);
    frame.m_pGroupNode = &node;
    node.m_pFrameMiniPortal = &frame;
    // Four tiles fill the list in two rows of two, while a rank list is one item whose record
    // holds all ten entries.
    for (int i = 0; i < (kind == 4 ? 4 : 1); ++i) {
      auto* it = new TMiniPortalMsgItem;
      it->kind = kind;
      it->record.nBodyKind = kind == 4 ? 3 : 1;
      std::strcpy(it->record.szProvider, "unknown");
      PutText(it->record, 1300, kPicture);
      PutText(it->record, 2456, "电影名字很长很长");
      PutText(it->record, 2912, "演员甲 演员乙 演员丙");
      for (int e = 0; e < 10; ++e) {
        // Entries are 136 bytes apart with the remark 65 bytes into each: entry 9 has its name at
        // 2952 and its remark at 3017.
        PutText(it->record, 1728 + 136 * size_t(e), "榜单第" + std::to_string(e + 1) + "名");
        PutText(it->record, 1728 + 136 * size_t(e) + 65, "备注");
      }
      node.items.push_back(it);
    }
  }
};

void Paint(benchmark::State& state, int kind) {
  Lists l(kind);
  // The frame's 120 pixels less the 20-pixel bar.
  plat::Bitmap list(276, 100);
  for (auto _ : state) {
    l.frame.PaintMsgList(list);
    benchmark::DoNotOptimize(list.Row(0));
  }
}

void Baseline(benchmark::State& state, int kind) {
  Lists l(kind);
  plat::Bitmap list(276, 100);
  std::vector<std::pair<plat::Point, std::string>> texts;
  if (kind == 4) {
    for (int i = 0; i < 4; ++i) {
      // Tile 0 stands at the upper right: i = 0, 1, 2, 3 give (138, 0), (0, 0), (138, 50), (0,
      // 50).
      int ox = i % 2 == 0 ? 138 : 0, oy = i >= 2 ? 50 : 0;
      texts.push_back({{ox + 68, oy + 6}, "电影名字很长很长"});
      texts.push_back({{ox + 46, oy + 27}, "演员甲 演员乙 演员丙"});
    }
  } else {
    // The node's rankPage is null, so the list shows entries 6 to 10. Their rows start at y = 30,
    // 51, 72, 93 and 114, the last one below the 100-row bitmap.
    for (int i = 5; i < 10; ++i) {
      texts.push_back({{9, 21 * i - 75}, std::to_string(i + 1) + ".榜单第" + std::to_string(i + 1) + "名"});
      texts.push_back({{90, 21 * i - 75}, "备注"});
      texts.push_back({{140, 21 * i - 75}, "评0.0"});
    }
  }
  plat::Font font = l.frame.PaintBoxMsgList->Font();
  for (auto _ : state) {
    list.Fill(0xF3F0EC);
    plat::Canvas c(list);
    c.font = font;
    c.brush.style = plat::BrushStyle::Clear;
    for (const auto& [at, s] : texts) c.TextOut(at.x, at.y, s);
    benchmark::DoNotOptimize(list.Row(0));
  }
}

void BM_PaintTiles(benchmark::State& s) { Paint(s, 4); }
void BM_PaintRank(benchmark::State& s) { Paint(s, 6); }
void BM_FillAndTextTiles(benchmark::State& s) { Baseline(s, 4); }
void BM_FillAndTextRank(benchmark::State& s) { Baseline(s, 6); }
BENCHMARK(BM_PaintTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndTextTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintRank)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndTextRank)->Unit(benchmark::kMicrosecond);

void BM_DragAndPaintScrollBar(benchmark::State& state) {
  TFormImageLibLite lib;
  ui::PaintBox box(nullptr);
  box.SetBounds(0, 0, 13, 450);
  TVScrollState s;
  // The layout comes first, because dragging and painting work on the state it prepares.
  lib.LayoutScrollBar(&box, s, 0.2f, 0.0f);
  plat::Bitmap bar(13, 450);
  int y = 20, step = 1;
  s.Zone = 3;
  s.DragY = y;
  for (auto _ : state) {
    // Turns the drag round at both ends: y climbs from 20 to 300, goes down to 19 and climbs
    // again, one pixel for each iteration.
    if (y >= 300 || y <= 19) step = -step;
    y += step;
    lib.DragScrollBar(4000, &box, y, s);
    lib.PaintScrollBarInto(bar, s.Zone, s.GripTop, s.ThumbLength, s.ThumbTop);
    benchmark::DoNotOptimize(bar.Row(0));
  }
}
BENCHMARK(BM_DragAndPaintScrollBar)->Unit(benchmark::kMicrosecond);

void BM_Copy450Rows(benchmark::State& state) {
  plat::Bitmap held(13, 450), bar(13, 450);
  held.Fill(0xE0E0E0);
  for (auto _ : state) {
    plat::Canvas c(bar);
    c.Draw(0, 0, held);
    benchmark::DoNotOptimize(bar.Row(0));
  }
}
BENCHMARK(BM_Copy450Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair sets a measured benchmark against its baseline; the strings have to match the
  // registered function names.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_PaintTiles", "BM_FillAndTextTiles"},
                                 {"BM_PaintRank", "BM_FillAndTextRank"},
                                 {"BM_DragAndPaintScrollBar", "BM_Copy450Rows"}});
}
