// The shadow pieces the build makes for an install, written where the
// shadow windows look for them.
#pragma once

#include <map>
#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap.h"
#include "platform/paint/picture.h"

namespace skintest {

inline std::map<std::string, plat::Bitmap> BuiltShadowPieces() {
  namespace pic = zv::pictures;
  std::map<std::string, plat::Bitmap> p;
  p.emplace("BorderTp.png", pic::BorderTp());
  p.emplace("BorderBt.png", pic::BorderBt());
  p.emplace("BorderLf.png", pic::BorderLf());
  p.emplace("BorderRt.png", pic::BorderRt());
  p.emplace("CornerLfTp.png", pic::CornerLfTp());
  p.emplace("CornerRtTp.png", pic::CornerRtTp());
  p.emplace("CornerLfBt.png", pic::CornerLfBt());
  p.emplace("CornerRtBt.png", pic::CornerRtBt());
  p.emplace("MiniPortalTp.png", pic::MiniPortalTp());
  p.emplace("MiniPortalMd.png", pic::MiniPortalMd());
  p.emplace("MiniPortalBt.png", pic::MiniPortalBt());
  return p;
}

// Each piece as a PNG file in the folder (with its slash).
inline bool WritePieces(const std::string& folder, const std::map<std::string, plat::Bitmap>& pieces) {
  for (const auto& [name, b] : pieces)
    if (!plat::WritePng(b, folder + name)) return false;
  return true;
}

}  // namespace skintest
