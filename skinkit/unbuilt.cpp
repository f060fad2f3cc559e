// The painters and look-ups still to come: each paints nothing and
// returns 0 (false) until it is built.
#include "skinkit/skinkit.h"

// The form of skinned controls calls this once per corner with the last argument 0 to 3, in the
// order top left, top right, bottom left, bottom right. The result is 0 whatever comes in, and
// neither target is read, so null would pass too.
int32_t ISkinEngine_PaintCorner(int32_t, TSkinPaintTarget*, TSkinPaintTarget*, int32_t) { return 0; }
void ISkinEngine_PaintBorderTop(TSkinPaintTarget*) {}
void ISkinEngine_PaintBorderBottom(TSkinPaintTarget*) {}
void ISkinEngine_PaintBorderLeft(TSkinPaintTarget*) {}
void ISkinEngine_PaintBorderRight(TSkinPaintTarget*) {}
void ISkinEngine_PaintBevelPanel(void*) {}
// The chat backdrop's message list calls this from its paint handler with -1 and the colour
// 0xF3F0EC. With an empty body that handler adds nothing to the list area.
void ISkinEngine_PaintPanel(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_PaintPanel4CustomSkin(int32_t, SkinBitmap, TSkinPaintTarget*) {}
void ISkinEngine_PaintPanel4Image(int32_t, TSkinPaintTarget*) {}
void ISkinEngine_PaintSpecialPanel(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_PaintSpecialPanel4Image(int32_t, TSkinPaintTarget*) {}
void ISkinEngine_PaintSpecialPanelAlignBkgd(int32_t, TSkinPaintTarget*, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_PaintHeadFrame(int32_t, int32_t, TSkinPaintTarget*, int32_t, int32_t) {}
// This and the next four take the same seven parameters, so one table of function pointers can
// hold them and a caller can pick a look by index. Changing one signature alone would break such a
// table.
void ISkinEngine_SpeedButtonMouseEnter(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*) {}
void ISkinEngine_SpeedButtonMouseLeave(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*) {}
void ISkinEngine_SpeedButtonMouseDown(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*) {}
void ISkinEngine_SpeedButtonMouseUp(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*) {}
void ISkinEngine_SpeedButtonDisabled(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*) {}
void ISkinEngine_DropdownButtonMouseEnter(int32_t, TSkinPaintTarget*, TSkinPaintTarget*) {}
void ISkinEngine_DropdownButtonMouseLeave(int32_t, TSkinPaintTarget*, TSkinPaintTarget*) {}
void ISkinEngine_DropdownButtonMouseDown(int32_t, TSkinPaintTarget*, TSkinPaintTarget*) {}
void ISkinEngine_DropdownButtonMouseUp(int32_t, TSkinPaintTarget*, TSkinPaintTarget*) {}
void ISkinEngine_SystemButtonMouseEnter(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_SystemButtonMouseLeave(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_SystemButtonMouseDown(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_SystemButtonMouseUp(int32_t, TSkinPaintTarget*, int32_t) {}
void ISkinEngine_PaintSysTab(TSkinPaintTarget*, int32_t, int32_t) {}
void ISkinEngine_PaintSysTabText(TSkinPaintTarget*, int32_t, const char*) {}
// The tab form passes 0 in the first parameter for its cold tab and 1 for its selected one. The
// control arrives as a ui::Image pointer behind void*, so the compiler checks no type here.
void ISkinEngine_PaintTab(uint8_t, void*, const char*) {}
void ISkinEngine_ComboBoxMouseEnter(void*) {}
void ISkinEngine_ComboBoxMouseLeave(void*) {}
void ISkinEngine_ComboBoxMouseDown(void*) {}
void ISkinEngine_ComboBoxMouseUp(void*) {}
// The fixed false tells a caller that no point lies on the down button, whatever the coordinates.
bool ISkinEngine_ComboBoxTestHitDownButton(void*, int32_t, int32_t) { return false; }
void ISkinEngine_SeparatorCollapse(void*) {}
void ISkinEngine_SeparatorExpand(void*) {}
void ISkinEngine_ListGroupBar(SkinBitmap, uint8_t, int32_t) {}
void ISkinEngine_ListGroupSelectItem(SkinBitmap) {}
void ISkinEngine_MiniPortalGroupBarCold(SkinBitmap, uint8_t) {}
void ISkinEngine_MiniPortalGroupBarHot(SkinBitmap, uint8_t) {}
void ISkinEngine_EditMouseEnter(void*) {}
void ISkinEngine_EditMouseLeave(void*) {}
void ISkinEngine_RadioButtonMouseEnter(void*, uint8_t) {}
void ISkinEngine_RadioButtonMouseLeave(void*, uint8_t) {}
void ISkinEngine_RadioButtonMouseDown(void*, uint8_t) {}
void ISkinEngine_CheckButtonMouseEnter(void*, uint8_t) {}
void ISkinEngine_CheckButtonMouseLeave(void*, uint8_t) {}
void ISkinEngine_CheckButtonMouseDown(void*, uint8_t) {}
// Takes the control itself and no paint target: the chat backdrop hands over its ui::PaintBox, and
// a cast back from void* must name that same type.
void ISkinEngine_PaintPanelTop(void*) {}
void ISkinEngine_PaintThumbImage(int32_t, int32_t, int32_t, SkinBitmap) {}
// The rubber band is shown and removed by two calls with the same four numbers, for example 300,
// 200, 701, 461. An empty body touches the screen in neither call.
void ISkinEngine_DrawNotXorRect(int32_t, int32_t, int32_t, int32_t) {}
