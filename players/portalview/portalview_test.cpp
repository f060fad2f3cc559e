/*
 * Drives the portal bubbles through the exported calls, as a host would, and checks windows,
 * captions, capture and timer. A test adds portals to the core's list, fills a bubble by index,
 * places it, shows it and then feeds it pointer events. The bubbles and the core's list outlive a
 * single call, so the fixture empties the list and makes and frees the family around each test.
 * Opened addresses collect in a list, and the host timer tells whether a bubble considers the
 * pointer gone.
 */
#include "players/portalview/portalview.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/fixedtext.h"
#include "corehub/api/ptres_exports.h"
#include "pageparse/sitekeys.h"
#include "players/portalview/portalbubbles.h"
#include "players/shared/player_fixture.h"
#include "skinkit/shadows.h"

namespace {

using plat::gui::PointerAction;

// The defaults make a complete microblog portal, so a test sets just the fields it is about. The
// location, intro and four counters go into the record's microblog part whatever the type.
struct Portal {
  int32_t type = kPortalMicroBlog;
  std::string name = "频道", url = "http://t.example.cn/owner", provider = site::kSinaWeibo;
  std::string location = "北京", intro = "博主简介";
  int32_t posts = 11, reposts = 22, followed = 33, fans = 44;
};

class PortalPlayer : public playertest::Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    if (HasFatalFailure()) return;
    // The list is emptied here as well as in TearDown, because the tests rely on the first portal
    // they add having index 0 and on larger indexes being absent.
    IPtResEnv_ClearAllPortalRes();
    ASSERT_TRUE(IPortalDoc_Initial());
  }
  void TearDown() override {
    // The bubbles go before the list and the base desktop they were filled from and shown on.
    IPortalDoc_Uninitial();
    IPtResEnv_ClearAllPortalRes();
    Player::TearDown();
  }
  // A portal added to the core's list, its microblog details set there;
  // its index.
  int32_t Add(const Portal& p) {
    // The count before the add is the index the new portal will get, as portals are appended.
    const int32_t index = IPtResEnv_GetAllPortalResCount();
    // The first byte follows the index, so portals added in one test have different keys even when
    // their other fields are equal.
    const uint8_t md5[16] = {uint8_t(index + 1), 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5};
    EXPECT_TRUE(IPtResEnv_AddPortalRes(p.type, md5, "", p.provider.c_str(), p.name.c_str(), p.url.c_str(), 1));
    // The add call takes no microblog details, so the stored record is read, changed and written
    // back whole. Starting from the stored copy keeps the type, name and address the add has just
    // set.
    PortalDocRecord r{};
    IPtResEnv_GetChunk(index, &r);
    zv::PutText(r.MicroBlog.Location, p.location);
    zv::PutText(r.MicroBlog.Descript, p.intro);
    r.MicroBlog.IssueCount = p.posts;
    r.MicroBlog.ReissueCount = p.reposts;
    r.MicroBlog.FollowCount = p.followed;
    r.MicroBlog.FansCount = p.fans;
    IPtResEnv_SetChunk(index, &r);
    return index;
  }
  // Filled and shown at (x, y) as the host does it.
  void Show(int32_t index, int x, int y) {
    IPortalDoc_BubbleInitial(index, anchor);
    IPortalDoc_BubbleLocate(index, x, y);
    // Switched off before the bubble gets it, so a later enabled timer can only come from the
    // bubble or from the test itself.
    hostTimer.SetEnabled(false);
    IPortalDoc_BubbleShow(index, &hostTimer);
    Drain();
  }
  plat::Rect MenuShadowRect() { return plat::GetWindowRect(FormQeloToolCSkinMenuShadow->Window()); }
  bool MenuShadowShown() { return plat::IsWindowVisible(FormQeloToolCSkinMenuShadow->Window()); }
  // The cast is valid for types 1 to 4. Type 0 gives the microblog bubble, which is not a small
  // one.
  TFormPortalDocBubbleSmall* Small(int32_t type) { return static_cast<TFormPortalDocBubbleSmall*>(PortalBubble(type)); }

  // Left, top, right, bottom: a row 200 wide and 20 high, well below the places where the tests
  // put their bubbles.
  const int32_t anchor[4] = {100, 400, 300, 420};
};

TEST_F(PortalPlayer, TheLibraryExportsItsFamilyAndNothingElse) {
  EXPECT_EQ(Exports("libportalview.so"),
            (std::set<std::string>{"IPortalDoc_Initial", "IPortalDoc_Uninitial", "IPortalDoc_BubbleInitial",
                                   "IPortalDoc_BubbleShow", "IPortalDoc_BubbleLocate", "IPortalDoc_BubbleGetSize",
                                   "IPortalDoc_BubbleHideAll"}));
}

// The portals are added in one list and shown one after another, so the video portal refills the
// bubble that the movie portal has just used.
TEST_F(PortalPlayer, EachTypeFindsItsBubbleAndFilmAndVideoShareOne) {
  EXPECT_EQ(PortalBubble(kPortalMovie), PortalBubble(kPortalVideo));
  struct Case {
    int32_t type;
    int w, h;
  };
  const Case cases[] = {{kPortalMicroBlog, 310, 140}, {kPortalMovie, 300, 100}, {kPortalVideo, 300, 100},
                        {kPortalGroupBuy, 300, 100},  {kPortalRss, 300, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Portal p;
    p.type = c.type;
    // A different name per type makes a caption left over from the case before show up as a
    // failure.
    p.name = "类型" + std::to_string(c.type);
    const int32_t index = Add(p);
    // The left edge moves by 10 for each type, 200 for type 0 and 240 for type 4, so a size call
    // that answered for another bubble would give the wrong left.
    Show(index, 200 + 10 * c.type, 100);
    TFormPortalDocBubble* bubble = PortalBubble(c.type);
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->Visible());
    EXPECT_TRUE(bubble->HoldsCapture());
    EXPECT_EQ(bubble->LabelUrl->Hint, p.url);
    int32_t l = 0, t = 0, w = 0, h = 0;
    IPortalDoc_BubbleGetSize(index, &l, &t, &w, &h);
    EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({200 + 10 * c.type, 100, c.w, c.h}));
    // The shadow starts 4 pixels left of and above the bubble: for type 1 the bubble is at (210,
    // 100) and the shadow at (206, 96).
    EXPECT_EQ(plat::Point(MenuShadowRect().left, MenuShadowRect().top), plat::Point(l - 4, t - 4));
    auto z = plat::ZOrder();
    auto pb = std::find(z.begin(), z.end(), bubble->Handle());
    auto ps = std::find(z.begin(), z.end(), FormQeloToolCSkinMenuShadow->Window());
    ASSERT_NE(ps, z.end());
    // ZOrder lists the topmost window first, so the smaller position is the higher window.
    EXPECT_LT(pb - z.begin(), ps - z.begin());  // the bubble above its shadow
    if (c.type != kPortalMicroBlog) {
      EXPECT_EQ(Small(c.type)->LabelName->Caption(), p.name);
      EXPECT_EQ(Small(c.type)->ImageHeadPhoto->Picture.Width(), 40);
    }
  }
  IPortalDoc_BubbleHideAll();
  Drain();
  EXPECT_FALSE(MenuShadowShown());
  // Type 2 is left out because it is the same window as type 1.
  for (int32_t type : {0, 1, 3, 4}) EXPECT_FALSE(PortalBubble(type)->Visible()) << type;
}

TEST_F(PortalPlayer, TheSmallBubblesNameTheProviderByItsCode) {
  struct Case {
    int32_t type;
    std::string key, name;
  };
  const Case cases[] = {
      {kPortalGroupBuy, site::kNuomi, "糯米网"},           // code 31
      {kPortalGroupBuy, site::kKu6Video, "(未知)"},        // code 24, a video site
      {kPortalGroupBuy, site::kMeituan, "美团网"},         // 29
      {kPortalMovie, site::kDoubanMovie, "豆瓣电影"},      // 13
      {kPortalVideo, site::kDygod, "电影天堂"},            // 12
      {kPortalMovie, site::kNuomi, "(未知)"},              // a group-buy code in the movie bubble
      {kPortalRss, site::kUnknownRss, "RSS Feed"},         // 38
      {kPortalRss, "no.such.site/rss", "(未知)"},          // -1
  };
  // The Nuomi key comes twice: the group-buy bubble names it and the movie bubble answers unknown,
  // so the name depends on type and code together. Filling is enough to set the caption, so
  // nothing is shown here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Portal p;
    p.type = c.type;
    p.provider = c.key;
    IPortalDoc_BubbleInitial(Add(p), anchor);
    EXPECT_EQ(Small(c.type)->LabelProvider->Caption(), c.name);
  }
}

TEST_F(PortalPlayer, AMicroblogFieldNotGivenIsLeftOutWithItsPrompt) {
  struct Case {
    const char *location, *intro;
  } cases[] = {{"", "博主简介"}, {"北京", "  "}, {"", ""}, {"北京", "博主简介"}};
  // The same bubble is refilled for each case, so rows hidden by one case must come back in a
  // later one. The last case has both fields and must restore the full layout.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + "|" + c.intro);
    Portal p;
    p.location = c.location;
    p.intro = c.intro;
    Show(Add(p), 200, 100);
    auto* blog = static_cast<TFormPortalDocBubble4MicroBlog*>(PortalBubble(kPortalMicroBlog));
    // An intro of blanks counts as not given, which the second case covers. For the location just
    // the empty string is tried.
    const bool location = *c.location != 0, intro = std::string(c.intro).find_first_not_of(' ') != std::string::npos;
    EXPECT_EQ(blog->PromptLocation->Visible(), location);
    EXPECT_EQ(blog->LabelLocation->Visible(), location);
    EXPECT_EQ(blog->PromptIntro->Visible(), intro);
    EXPECT_EQ(blog->LabelIntro->Visible(), intro);
    EXPECT_EQ(blog->PromptLocation->Caption(), "位置：");
    // The rows close up: each shown row 25 below the one before (37 below
    // the two-line intro), the address right after the last one shown.
    int top = 39;
    // With both fields the rows stand at 39 and 64 and the address at 64 + 37 = 101. With the
    // location alone the address is at 64, with the intro alone at 76, with neither at 39.
    if (location) {
      EXPECT_EQ(blog->LabelLocation->Top(), top);
      top += 25;
    }
    if (intro) {
      EXPECT_EQ(blog->LabelIntro->Top(), top);
      EXPECT_EQ(blog->PromptIntro->Top(), top);
      top += 37;
    }
    EXPECT_EQ(blog->LabelUrl->Top(), top);
    EXPECT_EQ(blog->ImageProvider16x16->Top(), top - 1);
  }
  // Both given: the places as designed.
  EXPECT_EQ(static_cast<TFormPortalDocBubble4MicroBlog*>(PortalBubble(kPortalMicroBlog))->LabelUrl->Top(), 101);
}

TEST_F(PortalPlayer, TheMicroblogBubbleShowsItsOwnerAndKeepsTheCountersHidden) {
  Portal p;
  p.name = "博主";
  // Sixty extra letters make the address too long for its label, so the caption must end in two
  // dots while the hint keeps the full text.
  p.url = "http://t.example.cn/" + std::string(60, 'u');
  Show(Add(p), 200, 100);
  auto* blog = static_cast<TFormPortalDocBubble4MicroBlog*>(PortalBubble(kPortalMicroBlog));
  EXPECT_EQ(blog->LabelName->Caption(), "博主");
  EXPECT_EQ(blog->LabelLocation->Caption(), "北京");
  EXPECT_EQ(blog->LabelIntro->Caption(), "博主简介");
  EXPECT_EQ(blog->LabelUrl->Hint, p.url);
  EXPECT_TRUE(blog->LabelUrl->ShowHint);
  EXPECT_EQ(blog->LabelUrl->Caption().substr(blog->LabelUrl->Caption().size() - 2), "..");
  EXPECT_EQ(blog->ImageHeadPhoto->Picture.Width(), 100);
  EXPECT_EQ(blog->ImageProvider16x16->Picture.Width(), 16);
  struct Counter {
    ui::Label* label;
    const char* text;
  };
  // The counters are filled in though they stay hidden. Four different values would reveal two
  // labels that were swapped.
  for (const Counter& c : {Counter{blog->LabelIssueCount, "11"}, Counter{blog->LabelReCastCount, "22"},
                           Counter{blog->LabelFollowCount, "33"}, Counter{blog->LabelFansCount, "44"}}) {
    EXPECT_EQ(c.label->Caption(), c.text);
    EXPECT_FALSE(c.label->Visible());
  }
}

TEST_F(PortalPlayer, UnderTheCaptureTheAddressOpensAndHidesAndOutsideIsALeave) {
  Portal p;
  p.type = kPortalGroupBuy;
  p.provider = site::kNuomi;
  p.url = "http://tuan.example.cn/deal";
  const int32_t index = Add(p);
  TFormPortalDocBubbleSmall* bubble = Small(kPortalGroupBuy);
  // Elsewhere in the bubble: nothing.
  Show(index, 200, 100);
  // A point near the lower left corner, inside the bubble but off the address. It must neither
  // open, hide nor start the timer.
  ClickOn(bubble, 20, 80);
  EXPECT_TRUE(bubble->Visible());
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(opened.empty());
  // Outside it: the host's timer takes over.
  On(bubble, PointerAction::LeftDown, 400, 300);
  // A press outside just hands over to the host's timer; hiding is left to the host, so the bubble
  // is still visible.
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_TRUE(bubble->Visible());
  EXPECT_TRUE(opened.empty());
  // On the address: opened, and the bubble goes with its shadow and capture.
  Show(index, 200, 100);
  // The press arrives through the capture, so the bubble itself has to match the point against the
  // label's place. Four pixels in from the corner is inside the label.
  ClickOn(bubble, bubble->LabelUrl->Left() + 4, bubble->LabelUrl->Top() + 4);
  EXPECT_EQ(opened, std::vector<std::string>{p.url});
  EXPECT_FALSE(bubble->Visible());
  EXPECT_FALSE(MenuShadowShown());
  EXPECT_FALSE(bubble->HoldsCapture());
}

TEST_F(PortalPlayer, APointerThatLeftAndCameBackKeepsTheBubbleUnderTheCapture) {
  Portal p;
  p.type = kPortalRss;
  const int32_t index = Add(p);
  TFormPortalDocBubbleSmall* bubble = Small(kPortalRss);
  Show(index, 200, 100);
  // Set running by hand, so that the first move over the bubble has something to stop.
  hostTimer.SetEnabled(true);
  On(bubble, PointerAction::Move, 50, 50);
  EXPECT_FALSE(hostTimer.Enabled());
  // Away from the bubble and its anchor: the host's timer runs.
  Screen(PointerAction::Move, 900, 700);
  EXPECT_TRUE(hostTimer.Enabled());
  // Without the capture the bubble would not hear moves outside its own window, and the return
  // below would prove nothing.
  ASSERT_TRUE(bubble->HoldsCapture());
  // Back over it: it stops again, the capture stays.
  On(bubble, PointerAction::Move, 60, 40);
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(bubble->HoldsCapture());
  EXPECT_TRUE(bubble->Visible());
}

TEST_F(PortalPlayer, TheMicroblogAddressOpensByItsOwnPressAndTheBubbleStays) {
  Portal p;
  const int32_t index = Add(p);
  Show(index, 200, 100);
  auto* blog = PortalBubble(kPortalMicroBlog);
  // The capture went elsewhere (another window took it).
  plat::WndHandle other = Make({700, 600, 720, 620}, 0x0000FF);
  // Taking the capture for another window and then releasing it leaves it with nobody, so the
  // click below reaches the label directly. By that way the address opens without hiding the
  // bubble.
  plat::SetCapture(other);
  plat::ReleaseCapture();
  Drain();
  ASSERT_FALSE(blog->HoldsCapture());
  ClickOn(blog, blog->LabelUrl->Left() + 4, blog->LabelUrl->Top() + 4);
  EXPECT_EQ(opened, std::vector<std::string>{p.url});
  EXPECT_TRUE(blog->Visible());
  // A press that is no web address reaches the shell and is refused there.
  p.url = "file:///etc/passwd";
  // The refill changes the address in the bubble that is still shown, but it takes the capture
  // again, so the capture is released once more before the click.
  IPortalDoc_BubbleInitial(Add(p), anchor);
  plat::ReleaseCapture();
  Drain();
  // Forgets the address opened earlier, so the list being empty afterwards speaks for the refused
  // one.
  opened.clear();
  ClickOn(blog, blog->LabelUrl->Left() + 4, blog->LabelUrl->Top() + 4);
  EXPECT_TRUE(opened.empty());
}

TEST_F(PortalPlayer, AnIndexOutsideTheListReadsNothingAndMovesOnlyTheMenuShadow) {
  Portal p;
  p.type = kPortalRss;
  p.name = "订阅";
  const int32_t index = Add(p);
  Show(index, 200, 100);
  TFormPortalDocBubbleSmall* rss = Small(kPortalRss);
  // A portal of a type no bubble shows is as good as none.
  Portal odd;
  odd.type = 9;
  const int32_t oddIndex = Add(odd);
  ASSERT_EQ(IPtResEnv_GetPortalType(oddIndex), 9);
  // The list holds two portals, at 0 and 1. The cases are a negative index, the portal of type 9,
  // and two indexes past the end.
  for (int32_t bad : {-1, oddIndex, 7, 100000}) {
    SCOPED_TRACE(bad);
    IPortalDoc_BubbleInitial(bad, anchor);
    EXPECT_EQ(rss->LabelName->Caption(), "订阅");
    IPortalDoc_BubbleLocate(bad, 500, 500);
    Drain();
    // The shadow is placed for (500, 500) less 4 each way, though no bubble was found, while the
    // RSS bubble stays at (200, 100).
    EXPECT_EQ(plat::Point(MenuShadowRect().left, MenuShadowRect().top), plat::Point(496, 496));
    EXPECT_EQ(plat::Point(rss->Left(), rss->Top()), plat::Point(200, 100));
    IPortalDoc_BubbleShow(bad, &hostTimer);
    // A start value that no real position or size here equals, so any write to the outputs would
    // be seen.
    int32_t l = -7, t = -7, w = -7, h = -7;
    IPortalDoc_BubbleGetSize(bad, &l, &t, &w, &h);
    EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({-7, -7, -7, -7}));
  }
  // The shows with a bad index left the RSS bubble its timer from the first, valid one.
  EXPECT_EQ(rss->m_pHostTimer, &hostTimer);
}

TEST_F(PortalPlayer, APictureOfAMicroblogAndAGroupBuyBubble) {
  Portal blog;
  blog.name = "一位博主";
  blog.location = "上海 浦东";
  blog.intro = "喜欢电影和旅行，偶尔写写东西。";
  Portal deal;
  deal.type = kPortalGroupBuy;
  deal.name = "团购频道";
  deal.provider = site::kNuomi;
  deal.url = "http://www.nuomi.com/shanghai";
  const int32_t b = Add(blog), d = Add(deal);
  Show(d, 420, 60);
  // The shadow is sized for the microblog bubble before that is shown: 310 by 140 with 4 pixels on
  // each side makes 318 by 148 at (56, 56).
  ISkinEngine_MenuShadowShow(60 - 4, 60 - 4, 310 + 8, 140 + 8);
  Show(b, 60, 60);
  Picture("portal-bubbles.png", Union(PortalBubble(kPortalMicroBlog)->BoundsRect(), Small(kPortalGroupBuy)->BoundsRect()));
}

}  // namespace
