#include "platform/stringlist.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct Counted : plat::TObject {
  explicit Counted(int* deaths) : m_deaths(deaths) {}
  ~Counted() override { ++*m_deaths; }
  int* m_deaths;
};

// The same behaviour with and without the side index.
class StringListModes : public ::testing::TestWithParam<bool> {};

TEST_P(StringListModes, IndexOfIsTheFirstMatchWithoutRegardToAsciiCase) {
  plat::TextList list;
  list.SetIndexed(GetParam());
  list.Add("alpha");
  list.Add("Beta");
  list.Add("BETA");
  list.Add("\x81\x41");  // a GBK character whose trail byte is 'A'
  EXPECT_EQ(list.IndexOf("beta"), 1);
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_EQ(list.IndexOf("\x81\x41"), 3);
  EXPECT_EQ(list.IndexOf("\x81\x61"), -1);  // the trail byte is not folded
  EXPECT_EQ(list.IndexOf("gamma"), -1);

  ASSERT_TRUE(list.Insert(0, "beta"));
  EXPECT_EQ(list.IndexOf("Beta"), 0);
  ASSERT_TRUE(list.Delete(0));
  ASSERT_TRUE(list.Delete(1));  // the first "Beta"
  EXPECT_EQ(list.IndexOf("beta"), 1);
  EXPECT_EQ(list.Strings(1), "BETA");

  list.SetString(1, "delta");
  EXPECT_EQ(list.IndexOf("beta"), -1);
  EXPECT_EQ(list.IndexOf("DELTA"), 1);

  ASSERT_TRUE(list.Move(0, 2));  // alpha to the end
  EXPECT_EQ(list.Strings(0), "delta");
  EXPECT_EQ(list.IndexOf("alpha"), 2);
  EXPECT_EQ(list.Count(), 3);
}

TEST_P(StringListModes, CaseSensitiveListTellsCasesApart) {
  plat::TextList list(plat::ListOwnership::Borrows, true);
  list.SetIndexed(GetParam());
  list.Add("Key");
  list.Add("key");
  EXPECT_EQ(list.IndexOf("key"), 1);
  EXPECT_EQ(list.IndexOf("KEY"), -1);
}

// A list cleared keeping its storage fills again as a new one: the objects
// die at the clear, and more items than were kept, an equal key among them,
// index and leave as before.
TEST_P(StringListModes, RefilledAfterClearKeepingAsNew) {
  int deaths = 0;
  plat::StringList<Counted> list;
  list.SetIndexed(GetParam());
  for (const char* k : {"a", "B", "b", "c"}) list.AddObject(k, new Counted(&deaths));
  list.ClearKeeping();
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf("b"), -1);

  for (const char* k : {"c", "b", "A", "B", "d", "a"}) list.AddObject(k, new Counted(&deaths));
  ASSERT_TRUE(list.Insert(0, "e"));
  const std::pair<const char*, int> found[] = {{"E", 0}, {"c", 1}, {"B", 2}, {"a", 3}, {"d", 5}, {"x", -1}};
  for (auto [key, index] : found) EXPECT_EQ(list.IndexOf(key), index) << key;
  ASSERT_TRUE(list.Delete(2));  // the first "b"
  EXPECT_EQ(list.IndexOf("b"), 3);
  EXPECT_EQ(deaths, 5);

  list.ClearKeeping();
  list.DropKept();
  EXPECT_EQ(deaths, 10);
  list.Add("f");
  EXPECT_EQ(list.IndexOf("F"), 0);
}

INSTANTIATE_TEST_SUITE_P(Index, StringListModes, ::testing::Bool());

// The index compares and hashes keys folded on the fly: it must agree with
// FoldKey on every pair, double-byte characters and a lone last lead byte
// among them.
TEST(StringList, FoldedComparisonAgreesWithFoldKey) {
  const struct {
    const char* a;
    const char* b;
  } pairs[] = {
      {"Alpha", "aLPHA"},        {"alpha", "alphb"},        {"abc", "abcd"},
      {"\x81\x41", "\x81\x61"},  // a trail byte is never folded
      {"\x81\x41" "B", "\x81\x41" "b"},
      {"A\x81\x42", "a\x81\x42"}, {"\x81\x81" "A", "\x81\x81" "a"},
      {"x\x81", "X\x81"},       // a lead byte with nothing after it
      {"", ""},
  };
  for (const auto& p : pairs) {
    const bool same = plat::FoldKey(p.a) == plat::FoldKey(p.b);
    EXPECT_EQ(plat::FoldEquals(p.a, p.b), same) << p.a << " / " << p.b;
    EXPECT_EQ(plat::FoldEquals(p.b, p.a), same) << p.b << " / " << p.a;
    EXPECT_EQ(plat::FoldHash(p.a), plat::FoldHash(plat::FoldKey(p.a))) << p.a;
    if (same) { EXPECT_EQ(plat::FoldHash(p.a), plat::FoldHash(p.b)) << p.a << " / " << p.b; }
  }
}

TEST(StringList, BadIndexesChangeNothing) {
  plat::TextList list;
  list.Add("a");
  EXPECT_FALSE(list.Insert(2, "b"));
  EXPECT_FALSE(list.Insert(-1, "b"));
  EXPECT_FALSE(list.Delete(1));
  EXPECT_FALSE(list.Delete(-1));
  EXPECT_FALSE(list.Move(0, 1));
  EXPECT_EQ(list.Strings(5), "");
  EXPECT_EQ(list.Objects(5), nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Insert(1, "b"));  // Count itself is a valid place
  EXPECT_EQ(list.Strings(1), "b");
}

TEST(StringList, OwningListDeletesEachObjectOnceBorrowingListNever) {
  int deaths = 0;
  {
    plat::StringList<Counted> owner;
    plat::StringList<Counted> view(plat::ListOwnership::Borrows);
    for (int i = 0; i < 4; ++i) {
      auto* c = new Counted(&deaths);
      owner.AddObject(std::to_string(i), c);
      view.AddObject(std::to_string(i), c);
    }
    view.Clear();
    EXPECT_EQ(deaths, 0);
    owner.Delete(0);
    EXPECT_EQ(deaths, 1);
    Counted* kept = owner.Extract(0);
    EXPECT_EQ(deaths, 1);
    delete kept;
    EXPECT_EQ(deaths, 2);
  }
  EXPECT_EQ(deaths, 4);  // the two left die with the owning list
}

TEST(StringList, TurningTheIndexOnKeepsResults) {
  plat::TextList list;
  for (int i = 0; i < 200; ++i) list.Add("k" + std::to_string(i % 50));
  list.SetIndexed(true);
  EXPECT_EQ(list.IndexOf("K7"), 7);
  list.Delete(7);
  EXPECT_EQ(list.IndexOf("k7"), 56);
  list.SetIndexed(false);
  EXPECT_EQ(list.IndexOf("k7"), 56);
}

}  // namespace
