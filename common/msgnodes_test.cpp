/*
 * Checks the nodes' defaults, the chat row's trip through its flat chunk, the size of serial
 * payload copies and the release of bitmaps. Where a skipped write could pass unnoticed, the
 * target first gets contents that differ from the expected result. The bitmap test compares the
 * platform's bitmap count with its value at the start.
 */
#include "common/msgnodes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ChatMsgNode, RowAndDateBarDefaults) {
  TZvChatMsgNode row(1, 3, 123456789012ULL, "sender", 1000, "hello");
  EXPECT_EQ(row.ui32RowKind, 0u);
  EXPECT_EQ(row.bMine, 1);
  EXPECT_EQ(row.ui16SrvCls, 3);
  EXPECT_EQ(row.ui64ZVID, 123456789012ULL);
  EXPECT_EQ(row.tmSend, 1000);
  EXPECT_EQ(row.nFontIndex, 8);
  EXPECT_EQ(row.clFont, 0);
  EXPECT_EQ(row.nFontSize, 9);
  EXPECT_EQ(row.bBold + row.bItalic + row.bUnderline + row.nReserved1 + row.nReserved2, 0);

  TZvChatMsgNode bar("2012-01-01");
  TZvChatMsgChunk c;
  // Non-zero filler, so the zero and empty-string checks below pass only if the conversion writes
  // those fields.
  std::memset(&c, 0x55, sizeof(c));
  ChatMsgNode2Chunk(&bar, &c);
  EXPECT_EQ(c.ui32RowKind, 1u);
  EXPECT_EQ(c.nFontSize, 8);
  EXPECT_EQ(c.nFontIndex, 8);
  EXPECT_EQ(c.ui64ZVID, 0u);
  EXPECT_EQ(c.bMine, 0);
  EXPECT_EQ(c.tmSend, 0);
  EXPECT_STREQ(c.szText, "2012-01-01");
  EXPECT_STREQ(c.szSenderName, "");
}

TEST(ChatMsgNode, ChunkCutsTextAndNameAndKeepsTheRest) {
  // Both strings exceed their arrays: 5000 bytes must shrink to 4096 and 20 to 12. The all-ones id
  // and the negative time would show a narrowed or unsigned copy.
  TZvChatMsgNode row(0, 2, 0xFFFFFFFFFFFFFFFFULL, std::string(20, 'n'), -7, std::string(5000, 't'));
  row.clFont = 0x00FF00;
  row.bItalic = 1;
  row.nReserved2 = 44;
  TZvChatMsgChunk c{};
  ChatMsgNode2Chunk(&row, &c);
  EXPECT_EQ(strnlen(c.szText, sizeof(c.szText)), 4096u);
  EXPECT_EQ(strnlen(c.szSenderName, sizeof(c.szSenderName)), 12u);
  // Starts as a date bar, with row kind 1 and font size 8, so reading back 0 and 9 proves that
  // both were overwritten.
  TZvChatMsgNode back("x");
  ChatMsgChunk2Node(&c, &back);
  EXPECT_EQ(back.strText, std::string(4096, 't'));
  EXPECT_EQ(back.strSenderName, std::string(12, 'n'));
  EXPECT_EQ(back.ui32RowKind, 0u);
  EXPECT_EQ(back.ui64ZVID, 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(back.tmSend, -7);
  EXPECT_EQ(back.clFont, 0x00FF00);
  EXPECT_EQ(back.bItalic, 1);
  EXPECT_EQ(back.nReserved2, 44);
  EXPECT_EQ(back.nFontSize, 9);
}

TEST(SnsSerialNode, CopiesOnlyTheKindsPayload) {
  // As large as the largest kind, so each case can read its full size from it.
  uint8_t payload[TZvISnsSerialNode::kPayloadSize];
  std::memset(payload, 0x5A, sizeof(payload));
  const struct {
    uint32_t kind;
    // Kinds 5 and 7 lie outside the size table and must copy nothing, though the kind itself is
    // still stored.
    int size;
  } cases[] = {{0, 136}, {1, 400}, {2, 1264}, {3, 1068}, {4, 1152}, {5, 0}, {7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TZvISnsSerialNode n(c.kind, payload);
    EXPECT_EQ(n.ui32PayloadKind, c.kind);
    // Runs over the whole array, not just the copied part: for kind 0, bytes 0 to 135 are 0x5A and
    // 136 to 1263 stay zero.
    for (int i = 0; i < TZvISnsSerialNode::kPayloadSize; ++i)
      ASSERT_EQ(n.abPayload[i], i < c.size ? 0x5A : 0) << i;
  }
}

TEST(RichMediaResNode, OwnsItsBitmapsAndFreesThemOnce) {
  uint8_t url[16], file[16];
  for (int i = 0; i < 16; ++i) {
    url[i] = static_cast<uint8_t>(i);
    file[i] = static_cast<uint8_t>(0xA0 + i);
  }
  size_t before = plat::BitmapCount();
  auto* n = new TZvRichMediaResNode(0, "a.jpg", 16384, url, file);
  EXPECT_EQ(n->strFileName, "a.jpg");
  EXPECT_EQ(n->nFileSize, 16384);
  EXPECT_EQ(n->abUrlMD5[15], 15);
  EXPECT_EQ(n->abFileMD5[0], 0xA0);
  EXPECT_EQ(n->tmVisit + n->bBitmapsMade + n->nReserved, 0);
  for (auto& h : n->hBmp) EXPECT_EQ(h, 0u);

  // Fills only the first and last slots, so FreeBitmap must pass over the four empty ones between
  // them and still reach the end.
  n->hBmp[0] = plat::CreateBitmap(16, 16);
  n->hBmp[5] = plat::CreateBitmap(40, 40);
  n->bBitmapsMade = 1;
  n->nReserved = 1;
  n->FreeBitmap();
  EXPECT_EQ(plat::BitmapCount(), before);
  EXPECT_EQ(n->hBmp[0], 0u);
  EXPECT_EQ(n->bBitmapsMade, 0);
  EXPECT_EQ(n->nReserved, 0);

  // A slot can be filled again after FreeBitmap; this handle is left for the destructor.
  n->hBmp[2] = plat::CreateBitmap(20, 20);
  delete n;  // the destructor frees what is left
  EXPECT_EQ(plat::BitmapCount(), before);
}

}  // namespace
