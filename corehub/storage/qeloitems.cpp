/*
 * Builds the items of the tree documents and frees them again. Each constructor layer runs on top
 * of the one before and leaves its success in a flag: m_bValid for the base, m_bItemValid for the
 * item. NewMsgFileItem reads that flag, so a caller gets either a complete file item or null. On
 * the way out, OwnQeloItems hooks FreeQeloItemOfNode into a view, and NodeItem is the checked step
 * from a node to its item that the hook uses to reach the parent folder.
 */
#include "corehub/storage/qeloitems.h"

#include <new>

#include "corehub/runtime/vekorservice.h"
#include "platform/treeview.h"

namespace {

std::string WithoutDotSlash(const std::string& url) {
  // One prefix goes, not a run of them: "././x" gives "./x". A text shorter than two characters,
  // such as ".", compares unequal and is returned whole.
  return url.compare(0, 2, "./") == 0 ? url.substr(2) : url;
}

// The index is the type code, so the order is fixed. Slot 0 serves the codes outside 1 to 11,
// c_i8QeloUnknown (12) among them.
constexpr const char* kTypeNames[] = {"unknown", "msgfile", "mht",     "album",   "blog",      "url",
                                      "qelourl", "albumurl", "blogurl", "favurl", "viewurl", "remarkurl"};

}  // namespace

// The date texts of the documents are fixed for the whole process
// ("yyyy/mm/dd" and "hh:nn:ss", zv::DateTimeText), so constructing an item
// needs to set nothing for them.

TQeloBase::TQeloBase(const std::string& id, const std::string& url)
    : m_strUrl(url), m_strRelUrl(WithoutDotSlash(url)), m_strId(id), m_strUrlCopy(url) {
  m_bValid = 1;
}

TQeloBase::~TQeloBase() = default;

TQeloItem::TQeloItem(int32_t kind, const std::string& id, const std::string& title, const std::string& url)
    : TQeloBase(id, url) {
  if (!m_bValid) return;
  if (kind == 0) {
    m_pFileList.reset(new (std::nothrow) TMsgFileList(plat::ListOwnership::Borrows));
    // Leaves m_bItemValid at its initial 0, which marks a folder without a list as unusable.
    if (!m_pFileList) return;
  }
  m_bIsFile = kind;
  m_bLinkType = 1;
  m_strTitle = title;
  m_ui8Type = kind != 0 ? c_i8QeloUnknown : c_i8QeloFolder;
  m_dtDate = VekorLocalNowDateTime();
  m_i32Size = 0;
  m_ui16FromSrvCls = 1;
  m_ui64FromZvid = 0;
  m_i32FrgdColor = 0;
  m_i32BkgdColor = 15203070;
  m_bItemValid = 1;
}

// The list goes with the folder whatever m_ui8Type has been set to since;
// the file items in it stay alive.
TQeloItem::~TQeloItem() = default;

TMsgFileItem::TMsgFileItem(const std::string& id) : TQeloItem(1, id, id, "") {
  // Overrides the c_i8QeloUnknown that the base constructor sets for any kind other than 0.
  m_ui8Type = c_i8QeloMsgFile;
  m_bLinkType = 0;
}

TMsgFileItem::TMsgFileItem(const std::string& id, const std::string& url, int32_t startPageNo, int32_t endPageNo,
                           int32_t prevPgRowCount, int32_t endPgRowCount, double update)
    : TQeloItem(1, id, id, url) {
  m_ui8Type = c_i8QeloMsgFile;
  m_bLinkType = 0;
  if (m_bItemValid != 1) return;
  m_i32StartPageNo = startPageNo;
  m_i32EndPageNo = endPageNo;
  m_i32PrevPgRowCount = prevPgRowCount;
  m_i32EndPgRowCount = endPgRowCount;
  m_dtUpdate = update;
}

TMsgFileItem::~TMsgFileItem() = default;

TMsgFolderItem::TMsgFolderItem(const std::string& id, const std::string& url) : TQeloItem(0, id, id, url) {}

TMsgFolderItem::~TMsgFolderItem() = default;

namespace zv {

const char* QeloTypeName(int code) {
  return code >= 1 && code <= 11 ? kTypeNames[code] : kTypeNames[0];
}

bool NewMsgFileItem(const std::string& id, const std::string& url, int32_t startPageNo, int32_t endPageNo,
                    int32_t prevPgRowCount, int32_t endPgRowCount, double update, TMsgFileItem** out) {
  if (!out) return false;
  *out = nullptr;
  auto* item = new (std::nothrow)
      TMsgFileItem(id, url, startPageNo, endPageNo, prevPgRowCount, endPgRowCount, update);
  if (!item) return false;
  // A non-null pointer is not enough, since a constructor can return early without throwing.
  if (!item->m_bItemValid) {
    delete item;
    return false;
  }
  *out = item;
  return true;
}

TQeloItem* NodeItem(const plat::TreeNode* node) {
  return node ? dynamic_cast<TQeloItem*>(node->Data()) : nullptr;
}

void FreeQeloItemOfNode(plat::TreeNode& node) {
  plat::TObject* data = node.Data();
  if (!data) return;
  // Detached before the delete, so the node never points at a freed item.
  node.SetData(nullptr);
  if (auto* file = dynamic_cast<TMsgFileItem*>(data)) {
    // If the parent's item was freed first, its node data is already null and the list step is
    // skipped.
    TQeloItem* folder = NodeItem(node.Parent());
    if (folder && folder->m_pFileList) {
      // Looked up afresh after each Extract, because the indexes shift and the list may hold the
      // same file more than once.
      for (int i = folder->m_pFileList->IndexOfObject(file); i >= 0; i = folder->m_pFileList->IndexOfObject(file))
        folder->m_pFileList->Extract(i);
    }
  }
  delete data;
}

void OwnQeloItems(plat::TreeView& view) { view.SetOnDeletion(&FreeQeloItemOfNode); }

}  // namespace zv
