// The three player libraries as the host loads them: libskinkit.so and the
// player beside the started core in a fresh program folder, every export
// found by name, the data set through the core's own setters. The bubbles
// show what that core holds, so the player found the very core the host
// loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/module.h"
#include "tests/support/builtcore.h"

namespace {

using zvtest::Put;

// Byte offsets and sizes of records that cross to the libraries as void pointers, so no compiler
// check ties them to the layouts on the other side. A layout change there has to be repeated here
// by hand.
constexpr size_t kShortcutSize = 4516, kScDocKind = 1388, kShareSize = 5440, kBodyKind = 1288;

class BuiltPlayers : public zvtest::BuiltCore {
 protected:
  void SetUp() override {
    m_install.CopyFromBin({"libpageparse.so", "libskinkit.so", "libshortcutview.so", "libportalview.so",
                           "libmediaview.so"});
    BuiltCore::SetUp();
    // An ASSERT that fails inside the base SetUp returns only from that function, so the failure
    // has to be asked for here before anything more is loaded.
    if (HasFatalFailure()) return;
    m_skin = plat::LoadModule(m_install.program() + "libskinkit.so");
    ASSERT_NE(m_skin, nullptr) << plat::LastModuleError();
    // The result of this call is not checked, while the two shadow set-ups below must return true.
    // TearDown undoes the three in reverse order.
    SkinEntry<bool (*)(const char*)>("ISkinEngine_InitialMain")((m_install.install() + "no-skin.jpg").c_str());
    ASSERT_TRUE(SkinEntry<bool (*)()>("ISkinEngine_InitialMenuShadow")());
    ASSERT_TRUE(SkinEntry<bool (*)()>("ISkinEngine_InitialMiniPortalShadow")());
  }
  // The skin library and the player stay loaded to the end of the process,
  // as in the host: what the text engine keeps for them stays reachable.
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so m_skin is still null when the
    // base set-up failed or the skin library did not load.
    if (m_skin) {
      SkinEntry<void (*)()>("ISkinEngine_UninitialMiniPortalShadow")();
      SkinEntry<void (*)()>("ISkinEngine_UninitialMenuShadow")();
      SkinEntry<void (*)()>("ISkinEngine_UninitialMain")();
    }
    BuiltCore::TearDown();
  }
  // F is taken on the caller's word: the cast checks nothing, so each use must spell out the
  // export's exact signature. ASSERT needs a void function, so a missing name is recorded with
  // EXPECT and null is returned.
  template <typename F>
  F SkinEntry(const char* name) {
    void* p = plat::FindEntry(m_skin, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  // Loads the player; its seven exports by name.
  void Load(const std::string& library) {
    m_player = plat::LoadModule(m_install.program() + library);
    ASSERT_NE(m_player, nullptr) << plat::LastModuleError();
  }
  template <typename F>
  F Player(const char* name) {
    void* p = plat::FindEntry(m_player, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  // Left, top, width and height as BubbleGetSize writes them (-1 unwritten).
  template <typename F, typename K>
  std::vector<int32_t> Size(F getSize, K key) {
    // No bubble has a width of -1, so four values of -1 mean that the export wrote nothing for
    // that key.
    int32_t l = -1, t = -1, w = -1, h = -1;
    getSize(key, &l, &t, &w, &h);
    return {l, t, w, h};
  }
  // A shown window at that screen rectangle.
  static bool ShownAt(const plat::Rect& r) {
    // Goes over the windows in the z-order and wants all four edges equal. It proves that some
    // visible window has this rectangle, not which library made it.
    auto z = plat::ZOrder();
    return std::any_of(z.begin(), z.end(), [&](plat::WndHandle w) {
      return plat::IsWindowVisible(w) && plat::GetWindowRect(w) == r;
    });
  }

  plat::ModuleHandle m_skin = nullptr, m_player = nullptr;
  const int32_t m_anchor[4] = {10, 500, 200, 520};
};

TEST_F(BuiltPlayers, TheShortcutPlayerShowsTheCoresShortcutWithItsShadow) {
  Load("libshortcutview.so");
  auto add = Entry<bool (*)(int32_t, const uint8_t*, const char*, const char*, const char*, const char*, int16_t)>(
      "IScResEnv_AddShortcutRes");
  auto get = Entry<void (*)(int32_t, void*)>("IScResEnv_GetChunk");
  ASSERT_TRUE(Player<bool (*)()>("IShortcutDoc_Initial")());
  const uint8_t md5[16] = {7};
  ASSERT_TRUE(add(1, md5, "p.jpg", "www.4399.com", "《片名》", "http://v.example.cn/1", 1));
  std::vector<uint8_t> r(kShortcutSize, 0);
  get(0, r.data());
  // The kind is the first argument given to add, and the same 1 is the key for BubbleShow and
  // BubbleGetSize below. Key 5 was never set up, so its size stays unwritten.
  ASSERT_EQ(zvtest::At<int32_t>(r, kScDocKind), 1);
  const uint32_t host = 0;
  Player<void (*)(const uint32_t*, const void*, const int32_t*)>("IShortcutDoc_BubbleInitial")(&host, r.data(),
                                                                                               m_anchor);
  Player<void (*)(int32_t, int32_t, int32_t, void*)>("IShortcutDoc_BubbleShow")(1, 300, 200, nullptr);
  plat::ProcessMessages();
  auto getSize = Player<void (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)>("IShortcutDoc_BubbleGetSize");
  EXPECT_EQ(Size(getSize, 1), std::vector<int32_t>({300, 200, 276, 186}));
  EXPECT_EQ(Size(getSize, 5), std::vector<int32_t>({-1, -1, -1, -1}));
  EXPECT_TRUE(ShownAt({300, 200, 576, 386}));
  // The shadow is a window of its own, larger than the bubble: left 281, top 182, right 281 + 318
  // = 599, bottom 182 + 228 = 410. It reaches past the bubble by 19 left, 18 above, 23 right and
  // 24 below.
  EXPECT_TRUE(ShownAt({300 - 19, 200 - 18, 300 - 19 + 276 + 42, 200 - 18 + 186 + 42}));
  Player<void (*)()>("IShortcutDoc_BubbleHideAll")();
  plat::ProcessMessages();
  // Checked before Uninitial, so it is BubbleHideAll that took the window away.
  EXPECT_FALSE(ShownAt({300, 200, 576, 386}));
  Player<void (*)()>("IShortcutDoc_Uninitial")();
}

TEST_F(BuiltPlayers, ThePortalPlayerFindsTheBubbleByTheCoresTypeAndNothingOutsideTheList) {
  Load("libportalview.so");
  auto add = Entry<bool (*)(int32_t, const uint8_t*, const char*, const char*, const char*, const char*, int32_t)>(
      "IPtResEnv_AddPortalRes");
  ASSERT_TRUE(Player<bool (*)()>("IPortalDoc_Initial")());
  const uint8_t md5a[16] = {1}, md5b[16] = {2};
  ASSERT_TRUE(add(3, md5a, "", "www.nuomi.com", "团购", "http://www.nuomi.com/", 1));
  ASSERT_TRUE(add(0, md5b, "", "weibo.com", "博主", "http://weibo.com/u", 1));
  auto initial = Player<void (*)(int32_t, const int32_t*)>("IPortalDoc_BubbleInitial");
  auto locate = Player<void (*)(int32_t, int32_t, int32_t)>("IPortalDoc_BubbleLocate");
  auto getSize = Player<void (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)>("IPortalDoc_BubbleGetSize");
  // Two portals were added, so 0 and 1 are in the list, while 2 is one past its end and -1 lies
  // before it. Both outsiders go through the same calls and must do no harm.
  for (int32_t index : {0, 1, 2, -1}) {
    initial(index, m_anchor);
    locate(index, 100 + 50 * index, 80);
  }
  plat::ProcessMessages();
  // The portals were added with types 3 and 0, and the sizes differ accordingly: 300x100 for index
  // 0 and 310x140 for index 1. The left edge comes from the loop, 100 + 50 * 1 = 150 for index 1.
  EXPECT_EQ(Size(getSize, 0), std::vector<int32_t>({100, 80, 300, 100}));
  EXPECT_EQ(Size(getSize, 1), std::vector<int32_t>({150, 80, 310, 140}));
  EXPECT_EQ(Size(getSize, 2), std::vector<int32_t>({-1, -1, -1, -1}));
  EXPECT_TRUE(ShownAt({100, 80, 400, 180}));
  Player<void (*)()>("IPortalDoc_BubbleHideAll")();
  Player<void (*)()>("IPortalDoc_Uninitial")();
}

TEST_F(BuiltPlayers, TheMediaPlayerShowsAFilmMessageOnly) {
  Load("libmediaview.so");
  ASSERT_TRUE(Player<bool (*)()>("IMediaPlayer_Initial")());
  std::vector<uint8_t> film(kShareSize, 0);
  // The rest of the message stays zero. The 3 written here is also the key that locate and getSize
  // take below, and key 2 has no bubble.
  Put<int32_t>(film, kBodyKind, 3);
  auto initial = Player<void (*)(const void*)>("IMediaPlayer_BubbleInitial");
  auto locate = Player<void (*)(int32_t, int32_t, int32_t)>("IMediaPlayer_BubbleLocate");
  auto getSize = Player<void (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)>("IMediaPlayer_BubbleGetSize");
  initial(film.data());
  locate(3, 40, 50);
  plat::ProcessMessages();
  EXPECT_EQ(Size(getSize, 3), std::vector<int32_t>({40, 50, 356, 211}));
  EXPECT_EQ(Size(getSize, 2), std::vector<int32_t>({-1, -1, -1, -1}));
  EXPECT_TRUE(ShownAt({40, 50, 396, 261}));
  Player<void (*)()>("IMediaPlayer_Uninitial")();
  // No messages are processed after Uninitial, so the window must be gone by the time that call
  // returns.
  EXPECT_FALSE(ShownAt({40, 50, 396, 261}));
}

}  // namespace
