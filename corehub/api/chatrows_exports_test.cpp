/*
 * Runs the row exports against an open history: adding, looking up, copying out, deleting and
 * clearing, then the cutting of long texts. The steps of the first test build on each other, so
 * its expected indexes depend on the adds and deletes before them. Texts() reads the list back
 * through the exports themselves.
 */
#include "corehub/api/chatrows_exports.h"

#include <string>
#include <vector>

#include "corehub/api/api_fixture.h"

namespace {

class ChatRows : public apitest::ApiTest {
 protected:
  std::vector<std::string> Texts() {
    std::vector<std::string> v;
    TZvChatMsgChunk c;
    for (int i = 0; i < IChatHistory_GetMsgCount(); ++i) {
      EXPECT_TRUE(IChatHistory_GetMsgByIndex(i, &c));
      v.push_back(c.szText);
    }
    return v;
  }
};

TEST_F(ChatRows, RowsAndDateBarsByRowNumber) {
  ASSERT_TRUE(IChatHistory_AddDateBar(-4, "2012-07-01"));
  // The flag goes in as 7 and is expected back as 1, and the two account halves as one 64-bit
  // number.
  ASSERT_TRUE(IChatHistory_AddMsgRow(10, 7, 3, 0x89ABCDEF, 0x01234567, "小明", 1341100000, "你好"));
  // Null name and text are accepted and read back as empty.
  ASSERT_TRUE(IChatHistory_AddMsgRow(2, 0, 1, 5, 0, nullptr, 0, nullptr));
  // A number in use is refused and the first row stays.
  EXPECT_FALSE(IChatHistory_AddMsgRow(10, 0, 1, 1, 0, "other", 0, "other"));
  EXPECT_FALSE(IChatHistory_AddDateBar(-4, "other"));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"2012-07-01", "你好", ""}));

  // Rows keep the order they were added in, here -4, 10, 2, and are not sorted by number.
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(10), 1);
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(-4), 0);
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(3), -1);

  TZvChatMsgChunk c;
  ASSERT_TRUE(IChatHistory_GetMsgByIndex(1, &c));
  EXPECT_EQ(c.ui32RowKind, 0u);
  EXPECT_EQ(c.bMine, 1);
  EXPECT_EQ(c.ui16SrvCls, 3);
  EXPECT_EQ(c.ui64ZVID, 0x0123456789ABCDEFULL);
  EXPECT_STREQ(c.szSenderName, "小明");
  EXPECT_EQ(c.tmSend, 1341100000);
  EXPECT_EQ(c.nFontIndex, 8);
  EXPECT_EQ(c.nFontSize, 9);
  ASSERT_TRUE(IChatHistory_GetMsgByIndex(0, &c));
  EXPECT_EQ(c.ui32RowKind, 1u);
  EXPECT_EQ(c.nFontSize, 8);

  // Indexes outside the list read nothing and delete nothing.
  std::memset(&c, 0x5A, sizeof(c));
  TZvChatMsgChunk untouched = c;
  // With three rows, -1 and 3 are the nearest indexes outside the list.
  for (int32_t bad : {-1, 3}) {
    EXPECT_FALSE(IChatHistory_GetMsgByIndex(bad, &c));
    IChatHistory_DeleteMsg(bad);
  }
  EXPECT_TRUE(apitest::SameBytes(c, untouched));
  EXPECT_FALSE(IChatHistory_GetMsgByIndex(0, nullptr));
  EXPECT_EQ(IChatHistory_GetMsgCount(), 3);

  IChatHistory_DeleteMsg(0);
  // Row 10 moved from index 1 to 0 when the row before it went.
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(10), 0);
  EXPECT_TRUE(IChatHistory_AddDateBar(-4, "again"));  // its number is free again
  IChatHistory_ClearAll();
  EXPECT_EQ(IChatHistory_GetMsgCount(), 0);
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(10), -1);
}

TEST_F(ChatRows, LongTextsAreCutInTheCopy) {
  std::string text(5000, 'x'), name(20, 'n');
  ASSERT_TRUE(IChatHistory_AddMsgRow(1, 1, 1, 1, 0, name.c_str(), 0, text.c_str()));
  TZvChatMsgChunk c;
  // With the fill in place the comparisons hold only if the copy writes its own terminators.
  std::memset(&c, 0x5A, sizeof(c));
  ASSERT_TRUE(IChatHistory_GetMsgByIndex(0, &c));
  // The texts are longer than the chunk's fields: 5000 characters come back as 4096, and the
  // name's 20 as 12.
  EXPECT_EQ(std::string(c.szText), std::string(4096, 'x'));
  EXPECT_EQ(std::string(c.szSenderName), std::string(12, 'n'));
}

}  // namespace
