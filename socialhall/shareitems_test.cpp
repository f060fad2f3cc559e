// What a share-message item shows, from its flat record: the text of each
// kind, the picture column and name, the tables and the face file names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "common/sharemsg.h"
#include "platform/gbk.h"
#include "socialhall/halltools.h"
#include "socialhall/shareitems.h"
#include "socialhall/sharelist.h"

namespace hall {
namespace {

using List = TFrameSimpleMsgList;

// A zero record of a kind with the node's defaults of the head.
std::unique_ptr<ShareMsgRecord> Record(int32_t kind) {
  // Zeroing the whole record, padding included, leaves all texts empty and all numbers 0, so a
  // case fills only the fields it is about.
  auto r = std::make_unique<ShareMsgRecord>();
  std::memset(r.get(), 0, sizeof *r);
  r->nBodyKind = kind;
  // 27 is a list kind that adds no extra lines to a text item; cases that need another one
  // overwrite it.
  r->nListKind = 27;
  // The portal and shortcut texts print this provider, which is where "[unknown]" in their
  // expected strings comes from.
  zv::PutText(r->szProvider, "unknown");
  return r;
}

// 2010-06-15 in seconds.
constexpr int32_t kMid2010 = 1276560000;

// Exactly 32 digits, with letters in both cases, so it passes the picture name rule and shows that
// upper case is accepted too.
const char kHex[] = "0123456789abcdef0123456789ABCDEF";

// Each case starts from a fresh record, lets its fill function write the fields, and compares the
// result of BuildItemText with a literal. The body kind is not in the case itself but in the
// parallel array kinds further down.
TEST(ShareItemText, EachKindBuildsItsText) {
  struct Case {
    const char* what;
    std::function<void(ShareMsgRecord&)> fill;
    const char* text;
  } cases[] = {
      {"text", [](ShareMsgRecord& r) { zv::PutText(r.Body.Text.szTitle, "  hello  "); }, "hello"},
      {"text of a mini page with its two lines",
       [](ShareMsgRecord& r) {
         // List kind 2 is what makes a text item take in its second and third title.
         r.nListKind = 2;
         zv::PutText(r.Body.Text.szTitle, " a ");
         zv::PutText(r.Body.Text.szTitle2, " b ");
         // Pieces are trimmed and joined by " || ". The third is empty, yet its separator stays
         // once the second has text: " a ", " b ", "" gives "a || b ||", with no blank left at the
         // end.
         zv::PutText(r.Body.Text.szTitle3, "");
       },
       "a || b ||"},
      {"text of a mini page without them",
       [](ShareMsgRecord& r) {
         r.nListKind = 2;
         zv::PutText(r.Body.Text.szTitle, "a ");
         // Blanks alone count as empty, so with the third title also empty no separator is added
         // and only "a" remains.
         zv::PutText(r.Body.Text.szTitle2, "   ");
       },
       "a"},
      {"other lists ignore the two lines",
       [](ShareMsgRecord& r) {
         zv::PutText(r.Body.Text.szTitle, "a");
         zv::PutText(r.Body.Text.szTitle2, "b");
       },
       "a"},
      {"rank list of three, the fifth after a gap left out",
       [](ShareMsgRecord& r) {
         // The fourth entry has no name but still gets a remark and a score below. The expected
         // text ends after the third entry, so the named fifth must not appear either.
         const char* names[] = {"甲", " 乙 ", "丙", "", "戊"};
         for (int i = 0; i < 5; ++i) {
           zv::PutText(r.Body.RankList.aEntries[i].szTitle, names[i]);
           zv::PutText(r.Body.RankList.aEntries[i].szRemark, " r" + std::to_string(i) + " ");
           // Ranks count from 1 while the index counts from 0: entry 1 has remark " r1 " and score
           // 5 + 1, and reads "[2]乙 (r1) 评价6".
           r.Body.RankList.aEntries[i].nScore = 5 + i;
         }
       },
       "[1]甲 (r0) 评价5 || [2]乙 (r1) 评价6 || [3]丙 (r2) 评价7"},
      {"microblog", [](ShareMsgRecord& r) { zv::PutText(r.Body.MicroBlog.szContent, "微博内容"); }, "微博内容"},
      {"film with the year of its release",
       [](ShareMsgRecord& r) {
         ShareMsgBodyFilm& f = r.Body.Film;
         zv::PutText(f.szName, "电影");
         zv::PutText(f.szType, "剧情");
         zv::PutText(f.szShortComment, "好看");
         zv::PutText(f.szCastOfChar, "某人");
         zv::PutText(f.szRegion, "中国");
         // Only the year is printed. A date in the middle of the year gives 2010 in any time zone.
         f.tmReleased = kMid2010;
         f.nScore = 85;
         zv::PutText(f.szSummary, "简介");
       },
       "电影 [剧情][好看][某人 主演][中国][2010年][评价 85] 简介：简介"},
      {"portal of an unknown type",
       [](ShareMsgRecord& r) {
         // This comment belongs to the record's head, not the portal body, and is put directly
         // before the name without a separator: "看看" and "门户" give "看看门户".
         zv::PutText(r.szRecastComment, "看看");
         zv::PutText(r.Body.PortalDoc.szName, "门户");
         // Type 9 has no name and falls back to "未知"; the next case leaves the type at 0, which
         // reads "微博".
         r.Body.PortalDoc.nPortalType = 9;
         r.Body.PortalDoc.nInterval = 30;
       },
       "看看门户 [未知][unknown][访问周期30分钟]"},
      {"portal of microblogs",
       [](ShareMsgRecord& r) {
         zv::PutText(r.Body.PortalDoc.szName, "门户");
         r.Body.PortalDoc.nInterval = 5;
       },
       "门户 [微博][unknown][访问周期5分钟]"},
      {"online video shortcut with its film parts",
       [](ShareMsgRecord& r) {
         ShareMsgBodyShortcutDoc& s = r.Body.ShortcutDoc;
         zv::PutText(s.szTitle, "视频");
         // Shortcut kind 1 is the online video, whose comment, cast, region and year are added
         // after the type.
         s.nScKind = 1;
         zv::PutText(s.szType, "标签");
         zv::PutText(s.Kind.Video.szComment, "短评");
         zv::PutText(s.Kind.Video.szCastOfChar, "演员");
         zv::PutText(s.Kind.Video.szRegion, "香港");
         s.Kind.Video.tmReleased = kMid2010;
         zv::PutText(s.szIntro, "介绍");
       },
       "视频 [在线视频][unknown][标签][短评][演员 主演][香港][2010年] 简介：介绍"},
      {"novel shortcut",
       [](ShareMsgRecord& r) {
         zv::PutText(r.Body.ShortcutDoc.szTitle, "书");
         r.Body.ShortcutDoc.nScKind = 7;
         // Filled on purpose: a novel must ignore the video parts. Its empty type and intro still
         // leave "[]" and "简介：" in the text.
         zv::PutText(r.Body.ShortcutDoc.Kind.Video.szComment, "not shown");
       },
       "书 [小说][unknown][] 简介："},
      {"group buy",
       [](ShareMsgRecord& r) {
         zv::PutText(r.Body.GroupBuy.szCity, "北京");
         zv::PutText(r.Body.GroupBuy.szTitle, "烤鸭");
       },
       "[北京] 烤鸭"},
      {"rss item",
       [](ShareMsgRecord& r) {
         zv::PutText(r.Body.Rss.szTitle, "频道");
         zv::PutText(r.Body.Rss.szDescription, "条目");
       },
       "《频道》条目"},
  };
  // Entry i is the body kind of cases[i]. The assertion below checks only that the lengths match,
  // so a case inserted in the middle needs its kind at the same position here.
  const int32_t kinds[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 5, 5, 6, 7};
  static_assert(std::size(kinds) == std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto r = Record(kinds[i]);
    r->nListKind = 27;
    // Runs after the defaults are set, so a case can replace the list kind.
    cases[i].fill(*r);
    // Both sides are GBK; converting them to UTF-8 makes a failure message readable.
    EXPECT_EQ(plat::GbkToUtf8(List::BuildItemText(*r)), plat::GbkToUtf8(cases[i].text)) << cases[i].what;
  }
  // Values just outside 0-7 and one far off give an empty text even though a title is present.
  for (int32_t other : {-1, 8, 100}) {
    auto r = Record(other);
    zv::PutText(r->Body.Text.szTitle, "x");
    EXPECT_EQ(List::BuildItemText(*r), "") << other;
  }
}

// Fills the text arrays with 'A' and no terminator, so a read that ran past one array would go on
// into the next and show up as a longer text.
TEST(ShareItemText, TextsWithoutTerminatorStopAtTheirArrays) {
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7}) {
    auto r = Record(kind);
    char* raw = reinterpret_cast<char*>(r.get());
    // These offsets are written out by hand and must follow any change to the layout of the
    // record's head. Bytes 1178 to 1199 are skipped and stay as they were.
    std::memset(raw + 208, 'A', 1178 - 208);   // the head's texts
    std::memset(raw + 1200, 'A', 1282 - 1200);
    std::memset(&r->Body, 'A', sizeof r->Body);
    // Set again after the fills so that the kind under test still picks the branch.
    r->nBodyKind = kind;
    const std::string t = List::BuildItemText(*r);
    EXPECT_FALSE(t.empty()) << kind;
    EXPECT_LT(t.size(), sizeof *r) << kind;
    if (kind == 2) {
      // A microblog shows its content alone, so the length is exactly that of the one array.
      EXPECT_EQ(t.size(), 512u);
    }
    if (kind == 7) {
      EXPECT_EQ(t, "《" + std::string(256, 'A') + "》" + std::string(256, 'A'));
    }
  }
}

// GetItemPicture answers in three ways: it returns the column width, writes the layout into
// nReserved and puts the file name into its last argument. All three are checked for the small and
// the large size; in each row with a column, large is 6 wider than small.
TEST(ShareItemPicture, EachKindHasItsColumnLayoutAndName) {
  struct Case {
    int32_t kind;
    // Used for body kind 5 only, where it selects the layout: 1 gives layout 3, 2 gives 4 and 7
    // gives 1.
    int32_t scKind;
    const char* field;
    int32_t layout, small, large;
    // False where no file name may come out, even if the column itself stays.
    bool named;
  } cases[] = {
      {1, 0, kHex, 3, 54, 60, true},
      {1, 0, "", 0, 0, 0, false},
      {2, 0, kHex, 2, 70, 76, true},
      {3, 0, kHex, 3, 54, 60, true},
      {3, 0, "00000000000000000000000000000000", 0, 0, 0, false},
      {4, 0, kHex, 1, 46, 52, true},
      {4, 0, "", 1, 46, 52, false},
      {5, 1, kHex, 3, 54, 60, true},
      {5, 2, kHex, 4, 89, 95, true},
      {5, 7, kHex, 1, 46, 52, true},
      {5, 2, "0000000000000000000000000000000000", 1, 46, 52, false},
      {6, 0, kHex, 4, 89, 95, true},
      {6, 0, "00000000000000000000000000000000", 0, 0, 0, false},
      {0, 0, kHex, 0, 0, 0, false},
      {7, 0, kHex, 0, 0, 0, false},
      // A name of any other shape keeps the column but reaches no path.
      {2, 0, "..\\..\\..\\etc\\passwd0000000000000", 2, 70, 76, false},
      {6, 0, "0123456789abcdef0123456789abcde/", 4, 89, 95, false},
      {4, 0, "12ab", 1, 46, 52, false},
  };
  for (const Case& c : cases) {
    auto r = Record(c.kind);
    ShareMsgBody& b = r->Body;
    // Indexed by body kind. Kinds 0 and 7 have no picture field; for them the digits go into the
    // text title, which must not be taken for a picture.
    char* fields[] = {nullptr,
                      b.RankList.szPictUrlMD5,
                      b.MicroBlog.szPictUrlMD5,
                      b.Film.szCoverUrlMD5,
                      b.PortalDoc.szPhotoUrlMD5,
                      b.ShortcutDoc.szPhotoUrlMD5,
                      b.GroupBuy.szPictUrlMD5,
                      nullptr};
    if (c.kind == 5) b.ShortcutDoc.nScKind = c.scKind;
    char* field = fields[c.kind] ? fields[c.kind] : b.Text.szTitle;
    // Copies at most 32 characters and adds no terminator after a full 32, which is the width the
    // name rule checks. One row is wrong only in its last character, so a check that stopped early
    // would fail.
    std::strncpy(field, c.field, 32);
    for (bool large : {false, true}) {
      // Old values are planted in the name and in nReserved, so a call that finds no picture must
      // clear both rather than leave them.
      std::string name = "stale";
      r->nReserved = -7;
      const int32_t w = List::GetItemPicture(*r, large, name);
      const std::string what = std::to_string(c.kind) + "/" + c.field + (large ? " large" : " small");
      EXPECT_EQ(w, large ? c.large : c.small) << what;
      EXPECT_EQ(r->nReserved, c.layout) << what;
      EXPECT_EQ(name, c.named ? std::string(c.field) + ".jpg" : "") << what;
    }
  }
}

// Pairs at the edges of the tables: sub index 9 is the last of category 0 and 10 is past its end,
// -3 counts as 0, and categories -1 and 54 lie just outside the range.
TEST(ShareItemTables, CategoryLabelsAndNames) {
  struct Case {
    int32_t category, sub;
    const char* label;
  } cases[] = {{0, 0, "手机"},  {0, -3, "手机"}, {0, 9, "上网本"},   {0, 10, ""},       {3, 16, "其他"},
               {3, 17, ""},      {8, 16, "烟具"}, {27, 0, "i 贴吧"},  {30, 0, "微博"},   {31, 1, ""},
               {32, 2, "热播榜"}, {39, 0, "团购"}, {52, 0, "RSS订阅"}, {53, 0, "电子商务"}, {54, 0, ""},
               {-1, 0, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(plat::GbkToUtf8(List::GetCategoryLabel(c.category, c.sub)), plat::GbkToUtf8(c.label))
        << c.category << "/" << c.sub;
  EXPECT_STREQ(kShareCategoryName[0], "数码产品");
  // In GBK this name takes 6 x 2 + 2 = 14 bytes and fits its 16-byte entry with the terminator; in
  // UTF-8 it would need 20.
  EXPECT_STREQ(kShareCategoryName[4], "机票/酒店/旅游");
  EXPECT_STREQ(kShareCategoryName[29], "凤凰网");
}

// The forwarded value is looked at before the list kind: 2 with list kind 28 gives "转晒", not "发送".
// Values other than 1 and 2, such as 3, fall through to the list kind.
TEST(ShareItemTables, StateByForwardedAndListKind) {
  struct Case {
    int32_t forwarded, listKind;
    const char* label;
    int32_t icon;
  } cases[] = {{1, 9, "转发", 3}, {2, 28, "转晒", 1}, {0, 9, "晒晒", 1}, {0, 27, "收到", 3},
               {0, 28, "发送", 4}, {3, 28, "发送", 4}, {0, 2, "", -1}};
  for (const Case& c : cases) {
    auto r = Record(0);
    r->nRecastType = c.forwarded;
    r->nListKind = c.listKind;
    ShareItemState s = ShareItemStateOf(*r);
    EXPECT_STREQ(s.label, c.label) << c.forwarded << "/" << c.listKind;
    EXPECT_EQ(s.icon, c.icon) << c.forwarded << "/" << c.listKind;
  }
}

// From 10000 on the level is split by 100: 12345 gives 123 and 45. The remainder is not padded, so
// 10000 gives "100-0".
TEST(ShareItemTables, FaceFileOfALevel) {
  EXPECT_EQ(ShareFaceFileName(12), "L12-C.bmp");
  EXPECT_EQ(ShareFaceFileName(9999), "L9999-C.bmp");
  EXPECT_EQ(ShareFaceFileName(10000), "L100-0-C.bmp");
  EXPECT_EQ(ShareFaceFileName(12345), "L123-45-C.bmp");
}

// Having a link text does not mean that its button is drawn: portals and shortcuts of kind 7
// return a link but hide the button. The film is the one kind here whose link and add texts
// differ.
TEST(ShareItemTables, LinkTextsByKindAndWhenTheirButtonShows) {
  struct Case {
    int32_t kind, scKind;
    const char* link;
    bool shown;
    const char* add;
  } cases[] = {{0, 0, "http://t/0", true, ""},  {1, 0, "", false, ""},
               {2, 0, "http://t/2", true, ""},  {3, 0, "http://t/3", true, "http://v/3"},
               {4, 0, "http://p/4", false, "http://p/4"}, {5, 1, "http://s/5", true, "http://s/5"},
               {5, 7, "http://s/5", false, "http://s/5"}, {6, 0, "http://t/6", true, ""},
               {7, 0, "http://t/7", true, ""}};
  for (const Case& c : cases) {
    auto r = Record(c.kind);
    ShareMsgBody& b = r->Body;
    switch (c.kind) {
      // The blanks around some of the addresses check that the returned texts are trimmed.
      case 0: zv::PutText(b.Text.szUrl, "  http://t/0 "); break;
      case 2: zv::PutText(b.MicroBlog.szUrl0, " http://t/2"); break;
      case 3:
        zv::PutText(b.Film.szDetailUrl, "http://t/3 ");
        zv::PutText(b.Film.szVideoUrl, "http://v/3");
        break;
      case 4: zv::PutText(b.PortalDoc.szUrl, " http://p/4 "); break;
      case 5:
        b.ShortcutDoc.nScKind = c.scKind;
        zv::PutText(b.ShortcutDoc.szUrl, "http://s/5");
        break;
      case 6: zv::PutText(b.GroupBuy.szLink, "http://t/6"); break;
      case 7: zv::PutText(b.Rss.szLink, "http://t/7"); break;
      // Reached by kind 1 only, which has no link: an address written through the text body must
      // not turn up as one.
      default: zv::PutText(b.Text.szUrl, "http://x"); break;
    }
    EXPECT_EQ(ShareLinkText(*r), c.link) << c.kind;
    EXPECT_EQ(ShareLinkShown(*r), c.shown) << c.kind;
    EXPECT_EQ(ShareAddText(*r), c.add) << c.kind;
  }
}

}  // namespace
}  // namespace hall
