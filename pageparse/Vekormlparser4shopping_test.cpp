/*
 * Checks the goods entries, mostly through the public calls by key and in places by running a site
 * entry directly. The parsers share one array of nodes that outlives a call, so what an entry
 * clears, fills or leaves alone matters as much as what it reads. The tests therefore poison the
 * array or fill it with another page's goods beforehand, then look at what is left. Entries that
 * read nothing from the page are covered too.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(Meilishuo, GoodsNodesWithTheNextSharer) {
  HeapPage p(Utf8Page(MeilishuoList()));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("meilishuo.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(a.DocKind, 3);
  EXPECT_EQ(Field(a.Provider), "meilishuo.list");
  EXPECT_EQ(Field(a.Name), "好看0");
  EXPECT_EQ(Field(a.Url), "http://www.meilishuo.com/share/0");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.meilishuo.net/0.jpg");
  EXPECT_EQ(Field(a.Description), "评0");
  // Seeks run on past the item: the first takes the second's sharer, and
  // the second is still read in full.
  EXPECT_EQ(Field(a.Body.Goods.szShareUserName), "用户1");
  EXPECT_EQ(Field(a.Body.Goods.szShareUserUrl), "/u/1");
  EXPECT_EQ(Field(Node(1).Body.Goods.szShareUserName), "用户1");
  EXPECT_EQ(Field(Node(1).Description), "评1");
  for (int i = 0; i < 2; ++i) {
    // The combined value is zero only if all five figures are zero, so one check covers them.
    const auto& g = Node(i).Body.Goods;
    EXPECT_EQ(g.anValue[0] | g.anValue[1] | g.anValue[2] | g.anValue[3] | g.nLikeCount, 0);
  }
}

TEST(Meilishuo, AbsoluteAddressKeepsItsOwnHost) {
  std::string page = MeilishuoList(1);
  // The 8 is the length of "/share/0". The capital letter in the new address shows that the scheme
  // is recognised in any case and that no host is put in front.
  page.replace(page.find("/share/0"), 8, "Https://m.meilishuo.com/s/0");
  Parse(SiteEntry::Meilishuo_ExtractShortcutList, Utf8Page(page));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Url), "Https://m.meilishuo.com/s/0");
}

TEST(Meilishuo, TwentyGoodsAndNoneWithoutTheBlock) {
  Parse(SiteEntry::Meilishuo_ExtractShortcutList, Utf8Page(MeilishuoList(25)));
  EXPECT_EQ(Count(), 20);
  // Poisoning between the two runs makes sure that the zero count is written by the second run.
  PoisonAll();
  Parse(SiteEntry::Meilishuo_ExtractShortcutList, "<div class=\"content\"><a href=\"/s\"></a></div>");
  EXPECT_EQ(Count(), 0);
}

TEST(Meilishuo, SearchRestampsFiftyNodes) {
  PoisonAll();
  HeapPage p(Utf8Page(MeilishuoList(7)));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("meilishuo.search", p.data(), p.size()));
  EXPECT_EQ(Count(), 7);
  // The search entry stamps its provider on nodes 0 to 49, although the page filled just seven of
  // them.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Field(Node(i).Provider), "meilishuo.search") << i;
  EXPECT_EQ(Field(Node(7).Name), "");  // cleared, not an earlier page's
  // Node 40 keeps its poisoned address: clearing a node does not wipe the whole record, so an
  // unused node's address must not be relied on. Node 50 lies past the stamped range and must stay
  // untouched.
  EXPECT_TRUE(AllBytes(Node(40).Url, sizeof Node(40).Url, kPoison));
  EXPECT_TRUE(AllBytes(&Node(50), sizeof(ShortcutDocRecord), kPoison));
}

// An empty page and a page full of goods must give the same 18 nodes, which shows that the content
// has no influence. Since the array was poisoned, the empty address and name were written by this
// call.
TEST(Huaban, ListIsEighteenEmptyGoodsNodesForAnyPage) {
  for (std::string page : {std::string(), Utf8Page(MeilishuoList(3))}) {
    PoisonAll();
    HeapPage p(page);
    ASSERT_TRUE(IMLParser_ExtractShortcutList("huaban.list", p.data(), p.size()));
    ASSERT_EQ(Count(), 18);
    for (int i = 0; i < 18; ++i) {
      EXPECT_EQ(Node(i).DocKind, 3);
      EXPECT_EQ(Field(Node(i).Provider), "huaban.list");
      EXPECT_EQ(Field(Node(i).Url), "");
      EXPECT_EQ(Field(Node(i).Name), "");
    }
  }
}

// The entries that read nothing still clear: an earlier page's goods never
// stand for this page's.
TEST(EmptyListEntries, ClearAndPageCountsAreOne) {
  const char* lists[] = {"mogujie.list", "taobao.wow.list", "sohu.list"};
  const char* searches[] = {"mogujie.search", "taobao.wow.search", "huaban.search"};
  HeapPage meilishuo(Utf8Page(MeilishuoList(3)));
  for (const char* key : lists) {
    // The goods are put back before each key. Otherwise the clearing done for the previous key
    // would let an entry pass that clears nothing itself. The same page goes to the entry under
    // test, so any reading of it would show up as nodes.
    IMLParser_ExtractShortcutList("meilishuo.list", meilishuo.data(), meilishuo.size());
    IMLParser_ExtractShortcutList(key, meilishuo.data(), meilishuo.size());
    EXPECT_EQ(Count(), 0) << key;
    EXPECT_EQ(Field(Node(0).Name), "") << key;
  }
  for (const char* key : searches) {
    IMLParser_ExtractShortcutList("meilishuo.list", meilishuo.data(), meilishuo.size());
    IMLParser_ExtractSearchResultShortcut(key, meilishuo.data(), meilishuo.size());
    EXPECT_EQ(Count(), 0) << key;
  }
  // Keys whose lists do produce goods are included, so one page is the answer for them as well.
  for (const char* key : {"meilishuo.list", "meilishuo.search", "mogujie.list", "mogujie.search", "taobao.wow.list",
                          "taobao.wow.search", "huaban.list", "huaban.search", "sohu.list"})
    EXPECT_EQ(IMLParser_GetShortcutListPageNo(key, meilishuo.data(), meilishuo.size()), 1) << key;
}

}  // namespace
