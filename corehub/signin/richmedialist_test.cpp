// The rich-media list: list order through moves and deletes, and the first
// match by file name.
#include "corehub/signin/richmedialist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint8_t kKey[16] = {};

// The list owns what AddObject is given, so no test here deletes a node itself.
TZvRichMediaResNode* Node(const std::string& name) { return new TZvRichMediaResNode(0, name, 1, kKey, kKey); }

// Each entry reads as key:name, so one comparison shows both the order and that a moved node kept
// its key.
std::vector<std::string> Order(TZvRichMediaResList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i) + ":" + l.Objects(i)->strFileName);
  return out;
}

TEST(RichMediaResList, MovesDeletesAndTheFirstMatchByName) {
  TZvRichMediaResList l;
  // The key is the count before the add, which gives 0:a, 1:b, 2:a, 3:c, with "a" standing twice.
  for (const char* n : {"a", "b", "a", "c"}) l.AddObject(std::to_string(l.Count()), Node(n));
  TZvRichMediaResNode* firstA = l.Objects(0);
  EXPECT_EQ(l.FindByFileName("a"), firstA);
  EXPECT_EQ(l.FindByFileName("A"), nullptr);

  l.MoveToEnd(firstA);
  EXPECT_EQ(l.FindByFileName("a"), l.Objects(1)) << "the other one now stands first";
  EXPECT_EQ(Order(l), (std::vector<std::string>{"1:b", "2:a", "3:c", "0:a"}));

  TZvRichMediaResNode* c = l.FindByFileName("c");
  // The name changes outside the list, so Renamed needs the old one to find the stale index entry.
  c->strFileName = "d";
  l.Renamed(c, "c");
  EXPECT_EQ(l.FindByFileName("c"), nullptr);
  EXPECT_EQ(l.FindByFileName("d"), c);

  // Many moves leave holes that never outgrow the list.
  for (int i = 0; i < 1000; ++i) l.MoveToEnd(l.FindByFileName(i % 2 ? "b" : "d"));
  EXPECT_EQ(l.Count(), 4);
  // The last two moves were "d" and then "b", so the order is 2:a, 0:a, 3:d, 1:b and index 1 is
  // 0:a.
  EXPECT_TRUE(l.Delete(1));
  EXPECT_FALSE(l.Delete(3));
  EXPECT_EQ(Order(l), (std::vector<std::string>{"2:a", "3:d", "1:b"}));
  EXPECT_EQ(l.FindByFileName("a"), l.Objects(0));
  EXPECT_EQ(l.Objects(3), nullptr);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.FindByFileName("b"), nullptr);
}

}  // namespace
