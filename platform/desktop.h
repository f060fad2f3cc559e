// The desktop's metrics: the screen size and the work area (the screen
// less the task bar). A display back-end sets them; until one does, a
// 1280 x 800 screen with the work area (0, 0)-(1280, 770).
#pragma once

#include "platform/api.h"
#include "platform/geometry.h"

namespace plat {

PLAT_API Rect GetWorkArea();
PLAT_API Size GetScreenSize();
// A work area outside the screen is cut to it.
PLAT_API void SetDesktopMetrics(Size screen, Rect workArea);
// Where a pop-up of the size opens: at preferred (its top-left, screen
// coordinates), each coordinate taken from flipped instead where the pop-up
// would leave the work area (a list dropped below a box opens above it, a
// hint right of the pointer opens left of it), and then kept within it.
PLAT_API Point PlacePopup(Size size, Point preferred, Point flipped);

}  // namespace plat
