/*
 * Lets the user pick one of 48 fixed colours in a modal form built afresh for the call. The grid's
 * paint and mouse handlers share one index, the chosen cell, through a reference to a local of
 * Execute; that works because the form is a local too and its loop runs inside Execute. A stored
 * answer function, when set, replaces the form altogether.
 */
#include "platform/ui/colordialog.h"

#include "platform/bitmap.h"
#include "platform/desktop.h"
#include "platform/gui/windows.h"
#include "platform/ui/form.h"

namespace ui {

namespace {

// Turns red-green-blue notation into the byte order of the table; the casts keep the low byte of
// each shift. C(0x80FF00) gives 0x0000FF80.
constexpr uint32_t C(uint32_t rrggbb) {
  return plat::Rgb(static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8),
                   static_cast<uint8_t>(rrggbb));
}

ColorDialogAnswer g_answer;

constexpr int kCellW = 24, kCellH = 20, kGap = 4, kMargin = 10;

}  // namespace

const uint32_t kBasicColors[48] = {
    C(0xFF8080), C(0xFFFF80), C(0x80FF80), C(0x00FF80), C(0x80FFFF), C(0x0080FF), C(0xFF80C0), C(0xFF80FF),
    C(0xFF0000), C(0xFFFF00), C(0x80FF00), C(0x00FF40), C(0x00FFFF), C(0x0080C0), C(0x8080C0), C(0xFF00FF),
    C(0x804040), C(0xFF8040), C(0x00FF00), C(0x008080), C(0x004080), C(0x8080FF), C(0x800040), C(0xFF0080),
    C(0x800000), C(0xFF8000), C(0x008000), C(0x008040), C(0x0000FF), C(0x0000A0), C(0x800080), C(0x8000FF),
    C(0x400000), C(0x804000), C(0x004000), C(0x004040), C(0x000080), C(0x000040), C(0x400040), C(0x400080),
    C(0x000000), C(0x808000), C(0x808040), C(0x808080), C(0x408080), C(0xC0C0C0), C(0x400040), C(0xFFFFFF),
};

void SetColorDialogAnswer(ColorDialogAnswer answer) { g_answer = std::move(answer); }

bool ColorDialog::Execute() {
  if (g_answer) {
    std::optional<uint32_t> r = g_answer(Color);
    if (r) Color = *r;
    return r.has_value();
  }
  // Stays -1 when Color is not in the table; for a colour that stands there twice, such as
  // 0x400040, the later cell gets the frame.
  int chosen = -1;
  for (int i = 0; i < 48; ++i)
    if (kBasicColors[i] == Color) chosen = i;

  Form f(plat::WS_EX_TOPMOST);
  // Named and owned as a dialog, so that a window manager keeps it above
  // the window that asked for it and a window list can tell what it is.
  f.Caption = "颜色";
  // Read before ShowModal makes this form the active one; it serves both as owner and as the
  // window to centre over.
  const plat::WndHandle owner = plat::GetActiveWindow();
  f.SetWindowKind(plat::gui::WindowKind::Dialog, owner);
  int gridW = 8 * kCellW + 7 * kGap, gridH = 6 * kCellH + 5 * kGap;
  auto* grid = new PaintBox(&f);
  grid->SetBounds(kMargin, kMargin, gridW, gridH);
  grid->OnPaint = [&chosen](Control& c) {
    plat::Canvas& cv = c.Canvas();
    for (int i = 0; i < 48; ++i) {
      plat::Rect r{(i % 8) * (kCellW + kGap), (i / 8) * (kCellH + kGap), 0, 0};
      r.right = r.left + kCellW;
      r.bottom = r.top + kCellH;
      cv.brush.color = kBasicColors[i];
      cv.FillRect(r);
      cv.brush.color = i == chosen ? clBlack : clBtnShadow;
      cv.FrameRect(r);
      if (i == chosen) cv.FrameRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    }
  };
  grid->OnMouseDown = [&chosen](Control& c, MouseButton, ShiftState, int x, int y) {
    int col = x / (kCellW + kGap), row = y / (kCellH + kGap);
    // A click in a gap chooses nothing: x = 61 is column 2 at offset 5, while x = 25 is offset 25
    // of column 0, past the cell's 24.
    if (col < 8 && row < 6 && x % (kCellW + kGap) < kCellW && y % (kCellH + kGap) < kCellH) {
      chosen = row * 8 + col;
      c.Invalidate();
    }
  };
  int width = gridW + 2 * kMargin, height = gridH + 3 * kMargin + 23;
  auto* ok = new SpeedButton(&f);
  ok->Caption = "确定";
  ok->SetBounds(width - kMargin - 2 * 75 - 8, height - kMargin - 23, 75, 23);
  ok->OnClick = [&f](Control&) { f.ModalResult = mrOk; };
  auto* cancel = new SpeedButton(&f);
  cancel->Caption = "取消";
  cancel->SetBounds(width - kMargin - 75, height - kMargin - 23, 75, 23);
  cancel->OnClick = [&f](Control&) { f.ModalResult = mrCancel; };
  f.OnPaint = [](Control& c) {
    c.Canvas().brush.color = clBtnShadow;
    c.Canvas().FrameRect(c.ClientRect());
  };
  const plat::Point at = CentredOver(owner, width, height);
  f.SetBounds(at.x, at.y, width, height);
  if (f.ShowModal() != mrOk) return false;
  // Ok without a chosen cell keeps the old Color and still counts as taken.
  if (chosen >= 0) Color = kBasicColors[chosen];
  return true;
}

}  // namespace ui
