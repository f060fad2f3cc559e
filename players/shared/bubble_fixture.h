// A test bubble holding three mini portal frames with test-built group
// nodes, over the started core and the skin library's shadows, on the
// headless desktop with the installed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corehub/wiring/lifecycle.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/ui/ui_fixture.h"
#include "players/shared/bubbleform.h"
#include "players/shared/miniportal.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/shadows.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace bubbletest {

// Passes the mouse events of the base form on to three stacked frames and logs presses and
// releases by name. The Bubbles fixture starts the core, the skin library and the shadows before
// making one, then drives it with injected pointer events while Poster notes what it sends to its
// host.
class TTestBubble : public TBubbleForm {
 public:
  // The frames sit at y = 30, 50 and 70, each 20 high, so the last ends at 90 of the form's 100.
  // Frame and node point at each other, and all frames share the one group list.
  TTestBubble() : TBubbleForm(296, 100, Hover::NotActive) {
    for (int i = 0; i < 3; ++i) {
      auto* f = new TFrameMiniPortal(this);
      f->SetBounds(10, 30 + 20 * i, 276, 20);
      f->m_pBubble = this;
      f->m_pGroupList = &groups;
      f->m_nFamily = 1;
      f->m_nGroup = 10 + i;
      frames.push_back(f);
      auto* n = new TMiniPortalGroupNode;
      n->index = i;
      n->top = f->Top();
      n->fullHeight = 120;
      n->name = "组" + std::to_string(i);
      n->m_pFrameMiniPortal = f;
      f->m_pGroupNode = n;
      groups.push_back(n);
    }
  }
  // The nodes belong to the bubble; the frames were made with it as parent and are not deleted
  // here.
  ~TTestBubble() override {
    for (auto* n : groups) delete n;
  }
  std::vector<TFrameMiniPortal*> frames;
  std::vector<TMiniPortalGroupNode*> groups;
  std::vector<std::string> passed;

 protected:
  // Gives null where no visible frame lies, as at y = 95.
  TFrameMiniPortal* At(int x, int y) {
    for (auto* f : frames)
      if (f->Visible() && f->BoundsRect().Contains(x, y)) return f;
    return nullptr;
  }
  // Logged even when the point hits no frame, so tests can tell a press that arrived from one that
  // did not.
  bool PassPress(ui::MouseButton b, int x, int y) override {
    passed.push_back("press");
    if (auto* f = At(x, y)) f->ForwardDown(b, x - f->Left(), y - f->Top());
    return true;
  }
  // Unlike a press, a move goes to all frames, so the one just left sees a point outside itself: y
  // = 55 is row 25 of the 20-row first frame.
  void PassMove(int x, int y) override {
    for (auto* f : frames) f->ForwardMove(x - f->Left(), y - f->Top());
  }
  void PassRelease(ui::MouseButton b, int x, int y) override {
    passed.push_back("release");
    if (auto* f = At(x, y)) f->ForwardUp(b, x - f->Left(), y - f->Top());
  }
};

// Logs just the anchor's right-click message, but sends every message on to the real queue so that
// the program behaves as usual.
class Poster : public plat::MessagePoster {
 public:
  bool Post(plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    if (m == WM_BUBBLE_ANCHOR_RBUTTONUP) posts.push_back({w, m, wp, lp});
    return plat::PostToQueue(w, m, wp, lp);
  }
  struct Post_ {
    plat::WndHandle w;
    uint32_t m;
    uintptr_t wp;
    intptr_t lp;
  };
  std::vector<Post_> posts;
};

class Bubbles : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    plat::SetClock(&clock);
    install = std::make_unique<zvtest::TempInstall>();
    install->CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    // Set only once the core runs, since TearDown also follows a SetUp that stopped at a failed
    // assertion.
    started = true;
    std::string skin = install->install() + "GlobalSkin/";
    ASSERT_TRUE(plat::CreateFolders(skin));
    ASSERT_TRUE(skintest::WritePieces(skin, skintest::BuiltShadowPieces()));
    // The built-in pictures of the skin library (no skin picture needed).
    ISkinEngine_InitialMain((install->install() + "no-skin.jpg").c_str());
    ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
    ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
    bubble = new TTestBubble;
    bubble->SetExStyle(bubble->ExStyle() | plat::WS_EX_TOOLWINDOW);
    plat::SetMessagePoster(&poster);
  }
  void TearDown() override {
    // The poster is a member of the fixture, so it is uninstalled before it goes, as the clock is
    // below.
    plat::SetMessagePoster(nullptr);
    delete bubble;
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMiniPortalShadow();
    ISkinEngine_UninitialMain();
    if (started) VekorCool();
    Toolkit::TearDown();
    plat::SetClock(nullptr);
    // Removed after the core and the skin library, which were started over this folder, have
    // stopped.
    install.reset();
  }
  plat::Rect ShadowRect() { return plat::GetWindowRect(FormMiniPortalBubbleShadow->Window()); }
  // Fills and shows the bubble as the host does: anchor, capture, timer.
  void Fill(int x, int y, const plat::Rect& anchor) {
    bubble->m_pHostTimer = &hostTimer;
    // Starts switched off, so a test that finds it running knows the bubble started it.
    hostTimer.SetEnabled(false);
    bubble->BeginShowing(anchor);
    bubble->ShowWithShadow(x, y);
    Drain();
  }
  // Takes screen coordinates and drains the queue, so the handlers have run on return.
  void Screen(plat::gui::PointerAction a, int sx, int sy) {
    display->InjectMouse(a, {sx, sy});
    Drain();
  }
  void At(plat::gui::PointerAction a, int x, int y) { Screen(a, bubble->Left() + x, bubble->Top() + y); }

  plat::ManualClock clock;
  std::unique_ptr<zvtest::TempInstall> install;
  bool started = false;
  TTestBubble* bubble = nullptr;
  ui::Timer hostTimer;
  Poster poster;
};

}  // namespace bubbletest
