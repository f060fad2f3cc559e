// The IMsgNode_ exports: share-message nodes by 32-bit handle, the rows of
// a share-view tab's layers (0 view, 1 base, 2 result) and, in the general
// family, also a contact's live-box (3) and chat-history (4) rows.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/sharemsg.h"

// Standalone nodes; the caller owns what New and Assign make.
ZV_EXPORT bool ZV_STDCALL IMsgNode_NewShareMsg(int32_t* handle, const ShareMsgRecord* rec);
ZV_EXPORT bool ZV_STDCALL IMsgNode_AssignShareMsg(int32_t* handle, int32_t source);
ZV_EXPORT void ZV_STDCALL IMsgNode_DeleteShareMsg(int32_t handle);
ZV_EXPORT void ZV_STDCALL IMsgNode_GetShareMsg(int32_t handle, ShareMsgRecord* out);
// handleAddress is the address of the caller's handle variable.
ZV_EXPORT void ZV_STDCALL IMsgNode_SetShareMsg(const int32_t* handleAddress, const ShareMsgRecord* rec);

// Tab rows, layers 0 to 2.
ZV_EXPORT int32_t ZV_STDCALL IMsgNode_GetTabMsgCount(int32_t tab, int32_t layer);
ZV_EXPORT bool ZV_STDCALL IMsgNode_GetTabMsgNodeByIndex(int32_t tab, int32_t layer, int32_t index,
                                                        ShareMsgRecord* out);
ZV_EXPORT bool ZV_STDCALL IMsgNode_SetTabMsgNodeByIndex(int32_t tab, int32_t layer, int32_t index,
                                                        const ShareMsgRecord* in);
ZV_EXPORT bool ZV_STDCALL IMsgNode_AddTabMsg(int32_t tab, int32_t layer, const ShareMsgRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgNode_DeleteTabMsg(int32_t tab, int32_t layer, int32_t index);
ZV_EXPORT void ZV_STDCALL IMsgNode_ClearTabMsg(int32_t tab, int32_t layer);

// General rows, layers 0 to 4: a ShareMsgRecord for layers 0 to 2, a
// TZvChatMsgChunk for layers 3 and 4.
ZV_EXPORT int32_t ZV_STDCALL IMsgNode_GetMsgCount(int32_t tab, uint32_t layer, int32_t contact);
ZV_EXPORT bool ZV_STDCALL IMsgNode_GetMsgNodeByIndex(int32_t tab, uint32_t layer, int32_t contact, int32_t index,
                                                     void* out);
ZV_EXPORT bool ZV_STDCALL IMsgNode_SetMsgNodeByIndex(int32_t tab, uint32_t layer, int32_t contact, int32_t index,
                                                     const void* in);
ZV_EXPORT bool ZV_STDCALL IMsgNode_GetMsgUpdDt(int32_t tab, uint32_t layer, int32_t contact, int32_t index,
                                               int32_t* out);
ZV_EXPORT void ZV_STDCALL IMsgNode_SetMsgUpdDt(int32_t tab, uint32_t layer, int32_t contact, int32_t index,
                                               int32_t value);
ZV_EXPORT bool ZV_STDCALL IMsgNode_AddMsg(int32_t tab, uint32_t layer, int32_t contact, const ShareMsgRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgNode_DeleteMsg(int32_t tab, uint32_t layer, int32_t contact, int32_t index);
ZV_EXPORT void ZV_STDCALL IMsgNode_ClearMsg(int32_t tab, uint32_t layer, int32_t contact);
