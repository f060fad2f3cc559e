// The rich-media cache: the list of pictures the account's views show
// (entries of the account environment, copied as RichMediaResRecord), the
// look-up by file name that skinkit uses, and the statements on the
// RICHMEDIA_RES table of the account database with the bounded hash of rows
// fetched on demand.
//
// Bitmaps have one owner: the entry that holds their handles. A record
// copied out shares them for reading; a record written into an entry hands
// over the handles it names, and a handle that another entry owns is
// copied instead of shared.
#pragma once

#include <cstdint>
#include <string>

#include "agents/sqlagent/sqlagent_api.h"
#include "common/export.h"
#include "common/records.h"

class TZvRichMediaResNode;

// The list.
ZV_EXPORT bool ZV_STDCALL IActEnv_GetRichMediaResByMD5(const uint8_t* contentMD5, RichMediaResRecord* out);
ZV_EXPORT bool ZV_STDCALL IActEnv_GetRichMediaResByUrlMD5(const uint8_t* urlMD5, RichMediaResRecord* out);
ZV_EXPORT bool ZV_STDCALL IActEnv_GetRichMediaResCustomFaceByUrlMD5(const uint8_t* urlMD5, RichMediaResRecord* out);
ZV_EXPORT bool ZV_STDCALL IActEnv_GetRichMediaResByIndex(int32_t index, RichMediaResRecord* out);
ZV_EXPORT bool ZV_STDCALL IActEnv_GetRichMediaResObjectByIndex(int32_t index, TZvRichMediaResNode** out);
ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetRichMediaResCount();
ZV_EXPORT bool ZV_STDCALL IActEnv_SetRichMediaResByIndex(int32_t index, const RichMediaResRecord* in);
ZV_EXPORT bool ZV_STDCALL IActEnv_AddRichMediaRes(RichMediaResRecord* record, int32_t time);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteRichMediaRes(int32_t index);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteRichMediaResByUrlMD5(int32_t bDeleteFile, const uint8_t* urlMD5);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteRichMediaResCustomFaceByUrlMD5(int32_t bDeleteFile, const uint8_t* urlMD5);
ZV_EXPORT void ZV_STDCALL IActEnv_ClearRichMediaRes();
ZV_EXPORT bool ZV_STDCALL IActEnv_RichMediaRes_CreateBitmapList(RichMediaResRecord* record);
ZV_EXPORT void ZV_STDCALL IActEnv_RichMediaRes_LoadBitmapListByOnlineLarge(RichMediaResRecord* record);
ZV_EXPORT void ZV_STDCALL IActEnv_RichMediaRes_FreeBitmap(int32_t index);
ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetRichMediaResByFileName(const char* fileName, RichMediaResRecord* out);

// The table.
ZV_EXPORT void ZV_STDCALL IActEnv_LoadRichMediaRes(const uint8_t* urlMD5, ZvSqlResultProc callback);
ZV_EXPORT void ZV_STDCALL IActEnv_LoadRichMediaRes_RecentList();
// True when the row was inserted.
ZV_EXPORT bool ZV_STDCALL IActEnv_AddRichMediaRes_SQLite(RichMediaResRecord* record, int32_t time);
ZV_EXPORT void ZV_STDCALL IActEnv_UpdateRichMediaRes(RichMediaResRecord* record);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteRichMediaRes_SQLite(const uint8_t* urlMD5);
// 1 with the record filled when the row is in the hash (after a select of
// it when it was not); 0 otherwise.
ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetRichMediaResByUrlMD5_SQLite(int32_t bDownload, const uint8_t* urlMD5,
                                                                   RichMediaResRecord* record);
ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetRichMediaResByFileName_SQLite(int32_t bDownload, const char* fileName,
                                                                     RichMediaResRecord* record);

namespace zv {

// The picture file of a custom face: beside the program in
// "..\DefaultFace\", else in the account's "CustomFace\"; empty when the
// name is no plain file name or neither file exists.
std::string RichMediaFacePath(const std::string& fileName);
// The six face bitmaps of the record drawn from the picture file; on any
// failure the ones made are freed and the slots and ready flag cleared.
bool MakeRichMediaFaceBitmaps(RichMediaResRecord& record, const std::string& path);

}  // namespace zv
