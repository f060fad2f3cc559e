// The two shortcut bubbles and the video document frame.
#pragma once

#include <string>

#include "common/records.h"
#include "platform/ui/control.h"
#include "players/shared/bubbleform.h"
#include "players/shared/bubblekit.h"
#include "players/shared/miniportal.h"

// The kinds the exports take (ShortcutDocKind).
constexpr int kShortcutVideo = 1, kShortcutGame = 2;
// What the bubbles keep of a record: its first bytes.
constexpr size_t kShortcutCopy = 3716;

// Game bubble, 325 x 135: shown only by BubbleLocate; no capture.
class TFormShortcutDocBubble4Game : public TBubbleForm {
 public:
  TFormShortcutDocBubble4Game();
  void Fill(const ShortcutDocRecord& record);

  ui::PaintBox* PaintBoxHeadPhoto;
  ui::Image* ImageProvider;
  ui::Label *LabelName, *LabelRemark, *LabelType, *LabelIntro, *LabelUrlPrompt, *LabelUrl;
  ui::Image* ImageButtonPlay;
  plat::Bitmap Thumbnail{0, 0};  // kept and repainted at (7, 7) of the head photo

 private:
  void PlayButton(SkinButtonPainter paint);
};

// Video document frame, 276 x 186.
class TFrameShortcutVideoDoc : public ui::Frame {
 public:
  explicit TFrameShortcutVideoDoc(ui::Control* parent);
  void Fill(const ShortcutDocRecord& record);
  // A press on the address: the copy's address trimmed, nothing when empty.
  void LabelUrlClick();

  ui::PaintBox* PaintBoxBkgd;
  ui::Image *ImageThumb, *ImageThumb54x70;
  ui::Label *LabelName, *LabelCastofCharacters, *LabelRegion, *LabelType, *LabelReleaseYear, *LabelFromWebSite;
  ui::Label *LabelScorePrompt, *LabelScoreLeft, *LabelScoreRight, *LabelIntro, *LabelUrl;
  ShortcutDocRecord m_record{};

 private:
  // Caption cut with dots for the label's width in the background's font
  // (bold or plain); the full text as hint, shown when the caption differs.
  void CutLabel(ui::Label* label, const std::string& shown, const std::string& full, bool bold);
};

// Video bubble, designed 280 x 317, shown as 276 x 186: the frame below it
// lies outside the visible part and gets no group node.
class TFormShortcutSimpleBubble4Video : public TBubbleForm {
 public:
  TFormShortcutSimpleBubble4Video();
  void Fill(uint32_t hostWnd, const ShortcutDocRecord& record, const plat::Rect& anchor);

  TFrameShortcutVideoDoc* FrameShortcutVideoDoc;
  TFrameMiniPortal* FrameMiniPortalDouban;
  ShortcutDocRecord m_record{};

 protected:
  bool PassPress(ui::MouseButton button, int x, int y) override;
  void PassMove(int x, int y) override;
  void PassRelease(ui::MouseButton button, int x, int y) override;

 private:
  TFrameMiniPortal* PortalAt(int x, int y);
};

// The bubbles Initial made; null before and after.
TFormShortcutDocBubble4Game* ShortcutGameBubble();
TFormShortcutSimpleBubble4Video* ShortcutVideoBubble();
