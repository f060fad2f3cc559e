// A thumb drag step of the share-message list over 200 items (each visible
// item painted into its own bitmap: texts measured, pictures looked up)
// against drawing the same visible items from item bitmaps made once; the
// item text of 200 rank lists, films and shortcuts against concatenating
// the same fields into a std::string.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "common/imagelib/imagelib.h"
#include "common/pictures/pictures.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/canvas.h"
#include "platform/ui/application.h"
#include "socialhall/hall.h"
#include "socialhall/sharelist.h"
#include "tests/support/benchratio.h"

namespace {

// Names the account folder in the run folder and is set as the hall's own id, so both agree on
// where the picture lies.
constexpr int32_t kOwnId = 70001;
// The 32 characters double as the picture's file name, and each record with a picture points to
// that one file. The copies below take 32 bytes, without the terminator.
const char kHex[] = "0123456789abcdef0123456789abcdef";

// Builds a record whose numbers and texts depend only on i and kind, so each run measures the same
// data.
std::unique_ptr<ShareMsgRecord> Record(int i, int32_t kind) {
  auto r = std::make_unique<ShareMsgRecord>();
  // Fields not set below stay zero: their texts are empty and nRecastType marks the item as not
  // forwarded.
  std::memset(r.get(), 0, sizeof *r);
  r->nBodyKind = kind;
  r->nListKind = i % 2 ? 27 : 9;
  r->ui16SrvCls = 1;
  r->ui64ZVID = 1000 + i;
  r->tmMsgDtTm = 1276560000 + i * 60;
  // The index is cut to one byte, which keeps the ids distinct for the 200 records used here.
  r->abMsgID[0] = static_cast<uint8_t>(i);
  zv::PutText(r->szProvider, "unknown");
  zv::PutText(r->szRecastComment, "看一看这个 " + std::to_string(i));
  ShareMsgBody& b = r->Body;
  switch (kind) {
    case 1:
      std::memcpy(b.RankList.szPictUrlMD5, kHex, 32);
      // All ten entries are filled, with scores falling from 90 to 81, so the item text has the
      // full list to go through.
      for (int k = 0; k < 10; ++k) {
        zv::PutText(b.RankList.aEntries[k].szTitle, "排行第" + std::to_string(k + 1) + "名的作品");
        zv::PutText(b.RankList.aEntries[k].szRemark, "点评 " + std::to_string(k));
        b.RankList.aEntries[k].nScore = 90 - k;
      }
      break;
    case 3:
      std::memcpy(b.Film.szCoverUrlMD5, kHex, 32);
      zv::PutText(b.Film.szName, "一部电影的名字");
      zv::PutText(b.Film.szType, "剧情");
      zv::PutText(b.Film.szShortComment, "值得一看");
      zv::PutText(b.Film.szCastOfChar, "甲 乙 丙");
      zv::PutText(b.Film.szRegion, "中国大陆");
      b.Film.tmReleased = 1262304000 + i * 86400;
      b.Film.nScore = 85;
      zv::PutText(b.Film.szSummary, std::string(40, 'x') + "一段很长的简介文字，讲述了电影的故事。");
      break;
    case 5:
      std::memcpy(b.ShortcutDoc.szPhotoUrlMD5, kHex, 32);
      // The shortcut is given kind 1 together with the Video fields filled below.
      b.ShortcutDoc.nScKind = 1;
      zv::PutText(b.ShortcutDoc.szTitle, "在线视频的标题");
      zv::PutText(b.ShortcutDoc.szType, "动作 冒险");
      zv::PutText(b.ShortcutDoc.Kind.Video.szComment, "好看");
      zv::PutText(b.ShortcutDoc.Kind.Video.szCastOfChar, "丁 戊");
      zv::PutText(b.ShortcutDoc.Kind.Video.szRegion, "香港");
      b.ShortcutDoc.Kind.Video.tmReleased = 1262304000 + i * 86400;
      zv::PutText(b.ShortcutDoc.szIntro, "简介：一段介绍。");
      zv::PutText(b.ShortcutDoc.szUrl, "http://video.example/" + std::to_string(i));
      break;
    case 2:
      std::memcpy(b.MicroBlog.szPictUrlMD5, kHex, 32);
      zv::PutText(b.MicroBlog.szContent, "一条微博的内容，说了一些话，也许很长也许很短 " + std::to_string(i));
      break;
    // Kinds 0, 4, 6 and 7 end up here and get only a title.
    default:
      zv::PutText(b.Text.szTitle, "一句分享的话，带着一些 English words 和数字 " + std::to_string(i));
      break;
  }
  return r;
}

// The hall linked to nothing, its skin and the own account's picture in a
// run folder, and a list frame of 285 x 460 over 200 items.
struct World {
  // Members are destroyed in reverse order: the items first, then the form, the image library, the
  // hall and last the application. The frame's destructor does not read its items, so their going
  // first does no harm.
  std::unique_ptr<ui::Application> app;
  std::unique_ptr<hall::TFormVozUduzerHall> hallForm;
  std::unique_ptr<TFormImageLibLite> lib;
  std::unique_ptr<ui::Form> form;
  hall::TFrameSimpleMsgList* frame = nullptr;
  TZvShareMsgList items;
  bool ok = false;

  // Any early return leaves ok false, and the list benchmarks then report an error instead of
  // timing a half-built window.
  World() {
    plat::gui::InstallDisplay(std::make_unique<plat::gui::HeadlessDisplay>());
    const std::string root = zvbench::NewFolder("install");
    if (!plat::CreateFolders(root + "program/") || !plat::CreateFolders(root + "GlobalSkin/") ||
        !plat::CreateFolders(root + std::to_string(kOwnId) + "/Image/"))
      return;
    plat::SetProgramFolder(root + "program/");
    // The skin picture and its file name use the same index, 16, and have to stay in step.
    plat::Bitmap skin = zv::pictures::Skin(16);
    plat::WriteFile(root + "GlobalSkin/" + hall::kSkinFileNames[16],
                    bmtest::MakeJpegOf(skin.Width(), skin.Height(), [&](int x, int y) { return skin.Pixel(x, y); }));
    plat::WriteFile(root + std::to_string(kOwnId) + "/Image/" + kHex + ".jpg",
                    bmtest::MakeJpegOf(400, 300, [](int x, int y) {
                      return plat::Rgb(static_cast<uint8_t>(x / 2), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y));
                    }));
    app = std::make_unique<ui::Application>();
    // The frame's constructor looks for the hall, and its scroll bar code for the image library,
    // so both are made before the frame.
    hallForm = std::make_unique<hall::TFormVozUduzerHall>("1");
    if (!hallForm->FormCreate()) return;
    hallForm->m_MyZVID[0] = kOwnId;
    lib = std::make_unique<TFormImageLibLite>();
    form = std::make_unique<ui::Form>();
    form->SetBounds(0, 0, 285, 460);
    form->SetClientSize(285, 460);
    frame = new hall::TFrameSimpleMsgList(form.get());
    frame->SetBounds(0, 0, 285, 460);
    // Ten kinds repeat while every ninth item, from 4 on, is forwarded. As 9 and 10 share no
    // factor, the 22 forwarded items spread over all ten places of the pattern.
    const int32_t kinds[] = {0, 1, 2, 3, 5, 0, 2, 6, 7, 4};
    int32_t top = 0;
    for (int i = 0; i < 200; ++i) {
      auto r = Record(i, kinds[i % 10]);
      if (i % 9 == 4) r->nRecastType = 1;
      auto* n = new TZvShareMsgNode(*r);
      n->ui32Reserved[3] = static_cast<uint32_t>(top);
      // The height has to be stored before FrameResize, which sums this word. Here 178 items of 70
      // and 22 of 140 make 15540 pixels.
      n->ui32HeadVer = n->nRecastType ? 140 : 70;
      top += static_cast<int32_t>(n->ui32HeadVer);
      items.AddObject(std::to_string(i), n);
    }
    // InitialList comes first, because FrameResize does nothing until the frame is initialised.
    frame->InitialList(&items);
    frame->FrameResize();
    form->Show();
    app->ProcessMessages();
    // Without a visible bar there is no thumb to drag, so the world counts as usable only when the
    // content overflowed.
    ok = frame->PaintBoxScrollBar->Visible();
  }
  // PaintList expects a canvas of exactly the list box's size.
  plat::Bitmap ListBitmap() const {
    return plat::Bitmap(frame->PaintBoxMsgList->Width(), frame->PaintBoxMsgList->Height());
  }
};

// Built on first use and then shared, so the scroll position one benchmark leaves is where the
// next one starts.
World& TheWorld() {
  static World w;
  return w;
}

// The thumb held and moved a pixel down and back, the list painted after
// each move as its paint event does.
void BM_ThumbDragStep(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) {
    state.SkipWithError("no list");
    return;
  }
  auto* f = w.frame;
  plat::Bitmap list = w.ListBitmap();
  plat::Canvas c(list);
  // A canvas over a separate bitmap does not have the list box's font, and the item texts are
  // measured with it.
  c.font = f->PaintBoxMsgList->Font();
  // Taken before the press. The thumb is gripped 2 pixels below its top and first moved 58 pixels,
  // so the timed steps start away from the grip point.
  const int y = f->m_ScrollState.ThumbTop + 60;
  f->m_ScrollState.Zone = 0;
  f->PaintBoxScrollBarMouseDown(ui::MouseButton::Left, f->m_ScrollState.ThumbTop + 2);
  f->PaintBoxScrollBarMouseMove(y);
  int k = 0;
  for (auto _ : state) {
    // The y alternates between y + 1 and y, so no call repeats the last position; a move that
    // leaves the offset unchanged would return without scrolling.
    f->PaintBoxScrollBarMouseMove(y + (++k & 1));
    f->PaintList(c);
    benchmark::DoNotOptimize(list.Row(0));
  }
  // Ends the drag, so that the shared scroll state is not left with the thumb held.
  f->PaintBoxScrollBarMouseUp(ui::MouseButton::Left, y);
}
BENCHMARK(BM_ThumbDragStep)->Unit(benchmark::kMicrosecond);

// The same visible items from bitmaps painted once, and the fill below.
void BM_CachedItemDraw(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) {
    state.SkipWithError("no list");
    return;
  }
  auto* f = w.frame;
  const int width = f->PaintBoxMsgList->Width(), height = f->PaintBoxMsgList->Height();
  struct Cached {
    int32_t top;
    plat::Bitmap pixels;
  };
  std::vector<Cached> cached;
  int32_t bottom = 0;
  for (int i = 0; i < w.items.Count(); ++i) {
    const TZvShareMsgNode* n = w.items.Objects(i);
    const int32_t top = hall::TFrameSimpleMsgList::ItemTop(n), h = hall::TFrameSimpleMsgList::ItemHeight(n);
    // The same test as the frame's own visibility check, so both benchmarks draw the same items
    // for a given scroll position.
    if (top + h <= 0 || top >= height) continue;
    plat::Bitmap b(width, h);
    plat::Canvas bc(b);
    bc.font = f->PaintBoxMsgList->Font();
    // The item is painted at top 0 because the bitmap holds nothing else; its place in the list is
    // kept beside it.
    f->PaintItem(bc, 0, i);
    cached.push_back({top, std::move(b)});
    // Ends up as the lower edge of the last visible item, where the fill begins.
    bottom = top + h;
  }
  plat::Bitmap list = w.ListBitmap();
  plat::Canvas c(list);
  for (auto _ : state) {
    // Only copying is timed, as the painting was done above. An item cut off at the upper edge has
    // a negative top here.
    for (const Cached& k : cached) c.Draw(0, k.top, k.pixels);
    if (bottom < height) {
      // The same colour the frame uses for its empty space; the two have to be changed together.
      c.brush.color = 0xFAFAFA;
      c.FillRect({0, bottom, width, height});
    }
    benchmark::DoNotOptimize(list.Row(0));
  }
}
BENCHMARK(BM_CachedItemDraw)->Unit(benchmark::kMicrosecond);

std::vector<std::unique_ptr<ShareMsgRecord>>& TextRecords() {
  // Made once, outside the timed loops, and shared by both text benchmarks: 67 rank lists, 67
  // films and 66 shortcuts.
  static std::vector<std::unique_ptr<ShareMsgRecord>> records = [] {
    std::vector<std::unique_ptr<ShareMsgRecord>> v;
    const int32_t kinds[] = {1, 3, 5};
    for (int i = 0; i < 200; ++i) v.push_back(Record(i, kinds[i % 3]));
    return v;
  }();
  return records;
}

// One iteration builds all 200 texts, so the reported time is for the whole set and not for one
// item.
void BM_BuildItemText(benchmark::State& state) {
  auto& records = TextRecords();
  for (auto _ : state)
    for (const auto& r : records) benchmark::DoNotOptimize(hall::TFrameSimpleMsgList::BuildItemText(*r));
}
BENCHMARK(BM_BuildItemText)->Unit(benchmark::kMicrosecond);

// The same fields and literals appended as they are, numbers as decimals.
void BM_PlainConcatenation(benchmark::State& state) {
  auto& records = TextRecords();
  for (auto _ : state)
    for (const auto& rp : records) {
      const ShareMsgRecord& r = *rp;
      const ShareMsgBody& b = r.Body;
      std::string t;
      switch (r.nBodyKind) {
        case 1:
          // Stops at the first empty title or after ten entries. The first one gives "[1]排行第1名的作品
          // (点评 0) 评价90", and each later one is preceded by " || ".
          for (int i = 0; i < 10 && b.RankList.aEntries[i].szTitle[0]; ++i) {
            const ShareMsgRankEntry& e = b.RankList.aEntries[i];
            if (i) t += " || ";
            t += "[" + std::to_string(i + 1) + "]" + e.szTitle + " (" + e.szRemark + ") 评价" + std::to_string(e.nScore);
          }
          break;
        case 3:
          // The release time is appended as its raw count of seconds, for example 1262390400 for
          // record 1, so no date conversion is part of this baseline.
          t = std::string(b.Film.szName) + " [" + b.Film.szType + "][" + b.Film.szShortComment + "][" +
              b.Film.szCastOfChar + " 主演][" + b.Film.szRegion + "][" + std::to_string(b.Film.tmReleased) +
              "年][评价 " + std::to_string(b.Film.nScore) + "] 简介：" + b.Film.szSummary;
          break;
        // TextRecords makes only kinds 1, 3 and 5, so this branch sees nothing but shortcuts.
        default: {
          const auto& s = b.ShortcutDoc;
          t = std::string(r.szRecastComment) + s.szTitle + " [在线视频][" + r.szProvider + "][" + s.szType + "][" +
              s.Kind.Video.szComment + "][" + s.Kind.Video.szCastOfChar + " 主演][" + s.Kind.Video.szRegion + "][" +
              std::to_string(s.Kind.Video.tmReleased) + "年] 简介：" + s.szIntro;
          break;
        }
      }
      benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PlainConcatenation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  // Each pair sets a benchmark against its baseline by name, so renaming a benchmark function
  // means changing the string here as well.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ThumbDragStep", "BM_CachedItemDraw"},
                                 {"BM_BuildItemText", "BM_PlainConcatenation"}});
}
