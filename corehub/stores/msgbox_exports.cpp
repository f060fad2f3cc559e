/*
 * Passes handle-based calls on to IZvMsgBox and the TQeloItem classes, after checking the
 * pointers. Store calls go either straight to the store or through Guarded, which turns an
 * exception into false. Item data travels in flat records: a getter fills fixed fields from the
 * item, and the matching setter writes them back, with TextOut and TextIn converting the texts.
 * File-list calls ask FileList for the list first, so a file item answers like a folder without
 * one. Nothing is kept here between calls; the state lives in the store and the items.
 */
#include "corehub/stores/msgbox_exports.h"

#include <cstring>
#include <string>

#include "common/records.h"
#include "corehub/storage/qeloitems.h"
#include "corehub/stores/msgbox.h"

namespace {

// N comes from the array type, so the size cannot disagree with the field. At most N - 1 bytes are
// copied, which leaves room for the terminator: 600 letters into a 512-byte field give 511 letters
// and a null.
template <size_t N>
void TextOut(char (&field)[N], const std::string& text) {
  // Clearing the whole field supplies the terminator and removes the rest of a longer text from an
  // earlier use of the record.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
// Needs no terminator: strnlen stops at the first null or at N. A 512-byte field full of letters
// gives 512 letters, one more than TextOut writes into it.
template <size_t N>
std::string TextIn(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Runs op on the store and answers false for a null store or for anything thrown. What op changed
// before it threw is not undone here.
template <typename Op>
bool Guarded(IZvMsgBox* store, Op op) {
  if (!store) return false;
  try {
    return op(*store);
  } catch (...) {
    return false;
  }
}

// Gives null for a null item, a file item and a folder whose list was not made, so callers need
// one test. The pointer is borrowed; the item keeps the list.
TMsgFileList* FileList(TQeloItem* item) { return item && !item->m_bIsFile ? item->m_pFileList.get() : nullptr; }

}  // namespace

void IMsgBox_GetFullpathQeloFName(IZvMsgBox* store, char* out512) {
  if (!store || !out512) return;
  // All 512 bytes are cleared, so the buffer must be that large even for a short path. The copy
  // stops at 511, which keeps the last byte as terminator.
  std::memset(out512, 0, 512);
  std::memcpy(out512, store->m_strFullPath.data(), std::min<size_t>(store->m_strFullPath.size(), 511));
}
bool IMsgBox_GetValid(IZvMsgBox* store) { return store && store->bValid; }
bool IMsgBox_Initial(IZvMsgBox* store) { return store && store->Initial(); }
bool IMsgBox_LoadFile(IZvMsgBox* store) { return store && store->LoadFile(); }
bool IMsgBox_LoadXML(IZvMsgBox* store, plat::TreeView* view) {
  return Guarded(store, [view](IZvMsgBox& s) { return s.LoadXML(view); });
}
bool IMsgBox_RebuildXML(IZvMsgBox* store) { return store && store->RebuildXML(); }
// More than a query: it runs the store's RollbackCopyingFiles and hands back its result.
bool IMsgBox_CheckRollback(IZvMsgBox* store) {
  return Guarded(store, [](IZvMsgBox& s) { return s.RollbackCopyingFiles(); });
}
bool IMsgBox_UpdateDirFromTV(IZvMsgBox* store) {
  return Guarded(store, [](IZvMsgBox& s) { return s.UpdateDirFromTV(1); });
}
bool IMsgBox_SaveToFileStream(IZvMsgBox* store) {
  return Guarded(store, [](IZvMsgBox& s) {
    // Marks the store as changed before the save. The flag is not cleared here afterwards, unlike
    // in IMsgBox_Update2DiskCache.
    s.bDirty = 1;
    return s.SaveToFile();
  });
}
bool IMsgBox_Update2DiskCache(IZvMsgBox* store) {
  return Guarded(store, [](IZvMsgBox& s) {
    // The order matters: SaveToFile is tried only after UpdateFile succeeded, and a failure of
    // either returns before the dirty flag is cleared.
    if (!s.UpdateFile(1, "") || !s.SaveToFile()) return false;
    s.bDirty = 0;
    return true;
  });
}
bool IMsgBox_LoadMsgFileItem(IZvMsgBox* store, const char* address, void* buffer, uint32_t capacity) {
  if (!address) return false;
  return Guarded(store, [&](IZvMsgBox& s) { return s.LoadMsgFileItem(address, buffer, capacity); });
}
bool IMsgBox_SaveDirItem(IZvMsgBox* store, plat::TreeNode* parent, TQeloItem* folder) {
  if (!store || !folder) return false;
  return Guarded(store, [&](IZvMsgBox& s) { return s.SaveMsgFolderItem(1, parent, folder); });
}
bool IMsgBox_SaveMsgFileItem(IZvMsgBox* store, plat::TreeNode* folder, TQeloItem* item, const void* content,
                             int32_t placingSize, uint32_t contentLength) {
  if (!store || !item) return false;
  // The store takes the content length before the placing size, the reverse of this function's own
  // order. Both are integers, so the compiler would not catch a swap.
  return Guarded(store,
                 [&](IZvMsgBox& s) { return s.SaveMsgFileItem(1, folder, contentLength, placingSize, content, item); });
}
bool IMsgBox_UpdateMsgFileItem(IZvMsgBox* store, TQeloItem* item, const void* content, int32_t placingSize,
                               uint32_t contentLength) {
  if (!item) return false;
  // Here too the length goes before the placing size, and the item comes first.
  return Guarded(store, [&](IZvMsgBox& s) { return s.UpdateMsgFileItem(item, content, contentLength, placingSize); });
}

bool IMsgBox_IsQeloItemFile(TQeloItem* item) { return item && item->m_bIsFile; }

// Copies field by field, so padding in the record keeps whatever the caller had there. With a null
// argument the record is left untouched.
void IMsgBox_GetQeloItemChunk(TQeloItem* item, QeloItemRecord* rec) {
  if (!item || !rec) return;
  rec->bValid = item->m_bValid;
  // The item counts these from 1 and the record from 0; the setter relies on the same shift.
  rec->aui32Spare[0] = item->m_ui32Spare1;
  rec->aui32Spare[1] = item->m_ui32Spare2;
  rec->aui32Spare[2] = item->m_ui32Spare3;
  rec->aui32Spare[3] = item->m_ui32Spare4;
  rec->aui32Spare[4] = item->m_ui32Spare5;
  rec->bRead = item->m_bRead;
  rec->nStoreMark = item->m_ui8StoreMark;
  rec->ui32Spare6 = item->m_ui32Spare6;
  TextOut(rec->szUrl, item->m_strUrl);
  TextOut(rec->szRelUrl, item->m_strRelUrl);
  TextOut(rec->szId, item->m_strId);
  TextOut(rec->szUrlCopy, item->m_strUrlCopy);
  TextOut(rec->szRawUrl, item->m_strRawUrl);
  TextOut(rec->szSpare, item->m_strSpare);
  TextOut(rec->szTitle, item->m_strTitle);
  TextOut(rec->szAbstract, item->m_strAbstract);
  TextOut(rec->szTag, item->m_strTag);
  TextOut(rec->szFromHttp, item->m_strFromHttp);
  std::memcpy(rec->abContentMD5, item->m_aContentMD5, 16);
  rec->ui32Spare7 = item->m_ui32Spare7;
  // Copied as raw bytes, so the memory layout of m_FileLoc is part of the record format. The
  // length is that of the record's array, and the setter copies the same number back.
  std::memcpy(rec->abFileLoc, &item->m_FileLoc, sizeof rec->abFileLoc);
  rec->bItemValid = item->m_bItemValid;
  const TMsgFileList* list = FileList(item);
  // Taken from the live list at this moment; a record kept for later does not follow attaches and
  // deletes.
  rec->nFileListCount = list ? list->Count() : 0;
  rec->bIsFile = item->m_bIsFile;
  rec->bLinkType = item->m_bLinkType;
  rec->i8Type = item->m_ui8Type;
  rec->dtDate = item->m_dtDate;
  rec->i32Size = item->m_i32Size;
  rec->nFromSrvCls = item->m_ui16FromSrvCls;
  // Splits the 64-bit number into halves: 7 * 2^32 + 9 gives low 9 and high 7.
  rec->ui32FromZvidLow = static_cast<uint32_t>(item->m_ui64FromZvid);
  rec->ui32FromZvidHigh = static_cast<uint32_t>(item->m_ui64FromZvid >> 32);
  rec->i32FrgdColor = item->m_i32FrgdColor;
  rec->i32BkgdColor = item->m_i32BkgdColor;
}

void IMsgBox_SetQeloItemChunk(TQeloItem* item, const QeloItemRecord* rec) {
  if (!item || !rec) return;
  item->m_bValid = rec->bValid;
  item->m_ui32Spare1 = rec->aui32Spare[0];
  item->m_ui32Spare2 = rec->aui32Spare[1];
  item->m_ui32Spare3 = rec->aui32Spare[2];
  item->m_ui32Spare4 = rec->aui32Spare[3];
  item->m_ui32Spare5 = rec->aui32Spare[4];
  item->m_bRead = rec->bRead;
  // The item keeps 8 bits of this mark, so a value of 258 would arrive as 2.
  item->m_ui8StoreMark = static_cast<uint8_t>(rec->nStoreMark);
  item->m_ui32Spare6 = rec->ui32Spare6;
  item->m_strUrl = TextIn(rec->szUrl);
  item->m_strRelUrl = TextIn(rec->szRelUrl);
  item->m_strId = TextIn(rec->szId);
  item->m_strUrlCopy = TextIn(rec->szUrlCopy);
  item->m_strRawUrl = TextIn(rec->szRawUrl);
  item->m_strSpare = TextIn(rec->szSpare);
  item->m_strTitle = TextIn(rec->szTitle);
  item->m_strAbstract = TextIn(rec->szAbstract);
  item->m_strTag = TextIn(rec->szTag);
  item->m_strFromHttp = TextIn(rec->szFromHttp);
  std::memcpy(item->m_aContentMD5, rec->abContentMD5, 16);
  item->m_ui32Spare7 = rec->ui32Spare7;
  std::memcpy(&item->m_FileLoc, rec->abFileLoc, sizeof rec->abFileLoc);
  // This flag decides whether FileList and the folder and file chunk functions accept the item, so
  // a changed record value changes which of them act on it.
  item->m_bIsFile = rec->bIsFile;
  item->m_bLinkType = rec->bLinkType;
  item->m_ui8Type = rec->i8Type;
  item->m_dtDate = rec->dtDate;
  item->m_i32Size = rec->i32Size;
  item->m_ui16FromSrvCls = static_cast<uint16_t>(rec->nFromSrvCls);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 7 and low 9 give 30064771081.
  item->m_ui64FromZvid = (uint64_t(rec->ui32FromZvidHigh) << 32) | rec->ui32FromZvidLow;
  item->m_i32FrgdColor = rec->i32FrgdColor;
  item->m_i32BkgdColor = rec->i32BkgdColor;
}

// The folder and file parts exist only in their own classes: an item made
// by IMsgBox_NewQeloItem has neither.
void IMsgBox_GetMsgFolderItemChunk(TQeloItem* item, MsgFolderItemRecord* rec) {
  // The cast checks the real class and also stops a null item. The flag is tested as well, because
  // IMsgBox_SetQeloItemChunk can change it after the item was made.
  auto* folder = dynamic_cast<TMsgFolderItem*>(item);
  if (!folder || folder->m_bIsFile || !rec) return;
  rec->ui16SrvCls = folder->m_ui16SrvCls;
  rec->ui32ZvidLow = static_cast<uint32_t>(folder->m_ui64Zvid);
  rec->ui32ZvidHigh = static_cast<uint32_t>(folder->m_ui64Zvid >> 32);
  TextOut(rec->szNickname, folder->m_strNickname);
  rec->i32Count = folder->m_i32Count;
  rec->dtUpdate = folder->m_dtUpdate;
}
void IMsgBox_SetMsgFolderItemChunk(TQeloItem* item, const MsgFolderItemRecord* rec) {
  auto* folder = dynamic_cast<TMsgFolderItem*>(item);
  if (!folder || folder->m_bIsFile || !rec) return;
  folder->m_ui16SrvCls = rec->ui16SrvCls;
  folder->m_ui64Zvid = (uint64_t(rec->ui32ZvidHigh) << 32) | rec->ui32ZvidLow;
  folder->m_strNickname = TextIn(rec->szNickname);
  folder->m_i32Count = rec->i32Count;
  folder->m_dtUpdate = rec->dtUpdate;
}
void IMsgBox_GetMsgFileItemChunk(TQeloItem* item, MsgFileItemRecord* rec) {
  auto* file = dynamic_cast<TMsgFileItem*>(item);
  // The same double test as for folders with the flag reversed: class and flag must both say file.
  if (!file || !file->m_bIsFile || !rec) return;
  rec->i32StartPageNo = file->m_i32StartPageNo;
  rec->i32EndPageNo = file->m_i32EndPageNo;
  rec->i32PrevPgRowCount = file->m_i32PrevPgRowCount;
  rec->i32EndPgRowCount = file->m_i32EndPgRowCount;
  rec->dtUpdate = file->m_dtUpdate;
}
void IMsgBox_SetMsgFileItemChunk(TQeloItem* item, const MsgFileItemRecord* rec) {
  auto* file = dynamic_cast<TMsgFileItem*>(item);
  if (!file || !file->m_bIsFile || !rec) return;
  file->m_i32StartPageNo = rec->i32StartPageNo;
  file->m_i32EndPageNo = rec->i32EndPageNo;
  file->m_i32PrevPgRowCount = rec->i32PrevPgRowCount;
  file->m_i32EndPgRowCount = rec->i32EndPgRowCount;
  file->m_dtUpdate = rec->dtUpdate;
}
// Deleting null does nothing, so no test is needed. An item still in a file list must be detached
// first, because the list's own functions free it too.
void IMsgBox_DeleteQeloItem(TQeloItem* item) { delete item; }
void IMsgBox_DeleteMsgFileItem(TQeloItem* item) { delete item; }

// Builds the item, then judges it by its own m_bItemValid; one that is not whole is deleted and
// out stays null. On success the caller owns the item until a list or store takes it.
bool IMsgBox_NewQeloItem(int32_t isFile, const char* id, const char* title, const char* url, TQeloItem** out) {
  if (!out) return false;
  *out = nullptr;
  // Only the low byte of isFile counts: 0x100 makes a folder, 0x101 a file. Null texts become
  // empty ones, and the nothrow form gives null when there is no memory for the object.
  auto* item = new (std::nothrow) TQeloItem((isFile & 0xFF) != 0 ? 1 : 0, id ? id : "", title ? title : "",
                                            url ? url : "");
  if (!item) return false;
  if (!item->m_bItemValid) {
    delete item;
    return false;
  }
  *out = item;
  return true;
}
bool IMsgBox_NewMsgFileItem(const char* id, const char* url, int32_t startPageNo, int32_t endPageNo,
                            int32_t prevPgRowCount, int32_t endPgRowCount, double update, TMsgFileItem** out) {
  return zv::NewMsgFileItem(id ? id : "", url ? url : "", startPageNo, endPageNo, prevPgRowCount, endPgRowCount,
                            update, out);
}

int32_t IMsgBox_GetFileListCount(TQeloItem* folder) {
  const TMsgFileList* list = FileList(folder);
  return list ? list->Count() : 0;
}
TMsgFileItem* IMsgBox_GetFileListItemPtrByIndex(TQeloItem* folder, int32_t index) {
  const TMsgFileList* list = FileList(folder);
  return list ? list->Objects(index) : nullptr;
}
// -1 without a list, as its siblings answer.
int32_t IMsgBox_GetFileListItemIndexByName(TQeloItem* folder, const char* id) {
  const TMsgFileList* list = FileList(folder);
  return list && id ? list->IndexOf(id) : -1;
}
int32_t IMsgBox_GetFileListItemIndexByObject(TQeloItem* folder, const TQeloItem* file) {
  const TMsgFileList* list = FileList(folder);
  return list && file ? list->IndexOfObject(static_cast<const TMsgFileItem*>(file)) : -1;
}
bool IMsgBox_IsObjectOfFileListByIndex(TQeloItem* folder, const TQeloItem* file, int32_t index) {
  const TMsgFileList* list = FileList(folder);
  // The test of file matters: Objects gives null past the end, and a null file would then count as
  // a match.
  return list && file && list->Objects(index) == file;
}
// The list's readers and writers take every entry for a TMsgFileItem.
void IMsgBox_AttachFileListMsgFileItem(TQeloItem* folder, TQeloItem* file) {
  TMsgFileList* list = FileList(folder);
  auto* item = dynamic_cast<TMsgFileItem*>(file);
  // A refused item is not reported and still belongs to the caller, who can tell by the unchanged
  // count.
  if (list && item && !item->m_strId.empty()) list->AddObject(item->m_strId, item);
}
void IMsgBox_DetachFileListMsgFileItem(TQeloItem* folder, int32_t index) {
  // Extract takes the entry out without freeing it, and its result is dropped here. The caller
  // must already hold the pointer, for instance from IMsgBox_GetFileListItemPtrByIndex.
  if (TMsgFileList* list = FileList(folder)) list->Extract(index);
}
void IMsgBox_DeleteFileListItem(TQeloItem* folder, int32_t index) {
  // For an index outside the list there is nothing to extract, and deleting the resulting null
  // does nothing.
  if (TMsgFileList* list = FileList(folder)) delete list->Extract(index);
}
// Works from the last entry down, so no remaining entry has to move: three entries go as 2, 1, 0.
// The list itself stays and can be filled again.
void IMsgBox_ClearFileList(TQeloItem* folder) {
  TMsgFileList* list = FileList(folder);
  if (!list) return;
  while (list->Count() > 0) delete list->Extract(list->Count() - 1);
}
