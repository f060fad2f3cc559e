// The hall in one process: its start checks, its skin and marker, the
// link with the host's side on a clock moved by hand, and its small forms
// on the headless desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platformlink.h"
#include "platform/bitmap_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "common/pictures/pictures.h"
#include "skinkit/skinkit.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "tests/support/testing.h"

namespace hall {
namespace {

namespace gui = plat::gui;

// Leading blanks and trailing text pass, as "  7" and "12abc" show, so the number is read from the
// front. The two longest texts are 2^32 + 1 and 2^64 + 1: a reading that wrapped at 32 or 64 bits
// would turn both into 1 and let them in. 2147483648 is one past the largest signed 32-bit value.
TEST(HallCommandLine, OnlyAPositiveThirtyTwoBitNumberIsAccepted) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {{"", false},          {"0", false},           {"-5", false},         {"abc", false},
               {"12abc", true},      {"  7", true},          {"2147483647", true},  {"2147483648", false},
               {"4294967297", false}, {"18446744073709551617", false}, {"1", true}};
  for (const Case& c : cases) EXPECT_EQ(HostNumberAccepted(c.text), c.accepted) << "'" << c.text << "'";
}

// Holds one hall form over a temporary install and a clock that stands still until a test moves
// it. The rich edit switch is put back before and after a test, so one that stopped halfway does
// not hand its setting to the next.
class HallStart : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    SetRichEditAbsent(false);
    FailMessageBoxCreation(false);
    // Each test lays out the skin and head pictures it needs.
    zvtest::RemoveTree(install.install() + "GlobalSkin");
    zvtest::RemoveTree(install.install() + "GlobalActFace");
  }
  void TearDown() override {
    // The form goes while the toolkit under it still stands; left to the member's own destructor,
    // it would outlive Toolkit::TearDown.
    hallForm.reset();
    SetRichEditAbsent(false);
    Toolkit::TearDown();
  }
  // Writes the single picture at index 16 of the skin names, which is why a start that finds it
  // reports skin index 16. A failed ASSERT here leaves this helper alone; the test that called it
  // goes on.
  void WriteSkin() {
    ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalSkin/"));
    ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalSkin/" + kSkinFileNames[16],
                                bmtest::MakeJpeg(64, 48, plat::Rgb(90, 140, 200))));
  }
  std::string Marker() const { return install.program() + "sns-out-there.txt"; }
  // Drains three times, because handling one message may post another and the link's two sides
  // answer each other. Advance(0) delivers what is waiting without moving the time.
  void Advance(int64_t ms) {
    clock.Advance(ms);
    for (int i = 0; i < 3; ++i) Drain();
  }

  // The order of these members matters: the scope refers to the clock and so comes after it, and
  // destruction runs backwards, which leaves the install folder in place until the rest is gone.
  zvtest::TempInstall install;
  plat::ManualClock clock;
  plat::ScopedClock scope{clock};
  std::unique_ptr<TFormVozUduzerHall> hallForm;
};

// The box comes from the constructor, before FormCreate is called, and FormCreate then refuses the
// invalid form. A fresh recorder per text keeps the count at one box for each refusal.
TEST_F(HallStart, ARefusedCommandLineShowsTheBoxAndStaysInvalid) {
  for (const char* text : {"", "0", "-5", "abc"}) {
    plat::MessageBoxRecorder boxes;
    TFormVozUduzerHall h(text);
    EXPECT_EQ(h.m_bInvalid, 1) << text;
    ASSERT_EQ(boxes.boxes.size(), 1u) << text;
    // The blanks at the end belong to the text and are compared with it.
    EXPECT_EQ(boxes.boxes[0].text, "请勿独立运行本程序      ");
    EXPECT_EQ(boxes.boxes[0].caption, "注意");
    EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconExclamation);
    EXPECT_FALSE(h.FormCreate());
    EXPECT_FALSE(plat::FileExists(Marker()));
  }
}

TEST_F(HallStart, ANormalRunWritesTheMarkerAndItsEndFreesBothMappings) {
  WriteSkin();
  plat::MessageBoxRecorder boxes;
  // "12abc" counts as 12, so this start also shows that trailing text does no harm beyond the
  // number check itself.
  hallForm = std::make_unique<TFormVozUduzerHall>("12abc");
  ASSERT_EQ(hallForm->m_bInvalid, 0);
  ASSERT_TRUE(hallForm->FormCreate());
  EXPECT_TRUE(plat::FileExists(Marker()));
  EXPECT_EQ(hallForm->m_nSkinIndex, 16);
  // No head picture was written, yet the 40 pixel head exists.
  EXPECT_EQ(hallForm->m_bmpMyHead40->Width(), 40);

  // A second start while this one runs ends silently and keeps the marker.
  {
    // "5" is a valid number, so the refusal can come only from the first hall still running.
    // Unlike a bad command line it shows no box, which the empty recorder confirms below.
    TFormVozUduzerHall second("5");
    EXPECT_EQ(second.m_bInvalid, 1);
    EXPECT_FALSE(second.FormCreate());
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(plat::FileExists(Marker()));

  hallForm.reset();
  EXPECT_FALSE(plat::FileExists(Marker()));
  TFormVozUduzerHall next("5");  // the running mapping is gone with its holder
  EXPECT_EQ(next.m_bInvalid, 0);
}

TEST_F(HallStart, AStartThatCannotSetUpEndsWithoutMarker) {
  // Missing rich edit, then a missing skin (after the skinned box).
  SetRichEditAbsent(true);
  {
    // The constructor itself looks for the rich edit and records the result; FormCreate then gives
    // up on it.
    TFormVozUduzerHall h("1");
    EXPECT_EQ(h.m_bRichEditReady, 0);
    EXPECT_FALSE(h.FormCreate());
  }
  SetRichEditAbsent(false);
  EXPECT_FALSE(plat::FileExists(Marker()));
  // The skinned box also tells its text on stderr, which is how the test reads it without looking
  // at pixels.
  testing::internal::CaptureStderr();
  {
    TFormVozUduzerHall h("1");
    EXPECT_FALSE(h.FormCreate());
  }
  std::string told = testing::internal::GetCapturedStderr();
  // The literal is in GBK and the captured output in UTF-8, so it is converted before the search.
  EXPECT_NE(told.find(plat::GbkToUtf8("系统皮肤文件丢失，请重新安装MV。")), std::string::npos);
  // Nobody answers the box on this desktop, and it still comes back, with mrCancel, instead of
  // holding up the start.
  EXPECT_EQ(LastMessageBoxResult(), ui::mrCancel);
  EXPECT_FALSE(plat::FileExists(Marker()));
  // Each skin engine step that fails ends the start.
  WriteSkin();
  // The skin file is now there, so a failure here comes from the chosen step and not from the
  // missing picture. The form lives for one round, since a second hall beside it would be refused
  // for another reason.
  for (int step : {1, 2, 3}) {
    FailSkinStart(step);
    TFormVozUduzerHall h("1");
    EXPECT_FALSE(h.FormCreate()) << step;
    // Zero takes the fault away again, so it cannot reach the next start.
    FailSkinStart(0);
    EXPECT_FALSE(plat::FileExists(Marker())) << step;
  }
}

TEST_F(HallStart, MyHeadFileGivesTheSmallAndGreyPicturesAndABadOneKeepsTheBrandMark) {
  WriteSkin();
  ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalActFace/"));
  const std::string head = install.install() + "GlobalActFace/L0-C.bmp";
  // Unreadable first: the brand marks stay.
  ASSERT_TRUE(plat::WriteFile(head, "BM not a picture"));
  hallForm = std::make_unique<TFormVozUduzerHall>("1");
  ASSERT_TRUE(hallForm->FormCreate());
  EXPECT_EQ(hallForm->m_bmpMyHead40->Pixel(20, 20), hallForm->ImageBrandMark->Picture.Pixel(20, 20));
  // The first hall must end before the second starts, or the second would be invalid as a second
  // running one.
  hallForm.reset();

  // A single colour over the whole 60 by 60 picture makes the pixel compared below independent of
  // how the shrinking to 40 blends its neighbours.
  ASSERT_TRUE(plat::WriteFile(head, bmtest::MakeBmp(60, 60, 24, false, [](int, int) { return plat::Rgb(240, 30, 30); })));
  hallForm = std::make_unique<TFormVozUduzerHall>("1");
  ASSERT_TRUE(hallForm->FormCreate());
  EXPECT_EQ(hallForm->m_bmpMyHead40->Pixel(20, 20), plat::Rgb(240, 30, 30));
  // Grey is the plain mean of the three channels: (240 + 30 + 30) / 3 = 100. A brightness-weighted
  // grey would give about 93 and fail here.
  EXPECT_EQ(hallForm->m_bmpMyHead40Grey->Pixel(20, 20), plat::Rgb(100, 100, 100));
}

TEST_F(HallStart, TheLinkShakesHandsBearsTwentyFourSilentTicksAndEndsOnQuit) {
  WriteSkin();
  plat::WndHandle hostForm = 0;
  std::unique_ptr<zv::PlatformLinkHost> host;
  int handshakes = 0;
  // The window exists before the host object, which needs its handle, so the handler checks for a
  // host first.
  hostForm = plat::CreateWindow([&](const plat::WindowMessage& m) {
    if (host) host->OnMessage(m);
  });
  host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, hostForm);
  host->onHandshake = [&](pid_t) { ++handshakes; };
  ASSERT_TRUE(host->Open());  // before the start: +0 survives the set-up
  hallForm = std::make_unique<TFormVozUduzerHall>("1");
  ASSERT_TRUE(hallForm->FormCreate());
  Advance(500);
  EXPECT_EQ(handshakes, 1);
  EXPECT_TRUE(host->Linked());

  // Each step is one 3500 ms tick without a sign from the host. After 24 of them, 84 seconds, the
  // hall is still running.
  for (int i = 0; i < 24; ++i) Advance(3500);
  EXPECT_FALSE(app->Terminated());
  // The keep-alive starts the count of silent ticks again. Without it the first tick of the next
  // loop would be the twenty-fifth and end the hall.
  ASSERT_TRUE(host->Post(zv::kSocialHallLink.msgKeepAlive));
  Advance(0);
  for (int i = 0; i < 24; ++i) Advance(3500);
  EXPECT_FALSE(app->Terminated());
  // The twenty-fifth silent tick in a row ends the program.
  Advance(3500);
  EXPECT_TRUE(app->Terminated());

  // Quit zeroes both handles.
  hallForm.reset();
  // The host goes before the window it was given, and after the hall that was linked with it.
  host.reset();
  plat::DestroyWindow(hostForm);
}

TEST_F(HallStart, QuitFromTheHostZeroesTheHandlesAndEnds) {
  WriteSkin();
  // This window ignores its messages, since the test reads the result straight from the shared
  // queue.
  plat::WndHandle hostForm = plat::CreateWindow([](const plat::WindowMessage&) {});
  zv::PlatformLinkHost host(zv::kSocialHallLink, hostForm);
  hallForm = std::make_unique<TFormVozUduzerHall>("1");
  ASSERT_TRUE(hallForm->FormCreate());
  // Here the host opens after the hall has set itself up, the other way round from the handshake
  // test.
  ASSERT_TRUE(host.Open());
  Advance(500);
  plat::PostMessage(hallForm->Handle(), zv::kSocialHallLink.msgQuit, 0, 0);
  Drain();
  // The queue begins with the two window handles, four bytes each, at offsets 0 and 4. Both are
  // copied out with memcpy, so no alignment of the raw bytes is assumed.
  int32_t h0, h4;
  std::memcpy(&h0, host.Queue(), 4);
  std::memcpy(&h4, host.Queue() + 4, 4);
  EXPECT_EQ(h0, 0);
  EXPECT_EQ(h4, 0);
  EXPECT_TRUE(app->Terminated());
  hallForm.reset();
  plat::DestroyWindow(hostForm);
}

// No hall form is needed here: a timer handler throws, and the install folder takes the log.
class HallExceptions : public uitest::Toolkit {
 protected:
  zvtest::TempInstall install;
  plat::ManualClock clock;
  plat::ScopedClock scope{clock};
};

TEST_F(HallExceptions, OfTwelveFromAHandlerTheFirstAndThirdAreShownAndTenLogged) {
  plat::MessageBoxRecorder boxes;
  // The count lives outside the fixture, so exceptions from an earlier test would shift which ones
  // are shown and logged.
  ResetEscapedExceptions();
  app->OnException = OnEscapedException;
  ui::Timer timer;
  timer.SetInterval(100);
  int ticks = 0;
  // The number is raised after use, so the first exception reads "boom 0" and the third "boom 2".
  // These texts tell below which two got a box.
  timer.SetOnTimer([&](ui::Timer&) { throw std::runtime_error("boom " + std::to_string(ticks++)); });
  for (int i = 0; i < 12; ++i) {
    clock.Advance(100);
    Drain();
  }
  EXPECT_EQ(EscapedExceptionCount(), 12);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "boom 0");
  EXPECT_EQ(boxes.boxes[1].text, "boom 2");
  std::string log;
  ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", log));
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "socialhall.exe: Call WinMain() Application->ShowException()\n";
  // The log lines are identical, so this fixes how many are written and not which of the twelve
  // they belong to. The comparison covers the whole file, so a further line would fail it too.
  EXPECT_EQ(log, ten);
  EXPECT_FALSE(app->Terminated());  // the loop goes on
}

// ---------------------------------------------------------------------------

// With a skin loaded and the hall's icons, as the forms paint in the program.
class HallForms : public uitest::Toolkit {
 protected:
  // The skin engine loads from a path, so the built-in skin 16 is first written out as a JPEG. The
  // message box gets pointers to the icons and not copies of the fixture's array, which is why
  // TearDown clears them before the array dies.
  void SetUp() override {
    Toolkit::SetUp();
    plat::Bitmap skin = zv::pictures::Skin(16);
    const std::string path = install.install() + "skin.jpg";
    ASSERT_TRUE(plat::WriteFile(path, bmtest::MakeJpegOf(skin.Width(), skin.Height(),
                                                          [&](int x, int y) { return skin.Pixel(x, y); })));
    ASSERT_TRUE(ISkinEngine_InitialMain(path.c_str()));
    icons[0] = MsgBoxIcon(0);
    icons[1] = MsgBoxIcon(1);
    icons[2] = MsgBoxIcon(2);
    icons[3] = BrandMarkPicture(16);
    SetMsgBoxIcons({&icons[0], &icons[1], &icons[2], &icons[3]});
  }
  void TearDown() override {
    SetMsgBoxIcons({});
    ISkinEngine_UninitialMain();
    Toolkit::TearDown();
  }
  zvtest::TempInstall install;
  plat::Bitmap icons[4] = {plat::Bitmap(0, 0), plat::Bitmap(0, 0), plat::Bitmap(0, 0), plat::Bitmap(0, 0)};
  // Saves the screen for the eye. The test fails if the file cannot be written, but the picture is
  // not compared with anything.
  void Picture(const char* name) {
    plat::Bitmap shot = display->Screenshot();
    ASSERT_TRUE(plat::WritePng(shot, zvtest::PicturePath(name)));
  }
  plat::ManualClock clock;
  plat::ScopedClock scope{clock};
};

TEST_F(HallForms, EachBoxKindShowsItsButtonsAndTheCornersLieOutsideTheRegion) {
  // Kind 5 is a question with OK and cancel; kinds 0 and 1 have a single button, captioned as
  // closing.
  struct Case {
    uint32_t kind;
    bool ok;
    const char* cancel;
    const char* picture;
  } cases[] = {{0, false, "关 闭", "hall-box-kind0.png"},
               {1, false, "关 闭", "hall-box-kind1.png"},
               {5, true, "取 消", "hall-box-kind5.png"}};
  for (const Case& c : cases) {
    TFormExMessageBox box;
    box.SetCaptionText("注意");
    box.SetKind(c.kind, "系统皮肤文件丢失，请重新安装MV。");
    EXPECT_EQ(box.ImageButtonOk->Visible(), c.ok);
    EXPECT_EQ(box.CancelCaption(), c.cancel);
    EXPECT_EQ(box.Height(), 150);
    // At (100, 100) a box of 350 by 150 ends at column 449 and row 249, the far corners probed
    // below.
    box.SetBounds(100, 100, box.Width(), box.Height());
    box.Show();
    Drain();
    plat::Bitmap shot = display->Screenshot();
    // Corners cut by two and one pixels show the desktop.
    for (plat::Point p : {plat::Point{100, 100}, plat::Point{101, 100}, plat::Point{100, 101},
                          plat::Point{449, 100}, plat::Point{100, 249}, plat::Point{449, 249}})
      EXPECT_EQ(shot.Pixel(p.x, p.y), plat::gui::kDesktopColor) << p.x << "," << p.y;
    // A point just inside the cut corner must differ from the desktop, or a box that was not
    // painted at all would pass the corner checks.
    EXPECT_NE(shot.Pixel(102, 102), plat::gui::kDesktopColor);
    Picture(c.picture);
    box.Hide();
  }
}

TEST_F(HallForms, DragsAreClampedAndLeaveNoBandAndAClickWithoutMoveDrawsNone) {
  plat::Rect work = display->WorkArea();
  // The box starts at (100, 100). The first drag lands at (220, 140), unclamped. Going up by 500
  // would give -400 and stops at 0. Going right by 5000 stops at the work area's width less 51, so
  // a strip of the box stays within reach.
  struct Case {
    int dx, dy;
    int left, top;
  } cases[] = {{120, 40, 220, 140}, {0, -500, 100, 0}, {5000, 0, work.Width() - 51, 100}, {0, 0, 100, 100}};
  for (const Case& c : cases) {
    TFormExMessageBox box;
    box.SetKind(1, "x");
    box.SetBounds(100, 100, box.Width(), box.Height());
    box.Show();
    Drain();
    Down(&box, 100, 10);  // the title strip
    if (c.dx || c.dy) {
      // Two moves per drag, so a band drawn at the halfway point has to be erased before the one
      // at the end. The points are relative to the box, which stays in place until the button is
      // released.
      MoveTo(&box, 100 + c.dx / 2, 10 + c.dy / 2);
      MoveTo(&box, 100 + c.dx, 10 + c.dy);
    }
    Up(&box, 100 + c.dx, 10 + c.dy);
    Drain();
    EXPECT_EQ(box.Left(), c.left);
    EXPECT_EQ(box.Top(), c.top);
    if (c.dx == 0 && c.dy == 0) { EXPECT_EQ(box.BandDrawings(), 0); }
    // Outside the box the desktop is as it was: every band drawn was erased.
    plat::Bitmap shot = display->Screenshot();
    // Counts pixels over the whole screen outside the box's final place, which also covers the
    // place it was dragged from.
    int stray = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x)
        if (!box.BoundsRect().Contains(x, y) && shot.Pixel(x, y) != plat::gui::kDesktopColor) ++stray;
    EXPECT_EQ(stray, 0) << c.dx << "," << c.dy;
  }
}

TEST_F(HallForms, OkGivesOneCancelAndCloseTwoAndAFailedBoxUsesTheSystemOne) {
  // On an interactive desktop ShowBox really waits for an answer, so the click has to be supplied.
  display->SetInteractive(true);
  struct Case {
    uint32_t kind;
    const char* button;
    int result;
  } cases[] = {{5, "ok", ui::mrOk}, {5, "cancel", ui::mrCancel}, {1, "close", ui::mrCancel}};
  for (const Case& c : cases) {
    TFormExMessageBox box;
    box.SetKind(c.kind, "x");
    box.SetBounds(100, 100, box.Width(), box.Height());
    ui::Image* img = std::string(c.button) == "ok"       ? box.ImageButtonOk
                     : std::string(c.button) == "cancel" ? box.ImageButtonCancel
                                                         : box.ImageButtonClose;
    // ShowBox does not return before it is answered, so the click is queued from OnShow. The
    // screen point is worked out only then, when the box has its place.
    box.OnShow = [&](ui::Control&) {
      plat::Point p = img->ClientToScreen({5, 5});
      display->InjectMouse(gui::PointerAction::Move, p);
      display->InjectMouse(gui::PointerAction::LeftDown, p);
      display->InjectMouse(gui::PointerAction::LeftUp, p);
    };
    EXPECT_EQ(box.ShowBox(), c.result) << c.button;
  }
  display->SetInteractive(false);
  FailMessageBoxCreation(true);
  plat::MessageBoxRecorder boxes;
  ShowSkinnedMessageBox(1, "注意", "文字");
  // Put back before the first ASSERT, which would otherwise leave the fault on if it failed.
  FailMessageBoxCreation(false);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "注意");
  // The system box takes over the caption, and kind 1 becomes its information icon.
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconInformation);
}

// A box stands over the window it speaks for (the active one), not in the
// middle of the desktop over another.
TEST_F(HallForms, ABoxStandsOverTheWindowItSpeaksFor) {
  display->SetInteractive(true);
  ui::Form chat;
  chat.SetBounds(700, 300, 550, 460);
  chat.Show();
  ui::Application::Current().ProcessMessages();
  // The box is placed by the active window, so the test makes sure first that the chat form is the
  // active one.
  ASSERT_EQ(plat::GetActiveWindow(), chat.Handle());
  plat::Rect shown{};
  // Taken inside the box's own loop, which then closes it.
  plat::WndHandle helper = plat::CreateWindow([&](const plat::WindowMessage&) {
    const plat::WndHandle box = plat::GetActiveWindow();
    shown = plat::GetWindowRect(box);
    plat::PostMessage(box, plat::WM_CLOSE, 0, 0);
  });
  // Posted before the call that blocks, so the box's own loop delivers it, at a time when the box
  // is the active window. The handler then notes its place and closes it.
  plat::PostMessage(helper, 0x0400, 0, 0);
  ShowSkinnedMessageBox(1, "提示", "消息内容太长，无法发送");
  plat::DestroyWindow(helper);
  // The form spans 550 by 460 from (700, 300) and the box 350 by 150, so the box runs from (800,
  // 455) to (1150, 605).
  EXPECT_EQ(shown, plat::Rect(700 + (550 - 350) / 2, 300 + (460 - 150) / 2, 700 + (550 + 350) / 2,
                              300 + (460 + 150) / 2));
}

// The keys answer a box as its buttons do, and do not reach the window
// under it.
TEST_F(HallForms, EnterAnswersOkAndEscapeCancelsABox) {
  display->SetInteractive(true);
  // Enter means OK only where there is an OK button. Kind 1 has just the closing one, so both keys
  // give mrCancel.
  struct Case {
    uint32_t kind;
    uint32_t key;
    int result;
  } cases[] = {{5, 0x0D, ui::mrOk}, {5, 0x1B, ui::mrCancel}, {1, 0x0D, ui::mrCancel}, {1, 0x1B, ui::mrCancel}};
  for (const Case& c : cases) {
    TFormExMessageBox box;
    box.SetKind(c.kind, "x");
    box.OnShow = [&](ui::Control&) {
      display->InjectKey(c.key, true);
      display->InjectKey(c.key, false);
    };
    EXPECT_EQ(box.ShowBox(), c.result) << c.kind << " " << c.key;
  }
  display->SetInteractive(false);
}

// A menu of sixteen rows, 16 high and 120 wide, at (200, 100). A pick reaches the test in two
// ways: the menu writes the row into selection through the pointer given to Setup, and posts a
// message to the owner window, which collects its lParam.
class Menu : public HallForms {
 protected:
  void SetUp() override {
    HallForms::SetUp();
    owner = plat::CreateWindow([this](const plat::WindowMessage& m) {
      if (m.message == WM_DROPDOWN_SELECTED) posted.push_back(m.lParam);
    });
    menu = std::make_unique<TFormQeloToolDropdownList>();
    menu->m_hOwner = owner;
    menu->Setup(0, false, 16, 120, &selection, nullptr);
    for (int i = 0; i < 16; ++i) menu->AddItem(std::to_string(i), "Font " + std::to_string(i), -1);
    // Relayout comes after the items are added and before the size is read, since the height
    // depends on the rows.
    menu->Relayout();
    menu->SetBounds(200, 100, menu->Width(), menu->Height());
    menu->Show();
    // With the mouse captured, presses outside the menu reach it too.
    menu->CaptureMouse();
    Drain();
  }
  void TearDown() override {
    menu.reset();
    plat::DestroyWindow(owner);
    HallForms::TearDown();
  }
  // Without a release point the button comes up where it went down. Negative values stand for
  // that, so a release left of or above the menu cannot be asked for.
  void Click(int x, int y, int upX = -1, int upY = -1) {
    Down(menu.get(), x, y);
    Up(menu.get(), upX < 0 ? x : upX, upY < 0 ? y : upY);
  }
  plat::WndHandle owner = 0;
  std::vector<intptr_t> posted;
  // Starts at 7, a value the menu does not set by itself here, so that the -1 checked later proves
  // Setup wrote through the pointer.
  int32_t selection = 7;
  std::unique_ptr<TFormQeloToolDropdownList> menu;
};

TEST_F(Menu, SixteenRowsAreTwoHundredFiftyEightHighAndThePictureIsKept) {
  EXPECT_EQ(selection, -1);
  // Sixteen rows of 16 make 256, with one pixel of border above and below.
  EXPECT_EQ(menu->Height(), 258);
  menu->m_Items[3]->m_strCaption = "A caption far too long to fit into the menu's width";
  menu->m_Items[4]->m_bEnabled = 0;
  // The middle of row 2: one pixel of border, two rows of 16 and half a row, so y = 41.
  MoveTo(menu.get(), 40, 1 + 16 * 2 + 8);
  menu->Invalidate();
  Drain();
  Picture("hall-menu.png");
}

TEST_F(Menu, OnlyAReleaseAtThePressPointOnAnEnabledItemPicks) {
  // Row k begins at y = 1 + 16 * k, so row 5 covers 81 to 96 and is pressed at 89. The press at y
  // = 2 falls within row 0 by that count and still picks nothing, because the border is wider than
  // the row offset.
  struct Case {
    int x, y, upX, upY;
    int selected;
  } cases[] = {
      {40, 1 + 16 * 5 + 8, -1, -1, 5},              // the sixth row
      {40, 2, -1, -1, -1},                          // the dead border
      {120 - 3, 1 + 16 * 5 + 8, -1, -1, -1},        // 3 from the right
      {120 - 2, 1 + 16 * 5 + 8, -1, -1, -1},        // 2 from the right
      {40, 1 + 16 * 5 + 8, 40, 1 + 16 * 6 + 8, -1}, // released on another row
  };
  for (const Case& c : cases) {
    posted.clear();
    // A click may have closed the menu and given up the capture, so both are set up anew for each
    // case. The first case leaves 5 in selection, so the -1 expected next shows that it was
    // cleared in between.
    menu->Show();
    menu->CaptureMouse();
    Drain();
    Click(c.x, c.y, c.upX, c.upY);
    Drain();
    EXPECT_EQ(selection, c.selected) << c.x << "," << c.y;
    EXPECT_EQ(posted.size(), c.selected >= 0 ? 1u : 0u);
    // The message carries the menu's own address, which tells the owner which menu was answered.
    if (!posted.empty()) { EXPECT_EQ(posted[0], reinterpret_cast<intptr_t>(menu.get())); }
  }
  // A disabled item and a separator pick nothing.
  menu->m_Items[2]->m_bEnabled = 0;
  menu->m_Items[3]->m_strCaption = "-";
  // The caption "-" makes the item a separator, so the rows are laid out again before anything is
  // clicked.
  menu->Relayout();
  for (int y : {1 + 16 * 2 + 8, 1 + 16 * 3 + 4}) {
    posted.clear();
    menu->Show();
    Drain();
    Click(40, y);
    Drain();
    EXPECT_EQ(selection, -1) << y;
    EXPECT_TRUE(posted.empty());
  }
}

TEST_F(Menu, ALongCaptionEndsInDotsWithinItsWidthAndAPressOutsideCloses) {
  // Sixty wide letters are sure to be cut; the check that fewer than 60 fit confirms it.
  TVekorMenuItem item("k", std::string(60, 'W'));
  item.m_nWidth = 114;
  item.m_nHeight = 16;
  plat::Bitmap pic = menu->PaintItem(item);
  plat::Canvas c(pic);
  c.font = menu->PaintBoxMenu->Font();
  const int w = 120 - 6;
  int fit = 0;
  plat::Size whole{};
  // Measures how many characters fit into 102 pixels, the 114 of the item less 12 kept for the
  // dots.
  c.TextFit(item.m_strCaption, w - 12, fit, whole);
  std::string shown = item.m_strCaption.substr(0, size_t(fit)) + "...";
  EXPECT_LE(c.TextWidth(shown), w);
  EXPECT_LT(fit, 60);
  // Something of the text reaches beyond w - 12 (the dots), nothing beyond w.
  bool inked = false;
  for (int y = 0; y < 16; ++y) {
    // 15203070 is what a pixel without text holds, so any other value counts as ink.
    for (int x = w; x < pic.Width(); ++x) EXPECT_EQ(pic.Pixel(x, y), 15203070u);
    for (int x = w - 12; x < w; ++x) inked = inked || pic.Pixel(x, y) != 15203070u;
  }
  EXPECT_TRUE(inked);

  // The point lies outside the menu and reaches it through the capture taken in SetUp. The menu
  // has to let go of the mouse as it closes, or the rest of the desktop would get no clicks.
  display->InjectMouse(gui::PointerAction::LeftDown, {10, 10});
  display->InjectMouse(gui::PointerAction::LeftUp, {10, 10});
  Drain();
  EXPECT_FALSE(menu->Visible());
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(plat::GetCapture(), 0u);
}

TEST_F(HallForms, TheSplashIsCentredOnItsPointAndTheModalOneClosesOnTickThree) {
  TFormToolMsgSplash splash;
  ShowSplash(400, 300, "您的震屏太频繁了");
  // The splash is 300 wide, so centred on x = 400 it starts at 400 - 150 = 250.
  EXPECT_EQ(splash.Left(), 250);
  EXPECT_EQ(splash.Top(), 263);
  EXPECT_TRUE(splash.Visible());
  Drain();
  Picture("hall-splash.png");
  HideSplash();
  EXPECT_FALSE(splash.Visible());

  int ticks = 0;
  splash.OnShow = [&](ui::Control&) {
    splash.TimerSplashCount.SetEnabled(true);
    display->SetInteractive(true);
  };
  ui::Timer watch;
  watch.SetInterval(1000);
  watch.SetOnTimer([&](ui::Timer&) { ++ticks; });
  // The clock moves while the modal loop waits.
  std::atomic<bool> stop{false};
  // ShowModal keeps this thread busy, so another one moves the clock, 50 ms at a step. A second of
  // the program's time takes twenty steps.
  std::thread mover([&] {
    while (!stop) {
      clock.Advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(splash.ShowModal(), ui::mrOk);
  // The flag must be set before the join, since the thread runs until it sees it.
  stop = true;
  mover.join();
  display->SetInteractive(false);
  EXPECT_EQ(splash.m_nTickCount, 0);
  // The watch timer runs beside the splash's own count of three. One tick either way is allowed,
  // since the two timers do not start together and the clock moves on by itself.
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, 4);
}

TEST_F(HallForms, TheBitmapBufferIsReadyOnlyWithAllTen) {
  {
    TFormBitmapBuffer ready;
    EXPECT_EQ(ready.m_bReady, 1);
  }
  // The fault counts from zero, as the empty slot 4 below shows: the fifth bitmap fails.
  zvtest::FailNthBitmap faults(4);
  plat::SetBitmapFaults(&faults);
  TFormBitmapBuffer buffer;
  // Taken away as soon as the form is built, so that no later bitmap is hit and the hook does not
  // outlive the local object.
  plat::SetBitmapFaults(nullptr);
  EXPECT_EQ(buffer.m_bReady, 0);
  EXPECT_EQ(buffer.m_bitmaps[4], 0u);
}

TEST_F(HallForms, TheToolBarPictureIsTranslucentAndItsFontButtonFollowsTheFlag) {
  TFormSimulateBarDrag bar;
  EXPECT_TRUE(bar.AlphaBlend());
  EXPECT_EQ(bar.AlphaBlendValue(), 180);
  EXPECT_EQ(bar.ImageButtonChatHistory->Left(), 305);
  EXPECT_EQ(bar.ImageButtonChatHistory->Hint, "查看聊天历史记录");
  bar.SetBounds(100, 100, bar.Width(), bar.Height());
  bar.m_bFontBarOpen = 1;
  // Setting the flag alone draws nothing; the buttons are painted again to take it up. The look of
  // the font button is left to the saved picture.
  bar.PaintButtons();
  bar.Show();
  Drain();
  Picture("hall-toolbar.png");
}

}  // namespace
}  // namespace hall
