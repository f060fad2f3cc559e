/*
 * Checks how share message nodes are built, turned into flat records and back, and made again in
 * the memory of freed ones. FilledNode supplies a node whose fields differ almost throughout from
 * the defaults, so that a field lost in a conversion shows up, while ExpectHeadDefaults holds the
 * values a fresh node must start with. Bodies and records are compared as raw bytes, which also
 * catches writes to places that should have stayed untouched. This works only when both sides
 * start zeroed, because ShareMsgNode2Record leaves padding bytes as it finds them.
 */
#include "common/sharemsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "common/nodehandles.h"

namespace {

bool AllZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// Leaves out time and body kind, which depend on the constructor. It expects an empty name and
// list kind 2, so it does not fit nodes made with the short form.
void ExpectHeadDefaults(const TZvShareMsgNode& n) {
  EXPECT_EQ(n.ui32HeadVer, 26u);
  EXPECT_EQ(n.nListKind, 2);
  EXPECT_EQ(n.nPrsnType, -1);
  EXPECT_EQ(n.nPrsnSubType, -1);
  EXPECT_EQ(n.ui16SrvCls, 1);
  EXPECT_EQ(n.ui64ZVID, 0u);
  EXPECT_EQ(n.strProvider, "unknown");
  EXPECT_EQ(n.clCommentBkgd, 0xFFFFFF);
  EXPECT_EQ(n.nCommentBkgdIndex, -1);
  EXPECT_EQ(n.nCommentFrgdIndex, -1);
  EXPECT_EQ(n.nCommentCloudIndex, 0);
  EXPECT_EQ(n.ui16PtScPhotoID, 0xFFFF);
  EXPECT_EQ(n.ui16RecastSrvCls, 1);
  EXPECT_EQ(n.nRecastType, 0);
  EXPECT_TRUE(n.strName.empty());
}

TEST(ShareMsgNode, ConstructorsSetHeadDefaults) {
  TZvShareMsgNode def;
  ExpectHeadDefaults(def);
  EXPECT_EQ(def.nBodyKind, -1);
  EXPECT_EQ(def.tmMsgDtTm, 0);
  EXPECT_TRUE(AllZero(def.Body.abRaw, sizeof(def.Body.abRaw)));

  TZvShareMsgNode full(0, "t", "u", "x", 1234);
  ExpectHeadDefaults(full);
  EXPECT_EQ(full.tmMsgDtTm, 1234);
  EXPECT_EQ(full.nBodyKind, 0);

  // The short form sets name and list kind itself, so the defaults that still apply are checked
  // one by one here.
  TZvShareMsgNode shortForm(5, "name", 51, 99);
  EXPECT_EQ(shortForm.strName, "name");
  EXPECT_EQ(shortForm.nListKind, 51);
  EXPECT_EQ(shortForm.tmMsgDtTm, 99);
  EXPECT_EQ(shortForm.nBodyKind, 5);
  // Empty texts do not skip the kind's defaults: kind 5 still gets -1 here, not the 0 of the zero
  // fill.
  EXPECT_EQ(shortForm.Body.ShortcutDoc.nScKind, -1);
  EXPECT_EQ(shortForm.strProvider, "unknown");
  EXPECT_EQ(shortForm.ui16PtScPhotoID, 0xFFFF);
  EXPECT_STREQ(shortForm.Body.ShortcutDoc.szTitle, "");
}

// What the full constructor writes into each kind's body; every other body
// byte stays zero.
TEST(ShareMsgNode, FullConstructorWritesTheKindsBodyDefaults) {
  // Each want starts from a zeroed body and names just the bytes the constructor must set. Kinds
  // without a place for the address or the extra text simply do not mention them, so a stray copy
  // of either fails the comparison.
  struct Case {
    int32_t kind;
    std::function<void(ShareMsgBody&)> want;
  } cases[] = {
      {0,
       [](ShareMsgBody& b) {
         b.Text.nItemNo = -1;
         std::strcpy(b.Text.szTitle, "Title");
         std::strcpy(b.Text.szUrl, "http://a/");
         std::strcpy(b.Text.szTag, "tag");
         b.Text.nPageMode = 1;
         b.Text.tmBkgdExpire = b.Text.tmFrgdExpire = 0x7FFFFFFF;
         b.Text.clBkgd = 0xFFFFFF;
         b.Text.nBkgdIndex = b.Text.nFrgdIndex = -1;
         b.Text.nReserved1 = -320;
         b.Text.nFontIndex = 8;
         b.Text.nFontSize = 9;
       }},
      {1, [](ShareMsgBody& b) { std::strcpy(b.RankList.szName, "Title"); }},
      {2, [](ShareMsgBody& b) { std::strcpy(b.MicroBlog.szContent, "Title"); }},
      {3, [](ShareMsgBody& b) { std::strcpy(b.Film.szName, "Title"); }},
      {4,
       [](ShareMsgBody& b) {
         b.PortalDoc.nPortalType = -1;
         std::strcpy(b.PortalDoc.szUrl, "http://a/");
         std::strcpy(b.PortalDoc.szName, "Title");
         b.PortalDoc.nInterval = 30;
       }},
      {5,
       [](ShareMsgBody& b) {
         b.ShortcutDoc.nScKind = -1;
         std::strcpy(b.ShortcutDoc.szUrl, "http://a/");
         std::strcpy(b.ShortcutDoc.szTitle, "Title");
       }},
      {6,
       [](ShareMsgBody& b) {
         std::strcpy(b.GroupBuy.szTitle, "Title");
         b.GroupBuy.fDiscount = 1.0f;
       }},
      {7,
       [](ShareMsgBody& b) {
         std::strcpy(b.Rss.szTitle, "Title");
         std::strcpy(b.Rss.szLink, "http://a/");
       }},
      {9, [](ShareMsgBody&) {}},
      {-1, [](ShareMsgBody&) {}},
  };
  // Kinds 9 and -1 have no body layout, so their bodies must stay zero although texts are passed
  // in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TZvShareMsgNode n(c.kind, "Title", "http://a/", "tag", 5);
    ShareMsgBody want{};
    c.want(want);
    EXPECT_EQ(std::memcmp(n.Body.abRaw, want.abRaw, sizeof(want.abRaw)), 0);
  }
}

TEST(ShareMsgNode, BodyTextsAreCutToTheirArrays) {
  // 600 characters exceed the largest array used here (512). One byte is kept for the terminator,
  // so szName[65] holds 64 characters and szUrl[512] holds 511.
  std::string longText(600, 'x');
  TZvShareMsgNode portal(4, longText, longText, "", 0);
  EXPECT_EQ(std::strlen(portal.Body.PortalDoc.szName), 64u);
  EXPECT_EQ(std::strlen(portal.Body.PortalDoc.szUrl), 511u);
  TZvShareMsgNode film(3, longText, "", "", 0);
  EXPECT_EQ(std::strlen(film.Body.Film.szName), 127u);
  TZvShareMsgNode rss(7, longText, longText, "", 0);
  EXPECT_EQ(std::strlen(rss.Body.Rss.szTitle), 255u);
  EXPECT_EQ(std::strlen(rss.Body.Rss.szLink), 255u);
}

// Each text is the given prefix plus an ending of its own. With an empty prefix the endings fit
// their arrays and tell swapped fields apart; with a long prefix they are cut away. nBodyKind
// stays 0 from the constructor.
TZvShareMsgNode FilledNode(const std::string& text) {
  TZvShareMsgNode n(0, "title", "url", "tag", 777);
  for (int i = 0; i < 4; ++i) n.ui32Reserved[i] = 100 + i;
  n.ui32HeadVer = 27;
  for (int i = 0; i < 16; ++i) {
    n.abMsgID[i] = static_cast<uint8_t>(i + 1);
    n.abPtScID[i] = static_cast<uint8_t>(0xF0 + i);
  }
  n.strMsgID = text + "id";
  n.nListKind = 51;
  n.nPrsnType = 32;
  n.nPrsnSubType = 2;
  n.ui16SrvCls = 0xBEEF;
  n.ui64ZVID = 0x1122334455667788ULL;
  n.strName = text + "name";
  n.strName2 = text + "n2";
  n.strProvider = text + "prov";
  n.strRecastComment = text + "comment";
  n.nCommentPageMode = 4;
  n.clCommentBkgd = 0x123456;
  n.nCommentBkgdIndex = 7;
  n.nCommentFrgdIndex = 8;
  n.nCommentCloudIndex = 9;
  n.strPtScUrl = text + "ptsc";
  n.strHeadPhotoUrl = text + "head";
  n.strHeadPhotoUrlMD5 = text + "md5";
  n.ui16PtScPhotoID = 42;
  n.ui16RecastSrvCls = 3;
  n.ui64RecastZVID = 0x8877665544332211ULL;
  n.ui16RecastPhotoID = 17;
  n.nRecastType = 2;
  n.strRecastName = text + "rname";
  n.strRecastRemark = text + "rrem";
  n.tmRecastSrcDate = 555;
  n.nReserved = -5;
  // Overwrites the constructor's body defaults. As 7 is odd, the pattern repeats only after 256
  // bytes, so a body copied a few bytes off does not match; byte 37, for example, is 259 - 256 =
  // 3.
  for (size_t i = 0; i < sizeof(n.Body.abRaw); ++i) n.Body.abRaw[i] = static_cast<uint8_t>(i * 7);
  return n;
}

// Compares through records, which hide whatever lies beyond a text's capacity and would miss a
// field the conversion drops on both sides. A few members are therefore compared directly as well.
void ExpectSameNodes(const TZvShareMsgNode& a, const TZvShareMsgNode& b) {
  ShareMsgRecord ra{}, rb{};
  ShareMsgNode2Record(&a, &ra);
  ShareMsgNode2Record(&b, &rb);
  EXPECT_EQ(std::memcmp(&ra, &rb, sizeof(ra)), 0);
  EXPECT_EQ(a.strMsgID, b.strMsgID);
  EXPECT_EQ(a.strName, b.strName);
  EXPECT_EQ(a.strRecastRemark, b.strRecastRemark);
  EXPECT_EQ(a.ui64RecastZVID, b.ui64RecastZVID);
}

TEST(ShareMsgNode, NodeToRecordAndBackKeepsEveryField) {
  TZvShareMsgNode n = FilledNode("");
  ShareMsgRecord r;
  std::memset(&r, 0, sizeof(r));
  ShareMsgNode2Record(&n, &r);
  EXPECT_EQ(r.ui64ZVID, 0x1122334455667788ULL);
  EXPECT_STREQ(r.szProvider, "prov");
  EXPECT_EQ(r.ui16PtScPhotoID, 42);
  // Both ways from record to node must agree. This node starts with kind -1 and head version 26,
  // so the 0 and 27 expected below can only come from the record.
  TZvShareMsgNode back;
  ShareMsgRecord2Node(&r, &back);
  TZvShareMsgNode made(r);
  for (const TZvShareMsgNode* b : {&back, &made}) {
    ExpectSameNodes(n, *b);
    EXPECT_EQ(std::memcmp(b->Body.abRaw, n.Body.abRaw, sizeof(n.Body.abRaw)), 0);
    EXPECT_EQ(b->nBodyKind, 0);
    EXPECT_EQ(b->ui32HeadVer, 27u);
  }
}

// Freed nodes leave their memory to later ones: a node made there starts
// as a new one, and the freed node's handle finds nothing.
TEST(ShareMsgNode, ANodeInTheMemoryOfAFreedOneStartsAnew) {
  std::vector<TZvShareMsgNode*> nodes;
  std::vector<uint32_t> handles;
  for (int i = 0; i < 600; ++i) {
    nodes.push_back(new TZvShareMsgNode(FilledNode("x")));
    // Asking for the handle gives the node one, so that its deletion has something to drop.
    handles.push_back(zv::ShareMsgNodeHandle(nodes.back()));
  }
  // All are freed before the next one is made, so that their memory is there to be reused.
  for (TZvShareMsgNode* n : nodes) delete n;
  for (int i = 0; i < 600; ++i) {
    // Odd turns use the plain operator new, even turns the nothrow one, since both must yield a
    // clean node.
    TZvShareMsgNode* n = i % 2 ? new TZvShareMsgNode() : new (std::nothrow) TZvShareMsgNode();
    ASSERT_NE(n, nullptr);
    nodes[i] = n;
    EXPECT_EQ(n->hNode.value, 0u);
    EXPECT_EQ(n->nBodyKind, -1);
    ExpectHeadDefaults(*n);
    EXPECT_TRUE(AllZero(n->Body.abRaw, sizeof(n->Body.abRaw)));
  }
  // Looked up while the new nodes are alive: an old handle must not lead to a node that now sits
  // in the same memory.
  for (uint32_t h : handles) EXPECT_EQ(zv::FindShareMsgNode(h), nullptr);
  for (TZvShareMsgNode* n : nodes) delete n;
}

// The same with room asked for by a keeper above the usual: nodes made in
// the many kept ones start anew, and kept ones the room no longer holds go
// back to the heap whole.
TEST(ShareMsgNode, NodesKeptInTheRoomAKeeperAskedForStartAnew) {
  // 500 more than the keeper asks for.
  constexpr size_t kMany = 2500;
  ShareMsgNodesKeepFor(3, 2000);
  std::vector<TZvShareMsgNode*> nodes;
  for (size_t i = 0; i < kMany; ++i) nodes.push_back(new TZvShareMsgNode(FilledNode("x")));
  for (TZvShareMsgNode* n : nodes) delete n;
  for (int round = 0; round < 2; ++round) {
    for (TZvShareMsgNode*& n : nodes) {
      n = new TZvShareMsgNode();
      ASSERT_EQ(n->nBodyKind, -1);
      ASSERT_TRUE(AllZero(n->Body.abRaw, sizeof(n->Body.abRaw)));
    }
    ExpectHeadDefaults(*nodes.back());
    for (TZvShareMsgNode* n : nodes) delete n;
    // Replaces the 2000 after the first round's nodes were freed, so the second round runs with
    // the smaller room. It also leaves no request of this keeper behind for other tests.
    ShareMsgNodesKeepFor(3, 0);
  }
}

TEST(ShareMsgNode, RecordTextsAreCutToTheirCapacity) {
  std::string longText(300, 'a');
  TZvShareMsgNode n = FilledNode(longText);
  ShareMsgRecord r;
  // A nonzero fill exposes both a missing terminator and a write to padding.
  std::memset(&r, 0xAA, sizeof(r));
  ShareMsgNode2Record(&n, &r);
  struct Cut {
    const char* field;
    const char* text;
    size_t capacity;
  } cuts[] = {
      {"szMsgID", r.szMsgID, 127},           {"szName", r.szName, 64},
      {"szName2", r.szName2, 16},            {"szProvider", r.szProvider, 64},
      {"szRecastComment", r.szRecastComment, 255}, {"szPtScUrl", r.szPtScUrl, 255},
      {"szHeadPhotoUrl", r.szHeadPhotoUrl, 255},   {"szHeadPhotoUrlMD5", r.szHeadPhotoUrlMD5, 32},
      {"szRecastName", r.szRecastName, 64},  {"szRecastRemark", r.szRecastRemark, 16},
  };
  // Capacity is the array size less the terminator. Without a terminator the count would run on
  // into the following bytes, up to 300, and miss the expected length.
  for (const Cut& c : cuts) EXPECT_EQ(strnlen(c.text, 300), c.capacity) << c.field;
  // Padding bytes are left as the caller had them.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
  for (size_t at : {198u, 199u, 611u, 1177u, 1182u, 1183u, 1194u, 1282u}) EXPECT_EQ(raw[at], 0xAA) << at;

  TZvShareMsgNode back;
  ShareMsgRecord2Node(&r, &back);
  EXPECT_EQ(back.strName, std::string(64, 'a'));
  EXPECT_EQ(back.strRecastRemark, std::string(16, 'a'));
}

TEST(ShareMsgNode, RecordTextWithoutTerminatorIsReadOnlyToItsArray) {
  ShareMsgRecord r{};
  std::memset(r.szName2, 'q', sizeof(r.szName2));  // no terminator
  // szProvider starts right behind szName2 (273 + 17 = 290), so reading past the array would give
  // 20 characters instead of 17.
  std::memset(r.szProvider, 'p', 3);
  TZvShareMsgNode n;
  ShareMsgRecord2Node(&r, &n);
  EXPECT_EQ(n.strName2, std::string(17, 'q'));
  EXPECT_EQ(n.strProvider, "ppp");
}

TEST(ShareMsgNode, UnknownKindKeepsAZeroBodyThroughTheRecord) {
  TZvShareMsgNode n(9, "t", "u", "x", 1);
  ShareMsgRecord r{};
  ShareMsgNode2Record(&n, &r);
  // Starts with kind 0 and a body that is not zero (nItemNo is -1, the title is "other"), so the
  // zeros expected below prove that the body is overwritten even for a kind without a layout.
  TZvShareMsgNode back(0, "other", "", "", 0);
  ShareMsgRecord2Node(&r, &back);
  EXPECT_EQ(back.nBodyKind, 9);
  EXPECT_TRUE(AllZero(back.Body.abRaw, sizeof(back.Body.abRaw)));
}

}  // namespace
