// Gives the X screen's root a pixmap of one colour, named by _XROOTPMAP_ID
// as compositing managers expect (they ignore a plain root background).
// Usage: zvrootsetter RRGGBB (hexadecimal); DISPLAY names the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zvrootsetter RRGGBB\n");
    return 2;
  }
  unsigned long pixel = std::strtoul(argv[1], nullptr, 16);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "zvrootsetter: cannot open the display\n");
    return 1;
  }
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
