// The one table of the document store families (ISysEnv_, ISysHistory_,
// IGActFace_, IActEnv_, IActPrsn_, ILinkList_, IPrsnCast_, IChatHistory_,
// IRichMediaRes_, IFollow_, IShortcut_ and the six IPortalCast_ types):
// per family its holder slot, folder, file, share chunk, what LoadXML
// empties first, what SetDirty sets and whether a good save clears the
// slot flag. The exports are declared in storefamily_exports.h.
//
// What a family does with its store class (make it, read its valid flag,
// run its reader and its writer) is a row of operations. The classes of
// this layer fill theirs here; a class of a higher layer, or one that has
// not landed, gets its row from the wiring table, one line a class:
//   zv::SetStoreOps(EZvStoreFamily::Follow, zv::StoreOps<IZvFollowList>());
// Until then the family's New makes no store and gives false.
#pragma once

#include <string>
#include <type_traits>

#include "corehub/storage/xmldocstorage.h"

// In the order of the holders: the three system slots, then the fourteen
// account slots (EZvActStorageSlot).
enum class EZvStoreFamily {
  SysEnv,
  SysHistory,
  ActFace,
  ActEnv,
  ActPrsn,
  LinkList,
  PrsnCast,
  ChatHistory,
  RichMediaRes,
  Follow,
  Shortcut,
  PtCastMicroBlog,
  PtCastMovie,
  PtCastRankList,
  PtCastVideo,
  PtCastGroupBuy,
  PtCastRSS,
  Count
};

struct TZvStoreOps {
  IZvXMLDocStorage* (*pMake)(const std::string& path, plat::XmlDocument* doc) = nullptr;
  bool (*pGetValid)(IZvXMLDocStorage& store) = nullptr;
  bool (*pLoadXML)(IZvXMLDocStorage& store) = nullptr;
  bool (*pUpdate)(IZvXMLDocStorage& store) = nullptr;  // the family's Update2DiskCache
};

namespace zv {

// The operations of store class T: its valid flag (bInitialised or
// bValid), its LoadXML() and the writer Update (T::Update2DiskCache when
// not given and T has one).
template <class T, auto Update = nullptr>
constexpr TZvStoreOps StoreOps() {
  TZvStoreOps ops;
  ops.pMake = [](const std::string& path, plat::XmlDocument* doc) -> IZvXMLDocStorage* { return new T(path, doc); };
  ops.pGetValid = [](IZvXMLDocStorage& s) {
    T& t = static_cast<T&>(s);
    if constexpr (requires { t.bInitialised; })
      return t.bInitialised != 0;
    else
      return t.bValid != 0;
  };
  ops.pLoadXML = [](IZvXMLDocStorage& s) { return static_cast<T&>(s).LoadXML(); };
  if constexpr (!std::is_null_pointer_v<decltype(Update)>)
    ops.pUpdate = [](IZvXMLDocStorage& s) { return (static_cast<T&>(s).*Update)(); };
  else if constexpr (requires(T& t) { t.Update2DiskCache(); })
    ops.pUpdate = [](IZvXMLDocStorage& s) { return static_cast<T&>(s).Update2DiskCache(); };
  return ops;
}

// Sets a family's operations; a row without a maker makes no store.
void SetStoreOps(EZvStoreFamily family, const TZvStoreOps& ops);

// The path of a contact's chat file in the signed-in account's folder;
// false for a contact text that names no chat file.
bool ChatHistoryPath(const char* contact, std::string& path);

}  // namespace zv
