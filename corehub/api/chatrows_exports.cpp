/*
 * Keeps the rows of the open chat history in g_pZvChatHistory, keyed by their row number as
 * decimal text. Both add calls go through AddUnder; a lookup turns a row number into an index, and
 * reading and deleting take that index. While the list is null the calls do nothing or return
 * false, 0 or -1. Deleting a row moves the later ones down, so an index has to be looked up again
 * afterwards.
 */
#include "corehub/api/chatrows_exports.h"

#include <new>
#include <string>

#include "corehub/signin/coreglobals.h"

namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Appends the row under its number; false when the number is taken.
template <typename Make>
bool AddUnder(int32_t rowNo, Make make) {
  if (!g_pZvChatHistory) return false;
  std::string key = std::to_string(rowNo);
  if (g_pZvChatHistory->IndexOf(key) >= 0) return false;
  // The row is built only once its number is known to be free, so a refused add allocates nothing.
  TZvChatMsgNode* row = make();
  if (!row) return false;
  g_pZvChatHistory->AddObject(key, row);
  return true;
}

}  // namespace

void IChatHistory_ClearAll() {
  if (g_pZvChatHistory) g_pZvChatHistory->Clear();
}

bool IChatHistory_AddMsgRow(int32_t rowNo, uint8_t sentByMe, uint16_t serviceClass, uint32_t accountLow,
                            uint32_t accountHigh, const char* senderName, int32_t time, const char* message) {
  return AddUnder(rowNo, [&] {
    // Any non-zero sentByMe is stored as 1. The high half is widened before the shift, as shifting
    // a 32-bit value by 32 is undefined: 0x01234567 and 0x89ABCDEF give 0x0123456789ABCDEF.
    return new (std::nothrow) TZvChatMsgNode(sentByMe ? 1 : 0, serviceClass,
                                             static_cast<uint64_t>(accountHigh) << 32 | accountLow,
                                             Text(senderName), time, Text(message));
  });
}

bool IChatHistory_AddDateBar(int32_t rowNo, const char* date) {
  return AddUnder(rowNo, [&] { return new (std::nothrow) TZvChatMsgNode(Text(date)); });
}

int32_t IChatHistory_GetMsgIndexByRowNo(int32_t rowNo) {
  return g_pZvChatHistory ? g_pZvChatHistory->IndexOf(std::to_string(rowNo)) : -1;
}

int32_t IChatHistory_GetMsgCount() { return g_pZvChatHistory ? g_pZvChatHistory->Count() : 0; }

bool IChatHistory_GetMsgByIndex(int32_t index, TZvChatMsgChunk* out) {
  const TZvChatMsgNode* row = g_pZvChatHistory ? g_pZvChatHistory->Objects(index) : nullptr;
  if (!row || !out) return false;
  ChatMsgNode2Chunk(row, out);
  return true;
}

void IChatHistory_DeleteMsg(int32_t index) {
  if (g_pZvChatHistory) g_pZvChatHistory->Delete(index);
}
