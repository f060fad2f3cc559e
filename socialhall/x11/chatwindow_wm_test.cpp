// The chat windows on an X desktop with a real window manager (openbox):
// what each kind of window tells it (read back with xprop), a chat window
// minimised by the window manager and brought back by the hall, one closed
// by the window manager's close, and the font list opened at the bottom of
// the screen. Pictures of each case go to the tests' picture folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/gbk.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "platform/ui/application.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hallforms.h"
#include "socialhall/richeditor.h"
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
  // openbox as a user has it: its own configuration, clicks raising and
  // focusing the window under them.
  virtual bool DefaultConfiguration() const { return false; }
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
    if (DefaultConfiguration()) {
      // No configuration of the user's either: openbox reads its installed one.
      const char* old = std::getenv("XDG_CONFIG_HOME");
      if (old) savedConfigHome = old;
      const std::string empty = ::testing::TempDir() + "zv-openbox-home-" + std::to_string(::getpid());
      ::mkdir(empty.c_str(), 0700);
      ::setenv("XDG_CONFIG_HOME", empty.c_str(), 1);
      wm = StartProgram(openbox, {"--sm-disable"});
    } else {
      const std::string config = ::testing::TempDir() + "zv-openbox-rc.xml";
      std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                               "  <theme><keepBorder>no</keepBorder></theme>\n"
                               "  <keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>\n"
                               "</openbox_config>\n";
      wm = StartProgram(openbox, {"--sm-disable", "--config-file", config});
    }
    ASSERT_TRUE(wm.Valid());
    ASSERT_TRUE(Until([] { return RootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }))
        << "openbox did not start";
    // At the first synthetic key openbox reads the key map again and lets
    // its key bindings (Alt+Tab) go meanwhile: pressed here, before a test's
    // keys. The desktop count openbox sets on request marks the moment it
    // has read its events up to that key; asked again while openbox, still
    // starting, may set its own.
    const std::string xdotool = Which("xdotool");
    ASSERT_EQ(RunProgram(xdotool, {"key", "shift"}), 0);
    auto desktops = [&] { return std::atoi(Output(xdotool, {"get_num_desktops"}).c_str()); };
    int n = 0;
    ASSERT_TRUE(Until([&] { return (n = desktops()) > 0; })) << "openbox counts no desktops";
    for (int want : {n + 1, n})
      ASSERT_TRUE(Until([&] {
        if (desktops() == want) return true;
        RunProgram(xdotool, {"set_num_desktops", std::to_string(want)});
        return false;
      })) << "openbox keeps " << desktops() << " desktops, not " << want;
    TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
    StartBeforeTheDisplay();
    if (HasFatalFailure()) return;
    std::string why;
    ASSERT_NE(InstallX11(&why), nullptr) << why;
  }
  // What the display module must find running when it opens.
  virtual void StartBeforeTheDisplay() {}
  virtual void StopAfterTheDisplay() {}
  void TearDown() override {
    theHall.reset();
    app.reset();
    install.reset();
    gui::InstallDisplay(std::make_unique<gui::HeadlessDisplay>());
    StopAfterTheDisplay();
    for (Process* p : {&wm, &server})
      if (p->Valid()) {
        p->Signal(SIGTERM);
        p->Wait(5000);
      }
    if (DefaultConfiguration()) {
      if (savedConfigHome) ::setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
      else ::unsetenv("XDG_CONFIG_HOME");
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

  std::optional<std::string> savedConfigHome;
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

// Read without selecting: the view's own readers move the selection.
std::string TextOf(hall::TVekorRichEditor20& v) {
  std::string text(size_t(plat::SendMessage(v.m_hWnd, plat::WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(size_t(plat::SendMessage(v.m_hWnd, plat::WM_GETTEXT, text.size(), reinterpret_cast<intptr_t>(text.data()))));
  return text;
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
    if (k.transientFor) {
      EXPECT_TRUE(Has(p, "WM_TRANSIENT_FOR(WINDOW): window id # " + chat)) << name << "\n" << p;
    }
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

namespace {

// openbox with its installed configuration, as a user meets it.
class ChatUnderDefaultWm : public ChatUnderWm {
 protected:
  bool DefaultConfiguration() const override { return true; }

  // The window's ancestor below the root: its frame when managed.
  static std::string Frame(std::string id) {
    for (int depth = 0; depth < 8; ++depth) {
      const std::string tree = Output(Which("xwininfo"), {"-id", id, "-tree"});
      const size_t at = tree.find("Parent window id: ");
      if (at == std::string::npos || tree.find("(the root window)", at) < tree.find('\n', at)) return id;
      const size_t from = at + 18;
      id = tree.substr(from, tree.find(' ', from) - from);
    }
    return id;
  }
  // The root's children as xwininfo lists them, the top one first.
  static std::vector<std::string> Stacking() {
    std::vector<std::string> ids;
    const std::string out = Output(Which("xwininfo"), {"-root", "-children"});
    for (size_t at = out.find("\n     0x"); at != std::string::npos; at = out.find("\n     0x", at + 1)) {
      const size_t from = at + 6;
      ids.push_back(out.substr(from, out.find(' ', from) - from));
    }
    return ids;
  }
  // Whether a is stacked above b on the screen.
  static bool Above(const std::string& a, const std::string& b) {
    const std::vector<std::string> s = Stacking();
    auto ia = std::find(s.begin(), s.end(), a), ib = std::find(s.begin(), s.end(), b);
    return ia != s.end() && ib != s.end() && ia < ib;
  }
  // The window's place as the server has it.
  static plat::Rect Place(const std::string& id) {
    const std::string i = Info(id);
    auto value = [&](const char* key) {
      const size_t at = i.find(key);
      return at == std::string::npos ? -1 : std::atoi(i.c_str() + at + std::strlen(key));
    };
    const int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    return {x, y, x + value("Width:"), y + value("Height:")};
  }
  static bool Click(plat::Point p) {
    return RunProgram(Which("xdotool"), {"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
  }
};

}  // namespace

// Moved and sized by the window manager, the window is where the server
// has it: a click on the smiley at its new place opens the picker there,
// above the window that the click raised.
TEST_F(ChatUnderDefaultWm, MovedByTheWindowManagerTheWindowTakesClicksWhereItIs) {
  hall::TFormToolSelectCustomFace picker;
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  const int oldLeft = w->Left();
  const std::string xdotool = Which("xdotool");
  ASSERT_EQ(RunProgram(xdotool, {"windowmove", chat, "420", "230"}), 0);
  ASSERT_TRUE(Until([&] {
    const plat::Rect r = Place(chat);
    return r.left != oldLeft && w->Left() == r.left && w->Top() == r.top;
  })) << "the window is at " << w->Left() << "," << w->Top() << "; the server has\n" << Info(chat);
  // The companions follow: no ghost of the backdrop at the old place.
  EXPECT_TRUE(Until([&] { return w->Background()->Bounds().left == w->Left() && w->Background()->Bounds().top == w->Top(); }));

  ASSERT_TRUE(Click(w->ImageButtonFace->ClientToScreen({w->ImageButtonFace->Width() / 2, 8})));
  ASSERT_TRUE(Until([&] { return picker.Showing(); })) << "the click on the moved smiley opened nothing";
  const plat::Point button = w->ImageButtonFace->ClientToScreen({0, 0});
  EXPECT_EQ(picker.Top() + picker.Height(), button.y) << "the picker stands above the smiley";
  EXPECT_LE(std::abs(picker.Left() + picker.Width() / 2 - button.x), 1);
  const std::string pickerId = WindowNamed(U8(u8"选择表情"));
  ASSERT_FALSE(pickerId.empty());
  EXPECT_TRUE(Until([&] { return Above(Frame(pickerId), Frame(chat)); }))
      << "the picker is under its window:\n" << Output(Which("xwininfo"), {"-root", "-children"});
  Picture("wm-default-moved-picker.png");
  picker.Hide();
  Settle();

  // The window manager's resize: laid out and painted at the new size.
  ASSERT_EQ(RunProgram(xdotool, {"windowsize", chat, "760", "620"}), 0);
  ASSERT_TRUE(Until([&] {
    const plat::Rect r = Place(chat);
    return r.Width() != 0 && w->Width() == r.Width() && w->Height() == r.Height();
  })) << "the window is " << w->Width() << "x" << w->Height() << "; the server has\n" << Info(chat);
  Settle();
  Picture("wm-default-resized.png");
}

// The picker the click on the smiley opened stays open for the click that
// picks a face, every time: the window manager's own focus of the window
// clicked is not the person clicking elsewhere, however late it comes
// (here also given by another client while the picker is open, as a
// window manager that finishes its click after our focus request does).
TEST_F(ChatUnderDefaultWm, ThePickerTheSmileyOpensStaysForItsClick) {
  hall::TFormToolSelectCustomFace picker;
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  // Clicked where the server has the window, once the window manager placed it.
  ASSERT_TRUE(Until([&] {
    const plat::Rect r = Place(chat);
    return r.Width() != 0 && w->Left() == r.left && w->Top() == r.top;
  })) << "the window is at " << w->Left() << "," << w->Top() << "; the server has\n" << Info(chat);
  hall::TFrameCustomFaceGrid* grid = picker.FrameCustomFaceGrid;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Click(w->ImageButtonFace->ClientToScreen({w->ImageButtonFace->Width() / 2, 8}))) << i;
    ASSERT_TRUE(Until([&] { return picker.Showing(); })) << "open " << i << ": the click opened nothing";
    Settle();
    if (i == 0) Picture("wm-default-picker-open.png");
    // The chat window focused from outside: by the X call itself, or by
    // asking the window manager (_NET_ACTIVE_WINDOW); waited for until
    // the server has the focus there.
    const char* focusBy[] = {nullptr, "windowfocus", "windowactivate"};
    if (const char* how = focusBy[i % 3]) {
      ASSERT_EQ(RunProgram(Which("xdotool"), {how, "--sync", chat}), 0) << how;
      const std::string focused = std::to_string(std::stoul(chat, nullptr, 16)) + "\n";
      ASSERT_TRUE(Until([&] { return Output(Which("xdotool"), {"getwindowfocus"}) == focused; }))
          << how << ": the focus is not on the chat window";
      // A raise of the chat window puts the picker back above it.
      const std::string pickerId = WindowNamed(U8(u8"选择表情"));
      ASSERT_TRUE(Until([&] { return Above(Frame(pickerId), Frame(chat)); }))
          << how << ": the picker is under its window:\n" << Output(Which("xwininfo"), {"-root", "-children"});
    }
    const plat::Rect cell = hall::TFrameCustomFaceGrid::CellRect(1, 1 + i % 10);
    ASSERT_TRUE(Click(grid->PaintBoxFaceGrid->ClientToScreen({cell.left + 14, cell.top + 14}))) << i;
    EXPECT_TRUE(Until([&] { return !picker.Showing(); })) << "open " << i << ": the pick left it open";
    EXPECT_FALSE(grid->PickedFile().empty()) << "open " << i << ": the picker closed before its click";
  }
}

// A task bar's activation and the window manager's Alt+Tab make the window
// the user sees on top the one that takes the typing.
TEST_F(ChatUnderDefaultWm, TheWindowTheWindowManagerActivatesTakesTheTyping) {
  hall::TFormCSkinIMPChat* bob = OpenChat("bob", "bob");
  ASSERT_NE(bob, nullptr);
  const std::string bobId = chat;
  // Each is clicked into once, as the user starts typing in it.
  ASSERT_TRUE(Click(bob->PanelMyWords->ClientToScreen({20, 20})));
  ASSERT_TRUE(Until([&] { return plat::GetFocus() == bob->m_pInputView->m_hWnd; }));
  theHall->Open(8, "carol");
  hall::TFormCSkinIMPChat* carol = theHall->Window(8);
  ASSERT_NE(carol, nullptr);
  std::string carolId;
  ASSERT_TRUE(Until([&] {
    carolId = WindowNamed("carol");
    return !carolId.empty() && Viewable(carolId);
  }));
  carol->SetBounds(bob->Left() + 40, bob->Top() + 40, carol->Width(), carol->Height());
  ASSERT_TRUE(Until([&] { return plat::GetActiveWindow() == carol->Handle(); }));
  // The click goes where the server has the window: wait until the window
  // manager has carried out the move and the program knows where it is.
  ASSERT_TRUE(Until([&] {
    const plat::Rect r = Place(carolId);
    return r.Width() != 0 && carol->Left() == r.left && carol->Top() == r.top;
  })) << "carol's window is at " << carol->Left() << "," << carol->Top() << "; the server has\n" << Info(carolId);
  // One click into it takes the focus there, the window on top where it was clicked.
  ASSERT_TRUE(Click(carol->PanelMyWords->ClientToScreen({20, 20})));
  ASSERT_TRUE(Until([&] { return plat::GetFocus() == carol->m_pInputView->m_hWnd; }))
      << "the click into carol's window went elsewhere:\n" << Output(Which("xwininfo"), {"-root", "-children"});
  const std::string xdotool = Which("xdotool");
  auto typed = [&](hall::TFormCSkinIMPChat* w, const std::string& text) {
    return Until([&] { return TextOf(*w->m_pInputView) == text; });
  };

  // The task bar asks the window manager to activate bob's window.
  ASSERT_EQ(RunProgram(xdotool, {"windowactivate", "--sync", bobId}), 0);
  ASSERT_TRUE(Until([&] {
    const std::vector<plat::WndHandle> z = plat::ZOrder();
    auto b = std::find(z.begin(), z.end(), bob->Handle()), c = std::find(z.begin(), z.end(), carol->Handle());
    return plat::GetActiveWindow() == bob->Handle() && b < c;
  })) << "the program still has carol's window on top";
  ASSERT_EQ(RunProgram(xdotool, {"type", "--delay", "20", "hi"}), 0);
  EXPECT_TRUE(typed(bob, "hi")) << "bob's input has \"" << TextOf(*bob->m_pInputView) << "\"";
  EXPECT_EQ(TextOf(*carol->m_pInputView), "");

  // Alt+Tab back to carol's window, Alt held until the window manager shows
  // its list, as a person's hand does.
  ASSERT_EQ(RunProgram(xdotool, {"keydown", "alt", "key", "Tab"}), 0);
  EXPECT_TRUE(Until([&] {
    return !Output(xdotool, {"search", "--onlyvisible", "--class", "OPENBOX_FOCUS_CYCLE_POPUP"}).empty();
  })) << "the window manager shows no window list";
  ASSERT_EQ(RunProgram(xdotool, {"keyup", "alt"}), 0);
  ASSERT_TRUE(Until([&] { return plat::GetActiveWindow() == carol->Handle(); }))
      << "Alt+Tab did not reach the program";
  ASSERT_EQ(RunProgram(xdotool, {"type", "--delay", "20", "yo"}), 0);
  EXPECT_TRUE(typed(carol, "yo")) << "carol's input has \"" << TextOf(*carol->m_pInputView) << "\"";
  EXPECT_EQ(TextOf(*bob->m_pInputView), "hi");
  Picture("wm-default-alt-tab.png");
}

// The font list the click on its box opened stays above the chat window
// that the same click raised.
TEST_F(ChatUnderDefaultWm, TheFontListStaysAboveTheWindowTheClickRaised) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(w->ImageButtonFont->ClientToScreen({11, 11})));
  ASSERT_TRUE(Until([&] { return w->FontBarVisible(); }));
  Settle();
  // Another program's window over its top first: the click on the box
  // raises the chat window above it.
  Process other = StartProgram(Which("xmessage"), {"-geometry", "400x200+300+60", "another program"});
  ASSERT_TRUE(other.Valid());
  std::string otherId;
  ASSERT_TRUE(Until([&] {
    otherId = Output(Which("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "Xmessage"});
    return !otherId.empty();
  }));
  ui::Control* box = w->ImageComboBoxFontName;
  const plat::Point boxAt = box->ClientToScreen({0, 0});
  ASSERT_TRUE(Click({boxAt.x + box->Width() - 8, boxAt.y + box->Height() / 2}));
  hall::TFormQeloToolDropdownList* list = w->m_pFontNameList;
  ASSERT_TRUE(Until([&] { return list->Showing(); })) << "the list did not open";
  const std::string id = WindowNamed(U8(u8"下拉列表"));
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Until([&] { return Viewable(id) && Above(Frame(id), Frame(chat)); }))
      << "the list is under its window:\n" << Output(Which("xwininfo"), {"-root", "-children"});
  Settle();
  Picture("wm-default-fontlist.png");
  other.Signal(SIGTERM);
  other.Wait(5000);
}

// A message box is a dialog the window manager focuses: Enter answers it.
// The window tells the window manager its place, its smallest size and its
// own maximise.
TEST_F(ChatUnderDefaultWm, TheBoxTakesEnterAndTheWindowTellsItsSizesAndMaximise) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  const std::string hints = Props(chat);
  EXPECT_TRUE(Has(hints, "program specified minimum size: 370 by 460")) << hints;
  EXPECT_TRUE(Has(hints, "user specified location: " + std::to_string(w->Left()) + ", " + std::to_string(w->Top())))
      << hints;

  hall::TFormExMessageBox box;
  box.SetKind(5, "确定要关闭吗？");
  std::atomic<bool> answered{false};
  std::string boxId, boxInfo;
  std::thread user;
  box.OnShow = [&](ui::Control&) {
    user = std::thread([&] {
      const int64_t end = plat::NowMs() + kDeadlineMs;
      while (plat::NowMs() < end && (boxId = WindowNamed(U8(u8"提示"))).empty()) Pause(50);
      boxInfo = Info(boxId);
      RunProgram(Which("xdotool"), {"windowactivate", "--sync", boxId, "key", "Return"});
      // A box the key never reached is closed, so that the test ends.
      for (int waited = 0; waited < 10000 && !answered; waited += 50) Pause(50);
      if (!answered) plat::PostMessage(box.Handle(), plat::WM_CLOSE, 0, 0);
    });
  };
  const int result = box.ShowBox();
  answered = true;
  user.join();
  EXPECT_TRUE(Has(boxInfo, "Override Redirect State: no")) << boxInfo;
  EXPECT_EQ(result, ui::mrOk) << "Enter did not answer the box";
  Settle();

  // The window's own maximise button.
  plat::PostMessage(w->Handle(), plat::WM_SYSCOMMAND, plat::SC_MAXIMIZE, 0);
  EXPECT_TRUE(Until([&] {
    const std::string p = Props(chat);
    return Has(p, "_NET_WM_STATE_MAXIMIZED_VERT") && Has(p, "_NET_WM_STATE_MAXIMIZED_HORZ");
  })) << Props(chat);
  Settle();
  Picture("wm-default-maximised.png");
  plat::PostMessage(w->Handle(), plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
  EXPECT_TRUE(Until([&] { return !Has(Props(chat), "_NET_WM_STATE_MAXIMIZED_VERT"); })) << Props(chat);
}

namespace {

// Near white, as the views' background is (a compositor may round).
bool White(uint32_t p) { return ((p >> 16) & 0xFF) >= 250 && ((p >> 8) & 0xFF) >= 250 && (p & 0xFF) >= 250; }
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128; }

// openbox as installed, without a compositing manager or with one (picom).
class ChatOverItsBackdrop : public ChatUnderDefaultWm, public ::testing::WithParamInterface<bool> {
 protected:
  void StartBeforeTheDisplay() override {
    if (!GetParam()) return;
    const std::string picom = Which("picom");
    ASSERT_FALSE(picom.empty()) << "picom is needed (deps/debian-packages.txt)";
    compositor = StartProgram(picom, {"--backend", "xrender", "--config", "/dev/null"});
    ASSERT_TRUE(compositor.Valid());
    ASSERT_EQ(RunProgram(BinDir() + "/zvrootsetter", {"--compositor", "20000"}), 0) << "picom did not take the screen";
  }
  void StopAfterTheDisplay() override {
    if (compositor.Valid()) {
      compositor.Signal(SIGTERM);
      compositor.Wait(5000);
    }
  }

  // The chat window stands over its backdrop, on the server and on the
  // screen: its frame above the backdrop when that is shown, and where its input and its
  // first row are, its own pixels (the views are white, the row's letters
  // dark), not the backdrop's grey.
  static ::testing::AssertionResult OverItsBackdrop(hall::TFormCSkinIMPChat& w, const std::string& chat,
                                                    const std::string& backdrop, const std::string& shot) {
    const std::string frame = Frame(chat);
    if (Viewable(backdrop) && !Above(frame, backdrop))
      return ::testing::AssertionFailure() << "the backdrop " << backdrop << " is not under the frame " << frame
                                           << ":\n" << Output(Which("xwininfo"), {"-root", "-children"});
    if (!StillScreenshot(shot)) return ::testing::AssertionFailure() << "the screen did not settle";
    plat::Bitmap screen(1, 1);
    if (!plat::LoadPngFile(shot, screen)) return ::testing::AssertionFailure() << "cannot read " << shot;
    auto pixel = [&](plat::Point p) {
      return p.x >= 0 && p.y >= 0 && p.x < screen.Width() && p.y < screen.Height() ? screen.Row(p.y)[p.x] & 0xFFFFFF
                                                                                   : 0u;
    };
    const plat::Rect input = plat::GetWindowRect(w.m_pInputView->m_hWnd);
    const plat::Point middle{(input.left + input.right) / 2, (input.top + input.bottom) / 2};
    if (!White(pixel(middle)))
      return ::testing::AssertionFailure() << "the input's middle " << middle.x << "," << middle.y << " is " << std::hex
                                           << pixel(middle) << ", not the input's; see " << shot;
    // The first row: its letters within the view's first 20 lines of pixels.
    const plat::Rect rows = plat::GetWindowRect(w.m_pMessageView->m_hWnd);
    int dark = 0, white = 0;
    for (int y = rows.top; y < rows.top + 20; ++y)
      for (int x = rows.left; x < std::min(rows.right, rows.left + 200); ++x) {
        const uint32_t p = pixel({x, y});
        dark += Dark(p);
        white += White(p);
      }
    if (dark == 0 || white < 200 * 20 / 2)
      return ::testing::AssertionFailure() << "the first row at " << rows.left << "," << rows.top << " shows " << dark
                                           << " dark and " << white << " white pixels, not the row; see " << shot;
    return ::testing::AssertionSuccess();
  }

  Process compositor;
};

}  // namespace

// The backdrop, a window the window manager does not know, stays under its
// chat window whatever raises, maximises or restores that window: its own
// buttons, the window manager's own maximise and restore, a task bar's
// request, Alt+Tab and the program's own raise; and
// the window shows its rows, maximised or not.
TEST_P(ChatOverItsBackdrop, RaisedMaximisedOrRestoredTheWindowStandsOverItsBackdrop) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  w->m_pMessageView->AppendText("Row one: the words of the first message, dark on white.");
  const std::string backdrop = WindowNamed(U8(u8"背景"));
  ASSERT_FALSE(backdrop.empty());
  const std::string xdotool = Which("xdotool");
  const plat::Rect work = plat::GetWorkArea();
  // Another program's window over the chat window, focused.
  Process other;
  auto another = [&] {
    if (!other.Valid()) {
      other = StartProgram(Which("xmessage"), {"-geometry", "400x300+500+100", "another program"});
      if (!other.Valid()) return false;
    }
    std::string id;
    if (!Until([&] { return !(id = Output(xdotool, {"search", "--onlyvisible", "--class", "Xmessage"})).empty(); }))
      return false;
    id = id.substr(0, id.find('\n'));
    return RunProgram(xdotool, {"windowactivate", "--sync", id}) == 0 &&
           Until([&] { return plat::GetActiveWindow() != w->Handle(); });
  };
  auto button = [&] {
    ui::Control* b = w->ImageButtonMaximized;
    return Click(b->ClientToScreen({b->Width() / 2, b->Height() / 2}));
  };
  auto taskBar = [&] { return another() && RunProgram(xdotool, {"windowactivate", "--sync", chat}) == 0; };
  // The window manager's own maximise and restore, as its title bar menu or
  // a pager asks it (_NET_WM_STATE).
  const std::string wmctrl = Which("wmctrl");
  ASSERT_FALSE(wmctrl.empty()) << "wmctrl is needed (deps/debian-packages.txt)";
  auto byTheManager = [&](const char* change) {
    return [&, change] {
      return RunProgram(wmctrl, {"-i", "-r", chat, "-b", std::string(change) + ",maximized_vert,maximized_horz"}) == 0;
    };
  };
  struct Step {
    const char* what;
    std::function<bool()> act;
    bool maximised;
    bool active = true;  // the window manager focuses it
  };
  const Step steps[] = {
      {"the window's maximise button", button, true},
      {"the window's restore button", button, false},
      {"maximised by the window manager", byTheManager("add"), true},
      {"restored by the window manager", byTheManager("remove"), false},
      {"a task bar's raise (_NET_ACTIVE_WINDOW)", taskBar, false},
      {"Alt+Tab",
       [&] {
         return another() && RunProgram(xdotool, {"keydown", "alt", "key", "Tab"}) == 0 && Until([&] {
                  return !Output(xdotool, {"search", "--onlyvisible", "--class", "OPENBOX_FOCUS_CYCLE_POPUP"}).empty();
                }) && RunProgram(xdotool, {"keyup", "alt"}) == 0;
       },
       false},
      {"the program's raise of its minimised window",
       [&] {
         plat::PostMessage(w->Handle(), plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
         return Until([&] { return w->Minimised(); }) && (theHall->Open(7, "bob"), true);
       },
       false, false},
      {"the window's maximise button over another program", [&] { return another() && button(); }, true},
      {"a task bar's raise, maximised", taskBar, true},
      {"the window's restore button, maximised", button, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(s.act());
    // The window where the server has it, in the state asked, active.
    ASSERT_TRUE(Until([&] {
      const plat::Rect r = Place(chat);
      return w->Maximised() == s.maximised && r.Width() != 0 && w->Left() == r.left && w->Top() == r.top &&
             w->Width() == r.Width() && w->Height() == r.Height() && (w->Width() == work.Width()) == s.maximised &&
             (!s.active || plat::GetActiveWindow() == w->Handle());
    })) << "the window is at " << w->Left() << "," << w->Top() << " " << w->Width() << "x" << w->Height()
        << (w->Maximised() ? ", maximised" : ", not maximised")
        << (plat::GetActiveWindow() == w->Handle() ? ", active" : ", not active") << " (the server's focus "
        << Output(xdotool, {"getwindowfocus"}) << ", the window " << chat << "); the server has\n"
        << Info(chat);
    const std::string shot =
        zvtest::PicturePath(std::string(GetParam() ? "wm-composited" : "wm-default") + "-backdrop-" +
                            std::to_string(++n) + ".png");
    ::testing::AssertionResult over = ::testing::AssertionFailure();
    Until([&] { return bool(over = OverItsBackdrop(*w, chat, backdrop, shot)); });
    EXPECT_TRUE(over);
  }
  other.Signal(SIGTERM);
  other.Wait(5000);
}

INSTANTIATE_TEST_SUITE_P(Compositor, ChatOverItsBackdrop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "WithPicom" : "Bare"; });

// A box closed by a key or a button gives the keys back to the input it
// came over, every time: typing goes on there without a click.
TEST_F(ChatUnderDefaultWm, AClosedBoxGivesTheKeysBackToTheInput) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(w->PanelMyWords->ClientToScreen({20, 20})));
  ASSERT_TRUE(Until([&] { return plat::GetFocus() == w->m_pInputView->m_hWnd; }));
  const std::string xdotool = Which("xdotool");
  struct Close {
    const char* how;
    std::vector<std::string> keys;  // to the box, or a click on its button
  };
  const Close closes[] = {
      {"Escape", {"key", "Escape"}}, {"Enter", {"key", "Return"}}, {"its button", {}},
      {"Escape", {"key", "Escape"}}, {"Enter", {"key", "Return"}}, {"Escape", {"key", "Escape"}},
  };
  std::string expected;
  for (const Close& c : closes) {
    SCOPED_TRACE(c.how);
    hall::TFormExMessageBox box;
    box.SetKind(1, "消息内容太长，无法发送");
    std::atomic<bool> answered{false};
    std::thread user;
    box.OnShow = [&](ui::Control&) {
      const plat::Point button = box.ImageButtonCancel->ClientToScreen({30, 10});
      user = std::thread([&, button] {
        const int64_t end = plat::NowMs() + kDeadlineMs;
        std::string boxId;
        while (plat::NowMs() < end && (boxId = WindowNamed(U8(u8"提示"))).empty()) Pause(50);
        if (!c.keys.empty()) {
          std::vector<std::string> args{"windowactivate", "--sync", boxId};
          args.insert(args.end(), c.keys.begin(), c.keys.end());
          RunProgram(Which("xdotool"), args);
        } else {
          RunProgram(Which("xdotool"), {"mousemove", std::to_string(button.x), std::to_string(button.y), "click", "1"});
        }
        for (int waited = 0; waited < 10000 && !answered; waited += 50) Pause(50);
        if (!answered) plat::PostMessage(box.Handle(), plat::WM_CLOSE, 0, 0);
      });
    };
    box.ShowBox();
    answered = true;
    user.join();
    // The next key, without a click, goes into the input.
    ASSERT_EQ(RunProgram(xdotool, {"type", "--delay", "20", "k"}), 0);
    expected += "k";
    EXPECT_TRUE(Until([&] { return TextOf(*w->m_pInputView) == expected; }))
        << "the input has \"" << TextOf(*w->m_pInputView) << "\" after the box closed by " << c.how
        << "; the program's focus is " << plat::GetFocus() << " (the input " << w->m_pInputView->m_hWnd
        << "), its active window " << plat::GetActiveWindow() << " (the chat window " << w->Handle()
        << "), the X focus " << Output(xdotool, {"getwindowfocus"}) << " (the chat window " << chat << ")";
    expected = TextOf(*w->m_pInputView);
  }
}

// Typed fast, everything arrives in its order.
TEST_F(ChatUnderDefaultWm, TwoHundredCharactersTypedFastArriveInOrder) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(w->PanelMyWords->ClientToScreen({20, 20})));
  ASSERT_TRUE(Until([&] { return plat::GetFocus() == w->m_pInputView->m_hWnd; }));
  std::string text;
  while (text.size() < 200) text += "The quick brown fox, 1234567890; jumps over THE lazy dog! ";
  text.resize(200);
  ASSERT_EQ(RunProgram(Which("xdotool"), {"type", "--delay", "5", text}), 0);
  EXPECT_TRUE(Until([&] { return TextOf(*w->m_pInputView).size() >= text.size(); }));
  EXPECT_EQ(TextOf(*w->m_pInputView), text);
}

// Text dragged over in the input is what other programs paste with the
// middle button, and the middle button pastes what they selected.
TEST_F(ChatUnderWm, TheInputsSelectionIsThePrimaryOneAndTheMiddleButtonPastes) {
  const std::string xclip = Which("xclip");
  ASSERT_FALSE(xclip.empty()) << "xclip is needed (deps/debian-packages.txt)";
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  hall::TVekorRichEditor20& input = *w->m_pInputView;
  plat::SendMessage(input.m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>("你好 world"));
  Settle();
  auto at = [&](int position) {
    plat::Point p;
    plat::SendMessage(input.m_hWnd, plat::EM_POSFROMCHAR, reinterpret_cast<uintptr_t>(&p), position);
    return plat::ClientToScreen(input.m_hWnd, {p.x + 1, p.y + 5});
  };
  const plat::Point from = at(0), to = at(2);
  const std::string xdotool = Which("xdotool");
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1",
                                 "mousemove", std::to_string(to.x), std::to_string(to.y), "mouseup", "1"}),
            0);
  EXPECT_TRUE(Until([&] { return Output(xclip, {"-selection", "primary", "-o"}) == U8(u8"你好"); }))
      << "PRIMARY has \"" << Output(xclip, {"-selection", "primary", "-o"}) << "\"";

  // Another program's selection, pasted at the end by the middle button.
  const std::string file = ::testing::TempDir() + "zv-primary-" + std::to_string(::getpid());
  { std::ofstream(file) << U8(u8"别处"); }
  ASSERT_EQ(RunProgram(xclip, {"-selection", "primary", "-i", file}), 0);
  const plat::Point end = at(8);
  ASSERT_EQ(RunProgram(xdotool, {"mousemove", std::to_string(end.x + 30), std::to_string(end.y), "click", "2"}), 0);
  EXPECT_TRUE(Until([&] { return TextOf(input) == "你好 world别处"; })) << "the input has \"" << TextOf(input) << "\"";
  std::remove(file.c_str());
}

namespace {

// fcitx5 with its pinyin engine as the display's input method, switched on
// from the start, its settings in a home of the test's own.
class ChatWithPinyin : public ChatUnderWm {
 protected:
  void StartBeforeTheDisplay() override {
    const std::string fcitx = Which("fcitx5");
    if (fcitx.empty() && InCi()) FAIL() << "no fcitx5 on PATH, and CI installs it (deps/debian-packages.txt)";
    if (fcitx.empty()) GTEST_SKIP() << "no fcitx5 on PATH: the input method test cannot run here";
    home = ::testing::TempDir() + "zv-fcitx-home-" + std::to_string(::getpid());
    const std::string config = home + "/.config", dir = config + "/fcitx5";
    for (const std::string& d : {home, config, dir}) ::mkdir(d.c_str(), 0700);
    std::ofstream(dir + "/profile") << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                                       "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                       "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                                       "[GroupOrder]\n0=Default\n";
    std::ofstream(dir + "/config") << "[Behavior]\nActiveByDefault=True\nShareInputState=All\n";
    // No session bus here: fcitx5 speaks XIM without one.
    method = StartProgram("/bin/sh", {"-c",
                                      "HOME=\"$1\" XDG_CONFIG_HOME=\"$1/.config\" XDG_DATA_HOME=\"$1/.local/share\" "
                                      "exec \"$0\" --disable=wayland,waylandim,dbus >\"$1/fcitx5.log\" 2>&1",
                                      fcitx, home});
    ASSERT_TRUE(method.Valid());
    ASSERT_TRUE(Until([] { return Has(RootProperty("XIM_SERVERS"), "@server=fcitx"); }))
        << "fcitx5 did not start; see " << home << "/fcitx5.log";
    ::setenv("XMODIFIERS", "@im=fcitx", 1);
  }
  void StopAfterTheDisplay() override {
    ::unsetenv("XMODIFIERS");
    if (method.Valid()) {
      method.Signal(SIGTERM);
      method.Wait(5000);
    }
  }
  // fcitx5's window of the word being composed and its candidates, when shown.
  static std::optional<plat::Rect> CandidateWindow() {
    std::istringstream lines(Output(Which("xwininfo"), {"-root", "-children"}));
    for (std::string line; std::getline(lines, line);) {
      if (!Has(line, "\"Fcitx5 Input Window\"")) continue;
      int w = 0, h = 0, x = 0, y = 0;
      const size_t at = line.rfind(')');
      if (at == std::string::npos || std::sscanf(line.c_str() + at + 1, " %dx%d+%d+%d", &w, &h, &x, &y) != 4) continue;
      if (w > 1) return plat::Rect{x, y, x + w, y + h};
    }
    return std::nullopt;
  }

  static bool Click(plat::Point p) {
    return RunProgram(Which("xdotool"), {"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
  }

  std::string home;
  Process method;
};

}  // namespace

// Pinyin typed into the chat input becomes the Chinese the method commits,
// and the method shows the word being composed at the caret.
TEST_F(ChatWithPinyin, PinyinTypedIntoTheInputBecomesChineseComposedAtTheCaret) {
  hall::TFormCSkinIMPChat* w = OpenChat("bob", "bob");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(w->PanelMyWords->ClientToScreen({20, 20})));
  hall::TVekorRichEditor20& input = *w->m_pInputView;
  ASSERT_TRUE(Until([&] { return plat::GetFocus() == input.m_hWnd; }));
  // Text before the caret, so that the caret is not where the input starts.
  plat::SendMessage(input.m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>("abcdefgh"));
  plat::SendMessage(input.m_hWnd, plat::EM_SETSEL, 8, 8);
  Settle();
  plat::Point caret;
  plat::SendMessage(input.m_hWnd, plat::EM_POSFROMCHAR, reinterpret_cast<uintptr_t>(&caret), 8);
  caret = plat::ClientToScreen(input.m_hWnd, caret);

  const std::string xdotool = Which("xdotool");
  ASSERT_EQ(RunProgram(xdotool, {"type", "--delay", "30", "nihao"}), 0);
  // Its left at the caret, its top under the caret's line; fcitx5 may map
  // its window elsewhere first and move it there.
  std::optional<plat::Rect> shown;
  EXPECT_TRUE(Until([&] {
    shown = CandidateWindow();
    return shown && std::abs(shown->left - caret.x) <= 2 && shown->top >= caret.y && shown->top <= caret.y + 40;
  })) << "the caret is at " << caret.x << "," << caret.y << "; the method's window "
      << (shown ? "at " + std::to_string(shown->left) + "," + std::to_string(shown->top) : std::string("not shown"))
      << "\n" << Output(Which("xwininfo"), {"-root", "-children"});
  EXPECT_EQ(TextOf(input), "abcdefgh") << "the letters went in as they were";
  Picture("wm-pinyin-composing.png");

  ASSERT_EQ(RunProgram(xdotool, {"key", "space"}), 0);
  EXPECT_TRUE(Until([&] { return TextOf(input) == "abcdefgh你好"; })) << "the input has \"" << TextOf(input) << "\"";
}
