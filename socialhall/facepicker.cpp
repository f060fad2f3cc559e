/*
 * Builds a popup from stock controls and answers its mouse and paint events. Moving over the grid
 * turns a position into a hot cell held in the grid's fields; painting reads those fields, and a
 * press turns them into a file name. The opener is expected to call Reset before each showing,
 * since that sets who is told and forgets the earlier pick. A pick is stored first, then the form
 * closes, then a message without data is posted, so the receiver reads the name back from the
 * grid. The edit frame at the end is independent of the picker.
 */
#include "socialhall/facepicker.h"

#include <algorithm>

#include "common/pictures/emoticons.h"
#include "common/pictures/shapes.h"
#include "platform/gui/windows.h"
#include "skinkit/skinkit.h"
#include "socialhall/facetable.h"

namespace hall {

TFormToolSelectCustomFace* FormToolSelectCustomFace = nullptr;

namespace {

// A cell is a 24 pixel icon with 2 pixels of margin on each side. With 15 columns and 8 rows the
// grid ends at 12 + 15 * 28 = 432 and 5 + 8 * 28 = 229, which leaves the same margins in the 444 x
// 234 paint box as at the left and top.
constexpr int kCell = 28, kGridLeft = 12, kGridTop = 5;
constexpr uint32_t kGridBack = 0xFAFAFA, kGridLine = 0xE8C593, kHotFrame = 0xD8A62F, kHotMiddle = 0xFF0000;
constexpr uint32_t kStrip = 0xFDFAF6;

// The strip's tabs, 38 x 22, hanging from the page above: the one of the
// page shown continues its ground; the others stand back.
plat::Bitmap TabPicture(int which) {
  namespace sh = zv::pictures::shapes;
  // Fixed when the picture is made: tab 0 gets the shown look, and nothing here redraws the tabs
  // later.
  const bool shown = which == 0;
  plat::Bitmap b(38, 22);
  b.Fill(kStrip);
  // Starts 4 pixels above the bitmap so that the upper rounded corners are cut off and only the
  // lower ones show.
  sh::Paint(b, shown ? kGridBack : 0xEFE9E3, sh::RoundBox(0, -4, 38, 22, 4));
  sh::Paint(b, kGridLine, sh::Line(0.5, 0, 0.5, 18, 1));
  sh::Paint(b, kGridLine, sh::Line(37.5, 0, 37.5, 18, 1));
  sh::Paint(b, kGridLine, sh::Line(4, 21.5, 34, 21.5, 1));
  sh::Paint(b, kGridLine, sh::Ring(4, 18, 4, 1));
  sh::Paint(b, kGridLine, sh::Ring(34, 18, 4, 1));
  // Has to follow the rings: it paints over their upper halves between the side lines and leaves
  // the curves below y 18.
  sh::Paint(b, shown ? kGridBack : 0xEFE9E3, sh::Box(1, 0, 37, 18));
  if (!shown) sh::Paint(b, kGridLine, sh::Line(0, 0.5, 38, 0.5, 1));
  if (which == 0) {
    plat::Canvas c(b);
    plat::Bitmap face = zv::pictures::EmoteFrame(0, 0);
    c.StretchHalftone({10, 2, 28, 20}, face, {0, 0, face.Width(), face.Height()});
  } else if (which == 1) {
    // A word balloon: text faces.
    sh::Paint(b, 0xFFFFFF, sh::RoundBox(10, 4, 28, 15, 3));
    sh::Paint(b, plat::Rgb(120, 120, 120), sh::Triangle(13, 14, 17, 14, 12, 19));
    for (double x : {14.0, 19.0, 24.0}) sh::Paint(b, plat::Rgb(120, 120, 120), sh::Disc(x, 9.5, 1.3));
  } else {
    // A star: the popular ones.
    sh::Paint(b, plat::Rgb(240, 170, 40), sh::Triangle(19, 2, 24, 16, 14, 16));
    sh::Paint(b, plat::Rgb(240, 170, 40), sh::Triangle(12, 7.5, 26, 7.5, 19, 13));
    sh::Paint(b, plat::Rgb(240, 170, 40), sh::Triangle(19, 13, 13.5, 19, 16, 11));
    sh::Paint(b, plat::Rgb(240, 170, 40), sh::Triangle(19, 13, 24.5, 19, 22, 11));
  }
  return b;
}

// One black line along the edge a border box stands on.
ui::PaintBox* Border(ui::Form* form, const plat::Rect& r) {
  auto* box = new ui::PaintBox(form);
  box->SetBounds(r.left, r.top, r.Width(), r.Height());
  box->OnPaint = [](ui::Control& c) {
    plat::Canvas& cv = c.Canvas();
    cv.pen.color = ui::clBlack;
    cv.MoveTo(0, 0);
    // The longer side decides the direction: 446 x 1 gives a horizontal line, 1 x 284 a vertical
    // one.
    if (c.Width() >= c.Height()) cv.LineTo(c.Width(), 0);
    else cv.LineTo(0, c.Height());
  };
  return box;
}

ui::Label* StripLabel(ui::Control* parent, int x, const char* caption) {
  auto* l = new ui::Label(parent);
  l->SetBounds(x, 6, 0, 0);
  l->SetCaption(caption);
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------

TFrameCustomFaceGrid::TFrameCustomFaceGrid(ui::Control* parent) : ui::Frame(parent) {
  SetColor(0xEDEAE6);
  SetBounds(0, 0, 444, 259);
  PaintBoxFaceGrid = new ui::PaintBox(this);
  PaintBoxFaceGrid->SetAlign(ui::Align::Top);
  PaintBoxFaceGrid->SetHeight(234);
  PaintBoxFaceGrid->OnPaint = [this](ui::Control&) { PaintBoxFaceGridPaint(); };
  PaintBoxFaceGrid->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) {
    PaintBoxFaceGridMouseMove(x, y);
  };
  PaintBoxFaceGrid->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PaintBoxFaceGridMouseDown();
  };
  PanelBottom = new ui::Panel(this);
  // Takes what the paint box leaves of the frame, 259 - 234 = 25 pixels.
  PanelBottom->SetAlign(ui::Align::Client);
  PanelBottom->SetColor(0xE6D3C3);
  LabelFaceDesc = StripLabel(PanelBottom, 14, "...");
  LabelPrevPage = StripLabel(PanelBottom, 330, "上一页");
  LabelPrevPage->Hide();
  LabelNextPage = StripLabel(PanelBottom, 370, "下一页");
  LabelNextPage->Hide();
  LabelPageNum = StripLabel(PanelBottom, 410, "1/1");

  // The icons are the first frames of the emoticon folder's pictures.
  for (int r = 0; r < kFaceRows; ++r) {
    // One row's icons side by side, 15 * 24 = 360 pixels wide. Emoticons are numbered row by row,
    // so row 2, column 4 is number 2 * 15 + 4 = 34; painting later asks the row's list for index
    // 4.
    plat::Bitmap strip(kFaceColumns * zv::pictures::kEmoteSide, zv::pictures::kEmoteSide);
    plat::Canvas c(strip);
    for (int col = 0; col < kFaceColumns; ++col)
      c.Draw(col * zv::pictures::kEmoteSide, 0, zv::pictures::EmoteFrame(r * kFaceColumns + col, 0));
    ImageListRows.emplace_back(zv::pictures::kEmoteSide, zv::pictures::kEmoteSide, false);
    ImageListRows.back().Add(strip);
  }
}

// Requests no repaint of a cell that was hot, so it belongs before the picker is shown. With the
// hot cell at -1, a press that comes before any move picks nothing.
void TFrameCustomFaceGrid::Reset(plat::WndHandle notify) {
  m_hNotify = notify;
  m_nHotRow = m_nHotCol = m_nPrevHotRow = m_nPrevHotCol = -1;
  m_strSelectedFile.clear();
  LabelFaceDesc->SetCaption("");
}

plat::Rect TFrameCustomFaceGrid::CellRect(int row, int column) {
  return {kGridLeft + kCell * column, kGridTop + kCell * row, kGridLeft + kCell * (column + 1),
          kGridTop + kCell * (row + 1)};
}

// Draws the whole grid into a buffer and copies it over in one go, so no half-drawn state reaches
// the window. The hot frames come last because they overlap the icons' edges.
void TFrameCustomFaceGrid::PaintBoxFaceGridPaint() {
  const int w = PaintBoxFaceGrid->Width(), h = PaintBoxFaceGrid->Height();
  plat::Bitmap buffer(w, h);
  if (buffer.Empty()) return;
  plat::Canvas c(buffer);
  c.brush.color = kGridBack;
  c.FillRect({0, 0, w, h});
  c.pen.color = kGridLine;
  for (int i = 0; i <= kFaceRows; ++i) {
    c.MoveTo(kGridLeft, kGridTop + kCell * i);
    // The ends come from the paint box's size, the cells from the constants; they meet only while
    // the box is 444 x 234. Change one and the other must follow.
    c.LineTo(w - kGridLeft, kGridTop + kCell * i);
  }
  for (int i = 0; i <= kFaceColumns; ++i) {
    c.MoveTo(kGridLeft + kCell * i, kGridTop);
    c.LineTo(kGridLeft + kCell * i, h - kGridTop);
  }
  plat::Bitmap icon(zv::pictures::kEmoteSide, zv::pictures::kEmoteSide);
  plat::Canvas ic(icon);
  for (int r = 0; r < kFaceRows; ++r)
    for (int col = 0; col < kFaceColumns; ++col) {
      // One scratch picture serves all the icons, so it is wiped before each to keep the previous
      // one from showing through.
      icon.Fill(0xFFFFFF);
      ImageListRows[size_t(r)].Draw(ic, 0, 0, col);
      c.Draw(kGridLeft + 2 + kCell * col, kGridTop + 2 + kCell * r, icon);
    }
  if (m_nHotRow >= 0 && m_nHotCol >= 0) {
    // For cell (2, 4) this is 125, 62 to 151, 88: just inside the grid lines. Each of the three
    // frames is one pixel further in, so the inner two cover the icon's outermost two pixels.
    plat::Rect f{kGridLeft + 1 + kCell * m_nHotCol, kGridTop + 1 + kCell * m_nHotRow,
                 kGridLeft + 27 + kCell * m_nHotCol, kGridTop + 27 + kCell * m_nHotRow};
    for (uint32_t colour : {kHotFrame, kHotMiddle, kHotFrame}) {
      c.brush.color = colour;
      c.FrameRect(f);
      f = {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    }
  }
  PaintBoxFaceGrid->Canvas().Draw(0, 0, buffer);
}

// The paint box is drawn in the form's window, hence the shift to form coordinates. No erase is
// asked for, as the buffered paint covers the cell completely. The first move after a Reset passes
// -1 for the previous cell, which is ignored here.
void TFrameCustomFaceGrid::InvalidateCell(int row, int column) {
  ui::Form* form = OwnerForm();
  if (!form || row < 0 || column < 0) return;
  const plat::Point at = PaintBoxFaceGrid->ClientToForm({0, 0});
  const plat::Rect r = CellRect(row, column).Offset(at.x, at.y);
  plat::InvalidateRect(form->Handle(), &r, false);
}

void TFrameCustomFaceGrid::PaintBoxFaceGridMouseMove(int x, int y) {
  m_nPrevHotRow = m_nHotRow;
  m_nPrevHotCol = m_nHotCol;
  // Beyond the grid the nearest cell is the hot one.
  const int row = std::clamp((y - kGridTop) / kCell, 0, kFaceRows - 1);
  // At x 443, (443 - 12) / 28 gives 15, which is clamped to 14. The clamps also keep the
  // description lookup below inside its table.
  const int column = std::clamp((x - kGridLeft) / kCell, 0, kFaceColumns - 1);
  // Moves within a cell stop here, so they cause no repaint. The previous cell has by then been
  // set equal to the hot one.
  if (row == m_nHotRow && column == m_nHotCol) return;
  m_nHotRow = row;
  m_nHotCol = column;
  // The old cell needs repainting too, or its frames would stay on the screen.
  InvalidateCell(m_nPrevHotRow, m_nPrevHotCol);
  InvalidateCell(m_nHotRow, m_nHotCol);
  LabelFaceDesc->SetCaption(kFaceDescriptions[row][column]);
}

// Gets no coordinates: it picks whatever cell the last move made hot. Without one it drops the
// earlier pick, leaves the picker open and posts nothing.
void TFrameCustomFaceGrid::PaintBoxFaceGridMouseDown() {
  if (m_nHotRow < 0 || m_nHotRow >= kFaceRows || m_nHotCol < 0 || m_nHotCol >= kFaceColumns) {
    m_strSelectedFile.clear();
    return;
  }
  m_strSelectedFile = kFaceFileNames[m_nHotRow][m_nHotCol];
  if (ui::Form* form = OwnerForm()) form->Close();
  // Posted rather than sent, so the receiver handles it after this press is done. A Reset before
  // then would clear the name it is to read. With a handle of 0 the pick is just kept.
  if (m_hNotify) plat::PostMessage(m_hNotify, WM_CUSTOM_FACE_SELECTED, 0, 0);
}

// ---------------------------------------------------------------------------

TFormToolSelectCustomFace::TFormToolSelectCustomFace() : ui::Form(plat::WS_EX_TOOLWINDOW) {
  Caption = "选择表情";
  SetWindowKind(plat::gui::WindowKind::PopupMenu);
  SetColor(0xEDEAE6);
  SetFormStyle(ui::FormStyle::StayOnTop);
  // One pixel of border all round, 259 for the body and 25 for the strip: 1 + 259 + 25 + 1 = 286.
  // The bounds below are fixed numbers and must change together with this.
  SetClientSize(446, 286);
  PaintBoxBorderTp = Border(this, {0, 0, 446, 1});
  PaintBoxBorderBt = Border(this, {0, 285, 446, 286});
  PaintBoxBorderLf = Border(this, {0, 1, 1, 285});
  PaintBoxBorderRt = Border(this, {445, 1, 446, 285});
  PanelBody = new ui::Panel(this);
  PanelBody->SetBounds(1, 1, 444, 259);
  PanelBody->SetColor(0xEDEAE6);
  FrameCustomFaceGrid = new TFrameCustomFaceGrid(PanelBody);
  FrameCustomFaceGrid->SetAlign(ui::Align::Client);
  // Fills the same area as the grid, as does the panel after it, so only one of the three may be
  // visible at a time.
  PanelTextFace = new ui::Panel(PanelBody);
  PanelTextFace->SetAlign(ui::Align::Client);
  PanelTextFace->Hide();
  PanelHotFace = new ui::Panel(PanelBody);
  PanelHotFace->SetAlign(ui::Align::Client);
  PanelHotFace->Hide();
  PaintBoxHotFace = new ui::PaintBox(PanelHotFace);
  PaintBoxHotFace->SetAlign(ui::Align::Client);
  PanelBottom = new ui::Panel(this);
  PanelBottom->SetBounds(1, 260, 444, 25);
  PanelBottom->SetColor(kStrip);
  ui::Image** tabs[] = {&ImageTabFace, &ImageTabTextFace, &ImageTabHotFace};
  for (int i = 0; i < 3; ++i) {
    auto* tab = new ui::Image(PanelBottom);
    tab->SetBounds(5 + 40 * i, 0, 38, 22);
    tab->Picture = TabPicture(i);
    *tabs[i] = tab;
  }
  ImageTabHotFace->Hide();
  FormToolSelectCustomFace = this;
}

TFormToolSelectCustomFace::~TFormToolSelectCustomFace() {
  // A picker made later takes over the global pointer; destroying the earlier one must then leave
  // it alone.
  if (FormToolSelectCustomFace == this) FormToolSelectCustomFace = nullptr;
}

void TFormToolSelectCustomFace::WndProc(ui::Message& message) {
  Inherited(message);
  // The low word of WParam holds the activation state; the high word tells whether the window is
  // minimized and has to be masked off.
  if (message.Msg == plat::WM_ACTIVATE && (message.WParam & 0xFFFF) == plat::WA_INACTIVE) Close();
}

// ---------------------------------------------------------------------------

TFrameCustomEdit::TFrameCustomEdit(ui::Control* parent) : ui::Frame(parent) {
  SetColor(0xF9F2EA);
  SetBounds(0, 0, 100, 22);
  ImageEditFrame = new ui::Image(this);
  ImageEditFrame->SetAlign(ui::Align::Client);
  EditInput = new ui::Edit(this);
  EditInput->SetBounds(4, 4, 92, 14);
  EditInput->SetColor(0xE7FAFE);
  plat::Font f = EditInput->Font();
  f.color = ui::clBlack;
  EditInput->SetFont(f);
  // The pointer over the frame or over the edit in it makes it hot.
  ui::NotifyEvent enter = [this](ui::Control&) { ISkinEngine_EditMouseEnter(ImageEditFrame); };
  ui::NotifyEvent leave = [this](ui::Control&) { ISkinEngine_EditMouseLeave(ImageEditFrame); };
  // The edit lies on top of the frame's picture, so both get the same handlers; otherwise moving
  // into the edit would return the frame to its resting look.
  ImageEditFrame->OnMouseEnter = EditInput->OnMouseEnter = enter;
  ImageEditFrame->OnMouseLeave = EditInput->OnMouseLeave = leave;
}

// Call it after each change of size: the skin picture is made for the image's current size. At a
// width of 150 the edit becomes 142 wide, 4 pixels in from either side.
void TFrameCustomEdit::Layout() {
  ISkinEngine_EditMouseLeave(ImageEditFrame);
  EditInput->SetBounds(4, 4, Width() - 8, EditInput->Height());
}

}  // namespace hall
