// The window model's state, shared inside libzvgui by its two halves: the
// windows with their geometry and painting (windows.cpp), and the input
// routed to them with capture, activation, focus and the loops that take
// input (input.cpp). Not for use outside this folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/windows.h"

namespace plat::winmodel {

struct GuiWindow {
  WndHandle handle = 0;
  std::thread::id thread;
  WindowProc proc;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WndHandle parent = 0;
  int id = 0;
  intptr_t userData = 0;
  bool erase = false;
  uint32_t background = 0xFFFFFF;
  gui::Cursor cursor = gui::Cursor::Arrow;
  Rect rect;  // screen for a top-level window, the parent's client area for a child
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  Rect restore;
  Size minSize;
  std::vector<Rect> region;
  uint8_t alpha = 255;
  bool ulw = false;  // pixels from UpdateLayeredWindow
  Bitmap surface{0, 0};
  Rect invalid;
  bool invalidErase = false;
  bool modalDisabled = false;
  std::vector<WndHandle> children;  // the top one last
  bool destroying = false;
  std::string title;  // GBK
  WndHandle lastFocus = 0;  // a top-level window's focus when it was last deactivated
};

using WindowPtr = std::shared_ptr<GuiWindow>;

struct Model {
  std::recursive_mutex mutex;
  std::map<std::string, WindowClass> classes;
  std::map<WndHandle, WindowPtr> windows;
  std::vector<WndHandle> order;  // top-level windows, the top one first
  WndHandle active = 0, focus = 0, capture = 0, hover = 0;
  Point pointer;
  std::vector<GuiCall> calls;
  std::unique_ptr<gui::Display> display;
  WndHandle inputSink = 0;  // the message-only window the back-end's input goes through
  std::thread::id displayThread;  // the thread that opened the display
  PictureWriter pictureWriter;
  int pictures = 0;
  Bitmap defaultIcon{0, 0};  // every top-level window's icon from its creation on
};

// The model's, which the input side calls.
Model& M();
WindowPtr Find(WndHandle h);
inline bool Top(const GuiWindow& w) { return (w.style & WS_CHILD) == 0; }
WindowPtr TopOf(WindowPtr w);
Point ScreenOrigin(const GuiWindow& w);
inline bool PassThrough(const GuiWindow& w) { return Top(w) && (w.exStyle & WS_EX_TRANSPARENT) != 0; }
void Restack();
void Raise(GuiWindow& w);
intptr_t Call(WindowPtr w, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PresentAll(GuiWindow& w);
// tellDisplay false: the back-end reported the place, it is there already.
void Place(GuiWindow& w, Rect r, uintptr_t sizeKind, bool tellDisplay = true);

// The input side's, which the model calls.
void ChangeFocus(WndHandle to);
bool Within(WndHandle inner, WndHandle outer);
void Activate(WndHandle to, uintptr_t how);
// The procedure of the message-only window the back-end's input is posted to.
void OnRawInput(const WindowMessage& m);
// What the back-end reports through.
gui::DisplaySink& InputSink();
// A destroyed window leaves the capture, focus, hover and activation.
void ForgetInput(WndHandle h);
// The move or size loop of a hit code.
void MoveSizeLoop(WndHandle window, uintptr_t hit);

}  // namespace plat::winmodel
