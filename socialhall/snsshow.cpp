/*
 * Builds the two frames of the chat window's side column and keeps the show pictures current. A
 * show number comes from the hall's configuration or a peer's chat window, becomes a JPEG path,
 * and is painted into a temporary bitmap that reaches the image control only on success. Height
 * changes reposition the user's own picture, and a click on it is passed on as a bare message
 * code. The mini page frame only lays out its children and loads nothing into them.
 */
#include "socialhall/snsshow.h"

#include <cstddef>
#include <cstring>

#include "common/pictures/minipagepictures.h"
#include "platform/files.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"

namespace hall {

namespace {

constexpr int kShowWidth = 140, kShowHeight = 226;

}  // namespace

TFrameIMPSnsShow::TFrameIMPSnsShow(ui::Control* parent) : ui::Frame(parent) {
  const uint32_t colour = plat::Rgb(230, 234, 237);
  SetColor(colour);
  SetBounds(0, 0, 145, 494);
  PanelTop = new ui::Panel(this);
  PanelTop->SetColor(colour);
  PanelTop->SetBounds(0, 0, 145, 245);
  PanelTop->SetAlign(ui::Align::Top);
  PaintBoxBkgdTop = new ui::PaintBox(PanelTop);
  PaintBoxBkgdTop->SetAlign(ui::Align::Client);
  ImageLinkShow = new ui::Image(PanelTop);
  ImageLinkShow->SetBounds(2, 2, kShowWidth, kShowHeight);
  PaintBoxBkgdBottom = new ui::PaintBox(this);
  PaintBoxBkgdBottom->SetBounds(0, 464, 145, 30);
  PaintBoxBkgdBottom->SetAlign(ui::Align::Bottom);
  PaintBoxBkgdClient = new ui::PaintBox(this);
  PaintBoxBkgdClient->SetAlign(ui::Align::Client);
  ImageMyShow = new ui::Image(this);
  ImageMyShow->SetBounds(2, 259, kShowWidth, kShowHeight);
  ImageMyShow->SetCursor(ui::crHandPoint);
  ImageMyShow->Hint = "点击设置 [我型我秀]";
  ImageMyShow->ShowHint = true;
  ImageMyShow->OnClick = [this](ui::Control&) { ImageMyShowClick(); };
  // Both images start with picture 0, which stays until a PaintShow call succeeds.
  ImageLinkShow->Picture = ImageMyShow->Picture = zv::pictures::ShowPicture(0);
  // Records the starting height so that BoundsChanged lays out again only once the height differs
  // from it.
  m_lastHeight = Height();
}

std::string TFrameIMPSnsShow::ShowPath(int32_t number) {
  return plat::ProgramFolder() + "..\\GlobalShow\\" + std::to_string(number) + ".jpg";
}

void TFrameIMPSnsShow::PaintMyShow() {
  if (!FormVozUduzerHall) return;
  int32_t number;
  // The hall keeps its configuration as raw bytes, so the number is copied out at its record
  // offset instead of through a cast pointer.
  std::memcpy(&number, FormVozUduzerHall->m_MyMiniSpace + offsetof(MiniSpaceCfgRecord, show_id), sizeof number);
  PaintShow(*ImageMyShow, number);
}

void TFrameIMPSnsShow::PaintLinkShow(uint16_t srvCls, uint64_t zvid) {
  IChatWindow* window = FindIMPChat(srvCls, zvid);
  if (!window) {
    ShowSkinnedMessageBox(1, "错误", "内部故障：无法显示对方的 [我型我秀]。");
    return;
  }
  PaintShow(*ImageLinkShow, window->Model().peerMiniSpace.show_id);
}

// The picture changes only when the file painted.
void TFrameIMPSnsShow::PaintShow(ui::Image& image, int32_t number) {
  const plat::BitmapHandle h = plat::CreateBitmap(kShowWidth, kShowHeight);
  if (!h) return;
  if (auto pixels = plat::FindBitmap(h)) {
    // White lies under whatever the JPEG leaves uncovered.
    pixels->Fill(0xFFFFFF);
    if (ISkinEngine_PaintOutJPEG(h, ShowPath(number).c_str(), 0)) {
      // The assignment must come before DestroyBitmap, since pixels belongs to the temporary
      // handle.
      image.Picture = *pixels;
      image.Invalidate();
    }
  }
  plat::DestroyBitmap(h);
}

void TFrameIMPSnsShow::BoundsChanged() {
  // ImageMyShow is still null while the constructor sets the frame's own bounds, and a change of
  // width or position alone needs no new layout.
  if (!ImageMyShow || Height() == m_lastHeight) return;
  m_lastHeight = Height();
  FrameResize();
}

void TFrameIMPSnsShow::FrameResize() {
  const int h = Height();
  // Both branches leave 7 pixels below the picture and meet at 493, where top is 260 and height
  // 226. A taller frame moves the picture down: 600 gives top 367. A shorter one pins the top and
  // shrinks it: 400 gives height 133.
  if (h < 493)
    ImageMyShow->SetBounds(ImageMyShow->Left(), 260, ImageMyShow->Width(), h - 267);
  else
    ImageMyShow->SetBounds(ImageMyShow->Left(), h - 233, ImageMyShow->Width(), kShowHeight);
}

void TFrameIMPSnsShow::ImageMyShowClick() {
  if (FormVozUduzerHall) FormVozUduzerHall->SendCodeOnly(SNSMSG_MY_SHOW_CLICK);
}

TFrameIMPSnsMiniPage::TFrameIMPSnsMiniPage(ui::Control* parent) : ui::Frame(parent) {
  const uint32_t colour = plat::Rgb(195, 211, 230);
  SetColor(colour);
  plat::Font font = Font();
  font.face = "Tahoma";
  font.height = -11;
  SetFont(font);
  SetBounds(0, 0, 285, 501);
  PaintBoxBkgdClient = new ui::PaintBox(this);
  PaintBoxBkgdClient->SetAlign(ui::Align::Client);
  PanelBottom = new ui::Panel(this);
  PanelBottom->SetColor(colour);
  // The top, 501 - 173 = 328, matches where bottom alignment puts the panel at the frame's initial
  // height.
  PanelBottom->SetBounds(0, 501 - 173, 285, 173);
  PanelBottom->SetAlign(ui::Align::Bottom);
  PaintBoxBkgdBottom = new ui::PaintBox(PanelBottom);
  PaintBoxBkgdBottom->SetBounds(0, 143, 285, 30);
  PaintBoxBkgdBottom->SetAlign(ui::Align::Bottom);
  PaintBoxBkgdMiddle = new ui::PaintBox(PanelBottom);
  PaintBoxBkgdMiddle->SetAlign(ui::Align::Client);
  FrameLayoutSnsMiniPageMy = new TFrameLayoutSnsMiniPage(PanelBottom);
  // Coordinates are relative to PanelBottom. Rows 0 to 160 reach 17 pixels into the bottom paint
  // box, which starts at 143.
  FrameLayoutSnsMiniPageMy->SetBounds(2, 0, 276, 160);
  FrameLayoutSnsMiniPageLnk = new TFrameLayoutSnsMiniPage(this);
  // Sits directly on the outer frame and ends at 173, well above the panel's initial top of 328.
  FrameLayoutSnsMiniPageLnk->SetBounds(2, 13, 276, 160);
}

}  // namespace hall
