/*
 * Checks how a follow list document and the process-wide portal and group lists are turned into
 * each other, in both directions. The tests build a document body from small text helpers, read it
 * into a fresh store with Load, and look at the outcome through the IPtResEnv_ functions. Tests of
 * saving then call Update2DiskCache and compare the file, or bring it back with Reload. Because
 * the lists outlive a store, the order in which stores are destroyed and created matters
 * throughout. The clock, and where needed the random source, are replaced so that refresh times
 * can be checked to the second.
 */
#include "corehub/stores/followlist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/valuetext.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {

constexpr const char* kFile = "Act/Account.flw.zv!";
constexpr const char* kChunk = "g_pFollowListXML";
// In seconds, like UpdatedDtTm; the manual clock takes milliseconds, hence the factor 1000 where
// it is constructed.
constexpr int64_t kNow = 1700000000;

// Indexed by portal type, as is kItems, so both arrays must keep the same order.
const char* const kContainers[5] = {"follow-microblog", "follow-movie", "follow-video", "follow-groupbuy",
                                    "follow-rss"};
const char* const kItems[5] = {"microblog", "movie", "video", "groupbuy", "rss"};

std::string B64(const std::string& text) { return VekorEncodeTextByBase64(text); }
// Sixteen bytes as 32 digits, so a small number ends up in the last byte: Id(5) gives PtID[15] ==
// 5. The buffer has one more place for the terminating zero.
std::string Id(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n);
  return id;
}

std::string Container(int type, const std::string& groups) {
  return "<qelo:" + std::string(kContainers[type]) + ">" + groups + "</qelo:" + kContainers[type] + ">";
}
// A group without items takes the short form, because the round trip test compares bytes and the
// writer leaves no separate end tag on an empty group. Container has no such form, so an empty
// container has to be spelled out by hand.
std::string Group(const std::string& attrs, const std::string& items = "") {
  if (items.empty()) return "<qelo:pt_group " + attrs + "/>";
  return "<qelo:pt_group " + attrs + ">" + items + "</qelo:pt_group>";
}
std::string Item(int type, const std::string& attrs) { return "<qelo:" + std::string(kItems[type]) + " " + attrs + "/>"; }

class FollowListTest : public sttest::StoresTest {
 protected:
  // The base fixture comes first, since the folder is created below its Base(). kFile lies in Act,
  // so the folder must exist before a test opens the store.
  void SetUp() override {
    StoresTest::SetUp();
    ASSERT_TRUE(plat::CreateFolder(Base() + "Act"));
    plat::SetClock(&clock);
  }
  // The store goes first, while the lists its destructor empties are still set up. The random
  // source is cleared because tests install a local object that no longer exists by now.
  void TearDown() override {
    store.reset();
    plat::SetRandomSource(nullptr);
    plat::SetClock(nullptr);
    StoresTest::TearDown();
  }

  bool Load(const std::string& content) {
    // The assignment destroys the previous store only after Open has made the new one, and that
    // destructor empties the shared lists. LoadXML therefore has to follow as a step of its own;
    // anything read before the assignment would be lost again.
    store = Open<IZvFollowList>(kFile, kChunk, content);
    return store->LoadXML();
  }
  // Resetting the store first empties the lists without saving, so whatever the caller finds
  // afterwards came from the file. Building the new store before the old one is gone would reverse
  // that order. Initial, LoadFile and LoadXML must run in this sequence, as LoadXML needs a loaded
  // document.
  bool Reload() {
    store.reset();
    store = std::make_unique<IZvFollowList>(Base() + kFile, Doc(kChunk));
    store->Initial();
    return store->LoadFile() && store->LoadXML();
  }

  // "no:name:expanded" per group of the type, joined by "|".
  static std::string Groups(uint32_t type) {
    std::string s;
    for (int32_t i = 0; i < IPtResEnv_GetGroupCount(type); ++i) {
      uint16_t no = 0;
      // Room for 63 bytes and the terminating zero, the limit that the long name case checks.
      char name[64];
      EXPECT_TRUE(IPtResEnv_GetGroupByIndex(type, i, &no, name));
      s += (s.empty() ? "" : "|") + std::to_string(no) + ":" + name + ":" +
           (IPtResEnv_GetGroupExpandByGroupNo(type, no) ? "1" : "0");
    }
    return s;
  }
  // "type/group/id-suffix" per portal in list order, joined by "|".
  static std::string Portals() {
    std::string s;
    for (int32_t i = 0; i < IPtResEnv_GetAllPortalResCount(); ++i) {
      PortalDocRecord r = Chunk(i);
      s += (s.empty() ? "" : "|") + std::to_string(r.PortalType) + "/" + std::to_string(r.GroupNo) + "/" +
           std::to_string(r.PtID[15]);
    }
    return s;
  }
  static PortalDocRecord Chunk(int32_t i) {
    // Zeroed first, so that an index without a portal gives an empty record instead of leftover
    // stack contents.
    PortalDocRecord r{};
    IPtResEnv_GetChunk(i, &r);
    return r;
  }

  plat::ManualClock clock{kNow * 1000};
  std::unique_ptr<IZvFollowList> store;
};

// Microblog groups 0 and 1 and RSS group 0 have fixed names that override the document. Other
// groups keep a name that decodes to something, and otherwise are named after their number, so
// number 7 with an undecodable name becomes "7组". In the last case the second group 3 has no
// expanded attribute: it leaves the name "同学" alone but sets the flag back to 0.
TEST_F(FollowListTest, GroupsTakeTheFixedNamesOrTheirOwn) {
  struct Case {
    const char* what;
    int type;
    std::string group;
    std::string expected;
  };
  const std::string name70(70, 'n');
  const Case cases[] = {
      {"microblog 1 is named whatever the document says", 0, Group("no=\"1\" name=\"" + B64("同学") + "\""),
       "1:资讯简报:0"},
      {"microblog 0", 0, Group("no=\"0\" name=\"" + B64("同学") + "\" expanded=\"true\""), "0:我的关注:1"},
      {"rss 0", 4, Group("no=\"0\""), "0:我的RSS订阅:0"},
      {"rss 1 keeps its own name", 4, Group("no=\"1\" name=\"" + B64("同学") + "\""), "1:同学:0"},
      {"movie 0 without a name", 1, Group("no=\"0\""), "0:0组:0"},
      {"absent number", 2, Group("name=\"\""), "0:0组:0"},
      {"a name that decodes to nothing", 3, Group("no=\"7\" name=\"!!!!\""), "7:7组:0"},
      {"a long name is cut to 63", 3, Group("no=\"8\" name=\"" + B64(name70) + "\""), "8:" + name70.substr(0, 63) + ":0"},
      {"expanded only for exactly true", 2, Group("no=\"9\" expanded=\"True\""), "9:9组:0"},
      {"the same number twice: the first name, the later flag", 2,
       Group("no=\"3\" name=\"" + B64("同学") + "\" expanded=\"true\"") + Group("no=\"3\" name=\"" + B64("朋友") + "\""),
       "3:同学:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(Container(c.type, c.group)));
    EXPECT_EQ(Groups(c.type), c.expected);
  }
}

// Each case reads one item in group 4 and checks its record. Limits are probed from both sides
// where it matters: 511 bytes of url survive whole, while 100 bytes of remark are cut to 64 and 40
// of city to 32. The two digests differ on a wrong length: an id of 31 digits becomes all zeros,
// whereas a picture digest of 34 digits keeps its first 32 in lower case.
TEST_F(FollowListTest, ItemAttributesTakeTheirDefaultsAndLimits) {
  struct Case {
    const char* what;
    int type;
    std::string attrs;
    std::function<void(const PortalDocRecord&)> check;
  };
  const Case cases[] = {
      {"nothing but an id", 2, "id=\"" + Id(1) + "\"",
       [](const PortalDocRecord& r) {
         EXPECT_EQ(r.IntervalMinutes, 30);
         EXPECT_EQ(r.bAutoRecv, 1);
         EXPECT_EQ(r.SysPtID, -1);
         EXPECT_EQ(r.bRecomm, 0);
         EXPECT_EQ(r.bOpen, 0);
         EXPECT_EQ(std::string(r.CustomFaceMD5), std::string(32, '0'));
         EXPECT_EQ(r.PtID[15], 1);
         EXPECT_EQ(r.PortalType, 2);
         EXPECT_EQ(r.GroupNo, 4);
       }},
      {"interval below 15", 1, "id=\"" + Id(1) + "\" interval=\"5\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(r.IntervalMinutes, 15); }},
      {"flags only for exactly true", 1, "id=\"" + Id(1) + "\" auto=\"True\" recomm=\"true\" open=\"yes\"",
       [](const PortalDocRecord& r) {
         EXPECT_EQ(r.bAutoRecv, 0);
         EXPECT_EQ(r.bRecomm, 1);
         EXPECT_EQ(r.bOpen, 0);
       }},
      {"a short id is the zero digest", 1, "id=\"" + Id(1).substr(0, 31) + "\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(zv::HexText(r.PtID, 16), std::string(32, '0')); }},
      {"an id in upper case", 1, "id=\"ABCDEF0123456789ABCDEF0123456789\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(zv::HexText(r.PtID, 16), "abcdef0123456789abcdef0123456789"); }},
      {"picture digest in upper case and too long", 1,
       "id=\"" + Id(1) + "\" photo-url-hash=\"ABCDEF0123456789ABCDEF0123456789FF\"",
       [](const PortalDocRecord& r) { EXPECT_STREQ(r.CustomFaceMD5, "abcdef0123456789abcdef0123456789"); }},
      {"picture digest not hexadecimal", 1, "id=\"" + Id(1) + "\" photo-url-hash=\"zz" + Id(1).substr(2) + "\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(std::string(r.CustomFaceMD5), std::string(32, '0')); }},
      {"plain texts are trimmed, Base64 texts decoded and cut", 1,
       "id=\"" + Id(1) + "\" provider=\" qq \" photo=\" a.jpg \" title=\"" + B64("新闻") + "\" url=\"" +
           B64(std::string(511, 'u')) + "\" remark=\"" + B64(std::string(100, 'r')) + "\"",
       [](const PortalDocRecord& r) {
         EXPECT_STREQ(r.Provider, "qq");
         EXPECT_STREQ(r.Photo, "a.jpg");
         EXPECT_STREQ(r.Title, "新闻");
         EXPECT_EQ(std::string(r.Url), std::string(511, 'u'));
         EXPECT_EQ(std::string(r.Remark), std::string(64, 'r'));
       }},
      {"microblog fields; negative counts become 0", 0,
       "id=\"" + Id(1) + "\" account=\"" + B64("小明") + "\" location=\"" + B64("广州") + "\" desc=\"" +
           B64("简介") + "\" issue-count=\"-3\" reissue-count=\"4\" follow-count=\"5\" fans-count=\"6\"",
       [](const PortalDocRecord& r) {
         EXPECT_STREQ(r.MicroBlog.Account, "小明");
         EXPECT_STREQ(r.MicroBlog.Location, "广州");
         EXPECT_STREQ(r.MicroBlog.Descript, "简介");
         EXPECT_EQ(r.MicroBlog.IssueCount, 0);
         EXPECT_EQ(r.MicroBlog.ReissueCount, 4);
         EXPECT_EQ(r.MicroBlog.FollowCount, 5);
         EXPECT_EQ(r.MicroBlog.FansCount, 6);
       }},
      {"group-buy city", 3, "id=\"" + Id(1) + "\" city=\"" + B64(std::string(40, 'c')) + "\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(std::string(r.GroupBuy.City), std::string(32, 'c')); }},
      {"rss fields", 4, "id=\"" + Id(1) + "\" link=\"" + B64("http://feed.example.com/") + "\" desc=\"" + B64("订阅") +
           "\" utf8=\"true\"",
       [](const PortalDocRecord& r) {
         EXPECT_STREQ(r.RSS.Link, "http://feed.example.com/");
         EXPECT_STREQ(r.RSS.Descript, "订阅");
         EXPECT_EQ(r.RSS.bUtf8, 1);
       }},
      {"a movie ignores the microblog attributes", 1, "id=\"" + Id(1) + "\" account=\"" + B64("小明") + "\"",
       [](const PortalDocRecord& r) { EXPECT_EQ(r.MicroBlog.Account[0], 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(Container(c.type, Group("no=\"4\"", Item(c.type, c.attrs)))));
    // Checked before Chunk(0) is read, since a rejected item would otherwise show up only as a
    // zeroed record.
    ASSERT_EQ(IPtResEnv_GetAllPortalResCount(), 1);
    c.check(Chunk(0));
  }
}

TEST_F(FollowListTest, TheFirstOccurrenceOfAnIdWins) {
  // Uniqueness holds across groups and portal types. Id(1) is kept from microblog group 0 and
  // dropped in group 2 and among the videos. "short" reads as the zero digest and is kept, so
  // "also-short", which reads the same, is a duplicate. The movie element is skipped because it
  // stands in the video container, which leaves Id(2) as the only video.
  const std::string doc =
      Container(0, Group("no=\"0\"", Item(0, "id=\"" + Id(1) + "\"") + Item(0, "id=\"short\"")) +
                       Group("no=\"2\"", Item(0, "id=\"" + Id(1) + "\" title=\"" + B64("后") + "\""))) +
      Container(2, Group("no=\"0\"", Item(2, "id=\"" + Id(1) + "\"") + Item(2, "id=\"also-short\"") +
                                         "<qelo:movie id=\"" + Id(5) + "\"/>" + Item(2, "id=\"" + Id(2) + "\"")));
  ASSERT_TRUE(Load(doc));
  EXPECT_EQ(Portals(), "0/0/1|0/0/0|2/0/2");
  // The dropped duplicate carried a title; an empty one here shows that it was not merged into the
  // first portal.
  EXPECT_STREQ(Chunk(0).Title, "");
  ASSERT_TRUE(store->Update2DiskCache());
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Portals(), "0/0/1|0/0/0|2/0/2");
}

TEST_F(FollowListTest, ANumberThatIsNoNumberEndsTheLoad) {
  struct Case {
    const char* what;
    std::string doc;
  };
  // A valid portal precedes the bad value in each case, so the count of 1 below shows two things:
  // what was read before the exception stays, and the failing item itself is not added. An empty
  // sys-pt-id fails too, although an absent one takes the default -1. 65536 is the first group
  // number that no longer fits in 16 bits.
  const std::string first = Item(2, "id=\"" + Id(1) + "\"");
  const Case cases[] = {
      {"interval", Container(2, Group("no=\"1\"", first + Item(2, "id=\"" + Id(2) + "\" interval=\"x\"")))},
      {"sys-pt-id", Container(2, Group("no=\"1\"", first + Item(2, "id=\"" + Id(2) + "\" sys-pt-id=\"\"")))},
      {"a count", Container(0, Group("no=\"1\"", Item(0, "id=\"" + Id(1) + "\"") +
                                                  Item(0, "id=\"" + Id(2) + "\" fans-count=\"e3\"")))},
      {"a group number beyond 16 bits", Container(2, Group("no=\"1\"", first) + Group("no=\"65536\""))},
      {"a negative group number", Container(2, Group("no=\"1\"", first) + Group("no=\"-1\""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened without Load, so that the expected exception can only come from LoadXML and not from
    // opening the file.
    store = Open<IZvFollowList>(kFile, kChunk, c.doc);
    EXPECT_THROW(store->LoadXML(), zv::EConvertError);
    EXPECT_EQ(IPtResEnv_GetAllPortalResCount(), 1);
  }
}

// Every number of the reader's field table, for each portal type it
// belongs to, and the group number: "x7" stops the read, the next save
// keeps the file and the line names the element and the attribute.
TEST_F(FollowListTest, EveryNumberOfTheFieldTableThatIsNoNumberKeepsTheFile) {
  struct Case {
    int type;
    std::string where, group, item;
  };
  std::vector<Case> cases;
  for (size_t i = 0; i < zv::kFollowItemFieldCount; ++i) {
    const zv::TZvFollowField& f = zv::FollowItemFields()[i];
    // Only these three forms can fail on their text. Flags and digests accept anything, as when
    // auto="True" reads as 0 and a short id as zeros.
    if (f.eForm != zv::FollowFieldForm::Interval && f.eForm != zv::FollowFieldForm::Int &&
        f.eForm != zv::FollowFieldForm::Count)
      continue;
    // A field with portal type -1 belongs to all types and yields five cases, one per item
    // element; a field of a single type yields one.
    for (int type = 0; type < 5; ++type)
      if (f.nPortalType < 0 || f.nPortalType == type)
        cases.push_back({type, std::string(kItems[type]) + " " + f.pName, "no=\"1\"",
                         "id=\"" + Id(2) + "\" " + f.pName + "=\"x7\""});
  }
  // The group number is not an item attribute and so is missing from the table; its case is added
  // by hand, with an item that is valid in itself.
  cases.push_back({2, "pt_group no", "no=\"x7\"", "id=\"" + Id(2) + "\""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    store = Open<IZvFollowList>(kFile, kChunk, Container(c.type, Group(c.group, Item(c.type, c.item))));
    EXPECT_THROW(store->LoadXML(), zv::EConvertError);
    // The lists are only partly filled after the exception, so rebuilding the containers from them
    // would drop the portals not yet read. That is why the save must leave the file alone.
    ExpectSaveKeepsFile(*store, kFile, c.where + ": 'x7'");
  }
}

TEST_F(FollowListTest, WithoutABodyNothingIsReadOrWritten) {
  // Neither Initial nor LoadFile has run, so there is no document to read from. The loop below
  // covers the other case, a loaded document whose body is empty or only white space.
  store = std::make_unique<IZvFollowList>(Base() + kFile, Doc(kChunk));
  EXPECT_FALSE(store->LoadXML());  // not loaded

  for (const std::string& content : {std::string(""), std::string("\n  \n")}) {
    ASSERT_FALSE(Load(content));
    std::string before = File(kFile);
    // Gives the lists something to write, so that the refusal is due to the document body and not
    // to empty lists.
    IPtResEnv_AddGroup(0, 5, "x");
    EXPECT_FALSE(store->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
  }
}

TEST_F(FollowListTest, FirstRefreshesAreSpreadOneDrawPerPortal) {
  struct Case {
    int autoCount;
    int32_t spread;
  };
  // The counts sit on both sides of the steps. The values fit 3.6 seconds a portal at 25 and 250,
  // 3 at 251 and 500, and 2.4 at 501, cut to whole seconds: 501 * 2.4 = 1202.4 gives 1202. The
  // spread may thus shrink as portals are added, from 900 at 250 to 753 at 251.
  const Case cases[] = {{0, 0}, {1, 3}, {25, 90}, {250, 900}, {251, 753}, {500, 1500}, {501, 1202}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoCount);
    EXPECT_EQ(zv::FollowRefreshSpread(c.autoCount), c.spread);
  }
  for (const Case& c : cases) {
    if (c.autoCount == 0) continue;
    SCOPED_TRACE(c.autoCount);
    // A portal without automatic refresh first: it takes the draw 0, so
    // the others get the largest draw.
    std::string items = Item(2, "id=\"" + Id(100000) + "\" auto=\"false\"");
    // These ids run from 0 to 500 at most and never meet Id(100000) above. A repeated id would be
    // dropped and shift the list positions checked below.
    for (int i = 0; i < c.autoCount; ++i) items += Item(2, "id=\"" + Id(i) + "\" interval=\"20\"");
    const int draws[] = {0, 32767};
    plat::FixedRandom random(draws, 2);
    plat::SetRandomSource(&random);
    ASSERT_TRUE(Load(Container(2, Group("no=\"0\"", items))));
    EXPECT_EQ(Chunk(0).UpdatedDtTm, 0);
    // Looks at the first and the last automatic portal only: the step is autoCount - 1, or 1 for a
    // single portal, where 0 would never end. For 25 portals the spread is 90 and 32767 * 90 /
    // 32768 is cut to 89, so UpdatedDtTm is kNow - 1200 + 89 + 5. With the 20 minute interval
    // added, the refresh falls 94 seconds after kNow.
    for (int32_t i = 1; i <= c.autoCount; i += c.autoCount > 1 ? c.autoCount - 1 : 1)
      EXPECT_EQ(Chunk(i).UpdatedDtTm, kNow - 20 * 60 + (int64_t{32767} * c.spread / 32768) + 5);
  }
  // The smallest draw: 5 seconds.
  const int zero[] = {0};
  plat::FixedRandom random(zero, 1);
  plat::SetRandomSource(&random);
  ASSERT_TRUE(Load(Container(3, Group("no=\"0\"", Item(3, "id=\"" + Id(1) + "\"")))));
  // The item names no interval, so the default of 30 minutes is subtracted.
  EXPECT_EQ(Chunk(0).UpdatedDtTm, kNow - 30 * 60 + 5);
}

// A document as the writer writes it: every attribute, in its order.
std::string FullDocument() {
  // Interval, sys-pt-id and the three flags differ from their defaults (30, -1, true, false,
  // false), so a field lost in reading or writing changes the bytes instead of being restored by
  // its default.
  const std::string common = "provider=\"qq\" title=\"" + B64("标题") + "\" remark=\"" + B64("备注") + "\" url=\"" +
                             B64("http://t.example.com/a") + "\" photo=\"a.jpg\" photo-url-hash=\"" + Id(77) +
                             "\" interval=\"45\" sys-pt-id=\"12\" auto=\"false\" recomm=\"true\" open=\"true\"";
  auto item = [&](int type, int id, const std::string& extra) {
    return Item(type, "id=\"" + Id(id) + "\" " + common + extra);
  };
  auto group = [](int no, const std::string& name, bool expanded, const std::string& items) {
    return Group("no=\"" + std::to_string(no) + "\" name=\"" + B64(name) + "\" expanded=\"" +
                     (expanded ? "true" : "false") + "\"",
                 items);
  };
  const std::string blog = " account=\"" + B64("小明") + "\" location=\"" + B64("广州") + "\" desc=\"" + B64("简介") +
                           "\" issue-count=\"1\" reissue-count=\"2\" follow-count=\"3\" fans-count=\"4\"";
  // The names of microblog groups 0 and 1 and RSS group 0 must be the fixed ones, because reading
  // replaces others and the bytes would no longer match. Ids are distinct over all types, or later
  // items would be dropped. The empty video container is present because the writer puts out all
  // five.
  return Container(0, group(0, "我的关注", true, item(0, 1, blog) + item(0, 2, blog)) + group(1, "资讯简报", false, "") +
                          group(9, "朋友们", true, item(0, 3, blog))) +
         Container(1, group(0, "0组", false, item(1, 4, ""))) + "<qelo:follow-video/>" +
         Container(3, group(2, "团购", true, item(3, 5, " city=\"" + B64("北京") + "\""))) +
         Container(4, group(0, "我的RSS订阅", true,
                            item(4, 6, " link=\"" + B64("http://feed.example.com/") + "\" desc=\"" + B64("订阅") +
                                           "\" utf8=\"true\"")));
}

TEST_F(FollowListTest, WritingBackKeepsEveryFieldAndTheSameBytes) {
  ASSERT_TRUE(Load(FullDocument()));
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(SavedContent(kFile), FullDocument());
  const std::string first = File(kFile);
  EXPECT_TRUE(WellFormed(first));
  ASSERT_TRUE(Reload());
  ASSERT_TRUE(store->Update2DiskCache());
  // The first comparison covers the body only; this one covers the whole file after a second pass
  // through the lists.
  EXPECT_EQ(File(kFile), first);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FollowListTest, SavingDropsWhatTheContainersHeldBesides) {
  const std::string doc = "<qelo:other a=\"1\"/>" +
                          Container(2, Group("no=\"1\" extra=\"x\"", "<qelo:note/>" + Item(2, "id=\"" + Id(1) + "\"")));
  ASSERT_TRUE(Load(doc));
  ASSERT_TRUE(store->Update2DiskCache());
  const std::string saved = SavedContent(kFile);
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_EQ(saved.find("qelo:note"), std::string::npos);
  // Searching backwards from position 0 tests for a prefix. The unknown element outside the
  // containers survives in front, and the two containers that the document lacked are written
  // empty before the video one, in the order of the portal types.
  EXPECT_EQ(saved.rfind("<qelo:other a=\"1\"/><qelo:follow-microblog/><qelo:follow-movie/><qelo:follow-video>", 0), 0u)
      << saved;
}

TEST_F(FollowListTest, APortalWithoutItsGroupIsWrittenUnderAGroupOfItsNumber) {
  ASSERT_TRUE(Load(Container(2, Group("no=\"1\"", Item(2, "id=\"" + Id(1) + "\"")))));
  // A portal of a group its type lacks, and one of a fixed group the list lost.
  const uint8_t id2[16] = {2}, id3[16] = {3};
  ASSERT_TRUE(IPtResEnv_AddPortalRes(2, id2, "", "", "", "", 7));
  ASSERT_TRUE(IPtResEnv_AddPortalRes(0, id3, "", "", "", "", 1));
  ASSERT_TRUE(store->Update2DiskCache());
  ASSERT_TRUE(Reload());
  // Group 7 was never in the list and comes back after the listed group, unexpanded and with the
  // name made from its number. Microblog group 1 gets its fixed name back in the same way.
  EXPECT_EQ(Groups(2), "1:1组:0|7:7组:0");
  EXPECT_EQ(Groups(0), "1:资讯简报:0");
  EXPECT_EQ(IPtResEnv_GetAllPortalResCount(), 3);
}

TEST_F(FollowListTest, TheTemplateHoldsTheFixedGroups) {
  std::string bytes;
  ASSERT_TRUE(plat::ReadFile(Base() + "Template/Account.flw.zv!", bytes));
  // The template is put in place unchanged and read by the full sequence, instead of going through
  // Load, which would wrap a body given as text.
  ASSERT_TRUE(plat::WriteFile(Base() + kFile, bytes));
  EXPECT_TRUE(WellFormed(bytes));
  store = std::make_unique<IZvFollowList>(Base() + kFile, Doc(kChunk));
  ASSERT_TRUE(store->Initial());
  ASSERT_TRUE(store->LoadFile());
  ASSERT_TRUE(store->LoadXML());
  EXPECT_EQ(Groups(0), "0:我的关注:1|1:资讯简报:0");
  EXPECT_EQ(Groups(4), "0:我的RSS订阅:1");
  for (uint32_t t : {1u, 2u, 3u}) EXPECT_EQ(Groups(t), "");
}

TEST_F(FollowListTest, TheAccountHolderDestroysItWithTheLists) {
  ASSERT_TRUE(Load(FullDocument()));
  // Makes the zeros at the end meaningful: the lists were filled, so only the destructor can have
  // emptied them.
  ASSERT_GT(IPtResEnv_GetAllPortalResCount(), 0);
  TZvStoreSlot& slot = g_pZvActStorage->aSlots[kActSlotFollowList];
  // Ownership passes to the slot, so TearDown finds store empty and does not delete the object a
  // second time. The slot is cleared after the delete so that it keeps no dangling pointer.
  slot.pStore = store.release();
  delete slot.pStore;
  slot.pStore = nullptr;
  EXPECT_EQ(IPtResEnv_GetAllPortalResCount(), 0);
  for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(IPtResEnv_GetGroupCount(t), 0);
}

}  // namespace
