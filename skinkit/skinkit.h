// The skin library's exports, in their ordinal order, and the data symbols
// that hold its four forms. Texts are ANSI (GBK), bools one byte, colours
// 0x00BBGGRR; the caller owns every control, bitmap and record it passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/export.h"
#include "platform/bitmap.h"

// Puts the skin library behind flat functions that share one loaded skin across the whole process.
// ISkinEngine_InitialMain creates the form behind FormSkinLib, which owns the window masks and
// icon lists, then decodes the skin, builds a shading mask of the same size and shades the skin
// with it. ISkinEngine_InitialScene shades a second picture with that same mask, so the main skin
// has to be loaded first. Painters take a window type, which picks a mask, and a TSkinPaintTarget,
// which says where the control sits and what receives the picture. List bars and picture look-ups
// work on a caller's bitmap handle instead.
class TFormSkinLib;
class TFormQeloToolCSkinMenuShadow;
class TFormMiniPortalBubbleShadow;

// Window types: which window mask a painter blends through.
enum SkinWindowType : int32_t {
  // The values run from 0 to 11 without a gap. Exports take them as plain int32_t, so the compiler
  // does not check the range; the form's WindowMask answers null for -1 and for 12. Renumbering
  // would make existing callers ask for another window's mask.
  Global = 0,
  ToolBarMiddle = 1,
  ToolBarMiddleAdd = 2,
  ToolBarBottom = 3,
  ToolBarBottomEdge = 4,
  // WindowMask(Main) points at the form's own ImageTransMain, 10 x 700 pixels, and not at a copy.
  // The pointer therefore ends with the form, in ISkinEngine_UninitialMain.
  Main = 5,
  MsgEgLarge = 6,
  MsgEgSmall = 7,
  Login = 8,
  Chat = 9,
  ChatTabBar = 10,
  ChatPanelRight = 11,
};

// Icon groups: which image list an icon comes from.
enum SkinIconGroup : int32_t {
  ZV_ICONGROUP_MAIN_16x16 = 0,
  ZV_ICONGROUP_MAIN_18x18 = 1,
  ZV_ICONGROUP_MAIN_28x18 = 2,
  ZV_ICONGROUP_MSGENGINE_32x32 = 3,
  ZV_ICONGROUP_MSGENGINE_18x18 = 4,
  ZV_ICONGROUP_MSGENGINE_16x16 = 5,
  ZV_ICONGROUP_MSGENGINE_12x12 = 6,
  // The numbers jump from 6 to 13 here and from 15 to 19 below. A number in a gap names no list:
  // IconGroup(7) gives null. Closing the gaps would shift the numbers that callers pass.
  ZV_ICONGROUP_CHAT_20x20 = 13,
  ZV_ICONGROUP_CHAT_16x16 = 14,
  ZV_ICONGROUP_CASTMSG_16x16 = 15,
  ZV_ICONGROUP_MYCAST_16x16 = 19,
  ZV_ICONGROUP_SYSOPTION_16x16 = 20,
  ZV_ICONGROUP_MEDIALIB_24x24 = 21,
};

namespace ui {
class Image;
class PaintBox;
}  // namespace ui

// What a window hands the painters about one of its controls: where it
// sits in the window and which control (or cached copy) receives the
// picture. The controls are the caller's. A mask origin is the same record,
// of which only X and Y are read.
struct TSkinPaintTarget {
  // Fills offsets 0 to 15 so that X lands at 16. Its size has to stay, even though its content
  // does not matter.
  uint8_t reserved[16];  // never read
  int32_t X;
  int32_t Y;
  int32_t Colour;
  // Colour ends at offset 28 and an 8-byte pointer has to start at a multiple of 8, so four
  // padding bytes bring Image to 32, and three pointers end the record at 56. With 4-byte pointers
  // Image would land at 28 and the assertion below would stop the build.
  ui::Image* Image;
  ui::PaintBox* PaintBox;
  plat::Bitmap* CacheBitmap;  // null for none
};
// The record crosses the library boundary: its offsets are fixed.
static_assert(offsetof(TSkinPaintTarget, X) == 16 && offsetof(TSkinPaintTarget, Y) == 20 &&
                  offsetof(TSkinPaintTarget, Colour) == 24 && offsetof(TSkinPaintTarget, Image) == 32 &&
                  offsetof(TSkinPaintTarget, PaintBox) == 40 && offsetof(TSkinPaintTarget, CacheBitmap) == 48 &&
                  sizeof(TSkinPaintTarget) == 56,
              "TSkinPaintTarget layout");
// Exports that take a control itself take it as void*: an image is a
// ui::Image*, a paint box a ui::PaintBox*.

using SkinBitmap = plat::BitmapHandle;

// The four form references.
ZV_EXPORT TFormSkinLib* FormSkinLib __asm__("_FormSkinLib");
// The quoted label is the symbol that importers link to, leading underscore included. The C++ name
// can change without touching them, the label cannot.
ZV_EXPORT TFormQeloToolCSkinMenuShadow* FormQeloToolCSkinMenuShadow __asm__("_FormQeloToolCSkinMenuShadow");
ZV_EXPORT TFormMiniPortalBubbleShadow* FormMiniPortalBubbleShadow __asm__("_FormMiniPortalBubbleShadow");
// The same class as the mini portal's shadow but a reference of its own, which is why the two have
// separate sets of exports below.
ZV_EXPORT TFormMiniPortalBubbleShadow* FormChatBriefBubbleShadow __asm__("_FormChatBriefBubbleShadow");

// 1-6: skin loading.
ZV_EXPORT bool ZV_STDCALL ISkinEngine_InitialMain(const char* skinPath);
// Forgets the kept pictures, deletes the form and drops the main skin and its mask. It also works
// with nothing loaded, because ISkinEngine_InitialMain calls it first every time. The scene skin
// and both title colours stay as they were.
ZV_EXPORT void ZV_STDCALL ISkinEngine_UninitialMain();
// The old skin is freed before the new file is read, so a failed load does not fall back to it. A
// null path, a missing file, one that does not start with the bytes FF D8 or one the decoder
// refuses gives false. FormSkinLib is set even then, but without a skin, and blending leaves a
// picture's own colours alone; ISkinEngine_UninitialMain is still needed to free the form.
ZV_EXPORT bool ZV_STDCALL ISkinEngine_ReinitialMain(const char* skinPath);
// Shading happens once, with the mask present at the time of the call; without a main skin the
// scene stays as decoded. A mask smaller than the scene is read clamped: with a 150 x 120 main
// skin, column 200 of a 300 x 200 scene takes its weight from mask column 149. On failure the
// result is false and the previous scene is already gone.
ZV_EXPORT bool ZV_STDCALL ISkinEngine_InitialScene(const char* scenePath);
ZV_EXPORT void ZV_STDCALL ISkinEngine_UninitialScene();
// Also the call to make after the main skin has changed: a loaded scene keeps the shading of the
// earlier mask until it is read from its file again.
ZV_EXPORT bool ZV_STDCALL ISkinEngine_ReinitialScene(const char* scenePath);
// 7-26: shadow windows (screen coordinates).
ZV_EXPORT bool ZV_STDCALL ISkinEngine_InitialMenuShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_UninitialMenuShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_MenuShadowShow(int32_t x, int32_t y, int32_t width, int32_t height);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MenuShadowDoShow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_MenuShadowLocate(int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MenuShadowFormStyle(int32_t style);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MenuShadowHide();
ZV_EXPORT bool ZV_STDCALL ISkinEngine_InitialMiniPortalShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_UninitialMiniPortalShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowShow(int32_t x, int32_t y, int32_t width, int32_t height);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowShowChangeHeight(int32_t height);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowDoShow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowLocate(int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowFormStyle(int32_t style);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalShadowHide();
ZV_EXPORT bool ZV_STDCALL ISkinEngine_InitialChatBriefShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_UninitialChatBriefShadow();
ZV_EXPORT void ZV_STDCALL ISkinEngine_ChatBriefShadowShow(int32_t x, int32_t y, int32_t width, int32_t height);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ChatBriefShadowFormStyle(int32_t style);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ChatBriefShadowHide();
// 27-28: title text colours.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetTitleTextColor();
// Both title colours are worked out at load time from the shaded picture: a mean below 100 gives
// white, 0xFFFFFF, and from 100 on black, 0, so 99 is white and 100 black. The main skin is
// sampled in its top-left 221 x 81 pixels. A 500 x 200 scene is sampled in columns 95 to 405 and
// rows 40 to 105, and one too low to reach them, such as 300 x 40, gives 0. Before the first load
// the answer is 0 too, and a failed load leaves the earlier colour in place.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetTitleTextColor4Scene();
// 29-41: panels, borders, corners, heads.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_PaintCorner(int32_t windowType, TSkinPaintTarget* target,
                                                     TSkinPaintTarget* maskOrigin, int32_t corner);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintBorderTop(TSkinPaintTarget* target);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintBorderBottom(TSkinPaintTarget* target);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintBorderLeft(TSkinPaintTarget* target);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintBorderRight(TSkinPaintTarget* target);
// Any object pointer converts to void* silently, so the compiler accepts a TSkinPaintTarget* here
// as well. The argument has to be the ui::PaintBox* itself.
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintBevelPanel(void* paintBox);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintPanel(int32_t windowType, TSkinPaintTarget* target, int32_t colour);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintPanel4CustomSkin(int32_t windowType, SkinBitmap skin,
                                                           TSkinPaintTarget* target);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintPanel4Image(int32_t windowType, TSkinPaintTarget* target);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintSpecialPanel(int32_t windowType, TSkinPaintTarget* target,
                                                        int32_t colour);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintSpecialPanel4Image(int32_t windowType, TSkinPaintTarget* target);
// target and maskOrigin have the same type, so swapping them compiles. The order is the control
// first, then the record that gives the mask's X and Y.
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintSpecialPanelAlignBkgd(int32_t windowType, TSkinPaintTarget* target,
                                                                 TSkinPaintTarget* maskOrigin, int32_t colour);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintHeadFrame(int32_t headSize, int32_t windowType, TSkinPaintTarget* target,
                                                     int32_t frameColour, int32_t fillColour);
// 42-54: image buttons, drop-down buttons, system buttons.
ZV_EXPORT void ZV_STDCALL ISkinEngine_SpeedButtonMouseEnter(int32_t windowType, TSkinPaintTarget* target,
                                                           int32_t alignToMask, TSkinPaintTarget* maskOrigin,
                                                           int32_t iconGroup, int32_t iconIndex,
                                                           const char* caption);
// The five speed button exports share one parameter list, and no argument names the button's
// state: it lies in which export the caller picks. iconGroup takes a SkinIconGroup value, and
// iconIndex counts within that group's list.
ZV_EXPORT void ZV_STDCALL ISkinEngine_SpeedButtonMouseLeave(int32_t windowType, TSkinPaintTarget* target,
                                                           int32_t alignToMask, TSkinPaintTarget* maskOrigin,
                                                           int32_t iconGroup, int32_t iconIndex,
                                                           const char* caption);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SpeedButtonMouseDown(int32_t windowType, TSkinPaintTarget* target,
                                                          int32_t alignToMask, TSkinPaintTarget* maskOrigin,
                                                          int32_t iconGroup, int32_t iconIndex,
                                                          const char* caption);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SpeedButtonMouseUp(int32_t windowType, TSkinPaintTarget* target,
                                                        int32_t alignToMask, TSkinPaintTarget* maskOrigin,
                                                        int32_t iconGroup, int32_t iconIndex, const char* caption);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SpeedButtonDisabled(int32_t windowType, TSkinPaintTarget* target,
                                                         int32_t alignToMask, TSkinPaintTarget* maskOrigin,
                                                         int32_t iconGroup, int32_t iconIndex,
                                                         const char* caption);
ZV_EXPORT void ZV_STDCALL ISkinEngine_DropdownButtonMouseEnter(int32_t windowType, TSkinPaintTarget* target,
                                                              TSkinPaintTarget* maskOrigin);
ZV_EXPORT void ZV_STDCALL ISkinEngine_DropdownButtonMouseLeave(int32_t windowType, TSkinPaintTarget* target,
                                                              TSkinPaintTarget* maskOrigin);
ZV_EXPORT void ZV_STDCALL ISkinEngine_DropdownButtonMouseDown(int32_t windowType, TSkinPaintTarget* target,
                                                             TSkinPaintTarget* maskOrigin);
ZV_EXPORT void ZV_STDCALL ISkinEngine_DropdownButtonMouseUp(int32_t windowType, TSkinPaintTarget* target,
                                                           TSkinPaintTarget* maskOrigin);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SystemButtonMouseEnter(int32_t windowType, TSkinPaintTarget* target,
                                                            int32_t kind);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SystemButtonMouseLeave(int32_t windowType, TSkinPaintTarget* target,
                                                            int32_t kind);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SystemButtonMouseDown(int32_t windowType, TSkinPaintTarget* target,
                                                           int32_t kind);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SystemButtonMouseUp(int32_t windowType, TSkinPaintTarget* target,
                                                         int32_t kind);
// 55-57: tabs.
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintSysTab(TSkinPaintTarget* target, int32_t look, int32_t iconIndex);
// The text has to arrive in GBK. A common Chinese character is two bytes there but three in UTF-8,
// so UTF-8 text needs converting before the call.
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintSysTabText(TSkinPaintTarget* target, int32_t look, const char* text);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintTab(uint8_t selected, void* image, const char* text);
// 58-68: combo boxes, separators, group bars.
ZV_EXPORT void ZV_STDCALL ISkinEngine_ComboBoxMouseEnter(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ComboBoxMouseLeave(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ComboBoxMouseDown(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ComboBoxMouseUp(void* image);
// The result is a single byte. A caller that declares it as a 32-bit BOOL would also read register
// bits that the function does not define.
ZV_EXPORT bool ZV_STDCALL ISkinEngine_ComboBoxTestHitDownButton(void* image, int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SeparatorCollapse(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_SeparatorExpand(void* image);
// From here on the bars take a bitmap handle where the combo boxes and separators take a control.
// A handle is a value to look up, not a pointer to cast, and 0 stands for a bitmap that was not
// made.
ZV_EXPORT void ZV_STDCALL ISkinEngine_ListGroupBar(SkinBitmap bitmap, uint8_t selected, int32_t flag);
ZV_EXPORT void ZV_STDCALL ISkinEngine_ListGroupSelectItem(SkinBitmap bitmap);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalGroupBarCold(SkinBitmap bitmap, uint8_t expanded);
ZV_EXPORT void ZV_STDCALL ISkinEngine_MiniPortalGroupBarHot(SkinBitmap bitmap, uint8_t expanded);
// 69-85: picture look-ups.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetBitmap(SkinBitmap bitmap, int32_t iconGroup, int32_t index);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetUrlBitmap16x16(SkinBitmap destination, const char* url);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetRichMediaResBitmap20x20(SkinBitmap bitmap, const uint8_t* urlMd5);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetRichMediaResBitmap16x16(SkinBitmap bitmap, const uint8_t* urlMd5);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetProviderBitmap16x16(SkinBitmap bitmap, const char* providerKey);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetProviderBitmap32x32(SkinBitmap bitmap, const char* providerKey);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetProviderBitmap40x40(SkinBitmap bitmap, const char* providerKey);
// Returns nothing, unlike the 20x20 and 16x16 versions, so a caller cannot learn from this call
// whether a picture was found. No length goes with urlMd5; an MD5 digest is 16 raw bytes, not
// hexadecimal text.
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetRichMediaResBitmap40x40(SkinBitmap bitmap, const uint8_t* urlMd5);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetRichMediaResBitmap(int32_t category, SkinBitmap bitmap,
                                                               const char* fileName);
// The 64-bit id travels as two 32-bit halves, the low one first: 0x0000000100000002 is passed as
// idLow 2 and idHigh 1.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_GetRichMediaResBitmap4ZVID(int32_t category, SkinBitmap bitmap,
                                                                    uint32_t idLow, uint32_t idHigh,
                                                                    const char* fileName);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetBlankBitmap100x100(SkinBitmap bitmap);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetBlankBitmap75x56(SkinBitmap bitmap);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetBlankBitmap40x56(SkinBitmap bitmap);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetBlankBitmap56x56(SkinBitmap bitmap);
ZV_EXPORT void ZV_STDCALL ISkinEngine_GetBlankBitmap32x32(SkinBitmap bitmap);
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_PaintOutJPEG(SkinBitmap bitmap, const char* jpegPath, uint8_t whiteIsClear);
// clearColour has red in its lowest byte: pure red is 0x000000FF and pure blue 0x00FF0000. A
// web-style RRGGBB value needs its outer bytes swapped first.
ZV_EXPORT int32_t ZV_STDCALL ISkinEngine_PaintOutBMP(SkinBitmap bitmap, const char* bmpPath, int32_t clearColour);
// 86-93: edit boxes, radio and check boxes.
ZV_EXPORT void ZV_STDCALL ISkinEngine_EditMouseEnter(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_EditMouseLeave(void* image);
ZV_EXPORT void ZV_STDCALL ISkinEngine_RadioButtonMouseEnter(void* image, uint8_t checked);
ZV_EXPORT void ZV_STDCALL ISkinEngine_RadioButtonMouseLeave(void* image, uint8_t checked);
ZV_EXPORT void ZV_STDCALL ISkinEngine_RadioButtonMouseDown(void* image, uint8_t checked);
ZV_EXPORT void ZV_STDCALL ISkinEngine_CheckButtonMouseEnter(void* image, uint8_t checked);
ZV_EXPORT void ZV_STDCALL ISkinEngine_CheckButtonMouseLeave(void* image, uint8_t checked);
ZV_EXPORT void ZV_STDCALL ISkinEngine_CheckButtonMouseDown(void* image, uint8_t checked);
// 94-96.
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintPanelTop(void* paintBox);
ZV_EXPORT void ZV_STDCALL ISkinEngine_PaintThumbImage(int32_t x, int32_t y, int32_t kind, SkinBitmap bitmap);
// The last two arguments are the right and bottom edges, not a width and a height as in the shadow
// windows' Show exports.
ZV_EXPORT void ZV_STDCALL ISkinEngine_DrawNotXorRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
