// The painters and look-ups still to come: each paints nothing and
// returns 0 (false) until it is built.
#include "skinkit/skinkit.h"

int32_t ISkinEngine_GetBitmap(SkinBitmap, int32_t, int32_t) { return 0; }
void ISkinEngine_GetUrlBitmap16x16(SkinBitmap, const char*) {}
int32_t ISkinEngine_GetRichMediaResBitmap20x20(SkinBitmap, const uint8_t*) { return 0; }
int32_t ISkinEngine_GetRichMediaResBitmap16x16(SkinBitmap, const uint8_t*) { return 0; }
int32_t ISkinEngine_GetProviderBitmap16x16(SkinBitmap, const char*) { return 0; }
int32_t ISkinEngine_GetProviderBitmap32x32(SkinBitmap, const char*) { return 0; }
int32_t ISkinEngine_GetProviderBitmap40x40(SkinBitmap, const char*) { return 0; }
void ISkinEngine_GetRichMediaResBitmap40x40(SkinBitmap, const uint8_t*) {}
int32_t ISkinEngine_GetRichMediaResBitmap(int32_t, SkinBitmap, const char*) { return 0; }
int32_t ISkinEngine_GetRichMediaResBitmap4ZVID(int32_t, SkinBitmap, uint32_t, uint32_t, const char*) { return 0; }
void ISkinEngine_GetBlankBitmap100x100(SkinBitmap) {}
void ISkinEngine_GetBlankBitmap75x56(SkinBitmap) {}
void ISkinEngine_GetBlankBitmap40x56(SkinBitmap) {}
void ISkinEngine_GetBlankBitmap56x56(SkinBitmap) {}
void ISkinEngine_GetBlankBitmap32x32(SkinBitmap) {}
int32_t ISkinEngine_PaintOutJPEG(SkinBitmap, const char*, uint8_t) { return 0; }
int32_t ISkinEngine_PaintOutBMP(SkinBitmap, const char*, int32_t) { return 0; }
