// The share-message list of a chat window: a vertical list of the nodes of
// one of the window's lists (not owned), each item 70 pixels high or 140
// for a forwarded one, with a skinned scroll bar, hover and selection, the
// buttons of the hovered item and the requests their clicks make. The
// node's head words keep the list's state: 4 hover, 8 selected, 12 top,
// 16 height (as the core's share views keep top and height); a record
// handed to the host carries those words as the frame was given them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/imagelib/imagelib.h"
#include "common/sharemsg.h"
#include "platform/bitmap.h"
#include "platform/paint/canvas.h"
#include "platform/stringlist.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

namespace hall {

class TFormVozUduzerHall;

// One labelled or clickable area of the hovered item, in list-box
// coordinates (its top includes the item's top).
class TZvInnerControl : public plat::TObject {
 public:
  int32_t left = 0, top = 0;
  int32_t width = 1, height = 1;
  int32_t pressed = 0;
  int32_t icon = -1;
};
using TZvInnerControlList = plat::StringList<TZvInnerControl>;

// Where the frame's requests go: the hall's senders unless a test or the
// window sets its own. Each answers whether the request went out.
struct TShareListRequests {
  std::function<bool(const ShareMsgRecord&)> Reply, Forward, ReCast;
  std::function<bool(uint16_t srvCls, const std::string& text, int32_t zvidLow, int32_t zvidHigh)> OpenUrl;
};

// Fault seam: the n-th inner control made from now on (1 the next) cannot
// be made; 0 for none.
void FailInnerControl(int n);

class TFrameSimpleMsgList : public ui::Frame {
 public:
  explicit TFrameSimpleMsgList(ui::Control* parent);
  ~TFrameSimpleMsgList() override;

  ui::PaintBox* PaintBoxScrollBar;
  ui::PaintBox* PaintBoxMsgList;
  ui::PaintBox* PaintBoxBkgdBottom;
  ui::Timer TimerPopupDetail, TimerPopupUrlHint, TimerClosingBubble;

  void InitialList(TZvShareMsgList* items);
  void FrameResize();

  void PaintBoxMsgListPaint();
  void PaintBoxMsgListMouseMove(int x, int y);
  void PaintBoxMsgListMouseLeave();
  void PaintBoxMsgListMouseDown(ui::MouseButton button, int x, int y);
  void PaintBoxMsgListMouseUp(ui::MouseButton button, int x, int y);
  void PaintBoxScrollBarPaint();
  void PaintBoxScrollBarMouseDown(ui::MouseButton button, int y);
  void PaintBoxScrollBarMouseUp(ui::MouseButton button, int y);
  void PaintBoxScrollBarMouseMove(int y);

  void CreateInnerControl(int32_t itemTop);
  void ScrollItems(int32_t distance);
  // Draws the item onto the list box's canvas (in its paint) or, for the
  // second form, onto a canvas as wide as the list box.
  void PaintItem(int32_t top, int index);
  void PaintItem(plat::Canvas& target, int32_t top, int index);
  // Every visible item and the empty space below the last onto a canvas of
  // the list box's size (what the paint event draws).
  void PaintList(plat::Canvas& target);

  // The item's text (trimmed).
  static std::string BuildItemText(const ShareMsgRecord& r);
  // The width of the item's picture column (0 for none), small or large;
  // writes the layout (0-4) into the record's word at 1292 and the picture
  // file name ("" for the provider icon) into name.
  static int32_t GetItemPicture(ShareMsgRecord& r, bool large, std::string& name);
  static std::string GetCategoryLabel(int32_t category, int32_t sub);

  // The inner controls of the hovered item onto an item bitmap whose top
  // is itemTop in the list box.
  void PaintButton(plat::Canvas& item, int control, int32_t itemTop);
  void PaintSmallButton(plat::Canvas& item, int control, int32_t itemTop);
  void PaintReCastSource(plat::Canvas& item, const plat::Bitmap& face);

  TShareListRequests Requests;

  // State.
  int32_t m_bInitialized = 0;
  TZvShareMsgList* m_pItems = nullptr;
  int32_t m_nHovered = -1, m_nPrevHovered = -1, m_nSelected = -1;
  int32_t m_nDownX = -1, m_nDownY = -1;
  TZvInnerControlList* m_pInnerControls = nullptr;  // owned, owns its controls
  TZvInnerControl* m_pHoverControl = nullptr;
  TZvInnerControl* m_pPressedControl = nullptr;
  TVScrollState m_ScrollState;
  int32_t m_nContentHeight = 0, m_nVisibleHeight = 0;

  // The node's list state.
  static int32_t ItemTop(const TZvShareMsgNode* n) { return static_cast<int32_t>(n->ui32Reserved[3]); }
  static int32_t ItemHeight(const TZvShareMsgNode* n) { return static_cast<int32_t>(n->ui32HeadVer); }
  TZvShareMsgNode* Item(int index) const;
  int ItemCount() const;
  int ItemAt(int x, int y) const;
  TZvInnerControl* InnerControlAt(int x, int y) const;
  TZvInnerControl* FindInnerControl(const char* name) const;
  // The item the inner controls were made for (-1 none).
  int32_t m_nControlsItem = -1;

  void Paint(plat::Canvas& canvas) override;

 protected:
  void BoundsChanged() override;

 private:
  bool IsItemVisible(const TZvShareMsgNode* n) const;
  void InvalidateItem(int index);
  void FillBelow(plat::Canvas& target, int32_t bottom);
  void ApplyPictureShift(int index);
  // The rich-media picture of a layout; false when the provider's icon
  // stands in.
  bool PictureOf(int32_t layout, const std::string& name, plat::Bitmap& out);
  bool ProviderIcon(const ShareMsgRecord& r, plat::Bitmap& out);
  void DrawPicture(plat::Canvas& item, const plat::Bitmap& pic, int left, int top);
  void PaintIconButton(plat::Canvas& item, int control, int32_t itemTop, int size, int group,
                       plat::BitmapHandle& work);
  // The face of a forwarded item's author, 40 x 40 unless a file gives another.
  plat::Bitmap Face(const ShareMsgRecord& r);

  // Every paint shows the same few pictures: what a file gave is kept while
  // the file keeps its size.
  struct KeptPicture {
    std::string key;
    int64_t size;
    bool found;
    plat::Bitmap pixels{0, 0};
  };
  std::vector<KeptPicture> m_kept;
  const KeptPicture* FindKept(const std::string& key, int64_t size) const;
  void Keep(const std::string& key, int64_t size, bool found, const plat::Bitmap& pixels);
  int m_nLastWidth = -1, m_nLastHeight = -1;
  plat::BitmapHandle m_hWork18 = 0, m_hWork12 = 0, m_hPicture = 0;
};

}  // namespace hall
