// The chat window's mini page: the frame loaded from the copies the hall
// keeps of the user's configuration and items and from the copies each chat
// window keeps of its peer's, with the hall form's tab cells. The frame's
// window never erases its background: the two paint boxes cover it.
#pragma once

#include <cstdint>

#include "common/minipage/minipage.h"
#include "common/sharemsg.h"

namespace hall {

class IChatWindow;

class TFrameLayoutSnsMiniPage : public TMiniPageFrame, private TMiniPageLoader {
 public:
  explicit TFrameLayoutSnsMiniPage(ui::Control* parent);

  uint16_t OwnerServiceClass = 0;
  uint64_t OwnerZVID = 0;

  // The user's page from the hall.
  void LoadOwnMiniPage(int32_t page);
  // The peer's from its chat window; without that window a box tells so
  // and the frame keeps what it showed.
  void LoadLinkMiniPage(uint16_t srvCls, int32_t page, uint64_t zvid);
  // The items alone, for the configuration loaded before.
  void ReloadOwnItems();
  void ReloadLinkItems(uint16_t srvCls, uint64_t zvid);

  void Paint(plat::Canvas&) override {}

 private:
  bool GetMiniSpaceCfg(MiniSpaceCfgRecord& cfg) override;
  void FallbackModes(const int32_t (&modes)[kMiniPageTabs]) override;
  int32_t GetItemCount(int32_t tab) override;
  bool GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) override;
  bool OwnerIsUser() override;
  void StoreUserTab(int32_t tab) override;
  const plat::ImageList* TabPictures() override;
  const plat::ImageList* StripCaps() override;
  const plat::ImageList* StripMiddles() override;
  const plat::Bitmap* MessageIcon() override;

  const TZvShareMsgList* Source(int32_t tab) const;

  // Where a load or reload under way reads: the hall's copies (no window)
  // or that window's; nothing outside one.
  bool m_reading = false;
  IChatWindow* m_window = nullptr;
};

}  // namespace hall
