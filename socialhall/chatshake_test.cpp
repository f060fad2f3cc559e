// The window shake on a clock moved by hand: the five-second lock with its
// splash, the 24 moves and where window and shadow end, a restart in the
// middle, and a received shake that the lock does not hold back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/fixedtext.h"
#include "platform/paint/picture.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatinput_fixture.h"

namespace hall {
namespace {

// Durations asked of the splash wait, recorded by the callback set in SetUp in place of any
// waiting. One entry means one splash was shown.
std::vector<uint32_t> g_waits;

class ChatShake : public ChatUser {
 protected:
  // g_waits is a global shared by the tests, so it is emptied here before the recording callback
  // goes in.
  void SetUp() override {
    ChatUser::SetUp();
    g_waits.clear();
    SetSplashWait([](uint32_t ms) { g_waits.push_back(ms); });
  }
  // Opens the window for 7 at a fixed place, away from the screen's edges. Clear comes last, so
  // that what opening the window sent is not counted by ShakePushes.
  TFormCSkinIMPChat* Shown() {
    TFormCSkinIMPChat* w = Open(7);
    EXPECT_NE(w, nullptr);
    if (w) {
      w->SetBounds(300, 100, w->Width(), w->Height());
      Drain();
    }
    Clear();
    return w;
  }
  void Shake(TFormCSkinIMPChat* w) { Click(w, w->ImageButtonShockScreen->ClientToForm({10, 10})); }
  // Goes forward in single steps of TimerShock's 25 ms interval, so that one step is one ShakeTick
  // and the window can be looked at between moves.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Advance(25);
  }
  // Counts the sent chats whose text is exactly the shake markup. Other chat messages in the
  // record do not count.
  int ShakePushes() {
    int n = 0;
    for (const SentSlot& s : SentOf(SNSMSG_SEND_CHAT)) {
      TZvChatMsgChunk c;
      std::memcpy(&c, s.Payload(), sizeof c);
      if (zv::GetText(c.szText) == "<a><shock>1</shock>") ++n;
    }
    return n;
  }
};

TEST_F(ChatShake, ASecondPressWithinFiveSecondsShowsTheSplashAndSendsNothing) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  zv::PutText(hallForm->m_szMyChatName, "alice");
  Shake(w);
  EXPECT_EQ(ShakePushes(), 1);
  const std::string shown = Text(*w->m_pMessageView);
  EXPECT_NE(shown.find("alice "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r   您发送了一个窗口抖动。\r"), std::string::npos) << shown;
  Ticks(30);
  Clear();
  // Where the window stands once the first run is over: 25 ticks end it at 625 ms, and Ticks(30)
  // goes to 750 ms.
  const plat::Point rest{w->Left(), w->Top()};
  struct Case {
    const char* name;
    int64_t after;  // ms since the first press
    int pushes;
    bool splash;
  } cases[] = {{"at 1 s", 1000, 0, true}, {"at 4.9 s", 4900, 0, true}, {"at 5 s", 5000, 1, false}};
  // The 750 ms already spent by Ticks(30). The cases then advance by 250, 3900 and 100 ms to reach
  // 1000, 4900 and 5000 ms after the first press.
  int64_t now = 750;
  for (const Case& c : cases) {
    Advance(c.after - now);
    now = c.after;
    g_waits.clear();
    Clear();
    Shake(w);
    EXPECT_EQ(ShakePushes(), c.pushes) << c.name;
    EXPECT_EQ(g_waits, c.splash ? std::vector<uint32_t>{800} : std::vector<uint32_t>{}) << c.name;
    // The first run has long stopped, so an enabled timer here can only come from this press.
    EXPECT_EQ(w->TimerShock.Enabled(), !c.splash) << c.name;
    if (c.splash) {
      EXPECT_EQ(plat::Point(w->Left(), w->Top()), rest) << c.name;
    }
  }
}

TEST_F(ChatShake, AFullShakeReturnsWindowAndShadowToTheirPlaces) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  auto* shadow = dynamic_cast<TFormCSkinIMPChatShadow*>(w->Shadow());
  ASSERT_NE(shadow, nullptr);
  const int left = w->Left(), top = w->Top();
  Shake(w);
  // Four frames of the run beside each other: the start and three loops.
  const plat::Rect around{left - 20, top - 20, left + w->Width() + 36, top + 140};
  plat::Bitmap strip(around.Width() * 4, around.Height());
  int frame = 0, dx = 0, dy = 0;
  for (int step = 1; step <= 25; ++step) {
    // The shots are taken before the tick of their step. The offsets seen are (0, 0), then (8, 16)
    // after two moves, (0, 24) after three and (5, 10) after eight.
    if (step == 1 || step == 3 || step == 4 || step == 9) {
      const plat::Bitmap shot = display->Screenshot();
      for (int y = 0; y < around.Height(); ++y)
        for (int x = 0; x < around.Width(); ++x)
          strip.SetPixel(frame * around.Width() + x, y, shot.Pixel(around.left + x, around.top + y));
      ++frame;
    }
    Ticks(1);
    // The 25th tick stops the timer and moves nothing, so the expected offset stays as step 24
    // left it.
    if (step < 25) {
      dx += kShakeX[step];
      dy += kShakeY[step];
    }
    EXPECT_EQ(w->Left(), left + dx) << step;
    EXPECT_EQ(w->Top(), top + dy) << step;
    EXPECT_EQ(shadow->Left(), w->Left() + 16) << step;
    EXPECT_EQ(shadow->Top(), w->Top()) << step;
  }
  EXPECT_FALSE(w->TimerShock.Enabled());
  EXPECT_EQ(w->Left(), left);
  EXPECT_EQ(w->Top(), top);
  ASSERT_TRUE(plat::WritePng(strip, zvtest::PicturePath("chat-shake.png")));
}

TEST_F(ChatShake, ARestartMidShakeEndsDisplacedByThePartAlreadyRun) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  const int left = w->Left(), top = w->Top();
  w->StartShake();
  Ticks(2);  // (8, 8) then (0, 8)
  // The restart sets the step back to 0 but leaves the window where the first two moves put it.
  w->StartShake();
  Ticks(30);
  // The second run sums to 0, so what remains is the first two moves: 8 + 0 across and 8 + 8 down.
  EXPECT_EQ(w->Left(), left + 8);
  EXPECT_EQ(w->Top(), top + 16);
}

TEST_F(ChatShake, AReceivedShakeUnderTheLockStillShakes) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  Shake(w);
  Ticks(30);
  // 750 of the 5000 ms have passed, so the button is still locked when the message comes in.
  ASSERT_TRUE(w->TimerShockUnlock.Enabled());
  const int left = w->Left(), top = w->Top();
  TZvChatMsgChunk c;
  std::memset(&c, 0, sizeof c);
  zv::PutText(c.szText, "<a><shock>1</shock>");
  c.tmSend = 1765872000;
  Host(HostSlot(SNSMSG_CHAT_MSG, 1, 7).Payload(c));
  EXPECT_TRUE(w->TimerShock.Enabled());
  Ticks(1);
  EXPECT_EQ(w->Left(), left + 8);
  EXPECT_EQ(w->Top(), top + 8);
  EXPECT_NE(Text(*w->m_pMessageView).find("   给您发送了一个窗口抖动。"), std::string::npos);
  EXPECT_EQ(ShakePushes(), 1);  // only the own press
}

// A received shake's notice row must read on the message list: the
// darkest ink of its line at least 4.5:1 against the list's background,
// the contrast asked of body text. Lines are told apart by rows without ink.
TEST_F(ChatShake, TheNoticeRowReadsOnTheList) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  TZvChatMsgChunk c;
  std::memset(&c, 0, sizeof c);
  zv::PutText(c.szText, "<a><shock>1</shock>");
  c.tmSend = 1765872000;
  Host(HostSlot(SNSMSG_CHAT_MSG, 1, 7).Payload(c));
  Ticks(30);
  Drain();
  ASSERT_NE(Text(*w->m_pMessageView).find("   给您发送了一个窗口抖动。"), std::string::npos);
  const plat::Bitmap shot = display->Screenshot();
  const plat::Rect r = plat::GetWindowRect(w->m_pMessageView->m_hWnd);
  // Taken three pixels inside the bottom right corner, where the short text of two lines does not
  // reach.
  const uint32_t background = shot.Pixel(r.right - 3, r.bottom - 3);
  // Relative luminance of a pixel whose lowest byte is blue: 0 for black, 1 for white.
  auto luminance = [](uint32_t px) {
    double sum = 0;
    const double weight[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int k = 0; k < 3; ++k) {
      const double v = ((px >> (8 * k)) & 0xFF) / 255.0;
      sum += weight[k] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  // A pixel is ink when one channel differs from the background by more than 30, so faint
  // smoothing at the edges of letters is left out.
  auto ink = [&](uint32_t px) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(int((px >> (8 * k)) & 0xFF) - int((background >> (8 * k)) & 0xFF)) > 30) return true;
    return false;
  };
  // The bands of rows with ink: the header line, then the notice.
  std::vector<std::pair<int, int>> bands;
  for (int y = r.top; y < r.bottom; ++y) {
    bool any = false;
    for (int x = r.left; x < r.right - 20 && !any; ++x) any = ink(shot.Pixel(x, y));
    if (!any) continue;
    // A row directly below the last band extends it; a row after a gap starts a new one. Ink on
    // rows 10 to 20 and 25 to 35 gives two bands.
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  ASSERT_GE(bands.size(), 2u);
  // Starts at the luminance of white, the highest there is, so that the first darker pixel
  // replaces it.
  double darkest = 1;
  for (int y = bands.back().first; y <= bands.back().second; ++y)
    for (int x = r.left; x < r.right - 20; ++x) darkest = std::min(darkest, luminance(shot.Pixel(x, y)));
  // On white, a darkest luminance of 0.18 gives 1.05 / 0.23, about 4.57, and passes; 0.20 gives
  // 4.2 and fails.
  EXPECT_GE((luminance(background) + 0.05) / (darkest + 0.05), 4.5);
}

}  // namespace
}  // namespace hall
