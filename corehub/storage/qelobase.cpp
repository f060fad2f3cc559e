/*
 * Mirrors the directory element of a loaded document into a tree view, as a forest or as one tree
 * under the top folder, and turns type names and item paths into codes and parts. LoadXML binds
 * and clears the view, finds the directory and starts one of two recursive readers. Both make an
 * item, hang it on a node and only then read its remaining values; files go through
 * ReadFileElement in both forms. The readers share the bound view, the tree mode, the store mark
 * and a depth counter held in the store. UpdateFile goes the other way and reloads the view when
 * the write fails.
 */
#include "corehub/storage/qelobase.h"

#include <cstring>
#include <optional>

#include "common/gbktext.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qelotext.h"
#include "common/valuetext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/msgbox.h"
#include "platform/treeview.h"

using plat::TreeNode;
using plat::XmlNode;
using namespace zv::qelotext;

namespace zv::qelotext {

// Stands in for a missing folder date and for a missing or unreadable update_dt of a file. A
// file's own date does not use it: that keeps the value the item was made with.
double DefaultItemDate() {
  double d = 0;
  zv::EncodeDate(2009, 6, 6, d);
  return d;
}

}  // namespace zv::qelotext

namespace {

// Limits in bytes: ids are cut to 127, file urls and file titles to 511, each after trimming.
// Folder urls and folder titles are not cut.
constexpr size_t kIdCut = 127;
constexpr size_t kTextCut = 511;

// Counts one level of recursion for as long as it lives. The destructor takes the level back on
// the early returns and on a conversion error as well, so sibling directories start from the same
// depth.
struct DepthGuard {
  explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
  ~DepthGuard() { --m_depth; }
  int& m_depth;
};

// frgdcolor, bkgdcolor and read of dir_view or file_view.
void ReadView(XmlNode view, TQeloItem& item) {
  // A null node, meaning the view element is absent, leaves the item's values alone. Only the
  // exact text "false" clears m_bRead; "False" or a missing attribute keeps what the item had.
  if (!view) return;
  ReadI32(view, "frgdcolor", item.m_i32FrgdColor);
  ReadI32(view, "bkgdcolor", item.m_i32BkgdColor);
  if (std::optional<std::string> read = view.Attribute("read"); read && *read == "false") item.m_bRead = 0;
}

// Sets only what the box carries; an absent attribute leaves the new folder's own value. A count
// such as "x" makes ReadI32 throw, and nothing here catches it.
void ReadDirBox(XmlNode box, TMsgFolderItem& folder) {
  if (!box) return;
  ReadU16(box, "srvcls", folder.m_ui16SrvCls);
  if (auto v = box.Attribute("zvid")) folder.m_ui64Zvid = atoull(v->c_str());
  if (auto v = box.Attribute("nickname")) folder.m_strNickname = *v;
  ReadI32(box, "count", folder.m_i32Count);
  if (auto v = box.Attribute("update_dt")) folder.m_dtUpdate = VekorEncdecText2CBDt(*v);
}

// dir_box, dir_view, the date (2009/06/06 by default) and size of a folder.
void ReadFolderValues(XmlNode dir, TMsgFolderItem& folder) {
  // Called after the folder has its node, so an error thrown from here leaves a folder that the
  // tree already holds, not a loose one.
  ReadDirBox(Child(dir, "dir_box"), folder);
  ReadView(Child(dir, "dir_view"), folder);
  folder.m_dtDate = DefaultItemDate();
  if (auto v = dir.Attribute("date")) folder.m_dtDate = VekorEncdecText2CBDt(*v);
  folder.m_i32Size = 0;
  ReadI32(dir, "size", folder.m_i32Size);
}

// The folder of a directory element, or null when its dir_id is empty or
// no item can be made.
TMsgFolderItem* MakeFolder(XmlNode dir) {
  // The url and the title are taken as they stand, blanks included, while the id is trimmed first,
  // so an id of blanks counts as empty. The caller owns the result until a tree node takes it.
  std::string url = dir.Attribute("url").value_or("");
  std::string id = Cut(zv::TrimText(ChildText(dir, "dir_id")), kIdCut);
  if (id.empty()) return nullptr;
  XmlNode titleNode = Child(dir, "dir_title");
  std::string title = titleNode && titleNode.IsTextElement() ? titleNode.Text() : zv::kUntitledItem;
  auto* folder = new (std::nothrow) TMsgFolderItem(id, url);
  // An item can be allocated and still report itself invalid; it is deleted here so that callers
  // have just the null case to handle.
  if (folder && !folder->m_bItemValid) {
    delete folder;
    folder = nullptr;
  }
  if (!folder) return nullptr;
  folder->m_ui8Type = c_i8QeloFolder;
  folder->m_strTitle = title;
  return folder;
}

}  // namespace

IZvQeloBaseStorage::IZvQeloBaseStorage(int32_t mode, const std::string& path, plat::XmlDocument* doc)
    : IZvXMLDocStorage(path, doc), m_iTreeMode(mode) {}

IZvQeloBaseStorage::~IZvQeloBaseStorage() = default;

// The elements are looked up by namespace, so their prefix does not matter here. The readers below
// compare whole names such as "qelo:directory", so within a dir_list the prefix does matter.
XmlNode IZvQeloBaseStorage::FindContent() const {
  if (!m_pXMLDoc) return {};
  XmlNode rdf = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
  if (!rdf || !rdf.HasChildNodes()) return {};
  return rdf.FindNode("seg_content", zv::kQeloNamespace);
}

XmlNode IZvQeloBaseStorage::FindDirectory() const {
  XmlNode content = FindContent();
  if (!content || !content.HasChildNodes()) return {};
  XmlNode dir = content.FindNode("directory", zv::kQeloNamespace);
  return dir && dir.HasChildNodes() ? dir : XmlNode{};
}

bool IZvQeloBaseStorage::LoadXML(plat::TreeView* view) {
  if (!bLoaded || !view) return false;
  // Binding and clearing come before the search for the directory, so a document without one
  // leaves an empty view and not the nodes of an earlier load.
  m_pTreeView = view;
  m_bTreeBound = 1;
  view->Clear();
  view->ReadOnly = true;
  view->AutoExpand = false;
  view->HotTrack = true;
  XmlNode dir = FindDirectory();
  if (!dir) return false;
  // The result tells that a directory was found, not that nodes were made: in the single-root form
  // a top folder with an empty id gives true and an empty tree.
  m_iLoadDepth = 0;
  if (m_iTreeMode == 0)
    LoadDirToForest(dir, nullptr, true, true);
  else
    LoadDirToTree(dir, nullptr);
  return true;
}

// Makes one file item and places it. At the top of the forest it becomes a top node and joins no
// file list; otherwise it becomes a child of `current` and is entered in the list of `folder`.
// `current` is changed only when the file is the first node of the view, so that later files are
// added beside it.
void IZvQeloBaseStorage::ReadFileElement(XmlNode file, TreeNode*& current, TQeloItem* folder, bool& topLevel,
                                         bool forest) {
  std::string url = Cut(zv::TrimText(file.Attribute("url").value_or("")), kTextCut);
  std::string id = Cut(zv::TrimText(ChildText(file, "file_id")), kIdCut);
  XmlNode titleNode = Child(file, "file_title");
  std::string title = titleNode && titleNode.IsTextElement() ? Cut(zv::TrimText(titleNode.Text()), kTextCut)
                                                              : std::string(zv::kUntitledItem);
  XmlNode attrib = Child(file, "file_attrib");
  std::string type = attrib ? attrib.Attribute("type").value_or("unknown") : "unknown";
  // An entry without an id cannot be addressed; it alone is passed over.
  // Entries of every type are read, so that writing the tree back keeps
  // them; one without file_box gets the values an absent file_box means.
  if (id.empty()) return;
  // These values hold one by one: a box with only start_page_no="2" gives start page 2 and end
  // page 1.
  int32_t startPage = 1, endPage = 1, prevRows = 0, endRows = 0;
  double update = DefaultItemDate();
  if (XmlNode box = Child(file, "file_box")) {
    ReadI32(box, "start_page_no", startPage);
    ReadI32(box, "end_page_no", endPage);
    ReadI32(box, "prevpg_row_count", prevRows);
    ReadI32(box, "endpg_row_count", endRows);
    // An update_dt that cannot be read costs only that date. The page and row numbers are read
    // outside the try, so a bad one ends the load; no item exists yet at that point.
    try {
      if (auto v = box.Attribute("update_dt")) update = VekorEncdecText2CBDt(*v);
    } catch (...) {
      update = DefaultItemDate();
    }
  }
  TMsgFileItem* item = nullptr;
  if (!zv::NewMsgFileItem(id, url, startPage, endPage, prevRows, endRows, update, &item)) return;
  item->m_strTitle = title;
  int32_t link = 0;
  item->m_ui8Type = GetItemTypeCode(type, link);
  item->m_bLinkType = link;
  // A store mark of 0 gives the item 2, any other mark gives it 0. The mark is looked at during
  // the load, so it has to be set before LoadXML.
  item->m_ui8StoreMark = m_ui32StoreMark == 0 ? 2 : 0;

  TreeNode* node = nullptr;
  if (forest && topLevel) {
    node = m_pTreeView->Add(current, "1", item);
    if (node && m_pTreeView->Count() == 1) current = node;
  } else if (folder && folder->m_pFileList) {
    node = m_pTreeView->AddChild(current, forest ? "1" : "2", item);
    if (node) folder->m_pFileList->AddObject(id, item);
  }
  // No node means nobody has taken the item, so it is freed here. From here on it hangs on its
  // node and must not be deleted in this method.
  if (!node) {
    delete item;
    return;
  }

  std::string raw = zv::TrimText(file.Attribute("raw_url").value_or(""));
  item->m_strRawUrl = raw.empty() ? "about:blank" : raw;
  if (auto contentId = file.Attribute("content_id")) {
    // A digest that is short or not hexadecimal leaves the rest of the
    // file's values at their defaults.
    if (contentId->size() < 32 || !VekorEncdecHex2Bin(contentId->data(), 32, item->m_aContentMD5)) return;
  }
  // Reached when content_id is absent or its first 32 characters are hexadecimal; characters after
  // those are ignored. Title, type, pages and raw url are set earlier and do not depend on it.
  if (attrib) {
    if (auto v = attrib.Attribute("date")) item->m_dtDate = VekorEncdecText2CBDt(*v);
    ReadI32(attrib, "size", item->m_i32Size);
    ReadU16(attrib, "from_srvcls", item->m_ui16FromSrvCls);
    if (auto v = attrib.Attribute("from_zvid")) item->m_ui64FromZvid = atoull(v->c_str());
    if (auto v = attrib.Attribute("from_http")) item->m_strFromHttp = zv::TrimText(*v);
  }
  ReadView(Child(file, "file_view"), *item);
  if (XmlNode loc = Child(file, "file_loc")) ReadFileLoc(loc, item->m_FileLoc);
  XmlNode abstract = Child(file, "file_abstract");
  if (abstract && abstract.IsTextElement()) item->m_strAbstract = zv::TrimText(abstract.Text());
  XmlNode tag = Child(file, "file_tag");
  if (tag && tag.IsTextElement()) item->m_strTag = zv::TrimText(tag.Text());
}

void IZvQeloBaseStorage::LoadDirToForest(XmlNode dir, TreeNode* parent, bool topLevel, bool skipSelf) {
  // The top directory counts as a level although it gets no node here, so a deep chain shows 255
  // nodes in this form and 256 in the single-root form.
  if (!m_pTreeView || m_iLoadDepth >= zv::kMaxDirDepth) return;
  DepthGuard depth(m_iLoadDepth);
  TreeNode* current = nullptr;
  TMsgFolderItem* folder = nullptr;
  if (!skipSelf) {
    folder = MakeFolder(dir);
    if (!folder) return;
    // With `topLevel` set the folder is added beside `parent`, otherwise below it. Clearing the
    // flag makes everything inside this folder go in as children.
    if (parent && topLevel) {
      current = m_pTreeView->Add(parent, "0", folder);
      topLevel = false;
    } else if (parent) {
      current = m_pTreeView->AddChild(parent, "0", folder);
    } else {
      current = m_pTreeView->Add(nullptr, "0", folder);
      topLevel = false;
    }
    if (!current) {
      delete folder;
      return;
    }
    ReadFolderValues(dir, *folder);
  }
  XmlNode list = Child(dir, "dir_list");
  if (!list || !list.HasChildNodes()) return;
  // Two passes over the same list put folders before files whatever their order in the document.
  // Elements with another name or without children are passed over.
  for (XmlNode n = Child(list, "directory"); n; n = n.NextSibling()) {
    if (n.NodeName() != "qelo:directory" || !n.HasChildNodes()) continue;
    LoadDirToForest(n, current, topLevel, false);
    // If the first folder left a single node, that node becomes the anchor for the next top
    // entries. If it brought children along, `current` stays null and the next entry is added with
    // a null parent, which makes a top node too.
    if (topLevel && m_pTreeView->Count() == 1) current = m_pTreeView->GetFirstNode();
  }
  for (XmlNode n = Child(list, "file"); n; n = n.NextSibling()) {
    if (n.NodeName() != "qelo:file" || !n.HasChildNodes()) continue;
    ReadFileElement(n, current, folder, topLevel, true);
  }
}

void IZvQeloBaseStorage::LoadDirToTree(XmlNode dir, TreeNode* parent) {
  if (!m_pTreeView || m_iLoadDepth >= zv::kMaxDirDepth) return;
  DepthGuard depth(m_iLoadDepth);
  TMsgFolderItem* folder = MakeFolder(dir);
  if (!folder) return;
  // The folder must be attached before the recursion, since its sub-folders and files are added
  // below `current`.
  TreeNode* current = parent ? m_pTreeView->AddChild(parent, "1", folder) : m_pTreeView->Add(nullptr, "0", folder);
  if (!current) {
    delete folder;
    return;
  }
  folder->m_ui8StoreMark = m_ui32StoreMark == 0 ? 2 : 0;
  ReadFolderValues(dir, *folder);
  XmlNode list = Child(dir, "dir_list");
  if (!list || !list.HasChildNodes()) return;
  for (XmlNode n = Child(list, "directory"); n; n = n.NextSibling())
    if (n.NodeName() == "qelo:directory" && n.HasChildNodes()) LoadDirToTree(n, current);
  // Stays false so that ReadFileElement takes its child branch, where files also enter the
  // folder's list, even for the top folder.
  bool topLevel = false;
  for (XmlNode n = Child(list, "file"); n; n = n.NextSibling())
    if (n.NodeName() == "qelo:file" && n.HasChildNodes()) ReadFileElement(n, current, folder, topLevel, false);
}

// Returns false even when the reload restores the tree, because the changes made in the tree are
// lost then. The box appears only if the reload fails too, which includes having no bound view.
bool IZvQeloBaseStorage::UpdateFile(int32_t rootFlag, const std::string&) {
  if (UpdateDirFromTV(rootFlag)) {
    bDirty = 1;
    return true;
  }
  bool rebuilt = false;
  try {
    rebuilt = LoadXML(m_pTreeView);
  } catch (const std::exception&) {
    rebuilt = false;
  }
  if (!rebuilt) VekorMessageBox("更新*.fav.zv!或*.box.zv!文件失败", "错误", plat::kMbIconStop);
  return false;
}

void IZvQeloBaseStorage::ApplyTextToTreeView(plat::TreeView* view, const std::string& text) {
  ApplyTextToTreeNode(view ? view->Item(0) : nullptr, text);
}

// Codes from 5 up are links: "album" gives 3 and flag 0, "viewurl" gives 10 and flag 1. The flag
// is written for an unknown name too, as 0.
int8_t IZvQeloBaseStorage::GetItemTypeCode(const std::string& name, int32_t& linkFlag) {
  for (int code = 1; code <= 11; ++code) {
    if (name == zv::QeloTypeName(code)) {
      linkFlag = code >= 5 ? 1 : 0;
      return static_cast<int8_t>(code);
    }
  }
  linkFlag = 0;
  return c_i8QeloUnknown;
}

std::vector<std::string> IZvQeloBaseStorage::SplitItemPath(const std::string& path) {
  // '/' is never part of a double-byte character.
  std::vector<std::string> parts;
  size_t start = 0;
  // The test allows start == size, which handles a trailing '/' and an empty path without adding a
  // part. "a//b/" gives "a" and "b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}
