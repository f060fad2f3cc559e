/*
 * Keeps a message box as an XML directory document mirrored in a tree view, with the file bytes in
 * two fragment files chosen by size. A new box is written straight to disk; later changes need a
 * loaded document bound to a tree. Storing a file goes from item and tree node to allocation
 * table, fragment bytes, directory and finally the saved document, so the directory is saved only
 * after the bytes it points to. m_nOpenSelectNo is shared state: it must be set before
 * OpenFragFile and decides which file CloseFragFile closes. Snapshot is taken before a change and
 * Rollback replays it on failure.
 */
#include "corehub/stores/msgbox.h"

#include <cstring>
#include <exception>

#include "common/gbktext.h"
#include "common/log.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/storage/docskeleton.h"
#include "common/valuetext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/treeview.h"

using plat::TreeNode;

namespace {

void ErrorBox(const char* text) { VekorMessageBox(text, "错误", plat::kMbIconStop); }

// Keeps the trailing slash: "a/b.prv" gives "a/". A path without a slash gives an empty string,
// which OpenFragFile takes as no folder to create.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Takes out each entry that points to the item, duplicates included. The index stays put after
// Extract because the next entry moves into the freed slot. The item itself is not deleted here;
// callers do that afterwards.
void DropFromList(TQeloItem* folder, const TQeloItem* item) {
  if (!folder || !folder->m_pFileList) return;
  TMsgFileList& list = *folder->m_pFileList;
  for (int i = 0; i < list.Count();) {
    if (list.Objects(i) == item)
      list.Extract(i);
    else
      ++i;
  }
}

}  // namespace

IZvMsgBox::IZvMsgBox(const std::string& path, plat::XmlDocument* doc) : IZvQeloFragStorage(1, path, doc) {}

IZvMsgBox::~IZvMsgBox() {
  for (int t = 0; t < kSupplyTypes; ++t) SupplyFile(t)->Close();
}

bool IZvMsgBox::Initial() {
  bDirty = 0;
  bValid = 1;
  return true;
}

void IZvMsgBox::MarkModified() {
  bDirty = 1;
  bValid = 1;
}

// Returns false without touching the disk when the document is missing, the kind is not Box, the
// id is blank or the path is taken. Later failures may leave created folders behind.
bool IZvMsgBox::CreateNewBox(const std::string& dirId, const std::string& title) {
  if (!m_pXMLDoc || Kind() != EZvDocKind::Box || m_strFullPath.empty()) return false;
  if (zv::TrimText(dirId).empty() || plat::FileExists(m_strFullPath)) return false;
  if (!plat::CreateFolders(m_strDir)) return false;
  if (!m_pXMLDoc->LoadFromBytes(zv::BlankDocument())) return false;
  // Stays 0 until the file is on disk, so a failure from here on leaves the store marked as not
  // loaded, and Snapshot then returns an empty string.
  bLoaded = 0;
  plat::XmlNode content = FindContent();
  if (!content) return false;
  const std::string now = zv::DateTimeText(VekorLocalNowDateTime());
  for (int t = 0; t < kSupplyTypes; ++t) {
    plat::XmlNode table = content.AddChild(std::string("qelo:") + SupplyTableName(t), zv::kQeloNamespace);
    if (!table) return false;
    table.SetAttribute("size", "0");
    table.SetAttribute("last_frag", "0");
    table.SetAttribute("last_subfrag", "0");
    table.SetAttribute("use_frags", "1");
    table.SetAttribute("date", now);
    // Fragment 0 is added to match the last_frag value of 0 set above, so each table starts with
    // one fragment to allocate from.
    if (!AddFragAlloc(table, 0)) return false;
  }
  TMsgFolderItem top(zv::TrimText(dirId), "./");
  if (!top.m_bItemValid) return false;
  top.m_strTitle = title;
  try {
    zv::AppendFolderElements(content, top, false);
  } catch (const std::exception&) {
    return false;
  }
  // Nothing to back up yet: the file is written directly.
  if (!plat::CreateFolders(FolderOf(m_strPrvFile))) return false;
  if (!zv::ReplaceFileContents(m_strFullPath, m_pXMLDoc->SaveToBytes())) return false;
  bLoaded = 1;
  bDirty = 0;
  return true;
}

bool IZvMsgBox::OpenFragFile() {
  // Maps the select number to the supply index: 1 gives 0 (PRV), 2 gives 1 (PRV2). Other values,
  // such as the 0 given to oversized items, are refused before a handle is touched.
  int supply = m_nOpenSelectNo == 1 ? 0 : m_nOpenSelectNo == 2 ? 1 : -1;
  if (supply < 0) return false;
  plat::OpenFile* file = SupplyFile(supply);
  const std::string& name = *SupplyFileName(supply);
  file->Close();
  if (name.empty()) return false;
  std::string folder = FolderOf(name);
  if (!folder.empty() && !plat::FolderExists(folder)) plat::CreateFolders(folder);
  if (!file->Open(name, plat::OpenFile::Mode::OpenOrCreate)) return false;
  // The file is closed again when the lock is refused, so a failed open leaves no handle behind.
  if (!file->TryLockExclusive()) {
    zv::LogAppendF("IZvMsgBox::OpenFragFile() error: %s is in use", m_strFileName.c_str());
    file->Close();
    return false;
  }
  return file->Handle() != -1;
}

void IZvMsgBox::CloseFragFile() { (m_nOpenSelectNo == 1 ? m_hPrvFile : m_hPrv2File).Close(); }

void IZvMsgBox::CloseBoth() {
  m_hPrvFile.Close();
  m_hPrv2File.Close();
}

std::string IZvMsgBox::Snapshot() const {
  return bLoaded && m_pXMLDoc ? m_pXMLDoc->SaveToBytes() : std::string();
}

// Undoes a failed change in a fixed order: unlink the item, drop its node, free it, restore the
// document, then mirror the tree again. After this, item pointers taken from the old tree must not
// be used, since LoadXML rebuilds it. With a null node and item only the document and tree are
// restored.
void IZvMsgBox::Rollback(const std::string& before, int32_t dirtyBefore, TreeNode* newNode, TQeloItem* newItem) {
  if (newNode) {
    DropFromList(zv::NodeItem(newNode->Parent()), newItem);
    // Clearing the node's data first keeps the view's deletion hook from freeing the item, which
    // is deleted once below.
    newNode->SetData(nullptr);
    m_pTreeView->Delete(newNode);
  }
  delete newItem;
  // An empty snapshot means the document was not loaded when it was taken, so there is nothing to
  // put back.
  if (!before.empty() && !m_pXMLDoc->LoadFromBytes(before)) bLoaded = 0;  // never save a half-restored document
  bDirty = dirtyBefore;
  bool rebuilt = false;
  try {
    rebuilt = LoadXML(m_pTreeView);
  } catch (const std::exception&) {
    rebuilt = false;
  }
  if (!rebuilt) VekorMessageBox(zv::kMsgBoxRestoredText, "提示", plat::kMbIconInformation);
}

bool IZvMsgBox::LoadMsgFileItem(const std::string& path, void* buffer, size_t capacity) {
  // Drops one leading prefix only: "./a/b" and "/a/b" both become "a/b".
  std::string p = path;
  if (p.compare(0, 2, "./") == 0)
    p.erase(0, 2);
  else if (!p.empty() && p[0] == '/')
    p.erase(0, 1);
  if (!m_bTreeBound || !m_pTreeView) {
    if (bLoaded) QueryUnlistedItem(p);  // never a "msgfile": nothing is loaded
    return false;
  }
  TMsgFileItem* item = nullptr;
  TreeNode* folder = nullptr;
  if (!LocateItemInTreeView(p, item, folder) || item->m_ui8Type != c_i8QeloMsgFile) return false;
  const uint16_t select = item->m_FileLoc.ui16SelectNo;
  if (select != 1 && select != 2) return false;
  m_nOpenSelectNo = select;
  if (!OpenFragFile()) {
    ErrorBox(zv::kMsgBoxOpenReadText);
    return false;
  }
  // The supply index is one less than the select number, so select 2 reads with supply 1. The
  // item's own location decides the file here, not a size passed by the caller.
  bool ok = ReadItemFragments(select - 1, item->m_FileLoc, buffer, capacity);
  CloseFragFile();
  return ok;
}

// Owns the folder item from the call on: it is deleted here if the parent is not a node of the
// bound tree or the node cannot be added. Once added it stays with the tree, even when the
// function returns false because writing failed.
bool IZvMsgBox::SaveMsgFolderItem(int32_t updateFlag, TreeNode* parent, TQeloItem* folder) {
  if (!folder) return false;
  if (!m_bTreeBound || !m_pTreeView || !parent || parent->Owner() != m_pTreeView ||
      !m_pTreeView->AddChild(parent, "1", folder)) {
    delete folder;
    return false;
  }
  if (!UpdateFile(updateFlag, "IZvMsgBox::SaveMsgFolderItem() - 写入文件失败, 自动复原")) return false;
  return SaveToFile();
}

// Except for a null item, each false return means the item has been freed, either here or by
// Rollback, so the caller must not touch it again.
bool IZvMsgBox::SaveMsgFileItem(int32_t updateFlag, TreeNode* parent, uint32_t contentLength, int64_t reqSize,
                                const void* content, TQeloItem* item) {
  if (!item) return false;
  // File lists and file nodes hold TMsgFileItem objects only.
  auto* file = dynamic_cast<TMsgFileItem*>(item);
  if (!m_bTreeBound || !m_pTreeView || !parent || parent->Owner() != m_pTreeView || !file || !file->m_bItemValid) {
    if (!file) zv::LogAppend("IZvMsgBox::SaveMsgFileItem() error: not a file item");
    delete item;
    return false;
  }
  // The units written and the bytes read back are those of the request:
  // a content longer than it would be cut or read from other items.
  if (static_cast<int64_t>(contentLength) > reqSize || (contentLength > 0 && !content)) {
    zv::LogAppend(content ? "IZvMsgBox::SaveMsgFileItem() error: content longer than its request size"
                          : "IZvMsgBox::SaveMsgFileItem() error: no content");
    delete item;
    return false;
  }
  // A box not read whole takes no new content: its fragment tables cannot
  // tell free units from used ones (TakeSaveBytes logs where it stopped).
  if (std::string unused; !ReadWhole() && !TakeSaveBytes(unused)) {
    delete item;
    return false;
  }
  if (plat::FreeSpace(m_strPrvFile.empty() ? m_strDir : m_strPrvFile) < kMinFreeSpace) {
    VekorMessageBox(zv::kMsgBoxLowSpaceText, "警告", plat::kMbIconExclamation);
    delete item;
    return false;
  }
  TQeloItem* folder = zv::NodeItem(parent);
  if (!folder || folder->m_bIsFile || !folder->m_pFileList) {
    delete item;
    return false;
  }

  // Must come before the list, tree and tables change, or Rollback would restore a state that
  // already holds the new item.
  const std::string before = Snapshot();
  const int32_t dirtyBefore = bDirty;
  folder->m_pFileList->AddObject(file->m_strTitle, file);
  TreeNode* node = m_pTreeView->AddChild(parent, "2", file);
  if (!node) {
    DropFromList(folder, file);
    delete file;
    return false;
  }
  CloseBoth();
  // The requested size picks the supply, not the content length: 786432 bytes still go to supply
  // 0, 786433 to supply 1.
  const int supply = reqSize > c_lSize768KB ? 1 : 0;

  // Returns false at the first step that fails and cleans up nothing itself; the code after it
  // closes the files and rolls back. Exceptions from these steps are caught there too and count as
  // failure.
  auto store = [&]() -> bool {
    TQeloFileLoc loc;
    // Above 2 MB no units are allocated. The select number stays 0, which leads to the type error
    // below and then to Rollback.
    if (reqSize > c_lSize2MB) {
      loc = TQeloFileLoc{};
      loc.ui16SelectNo = 0;
      loc.ui32Length = contentLength;
    } else if (!AllocItemFragments(supply, reqSize, contentLength, loc) || !SaveFragAllocTables(supply, loc)) {
      return false;
    }
    // Location and digest are set on the item before UpdateDirFromTV, because the directory is
    // built from the tree that already holds this item.
    file->m_FileLoc = loc;
    uint8_t digest[16];
    if (!VekorEncdecMD5(content, static_cast<int32_t>(contentLength), digest)) {
      zv::LogAppend("IZvMsgBox::SaveMsgFileItem() error: VekorEncdecMD5() failure");
      return false;
    }
    std::memcpy(file->m_aContentMD5, digest, sizeof(digest));
    if (loc.ui16SelectNo == 0) {
      ErrorBox(zv::kMsgBoxTypeErrorText);
      return false;
    }
    m_nOpenSelectNo = loc.ui16SelectNo;
    if (!OpenFragFile()) {
      ErrorBox(zv::kMsgBoxOpenWriteText);
      return false;
    }
    if (!WriteItemFragments(supply, loc, content, contentLength)) return false;
    if (!UpdateDirFromTV(updateFlag)) return false;
    bDirty = 1;
    return SaveToFile();
  };
  bool ok = false;
  try {
    ok = store();
  } catch (const std::exception& e) {
    zv::LogAppendF("IZvMsgBox::SaveMsgFileItem() error: %s", e.what());
    ok = false;
  }
  CloseBoth();
  if (!ok) Rollback(before, dirtyBefore, node, file);
  return ok;
}

// The item stays in the tree and keeps its units; only its bytes, digest and length change. Early
// refusals leave the item as it was.
bool IZvMsgBox::UpdateMsgFileItem(TQeloItem* item, const void* content, uint32_t contentLength, int64_t reqSize) {
  if (!item || !m_bTreeBound || !m_pTreeView) return false;
  if (static_cast<int64_t>(contentLength) > reqSize || (contentLength > 0 && !content)) {
    zv::LogAppend(content ? "IZvMsgBox::UpdateMsgFileItem() error: content longer than its request size"
                          : "IZvMsgBox::UpdateMsgFileItem() error: no content");
    return false;
  }
  // Nor is an item's content overwritten while its directory cannot be saved.
  if (std::string unused; !ReadWhole() && !TakeSaveBytes(unused)) return false;
  CloseBoth();
  const int supply = reqSize > c_lSize768KB ? 1 : 0;
  uint8_t digest[16];
  // Computed before the file is opened, so a digest failure leaves the stored bytes untouched.
  if (!VekorEncdecMD5(content, static_cast<int32_t>(contentLength), digest)) {
    zv::LogAppend("IZvMsgBox::UpdateMsgFileItem() error: VekorEncdecMD5() failure");
    return false;
  }
  const uint16_t select = item->m_FileLoc.ui16SelectNo;
  if (select != 1 && select != 2) {
    ErrorBox(zv::kMsgBoxTypeErrorText);
    return false;
  }
  m_nOpenSelectNo = select;
  if (!OpenFragFile()) {
    ErrorBox(zv::kMsgBoxOpenWriteText);
    CloseBoth();
    return false;
  }
  // The digest and the length change only once the bytes are written, and
  // go back when the directory cannot take them.
  if (!WriteItemFragments(supply, item->m_FileLoc, content, contentLength)) {
    CloseBoth();
    return false;
  }
  CloseBoth();
  // Taken after the bytes are written, since the write changes neither the item's fields nor its
  // allocation here; it covers only the directory update that follows.
  const std::string before = Snapshot();
  const int32_t dirtyBefore = bDirty;
  uint8_t oldDigest[16];
  std::memcpy(oldDigest, item->m_aContentMD5, sizeof(oldDigest));
  const uint32_t oldLength = item->m_FileLoc.ui32Length;
  std::memcpy(item->m_aContentMD5, digest, sizeof(digest));
  item->m_FileLoc.ui32Length = contentLength;
  bool ok = false;
  try {
    ok = UpdateDirFromTV(1);
    if (ok) {
      bDirty = 1;
      ok = SaveToFile();
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    // The old values go back before Rollback, because mirroring the tree again can free this item.
    std::memcpy(item->m_aContentMD5, oldDigest, sizeof(oldDigest));
    item->m_FileLoc.ui32Length = oldLength;
    Rollback(before, dirtyBefore, nullptr, nullptr);
  }
  return ok;
}
