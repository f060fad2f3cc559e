// The message-box store: one message box (or album), a ".box.zv!"
// directory document mirrored into a bound tree view in single-root form,
// with the bytes of its files in the PRV (8 KB units, up to 786432 bytes)
// and PRV2 (16 KB units, up to 2097152 bytes) fragment files. Every change
// is saved at once.
//
// A change that fails puts the document back as it was before the change
// (directory and allocation tables) and mirrors the tree from it again, so
// that no item whose bytes or entry were never stored reaches the file.
// The item a failed store took over is freed by the store itself; the other
// items go through the view's deletion hook (zv::OwnQeloItems) when the tree
// is mirrored again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corehub/storage/fragstore.h"

class TQeloItem;

class IZvMsgBox : public IZvQeloFragStorage {
 public:
  static constexpr int64_t kMinFreeSpace = 16777216;

  // A store over the ".box.zv!" document at path; the four handles closed.
  IZvMsgBox(const std::string& path, plat::XmlDocument* doc);
  // Closes the fragment files; frees no item and does not save.
  ~IZvMsgBox() override;

  // Slots 0 to 3.
  bool Initial() override;
  void MarkModified() override;
  void Reserved() override {}
  bool RebuildXML() override { return true; }

  // Makes a new, empty box: the document with the four allocation tables
  // (fragment 0 of each) and a top folder of the given id and title, saved
  // to the store's path, and the folder of the fragment files. Refuses a
  // path that exists. The store is then loaded, not yet bound.
  bool CreateNewBox(const std::string& dirId, const std::string& title);

  // Opens (creating when missing) the fragment file of m_nOpenSelectNo,
  // 1 PRV or 2 PRV2, for reading and writing with writing kept from other
  // openers.
  bool OpenFragFile();
  // Closes the file of m_nOpenSelectNo; its handle is -1 afterwards.
  void CloseFragFile();

  // The bytes of the file item at the item path ("./" or "/" in front
  // dropped) into buffer, which holds `capacity` bytes.
  bool LoadMsgFileItem(const std::string& path, void* buffer, size_t capacity);
  // Adds a folder under the parent node and saves. The store takes the
  // item: it is freed when refused, and belongs to the tree once added.
  bool SaveMsgFolderItem(int32_t updateFlag, plat::TreeNode* parent, TQeloItem* folder);
  // Stores a new file (a TMsgFileItem) under the folder node and saves:
  // contentLength bytes of content, placed by reqSize (>= contentLength).
  // The store takes the item as above.
  bool SaveMsgFileItem(int32_t updateFlag, plat::TreeNode* parent, uint32_t contentLength, int64_t reqSize,
                       const void* content, TQeloItem* item);
  // Rewrites a stored file in place: the new content must fit the units
  // stored for it, and reqSize must be of the same size class.
  bool UpdateMsgFileItem(TQeloItem* item, const void* content, uint32_t contentLength, int64_t reqSize);

  int32_t bValid = 0;
  int32_t m_nOpenSelectNo = 0;

 private:
  void CloseBoth();
  // Puts the document back to `before`, drops the new node with its item
  // (when given) and mirrors the tree again; a box when that fails.
  void Rollback(const std::string& before, int32_t dirtyBefore, plat::TreeNode* newNode, TQeloItem* newItem);
  // The document as it is now, for Rollback; empty when not loaded.
  std::string Snapshot() const;
};

namespace zv {

inline constexpr const char* kMsgBoxLowSpaceText = "剩余空间小于16MB，请确保磁盘可用空间足够大";
inline constexpr const char* kMsgBoxTypeErrorText = "类型错误，不应该创建独立BOX文件";
inline constexpr const char* kMsgBoxOpenWriteText = "打开PRV文件出错，无法写入BOX文件";
inline constexpr const char* kMsgBoxOpenReadText = "打开PRV文件出错，无法装入消息箱";
inline constexpr const char* kMsgBoxRestoredText = "写入文件失败, 自动复原";

}  // namespace zv
