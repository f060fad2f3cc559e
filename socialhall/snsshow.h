// Two frames of the chat window's right column: the "show" pictures of
// the two partners (the peer's at the top, mine below, a click on mine asks
// the host to let me set it) and the two mini pages (mine at the bottom,
// the peer's above). Both stand on any parent control; their paint boxes'
// backgrounds are painted by whoever holds them, and their windows never
// erase their backgrounds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/control.h"
#include "socialhall/snsminipage.h"

namespace hall {

class TFrameIMPSnsShow : public ui::Frame {
 public:
  explicit TFrameIMPSnsShow(ui::Control* parent);

  ui::Panel* PanelTop = nullptr;                // top, 245 high
  ui::PaintBox* PaintBoxBkgdTop = nullptr;      // PanelTop's client
  ui::Image* ImageLinkShow = nullptr;           // (2, 2) 140 x 226, the peer's
  ui::PaintBox* PaintBoxBkgdClient = nullptr;
  ui::Image* ImageMyShow = nullptr;             // (2, 259) 140 x 226, mine
  ui::PaintBox* PaintBoxBkgdBottom = nullptr;   // bottom, 30 high

  // The picture of my configuration in the hall.
  void PaintMyShow();
  // The peer's, from its chat window; without that window a box tells so.
  void PaintLinkShow(uint16_t srvCls, uint64_t zvid);
  void FrameResize();
  void ImageMyShowClick();

  // The show picture of a number: program folder, "..\GlobalShow\", the
  // number in decimal, ".jpg".
  static std::string ShowPath(int32_t number);

  void Paint(plat::Canvas&) override {}

 protected:
  void BoundsChanged() override;

 private:
  void PaintShow(ui::Image& image, int32_t number);
  int m_lastHeight = -1;
};

class TFrameIMPSnsMiniPage : public ui::Frame {
 public:
  explicit TFrameIMPSnsMiniPage(ui::Control* parent);

  ui::PaintBox* PaintBoxBkgdClient;
  ui::Panel* PanelBottom;                           // bottom, 173 high
  ui::PaintBox* PaintBoxBkgdBottom;                 // PanelBottom's bottom 30
  ui::PaintBox* PaintBoxBkgdMiddle;                 // PanelBottom's client
  TFrameLayoutSnsMiniPage* FrameLayoutSnsMiniPageMy;   // (2, 0) in PanelBottom
  TFrameLayoutSnsMiniPage* FrameLayoutSnsMiniPageLnk;  // (2, 13)

  void Paint(plat::Canvas&) override {}
};

}  // namespace hall
