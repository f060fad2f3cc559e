// The class library's light controls: a control is a rectangle in its
// parent's client coordinates that paints into its form's surface. A
// parent owns its children (deleting it deletes them). Windowed controls
// (panel, frame, edit) stay above the graphic ones (label, image, paint
// box, speed button) of the same parent, as the class library draws them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/gui/display.h"
#include "platform/paint/canvas.h"
#include "platform/paint/font.h"
#include "platform/paint/guiapi.h"
#include "platform/window.h"

namespace ui {

class Form;

// Colours, 0x00BBGGRR.
constexpr uint32_t clBlack = 0x000000, clWhite = 0xFFFFFF, clBtnFace = 0xF0F0F0, clWindow = 0xFFFFFF,
                   clWindowText = 0x000000, clHighlight = 0xD77800, clHighlightText = 0xFFFFFF,
                   clInfoBk = 0xE1FFFF, clGrayText = 0x6D6D6D, clBtnShadow = 0xA0A0A0;

// In the class library's order of laying out: top, bottom, left, right,
// client; none and custom keep their bounds.
enum class Align { None, Top, Bottom, Left, Right, Client, Custom };
enum class MouseButton { Left, Right, Middle };
enum class Alignment { LeftJustify, RightJustify, Center };
using Cursor = plat::gui::Cursor;
constexpr Cursor crDefault = Cursor::Arrow, crHandPoint = Cursor::Hand, crHSplit = Cursor::SizeWE,
                 crVSplit = Cursor::SizeNS, crSizeAll = Cursor::SizeAll;

// Shift states.
using ShiftState = uint32_t;
constexpr ShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

class Control;
using NotifyEvent = std::function<void(Control& sender)>;
using MouseEvent = std::function<void(Control& sender, MouseButton button, ShiftState shift, int x, int y)>;
using MouseMoveEvent = std::function<void(Control& sender, ShiftState shift, int x, int y)>;
using KeyEvent = std::function<void(Control& sender, uint16_t& key, ShiftState shift)>;

class ZVGUI_API Control {
 public:
  // Owned by the parent when one is given.
  explicit Control(Control* parent);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Control* Parent() const { return m_parent; }
  const std::vector<Control*>& Controls() const { return m_children; }
  // The form the control stands on (itself for a form), else null.
  virtual Form* OwnerForm();

  // Bounds in the parent's client coordinates.
  int Left() const { return m_bounds.left; }
  int Top() const { return m_bounds.top; }
  int Width() const { return m_bounds.Width(); }
  int Height() const { return m_bounds.Height(); }
  plat::Rect BoundsRect() const { return m_bounds; }
  plat::Rect ClientRect() const { return {0, 0, Width(), Height()}; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

  Align GetAlign() const { return m_align; }
  void SetAlign(Align align);

  bool Visible() const { return m_visible; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to a shown form.
  virtual bool Showing() const;
  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);

  // The parent's colour and font while ParentColor / ParentFont; setting
  // one turns its parent flag off.
  uint32_t Color() const;
  void SetColor(uint32_t color);
  bool ParentColor() const { return m_parentColor; }
  void SetParentColor(bool on);
  plat::Font Font() const;
  void SetFont(const plat::Font& font);
  bool ParentFont() const { return m_parentFont; }
  void SetParentFont(bool on);

  Cursor GetCursor() const { return m_cursor; }
  void SetCursor(Cursor cursor);
  std::string Hint;  // GBK
  bool ShowHint = false;
  intptr_t Tag = 0;
  // Set by a control whose Paint covers every pixel of its rectangle: the
  // controls under it skip their own Paint where it covers the dirty part.
  bool Opaque = false;

  MouseEvent OnMouseDown, OnMouseUp;
  MouseMoveEvent OnMouseMove;
  NotifyEvent OnClick, OnMouseEnter, OnMouseLeave;

  // Marks the control's rectangle for the next paint; Repaint paints now.
  void Invalidate();
  void Repaint();
  // Client coordinates of this control to the screen's, and to its form's.
  plat::Point ClientToScreen(plat::Point p);
  plat::Point ScreenToClient(plat::Point p);
  plat::Point ClientToForm(plat::Point p) const;
  // Topmost among its parent's controls of its kind (windowed or graphic).
  void BringToFront();

  // A window of the layer (a WS_CHILD of the form's window) placed at a
  // rectangle of this control's client area, moved with the control and
  // hidden while the control is not showing. Not owned.
  void AddChildWindow(plat::WndHandle child, const plat::Rect& inControl);
  void RemoveChildWindow(plat::WndHandle child);

  // The canvas of the paint under way (the control's client coordinates,
  // clipped to it and to the dirty rectangle); outside painting a canvas
  // with the control's font for measuring, whose drawing is not shown.
  plat::Canvas& Canvas();

  // The deepest showing, enabled control under a point of this client area
  // (this one when no child is there); null when this one is disabled.
  Control* ControlAt(plat::Point p);

  // Windowed controls can hold the focus and stay above graphic ones.
  virtual bool Windowed() const { return false; }
  virtual bool CanFocus() const { return false; }
  bool Focused();
  void SetFocus();

  // What the form calls; controls override to behave.
  virtual void Paint(plat::Canvas& canvas);
  virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
  virtual void MouseMove(ShiftState shift, int x, int y);
  virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
  virtual void Click();
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void KeyDown(uint16_t& key, ShiftState shift);
  virtual void KeyPress(uint32_t code);
  virtual void FocusChanged(bool) {}
  // The effective font changed (its own, or a parent's while ParentFont).
  virtual void FontChanged();
  // Lays the aligned children out in the client area.
  void Realign();

 protected:
  // The client rectangle in form coordinates.
  plat::Rect FormRect() const;
  virtual void BoundsChanged() {}
  // Visible with its parents up to the form (the form's own state aside).
  bool VisibleInForm() const;
  // Paints this control and its children onto the form's surface.
  friend class Form;
  void PaintTree(plat::Bitmap& surface, plat::Point surfaceOrigin, const plat::Rect& clipInForm);
  // Whether a visible opaque control among the children, or further down,
  // covers the rectangle (form coordinates; origin: this client's in the form).
  bool CoveredBelow(const plat::Rect& rect, plat::Point origin) const;
  void PlaceChildWindows();

  Control* m_parent = nullptr;
  std::vector<Control*> m_children;
  plat::Rect m_bounds{0, 0, 0, 0};
  Align m_align = Align::None;
  bool m_visible = true;
  bool m_enabled = true;
  uint32_t m_color = clBtnFace;
  bool m_parentColor = false;
  plat::Font m_font;
  bool m_parentFont = true;
  Cursor m_cursor = crDefault;
  bool m_aligning = false;
  struct ChildWindow {
    plat::WndHandle window;
    plat::Rect rect;
    bool hiddenByUs;
  };
  std::vector<ChildWindow> m_windows;
  plat::Canvas* m_paintCanvas = nullptr;
  std::unique_ptr<plat::Bitmap> m_scratch;
  std::unique_ptr<plat::Canvas> m_scratchCanvas;
};

// A container filled with its colour.
class ZVGUI_API Panel : public Control {
 public:
  explicit Panel(Control* parent);
  bool Windowed() const override { return true; }
  void Paint(plat::Canvas& canvas) override;
};

// A container of a designed part of a form; its parent's colour unless set.
class ZVGUI_API Frame : public Panel {
 public:
  explicit Frame(Control* parent);
};

// Painted by its OnPaint on Canvas().
class ZVGUI_API PaintBox : public Control {
 public:
  explicit PaintBox(Control* parent);
  NotifyEvent OnPaint;
  void Paint(plat::Canvas& canvas) override;
};

// A picture: at the top-left, centred or stretched; a transparent one
// leaves out its key colour (the lower-left pixel unless the picture
// names one).
class ZVGUI_API Image : public Control {
 public:
  explicit Image(Control* parent);
  plat::Bitmap Picture{0, 0};
  bool Transparent = false;
  bool Center = false;
  bool Stretch = false;
  void Paint(plat::Canvas& canvas) override;
};

class ZVGUI_API Label : public Control {
 public:
  explicit Label(Control* parent);
  const std::string& Caption() const { return m_caption; }
  void SetCaption(const std::string& gbk);
  // AutoSize makes the label as large as its text measures (with WordWrap,
  // only as high, at its width).
  bool AutoSize() const { return m_autoSize; }
  void SetAutoSize(bool on);
  void FontChanged() override;
  bool WordWrap() const { return m_wordWrap; }
  void SetWordWrap(bool on);
  bool Transparent() const { return m_transparent; }
  void SetTransparent(bool on);
  Alignment GetAlignment() const { return m_alignment; }
  void SetAlignment(Alignment a);
  // Measures again (after a font change of the label or its parent).
  void AdjustBounds();
  void Paint(plat::Canvas& canvas) override;

 private:
  std::string m_caption;
  bool m_autoSize = true;
  bool m_wordWrap = false;
  bool m_transparent = false;
  Alignment m_alignment = Alignment::LeftJustify;
};

// A flat button: a caption and a glyph; in a group (GroupIndex not 0) one
// of the group's buttons of the same parent stays down, or none with
// AllowAllUp.
class ZVGUI_API SpeedButton : public Control {
 public:
  explicit SpeedButton(Control* parent);
  std::string Caption;
  plat::Bitmap Glyph{0, 0};
  int GroupIndex = 0;
  bool AllowAllUp = false;
  bool Down() const { return m_down; }
  void SetDown(bool down);
  void Paint(plat::Canvas& canvas) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
  void Click() override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  bool m_down = false;
  bool m_pressed = false;
  bool m_hot = false;
};

}  // namespace ui
