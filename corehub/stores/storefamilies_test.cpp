/*
 * Drives the exported store functions against real files in a test install folder and checks their
 * results, the bytes on disk and the message boxes. The base fixture signs an account in, since
 * its folder and own id go into the paths of its files. A store passes through New, Initial,
 * LoadFile and then LoadXML, and stays in its slot until Free. Kept chat histories take another
 * path: rows go in by contact, and a background thread saves them once a clock moved by hand makes
 * them due. Their expected bytes come from a separate store that writes the same rows in one save.
 */
#include "corehub/stores/storefamilies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/msgnodes.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/chatrows_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/storage/configbase.h"
#include "corehub/stores/chathistory.h"
#include "corehub/stores/chatkeeper.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/wiring.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/xmldoc.h"

namespace {

constexpr uint64_t kOwnId = 10001;
// The first number has to equal kOwnId, as the exports build this name from the signed-in id and
// the contact text.
constexpr const char* kChat = "Act/MsgBox/10001-20002.chat.zv!";
constexpr const char* kTooLargeBox = "文件太大(超过32MB)";
// Compared as a whole text, so the three blanks at the end count; kTooLargeBox is only searched
// for within the box's text.
constexpr const char* kNoTemplateBox = "系统配置模板丢失，请重新安装MV，或恢复所有模板文件   ";

// The common members of one family, with the file its New opens.
struct Family {
  const char* name;
  bool (*New)();
  bool (*GetValid)();
  bool (*Initial)();
  bool (*LoadFile)();
  bool (*LoadXML)();
  bool (*RebuildXML)();
  void (*Free)();
  const char* file;  // under the install folder
};
// Pastes the prefix onto the member names: ISysEnv_ gives &ISysEnv_New, &ISysEnv_GetValid and so
// on, and the prefix itself as the trace name.
#define ZV_FAMILY(p, file) \
  Family { #p, &p##New, &p##GetValid, &p##Initial, &p##LoadFile, &p##LoadXML, &p##RebuildXML, &p##Free, file }
// Chat history is spelled out by hand because its New takes a contact and its LoadXML a row range.
// Lambdas without captures convert to the plain function pointers that Family holds.
const Family kFamilies[] = {
    ZV_FAMILY(ISysEnv_, "System.cfg.zv!"),
    ZV_FAMILY(ISysHistory_, "SysHistory.cfg.zv!"),
    ZV_FAMILY(IGActFace_, "GlobalActFace.cfg.zv!"),
    ZV_FAMILY(IActEnv_, "Act/Account.cfg.zv!"),
    ZV_FAMILY(IActPrsn_, "Act/Account.prsn.zv!"),
    ZV_FAMILY(ILinkList_, "Act/Account.lnk.zv!"),
    ZV_FAMILY(IPrsnCast_, "Act/LinkList.prsn.zv!"),
    Family{"IChatHistory_", [] { return IChatHistory_New("20002"); }, &IChatHistory_GetValid,
           &IChatHistory_Initial, &IChatHistory_LoadFile, [] { return IChatHistory_LoadXML(1, 20); },
           &IChatHistory_RebuildXML, &IChatHistory_Free, kChat},
    ZV_FAMILY(IRichMediaRes_, "Act/RichMediaRes.cfg.zv!"),
    ZV_FAMILY(IFollow_, "Act/Account.flw.zv!"),
    ZV_FAMILY(IShortcut_, "Act/Account.sc.zv!"),
};
#undef ZV_FAMILY

// A portal-cast class for the seam: its reader fails loudly.
class FakeCast : public IZvConfigBaseStorage {
 public:
  using IZvConfigBaseStorage::IZvConfigBaseStorage;
  bool Initial() override {
    // Set before the base runs, so the flag is up whatever the base returns.
    bInitialised = 1;
    return IZvConfigBaseStorage::Initial();
  }
  bool RebuildXML() override { return true; }
  // The exception has to come out of IPortalCast_LoadXML as false and must not reach the caller.
  bool LoadXML() override { throw std::runtime_error("unreadable"); }
  // Writes nothing, so a true result from the export shows that the call reached the store, not
  // that a file was saved.
  bool Update2DiskCache() { return true; }
  int32_t bInitialised = 0;
};

class StoreFamiliesTest : public sttest::StoresTest {
 protected:
  // Reads the master record, changes only the folder and puts the record back, so its other fields
  // keep their values. Folder, own id and signed-in state have to be in place before a test opens
  // an account store.
  void SetUp() override {
    StoresTest::SetUp();
    auto rec = std::make_unique<ActMasterRecord>();
    IActEnv_GetActMaster(rec.get());
    std::string folder = Base() + "Act/";
    // The extra byte carries the terminating zero.
    std::memcpy(rec->szAccountFolder, folder.c_str(), folder.size() + 1);
    IActEnv_SetActMaster(rec.get());
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = kOwnId;
    g_pZvActEnvConfig->bSignedOut = 0;
    ASSERT_TRUE(plat::CreateFolders(Base() + "Act/MsgBox"));
  }
  void TearDown() override {
    // SetStoreOps replaces classes beyond the one test, so without this a later test would still
    // get FakeCast.
    zv::WireCore();  // the real portal-cast classes again
    StoresTest::TearDown();
  }
  void Copy(const std::string& tpl, const std::string& file) {
    // Removes an older target first, so the copy never meets an existing file.
    plat::DeleteFile(Base() + file);
    ASSERT_TRUE(plat::CopyFile(Base() + "Template/" + tpl, Base() + file));
  }
  // Gives the slot's own pointer, null while the slot is empty. It is good only until the next New
  // or Free of that family.
  static IZvXMLDocStorage* Slot(EZvActStorageSlot s) { return g_pZvActStorage->aSlots[s].pStore; }
  // The sender attributes run from 1 to n, and the rows sit directly under the chat element.
  std::string ChatRows(int n) {
    std::string rows;
    for (int i = 1; i <= n; ++i) rows += "<qelo:msgrow sender=\"" + std::to_string(i) + "\"></qelo:msgrow>";
    return Document("<qelo:chat>" + rows + "</qelo:chat>");
  }
};

// Walks each family through empty slot, New, Initial, LoadFile and Free. Nothing may succeed
// before New, and a store is not valid until Initial.
TEST_F(StoreFamiliesTest, EveryFamilyFollowsTheLifeCycle) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(f.GetValid());
    EXPECT_FALSE(f.Initial());
    EXPECT_FALSE(f.LoadFile());
    EXPECT_FALSE(f.LoadXML());
    EXPECT_FALSE(f.RebuildXML());
    // Clears away any file already there, so that the first LoadFile below has nothing to read.
    plat::DeleteFile(Base() + f.file);
    ASSERT_TRUE(f.New());
    EXPECT_FALSE(f.GetValid());
    EXPECT_TRUE(f.Initial());
    EXPECT_TRUE(f.GetValid());
    EXPECT_FALSE(f.LoadFile());  // no file yet
    // A document with empty content is enough for LoadFile, which does not ask for the family's
    // own elements.
    ASSERT_TRUE(plat::WriteFile(Base() + f.file, Document("")));
    EXPECT_TRUE(f.LoadFile());
    EXPECT_TRUE(f.RebuildXML());
    // A second New frees the first store and starts over.
    ASSERT_TRUE(f.New());
    // The store before was valid, so false here shows that New put a fresh one in its place.
    EXPECT_FALSE(f.GetValid());
    f.Free();
    EXPECT_FALSE(f.Initial());
  }
}

TEST_F(StoreFamiliesTest, SetDirtyTakesTheLowByteAndMarksTheStoreWhereTheFamilySaysSo) {
  struct Case {
    bool (*New)();
    bool (*SetDirty)(int32_t);
    IZvXMLDocStorage* (*Store)();
    // Whether SetDirty also sets bDirty on the store itself; for the others bDirty stays 0
    // although the call returns true.
    bool storeFlag;
  };
  const Case cases[] = {
      {&ISysEnv_New, &ISysEnv_SetDirty, [] { return g_pZvSysStorage->pSysEnvStore; }, false},
      {&ISysHistory_New, &ISysHistory_SetDirty, [] { return g_pZvSysStorage->pSysHistoryStore; }, false},
      {&IActEnv_New, &IActEnv_SetDirty, [] { return Slot(kActSlotActEnv); }, false},
      {&IActPrsn_New, &IActPrsn_SetDirty, [] { return Slot(kActSlotActPrsnCast); }, true},
      {&ILinkList_New, &ILinkList_SetDirty, [] { return Slot(kActSlotLinkList); }, true},
      {&IPrsnCast_New, &IPrsnCast_SetDirty, [] { return Slot(kActSlotLinkPrsnCast); }, false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.SetDirty(1));  // no store
    ASSERT_TRUE(c.New());
    // 0x1FF has the low byte 0xFF and counts as dirty; 0x100 below has the low byte 0 and counts
    // as clean, although the whole number is not zero.
    EXPECT_TRUE(c.SetDirty(0x1FF));
    EXPECT_EQ(c.Store()->bDirty, c.storeFlag ? 1 : 0);
    EXPECT_FALSE(c.SetDirty(0x100));
    EXPECT_EQ(c.Store()->bDirty, 0);
  }
  // The loop frees nothing, so the IActPrsn store is still in its slot and the getter can follow
  // the setter.
  EXPECT_TRUE(IActPrsn_SetDirty(1));
  EXPECT_TRUE(IActPrsn_GetDirty());
  EXPECT_FALSE(IActPrsn_SetDirty(0x100));
  EXPECT_FALSE(IActPrsn_GetDirty());
}

TEST_F(StoreFamiliesTest, AGoodSaveClearsTheOwnPresenceFlagButNotTheLinkListOne) {
  Copy("Account.prsn.zv!", "Act/Account.prsn.zv!");
  Copy("Account.lnk.zv!", "Act/Account.lnk.zv!");
  ASSERT_TRUE(IActPrsn_New() && IActPrsn_Initial() && IActPrsn_LoadFile());
  ASSERT_TRUE(ILinkList_New() && ILinkList_Initial() && ILinkList_LoadFile() && ILinkList_LoadXML());
  IActPrsn_LoadXML();
  // Both flags are raised after the loads, so the checks below see only what the saves do to them.
  ASSERT_TRUE(IActPrsn_SetDirty(1));
  ASSERT_TRUE(ILinkList_SetDirty(1));
  EXPECT_TRUE(IActPrsn_Update2DiskCache());
  EXPECT_TRUE(ILinkList_Update2DiskCache());
  EXPECT_FALSE(IActPrsn_GetDirty());
  EXPECT_TRUE(ILinkList_GetDirty());
  EXPECT_TRUE(WellFormed(Read(Base() + "Act/Account.prsn.zv!")));
  EXPECT_TRUE(WellFormed(Read(Base() + "Act/Account.lnk.zv!")));
}

TEST_F(StoreFamiliesTest, AFileOf32MBLoadsAndOneByteMoreIsRefused) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>", tail = "</a>";
  // 33554432 is 32 * 1024 * 1024. The blanks fill what head and tail leave, inside the element, so
  // the document stays well formed at exactly the limit.
  std::string bytes = head + std::string(33554432 - head.size() - tail.size(), ' ') + tail;
  ASSERT_TRUE(plat::WriteFile(Base() + "System.cfg.zv!", bytes));
  ASSERT_TRUE(ISysEnv_New() && ISysEnv_Initial());
  EXPECT_TRUE(ISysEnv_LoadFile());
  EXPECT_TRUE(boxes.boxes.empty());
  // One more blank makes 33554433 bytes and leaves the XML well formed, so only the size can be
  // the reason for the refusal.
  bytes.insert(head.size(), " ");
  ASSERT_TRUE(plat::WriteFile(Base() + "System.cfg.zv!", bytes));
  EXPECT_FALSE(ISysEnv_LoadFile());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(kTooLargeBox), std::string::npos);
}

TEST_F(StoreFamiliesTest, LinkListLoadEmptiesTheContactsAlsoWhenTheReaderFails) {
  // The content is a lone "<qelo:other/>": LoadFile accepts it, but LoadXML finds no link list in
  // it and fails.
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/Account.lnk.zv!", Document(Q("other", ""))));
  plat::DeleteFile(Base() + "Template/Account.lnk.zv!");  // nothing to take instead
  ASSERT_TRUE(ILinkList_New() && ILinkList_Initial() && ILinkList_LoadFile());
  // A group and a contact must be in memory beforehand, or the zero counts at the end would prove
  // nothing.
  ASSERT_TRUE(ILink_AddLinkGroup(1, "a"));
  ASSERT_TRUE(ILink_AddLinkActRes(1, 42, 1, "", "", 0, 0, ""));
  EXPECT_FALSE(ILinkList_LoadXML());
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
}

TEST_F(StoreFamiliesTest, PortalCastsTakeTheTypeFirstAndFreeAllEmptiesTheSix) {
  // Type 4 is the gap in the numbering, used below as the type that every member refuses.
  const int32_t types[] = {1, 2, 3, 5, 6, 7};
  // Replaces every family from PtCastMicroBlog up to Count, which relies on the portal casts being
  // the last ones in the enum.
  for (size_t f = size_t(EZvStoreFamily::PtCastMicroBlog); f < size_t(EZvStoreFamily::Count); ++f)
    zv::SetStoreOps(EZvStoreFamily(f), zv::StoreOps<FakeCast>());
  EXPECT_FALSE(IPortalCast_New(4));
  for (int32_t t : types) ASSERT_TRUE(IPortalCast_New(t)) << t;
  IPortalCast_Free(4);
  // Freeing type 4 must leave all six slots filled; the loop counts on their slot numbers being
  // consecutive.
  for (int s = kActSlotPtCastMicroBlog; s <= kActSlotPtCastRSS; ++s) EXPECT_NE(Slot(EZvActStorageSlot(s)), nullptr);
  EXPECT_EQ(Slot(kActSlotPtCastVideo)->m_strFileName, "Video.ptcast.zv!");
  EXPECT_EQ(Slot(kActSlotPtCastRankList)->m_strFileName, "RankList.ptcast.zv!");
  EXPECT_FALSE(IPortalCast_GetValid(5));
  EXPECT_TRUE(IPortalCast_Initial(5));
  EXPECT_TRUE(IPortalCast_GetValid(5));
  EXPECT_FALSE(IPortalCast_Initial(4));
  // The load empties the type's casts first; a failure raised by the
  // reader is false and the store stays.
  uint8_t portal[16];
  // The id is 16 raw bytes with no terminator, so it is handled by length.
  std::memset(portal, 'A', 16);
  ASSERT_TRUE(IPtResEnv_AddPortalRes(0, portal, "", "", "", "", 0));
  // Type 5 is the one loaded below; the cast of type 2 is there to show that the load empties its
  // own type only.
  for (uint32_t type : {2u, 5u}) {
    auto cast = std::make_unique<ShareMsgRecord>();
    std::memset(cast.get(), 0, sizeof(ShareMsgRecord));
    std::memcpy(cast->abPtScID, portal, 16);
    ASSERT_TRUE(IPtResEnv_AddPortalCast(type, portal, cast.get(), 0));
  }
  EXPECT_FALSE(IPortalCast_LoadXML(5));
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(5, portal), 0);
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(2, portal), 1);
  EXPECT_TRUE(IPortalCast_GetValid(5));
  EXPECT_FALSE(IPortalCast_LoadXML(4));
  // Takes the casts and the portal out of memory again, so they do not outlast this test.
  IPtResEnv_ClearPortalCastAll();
  IPtResEnv_ClearAllPortalRes();
  EXPECT_TRUE(IPortalCast_Update2DiskCache(5));
  EXPECT_FALSE(IPortalCast_Update2DiskCache(4));
  IPortalCast_FreeAll();
  for (int s = kActSlotPtCastMicroBlog; s <= kActSlotPtCastRSS; ++s) EXPECT_EQ(Slot(EZvActStorageSlot(s)), nullptr);
}

TEST_F(StoreFamiliesTest, ChatHistoryReadsARangeAppendsCountsAndTrims) {
  ASSERT_TRUE(plat::WriteFile(Base() + kChat, ChatRows(30)));
  EXPECT_EQ(IChatHistory_GetRowCount(), 0);
  TZvChatMsgChunk row{};
  row.ui64ZVID = kOwnId;
  row.tmSend = 1341100800;
  std::strcpy(row.szText, "hello");
  EXPECT_FALSE(IChatHistory_AddMsgRow2DiskCache(&row));
  ASSERT_TRUE(IChatHistory_New("20002") && IChatHistory_Initial() && IChatHistory_LoadFile());
  struct Range {
    int32_t first, last, rows;
  };
  // Rows count from 1 and both ends are included. 5..3 is reversed and gives 0; -1..5 gives 0 and
  // is not cut to 1..5; 25..40 stops at the last of the 30 rows and gives 25 to 30, which is 6.
  for (Range r : {Range{5, 3, 0}, Range{1, 20, 20}, Range{-1, 5, 0}, Range{25, 40, 6}}) {
    // Without this row the ranges that expect 0 would pass even if the load left the old rows
    // standing.
    IChatHistory_AddMsgRow(99, 0, 1, 1, 0, "", 0, "");  // emptied by the load
    IChatHistory_LoadXML(r.first, r.last);
    EXPECT_EQ(IChatHistory_GetMsgCount(), r.rows) << r.first << ".." << r.last;
  }
  // Counts the rows of the document, not the 6 that the last range put in memory.
  EXPECT_EQ(IChatHistory_GetRowCount(), 30);
  EXPECT_TRUE(IChatHistory_AddMsgRow2DiskCache(&row));
  EXPECT_FALSE(IChatHistory_AddMsgRow2DiskCache(nullptr));
  // The appended row made 31, so dropping the first brings the count back to 30.
  IChatHistory_DeleteFirstRow();
  EXPECT_TRUE(IChatHistory_Update2DiskCache());
  EXPECT_EQ(IChatHistory_GetRowCount(), 30);
  EXPECT_TRUE(WellFormed(Read(Base() + kChat)));
  IChatHistory_Free();
  EXPECT_EQ(IChatHistory_GetRowCount(), 0);
}

TEST_F(StoreFamiliesTest, RollbackNeedsABackupAndRebuildCopiesTheTemplate) {
  const std::string chat = Base() + kChat, tpl = Base() + "Template/Recent.chat.zv!";
  // Not XML at all: Rollback and Rebuild work on whole files and do not parse them.
  ASSERT_TRUE(plat::WriteFile(chat, "current"));
  EXPECT_FALSE(IChatHistory_Rollback("20002"));
  EXPECT_EQ(Read(chat), "current");
  ASSERT_TRUE(plat::WriteFile(chat + ".bak", "backup"));
  EXPECT_TRUE(IChatHistory_Rollback("20002"));
  EXPECT_EQ(Read(chat), "backup");
  // The backup is used up, so a second Rollback would have nothing to put back.
  EXPECT_FALSE(plat::FileExists(chat + ".bak"));

  // The low byte of 0x100 is 0, so the file is not deleted; the flag 1 below deletes it and the
  // template takes its place.
  EXPECT_TRUE(IChatHistory_Rebuild(0x100, "20002"));  // exists: kept
  EXPECT_EQ(Read(chat), "backup");
  EXPECT_TRUE(IChatHistory_Rebuild(1, "20002"));
  EXPECT_EQ(Read(chat), Read(tpl));
  plat::DeleteFile(chat);
  EXPECT_TRUE(IChatHistory_Rebuild(0, "20002"));
  int rc = 0;
  // Lets cmp compare the two files byte by byte, independent of the platform file functions under
  // test.
  zvtest::RunCommand("cmp -s '" + chat + "' '" + tpl + "'", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(boxes.boxes.empty());

  plat::DeleteFile(chat);
  // With neither chat file nor template there is nothing to copy, and the user is told by one box.
  plat::DeleteFile(tpl);
  EXPECT_FALSE(IChatHistory_Rebuild(0, "20002"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kNoTemplateBox);
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
}

TEST_F(StoreFamiliesTest, ChatContactTextIsDigitsOrAnAccountKey) {
  // An account key: 5 digits and 15 blanks make the 20 places, then comes the service class 1.
  const std::string key = "20002" + std::string(15, ' ') + "1";
  for (const char* good : {"1", "12345678901234567890", key.c_str()}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(IChatHistory_New(good));
    EXPECT_TRUE(IChatHistory_Rebuild(0, good));
    // The contact text goes into the file name as given, the blanks of a key included.
    EXPECT_TRUE(plat::FileExists(Base() + "Act/MsgBox/10001-" + good + ".chat.zv!"));
  }
  // Keeps the layout of the good key and differs only in the letter; the next one differs only in
  // its class, 70000.
  const std::string keyWithLetter = "2000x" + std::string(15, ' ') + "1";
  const std::string classTooLarge = "20002" + std::string(15, ' ') + "70000";
  for (const char* bad :
       {"../x", "1/2", "", "12345678901234567890123456", "1\\2", keyWithLetter.c_str(), classTooLarge.c_str()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IChatHistory_New(bad));
    // Asks for deletion on purpose: the text has to be refused before any file is touched.
    EXPECT_FALSE(IChatHistory_Rebuild(1, bad));
    EXPECT_FALSE(IChatHistory_Rollback(bad));
  }
  EXPECT_FALSE(IChatHistory_New(nullptr));
  EXPECT_FALSE(plat::FileExists(Base() + "Act/x.chat.zv!"));
  // "10001-" followed by "1/2" would name a file in a folder 10001-1, so that folder must not
  // appear.
  EXPECT_FALSE(plat::FolderExists(Base() + "Act/MsgBox/10001-1"));
}


// Kept chat histories, on a clock moved by hand; their thread is real, so
// a save is waited for on the real clock.
class KeptChatTest : public StoreFamiliesTest {
 protected:
  // Null closes the histories of all contacts. This comes before the base teardown because closing
  // still writes files.
  void TearDown() override {
    IChatHistory_CloseKept(nullptr);
    StoreFamiliesTest::TearDown();
  }
  // The row depends on i alone, so a kept history and the reference store can be compared byte for
  // byte. Odd rows are from the own id and even ones from 20002, whichever contact's chat they go
  // into.
  static TZvChatMsgChunk Row(int i) {
    TZvChatMsgChunk row{};
    row.ui64ZVID = i % 2 ? kOwnId : 20002;
    row.tmSend = 1341100800 + i;
    std::snprintf(row.szText, sizeof row.szText, "row %d 你好", i);
    std::snprintf(row.szSenderName, sizeof row.szSenderName, "name%d", i);
    return row;
  }
  static bool Keep(const char* contact, int i) {
    TZvChatMsgChunk row = Row(i);
    return IChatHistory_KeepRow(contact, &row);
  }
  // The bytes the save of every row at once gives, from a store of its own.
  std::string SavedByOneStore(int rows) {
    // The name has no own id and contact in it, so it cannot meet a chat file under test. Each
    // call starts again from the template.
    const std::string path = Base() + "Act/MsgBox/reference.chat.zv!";
    plat::DeleteFile(path);
    EXPECT_TRUE(plat::CopyFile(Base() + "Template/Recent.chat.zv!", path));
    // Declared before the store that points to it, so it is destroyed after it.
    plat::XmlDocument doc;
    IZvChatHistory store(path, &doc);
    EXPECT_TRUE(store.Initial() && store.LoadFile());
    for (int i = 0; i < rows; ++i) EXPECT_TRUE(store.AppendRow(Row(i)));
    EXPECT_TRUE(store.SaveToFile());
    return Read(path);
  }
  // Polls in steps of 5 ms for about 10 seconds of real time, because the save runs on another
  // thread. A file caught half written simply does not match and is read again.
  static bool SavedWithin(const std::string& path, const std::string& bytes) {
    for (int waited = 0; waited < 10000; waited += 5, ::usleep(5000))
      if (Read(path) == bytes) return true;
    return false;
  }
  // The order matters: scoped refers to clock, so it must be built after it and destroyed before
  // it.
  plat::ManualClock clock;
  plat::ScopedClock scoped{clock};
};

TEST_F(KeptChatTest, RowsReachTheFileWhenTheirSaveIsDueAsOneSaveWritesThem) {
  const std::string chat = Base() + kChat, tpl = Read(Base() + "Template/Recent.chat.zv!");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Keep("20002", i));
  EXPECT_EQ(Read(chat), tpl);  // made from the template, no save per row
  // Moves the time to exactly when the save of the first row is due.
  clock.Advance(zv::kChatSaveDelayMs);
  const std::string three = SavedByOneStore(3);
  EXPECT_TRUE(SavedWithin(chat, three));
  EXPECT_EQ(Read(chat + ".bak"), tpl);  // the safe save with its backup
  // The next rows wait for a save of their own, due from the first of them.
  ASSERT_TRUE(Keep("20002", 3));
  // Row 3 starts the delay and row 4 arrives 1 ms before its end. If row 4 started the delay anew,
  // the last 1 ms would not be enough and the wait below would run out.
  clock.Advance(zv::kChatSaveDelayMs - 1);
  ASSERT_TRUE(Keep("20002", 4));
  clock.Advance(1);
  EXPECT_TRUE(SavedWithin(chat, SavedByOneStore(5)));
  // The backup holds the three rows of the save before, so rows 3 and 4 were written together; a
  // save of four rows in between would have ended up here.
  EXPECT_EQ(Read(chat + ".bak"), three);
  EXPECT_TRUE(WellFormed(Read(chat)));
}

TEST_F(KeptChatTest, ClosingSavesAtOnceAndTheSlotReadsEveryKeptRow) {
  const std::string other = Base() + "Act/MsgBox/10001-20003.chat.zv!";
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Keep("20002", i));
    ASSERT_TRUE(Keep("20003", i));
  }
  // The contact appears only in the file name, so one reference of four rows serves both chats.
  const std::string tpl = Read(Base() + "Template/Recent.chat.zv!"), four = SavedByOneStore(4);
  // Opening the slot's store closes the contact's kept history first.
  ASSERT_TRUE(IChatHistory_New("20002") && IChatHistory_Initial() && IChatHistory_LoadFile());
  // The clock has not moved, so these rows were written by the close and not by a save falling
  // due.
  EXPECT_EQ(Read(Base() + kChat), four);
  ASSERT_TRUE(IChatHistory_LoadXML(1, 10));
  EXPECT_EQ(IChatHistory_GetMsgCount(), 4);
  IChatHistory_Free();
  // Opening the slot for 20002 must not close 20003, whose file is still the bare template.
  EXPECT_EQ(Read(other), tpl);
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));
  EXPECT_EQ(Read(other), four);
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));  // nothing left
  // Closed, a contact is opened again from its file.
  ASSERT_TRUE(Keep("20003", 4));
  EXPECT_TRUE(IChatHistory_CloseKept("20003"));
  // Four rows read back from the file and the new one make five, with the same bytes as a single
  // save of five.
  EXPECT_EQ(Read(other), SavedByOneStore(5));
}

// A history is kept by its file: another account signed in meanwhile gets
// its own.
TEST_F(KeptChatTest, EachAccountKeepsItsOwnFile) {
  // The own id stays the same when the folder changes, so both files have the same name and differ
  // only by their folder.
  ASSERT_TRUE(Keep("20002", 0));
  auto rec = std::make_unique<ActMasterRecord>();
  IActEnv_GetActMaster(rec.get());
  const std::string other = Base() + "Other/";
  std::memcpy(rec->szAccountFolder, other.c_str(), other.size() + 1);
  IActEnv_SetActMaster(rec.get());
  // Made before the row is kept, since the new chat file goes into this folder.
  ASSERT_TRUE(plat::CreateFolders(other + "MsgBox"));
  ASSERT_TRUE(Keep("20002", 0));
  // Saves the first account's history too, although the other account is signed in by now.
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));
  const std::string one = SavedByOneStore(1);
  EXPECT_EQ(Read(Base() + kChat), one);
  EXPECT_EQ(Read(other + "MsgBox/10001-20002.chat.zv!"), one);
}

// Putting the backup back or starting the file again closes the kept
// history first, so that no later save of it undoes them.
TEST_F(KeptChatTest, RollbackAndRebuildOutlastTheKeptHistory) {
  const std::string chat = Base() + kChat, tpl = Read(Base() + "Template/Recent.chat.zv!");
  ASSERT_TRUE(Keep("20002", 0));
  EXPECT_TRUE(IChatHistory_Rebuild(1, "20002"));
  // Passing the due time and then closing gives a history left open both chances to write its row
  // over the new file.
  clock.Advance(zv::kChatSaveDelayMs);
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));
  EXPECT_EQ(Read(chat), tpl);
  ASSERT_TRUE(Keep("20002", 0));
  ASSERT_TRUE(Keep("20002", 1));
  // Rollback closes the history first: that save writes two rows and leaves the template as the
  // backup, which then goes back over the file.
  EXPECT_TRUE(IChatHistory_Rollback("20002"));  // the backup of the save at close
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));
  EXPECT_EQ(Read(chat), tpl);
}

TEST_F(KeptChatTest, ARowThatCannotBeKeptChangesNoFile) {
  TZvChatMsgChunk row = Row(1);
  EXPECT_FALSE(IChatHistory_KeepRow("../20002", &row));
  EXPECT_FALSE(IChatHistory_KeepRow(nullptr, &row));
  EXPECT_FALSE(IChatHistory_KeepRow("20002", nullptr));
  // A refused row must not even cause the file to be made from the template.
  EXPECT_FALSE(plat::FileExists(Base() + kChat));
}

// A chat file without its chat element would refuse every row: it is kept
// aside and the history made from its backup or template takes the row.
TEST_F(KeptChatTest, AChatFileWithoutItsChatElementGivesWayAndTheRowIsKept) {
  // A well-formed document, so it is the lack of the chat element that makes it unusable and not
  // broken XML.
  const std::string noChat = Document("");
  ASSERT_TRUE(plat::WriteFile(Base() + kChat, noChat));
  EXPECT_TRUE(Keep("20002", 0));
  EXPECT_TRUE(IChatHistory_CloseKept(nullptr));
  EXPECT_EQ(Read(Base() + kChat + ".damaged"), noChat);
  // There is no backup here, so the history starts from the template and equals a reference with
  // one row.
  EXPECT_EQ(Read(Base() + kChat), SavedByOneStore(1));
}

}  // namespace
