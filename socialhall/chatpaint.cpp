/*
 * Paints the chat window's borders, panels, buttons and corners through the skin engine, giving
 * each control's position on the skin as a whole. Two constant tables describe the paint boxes and
 * the speed buttons: a lookup turns a control into its row, SumOffsets turns the row's terms into
 * coordinates for the given form, and a paint function makes the matching engine call. The other
 * painters add up their offsets by hand. Positions are worked out at each paint, so they follow
 * the current layout. Painters that target an Image invalidate it afterwards; those that target a
 * PaintBox do not.
 */
#include "socialhall/chatpaint.h"

#include "platform/paint/canvas.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"

namespace hall {

namespace {

using F = TFormCSkinIMPChat;
constexpr OffsetTerm::Kind L = OffsetTerm::Left, T = OffsetTerm::Top;

// Shorthands for the terms of the tables.
#define ZV_C(field) [](F& f) -> ui::Control* { return f.field; }
// Each term names a control by a lambda that takes the form, not by a pointer, so the shared
// tables fit whichever chat window is being painted.
const OffsetTerm kB_x{ZV_C(PanelBody), L}, kB_y{ZV_C(PanelBody), T};
const OffsetTerm kCB_y{ZV_C(PanelChatBox), T}, kCBB_y{ZV_C(PanelChatBoxBottom), T};
const OffsetTerm kCB_x{ZV_C(PanelChatBox), L}, kCBB_x{ZV_C(PanelChatBoxBottom), L};
const OffsetTerm kTT_y{ZV_C(PanelTitleTop), T};
const OffsetTerm kTB_x{ZV_C(PanelTabBar), L}, kTB_y{ZV_C(PanelTabBar), T};
const OffsetTerm kR_x{ZV_C(PanelRight), L}, kR_y{ZV_C(PanelRight), T};
const OffsetTerm kList_y{ZV_C(PanelChatMsgList), T};
const OffsetTerm kFontBar_y{ZV_C(PanelToolBarMiddleAddition), T};
// Subtracted, not added: with the tops before it summing to 300 and a panel 24 high, the painted
// area starts at 276, just above the row that begins at 300.
const OffsetTerm kFontBar_h{ZV_C(PanelToolBarMiddleAddition), OffsetTerm::MinusHeight};
const OffsetTerm kPlay_x{ZV_C(PanelMyPlayRegion), L}, kPlay_y{ZV_C(PanelMyPlayRegion), T};
const OffsetTerm kSysB_x{ZV_C(PanelSysButton), L}, kSysB_y{ZV_C(PanelSysButton), T};
// A null control stands for the one being painted, which SumOffsets gets as self.
const OffsetTerm kSelf_x{nullptr, L}, kSelf_y{nullptr, T};
#undef ZV_C

// Both expand to two initialisers of a row, the field's name as text and a lambda that reads the
// field from a form.
#define ZV_BOX(field) #field, [](F& f) { return f.field; }
#define ZV_IMG(field) #field, [](F& f) { return f.field; }

// Zeroes the whole struct first, so members not set here, such as CacheBitmap, start as null. A
// call passes an image, a box, or neither when the target only carries an origin for the mask.
TSkinPaintTarget Target(ui::Image* image, ui::PaintBox* box, int x, int y, int32_t colour = 0) {
  TSkinPaintTarget t{};
  t.X = x;
  t.Y = y;
  t.Colour = colour;
  t.Image = image;
  t.PaintBox = box;
  return t;
}

void PaintSpecial(int32_t type, ui::PaintBox* box, int x, int y, int32_t colour) {
  TSkinPaintTarget t = Target(nullptr, box, x, y);
  ISkinEngine_PaintSpecialPanel(type, &t, colour);
}

// Takes two positions: x and y are the place on the skin, maskX and maskY the place within the
// panel's own layout, passed as a second target that has no control.
void PaintAligned(int32_t type, ui::PaintBox* box, int x, int y, int maskX, int maskY, int32_t colour) {
  TSkinPaintTarget t = Target(nullptr, box, x, y);
  TSkinPaintTarget origin = Target(nullptr, nullptr, maskX, maskY);
  ISkinEngine_PaintSpecialPanelAlignBkgd(type, &t, &origin, colour);
}

// The right panel's origin on the skin.
plat::Point RightPanelAt(F& f) {
  return {f.PanelBody->Left() + f.PanelRight->Left(), f.PanelBody->Top() + f.PanelRight->Top()};
}

}  // namespace

// Adds up the terms in any order, since each is a plain signed number. With a body at top 30, a
// title at top 0 and a bar at top 28, the sum is 58.
int SumOffsets(TFormCSkinIMPChat& form, ui::Control* self, const OffsetSum& sum) {
  int v = 0;
  for (const OffsetTerm& t : sum) {
    ui::Control* c = t.control ? t.control(form) : self;
    // A control the form does not have counts as 0 instead of ending the sum.
    if (!c) continue;
    v += t.kind == OffsetTerm::Left ? c->Left() : t.kind == OffsetTerm::Top ? c->Top() : -c->Height();
  }
  return v;
}

// The fields of a row are the name, the getter, the export, the window type, the colour, then the
// x and y sums. The border rows hold -1 for type and colour because PaintChatBox passes neither to
// the border calls.
const std::vector<ChatPaintBox>& ChatPaintBoxes() {
  using E = PaintExport;
  // Built once and never changed, so the row pointers that FindChatPaintBox returns stay valid.
  static const std::vector<ChatPaintBox> rows = {
      {ZV_BOX(PaintBoxBorderTp), E::BorderTop, -1, -1, {kB_x}, {kB_y}},
      {ZV_BOX(PaintBoxBorderBt), E::BorderBottom, -1, -1, {kB_x}, {kB_y, kSelf_y}},
      {ZV_BOX(PaintBoxBorderLf), E::BorderLeft, -1, -1, {kSelf_x}, {kSelf_y}},
      {ZV_BOX(PaintBoxBorderRt), E::BorderRight, -1, -1, {kSelf_x}, {kSelf_y}},
      {ZV_BOX(PaintBoxTitleTop), E::Panel, 9, 15986924, {kB_x}, {kB_y, kTT_y}},
      {ZV_BOX(PaintBoxTabBar), E::SpecialPanel, 10, 15986924, {kB_x, kTB_x}, {kB_y, kTT_y, kTB_y}},
      {ZV_BOX(PaintBoxToolBarMiddleAddition), E::SpecialPanel, 2, 16642784, {kB_x}, {kB_y, kCB_y, kCBB_y, kFontBar_h}},
      {ZV_BOX(PaintBoxToolBarMiddle), E::SpecialPanel, 1, 16116190, {kB_x}, {kB_y, kCB_y, kCBB_y}},
      {ZV_BOX(PaintBoxToolBarBottom), E::SpecialPanel, 3, 16116190, {kB_x}, {kB_y, kCB_y, kCBB_y, kSelf_y}},
      {ZV_BOX(PaintBoxMyPlayRegion), E::Panel, 9, 15127491, {kB_x, kCB_x, kCBB_x, kPlay_x, kSelf_x},
       {kB_y, kCB_y, kCBB_y, kPlay_y, kSelf_y}},
      {ZV_BOX(PaintBoxSeparatorTop), E::Panel, 9, 16642784, {kB_x, kR_x}, {kB_y, kR_y}},
      {ZV_BOX(PaintBoxSeparatorClient), E::Panel, 9, 16642784, {kB_x, kR_x}, {kB_y, kR_y, kSelf_y}},
      {ZV_BOX(PaintBoxSeparatorBottom), E::SpecialPanel, 3, 16642784, {kB_x, kR_x}, {kB_y, kR_y, kSelf_y}},
  };
  return rows;
}

// Resolves each row against this form and compares pointers, so a box of another chat window is
// not found. Callers must expect null for a box without a row.
const ChatPaintBox* FindChatPaintBox(TFormCSkinIMPChat& form, const ui::PaintBox* box) {
  for (const ChatPaintBox& r : ChatPaintBoxes())
    if (r.box(form) == box) return &r;
  return nullptr;
}

// The colour goes to the engine as an argument here and the target's own stays 0; PaintChatButton
// puts it in the target instead.
void PaintChatBox(TFormCSkinIMPChat& form, const ChatPaintBox& row) {
  ui::PaintBox* box = row.box(form);
  TSkinPaintTarget t = Target(nullptr, box, SumOffsets(form, box, row.x), SumOffsets(form, box, row.y));
  switch (row.exportKind) {
    case PaintExport::BorderTop: ISkinEngine_PaintBorderTop(&t); break;
    case PaintExport::BorderBottom: ISkinEngine_PaintBorderBottom(&t); break;
    case PaintExport::BorderLeft: ISkinEngine_PaintBorderLeft(&t); break;
    case PaintExport::BorderRight: ISkinEngine_PaintBorderRight(&t); break;
    case PaintExport::Panel: ISkinEngine_PaintPanel(row.windowType, &t, row.colour); break;
    case PaintExport::SpecialPanel: ISkinEngine_PaintSpecialPanel(row.windowType, &t, row.colour); break;
  }
}

const std::vector<ChatSpeedButton>& ChatSpeedButtons() {
  // Tool row and font bar buttons sit in their rows; their place on the
  // skin adds the rows' tops, their mask is read in the row's own layout.
  const OffsetSum toolX{kB_x, kSelf_x}, toolY{kB_y, kCB_y, kCBB_y, kSelf_y};
  // The font bar lies in the message list's panel, so its buttons add that panel's top and the
  // bar's own, where the tool row adds the top of the chat box's bottom panel.
  const OffsetSum barX{kB_x, kSelf_x}, barY{kB_y, kCB_y, kList_y, kFontBar_y, kSelf_y};
  const OffsetSum tabX{kB_x, kTB_x, kSelf_x}, tabY{kB_y, kTB_y, kSelf_y};
  const OffsetSum bottomX{kB_x, kSelf_x}, bottomY{kB_y, kCBB_y, kCB_y, kSelf_y};
  // After the getter come the window type, the colour, the align flag, the icon group and index,
  // the caption and the two sums. The last two rows have a caption but no icon, hence -1 for group
  // and index, and no alignment.
  static const std::vector<ChatSpeedButton> rows = {
      {ZV_IMG(ImageButtonFont), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 0, "", toolX, toolY},
      {ZV_IMG(ImageButtonFace), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 1, "", toolX, toolY},
      {ZV_IMG(ImageButtonKidding), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 2, "", toolX, toolY},
      {ZV_IMG(ImageButtonHotTalk), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 3, "", toolX, toolY},
      {ZV_IMG(ImageButtonShockScreen), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 4, "", toolX, toolY},
      {ZV_IMG(ImageButtonChatHistory), 1, 16116190, 1, ZV_ICONGROUP_CHAT_20x20, 6, "聊天记录", toolX, toolY},
      {ZV_IMG(ImageButtonFontBold), 2, 16642784, 1, ZV_ICONGROUP_CHAT_16x16, 0, "", barX, barY},
      {ZV_IMG(ImageButtonFontItalic), 2, 16642784, 1, ZV_ICONGROUP_CHAT_16x16, 1, "", barX, barY},
      {ZV_IMG(ImageButtonFontUnderline), 2, 16642784, 1, ZV_ICONGROUP_CHAT_16x16, 2, "", barX, barY},
      {ZV_IMG(ImageButtonFontColor), 2, 16642784, 1, ZV_ICONGROUP_CHAT_16x16, 3, "", barX, barY},
      {ZV_IMG(ImageTab[0]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 7, "", tabX, tabY},
      {ZV_IMG(ImageTab[1]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 8, "", tabX, tabY},
      {ZV_IMG(ImageTab[2]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 9, "", tabX, tabY},
      {ZV_IMG(ImageTab[3]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 10, "", tabX, tabY},
      {ZV_IMG(ImageTab[4]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 11, "", tabX, tabY},
      {ZV_IMG(ImageTab[5]), 10, 15986924, 1, ZV_ICONGROUP_CHAT_20x20, 12, "", tabX, tabY},
      {ZV_IMG(ImageButtonCancel), 3, 0, 0, -1, -1, "关 闭", bottomX, bottomY},
      {ZV_IMG(ImageButtonSend), 3, 0, 0, -1, -1, "发 送", bottomX, bottomY},
  };
  return rows;
}

#undef ZV_BOX
#undef ZV_IMG

const ChatSpeedButton* FindChatSpeedButton(TFormCSkinIMPChat& form, const ui::Image* image) {
  for (const ChatSpeedButton& r : ChatSpeedButtons())
    if (r.image(form) == image) return &r;
  return nullptr;
}

// Draws one look of a button into its image. The row gives everything but the look, which only
// selects the engine function; all four take the same arguments.
void PaintChatButton(TFormCSkinIMPChat& form, const ChatSpeedButton& row, ButtonLook look) {
  ui::Image* image = row.image(form);
  TSkinPaintTarget t = Target(image, nullptr, SumOffsets(form, image, row.x), SumOffsets(form, image, row.y),
                              row.colour);
  // The mask origin is the image's place in its parent, while the target above holds the full sum.
  // An image at left 40 in a body at left 4 gets 44 for the skin and 40 for the mask.
  TSkinPaintTarget origin = Target(nullptr, nullptr, image->Left(), image->Top());
  TSkinPaintTarget* o = row.align ? &origin : nullptr;
  auto paint = look == ButtonLook::Enter ? ISkinEngine_SpeedButtonMouseEnter
               : look == ButtonLook::Leave ? ISkinEngine_SpeedButtonMouseLeave
               : look == ButtonLook::Down  ? ISkinEngine_SpeedButtonMouseDown
                                           : ISkinEngine_SpeedButtonMouseUp;
  paint(row.windowType, &t, row.align, o, row.iconGroup, row.iconIndex, row.caption);
  image->Invalidate();
}

// Tells whether a button stays down when the mouse is not on it: the font button while the font
// bar shows, a style button while its flag in the hall's font is set, a tab while it is the
// current one. Other buttons never do.
bool RestsPressed(TFormCSkinIMPChat& form, const ChatSpeedButton& row) {
  ui::Image* image = row.image(form);
  if (image == form.ImageButtonFont) return form.FontBarVisible();
  // Without the hall form there is no font to read, so the style buttons fall through to the tab
  // loop, match nothing there and rest unpressed.
  if (FormVozUduzerHall) {
    const int32_t* font = FormVozUduzerHall->m_MyFont;
    if (image == form.ImageButtonFontBold) return font[3] != 0;
    if (image == form.ImageButtonFontItalic) return font[4] != 0;
    if (image == form.ImageButtonFontUnderline) return font[5] != 0;
  }
  for (int tab = 0; tab < 6; ++tab)
    if (image == form.ImageTab[tab]) return tab == form.m_nCurrentTab;
  return false;
}

// Use this to put a button back after a hover or click; painting Leave directly would make a
// switched-on style or the current tab look released.
void PaintResting(TFormCSkinIMPChat& form, const ChatSpeedButton& row) {
  PaintChatButton(form, row, RestsPressed(form, row) ? ButtonLook::Down : ButtonLook::Leave);
}

void PaintSystemButton(TFormCSkinIMPChat& form, ui::Image* image, int kind, ButtonLook look) {
  TSkinPaintTarget t = Target(image, nullptr, form.PanelBody->Left() + form.PanelSysButton->Left() + image->Left(),
                              form.PanelBody->Top() + form.PanelSysButton->Top());
  auto paint = look == ButtonLook::Enter ? ISkinEngine_SystemButtonMouseEnter
               : look == ButtonLook::Leave ? ISkinEngine_SystemButtonMouseLeave
               : look == ButtonLook::Down  ? ISkinEngine_SystemButtonMouseDown
                                           : ISkinEngine_SystemButtonMouseUp;
  paint(9, &t, kind);
  image->Invalidate();
}

// Takes its y from the send button, not from its own Top, so that the two halves read the same
// rows of the skin. Unlike in PaintChatButton, the mask origin equals the skin position.
void PaintSendDropdown(TFormCSkinIMPChat& form, ButtonLook look) {
  ui::Image* image = form.ImageSmallDropdownSend;
  const int x = form.PanelBody->Left() + image->Left();
  const int y = form.PanelBody->Top() + form.PanelChatBoxBottom->Top() + form.PanelChatBox->Top() +
                form.ImageButtonSend->Top();
  TSkinPaintTarget t = Target(image, nullptr, x, y, 16116190);
  TSkinPaintTarget origin = Target(nullptr, nullptr, x, y);
  auto paint = look == ButtonLook::Enter ? ISkinEngine_DropdownButtonMouseEnter
               : look == ButtonLook::Leave ? ISkinEngine_DropdownButtonMouseLeave
               : look == ButtonLook::Down  ? ISkinEngine_DropdownButtonMouseDown
                                           : ISkinEngine_DropdownButtonMouseUp;
  paint(3, &t, &origin);
  image->Invalidate();
}

// The corner index must be valid for both PanelCorner and ImageCorner. Corners 0 and 1 are painted
// as type 9 without a mask origin, the later ones as type 3 with one.
void PaintChatCorner(TFormCSkinIMPChat& form, int corner) {
  ui::Panel* panel = form.PanelCorner[corner];
  TSkinPaintTarget t = Target(form.ImageCorner[corner], nullptr, panel->Left(), panel->Top());
  // Only the y of this origin varies: a bottom tool bar 40 high gives 32, the start of its last 8
  // rows.
  TSkinPaintTarget origin = Target(nullptr, nullptr, 0, form.PaintBoxToolBarBottom->Height() - 8);
  ISkinEngine_PaintCorner(corner < 2 ? 9 : 3, &t, corner < 2 ? nullptr : &origin, corner);
  form.ImageCorner[corner]->Invalidate();
}

// Starts from a fresh filled bitmap each time, so nothing of an earlier look remains under the
// skin's drawing.
void PaintSeparatorResting(TFormCSkinIMPChat& form) {
  ui::Image* image = form.Image7x185Separator;
  image->Picture = plat::Bitmap(7, 185);
  image->Picture.Fill(16642784);
  const plat::Point at = RightPanelAt(form);
  // The difference of the two form positions is the image's top inside the right panel, however
  // many panels lie between. With the image at 200 and the panel at 60 it is 140, which is then
  // added to the panel's place on the skin.
  TSkinPaintTarget t = Target(image, nullptr, at.x, at.y + image->ClientToForm({0, 0}).y -
                                                       form.PanelRight->ClientToForm({0, 0}).y);
  ISkinEngine_PaintPanel4Image(9, &t);
  image->Invalidate();
}

// Part 0 is painted at the right panel's top and ignores panelY, part 1 at panelY with its mask
// aligned, and any other value as the bottom, which also adds the box's own top. With the right
// panel at (500, 60), frameX 10 and panelY 30, part 1 lands at (510, 90) with mask (10, 30).
void PaintMiniPageBackground(TFormCSkinIMPChat& form, int part, ui::PaintBox* box, int frameX, int panelY) {
  const plat::Point at = RightPanelAt(form);
  const int x = at.x + frameX;
  if (part == 0) PaintSpecial(11, box, x, at.y, 16116190);
  else if (part == 1) PaintAligned(11, box, x, at.y + panelY, frameX, panelY, 16116190);
  else PaintSpecial(3, box, x, at.y + panelY + box->Top(), 16116190);
}

// Differs from PaintMiniPageBackground only in the last part, where the box's own top is not
// added; panelY must already include it.
void PaintShowBackground(TFormCSkinIMPChat& form, int part, ui::PaintBox* box, int frameX, int panelY) {
  const plat::Point at = RightPanelAt(form);
  const int x = at.x + frameX;
  if (part == 0) PaintSpecial(11, box, x, at.y, 16116190);
  else if (part == 1) PaintAligned(11, box, x, at.y + panelY, frameX, panelY, 16116190);
  else PaintSpecial(3, box, x, at.y + panelY, 16116190);
}

void PaintHistoryPageBar(TFormCSkinIMPChat& form, ui::PaintBox* box, int pagePanelX, int barY) {
  const plat::Point at = RightPanelAt(form);
  PaintSpecial(3, box, at.x + form.PanelChatHistory->Left() + pagePanelX, at.y + barY, 16116190);
}

// Fills the list's box with a slice of the mini page's bottom background. The type, colour and
// position are those PaintMiniPageBackground uses for its bottom part, so the two match when given
// the same offsets.
void PaintListBottomStrip(TFormCSkinIMPChat& form, ui::PaintBox* listBox, const ui::PaintBox& miniPageBottom,
                          int listFrameX, int miniPageBottomY) {
  const int w = miniPageBottom.Width(), h = miniPageBottom.Height();
  plat::Bitmap strip(w, h);
  // The slice below needs rows 20 to 29, so a lower strip leaves the list's box untouched.
  if (strip.Empty() || h < 30) return;
  const plat::Point at = RightPanelAt(form);
  TSkinPaintTarget t = Target(nullptr, const_cast<ui::PaintBox*>(&miniPageBottom), at.x + listFrameX,
                              at.y + miniPageBottomY + miniPageBottom.Top());
  // The engine's drawing has to land in this bitmap, because the slice is cut from it afterwards.
  t.CacheBitmap = &strip;
  ISkinEngine_PaintSpecialPanel(3, &t, 16116190);
  plat::Bitmap rows(w, 10);  // rows 20 up to 30, the last not included
  // Shifting up by 20 puts row 20 of the strip on row 0 of the slice; the 10-row height cuts off
  // the rest. The stretch then spreads those rows over the whole box.
  plat::Canvas(rows).Draw(0, -20, strip);
  listBox->Canvas().StretchDraw({0, 0, listBox->Width(), listBox->Height()}, rows);
}

}  // namespace hall
