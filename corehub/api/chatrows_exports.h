// The IChatHistory_ row exports over the rows of the open chat history:
// message rows and date bars keyed by their row number, copied out as
// TZvChatMsgChunk.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/msgnodes.h"

ZV_EXPORT void ZV_STDCALL IChatHistory_ClearAll();
ZV_EXPORT bool ZV_STDCALL IChatHistory_AddMsgRow(int32_t rowNo, uint8_t sentByMe, uint16_t serviceClass,
                                                 uint32_t accountLow, uint32_t accountHigh, const char* senderName,
                                                 int32_t time, const char* message);
ZV_EXPORT bool ZV_STDCALL IChatHistory_AddDateBar(int32_t rowNo, const char* date);
ZV_EXPORT int32_t ZV_STDCALL IChatHistory_GetMsgIndexByRowNo(int32_t rowNo);
ZV_EXPORT int32_t ZV_STDCALL IChatHistory_GetMsgCount();
ZV_EXPORT bool ZV_STDCALL IChatHistory_GetMsgByIndex(int32_t index, TZvChatMsgChunk* out);
ZV_EXPORT void ZV_STDCALL IChatHistory_DeleteMsg(int32_t index);
