// The tree written back into the directory document.
#include <cstring>
#include <exception>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qelobase.h"
#include "corehub/storage/qelotext.h"
#include "common/valuetext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/treeview.h"

using plat::TreeNode;
using plat::XmlNode;

namespace {

// A folder with exactly this id is held back while the top level is walked and written after the
// folders and files there. Deeper down SaveFolderNode gives it no special place.
constexpr const char* kRecycleId = "recycle";
constexpr const char* kPublicId = "Public";

// Turns a failed AddChild into an exception, so the builders below need no check after each
// element. The exception ends in BuildOrUndo; another caller of AppendFolderElements or
// AppendFileElements has to expect it.
XmlNode Add(XmlNode parent, const char* qname) {
  XmlNode n = parent.AddChild(qname, zv::kQeloNamespace);
  if (!n) throw std::bad_alloc();
  return n;
}

XmlNode AddText(XmlNode parent, const char* qname, const std::string& text) {
  XmlNode n = Add(parent, qname);
  n.SetText(text);
  return n;
}

std::string Dec(int64_t v) { return std::to_string(v); }

// Kept apart from Dec because an id above INT64_MAX would come out negative there:
// 18446744073709551615 would be written as -1. The buffer has room for 64 digits and the
// terminator; base 10 needs at most 20.
std::string Zvid(uint64_t v) {
  char buf[65];
  return ulltoa(v, buf, 10);
}

void SetView(XmlNode parent, const char* qname, const TQeloItem& item) {
  XmlNode v = Add(parent, qname);
  v.SetAttribute("frgdcolor", Dec(item.m_i32FrgdColor));
  v.SetAttribute("bkgdcolor", Dec(item.m_i32BkgdColor));
  // Any non-zero flag counts as read, so 5 is written as "true".
  v.SetAttribute("read", zv::BoolText(item.m_bRead != 0));
}

// A folder item that is not a TMsgFolderItem carries no dir_box values:
// it is written with those of a new folder.
struct FolderBox {
  uint16_t srvcls = 0;
  uint64_t zvid = 0;
  std::string nickname;
  int32_t count = 0;
  double update = 0;
};

FolderBox BoxOf(const TQeloItem& folder) {
  FolderBox b;
  // The cast yields null for a plain TQeloItem, and the defaults of FolderBox then stand.
  if (auto* f = dynamic_cast<const TMsgFolderItem*>(&folder)) {
    b.srvcls = f->m_ui16SrvCls;
    b.zvid = f->m_ui64Zvid;
    b.nickname = f->m_strNickname;
    b.count = f->m_i32Count;
    b.update = f->m_dtUpdate;
  }
  return b;
}

void SetDirBox(XmlNode dir, const FolderBox& b) {
  XmlNode box = Add(dir, "qelo:dir_box");
  box.SetAttribute("srvcls", Dec(b.srvcls));
  box.SetAttribute("zvid", Zvid(b.zvid));
  box.SetAttribute("nickname", b.nickname);
  box.SetAttribute("count", Dec(b.count));
  box.SetAttribute("update_dt", zv::DateTimeText(b.update));
}

// False for a null item too, so a node without an item is passed over like a file.
bool IsFolder(const TQeloItem* item) { return item && !item->m_bIsFile; }

// Takes the new element out again when building it fails half way.
template <typename Build>
bool BuildOrUndo(XmlNode parent, XmlNode& built, Build build) {
  // The build has to set built as soon as its outer element exists. Removing that one element then
  // takes everything added below it along; if the failure came earlier, built is empty and there
  // is nothing to remove.
  try {
    build();
    return true;
  } catch (const std::exception&) {
    if (built) parent.RemoveChild(built);
    return false;
  }
}

}  // namespace

namespace zv {

XmlNode AppendFolderElements(XmlNode parent, const TQeloItem& folder, bool withView, XmlNode* directory) {
  XmlNode dir = Add(parent, "qelo:directory");
  // Handed out before the attributes and children are added, so the caller can still remove the
  // element when one of those throws.
  if (directory) *directory = dir;
  dir.SetAttribute("date", DateTimeText(folder.m_dtDate));
  dir.SetAttribute("size", Dec(folder.m_i32Size));
  dir.SetAttribute("url", folder.m_strUrl);
  AddText(dir, "qelo:dir_id", folder.m_strId);
  SetDirBox(dir, BoxOf(folder));
  AddText(dir, "qelo:dir_title", folder.m_strTitle);
  if (withView) SetView(dir, "qelo:dir_view", folder);
  // The result is the empty dir_list, not the directory: the caller hangs subfolders and files
  // there.
  return Add(dir, "qelo:dir_list");
}

void AppendFileElements(XmlNode list, const TMsgFileItem& file) {
  XmlNode f = Add(list, "qelo:file");
  f.SetAttribute("url", file.m_strUrl);
  f.SetAttribute("raw_url", file.m_strRawUrl);
  f.SetAttribute("content_id", HexText(file.m_aContentMD5, sizeof(file.m_aContentMD5)));
  AddText(f, "qelo:file_id", file.m_strId);
  XmlNode box = Add(f, "qelo:file_box");
  box.SetAttribute("start_page_no", Dec(file.m_i32StartPageNo));
  box.SetAttribute("end_page_no", Dec(file.m_i32EndPageNo));
  box.SetAttribute("prevpg_row_count", Dec(file.m_i32PrevPgRowCount));
  box.SetAttribute("endpg_row_count", Dec(file.m_i32EndPgRowCount));
  box.SetAttribute("update_dt", DateTimeText(file.m_dtUpdate));
  const TQeloFileLoc& l = file.m_FileLoc;
  XmlNode loc = Add(f, "qelo:file_loc");
  loc.SetAttribute("selectno", Dec(l.ui16SelectNo));
  loc.SetAttribute("frag1", Dec(l.ui16Frag1));
  // Offsets and length go out as signed numbers: 3000000000 is written as -1294967296. ReadU32
  // accepts down to INT32_MIN and casts back to the same 32 bits, so no value is lost.
  loc.SetAttribute("offset1", Dec(static_cast<int32_t>(l.ui32Offset1)));
  loc.SetAttribute("subnum1", Dec(l.ui16SubNum1));
  loc.SetAttribute("frag2", Dec(l.ui16Frag2));
  loc.SetAttribute("offset2", Dec(static_cast<int32_t>(l.ui32Offset2)));
  loc.SetAttribute("subnum2", Dec(l.ui16SubNum2));
  loc.SetAttribute("length", Dec(static_cast<int32_t>(l.ui32Length)));
  AddText(f, "qelo:file_title", file.m_strTitle);
  XmlNode attrib = Add(f, "qelo:file_attrib");
  attrib.SetAttribute("type", QeloTypeName(file.m_ui8Type));
  attrib.SetAttribute("date", DateTimeText(file.m_dtDate));
  attrib.SetAttribute("size", Dec(file.m_i32Size));
  attrib.SetAttribute("from_srvcls", Dec(file.m_ui16FromSrvCls));
  attrib.SetAttribute("from_zvid", Zvid(file.m_ui64FromZvid));
  attrib.SetAttribute("from_http", file.m_strFromHttp);
  AddText(f, "qelo:file_abstract", file.m_strAbstract);
  AddText(f, "qelo:file_tag", file.m_strTag);
  SetView(f, "qelo:file_view", file);
}

}  // namespace zv

// With a non-zero rootFlag the first top node is itself the directory, and its siblings are not
// written. With zero, every top node is placed below a made-up "Public" directory. Only the
// document in memory changes; bDirty and the file on disk are left to the caller.
bool IZvQeloBaseStorage::UpdateDirFromTV(int32_t rootFlag) {
  if (!bLoaded || !m_bTreeBound || !m_pTreeView) return false;
  if (!m_pXMLDoc) return false;
  XmlNode rdf = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
  if (!rdf || !rdf.HasChildNodes()) return false;
  XmlNode content = rdf.FindNode("seg_content", zv::kQeloNamespace);
  if (!content) return false;

  // The tree is checked and the new directory made whole before the old
  // one goes, so that a failed write leaves the document as it was.
  const TreeNode* top = m_pTreeView->GetFirstNode();
  TQeloItem* topItem = zv::NodeItem(top);
  if (rootFlag != 0 && (!topItem || !topItem->m_bItemValid)) return false;
  // Looked up before the build, while it is still the only candidate; for a time both directories
  // stand under seg_content.
  XmlNode old = content.FindNode("directory", zv::kQeloNamespace);
  XmlNode built;

  bool ok = BuildOrUndo(content, built, [&] {
    if (rootFlag != 0) {
      XmlNode list = zv::AppendFolderElements(content, *topItem, false, &built);
      const TreeNode* recycle = nullptr;
      for (const TreeNode* c = top->GetFirstChild(); c; c = c->GetNextSibling()) {
        TQeloItem* item = zv::NodeItem(c);
        // File nodes are skipped here because files are written from the folder's m_pFileList,
        // whatever nodes the tree shows.
        if (!IsFolder(item)) continue;
        if (item->m_strId == kRecycleId) {
          // The first such folder wins; a later one with the same id is not written at all.
          if (!recycle) recycle = c;
          continue;
        }
        SaveFolderNode(list, const_cast<TreeNode*>(c));
      }
      if (topItem->m_pFileList) SaveFolderFiles(list, topItem);
      if (recycle) SaveFolderNode(list, const_cast<TreeNode*>(recycle));
      return;
    }
    built = Add(content, "qelo:directory");
    built.SetAttribute("url", "./");
    AddText(built, "qelo:dir_id", kPublicId);
    SetDirBox(built, FolderBox{});
    AddText(built, "qelo:dir_title", kPublicId);
    XmlNode list = Add(built, "qelo:dir_list");
    // File nodes at the top have no folder whose list could name them. This temporary folder
    // gathers them in node order, so that SaveFolderFiles can write them after the folders.
    TMsgFolderItem files("", "");
    if (!files.m_bItemValid || !files.m_pFileList) throw std::bad_alloc();
    const TreeNode* recycle = nullptr;
    for (const TreeNode* n = top; n; n = n->GetNextSibling()) {
      TQeloItem* item = zv::NodeItem(n);
      if (!item) continue;
      if (item->m_bIsFile) {
        // File lists hold file items only.
        if (auto* file = dynamic_cast<TMsgFileItem*>(item)) files.m_pFileList->AddObject("2", file);
      } else if (item->m_strId == kRecycleId) {
        if (!recycle) recycle = n;
      } else {
        SaveFolderNode(list, const_cast<TreeNode*>(n));
      }
    }
    SaveFolderFiles(list, &files);
    if (recycle) SaveFolderNode(list, const_cast<TreeNode*>(recycle));
  });
  if (!ok) return false;
  // Reached only when the new directory is complete. A document that had none simply keeps the new
  // one.
  if (old) content.RemoveChild(old);
  return true;
}

// Writes the folder, then its subfolders by recursion in node order, then its files. An invalid
// item, or a node without one, drops the whole branch below it. The stack grows with the depth of
// the tree.
void IZvQeloBaseStorage::SaveFolderNode(XmlNode list, TreeNode* node) {
  TQeloItem* item = zv::NodeItem(node);
  if (!item || !item->m_bItemValid) return;
  XmlNode childList = zv::AppendFolderElements(list, *item, true);
  for (TreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (IsFolder(zv::NodeItem(c))) SaveFolderNode(childList, c);
  if (item->m_pFileList) SaveFolderFiles(childList, item);
}

void IZvQeloBaseStorage::SaveFolderFiles(XmlNode list, TQeloItem* folder) {
  if (!folder || !folder->m_pFileList) return;
  const TMsgFileList& files = *folder->m_pFileList;
  // List order is document order, and empty slots are passed over.
  for (int i = 0; i < files.Count(); ++i)
    if (const TMsgFileItem* file = files.Objects(i)) zv::AppendFileElements(list, *file);
}
