// One scene shown through the X11 module under Xvfb with a compositing
// manager and through the headless compositor: the screen pictures must
// be equal pixel for pixel, and a click must reach the same procedure at
// the same client point.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "platform/gui/x11/x11_fixture.h"
#include "tests/support/testing.h"

using namespace plat;
using namespace x11test;

namespace {

uint32_t Gradient(int x, int y, int seed) {
  return 0xFF000000u | (static_cast<uint32_t>((x * 3 + seed) & 0xFF) << 16) |
         (static_cast<uint32_t>((y * 5 + seed * 7) & 0xFF) << 8) | static_cast<uint32_t>((x + y + seed) & 0xFF);
}

void RegisterParityForm() {
  if (!IsWindowClassRegistered("ParityForm")) {
    WindowClass cls;
    cls.name = "ParityForm";
    RegisterWindowClass(cls);
  }
}

struct Scene {
  std::vector<WndHandle> forms;
  WndHandle clicked = 0;
  Point clientPoint{-1, -1};
};

WindowProc Painter(Scene& scene, int seed) {
  return [&scene, seed](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (m == WM_LBUTTONDOWN) {
      scene.clicked = w;
      scene.clientPoint = ParamPoint(lp);
    }
    if (m != WM_PAINT) return DefWindowProc(w, m, wp, lp);
    PaintStruct ps;
    if (Canvas* c = BeginPaint(w, ps)) {
      Bitmap* s = ps.surface;
      for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y)
        for (int x = ps.rcPaint.left; x < ps.rcPaint.right; ++x)
          s->Row(y + ps.origin.y)[x + ps.origin.x] = Gradient(x, y, seed);
      if (seed == 11) {
        c->font.face = "黑体";
        c->font.height = -16;
        c->font.color = Rgb(255, 255, 255);
        c->brush.style = BrushStyle::Clear;
        c->TextOut(100, 40, "聊天窗口 chat");
      }
    }
    EndPaint(w, ps);
    return 0;
  };
}

void Build(Scene& scene) {
  RegisterParityForm();
  // An ARGB shadow that input passes through.
  WndHandle shadow = CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW, "ParityForm", 0,
                                    {0, 0, 1, 1}, 0, 0, Painter(scene, 0));
  Bitmap dark(330, 280, PixelFormat::Argb);
  for (int y = 0; y < dark.Height(); ++y)
    for (int x = 0; x < dark.Width(); ++x) {
      uint32_t a = static_cast<uint32_t>((x + 2 * y) % 200);
      dark.Row(y)[x] = a << 24 | (a / 2) << 16;  // premultiplied dark red
    }
  Point at{366, 190};
  UpdateLayeredWindow(shadow, &at, dark, 255);
  ShowWindow(shadow, SW_SHOWNA);
  // A shaped form with a child window.
  WndHandle shaped = CreateWindowEx(0, "ParityForm", 0, {100, 80, 500, 380}, 0, 0, Painter(scene, 11));
  SetWindowRgn(shaped, {{2, 30, 398, 300}, {0, 32, 400, 298}, {1, 31, 399, 299}, {24, 8, 84, 30}});
  CreateWindowEx(0, "ParityForm", WS_CHILD | WS_VISIBLE, {20, 60, 200, 160}, shaped, 2, Painter(scene, 90));
  ShowWindow(shaped, SW_SHOW);
  // A form at a constant alpha over it.
  WndHandle faded = CreateWindowEx(WS_EX_LAYERED, "ParityForm", 0, {350, 200, 650, 450}, 0, 0, Painter(scene, 40));
  SetLayeredWindowAttributes(faded, 235);
  ShowWindow(faded, SW_SHOW);
  // A topmost tool window.
  WndHandle tool = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ParityForm", 0, {600, 100, 750, 200}, 0, 0,
                                  Painter(scene, 160));
  ShowWindow(tool, SW_SHOWNA);
  scene.forms = {shadow, shaped, faded, tool};
  for (int i = 0; i < 5; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

void TearDownScene(Scene& scene) {
  for (WndHandle h : scene.forms) DestroyWindow(h);
  ProcessMessages();
}

}  // namespace

TEST_F(X11Parity, TheSceneLooksAndClicksAlikeThroughTheModuleAndHeadless) {
  TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  // The headless picture first: the screen is then awaited until it shows
  // the same, however late the server and the compositor get to it.
  const Point click{100 + 20 + 37, 80 + 60 + 41};
  gui::HeadlessDisplay* h = &InstallHeadless();
  Scene offX;
  Build(offX);
  const std::string mine = zvtest::PicturePath("x11-parity-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  h->InjectMouse(gui::PointerAction::LeftDown, click);
  h->InjectMouse(gui::PointerAction::LeftUp, click);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  ASSERT_NE(offX.clicked, 0u);
  EXPECT_EQ(GetParent(offX.clicked), offX.forms[1]);
  EXPECT_EQ(offX.clientPoint.x, 37);
  EXPECT_EQ(offX.clientPoint.y, 41);
  TearDownScene(offX);

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;

  Scene onX;
  Build(onX);
  ASSERT_TRUE(WaitMapped());
  const std::string shot = zvtest::PicturePath("x11-parity-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("x11-parity-diff.png")));
  // A click on the child window, through the server.
  std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", std::to_string(click.x), std::to_string(click.y), "click", "1"}), 0);
  for (int i = 0; i < 100 && !onX.clicked; ++i) {
    ProcessMessages();
    Pause(20);
  }
  ASSERT_NE(onX.clicked, 0u);
  EXPECT_EQ(GetParent(onX.clicked), onX.forms[1]);
  EXPECT_EQ(onX.clientPoint.x, offX.clientPoint.x);
  EXPECT_EQ(onX.clientPoint.y, offX.clientPoint.y);
  // A press another client synthesises for the window under the pointer
  // is not taken for the person's.
  onX.clicked = 0;
  std::string where = Output(xdotool, {"getmouselocation", "--shell"});
  size_t at = where.find("WINDOW=");
  ASSERT_NE(at, std::string::npos) << where;
  std::string id = where.substr(at + 7, where.find('\n', at) - at - 7);
  ASSERT_EQ(RunProgram(xdotool, {"click", "--window", id, "1"}), 0);
  for (int i = 0; i < 25; ++i) {
    ProcessMessages();
    Pause(20);
  }
  EXPECT_EQ(onX.clicked, 0u);
  TearDownScene(onX);
}

// A program that never ends (a selection nobody answers, a server that
// stalls) fails the wait on it at its deadline, naming what was waited
// for, instead of holding the test until CTest's time-out.
TEST(X11Fixture, AWaitOnAProgramEndsAtItsDeadlineNamingIt) {
  const std::string sleeper = Which("sleep");
  ASSERT_FALSE(sleeper.empty());
  struct Case {
    const char* how;
    std::function<void()> wait;
  };
  const Case cases[] = {
      {"run", [&] { RunProgram(sleeper, {"25"}, 300); }},
      {"run with the loop", [&] { RunProgram(sleeper, {"25"}, 300, true); }},
      {"output", [&] { Output(sleeper, {"25"}, 300); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(c.wait(), "sleep '25'");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
}

TEST(X11Module, AnUnopenableDisplayFailsWithTheReason) {
  ModuleHandle mod = LoadModule(BinDir() + "/libzvdisplay-x11.so");
  ASSERT_NE(mod, nullptr) << LastModuleError();
  auto create = reinterpret_cast<gui::CreateDisplayFn>(FindEntry(mod, gui::kCreateDisplayEntry));
  ASSERT_NE(create, nullptr);
  const char* was = std::getenv("DISPLAY");
  std::string keep = was ? was : "";
  ::setenv("DISPLAY", ":4093", 1);  // no server there
  std::string why;
  EXPECT_EQ(create(&why), nullptr);
  EXPECT_NE(why.find(":4093"), std::string::npos) << why;
  if (was) ::setenv("DISPLAY", keep.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

// A window that takes the capture to follow a hover, with no button down,
// leaves the pointer to the other programs: another client can take it and
// gets the next click (xprop, asked to pick a window, grabs the pointer and
// fails at once when someone holds it).
TEST_F(X11Parity, ACaptureWithNoButtonDownLeavesThePointerToOtherPrograms) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  RegisterParityForm();
  int ups = 0;
  WndHandle form = CreateWindowEx(0, "ParityForm", 0, {100, 100, 300, 300}, 0, 0,
                                  [&ups](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                    if (m == WM_LBUTTONUP) ++ups;
                                    return DefWindowProc(w, m, wp, lp);
                                  });
  ShowWindow(form, SW_SHOW);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
  ASSERT_TRUE(WaitMapped());
  const std::string xdotool = Which("xdotool");
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", "200", "200", "click", "1"}), 0);
  for (int i = 0; i < 250 && ups == 0; ++i) {
    ProcessMessages();
    Pause(20);
  }
  ASSERT_EQ(ups, 1) << "the click on our window did not come";
  SetCapture(form);  // as a card does when it opens under the pointer
  gui::CurrentDisplay().Flush();
  std::string picked;
  std::atomic<bool> done{false};
  std::thread other([&] {
    picked = Output(Which("xprop"), {});
    done = true;
  });
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", "900", "600"}), 0);
  for (int i = 0; i < 50 && !done; ++i) {
    ProcessMessages();
    RunProgram(xdotool, {"click", "1"});
    Pause(200);
  }
  other.join();
  EXPECT_NE(picked.find("_XROOTPMAP_ID"), std::string::npos)
      << "another program could not take the pointer while our window held the capture: " << picked;
  ReleaseCapture();
  DestroyWindow(form);
  ProcessMessages();
}

namespace {

class X11WithoutCompositor : public X11Parity {
 protected:
  bool Composited() const override { return false; }
};

}  // namespace

// Nothing blends a 32-bit window on a server without a compositor: a
// picture with a faint glow and clear corners shows its opaque part and
// the desktop around it, no black.
TEST_F(X11WithoutCompositor, ALayeredWindowShowsNoBlackWhereItIsClear) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  RegisterParityForm();
  // A head picture of 60 x 60 in a glow 20 wide, premultiplied.
  WndHandle glow = CreateWindowEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW, "ParityForm", 0, {0, 0, 1, 1}, 0, 0,
                                  [](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                    return DefWindowProc(w, m, wp, lp);
                                  });
  Bitmap pixels(100, 100, PixelFormat::Argb);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool head = x >= 20 && x < 80 && y >= 20 && y < 80;
      const bool corner = (x < 10 || x >= 90) && (y < 10 || y >= 90);
      const uint32_t a = head ? 255 : corner ? 0 : 90;
      pixels.Row(y)[x] = a << 24 | (255 * a / 255) << 16 | (128 * a / 255) << 8;  // orange
    }
  Point at{200, 150};
  ASSERT_TRUE(UpdateLayeredWindow(glow, &at, pixels, 255));
  ShowWindow(glow, SW_SHOWNA);
  ASSERT_TRUE(WaitMapped());
  const std::string shot = zvtest::PicturePath("x11-glow-without-compositor.png");
  ASSERT_TRUE(StillScreenshot(shot));
  Bitmap screen(1, 1);
  ASSERT_TRUE(LoadPngFile(shot, screen));
  const uint32_t c = gui::kDesktopColor;
  const uint32_t desktopColour = uint32_t(RedOf(c)) << 16 | uint32_t(GreenOf(c)) << 8 | BlueOf(c);
  int black = 0, head = 0, desktop = 0;
  for (int y = 150; y < 250; ++y)
    for (int x = 200; x < 300; ++x) {
      const uint32_t p = screen.Row(y)[x] & 0xFFFFFF;
      if (p == 0) ++black;
      if (p == 0xFF8000) ++head;
      if (p == desktopColour) ++desktop;
    }
  EXPECT_EQ(black, 0) << "see " << shot;
  EXPECT_EQ(head, 60 * 60) << "see " << shot;
  EXPECT_EQ(desktop, 100 * 100 - 60 * 60) << "see " << shot;
  DestroyWindow(glow);
  ProcessMessages();
}

// The clipboard is the display's: text copied here pastes in another
// program (xclip) as UTF-8 or Latin-1, and text copied there pastes here
// as GBK.
TEST_F(X11WithoutCompositor, TheClipboardIsSharedWithOtherPrograms) {
  const std::string xclip = Which("xclip");
  ASSERT_FALSE(xclip.empty()) << "xclip is needed (deps/debian-packages.txt)";
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ::setenv("LC_ALL", "C.UTF-8", 1);

  SetClipboardText("复制的 copy é");  // GBK
  auto u8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
  EXPECT_EQ(Output(xclip, {"-selection", "clipboard", "-o"}), u8(u8"复制的 copy é"));
  EXPECT_EQ(Output(xclip, {"-selection", "clipboard", "-o", "-t", "STRING"}), "??? copy \xE9");
  const std::string targets = Output(xclip, {"-selection", "clipboard", "-o", "-t", "TARGETS"});
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_NE(targets.find("STRING"), std::string::npos) << targets;
  EXPECT_EQ(GetClipboardText(), "复制的 copy é");

  // Copied in another program; a character GBK lacks becomes '?'.
  const std::string file = ::testing::TempDir() + "zvx11-clip-" + std::to_string(::getpid());
  { std::ofstream(file) << u8(u8"粘贴 paste 😀"); }
  ASSERT_EQ(RunProgram(xclip, {"-selection", "clipboard", "-i", file}), 0);
  std::string pasted;
  for (int i = 0; i < 100 && (pasted = GetClipboardText()) == "复制的 copy é"; ++i) Pause(20);
  EXPECT_EQ(pasted, "粘贴 paste ?");
  std::remove(file.c_str());
}

// The text selected here is the display's PRIMARY selection, which other
// programs paste with the middle button; theirs pastes here, apart from
// the clipboard.
TEST_F(X11WithoutCompositor, TheSelectionIsThePrimaryOneOfOtherPrograms) {
  const std::string xclip = Which("xclip");
  ASSERT_FALSE(xclip.empty()) << "xclip is needed (deps/debian-packages.txt)";
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  auto u8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };

  SetClipboardText("剪贴板");
  SetSelectionText("选中的 text");
  EXPECT_EQ(Output(xclip, {"-selection", "primary", "-o"}), u8(u8"选中的 text"));
  EXPECT_EQ(Output(xclip, {"-selection", "primary", "-o", "-t", "STRING"}), "??? text");
  EXPECT_NE(Output(xclip, {"-selection", "primary", "-o", "-t", "TARGETS"}).find("UTF8_STRING"), std::string::npos);
  EXPECT_EQ(Output(xclip, {"-selection", "clipboard", "-o"}), u8(u8"剪贴板"));

  const std::string file = ::testing::TempDir() + "zvx11-primary-" + std::to_string(::getpid());
  { std::ofstream(file) << u8(u8"别处选中 😀"); }
  ASSERT_EQ(RunProgram(xclip, {"-selection", "primary", "-i", file}), 0);
  std::string pasted;
  for (int i = 0; i < 100 && (pasted = GetSelectionText()) == "选中的 text"; ++i) Pause(20);
  EXPECT_EQ(pasted, "别处选中 ?");
  EXPECT_EQ(GetClipboardText(), "剪贴板");
  std::remove(file.c_str());
}

// The server ending under a program that draws: the module's calls return,
// the sink hears once that the display is gone, and from then on nothing
// touches the lost connection. Xlib's own handling would exit the process,
// or keep its lock for that exit and so stop the thread drawing.
TEST_F(X11WithoutCompositor, ALostServerStopsTheModuleAndTellsTheSinkOnce) {
  struct GoneSink : gui::DisplaySink {
    void Pointer(gui::PointerAction, Point, int) override {}
    void Key(uint32_t, bool) override {}
    void Char(uint32_t) override {}
    void Expose(WndHandle) override {}
    void FocusLost() override {}
    void DisplayGone() override { ++gone; }
    std::atomic<int> gone{0};
  } sink;
  std::string why;
  gui::Display* x = CreateX11(&why);
  ASSERT_NE(x, nullptr) << why;
  x->SetSink(&sink);
  const Rect place{40, 40, 200, 160};
  ASSERT_TRUE(x->Create(1, place, {}));
  x->Show(1, true);
  Bitmap pixels(place.Width(), place.Height());
  std::atomic<bool> drawing{true}, stop{false};
  std::atomic<int> frames{0};
  std::thread painter([&] {
    while (!sink.gone && !stop) {
      x->Present(1, pixels, {0, 0, place.Width(), place.Height()});
      x->Flush();  // a round trip: in the midst of one when the server goes
      ++frames;
    }
    drawing = false;
  });
  for (int waited = 0; waited < 15000 && frames < 5; waited += 5) Pause(5);
  ASSERT_GE(frames, 5);
  ASSERT_TRUE(server.Signal(SIGKILL));
  ASSERT_TRUE(server.Wait(15000));
  for (int waited = 0; waited < 15000 && !sink.gone; waited += 20) Pause(20);
  stop = true;
  for (int waited = 0; waited < 5000 && drawing; waited += 20) Pause(20);
  if (drawing) {
    painter.detach();  // stuck inside Xlib: the display cannot be ended either
    FAIL() << "the drawing thread did not return after the server ended";
  }
  painter.join();
  // Else the event thread is stuck and the display cannot be ended.
  if (!sink.gone) FAIL() << "the sink was not told that the display is gone";
  EXPECT_EQ(sink.gone, 1);
  EXPECT_FALSE(x->Interactive());
  EXPECT_FALSE(x->Create(2, place, {}));
  x->Present(1, pixels, {0, 0, 10, 10});
  EXPECT_EQ(x->ClipboardText(), "");
  delete x;
  EXPECT_EQ(sink.gone, 1);
}

// The server asks for a repaint whenever part of a window comes into view
// again; a wait for the screen keeps the loop running, so that repaint is
// made and the picture comes, however late the server asks.
TEST_F(X11WithoutCompositor, AScreenWaitRepaintsWhatTheServerUncoversLate) {
  const Rect place{100, 100, 500, 400};
  Scene scene;
  RegisterParityForm();
  gui::HeadlessDisplay* h = &InstallHeadless();
  WndHandle form = CreateWindowEx(0, "ParityForm", 0, place, 0, 0, Painter(scene, 40));
  ShowWindow(form, SW_SHOW);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  const std::string mine = zvtest::PicturePath("x11-uncovered-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  DestroyWindow(form);
  ProcessMessages();

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  form = CreateWindowEx(0, "ParityForm", 0, place, 0, 0, Painter(scene, 40));
  ShowWindow(form, SW_SHOW);
  ASSERT_TRUE(WaitMapped());
  WndHandle cover = CreateWindowEx(0, "ParityForm", 0, place, 0, 0, Painter(scene, 160));
  ShowWindow(cover, SW_SHOW);
  ASSERT_TRUE(WaitMapped());
  // Gone without a turn of the loop: only the wait below can repaint.
  DestroyWindow(cover);
  gui::CurrentDisplay().Flush();
  const std::string shot = zvtest::PicturePath("x11-uncovered-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("x11-uncovered-diff.png")));
  DestroyWindow(form);
  ProcessMessages();
}

// A large text another program copied pastes whole, whether it comes at
// once or in pieces (INCR, which xclip uses above its request size), and
// a NUL in it comes as it is (the editor leaves it out).
TEST_F(X11WithoutCompositor, ALargeTextAndOneInPiecesPasteWhole) {
  const std::string xclip = Which("xclip");
  ASSERT_FALSE(xclip.empty()) << "xclip is needed (deps/debian-packages.txt)";
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  struct Case {
    const char* name;
    std::string text;
  };
  std::string mib, three;
  for (int i = 0; mib.size() < (1u << 20); ++i) mib += "line " + std::to_string(i) + " of a long paste\n";
  mib.resize(1u << 20);
  for (int i = 0; three.size() < 3000000; ++i) three += "piece " + std::to_string(i) + ", ";
  three.resize(3000000);
  const Case cases[] = {
      {"a short text with a NUL", std::string("before\0after", 12)},
      {"1 MiB", mib},
      {"3 MB", three},
  };
  const std::string file = ::testing::TempDir() + "zvx11-big-" + std::to_string(::getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClipboardText("mine");
    { std::ofstream(file, std::ios::binary) << c.text; }
    // xclip stays to serve the selection: run it in the background.
    Process owner = StartProgram(xclip, {"-selection", "clipboard", "-i", file});
    ASSERT_TRUE(owner.Valid());
    std::string pasted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (((pasted = GetClipboardText()) == "mine" || pasted.empty()) && std::chrono::steady_clock::now() < deadline)
      Pause(50);
    EXPECT_EQ(pasted.size(), c.text.size());
    EXPECT_TRUE(pasted == c.text) << "the paste differs from what was copied";
    owner.Wait(5000);  // xclip ends once another owner takes the selection
    if (!owner.Ended()) owner.Signal(SIGTERM), owner.Wait(5000);
  }
  std::remove(file.c_str());
}
