// The exports of the document store families (storefamilies.h): the
// common members New, GetValid, Initial, LoadFile, LoadXML, RebuildXML and
// Free, SetDirty, GetDirty and Update2DiskCache where a family has them,
// and the chat-history and portal-cast members. Every member but New and
// Free gives false (0) or does nothing while the family's slot is empty.
// SetDirty takes a non-zero low byte as dirty and returns the value set.
// LoadXML, Update2DiskCache, New and the chat-history store members turn a
// failure raised inside the store into false.
#pragma once

#include <cstdint>

#include "common/export.h"

struct TZvChatMsgChunk;

ZV_EXPORT bool ZV_STDCALL ISysEnv_New();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetValid();
ZV_EXPORT bool ZV_STDCALL ISysEnv_Initial();
ZV_EXPORT bool ZV_STDCALL ISysEnv_LoadFile();
ZV_EXPORT bool ZV_STDCALL ISysEnv_LoadXML();
ZV_EXPORT bool ZV_STDCALL ISysEnv_RebuildXML();
ZV_EXPORT bool ZV_STDCALL ISysEnv_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL ISysEnv_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL ISysEnv_Free();

ZV_EXPORT bool ZV_STDCALL ISysHistory_New();
ZV_EXPORT bool ZV_STDCALL ISysHistory_GetValid();
ZV_EXPORT bool ZV_STDCALL ISysHistory_Initial();
ZV_EXPORT bool ZV_STDCALL ISysHistory_LoadFile();
ZV_EXPORT bool ZV_STDCALL ISysHistory_LoadXML();
ZV_EXPORT bool ZV_STDCALL ISysHistory_RebuildXML();
ZV_EXPORT bool ZV_STDCALL ISysHistory_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL ISysHistory_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL ISysHistory_Free();

ZV_EXPORT bool ZV_STDCALL IGActFace_New();
ZV_EXPORT bool ZV_STDCALL IGActFace_GetValid();
ZV_EXPORT bool ZV_STDCALL IGActFace_Initial();
ZV_EXPORT bool ZV_STDCALL IGActFace_LoadFile();
ZV_EXPORT bool ZV_STDCALL IGActFace_LoadXML();
ZV_EXPORT bool ZV_STDCALL IGActFace_RebuildXML();
ZV_EXPORT void ZV_STDCALL IGActFace_Free();

ZV_EXPORT bool ZV_STDCALL IActEnv_New();
ZV_EXPORT bool ZV_STDCALL IActEnv_GetValid();
ZV_EXPORT bool ZV_STDCALL IActEnv_Initial();
ZV_EXPORT bool ZV_STDCALL IActEnv_LoadFile();
ZV_EXPORT bool ZV_STDCALL IActEnv_LoadXML();
ZV_EXPORT bool ZV_STDCALL IActEnv_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IActEnv_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IActEnv_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IActEnv_Free();

ZV_EXPORT bool ZV_STDCALL IActPrsn_New();
ZV_EXPORT bool ZV_STDCALL IActPrsn_GetValid();
ZV_EXPORT bool ZV_STDCALL IActPrsn_Initial();
ZV_EXPORT bool ZV_STDCALL IActPrsn_LoadFile();
ZV_EXPORT bool ZV_STDCALL IActPrsn_LoadXML();
ZV_EXPORT bool ZV_STDCALL IActPrsn_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IActPrsn_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IActPrsn_GetDirty();
ZV_EXPORT bool ZV_STDCALL IActPrsn_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IActPrsn_Free();

ZV_EXPORT bool ZV_STDCALL ILinkList_New();
ZV_EXPORT bool ZV_STDCALL ILinkList_GetValid();
ZV_EXPORT bool ZV_STDCALL ILinkList_Initial();
ZV_EXPORT bool ZV_STDCALL ILinkList_LoadFile();
ZV_EXPORT bool ZV_STDCALL ILinkList_LoadXML();
ZV_EXPORT bool ZV_STDCALL ILinkList_RebuildXML();
ZV_EXPORT bool ZV_STDCALL ILinkList_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL ILinkList_GetDirty();
ZV_EXPORT bool ZV_STDCALL ILinkList_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL ILinkList_Free();

ZV_EXPORT bool ZV_STDCALL IPrsnCast_New();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_GetValid();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_Initial();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_LoadFile();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_LoadXML();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IPrsnCast_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IPrsnCast_Free();

// Chat history: the document of one contact, "MsgBox\<own id>-<contact>.chat.zv!"
// in the account folder. The contact text is 1 to 20 decimal digits or
// an account key (the digits padded with blanks to 20, then the service
// class); any other text gives false and touches no file.
ZV_EXPORT bool ZV_STDCALL IChatHistory_New(const char* contact);
ZV_EXPORT bool ZV_STDCALL IChatHistory_GetValid();
ZV_EXPORT bool ZV_STDCALL IChatHistory_Initial();
ZV_EXPORT bool ZV_STDCALL IChatHistory_LoadFile();
ZV_EXPORT bool ZV_STDCALL IChatHistory_LoadXML(int32_t firstRow, int32_t lastRow);
ZV_EXPORT bool ZV_STDCALL IChatHistory_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IChatHistory_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IChatHistory_Free();
ZV_EXPORT bool ZV_STDCALL IChatHistory_AddMsgRow2DiskCache(const TZvChatMsgChunk* row);
ZV_EXPORT int32_t ZV_STDCALL IChatHistory_GetRowCount();
ZV_EXPORT void ZV_STDCALL IChatHistory_DeleteFirstRow();
// Puts the ".bak" back over the chat file; without one the file stays
// as it is and the result is false.
ZV_EXPORT bool ZV_STDCALL IChatHistory_Rollback(const char* contact);
// Makes sure the chat file exists (deleted first when the low byte of
// the flag is set), copied from "Template\Recent.chat.zv!" when missing.
ZV_EXPORT bool ZV_STDCALL IChatHistory_Rebuild(int32_t deleteFlag, const char* contact);

ZV_EXPORT bool ZV_STDCALL IRichMediaRes_New();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_GetValid();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_Initial();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_LoadFile();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_LoadXML();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IRichMediaRes_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IRichMediaRes_Free();

ZV_EXPORT bool ZV_STDCALL IFollow_New();
ZV_EXPORT bool ZV_STDCALL IFollow_GetValid();
ZV_EXPORT bool ZV_STDCALL IFollow_Initial();
ZV_EXPORT bool ZV_STDCALL IFollow_LoadFile();
ZV_EXPORT bool ZV_STDCALL IFollow_LoadXML();
ZV_EXPORT bool ZV_STDCALL IFollow_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IFollow_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IFollow_GetDirty();
ZV_EXPORT bool ZV_STDCALL IFollow_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IFollow_Free();

ZV_EXPORT bool ZV_STDCALL IShortcut_New();
ZV_EXPORT bool ZV_STDCALL IShortcut_GetValid();
ZV_EXPORT bool ZV_STDCALL IShortcut_Initial();
ZV_EXPORT bool ZV_STDCALL IShortcut_LoadFile();
ZV_EXPORT bool ZV_STDCALL IShortcut_LoadXML();
ZV_EXPORT bool ZV_STDCALL IShortcut_RebuildXML();
ZV_EXPORT bool ZV_STDCALL IShortcut_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IShortcut_GetDirty();
ZV_EXPORT bool ZV_STDCALL IShortcut_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IShortcut_Free();

// Portal casts: the type first, 1 rank list, 2 microblog, 3 movie, 5 video,
// 6 group buy, 7 RSS; any other type gives false or does nothing.
ZV_EXPORT bool ZV_STDCALL IPortalCast_New(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_GetValid(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_Initial(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_LoadFile(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_LoadXML(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_RebuildXML(int32_t type);
ZV_EXPORT bool ZV_STDCALL IPortalCast_Update2DiskCache(int32_t type);
ZV_EXPORT void ZV_STDCALL IPortalCast_Free(int32_t type);
ZV_EXPORT void ZV_STDCALL IPortalCast_FreeAll();
