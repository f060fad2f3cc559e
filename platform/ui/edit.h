// The class library's one-line edit: GBK text, a caret and a selection,
// typing, Backspace, Delete, arrows, Home and End (with Shift), a click
// puts the caret and a drag selects. OnChange comes after every change of
// the text, also when code sets Text, unless code sets it quietly.
#pragma once

#include <string>

#include "platform/ui/control.h"

namespace ui {

// Virtual keys the edit acts on.
constexpr uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                   VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                   VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E;

class ZVGUI_API Edit : public Control {
 public:
  explicit Edit(Control* parent);
  const std::string& Text() const { return m_text; }
  void SetText(const std::string& gbk);
  // The same without OnChange, for a caller that does itself what its
  // handler would; true when the text changed.
  bool SetTextQuietly(const std::string& gbk);
  bool ReadOnly = false;
  // Byte positions in the GBK text, always on character boundaries.
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int pos);
  void SetSelLength(int length);
  std::string SelText() const;
  void SelectAll();
  // Replaces the selection (read-only or not: the caller's edit).
  void SetSelText(const std::string& gbk);
  int CaretPos() const { return m_caret; }

  NotifyEvent OnChange;
  KeyEvent OnKeyDown;

  bool Windowed() const override { return true; }
  bool CanFocus() const override { return true; }
  void Paint(plat::Canvas& canvas) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseMove(ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, ShiftState shift) override;
  void KeyPress(uint32_t code) override;
  void FocusChanged(bool) override { Invalidate(); }

 private:
  int PosAt(int x);
  int Snap(int pos) const;
  int Prev(int pos) const;
  int Next(int pos) const;
  void Move(int pos, bool extend);
  void Replace(const std::string& gbk);
  void Changed();

  std::string m_text;
  int m_anchor = 0;
  int m_caret = 0;
  int m_scroll = 0;  // pixels of text left of the view
  bool m_dragging = false;
};

}  // namespace ui
