// The link list store: Account.lnk.zv! in the account folder, the signed-in
// account's contact groups and contacts with their profiles. The groups
// and contacts live in the link interface's lists (ILink_); the store moves
// them between those lists and the document and keeps no copy. It never
// binds a tree view.
//
// Document body (qelo namespace; attributes in the writer's order):
//   society: sn_group (no, name, expanded), one per group
//   sn_group: sn_linkman (srvcls, zvid, channels, remark), one per contact
//   sn_linkman: user_doc with the profile (zv::LinkProfileFields()); the
//   reader also takes "property", which the writer never writes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corehub/storage/qelobase.h"

class IZvLinkList : public IZvQeloBaseStorage {
 public:
  IZvLinkList(const std::string& path, plat::XmlDocument* doc);
  // Empties the group list and then the contact list; does not save.
  ~IZvLinkList() override;

  // Slot 0: empties the group list and then the contact list, clears
  // bDirty, sets bValid. The contacts' storage is kept for the LoadXML that
  // refills the list, which lets go of what it does not use.
  bool Initial() override;
  void MarkModified() override;
  void Reserved() override {}
  bool RebuildXML() override { return true; }

  // Slot 4: reads the groups (the one numbered 255 last) and their contacts
  // into the lists, which it does not empty first. The view is not used.
  // False without a loaded document, RDF, seg_content, society or an
  // sn_group; a number attribute that is no number throws EConvertError,
  // leaving what was read before in the lists and the store not whole
  // (its saves keep the file as it is).
  bool LoadXML(plat::TreeView* view) override;
  bool LoadXML() { return LoadXML(nullptr); }

  // Rebuilds society from the lists and saves. A contact whose group byte
  // names no listed group is written under a group of that number after
  // the listed ones, so that it comes back. False, writing nothing, while
  // no account is open (the lists are then empty or being emptied) or
  // without RDF, seg_content and society; otherwise the save's result.
  bool Update2DiskCache();

  int32_t bValid = 0;

 private:
  bool ReadDocument();
};

namespace zv {

// How a user_doc attribute maps onto LinkChunkRecord.
enum class LinkFieldForm {
  Base64,  // text, Base64 in the document
  Plain,   // text as it is, trimmed on reading
  U16,     // decimal
  Flag,    // "true"/"false"; only exactly "true" reads as 1
  Date,    // date text
  Clamped  // decimal byte; anything outside 0..nMax reads as nMax
};

struct TZvLinkProfileField {
  const char* pName;
  LinkFieldForm eForm;
  size_t uOffset;  // in LinkChunkRecord
  uint32_t nMax;   // bytes kept of a text; the cap and default of a clamped
                   // byte; the default of a number or flag
  bool bAddArg;    // given to ILink_AddLinkActRes instead of set afterwards
};

// The 26 user_doc attributes in the writer's order.
inline constexpr size_t kLinkProfileFieldCount = 26;
const TZvLinkProfileField* LinkProfileFields();

// The name of a group the document names no usable name for.
std::string LinkGroupDefaultName(uint32_t groupNo);

}  // namespace zv
