// The link list between the document and the contacts' own records: read
// again over the contacts of an earlier read, profiles found by their
// namespace, texts cut to the widths of the flat record both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsnkinds.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/stores/linklist.h"
#include "corehub/stores/linklist_fixture.h"
#include "platform/files.h"

namespace {

using namespace lltest;  // the link list's file, chunk, texts and contact element

constexpr const char* kQelo = "urn:zarvowheel:qelo:1.0";
// Base64 of GBK texts.
constexpr const char* kB64NiceDay = "vfHM7Mzsxvi63LrD";   // 今天天气很好
constexpr const char* kB64Friends18 = "ztK1xLrD09HO0rXEusPT0c7S";  // 我的好友我的好友我: 18 bytes
constexpr const char* kB64Friends17 = "Yc7StcS6w9PRztK1xLrD09E=";  // a我的好友我的好友: 17 bytes

std::string Society(const std::string& men, const std::string& groupAttrs = "") {
  return "<qelo:society><qelo:sn_group no=\"1\" " + groupAttrs + ">" + men + "</qelo:sn_group></qelo:society>";
}
std::string Nickname(const char* b64) { return "nickname=\"" + std::string(b64) + "\""; }

class LinkListRecordsTest : public lltest::LinkListStoreTest {
 protected:
  // The document into a store, read after the store's Initial.
  void Reload(const std::string& content) {
    ASSERT_TRUE(plat::WriteFile(Base() + kFile, Document(content)));
    if (!store) store = std::make_unique<IZvLinkList>(Base() + kFile, Doc(kChunk));
    store->Initial();
    ASSERT_TRUE(store->LoadFile());
    ASSERT_TRUE(store->LoadXML());
  }
};

// A contact read again comes back as made anew: nothing of its earlier
// record (profile, status, link state) stays, with the list's records
// reused or not.
TEST_F(LinkListRecordsTest, AContactReadAgainKeepsNothingOfItsEarlierRecord) {
  const std::string first = Society(Man(1, Nickname(kB64Xiaoming)) +
                                    Man(2, Nickname(kB64Xiaoming) + " signature=\"" + kB64NiceDay +
                                               "\" sex=\"false\" vocation=\"3\" property=\"9\"",
                                           "channels=\"7\" remark=\"" + std::string(kB64OldFriend) + "\"") +
                                    Man(3, Nickname(kB64Xiaoming)));
  const std::string second = Society(Man(2, Nickname(kB64OldFriend)) + Man(4, ""));
  // The records of the second read as a read into an empty list makes them.
  Reload(second);
  ASSERT_EQ(ILink_GetLinkActResCount(), 2);
  const LinkChunkRecord fresh[] = {Chunk(0), Chunk(1)};
  ILink_ClearAllLinkActRes();

  Reload(first);
  ASSERT_EQ(ILink_GetLinkActResCount(), 3);
  ASSERT_STREQ(Chunk(1).Signature, "今天天气很好");
  TZvLinkRes* c = g_pZvLinkActRes->Objects(1);
  c->nStatus = 5;
  c->strStatusText = "忙碌";
  c->strRemark2 = std::string(40, 'x');  // a text the document never holds
  c->nLinkMode = 3;
  c->aRelaySlots[1].ui64RelayZVID = 99;
  c->pChatHistory->AddObject("row", nullptr);
  c->Prsn().strNote = "在线";
  c->Prsn().aPrsnLists[kPrsnWall].pList->AddObject("0", new TZvShareMsgNode());
  Reload(second);
  ASSERT_EQ(ILink_GetLinkActResCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    LinkChunkRecord r = Chunk(i);
    EXPECT_EQ(std::memcmp(&r, &fresh[i], sizeof r), 0);
  }
  EXPECT_STREQ(Chunk(0).Nickname, "老朋友");
  EXPECT_STREQ(Chunk(0).Signature, "");
  EXPECT_EQ(Chunk(0).Property, 0);
  c = g_pZvLinkActRes->Objects(0);
  EXPECT_EQ(c->nStatus, 257);
  EXPECT_EQ(c->strStatusText, "");
  EXPECT_EQ(c->nLinkMode, -1);
  EXPECT_EQ(c->pChatHistory->Count(), 0);
  for (int32_t i = 0; i < 2; ++i) {
    TZvLinkPrsn& p = g_pZvLinkActRes->Objects(i)->Prsn();
    EXPECT_EQ(p.strNote, "") << i;
    EXPECT_EQ(p.aPrsnLists[kPrsnWall].pList->Count(), 0) << i;
  }

  // Initial without a read leaves the list empty; the next read fills it.
  store->Initial();
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  Reload(first);
  EXPECT_EQ(ILink_GetLinkActResCount(), 3);
}

// A read lists every contact and makes none of their presence parts: few
// contacts publish anything, and a sign-in lists thousands. Asking the
// cache for the parts makes none either; the first use makes one
// contact's part alone.
TEST_F(LinkListRecordsTest, AReadLeavesThePresencePartsUnmade) {
  Reload(Society(Man(1, Nickname(kB64Xiaoming)) + Man(2, Nickname(kB64OldFriend)) + Man(3, "")));
  ASSERT_EQ(ILink_GetLinkActResCount(), 3);
  for (int32_t i = -1; i <= 3; ++i) zv::prsn::PrefetchContact(i);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(g_pZvLinkActRes->Objects(i)->PrsnMade()) << i;
  g_pZvLinkActRes->Objects(1)->Prsn().strNote = "在线";
  EXPECT_FALSE(g_pZvLinkActRes->Objects(0)->PrsnMade());
  EXPECT_TRUE(g_pZvLinkActRes->Objects(1)->PrsnMade());
  EXPECT_FALSE(g_pZvLinkActRes->Objects(2)->PrsnMade());
}

// A refused number after the contact is made leaves it listed as it was
// made: the fields read before the refused one are not kept; the contacts
// after it are read on.
TEST_F(LinkListRecordsTest, ARefusedProfileNumberLeavesTheContactAsMade) {
  ASSERT_TRUE(plat::WriteFile(
      Base() + kFile,
      Document(Society(Man(1, Nickname(kB64Xiaoming)) +
                       Man(2, Nickname(kB64OldFriend) + " signature=\"" + kB64NiceDay + "\" sex=\"false\" anim_symbol=\"x\"",
                           "remark=\"" + std::string(kB64Friends18) + "\"") +
                       Man(3, Nickname(kB64Xiaoming))))));
  store = std::make_unique<IZvLinkList>(Base() + kFile, Doc(kChunk));
  store->Initial();
  ASSERT_TRUE(store->LoadFile());
  EXPECT_TRUE(store->LoadXML());
  EXPECT_FALSE(store->ReadWhole());
  ASSERT_EQ(ILink_GetLinkActResCount(), 3);
  LinkChunkRecord r = Chunk(1);
  EXPECT_EQ(r.ZVID, 2u);
  EXPECT_STREQ(r.Nickname, "老朋友");
  EXPECT_STREQ(r.Remark, "我的好友我的好友");
  EXPECT_STREQ(r.Signature, "");
  EXPECT_EQ(r.bSex, 1);
}

// The remark keeps what its 16 bytes hold, never half a character.
TEST_F(LinkListRecordsTest, ALongRemarkIsCutBeforeADoubleByteCharacter) {
  struct Case {
    const char* b64;
    const char* remark;
  };
  const Case cases[] = {
      {kB64Friends18, "我的好友我的好友"},
      {kB64Friends17, "a我的好友我的好"},
      {kB64OldFriend, "老朋友"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remark);
    Reload(Society(Man(1, "", "remark=\"" + std::string(c.b64) + "\"")));
    ASSERT_EQ(ILink_GetLinkActResCount(), 1);
    EXPECT_STREQ(Chunk(0).Remark, c.remark);
    EXPECT_EQ(g_pZvLinkActRes->Objects(0)->strRemark, c.remark);
  }
}

// The profile is the first user_doc in the qelo namespace, whatever prefix
// names it and wherever the prefix is declared.
TEST_F(LinkListRecordsTest, TheProfileIsFoundByItsNamespace) {
  const std::string qelo = kQelo;
  const std::string mine = Nickname(kB64Xiaoming), other = Nickname(kB64OldFriend);
  struct Case {
    std::string groupAttrs;
    std::string man;
    std::string nicknames;  // of the contacts read
  };
  const Case cases[] = {
      {"", Man(1, mine), "小明"},
      {"", Man(1, mine, "xmlns:qelo=\"urn:other\""), ""},
      {"", Man(1, mine + " xmlns:qelo=\"urn:other\""), ""},
      {"", "<qelo:sn_linkman zvid=\"1\"><qelo:user_doc xmlns:qelo=\"urn:other\" " + mine + "/><q:user_doc xmlns:q=\"" +
               qelo + "\" " + other + "/></qelo:sn_linkman>",
       "老朋友"},
      {"", "<qelo:sn_linkman zvid=\"1\"><user_doc xmlns=\"" + qelo + "\" " + other + "/><qelo:user_doc " + mine +
               "/></qelo:sn_linkman>",
       "老朋友"},
      {"", "<qelo:sn_linkman zvid=\"1\"><user_doc " + other + "/><qelo:user_doc " + mine + "/></qelo:sn_linkman>",
       "小明"},
      {"", "<qelo:sn_linkman zvid=\"1\"><qelo:other/><qelo:user_doc " + mine + "/></qelo:sn_linkman>", "小明"},
      {"", Man(1, mine + " xmlns:qelo=\"" + qelo + "\""), "小明"},
      // Another prefix for the namespace: the contacts are read by their name.
      {"xmlns:r=\"" + qelo + "\"", "<r:sn_linkman zvid=\"1\"><r:user_doc " + mine + "/></r:sn_linkman>", ""},
      {"xmlns:r=\"" + qelo + "\"", "<qelo:sn_linkman zvid=\"1\"><r:user_doc " + other + "/></qelo:sn_linkman>",
       "老朋友"},
      // The contact declares the prefix anew for itself (read by its name
      // after the first contact) and its profile.
      {"", Man(2, other) + "<qelo:sn_linkman zvid=\"1\" xmlns:qelo=\"urn:other\"><qelo:user_doc xmlns:qelo=\"" + qelo + "\" " + mine +
               "/></qelo:sn_linkman>",
       "老朋友|小明"},
      {"", Man(2, other) + Man(1, mine, "xmlns:qelo=\"urn:other\""), "老朋友"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupAttrs + c.man);
    Reload(Society(c.man, c.groupAttrs));
    std::string nicknames;
    for (int32_t i = 0; i < ILink_GetLinkActResCount(); ++i)
      nicknames += (i ? "|" : "") + std::string(Chunk(i).Nickname);
    EXPECT_EQ(nicknames, c.nicknames);
  }
}

// A contact's texts set longer than the record holds (the presence and
// profile updates set them so) are written as the record holds them.
TEST_F(LinkListRecordsTest, TextsLongerThanTheRecordAreWrittenAsItHoldsThem) {
  struct Case {
    std::string text;  // set as the nickname, width 12, and the remark, width 16
    const char* nickname;
    const char* remark;
  };
  const Case cases[] = {
      {"我的好友我的好友我", "我的好友我的", "我的好友我的好友"},
      {"a我的好友我的好友", "a我的好友我", "a我的好友我的好"},
      {std::string("ab\0cd", 5), "ab", "ab"},
      {"老朋友", "老朋友", "老朋友"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nickname);
    Reload(Society(""));
    ASSERT_TRUE(ILink_AddLinkActRes(1, 7, 1, "", "", 0, 1, ""));
    TZvLinkRes* contact = g_pZvLinkActRes->Objects(0);
    contact->strNickname = c.text;
    contact->strRemark = c.text;
    contact->strEmail = c.text + c.text + c.text + c.text;  // width 32
    const std::string email = Chunk(0).email;  // as the record holds it
    ASSERT_TRUE(store->Update2DiskCache());
    store.reset();
    store = std::make_unique<IZvLinkList>(Base() + kFile, Doc(kChunk));
    store->Initial();
    ASSERT_TRUE(store->LoadFile());
    ASSERT_TRUE(store->LoadXML());
    ASSERT_EQ(ILink_GetLinkActResCount(), 1);
    EXPECT_STREQ(Chunk(0).Nickname, c.nickname);
    EXPECT_STREQ(Chunk(0).Remark, c.remark);
    EXPECT_EQ(std::string(Chunk(0).email), email);
  }
}

}  // namespace
