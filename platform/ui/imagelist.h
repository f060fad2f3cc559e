// The class library's image-list component over the painting layer's.
#pragma once

#include "platform/paint/imagelist.h"

namespace ui {

class ImageList : public plat::ImageList {
 public:
  explicit ImageList(int width = 16, int height = 16, bool masked = true) : plat::ImageList(width, height, masked) {}
};

}  // namespace ui
