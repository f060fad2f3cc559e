// The portal database's tables against a database made from the template,
// and the short-tag Content of a cast.
#include "corehub/api/ptdb_exports.h"

#include <cstring>
#include <memory>

#include "common/fixedtext.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/runtime/codecs.h"

namespace {

using dbtest::DbTablesTest;

// Copies raw bytes without a terminator or a bounds check. The text ends only because Cast zeroed
// the record, and the caller must keep it within the field.
void PutAt(ShareMsgRecord& r, size_t offset, const std::string& text) {
  std::memcpy(reinterpret_cast<char*>(&r) + offset, text.data(), text.size());
}

std::unique_ptr<ShareMsgRecord> Cast(uint8_t portal, uint8_t msg, int32_t kind, int32_t time) {
  auto r = std::make_unique<ShareMsgRecord>();
  std::memset(r.get(), 0, sizeof(ShareMsgRecord));
  std::memset(r->abPtScID, portal, 16);
  std::memset(r->abMsgID, msg, 16);
  // Two bytes of the time go into the id so that casts made in one loop differ. One byte would
  // repeat after 256 casts, and a test below makes 350.
  r->abMsgID[0] = static_cast<uint8_t>(time);
  r->abMsgID[1] = static_cast<uint8_t>(time >> 8);
  r->tmMsgDtTm = time;
  r->nBodyKind = kind;
  zv::PutText(r->szName, "portal's title");
  zv::PutText(r->szProvider, "sina_weibo");
  zv::PutText(r->szMsgID, "src-1");
  return r;
}

// Every element of the text, in order, whole.
std::vector<std::string> Elements(const std::string& content) {
  // For "<a>x</a><b></b>" the result is a, b. Anything that does not close adds "<broken>" and
  // ends the walk, so a cut inside an element shows up as the last entry.
  std::vector<std::string> out;
  size_t at = 0;
  while (at < content.size()) {
    size_t close = content.find('>', at);
    // If the closing bracket is absent, close is npos and this just takes the rest of the text;
    // the check below then reports it before the tag is used.
    std::string tag = content.substr(at + 1, close - at - 1);
    std::string end = "</" + tag + ">";
    size_t stop = content.find(end, close);
    if (close == std::string::npos || stop == std::string::npos) return out.push_back("<broken>"), out;
    out.push_back(tag);
    // Continues right behind the end tag, so stray bytes between two elements would spoil the next
    // tag name and be noticed.
    at = stop + end.size();
  }
  return out;
}

class PtDbTest : public DbTablesTest {
 protected:
  std::string StoredContent() const {
    // Gives the content of the newest cast, so a test must give the cast it looks at the latest
    // time. The printed row ends in a newline, which the callers strip with pop_back.
    return Sqlite(PortalDb(), "SELECT Content FROM PORTAL_CASTMSG ORDER BY MsgDtTm DESC LIMIT 1;");
  }
};

TEST_F(PtDbTest, ACastKeepsItsTextsThroughTheShortTags) {
  auto r = Cast(0xAB, 1, kCastKindMicroBlog, 1700000000);
  // The outer spaces test the trimming. The literal "&lt;" must be stored as "&amp;lt;", or
  // reading it back would turn it into a bracket.
  const std::string text = "  a<b & c &lt; d  ";
  PutAt(*r, 1296, text);
  PutAt(*r, 355, "it's");
  // Low byte first: 0x7b is 123, and the bytes that follow are already zero.
  std::memcpy(reinterpret_cast<char*>(r.get()) + 1178, "\x7b\x00", 2);  // 123
  // Forty characters go in, and the PtTitle column is expected to hold 32.
  zv::PutText(r->szName, std::string(40, 'T'));
  IPtResEnv_AddPortalCast_SQLite(r.get());
  EXPECT_TRUE(m_install.LogLines().empty());

  // The columns come back joined by bars: the digest as 32 lowercase hex characters, then the
  // title, the source id, the time, the provider and the portal type 0.
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT PtID, PtTitle, MsgOrgID, MsgDtTm, Provider, PortalType FROM PORTAL_CASTMSG;"),
            std::string(32, 'a').replace(0, 32, "abababababababababababababababab") + "|" + std::string(32, 'T') +
                "|src-1|1700000000|sina_weibo|0\n");
  std::string content = StoredContent();
  content.pop_back();
  EXPECT_NE(content.find("<mbtt>a&lt;b &amp; c &amp;lt; d</mbtt>"), std::string::npos) << content;
  EXPECT_NE(content.find("<rccm>it's</rccm>"), std::string::npos);
  EXPECT_NE(content.find("<rcpid>123</rcpid>"), std::string::npos);
  // Elements without a value are written too, so the list is the complete one, in its fixed order,
  // for a microblog cast.
  EXPECT_EQ(Elements(content), (std::vector<std::string>{"rccm", "ptu", "pu", "pmd", "rcpid", "rnm", "rdt", "mbtt",
                                                         "mbpmd", "mbpu", "mbu", "mbu1", "mbu2", "mbdt", "mrdt"}));
  std::string back;
  // Reading through the tag function undoes the escaping, so only the outer spaces are lost.
  VekorGetMarkTextItem(content, "<mbtt>", "</mbtt>", back);
  EXPECT_EQ(back, "a<b & c &lt; d") << "trimmed, and read back unchanged";
}

TEST_F(PtDbTest, EachKindGetsItsPortalTypeAndItsElements) {
  // The tail holds the elements that follow the seven common ones. Kinds 5 and 1 have none and are
  // stored with portal type -1.
  struct Case {
    int32_t kind;
    const char* portalType;
    std::vector<std::string> tail;
  } cases[] = {
      {kCastKindMicroBlog, "0", {"mbtt", "mbpmd", "mbpu", "mbu", "mbu1", "mbu2", "mbdt", "mrdt"}},
      {kCastKindRss, "4", {"rstt", "rslk", "rsdc", "pbdt"}},
      {5, "-1", {}},
      {1, "-1", {}},
  };
  int32_t time = 1000;
  for (const Case& c : cases) {
    // The rising time makes each case's cast the newest, which is the one StoredContent returns,
    // and identifies its row in the query below.
    auto r = Cast(1, 2, c.kind, ++time);
    IPtResEnv_AddPortalCast_SQLite(r.get());
    std::vector<std::string> want = {"rccm", "ptu", "pu", "pmd", "rcpid", "rnm", "rdt"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    std::string content = StoredContent();
    content.pop_back();
    EXPECT_EQ(Elements(content), want) << c.kind;
    EXPECT_EQ(Sqlite(PortalDb(), "SELECT PortalType FROM PORTAL_CASTMSG WHERE MsgDtTm = " + std::to_string(time) +
                                     ";"),
              std::string(c.portalType) + "\n");
  }
}

TEST_F(PtDbTest, AContentIsCutAfterItsLastWholeElement) {
  // The texts are chosen to exceed the content limit in different ways. In the first, each "&" is
  // written as "&amp;", so 511 bytes grow to 2555.
  struct Case {
    const char* what;
    std::string text;    // the message text at 1296
    std::string second;  // the first address at 2684
  } cases[] = {
      {"escapes that grow past the limit", std::string(511, '&'), ""},
      {"double-byte text over the limit", std::string(255, '\xd6').replace(1, std::string::npos, 254, '\xd0'),
       std::string(255, '\xb0')},
      {"a long text of double-byte characters", [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "中";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "文";
         return s;
       }()},
  };
  int32_t time = 5000;
  for (const Case& c : cases) {
    auto r = Cast(3, 4, kCastKindMicroBlog, ++time);
    // Keeps the text to 511 bytes, since PutAt would otherwise write on into whatever follows in
    // the record.
    PutAt(*r, 1296, c.text.substr(0, 511));
    PutAt(*r, 1907, std::string(255, 'p'));
    PutAt(*r, 2684, c.second);
    PutAt(*r, 3196, std::string(255, 'q'));
    std::string content = zv::BuildCastContent(*r);
    EXPECT_LE(content.size(), kCastContentMax) << c.what;
    std::vector<std::string> elements = Elements(content);
    ASSERT_FALSE(elements.empty());
    // A cut through the middle of an element would leave a tag unclosed, and Elements would end in
    // the broken mark.
    EXPECT_NE(elements.back(), "<broken>") << c.what;
    // A whole microblog cast has 7 common and 8 own elements. Fewer than 15 proves that the limit
    // was really reached and something was dropped.
    EXPECT_LT(elements.size(), 15u) << c.what;
    IPtResEnv_AddPortalCast_SQLite(r.get());
    // The cast to BLOB makes SQLite count bytes instead of characters, so equality means that the
    // built content was stored uncut.
    EXPECT_EQ(Sqlite(PortalDb(), "SELECT length(CAST(Content AS BLOB)) FROM PORTAL_CASTMSG WHERE MsgDtTm = " +
                                     std::to_string(time) + ";"),
              std::to_string(content.size()) + "\n");
  }
}

TEST_F(PtDbTest, TheNewest300CastsComeBackThroughTheirIndex) {
  // Times 1000 to 1349 for one portal; 300 of the 350 fit the limit, so the oldest one loaded is
  // 1050.
  for (int i = 0; i < 350; ++i) {
    auto r = Cast(7, 8, kCastKindMicroBlog, 1000 + i);
    PutAt(*r, 1296, "m");
    IPtResEnv_AddPortalCast_SQLite(r.get());
  }
  // A single, newer cast of another portal, which only the load across all portals may return.
  auto other = Cast(9, 8, kCastKindRss, 5000);
  IPtResEnv_AddPortalCast_SQLite(other.get());
  uint8_t portal[16];
  std::memset(portal, 7, 16);

  // The recent load gives the cast of time 5000 one of its 300 places, so 299 remain for the first
  // portal and its oldest is 1051 instead of 1050. The value 0x100 must act like 0, as only the
  // low byte asks for notification.
  struct Case {
    void (*load)(const uint8_t*);
    const char* decoder;
    int64_t newest, oldest;
  } cases[] = {
      {[](const uint8_t* p) { IPtResEnv_LoadPortalCastMsg(0, p); }, "LoadPortalCastMsg", 1349, 1050},
      {[](const uint8_t* p) { IPtResEnv_LoadPortalCastMsg(0x100, p); }, "LoadPortalCastMsg", 1349, 1050},
      {[](const uint8_t* p) { IPtResEnv_LoadPortalCastMsg(1, p); }, "LoadPortalCastMsgNotify", 1349, 1050},
      {[](const uint8_t*) { IPtResEnv_LoadPortalCastMsg_Recent(); }, "LoadPortalCastMsgRecent", 5000, 1051},
  };
  for (const Case& c : cases) {
    // Drops the calls of the previous case so that the decoder list and the last table belong to
    // this load alone.
    dbtest::g_calls.clear();
    c.load(portal);
    ASSERT_EQ(Decoders(), std::vector<std::string>{c.decoder});
    CTableBuffer tb;
    ASSERT_TRUE(LastTable(tb));
    ASSERT_EQ(tb.GetRowCount(), 300);
    EXPECT_EQ(tb.GetCell(0, "MsgDtTm")->GetInt64(), c.newest);
    EXPECT_EQ(tb.GetCell(299, "MsgDtTm")->GetInt64(), c.oldest);
  }
  // Both statements must run from an index that already has the wanted order; a sort would show as
  // a further line in SQLite's plan. The query text repeats that of the exports and has to follow
  // it when they change.
  EXPECT_EQ(Sqlite(PortalDb(),
                   "EXPLAIN QUERY PLAN SELECT PtID, PtTitle, MsgID, MsgDtTm, Provider, PortalType, Content FROM "
                   "PORTAL_CASTMSG WHERE PtID = 'x' ORDER BY MsgDtTm DESC LIMIT 300;\n"
                   "EXPLAIN QUERY PLAN SELECT PtID, PtTitle, MsgID, MsgDtTm, Provider, PortalType, Content FROM "
                   "PORTAL_CASTMSG ORDER BY MsgDtTm DESC LIMIT 300;"),
            "QUERY PLAN\n`--SEARCH PORTAL_CASTMSG USING INDEX PORTAL_CASTMSG_NEWEST (PtID=?)\n"
            "QUERY PLAN\n`--SCAN PORTAL_CASTMSG USING INDEX PORTAL_CASTMSG_RECENT\n");

  uint8_t msg[16];
  std::memcpy(msg, other->abMsgID, 16);
  uint8_t otherPortal[16];
  std::memset(otherPortal, 9, 16);
  // Needs the portal and the message id together, and takes just that one row of the 351.
  IPtResEnv_DeletePortalCastMsg(otherPortal, msg);
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT count(*) FROM PORTAL_CASTMSG;"), "350\n");
}

TEST_F(PtDbTest, GroupsAndPortalsWithApostrophes) {
  // The number 0x10003 is stored as 3 and the flag 0x101 as T. The update then reaches the same
  // row as group 3 and turns the flag to F.
  IPtResEnv_AddPortalGroup(0, 0x10003, "o'k 组", 0x101);
  IPtResEnv_UpdatePortalGroup(0, 3, "it's", 0);
  IPtResEnv_AddPortalGroup(4, 1, "rss", 1);
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT PortalType, GroupNo, GroupName, bExpanded FROM PORTAL_GROUP ORDER BY 1;"),
            "0|3|it's|F\n4|1|rss|T\n");

  // Types without a group decoder must not reach the database, so no decoder is called for them.
  struct Load {
    int32_t type;
    std::vector<std::string> decoders;
  } loads[] = {{0, {"LoadMicroBlogGroup"}}, {4, {"LoadRSSGroup"}}, {2, {}}, {-1, {}}};
  for (const Load& l : loads) {
    dbtest::g_calls.clear();
    IPtResEnv_LoadPortalGroupList(l.type);
    EXPECT_EQ(Decoders(), l.decoders) << l.type;
  }

  struct Portal {
    int32_t type;
    const char* descript;
  } portals[] = {{0, "微博's"}, {4, "feed"}, {2, ""}};
  for (const Portal& p : portals) {
    PortalDocRecord r{};
    // The digest depends on the type: the portal of type 4 gets sixteen bytes 0x14, by which it is
    // found again below.
    std::memset(r.PtID, 0x10 + p.type, 16);
    r.PortalType = p.type;
    r.GroupNo = 3;
    r.bAutoRecv = 1;
    r.SysPtID = -1;
    r.IntervalMinutes = 30;
    zv::PutText(r.Title, "Bob's page");
    std::memset(r.Url, 'u', sizeof(r.Url));  // no terminator: taken up to 511
    // Type 2 has a text in the RSS field on purpose; the row must still show an empty description.
    zv::PutText(p.type == 0 ? r.MicroBlog.Descript : r.RSS.Descript, p.type == 2 ? "dropped" : p.descript);
    // The ranks are 9, 7 and 5 for the types 0, 2 and 4.
    IPtResEnv_AddPortalRes_SQLite(9 - p.type, &r);
  }
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT PortalType, RankInGroup, Title, length(Url), Descript, bAutoRecv, SysPtID "
                               "FROM PORTAL_RES ORDER BY PortalType;"),
            "0|9|Bob's page|511|\xce\xa2\xb2\xa9's|T|-1\n2|7|Bob's page|511||T|-1\n4|5|Bob's page|511|feed|T|-1\n");

  // An update of a portal without a row changes nothing and logs nothing.
  PortalDocRecord none{};
  std::memset(none.PtID, 0xEE, 16);
  IPtResEnv_UpdatePortalRes(1, &none);
  PortalDocRecord moved{};
  // The same key as the type 4 portal, with another type and group.
  std::memset(moved.PtID, 0x14, 16);
  moved.PortalType = 2;  // stays 4 in the row
  moved.GroupNo = 8;
  // The description follows the type in the record, not the one in the row. Type 2 gives an empty
  // text, so the stored "feed" is overwritten.
  IPtResEnv_UpdatePortalRes(1, &moved);
  // With quote, an empty text prints as two apostrophes and can be told from NULL.
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT PortalType, GroupNo, RankInGroup, quote(Descript) FROM PORTAL_RES "
                               "WHERE PtID = '14141414141414141414141414141414';"),
            "4|8|1|''\n");
  dbtest::g_calls.clear();
  // Finding the row under type 4 confirms that the update left the type alone, and 0x10008 is cut
  // to group 8.
  IPtResEnv_LoadPortalResList(4, 0x10008);
  CTableBuffer tb;
  ASSERT_TRUE(LastTable(tb));
  EXPECT_EQ(tb.GetRowCount(), 1);
  uint8_t gone[16];
  std::memset(gone, 0x14, 16);
  IPtResEnv_DeletePortalRes_SQLite(gone);
  IPtResEnv_DeletePortalGroup(4, 1);
  // Three portals and two groups were added, and one of each was deleted.
  EXPECT_EQ(Sqlite(PortalDb(), "SELECT count(*) FROM PORTAL_RES; SELECT count(*) FROM PORTAL_GROUP;"), "2\n1\n");
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(PtDbTest, EveryFailureLineAsItsExportWordsIt) {
  // With the database closed each statement fails, which makes the label passed to DbRun visible
  // in the log.
  zv::DbClose(g_hPortalCastDB);
  // Static objects can be used in the lambdas without a capture. The pointers are not null,
  // because a null one would return before the database is reached and log nothing.
  static const uint8_t digest[16] = {};
  static PortalDocRecord portal{};
  static ShareMsgRecord cast{};
  // The expected names are the labels, not always the exports: loading the portal list and adding
  // a cast log under other names. The group load uses type 0, as a type without a decoder would
  // issue nothing.
  ExpectFailureLines({
      {[] { IPtResEnv_LoadPortalGroupList(0); }, "IPtResEnv_LoadPortalGroupList"},
      {[] { IPtResEnv_LoadPortalResList(0, 1); }, "IPtResEnv_LoadPortalRes"},
      {[] { IPtResEnv_LoadPortalCastMsg(1, digest); }, "IPtResEnv_LoadPortalCastMsg"},
      {[] { IPtResEnv_LoadPortalCastMsg_Recent(); }, "IPtResEnv_LoadPortalCastMsg_Recent"},
      {[] { IPtResEnv_AddPortalGroup(0, 1, "g", 0); }, "IPtResEnv_AddPortalGroup"},
      {[] { IPtResEnv_UpdatePortalGroup(0, 1, "g", 0); }, "IPtResEnv_UpdatePortalGroup"},
      {[] { IPtResEnv_DeletePortalGroup(0, 1); }, "IPtResEnv_DeletePortalGroup"},
      {[] { IPtResEnv_AddPortalRes_SQLite(0, &portal); }, "IPtResEnv_AddPortalRes_SQLite"},
      {[] { IPtResEnv_UpdatePortalRes(0, &portal); }, "IPtResEnv_UpdatePortalRes"},
      {[] { IPtResEnv_DeletePortalRes_SQLite(digest); }, "IPtResEnv_DeletePortalRes_SQLite"},
      {[] { IPtResEnv_AddPortalCast_SQLite(&cast); }, "IPtResEnv_AddPortalCastMsg"},
      {[] { IPtResEnv_DeletePortalCastMsg(digest, digest); }, "IPtResEnv_DeletePortalCastMsg"},
  });
}

}  // namespace
