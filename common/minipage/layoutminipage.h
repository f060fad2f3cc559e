// The presence card's mini page: the frame loaded through the core's
// exports, the user's page or a contact's, with the pictures of the light
// image library. Windows' default erase handling: the frame paints its
// colour under the paint boxes.
#pragma once

#include <cstdint>

#include "common/minipage/minipage.h"

class TFrameLayoutMiniPage : public TMiniPageFrame, private TMiniPageLoader {
 public:
  explicit TFrameLayoutMiniPage(ui::Control* parent);

  // Index into the core's contact list, -1 for the user.
  int32_t LinkIndex = -1;

  // The user's configuration and items.
  void LoadOwnMiniPage(int32_t page);
  // Contact c's; a contact the core refuses loads like a layout outside the
  // tables with no items.
  void LoadLinkMiniPage(int32_t contact, int32_t page);

 private:
  bool GetMiniSpaceCfg(MiniSpaceCfgRecord& cfg) override;
  int32_t GetItemCount(int32_t tab) override;
  bool GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) override;
  bool OwnerIsUser() override { return m_own; }
  const plat::ImageList* TabPictures() override;
  const plat::ImageList* StripCaps() override;
  const plat::ImageList* StripMiddles() override;
  const plat::Bitmap* MessageIcon() override;

  bool m_own = true;
};
