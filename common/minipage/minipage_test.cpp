/*
 * Drives the mini page frame through a real form on a test desktop and checks its state, its
 * loaded records and its painted pixels. A test fills the loader's configuration and items, loads
 * the frame, sends pointer events and then reads either the frame's fields or a screenshot. The
 * order matters: a change to the loader shows only after the next load, and a load shows on the
 * desktop only after a repaint. Pages are kept plain by a skin number without a file wherever
 * colours are compared, so that ink can be told from background. Expected pixels and slot contents
 * are worked out apart from the frame, by small models of its rules.
 */
#include "common/minipage/minipage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "common/minipage/minipage_fixture.h"
#include "platform/files.h"
#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace minipagetest {
namespace {

// A skin number no file has.
constexpr int32_t kNoSkin = 4999;

// Owns the surroundings of one test: a temporary install, the skin library, a 276 x 160 form and
// the frame on it, fed by the loader. The loader is a plain member, so it outlives TearDown, while
// the frame keeps just a pointer to it. Nothing is loaded in SetUp; tests change the loader first
// and then call Load or LoadMiniPage.
class Frame : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    install = std::make_unique<zvtest::TempInstall>();
    ISkinEngine_InitialMain((install->install() + "no-skin.jpg").c_str());
    // Set before any load, so that a test that says nothing about skins gets the plain 0xFAFAFA
    // page and can compare colours exactly.
    loader.cfg.minipagebidx = kNoSkin;
    form = MakeForm(276, 160);
    frame = new TMiniPageFrame(form, &loader);
  }
  // Undoes SetUp from the inside out. The install folder goes last, so that its files are still
  // there while the skin library and the toolkit shut down.
  void TearDown() override {
    ISkinEngine_UninitialMain();
    Toolkit::TearDown();
    install.reset();
  }

  // A picture made by ImageMagick's convert into a folder of the install.
  // The format, when given, is ImageMagick's prefix of the output ("BMP3:").
  void Convert(const std::string& folder, const std::string& file, const std::string& options,
               const std::string& format = "") {
    // An ASSERT in a helper leaves just the helper: the calling test is marked failed but runs on
    // without its picture. The first error reported is therefore the one to read.
    ASSERT_TRUE(plat::CreateFolders(install->install() + folder));
    int status = -1;
    std::string out = zvtest::RunCommand(
        "convert " + options + " " + format + "'" + install->install() + folder + file + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
  }
  // Loads and shows the frame; the picture of the frame on the desktop.
  void Load(int32_t page = 0) {
    // The load changes the frame's data without repainting, so the invalidation asks for the paint
    // and Drain lets it happen. Without these two steps Shot would still show the page before the
    // load.
    frame->LoadMiniPage(page);
    frame->Invalidate();
    Drain();
  }
  // Cuts the form's area out of the whole desktop, so the result has the frame's coordinates: rows
  // 0-19 are the tab bar and the page starts at row 20.
  plat::Bitmap Shot() {
    plat::Bitmap all = display->Screenshot(), out(276, 160);
    plat::CopyRect(out, 0, 0, all, form->Left(), form->Top(), 276, 160);
    return out;
  }
  // Pointer events at points of the page paint box.
  void OnPage(plat::gui::PointerAction a, int x, int y) { Mouse(a, form, x, y + 20); }

  std::unique_ptr<zvtest::TempInstall> install;
  TestLoader loader;
  ui::Form* form = nullptr;
  TMiniPageFrame* frame = nullptr;
};



using plat::gui::PointerAction;
// The page colour when the skin file is missing. The frame's stamped item colour, 0xFEF8EF, is a
// different one, and the graffiti tests rely on telling the two apart.
constexpr uint32_t kPlain = 0xFAFAFA;

// Makes a string of the character field, so that EXPECT_EQ compares the text and not two
// addresses. An unused label gives the empty string.
std::string Label(const TMiniPageFrame& f, int k) { return f.Layout().labels[k]; }

TEST_F(Frame, TheConfigurationChoosesLayoutTabsModesSkinAndPage) {
  struct Case {
    const char* what;
    int32_t layout, skin, page;
    int32_t wantLayout, wantTabs, wantFamily, wantVariant, wantSkin, wantPage;
    bool fallback;
  };
  // Family and variant follow from the number: 3010 is the third thousand and its tenth layout,
  // hence 2 and 9. Skins 0 and -1 become 1205, while 1 is kept. Pages 7 and -1 become 0, but page
  // 5 stays even where the layout has four tabs, because the limit is 0-5 and not the tab count.
  const Case cases[] = {
      {"layout 0 falls back", 0, kNoSkin, 2, 1001, 4, 0, 0, kNoSkin, 2, true},
      {"a number between the families", 2003, 1, 5, 1001, 4, 0, 0, 1, 5, true},
      {"3010 has five tabs", 3010, -1, 7, 3010, 5, 2, 9, 1205, 0, false},
      {"skin 0", 2002, 0, -1, 2002, 6, 1, 1, 1205, 0, false},
      {"1006", 1006, 1300, 0, 1006, 6, 0, 5, 1300, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loader.fallbacks.clear();
    loader.cfg.apptype = c.layout;
    loader.cfg.minipagebidx = c.skin;
    // Values 10-15 are not page modes the frame knows, and they differ per tab. That shows that
    // modes are taken over unchecked and that none lands on the wrong tab.
    for (int k = 0; k < 6; ++k) loader.cfg.pgmode[k] = 10 + k;
    // Leftover mouse state, set on purpose: the -1 expected below can then come only from the
    // load.
    frame->HotTab = frame->HotItem = frame->PressedItem = 3;
    frame->LoadMiniPage(c.page);
    EXPECT_EQ(frame->LayoutNumber, c.wantLayout);
    EXPECT_EQ(frame->TabCount, c.wantTabs);
    EXPECT_EQ(frame->LayoutFamily, c.wantFamily);
    EXPECT_EQ(frame->LayoutVariant, c.wantVariant);
    EXPECT_EQ(frame->SkinNumber, c.wantSkin);
    EXPECT_EQ(frame->CurPage, c.wantPage);
    EXPECT_EQ(frame->HotTab, -1);
    EXPECT_EQ(frame->HotItem, -1);
    EXPECT_EQ(frame->PressedItem, -1);
    for (int k = 0; k < 6; ++k) {
      // In the fallback the configured modes are dropped for a fixed set with graffiti on tab 3.
      // Otherwise a tab below the count keeps its mode and one beyond it gets 0: with 3010, tab 4
      // has 14 and tab 5 has 0 although the configuration says 15.
      const int32_t want = c.fallback ? (k == 3 ? kMiniPageGraffiti : 0) : (k < c.wantTabs ? 10 + k : 0);
      EXPECT_EQ(frame->PageMode[k], want) << k;
    }
    EXPECT_EQ(loader.fallbacks.size(), c.fallback ? 1u : 0u);
    if (c.fallback) {
      EXPECT_EQ(loader.fallbacks[0], (std::vector<int32_t>{0, 0, 0, 4, 0, 0}));
    }
  }
  loader.cfg.apptype = 0;
  frame->LoadMiniPage(0);
  EXPECT_EQ(Label(*frame, 0), "我说");
  EXPECT_EQ(Label(*frame, 3), "我秀");
  EXPECT_EQ(Label(*frame, 4), "");
  loader.cfg.apptype = 3008;
  frame->LoadMiniPage(0);
  EXPECT_EQ(Label(*frame, 2), "IT外包");
  // No configuration at all loads as a layout outside the tables.
  loader.haveCfg = false;
  // The test loader still fills in the record when it returns false. Layout 3001 and skin 1300
  // would both be accepted, so 1001 and 1205 below prove that the result, not the record, decides.
  loader.cfg.apptype = 3001;
  loader.cfg.minipagebidx = 1300;
  loader.items[0].push_back(MakeItem(1001, 0, 0));
  frame->LoadMiniPage(0);
  EXPECT_EQ(frame->LayoutNumber, 1001);
  EXPECT_EQ(frame->SkinNumber, 1205);
  EXPECT_EQ(frame->PageMode[3], kMiniPageGraffiti);
}

TEST_F(Frame, ASlotShowsTheFirstItemOfItsLayoutModeAndSlot) {
  loader.cfg.apptype = 1002;
  const int32_t modes[6] = {0, 1, 2, 4, 3, 5};
  std::copy(modes, modes + 6, loader.cfg.pgmode);
  auto& list = loader.items[0];
  list.push_back(MakeItem(1001, 0, 0, "other layout"));
  list.push_back(MakeItem(1002, 3, 0, "other mode"));
  list.push_back(MakeItem(1002, 0, 2, "first of slot 2"));
  list.push_back(MakeItem(1002, 0, 2, "second of slot 2"));
  list.push_back(MakeItem(1002, 0, 6, "slot 6"));
  list.push_back(MakeItem(1002, 0, -1, "slot -1"));
  list.push_back(MakeItem(1002, 0, 5, "slot 5"));
  // Hover and press marks that arrive inside a record. The load has to clear them, or the line
  // would come up highlighted without a mouse near it.
  list.back().ui32Reserved[1] = list.back().ui32Reserved[2] = 1;
  for (int i = 0; i < 6; ++i) loader.items[1].push_back(MakeItem(1002, 1, i, "note " + std::to_string(i)));
  loader.items[2].push_back(MakeItem(1002, 2, 1, "table"));
  loader.items[3].push_back(MakeItem(1002, 4, 1, "graffiti in slot 1"));
  for (int r = 0; r < 6; ++r) loader.items[4].push_back(MakeItem(1002, 3, 0, "tab 4"));
  frame->LoadMiniPage(0);

  // Of seven items two stay: the first two have the wrong layout or mode, the second one for slot
  // 2 comes too late, and 6 and -1 are outside the slots 0-5. The count is of filled slots, not of
  // items offered.
  EXPECT_EQ(frame->ItemCount[0], 2);
  EXPECT_STREQ(frame->Item(0, 2).Body.Text.szTitle, "first of slot 2");
  EXPECT_STREQ(frame->Item(0, 5).Body.Text.szTitle, "slot 5");
  // The line's top on the page is kept in this field: 20 * 5 + 13 = 113. A table line uses 10 in
  // place of 13, which gives 30 for slot 1 further down.
  EXPECT_EQ(frame->Item(0, 5).ui32Reserved[3], 113u);
  EXPECT_EQ(frame->Item(0, 5).ui32Reserved[1], 0u);
  EXPECT_EQ(frame->Item(0, 5).Body.Text.clBkgd, 0xFEF8EF);
  // A note page takes slot 0 only, a graffiti page too.
  EXPECT_EQ(frame->ItemCount[1], 1);
  EXPECT_STREQ(frame->Item(1, 0).Body.Text.szTitle, "note 0");
  EXPECT_EQ(frame->Item(1, 1).Body.Text.szTitle[0], 0);
  EXPECT_EQ(frame->ItemCount[3], 0);
  // Table lines stand 3 pixels higher.
  EXPECT_EQ(frame->Item(2, 1).ui32Reserved[3], 30u);
  EXPECT_EQ(frame->ItemCount[4], 1);
  // Empty slots are stamped for their tab.
  for (int i : {0, 1, 3, 4}) {
    const ShareMsgBodyText& t = frame->Item(0, i).Body.Text;
    // The number is negative from slot 0 on, since a plain -i would give 0 there and look like a
    // real item of slot 0.
    EXPECT_EQ(t.nItemNo, -(i + 1)) << i;
    EXPECT_EQ(t.nPageNo, 0);
    EXPECT_EQ(t.nPageMode, 0);
    EXPECT_EQ(t.nAppType, 1002);
    EXPECT_EQ(t.clBkgd, 0xFEF8EF);
    EXPECT_EQ(t.szTitle[0], 0);
  }
  EXPECT_EQ(frame->Item(5, 3).Body.Text.nPageMode, 5);
  EXPECT_EQ(frame->Item(5, 3).Body.Text.nPageNo, 5);

  // Reloading the items alone keeps the configuration.
  list.clear();
  list.push_back(MakeItem(1002, 0, 0, "new"));
  frame->CurPage = 4;
  // Replaces the items under the layout and modes already loaded. The shown page stays, and slot
  // 2, filled before, must come out empty because the new list has nothing for it.
  frame->ReloadItems();
  EXPECT_EQ(frame->CurPage, 4);
  EXPECT_EQ(frame->ItemCount[0], 1);
  EXPECT_STREQ(frame->Item(0, 0).Body.Text.szTitle, "new");
  EXPECT_EQ(frame->Item(0, 2).Body.Text.szTitle[0], 0);
}

// A loader that refuses some items after writing over the record.
struct RefusingLoader : TestLoader {
  std::set<std::pair<int32_t, int32_t>> refused;  // tab, index
  bool GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) override {
    if (!refused.count({tab, index})) return TestLoader::GetItem(tab, index, out);
    // Spoils the record before refusing it. A frame that passed its own slot as the target must
    // clean it up again, or these bytes would show in the comparison.
    std::memset(&out, 0x5A, sizeof out);
    return false;
  }
};

// What a slot holds after a load, found by a search per slot: the first
// item that fits, with the frame's marks, line top and colour; else zeros
// with the empty slot's stamps.
ShareMsgRecord ExpectedSlot(const RefusingLoader& l, const TMiniPageFrame& f, int r, int i) {
  ShareMsgRecord e;
  // The results are compared with memcmp, so bytes between the fields count too; memset zeroes
  // them, and the memcpy below brings over the item's own.
  std::memset(&e, 0, sizeof e);
  const int mode = f.PageMode[r];
  // Tabs beyond the layout's count hold nothing, and a note or graffiti page has a single item, in
  // slot 0. Whatever else is offered falls through to the empty stamps below.
  if (r < f.TabCount && (i == 0 || (mode != kMiniPageNote && mode != kMiniPageGraffiti))) {
    for (size_t idx = 0; idx < l.items[r].size(); ++idx) {
      const ShareMsgBodyText& t = l.items[r][idx].Body.Text;
      if (l.refused.count({r, int32_t(idx)}) || t.nAppType != f.LayoutNumber || t.nPageMode != mode || t.nItemNo != i)
        continue;
      std::memcpy(&e, &l.items[r][idx], sizeof e);
      e.ui32Reserved[1] = e.ui32Reserved[2] = 0;
      e.ui32Reserved[3] = uint32_t(20 * i + (mode == kMiniPageTable ? 10 : 13));
      e.Body.Text.clBkgd = 0xFEF8EF;
      return e;
    }
  }
  ShareMsgBodyText& t = e.Body.Text;
  t.nItemNo = -(i + 1);
  t.nPageNo = r;
  t.nPageMode = mode;
  t.nAppType = f.LayoutNumber;
  t.clBkgd = 0xFEF8EF;
  return e;
}

// Loads one after another over the same frame: every byte of every slot
// is what a fresh frame's load would give, whatever the loads before left
// in it (filled slots, moved items, refused records, marks of the mouse,
// writes from outside).
TEST_F(Frame, EachLoadLeavesEverySlotAsAFreshLoadWould) {
  // The steps share one frame and run in order, since each depends on what the one before left in
  // the slots. The frame clears just the slots it has marked as written, so a missed mark would
  // show here as a stale byte.
  RefusingLoader l;
  l.cfg.minipagebidx = kNoSkin;
  frame->SetLoader(&l);
  struct Step {
    const char* what;
    int32_t layout;
    int32_t modes[6];
    std::function<void()> before;
  };
  auto text = [](int i) { return "item " + std::to_string(i); };
  const Step steps[] = {
      {"six lines in order, a table out of order, notes and addresses", 1002, {0, 0, 2, 1, 3, 0},
       [&] {
         for (int i = 0; i < 6; ++i) l.items[0].push_back(MakeItem(1002, 0, i, text(i)));
         l.items[2] = {MakeItem(1002, 2, 3, "t3"), MakeItem(1001, 2, 1, "other layout"), MakeItem(1002, 2, 1, "t1"),
                       MakeItem(1002, 2, 1, "second t1")};
         l.items[3] = {MakeItem(1002, 1, 1, "note in slot 1"), MakeItem(1002, 1, 0, "note")};
         l.items[4] = {MakeItem(1002, 3, 4, "address")};
       }},
      {"fewer items, refused ones, other modes, a hover mark on an empty slot", 1002, {0, 2, 2, 0, 1, 3},
       [&] {
         // Slot 0 of the table is empty below its count of two.
         frame->CurPage = 2;
         frame->PaintBoxPageMouseMove(100, 15);
         l.items[0] = {MakeItem(1002, 0, 1, "only slot 1")};
         l.items[0][0].ui32Reserved[1] = l.items[0][0].ui32Reserved[2] = 1;
         l.items[1] = {MakeItem(1002, 0, 0, "other mode")};
         l.items[2].clear();
         l.items[3] = {MakeItem(1002, 0, 0, "refused"), MakeItem(1002, 0, 5, "m5"), MakeItem(1002, 0, 0, "m0")};
         // In tab 3 the refusal of index 0 leaves slot 0 to index 2. In tab 4 the refused index 1
         // comes after index 0, which has already taken slot 0.
         l.refused = {{3, 0}, {4, 1}};
         l.items[4] = {MakeItem(1002, 1, 0, "refused note"), MakeItem(1002, 1, 0, "note")};
       }},
      {"five tabs, a graffiti page, a write from outside on the sixth", 3010, {4, 0, 0, 0, 0, 0},
       [&] {
         // Layout 3010 has five tabs, so tab 5 takes no items in this load. The text written here
         // must vanish all the same, through the mark that the writable Item sets.
         std::strcpy(frame->Item(5, 5).Body.Text.szTitle, "stale");
         l.refused.clear();
         for (auto& list : l.items) list.clear();
         l.items[0] = {MakeItem(3010, 4, 1, "graffiti in slot 1"), MakeItem(3010, 4, 0, "graffiti")};
         l.items[5] = {MakeItem(3010, 0, 0, "beyond the tabs")};
       }},
      {"a layout outside the tables", 0, {0, 0, 0, 0, 0, 0},
       [&] {
         for (auto& list : l.items) list.clear();
         // Items arrive in reverse, item 0 for slot 2, so position in the list and slot differ.
         // They carry 1001, the layout the frame falls back to from 0.
         for (int i = 0; i < 3; ++i) l.items[0].push_back(MakeItem(1001, 0, 2 - i, text(i)));
       }},
      {"the same again", 0, {0, 0, 0, 0, 0, 0}, [] {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    l.cfg.apptype = s.layout;
    std::copy(std::begin(s.modes), std::end(s.modes), l.cfg.pgmode);
    s.before();
    frame->LoadMiniPage(0);
    // Read through the const side, which marks nothing for the next load.
    const TMiniPageFrame& f = *frame;
    for (int r = 0; r < kMiniPageTabs; ++r) {
      int filled = 0;
      for (int i = 0; i < kMiniPageSlots; ++i) {
        const ShareMsgRecord want = ExpectedSlot(l, f, r, i);
        // Empty slots are stamped with negative numbers, so the sign alone tells a filled one. The
        // sum is then compared with the frame's own count.
        filled += want.Body.Text.nItemNo >= 0;
        EXPECT_EQ(std::memcmp(&f.Item(r, i), &want, sizeof want), 0)
            << "tab " << r << " slot " << i << ": \"" << f.Item(r, i).Body.Text.szTitle << "\"";
      }
      EXPECT_EQ(f.ItemCount[r], filled) << "tab " << r;
    }
  }
}

// --- pictures at sampled points

class Pages : public Frame {
 protected:
  // Items made for 1002 fit this layout; with another number the load would leave them out and the
  // pages would be empty.
  void SetUp() override {
    Frame::SetUp();
    loader.cfg.apptype = 1002;
  }
  // Sets the mode of every tab, so it does not matter which one is shown. It takes effect with the
  // next load, and the items must carry the same mode to be accepted.
  void Mode(int mode) {
    for (int& m : loader.cfg.pgmode) m = mode;
  }
  uint32_t Page(const plat::Bitmap& shot, int x, int y) { return shot.Pixel(x, y + 20); }
  plat::Bitmap PageOf(const plat::Bitmap& shot) {
    plat::Bitmap p(276, 140);
    plat::CopyRect(p, 0, 0, shot, 0, 20, 276, 140);
    return p;
  }
};

TEST_F(Pages, BackgroundsComeFromTheSkinOrGraffitiFilesOrArePlain) {
  Convert("GlobalSkin/", "4242.jpg", "-size 276x140 xc:'rgb(40,160,90)'");
  Convert("GlobalGraffiti/", "31.jpg", "-size 276x140 xc:'rgb(30,60,200)'");
  Convert("GlobalGraffiti/", "32.bmp",
          "-size 276x140 xc:'rgb(192,192,192)' -fill 'rgb(220,20,20)' -draw 'rectangle 0,100 60,139' -type TrueColor", "BMP3:");
  Convert("GlobalGraffiti/", "5003.bmp",
          "-size 276x140 xc:white -fill 'rgb(255,250,200)' -draw 'rectangle 120,20 260,90' -type TrueColor", "BMP3:");
  struct Case {
    const char* what;
    int mode, skin;
    int32_t pic1, pic2, pic3;
    int32_t colour;
    bool item;
    plat::Point at;
    uint32_t want;
  };
  // The three pictures lie over one another. Grey 192 in the BMP and white in the cloud are
  // see-through, so at (100, 70) the blue JPEG shows through both, while (30, 120) hits the BMP's
  // red and (250, 85) the cloud's pale yellow. An item without pictures shows 0xFEF8EF instead of
  // its own 0x123456.
  const Case cases[] = {
      {"a message page on its skin", 0, 4242, 0, 0, 0, 0, false, {200, 130}, plat::Rgb(40, 160, 90)},
      {"a missing skin", 0, kNoSkin, 0, 0, 0, 0, false, {200, 130}, kPlain},
      {"a blank page on its skin", 7, 4242, 0, 0, 0, 0, false, {5, 5}, plat::Rgb(40, 160, 90)},
      {"an empty graffiti page ignores the skin", 4, 4242, 0, 0, 0, 0, false, {100, 70}, kPlain},
      {"graffiti of the stamped colour", 4, 4242, -1, -1, -1, 0x123456, true, {100, 70}, 0xFEF8EF},
      {"the JPEG under the keyed BMP", 4, kNoSkin, 31, 32, 5003, 0, true, {100, 70}, plat::Rgb(30, 60, 200)},
      {"the BMP's own colour", 4, kNoSkin, 31, 32, 5003, 0, true, {30, 120}, plat::Rgb(220, 20, 20)},
      {"the white-keyed cloud", 4, kNoSkin, 31, 32, 5003, 0, true, {250, 85}, plat::Rgb(255, 250, 200)},
      {"a missing JPEG leaves the plain page", 4, kNoSkin, 77, -1, -1, 0, true, {100, 70}, kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mode(c.mode);
    loader.cfg.minipagebidx = c.skin;
    loader.items[0].clear();
    if (c.item) {
      // The title is empty so that no text ink can fall on the sampled points.
      ShareMsgRecord r = MakeItem(1002, c.mode, 0, "");
      r.Body.Text.nBkgdIndex = c.pic1;
      r.Body.Text.nFrgdIndex = c.pic2;
      r.Body.Text.nCloudIndex = c.pic3;
      r.Body.Text.clBkgd = c.colour;
      loader.items[0].push_back(r);
    }
    Load();
    // JPEG does not keep colours exactly, hence a tolerance of 3 per channel in place of equality.
    EXPECT_FALSE(Far(Page(Shot(), c.at.x, c.at.y), c.want, 3)) << std::hex << Page(Shot(), c.at.x, c.at.y);
  }
}

TEST_F(Pages, GraffitiTextTakesItsTemplatesThreeLines) {
  Convert("GlobalGraffiti/", "31.jpg", "-size 276x140 xc:'rgb(200,230,250)'");
  Convert("GlobalGraffiti/", "32.bmp", "-size 276x140 xc:'rgb(192,192,192)' -type TrueColor", "BMP3:");
  Convert("GlobalGraffiti/", "5003.bmp", "-size 276x140 xc:white -type TrueColor", "BMP3:");  // no cloud
  Mode(kMiniPageGraffiti);
  ShareMsgRecord r = MakeItem(1002, 4, 0, "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥天地玄黄宇宙洪荒日月盈昃");
  r.Body.Text.nBkgdIndex = 31;
  r.Body.Text.nFrgdIndex = 32;
  r.Body.Text.nCloudIndex = 5003;
  loader.items[0].push_back(r);
  Load();
  plat::Bitmap page = PageOf(Shot());
  const uint32_t back = plat::Rgb(200, 230, 250);
  for (int y : {27, 42, 57}) {
    SCOPED_TRACE(y);
    // The window is 14 rows high while the lines stand 15 apart, so ink of the next line cannot
    // pass for this one's. The last line starts at 57, and from 72 on the page must be bare,
    // although the text is longer than three lines.
    plat::Point ink = InkStart(page, {133, y, 250, y + 14}, back);
    EXPECT_GE(ink.x, 133);
    EXPECT_LE(ink.x, 135);
    EXPECT_GE(ink.y, y);
    EXPECT_LE(ink.y, y + 3);
  }
  // Nothing left of the lines, above them or after the third.
  EXPECT_EQ(InkStart(page, {0, 0, 133, 140}, back).y, -1);
  EXPECT_EQ(InkStart(page, {133, 0, 276, 27}, back).y, -1);
  EXPECT_EQ(InkStart(page, {133, 72, 276, 140}, back).y, -1);
  // Another number than a template draws no text.
  loader.items[0][0].Body.Text.nCloudIndex = 5005;
  Load();
  EXPECT_EQ(InkStart(PageOf(Shot()), {0, 0, 276, 140}, back).y, -1);
}

TEST_F(Pages, ANoteDrawsSixLinesTwentyApartFromSixteen) {
  Mode(kMiniPageNote);
  loader.items[0].push_back(MakeItem(1002, 1, 0, std::string(200 * 2, 'W')));
  std::string text;
  for (int i = 0; i < 200; ++i) text += "国";
  std::strcpy(loader.items[0][0].Body.Text.szTitle, text.c_str());
  loader.items[0][0].Body.Text.nFontIndex = 99;  // shown as 8
  Load();
  plat::Bitmap page = PageOf(Shot());
  const plat::Point first = InkStart(page, {0, 0, 276, 36}, kPlain);
  EXPECT_GE(first.y, 16);
  EXPECT_LE(first.y, 19);
  EXPECT_GE(first.x, 6);
  // The same character fills the text, so each line's first ink lies exactly 20 rows below that of
  // the line before. Six lines from 16 end at 136, and the rows below must stay empty.
  for (int l = 1; l < 6; ++l)
    EXPECT_EQ(InkStart(page, {0, 16 + 20 * l, 276, 36 + 20 * l}, kPlain).y, first.y + 20 * l) << l;
  EXPECT_EQ(InkStart(page, {0, 136, 276, 140}, kPlain).y, -1);
  // An empty note slot draws nothing.
  loader.items[0].clear();
  Load();
  EXPECT_EQ(InkStart(PageOf(Shot()), {0, 0, 276, 140}, kPlain).y, -1);
}

TEST_F(Pages, ATableDrawsItsGridAndTextThreePixelsHigherWithTheSameHitBands) {
  // The table comes last, so it is the page still on screen for the grid checks that follow.
  for (int mode : {kMiniPageMessages, kMiniPageTable}) {
    Mode(mode);
    loader.items[0].clear();
    loader.items[0].push_back(MakeItem(1002, mode, 0, "国"));
    loader.items[0].push_back(MakeItem(1002, mode, 1, "国"));
    Load();
  }
  plat::Bitmap page = PageOf(Shot());
  // Seven rules, at rows 9, 29 and so on to 129, bound six lines. They end at column 271, where
  // the last upright stands, and the uprights do not go below the last rule.
  for (int n = 0; n <= 6; ++n) {
    EXPECT_EQ(page.Pixel(50, 20 * n + 9), 0x808080u) << n;
    EXPECT_EQ(page.Pixel(270, 20 * n + 9), 0x808080u) << n;
    EXPECT_NE(page.Pixel(272, 20 * n + 9), 0x808080u) << n;
  }
  for (int x : {6, 76, 216, 271}) {
    EXPECT_EQ(page.Pixel(x, 9), 0x808080u) << x;
    EXPECT_EQ(page.Pixel(x, 100), 0x808080u) << x;
    EXPECT_NE(page.Pixel(x, 130), 0x808080u) << x;
  }
  // The window stays inside the first cell, between the uprights at 6 and 76 and the rules at 9
  // and 29; otherwise the grid itself would count as ink.
  const int tableInk = InkStart(page, {10, 10, 70, 29}, kPlain).y;

  Mode(kMiniPageMessages);
  // The items must change mode along with the page, or the load would drop them and there would be
  // no ink to measure.
  loader.items[0][0].Body.Text.nPageMode = loader.items[0][1].Body.Text.nPageMode = 0;
  Load();
  const int listInk = InkStart(PageOf(Shot()), {20, 10, 70, 33}, kPlain).y;
  ASSERT_GT(listInk, 0);
  EXPECT_EQ(tableInk, listInk - 3);

  // The bands are those of a list on both pages.
  for (int mode : {kMiniPageTable, kMiniPageMessages}) {
    Mode(mode);
    for (auto& r : loader.items[0]) r.Body.Text.nPageMode = mode;
    Load();
    struct Probe {
      int x, y, want;
    };
    for (const Probe& p : {Probe{100, 12, -1}, Probe{100, 13, 0}, Probe{100, 32, 0}, Probe{100, 33, 1},
                           Probe{100, 52, 1}, Probe{100, 53, -1}, Probe{6, 20, -1}, Probe{7, 20, 0},
                           Probe{269, 20, 0}, Probe{270, 20, -1}}) {
      OnPage(PointerAction::Move, p.x, p.y);
      EXPECT_EQ(frame->HotItem, p.want) << mode << " at " << p.x << "," << p.y;
    }
  }
}

// A tab without items shows a word in its fourth line, not bare lines or a
// bare page; once the tab holds an item the line is clear again. The word
// must read on the plain page: its darkest ink at least 4.5:1 against it.
TEST_F(Pages, AnEmptyTabSaysSoAndATabWithItemsDoesNot) {
  // Fits between the table's rules at 69 and 89 and its uprights at 76 and 216, so on a table page
  // the grid is not mistaken for the word.
  const plat::Rect middle{80, 70, 212, 89};
  // Relative luminance as the web accessibility guidelines define it, from 0 for black to 1 for
  // white. The plain page comes to about 0.956, so a ratio of 4.5 needs ink of about 0.17 or
  // darker.
  auto luminance = [](uint32_t c) {
    double sum = 0;
    const double weight[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int k = 0; k < 3; ++k) {
      const double v = ((c >> (8 * k)) & 0xFF) / 255.0;
      sum += weight[k] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  for (int mode : {kMiniPageMessages, kMiniPageTable, kMiniPageAddresses}) {
    SCOPED_TRACE(mode);
    Mode(mode);
    loader.items[0].clear();
    Load();
    plat::Bitmap empty = PageOf(Shot());
    const plat::Point ink = InkStart(empty, middle, kPlain);
    ASSERT_GE(ink.y, 0) << "no word on an empty page";
    double darkest = 1;
    for (int y = middle.top; y < middle.bottom; ++y)
      for (int x = middle.left; x < middle.right; ++x) darkest = std::min(darkest, luminance(empty.Pixel(x, y)));
    EXPECT_GE((luminance(kPlain) + 0.05) / (darkest + 0.05), 4.5);

    loader.items[0].push_back(MakeItem(1002, mode, 0, "国"));
    Load();
    EXPECT_EQ(InkStart(PageOf(Shot()), middle, kPlain).y, -1) << "a word on a page with an item";
  }
}

// Values a peer's record may carry paint within the page and change only
// what the frame writes back: a line's font index outside the table.
TEST_F(Pages, RecordsWithValuesOutOfRangePaintSafely) {
  struct Case {
    int mode;
    int32_t size, font, pic1, pic2, pic3;
  };
  // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int
  // before the minus is applied.
  const int32_t big = 2147483647, low = -2147483647 - 1;
  const Case cases[] = {
      {kMiniPageNote, big, 16, 0, 0, 0},       {kMiniPageNote, low, -1, 0, 0, 0},
      {kMiniPageNote, 0, big, 0, 0, 0},        {kMiniPageMessages, big, 16, 0, 0, 0},
      {kMiniPageTable, 9, low, 0, 0, 0},       {kMiniPageGraffiti, 9, 8, big, big, big},
      {kMiniPageGraffiti, 9, 8, low, low, low}, {kMiniPageAddresses, 9, 40, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Mode(c.mode);
    ShareMsgRecord r = MakeItem(1002, c.mode, 0, "国国国国国国国国国国国国国国国国国国国国国国国国国国国国国国国国国");
    r.Body.Text.nFontSize = c.size;
    r.Body.Text.nFontIndex = c.font;
    r.Body.Text.nBkgdIndex = c.pic1;
    r.Body.Text.nFrgdIndex = c.pic2;
    r.Body.Text.nCloudIndex = c.pic3;
    std::memset(r.Body.Text.szUrl, 'h', sizeof r.Body.Text.szUrl);  // no terminator
    loader.items[0].assign(1, r);
    Load();
    const bool line = c.mode == kMiniPageMessages || c.mode == kMiniPageTable || c.mode == kMiniPageAddresses;
    const bool inTable = c.font >= 0 && c.font < 16;
    // On the line pages an index outside 0-15 is replaced by 8 in the frame's copy. On a note or
    // graffiti page the stored index stays as it came, even if another font is used to draw.
    EXPECT_EQ(frame->Item(0, 0).Body.Text.nFontIndex, line && !inTable ? 8 : c.font);
  }
}

// The pixel of a hot or pressed line over the plain page.
uint32_t Blended(const TestLoader& l, int state, int row, float factor) {
  plat::Bitmap middle(1, 1);
  l.middles.GetBitmap(state, middle);
  const uint32_t s = middle.Pixel(0, row), d = kPlain;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int t = (d >> (8 * c)) & 0xFF, v = (s >> (8 * c)) & 0xFF;
    // Moves from the page colour towards the strip by the factor and cuts off the fraction: from
    // 250 towards 200 with 0.5 gives 225. The tests compare for equality, so rounding to nearest
    // here would put some channels one off.
    out |= uint32_t(t + (v - t) * double(factor)) << (8 * c);
  }
  return out;
}

TEST_F(Pages, HoverBlendsHalfAndPressTheStrongerStripThatHoverKeeps) {
  Mode(kMiniPageMessages);
  for (int i = 0; i < 3; ++i) loader.items[0].push_back(MakeItem(1002, 0, i, "a"));
  Load();
  const uint32_t hot = Blended(loader, 1, 8, 0.5f), pressed = Blended(loader, 0, 8, 0.65f);
  // Samples row 8 of a line, the same row of the strip that Blended was given, at column 200, well
  // to the right of the one-letter text.
  auto line = [&](int a) { return Page(Shot(), 200, 20 * a + 13 + 8); };
  EXPECT_EQ(line(1), kPlain);
  OnPage(PointerAction::Move, 100, 40);
  EXPECT_EQ(frame->HotItem, 1);
  EXPECT_EQ(line(1), hot);
  EXPECT_EQ(line(0), kPlain);
  OnPage(PointerAction::LeftDown, 100, 40);
  OnPage(PointerAction::LeftUp, 100, 40);
  EXPECT_EQ(frame->PressedItem, 1);
  EXPECT_EQ(line(1), pressed);
  OnPage(PointerAction::Move, 100, 60);
  EXPECT_EQ(line(2), hot);
  EXPECT_EQ(line(1), pressed);
  OnPage(PointerAction::Move, 100, 40);  // back over the pressed line
  EXPECT_EQ(line(1), pressed);
  EXPECT_EQ(line(2), kPlain);
  // Pressing another line clears the marks of the first.
  OnPage(PointerAction::LeftDown, 100, 20);
  OnPage(PointerAction::LeftUp, 100, 20);
  EXPECT_EQ(frame->PressedItem, 0);
  EXPECT_EQ(frame->Item(0, 1).ui32Reserved[1] | frame->Item(0, 1).ui32Reserved[2], 0u);
  EXPECT_EQ(line(0), pressed);
  EXPECT_EQ(line(1), kPlain);
  // The right button presses nothing; leaving the page clears the hover.
  OnPage(PointerAction::RightDown, 100, 60);
  OnPage(PointerAction::RightUp, 100, 60);
  EXPECT_EQ(frame->PressedItem, 0);
  // Row 0 belongs to the tab bar, so this move leaves the page's paint box. The hover ends, while
  // the press stays until another line is pressed.
  Mouse(PointerAction::Move, form, 100, 0);
  EXPECT_EQ(frame->HotItem, -1);
  EXPECT_EQ(line(0), pressed);
}

TEST_F(Pages, NoteAndGraffitiPagesPressSlotZeroAndShowNoStrip) {
  for (int mode : {kMiniPageNote, kMiniPageGraffiti}) {
    SCOPED_TRACE(mode);
    Mode(mode);
    loader.items[0].assign(1, MakeItem(1002, mode, 0, ""));
    Load();
    OnPage(PointerAction::Move, 100, 20);
    OnPage(PointerAction::LeftDown, 100, 80);
    OnPage(PointerAction::LeftUp, 100, 80);
    EXPECT_EQ(frame->PressedItem, 0);
    EXPECT_EQ(Page(Shot(), 200, 21), mode == kMiniPageNote ? kPlain : 0xFEF8EFu);
  }
}

// --- the tab bar

TEST_F(Frame, TabsBeyondTheLayoutIgnoreHoverAndPressAndAPressSwitchesThePage) {
  loader.cfg.apptype = 1001;
  loader.cfg.pgmode[1] = kMiniPageTable;
  loader.items[1].push_back(MakeItem(1001, 2, 0, "国"));
  Load();
  EXPECT_EQ(frame->TabCount, 4);
  const plat::Bitmap before = Shot();
  // Two points in the unused cells 4 and 5, and column 275, the very last of the bar.
  for (int x : {46 * 4 + 20, 46 * 5 + 20, 46 * 5 + 45}) {
    Mouse(PointerAction::Move, form, x, 10);
    Mouse(PointerAction::LeftDown, form, x, 10);
    Mouse(PointerAction::LeftUp, form, x, 10);
    EXPECT_EQ(frame->HotTab, -1) << x;
    EXPECT_EQ(frame->CurPage, 0) << x;
  }
  EXPECT_TRUE(loader.stored.empty());
  plat::Bitmap after = Shot();
  for (int x = 0; x < 276; ++x)
    for (int y = 0; y < 20; ++y) ASSERT_EQ(after.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;

  // A hover shows the hot cell; a press switches the page and is stored
  // for the user's own page only.
  plat::Bitmap hotCell(1, 1), normal(1, 1), current(1, 1);
  loader.tabs.GetBitmap(1, hotCell);
  loader.tabs.GetBitmap(2, normal);
  loader.tabs.GetBitmap(0, current);
  // Column 76 is column 30 of cell 1, as 76 = 46 + 30, so the screen can be compared with pixel
  // (30, 18) of the cell picture directly.
  Mouse(PointerAction::Move, form, 46 + 30, 18);
  EXPECT_EQ(frame->HotTab, 1);
  EXPECT_EQ(Shot().Pixel(46 + 30, 18), hotCell.Pixel(30, 18));
  // A tab reacts to the right button as well, unlike a line of the page. The press also ends the
  // hover, so the cell turns to the current picture although the pointer is still on it.
  Mouse(PointerAction::RightDown, form, 46 + 30, 18);
  Mouse(PointerAction::RightUp, form, 46 + 30, 18);
  EXPECT_EQ(frame->CurPage, 1);
  EXPECT_EQ(frame->PrevTab, 0);
  EXPECT_EQ(frame->HotTab, -1);
  EXPECT_EQ(loader.stored, std::vector<int32_t>{1});
  plat::Bitmap shot = Shot();
  EXPECT_EQ(shot.Pixel(46 + 30, 18), current.Pixel(30, 18));
  EXPECT_EQ(shot.Pixel(30, 18), normal.Pixel(30, 18));
  EXPECT_EQ(shot.Pixel(50, 20 + 9), 0x808080u);  // the table page of tab 1
  // On somebody else's page a press still switches the tab but is not handed to the loader, so the
  // stored list keeps its single entry.
  loader.user = false;
  Mouse(PointerAction::LeftDown, form, 46 * 3 + 5, 5);
  Mouse(PointerAction::LeftUp, form, 46 * 3 + 5, 5);
  EXPECT_EQ(frame->CurPage, 3);
  EXPECT_EQ(loader.stored, std::vector<int32_t>{1});
  // Leaving the bar clears the hot cell.
  Mouse(PointerAction::Move, form, 100, 100);
  EXPECT_EQ(frame->HotTab, -1);
}

TEST_F(Frame, BeforeALoadNoTabReactsAndTheBarShowsTheFirstLayoutsLabels) {
  Mouse(PointerAction::Move, form, 60, 10);
  Mouse(PointerAction::LeftDown, form, 60, 10);
  Mouse(PointerAction::LeftUp, form, 60, 10);
  EXPECT_EQ(frame->HotTab, -1);
  EXPECT_EQ(frame->CurPage, 0);
  EXPECT_EQ(Label(*frame, 1), "最新");
  frame->CurPage = 9;  // outside the tabs: the page draws nothing and ignores the mouse
  OnPage(PointerAction::Move, 100, 20);
  OnPage(PointerAction::LeftDown, 100, 20);
  OnPage(PointerAction::LeftUp, 100, 20);
  EXPECT_EQ(frame->HotItem, -1);
  EXPECT_EQ(frame->PressedItem, -1);
  plat::Bitmap page(276, 140);
  // A colour the frame does not paint by itself: if it is still there after PaintPage, nothing was
  // drawn, not even a background.
  page.Fill(0x123456);
  frame->PaintPage(page, {0, 0, 276, 140});
  EXPECT_EQ(page.Pixel(100, 50), 0x123456u);
}

// --- the picture for a person to look at

TEST_F(Pages, PictureOfTheModesAndTemplates) {
  // The install's own mini page skin and graffiti pictures.
  loader.cfg.minipagebidx = 1205;
  struct Shown {
    int mode;
    int32_t cloud;
  };
  const Shown shown[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 5001}, {5, 0}, {4, 5002}, {4, 5003}, {4, 5004}};
  // Three by three tiles of 276 x 160 with gaps of 8, hence steps of 284 and 168 and one more 8
  // for the far edge. The looks are left to the viewer; the test itself checks just that the file
  // could be written.
  plat::Bitmap sheet(3 * 284 + 8, 3 * 168 + 8);
  sheet.Fill(0x808080);
  for (size_t i = 0; i < std::size(shown); ++i) {
    const Shown& s = shown[i];
    Mode(s.mode);
    loader.items[0].clear();
    const char* texts[] = {"今天天气很好", "http://www.example.com/", "第三行的文字", "最后一行"};
    for (int k = 0; k < 4; ++k) {
      ShareMsgRecord r = MakeItem(1002, s.mode, k, texts[k]);
      std::strcpy(r.Body.Text.szUrl, "http://www.example.com/");
      std::strcpy(r.Body.Text.szTitle2, "第二列");
      std::strcpy(r.Body.Text.szTitle3, "第三列");
      r.Body.Text.clFont = int32_t(plat::Rgb(0, 0, 200));
      if (s.mode == kMiniPageNote)
        std::strcpy(r.Body.Text.szTitle, "一段自由的文字：迷你页的便笺可以写很多行，每一行二十个像素高。");
      if (s.mode == kMiniPageGraffiti) {
        std::strcpy(r.Body.Text.szTitle, "今天去公园散步，看见很多花，心情很好！");
        r.Body.Text.nBkgdIndex = 1 + int32_t(i % 4);
        r.Body.Text.nFrgdIndex = 1 + int32_t(i % 4);
        r.Body.Text.nCloudIndex = s.cloud;
      }
      loader.items[0].push_back(r);
    }
    Load();
    if (s.mode == 0 || s.mode == 2 || s.mode == 3) {
      OnPage(PointerAction::LeftDown, 100, 20);
      OnPage(PointerAction::LeftUp, 100, 20);
      OnPage(PointerAction::Move, 100, 40);
    }
    plat::Bitmap shot = Shot();
    plat::CopyRect(sheet, 8 + int(i % 3) * 284, 8 + int(i / 3) * 168, shot, 0, 0, 276, 160);
    // Takes the pointer off the form, so that the next tile does not begin with it resting on a
    // line.
    Mouse(PointerAction::Move, form, 400, 400);
  }
  ASSERT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("minipage-modes.png")));
}

}  // namespace
}  // namespace minipagetest
