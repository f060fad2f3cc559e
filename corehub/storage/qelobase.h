// The base of the tree documents: stores whose document holds one
// directory of folders and files (message boxes and albums; the account
// stores that replace LoadXML with readers of their own). The directory is
// mirrored into a bound tree view whose nodes carry the items of
// qeloitems.h, written back from the tree, and searched by item path.
//
// The directory vocabulary (qelo namespace, attributes without one):
//   directory (url, date, size): dir_id, dir_title, dir_box, dir_view, dir_list
//   dir_box (srvcls, zvid, nickname, count, update_dt); dir_view (frgdcolor,
//   bkgdcolor, read); dir_list: directory and file elements
//   file (url, raw_url, content_id): file_id, file_box, file_loc, file_title,
//   file_attrib, file_abstract, file_tag, file_view
//   file_box (start_page_no, end_page_no, prevpg_row_count, endpg_row_count,
//   update_dt); file_loc (selectno, frag1, offset1, subnum1, frag2, offset2,
//   subnum2, length); file_attrib (type, date, size, from_srvcls, from_zvid,
//   from_http); file_view as dir_view
//
// Readers and the locator let a number attribute that is no number end the
// call with zv::EConvertError; the exports turn it into false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corehub/storage/xmldocstorage.h"
#include "platform/xmldoc.h"

namespace plat {
class TreeNode;
class TreeView;
}  // namespace plat
class TQeloItem;
class TMsgFileItem;

class IZvQeloBaseStorage : public IZvXMLDocStorage {
 public:
  // Mode 0 mirrors the directory as a forest (LoadDirToForest), any other
  // mode as one tree under the top folder (LoadDirToTree).
  IZvQeloBaseStorage(int32_t mode, const std::string& path, plat::XmlDocument* doc);
  // Frees neither the tree view nor any item.
  ~IZvQeloBaseStorage() override;

  // Slot 4: binds the view, clears it and mirrors the directory; false when
  // the document is not loaded, there is no view, or no RDF, seg_content
  // or directory element (the view then stays bound and empty).
  virtual bool LoadXML(plat::TreeView* view);
  // Slot 5. Forest form: the top directory gets no node (skip-self), its
  // folders and files become top nodes; node texts "0" (folders) and "1".
  virtual void LoadDirToForest(plat::XmlNode dir, plat::TreeNode* parent, bool topLevel, bool skipSelf);
  // Slot 6. Single-root form: node texts "0" (top folder), "1", "2" (files).
  virtual void LoadDirToTree(plat::XmlNode dir, plat::TreeNode* parent);
  virtual void LoadDirExtra(plat::XmlNode) {}
  // Slot 8: the tree into the document, bDirty on success; on failure the
  // tree is mirrored from the document again (an error box when even that
  // fails). The message text is not used.
  virtual bool UpdateFile(int32_t rootFlag, const std::string& message);

  // Slots 9 to 11 do nothing of substance.
  virtual bool TextQuery() { return false; }
  virtual void ApplyTextToTreeView(plat::TreeView* view, const std::string& text);
  virtual void ApplyTextToTreeNode(plat::TreeNode*, const std::string&) {}

  // Item paths: folder ids and the file id joined by "/", empty pieces
  // dropped; the whole path must equal the file's url without "./". The
  // first match decides.
  // Slot 12: in the bound tree; the file item and the node of the folder
  // whose file list holds it.
  virtual bool LocateItemInTreeView(const std::string& path, TMsgFileItem*& item, plat::TreeNode*& folderNode);
  // Slot 13: one level of that search; `level` indexes the component that
  // names a child of `folder`.
  virtual bool LocateMsgFileItemInTreeNode(plat::TreeNode* folder, const std::vector<std::string>& parts,
                                           plat::TreeNode*& folderNode, TMsgFileItem*& item,
                                           const std::string& path, int level);
  // Slot 14: in the document; fills the item from its file element (see
  // LoadItemFromDirContainer) and sets m_bItemValid to the result.
  virtual bool LoadItemByPath(const std::string& path, TQeloItem* item);
  // Slot 15: one level of that search inside a directory element.
  virtual bool LoadItemFromDirContainer(plat::XmlNode dir, const std::vector<std::string>& parts, TQeloItem* item,
                                        const std::string& path, int level);

  // Slot 16: rebuilds the directory element from the bound tree. Root flag
  // 1: the first node is the top folder; 0: the top nodes are written
  // below a made-up "Public" directory. Nothing is changed unless the new
  // element can be made whole. Folder "recycle" comes last at the top.
  virtual bool UpdateDirFromTV(int32_t rootFlag);
  // Slot 17: one folder node and everything below it.
  virtual void SaveFolderNode(plat::XmlNode list, plat::TreeNode* node);
  // Slot 18: one file element per entry of the folder's file list.
  virtual void SaveFolderFiles(plat::XmlNode list, TQeloItem* folder);

  // The type code of a type name (exact names) and its link flag.
  static int8_t GetItemTypeCode(const std::string& name, int32_t& linkFlag);
  // The type of an item outside a bound tree: always "unknown" (12).
  uint8_t QueryUnlistedItem(const std::string&) const { return 12; }

  // The path components: split at '/', empty pieces dropped.
  static std::vector<std::string> SplitItemPath(const std::string& path);

  int32_t m_bTreeBound = 0;
  int32_t m_iTreeMode;
  plat::TreeView* m_pTreeView = nullptr;  // not owned

 protected:
  // The directory element of the document (RDF, seg_content and directory
  // each present with children); null otherwise.
  plat::XmlNode FindDirectory() const;
  plat::XmlNode FindContent() const;

 private:
  void ReadFileElement(plat::XmlNode file, plat::TreeNode*& current, TQeloItem* folder, bool& topLevel,
                       bool forest);

  int m_iLoadDepth = 0;
};

namespace zv {

inline constexpr const char* kUntitledItem = "(无标题)";

// Directories nested deeper than this are not read: a hostile document
// must not exhaust the stack.
inline constexpr int kMaxDirDepth = 256;

// The elements of one folder appended to `parent` (directory with its
// attributes, dir_id, dir_box, dir_title, dir_view unless withView is
// false, dir_list); the new dir_list, and the new directory element in
// *directory. Folders that are not TMsgFolderItem get the dir_box values
// of a new folder.
plat::XmlNode AppendFolderElements(plat::XmlNode parent, const TQeloItem& folder, bool withView,
                                   plat::XmlNode* directory = nullptr);
// The elements of one file appended to `list`.
void AppendFileElements(plat::XmlNode list, const TMsgFileItem& file);

}  // namespace zv
