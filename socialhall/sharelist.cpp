/*
 * Keeps, paints and steers a scrolling list whose nodes hold their own positions, so scrolling,
 * hit testing and painting read the same words. InitialList takes the nodes, then FrameResize
 * gives each its top and sizes the scroll bar; until InitialList has run, m_bInitialized is 0 and
 * the handlers return at once. Scroll bar events change m_ScrollState, and ScrollItems adds the
 * change in its offset to the tops. Moving onto another item rebuilds the single set of inner
 * controls for it; a press marks one of them, and a release close to the press point selects the
 * item and hands a copy of its record to a function in Requests.
 */
#include "socialhall/sharelist.h"

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "socialhall/hall.h"
#include "socialhall/shareitems.h"

namespace hall {

namespace {

constexpr uint32_t kEmptyBack = 0xFAFAFA;  // RGB(250,250,250)
constexpr int kRowHeight = 70, kForwardedHeight = 140;
constexpr int kScrollStep = 70;

// Counts down in CreateInnerControl, across calls. Set to 3, it lets two controls be made and
// drops the third; it is then 0 again, which turns the fault off.
int g_failInnerControl = 0;

// The height an item takes in the list.
int32_t LaidOutHeight(const TZvShareMsgNode* n) { return n->nRecastType ? kForwardedHeight : kRowHeight; }

void SetHover(TZvShareMsgNode* n, bool on) { n->ui32Reserved[1] = on ? 1 : 0; }
void SetSelected(TZvShareMsgNode* n, bool on) { n->ui32Reserved[2] = on ? 1 : 0; }

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void FailInnerControl(int n) { g_failInnerControl = n; }

TFrameSimpleMsgList::TFrameSimpleMsgList(ui::Control* parent) : ui::Frame(parent) {
  // A bounds change may reach FrameResize before the paint boxes below exist; m_bInitialized is
  // still 0 then, so it returns without touching them.
  SetBounds(0, 0, 99, 95);
  SetColor(plat::Rgb(246, 250, 253));
  plat::Font f;
  f.face = "Tahoma";
  f.height = -11;
  SetFont(f);
  PaintBoxScrollBar = new ui::PaintBox(this);
  PaintBoxScrollBar->SetBounds(86, 0, 13, 85);
  PaintBoxScrollBar->SetAlign(ui::Align::Right);
  PaintBoxScrollBar->Hide();
  PaintBoxBkgdBottom = new ui::PaintBox(this);
  PaintBoxBkgdBottom->SetBounds(0, 85, 99, 10);
  PaintBoxBkgdBottom->SetAlign(ui::Align::Bottom);
  PaintBoxMsgList = new ui::PaintBox(this);
  PaintBoxMsgList->SetAlign(ui::Align::Client);

  // Each timer is a one-shot: its handler does nothing but switch it off, so it must be enabled
  // anew for another run.
  ui::Timer* timers[] = {&TimerPopupDetail, &TimerPopupUrlHint, &TimerClosingBubble};
  const uint32_t intervals[] = {750, 3000, 500};
  for (int i = 0; i < 3; ++i) {
    timers[i]->SetEnabled(false);
    timers[i]->SetInterval(intervals[i]);
    timers[i]->SetOnTimer([](ui::Timer& t) { t.SetEnabled(false); });
  }

  PaintBoxMsgList->OnPaint = [this](ui::Control&) { PaintBoxMsgListPaint(); };
  PaintBoxMsgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { PaintBoxMsgListMouseMove(x, y); };
  PaintBoxMsgList->OnMouseLeave = [this](ui::Control&) { PaintBoxMsgListMouseLeave(); };
  PaintBoxMsgList->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxMsgListMouseDown(b, x, y);
  };
  PaintBoxMsgList->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxMsgListMouseUp(b, x, y);
  };
  PaintBoxScrollBar->OnPaint = [this](ui::Control&) { PaintBoxScrollBarPaint(); };
  PaintBoxScrollBar->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int y) {
    PaintBoxScrollBarMouseDown(b, y);
  };
  PaintBoxScrollBar->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int y) {
    PaintBoxScrollBarMouseUp(b, y);
  };
  PaintBoxScrollBar->OnMouseMove = [this](ui::Control&, ui::ShiftState, int, int y) { PaintBoxScrollBarMouseMove(y); };
  if (FormVozUduzerHall) DrawShareListPictures(*FormVozUduzerHall);

  // The hall's senders (the link filter is SendOpenUrl's).
  Requests.Reply = [](const ShareMsgRecord& r) { return FormVozUduzerHall && FormVozUduzerHall->SendReplyMsg(r); };
  // The hall pointer is tested when a request is made, not here, so without a hall at that moment
  // the request just answers false.
  Requests.Forward = [](const ShareMsgRecord& r) {
    return FormVozUduzerHall && FormVozUduzerHall->SendForwardMsg(r);
  };
  Requests.ReCast = [](const ShareMsgRecord& r) { return FormVozUduzerHall && FormVozUduzerHall->SendRecastMsg(r); };
  Requests.OpenUrl = [](uint16_t srvCls, const std::string& text, int32_t low, int32_t high) {
    return FormVozUduzerHall && FormVozUduzerHall->SendOpenUrl(srvCls, text, low, high);
  };
}

TFrameSimpleMsgList::~TFrameSimpleMsgList() {
  delete m_pInnerControls;  // owns the controls
  m_pInnerControls = nullptr;
  // A zero handle means the work bitmap was never made, so there is nothing to destroy. The items
  // are not touched, since the list only borrows them.
  for (plat::BitmapHandle h : {m_hWork18, m_hWork12, m_hPicture})
    if (h) plat::DestroyBitmap(h);
}

// The frame's window never erases its background: the list box and the
// strips cover it.
void TFrameSimpleMsgList::Paint(plat::Canvas&) {}

void TFrameSimpleMsgList::BoundsChanged() {
  // Both remembered sizes start at -1, so the first real size gets through. A plain move must stop
  // here because FrameResize puts the list back to its top.
  if (Width() == m_nLastWidth && Height() == m_nLastHeight) return;  // moved only
  m_nLastWidth = Width();
  m_nLastHeight = Height();
  // The children are realigned first, because FrameResize lays out the scroll bar from its paint
  // box.
  Realign();
  FrameResize();
}

// --- items

TZvShareMsgNode* TFrameSimpleMsgList::Item(int index) const { return m_pItems ? m_pItems->Objects(index) : nullptr; }

int TFrameSimpleMsgList::ItemCount() const { return m_pItems ? m_pItems->Count() : 0; }

// Both ends are strict: a 70-pixel item with top -70 ends at 0 and is out of view, while one with
// top -69 still shows a row of pixels.
bool TFrameSimpleMsgList::IsItemVisible(const TZvShareMsgNode* n) const {
  return ItemTop(n) + ItemHeight(n) > 0 && ItemTop(n) < PaintBoxMsgList->Height();
}

// The x is ignored because an item spans the whole width. An item with top 70 and height 70
// answers for y 70 to 139, so neighbours never share a row.
int TFrameSimpleMsgList::ItemAt(int, int y) const {
  for (int i = 0; i < ItemCount(); ++i) {
    const TZvShareMsgNode* n = Item(i);
    if (n && IsItemVisible(n) && y >= ItemTop(n) && y <= ItemTop(n) + ItemHeight(n) - 1) return i;
  }
  return -1;
}

TZvInnerControl* TFrameSimpleMsgList::InnerControlAt(int x, int y) const {
  if (!m_pInnerControls) return nullptr;
  for (int i = 0; i < m_pInnerControls->Count(); ++i) {
    const std::string& name = m_pInnerControls->Strings(i);
    // Only these two name groups react to the mouse; LabelPrsnClass and LabelDateTime are never
    // hit. Where areas overlap, the control created first wins.
    if (!StartsWith(name, "SpeedButton") && !StartsWith(name, "LabelLine")) continue;
    TZvInnerControl* c = m_pInnerControls->Objects(i);
    if (c && x >= c->left && x <= c->left + c->width - 1 && y >= c->top && y <= c->top + c->height - 1) return c;
  }
  return nullptr;
}

TZvInnerControl* TFrameSimpleMsgList::FindInnerControl(const char* name) const {
  if (!m_pInnerControls) return nullptr;
  return m_pInnerControls->Objects(m_pInnerControls->IndexOf(name));
}

void TFrameSimpleMsgList::InvalidateItem(int index) {
  const TZvShareMsgNode* n = Item(index);
  if (!n) return;
  ui::Form* f = OwnerForm();
  if (!f || !PaintBoxMsgList->Showing()) return;
  // Invalidation works in form coordinates, so the item's rectangle is moved by the list box's
  // origin. Clipping it to the box keeps a half-scrolled item from marking the neighbouring
  // strips.
  plat::Point o = PaintBoxMsgList->ClientToForm({0, 0});
  plat::Rect r{o.x, o.y + ItemTop(n), o.x + PaintBoxMsgList->Width(), o.y + ItemTop(n) + ItemHeight(n)};
  plat::Rect box{o.x, o.y, o.x + PaintBoxMsgList->Width(), o.y + PaintBoxMsgList->Height()};
  r = plat::Intersect(r, box);
  if (!r.Empty()) f->InvalidateFormRect(r);
}

// --- set-up and layout

void TFrameSimpleMsgList::InitialList(TZvShareMsgList* items) {
  m_pItems = items;
  m_nHovered = m_nPrevHovered = m_nSelected = -1;
  m_nDownX = m_nDownY = -1;
  // These two point into the control list deleted below, so they must be cleared along with it.
  m_pHoverControl = m_pPressedControl = nullptr;
  m_nControlsItem = -1;
  delete m_pInnerControls;
  m_pInnerControls = new (std::nothrow) TZvInnerControlList(plat::ListOwnership::Owns);
  // If the first list cannot be allocated, m_bInitialized stays 0 and the frame remains inert.
  // This method lays nothing out, so FrameResize has to follow.
  if (m_pInnerControls) {
    m_ScrollState.Zone = 0;
    m_bInitialized = 1;
  }
}

void TFrameSimpleMsgList::FrameResize() {
  if (!m_bInitialized) return;
  const bool barWasVisible = PaintBoxScrollBar->Visible();
  // The content height sums the height word already stored in each node, while the tops below
  // advance by 70 or 140 according to nRecastType. Whoever fills the list must therefore store the
  // matching height before this runs.
  int32_t content = 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (const TZvShareMsgNode* n = Item(i)) content += ItemHeight(n);
  m_nContentHeight = content;
  // A new size scrolls the list back to the start, so the tops handed out below begin at 0 with no
  // offset to add.
  m_ScrollState.ContentOffset = 0;
  m_ScrollState.Position = 0;
  int32_t top = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    TZvShareMsgNode* n = Item(i);
    if (!n) continue;
    n->ui32Reserved[3] = static_cast<uint32_t>(top);
    top += LaidOutHeight(n);
  }
  m_nVisibleHeight = Height();
  float ratio = 1;
  // Content that fits exactly needs no bar and keeps the ratio at 1. Ten plain rows make 700
  // pixels, so a height of 460 shows the bar with a ratio of about 0.66.
  if (m_nVisibleHeight < m_nContentHeight) {
    PaintBoxScrollBar->Show();
    ratio = static_cast<float>(m_nVisibleHeight) / static_cast<float>(m_nContentHeight);
  } else {
    PaintBoxScrollBar->Hide();
  }
  if (FormImageLibLite) FormImageLibLite->LayoutScrollBar(PaintBoxScrollBar, m_ScrollState, ratio, 0);
  m_ScrollState.PageRatio = ratio;
  m_ScrollState.Zone = 0;
  if (barWasVisible != PaintBoxScrollBar->Visible()) PaintBoxMsgList->Invalidate();
  PaintBoxScrollBar->Invalidate();
}

// --- painting the list

void TFrameSimpleMsgList::FillBelow(plat::Canvas& target, int32_t bottom) {
  const int h = PaintBoxMsgList->Height();
  // Items reaching the lower edge leave nothing to fill. With no visible item PaintList passes 0,
  // and the whole box is filled.
  if (bottom >= h) return;
  target.brush.style = plat::BrushStyle::Solid;
  target.brush.color = kEmptyBack;
  target.FillRect({0, bottom < 0 ? 0 : bottom, PaintBoxMsgList->Width(), h});
}

void TFrameSimpleMsgList::PaintList(plat::Canvas& target) {
  int32_t bottom = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    const TZvShareMsgNode* n = Item(i);
    // Items out of view cost no drawing. Since the tops ascend, the last item painted sets where
    // the empty space starts.
    if (!n || !IsItemVisible(n)) continue;
    PaintItem(target, ItemTop(n), i);
    bottom = ItemTop(n) + ItemHeight(n);
  }
  FillBelow(target, bottom);
}

void TFrameSimpleMsgList::PaintBoxMsgListPaint() {
  if (!m_bInitialized) return;
  PaintList(PaintBoxMsgList->Canvas());
}

void TFrameSimpleMsgList::PaintItem(int32_t top, int index) { PaintItem(PaintBoxMsgList->Canvas(), top, index); }

// The distance is added as it stands, so a negative one moves the items up: -70 takes a top of 140
// to 70.
void TFrameSimpleMsgList::ScrollItems(int32_t distance) {
  if (!m_bInitialized) return;
  for (int i = 0; i < ItemCount(); ++i) {
    TZvShareMsgNode* n = Item(i);
    if (!n) continue;
    // A top above the box is negative; it is stored as unsigned and ItemTop casts it back to the
    // same value.
    n->ui32Reserved[3] = static_cast<uint32_t>(ItemTop(n) + distance);
  }
  // The controls hold list-box coordinates and must travel with their item, or hits would land
  // beside the buttons. When nothing is hovered they may stay behind, because the next hover
  // rebuilds them.
  if (m_nControlsItem >= 0 && m_nControlsItem == m_nHovered && m_pInnerControls)
    for (int k = 0; k < m_pInnerControls->Count(); ++k)
      if (TZvInnerControl* c = m_pInnerControls->Objects(k)) c->top += distance;
  PaintBoxMsgList->Invalidate();
}

// --- the scroll bar

void TFrameSimpleMsgList::PaintBoxScrollBarPaint() {
  if (!m_bInitialized || !FormImageLibLite) return;
  const TVScrollState& s = m_ScrollState;
  FormImageLibLite->PaintScrollBar(PaintBoxScrollBar, s.Zone, s.GripTop, s.ThumbLength, s.ThumbTop);
}

void TFrameSimpleMsgList::PaintBoxScrollBarMouseDown(ui::MouseButton button, int y) {
  if (!m_bInitialized || !FormImageLibLite) return;
  FormImageLibLite->PressScrollBar(button, PaintBoxScrollBar, y, m_ScrollState);
  // Only a press that left a zone set changes how the bar looks.
  if (m_ScrollState.Zone != 0) PaintBoxScrollBar->Invalidate();
}

void TFrameSimpleMsgList::PaintBoxScrollBarMouseUp(ui::MouseButton button, int) {
  if (!m_bInitialized || !FormImageLibLite) return;
  // The library updates the offset in place, so the old one is kept to work out how far the items
  // have to move.
  const int32_t old = m_ScrollState.ContentOffset;
  FormImageLibLite->ReleaseScrollBar(button, kScrollStep, m_nContentHeight, PaintBoxScrollBar, m_ScrollState);
  if (m_ScrollState.ContentOffset != old) ScrollItems(m_ScrollState.ContentOffset - old);
}

void TFrameSimpleMsgList::PaintBoxScrollBarMouseMove(int y) {
  if (!m_bInitialized || !FormImageLibLite) return;
  const int32_t old = m_ScrollState.ContentOffset;
  FormImageLibLite->DragScrollBar(m_nContentHeight, PaintBoxScrollBar, y, m_ScrollState);
  // An unchanged offset would repaint the same picture.
  if (m_ScrollState.ContentOffset == old) return;
  PaintBoxScrollBar->Invalidate();
  // Only the difference is passed on, since the tops already contain the old offset: from -100 to
  // -130 the items move by -30.
  ScrollItems(m_ScrollState.ContentOffset - old);
}

// --- inner controls

void TFrameSimpleMsgList::CreateInnerControl(int32_t itemTop) {
  if (!m_bInitialized) return;
  // Clearing the list destroys the old controls it owns, so the hover and press pointers are
  // dropped at once.
  m_pInnerControls->Clear();
  m_pHoverControl = m_pPressedControl = nullptr;
  // The buttons are placed from the right edge. With a width of 272, SpeedButtonReply starts at
  // 128 and each following one 24 pixels further, up to SpeedButtonDetail at 248.
  const int W = PaintBoxMsgList->Width();
  struct Row {
    const char* name;
    int left, y, width, height, icon;
  } const rows[] = {
      {"LabelLine1", 9, 9, W - 12, 20, -1},
      {"LabelLine2", 9, 30, W - 29, 20, -1},
      {"SpeedButtonMore", W - 17, 20, 14, 14, 9},
      {"SpeedButtonPrsnClass", 9, 53, 18, 14, -1},
      {"LabelPrsnClass", 26, 53, 50, 13, -1},
      {"LabelDateTime", 82, 53, 108, 13, -1},
      {"SpeedButtonReply", W - 144, 50, 20, 20, 0},
      {"SpeedButtonForward", W - 120, 50, 20, 20, 1},
      {"SpeedButtonReCast", W - 96, 50, 20, 20, 2},
      {"SpeedButtonHyperLink", W - 72, 50, 20, 20, 3},
      {"SpeedButtonAdd", W - 48, 50, 20, 20, 4},
      {"SpeedButtonDetail", W - 24, 50, 20, 20, 5},
  };
  for (const Row& row : rows) {
    TZvInnerControl* c = nullptr;
    if (g_failInnerControl == 0 || --g_failInnerControl != 0) c = new (std::nothrow) TZvInnerControl;
    if (!c) {
      zv::LogAppend("TFrameSimpleMsgList::CreateInnerControl() error: pInCtrl == NULL");
      // The controls made so far stay in the list, so lookups by name may find only some of them
      // and have to test for null.
      return;
    }
    c->left = row.left;
    c->top = itemTop + row.y;
    c->width = row.width;
    c->height = row.height;
    c->icon = row.icon;
    // From here on the list owns the control.
    m_pInnerControls->AddObject(row.name, c);
  }
}

// Makes room for a picture column at the right of an item that is not forwarded. It changes the
// controls in place, so it may run only once after each CreateInnerControl, or the shift would be
// applied twice.
void TFrameSimpleMsgList::ApplyPictureShift(int index) {
  const TZvShareMsgNode* n = Item(index);
  if (!n || n->nRecastType) return;
  ShareMsgRecord r;
  ShareMsgNode2Record(n, &r);
  std::string name;
  int shift = 0;
  // GetItemPicture writes the layout into the record, which is why a copy of the node is used.
  // Only layouts 2 to 4 shift anything.
  if (GetItemPicture(r, false, name) > 0) {
    switch (r.nReserved) {
      case 2: shift = 74; break;
      case 3: shift = 58; break;
      case 4: shift = 93; break;
      default: break;
    }
  }
  if (!shift) return;
  // The two text lines get narrower while the buttons below move left. With a width of 272 and
  // layout 3, LabelLine1 shrinks from 260 to 202 and SpeedButtonReply moves from 128 to 70.
  for (const char* name : {"LabelLine1", "LabelLine2"})
    if (TZvInnerControl* c = FindInnerControl(name)) c->width -= shift;
  for (const char* name : {"SpeedButtonMore", "SpeedButtonReply", "SpeedButtonForward", "SpeedButtonReCast",
                           "SpeedButtonHyperLink", "SpeedButtonAdd", "SpeedButtonDetail"})
    if (TZvInnerControl* c = FindInnerControl(name)) c->left -= shift;
}

// --- the mouse over the list

void TFrameSimpleMsgList::PaintBoxMsgListMouseMove(int x, int y) {
  if (!m_bInitialized) return;
  // The borrowed list may have become shorter since the last event, so an index past its end is
  // forgotten.
  if (m_nHovered >= ItemCount()) m_nHovered = -1;
  const int wasHovered = m_nHovered;
  m_nPrevHovered = -1;
  const int i = ItemAt(x, y);
  TZvInnerControl* wasControl = m_pHoverControl;
  if (i < 0) {
    m_nPrevHovered = m_nHovered;
    m_nHovered = -1;
    m_pPressedControl = m_pHoverControl = nullptr;
  } else {
    // Only a change of item rebuilds the controls; moving within one item keeps them, and with
    // them their pressed state.
    if (i != m_nHovered) {
      m_nPrevHovered = m_nHovered;
      m_nHovered = i;
      if (TZvShareMsgNode* p = Item(m_nPrevHovered)) SetHover(p, false);
      SetHover(Item(i), true);
      CreateInnerControl(ItemTop(Item(i)));
      m_nControlsItem = i;
      // The shift has to come before InnerControlAt below, which tests against the final
      // positions.
      ApplyPictureShift(i);
      m_pPressedControl = m_pHoverControl = nullptr;
      // CreateInnerControl has destroyed the control this pointed to; keeping it would make the
      // reset of pressed below write to freed memory.
      wasControl = nullptr;
      TimerClosingBubble.SetEnabled(true);
    }
    m_pHoverControl = InnerControlAt(x, y);
    // Leaving the control between press and release cancels the click.
    if (!m_pHoverControl) m_pPressedControl = nullptr;
    if (wasControl && wasControl != m_pHoverControl) wasControl->pressed = 0;
  }
  // Mouse moves come in a stream, so the item is repainted only when the hovered item or control
  // has changed.
  if (m_nHovered >= 0 && (m_nHovered != wasHovered || m_pHoverControl != wasControl)) InvalidateItem(m_nHovered);
  if (m_nPrevHovered >= 0) InvalidateItem(m_nPrevHovered);
}

void TFrameSimpleMsgList::PaintBoxMsgListMouseLeave() {
  if (!m_bInitialized) return;
  m_nPrevHovered = m_nHovered;
  m_nHovered = -1;
  if (m_nPrevHovered >= 0) InvalidateItem(m_nPrevHovered);
  m_nHovered = m_nPrevHovered = -1;
  m_pPressedControl = m_pHoverControl = nullptr;
  TimerClosingBubble.SetEnabled(true);
  TimerPopupUrlHint.SetEnabled(false);
  TimerPopupDetail.SetEnabled(false);
}

void TFrameSimpleMsgList::PaintBoxMsgListMouseDown(ui::MouseButton button, int x, int y) {
  if (!m_bInitialized) return;
  if (button != ui::MouseButton::Left && button != ui::MouseButton::Right) return;
  // The press point is kept for the release, which uses it to tell a click from a drag.
  m_nDownX = x;
  m_nDownY = y;
  if (m_pHoverControl) {
    m_pHoverControl->pressed = 1;
    m_pPressedControl = m_pHoverControl;
    InvalidateItem(m_nHovered);
  }
}

void TFrameSimpleMsgList::PaintBoxMsgListMouseUp(ui::MouseButton button, int x, int y) {
  if (!m_bInitialized) return;
  if (button != ui::MouseButton::Left && button != ui::MouseButton::Right) return;
  // A release more than 3 pixels away on either axis is no click. After a press at (10, 10), (13,
  // 7) still counts and (14, 10) does not.
  if (std::abs(x - m_nDownX) > 3 || std::abs(y - m_nDownY) > 3) return;
  const int i = ItemAt(x, y);
  m_nHovered = m_nSelected = i;
  if (i < 0) return;
  TZvShareMsgNode* item = Item(i);
  SetSelected(item, true);
  for (int k = 0; k < ItemCount(); ++k) {
    TZvShareMsgNode* n = Item(k);
    // Only items that still carry a hover or selected mark are reset and repainted, which leaves
    // the clicked one as the single selection.
    if (k == i || !n || (!n->ui32Reserved[1] && !n->ui32Reserved[2])) continue;
    SetHover(n, false);
    SetSelected(n, false);
    InvalidateItem(k);
  }
  if (m_pHoverControl) m_pHoverControl->pressed = 1;
  InvalidateItem(i);
  if (!m_pPressedControl || !m_pInnerControls) return;
  std::string name;
  // A control does not know its own name, so it is looked up by pointer in the list.
  for (int k = 0; k < m_pInnerControls->Count(); ++k)
    if (m_pInnerControls->Objects(k) == m_pPressedControl) name = m_pInnerControls->Strings(k);
  // Cleared before the request goes out, so another release without a new press sends nothing.
  m_pPressedControl = nullptr;
  ShareMsgRecord r;
  ShareMsgNode2Record(item, &r);
  if (name == "SpeedButtonReply") {
    // Only text messages can be replied to; forwarding and recasting take every kind. An unset
    // function in Requests is skipped, and the answer of the call is not used.
    if (r.nBodyKind == kShareBodyText && Requests.Reply) Requests.Reply(r);
  } else if (name == "SpeedButtonForward") {
    if (Requests.Forward) Requests.Forward(r);
  } else if (name == "SpeedButtonReCast") {
    if (Requests.ReCast) Requests.ReCast(r);
  } else if (name == "SpeedButtonHyperLink") {
    // An item without link text opens nothing. The 64-bit id travels as two halves:
    // 0x0000000100000002 gives low 2 and high 1.
    const std::string link = ShareLinkText(r);
    if (!link.empty() && Requests.OpenUrl)
      Requests.OpenUrl(r.ui16SrvCls, link, static_cast<int32_t>(r.ui64ZVID & 0xFFFFFFFFu),
                       static_cast<int32_t>(r.ui64ZVID >> 32));
  } else if (name == "SpeedButtonDetail") {
    TimerPopupDetail.SetEnabled(false);
  }
}

}  // namespace hall
