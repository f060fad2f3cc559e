// The presence card: a pop-up beside a contact (or the user's own entry)
// with the nickname and number, the note, the two rank badges and the
// person's mini page with its tab bar, all read through the core's exports.
// It follows the players' hover protocol with the not-active timer and the
// bubble shadow; while it holds the capture it routes the mouse itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "players/shared/bubbleform.h"
#include "players/shared/miniportal.h"
#include "platform/ui/control.h"

class TFrameLayoutMiniPage;

class TFormMiniPortalBubble : public TBubbleForm {
 public:
  TFormMiniPortalBubble();
  ~TFormMiniPortalBubble() override;

  static constexpr int kTitleHeight = 23;
  static constexpr int kMainWidth = 276, kMainHeight = 200;
  static constexpr int kBriefHeight = 40;

  ui::PaintBox* PaintBoxTitle;
  ui::Label* LabelTitle;
  ui::Panel* PanelMain;
  ui::PaintBox* PaintBoxBriefInfo;
  ui::Label* LabelNotePrsn;
  ui::Image* ImageRankOnline;
  ui::Image* ImageRankShare;
  TFrameLayoutMiniPage* FrameLayoutMiniPage;
  TFrameMiniPortal* FrameMiniPortalRSS1;
  TFrameMiniPortal* FrameMiniPortalRSS2;

  // The card's names for the state the bubble form keeps.
  const std::vector<plat::Rect>& hClipRegion = CreationRegion();
  plat::Rect& AnchorRect = m_rcAnchor;
  bool& bMouseEntered = m_bActive;
  HostBubbleTimer*& pHostTimer = m_pHostTimer;
  bool bReady = false;
  int32_t LinkIndex = -1;

  // Fills the card for a contact (negative: the user), a mini page tab and
  // the anchor (screen left, top, right, bottom); 0 while not ready.
  int32_t Fill(int32_t contact, int32_t page, const int32_t* anchor);
  // Places it (bottom rule, shadow) and shows it, or repaints the mini page
  // when it shows already.
  void ShowCard(int32_t x, int32_t y, HostBubbleTimer* timer);

  void RepaintContent() override;
  void WndProc(ui::Message& message) override;

 protected:
  bool PassPress(ui::MouseButton button, int x, int y) override;
  void PassMove(int x, int y) override;
  void PassLeave() override;

 private:
  enum class Event { Move, Down, Up };
  // Where a point of the captured mouse goes; true when something took it.
  bool Route(Event e, ui::MouseButton button, int x, int y);
  // What the routed events reach; the one left gets its leave handler,
  // since under the capture the controls see no leave of their own.
  enum class Part { None, Title, TabBar, Page, Rss1, Rss2 };
  void Over(Part part);
  Part m_over = Part::None;
  void FillIdentity(int32_t contact);
  void FillNote(int32_t contact);
  void FormShow();

  // What the last fill measured and painted.
  std::string m_noteText;
  std::optional<std::string> m_noteCut;
  bool m_badgesPainted = false;
  int32_t m_online = 0, m_share = 0;
};
