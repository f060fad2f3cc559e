#include "platform/desktop.h"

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

}  // namespace plat
