/*
 * Exercises the presence-cast store from both ends: documents written to disk and read into the
 * account's and contacts' records, and records saved back into documents. Most round trips set
 * records, save, clear the records, then load again, so that a value found afterwards can only
 * have come from the document. Some tests skip the file and pass nodes of a local document
 * straight to ReadPrsnSegment and WritePrsnSegment. There a contact index of -1 means the account
 * itself, and the last argument picks the segment kind. The final tests go through the exported
 * calls and the contacts' writer.
 */
#include "corehub/presence/prsncast.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "common/valuetext.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/files.h"

namespace {

constexpr const char* kOwnChunk = "g_pActPresenceXML";
constexpr const char* kLinkChunk = "g_pPresenceCastXML";
const std::string kNote = "今天天气很好";
// Set into the user document record before a load, so that non-zero ranks afterwards come from
// that load.
const UserDocRecord kZeroDoc{};

std::string Identity(const std::string& type) {
  return "<qelo:seg_identity><qelo:doc_type>" + type + "</qelo:doc_type></qelo:seg_identity>";
}
// A whole document: identity, then seg_content around the cast.
std::string PrsnDoc(const std::string& identity, const std::string& cast) {
  // The shared head is cut just before seg_content, so that the identity can go in ahead of it. An
  // empty identity gives a document without one, which a test uses.
  return zv::BlankDocumentHead().substr(0, zv::BlankDocumentHead().find("<qelo:seg_content>")) + identity +
         "<qelo:seg_content><qelo:presence-cast>" + cast + "</qelo:presence-cast>" + zv::BlankDocumentTail();
}
std::string B64(const std::string& s) { return VekorEncodeTextByBase64(s); }

// 512 bytes hold the longest note, 511 bytes, and its terminator.
std::string OwnNote() {
  char out[512] = {};
  IActEnv_GetMyNote(out);
  return out;
}
std::string LinkNote(int32_t c) {
  char out[512] = {};
  ILink_GetLinkNote(c, out);
  return out;
}
int32_t OwnTime(void (*get)(int32_t*)) {
  // Starts at -7, a value no test expects, so a getter that writes nothing shows up as a failure
  // instead of passing as 0.
  int32_t t = -7;
  get(&t);
  return t;
}

// Keeps at most one store at a time in the member store. Open and Reopen replace it, so a
// reference they returned earlier is dangling after the next call.
class PrsnCastTest : public sttest::AccountStoresTest {
 protected:
  // The store goes before the base fixture is torn down, because it was built on a document that
  // the fixture handed out.
  void TearDown() override {
    store.reset();
    AccountStoresTest::TearDown();
  }
  std::string Path(bool own) const { return Base() + "Act/" + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile); }
  // A store over the document, Initial and LoadFile done.
  IZvPresenceCast& Open(bool own, const std::string& bytes) {
    // The bytes go to disk first because LoadFile reads them from there. LoadXML is left to the
    // caller, so that each test can check its result.
    EXPECT_TRUE(plat::WriteFile(Path(own), bytes));
    return Reopen(own);
  }
  IZvPresenceCast& Reopen(bool own) {
    // Destroyed before the next one is made. Assigning alone would build the new store while the
    // old one still existed on the same document.
    store.reset();
    store = std::make_unique<IZvPresenceCast>(Path(own), Doc(own ? kOwnChunk : kLinkChunk));
    EXPECT_TRUE(store->Initial());
    EXPECT_TRUE(store->LoadFile());
    return *store;
  }
  static void AddContacts(int n) {
    // Contact i gets class 1 and id 1000 + i, which is why documents below name contact 0 as zvid
    // 1000. An ASSERT here ends only this helper, not the test that called it.
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(ILink_AddLinkActRes(1, 1000 + i, 1, ("c" + std::to_string(i)).c_str(), "", 0, 1, ""));
  }
  static plat::XmlNode Cast(plat::XmlDocument* d) {
    // Goes down by local name and namespace, as the prefix may differ from one document to
    // another.
    return d->FindNode("RDF", zv::kRdfNamespace)
        .FindNode("seg_content", zv::kQeloNamespace)
        .FindNode("presence-cast", zv::kQeloNamespace);
  }

  std::unique_ptr<IZvPresenceCast> store;
};

TEST_F(PrsnCastTest, LoadXmlChecksTheStructureAndTheDocType) {
  const std::string note = "<qelo:prsn_note title=\"" + B64("hello") + "\"/>";
  // result is what LoadXML must return, and read tells whether the note must have reached the
  // record. The two differ: an unknown type such as My-Presence loads with true and reads nothing,
  // while a missing doc_type, identity or seg_content gives false.
  struct Case {
    const char* what;
    std::string bytes;
    bool result;
    bool read;
  } cases[] = {
      {"own type", PrsnDoc(Identity("my-presence"), note), true, true},
      {"other case reads nothing", PrsnDoc(Identity("My-Presence"), note), true, false},
      {"empty doc_type is presence", PrsnDoc("<qelo:seg_identity><qelo:doc_type/></qelo:seg_identity>", note), true,
       false},
      {"no doc_type", PrsnDoc("<qelo:seg_identity><qelo:x/></qelo:seg_identity>", note), false, false},
      {"no identity", PrsnDoc("", note), false, false},
      {"empty cast", PrsnDoc(Identity("my-presence"), ""), true, false},
      {"no seg_content",
       zv::BlankDocumentHead().substr(0, zv::BlankDocumentHead().find("<qelo:seg_content>")) +
           Identity("my-presence") + "</rdf:RDF>",
       false, false},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that a "hello" from the case before cannot pass for one that
    // was read now.
    IActEnv_SetMyNote("");
    EXPECT_EQ(Open(true, c.bytes).LoadXML(), c.result) << c.what;
    EXPECT_EQ(OwnNote(), c.read ? "hello" : "") << c.what;
  }
  // Neither Initial nor LoadFile has run on this store, so LoadXML has no document to work on and
  // must report false.
  IZvPresenceCast unloaded(Path(true), Doc(kOwnChunk));
  EXPECT_FALSE(unloaded.LoadXML());
  // The other presence document in this one's place is refused as damage,
  // naming what it is, and nothing of it is read.
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    IActEnv_SetMyNote("");
    // The types are swapped on purpose: the own store gets a document of type presence, the
    // contacts' store one of type my-presence.
    const std::string other = PrsnDoc(Identity(own ? "presence" : "my-presence"), note);
    IZvPresenceCast& s = Open(own, other);
    try {
      s.LoadXML();
      // Reached only when LoadXML returns without throwing, which would mean that the wrong
      // document was accepted.
      ADD_FAILURE() << "read as it stands";
    } catch (const std::runtime_error& e) {
      // The message must name the file the content belongs to, not the one it was found in: the
      // own store's error speaks of LinkList.prsn.zv!.
      EXPECT_NE(std::string(e.what()).find(own ? "LinkList.prsn.zv!" : "Account.prsn.zv!"), std::string::npos) << e.what();
    }
    EXPECT_EQ(OwnNote(), "");
  }
}

TEST_F(PrsnCastTest, SegmentsAreFoundByNamespaceAndTheFirstOfTheirName) {
  // decl goes right after the element name, so a case can bind or rebind a prefix on that one
  // element.
  auto note = [](const std::string& name, const std::string& text, const std::string& decl = "") {
    return "<" + name + decl + " title=\"" + B64(text) + "\"/>";
  };
  const std::string qelo = " xmlns:q=\"urn:zarvowheel:qelo:1.0\"";
  // The expected rank shows whether the prsn_userdoc beside the note was read as well. It stays 0
  // for rdf:prsn_userdoc, whose prefix is bound to another namespace, and becomes 7 when the
  // element is in the right one, whatever its prefix.
  struct Case {
    const char* what;
    std::string cast;
    std::string note;
    uint16_t rank;
  } cases[] = {
      {"prefixed", note("qelo:prsn_note", "a"), "a", 0},
      {"another prefix of the namespace", note("q:prsn_note", "a", qelo), "a", 0},
      {"the default namespace", note("prsn_note", "a", " xmlns=\"urn:zarvowheel:qelo:1.0\""), "a", 0},
      {"no namespace", note("prsn_note", "a"), "", 0},
      {"the prefix bound elsewhere", note("qelo:prsn_note", "a", " xmlns:qelo=\"urn:other\""), "", 0},
      {"elsewhere first, then the namespace's",
       note("qelo:prsn_note", "x", " xmlns:qelo=\"urn:other\"") + note("qelo:prsn_note", "a"), "a", 0},
      {"the first of two", note("qelo:prsn_note", "a") + note("qelo:prsn_note", "b"), "a", 0},
      {"out of the written order", "<qelo:prsn_userdoc rank_online=\"7\"/>" + note("qelo:prsn_note", "a"), "a", 7},
      {"a declaring sibling before", "<q:prsn_userdoc" + qelo + " rank_online=\"7\"/>" + note("qelo:prsn_note", "a"),
       "a", 7},
      {"another bound prefix before", "<rdf:prsn_userdoc rank_online=\"7\"/>" + note("qelo:prsn_note", "a"), "a", 0},
  };
  for (const Case& c : cases) {
    // Both records are reset for each case, because a segment that is not found leaves its record
    // as it was.
    IActEnv_SetMyNote("");
    IActEnv_SetMyUserDoc(&kZeroDoc);
    ASSERT_TRUE(Open(true, PrsnDoc(Identity("my-presence"), c.cast)).LoadXML()) << c.what;
    EXPECT_EQ(OwnNote(), c.note) << c.what;
    UserDocRecord d{};
    IActEnv_GetMyUserDoc(&d);
    EXPECT_EQ(d.ui16RankOnline, c.rank) << c.what;
  }
}

TEST_F(PrsnCastTest, TemplatesLoadAndPassXmllint) {
  // Each template must load in its own store just as it is delivered, with a doc_type that the
  // store accepts.
  for (bool own : {true, false}) {
    std::string bytes = Read(Base() + "Template/" + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile));
    EXPECT_TRUE(WellFormed(bytes));
    EXPECT_TRUE(Open(own, bytes).LoadXML());
  }
}

TEST_F(PrsnCastTest, OwnDocumentRoundTripsAndSavesTheSameBytesTwice) {
  IZvPresenceCast& s = Open(true, Read(Base() + "Template/Account.prsn.zv!"));
  ASSERT_TRUE(s.LoadXML());
  IActEnv_SetMyNote(kNote.c_str());
  // The text is in UTC: 1267798029 is 50829 seconds past the midnight 1267747200, and 50829
  // seconds are 14 hours, 7 minutes and 9 seconds.
  IActEnv_SetMyNoteUpdDt(1267798029);  // 2010/03/05 14:07:09
  MiniSpaceCfgRecord cfg{};
  IActEnv_GetMyMiniSpaceCfg(&cfg);
  // Index 2 is the third page mode, which the document carries as pg3mode.
  cfg.pgmode[2] = 5;
  cfg.apptype = -4;
  cfg.wallcolor = 0x123456;
  cfg.show_id = 77;
  cfg.wallexpdt = 1267747200;  // midnight: the date alone
  IActEnv_SetMyMiniSpaceCfg(&cfg);
  IActEnv_SetMyMiniSpaceCfgUpdDt(1300000000);
  UserDocRecord doc{};
  doc.ui16RankOnline = 65535;
  // Held unsigned as 4294967293 but written as the signed text -3, which the check on the saved
  // bytes below pins down. Reading it back must give the same bits.
  doc.ui32ExpertOnline = static_cast<uint32_t>(-3);
  doc.ui16RankShare = 12;
  doc.ui32ExpertShare = 999;
  IActEnv_SetMyUserDoc(&doc);
  IActEnv_SetMyUserDocUpdDt(1200000000);
  ASSERT_TRUE(s.UpdateActPrsnContainer());
  std::string first = Read(Path(true));
  EXPECT_TRUE(WellFormed(first));
  EXPECT_NE(first.find("date=\"2010/03/05 14:07:09\""), std::string::npos);
  EXPECT_NE(first.find("wallexpdt=\"2010/03/05\""), std::string::npos);
  EXPECT_NE(first.find("rank_online=\"65535\" expert_online=\"-3\""), std::string::npos);

  // Clears the note, the configuration and the user document, so that the values checked next must
  // come from the file.
  IActEnv_SetMyNote("");
  IActEnv_InitialMyMiniSpaceCfg();
  IActEnv_SetMyUserDoc(&kZeroDoc);
  // Reopen destroys the store that s refers to. From here on the new store is used through the
  // member.
  ASSERT_TRUE(Reopen(true).LoadXML());
  EXPECT_EQ(OwnNote(), kNote);
  EXPECT_EQ(OwnTime(&IActEnv_GetMyNoteUpdDt), 1267798029);
  EXPECT_EQ(OwnTime(&IActEnv_GetMyMiniSpaceCfgUpdDt), 1300000000);
  EXPECT_EQ(OwnTime(&IActEnv_GetMyUserDocUpdDt), 1200000000);
  MiniSpaceCfgRecord back{};
  IActEnv_GetMyMiniSpaceCfg(&back);
  EXPECT_EQ(back.pgmode[2], 5);
  EXPECT_EQ(back.apptype, -4);
  EXPECT_EQ(back.wallcolor, 0x123456);
  EXPECT_EQ(back.show_id, 77);
  EXPECT_EQ(back.wallexpdt, 1267747200);
  UserDocRecord d{};
  IActEnv_GetMyUserDoc(&d);
  EXPECT_EQ(d.ui16RankOnline, 65535);
  EXPECT_EQ(static_cast<int32_t>(d.ui32ExpertOnline), -3);
  EXPECT_EQ(d.ui32ExpertShare, 999u);
  // Saving what was just loaded must give the first bytes again. A field lost, reordered or
  // written twice on the way would show here.
  ASSERT_TRUE(store->UpdateActPrsnContainer());
  EXPECT_EQ(Read(Path(true)), first);
}

// The recommended addresses and both shortcut lists, own and a contact's,
// go into the documents and come back from them; a second load does not
// add them again.
TEST_F(PrsnCastTest, ListKindsOutliveASaveAndALoad) {
  // Contact 0 owns the ILink_ items below. The own lists and the contact's get different counts,
  // so a mix-up between the two would be noticed.
  AddContacts(1);
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "推荐", "http://own.example/", "", 1267798029));
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(1, "second", "http://own.example/2", "", 1267798030));
  ASSERT_TRUE(IActEnv_AddMyRecommShortcut(1, "me", 1267798031));
  ASSERT_TRUE(IActEnv_AddMyRecentVisitShortcut(2, "me", 1267798032));
  ASSERT_TRUE(ILink_AddLinkRecommUrl(0, 0, "他的", "http://link.example/", "", 1267798033));
  ASSERT_TRUE(ILink_AddLinkRecentVisitShortcut(0, 3, "him", 1267798034));
  IActEnv_SetMyRecommUrlUpdDt(1300000000);
  // Both stores open at once, as a signed-in account has them.
  auto open = [this](bool own) {
    auto s = std::make_unique<IZvPresenceCast>(Path(own), Doc(own ? kOwnChunk : kLinkChunk));
    EXPECT_TRUE(s->Initial());
    EXPECT_TRUE(s->LoadFile());
    return s;
  };
  for (bool own : {true, false})
    ASSERT_TRUE(plat::WriteFile(Path(own), Read(Base() + "Template/" + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile))));
  auto own = open(true);
  auto links = open(false);
  // No LoadXML runs before the saves: it is the records, filled above, that go into the documents,
  // and the templates only give the frame.
  ASSERT_TRUE(own->UpdateActPrsnContainer());
  ASSERT_TRUE(links->UpdatePrsnCastContainer());
  for (bool o : {true, false}) EXPECT_TRUE(WellFormed(Read(Path(o)))) << o;
  // xmllint must be on the path. With --noout it prints no document and exits with 0 when both
  // files are well-formed.
  EXPECT_EQ(std::system(("xmllint --noout '" + Path(true) + "' '" + Path(false) + "'").c_str()), 0);

  // The records still hold the items added above, so even the first load could double them. The
  // counts must stay the same after both passes.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(own->LoadXML());
    ASSERT_TRUE(links->LoadXML());
    EXPECT_EQ(IActEnv_GetMyRecommUrlCount(), 2);
    EXPECT_EQ(IActEnv_GetMyRecommShortcutCount(), 1);
    EXPECT_EQ(IActEnv_GetMyRecentVisitShortcutCount(), 1);
    EXPECT_EQ(ILink_GetLinkRecommUrlCount(0), 1);
    // None was added to this list. An item of the contact's recent-visit list that was read into
    // the wrong list would make it 1.
    EXPECT_EQ(ILink_GetLinkRecommShortcutCount(0), 0);
    EXPECT_EQ(ILink_GetLinkRecentVisitShortcutCount(0), 1);
  }
  EXPECT_EQ(OwnTime(&IActEnv_GetMyRecommUrlUpdDt), 1300000000);
  ShareMsgRecord r{};
  ASSERT_TRUE(IActEnv_GetMyRecommUrlByIndex(0, &r));
  EXPECT_STREQ(r.Body.Text.szTitle, "推荐");
  EXPECT_STREQ(r.Body.Text.szUrl, "http://own.example/");
  ASSERT_TRUE(ILink_GetLinkRecentVisitShortcutByIndex(0, 0, &r));
  EXPECT_EQ(r.tmMsgDtTm, 1267798034);
  // Compares a save before and one after writing again from the reloaded records, so the loads
  // must not have reordered the lists or changed a time.
  std::string first = Read(Path(true));
  ASSERT_TRUE(own->UpdateActPrsnContainer());
  EXPECT_EQ(Read(Path(true)), first);
}

// The portals, video shortcuts, open links and chat lists of the account
// and of a contact are in the documents the stores save and come back at
// the next load, once each, from the documents alone.
TEST_F(PrsnCastTest, PortalVideoOpenLinkAndChatListsOutliveASaveAndALoad) {
  AddContacts(1);
  // Plain function pointers: the lambdas capture nothing and so convert to them, and they fix the
  // contact at index 0. The counters of the account take no argument and are named directly.
  struct Case {
    const char* name;
    bool (*ownAdd)();
    bool (*linkAdd)();
    int32_t (*ownCount)();
    int32_t (*linkCount)();
  };
  const Case cases[] = {
      {"own portals", [] { return IActEnv_AddMyOwnPortal(1, "门户", 1267798029); },
       [] { return ILink_AddLinkOwnPortal(0, 1, "门户", 1267798029); }, &IActEnv_GetMyOwnPortalCount,
       [] { return ILink_GetLinkOwnPortalCount(0); }},
      {"recommended portals", [] { return IActEnv_AddMyRecommPortal(2, "荐", 1267798030); },
       [] { return ILink_AddLinkRecommPortal(0, 2, "荐", 1267798030); }, &IActEnv_GetMyRecommPortalCount,
       [] { return ILink_GetLinkRecommPortalCount(0); }},
      {"recently added portals", [] { return IActEnv_AddMyRecentAddPortal(3, "新", 1267798031); },
       [] { return ILink_AddLinkRecentAddPortal(0, 3, "新", 1267798031); }, &IActEnv_GetMyRecentAddPortalCount,
       [] { return ILink_GetLinkRecentAddPortalCount(0); }},
      {"open-link portals", [] { return IActEnv_AddMyOpenLinkPortal(4, "开", 1267798032); },
       [] { return ILink_AddLinkOpenLinkPortal(0, 4, "开", 1267798032); }, &IActEnv_GetMyOpenLinkPortalCount,
       [] { return ILink_GetLinkOpenLinkPortalCount(0); }},
      {"recommended videos", [] { return IActEnv_AddMyRecommScVideo(5, "me", 1267798033); },
       [] { return ILink_AddLinkRecommScVideo(0, 5, "him", 1267798033); }, &IActEnv_GetMyRecommScVideoCount,
       [] { return ILink_GetLinkRecommScVideoCount(0); }},
      {"recent videos", [] { return IActEnv_AddMyRecentAddOrVisitScVideo(6, "me", 1267798034); },
       [] { return ILink_AddLinkRecentAddOrVisitScVideo(0, 6, "him", 1267798034); },
       &IActEnv_GetMyRecentAddOrVisitScVideoCount, [] { return ILink_GetLinkRecentAddOrVisitScVideoCount(0); }},
      {"open links", [] { return IActEnv_AddMyOpenLink(0, "o", 1267798035); },
       [] { return ILink_AddLinkOpenLink(0, 0, "o", 1267798035); }, &IActEnv_GetMyOpenLinkCount,
       [] { return ILink_GetLinkOpenLinkCount(0); }},
      {"open links of presence", [] { return IActEnv_AddMyOpenLinkPrsnCast(0, "o", 1267798036); },
       [] { return ILink_AddLinkOpenLinkPrsnCast(0, 0, "o", 1267798036); }, &IActEnv_GetMyOpenLinkPrsnCastCount,
       [] { return ILink_GetLinkOpenLinkPrsnCastCount(0); }},
      {"received in chat",
       [] {
         // One item for each part of a chat list: body kind 0 is an address, 4 a portal and 5 a
         // shortcut. The times rise with the kind, so the items stand in the order 0, 4, 5. A
         // negative result means that the insert failed.
         for (int32_t body : {0, 4, 5})
           if (IActEnv_InsertMyChatRecvUrlByUpdDt(body, 0, "聊", "http://c/", "", 1267798037 + body) < 0) return false;
         return true;
       },
       [] {
         for (int32_t body : {0, 4, 5})
           if (ILink_InsertLinkChatRecvUrlByUpdDt(body, 0, "聊", "http://c/", "", 1267798037 + body) < 0) return false;
         return true;
       },
       &IActEnv_GetMyChatRecvUrlCount, [] { return ILink_GetLinkChatRecvUrlCount(0); }},
      {"sent in chat",
       [] {
         // The same three kinds for what the account sent. The contact's list below gets kind 4
         // alone, so the wanted counts differ.
         for (int32_t body : {0, 4, 5})
           if (IActEnv_InsertMyChatSendUrlByUpdDt(body, 0, "发", "http://s/", "", 1267798040 + body) < 0) return false;
         return true;
       },
       [] { return ILink_InsertLinkChatSendUrlByUpdDt(4, 0, "发", "http://s/", "", 1267798040) >= 0; },
       &IActEnv_GetMyChatSendUrlCount, [] { return ILink_GetLinkChatSendUrlCount(0); }},
  };
  // Filled in the order of cases, so entry i of each vector belongs to cases[i]. The counts are
  // taken from the records instead of being written out here.
  std::vector<int32_t> ownWant, linkWant;
  ShareMsgRecord chatBefore{}, sentBefore{};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.ownAdd()) << c.name;
    ASSERT_TRUE(c.linkAdd()) << c.name;
    ownWant.push_back(c.ownCount());
    linkWant.push_back(c.linkCount());
    EXPECT_GT(ownWant.back(), 0) << c.name;
    EXPECT_GT(linkWant.back(), 0) << c.name;
  }
  // Index 1 is the item of kind 4 and index 2 the one of kind 5. Both are kept to compare with
  // what the records hold after the loads.
  ASSERT_TRUE(IActEnv_GetMyChatRecvUrlByIndex(1, &chatBefore));
  ASSERT_TRUE(IActEnv_GetMyChatSendUrlByIndex(2, &sentBefore));
  for (bool own : {true, false})
    ASSERT_TRUE(plat::WriteFile(Path(own), Read(Base() + "Template/" + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile))));
  auto open = [this](bool own) {
    auto s = std::make_unique<IZvPresenceCast>(Path(own), Doc(own ? kOwnChunk : kLinkChunk));
    EXPECT_TRUE(s->Initial());
    EXPECT_TRUE(s->LoadFile());
    return s;
  };
  // Both stores exist at the same time here, which is why this test makes them itself and does not
  // use Open, whose member holds one.
  auto own = open(true);
  auto links = open(false);
  ASSERT_TRUE(own->UpdateActPrsnContainer());
  ASSERT_TRUE(links->UpdatePrsnCastContainer());
  EXPECT_EQ(std::system(("xmllint --noout '" + Path(true) + "' '" + Path(false) + "'").c_str()), 0);
  // Loads twice without clearing anything. An item has to be recognised as present already, or the
  // counts would grow with each pass.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(own->LoadXML());
    ASSERT_TRUE(links->LoadXML());
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(cases[i].ownCount(), ownWant[i]) << cases[i].name;
      EXPECT_EQ(cases[i].linkCount(), linkWant[i]) << cases[i].name;
    }
  }
  ShareMsgRecord r{};
  ASSERT_TRUE(ILink_GetLinkOwnPortalByIndex(0, 0, &r));
  EXPECT_EQ(r.Body.PortalDoc.nPortalResIndex, 1);
  ASSERT_TRUE(IActEnv_GetMyChatRecvUrlByIndex(1, &r));
  // The body kind decides which member of Body is valid, so it is checked before the portal's name
  // and address are compared.
  EXPECT_EQ(r.nBodyKind, 4);
  EXPECT_STREQ(r.Body.PortalDoc.szName, chatBefore.Body.PortalDoc.szName);
  EXPECT_STREQ(r.Body.PortalDoc.szUrl, chatBefore.Body.PortalDoc.szUrl);
  EXPECT_EQ(r.tmMsgDtTm, chatBefore.tmMsgDtTm);
  EXPECT_EQ(r.ui64ZVID, 1000u);  // the chat peer
  // The account's own sent item, stamped with the account as its sender.
  ASSERT_TRUE(IActEnv_GetMyChatSendUrlByIndex(2, &r));
  // Kind 5 means that the shortcut member is the one to read.
  EXPECT_EQ(r.nBodyKind, 5);
  EXPECT_STREQ(r.Body.ShortcutDoc.szTitle, sentBefore.Body.ShortcutDoc.szTitle);
  EXPECT_STREQ(r.Body.ShortcutDoc.szUrl, sentBefore.Body.ShortcutDoc.szUrl);
  EXPECT_EQ(r.tmMsgDtTm, sentBefore.tmMsgDtTm);
  EXPECT_EQ(r.ui64ZVID, sentBefore.ui64ZVID);
  EXPECT_EQ(r.nListKind, 28);
}

// The bytes both documents save with every kind they carry filled, own and
// of two contacts, against those the writers saved before they changed:
// files already on disk must not change when nothing in them did.
TEST_F(PrsnCastTest, BothDocumentsSaveTheBytesTheyAlwaysSaved) {
  // The two contacts share the work: contact 0 gets the mini-space configuration and the lists,
  // contact 1 the note and the user document. Each therefore also shows what is written for kinds
  // left unset.
  AddContacts(2);
  IActEnv_SetMyNote(kNote.c_str());
  IActEnv_SetMyNoteUpdDt(1267798029);
  // Contains markup characters and text outside ASCII, to pin down how such a note ends up in the
  // saved bytes.
  ILink_SetLinkNote(1, "第二个 <&>\"");
  ILink_SetLinkNoteUpdDt(1, 1267747200);
  MiniSpaceCfgRecord cfg{};
  IActEnv_GetMyMiniSpaceCfg(&cfg);
  cfg.pgmode[2] = 5;
  cfg.apptype = -4;
  cfg.wallcolor = 0x123456;
  IActEnv_SetMyMiniSpaceCfg(&cfg);
  ILink_SetLinkMiniSpaceCfg(0, &cfg);
  UserDocRecord doc{};
  doc.ui16RankOnline = 65535;
  doc.ui32ExpertOnline = static_cast<uint32_t>(-3);
  doc.ui16RankShare = 12;
  IActEnv_SetMyUserDoc(&doc);
  ILink_SetLinkUserDoc(1, &doc);
  // -1 stands for the account and 0 for the first contact, so that both get the same kinds in one
  // loop.
  for (int32_t c : {-1, 0}) {
    const bool own = c < 0;
    // The base differs by one second, 1267798028 for the account and 1267798029 for the contact.
    // Each kind then adds its own offset, so an item's time in the saved file tells which call
    // made it.
    const int32_t t = 1267798029 + c;
    ASSERT_TRUE(own ? IActEnv_AddMyRecommUrl(0, "推荐", "http://own.example/?a=1&b=2", "", t)
                    : ILink_AddLinkRecommUrl(0, 0, "他的", "http://link.example/", "", t));
    ASSERT_TRUE(own ? IActEnv_AddMyRecommShortcut(1, "me", t + 1) : ILink_AddLinkRecommShortcut(0, 2, "him", t + 1));
    ASSERT_TRUE(own ? IActEnv_AddMyRecentVisitShortcut(2, "me", t + 2)
                    : ILink_AddLinkRecentVisitShortcut(0, 3, "him", t + 2));
    ASSERT_TRUE(own ? IActEnv_AddMyOwnPortal(1, "门户", t + 3) : ILink_AddLinkOwnPortal(0, 1, "门户", t + 3));
    ASSERT_TRUE(own ? IActEnv_AddMyRecommPortal(2, "荐", t + 4) : ILink_AddLinkRecommPortal(0, 2, "荐", t + 4));
    ASSERT_TRUE(own ? IActEnv_AddMyRecentAddPortal(3, "新", t + 5) : ILink_AddLinkRecentAddPortal(0, 3, "新", t + 5));
    ASSERT_TRUE(own ? IActEnv_AddMyOpenLinkPortal(4, "开", t + 6) : ILink_AddLinkOpenLinkPortal(0, 4, "开", t + 6));
    ASSERT_TRUE(own ? IActEnv_AddMyRecommScVideo(5, "me", t + 7) : ILink_AddLinkRecommScVideo(0, 5, "him", t + 7));
    ASSERT_TRUE(own ? IActEnv_AddMyRecentAddOrVisitScVideo(6, "me", t + 8)
                    : ILink_AddLinkRecentAddOrVisitScVideo(0, 6, "him", t + 8));
    ASSERT_TRUE(own ? IActEnv_AddMyOpenLink(0, "o", t + 9) : ILink_AddLinkOpenLink(0, 0, "o", t + 9));
    ASSERT_TRUE(own ? IActEnv_AddMyOpenLinkPrsnCast(0, "o", t + 10) : ILink_AddLinkOpenLinkPrsnCast(0, 0, "o", t + 10));
    // The offsets do not collide: received items come at t + 11, 15 and 16, sent ones at t + 20,
    // 24 and 25, all after the t + 10 used above.
    for (int32_t body : {0, 4, 5}) {
      ASSERT_GE(own ? IActEnv_InsertMyChatRecvUrlByUpdDt(body, 0, "聊", "http://c/", "", t + 11 + body)
                    : ILink_InsertLinkChatRecvUrlByUpdDt(body, 0, "聊", "http://c/", "", t + 11 + body),
                0);
      ASSERT_GE(own ? IActEnv_InsertMyChatSendUrlByUpdDt(body, 0, "发", "http://s/", "", t + 20 + body)
                    : ILink_InsertLinkChatSendUrlByUpdDt(body, 0, "发", "http://s/", "", t + 20 + body),
                0);
    }
  }
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    // The starting document already holds an element that is no segment, so the comparison also
    // covers how the writers treat foreign content.
    IZvPresenceCast& s = Open(own, PrsnDoc(Identity(own ? zv::kOwnPrsnDocType : zv::kLinkPrsnDocType),
                                           "<qelo:other a=\"1\">t</qelo:other>"));
    ASSERT_TRUE(own ? s.UpdateActPrsnContainer() : s.UpdatePrsnCastContainer());
    const std::string saved = Read(Path(own));
    EXPECT_TRUE(WellFormed(saved));
    // Read from the source tree through ZV_SOURCE_ROOT, which the build has to define. A
    // deliberate change of the written format needs new files there.
    const std::string golden = std::string(ZV_SOURCE_ROOT) + "/corehub/presence/testdata/" +
                               (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile);
    EXPECT_EQ(saved, Read(golden));
  }
}

TEST_F(PrsnCastTest, OwnWriterRemovesEveryDuplicateSegment) {
  std::string old = "<qelo:prsn_note title=\"" + B64("old") + "\"/>";
  // Two equal notes, a chat scene and an unknown element. Both notes must go, not just the first
  // one found, and so must the chat scene; qelo:other has to stay.
  IZvPresenceCast& s = Open(true, PrsnDoc(Identity("my-presence"), old + old + "<qelo:prsn_chatscene/><qelo:other/>"));
  IActEnv_SetMyNote("new");
  ASSERT_TRUE(s.UpdateActPrsnContainer());
  std::string saved = Read(Path(true));
  // Searches for the encoded text, since notes are stored as base64 and the plain word would not
  // be found in any case.
  EXPECT_EQ(saved.find(B64("old")), std::string::npos);
  EXPECT_EQ(saved.find("prsn_chatscene"), std::string::npos);
  EXPECT_NE(saved.find("<qelo:other/>"), std::string::npos);
  // With the note cleared, reading "new" back shows that the one remaining segment is the newly
  // written one.
  IActEnv_SetMyNote("");
  ASSERT_TRUE(Reopen(true).LoadXML());
  EXPECT_EQ(OwnNote(), "new");
}

TEST_F(PrsnCastTest, ContactsDocumentRoundTripsTwoContacts) {
  AddContacts(2);
  ILink_SetLinkNote(0, kNote.c_str());
  // The contacts get different notes, and only contact 1 gets a rank, so values that land on the
  // wrong contact would be seen.
  ILink_SetLinkNote(1, "第二个");
  ILink_SetLinkNoteUpdDt(1, 1267747200);
  UserDocRecord doc{};
  doc.ui16RankShare = 4464;
  ILink_SetLinkUserDoc(1, &doc);
  IZvPresenceCast& s = Open(false, Read(Base() + "Template/LinkList.prsn.zv!"));
  ASSERT_TRUE(s.LoadXML());
  ASSERT_TRUE(s.UpdatePrsnCastContainer());
  std::string first = Read(Path(false));
  EXPECT_TRUE(WellFormed(first));
  // Contact 1 was added with id 1000 + 1 and class 1, and both parts of that key are written on
  // its element.
  EXPECT_NE(first.find("<qelo:sn_linkman srvcls=\"1\" zvid=\"1001\">"), std::string::npos);
  // Emptied before the reload, so the checks after it see only what the file gave back.
  ILink_SetLinkNote(0, "");
  ILink_SetLinkNote(1, "");
  ILink_SetLinkUserDoc(1, &kZeroDoc);
  ASSERT_TRUE(Reopen(false).LoadXML());
  EXPECT_EQ(LinkNote(0), kNote);
  EXPECT_EQ(LinkNote(1), "第二个");
  int32_t t = 0;
  ILink_GetLinkNoteUpdDt(1, &t);
  EXPECT_EQ(t, 1267747200);
  ILink_GetLinkUserDoc(1, &doc);
  EXPECT_EQ(doc.ui16RankShare, 4464);
  // Goes through the member, as s refers to the store that Reopen replaced.
  ASSERT_TRUE(store->UpdatePrsnCastContainer());
  EXPECT_EQ(Read(Path(false)), first);
}

// After a save the store works on what it saved, with no load between:
// its read, its next save and a plain save of the object all see it.
TEST_F(PrsnCastTest, TheStoreWorksOnWhatItSavedWithoutALoadBetween) {
  AddContacts(1);
  IZvPresenceCast& s = Open(false, Read(Base() + "Template/LinkList.prsn.zv!"));
  ASSERT_TRUE(s.LoadXML());
  ILink_SetLinkNote(0, kNote.c_str());
  ASSERT_TRUE(s.UpdatePrsnCastContainer());
  const std::string saved = Read(Path(false));
  ASSERT_NE(saved.find("<qelo:sn_linkman srvcls=\"1\" zvid=\"1000\">"), std::string::npos);
  // Only the record is cleared. The LoadXML that follows has no LoadFile before it, so the note
  // can only come from the document object in memory.
  ILink_SetLinkNote(0, "");
  ASSERT_TRUE(s.LoadXML());
  EXPECT_EQ(LinkNote(0), kNote);
  ASSERT_TRUE(s.UpdatePrsnCastContainer());
  EXPECT_EQ(Read(Path(false)), saved);
  // The file is overwritten without the store knowing. Only a real write of the object in memory
  // can bring the saved bytes back.
  ASSERT_TRUE(plat::WriteFile(Path(false), "changed"));
  s.MarkModified();
  ASSERT_TRUE(s.SaveToFile());
  EXPECT_EQ(Read(Path(false)), saved);
}

TEST_F(PrsnCastTest, ContactsReaderFindsOnlyListedContacts) {
  // With the two below, the contacts are 0 with id 1000, 1 with id 123 and 2 with id 0, all of
  // class 1.
  AddContacts(1);  // 1:1000
  ASSERT_TRUE(ILink_AddLinkActRes(1, 123, 1, "n", "", 0, 1, ""));
  ASSERT_TRUE(ILink_AddLinkActRes(1, 0, 1, "z", "", 0, 1, ""));
  auto man = [](const std::string& attrs, const std::string& text, const std::string& name = "qelo:sn_linkman") {
    return "<" + name + " " + attrs + "><qelo:prsn_note title=\"" + B64(text) + "\"/></" + name + ">";
  };
  // A leading blank in zvid is accepted and a missing srvcls counts as 1, so " 123" finds contact
  // 1. With both attributes missing the key is class 1 and id 0, which is contact 2. Class 2 with
  // id 1000 matches no contact and is passed over.
  std::string cast = man("srvcls=\"1\" zvid=\"1000\"", "a") + "<qelo:other/>" +
                     man("zvid=\" 123\"", "b") + man("", "z") + man("srvcls=\"2\" zvid=\"1000\"", "stranger");
  // The same namespace under another prefix does not count.
  std::string bytes = PrsnDoc(Identity("presence"), cast);
  // Replacing zero characters inserts: first the second prefix on the root, then one more element
  // for id 1000 at the end of the cast. Were it read, it would come last and overwrite the note
  // "a".
  bytes.replace(bytes.find("xmlns:qelo="), 0, "xmlns:q2=\"urn:zarvowheel:qelo:1.0\" ");
  bytes.replace(bytes.find("</qelo:presence-cast>"), 0, man("zvid=\"1000\"", "other prefix", "q2:sn_linkman"));
  ASSERT_TRUE(Open(false, bytes).LoadXML());
  EXPECT_EQ(LinkNote(0), "a");
  EXPECT_EQ(LinkNote(1), "b");
  EXPECT_EQ(LinkNote(2), "z");
}

// Whoever reads the shared document object between a save and the next
// load sees what the file holds.
TEST_F(PrsnCastTest, TheSharedObjectMatchesTheFileAfterEachSave) {
  AddContacts(2);
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    IZvPresenceCast& s = Open(own, PrsnDoc(Identity(own ? "my-presence" : "presence"), ""));
    // The cast is empty, so the load changes no records; it only brings the store into the state
    // it has after a normal start.
    ASSERT_TRUE(s.LoadXML());
    IActEnv_SetMyNote("saved");
    ILink_SetLinkNote(1, "saved too");
    ASSERT_TRUE(own ? s.UpdateActPrsnContainer() : s.UpdatePrsnCastContainer());
    // The object that the fixture shares under this name, not one obtained from the store, as that
    // is what other readers hold.
    const plat::XmlDocument* doc = Doc(own ? kOwnChunk : kLinkChunk);
    EXPECT_EQ(doc->SaveToBytes(), Read(Path(own)));
  }
}

TEST_F(PrsnCastTest, ContactsWriterKeepsTheFileWhenItCannotWriteEveryContact) {
  // Names contact 5, who is not in the list. A writer that cleared old contacts before it checked
  // its input would lose this element.
  const std::string before = PrsnDoc(Identity("presence"), "<qelo:sn_linkman zvid=\"5\"><qelo:prsn_note/></qelo:sn_linkman>");
  // No contacts.
  EXPECT_FALSE(Open(false, before).UpdatePrsnCastContainer());
  EXPECT_EQ(Read(Path(false)), before);
  // A contact that cannot be named.
  AddContacts(10);
  IZvPresenceCast& s = Open(false, before);
  // Static because the replacement must convert to a plain function pointer, which a lambda with a
  // capture does not do. A static can be used inside it without being captured.
  static IZvPresenceCast::ContactIdFn named;
  named = s.m_pfnContactId;
  // Fails for index 3 alone. Contacts 0 to 2 are named first, so the writer can already be under
  // way when it has to give up, and still nothing may reach the disk.
  s.m_pfnContactId = [](int32_t i, uint16_t* srvcls, uint64_t* zvid) { return i != 3 && named(i, srvcls, zvid); };
  EXPECT_FALSE(s.UpdatePrsnCastContainer());
  EXPECT_EQ(Read(Path(false)), before);
}

// A number that does not fit refuses its item alone: the rest is read, and
// the file is not saved over until a load reads whole.
TEST_F(PrsnCastTest, BadNumberRefusesItsItemAloneKeepingWhatWasRead) {
  // The date and rank_online="2" are good, and only expert_share="x1" is not.
  std::string cast = "<qelo:prsn_note title=\"" + B64("kept") +
                     "\"/><qelo:prsn_userdoc date=\"2010/3/5\" rank_online=\"2\" expert_share=\"x1\"/>";
  IZvPresenceCast& s = Open(true, PrsnDoc(Identity("my-presence"), cast));
  IActEnv_SetMyUserDoc(&kZeroDoc);
  EXPECT_TRUE(s.LoadXML());
  EXPECT_EQ(OwnNote(), "kept");
  // The date of the refused item is kept, also with a month and day of one digit: 2010/3/5 is
  // 1267747200.
  EXPECT_EQ(OwnTime(&IActEnv_GetMyUserDocUpdDt), 1267747200);
  UserDocRecord d{};
  IActEnv_GetMyUserDoc(&d);
  // The rank stays 0 although its own text was good: the numbers of an item are taken over
  // together or not at all.
  EXPECT_EQ(d.ui16RankOnline, 0);
  // What was not read is not written over.
  EXPECT_FALSE(s.ReadWhole());
  const std::string before = Read(Path(true));
  // Marked dirty so that SaveToFile has a reason to write. The refusal then comes from the
  // incomplete read.
  s.bDirty = 1;
  EXPECT_FALSE(s.SaveToFile());
  EXPECT_EQ(Read(Path(true)), before);
  EXPECT_EQ(std::system(("xmllint --noout '" + Path(true) + "'").c_str()), 0);
}

// Every number of the segment field tables, own and a contact's, each part
// of a chat list and each shortcut kind's body: "x7" (and 2^64 in a 64-bit
// field) refuses its item, the next save keeps the file and the line names
// the element and the attribute.
TEST_F(PrsnCastTest, EveryNumberOfTheFieldTablesThatIsNoNumberKeepsTheFile) {
  AddContacts(1);
  std::vector<std::string> kept;
  for (bool own : {true, false}) {
    // Walks the field tables themselves, so a number added to a table is covered here without a
    // new case.
    for (const zv::TZvPrsnFieldTable& t : zv::PrsnFieldTables()) {
      // nPart picks the element within the segment. A chat list has three of them, for addresses,
      // portals and shortcuts.
      const std::string segment = ZvFindPrsnSegment(t.nKind)->apElements[t.nPart];
      for (const TZvRowField& f : t.fields) {
        // The other forms hold no integer, so "x7" says nothing about them.
        if (f.eForm != EZvRowForm::Int && f.eForm != EZvRowForm::U64) continue;
        // The attributes the row needs, less the one under test.
        std::string with = t.pWith ? std::string(" ") + t.pWith : std::string();
        // When the attributes the row needs include the one under test, they are dropped. Written
        // twice, the attribute would make the document ill-formed, and the load would fail for
        // another reason.
        if (with.find(std::string(" ") + f.pName + "=") != std::string::npos) with.clear();
        std::vector<std::string> values{"x7"};
        // One more than the largest 64-bit value, 18446744073709551615: all digits, but out of
        // range.
        if (f.eForm == EZvRowForm::U64) values.push_back("18446744073709551616");
        for (const std::string& value : values) {
          const std::string bad = std::string(f.pName) + "=\"" + value + "\"" + with;
          // With a row name the number sits on a row inside the segment, otherwise on the segment
          // itself.
          const std::string element = t.pRow ? "<qelo:" + segment + "><qelo:" + t.pRow + " " + bad + "/></qelo:" +
                                                   segment + ">"
                                             : "<qelo:" + segment + " " + bad + "/>";
          // The place as the log line must give it, for example "prsn_userdoc rank_online: 'x7'".
          const std::string where = (t.pRow ? t.pRow : segment) + " " + f.pName + ": '" + value + "'";
          SCOPED_TRACE((own ? "own " : "contact ") + segment + " " + where + with);
          // A contact's segments are read only inside the element that names a listed contact,
          // here the one added above.
          const std::string cast =
              own ? element : "<qelo:sn_linkman srvcls=\"1\" zvid=\"1000\">" + element + "</qelo:sn_linkman>";
          IZvPresenceCast& s = Open(own, PrsnDoc(Identity(own ? "my-presence" : "presence"), cast));
          // The load still reports true, as only one item was refused. ReadWhole carries the news
          // that something was left out, and that is what stops the save.
          EXPECT_TRUE(s.LoadXML());
          EXPECT_FALSE(s.ReadWhole());
          const std::string file = std::string("Act/") + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile);
          // Read after the load and just before the save, so the comparison covers the save alone.
          const std::string before = File(file);
          EXPECT_FALSE(own ? s.UpdateActPrsnContainer() : s.UpdatePrsnCastContainer());
          EXPECT_EQ(File(file), before);
          EXPECT_TRUE(LogHas(Path(own) + " not saved: not read whole, at " + where));
          // Numbers the copies 0.xml, 1.xml and so on. The next round overwrites the document, so
          // a copy is set aside for the check at the end.
          kept.push_back(std::to_string(kept.size()) + ".xml");
          EXPECT_TRUE(plat::WriteFile(Base() + kept.back(), File(file)));
        }
      }
    }
  }
  // One xmllint run over every kept file.
  std::string command = "cd '" + Base() + "' && xmllint --noout";
  // Names relative to the folder the command changes to, which keeps the command line short
  // although there is a file for each value tried.
  for (const std::string& k : kept) command += " " + k;
  EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0);
}

// Segments of kinds 1, 3, 4 read own and contact.
TEST_F(PrsnCastTest, NoteMiniSpaceAndUserDocSegmentsReadWithDefaultsAndClamps) {
  AddContacts(1);
  plat::XmlDocument d;
  // Has a path but loads no file: the segment calls below work on the nodes they are given.
  IZvPresenceCast s(Path(true), &d);
  auto segment = [&](const std::string& xml) {
    // Loads into the one document d, so a node returned by an earlier call must not be used after
    // the next.
    EXPECT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), xml)));
    return Cast(&d);
  };
  for (int32_t who : {-1, 0}) {
    auto cfgOf = [&] {
      MiniSpaceCfgRecord c{};
      // The void() gives both branches of the conditional the same type, as the contact's getter
      // returns a value.
      who < 0 ? IActEnv_GetMyMiniSpaceCfg(&c) : void(ILink_GetLinkMiniSpaceCfg(who, &c));
      return c;
    };
    s.ReadPrsnSegment(who, segment("<qelo:prsn_note/>"), 1);
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyNoteUpdDt(&t) : void(ILink_GetLinkNoteUpdDt(who, &t));
    EXPECT_EQ(t, zv::kPrsnDefaultTime);
    EXPECT_EQ(who < 0 ? OwnNote() : LinkNote(who), "");
    // The first title is not base64 and reads as an empty note. The second is good but must not be
    // used in its place: the first segment of the name decides.
    s.ReadPrsnSegment(who, segment("<qelo:prsn_note title=\"!abc\"/><qelo:prsn_note title=\"" + B64("x") + "\"/>"), 1);
    EXPECT_EQ(who < 0 ? OwnNote() : LinkNote(who), "");

    s.ReadPrsnSegment(who, segment("<qelo:prsn_minispace_cfg/>"), 3);
    MiniSpaceCfgRecord c = cfgOf();
    EXPECT_EQ(c.apptype, 1001);
    EXPECT_EQ(c.minipagebidx, -1);
    EXPECT_EQ(c.wallbidx, -1);
    EXPECT_EQ(c.wallcolor, zv::kPrsnDefaultColor);
    EXPECT_EQ(c.show_id, 1000);
    EXPECT_EQ(c.wallexpdt, zv::kPrsnDefaultExpiry);
    // A value out of range becomes the default, not the nearest limit: pg3mode 7 gives 0, and
    // 16777216, one above the largest colour 0xFFFFFF, gives the default colour. Negative numbers
    // are kept for apptype and refused for the colour.
    struct Clamp {
      const char* attrs;
      int32_t pg3, apptype, color;
    } clamps[] = {
        {"pg3mode=\"7\" apptype=\"-4\" wallcolor=\"16777215\"", 0, -4, 16777215},
        {"pg3mode=\"5\" wallcolor=\"16777216\"", 5, 1001, zv::kPrsnDefaultColor},
        {"wallcolor=\"-1\"", 0, 1001, zv::kPrsnDefaultColor},
    };
    for (const Clamp& k : clamps) {
      // Each read starts from the defaults: apptype is 1001 in the second case although the first
      // one left -4 in the record.
      s.ReadPrsnSegment(who, segment(std::string("<qelo:prsn_minispace_cfg ") + k.attrs + "/>"), 3);
      c = cfgOf();
      EXPECT_EQ(c.pgmode[2], k.pg3) << k.attrs;
      EXPECT_EQ(c.apptype, k.apptype) << k.attrs;
      EXPECT_EQ(c.wallcolor, k.color) << k.attrs;
    }
    // Leading digits are enough, so "12th" reads as 12. A text that starts with no number, such as
    // "x1" elsewhere in these tests, is refused.
    s.ReadPrsnSegment(who, segment("<qelo:prsn_userdoc rank_online=\"12th\" expert_online=\"-5\"/>"), 4);
    UserDocRecord u{};
    who < 0 ? IActEnv_GetMyUserDoc(&u) : void(ILink_GetLinkUserDoc(who, &u));
    EXPECT_EQ(u.ui16RankOnline, 12);
    EXPECT_EQ(static_cast<int32_t>(u.ui32ExpertOnline), -5);
    // A rank does not fit two bytes: refused, never kept as its low bits.
    for (const char* rank : {"-1", "70000"}) {
      // Called directly, ReadPrsnSegment lets the error out. LoadXML, as the tests above show,
      // returns true for such an item and marks the read as incomplete.
      EXPECT_THROW(s.ReadPrsnSegment(who, segment(std::string("<qelo:prsn_userdoc rank_online=\"") + rank + "\"/>"), 4),
                   zv::EConvertError)
          << rank;
      who < 0 ? IActEnv_GetMyUserDoc(&u) : void(ILink_GetLinkUserDoc(who, &u));
      // These are the low 16 bits that a plain cast would keep: -1 becomes 65535, and 70000 -
      // 65536 = 4464.
      EXPECT_NE(u.ui16RankOnline, 65535) << rank;
      EXPECT_NE(u.ui16RankOnline, 4464) << rank;
    }
  }
}

TEST_F(PrsnCastTest, NoteWriterTrimsAndCutsTo511Bytes) {
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  // A note of 600 bytes is cut to 511. Blanks and control characters at both ends, the byte 1
  // among them, are dropped, and an empty note is written as an empty title.
  struct Case {
    std::string note, written;
  } cases[] = {
      {std::string(600, 'a'), std::string(511, 'a')},
      {" \t\x01" + kNote + "\r\n ", kNote},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "")));
    IActEnv_SetMyNote(c.note.c_str());
    s.WritePrsnSegment(-1, Cast(&d), 1);
    plat::XmlNode note = Cast(&d).FindNode("prsn_note", zv::kQeloNamespace);
    EXPECT_EQ(*note.Attribute("title"), B64(c.written));
    // A marker that the read has to replace. Without it the empty case would also pass if nothing
    // were read.
    IActEnv_SetMyNote("x");
    s.ReadPrsnSegment(-1, Cast(&d), 1);
    EXPECT_EQ(OwnNote(), c.written);
  }
}

// Kinds 2 and 8 through the dispatch, own and contact.
TEST_F(PrsnCastTest, MiniPageRowsReadWithDefaultsAndClamps) {
  AddContacts(1);
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  // The first column is what the row says, the others what the record must hold afterwards. font
  // is kept up to 15 and otherwise 8, fsize is kept from 8 to 22 and otherwise 9, pgno 9 falls
  // back to page 0, and bold counts only as lower-case "true".
  struct Row {
    const char* attrs;
    int32_t page, font, fsize, bold, prsntype, bcolor;
  } rows[] = {
      {"", 0, 8, 9, 0, -1, zv::kPrsnDefaultColor},
      {"pgno=\"9\" font=\"16\" fsize=\"7\" bold=\"TRUE\"", 0, 8, 9, 0, -1, zv::kPrsnDefaultColor},
      {"pgno=\"5\" font=\"15\" fsize=\"22\" bold=\"true\" prsntype=\"3\"", 5, 15, 22, 1, 3, zv::kPrsnDefaultColor},
      {"pgno=\"2\" fsize=\"8\" pgmode=\"4\" prsntype=\"3\" bcolor=\"16777216\"", 2, 8, 8, 0, -1,
       zv::kPrsnDefaultColor},
      {"pgno=\"1\" fsize=\"23\" bold=\"1\" bcolor=\"5\"", 1, 8, 9, 0, -1, 5},
  };
  for (int32_t who : {-1, 0}) {
    // Dashes and single digits are accepted in the date: this is 1267747200 again.
    std::string xml = "<qelo:prsn_mini_page date=\"2010-3-5\">";
    // A foreign element follows each row, so the reader has to pass over it and still find the
    // next row.
    for (const Row& r : rows)
      xml += std::string("<qelo:msgrow ") + r.attrs + " title=\"" + B64("标题") + "\">" + B64("正文") +
             "</qelo:msgrow><qelo:skip/>";
    ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), xml + "</qelo:prsn_mini_page>")));
    s.ReadPrsnSegment(who, Cast(&d), 2);
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyMiniPageUpdDt(&t) : ILink_GetLinkMiniPageUpdDt(who, &t);
    EXPECT_EQ(t, 1267747200);
    // Next item index for each of the pages 0 to 5. Rows without a usable pgno share page 0, so
    // the first two rows are its items 0 and 1, in document order.
    std::vector<int32_t> seen(6, 0);
    for (const Row& r : rows) {
      auto rec = std::make_unique<ShareMsgRecord>();
      int32_t item = seen[r.page]++;
      ASSERT_TRUE(who < 0 ? IActEnv_GetMyMiniPageByIndex(r.page, item, rec.get())
                          : ILink_GetLinkMiniPageByIndex(who, r.page, item, rec.get()))
          << r.attrs;
      const uint8_t* b = reinterpret_cast<const uint8_t*>(rec.get());
      // Reads by byte offset, which also fixes where the field lies in the record. memcpy avoids
      // an unaligned or mistyped access.
      auto i32 = [&](size_t off) {
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
      };
      EXPECT_EQ(i32(3868), r.page) << r.attrs;
      EXPECT_EQ(i32(3908), r.font) << r.attrs;
      EXPECT_EQ(i32(3916), r.fsize) << r.attrs;
      EXPECT_EQ(i32(3920), r.bold) << r.attrs;
      EXPECT_EQ(i32(188), r.prsntype) << r.attrs;
      EXPECT_EQ(i32(3884), r.bcolor) << r.attrs;
      // No row names an attribute for this field or the two after it, so each row must show the
      // same default.
      EXPECT_EQ(i32(3864), 1001) << r.attrs;
      EXPECT_EQ(i32(3876), zv::kPrsnDefaultExpiry) << r.attrs;
      EXPECT_EQ(i32(1300), -1) << r.attrs;
      EXPECT_STREQ(reinterpret_cast<const char*>(b + 1304), "标题");
      EXPECT_STREQ(reinterpret_cast<const char*>(b + 1816), "正文");
    }
  }
}

TEST_F(PrsnCastTest, WallRowsReadWithDefaultsClampsAndAPlainTag) {
  AddContacts(1);
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  // A left of -320 is kept and also stands for a missing one, while -5 becomes 0. A negative top
  // gives 0. A missing font reads as 0, but one out of range, 16, as 8.
  struct Row {
    const char* attrs;
    int32_t left, top, font;
  } rows[] = {
      {"idx=\"1\"", -320, 0, 0},
      {"idx=\"2\" left=\"-320\" top=\"-1\" font=\"16\"", -320, 0, 8},
      {"idx=\"3\" left=\"-5\" top=\"4\" font=\"3\"", 0, 4, 3},
      {"idx=\"4\" left=\"30\"", 30, 0, 0},
  };
  const std::string tag = "a\"b<c&d 标签";
  for (int32_t who : {-1, 0}) {
    // url_num claims 99 rows where there are four. The count checked below shows that the rows
    // themselves are counted.
    std::string xml = "<qelo:prsn_wall url_num=\"99\">";
    for (const Row& r : rows) xml += std::string("<qelo:url ") + r.attrs + "/>";
    ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), xml + "</qelo:prsn_wall>")));
    plat::XmlNode first = Cast(&d).FindNode("prsn_wall", zv::kQeloNamespace).FindNode("url", zv::kQeloNamespace);
    // Set on the node and not in the text, so the document takes the quote and the angle bracket
    // as plain characters and the reader must get them unchanged.
    first.SetAttribute("tag", tag);
    s.ReadPrsnSegment(who, Cast(&d), 8);
    ASSERT_EQ(who < 0 ? IActEnv_GetMyWallCount() : ILink_GetLinkWallCount(who), 4);
    for (int32_t i = 0; i < 4; ++i) {
      auto rec = std::make_unique<ShareMsgRecord>();
      ASSERT_TRUE(who < 0 ? IActEnv_GetMyWallByIndex(i, rec.get()) : ILink_GetLinkWallByIndex(who, i, rec.get()));
      const uint8_t* b = reinterpret_cast<const uint8_t*>(rec.get());
      int32_t left, top, font;
      std::memcpy(&left, b + 3900, 4);
      std::memcpy(&top, b + 12, 4);
      std::memcpy(&font, b + 3908, 4);
      EXPECT_EQ(left, rows[i].left) << rows[i].attrs;
      EXPECT_EQ(top, rows[i].top) << rows[i].attrs;
      EXPECT_EQ(font, rows[i].font) << rows[i].attrs;
      if (i == 0) {
        EXPECT_STREQ(reinterpret_cast<const char*>(b + 2328), tag.c_str());
      }
    }
    // Written back: the tag plain, escaped by the document, and read again.
    ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "")));
    s.WritePrsnSegment(who, Cast(&d), 8);
    std::string saved = d.SaveToBytes();
    // The writer puts the real number of rows, not the 99 that was read.
    EXPECT_NE(saved.find("url_num=\"4\""), std::string::npos);
    EXPECT_NE(saved.find("tag=\"a&quot;b&lt;c&amp;d"), std::string::npos);
    plat::XmlDocument again;
    // A second document parses the saved bytes, which shows that the escaping can be undone by any
    // reader and does not rest on the first object.
    ASSERT_TRUE(again.LoadFromBytes(saved));
    EXPECT_EQ(*Cast(&again).FindNode("prsn_wall", zv::kQeloNamespace).FindNode("url", zv::kQeloNamespace).Attribute("tag"),
              tag);
  }
}

TEST_F(PrsnCastTest, MiniPageWritesEveryPageAndDropsTheExpiries) {
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  ASSERT_TRUE(IActEnv_AddMyMiniPage(4, 7, "t", "text", "g", 1267798029));
  auto rec = std::make_unique<ShareMsgRecord>();
  ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(4, 0, rec.get()));
  // An expiry that differs from the default, put straight into the record. If it were written to
  // the document, it would come back from there.
  int32_t expiry = 1367366400;  // 2013-05-01
  std::memcpy(reinterpret_cast<uint8_t*>(rec.get()) + 3876, &expiry, 4);
  ASSERT_TRUE(IActEnv_SetMyMiniPageByIndex(4, 0, rec.get()));
  ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "")));
  s.WritePrsnSegment(-1, Cast(&d), 2);
  // Removes the item from the records, so the one counted after the read must come from the
  // document.
  IActEnv_DeleteMyMiniPage(4, 0);
  s.ReadPrsnSegment(-1, Cast(&d), 2);
  ASSERT_EQ(IActEnv_GetMyMiniPageCount(4), 1);
  ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(4, 0, rec.get()));
  const uint8_t* b = reinterpret_cast<const uint8_t*>(rec.get());
  int32_t v;
  std::memcpy(&v, b + 3876, 4);
  // The default stands here in place of the 2013 date: the expiry is not carried by the document,
  // while the number 7, the time and the text are.
  EXPECT_EQ(v, zv::kPrsnDefaultExpiry);
  std::memcpy(&v, b + 1300, 4);
  EXPECT_EQ(v, 7);
  std::memcpy(&v, b + 180, 4);
  EXPECT_EQ(v, 1267798029);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 1816), "text");
}

TEST_F(PrsnCastTest, ChainedKindStopsAtAnEmptyAddressElement) {
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "")));
  // Kind 27 is written as a chain of three elements, one for each kind of chat item. They appear
  // even though the list is empty.
  s.WritePrsnSegment(-1, Cast(&d), 27);
  s.WritePrsnSegment(-1, Cast(&d), 11);  // no writer: nothing appended
  s.WritePrsnSegment(-1, Cast(&d), 10);  // the element only
  std::vector<std::string> names;
  // Collects the children in document order, so the comparison checks the order of the chain and
  // that kind 11 added nothing between it and the head photo.
  for (plat::XmlNode n = Cast(&d).FirstChild(); n; n = n.NextSibling()) names.emplace_back(n.NodeName());
  EXPECT_EQ(names, (std::vector<std::string>{"qelo:prsn_chatrecv_urls", "qelo:prsn_chatrecv_portal",
                                            "qelo:prsn_chatrecv_shortcut", "qelo:prsn_headphoto"}));
  s.ReadPrsnSegment(-1, Cast(&d), 27);  // empty elements: nothing read, nothing thrown
}

TEST_F(PrsnCastTest, ExportsLoadFromTheAccountFolderAndReportAFailedLoad) {
  auto rec = std::make_unique<ActMasterRecord>();
  IActEnv_GetActMaster(rec.get());
  std::string folder = Base() + "Act/";
  // The folder ends with a slash because New appends the file name directly. The + 1 copies the
  // terminator too.
  std::memcpy(rec->szAccountFolder, folder.c_str(), folder.size() + 1);
  IActEnv_SetActMaster(rec.get());
  ASSERT_TRUE(plat::WriteFile(Path(true), PrsnDoc(Identity("my-presence"), "<qelo:prsn_userdoc rank_share=\"y\"/>")));
  ASSERT_TRUE(plat::CopyFile(Base() + "Template/LinkList.prsn.zv!", Path(false)));
  ASSERT_TRUE(IActPrsn_New());
  // The store exists after New, but it counts as valid only once Initial has run.
  EXPECT_FALSE(IActPrsn_GetValid());
  ASSERT_TRUE(IActPrsn_Initial());
  EXPECT_TRUE(IActPrsn_GetValid());
  // Kept from before the load, which replaces the file, to compare with the copy set aside.
  const std::string damaged = Read(Path(true));
  ASSERT_TRUE(IActPrsn_LoadFile());
  // The item whose number does not read is refused alone: the rest is read
  // and put in the file's place, the file as it stood kept aside.
  EXPECT_TRUE(IActPrsn_LoadXML());
  EXPECT_EQ(Read(Path(true) + ".damaged"), damaged);
  EXPECT_EQ(Read(Path(true)).find("rank_share=\"y\""), std::string::npos);
  EXPECT_EQ(IActPrsn_SetDirty(0x100), 0);  // only the low byte counts
  EXPECT_FALSE(IActPrsn_GetDirty());
  EXPECT_EQ(IActPrsn_SetDirty(2), 1);
  EXPECT_TRUE(IActPrsn_GetDirty());
  EXPECT_TRUE(IActPrsn_Update2DiskCache());
  // The calls are chained in the order they depend on, and the first that fails ends the chain.
  ASSERT_TRUE(IPrsnCast_New() && IPrsnCast_Initial() && IPrsnCast_LoadFile() && IPrsnCast_LoadXML());
  EXPECT_FALSE(IPrsnCast_Update2DiskCache());  // no contacts
  IActPrsn_Free();
  IPrsnCast_Free();
  // Free emptied the slot, so the call finds no store and reports false.
  EXPECT_FALSE(IActPrsn_LoadFile());
}

}  // namespace

namespace {

TEST_F(PrsnCastTest, ContactsWriterKeepsOtherElementsAndDropsUnlistedContacts) {
  AddContacts(1);  // 1:1000
  // Contacts go by namespace, whatever the prefix; elements of another
  // namespace stay.
  struct Case {
    std::string element;
    bool kept;
  } cases[] = {
      {"<qelo:sn_linkman srvcls=\"1\" zvid=\"77\"><qelo:prsn_note/></qelo:sn_linkman>", false},
      {"<q2:sn_linkman xmlns:q2=\"urn:zarvowheel:qelo:1.0\" zvid=\"78\"/>", false},
      {"<qelo:sn_linkman xmlns:qelo=\"urn:other\" zvid=\"79\"/>", true},
      {"<rdf:sn_linkman zvid=\"80\"/>", true},
      {"<qelo:other a=\"1\"/>", true},
  };
  std::string cast;
  for (const Case& c : cases) cast += c.element;
  IZvPresenceCast& s = Open(false, PrsnDoc(Identity("presence"), cast));
  ASSERT_TRUE(s.LoadXML());
  ASSERT_TRUE(s.UpdatePrsnCastContainer());
  std::string saved = Read(Path(false));
  // Looks for each element exactly as it was put in, so a kept one must also have its prefix and
  // attributes unchanged.
  for (const Case& c : cases) EXPECT_EQ(saved.find(c.element) != std::string::npos, c.kept) << c.element;
  // The new contact is written after the elements that stayed, not in the place of those removed.
  EXPECT_NE(saved.find("<qelo:other a=\"1\"/><qelo:sn_linkman srvcls=\"1\" zvid=\"1000\">"), std::string::npos);
}

TEST_F(PrsnCastTest, WallRowsOfTheSameIdxStayTwiceOnlyOnTheOwnWall) {
  AddContacts(1);
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  // Two rows with the same idx, of which only the second has a title. The title tells which of
  // them is left on the contact's wall.
  ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "<qelo:prsn_wall><qelo:url idx=\"4\"/><qelo:url idx=\"4\" title=\"" +
                                                           B64("later") + "\"/></qelo:prsn_wall>")));
  s.ReadPrsnSegment(-1, Cast(&d), 8);
  s.ReadPrsnSegment(0, Cast(&d), 8);
  EXPECT_EQ(IActEnv_GetMyWallCount(), 2);
  ASSERT_EQ(ILink_GetLinkWallCount(0), 1);
  auto rec = std::make_unique<ShareMsgRecord>();
  ASSERT_TRUE(ILink_GetLinkWallByIndex(0, 0, rec.get()));
  // On a contact's wall the later row of an idx takes the place of the earlier one, while the own
  // wall above holds both.
  EXPECT_STREQ(reinterpret_cast<const char*>(rec.get()) + 1304, "later");
}

TEST_F(PrsnCastTest, BadNumberInTheMiniSpaceKeepsTheResetConfiguration) {
  MiniSpaceCfgRecord c{};
  IActEnv_GetMyMiniSpaceCfg(&c);
  // A value from before, neither the reset's 0 nor the segment's 7, so the check at the end can
  // tell all three apart.
  c.apptype = 5;
  IActEnv_SetMyMiniSpaceCfg(&c);
  plat::XmlDocument d;
  IZvPresenceCast s(Path(true), &d);
  // apptype is good and comes before the bad show-id, so it shows whether values are stored one by
  // one.
  ASSERT_TRUE(d.LoadFromBytes(PrsnDoc(Identity("x"), "<qelo:prsn_minispace_cfg date=\"2010/03/05\" apptype=\"7\" show-id=\"x1\"/>")));
  EXPECT_THROW(s.ReadPrsnSegment(-1, Cast(&d), 3), zv::EConvertError);
  IActEnv_GetMyMiniSpaceCfg(&c);
  EXPECT_EQ(c.apptype, 0);  // the reset's, not the segment's
  // The date is stored before the numbers are read, so it holds although the configuration was
  // refused.
  EXPECT_EQ(OwnTime(&IActEnv_GetMyMiniSpaceCfgUpdDt), 1267747200);
}

}  // namespace
