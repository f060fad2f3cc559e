#include "common/nodehandles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Handles are read without the table's lock while other nodes come and go
// and the table is rebuilt: a reader finds a live node's handle every time
// and a removed one's never.
TEST(NodeHandles, ReadersFindLiveNodesWhileOthersComeAndGo) {
  std::vector<TZvShareMsgNode*> kept(64);
  std::vector<uint32_t> handles;
  for (auto*& n : kept) {
    n = new TZvShareMsgNode();
    handles.push_back(zv::ShareMsgNodeHandle(n));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop.load())
        for (size_t i = 0; i < kept.size(); ++i)
          if (zv::FindShareMsgNode(handles[i]) != kept[i]) ++wrong;
    });
  std::vector<uint32_t> gone;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint32_t> made;
    for (int i = 0; i < 100; ++i) made.push_back(zv::AdoptShareMsgNode(new TZvShareMsgNode()));
    for (uint32_t h : made) ASSERT_TRUE(zv::DestroyCallerShareMsgNode(h));
    gone.push_back(made.back());
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (uint32_t h : gone) EXPECT_EQ(zv::FindShareMsgNode(h), nullptr);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(zv::FindShareMsgNode(handles[i]), kept[i]);
    delete kept[i];
    EXPECT_EQ(zv::FindShareMsgNode(handles[i]), nullptr);
  }
}

// Reader threads that start and end while the table is rebuilt: each
// leaves its mark behind with it, and a rebuild neither waits on a thread
// that is gone nor frees a table a live one is in.
TEST(NodeHandles, ReadersOnThreadsThatComeAndGo) {
  auto* kept = new TZvShareMsgNode();
  const uint32_t handle = zv::ShareMsgNodeHandle(kept);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread starter([&] {
    while (!stop.load()) {
      std::thread reader([&] {
        for (int i = 0; i < 50; ++i)
          if (zv::FindShareMsgNode(handle) != kept) ++wrong;
      });
      reader.join();
    }
  });
  for (int round = 0; round < 100; ++round) {
    std::vector<uint32_t> made;
    for (int i = 0; i < 100; ++i) made.push_back(zv::AdoptShareMsgNode(new TZvShareMsgNode()));
    for (uint32_t h : made) ASSERT_TRUE(zv::DestroyCallerShareMsgNode(h));
  }
  stop = true;
  starter.join();
  EXPECT_EQ(wrong.load(), 0);
  delete kept;
  EXPECT_EQ(zv::FindShareMsgNode(handle), nullptr);
}

}  // namespace
