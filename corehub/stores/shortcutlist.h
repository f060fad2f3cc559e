// The shortcut list store: Account.sc.zv! in the account folder, the
// account's grouped shortcuts to game and video pages and its recently
// watched videos. The shortcuts live in the own shortcut resources, the
// groups in the group lists of shortcut types 2 (game) and 1 (video) and
// the recent ones in recent list 1 (IScResEnv_); the store moves them
// between those lists and the document and keeps no copy. Each load also
// adds the built-in directories of game sites and games to the in-memory
// lists (IScResMem_), which are never written. It never binds a tree view.
//
// Document body (qelo namespace; attributes in the writer's order):
//   seg_content: shortcut-game, shortcut-video, shortcut-recent
//   container: sc_group (no, name, expanded), one per group
//   sc_group: game, video or visit items (shortcut-type, id, provider,
//   name, remark, url, photo, photo-url-md5, photo-url; for videos also
//   alias, released-date, released-year, region, sub-type, director,
//   castofchar, shortcomment), the description as Base64 element text
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corehub/storage/qelobase.h"
#include "corehub/stores/cfgdoc.h"

class IZvShortcutList : public IZvQeloBaseStorage {
 public:
  // The container kinds: the shortcut kinds of games and videos, and the
  // fixed recent group of recently watched videos.
  static constexpr int32_t kGame = 2;
  static constexpr int32_t kVideo = 1;
  static constexpr int32_t kRecent = 41;
  // Every recent item is filed under this group, the one the writer writes.
  static constexpr int16_t kRecentGroupNo = 52;

  IZvShortcutList(const std::string& path, plat::XmlDocument* doc);
  // Empties the shortcut groups, the in-memory groups and every shortcut
  // list; does not save.
  ~IZvShortcutList() override;

  // Slot 0: empties the same lists, clears bDirty, sets bValid.
  bool Initial() override;
  void MarkModified() override;
  void Reserved() override {}
  bool RebuildXML() override { return true; }

  // Slot 4: reads the three containers into the lists (the first
  // occurrence of a digest wins) and adds the built-in directories and the
  // group of recently visited addresses; a directory group already there
  // keeps its entries. False, adding nothing, without a loaded document,
  // RDF or seg_content with children. A number attribute that is no
  // number throws EConvertError; what was read stays.
  bool LoadXML(plat::TreeView* view) override;
  bool LoadXML() { return LoadXML(nullptr); }
  // One group of container kind 2, 1 or 41 and its items.
  void LoadShortcutGroup(int32_t kind, plat::XmlNode group);
  // One built-in entry of the in-memory list; false when it was not added.
  bool AddMemShortcut(int32_t memType, int16_t groupNo, const char* name, const char* url, const char* pictureCode,
                      const char* pictureName);

  // Rebuilds the three containers from the lists and saves, changed or
  // not. False, writing nothing, without RDF and seg_content with children.
  bool Update2DiskCache();
  // The groups of one container kind, with their items.
  void UpdateShortcutGroupContainer(int32_t kind, plat::XmlNode container);
  // The items of one group.
  void UpdateShortcutListContainer(int32_t kind, int16_t groupNo, plat::XmlNode group);

  int32_t bValid = 0;
};

namespace zv {

struct TZvBuiltinShortcut {
  std::string strName;
  std::string strUrl;
  std::string strPictureCode;  // the picture file is the code followed by ".bmp"
};

struct TZvBuiltinShortcutGroup {
  int32_t nMemType;
  int16_t nGroupNo;
  std::string strName;
  std::vector<TZvBuiltinShortcut> entries;
};

// The built-in directories of memory types 51 (game sites) and 52 (games
// by publisher), in the order they are added.
const std::vector<TZvBuiltinShortcutGroup>& BuiltinShortcutGroups();

// The numbers the reader reads by (group number, item kind, release year).
std::span<const TZvDocNumber> ShortcutListNumbers();

}  // namespace zv
