// The hall on its link with bob's stand-in chat window holding the right
// column's show and mini page frames on a form of their own, and the slots
// that set my and bob's mini spaces and items.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/imagelib/imagelib.h"
#include "common/minipage/minipage_fixture.h"
#include "socialhall/hall_fixture.h"
#include "socialhall/snsshow.h"

namespace hall {

inline constexpr uint64_t kBob = 0x0000000100000007ULL;
inline constexpr uint64_t kCarol = 0x0000000100000009ULL;

inline MiniSpaceCfgRecord SpaceCfg(int32_t layout, std::initializer_list<int32_t> modes, int32_t skin,
                                   int32_t show = 0) {
  MiniSpaceCfgRecord c;
  std::memset(&c, 0, sizeof c);
  c.apptype = layout;
  int k = 0;
  for (int32_t m : modes) c.pgmode[k++] = m;
  c.minipagebidx = skin;
  c.show_id = show;
  return c;
}

inline HostSlot SpaceSlot(int32_t code, const MiniSpaceCfgRecord& cfg, uint64_t zvid = kBob) {
  SnsMiniSpace space{};
  std::memcpy(space.abCfg, &cfg, sizeof cfg);
  return HostSlot(code, 1, zvid).Payload(space);
}

inline HostSlot ItemSlot(int32_t code, int32_t page, const ShareMsgRecord& record, uint64_t zvid = kBob) {
  auto item = std::make_unique<SnsPageItem>();
  std::memset(item.get(), 0, sizeof *item);
  item->nPage = page;
  item->nItemNo = record.Body.Text.nItemNo;
  item->Record = record;
  return HostSlot(code, 1, zvid).Payload(*item);
}

// Two pictures of one size with the same rows.
inline bool SameRows(const plat::Bitmap& a, const plat::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.Width()) * 4) != 0) return false;
  return true;
}

class SnsFrames : public HallLink {
 protected:
  void SetUp() override {
    HallLink::SetUp();
    if (!FormImageLibLite) lib = std::make_unique<TFormImageLibLite>();
    hallForm->m_wMySrvCls = 3;
    hallForm->m_MyZVID[0] = 5;
    Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
    window = Window(1, kBob);
    ASSERT_NE(window, nullptr);
    form = MakeForm(460, 500);
    form->SetColor(kFormColour);
    show = new TFrameIMPSnsShow(form);
    show->SetBounds(7, 0, 145, 494);
    pages = new TFrameIMPSnsMiniPage(form);
    pages->SetBounds(160, 0, 285, 446);
    window->showFrame = show;
    window->miniPageFrame = pages;
    Drain();
    Clear();
  }
  void TearDown() override {
    if (window) window->showFrame = nullptr, window->miniPageFrame = nullptr;
    lib.reset();
    HallLink::TearDown();
  }
  TFrameLayoutSnsMiniPage& Mine() { return *pages->FrameLayoutSnsMiniPageMy; }
  TFrameLayoutSnsMiniPage& Theirs() { return *pages->FrameLayoutSnsMiniPageLnk; }
  // A point of a control in the form's coordinates.
  plat::Point At(ui::Control& c, int x, int y) { return c.ClientToForm({x, y}); }

  static constexpr uint32_t kFormColour = 0x123456;
  std::unique_ptr<TFormImageLibLite> lib;
  StandInChatWindow* window = nullptr;
  ui::Form* form = nullptr;
  TFrameIMPSnsShow* show = nullptr;
  TFrameIMPSnsMiniPage* pages = nullptr;
};

}  // namespace hall
