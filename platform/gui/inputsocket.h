// The headless desktop's input socket: another process of the same user
// gives this process's headless desktop pointer, key and character input
// as a person would (the headless counterpart of xdotool). One datagram
// socket a process, d<pid>.sock in the kernel-object namespace, bound when
// the process opens its headless desktop; a datagram whose kernel
// credentials name another user is dropped. What arrives goes the way of
// HeadlessDisplay's injected input, to the GUI thread's loop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/paint/guiapi.h"

namespace plat::gui {

// One event as it travels: one datagram each.
struct DeskEvent {
  enum Kind : uint32_t { kPointer = 1, kKey = 2, kChar = 3 };
  uint32_t kind;
  uint32_t value;  // the PointerAction; the virtual key, kKeyUp set when released; the character
  int32_t x, y;    // screen point of a pointer event
};
constexpr uint32_t kKeyUp = 0x80000000u;

// The input socket of a process; empty without a namespace.
ZVGUI_API std::string DeskSocketPath(pid_t pid);
// Binds this process's socket and starts its receiver, once; false when
// there is no namespace or the socket cannot be bound.
ZVGUI_API bool OpenDeskSocket();

// The events of a left click at a screen point: move there, press, release.
ZVGUI_API std::vector<DeskEvent> DeskClickEvents(Point screen);
// UTF-8 text as GBK characters; false with why for text that is not valid
// UTF-8, has no GBK form, or holds control characters (those go as keys).
ZVGUI_API bool DeskTypeEvents(const std::string& utf8, std::vector<DeskEvent>& out, std::string* why);
// A key by its X name (Return, Tab, Escape, BackSpace, Left, Right, Up,
// Down), "ctrl+" before it holding Control: pressed and released.
ZVGUI_API bool DeskKeyEvents(const std::string& name, std::vector<DeskEvent>& out, std::string* why);
// Sends the events in order to the socket; false with why.
ZVGUI_API bool SendDeskEvents(const std::string& socketPath, const std::vector<DeskEvent>& events, std::string* why);

}  // namespace plat::gui
