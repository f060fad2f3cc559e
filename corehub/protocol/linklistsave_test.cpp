// The save the engine runs after a message of the service added a contact
// reaches the link list store's document.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/hostdocs.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/linklistsave.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/storage/docchunks.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/files.h"

namespace {

using prtest::kSession;
using prtest::kSessionValue;

class LinkListSaveTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    // The save the wiring table installed, in place of the fixture's counter.
    ASSERT_EQ(zv::SetLinkListSaver(m_previousSaver), &srvtest::CountSave);
    ASSERT_EQ(m_previousSaver, &ILinkList_Update2DiskCache);
    // The host's documents in their chunks, and the link list opened
    // through its family as at sign-in.
    ASSERT_TRUE(VekorInitialShareChunk() && zv::AddDocumentShareChunks());
    ASSERT_TRUE(zv::CreateHostDocuments(&VekorSetShareChunk));
    auto master = std::make_unique<ActMasterRecord>();
    IActEnv_GetActMaster(master.get());
    std::string folder = m_install.install() + "Act/";
    std::memcpy(master->szAccountFolder, folder.c_str(), folder.size() + 1);
    IActEnv_SetActMaster(master.get());
    path = folder + "Account.lnk.zv!";
    ASSERT_TRUE(plat::CreateFolder(folder));
    ASSERT_TRUE(plat::CopyFile(m_install.install() + "Template/Account.lnk.zv!", path));
    ASSERT_TRUE(ILinkList_New() && ILinkList_Initial() && ILinkList_LoadFile() && ILinkList_LoadXML());
  }
  void TearDown() override {
    ILinkList_Free();
    zv::FreeHostDocuments(&VekorSetShareChunk);
    VekorFreeAllShareChunk();
    ServerPkgTest::TearDown();
  }

  static std::vector<uint8_t> MessageOfTheService(uint64_t sender) {
    srvtest::ServerPkg s(600103, 1, srvtest::Kind::S36, 244, false);
    s.PatternBody().U32(36, uint32_t(kSession)).U16(216, 1).U64(220, sender).U8(235, 0);
    return s.Wire(kSessionValue);
  }

  std::string path;
};

TEST_F(LinkListSaveTest, ANewSenderAddedByAMessageOfTheServiceIsInTheLinkList) {
  Unpack(MessageOfTheService(777), kSessionValue);
  ASSERT_GE(ILink_GetLinkActResIndexBySrvClsZVID(1, 777), 0);
  std::string saved;
  ASSERT_TRUE(plat::ReadFile(path, saved));
  EXPECT_NE(saved.find("<qelo:sn_group no=\"255\" name=\"xLDJ+sjL\" expanded=\"false\"><qelo:sn_linkman srvcls=\"1\" "
                       "zvid=\"777\""),
            std::string::npos);

  // A fresh store finds the contact among the strangers.
  ASSERT_TRUE(ILinkList_New() && ILinkList_Initial() && ILinkList_LoadFile() && ILinkList_LoadXML());
  int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(1, 777);
  ASSERT_GE(i, 0);
  LinkChunkRecord r;
  ASSERT_TRUE(ILink_GetChunk(i, &r));
  EXPECT_EQ(r.GroupNo, 255);
}

}  // namespace
