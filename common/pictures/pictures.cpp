// Stand-in bodies: pictures of the right size, filled in by later commits.
#include "common/pictures/pictures.h"

namespace zv::pictures {

namespace {
// Sets size and default pixel format only; width comes first, as in the names, so 10x400 is a tall
// strip.
plat::Bitmap Plain(int w, int h) { return plat::Bitmap(w, h); }
// Used for the shadow and glow pieces, which need an alpha value in each pixel to blend over what
// lies beneath.
plat::Bitmap Argb(int w, int h) { return plat::Bitmap(w, h, plat::PixelFormat::Argb); }
}  // namespace

// This and the next eleven functions are what WindowMask hands out by number, so a size changed
// here changes there as well.
plat::Bitmap ImageTransGlobal() { return Plain(10, 400); }
plat::Bitmap ImageTransToolBarMiddle() { return Plain(10, 30); }
plat::Bitmap ImageTransToolBarMiddleAdd() { return Plain(10, 33); }
plat::Bitmap ImageTransToolBarBottom() { return Plain(10, 30); }
plat::Bitmap ImageTransToolBarBottomEdge() { return Plain(10, 30); }
plat::Bitmap ImageTransMain() { return Plain(10, 700); }
plat::Bitmap ImageTransMsgEgLarge() { return Plain(10, 600); }
plat::Bitmap ImageTransMsgEgSmall() { return Plain(10, 600); }
plat::Bitmap ImageTransLogin() { return Plain(10, 240); }
plat::Bitmap ImageTransChat() { return Plain(10, 410); }
plat::Bitmap ImageTransChatTabBar() { return Plain(285, 25); }
plat::Bitmap ImageTransChatPanelRight() { return Plain(285, 300); }
// The named button masks come in hot and down pairs for fifteen sizes, each passing its size to
// ButtonMask, which is defined further down and known here through the header.
plat::Bitmap ImageTransButton19x18Hot() { return ButtonMask(19, 18, true); }
plat::Bitmap ImageTransButton19x18Down() { return ButtonMask(19, 18, false); }
plat::Bitmap ImageTransButton49x18Hot() { return ButtonMask(49, 18, true); }
plat::Bitmap ImageTransButton49x18Down() { return ButtonMask(49, 18, false); }
plat::Bitmap ImageTransButton23x22Hot() { return ButtonMask(23, 22, true); }
plat::Bitmap ImageTransButton23x22Down() { return ButtonMask(23, 22, false); }
plat::Bitmap ImageTransButton30x22Hot() { return ButtonMask(30, 22, true); }
plat::Bitmap ImageTransButton30x22Down() { return ButtonMask(30, 22, false); }
plat::Bitmap ImageTransButton59x52Hot() { return ButtonMask(59, 52, true); }
plat::Bitmap ImageTransButton59x52Down() { return ButtonMask(59, 52, false); }
plat::Bitmap ImageTransButton59x22Hot() { return ButtonMask(59, 22, true); }
plat::Bitmap ImageTransButton59x22Down() { return ButtonMask(59, 22, false); }
plat::Bitmap ImageTransButton13x52Hot() { return ButtonMask(13, 52, true); }
plat::Bitmap ImageTransButton13x52Down() { return ButtonMask(13, 52, false); }
plat::Bitmap ImageTransButton13x22Hot() { return ButtonMask(13, 22, true); }
plat::Bitmap ImageTransButton13x22Down() { return ButtonMask(13, 22, false); }
plat::Bitmap ImageTransButton12x18Hot() { return ButtonMask(12, 18, true); }
plat::Bitmap ImageTransButton12x18Down() { return ButtonMask(12, 18, false); }
plat::Bitmap ImageTransButton76x22Hot() { return ButtonMask(76, 22, true); }
plat::Bitmap ImageTransButton76x22Down() { return ButtonMask(76, 22, false); }
plat::Bitmap ImageTransButton85x22Hot() { return ButtonMask(85, 22, true); }
plat::Bitmap ImageTransButton85x22Down() { return ButtonMask(85, 22, false); }
plat::Bitmap ImageTransButton120x25Hot() { return ButtonMask(120, 25, true); }
plat::Bitmap ImageTransButton120x25Down() { return ButtonMask(120, 25, false); }
plat::Bitmap ImageTransButton26x18Hot() { return ButtonMask(26, 18, true); }
plat::Bitmap ImageTransButton26x18Down() { return ButtonMask(26, 18, false); }
plat::Bitmap ImageTransButton41x18Hot() { return ButtonMask(41, 18, true); }
plat::Bitmap ImageTransButton41x18Down() { return ButtonMask(41, 18, false); }
plat::Bitmap ImageTransButton28x28Hot() { return ButtonMask(28, 28, true); }
plat::Bitmap ImageTransButton28x28Down() { return ButtonMask(28, 28, false); }
plat::Bitmap ImageTransHead48x48() { return Plain(48, 48); }
plat::Bitmap ImageTransHead56x56() { return Plain(56, 56); }
plat::Bitmap ImageTransHead76x76() { return Plain(76, 76); }
// This piece and the next are the same strip turned: 100 wide and 10 high for the horizontal ramp,
// 10 wide and 100 high for the vertical one.
plat::Bitmap ImagePreProcRt100x10() { return Plain(100, 10); }
plat::Bitmap ImagePreProcBt10x100() { return Plain(10, 100); }
plat::Bitmap ImagePreProcRtBt300x300() { return Plain(300, 300); }
plat::Bitmap ImageCornerLfTp10x10() { return Plain(10, 10); }
plat::Bitmap ImageCornerRtTp10x10() { return Plain(10, 10); }
plat::Bitmap ImageCornerLfBt10x10() { return Plain(10, 10); }
plat::Bitmap ImageCornerRtBt10x10() { return Plain(10, 10); }
// One pixel wide, so the strip can hold just one colour per row: it can vary from top to bottom
// but not across.
plat::Bitmap Image1x25MainTop() { return Plain(1, 25); }
plat::Bitmap Image1x20MainTop() { return Plain(1, 20); }
plat::Bitmap Image60x25TabCold() { return Plain(60, 25); }
plat::Bitmap Image60x25TabSelect() { return Plain(60, 25); }
plat::Bitmap Image7x185SeparatorCollapse() { return Plain(7, 185); }
plat::Bitmap Image7x185SeparatorExpand() { return Plain(7, 185); }
// The three 26x18 icons and the 41x18 close icon have the sizes of the ImageTransButton26x18 and
// ImageTransButton41x18 masks; keep them in step.
plat::Bitmap ImageSystemIconMinimum() { return Plain(26, 18); }
plat::Bitmap ImageSystemIconMaximum() { return Plain(26, 18); }
plat::Bitmap ImageSystemIconRestore() { return Plain(26, 18); }
plat::Bitmap ImageSystemIconClose() { return Plain(41, 18); }
plat::Bitmap Image12x12Dropdown() { return Plain(12, 12); }
plat::Bitmap Image12x12Expand() { return Plain(12, 12); }
plat::Bitmap Image12x12Collapse() { return Plain(12, 12); }
plat::Bitmap ImageMiniPortalNavBarHot10x20() { return Plain(10, 20); }
plat::Bitmap ImageMiniPortalNavBarCold10x20() { return Plain(10, 20); }
plat::Bitmap Image16x16WebPage() { return Plain(16, 16); }
plat::Bitmap Image16x16DownResMsg() { return Plain(16, 16); }
plat::Bitmap Image32x32Pict11() { return Plain(32, 32); }
plat::Bitmap Image56x56Pict11() { return Plain(56, 56); }
plat::Bitmap Image100x100Pict11() { return Plain(100, 100); }
// This and the next picture share the height of Image56x56Pict11, 56; only the widths differ.
plat::Bitmap Image40x56Pict34() { return Plain(40, 56); }
plat::Bitmap Image75x56Pict43() { return Plain(75, 56); }
plat::Bitmap CornerLfTp() { return Argb(6, 6); }
plat::Bitmap CornerRtTp() { return Argb(6, 6); }
plat::Bitmap CornerLfBt() { return Argb(6, 6); }
plat::Bitmap CornerRtBt() { return Argb(6, 6); }
// Borders are 5 thick and 10 long, so the horizontal ones are 10x5 and the vertical ones 5x10.
// Swapping width and height would turn a piece on its side.
plat::Bitmap BorderTp() { return Argb(10, 5); }
plat::Bitmap BorderBt() { return Argb(10, 5); }
plat::Bitmap BorderLf() { return Argb(5, 10); }
plat::Bitmap BorderRt() { return Argb(5, 10); }
// The three pieces must keep one width to stack without a step. Taking off the bubble's margins,
// 318 - 19 - 23 leaves 276, the width of a mini page skin.
plat::Bitmap MiniPortalTp() { return Argb(318, 40); }
plat::Bitmap MiniPortalMd() { return Argb(318, 10); }
plat::Bitmap MiniPortalBt() { return Argb(318, 40); }
// Same size as ImageTransHead76x76, but with alpha.
plat::Bitmap HeadPhotoHot() { return Argb(76, 76); }
// The image lists share one pattern: set the cell size, then add a single strip of cells side by
// side. The strip's width carries the count, here 16 * 62 = 992 pixels for 62 cells, so a new cell
// means changing the count in both places on the line.
plat::ImageList ImageList16x16Main() {
  plat::ImageList list(16, 16);
  if (62 > 0) list.Add(Plain(16 * 62, 16));
  return list;
}
plat::ImageList ImageList18x18Main() {
  plat::ImageList list(18, 18);
  if (29 > 0) list.Add(Plain(18 * 29, 18));
  return list;
}
// Cells need not be square: the width is multiplied by the count, 28 * 7 = 196, while the strip's
// height stays the cell height.
plat::ImageList ImageList28x18Main() {
  plat::ImageList list(28, 18);
  if (7 > 0) list.Add(Plain(28 * 7, 18));
  return list;
}
// The four MsgEngine lists hold 12, 9, 18 and 14 cells, so an index does not carry over from one
// to another: 15 exists in the 16x16 list but not in the 18x18 one.
plat::ImageList ImageList32x32MsgEngine() {
  plat::ImageList list(32, 32);
  if (12 > 0) list.Add(Plain(32 * 12, 32));
  return list;
}
plat::ImageList ImageList18x18MsgEngine() {
  plat::ImageList list(18, 18);
  if (9 > 0) list.Add(Plain(18 * 9, 18));
  return list;
}
plat::ImageList ImageList16x16MsgEngine() {
  plat::ImageList list(16, 16);
  if (18 > 0) list.Add(Plain(16 * 18, 16));
  return list;
}
plat::ImageList ImageList12x12MsgEngine() {
  plat::ImageList list(12, 12);
  if (14 > 0) list.Add(Plain(12 * 14, 12));
  return list;
}
plat::ImageList ImageList20x20Chat() {
  plat::ImageList list(20, 20);
  if (13 > 0) list.Add(Plain(20 * 13, 20));
  return list;
}
plat::ImageList ImageList16x16Chat() {
  plat::ImageList list(16, 16);
  if (4 > 0) list.Add(Plain(16 * 4, 16));
  return list;
}
// The widest strip of the lists here, 16 * 87 = 1392 pixels.
plat::ImageList ImageList16x16CastMsg() {
  plat::ImageList list(16, 16);
  if (87 > 0) list.Add(Plain(16 * 87, 16));
  return list;
}
plat::ImageList ImageList16x16MyCast() {
  plat::ImageList list(16, 16);
  if (14 > 0) list.Add(Plain(16 * 14, 16));
  return list;
}
// With a count of 0 nothing is added, as a strip of no width holds no cell. The caller gets a list
// that knows its cell size but has no valid index.
plat::ImageList ImageList16x16SysOption() {
  plat::ImageList list(16, 16);
  if (0 > 0) list.Add(Plain(16 * 0, 16));
  return list;
}
plat::ImageList ImageList24x24MediaLib() {
  plat::ImageList list(24, 24);
  if (5 > 0) list.Add(Plain(24 * 5, 24));
  return list;
}
plat::ImageList ImageList40x40Portal() {
  plat::ImageList list(40, 40);
  if (29 > 0) list.Add(Plain(40 * 29, 40));
  return list;
}
plat::ImageList ImageList16x16UrlIcon() {
  plat::ImageList list(16, 16);
  if (7 > 0) list.Add(Plain(16 * 7, 16));
  return list;
}
plat::ImageList ImageList16x16Button() {
  plat::ImageList list(16, 16);
  if (12 > 0) list.Add(Plain(16 * 12, 16));
  return list;
}
plat::ImageList ImageList69x21Button() {
  plat::ImageList list(69, 21);
  if (4 > 0) list.Add(Plain(69 * 4, 21));
  return list;
}
// The three ComboBox lists share the height 22, so their pieces line up side by side; change it in
// all of them together.
plat::ImageList ImageList5x22ComboBox() {
  plat::ImageList list(5, 22);
  if (2 > 0) list.Add(Plain(5 * 2, 22));
  return list;
}
plat::ImageList ImageList1x22ComboBox() {
  plat::ImageList list(1, 22);
  if (2 > 0) list.Add(Plain(1 * 2, 22));
  return list;
}
plat::ImageList ImageList22x22ComboBox() {
  plat::ImageList list(22, 22);
  if (3 > 0) list.Add(Plain(22 * 3, 22));
  return list;
}
// The Edit lists are 4, 2 and 1 wide, but each is 21 high with two cells, so index 0 or 1 is valid
// in all three.
plat::ImageList ImageList4x21Edit() {
  plat::ImageList list(4, 21);
  if (2 > 0) list.Add(Plain(4 * 2, 21));
  return list;
}
plat::ImageList ImageList2x21Edit() {
  plat::ImageList list(2, 21);
  if (2 > 0) list.Add(Plain(2 * 2, 21));
  return list;
}
plat::ImageList ImageList1x21Edit() {
  plat::ImageList list(1, 21);
  if (2 > 0) list.Add(Plain(1 * 2, 21));
  return list;
}
// In a cell one pixel wide, the lower-left pixel that gives the mask colour is the bottom of its
// only column; other pixels of that colour in the cell become transparent too.
plat::ImageList ImageList1x30ListGroup() {
  plat::ImageList list(1, 30);
  if (3 > 0) list.Add(Plain(1 * 3, 30));
  return list;
}
plat::ImageList ImageList3x30ListGroup() {
  plat::ImageList list(3, 30);
  if (6 > 0) list.Add(Plain(3 * 6, 30));
  return list;
}
plat::ImageList ImageList1x23ListGroup() {
  plat::ImageList list(1, 23);
  if (2 > 0) list.Add(Plain(1 * 2, 23));
  return list;
}
plat::ImageList ImageList1x28SysTab() {
  plat::ImageList list(1, 28);
  if (6 > 0) list.Add(Plain(1 * 6, 28));
  return list;
}
// The first 20 is the cell width and the second the count; they are equal by coincidence, and only
// the second changes when cells are added.
plat::ImageList ImageList20x20SysTab() {
  plat::ImageList list(20, 20);
  if (20 > 0) list.Add(Plain(20 * 20, 20));
  return list;
}
// The named button masks all end here, so a change to this body reaches every one of them.
plat::Bitmap ButtonMask(int width, int height, bool) { return Plain(width, height); }
// Builds a new bitmap on each call. The case numbers are the window types callers pass, so they
// must not be reordered: 5 gives 10x700 and 10 gives 285x25, while -1 or 12 gives 0x0.
plat::Bitmap WindowMask(int windowType) {
  switch (windowType) {
    case 0: return ImageTransGlobal();
    case 1: return ImageTransToolBarMiddle();
    case 2: return ImageTransToolBarMiddleAdd();
    case 3: return ImageTransToolBarBottom();
    case 4: return ImageTransToolBarBottomEdge();
    case 5: return ImageTransMain();
    case 6: return ImageTransMsgEgLarge();
    case 7: return ImageTransMsgEgSmall();
    case 8: return ImageTransLogin();
    case 9: return ImageTransChat();
    case 10: return ImageTransChatTabBar();
    case 11: return ImageTransChatPanelRight();
    default: return plat::Bitmap(0, 0);
  }
}

// The position is the index that Skin takes, so names and pictures must keep the same order. A
// name beyond kSkinCount fails to compile, but one too few leaves a null pointer at the end.
const char* const kSkinNames[kSkinCount] = {"猎豹.jpg", "情人节.jpg", "人生指南针.jpg", "爱你.jpg", "海盗.jpg", "彩虹之恋.jpg", "美食.jpg", "月光.jpg", "花之舞.jpg", "假日之旅.jpg", "猛犸象.jpg", "小鸟.jpg", "暖意.jpg", "桌球.jpg", "新城古韵.jpg", "天堂之源.jpg", "抽象.jpg", "兰博基尼.jpg", "兔宝宝.jpg", "魔法.jpg", "卵石.jpg", "海女.jpg", "鱼.jpg", "紫韵.jpg", "海石.jpg"};
// The range is checked before anything is made: 24 is the last index to give a 1024x768 picture,
// and 25 or a negative one gives 0x0.
plat::Bitmap Skin(int index) { return index < 0 || index >= kSkinCount ? plat::Bitmap(0, 0) : Plain(1024, 768); }

}  // namespace zv::pictures
