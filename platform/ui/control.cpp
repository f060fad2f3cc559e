/*
 * Implements the tree of controls inside a form: ownership, layout, painting, hit testing and the
 * basic kinds such as panels, labels and buttons. Children belong to their parent and are listed
 * bottom to top, so painting walks the list forward and hit testing backward. Bounds are relative
 * to the parent and are summed up the chain where form coordinates are needed. Setters change the
 * state, mark the area for repaint and, where alignment is involved, let the parent lay out again.
 * PaintTree does the drawing and hands Paint a canvas whose origin is the control's own corner.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/gui/windows.h"
#include "platform/paint/textengine.h"
#include "platform/ui/form.h"

namespace ui {

namespace {

// Puts c on top of its band among its parent's children: graphic controls
// below windowed ones.
void PutOnTop(std::vector<Control*>& list, Control* c) {
  if (c->Windowed()) {
    list.push_back(c);
    return;
  }
  // The list's end is the top. With no windowed child find_if gives the end, so the graphic
  // control is simply appended.
  list.insert(std::find_if(list.begin(), list.end(), [](Control* x) { return x->Windowed(); }), c);
}

}  // namespace

Control::Control(Control* parent) : m_parent(parent) {
  // Each kind's constructor moves it into its band (Windowed() is not the
  // kind's yet here).
  if (m_parent) m_parent->m_children.push_back(this);
}

// Each child takes itself out of m_children in its own destructor, which is what ends the loop.
// The form is told and the area marked for repaint before the control leaves its parent's list; a
// visible aligned control then gives its space back to its siblings.
Control::~Control() {
  while (!m_children.empty()) delete m_children.back();
  if (m_parent) {
    if (Form* f = m_parent->OwnerForm()) {
      f->ControlGone(this);
      if (VisibleInForm()) f->InvalidateFormRect(FormRect());
    }
    auto& l = m_parent->m_children;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    if (m_align != Align::None && m_align != Align::Custom && m_visible) m_parent->Realign();
  }
}

Form* Control::OwnerForm() { return m_parent ? m_parent->OwnerForm() : nullptr; }

bool Control::VisibleInForm() const {
  for (const Control* c = this; c && c->m_parent; c = c->m_parent)
    if (!c->m_visible) return false;
  return true;
}

bool Control::Showing() const {
  if (!m_visible || !m_parent) return false;
  return m_parent->Showing();
}

// The root's bounds are left out, as form coordinates begin at its corner. A control at 10,10 in a
// panel at 100,50 has its own corner at 110,60.
plat::Point Control::ClientToForm(plat::Point p) const {
  for (const Control* c = this; c && c->m_parent; c = c->m_parent) {
    p.x += c->m_bounds.left;
    p.y += c->m_bounds.top;
  }
  return p;
}

plat::Rect Control::FormRect() const {
  plat::Point o = ClientToForm({0, 0});
  return {o.x, o.y, o.x + Width(), o.y + Height()};
}

// Equal bounds return at once, with no repaint or layout. Otherwise both the old and the new place
// are marked, which is why Invalidate stands on either side of the assignment.
void Control::SetBounds(int left, int top, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  plat::Rect r{left, top, left + width, top + height};
  if (r == m_bounds) return;
  Invalidate();
  bool resized = r.Width() != m_bounds.Width() || r.Height() != m_bounds.Height();
  m_bounds = r;
  Invalidate();
  BoundsChanged();
  if (resized) Realign();
  // While the parent is in its own Realign this call comes from there and must not ask for
  // another.
  if (m_parent && m_align != Align::None && m_align != Align::Custom && !m_parent->m_aligning)
    m_parent->Realign();
  // Child windows are placed in form coordinates, so they have to follow a mere move too.
  PlaceChildWindows();
}

void Control::SetAlign(Align align) {
  if (align == m_align) return;
  m_align = align;
  if (m_parent) m_parent->Realign();
}

// Hands out the client area from the outside in: tops and bottoms at full width, lefts and rights
// between them, clients the rest. In 200 x 100 with a top of 20, a bottom of 10 and a left of 50,
// the left gets 0,20 to 50,90 and the client 50,20 to 200,90. Several client children get the same
// rectangle. m_aligning keeps the SetBounds calls made here from starting a nested layout.
void Control::Realign() {
  if (m_aligning) return;
  m_aligning = true;
  plat::Rect rest = ClientRect();
  auto of = [this](Align a) {
    std::vector<Control*> out;
    for (Control* c : m_children)
      if (c->m_visible && c->m_align == a) out.push_back(c);
    return out;
  };
  // Stable, so children at the same position keep their list order. The negated keys below put the
  // bottommost and the rightmost first, next to their edge.
  auto byKey = [](std::vector<Control*>& v, auto key) {
    std::stable_sort(v.begin(), v.end(), [&](Control* a, Control* b) { return key(a) < key(b); });
  };
  std::vector<Control*> tops = of(Align::Top), bottoms = of(Align::Bottom), lefts = of(Align::Left),
                        rights = of(Align::Right), clients = of(Align::Client);
  byKey(tops, [](Control* c) { return c->Top(); });
  byKey(bottoms, [](Control* c) { return -c->m_bounds.bottom; });
  byKey(lefts, [](Control* c) { return c->Left(); });
  byKey(rights, [](Control* c) { return -c->m_bounds.right; });
  for (Control* c : tops) {
    int h = c->Height();
    c->SetBounds(rest.left, rest.top, rest.Width(), h);
    rest.top += h;
  }
  for (Control* c : bottoms) {
    int h = c->Height();
    c->SetBounds(rest.left, rest.bottom - h, rest.Width(), h);
    rest.bottom -= h;
  }
  for (Control* c : lefts) {
    int w = c->Width();
    c->SetBounds(rest.left, rest.top, w, std::max(0, rest.Height()));
    rest.left += w;
  }
  for (Control* c : rights) {
    int w = c->Width();
    c->SetBounds(rest.right - w, rest.top, w, std::max(0, rest.Height()));
    rest.right -= w;
  }
  for (Control* c : clients) c->SetBounds(rest.left, rest.top, std::max(0, rest.Width()), std::max(0, rest.Height()));
  m_aligning = false;
}

void Control::SetVisible(bool visible) {
  if (visible == m_visible) return;
  // Asked for while still visible, since Invalidate does nothing for a hidden control.
  if (!visible) Invalidate();
  m_visible = visible;
  if (visible) Invalidate();
  if (m_parent && m_align != Align::None && m_align != Align::Custom) m_parent->Realign();
  PlaceChildWindows();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  Invalidate();
}

uint32_t Control::Color() const { return m_parentColor && m_parent ? m_parent->Color() : m_color; }

void Control::SetColor(uint32_t color) {
  m_color = color;
  m_parentColor = false;
  Invalidate();
}

void Control::SetParentColor(bool on) {
  m_parentColor = on;
  Invalidate();
}

plat::Font Control::Font() const { return m_parentFont && m_parent ? m_parent->Font() : m_font; }

void Control::SetFont(const plat::Font& font) {
  m_font = font;
  m_parentFont = false;
  FontChanged();
}

void Control::SetParentFont(bool on) {
  if (on == m_parentFont) return;
  // Takes over the inherited font, so the look stays the same; Font() has to be asked before the
  // flag changes.
  if (!on) m_font = Font();
  m_parentFont = on;
  FontChanged();
}

// Goes down only through children that use the parent font; one with a font of its own shields
// what lies below it.
void Control::FontChanged() {
  for (Control* c : m_children)
    if (c->m_parentFont) c->FontChanged();
  Invalidate();
}

void Control::SetCursor(Cursor cursor) {
  m_cursor = cursor;
  // The window has one cursor, so it changes now only if the pointer is over this control, or over
  // no control when this is the form itself. Otherwise the value is just stored.
  if (Form* f = OwnerForm(); f && (f->HoverControl() == this || (f == this && !f->HoverControl())))
    plat::SetWindowCursor(f->Handle(), cursor);
}

void Control::Invalidate() {
  // One walk up to the root, which alone can be the form (a form has no
  // parent): the visibility and the place in the form on the way. A text
  // set in twenty windows walks each chain once, not three times.
  plat::Point o{0, 0};
  Control* root = this;
  for (; root->m_parent; root = root->m_parent) {
    if (!root->m_visible) return;
    o.x += root->m_bounds.left;
    o.y += root->m_bounds.top;
  }
  Form* f = root->OwnerForm();
  if (!f) return;
  if (f == this) {
    plat::InvalidateRect(f->Handle(), nullptr, false);
    return;
  }
  f->InvalidateFormRect({o.x, o.y, o.x + Width(), o.y + Height()});
}

void Control::Repaint() {
  Invalidate();
  if (Form* f = OwnerForm()) plat::UpdateWindow(f->Handle());
}

plat::Point Control::ClientToScreen(plat::Point p) {
  Form* f = OwnerForm();
  p = ClientToForm(p);
  return f ? plat::ClientToScreen(f->Handle(), p) : p;
}

plat::Point Control::ScreenToClient(plat::Point p) {
  plat::Point o = ClientToScreen({0, 0});
  return {p.x - o.x, p.y - o.y};
}

void Control::BringToFront() {
  if (!m_parent) return;
  auto& l = m_parent->m_children;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  PutOnTop(l, this);
  Invalidate();
}

void Control::AddChildWindow(plat::WndHandle child, const plat::Rect& inControl) {
  // Takes out an earlier entry, so a window is listed once, with its latest rectangle.
  RemoveChildWindow(child);
  m_windows.push_back({child, inControl, false});
  PlaceChildWindows();
}

void Control::RemoveChildWindow(plat::WndHandle child) {
  m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                 [&](const ChildWindow& w) { return w.window == child; }),
                  m_windows.end());
}

void Control::PlaceChildWindows() {
  bool shown = VisibleInForm();
  plat::Point o = ClientToForm({0, 0});
  for (ChildWindow& w : m_windows) {
    if (!plat::IsGuiWindow(w.window)) continue;
    plat::MoveWindow(w.window, w.rect.Offset(o.x, o.y));
    // Marks the windows hidden here. One that was hidden already keeps its flag clear and is not
    // shown when the control comes back.
    if (!shown && plat::IsWindowVisible(w.window)) {
      plat::ShowWindow(w.window, plat::SW_HIDE);
      w.hiddenByUs = true;
    } else if (shown && w.hiddenByUs) {
      plat::ShowWindow(w.window, plat::SW_SHOWNA);
      w.hiddenByUs = false;
    }
  }
  for (Control* c : m_children) c->PlaceChildWindows();
}

// During painting this is the real canvas, otherwise a 1 x 1 one that lets text be measured. Its
// font is set anew on each call, as the control's may have changed.
plat::Canvas& Control::Canvas() {
  if (m_paintCanvas) return *m_paintCanvas;
  if (!m_scratch) {
    m_scratch = std::make_unique<plat::Bitmap>(1, 1);
    m_scratchCanvas = std::make_unique<plat::Canvas>(*m_scratch);
  }
  m_scratchCanvas->font = Font();
  return *m_scratchCanvas;
}

// Takes p in this control's own coordinates and tries the topmost child first. A disabled child is
// passed over, so what lies under it gets the pointer; the first child hit decides, without a look
// at its siblings.
Control* Control::ControlAt(plat::Point p) {
  if (!m_enabled) return nullptr;
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    Control* c = *it;
    if (!c->m_visible || !c->m_enabled || !c->m_bounds.Contains(p.x, p.y)) continue;
    return c->ControlAt({p.x - c->Left(), p.y - c->Top()});
  }
  return this;
}

bool Control::Focused() {
  Form* f = OwnerForm();
  return f && f->ActiveControl() == this && plat::GetFocus() == f->Handle();
}

void Control::SetFocus() {
  Form* f = OwnerForm();
  if (!f || !CanFocus()) return;
  f->SetActiveControl(this);
  plat::SetFocus(f->Handle());
}

void Control::Paint(plat::Canvas&) {}

void Control::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}
void Control::MouseMove(ShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}
void Control::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}
void Control::Click() {
  if (OnClick) OnClick(*this);
}
void Control::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}
void Control::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}
void Control::KeyDown(uint16_t&, ShiftState) {}
void Control::KeyPress(uint32_t) {}

namespace {
// Puts the canvas in place for the length of a Paint and clears the slot even when a handler
// throws.
struct PaintingWith {
  plat::Canvas*& slot;
  PaintingWith(plat::Canvas*& s, plat::Canvas* c) : slot(s) { slot = c; }
  ~PaintingWith() { slot = nullptr; }
};
}  // namespace

// Draws this control and then its visible children. The clip narrows at each level, so a child
// cannot draw outside its parent, and an empty one ends the whole branch. The clip is moved to the
// control's coordinates to match the canvas origin.
void Control::PaintTree(plat::Bitmap& surface, plat::Point surfaceOrigin, const plat::Rect& clipInForm) {
  plat::Rect mine = FormRect();
  plat::Rect clip = plat::Intersect(mine, clipInForm);
  if (clip.Empty()) return;
  if (!CoveredBelow(clip, {mine.left, mine.top})) {
    plat::Canvas c(surface);
    c.SetOrigin(surfaceOrigin.x + mine.left, surfaceOrigin.y + mine.top);
    c.SetClip(clip.Offset(-mine.left, -mine.top));
    c.font = Font();
    c.brush.color = Color();
    PaintingWith p(m_paintCanvas, &c);
    Paint(c);
  }
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->m_visible) m_children[i]->PaintTree(surface, surfaceOrigin, clip);
}

// Tells whether one child, or something inside it, hides the whole of rect, so that painting
// beneath it can be skipped. Two opaque children that hide half each do not count. A child that is
// not Opaque is searched further, but only when it contains rect itself.
bool Control::CoveredBelow(const plat::Rect& rect, plat::Point origin) const {
  for (const Control* c : m_children) {
    if (!c->m_visible) continue;
    const plat::Rect r = c->m_bounds.Offset(origin.x, origin.y);
    if (plat::Intersect(r, rect) != rect) continue;
    if (c->Opaque || c->CoveredBelow(rect, {r.left, r.top})) return true;
  }
  return false;
}

Panel::Panel(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_bounds = {0, 0, 185, 41};
}

void Panel::Paint(plat::Canvas& canvas) {
  canvas.brush.color = Color();
  canvas.brush.style = plat::BrushStyle::Solid;
  canvas.FillRect(ClientRect());
}

Frame::Frame(Control* parent) : Panel(parent) {
  m_parentColor = true;
  m_bounds = {0, 0, 320, 240};
}

PaintBox::PaintBox(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_parentColor = true;
  m_bounds = {0, 0, 105, 105};
}

void PaintBox::Paint(plat::Canvas&) {
  if (OnPaint) OnPaint(*this);
}

Image::Image(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_bounds = {0, 0, 105, 105};
}

void Image::Paint(plat::Canvas& canvas) {
  if (Picture.Empty()) return;
  Picture.SetTransparent(Transparent);
  if (Stretch) {
    canvas.StretchDraw(ClientRect(), Picture);
  } else if (Center) {
    canvas.Draw((Width() - Picture.Width()) / 2, (Height() - Picture.Height()) / 2, Picture);
  } else {
    canvas.Draw(0, 0, Picture);
  }
}

Label::Label(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_parentColor = true;
  m_bounds = {0, 0, 0, 0};
  AdjustBounds();
}

void Label::SetCaption(const std::string& gbk) {
  if (gbk == m_caption) return;
  m_caption = gbk;
  AdjustBounds();
  Invalidate();
}

void Label::SetAutoSize(bool on) {
  m_autoSize = on;
  AdjustBounds();
}

void Label::SetWordWrap(bool on) {
  m_wordWrap = on;
  AdjustBounds();
  Invalidate();
}

void Label::SetTransparent(bool on) {
  m_transparent = on;
  Invalidate();
}

void Label::SetAlignment(Alignment a) {
  m_alignment = a;
  Invalidate();
}

void Label::FontChanged() {
  AdjustBounds();
  Control::FontChanged();
}

// Fits the label to its text when automatic sizing is on; without a text engine the bounds stay.
// With word wrap the width is given and only the height follows.
void Label::AdjustBounds() {
  if (!m_autoSize) return;
  plat::TextEngine* te = plat::TextEngine::ForThisThread();
  if (!te) return;
  // An empty caption measures as one blank, so that the label keeps a line.
  std::string text = m_caption.empty() ? std::string(" ") : m_caption;
  plat::Font f = Font();
  if (m_wordWrap) {
    std::vector<plat::TextLine> lines;
    int h = te->Wrap(f, text, std::max(1, Width()), lines);
    SetBounds(Left(), Top(), Width(), h);
    return;
  }
  plat::Size e = te->Measure(f, text);
  int left = Left();
  // Keeps the right edge: a label from 10 to 90 whose text is now 50 wide starts at 40.
  if (m_alignment == Alignment::RightJustify) left = m_bounds.right - e.width;
  SetBounds(left, Top(), e.width, e.height);
}

void Label::Paint(plat::Canvas& canvas) {
  if (!m_transparent) {
    canvas.brush.color = Color();
    canvas.brush.style = plat::BrushStyle::Solid;
    canvas.FillRect(ClientRect());
  }
  canvas.brush.style = plat::BrushStyle::Clear;
  if (!Enabled()) canvas.font.color = clGrayText;
  // WrapText serves left alignment; the other two need the width of each line, so they are drawn
  // line by line below.
  if (m_wordWrap && m_alignment == Alignment::LeftJustify) {
    canvas.WrapText(ClientRect(), m_caption);
    return;
  }
  if (m_wordWrap) {
    plat::TextEngine* te = plat::TextEngine::ForThisThread();
    if (!te) return;
    std::vector<plat::TextLine> lines;
    int h = te->Wrap(canvas.font, m_caption, std::max(1, Width()), lines);
    int lineH = lines.empty() ? 0 : h / static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = m_caption.substr(lines[i].start, lines[i].length);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      int w = canvas.TextWidth(text);
      int x = m_alignment == Alignment::RightJustify ? Width() - w : (Width() - w) / 2;
      canvas.TextOut(x, static_cast<int>(i) * lineH, text);
    }
    return;
  }
  int x = 0;
  if (m_alignment != Alignment::LeftJustify) {
    int w = canvas.TextWidth(m_caption);
    x = m_alignment == Alignment::RightJustify ? Width() - w : (Width() - w) / 2;
  }
  canvas.TextOut(x, 0, m_caption);
}

SpeedButton::SpeedButton(Control* parent) : Control(parent) {
  if (m_parent) BringToFront();
  m_bounds = {0, 0, 23, 22};
}

// A button of group 0 cannot stay down, and without AllowAllUp one that is down is not raised by
// this call.
void SpeedButton::SetDown(bool down) {
  if (GroupIndex == 0) down = false;
  if (down == m_down) return;
  if (!down && !AllowAllUp) return;
  m_down = down;
  if (down && m_parent) {
    for (Control* c : m_parent->Controls()) {
      auto* b = dynamic_cast<SpeedButton*>(c);
      if (b && b != this && b->GroupIndex == GroupIndex && b->m_down) {
        // Set directly, as SetDown(false) would refuse without AllowAllUp; this is how a button
        // gives way to another of its group.
        b->m_down = false;
        b->Invalidate();
      }
    }
  }
  Invalidate();
}

void SpeedButton::Paint(plat::Canvas& canvas) {
  bool sunk = m_down || m_pressed;
  canvas.brush.style = plat::BrushStyle::Solid;
  canvas.brush.color = Color();
  canvas.FillRect(ClientRect());
  if (sunk || m_hot) {
    canvas.brush.color = clBtnShadow;
    canvas.FrameRect(ClientRect());
  }
  int shift = sunk ? 1 : 0;
  int textW = Caption.empty() ? 0 : canvas.TextWidth(Caption);
  int gap = !Glyph.Empty() && textW ? 4 : 0;
  // In a width of 75, a glyph of 16 and a text of 24 make 44 with the gap: the glyph starts at 15
  // and the text at 35, one more when sunk.
  int total = Glyph.Width() + gap + textW;
  int x = (Width() - total) / 2 + shift;
  if (!Glyph.Empty()) {
    canvas.Draw(x, (Height() - Glyph.Height()) / 2 + shift, Glyph);
    x += Glyph.Width() + gap;
  }
  if (textW) {
    canvas.brush.style = plat::BrushStyle::Clear;
    if (!Enabled()) canvas.font.color = clGrayText;
    canvas.TextOut(x, (Height() - canvas.TextHeight(Caption)) / 2 + shift, Caption);
  }
}

void SpeedButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left) {
    m_pressed = true;
    Invalidate();
  }
  Control::MouseDown(button, shift, x, y);
}

void SpeedButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left && m_pressed) {
    m_pressed = false;
    Invalidate();
  }
  Control::MouseUp(button, shift, x, y);
}

void SpeedButton::Click() {
  // Comes before the handler, so OnClick sees the new state. In a group without AllowAllUp a click
  // on the button that is down leaves it down.
  if (GroupIndex != 0) SetDown(!m_down);
  Control::Click();
}

void SpeedButton::MouseEnter() {
  m_hot = true;
  Invalidate();
  Control::MouseEnter();
}

void SpeedButton::MouseLeave() {
  m_hot = false;
  Invalidate();
  Control::MouseLeave();
}

}  // namespace ui
