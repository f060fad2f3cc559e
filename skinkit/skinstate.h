// The process-wide skin state: the main and the scene skin (pre-shaded),
// the shading mask of the main skin and the two title colours. One set per
// process, for the GUI thread only.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

// Null while no skin is loaded.
const plat::Bitmap* SkinMainSkin();
const plat::Bitmap* SkinSceneSkin();
const plat::Bitmap* SkinMainShadingMask();
