// Gives the X screen's root a pixmap of one colour, named by _XROOTPMAP_ID
// as compositing managers expect (they ignore a plain root background).
// With --compositor MS it sets nothing and waits, at most MS milliseconds,
// until a compositing manager owns the screen's _NET_WM_CM_S selection:
// the manager has taken the screen over (status 0), else status 1.
// Usage: zvrootsetter RRGGBB (hexadecimal) | --compositor MS; DISPLAY names
// the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

int AwaitCompositor(Display* dpy, long ms) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
  Atom selection = XInternAtom(dpy, name.c_str(), False);
  for (long waited = 0;; waited += 20) {
    if (XGetSelectionOwner(dpy, selection) != None) return 0;
    if (waited >= ms) break;
    timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  std::fprintf(stderr, "zvrootsetter: no compositing manager took the screen within %ld ms\n", ms);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool await = argc == 3 && std::strcmp(argv[1], "--compositor") == 0;
  if (argc != 2 && !await) {
    std::fprintf(stderr, "usage: zvrootsetter RRGGBB | --compositor MS\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "zvrootsetter: cannot open the display\n");
    return 1;
  }
  if (await) {
    int status = AwaitCompositor(dpy, std::strtol(argv[2], nullptr, 10));
    XCloseDisplay(dpy);
    return status;
  }
  unsigned long pixel = std::strtoul(argv[1], nullptr, 16);
  int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  unsigned w = static_cast<unsigned>(DisplayWidth(dpy, screen)), h = static_cast<unsigned>(DisplayHeight(dpy, screen));
  Pixmap pm = XCreatePixmap(dpy, root, w, h, static_cast<unsigned>(DefaultDepth(dpy, screen)));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XSetForeground(dpy, gc, pixel);
  XFillRectangle(dpy, pm, gc, 0, 0, w, h);
  XFreeGC(dpy, gc);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    Atom a = XInternAtom(dpy, name, False);
    XChangeProperty(dpy, root, a, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pm), 1);
  }
  XSetWindowBackgroundPixmap(dpy, root, pm);
  XClearWindow(dpy, root);
  // The pixmap outlives this client.
  XSetCloseDownMode(dpy, RetainPermanent);
  XCloseDisplay(dpy);
  return 0;
}
