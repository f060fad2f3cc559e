/*
 * Feeds a mini page frame from copies of configuration and items held elsewhere, acting as its own
 * loader. Each public load or reload opens a Reading scope that selects the hall's copies or one
 * chat window's, then calls the base class, and the private overrides answer from that source.
 * Outside such a scope the configuration and item overrides report nothing. Owner identity is
 * stored separately and outlasts the scope.
 */
#include "socialhall/snsminipage.h"

#include <cstddef>
#include <cstring>

#include "common/imagelib/imagelib.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"

namespace hall {

namespace {

// Joins two 32-bit halves, low half first: halves 5 and 1 give 0x100000005. The uint32_t casts
// keep a negative half from spreading sign bits into the upper word.
uint64_t MyZVID(const TFormVozUduzerHall& h) {
  return uint64_t(uint32_t(h.m_MyZVID[0])) | uint64_t(uint32_t(h.m_MyZVID[1])) << 32;
}

// GetMiniSpaceCfg copies these raw bytes as a whole record and FallbackModes writes at a record
// offset, so both sizes must agree.
static_assert(sizeof TFormVozUduzerHall::m_MyMiniSpace == sizeof(MiniSpaceCfgRecord));

// Sets what a load reads from for its length.
class Reading {
 public:
  Reading(bool& on, IChatWindow*& window, IChatWindow* from) : m_on(on), m_window(window) {
    m_on = true;
    m_window = from;
  }
  // Clears rather than restores, so scopes must not nest on one frame: an inner one ending would
  // cut off the outer load.
  ~Reading() {
    m_on = false;
    m_window = nullptr;
  }

 private:
  bool& m_on;
  IChatWindow*& m_window;
};

}  // namespace

TFrameLayoutSnsMiniPage::TFrameLayoutSnsMiniPage(ui::Control* parent) : TMiniPageFrame(parent) {
  SetLoader(this);
}

void TFrameLayoutSnsMiniPage::LoadOwnMiniPage(int32_t page) {
  if (FormVozUduzerHall) {
    OwnerServiceClass = FormVozUduzerHall->m_wMySrvCls;
    OwnerZVID = MyZVID(*FormVozUduzerHall);
  }
  Reading r(m_reading, m_window, nullptr);
  LoadMiniPage(page);
}

void TFrameLayoutSnsMiniPage::LoadLinkMiniPage(uint16_t srvCls, int32_t page, uint64_t zvid) {
  // The owner is set before the lookup, so OwnerIsUser answers for the new peer even when no
  // window is found.
  OwnerServiceClass = srvCls;
  OwnerZVID = zvid;
  IChatWindow* window = FindIMPChat(srvCls, zvid);
  if (!window) {
    // An out-of-range page falls back to the first tab, so -1 becomes 0.
    CurPage = page >= 0 && page < kMiniPageTabs ? page : 0;
    HotTab = PrevTab = PrevItem = HotItem = PressedItem = -1;
    ShowSkinnedMessageBox(1, "错误", "内部故障，无法显示对方的迷你页。");
    return;
  }
  Reading r(m_reading, m_window, window);
  LoadMiniPage(page);
}

void TFrameLayoutSnsMiniPage::ReloadOwnItems() {
  Reading r(m_reading, m_window, nullptr);
  ReloadItems();
}

void TFrameLayoutSnsMiniPage::ReloadLinkItems(uint16_t srvCls, uint64_t zvid) {
  IChatWindow* window = FindIMPChat(srvCls, zvid);
  // Unlike a load, a reload without the window ends silently and leaves the items alone.
  if (!window) return;
  Reading r(m_reading, m_window, window);
  ReloadItems();
}

bool TFrameLayoutSnsMiniPage::GetMiniSpaceCfg(MiniSpaceCfgRecord& cfg) {
  if (!m_reading) return false;
  if (m_window) {
    cfg = m_window->Model().peerMiniSpace;
    return true;
  }
  if (!FormVozUduzerHall) return false;
  std::memcpy(&cfg, FormVozUduzerHall->m_MyMiniSpace, sizeof cfg);
  return true;
}

// The copy read keeps the modes the page is shown with.
void TFrameLayoutSnsMiniPage::FallbackModes(const int32_t (&modes)[kMiniPageTabs]) {
  // Writes into the same copy GetMiniSpaceCfg read from, so it too works only during a load.
  if (!m_reading) return;
  if (m_window)
    std::memcpy(m_window->Model().peerMiniSpace.pgmode, modes, sizeof modes);
  else if (FormVozUduzerHall)
    std::memcpy(FormVozUduzerHall->m_MyMiniSpace + offsetof(MiniSpaceCfgRecord, pgmode), modes, sizeof modes);
}

const TZvShareMsgList* TFrameLayoutSnsMiniPage::Source(int32_t tab) const {
  if (!m_reading || tab < 0 || tab >= kMiniPageTabs) return nullptr;
  if (m_window) return &m_window->Model().peerMiniPages[tab];
  // The hall's list may be shorter than the tab count or hold a null entry; either way callers get
  // null, which counts as zero items.
  if (!FormVozUduzerHall || size_t(tab) >= FormVozUduzerHall->m_MyMiniPages.size()) return nullptr;
  return FormVozUduzerHall->m_MyMiniPages[size_t(tab)].get();
}

int32_t TFrameLayoutSnsMiniPage::GetItemCount(int32_t tab) {
  const TZvShareMsgList* list = Source(tab);
  return list ? list->Count() : 0;
}

bool TFrameLayoutSnsMiniPage::GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) {
  const TZvShareMsgList* list = Source(tab);
  // Count() includes null entries, so an index below GetItemCount can still fail here.
  if (!list || index < 0 || index >= list->Count() || !list->Objects(index)) return false;
  ShareMsgNode2Record(list->Objects(index), &out);
  return true;
}

bool TFrameLayoutSnsMiniPage::OwnerIsUser() {
  // Class and number must both match; the same number under another service class is a different
  // owner.
  return FormVozUduzerHall && OwnerServiceClass == FormVozUduzerHall->m_wMySrvCls &&
         OwnerZVID == MyZVID(*FormVozUduzerHall);
}

void TFrameLayoutSnsMiniPage::StoreUserTab(int32_t tab) {
  if (FormVozUduzerHall) FormVozUduzerHall->m_nMyMiniPageTab = tab;
}

const plat::ImageList* TFrameLayoutSnsMiniPage::TabPictures() {
  return FormVozUduzerHall ? &FormVozUduzerHall->ImageList46x20TabBar : nullptr;
}
const plat::ImageList* TFrameLayoutSnsMiniPage::StripCaps() {
  return FormImageLibLite ? &FormImageLibLite->ImageList3x20 : nullptr;
}
const plat::ImageList* TFrameLayoutSnsMiniPage::StripMiddles() {
  return FormImageLibLite ? &FormImageLibLite->ImageList1x20 : nullptr;
}
const plat::Bitmap* TFrameLayoutSnsMiniPage::MessageIcon() {
  return FormImageLibLite && FormImageLibLite->Image12x12PrsnMsg ? &FormImageLibLite->Image12x12PrsnMsg->Picture
                                                                 : nullptr;
}

}  // namespace hall
