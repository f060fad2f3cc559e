// What the four player libraries share: the bubble form (a borderless
// top-level tool window with its corners cut by a region made once, a
// skinned background with three frames, fixed-width labels, address
// labels), the hover protocol with the host's hide timer, placement with
// the bubble or the menu shadow, and the family of bubbles an export set
// drives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

// The host's hide timer handed to BubbleShow: a bubble only switches it.
using HostBubbleTimer = ui::Timer;

// Posted to the host window after a right click on the anchor through the
// video bubble.
constexpr uint32_t WM_BUBBLE_ANCHOR_RBUTTONUP = 2437;

class TBubbleForm : public ui::Form {
 public:
  enum class Hover {
    Simple,     // enter switches the host timer off, leave on
    Captured,   // the bubble takes the capture; a move outside it and the anchor is a leave
    NotActive,  // captured, and handed back to the host when nothing happens for 350 ms
  };
  // A hidden bubble of that client size; bkgdY is the background's place
  // in the skin (25, or the bubble's own).
  TBubbleForm(int width, int height, Hover hover, int bkgdY = 25);
  ~TBubbleForm() override;

  ui::PaintBox* PaintBoxBkgd;
  ui::Timer TimerNotActive;
  bool PaintsBackground = true;  // the video bubble's frames cover it

  // The state of one showing.
  plat::Rect m_rcAnchor{0, 0, 0, 0};  // screen coordinates
  HostBubbleTimer* m_pHostTimer = nullptr;
  bool m_bActive = false;
  int m_nRightX = -1, m_nRightY = -1;
  plat::WndHandle m_hHostWnd = 0;
  // The region made when the form was made.
  const std::vector<plat::Rect>& CreationRegion() const { return m_region; }

  // A label of fixed width showing a long text: the full text as hint, the
  // caption cut with dots to the label's width in the background's font
  // with the label's style, the hint shown only when cut.
  void SetFixedLabel(ui::Label* label, const std::string& text);
  // An address label: the address in its hint, underlined under the pointer.
  void MakeUrlLabel(ui::Label* label, const std::string& address);
  // Opens a web address in the browser: http and https only.
  static bool OpenAddress(const std::string& address);

  // What BubbleInitial does for the hover protocol: the anchor, and the
  // capture (and the not-active timer) for the captured forms.
  void BeginShowing(const plat::Rect& anchor);
  void TakeCapture();
  void DropCapture();
  bool HoldsCapture() const;

  // The handlers of the hover protocol (client coordinates).
  void HoverEnter();
  void HoverLeave();
  void HoverMove(int x, int y);
  void HoverPress(ui::MouseButton button, int x, int y);
  void HoverRelease(ui::MouseButton button, int x, int y);
  // In the client rectangle or on the anchor.
  bool InsideOrAnchor(int x, int y);

  // Placement with the bubble shadow: the bottom rule, the shadow 19 left,
  // 18 above, 42 wider and higher, the bubble on top of it.
  void ShowWithShadow(int x, int y);
  void LocateWithShadow(int x, int y);
  // The shadow alone (a family's Locate moves it for any kind).
  static void LocateShadowOnly(int x, int y);
  // Placement with the menu shadow as last drawn.
  void ShowWithMenuShadow();
  void LocateWithMenuShadow(int x, int y);
  bool UsesMenuShadow = false;

  // Repaints what the bubble shows (a visible bubble filled again).
  virtual void RepaintContent() { Invalidate(); }

  void WndProc(ui::Message& message) override;

 protected:
  // Where the captured handlers pass a point on: an address label, else
  // the embedded frames. True when something took it.
  virtual bool PassPress(ui::MouseButton, int, int) { return false; }
  virtual void PassMove(int, int) {}
  virtual void PassRelease(ui::MouseButton, int, int) {}
  // A leave of the bubble: what the captured handlers lit goes out first.
  virtual void PassLeave() {}

 private:
  void FormCreate();
  void PaintBackground();
  void FormHide();
  void NotActiveTimer();

  Hover m_hover;
  int m_bkgdY;
  bool m_captured = false;
  std::vector<plat::Rect> m_region;
};

// The bubbles of one player library, one a kind: Initial makes them all
// (no owner, tool-window style) and fails at the first that cannot be
// made, the ones made staying; the other exports find a bubble by kind and
// do nothing for a kind the library does not handle.
class BubbleFamily {
 public:
  using Maker = std::function<TBubbleForm*()>;
  void Add(int kind, Maker maker);
  bool Initial();
  void Uninitial();
  TBubbleForm* Find(int kind) const;
  // Left, top, width, height of the bubble; nothing written for an
  // unknown kind.
  void GetSize(int kind, int32_t* left, int32_t* top, int32_t* width, int32_t* height) const;
  void HideAll();
  ~BubbleFamily() { Uninitial(); }

 private:
  std::vector<std::pair<int, Maker>> m_makers;
  std::map<int, TBubbleForm*> m_forms;
};
