// The items of the tree documents (message boxes and albums): folders and
// files as the directory document describes them. Every node of a tree view
// that a tree document mirrors carries one item as its data; a folder also
// keeps the list of its file items.
//
// Ownership: an item attached to a node belongs to the tree's owner, who
// frees it through the tree view's deletion hook (OwnQeloItems installs the
// one of this module). A folder's file list refers to file items that are
// attached to nodes and never frees them; the folder frees the list itself
// whatever its type code says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/stringlist.h"

namespace plat {
class TreeNode;
class TreeView;
}  // namespace plat

// Where a stored file's bytes lie in the fragment files. It crosses to the
// host inside the flat item records, so its layout is fixed.
struct TQeloFileLoc {
  uint16_t ui16SelectNo = 1;  // 1: 8 KB units (PRV), 2: 16 KB units (PRV2), 0: in no fragment file
  uint16_t ui16Frag1 = 0;
  uint32_t ui32Offset1 = 0;  // bytes inside the fragment, a whole number of units
  uint16_t ui16SubNum1 = 0;  // units of the first piece
  uint16_t ui16Frag2 = 0;    // a one-piece item repeats the first piece here
  uint32_t ui32Offset2 = 0;
  uint16_t ui16SubNum2 = 0;
  uint16_t ui16Zero = 0;
  uint32_t ui32Length = 0;  // bytes of the item
};
static_assert(sizeof(TQeloFileLoc) == 24);
static_assert(offsetof(TQeloFileLoc, ui16Frag1) == 2);
static_assert(offsetof(TQeloFileLoc, ui32Offset1) == 4);
static_assert(offsetof(TQeloFileLoc, ui16SubNum1) == 8);
static_assert(offsetof(TQeloFileLoc, ui16Frag2) == 10);
static_assert(offsetof(TQeloFileLoc, ui32Offset2) == 12);
static_assert(offsetof(TQeloFileLoc, ui16SubNum2) == 16);
static_assert(offsetof(TQeloFileLoc, ui32Length) == 20);

// Type codes of m_ui8Type; the names the documents carry are in
// zv::QeloTypeName.
enum : int8_t {
  c_i8QeloFolder = 0,
  c_i8QeloMsgFile = 1,
  c_i8QeloUnknown = 12,
};

class TMsgFileItem;
using TMsgFileList = plat::StringList<TMsgFileItem>;

class TQeloBase : public plat::TObject {
 public:
  TQeloBase(const std::string& id, const std::string& url);
  ~TQeloBase() override;

  int32_t m_bValid = 0;
  uint32_t m_ui32Spare1 = 0, m_ui32Spare2 = 0, m_ui32Spare3 = 0, m_ui32Spare4 = 0, m_ui32Spare5 = 0;
  int32_t m_bRead = 1;
  uint8_t m_ui8StoreMark = 2;
  uint32_t m_ui32Spare6 = 0;
  std::string m_strUrl;
  std::string m_strRelUrl;  // m_strUrl without a leading "./"
  std::string m_strId;
  std::string m_strUrlCopy;
  std::string m_strRawUrl;
  uint8_t m_aContentMD5[16] = {};
  uint32_t m_ui32Spare7 = 0;
  TQeloFileLoc m_FileLoc;
};

class TQeloItem : public TQeloBase {
 public:
  // kind 0 makes a folder (with its file list), any other kind a file.
  TQeloItem(int32_t kind, const std::string& id, const std::string& title, const std::string& url);
  ~TQeloItem() override;

  int32_t m_bItemValid = 0;
  std::string m_strSpare;
  std::unique_ptr<TMsgFileList> m_pFileList;  // folders only; refers to the items, never owns them
  int32_t m_bIsFile = 0;
  int32_t m_bLinkType = 1;
  std::string m_strTitle;
  std::string m_strAbstract;
  std::string m_strTag;
  int8_t m_ui8Type = 0;
  double m_dtDate = 0;
  int32_t m_i32Size = 0;
  uint16_t m_ui16FromSrvCls = 1;
  uint64_t m_ui64FromZvid = 0;
  std::string m_strFromHttp;
  int32_t m_i32FrgdColor = 0;
  int32_t m_i32BkgdColor = 15203070;
};

class TMsgFileItem : public TQeloItem {
 public:
  explicit TMsgFileItem(const std::string& id);
  TMsgFileItem(const std::string& id, const std::string& url, int32_t startPageNo, int32_t endPageNo,
               int32_t prevPgRowCount, int32_t endPgRowCount, double update);
  ~TMsgFileItem() override;

  int32_t m_i32StartPageNo = 0;
  int32_t m_i32EndPageNo = 0;
  int32_t m_i32PrevPgRowCount = 0;
  int32_t m_i32EndPgRowCount = 0;
  double m_dtUpdate = 0;
};

class TMsgFolderItem : public TQeloItem {
 public:
  TMsgFolderItem(const std::string& id, const std::string& url);
  ~TMsgFolderItem() override;

  uint16_t m_ui16SrvCls = 0;
  uint64_t m_ui64Zvid = 0;
  std::string m_strNickname;
  int32_t m_i32Count = 0;
  double m_dtUpdate = 0;
};

namespace zv {

// "msgfile" ... "remarkurl" for the codes 1 to 11, "unknown" for any other.
const char* QeloTypeName(int code);

// The maker of file items that the tree readers use and that the export
// IMsgBox_NewMsgFileItem wraps: true with a valid item in *out, false (and
// null) when none could be made.
bool NewMsgFileItem(const std::string& id, const std::string& url, int32_t startPageNo, int32_t endPageNo,
                    int32_t prevPgRowCount, int32_t endPgRowCount, double update, TMsgFileItem** out);

// The item of a node, when it is one.
TQeloItem* NodeItem(const plat::TreeNode* node);

// Deletion hook of a tree of items: frees the node's item and takes a file
// item out of its parent folder's file list first, so that the list never
// refers to a freed item.
void FreeQeloItemOfNode(plat::TreeNode& node);
// Makes the view free its items through FreeQeloItemOfNode.
void OwnQeloItems(plat::TreeView& view);

}  // namespace zv
