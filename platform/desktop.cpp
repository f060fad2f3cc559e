/*
 * Keeps the screen size and work area under one mutex and fits pop-ups into that area. Placement
 * works on a single copy of the area, so both axes use the same metrics even when another thread
 * sets new ones meanwhile.
 */
#include "platform/desktop.h"

#include <algorithm>
#include <mutex>

namespace plat {

namespace {

std::mutex g_mutex;
Size g_screen{1280, 800};
Rect g_workArea{0, 0, 1280, 770};

}  // namespace

Rect GetWorkArea() {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_workArea;
}

Size GetScreenSize() {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_screen;
}

void SetDesktopMetrics(Size screen, Rect workArea) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_screen = screen;
  g_workArea = Intersect(workArea, Rect{0, 0, screen.width, screen.height});
}

Point PlacePopup(Size size, Point preferred, Point flipped) {
  const Rect work = GetWorkArea();
  auto place = [](int want, int flip, int length, int low, int high) {
    // In a range of 0 to 770, a length of 200 wanted at 700 would end at 900, so the flipped place
    // is taken.
    if (want < low || want + length > high) want = flip;
    // The lower bound is applied last, so a pop-up longer than the area starts at low and runs
    // over the far edge.
    return std::max(low, std::min(want, high - length));
  };
  return {place(preferred.x, flipped.x, size.width, work.left, work.right),
          place(preferred.y, flipped.y, size.height, work.top, work.bottom)};
}

}  // namespace plat
