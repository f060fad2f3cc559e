/*
 * Builds the chat, serial and rich-media nodes and converts chat rows between a node with
 * std::string fields and a flat chunk with fixed char arrays. The two converters copy the same
 * fields in opposite directions, so a new field must go into both. The serial node sizes its copy
 * by kind, and the rich-media node owns bitmap handles that its destructor releases through
 * FreeBitmap.
 */
#include "common/msgnodes.h"

#include <cstring>

#include "common/fixedtext.h"

using zv::GetText;
using zv::PutText;

TZvChatMsgNode::TZvChatMsgNode(int32_t mine, uint16_t srvCls, uint64_t zvid, const std::string& senderName,
                               int32_t time, const std::string& text)
    : strText(text), bMine(mine), ui16SrvCls(srvCls), ui64ZVID(zvid), strSenderName(senderName),
      tmSend(time) {}

TZvChatMsgNode::TZvChatMsgNode(const std::string& text) : ui32RowKind(1), strText(text), nFontSize(8) {}

void ChatMsgNode2Chunk(const TZvChatMsgNode* n, TZvChatMsgChunk* c) {
  if (!n || !c) return;
  c->ui32RowKind = n->ui32RowKind;
  // Longer text is cut here, so a round trip returns at most 4096 bytes of it.
  PutText(c->szText, n->strText);
  c->bMine = n->bMine;
  c->ui16SrvCls = n->ui16SrvCls;
  c->ui64ZVID = n->ui64ZVID;
  PutText(c->szSenderName, n->strSenderName);
  c->tmSend = n->tmSend;
  c->nFontIndex = n->nFontIndex;
  c->clFont = n->clFont;
  c->nFontSize = n->nFontSize;
  c->bBold = n->bBold;
  c->bItalic = n->bItalic;
  c->bUnderline = n->bUnderline;
  c->nReserved1 = n->nReserved1;
  c->nReserved2 = n->nReserved2;
}

void ChatMsgChunk2Node(const TZvChatMsgChunk* c, TZvChatMsgNode* n) {
  if (!n || !c) return;
  n->ui32RowKind = c->ui32RowKind;
  n->strText = GetText(c->szText);
  n->bMine = c->bMine;
  n->ui16SrvCls = c->ui16SrvCls;
  n->ui64ZVID = c->ui64ZVID;
  n->strSenderName = GetText(c->szSenderName);
  n->tmSend = c->tmSend;
  n->nFontIndex = c->nFontIndex;
  n->clFont = c->clFont;
  n->nFontSize = c->nFontSize;
  n->bBold = c->bBold;
  n->bItalic = c->bItalic;
  n->bUnderline = c->bUnderline;
  n->nReserved1 = c->nReserved1;
  n->nReserved2 = c->nReserved2;
}

int TZvISnsSerialNode::PayloadSizeOf(uint32_t kind) {
  // The kind is unsigned, so this one bound covers the whole table: 4 gives 1152, 5 gives 0.
  return kind < 5 ? kZvSerialPayloadSize[kind] : 0;
}

TZvISnsSerialNode::TZvISnsSerialNode(uint32_t payloadKind, const void* payload)
    : ui32PayloadKind(payloadKind) {
  int n = PayloadSizeOf(payloadKind);
  // The caller's buffer must hold n bytes. What lies past n, or everything for a null payload,
  // stays zero from the member initialiser.
  if (payload && n > 0) std::memcpy(abPayload, payload, static_cast<size_t>(n));
}

TZvRichMediaResNode::TZvRichMediaResNode(int32_t resKind, const std::string& fileName, int32_t fileSize,
                                         const uint8_t urlMD5[16], const uint8_t fileMD5[16])
    : nResKind(resKind), strFileName(fileName), nFileSize(fileSize) {
  std::memcpy(abUrlMD5, urlMD5, 16);
  std::memcpy(abFileMD5, fileMD5, 16);
}

TZvRichMediaResNode::~TZvRichMediaResNode() { FreeBitmap(); }

void TZvRichMediaResNode::FreeBitmap() {
  for (plat::BitmapHandle& h : hBmp) {
    if (h) plat::DestroyBitmap(h);
    // The loop variable is a reference, so this clears the slot itself and a second call destroys
    // nothing.
    h = 0;
  }
  bBitmapsMade = 0;
  nReserved = 0;
}
