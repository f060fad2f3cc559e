// The chat windows on an X desktop with a real window manager (openbox):
// what each kind of window tells it (read back with xprop), a chat window
// minimised by the window manager and brought back by the hall, one closed
// by the window manager's close, and the font list opened at the bottom of
// the screen. Pictures of each case go to the tests' picture folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/gbk.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/textengine.h"
#include "platform/ui/application.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hallforms.h"
#include "socialhall/x11/chat_x11_fixture.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;
using chatx11::Hall;

constexpr int kDeadlineMs = 15000;

// What xprop prints is UTF-8; the program's own literals are GBK.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Xvfb with openbox managing its windows (openbox's own settings but for
// the border kept on undecorated windows, which would move our pixels).
class ChatUnderWm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Which("Xvfb").empty() && InCi()) FAIL() << "no Xvfb binary on PATH, and CI installs it (deps/debian-packages.txt)";
    if (Which("Xvfb").empty()) GTEST_SKIP() << "no Xvfb binary on PATH: the window manager test cannot run here";
    const std::string openbox = Which("openbox");
    ASSERT_FALSE(openbox.empty()) << "openbox is needed (deps/debian-packages.txt)";
    ASSERT_FALSE(Which("xprop").empty() || Which("xdotool").empty() || Which("xwininfo").empty());
    ASSERT_TRUE(StartXvfb(server, display)) << "Xvfb did not start";
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);  // xprop prints the UTF-8 names as they are
    char colour[16];
    const uint32_t c = gui::kDesktopColor;
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    ASSERT_EQ(RunProgram(BinDir() + "/zvrootsetter", {colour}), 0);
    const std::string config = ::testing::TempDir() + "zv-openbox-rc.xml";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                             "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                             "  <theme><keepBorder>no</keepBorder></theme>\n"
                             "  <keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>\n"
                             "</openbox_config>\n";
    wm = StartProgram(openbox, {"--sm-disable", "--config-file", config});
    ASSERT_TRUE(wm.Valid());
    ASSERT_TRUE(Until([] { return RootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }))
        << "openbox did not start";
    TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
    std::string why;
    ASSERT_NE(InstallX11(&why), nullptr) << why;
  }
  void TearDown() override {
    theHall.reset();
    app.reset();
    install.reset();
    gui::InstallDisplay(std::make_unique<gui::HeadlessDisplay>());
    for (Process* p : {&wm, &server})
      if (p->Valid()) {
        p->Signal(SIGTERM);
        p->Wait(5000);
      }
  }

  // Runs the loop until the condition holds or the deadline passes.
  static bool Until(const std::function<bool()>& holds, int ms = kDeadlineMs) {
    const int64_t end = plat::NowMs() + ms;
    while (plat::NowMs() < end) {
      plat::ProcessMessages();
      if (holds()) return true;
      Pause(20);
    }
    return holds();
  }
  static std::string RootProperty(const std::string& name) { return Output(Which("xprop"), {"-root", name}); }
  static std::string Props(const std::string& id) { return Output(Which("xprop"), {"-id", id}); }
  static std::string Info(const std::string& id) { return Output(Which("xwininfo"), {"-id", id}); }
  // Our top-level windows by their _NET_WM_PID.
  static std::vector<std::string> OurWindows() {
    std::vector<std::string> ids;
    std::string out = Output(Which("xdotool"), {"search", "--pid", std::to_string(::getpid())});
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) ids.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return ids;
  }
  // Our window whose _NET_WM_NAME is the name, as xprop's hexadecimal id
  // (the shown one when several have it).
  static std::string WindowNamed(const std::string& utf8) {
    std::string found;
    for (const std::string& id : OurWindows())
      if (Props(id).find("_NET_WM_NAME(UTF8_STRING) = \"" + utf8 + "\"") != std::string::npos) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(id));
        if (found.empty() || Viewable(hex)) found = hex;
      }
    return found;
  }
  static bool Viewable(const std::string& id) { return Info(id).find("Map State: IsViewable") != std::string::npos; }
  static void Picture(const std::string& name) {
    gui::CurrentDisplay().Flush();
    EXPECT_TRUE(StillScreenshot(zvtest::PicturePath(name))) << name;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // The hall with a chat window opened by the host and shown; its X
  // window in chat. nickname: GBK, as the host sends it; utf8: as xprop
  // prints it.
  hall::TFormCSkinIMPChat* OpenChat(const char* nickname, const std::string& utf8) {
    install.emplace();
    app.emplace();
    theHall.emplace();
    if (!theHall->Start()) return nullptr;
    theHall->Open(7, nickname);
    hall::TFormCSkinIMPChat* w = theHall->Window(7);
    if (!w || !Until([&] {
          chat = WindowNamed(utf8);
          return !chat.empty() && Viewable(chat);
        }))
      return nullptr;
    return w;
  }

  std::string display;
  Process server, wm;
  std::optional<zvtest::TempInstall> install;
  std::optional<ui::Application> app;
  std::optional<Hall> theHall;
  std::string chat;
};

void Settle() {
  for (int i = 0; i < 10; ++i) plat::ProcessMessages();
  gui::CurrentDisplay().Flush();
}

}  // namespace

TEST_F(ChatUnderWm, EachKindOfWindowTellsTheWindowManagerWhatItIs) {
  hall::TFormCSkinIMPChat* w = OpenChat("鲍勃", U8(u8"鲍勃"));
  ASSERT_NE(w, nullptr);
  // A box of the chat window and a splash, as the window shows them.
  auto* box = new hall::TFormExMessageBox();
  box->SetCaptionText("提示");
  box->SetKind(0, "消息内容太长，无法发送");
  box->ShowNoActivate();
  // The program makes its one splash and one picker at start.
  hall::TFormToolMsgSplash splash;
  hall::TFormToolSelectCustomFace picker;
  hall::ShowSplash(w->Left() + 200, w->Top() + 200, "您不能发送空白消息。");
  Settle();
  Picture("wm-kinds.png");

  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string program = "socialhall_x11_tests";
  const std::string props = Props(chat);
  // WM_NAME in COMPOUND_TEXT where the locale converts it, else UTF-8.
  EXPECT_TRUE(Has(props, U8(u8"WM_NAME(COMPOUND_TEXT) = \"鲍勃\"")) ||
              Has(props, U8(u8"WM_NAME(UTF8_STRING) = \"鲍勃\"")))
      << props;
  EXPECT_TRUE(Has(props, "WM_CLASS(STRING) = \"" + program + "\", \"Socialhall_x11_tests\"")) << props;
  EXPECT_TRUE(Has(props, "WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\"")) << props;
  EXPECT_TRUE(Has(props, "_NET_WM_PID(CARDINAL) = " + std::to_string(::getpid()))) << props;
  EXPECT_TRUE(Has(props, "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL")) << props;
  EXPECT_TRUE(Has(props, "WM_DELETE_WINDOW")) << props;
  EXPECT_TRUE(Has(props, "_NET_WM_ICON(CARDINAL) = ")) << props;
  EXPECT_TRUE(Has(props, "Client accepts input or input focus: True")) << props;
  EXPECT_FALSE(Has(props, "_NET_WM_STATE_SKIP_TASKBAR")) << props;
  // The window manager lists it: a task bar or window list shows it.
  EXPECT_TRUE(Has(RootProperty("_NET_CLIENT_LIST"), chat)) << RootProperty("_NET_CLIENT_LIST");

  struct Kind {
    const char8_t* name;  // its caption
    const char* type;
    bool skipTaskbar, input;
    const char* transientFor;  // the chat window, or nothing
  };
  const Kind kinds[] = {
      {u8"提示", "_NET_WM_WINDOW_TYPE_DIALOG", true, true, "chat"},
      {u8"MV提示", "_NET_WM_WINDOW_TYPE_NOTIFICATION", true, true, nullptr},
      {u8"下拉列表", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true, true, nullptr},
      {u8"选择表情", "_NET_WM_WINDOW_TYPE_POPUP_MENU", true, true, nullptr},
      {u8"背景", "_NET_WM_WINDOW_TYPE_UTILITY", true, false, nullptr},
  };
  for (const Kind& k : kinds) {
    const std::string name = U8(k.name), id = WindowNamed(name);
    ASSERT_FALSE(id.empty()) << name;
    const std::string p = Props(id);
    EXPECT_TRUE(Has(p, std::string("_NET_WM_WINDOW_TYPE(ATOM) = ") + k.type)) << name << "\n" << p;
    EXPECT_EQ(Has(p, "_NET_WM_STATE_SKIP_TASKBAR"), k.skipTaskbar) << name << "\n" << p;
    EXPECT_TRUE(Has(p, k.input ? "Client accepts input or input focus: True"
                               : "Client accepts input or input focus: False"))
        << name << "\n" << p;
    if (k.transientFor) EXPECT_TRUE(Has(p, "WM_TRANSIENT_FOR(WINDOW): window id # " + chat)) << name << "\n" << p;
  }
  // The shadow has no caption: found by its type among the rest.
  int backdrops = 0;
  for (const std::string& id : OurWindows()) {
    const std::string p = Props(id);
    if (Has(p, "_NET_WM_STATE_SKIP_PAGER") && Has(p, "input focus: False")) ++backdrops;
  }
  EXPECT_EQ(backdrops, 2);  // the background and the shadow

  // The caption is kept current.
  w->SetCaption("卡罗尔");
  Settle();
  EXPECT_TRUE(Has(Props(chat), U8(u8"_NET_WM_NAME(UTF8_STRING) = \"卡罗尔\""))) << Props(chat);
  hall::HideSplash();
  delete box;
  Settle();
}

TEST_F(ChatUnderWm, MinimisedByTheWindowManagerTheHallsRaiseBringsItBack) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  Picture("wm-shown.png");

  // The window manager's minimise (what a task bar's button does).
  ASSERT_EQ(RunProgram(Which("xdotool"), {"windowminimize", chat}), 0);
  ASSERT_TRUE(Until([&] { return w->Minimised(); })) << "the layer was not told";
  EXPECT_TRUE(Until([&] { return !w->Shadow()->Visible() && !w->Background()->Visible(); }));
  EXPECT_TRUE(Has(Props(chat), "window state: Iconic")) << Props(chat);
  EXPECT_TRUE(Has(Props(chat), "_NET_WM_STATE_HIDDEN")) << Props(chat);
  EXPECT_TRUE(Has(RootProperty("_NET_CLIENT_LIST"), chat)) << "a minimised window stays in the window list";
  Picture("wm-minimised.png");

  // The host opens the chat again: the hall's raise restores it.
  theHall->Open(7, "bob");
  ASSERT_TRUE(Until([&] { return !w->Minimised() && Viewable(chat); }));
  EXPECT_TRUE(Until([&] { return Has(Props(chat), "window state: Normal"); })) << Props(chat);
  EXPECT_TRUE(w->Shadow()->Visible());
  Picture("wm-restored.png");

  // The window's own minimise button makes it iconic too, not withdrawn.
  plat::PostMessage(w->Handle(), plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
  ASSERT_TRUE(Until([&] { return Has(Props(chat), "window state: Iconic"); })) << Props(chat);
  EXPECT_TRUE(w->Minimised());
  EXPECT_TRUE(Has(RootProperty("_NET_CLIENT_LIST"), chat));
  // The window manager's restore (a task bar's click) reaches the layer.
  ASSERT_EQ(RunProgram(Which("xdotool"), {"windowactivate", chat}), 0);
  EXPECT_TRUE(Until([&] { return !w->Minimised() && Viewable(chat); }));
}

TEST_F(ChatUnderWm, TheWindowManagersCloseTakesTheWindowsClosePath) {
  ASSERT_NE(OpenChat("bob", "bob"), nullptr);
  Hall& h = *theHall;
  h.sent.clear();
  // openbox's close key sends WM_DELETE_WINDOW to the focused window.
  ASSERT_EQ(RunProgram(Which("xdotool"), {"windowactivate", "--sync", chat, "key", "--clearmodifiers", "alt+F4"}),
            0);
  ASSERT_TRUE(Until([&] { return h.Window(7) == nullptr; })) << "the window did not close";
  bool told = false;
  for (const auto& s : h.sent) {
    int32_t code;
    std::memcpy(&code, s.data(), 4);
    if (code == hall::SNSMSG_CHAT_WINDOW_STATE && s[hall::kSnsPayloadAt] == 0) told = true;
  }
  EXPECT_TRUE(told) << "the host was not told the window closed";
  EXPECT_TRUE(Until([&] { return !Viewable(chat); })) << "the window stays on the screen";
  Picture("wm-closed.png");
}

TEST_F(ChatUnderWm, TheFontListOpensAboveItsBoxAtTheScreensBottom) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  const plat::Rect work = plat::GetWorkArea();
  const int top = work.bottom - w->Height();
  w->SetBounds(80, top, w->Width(), w->Height());
  // The window manager moves it in its own time: the clicks wait for it.
  ASSERT_TRUE(Until([&] {
    const std::string i = Info(chat);
    return Has(i, "Absolute upper-left X:  80\n") && Has(i, "Absolute upper-left Y:  " + std::to_string(top) + "\n");
  })) << Info(chat);
  Settle();
  const std::string xdotool = Which("xdotool");
  auto click = [&](plat::Point p) {
    return RunProgram(xdotool, {"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
  };
  const plat::Point font = w->ImageButtonFont->ClientToScreen({11, 11});
  ASSERT_TRUE(click(font));
  ASSERT_TRUE(Until([&] { return w->FontBarVisible(); }));
  Settle();
  ui::Control* box = w->ImageComboBoxFontName;
  const plat::Point boxAt = box->ClientToScreen({0, 0});
  ASSERT_TRUE(click({boxAt.x + box->Width() - 8, boxAt.y + box->Height() / 2}));
  hall::TFormQeloToolDropdownList* list = w->m_pFontNameList;
  ASSERT_TRUE(Until([&] { return list->Showing(); })) << "the list did not open";
  Settle();
  Picture("wm-fontlist-bottom.png");
  // Below the box it would leave the screen: it stands above the box.
  EXPECT_LT(boxAt.y + box->Height() - 2 + list->Height(), work.bottom + list->Height());
  EXPECT_GT(boxAt.y + box->Height() - 2 + list->Height(), work.bottom);
  EXPECT_EQ(list->Top() + list->Height(), boxAt.y + 2);
  EXPECT_GE(list->Top(), work.top);
  const std::string id = WindowNamed(U8(u8"下拉列表"));
  ASSERT_FALSE(id.empty());
  const std::string info = Info(id);
  EXPECT_TRUE(Has(info, "Absolute upper-left Y:  " + std::to_string(list->Top()))) << info;
}
