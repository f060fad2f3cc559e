/*
 * Feeds the mini page frame from the core's exports. A load method first notes whose page is
 * wanted and then runs LoadMiniPage, which calls back into the overrides here; these choose
 * between the user's and the contact's exports by m_own and LinkIndex, so both must be set before
 * the load.
 */
#include "common/minipage/layoutminipage.h"

#include <cstring>

#include "common/imagelib/imagelib.h"
#include "corehub/api/prsn_exports.h"

// The loader is this object, whose own part does not exist while the base constructor runs and
// already fills its slots, so it is handed over afterwards.
TFrameLayoutMiniPage::TFrameLayoutMiniPage(ui::Control* parent) : TMiniPageFrame(parent) { SetLoader(this); }

void TFrameLayoutMiniPage::LoadOwnMiniPage(int32_t page) {
  m_own = true;
  LinkIndex = -1;
  LoadMiniPage(page);
}

void TFrameLayoutMiniPage::LoadLinkMiniPage(int32_t contact, int32_t page) {
  m_own = false;
  LinkIndex = contact;
  LoadMiniPage(page);
}

bool TFrameLayoutMiniPage::GetMiniSpaceCfg(MiniSpaceCfgRecord& cfg) {
  std::memset(&cfg, 0, sizeof cfg);
  if (m_own) {
    IActEnv_GetMyMiniSpaceCfg(&cfg);
    return true;
  }
  // On a refusal the record is wiped again, in case part of it was written, and false makes the
  // frame take its fallback layout.
  if (ILink_GetLinkMiniSpaceCfg(LinkIndex, &cfg)) return true;
  std::memset(&cfg, 0, sizeof cfg);
  return false;
}

int32_t TFrameLayoutMiniPage::GetItemCount(int32_t tab) {
  return m_own ? IActEnv_GetMyMiniPageCount(tab) : ILink_GetLinkMiniPageCount(LinkIndex, tab);
}

bool TFrameLayoutMiniPage::GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) {
  return m_own ? IActEnv_GetMyMiniPageByIndex(tab, index, &out)
                         : ILink_GetLinkMiniPageByIndex(LinkIndex, tab, index, &out);
}

const plat::ImageList* TFrameLayoutMiniPage::TabPictures() {
  return FormImageLibLite ? &FormImageLibLite->ImageList46x20TabBar : nullptr;
}
const plat::ImageList* TFrameLayoutMiniPage::StripCaps() {
  return FormImageLibLite ? &FormImageLibLite->ImageList3x20 : nullptr;
}
const plat::ImageList* TFrameLayoutMiniPage::StripMiddles() {
  return FormImageLibLite ? &FormImageLibLite->ImageList1x20 : nullptr;
}
const plat::Bitmap* TFrameLayoutMiniPage::MessageIcon() {
  return FormImageLibLite && FormImageLibLite->Image12x12PrsnMsg ? &FormImageLibLite->Image12x12PrsnMsg->Picture
                                                                 : nullptr;
}
