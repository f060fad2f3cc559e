/*
 * Tests the portal-cast stores against files in an account folder. For loading, a document is
 * written to disk, a store reads it into the cast list of its type, and the list is read back
 * through the exported calls; for saving, casts are put in the list and the written file is
 * examined. The helpers build on each other: Row calls Load, Load empties the list and calls Open,
 * and Open writes the file and calls Store. A container gives casts only for a portal already
 * added, so portals come before the load. Portals and casts are shared between stores, and
 * TearDown clears both.
 */
#include "corehub/portalcast/ptcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/valuetext.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/digests.h"
#include "corehub/stores/stores_fixture.h"
#include "pageparse/pageparse_api.h"
#include "platform/files.h"
#include "platform/gbk.h"

namespace {

using Rec = ShareMsgRecord;

struct Md5 {
  uint8_t b[16];
};
// A digest of sixteen equal bytes, so one seed names one portal: D('A') is the byte 0x41 sixteen
// times, and Hex turns it into 32 characters.
Md5 D(uint8_t seed) {
  Md5 d;
  std::memset(d.b, seed, 16);
  return d;
}
std::string Hex(const Md5& d) { return zv::HexText(d.b, 16); }
std::string G(const char* utf8) { return plat::Utf8ToGbk(utf8); }
std::string B64(const std::string& s) { return VekorEncodeTextByBase64(s); }
// Encodes the whole input without the text encoder that B64 uses, so a test can go past a reader's
// length limit. Base64 makes 4 characters of every 3 bytes, so 300 bytes need 400 of the 608 bytes
// reserved here. The vector starts zeroed, which ends the text that is returned.
std::string RawB64(const std::string& s) {
  std::vector<char> out(s.size() * 2 + 8);
  VekorEncodeByBase64(out.data(), reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
  return out.data();
}

// The offset is a byte position in the record, the same number the field tables hold in nOffset.
// The copy through memcpy makes no demand on the alignment of that position.
int32_t I32(const Rec& r, size_t off) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + off, 4);
  return v;
}
float F32(const Rec& r, size_t off) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + off, 4);
  return v;
}
// Reads up to the first zero byte, so the field must hold a terminated text.
std::string Str(const Rec& r, size_t off) { return reinterpret_cast<const char*>(&r) + off; }
// Copies the bytes without a terminator. The record must be zeroed beforehand and the text must be
// shorter than its field, otherwise Str would run on into what follows.
void PutStr(Rec& r, size_t off, const std::string& s) { std::memcpy(reinterpret_cast<char*>(&r) + off, s.data(), s.size()); }
void PutI32(Rec& r, size_t off, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&r) + off, &v, 4); }

// For cast types only, since the lookup gives null for another number. The test that walks the
// numbers 0 to 15 asks the lookup itself before it comes here.
const TZvPtCastKind& Kind(uint32_t t) { return *ZvFindPtCastKind(t); }

// A cast of a portal (the lists count a portal's casts by +164) with its id.
Rec NewCast(uint8_t seed, const std::string& id) {
  Rec r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.abPtScID, D(seed).b, 16);
  // Offset 36 is the place of the cast's id, which the document keeps encoded in the row's "id"
  // attribute.
  PutStr(r, 36, id);
  return r;
}

class PtCastTest : public sttest::StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    // The stores and the tests both write their documents into this folder, so it has to exist
    // before either does.
    ASSERT_TRUE(plat::CreateFolder(Folder()));
  }
  void TearDown() override {
    // The stores go before the base fixture is taken down, because they were made over documents
    // obtained from Doc.
    stores.clear();
    IPtResEnv_ClearPortalCastAll();
    IPtResEnv_ClearAllPortalRes();
    StoresTest::TearDown();
  }
  std::string Folder() const { return Base() + "Act/"; }
  std::string Path(uint32_t t) const { return Folder() + Kind(t).pFile; }

  // Takes a portal type, which is not the same number as a cast type: a portal of type 1 can hold
  // casts of types 1 and 3, and one of type 2 holds casts of type 5. The digest made from the seed
  // is what a container's id must match.
  static void Portal(int32_t type, uint8_t seed, const char* provider = "weibo.com", const std::string& owner = "") {
    ASSERT_TRUE(IPtResEnv_AddPortalRes(type, D(seed).b, "", provider, owner.c_str(), "http://x/", 0));
  }
  // The store of a cast type over its document, Initial and LoadFile done.
  IZvPtCastStore& Store(uint32_t t) {
    // The vector holds pointers, so a reference returned by an earlier call stays valid when it
    // grows. Stores remain in the order they were made, which lets a test use stores[0] and
    // stores[1].
    stores.emplace_back(static_cast<IZvPtCastStore*>(zv::NewPortalCastStore(t, Folder(), Doc(Kind(t).pChunk))));
    IZvPtCastStore& s = *stores.back();
    EXPECT_TRUE(s.Initial());
    EXPECT_TRUE(s.LoadFile());
    return s;
  }
  IZvPtCastStore& Open(uint32_t t, const std::string& cast) {
    // Written before the store is made: a store that finds no document makes one from the
    // template.
    EXPECT_TRUE(plat::WriteFile(Path(t), Document("<qelo:portal-cast>" + cast + "</qelo:portal-cast>")));
    return Store(t);
  }
  // Loads as the family does: the list emptied first.
  bool Load(uint32_t t, const std::string& cast) {
    IPtResEnv_ClearPortalCast(t);
    return Open(t, cast).LoadXML();
  }
  // Puts the id in as given, with no check or encoding, so that tests can pass ids that are too
  // short, too long or not hexadecimal.
  static std::string Container(uint32_t t, const std::string& id, const std::string& rows) {
    std::string c = Kind(t).pContainer;
    return "<qelo:" + c + " id=\"" + id + "\">" + rows + "</qelo:" + c + ">";
  }
  static int32_t Count(uint32_t t, uint8_t seed) { return IPtResEnv_GetPortalCastCount(t, D(seed).b); }
  static Rec Cast(uint32_t t, uint8_t seed, int32_t i) {
    Rec r;
    std::memset(&r, 0, sizeof r);
    EXPECT_TRUE(IPtResEnv_GetPortalCastByIndex(t, D(seed).b, i, &r));
    return r;
  }
  // The one cast a single row gives.
  Rec Row(uint32_t t, const std::string& row) {
    // Clears the portals of earlier rows and adds one portal of the type this kind belongs to, so
    // each call stands alone and a table of rows can be run in any order.
    IPtResEnv_ClearAllPortalRes();
    Portal(Kind(t).nPortalType, 'A');
    EXPECT_TRUE(Load(t, Container(t, Hex(D('A')), row)));
    EXPECT_EQ(Count(t, 'A'), 1) << row;
    // The expectation above records a failure but does not stop, so the count is asked again
    // before index 0 is read; a wrong count gives an empty record.
    return Count(t, 'A') == 1 ? Cast(t, 'A', 0) : Rec{};
  }

  std::vector<std::unique_ptr<IZvPtCastStore>> stores;
};

TEST_F(PtCastTest, TheTemplateIsABlankDocumentThatLoads) {
  std::string bytes = Read(Base() + "Template/" + zv::kPtCastTemplate);
  EXPECT_TRUE(WellFormed(bytes));
  // A portal is followed here so that the count of 0 comes from the blank document and not from
  // the lack of a portal to match.
  Portal(1, 'A');
  ASSERT_TRUE(plat::WriteFile(Path(1), bytes));
  EXPECT_TRUE(Store(1).LoadXML());
  EXPECT_EQ(Count(1, 'A'), 0);
}

TEST_F(PtCastTest, LoadAndSaveNeedTheStructure) {
  // The blank document's opening up to, but not including, the seg_content tag. Cases can then
  // leave that element out and close the RDF root themselves.
  const std::string head = zv::BlankDocumentHead().substr(0, zv::BlankDocumentHead().find("<qelo:seg_content>"));
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"no portal-cast", Document("<qelo:other/>"), false},
      {"empty seg_content", Document(""), false},
      {"no seg_content", head + "<qelo:x/></rdf:RDF>", false},
      {"empty root", head + "</rdf:RDF>", false},
      {"empty portal-cast", Document("<qelo:portal-cast/>"), true},
      {"no container of the kind", Document("<qelo:portal-cast><qelo:movie/></qelo:portal-cast>"), true},
  };
  Portal(1, 'A');
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::WriteFile(Path(1), c.bytes));
    IZvPtCastStore& s = Store(1);
    EXPECT_EQ(s.LoadXML(), c.loads) << c.what;
    // A save is allowed just when the load before it succeeded. An empty portal-cast is enough for
    // both, while a missing portal-cast or seg_content refuses both.
    EXPECT_EQ(s.Update2DiskCache(), c.loads) << c.what;
    if (!c.loads) {
      // A refused save must leave the file's bytes exactly as they were written above.
      EXPECT_EQ(File("Act/RankList.ptcast.zv!"), c.bytes) << c.what;
    }
  }
  // Never loaded: nothing read, nothing written over the blank document
  // the store was made with.
  plat::DeleteFile(Path(1));
  // With its backup beside it the store is not made from the template: the
  // load takes the backup.
  ASSERT_TRUE(plat::FileExists(Path(1) + ".bak"));
  {
    IZvPtCastRankList withBackup(Path(1), Doc("g_pPtCastRankListXML"));
    EXPECT_FALSE(plat::PathExists(Path(1)));
  }
  // With the backups gone, the next constructor makes the file from the template again, where the
  // one above left it absent.
  plat::DeleteFile(Path(1) + ".bak");
  plat::DeleteFile(Path(1) + ".bak2");
  IZvPtCastRankList unloaded(Path(1), Doc("g_pPtCastRankListXML"));
  EXPECT_FALSE(unloaded.LoadXML());
  EXPECT_FALSE(unloaded.Update2DiskCache());
  EXPECT_EQ(File("Act/RankList.ptcast.zv!"), Read(Base() + "Template/" + zv::kPtCastTemplate));
}

// The table fixes how a container is matched. The first 32 characters of the id count, in either
// case, and a longer tail is ignored; 31 digits or a character that is not hexadecimal match
// nothing. Container and row must carry the "qelo" prefix itself: another prefix bound to the same
// namespace is passed over. Of two containers for one portal the first is used, even when it is
// empty and the second has rows.
TEST_F(PtCastTest, AContainerIsReadOnlyWhenItsIdNamesAPortalOfTheKind) {
  std::string upper = Hex(D(0xAB));
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const std::string row = "<qelo:msgrow id=\"" + B64("m1") + "\"/>";
  struct Case {
    const char* what;
    std::string cast;
    int32_t count;
  } cases[] = {
      {"lower case", Container(1, Hex(D(0xAB)), row), 1},
      {"upper case", Container(1, upper, row), 1},
      {"40 characters", Container(1, Hex(D(0xAB)) + "deadbeef", row), 1},
      {"31 characters", Container(1, Hex(D(0xAB)).substr(0, 31), row), 0},
      {"not hexadecimal", Container(1, Hex(D(0xAB)).substr(0, 31) + "g", row), 0},
      {"another portal", Container(1, Hex(D(0xCD)), row), 0},
      {"no id", "<qelo:ranklist>" + row + "</qelo:ranklist>", 0},
      {"other prefix", "<x:ranklist xmlns:x=\"urn:zarvowheel:qelo:1.0\" id=\"" + Hex(D(0xAB)) + "\">" + row +
                           "</x:ranklist>",
       0},
      {"row under another prefix",
       Container(1, Hex(D(0xAB)), "<x:msgrow xmlns:x=\"urn:zarvowheel:qelo:1.0\"/>" + row), 1},
      {"after another kind's container", "<qelo:movie/>" + Container(1, Hex(D(0xAB)), row), 1},
      {"the first of two", Container(1, Hex(D(0xAB)), row) + Container(1, Hex(D(0xAB)), row + row), 1},
      {"the first of two, empty", Container(1, Hex(D(0xAB)), "") + Container(1, Hex(D(0xAB)), row), 0},
  };
  Portal(1, 0xAB);
  Portal(0, 0xCD);  // a portal of another type
  for (const Case& c : cases) {
    EXPECT_TRUE(Load(1, c.cast)) << c.what;
    EXPECT_EQ(Count(1, 0xAB), c.count) << c.what;
  }
  // An all-zero id names no portal, not even one whose digest is zero.
  Portal(1, 0);
  EXPECT_TRUE(Load(1, Container(1, Hex(D(0)), row)));
  EXPECT_EQ(Count(1, 0), 0);
  // A portal no longer followed: its rows are passed over.
  IZvPtCastRankList direct(Path(1), Doc("g_pPtCastRankListXML"));
  ASSERT_TRUE(plat::WriteFile(Path(1), Document("<qelo:portal-cast>" + Container(1, Hex(D(0xEE)), row) +
                                                "</qelo:portal-cast>")));
  ASSERT_TRUE(direct.LoadFile());
  // Doc gives the document object that the direct store was made over, so after LoadFile this walk
  // sees the content just written to disk.
  plat::XmlNode c = Doc("g_pPtCastRankListXML")
                        ->FindNode("RDF", zv::kRdfNamespace)
                        .FindNode("seg_content", zv::kQeloNamespace)
                        .FindNode("portal-cast", zv::kQeloNamespace)
                        .FindNode("ranklist", zv::kQeloNamespace);
  // Hands the portal id and the container straight to the parser, so the rows are reached although
  // no portal 0xEE was ever added; the count must still be 0.
  direct.ParsePtCastRankListContainer(D(0xEE).b, c);
  EXPECT_EQ(Count(1, 0xEE), 0);
}

// Rows v0 to v34 are 35 in all and a portal keeps 30, so the first 5 fall away: index 0 is then v5
// and index 29 is v34. The order of the document is kept.
TEST_F(PtCastTest, AContainerKeepsItsLastThirtyRows) {
  Portal(2, 'A');
  std::string rows;
  for (int i = 0; i < 35; ++i) rows += "<qelo:msgrow id=\"" + B64("v" + std::to_string(i)) + "\"/>";
  ASSERT_TRUE(Load(5, Container(5, Hex(D('A')), rows)));
  ASSERT_EQ(Count(5, 'A'), 30);
  EXPECT_EQ(Str(Cast(5, 'A', 0), 36), "v5");
  EXPECT_EQ(Str(Cast(5, 'A', 29), 36), "v34");
}

TEST_F(PtCastTest, SavingWritesOneContainerPerPortalOfTheKind) {
  Portal(1, 'F');
  Portal(1, 'E');  // followed, no casts
  Portal(0, 'M');  // a microblog
  const std::string stale = Container(1, Hex(D('Z')), "<qelo:msgrow/>");  // not followed
  const std::string movie = "<qelo:movie id=\"" + Hex(D('F')) + "\"/>";
  // The order of these two calls makes stores[0] the rank list and stores[1] the movies. The stale
  // container and the movie element are there to show what a save removes and what it leaves.
  Open(1, stale + movie);
  Open(3, "");
  for (int i = 0; i < 10; ++i) {
    Rec r = NewCast('F', "c" + std::to_string(i));
    // One portal gets casts of two types: c0 to c2 go to type 1 and c3 to c9 to type 3, which
    // gives the 3 and 7 rows counted below. Each store must write only its own.
    ASSERT_TRUE(IPtResEnv_AddPortalCast(i < 3 ? 1 : 3, D('F').b, &r, 0));
  }
  ASSERT_TRUE(stores[0]->Update2DiskCache());
  ASSERT_TRUE(stores[1]->Update2DiskCache());
  std::string ranks = File("Act/RankList.ptcast.zv!"), movies = File("Act/Movie.ptcast.zv!");
  // Counts opening tags only when given a text such as "<qelo:ranklist", because a closing tag
  // starts with "</".
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(ranks, "<qelo:msgrow"), 3u);
  EXPECT_EQ(count(movies, "<qelo:msgrow"), 7u);
  // One container for 'F' and one for 'E', which has no casts. The unfollowed 'Z' and the
  // microblog 'M' get none, as the checks below confirm.
  EXPECT_EQ(count(ranks, "<qelo:ranklist"), 2u);
  EXPECT_NE(ranks.find("id=\"" + Hex(D('E')) + "\""), std::string::npos) << ranks;
  EXPECT_EQ(ranks.find(Hex(D('Z'))), std::string::npos);
  // The last three characters, the closing quote and "/>", are left off, so the check does not
  // depend on how the element is closed.
  EXPECT_NE(ranks.find(movie.substr(0, movie.size() - 3)), std::string::npos) << "another kind's container stays";
  EXPECT_EQ(ranks.find(Hex(D('M'))), std::string::npos);
}

// Every field a kind keeps, set; the record as the list holds it.
Rec Filled(uint32_t t, uint8_t seed, const std::string& provider, const std::string& owner) {
  const TZvPtCastKind& k = Kind(t);
  Rec r = NewCast(seed, "cast-" + std::to_string(t));
  PutI32(r, 180, 1267798029);
  const std::string text = G("今天天气很好，我们去公园散步吧");
  bool midnight = true;  // the kind's first date
  for (size_t i = 0; i < k.nFields; ++i) {
    const TZvPtCastField& f = k.pFields[i];
    uint16_t off = f.row.nOffset;
    if (f.eUse == EZvPtFieldUse::Fallback) continue;
    // Tested before the row form, because a float is marked by its use and not by its form.
    // Multiples of 0.85 mostly have no exact binary value, so they show whether the saved text has
    // enough digits.
    if (f.eUse == EZvPtFieldUse::Float) {
      float v = 0.85f * static_cast<float>(i);
      std::memcpy(reinterpret_cast<uint8_t*>(&r) + off, &v, 4);
      continue;
    }
    switch (f.row.eForm) {
      case EZvRowForm::Base64: {
        std::string s = std::string(f.row.pName) + text + text + text + text + text;
        // Five copies of a sentence of 15 characters, two bytes each in GBK, make 150 bytes after
        // the attribute's name, so narrower fields are filled to their end. The limit of width
        // minus 1 leaves the terminator in place, and GbkCutLength picks the cut for GBK text.
        PutStr(r, off, s.substr(0, plat::GbkCutLength(s, f.row.nWidth - 1u)));
        break;
      }
      case EZvRowForm::Plain:
        // Holds the characters that XML has to escape. Its 29 bytes also fit a digest field of 32
        // characters, so nothing is cut and the text must come back whole.
        PutStr(r, off, "\"<&>'" + G("图片") + "0123456789abcdef0123");
        break;
      case EZvRowForm::Date:
        // 1267747200 is 14673 whole days of 86400 seconds, the midnight that begins 2010/03/05 in
        // UTC. The kind's later dates count on from 1267798029, which is 14:07:09 of that day, so
        // both the short and the full form of a date are written.
        PutI32(r, off, midnight ? 1267747200 : 1267798029 + static_cast<int32_t>(i));
        midnight = false;
        break;
      default:
        // Adds the index so that neighbouring fields differ, and a value read into the wrong place
        // shows up.
        PutI32(r, off, 85 + static_cast<int32_t>(i));
    }
  }
  // Only for kinds that keep a body text. The leading spaces and the markup must survive, because
  // the text is stored encoded and not as XML.
  if (k.nTextWidth) PutStr(r, k.nTextOffset, G("  正文 ") + "<b>&amp;</b>");
  // From here on the values are ones a load works out and does not read from attributes of their
  // own: the body kind, the digest of the id, the portal's owner and provider, and the presence
  // type with its subtype. They are set to what the load will produce, so the whole record can be
  // compared.
  PutI32(r, 1288, static_cast<int32_t>(t));
  VekorEncdecMD5(Str(r, 36).data(), static_cast<int32_t>(Str(r, 36).size()), r.abMsgID);
  PutStr(r, 208, owner);
  PutStr(r, 290, provider);
  int32_t type, sub;
  ZvPtCastPresence(k, IMLParser_GetProviderCode(provider.c_str()), type, sub);
  PutI32(r, 188, type);
  PutI32(r, 192, sub);
  if (t == kShareBodyShortcutDoc) PutI32(r, 1304, 1);
  return r;
}

// A round trip for each kind: one full cast is saved to an empty document, the list is cleared, a
// new store loads the file, and the two records are compared byte by byte.
TEST_F(PtCastTest, EveryKindSavesAndLoadsEveryFieldItKeeps) {
  const std::string owner = G("新浪 门户");
  for (const TZvPtCastKind& k : kZvPtCastKinds) {
    SCOPED_TRACE(k.pClass);
    IPtResEnv_ClearAllPortalRes();
    IPtResEnv_ClearPortalCast(k.nCastType);
    const char* provider = k.nPortalType == 1 ? "movie.douban.com" : k.nPortalType == 3 ? "www.nuomi.com" : "weibo.com";
    Portal(k.nPortalType, 'A', provider, owner);
    Rec r = Filled(k.nCastType, 'A', provider, owner);
    Rec extra = r;
    if (k.nCastType == 3) PutStr(extra, 3065, "1280x576");  // the film's picture size is shown only
    PutStr(extra, 355, G("转发评论"));  // forwarded-post fields are not kept
    PutI32(extra, 1284, 1234);
    ASSERT_TRUE(IPtResEnv_AddPortalCast(k.nCastType, D('A').b, &extra, 0));
    // Read back from the list instead of taken from the record passed in, so a change the list
    // makes on insertion is not mistaken for a loss in the document.
    Rec before = Cast(k.nCastType, 'A', 0);

    Open(k.nCastType, "");
    ASSERT_TRUE(stores.back()->Update2DiskCache());
    std::string saved = File(std::string("Act/") + k.pFile);
    EXPECT_TRUE(WellFormed(saved));
    IPtResEnv_ClearPortalCast(k.nCastType);
    ASSERT_TRUE(Store(k.nCastType).LoadXML());
    ASSERT_EQ(Count(k.nCastType, 'A'), 1);
    Rec after = Cast(k.nCastType, 'A', 0);
    // As the list held it, without what the document does not keep.
    std::memset(reinterpret_cast<uint8_t*>(&before) + 355, 0, 256);
    PutI32(before, 1284, 0);
    if (k.nCastType == 3) std::memset(reinterpret_cast<uint8_t*>(&before) + 3065, 0, 71);
    // Stops at the first byte that differs, so a failure names one offset to look up in the kind's
    // field table instead of listing thousands.
    for (size_t off = 0; off < sizeof(Rec); ++off)
      if (reinterpret_cast<uint8_t*>(&before)[off] != reinterpret_cast<uint8_t*>(&after)[off]) {
        ADD_FAILURE() << "first difference at +" << off;
        break;
      }
    // A midnight is written as the date alone.
    EXPECT_NE(saved.find("=\"2010/03/05\""), std::string::npos);
  }
}

// The bytes a save gives, for every kind over a document that holds other
// elements, against those the store wrote before its writer changed: files
// already on disk must not change when nothing in them did.
TEST_F(PtCastTest, EveryKindSavesTheBytesItAlwaysSaved) {
  const std::string owner = G("新浪 门户");
  for (const TZvPtCastKind& k : kZvPtCastKinds) {
    SCOPED_TRACE(k.pClass);
    IPtResEnv_ClearAllPortalRes();
    IPtResEnv_ClearPortalCast(k.nCastType);
    const char* provider = k.nPortalType == 1 ? "movie.douban.com" : k.nPortalType == 3 ? "www.nuomi.com" : "weibo.com";
    Portal(k.nPortalType, 'A', provider, owner);
    // A followed portal without casts, placed between two that have some, puts an empty container
    // into the expected bytes.
    Portal(k.nPortalType, 'B', provider, "");  // no casts
    Portal(k.nPortalType, 'C', provider, owner);
    Rec full = Filled(k.nCastType, 'A', provider, owner);
    ASSERT_TRUE(IPtResEnv_AddPortalCast(k.nCastType, D('A').b, &full, 0));
    // A cast with nothing set but its id, which holds a tab, a line break, a quote and markup,
    // beside one with every field set: the expected bytes so cover empty values as well as full
    // ones.
    Rec bare = NewCast('A', "\t<bare> & \"\n");
    ASSERT_TRUE(IPtResEnv_AddPortalCast(k.nCastType, D('A').b, &bare, 0));
    Rec other = Filled(k.nCastType, 'C', provider, owner);
    ASSERT_TRUE(IPtResEnv_AddPortalCast(k.nCastType, D('C').b, &other, 0));
    const std::string c = k.pContainer;
    // The container of the unfollowed 'Z' stands between two unrelated elements, so the comparison
    // also fixes where the new containers go once it is removed.
    Open(k.nCastType, "<qelo:other a=\"1\"/>" + Container(k.nCastType, Hex(D('Z')), "<qelo:msgrow id=\"x\"/>") +
                          "<qelo:tail>t</qelo:tail>");
    ASSERT_TRUE(stores.back()->Update2DiskCache());
    const std::string saved = File(std::string("Act/") + k.pFile);
    EXPECT_TRUE(WellFormed(saved));
    EXPECT_EQ(saved, Read(std::string(ZV_SOURCE_ROOT) + "/corehub/portalcast/testdata/" + k.pFile));
  }
}

// The saved containers are in the document object too, for a load that
// reads it again without the file; one under a portal-cast whose "qelo"
// prefix names another namespace declares its own.
TEST_F(PtCastTest, TheDocumentObjectHoldsWhatWasSaved) {
  Portal(1, 'A');
  Rec r = NewCast('A', "c0");
  ASSERT_TRUE(IPtResEnv_AddPortalCast(1, D('A').b, &r, 0));
  for (bool otherPrefix : {false, true}) {
    SCOPED_TRACE(otherPrefix);
    const std::string cast = otherPrefix ? "<q2:portal-cast xmlns:q2=\"" + std::string(zv::kQeloNamespace) +
                                               "\" xmlns:qelo=\"urn:other\"><q2:other/></q2:portal-cast>"
                                         : "<qelo:portal-cast><qelo:other/></qelo:portal-cast>";
    ASSERT_TRUE(plat::WriteFile(Path(1), Document(cast)));
    IZvPtCastStore& s = Store(1);
    ASSERT_TRUE(s.Update2DiskCache());
    const std::string saved = File("Act/RankList.ptcast.zv!");
    EXPECT_TRUE(WellFormed(saved));
    // The namespace declaration is looked for directly before the container's id. It must be there
    // when "qelo" is bound to another namespace further up and absent when the inherited binding
    // already serves.
    EXPECT_EQ(saved.find("xmlns:qelo=\"" + std::string(zv::kQeloNamespace) + "\" id=") != std::string::npos,
              otherPrefix)
        << saved;
    // The object must give the very bytes that were saved, since the LoadXML below reads it again
    // with no LoadFile in between.
    EXPECT_EQ(s.m_pXMLDoc->SaveToBytes(), saved);
    IPtResEnv_ClearPortalCast(1);
    ASSERT_TRUE(s.LoadXML());
    ASSERT_EQ(Count(1, 'A'), 1);
    EXPECT_EQ(Str(Cast(1, 'A', 0), 36), "c0");
  }
}

// Each entry names a cast type, an offset and the value expected there after loading a row with no
// attributes at all. Numbers mostly fall to 0 and dates to one of two fixed default times.
TEST_F(PtCastTest, MissingAttributesTakeTheirDefaults) {
  struct Case {
    uint32_t type;
    size_t off;
    int32_t value;
  } cases[] = {
      {1, 180, zv::kPrsnDefaultTime},  {1, 1364, zv::kPtCastDefaultRelease}, {1, 1368, zv::kPrsnDefaultTime},
      {1, 2404, 0},                    {3, 1296, zv::kPrsnDefaultTime},      {3, 2712, zv::kPtCastDefaultRelease},
      {3, 3044, 0},                    {2, 2676, zv::kPrsnDefaultTime},      {2, 2680, zv::kPrsnDefaultTime},
      {5, 2656, zv::kPtCastDefaultRelease}, {5, 3404, 0},                    {5, 1304, 1},
      {6, 2400, 0},                    {6, 2404, zv::kPrsnDefaultTime},      {7, 2064, zv::kPrsnDefaultTime},
  };
  for (const Case& c : cases) {
    Rec r = Row(c.type, "<qelo:msgrow/>");
    EXPECT_EQ(I32(r, c.off), c.value) << c.type << " +" << c.off;
    EXPECT_EQ(Str(r, 36), "");
    // With no id the digest stays zero and is not the MD5 of an empty text, whose first and last
    // bytes are both nonzero.
    EXPECT_EQ(r.abMsgID[0] | r.abMsgID[15], 0);
  }
  Rec g = Row(6, "<qelo:msgrow/>");
  // Offset 2392 is the discount, as the test of the floats shows, and it defaults to 1 while its
  // two neighbours default to 0.
  EXPECT_EQ(F32(g, 2392), 1.0f);
  EXPECT_EQ(F32(g, 2388), 0.0f);
  EXPECT_EQ(F32(g, 2396), 0.0f);
}

// Texts are decoded and then cut to their field: 300 bytes give 255, and 600 give 511. Digests are
// not decoded, so 40 characters become the first 32 and an encoded "abc" stays encoded. Input that
// is too long gives an empty field instead of a cut one: 600 raw bytes take 800 characters, over
// the limit of an address, and 4200 take 5600, over that of a body. The 511 bytes an address can
// hold need 684 characters, just inside its limit.
TEST_F(PtCastTest, ValuesAreCutToTheirFieldsAndDigestsTakenAsTheyStand) {
  const std::string a80(80, 'n'), a300(300, 'u'), a600(600, 'w'), d40 = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    uint32_t type;
    std::string row;
    size_t off;
    std::string value;
  } cases[] = {
      {1, "<qelo:msgrow name=\"" + B64(a80) + "\"/>", 1296, a80.substr(0, 64)},
      {1, "<qelo:msgrow pict-url=\"" + B64(a300) + "\"/>", 1405, a300.substr(0, 255)},
      {1, "<qelo:msgrow pict-url-md5=\"" + d40 + "\"/>", 1372, d40.substr(0, 32)},
      {3, "<qelo:msgrow region=\"" + B64(std::string(40, 'r')) + "\"/>", 2716, std::string(32, 'r')},
      {3, "<qelo:msgrow>" + RawB64(a300) + "</qelo:msgrow>", 5184, a300.substr(0, 255)},
      {5, "<qelo:msgrow url=\"" + B64(a600) + "\"/>", 1308, a600.substr(0, 511)},
      {5, "<qelo:msgrow url=\"" + RawB64(a600) + "\"/>", 1308, ""},  // 690 characters or more: empty
      {5, "<qelo:msgrow url=\"" + B64(a300) + "\"/>", 1308, a300},
      {5, "<qelo:msgrow photo-url-md5=\"" + B64("abc") + "\"/>", 1948, B64("abc")},
      {6, "<qelo:msgrow url=\"" + B64(a300) + "\"/>", 1296, a300.substr(0, 255)},
      {2, "<qelo:msgrow>" + RawB64(a600) + "</qelo:msgrow>", 1296, a600.substr(0, 511)},
      {7, "<qelo:msgrow>  " + RawB64(std::string(1000, 'd')) + "\n</qelo:msgrow>", 1808, std::string(255, 'd')},
      {7, "<qelo:msgrow><qelo:b/></qelo:msgrow>", 1808, ""},
      {7, "<qelo:msgrow>" + RawB64(std::string(4200, 'x')) + "</qelo:msgrow>", 1808, ""},  // over 5500
      {7, "<qelo:msgrow>" + std::string(8, '=') + "</qelo:msgrow>", 1808, ""},
      // The microblog's first address falls back to "msgurl" only when blank.
      {2, "<qelo:msgrow url0=\"\" msgurl=\"" + B64("http://m/1") + "\"/>", 2684, "http://m/1"},
      {2, "<qelo:msgrow msgurl=\"" + B64("http://m/1") + "\"/>", 2684, "http://m/1"},
      {2, "<qelo:msgrow url0=\"" + B64("http://u/0") + "\" msgurl=\"" + B64("http://m/1") + "\"/>", 2684,
       "http://u/0"},
      {2, "<qelo:msgrow/>", 2684, ""},
      // RSS "link" and "title" in either order.
      {7, "<qelo:msgrow title=\"" + B64("t") + "\" link=\"" + B64("l") + "\"/>", 1296, "t"},
      {7, "<qelo:msgrow title=\"" + B64("t") + "\" link=\"" + B64("l") + "\"/>", 1552, "l"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(Row(c.type, c.row), c.off), c.value) << c.row.substr(0, 80);
}

// 0.85 has no exact single-precision value. The nearest one prints as 0.850000023841858, and
// reading that text back gives the same four bytes, which is why the loop at the end can compare
// with exact equality.
TEST_F(PtCastTest, GroupBuyFloatsKeepTheirSinglePrecisionValue) {
  Portal(3, 'G');
  Rec r = NewCast('G', "");
  const float values[] = {128.5f, 0.85f, 19.9f};
  // The three floats lie side by side at 2388, 2392 and 2396, so 0.85 lands in the discount.
  for (int i = 0; i < 3; ++i) std::memcpy(reinterpret_cast<uint8_t*>(&r) + 2388 + 4 * i, &values[i], 4);
  ASSERT_TRUE(IPtResEnv_AddPortalCast(6, D('G').b, &r, 0));
  ASSERT_TRUE(Open(6, "").Update2DiskCache());
  std::string saved = File("Act/GroupBuy.ptcast.zv!");
  EXPECT_NE(saved.find("discount=\"0.850000023841858\""), std::string::npos) << saved;
  IPtResEnv_ClearPortalCast(6);
  ASSERT_TRUE(Store(6).LoadXML());
  Rec back = Cast(6, 'G', 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(F32(back, 2388 + 4 * i), values[i]);
}

// The first row is good, the second has the bad number and the third is good again, so a count of
// 1 shows that the load stopped at the second. An attribute that is present but empty counts as a
// bad number, whereas an absent one takes its default.
TEST_F(PtCastTest, ANumberThatDoesNotConvertEndsTheLoadKeepingWhatCameBefore) {
  struct Case {
    uint32_t type;
    const char* bad;
  } cases[] = {
      {1, "score4=\"x8\""},   {3, "score=\"x8\""},       {5, "released-year=\"\""},
      {6, "buycount=\"abc\""}, {6, "discount=\"x\""},    {6, "orgprice=\"\""},
  };
  for (const Case& c : cases) {
    IPtResEnv_ClearAllPortalRes();
    Portal(Kind(c.type).nPortalType, 'A');
    IPtResEnv_ClearPortalCast(c.type);
    std::string rows = "<qelo:msgrow id=\"" + B64("1") + "\"/><qelo:msgrow " + c.bad + "/><qelo:msgrow/>";
    IZvPtCastStore& s = Open(c.type, Container(c.type, Hex(D('A')), rows));
    // Read before the load, to be compared after the refused save.
    std::string file = File(std::string("Act/") + Kind(c.type).pFile);
    EXPECT_THROW(s.LoadXML(), zv::EConvertError) << c.bad;
    EXPECT_EQ(Count(c.type, 'A'), 1) << c.bad;
    // What the list holds now is not the document: a save leaves the file.
    EXPECT_FALSE(s.Update2DiskCache()) << c.bad;
    EXPECT_EQ(File(std::string("Act/") + Kind(c.type).pFile), file) << c.bad;
  }
  // A score of 85 in entry 4.
  EXPECT_EQ(I32(Row(1, "<qelo:msgrow score4=\"85\"/>"), 2404), 85);
  EXPECT_EQ(I32(Row(5, "<qelo:msgrow released-year=\"1998\"/>"), 3404), 1998);
}

// Every number of every kind's field table ("x7", and a 64-bit one beyond
// 64 bits): the load stops, the next save keeps the file and the line names
// the row's attribute.
TEST_F(PtCastTest, EveryNumberOfTheFieldTablesThatIsNoNumberKeepsTheFile) {
  int checked = 0;
  for (uint32_t t = 0; t < 16; ++t) {
    if (!ZvFindPtCastKind(t)) continue;
    const TZvPtCastKind& k = Kind(t);
    for (size_t i = 0; i < k.nFields; ++i) {
      const TZvPtCastField& f = k.pFields[i];
      std::vector<std::string> bad;
      if (f.eUse == EZvPtFieldUse::Float || f.row.eForm == EZvRowForm::Int) bad = {"x7"};
      // 18446744073709551616 is 2 to the power 64, one more than the largest unsigned 64-bit
      // number: every character is a digit, yet it must be refused.
      if (f.eUse != EZvPtFieldUse::Float && f.row.eForm == EZvRowForm::U64) bad = {"x7", "18446744073709551616"};
      for (const std::string& value : bad) {
        const std::string where = std::string("msgrow ") + f.row.pName + ": '" + value + "'";
        SCOPED_TRACE(std::to_string(t) + " " + where);
        IPtResEnv_ClearAllPortalRes();
        Portal(k.nPortalType, 'A');
        IPtResEnv_ClearPortalCast(t);
        IZvPtCastStore& s = Open(t, Container(t, Hex(D('A')), "<qelo:msgrow " + std::string(f.row.pName) + "=\"" + value + "\"/>"));
        EXPECT_THROW(s.LoadXML(), zv::EConvertError);
        ExpectSaveKeepsFile(s, std::string("Act/") + k.pFile, where);
        ++checked;
      }
    }
  }
  // Without this the test would also pass if no table entry were taken as a number and the inner
  // loop never ran.
  EXPECT_GT(checked, 0);
}

// Each kind takes its own range of provider codes and gives -1 for both values outside it. The
// microblog's type is 24 plus the code, so 0 gives 24 and 7 gives 31; for cast type 6 codes 25 to
// 31 give 39 to 45. Where providers share a type the subtype tells them apart: codes 8, 9 and 10
// all give 32, with 0, 1 and 2.
TEST_F(PtCastTest, PresenceTypesComeFromTheProviderCode) {
  struct Case {
    uint32_t type;
    int32_t code, prsn, sub;
  } cases[] = {
      {1, 8, 32, 0},   {1, 9, 32, 1},   {3, 10, 32, 2},  {3, 12, 33, 0},  {1, 13, 34, 0},  {3, 15, 34, 1},
      {1, 16, -1, -1}, {1, -1, -1, -1}, {2, 0, 24, 0},   {2, 3, 27, 0},   {2, 7, 31, 0},   {2, 8, -1, -1},
      {5, 17, 32, 0},  {5, 18, 36, 0},  {5, 19, 36, 1},  {5, 20, 36, 2},  {5, 22, 36, 2},  {5, 23, 37, 0},
      {5, 24, 38, 0},  {5, 25, -1, -1}, {6, 25, 39, 0},  {6, 31, 45, 0},  {6, 24, -1, -1}, {7, 32, 46, 0},
      {7, 38, 52, 0},  {7, 31, -1, -1},
  };
  for (const Case& c : cases) {
    // Starts at 0 so that an expected -1 has to be written by the call and cannot be left over.
    int32_t prsn = 0, sub = 0;
    ZvPtCastPresence(Kind(c.type), c.code, prsn, sub);
    EXPECT_EQ(prsn, c.prsn) << c.type << " code " << c.code;
    EXPECT_EQ(sub, c.sub) << c.type << " code " << c.code;
  }
}

TEST_F(PtCastTest, TheHeadComesFromThePortalAtEveryLoad) {
  Portal(0, 'A', "weibo.com", G("新浪"));
  Rec r = NewCast('A', "post-1");
  ASSERT_TRUE(IPtResEnv_AddPortalCast(2, D('A').b, &r, 0));
  ASSERT_TRUE(Open(2, "").Update2DiskCache());
  // The provider key and owner change between the save and the load.
  PortalDocRecord p{};
  // Index 0 is the only portal of this test, so the record read, altered and put back is that of
  // 'A'.
  IPtResEnv_GetChunk(0, &p);
  // The old key is one character longer than the new one. Without the clearing its last letter
  // would stay behind the copied eight bytes.
  std::memset(p.Provider, 0, sizeof p.Provider);
  std::memcpy(p.Provider, "t.qq.com", 8);
  std::memset(p.Title, 0, sizeof p.Title);
  std::memcpy(p.Title, "qq", 2);
  IPtResEnv_SetChunk(0, &p);
  IPtResEnv_ClearPortalCast(2);
  ASSERT_TRUE(Store(2).LoadXML());
  Rec back = Cast(2, 'A', 0);
  EXPECT_EQ(Str(back, 290), "t.qq.com");
  EXPECT_EQ(Str(back, 208), "qq");
  // The presence type follows the new provider key: 28 is 24, where the microblog types begin,
  // plus 4.
  EXPECT_EQ(I32(back, 188), 28);
  EXPECT_EQ(I32(back, 192), 0);
  uint8_t md5[16];
  VekorEncdecMD5("post-1", 6, md5);
  EXPECT_EQ(std::memcmp(back.abMsgID, md5, 16), 0);
  EXPECT_EQ(std::memcmp(back.abPtScID, D('A').b, 16), 0);
  EXPECT_EQ(I32(back, 1288), 2);
}

TEST_F(PtCastTest, AMissingDocumentIsMadeFromTheTemplateAndAnExistingOneKept) {
  const std::string mine = Document("<qelo:portal-cast><qelo:rss id=\"x\"/></qelo:portal-cast>");
  // Only type 7 has a file beforehand; the loop expects this one unchanged and the template's
  // bytes for the rest.
  ASSERT_TRUE(plat::WriteFile(Path(7), mine));
  const std::string blank = Read(Base() + "Template/" + zv::kPtCastTemplate);
  Portal(4, 'R');
  for (const TZvPtCastKind& k : kZvPtCastKinds) {
    // Making the store is enough to create the missing file: neither Initial nor LoadFile is
    // called here.
    std::unique_ptr<IZvConfigBaseStorage> s(zv::NewPortalCastStore(k.nCastType, Folder(), Doc(k.pChunk)));
    ASSERT_TRUE(s);
    EXPECT_EQ(File(std::string("Act/") + k.pFile), k.nCastType == 7 ? mine : blank) << k.pFile;
  }
  // 4 is a portal type but no cast type, so no store is made for it.
  EXPECT_EQ(zv::NewPortalCastStore(4, Folder(), Doc("g_pPtCastRSSXML")), nullptr);
  // On a fresh account a kind's casts reach the disk.
  plat::DeleteFile(Path(5));
  Portal(2, 'V');
  Rec r = NewCast('V', "v1");
  ASSERT_TRUE(IPtResEnv_AddPortalCast(5, D('V').b, &r, 0));
  IZvPtCastStore& s = Store(5);
  // Loading the blank document does not empty the list, so v1, added before it, is still there to
  // be saved.
  ASSERT_TRUE(s.LoadXML());
  ASSERT_TRUE(s.Update2DiskCache());
  EXPECT_NE(File("Act/Video.ptcast.zv!").find(B64("v1")), std::string::npos);
}

}  // namespace
