// The chat window with its shadow and background forms, made by the hall
// for the host's messages, on the headless desktop with an injected mouse
// and keys: heads, set-up, cascade, shape, moving and sizing, activation,
// minimise and maximise, closing, sending, showing and the tail gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/pictures/pictures.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/paint/picture.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatpaint.h"
#include "socialhall/chatpanel.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall_fixture.h"
#include "socialhall/hallforms.h"
#include "socialhall/halltools.h"
#include "socialhall/richeditor.h"
#include "socialhall/richeditor_fixture.h"

namespace hall {
namespace {

using plat::gui::PointerAction;

// The splash wait hook set in SetUp captures nothing, so it reaches the clock and the list of
// waits through these globals. SetUp points g_clock at the current test's clock and empties
// g_waits, which keeps one test's waits out of the next.
plat::ManualClock* g_clock = nullptr;
std::vector<uint32_t> g_waits;

class ChatWindow : public HallLink {
 protected:
  // The base set-up runs first because the later steps use its clock, install folder and app. The
  // skin must be loaded and the maker registered before a test calls Open, since the windows are
  // built and painted from them.
  void SetUp() override {
    HallLink::SetUp();
    g_clock = &clock;
    g_waits.clear();
    // Instead of sleeping, a splash wait is written down and the manual clock moved on by the same
    // amount. A test can then check the length asked for, such as the single 800 of a blank
    // message, without spending that time.
    SetSplashWait([](uint32_t ms) {
      g_waits.push_back(ms);
      g_clock->Advance(ms);
    });
    // The built skin, the head glow and a few emoticons of the install.
    const std::string skin = skintest::BuiltSkinPath();
    ASSERT_TRUE(plat::FileExists(skin)) << skin;
    ASSERT_TRUE(ISkinEngine_ReinitialMain(skin.c_str()));
    ASSERT_TRUE(plat::WritePng(zv::pictures::HeadPhotoHot(), install.install() + "GlobalSkin/HeadPhotoHot.png"));
    editortest::WriteEmoticons(install.install());
    splash = app->CreateForm<TFormToolMsgSplash>();
    forms = std::make_unique<TChatFormMaker>();
    // The hall gets only a plain pointer and the fixture keeps the maker, so the maker has to stay
    // alive for as long as the hall may still open windows.
    SetChatFormMaker(forms.get());
  }
  // The order matters. The wait hook and the font menu failure mode are not members of the
  // fixture, so they are put back by hand; the font list test, for one, ends with mode 4 still
  // set. The hall form goes next, Drain runs what its end left queued, and only then are the maker
  // and the base taken down.
  void TearDown() override {
    SetSplashWait(nullptr);
    FailFontMenus(0);
    hallForm.reset();
    Drain();
    forms.reset();
    HallLink::TearDown();
  }

  // Opens a conversation as the host would, then looks the window up by class 1 and number. The
  // result is null when no window was made, which the font list test relies on, so the other tests
  // assert on it before using it.
  TFormCSkinIMPChat* Open(uint64_t zvid, const std::string& nickname = "bob", int32_t status = 1,
                          const std::string& head = "") {
    Host(HostSlot(SNSMSG_OPEN_CHAT, 1, zvid, nickname).Status(status).HeadPath(head));
    return dynamic_cast<TFormCSkinIMPChat*>(FindIMPChat(1, zvid));
  }
  static TFormCSkinIMPChatShadow* ShadowOf(TFormCSkinIMPChat* w) {
    return dynamic_cast<TFormCSkinIMPChatShadow*>(w->Shadow());
  }
  // Gives null once the background form has closed, because the window then drops its pointer.
  // Handles needed after a close must be read before it.
  static TFormBkgdIMPChat* BackgroundOf(TFormCSkinIMPChat* w) {
    return dynamic_cast<TFormBkgdIMPChat*>(w->Background());
  }
  // Screen pixel at a point of the window.
  uint32_t At(ui::Form* f, int x, int y) { return display->Screenshot().Pixel(f->Left() + x, f->Top() + y); }
  // A whole drag injected before the move loop runs.
  void Drag(ui::Form* f, plat::Point from, int dx, int dy) {
    // The press point is turned into screen coordinates once, before the drag. The form moves
    // along during it, so reading Left and Top again later would shift the remaining points.
    const plat::Point s{f->Left() + from.x, f->Top() + from.y};
    display->InjectMouse(PointerAction::Move, s);
    Drain();
    // The press, both moves and the release are queued with no Drain between them. A Drain after
    // the press alone would start the move loop with no release waiting to end it. For a drag of
    // 120, 70 the moves are at 60, 35 and at 120, 70 from the press.
    display->InjectMouse(PointerAction::LeftDown, s);
    display->InjectMouse(PointerAction::Move, {s.x + dx / 2, s.y + dy / 2});
    display->InjectMouse(PointerAction::Move, {s.x + dx, s.y + dy});
    display->InjectMouse(PointerAction::LeftUp, {s.x + dx, s.y + dy});
    Drain();
  }
  static std::string ViewText(TVekorRichEditor20& v) { return v.GetRangeText(0, v.CharCount()); }
  // WM_SETTEXT replaces the whole input in one step, without going through the key path. The tests
  // about typing inject characters instead.
  void SetInput(TFormCSkinIMPChat* w, const std::string& gbk) {
    plat::SendMessage(w->m_pInputView->m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(gbk.c_str()));
  }
  // Picks one message code out of all that was sent, in sending order. Tests count with this
  // rather than with the whole list, so that messages of another kind do not upset the count.
  std::vector<SentSlot> SentOf(int32_t code) const {
    std::vector<SentSlot> out;
    for (const SentSlot& s : sent)
      if (s.Code() == code) out.push_back(s);
    return out;
  }
  // Writes zeroed slots until the write is refused, so it needs no knowledge of the ring's
  // capacity. Afterwards the window's own next message finds no room. Tests that count messages
  // call Clear after this, not before.
  void FillRing() {
    holdRing = true;
    uint8_t filler[kSnsSlotSize] = {};
    while (zv::WritePlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Program, filler)) {
    }
  }
  // The received row of a chat message as the host writes it.
  void Receive(uint64_t zvid, const std::string& text, int32_t fontIndex = 8) {
    zv::TChatFontSet font;
    font.nFontIndex = fontIndex;
    std::string envelope;
    ASSERT_TRUE(zv::BuildChatMarkup(text, font, envelope));
    TZvChatMsgChunk c;
    // Zeroing the chunk leaves bMine at 0, which marks the row as the peer's; a message sent by
    // the user carries 1. The font travels inside the envelope built above, not in the chunk's own
    // font fields.
    std::memset(&c, 0, sizeof c);
    zv::PutText(c.szText, envelope);
    c.tmSend = 1765872000;
    Host(HostSlot(SNSMSG_CHAT_MSG, 1, zvid).Payload(c));
  }
  static int TrailingBreaks(const std::string& text) {
    int n = 0;
    // Counts back from the end and stops at the first character that is not a break: "a\r\r" gives
    // 2 and an empty text gives 0. Testing i > 0 first keeps i - 1 from wrapping round.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '\r'; --i) ++n;
    return n;
  }

  std::unique_ptr<TChatFormMaker> forms;
  TFormToolMsgSplash* splash = nullptr;
};

// Sizes are compared first so that Pixel is never asked for a point outside the second bitmap. The
// match is exact, with no tolerance for colour.
bool Same(const plat::Bitmap& a, const plat::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The expected grey comes from the hall's own GreyCopy on a single pixel. The head test therefore
// checks which of the two pictures is shown and does not depend on the grey formula.
uint32_t GreyOf(uint32_t colour) {
  plat::Bitmap a(1, 1), b(1, 1);
  a.Fill(colour);
  hall::GreyCopy(a, b);
  return b.Pixel(0, 0);
}

TEST(ChatShape, FourRectanglesCutTheCornersAndKeepTheHeadNotch) {
  const std::vector<plat::Rect> r = ChatWindowRegion(550, 560);
  ASSERT_EQ(r.size(), 4u);
  auto inside = [&](int x, int y) {
    return std::any_of(r.begin(), r.end(), [&](const plat::Rect& q) { return q.Contains(x, y); });
  };
  // The points walk both sides of each edge for a window of 550 by 560. Row 30 runs from x 2 to
  // 547, row 31 from 1 to 548 and row 32 over the full width; rows 558 and 559 narrow again in the
  // same way. The notch for the head spans x 24 to 83 and y 8 to 29.
  struct Case {
    int x, y;
    bool in;
  } cases[] = {{0, 30, false}, {1, 30, false}, {2, 30, true},  {0, 31, false}, {1, 31, true},  {0, 32, true},
               {549, 32, true}, {549, 31, false}, {548, 31, true}, {547, 30, true}, {548, 30, false},
               {0, 557, true}, {0, 558, false}, {1, 558, true}, {1, 559, false}, {2, 559, true},
               {24, 8, true},  {23, 8, false}, {83, 29, true}, {84, 29, false}, {50, 7, false}, {100, 29, false}};
  for (const Case& c : cases) EXPECT_EQ(inside(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST_F(ChatWindow, HeadsFollowTheStatusOfPeerAndUser) {
  // The three channels of this colour are unequal, so its grey copy differs from it and the two
  // looks can be told apart by one pixel.
  const std::string head = WriteHead("GlobalActFace/bob.bmp", 0x2040E0);
  TFormCSkinIMPChat* w = Open(7, "bob", 1, head);
  ASSERT_NE(w, nullptr);
  const uint32_t colour = 0x2040E0, grey = GreyOf(colour);
  // For the peer, 0 and 6 give a grey head without an icon, 1 a coloured head without one, and 2
  // to 5 a coloured head with the icon of the same number.
  struct Case {
    int32_t status;
    bool grey;
    bool icon;
  } peer[] = {{0, true, false}, {1, false, false}, {2, false, true}, {3, false, true},
              {4, false, true}, {5, false, true},  {6, true, false}};
  // A point of each status icon that the icon draws (not its key), and the
  // colour there.
  const plat::ImageList icons = StatusIcons();
  // Searches the middle of the 16 by 16 cell, 4 to 11 each way, for a pixel that is not the
  // transparent key. On a key pixel the head would show through and the check would say nothing
  // about the icon. The point 8, 5 is used when the search finds none.
  auto iconPoint = [&](int i) {
    plat::Bitmap cell(16, 16);
    icons.GetBitmap(i, cell);
    for (int y = 4; y < 12; ++y)
      for (int x = 4; x < 12; ++x)
        if (cell.Pixel(x, y) != cell.TransparentColor()) return plat::Point{x, y};
    return plat::Point{8, 5};
  };
  auto iconAt = [&](int i) {
    plat::Bitmap cell(16, 16);
    icons.GetBitmap(i, cell);
    return cell.Pixel(iconPoint(i).x, iconPoint(i).y);
  };
  for (const Case& c : peer) {
    // The status is put straight into the model and the head repainted by hand, so this checks the
    // painting alone, apart from the host message that normally brings a status.
    w->Model().peerStatus = c.status;
    w->RepaintPeerHead();
    Drain();
    // The point 34, 40 lies on the head and clear of the icon, whose corner is at 71, 55. Where no
    // icon is due, 79, 60 is read as well: it is 8 right and 5 down inside the icon's place, and
    // the head itself must show there.
    EXPECT_EQ(At(w, 16 + 8 + 10, 40), c.grey ? grey : colour) << c.status;
    if (c.icon)
      EXPECT_EQ(At(w, 16 + 55 + iconPoint(c.status).x, 55 + iconPoint(c.status).y), iconAt(c.status)) << c.status;
    else
      EXPECT_EQ(At(w, 16 + 63, 60), c.grey ? grey : colour) << c.status;
  }
  // The user's own head: the hall's 40-pixel pictures.
  const plat::Bitmap& mine = *hallForm->m_bmpMyHead40;
  const plat::Bitmap& mineGrey = *hallForm->m_bmpMyHead40Grey;
  // Looks for a pixel that differs between the coloured and the grey picture, since any other
  // would pass with either. The search stops at 26 because the icon starts 35 into the box and the
  // picture 8, so only the picture's columns and rows 0 to 26 are clear of the icon.
  int px = 0, py = 0;
  for (int y = 0; y < 26 && !px; ++y)
    for (int x = 0; x < 26; ++x)
      if (mine.Pixel(x, y) != mineGrey.Pixel(x, y)) {
        px = x;
        py = y;
        break;
      }
  ASSERT_NE(px + py, 0);
  const plat::Point box = w->PaintBoxMyHead->ClientToForm({0, 0});
  // The user's own head follows other rules than the peer's: only 0 turns it grey, and 6 keeps the
  // colour and has an icon, where the peer's 6 is grey with none.
  struct Own {
    int32_t status;
    bool icon;
  } own[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}};
  for (const Own& c : own) {
    hallForm->m_nMyStatus = c.status;
    w->RepaintMyHead();
    Drain();
    EXPECT_EQ(At(w, box.x + 8 + px, box.y + 8 + py), (c.status ? mine : mineGrey).Pixel(px, py)) << c.status;
    const plat::Point at = iconPoint(c.status);
    const uint32_t shown = At(w, box.x + 35 + at.x, box.y + 35 + at.y);
    if (c.icon) {
      EXPECT_EQ(shown, iconAt(c.status)) << c.status;
    } else {
      EXPECT_NE(shown, iconAt(c.status)) << c.status;
    }
  }
}

TEST_F(ChatWindow, AHeadPictureOutsideTheHeadFoldersIsNotOpened) {
  const std::string outside = WriteHead("Elsewhere/x.bmp", 0x00FF00);
  TFormCSkinIMPChat* w = Open(7, "bob", 1, outside);
  ASSERT_NE(w, nullptr);
  // A refused picture leaves the hall's brand mark as the peer's head, so the window still opens
  // and has something to draw.
  EXPECT_EQ(w->Model().peerHead.Pixel(30, 30), hallForm->ImageBrandMarkRaw->Picture.Pixel(30, 30));
  // This path contains ".." steps but ends up in GlobalActFace again, and it is accepted. The
  // decision thus follows the folder the path resolves to, not the mere presence of "..".
  const std::string inside = WriteHead("GlobalActFace/../Elsewhere/../GlobalActFace/y.bmp", 0x00FF00);
  TFormCSkinIMPChat* v = Open(8, "carol", 1, inside);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Model().peerHead.Pixel(30, 30), 0x00FF00u);
}

TEST_F(ChatWindow, SetPeerNarrowsTheWindowAndPutsTheNumberBesideTheName) {
  hallForm->m_MyFont[0] = 99;  // a font the table does not hold: 宋体 everywhere
  // The number is 2 to the power of 32 plus 5. Cut to 32 bits anywhere on its way it would appear
  // as 5, so the caption check below also proves the full width is kept.
  TFormCSkinIMPChat* w = Open(4294967301ull, "鲍勃");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Width(), 550);
  EXPECT_EQ(w->PanelRight->Width(), 152);
  EXPECT_EQ(w->LabelLinkName->Caption(), "鲍勃");
  EXPECT_EQ(w->LabelZVID->Caption(), "(4294967301)");
  // The number's place depends on the measured width of the name, so a longer nickname moves it to
  // the right and the gap of 12 pixels stays.
  EXPECT_EQ(w->LabelZVID->Left(), w->LabelLinkName->Left() + w->LabelLinkName->Width() + 12);
  EXPECT_EQ(w->Caption, "鲍勃");
  EXPECT_FALSE(w->PanelToolBarMiddleAddition->Visible());
  for (ui::Image* hidden : {w->ImageButtonKidding, w->ImageButtonMagic, w->ImageButtonHotTalk,
                            w->ImageSmallDropdownSend})
    EXPECT_FALSE(hidden->Visible());
  EXPECT_EQ(w->Model().peerMiniSpace.apptype, 1001);
  EXPECT_EQ(w->EditFontName->Text(), "宋体");
  // The fallback is not only shown but written back to the hall's font settings: index 99 has
  // become 8, the entry of 宋体.
  EXPECT_EQ(hallForm->m_MyFont[0], 8);
  // The range 0 to -1 means the whole text. The format is then read for the selection, which tells
  // what font the edit control really holds and not just what the font box displays.
  plat::CharRange all{0, -1};
  plat::SendMessage(w->m_pInputView->m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&all));
  plat::CharFormat2 cf;
  plat::SendMessage(w->m_pInputView->m_hWnd, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION,
                    reinterpret_cast<intptr_t>(&cf));
  EXPECT_STREQ(cf.szFaceName, "宋体");
  EXPECT_TRUE(ShadowOf(w)->m_bPictureShown);
  EXPECT_EQ(ShadowOf(w)->m_nConstantAlpha, 255);
  EXPECT_EQ(w->AlphaBlendValue(), 235);
}

TEST_F(ChatWindow, WindowsCascadeInFortyPixelStepsAndWrap) {
  // Work area 1280 x 770: the origin at 5 %, (64, 38).
  std::vector<plat::Point> got;
  // Fifteen different numbers, so that each call makes a new window. That is just enough to pass
  // both the wrap at the bottom and the move of the origin at the right edge.
  for (uint64_t id = 1; id <= 15; ++id) {
    TFormCSkinIMPChat* w = Open(100 + id, "p" + std::to_string(id));
    ASSERT_NE(w, nullptr);
    got.push_back({w->Left(), w->Top()});
  }
  // Downwards until the next would pass 770, then at the origin's top; at
  // the right edge the origin moves 25 down and right.
  std::vector<plat::Point> want;
  int left = 64, top = 38, originLeft = 64, originTop = 38;
  for (int i = 0; i < 15; ++i) {
    // The position is noted before the next one is worked out, so the first window stands at the
    // origin itself.
    want.push_back({left, top});
    // With the origin's top at 38, the tops run 38, 78, 118, 158 and 198. From 158 the sum is 758
    // and the step is taken; from 198 it is 798, over 770, and the next window goes back to 38.
    if (770 < top + 560 + 40) top = originTop;
    else top += 40;
    // The cascade reckons with a width of 690, although the window is 550 wide once its peer is
    // set. At left 544 the sum is 1274 and one more step is taken; at 584 it is 1314, over 1280,
    // and the origin moves from 64, 38 to 89, 63.
    if (1280 < left + 690 + 40) {
      originLeft += 25;
      originTop += 25;
      left = originLeft;
      top = originTop;
    } else {
      left += 40;
    }
  }
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
  // These fixed numbers check the loop above as well. A mistake made alike in the loop and in the
  // hall would otherwise go unseen.
  EXPECT_EQ(want[4].y, 198);
  EXPECT_EQ(want[5].y, 38);  // wrapped to the origin's top
  EXPECT_EQ(want[13].x, 584);
  EXPECT_EQ(want[14].x, 89);  // the origin moved
  EXPECT_EQ(want[14].y, 63);
}

TEST_F(ChatWindow, AnUnusableFontListLeavesNoWindowAndNoEntry) {
  // The modes fail the font name menu (1 and 2) or the font size menu (3 and 4). Modes 1 and 3 are
  // told in a message box, 2 and 4 only by a line in the log.
  struct Case {
    int mode;
    const char* systemBox;  // or a log line
    bool logged;
  } cases[] = {{1, "创建【字体菜单】无效。   ", false},
               {3, "创建【字号菜单】无效。   ", false},
               {2, "TFormCSkinIMPChat::LoadFontNameMenu() error: 无法创建菜单", true},
               {4, "TFormCSkinIMPChat::LoadFontSizeMenu() error: 无法创建菜单", true}};
  for (const Case& c : cases) {
    FailFontMenus(c.mode);
    // Made anew on each pass, so the boxes counted belong to this mode alone. Standard error is
    // captured per pass for the same reason.
    plat::MessageBoxRecorder boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(9), nullptr);
    const std::string told = testing::internal::GetCapturedStderr();
    if (c.logged) {
      std::string log;
      ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", log));
      EXPECT_NE(log.find(c.systemBox), std::string::npos) << c.mode;
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.mode;
      EXPECT_EQ(boxes.boxes[0].text, c.systemBox);
      EXPECT_EQ(boxes.boxes[0].caption, "重要提示");
    }
    // Whichever menu failed, the two messages about the window itself follow on standard error,
    // since both failures end in the same refusal to create it.
    EXPECT_NE(told.find(plat::GbkToUtf8("错误: 无法分配足够内存，不能创建聊天窗口。")), std::string::npos) << told;
    EXPECT_NE(told.find(plat::GbkToUtf8("错误: 未完成内存分配，无法创建聊天窗口。")), std::string::npos) << told;
    // Nothing may stay behind from the failed attempt. The next pass opens the same number 9 again
    // and would otherwise meet a leftover entry.
    EXPECT_EQ(Registered(), 0);
    EXPECT_TRUE(sent.empty());
  }
}

TEST_F(ChatWindow, TheShapeIsReplacedNormalAndMaximisedAndTheBackgroundFollows) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  TFormBkgdIMPChat* b = BackgroundOf(w);
  ASSERT_NE(b, nullptr);
  // Compares the region set on the real window with the rectangles computed for the expected size.
  // A region left over from the earlier size would cut off the enlarged window or leave its
  // corners square.
  auto check = [&](ui::Form* f, int W, int H) {
    EXPECT_EQ(plat::GetWindowRgn(f->Handle()), ChatWindowRegion(W, H));
  };
  check(w, 550, 560);
  check(b, 550, 560);
  // Edge pixels: the cut corner shows what lies below, the notch the head.
  const uint32_t desktop = plat::gui::kDesktopColor;
  // A pixel outside the region shows the desktop, so these points test the shape as seen on
  // screen: the cut corner, the body, the notch for the head, the empty strip beside the notch and
  // the bottom right corner.
  EXPECT_EQ(At(w, 0, 30), desktop);
  EXPECT_NE(At(w, 2, 30), desktop);
  EXPECT_NE(At(w, 30, 10), desktop);
  EXPECT_EQ(At(w, 100, 10), desktop);
  EXPECT_EQ(At(w, 549, 559), desktop);

  // The button's picture at rest. It must differ while the window is maximised, and be the same
  // again after the restore once the pointer has left the button.
  const plat::Bitmap restLook = w->ImageButtonMaximized->Picture;
  Click(w, w->ImageButtonMaximized->ClientToForm({10, 9}));
  const plat::Rect work = hall::GetWorkAreaRect();
  EXPECT_TRUE(w->Maximised());
  EXPECT_EQ(w->Width(), work.Width());
  check(w, work.Width(), work.Height());
  check(b, work.Width(), work.Height());
  // The shadow keeps its offset of 16 to the right and 0 down from the window, which now stands at
  // the screen's corner.
  EXPECT_EQ(ShadowOf(w)->Left(), 16);
  EXPECT_EQ(ShadowOf(w)->Top(), 0);
  EXPECT_FALSE(Same(w->ImageButtonMaximized->Picture, restLook));
  EXPECT_EQ(At(w, 0, 30), desktop);
  EXPECT_NE(At(w, 2, 30), desktop);
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-window-maximised.png")));

  Click(w, w->ImageButtonMaximized->ClientToForm({10, 9}));
  EXPECT_FALSE(w->Maximised());
  EXPECT_EQ(w->Width(), 550);
  check(w, 550, 560);
  check(b, 550, 560);
  EXPECT_EQ(ShadowOf(w)->Left(), w->Left() + 16);
  EXPECT_EQ(ShadowOf(w)->Top(), w->Top());
  // Pressed and released on it, the pointer still over it: the hot look.
  MoveTo(w, 300, 300);
  EXPECT_TRUE(Same(w->ImageButtonMaximized->Picture, restLook));
}

TEST_F(ChatWindow, MinimiseHidesBothCompanions) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ShadowOf(w)->Showing());
  // The background is shown first; if it were still hidden, the last check would pass without
  // minimising having done anything.
  BackgroundOf(w)->ShowNoActivate();
  Click(w, w->ImageButtonMinimized->ClientToForm({10, 9}));
  EXPECT_TRUE(w->Minimised());
  EXPECT_FALSE(ShadowOf(w)->Showing());
  EXPECT_FALSE(BackgroundOf(w)->Showing());
}

TEST_F(ChatWindow, ActivationStacksBackgroundShadowAndChatInThatOrder) {
  TFormCSkinIMPChat* a = Open(7);
  TFormCSkinIMPChat* b = Open(8, "carol");
  ASSERT_TRUE(a && b);
  for (TFormCSkinIMPChat* w : {a, b}) BackgroundOf(w)->ShowNoActivate();
  // Going from a to b and back to a makes each window come up from below the other one, so the
  // order has to be rebuilt and cannot just be left from the opening.
  for (TFormCSkinIMPChat* w : {a, b, a}) {
    plat::SetActiveWindow(w->Handle());
    Drain();
    const std::vector<plat::WndHandle> z = plat::ZOrder();
    // A lower position is nearer the front. A handle that is not in the list gets the list's size,
    // which makes the checks for direct neighbours fail.
    auto pos = [&](plat::WndHandle h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
    const auto chat = pos(w->Handle()), shadow = pos(ShadowOf(w)->Handle()), back = pos(BackgroundOf(w)->Handle());
    EXPECT_EQ(shadow, chat + 1);
    EXPECT_EQ(back, chat + 2);
    // Above the other conversation's forms.
    TFormCSkinIMPChat* other = w == a ? b : a;
    EXPECT_LT(back, pos(other->Handle()));
  }
}

TEST_F(ChatWindow, ACompanionThatClosesLeavesTheWindowWorking) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(Open(8, "carol"), nullptr);  // now above w
  // The shadow brought forward takes its window along, the window on top.
  plat::SetActiveWindow(ShadowOf(w)->Handle());
  Drain();
  const std::vector<plat::WndHandle> z = plat::ZOrder();
  const auto chat = std::find(z.begin(), z.end(), w->Handle());
  ASSERT_NE(chat, z.end());
  EXPECT_EQ(*(chat + 1), ShadowOf(w)->Handle());
  EXPECT_LT(chat - z.begin(), std::find(z.begin(), z.end(), FindIMPChat(1, 8)->Handle()) - z.begin());
  EXPECT_LT(chat - z.begin(), std::find(z.begin(), z.end(), BackgroundOf(w)->Handle()) - z.begin());

  // The handle is kept because the form is gone after the Drain and can no longer be asked for it.
  const plat::WndHandle back = BackgroundOf(w)->Handle();
  BackgroundOf(w)->Close();
  Drain();
  EXPECT_FALSE(plat::IsGuiWindow(back));
  // Two places point to the background, the window and its entry in the message view list. Both
  // must be cleared, since either one would otherwise lead to a freed form.
  EXPECT_EQ(w->Background(), nullptr);
  EXPECT_EQ(g_pMsgViewList->Objects(0)->m_frmIMPChatBkgd, nullptr);
  // Moving, maximising, restoring and closing all deal with the companions. Run without a
  // background, they show that each step copes with the missing form while the shadow still
  // follows.
  Drag(w, {250, 100}, 30, 30);
  Click(w, w->ImageButtonMaximized->ClientToForm({10, 9}));
  Click(w, w->ImageButtonMaximized->ClientToForm({10, 9}));
  EXPECT_EQ(ShadowOf(w)->Left(), w->Left() + 16);
  Clear();
  Click(w, w->ImageButtonClose->ClientToForm({20, 9}));
  EXPECT_EQ(SentOf(SNSMSG_CHAT_WINDOW_STATE).size(), 1u);
}

TEST_F(ChatWindow, TitleDragMovesAllThreeAndSizingStopsAtTheMinimum) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  BackgroundOf(w)->ShowNoActivate();
  const plat::Rect before = w->Bounds();
  Drag(w, {250, 100}, 120, 70);
  EXPECT_EQ(w->Left(), before.left + 120);
  EXPECT_EQ(w->Top(), before.top + 70);
  EXPECT_EQ(BackgroundOf(w)->Left(), w->Left());
  EXPECT_EQ(BackgroundOf(w)->Top(), w->Top());
  EXPECT_EQ(ShadowOf(w)->Left(), w->Left() + 16);
  EXPECT_EQ(ShadowOf(w)->Top(), w->Top());

  // The top edge does nothing.
  const plat::Rect moved = w->Bounds();
  Drag(w, {250, 31}, 40, 40);
  EXPECT_EQ(w->Bounds(), moved);

  // The grip points are worked out once, from the window's size of 550 by 560 at this moment. They
  // stay right because each pass sets that same size again before its drag.
  struct Case {
    const char* grip;
    plat::Point at;  // in the window
    int dx, dy;
  } cases[] = {{"left", {1, 300}, 400, 0},
               {"right", {w->Width() - 1, 300}, -400, 0},
               {"bottom", {200, w->Height() - 1}, 0, -400},
               {"bottom-right", {w->Width() - 3, w->Height() - 3}, -400, -400},
               {"bottom-left", {3, w->Height() - 3}, 400, -400}};
  for (const Case& c : cases) {
    w->SetBounds(200, 100, 550, 560);
    Drain();
    Drag(w, c.at, c.dx, c.dy);
    const bool horizontal = c.dx != 0, vertical = c.dy != 0;
    // Each pull goes well past the limit: 550 less 400 would be 150 and 560 less 400 would be 160,
    // yet the window stops at 370 and 460. A side that is not pulled keeps its length.
    EXPECT_EQ(w->Width(), horizontal ? 370 : 550) << c.grip;
    EXPECT_EQ(w->Height(), vertical ? 460 : 560) << c.grip;
    EXPECT_EQ(plat::GetWindowRgn(w->Handle()), ChatWindowRegion(w->Width(), w->Height())) << c.grip;
    EXPECT_EQ(BackgroundOf(w)->Width(), w->Width()) << c.grip;
  }
}

TEST_F(ChatWindow, CloseTellsTheHostAndFreesTheCompanionsButAFullRingOnlyHides) {
  TFormCSkinIMPChat* w = Open(7);
  TFormCSkinIMPChat* v = Open(8, "carol");
  ASSERT_TRUE(w && v);
  // All three handles are read while the forms exist; after the close they serve only to ask
  // whether the windows are gone.
  const plat::WndHandle chat = w->Handle(), shadow = ShadowOf(w)->Handle(), back = BackgroundOf(w)->Handle();
  EXPECT_TRUE(display->HasTaskbarTab(chat));
  Clear();
  Click(w, w->ImageButtonClose->ClientToForm({20, 9}));
  Drain();
  const std::vector<SentSlot> closing = SentOf(SNSMSG_CHAT_WINDOW_STATE);
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(closing[0].ZVID(), 7u);
  EXPECT_EQ(closing[0].Payload()[0], 0);
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(display->HasTaskbarTab(chat));
  for (plat::WndHandle h : {chat, shadow, back}) EXPECT_FALSE(plat::IsGuiWindow(h));
  EXPECT_EQ(FindIMPChat(1, 7), nullptr);
  // Both conversations still count as registered. Closing frees the window, so FindIMPChat no
  // longer finds it, but the conversation's entry remains.
  EXPECT_EQ(Registered(), 2);

  // The other one through "关 闭", with the ring full: only hidden.
  FillRing();
  Clear();
  Click(v, v->ImageButtonCancel->ClientToForm({30, 10}));
  Drain();
  // With no room for the closing message the host would not learn of a close, so the window is
  // merely hidden. It stays findable and keeps both companions, and nothing is posted.
  EXPECT_FALSE(v->Visible());
  EXPECT_EQ(FindIMPChat(1, 8), v);
  EXPECT_TRUE(plat::IsGuiWindow(ShadowOf(v)->Handle()));
  EXPECT_TRUE(plat::IsGuiWindow(BackgroundOf(v)->Handle()));
  EXPECT_EQ(posts, 0);
}

TEST_F(ChatWindow, APressOnNameNumberOrHeadAsksForThePeer) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  Clear();
  for (ui::Control* c : {(ui::Control*)w->LabelLinkName, (ui::Control*)w->LabelZVID,
                         (ui::Control*)w->PaintBoxLinkHead})
    Click(w, c->ClientToForm({12, 12}));
  const std::vector<SentSlot> clicks = SentOf(SNSMSG_LINK_NAME_CLICK);
  ASSERT_EQ(clicks.size(), 3u);
  for (const SentSlot& s : clicks) EXPECT_EQ(s.ZVID(), 7u);
  EXPECT_EQ(posts, 3);
}

TEST_F(ChatWindow, TheNameLabelsLightUpUnderThePointer) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  const plat::Point name = w->LabelLinkName->ClientToForm({3, 8}), id = w->LabelZVID->ClientToForm({3, 8});
  MoveTo(w, name.x, name.y);
  EXPECT_TRUE(w->LabelLinkName->Font().underline);
  EXPECT_EQ(w->LabelLinkName->Font().color, 0xFF0000u);
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-window-hover.png")));
  // The pointer goes straight from one label to the other, so the name must lose its highlight at
  // that moment. The number is bold at rest too, which is why only its underline goes when the
  // pointer leaves.
  MoveTo(w, id.x, id.y);
  EXPECT_FALSE(w->LabelLinkName->Font().underline);
  EXPECT_EQ(w->LabelLinkName->Font().color, 0u);
  EXPECT_TRUE(w->LabelZVID->Font().bold && w->LabelZVID->Font().underline);
  EXPECT_EQ(w->LabelZVID->Font().color, 0xFF0000u);
  MoveTo(w, 300, 300);
  EXPECT_TRUE(w->LabelZVID->Font().bold);
  EXPECT_FALSE(w->LabelZVID->Font().underline);
}

TEST_F(ChatWindow, TypedTextAndSendPushOneChatMessage) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  zv::PutText(hallForm->m_szMyChatName, "alice");
  hallForm->m_MyFont[0] = 3;
  hallForm->m_MyFont[2] = 12;
  // A click on the panel around the input is enough to bring the typed characters to it; no focus
  // is set by hand.
  Click(w, w->PanelMyWords->ClientToForm({20, 20}));
  for (char ch : std::string("hi <b> & bye")) Char(uint32_t(uint8_t(ch)));
  Clear();
  Click(w, w->ImageButtonSend->ClientToForm({30, 10}));
  const std::vector<SentSlot> chats = SentOf(SNSMSG_SEND_CHAT);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].SrvCls(), 1);
  EXPECT_EQ(chats[0].ZVID(), 7u);
  EXPECT_EQ(posts, 1);
  TZvChatMsgChunk c;
  std::memcpy(&c, chats[0].Payload(), sizeof c);
  EXPECT_EQ(c.bMine, 1);
  EXPECT_EQ(zv::GetText(c.szSenderName), "alice");
  EXPECT_EQ(c.nFontIndex, 3);
  EXPECT_EQ(c.nFontSize, 12);
  // The payload's text is a whole envelope with the font in it, so it is parsed before comparing.
  // The parsed text is still escaped: "&" and "<" are replaced while ">" stays as typed.
  TZvChatMsgChunk back;
  std::memset(&back, 0, sizeof back);
  zv::ParseChatMarkup(zv::GetText(c.szText), back);
  EXPECT_EQ(zv::GetText(back.szText), "hi &lt;b> &amp; bye");
  EXPECT_EQ(back.nFontIndex, 3);
  // The input is empty again; the row stands in the message view with the
  // own gap of seven breaks after it.
  EXPECT_EQ(w->m_pInputView->CharCount(), 0);
  const std::string shown = ViewText(*w->m_pMessageView);
  EXPECT_NE(shown.find("   hi <b> & bye\r"), std::string::npos) << shown;
  // Eight is the row's own break plus the gap of seven.
  EXPECT_EQ(TrailingBreaks(shown), 8);
}

TEST_F(ChatWindow, InputLimitsBlanksAndAnEnvelopeTooLong) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  // Two limits are tested, one on the count of characters and one on the bytes of the finished
  // envelope. Passing the first does not mean passing the second, so the cases approach each from
  // both sides.
  struct Case {
    const char* name;
    std::string input;
    int pushes;
    const char* box;     // on standard error
    const char* splash;  // the splash's text
    bool shown;          // the row stands in the message view
  } cases[] = {
      {"4000", std::string(4000, 'a'), 1, nullptr, nullptr, true},
      // 4080 passes the count but not the envelope's 4096 bytes with its tags.
      {"4080", std::string(4080, 'a'), 0, "提示: 消息内容太长，无法发送", nullptr, false},
      {"4081", std::string(4081, 'a'), 0, "提示: 消息内容太长，无法发送", nullptr, false},
      {"blanks", "   \r\n  \r\n ", 0, nullptr, "您不能发送空白消息。", false},
      // 2000 "&" escape to 10000 bytes.
      {"envelope", std::string(2000, '&'), 0, "提示: 消息内容太长，无法发送", nullptr, false},
      // 4000 mixed characters under the count but over 4096 bytes.
      {"mixed", [] {
         std::string s;
         // Each pair is two characters but three bytes, so the text is 4000 characters and 6000
         // bytes.
         for (int i = 0; i < 2000; ++i) s += "汉a";
         return s;
       }(), 0, "提示: 消息内容太长，无法发送", nullptr, false},
      // 1400 double-byte characters are 2800 bytes, escaped nothing: sent.
      {"gbk", [] {
         std::string s;
         for (int i = 0; i < 1400; ++i) s += "汉";
         return s;
       }(), 1, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    // The view, the splash caption, the waits and the sent list are all emptied on each pass,
    // because the checks below ask whether anything appeared and would otherwise see the results
    // of the case before.
    w->m_pMessageView->ClearText();
    SetInput(w, c.input);
    splash->LabelMsg->SetCaption("");
    g_waits.clear();
    Clear();
    testing::internal::CaptureStderr();
    w->SendChatText();
    Drain();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int(SentOf(SNSMSG_SEND_CHAT).size()), c.pushes) << c.name;
    if (c.box) {
      EXPECT_NE(told.find(plat::GbkToUtf8(c.box)), std::string::npos) << c.name << told;
    } else {
      EXPECT_EQ(told.find(plat::GbkToUtf8("消息内容太长")), std::string::npos) << c.name;
    }
    if (c.splash) {
      EXPECT_EQ(splash->LabelMsg->Caption(), c.splash) << c.name;
      // Exactly one wait of 800 was asked for, and the splash is hidden again by the time
      // SendChatText has returned.
      EXPECT_EQ(g_waits, std::vector<uint32_t>{800}) << c.name;
      EXPECT_FALSE(splash->Showing());
    }
    // Refused: the input keeps all it had; nothing looks sent.
    const bool kept = !c.shown && !c.splash;
    if (kept) {
      EXPECT_EQ(w->m_pInputView->GetRangeText(0, w->m_pInputView->CharCount()), c.input) << c.name;
    }
    // The row must not be added before the message is known to fit, or a refused text would look
    // sent.
    EXPECT_EQ(w->m_pMessageView->CharCount() > 0, c.shown) << c.name;
  }
}

TEST_F(ChatWindow, AFullRingIsToldInTheMessageView) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  FillRing();
  SetInput(w, "hello");
  w->SendChatText();
  std::string shown = ViewText(*w->m_pMessageView);
  // The row itself appears although the ring was full; the notice after it tells the user that it
  // did not go out.
  EXPECT_NE(shown.find("   hello\r"), std::string::npos);
  EXPECT_NE(shown.find("消息未能发出，请稍后再试。"), std::string::npos) << shown;
  // A shake that cannot go is told the same way, once more.
  w->SendChatAction(1);
  shown = ViewText(*w->m_pMessageView);
  // The second search starts one place after the first hit, so it can only succeed on another
  // notice.
  size_t first = shown.find("消息未能发出"), second = shown.find("消息未能发出", first + 1);
  EXPECT_NE(second, std::string::npos);
  // Two notices and a row later there is still just one gap: the old one is taken away before new
  // text is added, or the breaks would pile up.
  EXPECT_EQ(TrailingBreaks(shown), 7);
}

TEST_F(ChatWindow, ReceivedRowsKeepOneGapAndAnUnknownFontIsShownInSongti) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  Receive(7, "first");
  Receive(7, "second", 20);
  const std::string shown = ViewText(*w->m_pMessageView);
  // Seven is the row's own break and six more, one fewer than after a message of the user's own.
  EXPECT_EQ(TrailingBreaks(shown), 7);
  const size_t a = shown.find("   first\r"), b = shown.find("   second\r");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // Between the rows only the first row's own break.
  EXPECT_EQ(shown.substr(a + 9, 3), "bob");
  // The second row's text is in 宋体, read back from the view.
  const int at = int(b) + 3;
  plat::CharRange r{at, at + 6};
  plat::SendMessage(w->m_pMessageView->m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
  plat::CharFormat2 cf;
  plat::SendMessage(w->m_pMessageView->m_hWnd, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION,
                    reinterpret_cast<intptr_t>(&cf));
  EXPECT_STREQ(cf.szFaceName, "宋体");
  // A notice row (a received shake) also keeps the one gap.
  AppendWithTailGap(*w, ChatNotice{false, "bob", "   给您发送了一个窗口抖动。", 1765872000});
  EXPECT_EQ(TrailingBreaks(ViewText(*w->m_pMessageView)), 7);
}

TEST_F(ChatWindow, ManyRowsAreTrimmedToAHundredLines) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 150; ++i) Receive(7, "row " + std::to_string(i));
  // The six lines of the tail gap do not count towards the hundred.
  EXPECT_LE(w->MessageLineCount() - 6, 100);
  const std::string shown = ViewText(*w->m_pMessageView);
  // The blanks before and the break after make this match only a whole row; "row 0" alone would
  // not be told from the start of a longer text.
  EXPECT_EQ(shown.find("   row 0\r"), std::string::npos);
  EXPECT_NE(shown.find("   row 149\r"), std::string::npos);
}

TEST_F(ChatWindow, ListItemsFromTheHostReachTheWindowsListFrames) {
  TFormCSkinIMPChat* w = Open(9301);
  ASSERT_NE(w, nullptr);
  // The position in this table is also the index of the list frame. The lists get one, two and
  // three items, so items sent to the wrong frame would show up in the counts.
  const int32_t codes[] = {SNSMSG_RECENT_URLS, SNSMSG_SHARE_MSGS, SNSMSG_USABLE_PORTALS};
  for (int list = 0; list < 3; ++list) {
    SCOPED_TRACE(list);
    for (int32_t i = 0; i <= list; ++i) {
      auto item = std::make_unique<SnsListItem>();
      std::memset(item.get(), 0, sizeof *item);
      item->nKey = 100 + i;
      item->nTotal = list + 1;
      item->nItemNo = i;
      item->Record.nBodyKind = kShareBodyText;
      zv::PutText(item->Record.Body.Text.szTitle, "item " + std::to_string(i));
      Host(HostSlot(codes[list], 1, 9301).Payload(*item));
    }
    EXPECT_EQ(w->FrameSimpleMsgList[list]->ItemCount(), list + 1);
  }
}

TEST_F(ChatWindow, ThePeersMiniSpaceReachesTheWindowsMiniPageFrame) {
  TFormCSkinIMPChat* w = Open(9302);
  ASSERT_NE(w, nullptr);
  MiniSpaceCfgRecord cfg;
  std::memset(&cfg, 0, sizeof cfg);
  // A new window starts with 1001 here, so finding 3010 in the frame afterwards proves that the
  // host's record got through and was laid out, with its five tabs.
  cfg.apptype = 3010;
  cfg.minipagebidx = 1203;
  Host(HostSlot(SNSMSG_PEER_MINI_SPACE, 1, 9302).Payload(cfg));
  const TMiniPageFrame& peer = *w->FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageLnk;
  EXPECT_EQ(peer.LayoutNumber, 3010);
  EXPECT_EQ(peer.TabCount, 5);
  EXPECT_EQ(peer.SkinNumber, 1203);
}

TEST_F(ChatWindow, ASkinChangeRepaintsTheSurfacesAndTheTitleColour) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  const plat::Point title = w->PaintBoxTitleTop->ClientToForm({300, 40});
  const plat::Point tool = w->PaintBoxToolBarMiddle->ClientToForm({250, 10});
  // Both colours are read before the skin is replaced. The same two points are read again after
  // SkinRefresh and the Drain that lets the repaint happen.
  const uint32_t titleBefore = At(w, title.x, title.y), toolBefore = At(w, tool.x, tool.y);
  // A skin of one bright colour.
  const std::string other = install.install() + "GlobalSkin/other.jpg";
  ASSERT_TRUE(plat::WriteFile(other, bmtest::MakeJpeg(1024, 768, plat::Rgb(250, 40, 40))));
  ASSERT_TRUE(ISkinEngine_ReinitialMain(other.c_str()));
  w->SkinRefresh();
  Drain();
  EXPECT_NE(At(w, title.x, title.y), titleBefore);
  EXPECT_NE(At(w, tool.x, tool.y), toolBefore);
  EXPECT_EQ(w->LabelLinkName->Font().color, uint32_t(ISkinEngine_GetTitleTextColor()));
  EXPECT_EQ(w->LabelNotePrsn->Font().color, uint32_t(ISkinEngine_GetTitleTextColor()));
}

TEST_F(ChatWindow, TheWholeWindowWithRowsANoticeAndAnEmoticon) {
  const std::string head = WriteHead("GlobalActFace/bob.bmp", 0x3080D0);
  TFormCSkinIMPChat* w = Open(7, "bob", 2, head);
  ASSERT_NE(w, nullptr);
  BackgroundOf(w)->ShowNoActivate();
  zv::PutText(hallForm->m_szMyChatName, "alice");
  Receive(7, "你好, 看看 <pic>..\\GlobalEmote\\weixiao.gif</pic> 这个");
  SetInput(w, "好的 www.example.com");
  w->SendChatText();
  AppendWithTailGap(*w, ChatNotice{false, "bob", "   给您发送了一个窗口抖动。", 1765872060});
  w->SetNoteLabel("今天天气很好", "", false);
  Drain();
  const plat::Bitmap shot = display->Screenshot();
  ASSERT_TRUE(plat::WritePng(shot, zvtest::PicturePath("chat-window.png")));
  // The shadow's glow shows above the window beside the notch.
  const plat::Bitmap glow = zv::pictures::HeadPhotoHot();
  // This point is 20 from the window's left, inside the shadow, which starts at 16, but outside
  // the notch, which starts at 24. What is seen there can only come from the shadow. The next
  // point, beside the notch and above row 30, belongs to neither.
  EXPECT_NE(shot.Pixel(w->Left() + 16 + 4, w->Top() + 20), plat::gui::kDesktopColor);
  EXPECT_EQ(shot.Pixel(w->Left() + 200, w->Top() + 10), plat::gui::kDesktopColor);
  (void)glow;
}

TEST_F(ChatWindow, ThePaintTablesPlaceEachControlOnTheWindowsSkin) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  // Every paint box of the table sits, on the skin, where it sits in the
  // window, but for the rows the table places by their panel only.
  for (const ChatPaintBox& row : ChatPaintBoxes()) {
    ui::PaintBox* box = row.box(*w);
    const plat::Point at = box->ClientToForm({0, 0});
    // SumOffsets adds up the offsets the table names for a row, and ClientToForm gives the true
    // place. If a panel is moved in the form but not in the table, the piece of skin in that box
    // no longer joins its neighbours, and this comparison fails.
    const int x = SumOffsets(*w, box, row.x), y = SumOffsets(*w, box, row.y);
    if (std::string(row.name) == "PaintBoxToolBarMiddleAddition") {
      // The expected place is reckoned upwards from the chat box's bottom panel, so the bar ends
      // exactly where that panel begins.
      EXPECT_EQ(y, w->PanelBody->Top() + w->PanelChatBox->Top() + w->PanelChatBoxBottom->Top() -
                       w->PanelToolBarMiddleAddition->Height());
      continue;
    }
    const std::string name = row.name;
    if (name == "PaintBoxBorderLf" || name == "PaintBoxBorderRt") continue;
    // The tool rows are placed by the body alone, left of the chat box.
    const bool byBody = name == "PaintBoxToolBarMiddle" || name == "PaintBoxToolBarBottom";
    EXPECT_EQ(x, at.x - (byBody ? w->PanelChatBox->Left() : 0)) << row.name;
    EXPECT_EQ(y, at.y) << row.name;
  }
  // Resting looks: the font button pressed while the bar shows, a style
  // while it is set, the current tab.
  const ChatSpeedButton* font = FindChatSpeedButton(*w, w->ImageButtonFont);
  const ChatSpeedButton* bold = FindChatSpeedButton(*w, w->ImageButtonFontBold);
  const ChatSpeedButton* show = FindChatSpeedButton(*w, w->ImageTab[5]);
  const ChatSpeedButton* mini = FindChatSpeedButton(*w, w->ImageTab[0]);
  ASSERT_TRUE(font && bold && show && mini);
  EXPECT_FALSE(RestsPressed(*w, *font));
  Click(w, w->ImageButtonFont->ClientToForm({10, 10}));
  EXPECT_TRUE(w->FontBarVisible());
  EXPECT_TRUE(RestsPressed(*w, *font));
  EXPECT_FALSE(RestsPressed(*w, *bold));
  // Only the hall's setting is changed here, with no click and no repaint. The button's resting
  // look is worked out from that setting each time it is asked for.
  hallForm->m_MyFont[3] = 1;
  EXPECT_TRUE(RestsPressed(*w, *bold));
  EXPECT_TRUE(RestsPressed(*w, *show));
  EXPECT_FALSE(RestsPressed(*w, *mini));
  Click(w, w->ImageButtonFont->ClientToForm({10, 10}));
  EXPECT_FALSE(w->FontBarVisible());
}

TEST_F(ChatWindow, TheNoteAndTheLatestShareFitTheirLabelsByMeasuredText) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  // The bitmap exists only to give the canvas something to stand on for measuring. The font must
  // be that of the title's paint box, or the widths would not match those the labels were cut by.
  plat::Bitmap scratch(1, 1);
  plat::Canvas dc(scratch);
  dc.font = w->PaintBoxTitleTop->Font();
  EXPECT_EQ(w->NoteLabelWidth(), w->PanelBody->Width() - w->LabelNotePrsn->Left());
  // The share's line ends where the right panel begins, while the note may run on to the edge of
  // the body.
  EXPECT_EQ(w->LatestShareLabelWidth(),
            w->PanelBody->Width() - w->PanelRight->Width() - w->LabelRecentShareMsg->Left());
  std::string longText, shareText;
  for (int i = 0; i < 12; ++i) longText += "今天的心情不错，出去走走。";
  for (int i = 0; i < 4; ++i) shareText += "今天的心情不错，出去走走。";
  struct Case {
    std::string text;
    bool cut;
  };
  for (const Case& c : {Case{"今天天气很好", false}, Case{longText, true}}) {
    SnsPeerNote note{};
    zv::PutText(note.szNote, c.text);
    Host(HostSlot(SNSMSG_PEER_NOTE, 1, 7).Payload(note));
    const std::string caption = w->LabelNotePrsn->Caption();
    EXPECT_EQ(w->LabelNotePrsn->Hint, c.text);
    EXPECT_EQ(w->LabelNotePrsn->ShowHint, c.cut);
    EXPECT_LE(dc.TextWidth(caption), w->NoteLabelWidth());
    if (!c.cut) {
      EXPECT_EQ(caption, c.text);
    }
    if (c.cut) {
      EXPECT_EQ(caption.substr(caption.size() - 2), "..");
      // A caption cut much too short would also fit, so it must also come within 40 pixels of the
      // label's width.
      EXPECT_GT(dc.TextWidth(caption), w->NoteLabelWidth() - 40);
    }
  }
  // The latest share: its line cut short of the right panel, its kind's icon.
  const plat::ImageList icons = ShareKindIcons();
  // Two known kinds in turn, so that the second icon has to replace the first.
  for (int32_t kind : {2, 7}) {
    SCOPED_TRACE(kind);
    auto item = std::make_unique<SnsPageItem>();
    std::memset(item.get(), 0, sizeof *item);
    item->Record.nBodyKind = kind;
    std::memcpy(item->Record.Body.abRaw, shareText.data(), shareText.size());
    Host(HostSlot(SNSMSG_PEER_LATEST_SHARE, 1, 7).Payload(*item));
    const std::string caption = w->LabelRecentShareMsg->Caption();
    EXPECT_TRUE(w->LabelRecentShareMsg->Visible());
    EXPECT_EQ(w->LabelRecentShareMsg->Hint, shareText);
    EXPECT_TRUE(w->LabelRecentShareMsg->ShowHint);
    EXPECT_LE(dc.TextWidth(caption), w->LatestShareLabelWidth());
    EXPECT_GT(dc.TextWidth(caption), w->LatestShareLabelWidth() - 40);
    EXPECT_TRUE(w->ImageShareMsgType->Visible());
    plat::Bitmap want(0, 0);
    ASSERT_TRUE(icons.GetBitmap(kind, want));
    ASSERT_EQ(w->ImageShareMsgType->Picture.Width(), 16);
    // Differences are counted so that a wrong icon gives one failure and not up to 256.
    int differ = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) differ += w->ImageShareMsgType->Picture.Pixel(x, y) != want.Pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
  // On the screen: the icon beside the line (a point the icon of kind 7
  // draws), not the title's skin.
  Drain();
  plat::Bitmap last(0, 0);
  ASSERT_TRUE(icons.GetBitmap(7, last));
  int drawn = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = last.Pixel(x, y) & 0xFFFFFF;
      // Pixels in this key colour are not drawn and let the skin through, so they cannot be
      // compared with the icon.
      if (v == (plat::Rgb(255, 0, 255) & 0xFFFFFF)) continue;
      const plat::Point p = w->ImageShareMsgType->ClientToForm({x, y});
      EXPECT_EQ(At(w, p.x, p.y) & 0xFFFFFF, v) << x << "," << y;
      ++drawn;
    }
  // Without this, an icon made up of key colour alone would skip every comparison above and still
  // pass.
  EXPECT_GT(drawn, 16);
  // A kind the hall does not know, after a known one: no line and no icon,
  // not the earlier kind's.
  auto unknown = std::make_unique<SnsPageItem>();
  std::memset(unknown.get(), 0, sizeof *unknown);
  unknown->Record.nBodyKind = 12;
  std::memcpy(unknown->Record.Body.abRaw, shareText.data(), shareText.size());
  Host(HostSlot(SNSMSG_PEER_LATEST_SHARE, 1, 7).Payload(*unknown));
  EXPECT_FALSE(w->LabelRecentShareMsg->Visible());
  EXPECT_FALSE(w->ImageShareMsgType->Visible());
  EXPECT_EQ(w->ImageShareMsgType->Picture.Width(), 0);
}

TEST_F(ChatWindow, TheRightPanelsBackgroundsLineUpWithTheWindowsSkin) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  Drain();
  // Every background part of the pages, where no picture or mini page
  // covers it: the window's skin, neither the pages' flat colour nor the
  // frames' design colour.
  auto skinned = [&](ui::Control* c, int x, int y) {
    // A point in the control is turned into one of the window and read from the screen, so a part
    // left unpainted or covered by a flat colour is noticed whatever the frame itself reports.
    const plat::Point p = c->ClientToForm({x, y});
    const uint32_t v = At(w, p.x, p.y);
    return v != 16116190u && v != plat::Rgb(230, 234, 237) && v != plat::Rgb(195, 211, 230);
  };
  TFrameIMPSnsShow* show = w->FrameIMPSnsShow;
  ASSERT_EQ(show->Left(), 7);
  EXPECT_TRUE(skinned(show, 143, 100));                        // top part
  EXPECT_TRUE(skinned(show, 70, show->PanelTop->Height() + 5));  // client part
  EXPECT_TRUE(skinned(show, 143, show->Height() - 10));        // bottom part
  // Changing the tab only takes effect on the screen after the Drain, so each tab is drained
  // before its pixels are read.
  w->m_pRightPanel->TabReleased(kTabMiniPage);
  Drain();
  TFrameIMPSnsMiniPage* mini = w->FrameIMPSnsMiniPage;
  ASSERT_EQ(mini->Left(), 7);
  const int bottom = mini->PanelBottom->Top();
  EXPECT_TRUE(skinned(mini, 281, 5));              // client part
  EXPECT_TRUE(skinned(mini, 1, bottom + 50));      // middle part
  EXPECT_TRUE(skinned(mini, 100, bottom + 165));   // bottom part
  // Row 20 of the mini page's bottom part is read now, while that tab shows, to be compared with
  // row 0 of the list's strip. Both frames stand at left 7, so the same x gives the same column of
  // the skin.
  const plat::Point row20 = mini->PaintBoxBkgdBottom->ClientToForm({100, 20});
  const uint32_t miniRow20 = At(w, row20.x, row20.y);
  // A list's bottom strip: the mini page's bottom part from its row 20.
  w->m_pRightPanel->TabReleased(kTabShareMsg);
  Drain();
  TFrameSimpleMsgList* list = w->FrameSimpleMsgList[kListShareMsgs];
  ASSERT_EQ(list->Left(), 7);
  const plat::Point strip = list->PaintBoxBkgdBottom->ClientToForm({100, 0});
  const uint32_t stripTop = At(w, strip.x, strip.y);
  // Compares the three colour bytes one by one and allows a difference of 12 in each: 0x10 against
  // 0x1C is still near, 0x10 against 0x1D is not.
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 12) return false;
    return true;
  };
  EXPECT_TRUE(skinned(list->PaintBoxBkgdBottom, 100, 5));
  EXPECT_TRUE(near(miniRow20, stripTop)) << std::hex << miniRow20 << " " << stripTop;
}

TEST_F(ChatWindow, ATooLongInputComesBackAsItWasAfterTheBox) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  const plat::WndHandle input = w->m_pInputView->m_hWnd;
  // Over the count, and under it with an envelope over its bytes.
  for (const std::string& text : {std::string(kMaxInputChars + 5, 'a'), std::string(2000, '&')})
  for (const plat::CharRange before : {plat::CharRange{100, 100}, plat::CharRange{10, 20}}) {
    SCOPED_TRACE(text.substr(0, 1) + std::to_string(before.cpMin));
    SetInput(w, text);
    plat::SetFocus(input);
    // The selection is set last, because putting in a new text would lose it.
    plat::SendMessage(input, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&before));
    testing::internal::CaptureStderr();
    // Enter as the loop brings it: the application hook sends.
    display->InjectKey(0x0D, true);
    display->InjectKey(0x0D, false);
    Drain();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(plat::GbkToUtf8("消息内容太长")), std::string::npos);
    plat::CharRange after{};
    plat::SendMessage(input, plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&after));
    EXPECT_EQ(after.cpMin, before.cpMin);
    EXPECT_EQ(after.cpMax, before.cpMax);
    EXPECT_EQ(w->m_pInputView->CharCount(), int(text.size()));  // no break put in
    // The focus must be back in the input after the box, so that the user can shorten the text at
    // once.
    EXPECT_EQ(plat::GetFocus(), input);
    EXPECT_TRUE(SentOf(SNSMSG_SEND_CHAT).empty());
    EXPECT_EQ(w->m_pMessageView->CharCount(), 0);  // no row looks sent
  }
}

// A user typing at the end of a long input: each key lays out a few lines,
// not the whole input again, so typed keys do not queue up behind the
// layout and the box for a text too long comes with the Enter after them.
TEST_F(ChatWindow, KeysTypedAtTheEndOfALongInputLayOutOnlyTheirLines) {
  TFormCSkinIMPChat* w = Open(7);
  ASSERT_NE(w, nullptr);
  const plat::WndHandle input = w->m_pInputView->m_hWnd;
  SetInput(w, std::string(4000, 'a'));
  plat::SetFocus(input);
  plat::SendMessage(input, plat::EM_SETSEL, static_cast<uintptr_t>(-1), -1);
  Drain();
  uint64_t most = 0;
  // Starts from 4000 characters and types until the text is five over the limit, one key at a
  // time, because the cost of each single key is what counts.
  for (int i = 0; i < kMaxInputChars + 5 - 4000; ++i) {
    const uint64_t before = plat::RichEditLaidOutCells(input);
    // The first key and each seventh after it is a blank, so the typed part has places where lines
    // can break, unlike the unbroken run before it.
    display->InjectChar(i % 7 ? 'b' : ' ');
    Drain();
    // The counter only grows, so the difference belongs to this key. Keeping the largest, not an
    // average, lets one full layout among cheap keys be seen.
    most = std::max(most, plat::RichEditLaidOutCells(input) - before);
  }
  ASSERT_EQ(w->m_pInputView->CharCount(), kMaxInputChars + 5);
  // Proves that the counter moves at all; the upper bound alone would also hold for a counter
  // stuck at zero.
  EXPECT_GT(most, 0u);
  EXPECT_LT(most, 1000u);  // a few lines' worth of the 4000 and more
  testing::internal::CaptureStderr();
  display->InjectKey(0x0D, true);
  display->InjectKey(0x0D, false);
  Drain();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(plat::GbkToUtf8("消息内容太长")), std::string::npos);
  EXPECT_EQ(w->m_pInputView->CharCount(), kMaxInputChars + 5);
  EXPECT_TRUE(SentOf(SNSMSG_SEND_CHAT).empty());
}

}  // namespace
}  // namespace hall
