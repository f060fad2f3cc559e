// The built core's share-view, serial, chat-row and message-node exports,
// found by name as the host finds them, with the record bytes read at the
// offsets of the flat layouts, written down here on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/module.h"
#include "tests/support/builtcore.h"

namespace {

// ShareMsgRecord: 5440 bytes.
constexpr size_t kShareSize = 5440;
// Byte offsets into the flat record, kept apart from the core's own headers so that a shifted
// field there fails here. Widths count the closing zero: a nickname has at most 64 bytes of text
// in its 65.
constexpr size_t kRowTop = 12, kRowHeight = 16, kItemTime = 180, kShareKind = 184, kSenderClass = 196,
                 kSenderZvid = 200, kNickname = 208, kNicknameWidth = 65, kSourceAddress = 632, kRecastType = 1196,
                 kBodyType = 1288, kBody = 1296;
// TZvChatMsgChunk: 4172 bytes.
constexpr size_t kChunkSize = 4172;
// Gaps between the fields are alignment: the text ends at 4 + 4097 = 4101 and the next 32-bit
// field starts at 4104; the name ends at 4120 + 13 = 4133 and the time starts at 4136.
constexpr size_t kRowKind = 0, kChatText = 4, kChatTextWidth = 4097, kMine = 4104, kChatClass = 4108,
                 kChatZvid = 4112, kSenderName = 4120, kSenderNameWidth = 13, kChatTime = 4136;

using zvtest::At;
using zvtest::BuiltCore;
using zvtest::Put;
using zvtest::TextAt;

// Looks up each export by its plain text name, which is all that ties a caller to it: a renamed
// export still builds and is missed only at run time.
TEST_F(BuiltCore, EveryExportIsThereByItsName) {
  const char* names[] = {
      "IActMsgShareView_CreateTab", "IActMsgShareView_DestroyTab", "IActMsgShareView_AddMsgRow2LayerBase",
      "IActMsgShareView_AddMsgRow2LayerResult", "IActMsgShareView_ClearLayerBase", "IActMsgShareView_ClearLayerResult",
      "IActMsgShareView_ClearLayerRepresent", "IActMsgShareView_GetPageCountOfBase",
      "IActMsgShareView_GetPageCountOfResult", "IActMsgShareView_LoadMsgPage2LayerRepresentFromBase",
      "IActMsgShareView_LoadMsgPage2LayerRepresentFromResult",
      "IActISnsView_CreateSerialResult", "IActISnsView_AddSerialResultNode", "IActISnsView_GetSerialResultNodeCount",
      "IActISnsView_GetSerialResultNode", "IActISnsView_DestroySerialResult", "IActISnsView_ClearSerialResult",
      "IActISnsView_ClearAllSerialResult", "IActISnsView_CreateSerialFailure", "IActISnsView_AddSerialFailureNode",
      "IActISnsView_GetSerialFailureNodeCount", "IActISnsView_GetSerialFailureNode",
      "IActISnsView_DestroySerialFailure", "IActISnsView_ClearSerialFailure", "IActISnsView_ClearAllSerialFailure",
      "IActISnsView_DeleteSerialFailureNode_Collection", "IActISnsView_DeleteSerialFailureNode_Album",
      "IActISnsView_SetSerialNodeRequestID", "IActISnsView_GetSerialNodeBaseOnFrameID",
      "IActISnsView_GetSerialNodeRequestID",
      "IChatHistory_ClearAll", "IChatHistory_AddMsgRow", "IChatHistory_AddDateBar", "IChatHistory_GetMsgIndexByRowNo",
      "IChatHistory_GetMsgCount", "IChatHistory_GetMsgByIndex", "IChatHistory_DeleteMsg",
      "IMsgNode_NewShareMsg", "IMsgNode_AssignShareMsg", "IMsgNode_DeleteShareMsg", "IMsgNode_GetShareMsg",
      "IMsgNode_SetShareMsg", "IMsgNode_GetTabMsgCount", "IMsgNode_GetTabMsgNodeByIndex",
      "IMsgNode_SetTabMsgNodeByIndex", "IMsgNode_AddTabMsg", "IMsgNode_DeleteTabMsg", "IMsgNode_ClearTabMsg",
      "IMsgNode_GetMsgCount", "IMsgNode_GetMsgNodeByIndex", "IMsgNode_SetMsgNodeByIndex", "IMsgNode_GetMsgUpdDt",
      "IMsgNode_SetMsgUpdDt", "IMsgNode_AddMsg", "IMsgNode_DeleteMsg", "IMsgNode_ClearMsg"};
  // Share view, serial, chat history and message node exports, 56 in all. A name added to or
  // dropped from the list has to change its group's number too.
  EXPECT_EQ(std::size(names), 11u + 19u + 7u + 19u);
  // EXPECT, not ASSERT, so that one run lists every missing name.
  for (const char* n : names) EXPECT_NE(plat::FindEntry(m_core, n), nullptr) << n;
}

// Sends share rows in through a tab's base layer, loads a page of them and reads them back by
// index, then takes one record through the life of a handle: new, set, get, delete.
TEST_F(BuiltCore, ShareRowsCrossAsTheirBytes) {
  // These signatures are written by hand for entries found by name, so the compiler cannot check
  // them against the core; a change of parameters there must be repeated here.
  auto createTab = Entry<bool (*)(int32_t)>("IActMsgShareView_CreateTab");
  auto addBase = Entry<bool (*)(int32_t, const void*)>("IActMsgShareView_AddMsgRow2LayerBase");
  auto loadPage = Entry<bool (*)(int32_t, int32_t)>("IActMsgShareView_LoadMsgPage2LayerRepresentFromBase");
  auto getRow = Entry<bool (*)(int32_t, int32_t, int32_t, void*)>("IMsgNode_GetTabMsgNodeByIndex");
  auto newNode = Entry<bool (*)(int32_t*, const void*)>("IMsgNode_NewShareMsg");
  auto getNode = Entry<void (*)(int32_t, void*)>("IMsgNode_GetShareMsg");
  auto setNode = Entry<void (*)(const int32_t*, const void*)>("IMsgNode_SetShareMsg");
  auto deleteNode = Entry<void (*)(int32_t)>("IMsgNode_DeleteShareMsg");

  ASSERT_TRUE(createTab(2));
  for (int32_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> row(kShareSize, 0);
    Put<int32_t>(row, kItemTime, 1000 + i);
    Put<int32_t>(row, kShareKind, 8);
    Put<uint16_t>(row, kSenderClass, 1);
    Put<uint64_t>(row, kSenderZvid, 0x0102030405060708ULL + i);
    // 4 bytes of GBK, a digit and 80 letters make 85 bytes. The copy takes 64, and the zeroed row
    // supplies the closing zero.
    std::string nick = "昵称" + std::to_string(i) + std::string(80, 'n');  // cut to 64 bytes
    std::memcpy(row.data() + kNickname, nick.data(), kNicknameWidth - 1);
    // Only the middle row gets a recast type, which is what makes it taller than its neighbours
    // below.
    Put<int32_t>(row, kRecastType, i == 1 ? 3 : 0);
    Put<int32_t>(row, kBodyType, 0);
    std::memcpy(row.data() + kBody + 8, "title", 5);
    ASSERT_TRUE(addBase(2, row.data()));
  }
  ASSERT_TRUE(loadPage(2, 1));
  // Each top is the sum of the heights before it: 0, then 70, then 70 + 140 = 210.
  const uint32_t tops[] = {0, 70, 210}, heights[] = {70, 140, 70};
  for (int32_t i = 0; i < 3; ++i) {
    // Eight bytes more than the record, filled with a pattern, so that a write past its end shows.
    std::vector<uint8_t> out(kShareSize + 8, 0xEE);
    ASSERT_TRUE(getRow(2, 0, i, out.data()));
    EXPECT_EQ(At<uint32_t>(out, kRowTop), tops[i]);
    EXPECT_EQ(At<uint32_t>(out, kRowHeight), heights[i]);
    EXPECT_EQ(At<int32_t>(out, kItemTime), 1000 + i);
    EXPECT_EQ(At<int32_t>(out, kShareKind), 8);
    EXPECT_EQ(At<uint64_t>(out, kSenderZvid), 0x0102030405060708ULL + static_cast<uint64_t>(i));
    EXPECT_EQ(TextAt(out, kNickname, kNicknameWidth).size(), kNicknameWidth - 1);
    // The first 5 bytes are two GBK characters of 2 bytes each and the row's digit; this counts on
    // string literals being GBK.
    EXPECT_EQ(TextAt(out, kNickname, kNicknameWidth).substr(0, 5), "昵称" + std::to_string(i));
    EXPECT_EQ(TextAt(out, kBody + 8, 512), "title");
    EXPECT_EQ(out[kShareSize], 0xEE);  // nothing past the record
  }

  // A node by handle, changed through the address of the handle variable.
  std::vector<uint8_t> rec(kShareSize, 0);
  std::memcpy(rec.data() + kSourceAddress, "http://a/", 9);
  int32_t handle = 0;
  ASSERT_TRUE(newNode(&handle, rec.data()));
  Put<int32_t>(rec, kItemTime, 42);
  // Set takes the handle's address, while get and delete take its value.
  setNode(&handle, rec.data());
  std::vector<uint8_t> out(kShareSize, 0);
  getNode(handle, out.data());
  EXPECT_EQ(At<int32_t>(out, kItemTime), 42);
  EXPECT_EQ(TextAt(out, kSourceAddress, 256), "http://a/");
  deleteNode(handle);
  // Get returns nothing, so a deleted handle shows only by the buffer keeping its pattern.
  std::vector<uint8_t> after(kShareSize, 0x11);
  getNode(handle, after.data());
  EXPECT_EQ(after, std::vector<uint8_t>(kShareSize, 0x11));
}

// Adds a date bar and a message under row numbers 1 and 2, then reads them back by index, which
// starts at 0.
TEST_F(BuiltCore, ChatRowsCrossAsTheirBytes) {
  auto addRow = Entry<bool (*)(int32_t, uint8_t, uint16_t, uint32_t, uint32_t, const char*, int32_t, const char*)>(
      "IChatHistory_AddMsgRow");
  auto addBar = Entry<bool (*)(int32_t, const char*)>("IChatHistory_AddDateBar");
  auto getRow = Entry<bool (*)(int32_t, void*)>("IChatHistory_GetMsgByIndex");

  ASSERT_TRUE(addBar(1, "2012-07-01"));
  std::string text(5000, 't');
  // The account number goes in as two halves, low one first: 0x89ABCDEF and 0x01234567 are read
  // back as 0x0123456789ABCDEF.
  ASSERT_TRUE(addRow(2, 1, 4, 0x89ABCDEF, 0x01234567, "发送者的名字很长很长", 1341100000, text.c_str()));
  // Row number 2 is taken by the line above, and a second add under it must return false.
  EXPECT_FALSE(addRow(2, 0, 1, 0, 0, "x", 0, "x"));

  std::vector<uint8_t> c(kChunkSize + 8, 0xEE);
  ASSERT_TRUE(getRow(1, c.data()));
  EXPECT_EQ(At<uint32_t>(c, kRowKind), 0u);
  // The 5000 bytes given are cut to 4096, which leaves the field's last byte for the closing zero.
  EXPECT_EQ(TextAt(c, kChatText, kChatTextWidth), std::string(4096, 't'));
  EXPECT_EQ(At<int32_t>(c, kMine), 1);
  EXPECT_EQ(At<uint16_t>(c, kChatClass), 4);
  EXPECT_EQ(At<uint64_t>(c, kChatZvid), 0x0123456789ABCDEFULL);
  // Ten characters are 20 bytes; the 13-byte field keeps 12 and a zero, which is six whole
  // characters.
  EXPECT_EQ(TextAt(c, kSenderName, kSenderNameWidth), "发送者的名字");  // 12 bytes of GBK
  EXPECT_EQ(At<int32_t>(c, kChatTime), 1341100000);
  EXPECT_EQ(c[kChunkSize], 0xEE);
  // The buffer still holds the long message, so the date reads back right only if its closing zero
  // is written too.
  ASSERT_TRUE(getRow(0, c.data()));
  EXPECT_EQ(At<uint32_t>(c, kRowKind), 1u);
  EXPECT_EQ(TextAt(c, kChatText, kChatTextWidth), "2012-07-01");
}

}  // namespace
