// The IMsgBox_ family: the message-box store (IZvMsgBox, made by the host)
// and its items by handle, the flat item records (common/records.h), the
// making of items and the file list of a folder item. A null store or item
// handle is refused (false, 0, -1 or null, or nothing); only the two
// Delete functions take a null handle as nothing to do. The store
// functions past RebuildXML turn a failure raised inside into false.
#pragma once

#include <cstdint>

#include "common/export.h"

class IZvMsgBox;
class TQeloItem;
class TMsgFileItem;
struct QeloItemRecord;
struct MsgFolderItemRecord;
struct MsgFileItemRecord;
namespace plat {
class TreeNode;
class TreeView;
}  // namespace plat

// Store functions.
ZV_EXPORT void ZV_STDCALL IMsgBox_GetFullpathQeloFName(IZvMsgBox* store, char* out512);
ZV_EXPORT bool ZV_STDCALL IMsgBox_GetValid(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_Initial(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_LoadFile(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_LoadXML(IZvMsgBox* store, plat::TreeView* view);
ZV_EXPORT bool ZV_STDCALL IMsgBox_RebuildXML(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_CheckRollback(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_UpdateDirFromTV(IZvMsgBox* store);
ZV_EXPORT bool ZV_STDCALL IMsgBox_SaveToFileStream(IZvMsgBox* store);
// The tree into the document (a box when even the reload from the document
// fails), then the save; a good save clears the store's dirty flag.
ZV_EXPORT bool ZV_STDCALL IMsgBox_Update2DiskCache(IZvMsgBox* store);
// The content of the file item at the address into buffer, which holds
// capacity bytes; an item longer than that is refused and nothing copied.
// The item's length is its record's file_loc length (offset 2252).
ZV_EXPORT bool ZV_STDCALL IMsgBox_LoadMsgFileItem(IZvMsgBox* store, const char* address, void* buffer,
                                                  uint32_t capacity);
// The store takes the item, also when it refuses it.
ZV_EXPORT bool ZV_STDCALL IMsgBox_SaveDirItem(IZvMsgBox* store, plat::TreeNode* parent, TQeloItem* folder);
ZV_EXPORT bool ZV_STDCALL IMsgBox_SaveMsgFileItem(IZvMsgBox* store, plat::TreeNode* folder, TQeloItem* item,
                                                  const void* content, int32_t placingSize, uint32_t contentLength);
ZV_EXPORT bool ZV_STDCALL IMsgBox_UpdateMsgFileItem(IZvMsgBox* store, TQeloItem* item, const void* content,
                                                    int32_t placingSize, uint32_t contentLength);

// Item functions. The folder chunks act on folder items only, the file
// chunks on file items only.
ZV_EXPORT bool ZV_STDCALL IMsgBox_IsQeloItemFile(TQeloItem* item);
ZV_EXPORT void ZV_STDCALL IMsgBox_GetQeloItemChunk(TQeloItem* item, QeloItemRecord* rec);
// Every field but the made flag and the file-list count, which the item
// keeps.
ZV_EXPORT void ZV_STDCALL IMsgBox_SetQeloItemChunk(TQeloItem* item, const QeloItemRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgBox_GetMsgFolderItemChunk(TQeloItem* item, MsgFolderItemRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgBox_SetMsgFolderItemChunk(TQeloItem* item, const MsgFolderItemRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgBox_GetMsgFileItemChunk(TQeloItem* item, MsgFileItemRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgBox_SetMsgFileItemChunk(TQeloItem* item, const MsgFileItemRecord* rec);
ZV_EXPORT void ZV_STDCALL IMsgBox_DeleteQeloItem(TQeloItem* item);
ZV_EXPORT void ZV_STDCALL IMsgBox_DeleteMsgFileItem(TQeloItem* item);

// Making items: false, with *out null, when the item is not made whole.
ZV_EXPORT bool ZV_STDCALL IMsgBox_NewQeloItem(int32_t isFile, const char* id, const char* title, const char* url,
                                              TQeloItem** out);
ZV_EXPORT bool ZV_STDCALL IMsgBox_NewMsgFileItem(const char* id, const char* url, int32_t startPageNo,
                                                 int32_t endPageNo, int32_t prevPgRowCount, int32_t endPgRowCount,
                                                 double update, TMsgFileItem** out);

// The file list of a folder item; a file item has none. Attached items
// belong to the list: Delete and Clear free them, Detach hands one back.
ZV_EXPORT int32_t ZV_STDCALL IMsgBox_GetFileListCount(TQeloItem* folder);
ZV_EXPORT TMsgFileItem* ZV_STDCALL IMsgBox_GetFileListItemPtrByIndex(TQeloItem* folder, int32_t index);
ZV_EXPORT int32_t ZV_STDCALL IMsgBox_GetFileListItemIndexByName(TQeloItem* folder, const char* id);
ZV_EXPORT int32_t ZV_STDCALL IMsgBox_GetFileListItemIndexByObject(TQeloItem* folder, const TQeloItem* file);
ZV_EXPORT bool ZV_STDCALL IMsgBox_IsObjectOfFileListByIndex(TQeloItem* folder, const TQeloItem* file, int32_t index);
// File items (TMsgFileItem) with an id only.
ZV_EXPORT void ZV_STDCALL IMsgBox_AttachFileListMsgFileItem(TQeloItem* folder, TQeloItem* file);
ZV_EXPORT void ZV_STDCALL IMsgBox_DetachFileListMsgFileItem(TQeloItem* folder, int32_t index);
ZV_EXPORT void ZV_STDCALL IMsgBox_DeleteFileListItem(TQeloItem* folder, int32_t index);
ZV_EXPORT void ZV_STDCALL IMsgBox_ClearFileList(TQeloItem* folder);
