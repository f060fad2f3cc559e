// A form of every light control for the pictures a person looks at and
// for the parity with the X display: labels (bold, wrapped, right-aligned,
// transparent), panels aligned top, bottom, left and client, a paint box
// with lines, frames and text, an image with a key colour, speed buttons
// and an edit.
#pragma once

#include "platform/bitmap.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"

namespace uitest {

// Plain pointers into the tree BuildScene makes, for tests to probe; a Scene frees nothing.
struct Scene {
  ui::Form* form = nullptr;
  ui::Edit* edit = nullptr;
  ui::PaintBox* box = nullptr;
};

// Builds the tree from the form down, each control taking its parent at construction, and shows
// the form once it is complete. With focusEdit the edit also gets the focus and a selection, which
// the painting test looks for in the highlight colour.
inline Scene BuildScene(ui::Application& app, bool focusEdit) {
  Scene s;
  ui::Form* f = app.CreateForm<ui::Form>();
  s.form = f;
  f->SetColor(0xEDEAE6);
  f->SetBounds(200, 120, 420, 300);
  // Corners cut by a two-pixel step.
  f->SetRegion({{2, 0, 418, 300}, {0, 2, 420, 298}, {1, 1, 419, 299}});

  auto* title = new ui::Panel(f);
  title->SetHeight(30);
  title->SetAlign(ui::Align::Top);
  title->SetColor(0xA0522D);
  auto* caption = new ui::Label(title);
  plat::Font bold = f->Font();
  bold.bold = true;
  bold.SetSize(10);
  bold.color = ui::clWhite;
  caption->SetFont(bold);
  caption->SetBounds(10, 8, 0, 0);
  caption->SetTransparent(true);
  caption->SetCaption("与 张三 聊天中");

  auto* bottom = new ui::Panel(f);
  bottom->SetHeight(36);
  bottom->SetAlign(ui::Align::Bottom);
  bottom->SetColor(0xFDFAF6);
  auto* edit = new ui::Edit(bottom);
  edit->SetBounds(8, 7, 300, 22);
  edit->SetText("你好 hello world");
  s.edit = edit;
  auto* send = new ui::SpeedButton(bottom);
  send->SetBounds(318, 7, 45, 22);
  send->Caption = "发送";
  auto* close = new ui::SpeedButton(bottom);
  close->SetBounds(366, 7, 45, 22);
  close->Caption = "关闭";
  close->GroupIndex = 1;
  close->SetDown(true);

  auto* side = new ui::Panel(f);
  side->SetWidth(110);
  side->SetAlign(ui::Align::Right);
  side->SetColor(0xF3F0EC);
  auto* name = new ui::Label(side);
  name->SetBounds(8, 8, 0, 0);
  name->SetCaption("张三 (在线)");
  auto* note = new ui::Label(side);
  note->SetAutoSize(false);
  note->SetBounds(8, 30, 94, 60);
  note->SetWordWrap(true);
  note->SetCaption("个性签名：今天天气很好，适合出去走走。");
  auto* right = new ui::Label(side);
  right->SetBounds(8, 100, 94, 16);
  right->SetAutoSize(false);
  right->SetAlignment(ui::Alignment::RightJustify);
  plat::Font link = f->Font();
  link.underline = true;
  link.color = 0xCC6600;
  right->SetFont(link);
  right->SetCaption("资料");
  auto* picture = new ui::Image(side);
  picture->SetBounds(8, 130, 40, 40);
  plat::Bitmap head(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A disc about (16, 16): (16, 2) gives 196 < 225 and is in, (16, 1) gives 225 and is out.
      // Within it red goes up to 210 and blue down to 80, so both casts fit a byte; green stays
      // 120, so no disc pixel equals the key colour around it.
      bool ring = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
      head.SetPixel(x, y, ring ? plat::Rgb(static_cast<uint8_t>(60 + 5 * x), 120, static_cast<uint8_t>(200 - 4 * y))
                               : 0xFF00FF);
    }
  picture->Picture = head;
  picture->Transparent = true;
  picture->Center = true;

  // The top, bottom and right strips leave this panel 420 - 110 = 310 wide and 300 - 30 - 36 = 234
  // high.
  auto* client = new ui::Panel(f);
  client->SetAlign(ui::Align::Client);
  client->SetColor(ui::clWhite);
  auto* box = new ui::PaintBox(client);
  box->SetAlign(ui::Align::Client);
  s.box = box;
  box->OnPaint = [](ui::Control& c) {
    plat::Canvas& cv = c.Canvas();
    cv.brush.color = 0xF8F4F0;
    cv.FillRect({4, 4, c.Width() - 4, 60});
    // FrameRect draws with the brush, so the colour must change between fill and frame; the
    // painting test reads it at (4, 30), on the left edge.
    cv.brush.color = 0x5F5519;
    cv.FrameRect({4, 4, c.Width() - 4, 60});
    cv.pen.color = 0x408000;
    cv.MoveTo(10, 70);
    cv.LineTo(c.Width() - 10, 70);
    cv.pen.style = plat::PenStyle::Dot;
    cv.MoveTo(10, 74);
    cv.LineTo(c.Width() - 10, 74);
    // A clear brush keeps TextOut from filling behind the letters.
    cv.brush.style = plat::BrushStyle::Clear;
    cv.font.color = 0x408000;
    cv.TextOut(10, 10, "张三 12:30:05");
    cv.font.color = 0x000000;
    cv.TextOut(20, 30, "晚上一起吃饭吗？ OK");
  };
  auto* over = new ui::Label(client);
  over->SetBounds(12, 84, 0, 0);
  over->SetTransparent(true);
  over->SetCaption("透明标签 over the box");
  // The label and the box share a parent that the box fills, so the label must lie in front to be
  // seen.
  over->BringToFront();
  f->Show();
  if (focusEdit) {
    edit->SetFocus();
    edit->SetSelStart(5);
    edit->SetSelLength(5);
  }
  return s;
}

}  // namespace uitest
