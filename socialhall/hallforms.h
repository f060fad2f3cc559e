// The hall's small skinned forms: the message box that stands in for the
// system's, the splash notice, the hidden bitmap buffer, the translucent
// tool-bar picture and the owner-drawn drop-down menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

namespace hall {

// The three cuts of a w x h window's corners (two and one pixels).
std::vector<plat::Rect> CutCornersRegion(int w, int h);

// The box's icons, set by the hall (38 x 38 each).
struct MsgBoxIcons {
  const plat::Bitmap* info = nullptr;
  const plat::Bitmap* warning = nullptr;
  const plat::Bitmap* attention = nullptr;
  const plat::Bitmap* brandMark16 = nullptr;
};
void SetMsgBoxIcons(const MsgBoxIcons& icons);

class TFormExMessageBox : public ui::Form {
 public:
  TFormExMessageBox();
  void SetKind(uint32_t kind, const std::string& text);
  void SetCaptionText(const std::string& caption);
  // Modal; without input to come (a headless display) the box is painted,
  // told on standard error and ends with its closing button's answer.
  int ShowBox();

  uint32_t Kind() const { return m_kind; }
  const std::string& CancelCaption() const { return m_cancelCaption; }
  int BandDrawings() const { return m_nRubberBandCount; }

  ui::PaintBox *PaintBoxBorderTp, *PaintBoxBorderBt, *PaintBoxBorderLf, *PaintBoxBorderRt;
  ui::Panel *PanelBody, *PanelTitleTop, *PanelInfo, *PanelToolBarBottom, *PanelSysButton;
  ui::PaintBox *PaintBoxTitleTop, *PaintBoxBkgd, *PaintBoxToolBarBottom;
  ui::Label *LabelFormTitle, *LabelRemark1;
  ui::Image *ImageBrandmark, *ImageIcon, *ImageButtonOk, *ImageButtonCancel, *ImageButtonClose;
  ui::Panel* PanelCorner[4];
  ui::Image* ImageCorner[4];

 private:
  void FormCreate();
  void PaintButtons(bool okDown, bool cancelDown);
  void DragDown(ui::Control& c, int x, int y);
  void DragMove(ui::Control& c, int x, int y);
  void DragUp(ui::Control& c, int x, int y);
  void Band(const plat::Rect& r);
  void Draggable(ui::Control* c);

  uint32_t m_kind = 0;
  std::string m_cancelCaption = "关 闭";
  plat::Rect m_rcFormStart{}, m_rcRubberBand{};
  int m_nRubberBandCount = 0;
  int m_nDownX = 0, m_nDownY = 0;
  bool m_bDragging = false;
};

// kind 0 information, 1 warning (one closing button), 5 attention with Ok
// and Cancel. Falls back to the system box when the form cannot be made.
void ShowSkinnedMessageBox(uint32_t kind, const std::string& caption, const std::string& text);
// Seam: a box that cannot be made.
void FailMessageBoxCreation(bool fail);
// The last result of a skinned box (tests read it).
int LastMessageBoxResult();

class TFormToolMsgSplash : public ui::Form {
 public:
  TFormToolMsgSplash();
  ui::PaintBox *PaintBoxBkgd, *PaintBoxBorderTp, *PaintBoxBorderBt, *PaintBoxBorderLf, *PaintBoxBorderRt;
  ui::Label* LabelMsg;
  ui::Timer TimerSplashCount;
  int m_nTickCount = 0;
  int m_nTickLimit = 3;

 private:
  void Tick();
};

// Centred on (x, y), shown without activation; pending messages run once.
void ShowSplash(int x, int y, const std::string& text);
void HideSplash();

class TFormBitmapBuffer : public ui::Form {
 public:
  TFormBitmapBuffer();
  ~TFormBitmapBuffer() override;
  int32_t m_bReady = 0;
  plat::BitmapHandle m_bitmaps[10] = {};
};

class TFormSimulateBarDrag : public ui::Form {
 public:
  TFormSimulateBarDrag();
  ui::PaintBox* PaintBoxToolBarMiddle;
  ui::Image *ImageButtonFont, *ImageButtonFace, *ImageButtonKidding, *ImageButtonHotTalk, *ImageButtonShockScreen,
      *ImageButtonChatHistory;
  int32_t m_bFontBarOpen = 0;
  int32_t m_nSkinOffsetX = 0, m_nSkinOffsetY = 0;
  // The buttons' looks (resting, the font button pressed while its flag is set).
  void PaintButtons();
};

// Posted to a drop-down menu's owner on a pick; lParam the menu.
constexpr uint32_t WM_DROPDOWN_SELECTED = 0x0400 + 1268;

class TVekorMenuItem {
 public:
  TVekorMenuItem(const std::string& key, const std::string& caption);
  virtual ~TVekorMenuItem() = default;
  std::string m_strKey, m_strCaption, m_strCaptionCopy;
  uint8_t m_bReserved1 = 0, m_bCheckable = 0, m_bTicked = 0, m_bEnabled = 1, m_bReserved2 = 0, m_bVisible = 1;
  int32_t m_nReserved[2] = {0, 0};
  int32_t m_nImageIndex = -1;
  int32_t m_bCloseOnPick = 0;
  int32_t m_bHovered = 0;
  int32_t m_nLeft = 0, m_nTop = 0, m_nWidth = 42, m_nHeight = 21;
  bool Separator() const { return m_strCaption == "-"; }
};

class TFormQeloToolDropdownList : public ui::Form {
 public:
  TFormQeloToolDropdownList();
  ~TFormQeloToolDropdownList() override;

  void Setup(intptr_t ownerTag, bool keyColumn, int keyColumnWidth, int menuWidth, int32_t* selection,
             const plat::ImageList* images);
  int AddItem(const std::string& key, const std::string& caption, int imageIndex);
  void ClearItems();
  void Relayout();
  void CaptureMouse();
  // The hovered index of a point of the paint box (-1 for none).
  int HitTest(int x, int y);
  void WndProc(ui::Message& message) override;

  bool m_bReady = false;
  bool m_bKeyColumn = false;
  bool m_bIconIndent = false;
  plat::WndHandle m_hOwner = 0;
  intptr_t m_nOwnerTag = 0;
  std::vector<TVekorMenuItem*> m_Items;
  const plat::ImageList* m_pImages = nullptr;
  int32_t* m_pSelection = nullptr;
  int m_nHoverIndex = -1;
  int m_nDownX = -1, m_nDownY = -1;
  int m_nKeyColumnWidth = 16;
  int m_nRowHeight = 16;
  TVekorMenuItem* m_pPrevHover = nullptr;
  TVekorMenuItem* m_pHover = nullptr;

  ui::PaintBox* PaintBoxMenu;
  ui::Panel* PanelEditBox;
  ui::PaintBox* PaintBoxEditBox;
  ui::Edit* EditKeywords;
  ui::Image *Image1x22ComboBkgd, *Image1x22ComboBorder;

  // One item's picture as the paint box shows it.
  plat::Bitmap PaintItem(const TVekorMenuItem& item);

 private:
  void PaintMenu();
  void MenuMove(int x, int y);
  void MenuUp(ui::MouseButton b, int x, int y);
  void InvalidateItem(const TVekorMenuItem* item);
  // Where an item's caption starts and the width it has.
  void CaptionPlace(int& x, int& w) const;
};

// The hall's window, the default owner of a menu.
void SetHallWindow(plat::WndHandle hall);

}  // namespace hall
