// The built libpresenceview.so as the host loads it: from a fresh program
// folder beside the built core and skin library, found by name, with the
// user's and a contact's data set through the core's setters and the
// records' bytes written at their offsets here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/ui/application.h"
#include "platform/ui/timer.h"
#include "skinkit/shadow_fixture.h"
#include "tests/support/builtcore.h"

namespace {

using zvtest::Put;

// ActMasterRecord (1712 bytes): ZVID at 568, nickname at 784.
constexpr size_t kMasterSize = 1712, kMasterZvid = 568, kMasterNickname = 784;
// UserDocRecord (16 bytes): the two experiences at 4 and 12.
constexpr size_t kDocSize = 16, kExpOnline = 4, kExpShare = 12;
// MiniSpaceCfgRecord (804 bytes): page modes at 4, layout at 28.
constexpr size_t kCfgSize = 804, kPageModes = 4, kLayout = 28;

// Middle parts of export names. Each is joined with Initial, Show and Hide, so a name added here
// adds three expected exports and is also called in the last test.
const char* const kIdleKinds[] = {"UrlHintPrsn",  "RecentPrsnList", "PrsnMsgDetail", "NotePrsn",
                                  "WallPrsn",     "RecommPrsn",     "RecentActPrsn", "OpenFriendsPrsn"};

// Loads the built libraries and calls them by name alone, so the function types written at each
// call have to match the exports by hand. The skin library must be loaded and its shadows made
// before the card library starts, and the card goes first at the end.
class BuiltCard : public zvtest::BuiltCore {
 protected:
  void SetUp() override {
    BuiltCore::SetUp();
    if (HasFatalFailure()) return;
    auto d = std::make_unique<plat::gui::HeadlessDisplay>();
    // The plain pointer is taken before the move on the next line, which gives the display away to
    // the platform. The fixture does not free it.
    display = d.get();
    plat::gui::InstallDisplay(std::move(d));
    // Time stands still unless a test advances this clock, which makes the 350 ms hand-back exact.
    plat::SetClock(&clock);
    app = std::make_unique<ui::Application>();
    m_install.CopyFromBin({"libpageparse.so", "libskinkit.so", "libpresenceview.so"});
    const std::string skinFolder = m_install.install() + "GlobalSkin/";
    ASSERT_TRUE(plat::CreateFolders(skinFolder));
    // The shadow pieces have to be in the skin folder before the shadow calls below, which are
    // asserted to succeed.
    ASSERT_TRUE(skintest::WritePieces(skinFolder, skintest::BuiltShadowPieces()));
    m_skin = plat::LoadModule(m_install.program() + "libskinkit.so");
    ASSERT_NE(m_skin, nullptr) << plat::LastModuleError();
    SkinEntry<bool (*)(const char*)>("ISkinEngine_InitialMain")((m_install.install() + "no-skin.jpg").c_str());
    ASSERT_TRUE(SkinEntry<bool (*)()>("ISkinEngine_InitialMenuShadow")());
    ASSERT_TRUE(SkinEntry<bool (*)()>("ISkinEngine_InitialMiniPortalShadow")());
    m_card = plat::LoadModule(m_install.program() + "libpresenceview.so");
    ASSERT_NE(m_card, nullptr) << plat::LastModuleError();
    ASSERT_TRUE(CardEntry<bool (*)()>("IPrsnPlayer_Initial")());
    hostTimer.SetEnabled(false);
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion, so each module is checked before its end calls. The
    // card's own end call has to run while its code is still loaded.
    if (m_card) {
      CardEntry<void (*)()>("IPrsnPlayer_Uninitial")();
      plat::FreeModule(m_card);
    }
    if (m_skin) {
      // The reverse of the order in SetUp: the shadows end before the skin's main part.
      for (const char* end : {"ISkinEngine_UninitialMiniPortalShadow", "ISkinEngine_UninitialMenuShadow",
                              "ISkinEngine_UninitialMain"})
        SkinEntry<void (*)()>(end)();
      // Loaded for the rest of the process, as the host keeps it: its index
      // of kept pictures lives as long as the process.
    }
    app.reset();
    plat::ProcessMessages();
    BuiltCore::TearDown();
    // The clock is a member of this fixture, so the platform must let go of it before the fixture
    // is destroyed.
    plat::SetClock(nullptr);
  }
  template <typename F>
  static F EntryOf(plat::ModuleHandle module, const std::string& name) {
    // A missing export is reported with its name. The cast cannot check the signature, so F must
    // repeat the export's exact parameters and result.
    void* p = plat::FindEntry(module, name.c_str());
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  template <typename F>
  F SkinEntry(const std::string& name) { return EntryOf<F>(m_skin, name); }
  template <typename F>
  F CardEntry(const std::string& name) { return EntryOf<F>(m_card, name); }
  void Drain() {
    // Stops at the first round that handles no message, and after 50 rounds in any case, so
    // messages that keep posting others cannot hang a test.
    for (int i = 0; i < 50 && plat::ProcessMessages() > 0; ++i) {
    }
  }

  int32_t AddContact(const char* nickname, uint64_t zvid) {
    auto add = Entry<bool (*)(uint16_t, uint64_t, uint16_t, const char*, const char*, int32_t, uint16_t,
                              const char*)>("ILink_AddLinkActRes");
    EXPECT_TRUE(add(1, zvid, 1, nickname, "", 0, 1, ""));
    // The contact was appended, so its index is the new count less one.
    return Entry<int32_t (*)()>("ILink_GetLinkActResCount")() - 1;
  }
  int32_t Fill(int32_t contact, int32_t page) {
    const int32_t anchor[4] = {100, 100, 200, 120};
    int32_t r = CardEntry<int32_t (*)(int32_t, int32_t, const int32_t*)>("IPrsnPlayer_MiniPortalBubbleInitial")(
        contact, page, anchor);
    Drain();
    return r;
  }
  void Show(int32_t x, int32_t y) {
    // The card gets the fixture's timer here and not in Fill, so a test that watches the timer has
    // to call Show at least once.
    CardEntry<void (*)(int32_t, int32_t, ui::Timer*)>("IPrsnPlayer_MiniPortalBubbleShow")(x, y, &hostTimer);
    Drain();
  }
  // The shown top-level windows, by place.
  std::vector<plat::Rect> Shown() {
    std::vector<plat::Rect> out;
    for (plat::WndHandle w : plat::ZOrder())
      if (plat::IsWindowVisible(w)) out.push_back(plat::GetWindowRect(w));
    return out;
  }
  // The place must match on all four edges; a window that merely covers the rectangle does not
  // count.
  bool ShownAt(const plat::Rect& r) {
    std::vector<plat::Rect> s = Shown();
    return std::find(s.begin(), s.end(), r) != s.end();
  }

  plat::gui::HeadlessDisplay* display = nullptr;
  plat::ManualClock clock;
  std::unique_ptr<ui::Application> app;
  ui::Timer hostTimer;
  plat::ModuleHandle m_skin = nullptr;
  plat::ModuleHandle m_card = nullptr;
};

TEST_F(BuiltCard, ExportsTheFamilyAndNothingElse) {
  std::set<std::string> want = {"IPrsnPlayer_Initial", "IPrsnPlayer_Uninitial", "IPrsnPlayer_MiniPortalBubbleInitial",
                                "IPrsnPlayer_MiniPortalBubbleShow", "IPrsnPlayer_MiniPortalPrsnBubbleHide"};
  // Eight kinds with three calls each give 24 names, and with the five above 29.
  for (const char* kind : kIdleKinds)
    for (const char* what : {"Initial", "Show", "Hide"})
      want.insert(std::string("IPrsnPlayer_") + kind + "Bubble" + what);
  // A set drops duplicates, so a kind listed twice would show as a smaller count here.
  ASSERT_EQ(want.size(), 29u);
  std::set<std::string> exported;
  ASSERT_TRUE(zvtest::DefinedExports(m_install.program() + "libpresenceview.so", exported));
  EXPECT_EQ(exported, want);
}

TEST_F(BuiltCard, TheCardOfTheCoresDataIs276By223ForEveryLayoutAndHandsBackAfter350Ms) {
  std::vector<uint8_t> master(kMasterSize, 0);
  // The record is read first, so that writing it back changes the ZVID and the nickname and keeps
  // the other bytes as the core had them.
  Entry<void (*)(void*)>("IActEnv_GetActMaster")(master.data());
  Put<uint64_t>(master, kMasterZvid, 10001);
  std::memcpy(master.data() + kMasterNickname, "我", 3);
  Entry<void (*)(const void*)>("IActEnv_SetActMaster")(master.data());
  const int32_t bob = AddContact("鲍勃", 10002);
  std::vector<uint8_t> doc(kDocSize, 0);
  Put<uint32_t>(doc, kExpOnline, 600);
  Put<uint32_t>(doc, kExpShare, 1200);
  ASSERT_TRUE(Entry<bool (*)(int32_t, const void*)>("ILink_SetLinkUserDoc")(bob, doc.data()));
  auto setCfg = Entry<bool (*)(int32_t, const void*)>("ILink_SetLinkMiniSpaceCfg");
  // The layout number must not affect the card's size, and 0 is tried along with the larger ones.
  for (int32_t layout : {1001, 2002, 3005, 0}) {
    SCOPED_TRACE(layout);
    std::vector<uint8_t> cfg(kCfgSize, 0);
    Put<int32_t>(cfg, kLayout, layout);
    // Six page modes cycle through 0 to 4, giving 0, 1, 2, 3, 4, 0.
    for (int i = 0; i < 6; ++i) Put<int32_t>(cfg, kPageModes + 4 * size_t(i), i % 5);
    ASSERT_TRUE(setCfg(bob, cfg.data()));
    // The user's own data was set above and the contact's too. The index -1 lies outside the
    // contact list and must still give a card of the same size.
    for (int32_t who : {-1, bob}) {
      ASSERT_EQ(Fill(who, 1), 1);
      Show(300, 100);
      // Left, top, right, bottom: 300 + 276 = 576 and 100 + 223 = 323.
      EXPECT_TRUE(ShownAt({300, 100, 576, 323}));
      // The shadow begins 19 left of and 18 above the card and ends at (599, 347), which is 23
      // past its right edge and 24 past its bottom.
      EXPECT_TRUE(ShownAt({281, 82, 281 + 318, 82 + 265}));  // the shadow
    }
  }
  // Left alone for 350 ms after a fill, the card switches the host's timer
  // on; the host's hide takes it and its shadow away.
  ASSERT_EQ(Fill(bob, 0), 1);
  // One step to 349 ms and one more of 1 ms pin the moment from both sides. No Show follows this
  // last fill, so the card uses the timer from an earlier one.
  clock.Advance(349);
  Drain();
  EXPECT_FALSE(hostTimer.Enabled());
  clock.Advance(1);
  Drain();
  EXPECT_TRUE(hostTimer.Enabled());
  CardEntry<void (*)()>("IPrsnPlayer_MiniPortalPrsnBubbleHide")();
  Drain();
  EXPECT_FALSE(ShownAt({300, 100, 576, 323}));
  EXPECT_FALSE(ShownAt({281, 82, 281 + 318, 82 + 265}));
}

TEST_F(BuiltCard, ARejectedContactStillFillsAndTheOtherKindsDoNothing) {
  AddContact("鲍勃", 10002);
  // One contact was added in this test, so 1 is the first index past it; the other two lie far
  // beyond.
  for (int32_t rejected : {1, 99, 1 << 30}) {
    SCOPED_TRACE(rejected);
    EXPECT_EQ(Fill(rejected, 0), 1);
    Show(300, 100);
    EXPECT_TRUE(ShownAt({300, 100, 576, 323}));
  }
  // Taken while the card is up, so the comparison would also catch an idle call that hid or moved
  // it.
  const std::vector<plat::Rect> before = Shown();
  ui::Timer other;
  other.SetEnabled(false);
  for (const char* kind : kIdleKinds) {
    const std::string base = std::string("IPrsnPlayer_") + kind + "Bubble";
    // This kind's Initial takes one number where the others take two, so it needs its own function
    // type.
    if (std::string(kind) == "RecentPrsnList")
      CardEntry<void (*)(int32_t)>(base + "Initial")(0);
    else
      CardEntry<void (*)(int32_t, int32_t)>(base + "Initial")(0, 0);
    CardEntry<void (*)(int32_t, int32_t, ui::Timer*)>(base + "Show")(10, 10, &other);
    CardEntry<void (*)()>(base + "Hide")();
  }
  Drain();
  // The places are compared in stacking order, so a window brought to the front would fail this as
  // well as one shown or hidden.
  EXPECT_EQ(Shown(), before);
  EXPECT_FALSE(other.Enabled());
}

}  // namespace
