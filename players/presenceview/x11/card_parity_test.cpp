// The presence card with its shadow through the X11 module under Xvfb with
// a compositing manager: the screen equals the headless one pixel for
// pixel; and real pointer moves (xdotool) from the anchor into the card
// and away switch the host's timer as the hover protocol says.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corehub/wiring/lifecycle.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/kernel/userdgram.h"
#include "platform/paint/paint_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "players/presenceview/card_fixture.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/shadows.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

// Time that moves only when the test says, while sleeps (the fades') take
// their real time.
class HeldClock : public plat::Clock {
 public:
  uint32_t TickCount() override { return m_tick; }
  int64_t NowMs() override { return m_start + m_tick; }
  void SleepMs(uint32_t ms) override { m_real.SleepMs(ms); }
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms) override {
    m_real.WaitFor(lock, cv, ms);
  }
  void Advance(uint32_t ms) { m_tick += ms; }

 private:
  plat::Clock& m_real = plat::CurrentClock();
  int64_t m_start = m_real.NowMs();
  std::atomic<uint32_t> m_tick{m_real.TickCount()};
};

class CardOnX : public x11test::X11Parity {
 protected:
  void SetUp() override {
    X11Parity::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    (void)painttest::kPinnedFonts;
    install = std::make_unique<zvtest::TempInstall>();
    install->CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    started = true;
    const std::string skin = install->install() + "GlobalSkin/";
    ASSERT_TRUE(plat::CreateFolders(skin));
    ASSERT_TRUE(skintest::WritePieces(skin, skintest::BuiltShadowPieces()));
    cardtest::SetPictureUser();
  }
  void TearDown() override {
    if (started) VekorCool();
    install.reset();
    X11Parity::TearDown();
  }

  // Starts the skin library and the card on the display installed now,
  // fills the user's card with the anchor and shows it at (x, y).
  plat::Rect Show(int x, int y, const plat::Rect& anchor) {
    ISkinEngine_InitialMain((install->install() + "no-skin.jpg").c_str());
    EXPECT_TRUE(ISkinEngine_InitialMiniPortalShadow());
    EXPECT_TRUE(ISkinEngine_InitialMenuShadow());
    app = std::make_unique<ui::Application>();
    EXPECT_TRUE(IPrsnPlayer_Initial());
    hostTimer.SetEnabled(false);
    const int32_t a[4] = {anchor.left, anchor.top, anchor.right, anchor.bottom};
    EXPECT_EQ(IPrsnPlayer_MiniPortalBubbleInitial(-1, 0, a), 1);
    IPrsnPlayer_MiniPortalBubbleShow(x, y, &hostTimer);
    for (int i = 0; i < 5; ++i) ProcessMessages();
    gui::CurrentDisplay().Flush();
    return plat::GetWindowRect(PresenceCard()->Handle());
  }
  void Hide() {
    IPrsnPlayer_Uninitial();
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMiniPortalShadow();
    ISkinEngine_UninitialMain();
    app.reset();
    ProcessMessages();
  }
  // The pointer to a screen point, and the messages it brings handled
  // until what the move should cause holds (the X server's events come when
  // the machine lets them: no fixed pause is long enough on a busy one).
  void PointerTo(int x, int y, const std::function<bool()>& arrived) {
    ASSERT_EQ(RunProgram(Which("xdotool"), {"mousemove", std::to_string(x), std::to_string(y)}), 0);
    const int64_t deadline = plat::SteadyMs() + 10000;
    do {
      gui::CurrentDisplay().Flush();
      ProcessMessages();
      if (arrived()) return;
      Pause(10);
    } while (plat::SteadyMs() < deadline);
  }

  std::unique_ptr<zvtest::TempInstall> install;
  bool started = false;
  std::unique_ptr<ui::Application> app;
  ui::Timer hostTimer;
};

}  // namespace

TEST_F(CardOnX, TheCardWithItsShadowLooksAlike) {
  const int x = 500, y = 200;
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const plat::Rect headless = Show(x, y, {0, 0, 0, 0});
  ASSERT_EQ(headless, plat::Rect(x, y, x + 276, y + 223));
  const std::string mine = zvtest::PicturePath("presenceview-x11-card-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  Hide();

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  EXPECT_EQ(Show(x, y, {0, 0, 0, 0}), headless);
  const std::string shot = zvtest::PicturePath("presenceview-x11-card-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("presenceview-x11-card-diff.png")));
  Hide();
}

TEST_F(CardOnX, RealMovesFromTheAnchorIntoTheCardAndAwaySwitchTheHostTimer) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  // The card's timers on a clock of the test's, so that a slow paint does
  // not count as a pointer that never came.
  HeldClock clock;
  plat::SetClock(&clock);
  // The host's list window, whose entry at the anchor the card belongs to:
  // the pointer over it is the process's, as it is over the card.
  const plat::Rect anchor{300, 220, 400, 240};
  Show(400, 200, anchor);
  auto* list = new ui::Form;
  list->SetBounds(100, 150, 300, 400);
  list->ShowNoActivate();
  TFormMiniPortalBubble* card = PresenceCard();
  PointerTo(350, 230, [&] { return card->HoldsCapture(); });  // on the anchor
  EXPECT_TRUE(card->HoldsCapture());
  PointerTo(500, 300, [&] { return card->bMouseEntered; });  // into the card
  EXPECT_TRUE(card->bMouseEntered);
  clock.Advance(400);  // past the not-active timer: the card keeps it
  ProcessMessages();
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
  // beside the anchor, below it: a leave
  PointerTo(390, 245, [&] { return hostTimer.Enabled() && !card->HoldsCapture(); });
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_FALSE(card->HoldsCapture());
  // back onto the card
  PointerTo(500, 300, [&] { return !hostTimer.Enabled() && card->HoldsCapture(); });
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
  delete list;
  Hide();
  plat::SetClock(nullptr);
}

// Moved off the card in steps onto the desktop, where none of the
// program's windows are and so none of its moves arrive, the pointer
// leaves the card: the host's timer runs, which takes the card down, and
// the capture is let go; back on the card, both are undone.
TEST_F(CardOnX, ThePointerMovedOffOntoTheDesktopLeavesTheCard) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  HeldClock clock;
  plat::SetClock(&clock);
  Show(400, 200, {300, 220, 400, 240});
  TFormMiniPortalBubble* card = PresenceCard();
  PointerTo(500, 300, [&] { return card->bMouseEntered; });
  ASSERT_TRUE(card->bMouseEntered) << "the pointer never came onto the card";
  clock.Advance(400);  // past the not-active timer: the card keeps the pointer
  ProcessMessages();
  ASSERT_FALSE(hostTimer.Enabled());
  struct Exit {
    const char* way;
    std::vector<plat::Point> steps;  // from the card outwards, the last on the desktop
  };
  const Exit exits[] = {
      {"to the right", {{600, 300}, {690, 300}, {800, 300}, {1100, 320}}},
      {"downwards", {{500, 400}, {500, 440}, {520, 600}, {560, 780}}},
      {"upwards, over the shadow's edge", {{450, 210}, {450, 190}, {460, 120}, {470, 20}}},
  };
  for (const Exit& e : exits) {
    SCOPED_TRACE(e.way);
    ASSERT_TRUE(PointerThrough(e.steps));
    LoopUntil([&] { return hostTimer.Enabled() && !card->HoldsCapture(); });
    EXPECT_TRUE(hostTimer.Enabled()) << "the card did not hear the pointer leave";
    EXPECT_FALSE(card->HoldsCapture());
    PointerTo(500, 300, [&] { return !hostTimer.Enabled() && card->HoldsCapture(); });
    ASSERT_FALSE(hostTimer.Enabled()) << "back on the card, the host's timer still runs";
    ASSERT_TRUE(card->HoldsCapture());
  }
  Hide();
  plat::SetClock(nullptr);
}
