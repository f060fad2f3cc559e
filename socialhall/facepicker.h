// The emoticon picker the chat window opens under its Face button: a grid
// of the 120 built-in emoticons that tells the description of the one
// under the pointer and, on a click, keeps its file name, closes and tells
// the window that opened it. Also the small skinned one-line edit frame of
// the chat window's page number box.
#pragma once

#include <string>
#include <vector>

#include "platform/paint/imagelist.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/window.h"

namespace hall {

// Posted to the grid's window after a pick; both parameters 0.
constexpr uint32_t WM_CUSTOM_FACE_SELECTED = 0x0400 + 1420;

class TFrameCustomFaceGrid : public ui::Frame {
 public:
  explicit TFrameCustomFaceGrid(ui::Control* parent);

  // Who hears of the next pick; no hot cell, no pick, no description.
  void Reset(plat::WndHandle notify);
  // The file of the last pick ("" when the last press picked none); kept
  // after the picker closed.
  const std::string& PickedFile() const { return m_strSelectedFile; }

  // A cell's rectangle in the grid's paint box (28 x 28).
  static plat::Rect CellRect(int row, int column);

  ui::PaintBox* PaintBoxFaceGrid;
  ui::Panel* PanelBottom;
  ui::Label *LabelFaceDesc, *LabelPageNum, *LabelPrevPage, *LabelNextPage;
  // One list a row, 15 icons of 24 x 24 each.
  std::vector<plat::ImageList> ImageListRows;

  plat::WndHandle m_hNotify = 0;
  int m_nHotRow = -1, m_nHotCol = -1, m_nPrevHotRow = -1, m_nPrevHotCol = -1;

  // The grid's handlers (paint box coordinates).
  void PaintBoxFaceGridPaint();
  void PaintBoxFaceGridMouseMove(int x, int y);
  void PaintBoxFaceGridMouseDown();

 private:
  void InvalidateCell(int row, int column);

  std::string m_strSelectedFile;
};

class TFormToolSelectCustomFace : public ui::Form {
 public:
  TFormToolSelectCustomFace();
  ~TFormToolSelectCustomFace() override;
  // Closes as soon as another window becomes the active one.
  void WndProc(ui::Message& message) override;

  ui::PaintBox *PaintBoxBorderTp, *PaintBoxBorderBt, *PaintBoxBorderLf, *PaintBoxBorderRt;
  ui::Panel* PanelBody;
  TFrameCustomFaceGrid* FrameCustomFaceGrid;
  // The pages of text and popular emoticons, not built: kept hidden.
  ui::Panel *PanelTextFace, *PanelHotFace;
  ui::PaintBox* PaintBoxHotFace;
  ui::Panel* PanelBottom;
  ui::Image *ImageTabFace, *ImageTabTextFace, *ImageTabHotFace;
};

// The picker the hall made at start (none before or after it).
extern TFormToolSelectCustomFace* FormToolSelectCustomFace;

class TFrameCustomEdit : public ui::Frame {
 public:
  explicit TFrameCustomEdit(ui::Control* parent);
  // The resting look, the edit inside the frame's width less 8.
  void Layout();

  ui::Image* ImageEditFrame;
  ui::Edit* EditInput;
};

}  // namespace hall
