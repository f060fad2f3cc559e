/*
 * Holds the core's global pointers and makes and frees what they point to. Creation stops at the
 * first failure and leaves the finished parts in their globals, so the caller cleans up with the
 * matching free functions. These accept null pointers and reset them, which makes them fit for a
 * partial start and for repeated calls. Creating again without freeing first would overwrite the
 * pointers and leak the old objects.
 */
#include "corehub/signin/coreglobals.h"

#include <new>

#include "common/msgnodes.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "corehub/signin/sysenv.h"

TZvSysEnvConfig* g_pZvSysEnvConfig = nullptr;
TZvActEnvConfig* g_pZvActEnvConfig = nullptr;
TZvSysStorage* g_pZvSysStorage = nullptr;
TZvActStorage* g_pZvActStorage = nullptr;
TZvRichMediaResHash* g_pRichMediaResHash = nullptr;

plat::StringList<TZvChatMsgNode>* g_pZvChatHistory = nullptr;
plat::StringList<TZvLinkRes>* g_pZvLinkActRes = nullptr;
plat::StringList<TZvLinkGroup>* g_pZvLinkGroups = nullptr;
plat::StringList<TZvRelay2LinkRes>* g_pZvRelay2ActRes = nullptr;
plat::StringList<TZvActFace>* g_pZvActFaces = nullptr;
plat::StringList<TZvCustomFace>* g_pZvCustomFaces = nullptr;
plat::StringList<TZvTrayEvent>* g_pZvTrayEvents = nullptr;
plat::StringList<TZvwPeerRes>* g_pZvwPeerRes = nullptr;

namespace zv {

namespace {

// The index setting is applied before the list is published to any user, while it is still empty.
// The && chain in CreateGlobalLists() relies on the result to stop.
template <typename T>
bool MakeList(plat::StringList<T>*& list, bool indexed) {
  list = new (std::nothrow) plat::StringList<T>();
  if (list) list->SetIndexed(indexed);
  return list != nullptr;
}

// Serves single objects as well as lists. The types must be complete here, hence the includes
// above: the header only declares them, and delete on an incomplete type would not run its
// destructor properly.
template <typename T>
void FreeList(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// Link groups and tray events are the two lists made without an index.
bool CreateGlobalLists() {
  return MakeList(g_pZvChatHistory, true) && MakeList(g_pZvLinkActRes, true) &&
         MakeList(g_pZvLinkGroups, false) && MakeList(g_pZvRelay2ActRes, true) &&
         MakeList(g_pZvActFaces, true) && MakeList(g_pZvCustomFaces, true) &&
         MakeList(g_pZvTrayEvents, false) && MakeList(g_pZvwPeerRes, true);
}

void FreeFaceAndTrayLists() {
  FreeList(g_pZvActFaces);
  FreeList(g_pZvCustomFaces);
  FreeList(g_pZvTrayEvents);
}

void FreeLinkLists() {
  FreeList(g_pZvwPeerRes);
  FreeList(g_pZvChatHistory);
  FreeList(g_pZvLinkGroups);
  FreeList(g_pZvLinkActRes);
  FreeList(g_pZvRelay2ActRes);
}

EnvResult CreateEnvironment(const std::string& installFolder) {
  // The object is stored in its global before bValid is looked at, so an invalid one stays
  // reachable and FreeEnvironment() can delete it.
  g_pZvSysEnvConfig = new (std::nothrow) TZvSysEnvConfig(installFolder);
  if (!g_pZvSysEnvConfig || !g_pZvSysEnvConfig->bValid) return EnvResult::SysEnvFailed;
  g_pZvSysStorage = new (std::nothrow) TZvSysStorage();
  if (!g_pZvSysStorage) return EnvResult::SysStorageFailed;
  g_pZvActEnvConfig = new (std::nothrow) TZvActEnvConfig();
  // A failed allocation and an environment that could not make all its lists are reported as
  // different results.
  if (!g_pZvActEnvConfig) return EnvResult::ActEnvNotMade;
  if (!g_pZvActEnvConfig->bValid) return EnvResult::ActEnvInvalid;
  g_pZvActStorage = new (std::nothrow) TZvActStorage();
  if (!g_pZvActStorage) return EnvResult::ActStorageFailed;
  g_pRichMediaResHash = new (std::nothrow) TZvRichMediaResHash();
  if (!g_pRichMediaResHash || !g_pRichMediaResHash->Valid()) return EnvResult::CacheFailed;
  return EnvResult::Ok;
}

void FreeEnvironment() {
  FreeList(g_pZvSysStorage);
  FreeList(g_pZvActStorage);
  FreeList(g_pZvSysEnvConfig);
  FreeList(g_pZvActEnvConfig);
  FreeList(g_pRichMediaResHash);
}

// The lists come first; if one fails, the environment is not attempted. After false,
// DestroyCoreRecords() frees whatever was made.
bool CreateCoreRecords(const std::string& installFolder) {
  return CreateGlobalLists() && CreateEnvironment(installFolder) == EnvResult::Ok;
}

// The environment goes before the face list, as its user document can hold a TZvActFace pointer it
// does not own.
void DestroyCoreRecords() {
  FreeEnvironment();
  FreeFaceAndTrayLists();
  FreeLinkLists();
}

}  // namespace zv
