// The ILink_ exports over the contact list, the contact groups and the
// relay-to list, and the contact look-up that corehub uses inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/export.h"
#include "common/records.h"

class TZvLinkRes;

// The contact of that key; when there is none, an error box and null.
TZvLinkRes* VekorGetZvActResBySrvClsZVID(int32_t serviceClass, uint64_t zvid);

// Contacts.
ZV_EXPORT void ZV_STDCALL ILink_ClearAllLinkActRes();
ZV_EXPORT int32_t ZV_STDCALL ILink_GetLinkActResIndexBySrvClsZVID(uint16_t serviceClass, uint64_t zvid);
ZV_EXPORT int32_t ZV_STDCALL ILink_GetLinkActResCount();
ZV_EXPORT bool ZV_STDCALL ILink_AddLinkActRes(uint16_t serviceClass, uint64_t zvid, uint16_t photoId,
                                             const char* nickname, const char* name, int32_t channel,
                                             uint16_t groupNo, const char* remark);
ZV_EXPORT void ZV_STDCALL ILink_DeleteLinkActRes(int32_t index);
ZV_EXPORT bool ZV_STDCALL ILink_GetChunk(int32_t index, LinkChunkRecord* out);
ZV_EXPORT bool ZV_STDCALL ILink_SetChunk(int32_t index, const LinkChunkRecord* in);

namespace zv {

// For a load that fills the contact list a contact at a time: the key is
// made once (ZvAccountKeyText), and the contact is made where it stays
// instead of being copied in and out through LinkChunkRecord.
// True when an account of that key is listed.
bool LinkActResListed(std::string_view key);
// A contact as ILink_AddLinkActRes makes it, not listed yet; null without a
// contact list. Its storage may be one the last ReuseLinkActRes kept.
TZvLinkRes* NewLinkActRes(uint16_t serviceClass, uint64_t zvid, uint16_t photoId, std::string nickname,
                          std::string name, int32_t channel, uint8_t groupNo, std::string remark);
// Lists a contact from NewLinkActRes under its key (found unlisted); the
// list owns it from then on.
void AppendLinkActRes(std::string_view key, TZvLinkRes* contact);
// Empties the contact list as ILink_ClearAllLinkActRes does but keeps the
// records' storage for the load that refills it; ILink_ClearAllLinkActRes
// and DropSpareLinkActRes let it go.
void ReuseLinkActRes();
void DropSpareLinkActRes();

}  // namespace zv

// Groups, keyed by the group number as unsigned 16-bit decimal.
ZV_EXPORT void ZV_STDCALL ILink_ClearAllLinkGroups();
ZV_EXPORT bool ZV_STDCALL ILink_GetLinkGroupByIndex(int32_t index, uint16_t* groupNo, char* name64);
ZV_EXPORT int32_t ZV_STDCALL ILink_GetLinkGroupByGroupNo(int32_t groupNo, char* name64);
ZV_EXPORT int32_t ZV_STDCALL ILink_SetLinkGroupByGroupNo(int32_t groupNo, const char* name);
ZV_EXPORT int32_t ZV_STDCALL ILink_GetLinkGroupCount();
ZV_EXPORT bool ZV_STDCALL ILink_AddLinkGroup(int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL ILink_InsertLinkGroup(int32_t position, int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL ILink_DeleteLinkGroup(int32_t index);
ZV_EXPORT bool ZV_STDCALL ILink_GetLinkGroupExpandByGroupNo(int32_t groupNo);
ZV_EXPORT void ZV_STDCALL ILink_SetLinkGroupExpandByGroupNo(int32_t groupNo, uint8_t expanded);

// Relay-to entries.
ZV_EXPORT void ZV_STDCALL ILink_ClearAllRelay2ActRes();
ZV_EXPORT int32_t ZV_STDCALL ILink_GetRelay2ActResCount();
ZV_EXPORT void ZV_STDCALL ILink_DeleteRelay2ActRes(int32_t index);
ZV_EXPORT int32_t ZV_STDCALL ILink_GetRelay2ActResIndexBySrvClsZVID(uint16_t serviceClass, uint64_t zvid);
ZV_EXPORT int32_t ZV_STDCALL ILink_AddRelay2ActRes(uint16_t serviceClass, uint64_t zvid);
ZV_EXPORT bool ZV_STDCALL ILink_GetRelay2Chunk(int32_t index, Relay2ChunkRecord* out);
ZV_EXPORT bool ZV_STDCALL ILink_SetRelay2Chunk(int32_t index, const Relay2ChunkRecord* in);

// The two message-row layers of a contact.
ZV_EXPORT void ZV_STDCALL ILinkChatLiveBox_ClearLayerRepresent(int32_t serviceClass, uint64_t zvid);
ZV_EXPORT void ZV_STDCALL ILinkChatHistory_ClearLayerRepresent(int32_t serviceClass, uint64_t zvid);
// These four do nothing and answer 0.
ZV_EXPORT int32_t ZV_STDCALL ILinkChatHistory_LoadMsgPage2LayerRepresentFromFile(int32_t, int32_t, int32_t, int32_t);
ZV_EXPORT int32_t ZV_STDCALL ILinkChatHistory_GetPageCount(int32_t, int32_t, int32_t);
ZV_EXPORT int32_t ZV_STDCALL ILinkChatHistory_AddMsgRow2LayerFile(int32_t, int32_t, int32_t, int32_t);
ZV_EXPORT int32_t ZV_STDCALL ILinkChatLiveBox_AddMsgRow2LayerRepresent(int32_t, int32_t, int32_t, int32_t);
