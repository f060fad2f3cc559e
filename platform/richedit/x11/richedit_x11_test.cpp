// A rich edit view shown through the X11 module under Xvfb with a
// compositing manager: typed text arrives as the GBK the injected
// characters give, a click on a link reports the range a headless click
// reports, and the view looks as it does headless.
#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "platform/files.h"
#include "platform/richedit/gifcontrol.h"
#include "platform/richedit/richedit.h"
#include "platform/ui/ui_scene.h"
#include "tests/support/testing.h"

using namespace plat;
using namespace x11test;

namespace {

struct Chat {
  WndHandle form = 0, view = 0;
  std::vector<CharRange> links;
};

const char kText[] = "地址 http://www.example.com/a 在这里\r\nsecond line";

// A 16 x 16 emoticon: a yellow square with a dark mouth.
std::string Emoticon() {
  std::string path = ::testing::TempDir() + "zvx11-face-" + std::to_string(::getpid()) + ".png";
  Bitmap b(16, 16);
  b.Fill(0x00D7FF);
  for (int x = 4; x < 12; ++x) b.SetPixel(x, 11, 0x202020);
  std::string png;
  EncodePng(b, png);
  WriteFile(path, png);
  return path;
}

void Build(Chat& c) {
  if (!IsWindowClassRegistered("RichX11Form")) {
    WindowClass cls;
    cls.name = "RichX11Form";
    RegisterWindowClass(cls);
  }
  RegisterRichEditClass();
  c.form = CreateWindowEx(0, "RichX11Form", 0, {200, 150, 600, 450}, 0, 0,
                          [&c](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                            if (m == WM_NOTIFY && reinterpret_cast<NmHdr*>(lp)->code == EN_LINK) {
                              auto* l = reinterpret_cast<EnLink*>(lp);
                              if (l->msg == WM_LBUTTONDOWN) c.links.push_back(l->chrg);
                              return 0;
                            }
                            if (m != WM_PAINT) return DefWindowProc(w, m, wp, lp);
                            PaintStruct ps;
                            if (Canvas* cv = BeginPaint(w, ps)) {
                              cv->brush = {0xE6EBEE, BrushStyle::Solid};
                              cv->FillRect(ps.rcPaint);
                            }
                            EndPaint(w, ps);
                            return 0;
                          });
  c.view = CreateWindowEx(0, kRichEditClass, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN,
                          {20, 20, 380, 280}, c.form, 3);
  SendMessage(c.view, EM_AUTOURLDETECT, 1, 0);
  SendMessage(c.view, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessage(c.view, EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(kText));
  auto face = CreateGifControl();
  face->LoadFromFile(Emoticon());
  SendMessage(c.view, EM_SETSEL, 2, 2);
  RichEditInsertObject(c.view, face);
  ShowWindow(c.form, SW_SHOW);
  SetFocus(c.view);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

std::string TextOf(WndHandle v) {
  char buf[256] = {};
  SendMessage(v, WM_GETTEXT, sizeof buf, reinterpret_cast<intptr_t>(buf));
  return buf;
}

// Where a position's character is on the screen (a few pixels inside it).
Point ScreenOf(WndHandle v, int pos) {
  Point p;
  SendMessage(v, EM_POSFROMCHAR, reinterpret_cast<uintptr_t>(&p), pos);
  return ClientToScreen(v, {p.x + 3, p.y + 5});
}

// The caret blinks on the real clock: the pictures are taken without it.
void Unfocus(Chat& c) {
  SetFocus(c.form);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

using RichEditX11 = X11Parity;

TEST_F(RichEditX11, TypingAndALinkClickAsHeadless) {
  TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  const std::string want = "地址? http://www.example.com/a 在这里\r\nsecond lineabc 中文";
  // The headless run first: its picture is what the screen is then awaited
  // to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  Chat offX;
  Build(offX);
  SetActiveWindow(offX.form);
  SetFocus(offX.view);
  SendMessage(offX.view, EM_SETSEL, static_cast<uintptr_t>(-1), -1);
  for (uint32_t code : {'a', 'b', 'c', ' '}) h->InjectChar(code);
  std::string zh = "中文";
  h->InjectChar(static_cast<unsigned char>(zh[0]) * 256u + static_cast<unsigned char>(zh[1]));
  h->InjectChar(static_cast<unsigned char>(zh[2]) * 256u + static_cast<unsigned char>(zh[3]));
  for (int i = 0; i < 5; ++i) ProcessMessages();
  EXPECT_EQ(GbkToUtf8(TextOf(offX.view)), GbkToUtf8(want));
  Point same = ScreenOf(offX.view, 9);
  h->InjectMouse(gui::PointerAction::LeftDown, same);
  h->InjectMouse(gui::PointerAction::LeftUp, same);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  ASSERT_EQ(offX.links.size(), 1u);
  EXPECT_EQ(offX.links[0].cpMin, 4);
  EXPECT_EQ(offX.links[0].cpMax, 28);
  Unfocus(offX);
  std::string mine = zvtest::PicturePath("x11-richedit-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  DestroyWindow(offX.form);
  ProcessMessages();

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  Chat onX;
  Build(onX);
  // Typed once the form is on the screen (its picture settled).
  ASSERT_TRUE(WaitMapped());
  const std::string shot = zvtest::PicturePath("x11-richedit-root.png");
  ASSERT_TRUE(StillScreenshot(shot));
  // The caret at the end, then the characters through the server.
  SendMessage(onX.view, EM_SETSEL, static_cast<uintptr_t>(-1), -1);
  // xdotool reads its argument in the locale's encoding.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ASSERT_EQ(RunProgram(xdotool, {"type", "--delay", "40", GbkToUtf8("abc 中文")}), 0);
  std::string got;
  for (int i = 0; i < 150 && (got = TextOf(onX.view)).size() < want.size(); ++i) {
    ProcessMessages();
    Pause(20);
  }
  EXPECT_EQ(GbkToUtf8(got), GbkToUtf8(want));
  Point link = ScreenOf(onX.view, 9);
  EXPECT_EQ(link, same);
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", std::to_string(link.x), std::to_string(link.y), "click", "1"}), 0);
  for (int i = 0; i < 100 && onX.links.empty(); ++i) {
    ProcessMessages();
    Pause(20);
  }
  ASSERT_EQ(onX.links.size(), 1u);
  EXPECT_EQ(onX.links[0].cpMin, offX.links[0].cpMin);
  EXPECT_EQ(onX.links[0].cpMax, offX.links[0].cpMax);
  Unfocus(onX);
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("x11-richedit-diff.png")));
  DestroyWindow(onX.form);
  ProcessMessages();
}

// The toolkit's form with a view holding text, a link and an emoticon in
// its client area, as a child window of the form.
void ChatForm(ui::Application& app) {
  uitest::Scene s = uitest::BuildScene(app, false);
  WndHandle view = CreateWindowEx(0, kRichEditClass, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY,
                                  {10, 150, 300, 258}, s.form->Handle(), 2);
  SendMessage(view, EM_AUTOURLDETECT, 1, 0);
  SendMessage(view, EM_REPLACESEL, 0, reinterpret_cast<intptr_t>("张三 12:31:00\r\n看 www.example.com "));
  auto face = CreateGifControl();
  face->LoadFromFile(Emoticon());
  RichEditInsertObject(view, face);
  SendMessage(view, EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(" 好"));
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

TEST_F(RichEditX11, AFormWithAViewLooksAsHeadless) {
  TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  RegisterRichEditClass();
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  std::string mine = zvtest::PicturePath("x11-richedit-form-headless.png");
  {
    ui::Application app;
    ChatForm(app);
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  std::string shot = zvtest::PicturePath("x11-richedit-form-root.png");
  {
    ui::Application app;
    ChatForm(app);
    ASSERT_TRUE(WaitMapped());
    for (int i = 0; i < 10; ++i) ProcessMessages();
    gui::CurrentDisplay().Flush();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("x11-richedit-form-diff.png")));
  }
}

}  // namespace
