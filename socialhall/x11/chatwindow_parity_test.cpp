// Two chat windows with their shadows and backgrounds, opened by the host's
// messages to the hall, shown through the X11 module under Xvfb with a
// compositing manager and on the headless desktop: the screen pictures must
// be equal. Then xdotool drags a window by its title (its shadow and
// background follow) and clicks its Close button: the host reads the
// closing message. Typed lines, a shake and wheel notches from real X
// input give the slots, places and picture of the same input injected on
// the headless desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/msgnodes.h"
#include "common/platformlink.h"
#include "platform/clock.h"
#include "platform/gui/x11/x11_fixture.h"
#include "socialhall/x11/chat_x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/richedit/richedit.h"
#include "platform/ui/application.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"
#include "socialhall/richeditor.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;
using chatx11::Hall;

class ChatOnX : public x11test::X11Parity {};

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

}  // namespace

TEST_F(ChatOnX, TwoWindowsLookAlikeAndADraggedOneClosesForTheHost) {
  zvtest::TempInstall install;
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* d = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("chat-x11-headless.png");
  {
    ui::Application app;
    Hall h;
    ASSERT_TRUE(h.Start());
    h.Open(7, "bob");
    h.Open(8, "carol");
    Settle();
    ASSERT_TRUE(WritePng(d->Screenshot(), mine));
  }
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  const std::string shot = zvtest::PicturePath("chat-x11-root.png");
  plat::Rect chat{}, shadow{}, back{};
  bool closedForHost = false;
  {
    ui::Application app;
    Hall h;
    ASSERT_TRUE(h.Start());
    h.Open(7, "bob");
    h.Open(8, "carol");
    hall::TFormCSkinIMPChat* w = h.Window(8);
    ASSERT_NE(w, nullptr);
    Settle();
    ASSERT_TRUE(WaitMapped());
    Settle();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("chat-x11-diff.png")));

    // The top window by its title, then its Close button where it landed.
    const plat::Rect at = w->Bounds();
    std::atomic<bool> landed{false}, closed{false}, done{false};
    std::thread person([&] {
      const int x = at.left + 250, y = at.top + 100;
      RunProgram(xdotool, {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "mousedown", "1",
                           "sleep", "0.02", "mousemove", std::to_string(x + 30), std::to_string(y + 20), "sleep",
                           "0.02", "mousemove", std::to_string(x + 60), std::to_string(y + 40), "sleep", "0.02",
                           "mouseup", "1"});
      // Another process's input arrives when it arrives: each step waits
      // for the window to show what the last one did, bounded in real time.
      for (int i = 0; i < 300 && !landed; ++i) Pause(100);
      const int cx = at.left + 60 + 520, cy = at.top + 40 + 41;
      RunProgram(xdotool, {"mousemove", std::to_string(cx), std::to_string(cy), "sleep", "0.3", "click", "1"});
      for (int i = 0; i < 300 && !closed; ++i) Pause(100);
      done = true;
    });
    bool measured = false;
    while (!done) {
      ProcessMessages();
      if (!h.Window(8)) {
        closed = true;
      } else if (!measured && w->Left() == at.left + 60 && w->Top() == at.top + 40) {
        measured = true;
        chat = w->Bounds();
        shadow = w->Shadow()->Bounds();
        back = w->Background()->Bounds();
        landed = true;
      }
      Pause(10);
    }
    person.join();
    Settle();
    for (const auto& s : h.sent) {
      int32_t code;
      uint64_t zvid;
      std::memcpy(&code, s.data(), 4);
      std::memcpy(&zvid, s.data() + 8, 8);
      if (code == hall::SNSMSG_CHAT_WINDOW_STATE && zvid == 8 && s[hall::kSnsPayloadAt] == 0) closedForHost = true;
    }
    EXPECT_EQ(h.Window(8), nullptr);
  }
  EXPECT_EQ(chat.left, shadow.left - 16);
  EXPECT_EQ(chat.top, shadow.top);
  EXPECT_EQ(back.left, chat.left);
  EXPECT_EQ(back.top, chat.top);
  EXPECT_NE(chat.left, 0);
  EXPECT_TRUE(closedForHost);
}

namespace {

// What a person does to the chat window: through xdotool on X, or injected
// on the headless desktop. Until waits for what the step should bring.
struct Person {
  virtual ~Person() = default;
  virtual void Click(plat::Point at) = 0;
  virtual void Type(const std::string& text) = 0;
  virtual void Enter(bool ctrl) = 0;
  virtual void Wheel(plat::Point at, bool down) = 0;
  virtual bool Until(const std::function<bool()>& done) = 0;
};

struct XPerson : Person {
  std::string xdotool = Which("xdotool");
  void Run(const std::vector<std::string>& args) { EXPECT_EQ(RunProgram(xdotool, args), 0) << args[0]; }
  void Click(plat::Point at) override {
    Run({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
  }
  void Type(const std::string& text) override { Run({"type", text}); }
  void Enter(bool ctrl) override { Run({"key", ctrl ? "ctrl+Return" : "Return"}); }
  void Wheel(plat::Point at, bool down) override {
    Run({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", down ? "5" : "4"});
  }
  // Another process's input arrives when it arrives: bounded in real time.
  bool Until(const std::function<bool()>& done) override {
    for (int waited = 0; waited < 10000; waited += 5) {
      Settle();
      if (done()) return true;
      Pause(5);
    }
    return false;
  }
};

// The same events the X module makes of xdotool's: a motion before each
// press, a key with its character for each letter, Ctrl around Enter.
struct HeadlessPerson : Person {
  explicit HeadlessPerson(gui::HeadlessDisplay* d) : d(d) {}
  gui::HeadlessDisplay* d;
  void Mouse(gui::PointerAction a, plat::Point at, int delta = 0) {
    d->InjectMouse(a, at, delta);
    Settle();
  }
  void Key(uint32_t vk, bool down) {
    d->InjectKey(vk, down);
    Settle();
  }
  void Click(plat::Point at) override {
    Mouse(gui::PointerAction::Move, at);
    Mouse(gui::PointerAction::LeftDown, at);
    Mouse(gui::PointerAction::LeftUp, at);
  }
  void Type(const std::string& text) override {
    for (char ch : text) {
      const uint32_t vk = ch == ' ' ? 0x20 : uint32_t(std::toupper(uint8_t(ch)));
      Key(vk, true);
      d->InjectChar(uint8_t(ch));
      Key(vk, false);
    }
  }
  void Enter(bool ctrl) override {
    if (ctrl) Key(plat::VK_CONTROL, true);
    Key(plat::VK_RETURN, true);
    Key(plat::VK_RETURN, false);
    if (ctrl) Key(plat::VK_CONTROL, false);
  }
  void Wheel(plat::Point at, bool down) override {
    Mouse(gui::PointerAction::Move, at);
    Mouse(gui::PointerAction::Wheel, at, down ? -120 : 120);
  }
  bool Until(const std::function<bool()>& done) override {
    Settle();
    return done();
  }
};

// Read without selecting: the view's own readers move the selection.
std::string TextOf(hall::TVekorRichEditor20& v) {
  std::string text(size_t(plat::SendMessage(v.m_hWnd, plat::WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(size_t(plat::SendMessage(v.m_hWnd, plat::WM_GETTEXT, text.size(), reinterpret_cast<intptr_t>(text.data()))));
  return text;
}

// The text with its breaks shown, for a failure's message.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return "\"" + out + "\"";
}

int ScrollYOf(hall::TVekorRichEditor20& v) {
  plat::Point at;
  plat::SendMessage(v.m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  return at.y;
}

// What one run of the steps gave.
struct Outcome {
  std::vector<std::vector<uint8_t>> chats;  // the 200001 slots, in order
  std::string sentText;                     // the typed message as sent
  plat::Point rest{}, afterShake{};
  bool shook = false, shakeEnded = false;
  std::vector<int> scroll;  // the message list before and after each notch
};

std::vector<std::vector<uint8_t>> ChatsOf(const Hall& h) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& s : h.sent) {
    int32_t code;
    std::memcpy(&code, s.data(), 4);
    if (code == hall::SNSMSG_SEND_CHAT) out.push_back(s);
  }
  return out;
}

// Two lines typed and sent, a shake, and wheel notches over the message
// list once it has rows enough to scroll. The clock moves by hand in both
// runs, so the times shown and sent and the caret's blink agree.
void TypeShakeAndWheel(Person& p, Hall& h, plat::ManualClock& clock, Outcome& out) {
  hall::TFormCSkinIMPChat* w = h.Window(7);
  ASSERT_NE(w, nullptr);
  hall::TVekorRichEditor20& input = *w->m_pInputView;
  hall::TVekorRichEditor20& list = *w->m_pMessageView;

  p.Click(w->PanelMyWords->ClientToScreen({20, 20}));
  ASSERT_TRUE(p.Until([&] { return plat::GetFocus() == input.m_hWnd; }));
  p.Type("hello there");
  ASSERT_TRUE(p.Until([&] { return TextOf(input) == "hello there"; })) << Shown(TextOf(input));
  p.Enter(true);
  ASSERT_TRUE(p.Until([&] { return TextOf(input) == "hello there\r\n"; })) << Shown(TextOf(input));
  EXPECT_TRUE(ChatsOf(h).empty());
  p.Type("second line");
  ASSERT_TRUE(p.Until([&] { return TextOf(input) == "hello there\r\nsecond line"; })) << Shown(TextOf(input));
  p.Enter(false);
  ASSERT_TRUE(p.Until([&] { return !ChatsOf(h).empty() && TextOf(input).empty(); })) << Shown(TextOf(input));
  {
    TZvChatMsgChunk c, back;
    std::memcpy(&c, ChatsOf(h)[0].data() + hall::kSnsPayloadAt, sizeof c);
    std::memset(&back, 0, sizeof back);
    zv::ParseChatMarkup(zv::GetText(c.szText), back);
    out.sentText = zv::GetText(back.szText);
  }
  clock.Advance(1000);  // no double click with what comes next
  Settle();

  out.rest = {w->Left(), w->Top()};
  p.Click(w->ImageButtonShockScreen->ClientToScreen({10, 10}));
  ASSERT_TRUE(p.Until([&] { return ChatsOf(h).size() == 2 && w->TimerShock.Enabled(); }));
  for (int tick = 0; tick < 30; ++tick) {
    clock.Advance(25);
    Settle();
    if (w->Left() != out.rest.x || w->Top() != out.rest.y) out.shook = true;
  }
  out.afterShake = {w->Left(), w->Top()};
  out.shakeEnded = !w->TimerShock.Enabled();

  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "\r\nrow " + std::to_string(i);
  list.AppendText(rows);
  Settle();
  plat::Point top{0, 0};
  plat::SendMessage(list.m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&top));
  const plat::Point over = plat::ClientToScreen(list.m_hWnd, {40, 30});
  p.Click(over);
  ASSERT_TRUE(p.Until([&] { return plat::GetFocus() == list.m_hWnd; }));
  const int from = ScrollYOf(list);
  out.scroll.push_back(from);
  for (const auto& [down, want] : {std::pair{true, from + 90}, {true, from + 180}, {false, from + 90}}) {
    p.Wheel(over, down);
    EXPECT_TRUE(p.Until([&, want = want] { return ScrollYOf(list) == want; })) << ScrollYOf(list);
    out.scroll.push_back(ScrollYOf(list));
  }
}

// One run on the installed display: a fresh hall, its clock at the same
// start, bob's window shown, the steps, then the screen taken.
void ShownHallRun(Person& p, Outcome& out, const std::function<bool()>& shown, const std::function<bool()>& take) {
  plat::ManualClock clock;
  plat::ScopedClock scope{clock};
  ui::Application app;
  app.CreateForm<TFormImageLibLite>();  // the skinned bars' kit
  Hall h;
  h.clock = &clock;
  ASSERT_TRUE(h.Start());
  h.Open(7, "bob");
  ASSERT_NE(h.Window(7), nullptr);
  Settle();
  ASSERT_TRUE(shown());
  TypeShakeAndWheel(p, h, clock, out);
  out.chats = ChatsOf(h);
  ASSERT_TRUE(take());
}

}  // namespace

TEST_F(ChatOnX, TypedLinesAShakeAndWheelNotchesFromXGiveTheHeadlessSlotsPlacesAndPicture) {
  zvtest::TempInstall install;
  Outcome onX, headless;
  // The headless run first: its picture is what the screen is then awaited
  // to show.
  gui::HeadlessDisplay* d = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("chat-x11-input-headless.png");
  HeadlessPerson inject(d);
  ShownHallRun(inject, headless, [] { return true; }, [&] { return WritePng(d->Screenshot(), mine); });
  ASSERT_FALSE(HasFatalFailure());

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ASSERT_FALSE(Which("xdotool").empty());
  const std::string shot = zvtest::PicturePath("chat-x11-input-root.png");
  XPerson x;
  // The window on the screen before the pointer goes to it.
  ShownHallRun(
      x, onX, [&] { return WaitMapped() && StillScreenshot(shot); },
      [&] {
        const ::testing::AssertionResult like =
            ScreenshotLike(shot, mine, zvtest::PicturePath("chat-x11-input-diff.png"));
        EXPECT_TRUE(like);
        return true;
      });
  ASSERT_FALSE(HasFatalFailure());

  for (const Outcome* o : {&onX, &headless}) {
    EXPECT_EQ(o->sentText, "hello there\rsecond line");
    EXPECT_EQ(o->chats.size(), 2u);  // the message, then the shake
    EXPECT_TRUE(o->shook);
    EXPECT_TRUE(o->shakeEnded);
    EXPECT_EQ(o->afterShake, o->rest);
    ASSERT_EQ(o->scroll.size(), 4u);
    EXPECT_EQ(o->scroll[1] - o->scroll[0], 90);
    EXPECT_EQ(o->scroll[2] - o->scroll[0], 180);
    EXPECT_EQ(o->scroll[3] - o->scroll[0], 90);
  }
  if (onX.chats.size() == 2u) {
    TZvChatMsgChunk c;
    std::memcpy(&c, onX.chats[1].data() + hall::kSnsPayloadAt, sizeof c);
    EXPECT_EQ(zv::GetText(c.szText), "<a><shock>1</shock>");
  }
  EXPECT_EQ(onX.chats, headless.chats);
  EXPECT_EQ(onX.rest, headless.rest);
  EXPECT_EQ(onX.scroll, headless.scroll);
}
