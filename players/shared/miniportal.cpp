/*
 * Shows one group of portal entries as a bar with a list under it, and runs the pointer handling
 * for both. Handlers set flags on the group node and its items and ask for a repaint; the paint
 * methods then draw from those flags and the raw records into a bitmap that is copied to the
 * screen. Painting also stores each item's rectangle, which RepaintItem reads, while ItemAt works
 * out its cells separately, so both must follow the same layout. Frames in one group list affect
 * each other: a click clears the marks in the others, and a change of height moves those that come
 * later.
 */
#include "players/shared/miniportal.h"

#include <cstdlib>
#include <cstring>

#include "common/calendar.h"
#include "common/log.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/runtime/dateconv.h"
#include "platform/paint/canvas.h"
#include "players/shared/vekortexttools.h"
#include "skinkit/skinkit.h"

namespace {

constexpr uint32_t kListBack = 0xF3F0EC;
// Height of the bar, and so of a collapsed frame. Frame coordinates become list coordinates by
// taking this off y.
constexpr int kBar = 20;

// A text field of the record, read within its width.
std::string Text(const ShareMsgRecord& r, size_t offset, size_t width) {
  const char* base = reinterpret_cast<const char*>(&r);
  if (offset >= sizeof r) return {};
  // A width that runs past the record is cut to what is left. After that strnlen stops at the
  // first zero or at the width, so a field filled to its last byte needs no terminator.
  if (offset + width > sizeof r) width = sizeof r - offset;
  return std::string(base + offset, strnlen(base + offset, width));
}

int32_t Int(const ShareMsgRecord& r, size_t offset) {
  // Stays 0 when the four bytes do not all lie inside the record; memcpy makes the read
  // independent of alignment.
  int32_t v = 0;
  if (offset + 4 <= sizeof r) std::memcpy(&v, reinterpret_cast<const char*>(&r) + offset, 4);
  return v;
}

std::string Tenths(int32_t score) {
  // The sign is taken before the division, since -5 / 10 is 0 and would lose it: -5 gives "-0.5"
  // and 87 gives "8.7".
  std::string s = score < 0 ? "-" : "";
  int32_t a = std::abs(score);
  return s + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

// The first n characters of a GBK text.
std::string FirstChars(const std::string& s, int n) {
  size_t i = 0;
  // A byte from 0x81 up takes the next byte with it, so a digit followed by one Chinese character
  // is two characters and three bytes. A lead byte at the very end counts as one, which keeps i
  // within the text.
  for (int k = 0; k < n && i < s.size(); ++k) i += (static_cast<uint8_t>(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
  return s.substr(0, i);
}

// A picture from the skin library into a bitmap of the table's side and
// out; none when the look-up reports that it drew nothing.
template <typename F>
plat::Bitmap Picture(int side, F&& lookUp) {
  // Stays empty when no bitmap could be made or the look-up returned false, and Pen::Draw skips an
  // empty picture. The pixels are copied out before the handle is destroyed.
  plat::Bitmap out(0, 0);
  plat::BitmapHandle h = plat::CreateBitmap(side, side);
  if (!h) return out;
  if (lookUp(h))
    if (auto b = plat::FindBitmap(h)) out = *b;
  plat::DestroyBitmap(h);
  return out;
}

plat::Bitmap Provider16(const ShareMsgRecord& r) {
  std::string key = Text(r, 290, 65);
  return Picture(16, [&](plat::BitmapHandle h) { return ISkinEngine_GetProviderBitmap16x16(h, key.c_str()) != 0; });
}
plat::Bitmap Provider32(const ShareMsgRecord& r) {
  std::string key = Text(r, 290, 65);
  return Picture(32, [&](plat::BitmapHandle h) { return ISkinEngine_GetProviderBitmap32x32(h, key.c_str()) != 0; });
}
plat::Bitmap RichMedia(const ShareMsgRecord& r, size_t offset, int category) {
  std::string file = Text(r, offset, 33) + ".jpg";
  // A file the look-up cannot supply leaves its placeholder in the bitmap.
  return Picture(16, [&](plat::BitmapHandle h) {
    ISkinEngine_GetRichMediaResBitmap(category, h, file.c_str());
    return true;
  });
}

int YearOf(int32_t t) {
  zv::CalendarTime ct;
  // A time that cannot be decoded gives year 0, which the caller prints as it is.
  if (!zv::DecodeDateTime(VekorEncdecAnsiCppDt2CBDt(t), ct)) return 0;
  return ct.year;
}

// Each call sets the font again from plain, so bold or colour does not leak from one text to the
// next. Width and Dots measure with the same weight Put draws with, provided the caller passes the
// same bold flag.
struct Pen {
  plat::Canvas& c;
  plat::Font plain;
  void Put(int x, int y, const std::string& s, bool bold = false, uint32_t colour = 0) {
    c.font = plain;
    c.font.bold = bold;
    c.font.color = colour;
    c.brush.style = plat::BrushStyle::Clear;
    c.TextOut(x, y, s);
  }
  int Width(const std::string& s, bool bold = false) {
    c.font = plain;
    c.font.bold = bold;
    return c.TextWidth(s);
  }
  std::string Dots(const std::string& s, int width, bool bold = false) {
    c.font = plain;
    c.font.bold = bold;
    return VekorTextCutWithDots(c, s, width);
  }
  void Draw(int x, int y, const plat::Bitmap& b) {
    if (!b.Empty()) c.Draw(x, y, b);
  }
};

}  // namespace

TMiniPortalGroupNode::~TMiniPortalGroupNode() {
  // The node owns its items and hot spots. A frame keeps bare pointers to them (hot, previous and
  // clicked item), so it must not use those once the node is gone.
  for (TMiniPortalMsgItem* i : items) delete i;
  items.clear();
  for (TMiniPortalHotSpot* s : hotSpots) delete s;
  hotSpots.clear();
}

TFrameMiniPortal::TFrameMiniPortal(ui::Control* parent) : ui::Frame(parent) {
  SetBounds(0, 0, 276, 120);
  SetColor(0xFDFAF6);
  PaintBoxGroupNode = new ui::PaintBox(this);
  PaintBoxGroupNode->SetBounds(0, 0, 276, kBar);
  PaintBoxGroupNode->SetAlign(ui::Align::Top);
  PaintBoxMsgList = new ui::PaintBox(this);
  PaintBoxMsgList->SetAlign(ui::Align::Client);
  // Starts switched off; once enabled it fires after 750 ms, and its handler does nothing but
  // switch it off again.
  TimerPopupHint.SetEnabled(false);
  TimerPopupHint.SetInterval(750);
  TimerPopupHint.SetOnTimer([](ui::Timer& t) { t.SetEnabled(false); });

  PaintBoxGroupNode->OnPaint = [this](ui::Control&) { PaintBoxGroupNodePaint(); };
  PaintBoxGroupNode->OnMouseEnter = [this](ui::Control&) { PaintBoxGroupNodeMouseEnter(); };
  PaintBoxGroupNode->OnMouseLeave = [this](ui::Control&) { PaintBoxGroupNodeMouseLeave(); };
  PaintBoxGroupNode->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxGroupNodeMouseDown(b, x, y);
  };
  PaintBoxGroupNode->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxGroupNodeMouseUp(b, x, y);
  };
  // These handlers get coordinates of the list's own box, where y = 0 is the first row below the
  // bar. The Forward methods subtract the bar to match.
  PaintBoxMsgList->OnPaint = [this](ui::Control&) { PaintBoxMsgListPaint(); };
  PaintBoxMsgList->OnMouseLeave = [this](ui::Control&) { PaintBoxMsgListMouseLeave(); };
  PaintBoxMsgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) {
    PaintBoxMsgListMouseMove(x, y);
  };
  PaintBoxMsgList->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxMsgListMouseDown(b, x, y);
  };
  PaintBoxMsgList->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxMsgListMouseUp(b, x, y);
  };
}

// --- hit tests and repaints

TMiniPortalMsgItem* TFrameMiniPortal::ItemAt(int x, int y) const {
  if (!m_pGroupNode) return nullptr;
  // Cells are worked out from the item's index and the page, whereas painting starts at firstItem.
  // Hits match the picture only while firstItem is the first index of the page.
  const TMiniPortalGroupNode& n = *m_pGroupNode;
  for (size_t k = 0; k < n.items.size(); ++k) {
    TMiniPortalMsgItem* it = n.items[k];
    const int i = static_cast<int>(k);
    switch (it->kind) {
      case 0: {
        // Item 11 on page 2 gives j = 1, which is rows 24 to 47.
        int j = i - n.page * 5;
        if (j >= 0 && j < 5 && y >= 24 * j && y < 24 * j + 24) return it;
        break;
      }
      case 4: {
        int j = i - n.page * 4;
        if (j < 0 || j >= 4) break;
        // Tiles run from right to left, two in a row. Item 6 on page 1 gives j = 2: right column,
        // lower row, so x 138 to 275 and y 50 to 99.
        bool right = j % 2 == 0, upper = j % 4 < 2;
        bool inX = right ? (x >= 138 && x < 276) : (x >= 0 && x < 138);
        bool inY = upper ? (y >= 0 && y < 50) : (y >= 50 && y < 100);
        if (inX && inY) return it;
        break;
      }
      // These kinds show a single item over the whole list, so the point is not tested at all.
      case 5:
      case 6:
      case 8:
      case 9:
        if (i == n.firstItem) return it;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

// Where spots overlap, the one earlier in the list wins.
TMiniPortalHotSpot* TFrameMiniPortal::HotSpotAt(int x, int y) const {
  if (!m_pGroupNode) return nullptr;
  for (TMiniPortalHotSpot* s : m_pGroupNode->hotSpots)
    if (s->Contains(x, y)) return s;
  return nullptr;
}

void TFrameMiniPortal::RepaintItem(TMiniPortalMsgItem* item) {
  if (!item) return;
  ui::Form* f = OwnerForm();
  if (!f) return;
  // Item rectangles are relative to the list, so the frame's origin and the bar are added. With
  // the frame at (10, 150), a tile at (138, 50) of 138 by 50 invalidates (148, 220) to (286, 270).
  plat::Point o = ClientToForm({0, 0});
  f->InvalidateFormRect({o.x + item->left, o.y + item->top + kBar, o.x + item->left + item->width,
                         o.y + item->top + kBar + item->height});
}

void TFrameMiniPortal::RepaintBar() { PaintBoxGroupNode->Invalidate(); }

void TFrameMiniPortal::ClearHotSpots() {
  if (!m_pGroupNode) return;
  m_pGroupNode->hotSpot = nullptr;
  m_pGroupNode->pressedHotSpot = nullptr;
}

void TFrameMiniPortal::ClearOtherFrames() {
  if (!m_pGroupList) return;
  for (TMiniPortalGroupNode* n : *m_pGroupList) {
    // Nodes without a frame have nothing on screen and are passed over, flags included.
    TFrameMiniPortal* f = n ? n->m_pFrameMiniPortal : nullptr;
    if (!f || f == this) continue;
    n->hot = n->down = n->selected = 0;
    f->RepaintBar();
    for (TMiniPortalMsgItem* it : {f->m_pHotItem, f->m_pClickedItem}) {
      if (!it) continue;
      it->hot = it->clicked = 0;
      f->RepaintItem(it);
    }
    // Reset only after the loop, which needs them to find the items to clear and repaint.
    f->m_pClickedItem = f->m_pPrevHotItem = f->m_pHotItem = nullptr;
  }
}

// Clears the marks of every item except m_pHotItem, so callers set that pointer first: null clears
// all, the clicked item spares itself. The group node is not tested here, so callers must have
// done it.
void TFrameMiniPortal::ClearStaleItems() {
  for (TMiniPortalMsgItem* it : m_pGroupNode->items) {
    if (it == m_pHotItem || !(it->clicked || it->hot)) continue;
    it->clicked = it->hot = 0;
    RepaintItem(it);
  }
}

// --- the bar

void TFrameMiniPortal::PaintBoxGroupNodeMouseEnter() {
  if (!m_pGroupNode) return;
  m_pGroupNode->hot = 1;
  RepaintBar();
}

void TFrameMiniPortal::PaintBoxGroupNodeMouseLeave() {
  if (!m_pGroupNode) return;
  m_pGroupNode->hot = 0;
  RepaintBar();
}

void TFrameMiniPortal::PaintBoxGroupNodeMouseDown(ui::MouseButton button, int x, int y) {
  if (!m_pGroupNode || button == ui::MouseButton::Middle) return;
  // Kept for the release, which counts as a click only near this point.
  m_nBarX = x, m_nBarY = y;
}

void TFrameMiniPortal::PaintBoxGroupNodeMouseUp(ui::MouseButton button, int x, int y) {
  if (!m_pGroupNode || button == ui::MouseButton::Middle) return;
  // Up to 3 pixels either way is still a click; at 4 the release is dropped before any state
  // changes.
  if (std::abs(x - m_nBarX) > 3 || std::abs(y - m_nBarY) > 3) return;
  TMiniPortalGroupNode& n = *m_pGroupNode;
  ClearOtherFrames();
  // Must come before ClearStaleItems, which would otherwise spare the item that was hot.
  m_pClickedItem = m_pPrevHotItem = m_pHotItem = nullptr;
  ClearStaleItems();
  // Bar and list take turns being active: a click here marks the bar and drops selected, and a
  // click on an item does the reverse. The right button gets this far too, but does not toggle the
  // group.
  n.hot = n.down = 1;
  n.selected = 0;
  if (button == ui::MouseButton::Left) {
    if (!n.m_pFrameMiniPortal) {
      // Nothing on screen would follow: the flag and the core's copy stay.
      if (n.expanded)
        CollapseGroup();
      else
        ExpandGroup();
    } else {
      // Flipped before the calls below, because ExpandGroup and CollapseGroup act only when the
      // flag already shows the state they are to produce.
      n.expanded = n.expanded ? 0 : 1;
      // The new state is also reported to the core: a negative contact uses the call without a
      // contact number, others pass theirs along.
      if (m_nContact < 0)
        IActEnv_SetMyMiniPortalExpanded(m_nFamily, m_nGroup, static_cast<uint8_t>(n.expanded));
      else
        ILink_SetLinkMiniPortalExpanded(m_nContact, m_nFamily, m_nGroup, static_cast<uint8_t>(n.expanded));
      if (n.expanded)
        ExpandGroup();
      else
        CollapseGroup();
    }
  }
  RepaintBar();
}

void TFrameMiniPortal::ExpandGroup() {
  if (!m_pGroupNode) return;
  if (!m_pGroupNode->m_pFrameMiniPortal) {
    zv::LogAppend("TFrameMiniPortal::ExpandGroup() error: m_pGroupNode->m_pFrameMiniPortal == NULL");
    return;
  }
  if (m_pGroupNode->expanded) ChangeHeight(true);
}

void TFrameMiniPortal::CollapseGroup() {
  if (!m_pGroupNode) return;
  if (!m_pGroupNode->m_pFrameMiniPortal) {
    zv::LogAppend("TFrameMiniPortal::CollapseGroup() error: m_pGroupNode->m_pFrameMiniPortal == NULL");
    return;
  }
  if (!m_pGroupNode->expanded) ChangeHeight(false);
}

// Sets this frame to an absolute height but moves the bubble and the later frames by a difference,
// so it must run exactly once per change of state. A second expand would leave this frame alone
// and still push everything else down again.
void TFrameMiniPortal::ChangeHeight(bool expand) {
  TMiniPortalGroupNode& n = *m_pGroupNode;
  // What the list adds to the bar. With fullHeight 120 this is 100: the frame goes from 20 to 120,
  // the bubble grows by 100 and later frames move down by 100.
  const int d = n.fullHeight - kBar;
  SetHeight(expand ? n.fullHeight : kBar);
  if (m_pBubble) m_pBubble->SetHeight(m_pBubble->Height() + (expand ? d : -d));
  ISkinEngine_MiniPortalShadowFormStyle(0);
  if (m_pBubble) m_pBubble->SetFormStyle(ui::FormStyle::Normal);
  // The shadow is 42 higher than what it surrounds, so a bubble of 220 asks for 262. Without a
  // bubble the frame's own height is used.
  ISkinEngine_MiniPortalShadowShowChangeHeight((m_pBubble ? m_pBubble->Height() : Height()) + 42);
  ISkinEngine_MiniPortalShadowFormStyle(1);
  // The bubble gets its style back after the shadow's call, an order that matters because the
  // bubble has to lie above its shadow.
  if (m_pBubble) m_pBubble->SetFormStyle(ui::FormStyle::StayOnTop);
  if (!m_pGroupList) return;
  // Relies on n.index being this node's place in the list. The stored top and the frame's real
  // position are moved together so that they stay in step.
  for (size_t j = static_cast<size_t>(n.index) + 1; j < m_pGroupList->size(); ++j) {
    TMiniPortalGroupNode* later = (*m_pGroupList)[j];
    if (!later || !later->m_pFrameMiniPortal) continue;
    later->top += expand ? d : -d;
    TFrameMiniPortal* f = later->m_pFrameMiniPortal;
    f->SetTop(f->Top() + (expand ? d : -d));
  }
}

// --- the list

void TFrameMiniPortal::PaintBoxMsgListMouseLeave() {
  if (!m_pGroupNode) return;
  // The hot item loses its mark and is repainted, but its clicked mark survives the leave.
  m_pPrevHotItem = m_pHotItem;
  if (m_pPrevHotItem) {
    m_pPrevHotItem->hot = 0;
    RepaintItem(m_pPrevHotItem);
  }
  m_pPrevHotItem = m_pHotItem = nullptr;
  ClearHotSpots();
}

void TFrameMiniPortal::PaintBoxMsgListMouseMove(int x, int y) {
  if (!m_pGroupNode) return;
  TMiniPortalGroupNode& n = *m_pGroupNode;
  TMiniPortalMsgItem* under = ItemAt(x, y);
  bool itemChanged = false, spotChanged = false;
  if (under) {
    if (under != m_pHotItem) {
      m_pPrevHotItem = m_pHotItem;
      if (m_pPrevHotItem) m_pPrevHotItem->hot = 0;
      m_pHotItem = under;
      under->hot = 1;
      ClearHotSpots();
      itemChanged = true;
    }
    // After a change of item this is null, because ClearHotSpots has just run; an old spot is
    // found only while the pointer stays within one item.
    TMiniPortalHotSpot* old = n.hotSpot;
    n.hotSpot = HotSpotAt(x, y);
    // Moving off a pressed spot gives the press up, so a later release on the item does not
    // trigger it.
    if (!n.hotSpot) n.pressedHotSpot = nullptr;
    if (n.hotSpot != old) {
      spotChanged = true;
      if (old) old->pressed = 0;
    }
  } else {
    // Off all items the hot one is repainted without its mark. On the next such move m_pHotItem is
    // already null and nothing is repainted.
    m_pPrevHotItem = m_pHotItem;
    if (m_pPrevHotItem) m_pPrevHotItem->hot = 0;
    m_pHotItem = nullptr;
    ClearHotSpots();
  }
  if ((itemChanged && m_pHotItem) || spotChanged) RepaintItem(m_pHotItem);
  if (m_pPrevHotItem) RepaintItem(m_pPrevHotItem);
}

void TFrameMiniPortal::PaintBoxMsgListMouseDown(ui::MouseButton button, int x, int y) {
  if (!m_pGroupNode || button == ui::MouseButton::Middle) return;
  m_nListX = x, m_nListY = y;
  // The spot is the one the last move found; the press does not search for it again.
  if (TMiniPortalHotSpot* s = m_pGroupNode->hotSpot) {
    s->pressed = 1;
    m_pGroupNode->pressedHotSpot = s;
    RepaintItem(m_pHotItem);
  }
}

void TFrameMiniPortal::PaintBoxMsgListMouseUp(ui::MouseButton button, int x, int y) {
  if (!m_pGroupNode || button == ui::MouseButton::Middle) return;
  if (std::abs(x - m_nListX) > 3 || std::abs(y - m_nListY) > 3) return;
  TMiniPortalGroupNode& n = *m_pGroupNode;
  TMiniPortalMsgItem* it = ItemAt(x, y);
  if (!it) return;
  // Set before ClearStaleItems so that the clicked item keeps its marks while the others lose
  // theirs.
  m_pHotItem = m_pClickedItem = it;
  it->clicked = 1;
  // The bar is repainted only when its flags really change; a second click in the same list skips
  // this.
  if (!(n.selected && !n.hot && !n.down)) {
    n.selected = 1;
    n.hot = n.down = 0;
    RepaintBar();
  }
  ClearStaleItems();
  ClearOtherFrames();
  if (n.hotSpot) n.hotSpot->pressed = 0;
  RepaintItem(it);
  // The click handler runs last, after the flag and pointer are reset, so it finds the press
  // finished and nothing here touches the group after it returns.
  if (TMiniPortalHotSpot* pressed = n.pressedHotSpot) {
    pressed->pressed = 0;
    n.pressedHotSpot = nullptr;
    if (n.OnHotSpotClick) n.OnHotSpotClick(*pressed);
  }
}

// --- forwarded by a bubble that holds the capture

void TFrameMiniPortal::ForwardMove(int x, int y) {
  // Turns plain moves into the enter and leave calls the boxes would get themselves. In a frame of
  // 276 by 120, y = 19 is the bar and y = 20 the list's first row; outside the frame both are
  // false. A collapsed frame is 20 high, so list cannot be true.
  bool bar = y >= 0 && y < kBar && x >= 0 && x < Width();
  bool list = y >= kBar && y < Height() && x >= 0 && x < Width();
  if (bar != m_inBar) {
    m_inBar = bar;
    if (bar)
      PaintBoxGroupNodeMouseEnter();
    else
      PaintBoxGroupNodeMouseLeave();
  }
  // A move in the list is passed on each time, but the leave is sent just once, when the previous
  // point was still inside.
  if (list)
    PaintBoxMsgListMouseMove(x, y - kBar);
  else if (m_inList)
    PaintBoxMsgListMouseLeave();
  m_inList = list;
}

// Splits by y alone: a press at y = 65 reaches the list as 45, and one at y = 10 goes to the bar
// unchanged.
void TFrameMiniPortal::ForwardDown(ui::MouseButton button, int x, int y) {
  if (y < kBar)
    PaintBoxGroupNodeMouseDown(button, x, y);
  else
    PaintBoxMsgListMouseDown(button, x, y - kBar);
}

void TFrameMiniPortal::ForwardUp(ui::MouseButton button, int x, int y) {
  if (y < kBar)
    PaintBoxGroupNodeMouseUp(button, x, y);
  else
    PaintBoxMsgListMouseUp(button, x, y - kBar);
}

// --- painting

void TFrameMiniPortal::PaintGroupBar(plat::Bitmap& bar) {
  if (!m_pGroupNode) return;
  const TMiniPortalGroupNode& n = *m_pGroupNode;
  int w = PaintBoxGroupNode->Width(), h = PaintBoxGroupNode->Height();
  plat::BitmapHandle handle = plat::CreateBitmap(w, h);
  if (!handle) return;
  std::shared_ptr<plat::Bitmap> b = plat::FindBitmap(handle);
  // The first column is made white before the skin call, so it shows white wherever the skin does
  // not paint it.
  for (int y = 0; y < h; ++y) b->SetPixel(0, y, 0xFFFFFF);
  if (n.hot)
    ISkinEngine_MiniPortalGroupBarHot(handle, static_cast<uint8_t>(n.expanded));
  else
    ISkinEngine_MiniPortalGroupBarCold(handle, static_cast<uint8_t>(n.expanded));
  {
    // The canvas lives in its own block, so it is gone before the bitmap is copied and its handle
    // destroyed.
    plat::Canvas c(*b);
    c.font = PaintBoxGroupNode->Font();
    c.font.color = 0;
    c.brush.style = plat::BrushStyle::Clear;
    std::string text = n.name + "  [" + std::to_string(n.count1) + "/" + std::to_string(n.count2) + "]";
    int used = 0;
    // In a frame 276 wide the text gets 252 pixels from x = 21 and ends by 273, three short of the
    // edge.
    c.TextOut(21, 5, VekorTextCutToWidth(c, text, Width() - 24, used));
  }
  bar = *b;
  plat::DestroyBitmap(handle);
}

void TFrameMiniPortal::PaintBoxGroupNodePaint() {
  if (!m_pGroupNode) return;
  // Remains a single pixel if no bitmap can be made; otherwise PaintGroupBar replaces it with one
  // of the bar's size.
  plat::Bitmap bar(1, 1);
  PaintGroupBar(bar);
  PaintBoxGroupNode->Canvas().Draw(0, 0, bar);
}

void TFrameMiniPortal::PaintBoxMsgListPaint() {
  // A collapsed frame leaves the list no height, so there is nothing to draw.
  if (!m_pGroupNode || PaintBoxMsgList->Width() <= 0 || PaintBoxMsgList->Height() <= 0) return;
  plat::Bitmap list(PaintBoxMsgList->Width(), PaintBoxMsgList->Height());
  // A list that lays out fills its background itself.
  if (!LaysOut()) list.Fill(kListBack);
  PaintMsgList(list);
  PaintBoxMsgList->Canvas().Draw(0, 0, list);
}

// Tells whether PaintMsgList will get as far as filling the background. The list of kinds must
// match the one there: a kind named only here would leave the bitmap unfilled. A firstItem out of
// range counts as 0, as it does there, but is not corrected.
bool TFrameMiniPortal::LaysOut() const {
  if (!m_pGroupNode || m_pGroupNode->items.empty()) return false;
  const TMiniPortalGroupNode& n = *m_pGroupNode;
  const int count = static_cast<int>(n.items.size());
  const TMiniPortalMsgItem* first = n.items[static_cast<size_t>(n.firstItem < 0 || n.firstItem >= count ? 0 : n.firstItem)];
  if (!first) return false;
  const int kind = first->kind;
  return kind == 0 || kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 9;
}

void TFrameMiniPortal::PaintMsgList(plat::Bitmap& list) {
  if (!m_pGroupNode) return;
  TMiniPortalGroupNode& n = *m_pGroupNode;
  const int count = static_cast<int>(n.items.size());
  if (count == 0) return;
  if (n.firstItem < 0 || n.firstItem >= count) n.firstItem = 0;
  TMiniPortalMsgItem* first = n.items[static_cast<size_t>(n.firstItem)];
  if (!first) return;
  const int kind = first->kind;
  if (kind != 0 && kind != 4 && kind != 5 && kind != 6 && kind != 8 && kind != 9) return;
  // Filled before the layouts look at nBodyKind, so an entry whose record does not suit its kind
  // shows as plain background.
  list.Fill(kListBack);
  plat::Canvas canvas(list);
  plat::Font plain = PaintBoxMsgList->Font();
  plain.bold = plain.italic = plain.underline = false;
  Pen pen{canvas, plain};
  const int w = list.Width();
  const ShareMsgRecord& r = first->record;
  // The first item's record kind picks the layout, and the other rows or tiles are read with the
  // same field offsets.
  const int rk = r.nBodyKind;
  auto collect = [&](int most) {
    std::vector<TMiniPortalMsgItem*> got;
    // Starts at firstItem and stops at the end of the items, so a last page may give fewer than
    // asked for.
    for (int i = n.firstItem; i < count && static_cast<int>(got.size()) < most; ++i)
      got.push_back(n.items[static_cast<size_t>(i)]);
    return got;
  };

  if (kind == 0) {
    if (rk != 0 && rk != 2) return;
    auto rows = collect(5);
    for (size_t j = 0; j < rows.size(); ++j) {
      TMiniPortalMsgItem* it = rows[j];
      const ShareMsgRecord& ir = it->record;
      const int y = 24 * static_cast<int>(j);
      // Stored for RepaintItem; the step of 24 must stay equal to the row height in ItemAt.
      it->left = 0, it->top = y, it->width = w, it->height = 24;
      plat::Bitmap icon(0, 0);
      std::string text;
      if (rk == 0) {
        std::string url = Text(ir, 1816, 512);
        icon = Picture(16, [&](plat::BitmapHandle h) {
          ISkinEngine_GetUrlBitmap16x16(h, url.c_str());
          return true;
        });
        text = Text(ir, 1304, 512);
      } else {
        // A portal the core does not know has no icon.
        icon = Picture(16, [&](plat::BitmapHandle h) {
          return ISkinEngine_GetRichMediaResBitmap16x16(h, ir.abPtScID) != 0;
        });
        text = Text(ir, 1296, 512);
      }
      pen.Draw(9, y + 3, icon);
      pen.Put(31, y + 4, pen.Dots(text, w - 34));
    }
    return;
  }

  if (kind == 4) {
    if (rk != 3 && rk != 4 && rk != 5) return;
    auto tiles = collect(4);
    // For text starting 46 into a tile: with a list of 276 this is 86, so it ends at 132 in a tile
    // of 138.
    const int cut = w / 2 - 52;
    for (size_t i = 0; i < tiles.size(); ++i) {
      TMiniPortalMsgItem* it = tiles[i];
      const ShareMsgRecord& ir = it->record;
      // The same right-to-left order as in ItemAt; change both together or clicks land on the
      // wrong tile.
      const int ox = i % 2 == 0 ? 138 : 0, oy = (i % 4 == 2 || i % 4 == 3) ? 50 : 0;
      it->left = ox, it->top = oy, it->width = 138, it->height = 50;
      if (rk == 3) {
        pen.Draw(ox + 46, oy + 5, Provider16(ir));
        pen.Draw(ox + 7, oy + 7, RichMedia(ir, 1300, 0));
        pen.Put(ox + 68, oy + 6, pen.Dots(Text(ir, 2456, 128), cut, true), true);
        pen.Put(ox + 46, oy + 27, pen.Dots(Text(ir, 2912, 65), cut));
      } else if (rk == 4) {
        pen.Draw(ox + 7, oy + 7, Provider32(ir));
        pen.Put(ox + 46, oy + 6, pen.Dots(Text(ir, 1816, 65), cut, true), true);
        pen.Put(ox + 46, oy + 27, pen.Dots(Text(ir, 1881, 256), cut));
      } else {
        pen.Draw(ox + 46, oy + 5, Provider16(ir));
        pen.Draw(ox + 7, oy + 7, RichMedia(ir, 1948, 0));
        pen.Put(ox + 46, oy + 6, pen.Dots(Text(ir, 1820, 128), cut, true), true);
        // The number at 1304 chooses the second line's field: 1 takes the one at 2758, other
        // values the one at 2237.
        std::string second = Int(ir, 1304) == 1 ? Text(ir, 2758, 65) : Text(ir, 2237, 33);
        pen.Put(ox + 46, oy + 27, pen.Dots(second, cut));
      }
    }
    return;
  }

  first->left = 0, first->top = 0, first->width = w, first->height = list.Height();
  const int sub = Int(r, 1304);
  if (kind == 5) {
    // Two record kinds share this layout and differ in their field offsets; only record kind 3 has
    // a score drawn.
    const bool movie = rk == 3;
    if (!movie && !(rk == 5 && sub == 1)) return;
    pen.Draw(7, 7, RichMedia(r, movie ? 1300 : 1948, 4));
    pen.Draw(54, 5, Provider16(r));
    // At a width of 276 the name gets 112 pixels and ends by 188. The year then starts at 191 at
    // the latest, which leaves 30 before the score at 221.
    std::string name = pen.Dots(Text(r, movie ? 2456 : 1820, 128), w - 164, true);
    pen.Put(76, 6, name, true);
    pen.Put(pen.Width(name, true) + 79, 6, "(" + std::to_string(YearOf(Int(r, movie ? 2712 : 2656))) + ")");
    if (movie) pen.Put(w - 55, 6, "评价：" + Tenths(Int(r, 3044)));
    std::string region = "地区：" + Text(r, movie ? 2716 : 2660, movie ? 33 : 98);
    pen.Put(54, 28, region);
    int rw = pen.Width(region);
    // Starts 12 pixels after the region text and gets what remains, less 6 at the right edge.
    pen.Put(rw + 66, 28, pen.Dots("类型：" + Text(r, movie ? 2749 : 2237, 33), w - rw - 72));
    pen.Put(54, 49, pen.Dots("主演：" + Text(r, movie ? 2912 : 2758, 65), w - 60));
    return;
  }

  if (kind == 6) {
    if (rk != 1) return;
    pen.Draw(250, 5, Provider16(r));
    // Entries are 136 bytes apart, with the title at 0, the remark at 65 and the score at 132.
    // Entry 2 therefore has them at 2000, 2065 and 2132.
    auto entryTitle = [&](int i) { return Text(r, 1728 + 136 * size_t(i), 65); };
    auto entryRemark = [&](int i) { return Text(r, 1728 + 136 * size_t(i) + 65, 65); };
    auto entryScore = [&](int i) { return Int(r, 1728 + 136 * size_t(i) + 132); };
    auto row = [&](int i, int y) {
      std::string title = pen.Dots(std::to_string(i + 1) + "." + entryTitle(i), w - 52, true);
      pen.Put(9, y, title, true);
      // Measured after cutting, so the remark follows 12 pixels behind the title as drawn, and the
      // score 12 behind the remark.
      int tw = pen.Width(title, true);
      std::string remark = entryRemark(i);
      pen.Put(tw + 21, y, remark);
      pen.Put(tw + pen.Width(remark) + 33, y, "评" + Tenths(entryScore(i)));
    };
    // One record holds ten entries over two pages. This page shows the first with its picture and
    // the next four at y 70, 91, 112 and 133; the other shows the last five from y 30 to 114.
    if (n.rankPage) {
      pen.Draw(7, 7, RichMedia(r, 1372, 4));
      pen.Put(54, 6, pen.Dots("1." + entryTitle(0), w - 132, true), true);
      pen.Put(w - 78, 6, "评价：" + Tenths(entryScore(0)));
      pen.Put(54, 28, pen.Dots(Text(r, 1661, 67), w - 54));
      pen.Put(54, 49, entryRemark(0));
      for (int i = 1; i <= 4; ++i) row(i, 21 * i + 49);
    } else {
      for (int i = 5; i <= 9; ++i) row(i, 21 * i - 75);
    }
    return;
  }

  if (kind == 8) {
    if (rk == 6) {
      pen.Draw(89, 5, Provider16(r));
      std::string city = "(" + Text(r, 1552, 33) + ")";
      pen.Put(111, 6, city, false, 0x0000FF);
      int cw = pen.Width(city);
      pen.Draw(7, 7, RichMedia(r, 1585, 8));
      std::string title = Text(r, 1874, 256);
      // The text tools measure with the canvas's current font, which the city's plain text has
      // just set, so bold must be chosen before splitting the title.
      canvas.font = plain;
      canvas.font.bold = true;
      int fit = 0;
      std::string head = VekorTextFitToWidth(canvas, title, w - cw - 114, fit);
      pen.Put(cw + 114, 6, head, true);
      // What did not fit beside the city goes on a second line from x = 89, cut at the right edge
      // if it is still too long.
      if (head.size() < title.size()) {
        canvas.font = plain;
        canvas.font.bold = true;
        int used = 0;
        pen.Put(89, 28, VekorTextCutToWidth(canvas, title.substr(head.size()), w - 89, used), true);
      }
      char when[32];
      VekorEncdecAnsiCppDt2CBDtString(Int(r, 2404), when);
      when[31] = 0;
      std::string deadline = FirstChars(when, 11) + "到期";
      pen.Put(89, 49, deadline);
      pen.Put(pen.Width(deadline) + 101, 49, std::to_string(Int(r, 2400)) + "人已购买");
    } else if (rk == 5 && sub == 2) {
      pen.Draw(7, 7, RichMedia(r, 1948, 4));
      std::string name = pen.Dots(Text(r, 1820, 128), w - 95, true);
      pen.Put(89, 6, name, true);
      pen.Put(89 + pen.Width(name, true) + 3, 6, "(" + Text(r, 2237, 33) + ")");
      canvas.font = plain;
      plat::TextList lines;
      VekorTextWrapLines(canvas, w - 95, Text(r, 2270, 386), lines);
      // Only the first two wrapped lines are shown, at y 28 and 49.
      for (int i = 0; i < 2 && i < lines.Count(); ++i) pen.Put(89, 28 + 21 * i, lines.Strings(i));
    }
    return;
  }

  // kind 9: one feed entry.
  if (rk != 7) return;
  pen.Draw(9, 6, Provider16(r));
  pen.Put(31, 7, pen.Dots(Text(r, 1296, 256), w - 34, true), true);
  std::string rest = Text(r, 1808, 1024);
  const int ys[3] = {30, 49, 68};
  // The first two lines take what fits and leave the remainder to the next; the third is cut, as
  // no line follows it.
  for (int line = 0; line < 3 && !rest.empty(); ++line) {
    canvas.font = plain;
    std::string part;
    if (line < 2) {
      int fit = 0;
      part = VekorTextFitToWidth(canvas, rest, w - 6, fit);
    } else {
      int used = 0;
      part = VekorTextCutToWidth(canvas, rest, w - 6, used);
    }
    pen.Put(9, ys[line], part);
    // An empty part means not even one character fitted, so further lines would get no further
    // either.
    if (part.empty()) break;
    // Removes as many bytes as were drawn, which relies on part being the unchanged beginning of
    // rest.
    rest = rest.substr(part.size());
  }
}
