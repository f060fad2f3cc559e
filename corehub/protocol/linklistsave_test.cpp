// The save the engine runs after a message of the service added a contact
// reaches the link list store's document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corehub/api/link_exports.h"
#include "corehub/protocol/linklistsave.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/linklist.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/files.h"
#include "platform/xmldoc.h"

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
    path = m_install.install() + "Act/Account.lnk.zv!";
    ASSERT_TRUE(plat::CreateFolder(m_install.install() + "Act"));
    ASSERT_TRUE(plat::CopyFile(m_install.install() + "Template/Account.lnk.zv!", path));
    auto* store = new IZvLinkList(path, &doc);
    slot().pStore = store;
    ASSERT_TRUE(store->Initial());
    ASSERT_TRUE(store->LoadFile());
    ASSERT_TRUE(store->LoadXML());
  }
  void TearDown() override {
    delete slot().pStore;
    slot().pStore = nullptr;
    ServerPkgTest::TearDown();
  }
  static TZvStoreSlot& slot() { return g_pZvActStorage->aSlots[kActSlotLinkList]; }

  static std::vector<uint8_t> MessageOfTheService(uint64_t sender) {
    srvtest::ServerPkg s(600103, 1, srvtest::Kind::S36, 244, false);
    s.PatternBody().U32(36, uint32_t(kSession)).U16(216, 1).U64(220, sender).U8(235, 0);
    return s.Wire(kSessionValue);
  }

  plat::XmlDocument doc;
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
  delete slot().pStore;
  auto* again = new IZvLinkList(path, &doc);
  slot().pStore = again;
  ASSERT_TRUE(again->Initial());
  ASSERT_TRUE(again->LoadFile());
  ASSERT_TRUE(again->LoadXML());
  int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(1, 777);
  ASSERT_GE(i, 0);
  LinkChunkRecord r;
  ASSERT_TRUE(ILink_GetChunk(i, &r));
  EXPECT_EQ(r.GroupNo, 255);
}

}  // namespace
