// The local linker's switch, its sign-in at the server and on this machine,
// the replies, the account stores, sign-out and turning offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/link_exports.h"
#include "corehub/linker/linker_fixture.h"
#include "corehub/linker/localinker.h"
#include "corehub/runtime/digests.h"

namespace {

using lktest::Data;
using lktest::kWorld;
using lktest::LinkerTest;

constexpr uint8_t kServer[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
constexpr uint8_t kCheck[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};
constexpr uint8_t kZero[16] = {};
constexpr char kInstallBroken[] = "系统安装参数损坏，导致登录服务器失败，建议重新安装系统";

TEST_F(LinkerTest, TheSwitchFreesWhatItCannotHandleWithALine) {
  struct Case {
    uint32_t serviceNo;
    uint16_t type;
    const char* line;
  };
  const Case cases[] = {
      {123456, 1, "CVcoLocalLinker::VcoProc() m_ui32ServiceNo=123456 out of range."},
      {zvmsg::RecvC2C_IMPKeepAlive, 1, "m_ui32ServiceNo=100014: block too small"},
      {zvmsg::S2C_LoginMasterAct_LinkAddress, 1, "m_ui32ServiceNo=100002: block too small"},
      // A sign-in reply in a block smaller than its layout is not read.
      {zvmsg::S2C_LoginMasterAct_Return, 1, "m_ui32ServiceNo=100000: block too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serviceNo);
    uint32_t before = g_pPools[c.type]->m_ui32FreeCount;
    ToLinker(c.serviceNo, Data(8), c.type);
    EXPECT_TRUE(LogHas(c.line));
    EXPECT_EQ(g_pPools[c.type]->m_ui32FreeCount, before);
  }
  EXPECT_TRUE(posted.empty());
}

TEST_F(LinkerTest, ASignInAtTheServerPreparesTheAccountAndAsksTheHelloServer) {
  SignIn(1, 12345, kServer, kCheck, true);
  std::string folder = AccountFolder(12345);
  for (const char* sub : {"CustomFace", "Image", "MsgBox", "Temp"}) EXPECT_TRUE(plat::FolderExists(folder + sub)) << sub;
  for (const char* doc : {"Account.lnk.zv!", "Account.prsn.zv!", "LinkList.prsn.zv!", "RichMediaRes.cfg.zv!",
                          "Account.flw.zv!"})
    EXPECT_TRUE(plat::FileExists(folder + doc)) << doc;
  ASSERT_EQ(Recent().Count(), 1);
  EXPECT_EQ(Recent().Strings(0), ZvAccountKey(1, 12345));
  EXPECT_EQ(Sys().nCurAccountIndex, 0);
  std::string history;
  ASSERT_TRUE(plat::ReadFile(install.install() + "SysHistory.cfg.zv!", history));
  EXPECT_NE(history.find("zvid=\"12345\""), std::string::npos);

  const lktest::Posted* r = Find(zvsrvno::C2S_LoginMasterAct_FromLocVco);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ui16Class, 1);
  EXPECT_EQ(r->ui16Type, 3);
  EXPECT_EQ(r->At<uint16_t>(0), 1);
  EXPECT_EQ(r->At<uint64_t>(8), 12345u);
  for (size_t at : {44, 64, 88}) EXPECT_EQ(r->At<uint16_t>(at), 1) << at;
  EXPECT_EQ(r->data[113], 0x80);  // no installation id yet
  EXPECT_EQ(std::memcmp(r->data.data() + 114, kServer, 16), 0);
  EXPECT_EQ(zv::ServerSignInFlag(), 0);

  ToLinker(100000, Reply(1, 12345), 3);
  const lktest::Posted* splash = Find(110000);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->ui16Class, 8);
  EXPECT_EQ(splash->At<uint16_t>(16), 0);
  EXPECT_EQ(splash->data[18], 1);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110401});
  EXPECT_EQ(PostedTo(1).back(), zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack);
  EXPECT_EQ(zv::ServerSignInFlag(), 1);
  EXPECT_EQ(std::memcmp(Sys().world, kWorld, 16), 0);
  EXPECT_EQ(Device().bOnline, 1);
  EXPECT_EQ(Device().nSessionNo, 555);
  EXPECT_EQ(Env().bSignedIn, 1);
  EXPECT_EQ(Env().bSignedOut, 0);
  // The account's databases and stores are open; the first sign-in made them.
  EXPECT_NE(g_hAccountEnvDB, 0u);
  EXPECT_NE(g_hPortalCastDB, 0u);
  EXPECT_NE(g_hCollectDB, 0u);
  EXPECT_TRUE(ILinkList_GetValid());
  EXPECT_TRUE(IFollow_GetValid());
  for (const char* f : {"AccountEnv.db", "Account.cfg.zv!", "PortalCast.db", "MicroBlog.ptcast.zv!", "InterestSns.db"})
    EXPECT_TRUE(plat::FileExists(folder + f)) << f;
  EXPECT_TRUE(plat::FileExists(install.program() + "user-first-login.txt"));
  EXPECT_FALSE(VekorGetIMPLoginSplash_JustLoginAct());
  TZvAccountLog* entry = Recent().Objects(0);
  EXPECT_EQ(std::memcmp(entry->abConfirmedCheckDigest, kCheck, 16), 0);
  EXPECT_EQ(std::memcmp(entry->abConfirmedServerDigest, kServer, 16), 0);
}

TEST_F(LinkerTest, ASignInReplyIsCheckedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    const uint8_t* world;       // the installation's id before
    const uint8_t* replyWorld;  // the reply's
    uint64_t replyZvid;
    uint8_t success;
    bool accepted;
    bool splash;
    const uint8_t* worldAfter;
  };
  const uint8_t other[16] = {9, 9, 9};
  const Case cases[] = {
      {"zero id in the reply", kWorld, kZero, 12345, 1, true, true, kWorld},
      {"first id adopted", kZero, kWorld, 12345, 1, true, true, kWorld},
      {"another id", kWorld, other, 12345, 1, false, false, kWorld},
      {"another account", kWorld, kWorld, 999, 1, false, false, kWorld},
      {"refused", kWorld, kWorld, 12345, 0, false, true, kWorld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(Sys().world, c.world, 16);
    SignIn(1, 12345, kServer, kCheck, true);
    posted.clear();
    boxes.boxes.clear();
    Data reply = Reply(1, c.replyZvid, c.replyWorld);
    reply.Put<uint8_t>(108, c.success).Put<uint16_t>(106, c.success ? 0 : 5);
    ToLinker(100000, reply, 3);
    EXPECT_EQ(Find(110000) != nullptr, c.splash);
    EXPECT_EQ(Find(110401) != nullptr, c.accepted);
    EXPECT_EQ(zv::ServerSignInFlag(), c.accepted ? 1 : 0);
    EXPECT_EQ(std::memcmp(Sys().world, c.worldAfter, 16), 0);
    EXPECT_EQ(BoxShown(kInstallBroken), std::string(c.name) == "another id");
    if (c.splash) {
      EXPECT_EQ(Find(110000)->data[18], c.success);
    }
    zv::SetServerSignInFlag(0);
  }
  EXPECT_TRUE(LogHas("帐号校验失败"));
}

TEST_F(LinkerTest, ALocalSignInOpensOnlyAnAccountWithItsConfirmedPassword) {
  SignInAtServer(1, 12345, kServer, kCheck);
  ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  // An account whose confirmed digest is empty (never signed in, or not
  // kept) and one never seen on this machine.
  auto* blank = new TZvAccountLog(1, 222);
  Recent().AddObject(ZvAccountKey(1, 222), blank);
  const uint8_t wrong[16] = {0xC1};
  struct Case {
    const char* name;
    uint64_t zvid;
    const uint8_t* check;
    bool opens;
  };
  const Case cases[] = {
      {"wrong password", 12345, wrong, false},
      {"zero digest offered", 12345, kZero, false},
      {"nothing confirmed", 222, kZero, false},
      {"never seen", 333, kCheck, false},
      {"right password", 12345, kCheck, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted.clear();
    int count = Recent().Count();
    SignIn(1, c.zvid, kServer, c.check, false);
    const lktest::Posted* splash = Find(110000);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->At<uint16_t>(16), 98);
    EXPECT_EQ(splash->data[18], c.opens ? 1 : 0);
    EXPECT_EQ(Find(110401) != nullptr, c.opens);
    EXPECT_EQ(Find(zvsrvno::C2S_LoginMasterAct_FromLocVco), nullptr);
    EXPECT_EQ(Find(zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack), nullptr);
    EXPECT_EQ(Recent().Count(), count);
    EXPECT_EQ(VekorGetIMPLoginSplash_JustLoginAct(), c.opens);
  }
  // Opened locally: offline, stores open.
  EXPECT_EQ(Env().bSignedOut, 0);
  EXPECT_EQ(Env().bSignedIn, 0);
  EXPECT_EQ(Device().bOnline, 0);
  EXPECT_TRUE(ILinkList_GetValid());
  // Its sign-out tells the panel, and the server nothing.
  posted.clear();
  ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110400});
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{});
  EXPECT_EQ(Env().bSignedOut, 1);
}

// Signed in at the server with a contact: a local sign-in with a wrong
// password leaves that session whole; the right one signs it out (panel
// and server told) before it opens the account.
TEST_F(LinkerTest, ALocalSignInWhileSignedInIsCheckedBeforeTheSessionIsTouched) {
  SignInAtServer(1, 12345, kServer, kCheck);
  ASSERT_TRUE(ILink_AddLinkActRes(1, 777, 1, "bob", "", 0, 255, ""));
  const uint8_t wrong[16] = {0xC1};
  posted.clear();
  SignIn(1, 12345, kServer, wrong, false);
  const lktest::Posted* splash = Find(110000);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->data[18], 0);
  EXPECT_EQ(posted.size(), 1u);  // nothing to the panel or the server
  EXPECT_EQ(ILink_GetLinkActResCount(), 1);
  EXPECT_EQ(Env().bSignedOut, 0);
  EXPECT_EQ(Env().bSignedIn, 1);
  EXPECT_EQ(Device().bSignedInAtServer, 1);
  EXPECT_TRUE(ILinkList_GetValid());
  EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->ui64ZVID, 12345u);

  posted.clear();
  SignIn(1, 12345, kServer, kCheck, false);
  std::vector<uint32_t> panel = PostedTo(6);
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(panel[0], 110400u);
  EXPECT_EQ(panel[1], 110401u);
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{zvsrvno::C2S_LogoutAct_FromLocVco});
  EXPECT_EQ(Find(110000)->data[18], 1);
  EXPECT_EQ(Env().bSignedIn, 0);

  // Signed in locally: another local sign-in sends nothing to the server.
  posted.clear();
  SignIn(1, 12345, kServer, kCheck, false);
  EXPECT_TRUE(PostedTo(1).empty());
  EXPECT_EQ(PostedTo(6), (std::vector<uint32_t>{110400, 110401}));
}

// A refusal on the live session (the account signed in elsewhere) turns
// the account offline at once; a refusal of a sign-in under way does not.
TEST_F(LinkerTest, ARefusalOfTheLiveSessionTurnsItOfflineAtOnce) {
  SignInAtServer(1, 12345, kServer, kCheck);
  ASSERT_TRUE(ILink_AddLinkActRes(1, 777, 1, "bob", "", 0, 255, ""));
  Data refused(144);
  refused.Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345).Put<uint16_t>(106, 2).Put<int32_t>(140, 555);
  posted.clear();
  ToLinker(100000, refused, 3);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110404});
  ASSERT_NE(Find(110000), nullptr);  // the splash learns why
  EXPECT_EQ(Find(110000)->At<uint16_t>(16), 2);
  EXPECT_TRUE(PostedTo(1).empty());  // the server has no session to sign out of
  EXPECT_EQ(Env().bSignedIn, 0);
  EXPECT_EQ(Env().bSignedOut, 0);
  EXPECT_EQ(Device().bSignedInAtServer, 0);
  EXPECT_EQ(ILink_GetLinkActResCount(), 1);
  EXPECT_TRUE(LogHas("signed in elsewhere"));

  SignInAtServer(1, 12345, kServer, kCheck);
  SignIn(1, 12345, kServer, kCheck, true);  // asked again: the answer is awaited
  posted.clear();
  refused.Put<int32_t>(140, -4321);  // the sign-in's temporary number
  ToLinker(100000, refused, 3);
  EXPECT_TRUE(PostedTo(6).empty());
  ASSERT_NE(Find(110000), nullptr);
  EXPECT_EQ(Find(110000)->data[18], 0);
  EXPECT_EQ(Env().bSignedIn, 1);
}

// Signed in at the server with a contact, a sign-in at the server leaves
// the session whole until the server answers: refused, nothing of it is
// touched and the splash and the log say why; accepted, the open account
// is signed out (its panel told, and the server unless the server ended it
// itself for the same account) and the new one opened.
TEST_F(LinkerTest, ASignInAtTheServerWhileSignedInWaitsForTheAnswer) {
  struct Case {
    const char* name;
    uint64_t zvid;      // the account asked for
    uint8_t success;    // the server's answer
    bool logoutSent;    // the open account's sign-out to the server
  };
  const Case cases[] = {
      {"another account refused", 999, 0, false},
      {"the same account refused", 12345, 0, false},
      {"another account accepted", 999, 1, true},
      {"the same account accepted", 12345, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInAtServer(1, 12345, kServer, kCheck);
    ASSERT_TRUE(ILink_AddLinkActRes(1, 777, 1, "bob", "", 0, 255, ""));
    posted.clear();
    SignIn(1, c.zvid, kServer, kCheck, true);
    ASSERT_NE(Find(zvsrvno::C2S_LoginMasterAct_FromLocVco), nullptr);
    // Asked, nothing of the session has gone yet.
    EXPECT_TRUE(PostedTo(6).empty());
    EXPECT_EQ(ILink_GetLinkActResCount(), 1);
    EXPECT_EQ(zv::ServerSignInFlag(), 1);
    EXPECT_EQ(Env().bSignedIn, 1);
    EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->ui64ZVID, 12345u);
    EXPECT_TRUE(plat::FolderExists(AccountFolder(c.zvid) + "Temp"));

    posted.clear();
    Data answer = Reply(1, c.zvid);
    if (!c.success) answer.Put<uint8_t>(108, 0).Put<uint16_t>(106, 1).Put<int32_t>(140, -4321);
    ToLinker(100000, answer, 3);
    ASSERT_NE(Find(110000), nullptr);
    EXPECT_EQ(Find(110000)->data[18], c.success);
    if (!c.success) {
      EXPECT_TRUE(PostedTo(6).empty());
      EXPECT_TRUE(PostedTo(1).empty());
      EXPECT_EQ(ILink_GetLinkActResCount(), 1);
      EXPECT_EQ(Env().bSignedIn, 1);
      EXPECT_EQ(Env().bSignedOut, 0);
      EXPECT_EQ(Device().bSignedInAtServer, 1);
      EXPECT_TRUE(ILinkList_GetValid());
      EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->ui64ZVID, 12345u);
      EXPECT_EQ(Recent().Strings(Sys().nCurAccountIndex), ZvAccountKey(1, 12345));
      EXPECT_TRUE(LogHas("the server refused the sign-in of 1:" + std::to_string(c.zvid) + " (result 1); 1:12345 stays open"));
    } else {
      EXPECT_EQ(PostedTo(6), (std::vector<uint32_t>{110400, 110401}));
      std::vector<uint32_t> hello = PostedTo(1);
      EXPECT_EQ(std::count(hello.begin(), hello.end(), zvsrvno::C2S_LogoutAct_FromLocVco), c.logoutSent ? 1 : 0);
      EXPECT_EQ(hello.back(), zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack);
      EXPECT_EQ(ILink_GetLinkActResCount(), 0);
      EXPECT_EQ(Env().bSignedIn, 1);
      EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->ui64ZVID, c.zvid);
      EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->strAccountFolder, install.install() + std::to_string(c.zvid) + "\\");
    }
    ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, g_pZvActEnvConfig->pUserDoc->ui64ZVID), 1);
  }
}

// The sign-in again of a host whose keep-alive went unanswered comes while
// the account is still online: the live session keeps carrying packages
// until the answer, so the flag that lets them go on it stays up. Offline,
// the session is gone and the sign-in goes as a first one.
TEST_F(LinkerTest, ASignInAgainWhileOnlineKeepsTheLiveSessionGoing) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    SignInAtServer(1, 12345, kServer, kCheck);
    ASSERT_EQ(zv::ServerSignInFlag(), 1);
    if (!online) Device().bOnline = 0;
    posted.clear();
    ToLinker(130001, Data(32).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345).Bytes(16, kServer, 16), 1);
    const lktest::Posted* r = Find(zvsrvno::C2S_LoginMasterAct_FromLocVco);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r->data.data() + 114, kServer, 16), 0);
    EXPECT_EQ(zv::ServerSignInFlag(), online ? 1 : 0);
    ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  }
}

// The server took the sign-in but the account does not open here: the
// server is told at once, and nothing here stays online for it.
TEST_F(LinkerTest, AnAccountThatCannotBeOpenedIsSignedOutAtTheServerAtOnce) {
  SignIn(1, 12345, kServer, kCheck, true);
  ASSERT_TRUE(plat::DeleteFile(install.install() + "Template/AccountEnv.db"));
  posted.clear();
  ToLinker(100000, Reply(1, 12345), 3);
  const lktest::Posted* splash = Find(110000);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->At<uint16_t>(16), 97);
  EXPECT_EQ(splash->data[18], 0);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110400});
  ASSERT_EQ(PostedTo(1), std::vector<uint32_t>{zvsrvno::C2S_LogoutAct_FromLocVco});
  EXPECT_EQ(Find(zvsrvno::C2S_LogoutAct_FromLocVco)->At<uint64_t>(8), 12345u);
  EXPECT_EQ(Device().bOnline, 0);
  EXPECT_EQ(Device().bSignedInAtServer, 0);
  EXPECT_EQ(Env().bSignedIn, 0);
  EXPECT_EQ(Env().bSignedOut, 1);
  EXPECT_EQ(zv::ServerSignInFlag(), 0);
}

TEST_F(LinkerTest, AFailedSignInPutsBackTheAccountAFullListGaveUp) {
  for (uint64_t z = 1; z <= 30; ++z) Recent().AddObject(ZvAccountKey(1, z), new TZvAccountLog(1, z));
  // Without a local port the sign-in stops before it sends.
  zv::SetCoreLocalPort(0);
  SignIn(1, 12345, kServer, kCheck, true);
  EXPECT_EQ(Find(zvsrvno::C2S_LoginMasterAct_FromLocVco), nullptr);
  ASSERT_EQ(Recent().Count(), 30);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Recent().Strings(i), ZvAccountKey(1, uint64_t(i) + 1)) << i;
  EXPECT_EQ(Sys().nCurAccountIndex, 0);

  // With one the oldest goes and the new one is the newest.
  zv::SetCoreLocalPort(7011);
  SignIn(1, 12345, kServer, kCheck, true);
  ASSERT_EQ(Recent().Count(), 30);
  EXPECT_EQ(Recent().Strings(0), ZvAccountKey(1, 2));
  EXPECT_EQ(Recent().Strings(29), ZvAccountKey(1, 12345));
  EXPECT_EQ(Sys().nCurAccountIndex, 29);
}

TEST_F(LinkerTest, AMissingTemplateStopsTheSignInWithItsBox) {
  ASSERT_TRUE(plat::DeleteFile(install.install() + "Template/LinkList.prsn.zv!"));
  SignIn(1, 12345, kServer, kCheck, true);
  EXPECT_TRUE(BoxShown("系统配置模板丢失，请重新安装MV，或恢复所有模板文件   "));
  // Nothing is sent; the splash learns that the sign-in ends here.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].ui32ServiceNo, 110000u);
  EXPECT_EQ(posted[0].At<uint16_t>(16), 97);
  EXPECT_EQ(posted[0].data[18], 0);
  EXPECT_EQ(Recent().Count(), 0);
  EXPECT_TRUE(plat::FolderExists(AccountFolder(12345)));
}

TEST_F(LinkerTest, ASecondSignInOfAListedAccountMovesItLastWithoutASave) {
  SignInAtServer(1, 111, kServer, kCheck);
  SignInAtServer(1, 222, kServer, kCheck);
  std::string path = install.install() + "SysHistory.cfg.zv!", before, after;
  ASSERT_TRUE(plat::ReadFile(path, before));
  SignIn(1, 111, kServer, kCheck, true);
  EXPECT_EQ(Recent().Strings(1), ZvAccountKey(1, 111));
  EXPECT_EQ(Sys().nCurAccountIndex, 1);
  ASSERT_TRUE(plat::ReadFile(path, after));
  EXPECT_EQ(after, before);
}

TEST_F(LinkerTest, SignOutAndTurningOfflineTellThePanelAndTheServer) {
  SignInAtServer(1, 12345, kServer, kCheck);
  ASSERT_TRUE(ILink_AddLinkActRes(1, 777, 1, "bob", "", 0, 255, ""));
  LinkChunkRecord c{};
  ASSERT_TRUE(ILink_GetChunk(0, &c));
  c.nHandshakeType = 3;
  c.bViaServerRelay = 0;
  c.nSilentPeriods = 4;
  c.aRelaySlots[1].bActive = 1;
  ASSERT_TRUE(ILink_SetChunk(0, &c));

  // Reset of the online state while only signed in locally: no change.
  Device().bSignedInAtServer = 0;
  ToLinkerEmpty(130003);
  ASSERT_TRUE(ILink_GetChunk(0, &c));
  EXPECT_EQ(c.nHandshakeType, 3);
  Device().bSignedInAtServer = 1;

  posted.clear();
  ToLinker(130005, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110404});
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{zvsrvno::C2S_LogoutAct_FromLocVco});
  EXPECT_EQ(Find(zvsrvno::C2S_LogoutAct_FromLocVco)->At<uint64_t>(8), 12345u);
  ASSERT_EQ(ILink_GetLinkActResCount(), 1);
  ASSERT_TRUE(ILink_GetChunk(0, &c));
  EXPECT_EQ(c.nHandshakeType, -1);
  EXPECT_EQ(c.bViaServerRelay, 1);
  EXPECT_EQ(c.nSilentPeriods, 0);
  EXPECT_EQ(c.aRelaySlots[1].bActive, 0u);
  EXPECT_EQ(Env().bSignedIn, 0);
  EXPECT_EQ(Env().bSignedOut, 0);
  EXPECT_EQ(Device().bOnline, 0);

  posted.clear();
  ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110400});
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{zvsrvno::C2S_LogoutAct_FromLocVco});
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  EXPECT_EQ(Env().bSignedOut, 1);
  EXPECT_TRUE(g_pZvActEnvConfig->pUserDoc->strAccountFolder.empty());
  // The stores stay for the next sign-in to free.
  EXPECT_TRUE(ILinkList_GetValid());
  EXPECT_NE(g_hAccountEnvDB, 0u);

  // Offline again after the sign-out: nothing to reset, both posts again.
  posted.clear();
  ToLinker(130005, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  EXPECT_EQ(PostedTo(6), std::vector<uint32_t>{110404});
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{zvsrvno::C2S_LogoutAct_FromLocVco});
}

TEST_F(LinkerTest, ThePeerIdReplyShowsAtMostFiftyBytesOfItsText) {
  std::memcpy(Sys().world, kWorld, 16);
  // 49 ASCII bytes and a double-byte character across the limit.
  std::string text(49, 'x');
  text += "中文";
  Data refused(84);
  refused.Bytes(20, reinterpret_cast<const uint8_t*>(text.data()), 50).Put<uint16_t>(70, 1);
  ToLinker(zvmsg::S2C_LoginPeerID_Return, refused, 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, std::string(49, 'x'));
  EXPECT_EQ(Device().bOnline, 0);

  ToLinker(zvmsg::S2C_LoginPeerID_Return, Data(84).Bytes(0, kZero, 16), 2);
  EXPECT_TRUE(BoxShown(kInstallBroken));
  EXPECT_EQ(Device().bOnline, 0);

  ToLinker(zvmsg::S2C_LoginPeerID_Return,
           Data(84).Bytes(0, kWorld, 16).Put<uint32_t>(16, 42).Put<uint32_t>(72, 0x0A000002).Put<uint32_t>(76, 5000)
               .Put<int32_t>(80, 66),
           2);
  EXPECT_EQ(Device().bOnline, 1);
  EXPECT_EQ(Device().bSignedInAtServer, 0);
  EXPECT_EQ(Device().ui16PublicPort, 5000);
  EXPECT_EQ(Device().nSessionNo, 66);
  EXPECT_EQ(Device().nReserved1, 42);
}

TEST_F(LinkerTest, ASignUpStoresTheDigestsOfThePasswordAndForgetsIt) {
  VekorSetShareString("pass-word", 9);
  VekorSetRegisterInfo("newbie", 1, 3);
  Data d(140);
  d.Put<uint16_t>(0, 120).Put<uint64_t>(8, 4242).Bytes(16, kWorld, 16).Put<uint32_t>(128, 0x0A000003)
      .Put<uint16_t>(132, 6000).Put<int32_t>(136, 91);
  ToLinker(zvmsg::S2C_RegisterMasterAct_Success, d, 3);
  EXPECT_EQ(VekorShareValues().chShareText[0], 0);

  int i = Recent().IndexOf(ZvAccountKey(1, 4242));  // service class 120 stored as 1
  ASSERT_GE(i, 0);
  uint8_t input[16] = {'p', 'a', 's', 's', '-', 'w', 'o', 'r', 'd'};
  uint8_t server[16], h[32], check[16];
  ASSERT_TRUE(VekorEncdecMD5(input, 16, server));
  ASSERT_TRUE(VekorEncdecSHA256(input, 16, h));
  for (int round = 0; round < 15; ++round) ASSERT_TRUE(VekorEncdecSHA256(h, 32, h));
  ASSERT_TRUE(VekorEncdecMD5(h, 32, check));
  TZvAccountLog* entry = Recent().Objects(i);
  EXPECT_EQ(std::memcmp(entry->abConfirmedServerDigest, server, 16), 0);
  EXPECT_EQ(std::memcmp(entry->abConfirmedCheckDigest, check, 16), 0);
  EXPECT_EQ(Sys().founder, 4242u);

  const lktest::Posted* done = Find(110100);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->At<uint16_t>(0), 120);  // the message's own class
  EXPECT_NE(Find(110403), nullptr);
  EXPECT_EQ(zv::ServerSignInFlag(), 1);
  EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->strNickname, "newbie");
  EXPECT_TRUE(ILinkList_GetValid());
  EXPECT_EQ(Device().nSessionNo, 91);
}

TEST_F(LinkerTest, ASignUpThatCannotMakeTheAccountShowsItsFailure) {
  VekorSetShareString("pw", 2);
  ASSERT_TRUE(plat::DeleteFile(install.install() + "Template/Account.flw.zv!"));
  ToLinker(zvmsg::S2C_RegisterMasterAct_Success, Data(140).Put<uint16_t>(0, 1).Put<uint64_t>(8, 4243), 3);
  EXPECT_TRUE(BoxShown("注册号码失败"));
  const lktest::Posted* failed = Find(zvmsg::S2C_RegisterMasterAct_Result);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->ui16Class, 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(failed->data.data() + 16)), "导入本地配置文件出错");
  EXPECT_EQ(failed->At<uint16_t>(66), 97);
  EXPECT_EQ(Find(110100), nullptr);
  EXPECT_EQ(VekorShareValues().chShareText[0], 0);
  // The entry whose digests were made stays.
  EXPECT_GE(Recent().IndexOf(ZvAccountKey(1, 4243)), 0);
}

TEST_F(LinkerTest, AnAccountDatabaseWithoutItsSettingsGetsOnlyTheSettings) {
  SignInAtServer(1, 12345, kServer, kCheck);
  std::string folder = AccountFolder(12345);
  ASSERT_TRUE(plat::DeleteFile(folder + "Account.cfg.zv!"));
  ASSERT_TRUE(plat::DeleteFile(install.program() + "user-first-login.txt"));
  VekorSetIMPLoginSplash_JustLoginAct(1);
  SignInAtServer(1, 12345, kServer, kCheck);
  EXPECT_TRUE(plat::FileExists(folder + "Account.cfg.zv!"));
  EXPECT_TRUE(plat::FileExists(install.program() + "user-first-login.txt"));
  EXPECT_FALSE(VekorGetIMPLoginSplash_JustLoginAct());
}

}  // namespace
