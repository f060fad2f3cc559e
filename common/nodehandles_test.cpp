#include "common/nodehandles.h"

#include <gtest/gtest.h>

#include "common/sharemsg.h"

namespace {

TEST(NodeHandles, AHandleNamesItsNodeUntilTheNodeGoes) {
  auto* listed = new TZvShareMsgNode();
  uint32_t h = zv::ShareMsgNodeHandle(listed);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(zv::ShareMsgNodeHandle(listed), h);
  EXPECT_EQ(zv::FindShareMsgNode(h), listed);
  EXPECT_EQ(zv::AdoptShareMsgNode(listed), 0u);  // already handed out
  EXPECT_FALSE(zv::DestroyCallerShareMsgNode(h));  // the list's, not the caller's

  // A copy is a node of its own: destroying it leaves the handle alone.
  { TZvShareMsgNode copy = *listed; }
  EXPECT_EQ(zv::FindShareMsgNode(h), listed);
  delete listed;
  EXPECT_EQ(zv::FindShareMsgNode(h), nullptr);

  uint32_t mine = zv::AdoptShareMsgNode(new TZvShareMsgNode());
  ASSERT_NE(mine, 0u);
  EXPECT_NE(mine, h);  // ids are not reused
  EXPECT_TRUE(zv::DestroyCallerShareMsgNode(mine));
  EXPECT_FALSE(zv::DestroyCallerShareMsgNode(mine));
  EXPECT_EQ(zv::FindShareMsgNode(mine), nullptr);
  EXPECT_EQ(zv::FindShareMsgNode(0), nullptr);
}

}  // namespace
