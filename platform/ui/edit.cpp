/*
 * Keeps one line of GBK text with a byte anchor, a byte caret and a pixel scroll. Keys, typing and
 * the mouse come down to two steps: Move places the caret, and Replace swaps the selection for new
 * text and then calls OnChange. The selection is what lies between anchor and caret, in either
 * order. Snap, Prev and Next keep positions off the middle of a two-byte character.
 */
#include "platform/ui/edit.h"

#include <algorithm>

#include "platform/gbk.h"
#include "platform/paint/textengine.h"

namespace ui {

namespace {
constexpr int kMargin = 2;
}

Edit::Edit(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_color = clWindow;
  m_bounds = {0, 0, 121, 21};
}

// Character boundaries are found from the start: a trail byte may look
// like a lead one. The largest boundary at or below pos.
int Edit::Snap(int pos) const {
  // With a one-byte character and then a two-byte one, Snap(2) steps to 1, then to 3, which is
  // past 2, and returns 1. A lead byte with nothing after it counts as one byte.
  int n = static_cast<int>(m_text.size()), at = 0;
  for (int i = 0; i < n && i <= pos;) {
    at = i;
    i += plat::IsGbkLead(static_cast<unsigned char>(m_text[i])) && i + 1 < n ? 2 : 1;
    if (i <= pos) at = i;
  }
  return std::clamp(at, 0, n);
}

int Edit::Prev(int pos) const { return pos <= 0 ? 0 : Snap(pos - 1); }

int Edit::Next(int pos) const {
  int n = static_cast<int>(m_text.size());
  if (pos >= n) return n;
  int s = Snap(pos);
  return s + (plat::IsGbkLead(static_cast<unsigned char>(m_text[s])) && s + 1 < n ? 2 : 1);
}

void Edit::SetText(const std::string& gbk) {
  if (SetTextQuietly(gbk) && OnChange) OnChange(*this);
}

// Old positions mean nothing in a new text, so caret, selection and scroll go back to the start.
// An equal text leaves them alone.
bool Edit::SetTextQuietly(const std::string& gbk) {
  if (gbk == m_text) return false;
  m_text = gbk;
  m_anchor = m_caret = 0;
  m_scroll = 0;
  Invalidate();
  return true;
}

int Edit::SelStart() const { return std::min(m_anchor, m_caret); }
int Edit::SelLength() const { return std::abs(m_caret - m_anchor); }

void Edit::SetSelStart(int pos) {
  m_anchor = m_caret = Snap(std::max(0, pos));
  Invalidate();
}

// Counts from the left end of the present selection, so SetSelStart goes first.
void Edit::SetSelLength(int length) {
  int start = SelStart();
  m_anchor = start;
  m_caret = Snap(start + std::max(0, length));
  Invalidate();
}

std::string Edit::SelText() const { return m_text.substr(SelStart(), SelLength()); }

void Edit::SelectAll() {
  m_anchor = 0;
  m_caret = static_cast<int>(m_text.size());
  Invalidate();
}

void Edit::SetSelText(const std::string& gbk) { Replace(gbk); }

void Edit::Replace(const std::string& gbk) {
  int a = SelStart(), n = SelLength();
  // Replacing nothing with nothing is no change, so OnChange stays silent.
  if (n == 0 && gbk.empty()) return;
  m_text.replace(a, n, gbk);
  m_anchor = m_caret = a + static_cast<int>(gbk.size());
  Changed();
}

void Edit::Changed() {
  Invalidate();
  if (OnChange) OnChange(*this);
}

// Clamps but does not snap, so callers pass a character boundary.
void Edit::Move(int pos, bool extend) {
  m_caret = std::clamp(pos, 0, static_cast<int>(m_text.size()));
  if (!extend) m_anchor = m_caret;
  Invalidate();
}

int Edit::PosAt(int x) {
  plat::TextEngine* te = plat::TextEngine::ForThisThread();
  if (!te) return 0;
  plat::Font f = Font();
  int want = x + m_scroll - kMargin;
  if (want <= 0) return 0;
  int fit = 0;
  plat::Size whole;
  te->Fit(f, m_text, want, fit, whole);
  if (fit >= static_cast<int>(m_text.size())) return static_cast<int>(m_text.size());
  int next = Next(fit);
  int w1 = te->Measure(f, m_text.substr(0, fit)).width;
  int w2 = te->Measure(f, m_text.substr(0, next)).width;
  // The nearer edge wins: want 10 between edges 6 and 13 gives next, since 4 is more than 3. A tie
  // goes left.
  return want - w1 <= w2 - want ? fit : next;
}

void Edit::Paint(plat::Canvas& canvas) {
  canvas.brush.style = plat::BrushStyle::Solid;
  canvas.brush.color = Color();
  canvas.FillRect(ClientRect());
  if (!Enabled()) canvas.font.color = clGrayText;
  int lineH = canvas.TextHeight(m_text.empty() ? std::string(" ") : m_text);
  int y = (Height() - lineH) / 2;
  int caretX = canvas.TextWidth(m_text.substr(0, m_caret));
  int view = Width() - 2 * kMargin;
  // Scrolls just enough to show the caret. At width 121 the view is 117, so a caret at 150 makes
  // the scroll 33 and lands at pixel 119.
  if (caretX - m_scroll > view) m_scroll = caretX - view;
  if (caretX < m_scroll) m_scroll = caretX;
  int x0 = kMargin - m_scroll;
  canvas.brush.style = plat::BrushStyle::Clear;
  canvas.TextOut(x0, y, m_text);
  bool focused = Focused();
  if (SelLength() > 0 && focused) {
    int a = SelStart(), b = a + SelLength();
    int xa = x0 + canvas.TextWidth(m_text.substr(0, a));
    int xb = x0 + canvas.TextWidth(m_text.substr(0, b));
    plat::Rect band{xa, y, xb, y + lineH};
    plat::Rect keep = canvas.Clip();
    // The whole text is drawn again from x0 under the clip, so selected glyphs fall exactly on the
    // plain ones.
    canvas.SetClip(plat::Intersect(keep, band));
    canvas.brush.style = plat::BrushStyle::Solid;
    canvas.brush.color = clHighlight;
    canvas.FillRect(band);
    canvas.brush.style = plat::BrushStyle::Clear;
    canvas.font.color = clHighlightText;
    canvas.TextOut(x0, y, m_text);
    canvas.SetClip(keep);
  }
  if (focused) {
    canvas.brush.style = plat::BrushStyle::Solid;
    canvas.brush.color = clWindowText;
    canvas.FillRect({x0 + caretX, y, x0 + caretX + 1, y + lineH});
  }
}

void Edit::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left) {
    Move(PosAt(x), (shift & ssShift) != 0);
    m_dragging = true;
  }
  Control::MouseDown(button, shift, x, y);
}

void Edit::MouseMove(ShiftState shift, int x, int y) {
  if (m_dragging) Move(PosAt(x), true);
  Control::MouseMove(shift, x, y);
}

void Edit::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left) m_dragging = false;
  Control::MouseUp(button, shift, x, y);
}

void Edit::KeyDown(uint16_t& key, ShiftState shift) {
  // The handler goes first and may change the key, so setting it to 0 swallows it. It may change
  // the text too, so n is read afterwards.
  if (OnKeyDown) OnKeyDown(*this, key, shift);
  bool extend = (shift & ssShift) != 0;
  int n = static_cast<int>(m_text.size());
  switch (key) {
    case VK_LEFT:
      // With a selection and no Shift, the arrow only drops the selection, leaving the caret at
      // that end.
      Move(SelLength() && !extend ? SelStart() : Prev(m_caret), extend);
      break;
    case VK_RIGHT:
      Move(SelLength() && !extend ? SelStart() + SelLength() : Next(m_caret), extend);
      break;
    case VK_HOME: Move(0, extend); break;
    case VK_END: Move(n, extend); break;
    case VK_DELETE:
      if (ReadOnly) break;
      if (!SelLength()) {
        if (m_caret >= n) break;
        // With no selection, the next character is selected first, so that Replace does the
        // removal.
        m_anchor = m_caret;
        m_caret = Next(m_caret);
      }
      Replace({});
      break;
    case VK_BACK:
      if (ReadOnly) break;
      if (!SelLength()) {
        if (m_caret == 0) break;
        m_anchor = m_caret;
        m_caret = Prev(m_caret);
      }
      Replace({});
      break;
  }
}

void Edit::KeyPress(uint32_t code) {
  // Control characters (Backspace among them) are keys, handled above.
  if (ReadOnly || code < 0x20 || code == 0x7F) return;
  std::string s;
  // A code above 0xFF is a two-byte character, high byte first: 0xB0A1 becomes 0xB0, then 0xA1.
  if (code > 0xFF) s += static_cast<char>((code >> 8) & 0xFF);
  s += static_cast<char>(code & 0xFF);
  Replace(s);
}

}  // namespace ui
