// What a chat window does with the user's keys, wheel and clicks beyond its
// buttons: the keys of the input view (seen before dispatch), the views'
// notifications (message filter, links, content heights), the emoticon
// picker and the chosen emoticon, the window shake and its lock, the font
// bar shared by every window, and the skinned scroll bars of the three
// views.
#pragma once

#include <cstdint>
#include <string>

#include "common/imagelib/imagelib.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"

namespace hall {

class TFormCSkinIMPChat;
class TVekorRichEditor20;
class TFormQeloToolDropdownList;

// The font lists' identifiers.
constexpr intptr_t kFontNameListId = 701, kFontSizeListId = 702;
// One press and release on a bar's arrow moves its view this far.
constexpr int kViewScrollStep = 45;
// Window moves of one shake, by step 1..24 (index 0 unused).
extern const int8_t kShakeX[25], kShakeY[25];

// One skinned bar and the view it drives.
struct ChatViewScroll {
  TVScrollState state;
  int32_t contentHeight = 0;
  ui::PaintBox* bar = nullptr;
};

class ChatInteraction {
 public:
  explicit ChatInteraction(TFormCSkinIMPChat& window);
  ChatInteraction(const ChatInteraction&) = delete;
  ChatInteraction& operator=(const ChatInteraction&) = delete;

  // --- Keys and notifications (chatinput.cpp).
  void HookMessage(plat::WindowMessage& m);
  void ViewNotify(int id, ui::Message& m);
  void PasteWithin(TVekorRichEditor20& v, const std::string& text);
  void FaceButton();
  void FaceSelected();
  // The picker's choice by its file name.
  void InsertChosenFace(const std::string& name);

  // --- Shake (chatshake.cpp).
  void ShakeButton();
  void ShakeTick();

  // --- Font bar (chatfontbar.cpp).
  void FontBoxOpened(ui::Image* box);
  void DropdownSelected(TFormQeloToolDropdownList* list);
  void FontNameChanged();
  void FontSizeChanged();
  void FontStyleButton(ui::Image* button);

  // --- Scroll bars (chatscroll.cpp); views by control id (1..3).
  ChatViewScroll& Scroll(int id) { return m_scroll[id - 1]; }
  TVekorRichEditor20* View(int id) const;
  int VisibleHeight(int id) const;
  void ResizeView(int id);
  void ContentHeightRequested(int id, int height);
  void HistoryLaidOut();
  // A press and release at (5, 5), up, or at (5, H - 5), down.
  void StepBar(int id, bool down);
  void BarDown(int id, ui::MouseButton b, int y);
  void BarMove(int id, int y);
  void BarUp(int id, ui::MouseButton b);
  void PaintBar(int id);
  int ScrollY(int id) const;
  void SetScrollY(int id, int y);

 private:
  void AttachScrollBars();
  void AttachFontBar();
  void InputKey(uint32_t key);

  TFormCSkinIMPChat& m_w;
  ui::ApplicationEvents m_events;
  ChatViewScroll m_scroll[3];
};

// The splash centred on the window for 800 ms (the window waits), and the
// local time in Unix seconds the rows carry (chatsend.cpp).
void ShowSplashOver(TFormCSkinIMPChat& window, const char* text);
int32_t ChatTimeNow();

// The text reaches the hall's opener (which passes web addresses only).
void OpenViewLink(TFormCSkinIMPChat& window, TVekorRichEditor20& view, int first, int last);

}  // namespace hall
