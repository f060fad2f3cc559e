// Items found by their item path, in the bound tree or in the document.
#include "common/gbktext.h"
#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qelobase.h"
#include "corehub/storage/qelotext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/treeview.h"

using plat::TreeNode;
using plat::XmlNode;
using namespace zv::qelotext;

namespace {

// The first file of the folder's list with the id; its url must be the
// path. Null when none matches or the first match has another url.
TMsgFileItem* FileInFolder(const TQeloItem* folder, const std::string& id, const std::string& path,
                           const char* where) {
  if (!folder || !folder->m_pFileList) return nullptr;
  const TMsgFileList& files = *folder->m_pFileList;
  for (int i = 0; i < files.Count(); ++i) {
    TMsgFileItem* file = files.Objects(i);
    // The id alone selects the candidate. Entries with another id are passed over without a log
    // line.
    if (!file || file->m_strId != id) continue;
    if (file->m_strRelUrl == path) return file;
    // An id that matches under another url ends the search, even if a later entry would fit. With
    // two files named "dup.jpg" whose urls are "./other.jpg" and "./dup.jpg", the path "dup.jpg"
    // fails at the first.
    zv::LogAppendF("调试信息：IZvQeloBaseStorage::%s()错误", where);
    return nullptr;
  }
  return nullptr;
}

// The first child node that carries an item with the id.
TreeNode* ChildWithId(const TreeNode* node, const std::string& id) {
  for (TreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
    TQeloItem* item = zv::NodeItem(c);
    if (item && item->m_strId == id) return c;
  }
  return nullptr;
}

}  // namespace

// Finds the file item for a path and the folder node that holds it. Folders are matched through
// child nodes, the file itself through the folder's list. Both output references are written only
// on success, so callers must check the result before using them.
bool IZvQeloBaseStorage::LocateItemInTreeView(const std::string& path, TMsgFileItem*& item,
                                              TreeNode*& folderNode) {
  if (!m_bTreeBound || !m_pTreeView) return false;
  std::vector<std::string> parts = SplitItemPath(path);
  TreeNode* root = m_pTreeView->Item(0);
  // A single part names a file directly in the root folder. No part at all, as from an empty path,
  // finds nothing.
  if (parts.size() < 2) {
    if (parts.empty()) return false;
    TMsgFileItem* file = FileInFolder(zv::NodeItem(root), parts[0], path, "LocateItemInTreeView");
    if (!file) return false;
    item = file;
    folderNode = root;
    return true;
  }
  if (!root) return false;
  TreeNode* child = ChildWithId(root, parts[0]);
  // Part 0 was used up by choosing the child, so the descent goes on with part 1.
  return child && LocateMsgFileItemInTreeNode(child, parts, folderNode, item, path, 1);
}

bool IZvQeloBaseStorage::LocateMsgFileItemInTreeNode(TreeNode* folder, const std::vector<std::string>& parts,
                                                     TreeNode*& folderNode, TMsgFileItem*& item,
                                                     const std::string& path, int level) {
  // The negative test comes before the cast, which would turn -1 into a huge index. It also keeps
  // the subtraction below from wrapping.
  if (!folder || level < 0 || static_cast<size_t>(level) >= parts.size()) return false;
  // The last part is the file. For "photos/2009/a.jpg", level 1 leaves two parts and descends into
  // "2009"; level 2 leaves one and looks up "a.jpg".
  if (parts.size() - level < 2) {
    TMsgFileItem* file = FileInFolder(zv::NodeItem(folder), parts[level], path, "LocateMsgFileItemInTreeNode");
    if (!file) return false;
    item = file;
    folderNode = folder;
    return true;
  }
  TreeNode* child = ChildWithId(folder, parts[level]);
  // There is no way back: when the first child with the id leads nowhere, a later sibling with the
  // same id is not tried.
  return child && LocateMsgFileItemInTreeNode(child, parts, folderNode, item, path, level + 1);
}

bool IZvQeloBaseStorage::LoadItemByPath(const std::string& path, TQeloItem* item) {
  if (!item) return false;
  // Cleared up front, so it stays 0 on each early return and also when a conversion further down
  // throws.
  item->m_bItemValid = 0;
  if (!bLoaded) return false;
  XmlNode dir = FindDirectory();
  if (!dir) return false;
  bool found = LoadItemFromDirContainer(dir, SplitItemPath(path), item, path, 0);
  item->m_bItemValid = found ? 1 : 0;
  return found;
}

// Descends one directory per part and fills the item from the file element that the last part
// names. The item's fields are written only after that element is found, so a failed search leaves
// them as they were.
bool IZvQeloBaseStorage::LoadItemFromDirContainer(XmlNode dir, const std::vector<std::string>& parts,
                                                  TQeloItem* item, const std::string& path, int level) {
  if (!dir || !item || !dir.HasChildNodes() || level < 0 || static_cast<size_t>(level) >= parts.size())
    return false;
  XmlNode list = Child(dir, "dir_list");
  if (!list || !list.HasChildNodes()) return false;
  const std::string& part = parts[level];
  if (parts.size() - level >= 2) {
    for (XmlNode n = Child(list, "directory"); n; n = n.NextSibling()) {
      // NextSibling walks over all kinds of siblings, so the name is checked on every step.
      if (n.NodeName() != "qelo:directory" || !n.HasChildNodes()) continue;
      XmlNode id = Child(n, "dir_id");
      if (id && id.IsTextElement() && id.Text() == part)
        return LoadItemFromDirContainer(n, parts, item, path, level + 1);
    }
    return false;
  }
  XmlNode found;
  for (XmlNode n = Child(list, "file"); n; n = n.NextSibling()) {
    if (n.NodeName() != "qelo:file" || !n.HasChildNodes()) continue;
    std::string url = n.Attribute("url").value_or("");
    std::string id = ChildText(n, "file_id");
    // Trimming serves only to reject blank ids; the comparison itself uses the text as it stands.
    if (zv::TrimText(id).empty() || id != part) continue;
    // Same rule as TQeloBase::m_strRelUrl, so a path means the same here as in the tree.
    if ((url.compare(0, 2, "./") == 0 ? url.substr(2) : url) == path) {
      found = n;
      break;
    }
    zv::LogAppend("调试信息：IZvQeloBaseStorage::LoadItemFromDirContainer()错误");
    return false;
  }
  if (!found) return false;

  XmlNode title = Child(found, "file_title");
  // A missing title keeps the item's present one, while raw_url in the next step is overwritten
  // with an empty text when absent.
  if (title && title.IsTextElement()) item->m_strTitle = title.Text();
  item->m_strRawUrl = found.Attribute("raw_url").value_or("");
  // 32 hex digits make the 16 bytes of the digest. A shorter text leaves the old digest in place,
  // and characters after the 32nd are ignored.
  if (auto contentId = found.Attribute("content_id"); contentId && contentId->size() >= 32) {
    uint8_t digest[16] = {};
    // Wipes whatever a failed conversion may have left, so the item gets either a full digest or
    // zeros.
    if (!VekorEncdecHex2Bin(contentId->data(), 32, digest)) std::fill(std::begin(digest), std::end(digest), 0);
    std::copy(std::begin(digest), std::end(digest), item->m_aContentMD5);
  }
  XmlNode attrib = Child(found, "file_attrib");
  int32_t link = 0;
  // A missing element or attribute counts as "unknown", so the type is set in every case and never
  // left over from before.
  item->m_ui8Type = GetItemTypeCode(attrib ? attrib.Attribute("type").value_or("unknown") : "unknown", link);
  item->m_bLinkType = link;
  if (attrib) {
    if (auto v = attrib.Attribute("date")) item->m_dtDate = VekorEncdecText2CBDt(*v);
    ReadI32(attrib, "size", item->m_i32Size);
    ReadU16(attrib, "from_srvcls", item->m_ui16FromSrvCls);
    if (auto v = attrib.Attribute("from_zvid")) item->m_ui64FromZvid = atoull(v->c_str());
    if (auto v = attrib.Attribute("from_http")) item->m_strFromHttp = *v;
  }
  // A number that does not convert, such as length="many", throws out of here. Title, digest and
  // type have been replaced by then, but m_bItemValid is still 0.
  if (XmlNode loc = Child(found, "file_loc")) ReadFileLoc(loc, item->m_FileLoc);
  XmlNode abstract = Child(found, "file_abstract");
  if (abstract && abstract.IsTextElement()) item->m_strAbstract = abstract.Text();
  XmlNode tag = Child(found, "file_tag");
  if (tag && tag.IsTextElement()) item->m_strTag = tag.Text();
  return true;
}
