// A fresh headless desktop per test, a class whose procedure records every
// message and paints each window in its own colour, and shorthands.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/windows.h"

namespace plat {
// GoogleTest finds PrintTo by the argument's namespace, so these must stay in plat; elsewhere a
// failed comparison would print raw bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace plat

namespace guitest {

struct Seen {
  plat::WndHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Windows from Make share one procedure body: it logs the message, paints on WM_PAINT, then tries
// handlers, then falls back to DefWindowProc. Tests inject input through display, call Drain, and
// look at log, paints or a screenshot.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = std::make_unique<plat::gui::HeadlessDisplay>();
    display = d.get();
    plat::gui::InstallDisplay(std::move(d));
    plat::ClearRecordedGuiCalls();
    // The registration outlasts a single test, so later tests in the process find the class
    // already there.
    if (!plat::IsWindowClassRegistered("TestForm")) {
      plat::WindowClass cls;
      cls.name = "TestForm";
      plat::RegisterWindowClass(cls);
    }
  }
  void TearDown() override {
    // The procedures hold this fixture's address, so the windows go, and leftover messages are
    // dispatched, while log and handlers still exist.
    for (plat::WndHandle h : made) plat::DestroyWindow(h);
    plat::ProcessMessages();
  }

  // A window painting itself in colour (0x00BBGGRR) on WM_PAINT.
  plat::WndHandle Make(plat::Rect r, uint32_t color, uint32_t exStyle = 0, uint32_t style = 0,
                       plat::WndHandle parent = 0, int id = 0) {
    plat::WndHandle h = 0;
    plat::WindowProc proc = [this, color](plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      log.push_back({w, m, wp, lp});
      if (m == plat::WM_PAINT) {
        plat::PaintStruct ps;
        if (plat::BeginPaint(w, ps)) {
          plat::Bitmap* s = ps.surface;
          paints.push_back({w, ps.rcPaint});
          // rcPaint is in window coordinates, the surface may be larger; with origin (10, 20), the
          // rectangle (0, 0)-(5, 5) fills (10, 20)-(15, 25) of the surface.
          plat::Rect r = ps.rcPaint.Offset(ps.origin.x, ps.origin.y);
          for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) s->Row(y)[x] = plat::WordOf(color);
        }
        plat::EndPaint(w, ps);
        return 0;
      }
      // A handler's result replaces the default handling. One set for WM_PAINT is not reached, as
      // that message has returned above.
      if (auto it = handlers.find(m); it != handlers.end()) return it->second(w, m, wp, lp);
      return plat::DefWindowProc(w, m, wp, lp);
    };
    h = plat::CreateWindowEx(exStyle, "TestForm", style, r, parent, id, proc);
    // Children are left out because they go with their parent.
    if (!(style & plat::WS_CHILD)) made.push_back(h);
    return h;
  }

  // Dispatches until the queue stays empty (paints included).
  void Drain() {
    // The limit of 50 rounds ends the loop even if a window keeps invalidating itself while it
    // paints.
    for (int i = 0; i < 50 && plat::ProcessMessages() > 0; ++i) {
    }
  }
  void Click(plat::Point p) {
    display->InjectMouse(plat::gui::PointerAction::LeftDown, p);
    display->InjectMouse(plat::gui::PointerAction::LeftUp, p);
    Drain();
  }
  std::vector<Seen> Of(uint32_t message) const {
    std::vector<Seen> out;
    for (const Seen& s : log)
      if (s.message == message) out.push_back(s);
    return out;
  }
  // Drops the top byte; compare with WordOf(color) & 0xFFFFFF, not with the colour given to Make.
  uint32_t At(const plat::Bitmap& shot, int x, int y) const { return shot.Row(y)[x] & 0xFFFFFF; }

  plat::gui::HeadlessDisplay* display = nullptr;
  std::vector<plat::WndHandle> made;
  std::vector<Seen> log;
  struct Paint {
    plat::WndHandle window;
    plat::Rect rect;
  };
  std::vector<Paint> paints;
  std::map<uint32_t, plat::WindowProc> handlers;
};

}  // namespace guitest
