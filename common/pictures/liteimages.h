// The built-in pictures of the light image library: the rank badges, the
// mini page's strips and tabs, the scroll bar pieces, wall icons, cast
// colours and the message icon. Icon cells stand on fuchsia (their lower-left
// pixel, the list's key); strips, tabs and scroll pieces are opaque.
#pragma once

#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"

namespace zv::pictures {

plat::ImageList ImageList3x20Strip();            // 4: left pressed, left hot, right pressed, right hot
plat::ImageList ImageList1x20Strip();            // 2: pressed, hot
plat::ImageList ImageList16x16Level();           // 11: 0-3 fruit, 4-7 gems, 8 dots, 9-10 grey outlines
plat::ImageList ImageList46x20TabBar();          // 3: current, hot, normal
plat::ImageList ImageList13x14VScrollBar();      // 6: up pressed/hot/normal, down pressed/hot/normal
plat::ImageList ImageList13x11VScrollBar();      // 3: grip pressed/hot/normal
plat::ImageList ImageList13x2VScrollBar();       // 6: thumb caps pressed/hot/normal (top), the same (bottom)
plat::ImageList ImageList13x1VScrollBar();       // 4: thumb body pressed/hot/normal, track
plat::ImageList ImageList16x16WallIcon();        // 15
plat::ImageList ImageList12x12PrsnCastColor();   // 14
plat::Bitmap Image12x12PrsnMsg();                // an envelope on fuchsia

}  // namespace zv::pictures
