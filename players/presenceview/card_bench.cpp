// The presence card over the started core: its fill for a contact with a
// note and six mini page items against the same getter calls made
// directly; its show with the first paint, shadow included, on a 1024 x 768
// mini page skin, against a plain form of the card's size shown with one
// fill and the same texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/canvas.h"
#include "platform/paint/textengine.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "players/presenceview/miniportalbubble.h"
#include "players/presenceview/presenceview.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/skinkit.h"
#include "tests/support/benchratio.h"

namespace {

// Measures what the presence card costs above the bare work beneath it, as two pairs of benchmarks
// that main passes on by name. Shared builds one Card on first use, outside the timed loops, and
// all the benchmarks run in the environment it sets up. Drain pumps the message queue: inside a
// timed section it brings the painting into the measure, outside one it keeps left-over messages
// out.
const char kNote[] = "今天心情很好，欢迎来我的迷你页看看。这条心情比较长，会被截断显示。";

// Turns the zero-based index into a one-based number: i = 0 gives "第1条…".
std::string ItemText(int i) { return "第" + std::to_string(i + 1) + "条消息，迷你页上的一行"; }

// Stops at the first pass that handles nothing, or after 50 passes, so messages that keep
// producing new ones cannot hang a benchmark.
void Drain() {
  for (int i = 0; i < 50 && plat::ProcessMessages() > 0; ++i) {
  }
}

// The core started in an install of its own with a contact, the skin
// library with its shadows, the mini page's skin picture and the card.
struct Card {
  bool ok = false;
  int32_t contact = -1;
  std::unique_ptr<ui::Application> app;
  ui::Timer hostTimer;
  // Each early return leaves ok false, which Shared turns into an abort. The order matters:
  // folders, fonts and display are set before the Application and the core start, and the
  // contact's data needs the started core.
  Card() {
    const std::string root = zvbench::NewFolder("card");
    if (!plat::CreateFolders(root + "program/") || !plat::CreateFolders(root + "Template/") ||
        !plat::CreateFolders(root + "GlobalSkin/"))
      return;
    plat::WriteFile(root + "Template/SysEnv.db", "");
    if (!plat::CopyFile(zvbench::BuiltBinDir() + "libsqlagent.so", root + "program/libsqlagent.so")) return;
    plat::SetProgramFolder(root + "program/");
    plat::TextEngine::SetFontFolder(zvbench::BuiltBinDir() + "fonts/");
    plat::gui::InstallDisplay(std::make_unique<plat::gui::HeadlessDisplay>());
    app = std::make_unique<ui::Application>();
    if (VekorBigBang() != 1) return;
    if (!skintest::WritePieces(root + "GlobalSkin/", skintest::BuiltShadowPieces())) return;
    const std::string skin = bmtest::MakeJpegOf(1024, 768, [](int x, int y) {
      return plat::Rgb(static_cast<uint8_t>(200 + x % 50), static_cast<uint8_t>(210 + y % 40), 240);
    });
    // The file's number is the one given to minipagebidx below; change both together.
    if (!plat::WriteFile(root + "GlobalSkin/1205.jpg", skin)) return;
    ISkinEngine_InitialMain((root + "no-skin.jpg").c_str());
    if (!ISkinEngine_InitialMiniPortalShadow() || !ISkinEngine_InitialMenuShadow() || !IPrsnPlayer_Initial()) return;

    if (!ILink_AddLinkActRes(1, 10002, 1, "鲍勃", "", 0, 1, "")) return;
    // The new contact is the last one, so a count of 1 gives index 0.
    contact = ILink_GetLinkActResCount() - 1;
    ILink_SetLinkNote(contact, kNote);
    UserDocRecord doc{};
    // The badges are worked out from these experiences, here 60000 and 4800, not from the rank
    // fields.
    doc.ui32ExpertOnline = 120 * 500;
    doc.ui32ExpertShare = 120 * 40;
    ILink_SetLinkUserDoc(contact, &doc);
    MiniSpaceCfgRecord cfg{};
    // The items stamped below carry the same 1001, and their page mode 0 agrees with the pgmode
    // entries that cfg{} zeroes.
    cfg.apptype = 1001;
    cfg.minipagebidx = 1205;
    ILink_SetLinkMiniSpaceCfg(contact, &cfg);
    for (int i = 0; i < 6; ++i) {
      if (!ILink_AddLinkMiniPage(contact, 0, i, ItemText(i).c_str(), "", "", 1000 + i)) return;
      ShareMsgRecord r;
      int32_t handle = 0;
      if (!ILink_GetLinkMiniPageByIndex(contact, 0, i, &r) || !ILink_GetLinkMiniPageObjectByIndex(contact, 0, i, &handle))
        return;
      // ILink_AddLinkMiniPage takes no layout or page mode, so the stored record is read back,
      // stamped and written through its handle.
      r.Body.Text.nAppType = 1001;
      r.Body.Text.nPageMode = 0;
      IMsgNode_SetShareMsg(&handle, &r);
    }
    hostTimer.SetEnabled(false);
    ok = true;
  }
};

Card& Shared() {
  static Card c;
  // A half-built setup would still give timings, but of the wrong work.
  if (!c.ok) std::abort();
  return c;
}

const int32_t kAnchor[4] = {100, 100, 200, 120};

void BM_CardFill(benchmark::State& state) {
  Card& c = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(IPrsnPlayer_MiniPortalBubbleInitial(c.contact, 0, kAnchor));
  // Messages left by the fills are handled after the loop and so are not timed.
  Drain();
}

// The core's answers the fill asks for, into zeroed records.
void BM_SameGettersDirectly(benchmark::State& state) {
  Card& c = Shared();
  // Allocated once outside the loop and overwritten by each item, so the allocation is not timed.
  auto page = std::make_unique<ShareMsgRecord>();
  for (auto _ : state) {
    LinkChunkRecord link{};
    UserDocRecord doc{};
    char note[512] = {};
    MiniSpaceCfgRecord cfg{};
    benchmark::DoNotOptimize(ILink_GetChunk(c.contact, &link));
    benchmark::DoNotOptimize(ILink_GetLinkUserDoc(c.contact, &doc));
    benchmark::DoNotOptimize(ILink_GetLinkNote(c.contact, note));
    benchmark::DoNotOptimize(ILink_GetLinkMiniSpaceCfg(c.contact, &cfg));
    // Only tab 0 was given items, so a pass reads six records there and just a count for the
    // others.
    for (int tab = 0; tab < 4; ++tab) {
      int32_t n = ILink_GetLinkMiniPageCount(c.contact, tab);
      for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ILink_GetLinkMiniPageByIndex(c.contact, tab, i, page.get()));
    }
  }
}

void BM_CardShowAndFirstPaint(benchmark::State& state) {
  Card& c = Shared();
  IPrsnPlayer_MiniPortalBubbleInitial(c.contact, 0, kAnchor);
  for (auto _ : state) {
    state.PauseTiming();
    // A card still visible would only repaint, without its fade, so it is hidden and the queue
    // emptied off the clock before each show.
    IPrsnPlayer_MiniPortalPrsnBubbleHide();
    Drain();
    state.ResumeTiming();
    IPrsnPlayer_MiniPortalBubbleShow(300, 100, &c.hostTimer);
    Drain();
  }
  // Leaves the card hidden, with its mouse capture released, for whatever runs next.
  IPrsnPlayer_MiniPortalPrsnBubbleHide();
  Drain();
}

// A form of the card's size with one fill and the card's texts.
class PlainForm : public ui::Form {
 public:
  PlainForm() {
    SetClientSize(276, 223);
    auto* box = new ui::PaintBox(this);
    box->SetAlign(ui::Align::Client);
    box->OnPaint = [box](ui::Control&) {
      plat::Canvas& cv = box->Canvas();
      cv.brush.style = plat::BrushStyle::Solid;
      cv.brush.color = 0xFEF8EF;
      cv.FillRect({0, 0, 276, 223});
      // Without the clear brush each text would fill its own background as well.
      cv.brush.style = plat::BrushStyle::Clear;
      cv.TextOut(8, 8, "鲍勃(10002)");
      cv.TextOut(6, 25, kNote);
      const char* tabs[] = {"我说", "最新", "联系", "我秀"};
      for (int k = 0; k < 4; ++k) cv.TextOut(46 * k + 10, 66, tabs[k]);
      // Lines are 20 pixels apart: the first is at 99, the sixth at 83 + 100 + 16 = 199, inside
      // the height of 223.
      for (int i = 0; i < 6; ++i) cv.TextOut(22, 83 + 20 * i + 16, ItemText(i));
    };
  }
};

void BM_PlainFormShowAndPaint(benchmark::State& state) {
  // The result is unused, but the form needs the display and Application that Shared creates, even
  // when this benchmark runs alone.
  Shared();
  PlainForm form;
  form.SetBounds(300, 100, 276, 223);
  for (auto _ : state) {
    state.PauseTiming();
    form.Hide();
    Drain();
    state.ResumeTiming();
    form.ShowNoActivate();
    Drain();
  }
}

BENCHMARK(BM_CardFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameGettersDirectly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardShowAndFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFormShowAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The pairs are matched by text, so renaming a benchmark means changing its string here too.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_CardFill", "BM_SameGettersDirectly"},
                                 {"BM_CardShowAndFirstPaint", "BM_PlainFormShowAndPaint"}});
}
