// The follow list store: Account.flw.zv! in the account folder, the
// account's followed portals (microblogs, movie and video sites, group-buy
// sites, RSS feeds), each in a group of its portal type. The portals live
// in the own portal resource list and the groups in the five portal group
// lists (IPtResEnv_); the store moves them between those lists and the
// document and keeps no copy. It never binds a tree view.
//
// Document body (qelo namespace; attributes in the writer's order):
//   seg_content: follow-microblog, follow-movie, follow-video,
//   follow-groupbuy, follow-rss (portal types 0 to 4)
//   container: pt_group (no, name, expanded), one per group
//   pt_group: microblog, movie, video, groupbuy or rss items with the
//   attributes of zv::FollowItemFields()
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/records.h"
#include "corehub/storage/qelobase.h"

class IZvFollowList : public IZvQeloBaseStorage {
 public:
  IZvFollowList(const std::string& path, plat::XmlDocument* doc);
  // Empties the groups of portal types 0 to 4 and the portal resources;
  // does not save.
  ~IZvFollowList() override;

  // Slot 0: empties the same lists, clears bDirty, sets bValid.
  bool Initial() override;
  void MarkModified() override;
  void Reserved() override {}
  bool RebuildXML() override { return true; }

  // Slot 4: reads the five containers into the lists (which it does not
  // empty first; the first occurrence of a portal id wins) and spreads the
  // first refreshes of the automatically refreshed portals over the next
  // minutes. False without a loaded document, RDF or seg_content with
  // children. A number attribute that is no number, or a group number
  // outside 16 bits, throws EConvertError; what was read stays.
  bool LoadXML(plat::TreeView* view) override;
  bool LoadXML() { return LoadXML(nullptr); }
  // One group of a portal type 0 to 4 and its items.
  void LoadFollowGroup(int32_t portalType, plat::XmlNode group);

  // Rebuilds the five containers from the lists and saves, changed or not.
  // A portal whose group number has no group of its type is written under
  // a group of that number after the listed ones, so that it comes back.
  // False, writing nothing, without RDF and seg_content with children.
  bool Update2DiskCache();
  // The groups of one portal type, with their items, into its container.
  void UpdateFollowGroupContainer(int32_t portalType, plat::XmlNode container);
  // The items of one group.
  void UpdateFollowListContainer(int32_t portalType, uint16_t groupNo, plat::XmlNode group);

  int32_t bValid = 0;
};

namespace zv {

// How an item attribute maps onto PortalDocRecord.
enum class FollowFieldForm {
  Digest,      // 16 bytes as 32 hexadecimal digits
  DigestText,  // 32 hexadecimal digits kept as text
  Plain,       // text as it is, trimmed on reading
  Base64,      // text, Base64 in the document
  Interval,    // minutes, decimal; at least 15
  Int,         // decimal
  Count,       // decimal; a negative one reads as 0
  Flag,        // 32-bit 1/0, "true"/"false"; only exactly "true" reads as 1
  ByteFlag     // the same in one byte
};

struct TZvFollowField {
  const char* pName;
  int32_t nPortalType;  // the one portal type it belongs to; -1 for all
  FollowFieldForm eForm;
  size_t uOffset;       // in PortalDocRecord
  uint32_t nWidth;      // bytes kept of a text
  int32_t nDefault;     // of a number or flag
  bool bAddArg;         // given to IPtResEnv_AddPortalRes instead of set afterwards
};

// The item attributes in the writer's order.
inline constexpr size_t kFollowItemFieldCount = 23;
const TZvFollowField* FollowItemFields();

// The name of a group the document names no usable name for.
std::string FollowGroupDefaultName(int32_t portalType, uint32_t groupNo);

// The seconds over which the first refreshes of this many automatically
// refreshed portals are spread.
int32_t FollowRefreshSpread(int32_t autoCount);

}  // namespace zv
