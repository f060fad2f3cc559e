// A writer handed the memory of an earlier block writes the same bytes as a
// fresh one.
#include <gtest/gtest.h>

#include <string>

#include "common/tablebufferwriter.h"

namespace {

std::string Write(CTableBufferWriter& w) {
  w.AddColumn("Id");
  w.AddColumn("Name");
  for (int i = 0; i < 3; ++i) {
    w.BeginRow();
    w.AddInt64(i);
    w.AddText("row " + std::to_string(i));
  }
  return w.Finish();
}

TEST(TableBufferWriterStorage, ReusedMemoryWritesTheSameBlock) {
  CTableBufferWriter fresh;
  const std::string want = Write(fresh);
  for (std::string storage : {std::string(), std::string(100000, 'x'), want}) {
    CTableBufferWriter w(std::move(storage));
    EXPECT_EQ(Write(w), want);
    EXPECT_EQ(Write(w), want);  // and after its own Finish
  }
}

}  // namespace
