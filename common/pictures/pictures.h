// The built-in pictures of the skin library and the pictures of the folders
// beside the program folder, made by deterministic functions: the same call
// gives the same pixels every time, and no picture file is kept in the
// repository.
//
// Masks are plain bitmaps whose blue byte is the weight (green and red hold
// the same value). Image list cells are masked by their lower-left pixel;
// system icons stand on white, their transparent colour; corner overlays
// are white where the overlay blend leaves the panel alone. Shadow pieces
// are premultiplied ARGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"

namespace zv::pictures {

// Window masks by window type 0..11.
plat::Bitmap ImageTransGlobal();             // 10x400
plat::Bitmap ImageTransToolBarMiddle();      // 10x30
plat::Bitmap ImageTransToolBarMiddleAdd();   // 10x33
plat::Bitmap ImageTransToolBarBottom();      // 10x30
plat::Bitmap ImageTransToolBarBottomEdge();  // 10x30
plat::Bitmap ImageTransMain();               // 10x700
plat::Bitmap ImageTransMsgEgLarge();         // 10x600
plat::Bitmap ImageTransMsgEgSmall();         // 10x600
plat::Bitmap ImageTransLogin();              // 10x240
plat::Bitmap ImageTransChat();               // 10x410
plat::Bitmap ImageTransChatTabBar();         // 285x25
plat::Bitmap ImageTransChatPanelRight();     // 285x300
// The mask of a window type 0..11; an empty bitmap for any other value.
plat::Bitmap WindowMask(int windowType);

// Button masks: rounded rectangles, hot (light top, dark bottom) and down
// (the reverse). ButtonMask makes any size; the named ones are the sizes the
// painters keep.
plat::Bitmap ButtonMask(int width, int height, bool hot);
plat::Bitmap ImageTransButton19x18Hot();
plat::Bitmap ImageTransButton19x18Down();
plat::Bitmap ImageTransButton49x18Hot();
plat::Bitmap ImageTransButton49x18Down();
plat::Bitmap ImageTransButton23x22Hot();
plat::Bitmap ImageTransButton23x22Down();
plat::Bitmap ImageTransButton30x22Hot();
plat::Bitmap ImageTransButton30x22Down();
plat::Bitmap ImageTransButton59x52Hot();
plat::Bitmap ImageTransButton59x52Down();
plat::Bitmap ImageTransButton59x22Hot();
plat::Bitmap ImageTransButton59x22Down();
plat::Bitmap ImageTransButton13x52Hot();
plat::Bitmap ImageTransButton13x52Down();
plat::Bitmap ImageTransButton13x22Hot();
plat::Bitmap ImageTransButton13x22Down();
plat::Bitmap ImageTransButton12x18Hot();
plat::Bitmap ImageTransButton12x18Down();
plat::Bitmap ImageTransButton76x22Hot();
plat::Bitmap ImageTransButton76x22Down();
plat::Bitmap ImageTransButton85x22Hot();
plat::Bitmap ImageTransButton85x22Down();
plat::Bitmap ImageTransButton120x25Hot();
plat::Bitmap ImageTransButton120x25Down();
plat::Bitmap ImageTransButton26x18Hot();
plat::Bitmap ImageTransButton26x18Down();
plat::Bitmap ImageTransButton41x18Hot();
plat::Bitmap ImageTransButton41x18Down();
plat::Bitmap ImageTransButton28x28Hot();
plat::Bitmap ImageTransButton28x28Down();

// Head frame masks: an eight-pixel ring and the photo area inside it.
plat::Bitmap ImageTransHead48x48();
plat::Bitmap ImageTransHead56x56();
plat::Bitmap ImageTransHead76x76();

// Pre-shading pieces.
plat::Bitmap ImagePreProcRt100x10();     // column x: 0..255 from left to right
plat::Bitmap ImagePreProcBt10x100();     // row y: 0..254 from top to bottom
plat::Bitmap ImagePreProcRtBt300x300();  // 0 up-left, 255 right and bottom 100, a round ramp between

// Corner overlays (white is left out by the overlay blend).
plat::Bitmap ImageCornerLfTp10x10();
plat::Bitmap ImageCornerRtTp10x10();
plat::Bitmap ImageCornerLfBt10x10();
plat::Bitmap ImageCornerRtBt10x10();

// Strips, tabs, separators.
plat::Bitmap Image1x25MainTop();
plat::Bitmap Image1x20MainTop();
plat::Bitmap Image60x25TabCold();
plat::Bitmap Image60x25TabSelect();
plat::Bitmap Image7x185SeparatorCollapse();
plat::Bitmap Image7x185SeparatorExpand();

// System icons on white (white is their transparent colour).
plat::Bitmap ImageSystemIconMinimum();  // 26x18
plat::Bitmap ImageSystemIconMaximum();  // 26x18
plat::Bitmap ImageSystemIconRestore();  // 26x18
plat::Bitmap ImageSystemIconClose();    // 41x18

// Arrows, bars, link icons.
plat::Bitmap Image12x12Dropdown();
plat::Bitmap Image12x12Expand();
plat::Bitmap Image12x12Collapse();
plat::Bitmap ImageMiniPortalNavBarHot10x20();
plat::Bitmap ImageMiniPortalNavBarCold10x20();
plat::Bitmap Image16x16WebPage();
plat::Bitmap Image16x16DownResMsg();

// Placeholders.
plat::Bitmap Image32x32Pict11();
plat::Bitmap Image56x56Pict11();
plat::Bitmap Image100x100Pict11();
plat::Bitmap Image40x56Pict34();
plat::Bitmap Image75x56Pict43();

// Image lists: cells of their size, each cell masked by its lower-left pixel.
plat::ImageList ImageList16x16Main();        // 62
plat::ImageList ImageList18x18Main();        // 29
plat::ImageList ImageList28x18Main();        // 7
plat::ImageList ImageList32x32MsgEngine();   // 12
plat::ImageList ImageList18x18MsgEngine();   // 9
plat::ImageList ImageList16x16MsgEngine();   // 18
plat::ImageList ImageList12x12MsgEngine();   // 14
plat::ImageList ImageList20x20Chat();        // 13
plat::ImageList ImageList16x16Chat();        // 4
plat::ImageList ImageList16x16CastMsg();     // 87
plat::ImageList ImageList16x16MyCast();      // 14
plat::ImageList ImageList16x16SysOption();   // 0
plat::ImageList ImageList24x24MediaLib();    // 5
plat::ImageList ImageList40x40Portal();      // 29
plat::ImageList ImageList16x16UrlIcon();     // 7
plat::ImageList ImageList16x16Button();      // 12
plat::ImageList ImageList69x21Button();      // 4
plat::ImageList ImageList5x22ComboBox();     // 2
plat::ImageList ImageList1x22ComboBox();     // 2
plat::ImageList ImageList22x22ComboBox();    // 3
plat::ImageList ImageList4x21Edit();         // 2
plat::ImageList ImageList2x21Edit();         // 2
plat::ImageList ImageList1x21Edit();         // 2
plat::ImageList ImageList1x30ListGroup();    // 3
plat::ImageList ImageList3x30ListGroup();    // 6
plat::ImageList ImageList1x23ListGroup();    // 2
plat::ImageList ImageList1x28SysTab();       // 6
plat::ImageList ImageList20x20SysTab();      // 20
// The chat window's presence marks by status number (0 offline, 1 online,
// 2 away, 3 busy, 4 do not disturb, 5 back soon, 6 invisible).
plat::ImageList ImageList16x16Status();      // 7
// The share kinds by number (0 text, 1 rank list, 2 microblog, 3 film,
// 4 portal, 5 shortcut, 6 group buy, 7 feed).
plat::ImageList ImageList16x16ShareKind();   // 8
// The message box's icons, 38x38 on white (its transparent colour):
// 0 information, 1 warning, 2 error.
plat::Bitmap MsgBoxIcon(int kind);

// Every picture and image list above, by name, in this order; group 0 the
// window masks, 1 the other masks, 2 the other pictures, 3 the image lists.
struct BuiltIn {
  const char* name;
  int group;
  plat::Bitmap (*picture)();     // or null for
  plat::ImageList (*list)();     // an image list
};
const std::vector<BuiltIn>& BuiltIns();

// Shadow pieces of the menu shadow ("GlobalSkin" folder, ARGB): corners
// 6x6, borders 5 thick and 10 long.
plat::Bitmap CornerLfTp();
plat::Bitmap CornerRtTp();
plat::Bitmap CornerLfBt();
plat::Bitmap CornerRtBt();
plat::Bitmap BorderTp();  // 10x5
plat::Bitmap BorderBt();  // 10x5
plat::Bitmap BorderLf();  // 5x10
plat::Bitmap BorderRt();  // 5x10
// Bubble shadow pieces, 318 wide: top 40, middle 10, bottom 40 high; the
// bubble lies 19 from the left, 23 from the right, 18 from the top and 24
// from the bottom of its shadow.
plat::Bitmap MiniPortalTp();
plat::Bitmap MiniPortalMd();
plat::Bitmap MiniPortalBt();
// The glow around a chat window's head picture, 76x76 ARGB.
plat::Bitmap HeadPhotoHot();

// The skin pictures: 25, each 1024x768, by index; their file names (GBK).
constexpr int kSkinCount = 25;
extern const char* const kSkinNames[kSkinCount];
plat::Bitmap Skin(int index);  // empty for an index outside 0..24

}  // namespace zv::pictures
