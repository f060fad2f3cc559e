// The other nodes of the share-message family: chat rows (TZvChatMsgNode,
// flat TZvChatMsgChunk of 4172 bytes), results of serial requests of the
// SNS view (TZvISnsSerialNode) and cached rich-media resources
// (TZvRichMediaResNode, flat RichMediaResRecord).
#pragma once

#include <cstdint>
#include <string>

#include "common/layout.h"
#include "common/records.h"
#include "platform/bitmap.h"
#include "platform/stringlist.h"

#pragma pack(push, 1)

struct alignas(4) TZvChatMsgChunk {
  uint32_t ui32RowKind;     // 0: 0 message row, 1 date bar
  char szText[4097];        // 4
  uint8_t abPad4101[3];
  int32_t bMine;            // 4104
  uint16_t ui16SrvCls;      // 4108
  uint8_t abPad4110[2];
  uint64_t ui64ZVID;        // 4112
  char szSenderName[13];    // 4120
  uint8_t abPad4133[3];
  int32_t tmSend;           // 4136
  int32_t nFontIndex;       // 4140
  int32_t clFont;           // 4144
  int32_t nFontSize;        // 4148
  int32_t bBold;            // 4152
  int32_t bItalic;          // 4156
  int32_t bUnderline;       // 4160
  int32_t nReserved1;       // 4164
  int32_t nReserved2;       // 4168
};

#pragma pack(pop)

static_assert(sizeof(TZvChatMsgChunk) == 4172);
ZV_AT(TZvChatMsgChunk, szText, 4);
ZV_AT(TZvChatMsgChunk, bMine, 4104);
ZV_AT(TZvChatMsgChunk, ui16SrvCls, 4108);
ZV_AT(TZvChatMsgChunk, ui64ZVID, 4112);
ZV_AT(TZvChatMsgChunk, szSenderName, 4120);
ZV_AT(TZvChatMsgChunk, tmSend, 4136);
ZV_AT(TZvChatMsgChunk, nFontIndex, 4140);
ZV_AT(TZvChatMsgChunk, clFont, 4144);
ZV_AT(TZvChatMsgChunk, nFontSize, 4148);
ZV_AT(TZvChatMsgChunk, bBold, 4152);
ZV_AT(TZvChatMsgChunk, bUnderline, 4160);
ZV_AT(TZvChatMsgChunk, nReserved1, 4164);
ZV_AT(TZvChatMsgChunk, nReserved2, 4168);

class TZvChatMsgNode : public plat::TObject {
 public:
  // A message row.
  TZvChatMsgNode(int32_t mine, uint16_t srvCls, uint64_t zvid, const std::string& senderName,
                 int32_t time, const std::string& text);
  // A date bar showing text.
  explicit TZvChatMsgNode(const std::string& text);

  uint32_t ui32RowKind = 0;
  std::string strText;
  int32_t bMine = 0;
  uint16_t ui16SrvCls = 0;
  uint64_t ui64ZVID = 0;
  std::string strSenderName;
  int32_t tmSend = 0;
  int32_t nFontIndex = 8;
  int32_t clFont = 0;
  int32_t nFontSize = 9;
  int32_t bBold = 0;
  int32_t bItalic = 0;
  int32_t bUnderline = 0;
  int32_t nReserved1 = 0;
  int32_t nReserved2 = 0;
};

// Fills a caller-owned chunk: the text at most 4096 bytes, the sender name
// at most 12, both arrays zero-filled first.
void ChatMsgNode2Chunk(const TZvChatMsgNode* node, TZvChatMsgChunk* chunk);
// Overwrites an existing node from a chunk.
void ChatMsgChunk2Node(const TZvChatMsgChunk* chunk, TZvChatMsgNode* node);

// Payload bytes of serial nodes of kinds 0 to 4: the user-space, album,
// collection and collection-family records and the host's own record. The
// records assert their sizes against this table.
inline constexpr int kZvSerialPayloadSize[5] = {136, 400, 1264, 1068, 1152};

class TZvISnsSerialNode : public plat::TObject {
 public:
  static constexpr int kPayloadSize = 1264;
  // Bytes of the payload of kinds 0 to 4; 0 for any other kind.
  static int PayloadSizeOf(uint32_t kind);

  // Stores the kind and copies the kind's number of bytes from payload.
  TZvISnsSerialNode(uint32_t payloadKind, const void* payload);

  uint32_t ui32PayloadKind;
  uint8_t abPayload[kPayloadSize] = {};
};

class TZvRichMediaResNode : public plat::TObject {
 public:
  TZvRichMediaResNode(int32_t resKind, const std::string& fileName, int32_t fileSize,
                      const uint8_t urlMD5[16], const uint8_t fileMD5[16]);
  ~TZvRichMediaResNode() override;
  TZvRichMediaResNode(const TZvRichMediaResNode&) = delete;
  TZvRichMediaResNode& operator=(const TZvRichMediaResNode&) = delete;

  // Destroys the six bitmaps that exist and clears their slots,
  // bBitmapsMade and nReserved.
  void FreeBitmap();

  int32_t nResKind;
  std::string strFileName;
  int32_t nFileSize;
  uint8_t abUrlMD5[16];
  uint8_t abFileMD5[16];
  int32_t tmVisit = 0;
  int32_t bBitmapsMade = 0;
  int32_t nReserved = 0;  // the record's bCustomFace
  // Owned bitmaps: 16x16, 16x16 grey, 20x20, 20x20 grey, 40x40, 40x40 grey.
  plat::BitmapHandle hBmp[6] = {0, 0, 0, 0, 0, 0};
};
