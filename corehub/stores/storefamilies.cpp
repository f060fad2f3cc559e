/*
 * Runs the life of the document store families through generic functions indexed by
 * EZvStoreFamily: kRows says where a family's file lies and what surrounds its load and save,
 * g_aOps how its store class is made, read and written. Stores and dirty flags sit in the global
 * holders g_pZvSysStorage and g_pZvActStorage. A caller goes through New, Initial, LoadFile and
 * LoadXML, later SetDirty and Update2DiskCache, and ends with Free. Macros stamp the exports of
 * families with one fixed file; the chat history needs a contact and the portal casts a type, so
 * theirs are written out.
 */
#include "corehub/stores/storefamilies.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/log.h"
#include "common/msgnodes.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/chatrows_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/api/scres_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/storage/docchunks.h"
#include "corehub/stores/actface.h"
#include "corehub/stores/actsettings.h"
#include "corehub/stores/chathistory.h"
#include "corehub/stores/chatkeeper.h"
#include "corehub/stores/followlist.h"
#include "corehub/stores/linklist.h"
#include "corehub/stores/richmediares.h"
#include "corehub/stores/shortcutlist.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/stores/syshistory.h"
#include "corehub/stores/syssettings.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

using F = EZvStoreFamily;

void ClearLinks() {
  ILink_ClearAllLinkActRes();
  ILink_ClearAllLinkGroups();
}
// IPtResEnv_ClearAllGroups takes one type at a time, so the loop walks 0 to 4 inclusive. A further
// type would need the bound raised, or its groups would survive a reload.
void ClearFollows() {
  IPtResEnv_ClearAllPortalRes();
  for (uint32_t type = 0; type <= 4; ++type) IPtResEnv_ClearAllGroups(type);
}
// Shortcut groups are emptied in two places: type 0 through IScResEnv_ and types 50 to 54 through
// IScResMem_. The reader starts from nothing only after all three steps.
void ClearShortcuts() {
  IScResEnv_ClearAllShortcutRes();
  IScResEnv_ClearAllGroups(0);
  for (int32_t type = 50; type <= 54; ++type) IScResMem_ClearAllGroups(type);
}

// One family's fixed facts. The two dirty switches are separate because families mix them: ActPrsn
// has both, while LinkList has only bStoreDirty, so a good link save leaves its slot flag set
// until SetDirty or Free clears it.
struct TZvFamilyRow {
  const char* pFile;  // after the folder; the chat file is built per contact
  const char* pTemplate;  // in the install's "Template\"; nullptr: none
  const char* pChunk;
  bool bInstallFolder;
  void (*pClearFirst)();  // what LoadXML empties before the reader runs
  bool bStoreDirty;       // SetDirty sets the store's own flag too
  bool bSaveClears;       // a good Update2DiskCache clears the slot flag
};

// In EZvStoreFamily order. The portal casts are emptied by
// IPortalCast_LoadXML itself, before it looks at the type.
constexpr TZvFamilyRow kRows[] = {
    {"System.cfg.zv!", nullptr, "g_pSystemXML", true, nullptr, false, false},
    {"SysHistory.cfg.zv!", "SysHistory.cfg.zv!", "g_pSysHistoryXML", true, nullptr, false, false},
    {"GlobalActFace.cfg.zv!", nullptr, "g_pGActFaceXML", true, nullptr, false, false},
    {"Account.cfg.zv!", "Account.cfg.zv!", "g_pAccountXML", false, nullptr, false, false},
    {"Account.prsn.zv!", "Account.prsn.zv!", "g_pActPresenceXML", false, nullptr, true, true},
    {"Account.lnk.zv!", "Account.lnk.zv!", "g_pLinkListXML", false, &ClearLinks, true, false},
    {"LinkList.prsn.zv!", "LinkList.prsn.zv!", "g_pPresenceCastXML", false, nullptr, false, false},
    {nullptr, "Recent.chat.zv!", "g_pChatHistoryXML", false, &IChatHistory_ClearAll, false, false},
    {"RichMediaRes.cfg.zv!", "RichMediaRes.cfg.zv!", "g_pRichMediaResXML", false, &IActEnv_ClearRichMediaRes, false, false},
    {"Account.flw.zv!", "Account.flw.zv!", "g_pFollowListXML", false, &ClearFollows, true, true},
    {"Account.sc.zv!", nullptr, "g_pShortcutListXML", false, &ClearShortcuts, true, true},
    {"MicroBlog.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastMicroBlogXML", false, nullptr, false, false},
    {"Movie.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastMovieXML", false, nullptr, false, false},
    {"RankList.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastRankListXML", false, nullptr, false, false},
    {"Video.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastVideoXML", false, nullptr, false, false},
    {"GroupBuy.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastGroupBuyXML", false, nullptr, false, false},
    {"RSS.ptcast.zv!", "Recent.ptcast.zv!", "g_pPtCastRSSXML", false, nullptr, false, false},
};
// A row too few or too many stops the build. The order of the rows is not checked, so a new family
// must be put at the same place here and in the enum.
static_assert(std::size(kRows) == size_t(F::Count));
// Account slots are reached as family minus ActEnv. These two checks pin both ends of that range:
// ActEnv is 3 and gives slot 0, PtCastRSS is 16 and gives slot 13.
static_assert(int(F::ActEnv) - int(kActSlotActEnv) == 3 && int(F::PtCastRSS) - 3 == int(kActSlotPtCastRSS));

// The classes of this layer; the others come through SetStoreOps.
constinit TZvStoreOps g_aOps[size_t(F::Count)] = {
    zv::StoreOps<IZvSysEnv>(),   zv::StoreOps<IZvSysHistory>(),  zv::StoreOps<IZvAccountFace>(),
    zv::StoreOps<IZvActEnv>(),   {},                             zv::StoreOps<IZvLinkList>(),
    {},                          zv::StoreOps<IZvChatHistory>(), zv::StoreOps<IZvRichMediaRes>(),
    zv::StoreOps<IZvFollowList>(), zv::StoreOps<IZvShortcutList>(),
};

// The index is not checked: Count or a value beyond it would read past the table.
const TZvFamilyRow& Row(F f) { return kRows[size_t(f)]; }

// Gives the address of the slot rather than the store, so that New and Free can write it. Null
// means the holder itself is not there, which differs from a slot that is there but empty. For an
// account family the index is the distance from ActEnv: Follow is 9, so its slot is 9 - 3 = 6.
IZvXMLDocStorage** StoreRef(F f) {
  if (f < F::ActEnv) {
    if (!g_pZvSysStorage) return nullptr;
    if (f == F::SysEnv) return &g_pZvSysStorage->pSysEnvStore;
    if (f == F::SysHistory) return &g_pZvSysStorage->pSysHistoryStore;
    return &g_pZvSysStorage->pAccountFaceStore;
  }
  return g_pZvActStorage ? &g_pZvActStorage->aSlots[int(f) - int(F::ActEnv)].pStore : nullptr;
}
// The slot's dirty flag; the account faces have none.
int32_t* DirtyRef(F f) {
  if (f < F::ActEnv) {
    if (!g_pZvSysStorage || f == F::ActFace) return nullptr;
    return f == F::SysEnv ? &g_pZvSysStorage->bSysEnvDirty : &g_pZvSysStorage->bSysHistoryDirty;
  }
  return g_pZvActStorage ? &g_pZvActStorage->aSlots[int(f) - int(F::ActEnv)].bDirty : nullptr;
}
// Folds both cases, no holder and an empty slot, into null, so callers need one test.
IZvXMLDocStorage* Store(F f) {
  IZvXMLDocStorage** ref = StoreRef(f);
  return ref ? *ref : nullptr;
}

// The record is zeroed first, so the folder reads as empty if the call fills nothing in, and
// strnlen keeps the read inside the field even when no terminator is there. New and ChatPath both
// refuse an empty folder.
std::string AccountFolder() {
  auto master = std::make_unique<ActMasterRecord>();
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetActMaster(master.get());
  return std::string(master->szAccountFolder, strnlen(master->szAccountFolder, sizeof master->szAccountFolder));
}
std::string InstallFolder() {
  auto chunk = std::make_unique<SysChunkRecord>();
  std::memset(chunk.get(), 0, sizeof(SysChunkRecord));
  ISysEnv_GetChunk(chunk.get());
  return std::string(chunk->szInstallFolder, strnlen(chunk->szInstallFolder, sizeof chunk->szInstallFolder));
}

// Nothing is saved here: a store still marked dirty loses its changes unless Update ran before.
// The slot is nulled after the delete, so a second Free does no harm, and the flag is reset even
// if the slot was empty, so it cannot pass to the next store.
void Free(F f) {
  if (IZvXMLDocStorage** ref = StoreRef(f)) {
    delete *ref;
    *ref = nullptr;
  }
  if (int32_t* dirty = DirtyRef(f)) *dirty = 0;
}

// A store already in the slot is freed first: left there it would be lost
// while still bound to the chunk's document.
bool New(F f, const std::string& file) {
  // The holder is tested before Free, and Free runs before the other checks. A New that fails on
  // the folder, the document or the maker therefore leaves the slot empty, with the former store
  // gone.
  if (!StoreRef(f)) return false;
  Free(f);
  const TZvFamilyRow& row = Row(f);
  const TZvStoreOps& ops = g_aOps[size_t(f)];
  // Folder and file name are joined as they are, so the folder must already end in a separator.
  std::string folder = row.bInstallFolder ? InstallFolder() : AccountFolder();
  plat::XmlDocument* doc = zv::ShareChunkDocument(row.pChunk);
  if (!ops.pMake || folder.empty() || !doc) return false;
  try {
    *StoreRef(f) = ops.pMake(folder + file, doc);
  } catch (...) {
    // The slot still holds the null that Free left, since the assignment did not take place.
    return false;
  }
  // Set after the store is made but before the caller's load, which may fall back on the template.
  // Families with a null pTemplate keep whatever path their constructor left.
  if (Store(f) && row.pTemplate) Store(f)->m_strTemplatePath = InstallFolder() + "Template\\" + row.pTemplate;
  return Store(f) != nullptr;
}
// Not for ChatHistory: its pFile is null, and a std::string cannot be made from a null pointer.
// IChatHistory_New passes a name of its own.
bool New(F f) { return New(f, Row(f).pFile); }

// The operations are tested as well as the store, because a family whose row was set without
// pGetValid holds a null pointer there.
bool GetValid(F f) {
  IZvXMLDocStorage* s = Store(f);
  return s && g_aOps[size_t(f)].pGetValid && g_aOps[size_t(f)].pGetValid(*s);
}
bool Initial(F f) { return Store(f) && Store(f)->Initial(); }
bool LoadFile(F f) { return Store(f) && Store(f)->LoadFile(); }
bool RebuildXML(F f) { return Store(f) && Store(f)->RebuildXML(); }

bool LoadXML(F f) {
  IZvXMLDocStorage* s = Store(f);
  if (!s || !g_aOps[size_t(f)].pLoadXML) return false;
  // A read that fails or stops at a value takes the next backup (or the
  // template) in turn, until one reads whole.
  // A chat history's document is checked whole at its load; its read is
  // false for a range of rows it was not given.
  return s->ReadRecovering(
      [&] {
        // Emptying belongs inside the retried step: entries read from a file that failed halfway
        // would otherwise stand beside those of the backup read next.
        if (Row(f).pClearFirst) Row(f).pClearFirst();
        return g_aOps[size_t(f)].pLoadXML(*s);
      },
      f != F::ChatHistory);
}

// Only the low byte of the flag counts: 1 and 0x101 mark dirty, 0 and 0x100 mark clean. The result
// is the new state, not success, so marking a store clean gives false just as a missing store
// does. ActFace has no flag and gives false each time.
bool SetDirty(F f, int32_t flag) {
  IZvXMLDocStorage* s = Store(f);
  int32_t* dirty = DirtyRef(f);
  if (!s || !dirty) return false;
  *dirty = (flag & 0xFF) != 0 ? 1 : 0;
  if (Row(f).bStoreDirty) s->bDirty = *dirty;
  return *dirty != 0;
}
// A flag left set in a slot without a store does not count as dirty.
bool GetDirty(F f) {
  int32_t* dirty = DirtyRef(f);
  return Store(f) && dirty && *dirty;
}

// Runs whether or not the store is dirty; the caller decides when a save is worth making. An
// exception from the writer becomes false, and the flag then stays set so that the save can be
// tried again.
bool Update(F f) {
  IZvXMLDocStorage* s = Store(f);
  if (!s || !g_aOps[size_t(f)].pUpdate) return false;
  bool saved = false;
  try {
    saved = g_aOps[size_t(f)].pUpdate(*s);
  } catch (...) {
    return false;
  }
  // DirtyRef needs no null test: the rows with bSaveClears are all account families, whose flag
  // exists wherever their store does.
  if (saved && Row(f).bSaveClears) *DirtyRef(f) = 0;
  return saved;
}

// The cast-list types and their families.
bool PortalFamily(int32_t type, F& f) {
  // Types do not follow the enum order, and 4 has no family. For an unknown type f is left unset,
  // so it may be read only after a true result.
  switch (type) {
    case 1: f = F::PtCastRankList; return true;
    case 2: f = F::PtCastMicroBlog; return true;
    case 3: f = F::PtCastMovie; return true;
    case 5: f = F::PtCastVideo; return true;
    case 6: f = F::PtCastGroupBuy; return true;
    case 7: f = F::PtCastRSS; return true;
    default: return false;
  }
}
template <typename Op>
bool OnPortal(int32_t type, Op op) {
  F f;
  // The && keeps op from running with an unset f when the type has no family.
  return PortalFamily(type, f) && op(f);
}

// The cast is checked because SetStoreOps can give this family another class; callers then get
// null, as they do for an empty slot.
IZvChatHistory* Chat() { return dynamic_cast<IZvChatHistory*>(Store(F::ChatHistory)); }

// The contact text of a chat file: 1 to 20 decimal digits, or an account
// key (digits left-justified in 20 characters padded with blanks, then the
// service class). Anything else could name a file outside "MsgBox\".
bool IsChatContact(const char* text) {
  // "20002" passes as plain digits. "10001", 15 blanks and "1" make 21 characters and split into
  // number "10001" and class "1". Exactly 20 characters count as plain digits, so a padded number
  // without a class is refused.
  std::string s = text ? text : "";
  auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (s.size() <= 20) return digits(s);
  std::string number = s.substr(0, 20), srvCls = s.substr(20);
  // For 20 blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased and digits refuses the empty rest.
  number.erase(number.find_last_not_of(' ') + 1);
  // The order matters: length and digits are tested before std::stoul, which would throw on other
  // text. Five digits reach 99999, so the last test still has to refuse 65536 and above.
  return digits(number) && srvCls.size() <= 5 && digits(srvCls) && std::stoul(srvCls) <= 0xFFFF;
}

bool ChatFileName(const char* contact, std::string& name) {
  if (!IsChatContact(contact)) return false;
  uint16_t srvCls = 1;
  uint64_t zvid = 0;
  zv::CurrentUserIdentity(srvCls, zvid);
  // For user 10001 and contact "20002" this gives MsgBox\10001-20002.chat.zv!. The user's number
  // in front keeps histories of different accounts apart. An account key goes in whole, with its
  // blanks.
  name = "MsgBox\\" + std::to_string(zvid) + "-" + contact + ".chat.zv!";
  return true;
}
bool ChatPath(const char* contact, std::string& path) {
  std::string name, folder = AccountFolder();
  // Without the folder test the path would be relative and point into the working directory.
  if (folder.empty() || !ChatFileName(contact, name)) return false;
  path = folder + name;
  return true;
}

}  // namespace

namespace zv {

// Replaces the whole row, so a pointer left null in ops is null afterwards. Call it before the
// family's New: a store already open would be handed to the new class's functions, which cast it
// without a check.
void SetStoreOps(EZvStoreFamily family, const TZvStoreOps& ops) {
  if (family < EZvStoreFamily::Count) g_aOps[size_t(family)] = ops;
}

bool ChatHistoryPath(const char* contact, std::string& path) { return ChatPath(contact, path); }

}  // namespace zv

#define ZV_COMMON_MEMBERS(prefix, family)                        \
  bool prefix##New() { return New(family); }                     \
  bool prefix##GetValid() { return GetValid(family); }           \
  bool prefix##Initial() { return Initial(family); }             \
  bool prefix##LoadFile() { return LoadFile(family); }           \
  bool prefix##LoadXML() { return LoadXML(family); }             \
  bool prefix##RebuildXML() { return RebuildXML(family); }       \
  void prefix##Free() { Free(family); }
// Kept apart from the common members because not every family has them: IGActFace_ has neither
// flag nor writer, and IRichMediaRes_ has a writer but no SetDirty.
#define ZV_DIRTY_MEMBERS(prefix, family) \
  bool prefix##SetDirty(int32_t flag) { return SetDirty(family, flag); }
#define ZV_GETDIRTY_MEMBER(prefix, family) \
  bool prefix##GetDirty() { return GetDirty(family); }
#define ZV_UPDATE_MEMBER(prefix, family) \
  bool prefix##Update2DiskCache() { return Update(family); }

ZV_COMMON_MEMBERS(ISysEnv_, F::SysEnv)
ZV_DIRTY_MEMBERS(ISysEnv_, F::SysEnv)
ZV_UPDATE_MEMBER(ISysEnv_, F::SysEnv)

ZV_COMMON_MEMBERS(ISysHistory_, F::SysHistory)
ZV_DIRTY_MEMBERS(ISysHistory_, F::SysHistory)
ZV_UPDATE_MEMBER(ISysHistory_, F::SysHistory)

ZV_COMMON_MEMBERS(IGActFace_, F::ActFace)

ZV_COMMON_MEMBERS(IActEnv_, F::ActEnv)
ZV_DIRTY_MEMBERS(IActEnv_, F::ActEnv)
ZV_UPDATE_MEMBER(IActEnv_, F::ActEnv)

ZV_COMMON_MEMBERS(IActPrsn_, F::ActPrsn)
ZV_DIRTY_MEMBERS(IActPrsn_, F::ActPrsn)
ZV_GETDIRTY_MEMBER(IActPrsn_, F::ActPrsn)
ZV_UPDATE_MEMBER(IActPrsn_, F::ActPrsn)

ZV_COMMON_MEMBERS(ILinkList_, F::LinkList)
ZV_DIRTY_MEMBERS(ILinkList_, F::LinkList)
ZV_GETDIRTY_MEMBER(ILinkList_, F::LinkList)
ZV_UPDATE_MEMBER(ILinkList_, F::LinkList)

ZV_COMMON_MEMBERS(IPrsnCast_, F::PrsnCast)
ZV_DIRTY_MEMBERS(IPrsnCast_, F::PrsnCast)
ZV_UPDATE_MEMBER(IPrsnCast_, F::PrsnCast)

ZV_COMMON_MEMBERS(IRichMediaRes_, F::RichMediaRes)
ZV_UPDATE_MEMBER(IRichMediaRes_, F::RichMediaRes)

ZV_COMMON_MEMBERS(IFollow_, F::Follow)
ZV_DIRTY_MEMBERS(IFollow_, F::Follow)
ZV_GETDIRTY_MEMBER(IFollow_, F::Follow)
ZV_UPDATE_MEMBER(IFollow_, F::Follow)

ZV_COMMON_MEMBERS(IShortcut_, F::Shortcut)
ZV_DIRTY_MEMBERS(IShortcut_, F::Shortcut)
ZV_GETDIRTY_MEMBER(IShortcut_, F::Shortcut)
ZV_UPDATE_MEMBER(IShortcut_, F::Shortcut)

// The chat history.
bool IChatHistory_New(const char* contact) {
  std::string name;
  // A contact that names no file is refused before anything is touched, so both the open store and
  // the kept history stay as they were.
  if (!ChatFileName(contact, name)) return false;
  // The file is to have every row the kept history holds.
  IChatHistory_CloseKept(contact);
  return New(F::ChatHistory, name);
}
bool IChatHistory_GetValid() { return GetValid(F::ChatHistory); }
bool IChatHistory_Initial() { return Initial(F::ChatHistory); }
namespace {
// A chat history that cannot be read or written is said in the log, with
// the file and what is wrong with it, so that a lost row is never silent.
void LogChatHistoryFailure(const char* what) {
  // The reasons are tested in order and the first that holds is logged. With no store the first
  // test decides, so the placeholder text is never looked up as a path.
  IZvXMLDocStorage* s = Store(F::ChatHistory);
  std::string path = s ? s->m_strFullPath : std::string("(no chat history open)");
  const char* why = !s ? "no account folder"
                    : plat::FolderExists(path) ? "a folder stands in its place"
                    : !plat::FileExists(path) ? "the file is missing"
                                               : "it cannot be read or written (read-only folder, disk full or bad content)";
  zv::LogAppendF("IChatHistory: %s %s: %s", what, path.c_str(), why);
}
}  // namespace

bool IChatHistory_LoadFile() {
  // Rows whose save failed are still kept in memory: read with the others.
  IZvXMLDocStorage* s = Store(F::ChatHistory);
  std::string unsaved;
  // Each test guards the next. If the kept bytes do not parse, the code goes on to the ordinary
  // load from the file.
  if (s && s->m_pXMLDoc && zv::KeptChatBytes(s->m_strFullPath, unsaved) && s->m_pXMLDoc->LoadInPlace(std::move(unsaved))) {
    // The store's own LoadFile is skipped on this path, so the loaded mark is set by hand.
    s->bLoaded = 1;
    return true;
  }
  bool ok = LoadFile(F::ChatHistory);
  if (!ok) LogChatHistoryFailure("cannot open");
  return ok;
}
bool IChatHistory_LoadXML(int32_t firstRow, int32_t lastRow) {
  // The reader takes no arguments, so the range travels through the store's fields and must be set
  // before LoadXML runs.
  if (IZvChatHistory* chat = Chat()) {
    chat->nFirstRowNo = firstRow;
    chat->nLastRowNo = lastRow;
  }
  bool ok = LoadXML(F::ChatHistory);
  if (!ok) LogChatHistoryFailure("cannot read the rows of");
  return ok;
}
bool IChatHistory_RebuildXML() { return RebuildXML(F::ChatHistory); }
bool IChatHistory_Update2DiskCache() { return Update(F::ChatHistory); }
void IChatHistory_Free() { Free(F::ChatHistory); }

bool IChatHistory_AddMsgRow2DiskCache(const TZvChatMsgChunk* row) {
  IZvChatHistory* chat = Chat();
  if (!chat || !row) return false;
  // Stays false when the append throws, so an exception and a refused row end in the same log
  // line.
  bool kept = false;
  try {
    kept = chat->AddMsgRow2DiskCache(*row);
  } catch (...) {
  }
  if (!kept) LogChatHistoryFailure("cannot save a row to");
  return kept;
}
int32_t IChatHistory_GetRowCount() {
  IZvChatHistory* chat = Chat();
  if (!chat) return 0;
  // An exception also counts as 0, so 0 does not prove that the history is empty.
  try {
    return chat->GetRowCount();
  } catch (...) {
    return 0;
  }
}
void IChatHistory_DeleteFirstRow() {
  if (IZvChatHistory* chat = Chat()) {
    try {
      chat->DeleteFirstRow();
    } catch (...) {
    }
  }
}

// The chat file is only replaced when a backup is there to replace it.
bool IChatHistory_Rollback(const char* contact) {
  std::string path;
  if (!ChatPath(contact, path)) return false;
  IChatHistory_CloseKept(contact);  // its next save would undo what this does
  // Only a backup of ours: a link would become the chat file.
  if (plat::LookAtOwnFile(path + ".bak") != plat::OwnFile::Ours) return false;
  // The backup is moved, not copied, so a second Rollback finds none and gives false. Only the
  // file changes; a store in the slot is not reloaded here.
  return plat::RenameFile(path + ".bak", path);
}

namespace zv {
std::string ChatTemplatePath() { return InstallFolder() + "Template\\Recent.chat.zv!"; }
bool ChatTemplateBytes(std::string& bytes) { return plat::ReadFile(ChatTemplatePath(), bytes); }
}  // namespace zv

bool IChatHistory_Rebuild(int32_t deleteFlag, const char* contact) {
  std::string path;
  if (!ChatPath(contact, path)) return false;
  // Deleting asks for an empty history. The kept one is closed first, since its next save would
  // bring the old rows back.
  if ((deleteFlag & 0xFF) != 0) {
    IChatHistory_CloseKept(contact);
    plat::DeleteFile(path);
  }
  if (plat::FileExists(path)) return true;
  // Something in its place, or a backup: the load takes the backup (or the
  // template) and keeps what stood there aside.
  if ((deleteFlag & 0xFF) == 0 &&
      (plat::PathExists(path) || plat::FileExists(path + ".bak") || plat::FileExists(path + ".bak2")))
    return true;
  std::string from = InstallFolder() + "Template\\Recent.chat.zv!";
  if (!plat::FileExists(from)) {
    VekorMessageBox("系统配置模板丢失，请重新安装MV，或恢复所有模板文件   ", "错误", plat::kMbIconStop);
    return false;
  }
  if (VekorCopyFile(from, path) == 1) return true;
  zv::LogAppendF("IChatHistory: cannot open %s: %s", path.c_str(),
                 plat::FolderExists(path) ? "a folder stands in its place"
                                          : "it cannot be made from its template (read-only folder or disk full)");
  return false;
}

// The portal casts.
bool IPortalCast_New(int32_t type) {
  // New is overloaded, so its plain name cannot be passed as op; the lambda picks the version with
  // one argument.
  return OnPortal(type, [](F f) { return New(f); });
}
bool IPortalCast_GetValid(int32_t type) { return OnPortal(type, &GetValid); }
bool IPortalCast_Initial(int32_t type) { return OnPortal(type, &Initial); }
bool IPortalCast_LoadFile(int32_t type) { return OnPortal(type, &LoadFile); }
bool IPortalCast_LoadXML(int32_t type) {
  IPtResEnv_ClearPortalCast(static_cast<uint32_t>(type));
  return OnPortal(type, &LoadXML);
}
bool IPortalCast_RebuildXML(int32_t type) { return OnPortal(type, &RebuildXML); }
bool IPortalCast_Update2DiskCache(int32_t type) { return OnPortal(type, &Update); }
void IPortalCast_Free(int32_t type) {
  // Free returns nothing while OnPortal needs a bool, hence the wrapper. An unknown type is
  // ignored.
  OnPortal(type, [](F f) {
    Free(f);
    return true;
  });
}
void IPortalCast_FreeAll() {
  // Relies on the portal casts standing side by side in the enum, from PtCastMicroBlog to
  // PtCastRSS. A family put between them would be freed too.
  for (F f = F::PtCastMicroBlog; f <= F::PtCastRSS; f = F(int(f) + 1)) Free(f);
}
