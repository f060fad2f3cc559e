// Export marker of libzvgui, the painting, window and toolkit layers over
// libzvplatform; programs without windows never load it (nor cairo, pango
// or fontconfig).
#pragma once

#define ZVGUI_API __attribute__((visibility("default")))
