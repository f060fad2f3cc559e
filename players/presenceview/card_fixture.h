// The presence card made by its library's Initial over the players' test
// desktop (the started core, the skin library with its shadows, the
// shell's opened addresses), with the user's and contacts' data set
// through the core's own setters.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "players/presenceview/miniportalbubble.h"
#include "players/presenceview/presenceview.h"
#include "players/shared/player_fixture.h"

namespace cardtest {

// The core's data, through its setters.
inline void SetOwn(const char* nickname, uint64_t zvid) {
  ActMasterRecord m{};
  IActEnv_GetActMaster(&m);
  m.ZVID = zvid;
  std::memset(m.Nickname, 0, sizeof m.Nickname);
  std::memcpy(m.Nickname, nickname, std::min(std::strlen(nickname), sizeof m.Nickname - 1));
  IActEnv_SetActMaster(&m);
}
inline int32_t AddContact(const char* nickname, uint64_t zvid) {
  EXPECT_TRUE(ILink_AddLinkActRes(1, zvid, 1, nickname, "", 0, 1, ""));
  return ILink_GetLinkActResCount() - 1;
}
inline MiniSpaceCfgRecord Config(int32_t layout, const std::array<int32_t, 6>& modes) {
  MiniSpaceCfgRecord c{};
  c.apptype = layout;
  for (int i = 0; i < 6; ++i) c.pgmode[i] = modes[i];
  c.minipagebidx = 1205;
  return c;
}
inline void SetOwnLayout(int32_t layout, const std::array<int32_t, 6>& modes) {
  MiniSpaceCfgRecord c = Config(layout, modes);
  IActEnv_SetMyMiniSpaceCfg(&c);
}
inline void SetLinkLayout(int32_t contact, int32_t layout, const std::array<int32_t, 6>& modes) {
  MiniSpaceCfgRecord c = Config(layout, modes);
  EXPECT_TRUE(ILink_SetLinkMiniSpaceCfg(contact, &c));
}
// An item of a mini page tab, written for a layout and page mode.
inline void Stamp(ShareMsgRecord& r, int32_t layout, int32_t mode) {
  r.Body.Text.nAppType = layout;
  r.Body.Text.nPageMode = mode;
}
inline void AddOwnItem(int32_t tab, int32_t slot, int32_t layout, int32_t mode, const char* text) {
  ASSERT_TRUE(IActEnv_AddMyMiniPage(tab, slot, text, "", "", 1000 + slot));
  ShareMsgRecord r;
  int32_t last = IActEnv_GetMyMiniPageCount(tab) - 1;
  ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(tab, last, &r));
  Stamp(r, layout, mode);
  ASSERT_TRUE(IActEnv_SetMyMiniPageByIndex(tab, last, &r));
}
inline void AddLinkItem(int32_t contact, int32_t tab, int32_t slot, int32_t layout, int32_t mode, const char* text,
                        const char* address = "") {
  ASSERT_TRUE(ILink_AddLinkMiniPage(contact, tab, slot, text, address, "", 1000 + slot));
  ShareMsgRecord r;
  int32_t last = ILink_GetLinkMiniPageCount(contact, tab) - 1, handle = 0;
  ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(contact, tab, last, &r));
  Stamp(r, layout, mode);
  ASSERT_TRUE(ILink_GetLinkMiniPageObjectByIndex(contact, tab, last, &handle));
  IMsgNode_SetShareMsg(&handle, &r);
}
// The user of the pictures: a note too long for its label, two badges and
// a message list of six lines.
inline void SetPictureUser() {
  SetOwn("我自己", 10001);
  IActEnv_SetMyNote("今天心情很好，欢迎来我的迷你页看看。这条心情比较长，会被截断显示。");
  UserDocRecord doc{};
  doc.ui32ExpertOnline = 120 * 500;
  doc.ui32ExpertShare = 120 * 40;
  IActEnv_SetMyUserDoc(&doc);
  SetOwnLayout(1001, {0, 0, 3, 4, 0, 0});
  for (int i = 0; i < 6; ++i) AddOwnItem(0, i, 1001, 0, ("第" + std::to_string(i + 1) + "条消息").c_str());
}

class Card : public playertest::Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IPrsnPlayer_Initial());
    card = PresenceCard();
    ASSERT_NE(card, nullptr);
  }
  void TearDown() override {
    IPrsnPlayer_Uninitial();
    Player::TearDown();
  }

  const int32_t* Anchor() { return m_anchor.data(); }
  int32_t FillCard(int32_t contact, int32_t page, const plat::Rect& anchor = {0, 0, 0, 0}) {
    m_anchor = {anchor.left, anchor.top, anchor.right, anchor.bottom};
    hostTimer.SetEnabled(false);
    int32_t r = IPrsnPlayer_MiniPortalBubbleInitial(contact, page, Anchor());
    Drain();
    return r;
  }
  // Filled for the user and shown as the host does.
  void ShowCard(int x, int y, const plat::Rect& anchor = {0, 0, 0, 0}, int32_t contact = -1, int32_t page = 0) {
    ASSERT_EQ(FillCard(contact, page, anchor), 1);
    IPrsnPlayer_MiniPortalBubbleShow(x, y, &hostTimer);
    Drain();
  }
  // At a point of the card (client coordinates).
  void At(plat::gui::PointerAction a, int x, int y) { Screen(a, card->Left() + x, card->Top() + y); }
  std::vector<plat::GuiCall> CardFades() {
    std::vector<plat::GuiCall> out;
    for (const plat::GuiCall& c : plat::RecordedGuiCalls())
      if (c.kind == plat::GuiCall::Animate && c.window == card->Handle()) out.push_back(c);
    return out;
  }

  TFormMiniPortalBubble* card = nullptr;
  std::array<int32_t, 4> m_anchor{};
};

}  // namespace cardtest
