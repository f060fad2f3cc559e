/*
 * Drives the shortcut list store through a real file: a test builds a document body from small
 * element helpers, opens it in a store, loads it and looks at the lists behind the IScResEnv_ and
 * IScResMem_ calls. The store keeps no items itself, so those lists are the state shared between a
 * load, a save and the checks. Since its destructor empties them, the order in which stores are
 * replaced decides what a check sees. Round trips save, destroy the store and read the file again
 * with a fresh one, which shows that the result came from disk.
 */
#include "corehub/stores/shortcutlist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "common/records.h"
#include "common/valuetext.h"
#include "corehub/api/scres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/files.h"

namespace {

// The path is relative to the fixture's Base(); its folder has to exist before a store can be
// opened there, so SetUp creates it.
constexpr const char* kFile = "Act/Account.sc.zv!";
constexpr const char* kChunk = "g_pShortcutListXML";

std::string B64(const std::string& text) { return VekorEncodeTextByBase64(text); }
// For raw bytes of a chosen length. The buffer allows for padding: 4096 bytes need 5464
// characters, while 4096 * 4 / 3 gives 5461, and the extra 8 cover the rest. The encoder's return
// value then cuts the string to what was written.
std::string Base64Of(const std::string& bytes) {
  std::string out(bytes.size() * 4 / 3 + 8, '\0');
  out.resize(VekorEncodeByBase64(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size())));
  return out;
}
// A digest of 32 hexadecimal digits with leading zeros, so for small numbers the last of its 16
// bytes is the number itself: Id(3) ends in 03 and reads back as UrlMD5[15] == 3. The array has 33
// places for the terminator.
std::string Id(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n);
  return id;
}

// An empty body gives the self-closing form, such as <qelo:sc_group no="5"/>. The byte comparison
// in WritingBackKeepsEveryFieldAndTheSameBytes relies on this, because the writer closes empty
// groups and items the same way.
std::string Element(const std::string& name, const std::string& attrs, const std::string& body) {
  std::string open = "<qelo:" + name + (attrs.empty() ? "" : " " + attrs);
  return body.empty() ? open + "/>" : open + ">" + body + "</qelo:" + name + ">";
}
std::string Group(const std::string& attrs, const std::string& items = "") { return Element("sc_group", attrs, items); }
std::string Game(const std::string& attrs, const std::string& text = "") { return Element("game", attrs, text); }
std::string Video(const std::string& attrs, const std::string& text = "") { return Element("video", attrs, text); }
std::string Visit(const std::string& attrs) { return Element("visit", attrs, ""); }

class ShortcutListTest : public sttest::StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    ASSERT_TRUE(plat::CreateFolder(Base() + "Act"));
  }
  // The store goes before the fixture's own teardown. Left to the member's destructor it would
  // outlive that teardown, and its destructor still has to empty the shared lists.
  void TearDown() override {
    store.reset();
    StoresTest::TearDown();
  }

  // The new store is opened before the assignment destroys the old one, and that destructor
  // empties the shared lists. LoadXML must therefore stay a separate step after the assignment:
  // loaded inside the same expression, the new items would be wiped with the old store.
  bool Load(const std::string& content) {
    store = Open<IZvShortcutList>(kFile, kChunk, content);
    return store->LoadXML();
  }
  // Destroys the store first, which empties the lists without saving, so whatever is found
  // afterwards was read from the file. The new store then needs Initial, LoadFile and LoadXML in
  // this order, as the last one reads the document that LoadFile fills.
  bool Reload() {
    store.reset();
    store = std::make_unique<IZvShortcutList>(Base() + kFile, Doc(kChunk));
    store->Initial();
    return store->LoadFile() && store->LoadXML();
  }

  // One "number:name:expanded" per group in list order, joined by "|"; an open group 1 named 网游
  // gives "1:网游:1". The type is the shortcut type, 2 for games and 1 for videos.
  static std::string Groups(int32_t type) {
    std::string s;
    for (int32_t i = 0; i < IScResEnv_GetGroupCount(type); ++i) {
      int16_t no = 0;
      char name[64];
      EXPECT_TRUE(IScResEnv_GetGroupByIndex(type, i, &no, name));
      s += (s.empty() ? "" : "|") + std::to_string(no) + ":" + name + ":" +
           (IScResEnv_GetGroupExpandByGroupNo(type, no) ? "1" : "0");
    }
    return s;
  }
  // "kind/group/last id byte" per own shortcut, joined by "|".
  static std::string Shortcuts() {
    std::string s;
    for (int32_t i = 0; i < IScResEnv_GetAllShortcutResCount(); ++i) {
      ShortcutDocRecord r = Chunk(i);
      s += (s.empty() ? "" : "|") + std::to_string(r.DocKind) + "/" + std::to_string(r.GroupNo) + "/" +
           std::to_string(r.UrlMD5[15]);
    }
    return s;
  }
  // The index must be below IScResEnv_GetAllShortcutResCount(), as the result of the read is not
  // looked at. The static record is copied on return, so a caller's copy is not changed by the
  // next call.
  static ShortcutDocRecord Chunk(int32_t i) {
    static ShortcutDocRecord r;
    IScResEnv_GetChunk(i, &r);
    return r;
  }

  std::unique_ptr<IZvShortcutList> store;
};

// Runs one single-item document per row. The count of 1 holds for each row because Load replaces
// the previous store, whose destructor takes the previous item out of the lists.
TEST_F(ShortcutListTest, ItemAttributesTakeTheirDefaultsAndLimits) {
  struct Case {
    const char* what;
    std::string container;  // with its groups
    std::function<void(const ShortcutDocRecord&)> check;
  };
  // The item gets no shortcut-type here, so the video rows also rely on the default kind; the game
  // rows pass type 2 themselves.
  auto video = [](const std::string& attrs, const std::string& text = "") {
    return Element("shortcut-video", "", Group("no=\"3\"", Video("id=\"" + Id(1) + "\" " + attrs, text)));
  };
  auto game = [](const std::string& attrs, const std::string& text = "") {
    return Element("shortcut-game", "", Group("no=\"3\"", Game("id=\"" + Id(1) + "\" " + attrs, text)));
  };
  // The digest rows show three outcomes: absent gives 32 zeros, a short text is kept as it is, and
  // a long one is read as hexadecimal, lowercased and cut to 32 digits, or replaced by zeros if it
  // does not parse. The description rows put the limit on the decoded size: 4096 and 4097 bytes
  // both encode to 5464 characters, yet the first is kept, cut to 255, and the second is dropped.
  // The 5500 characters would decode to 4125 bytes and are dropped too.
  const Case cases[] = {
      {"no shortcut-type is a video", video(""),
       [](const ShortcutDocRecord& r) {
         EXPECT_EQ(r.DocKind, 1);
         EXPECT_EQ(r.GroupNo, 3);
         // The default for a missing date. A date that is present but does not parse gives 0
         // instead, so the two cases stay distinct.
         EXPECT_EQ(r.Body.Video.tmReleased, 946684800);  // 2000-01-01
         EXPECT_EQ(r.Body.Video.nReleaseYear, 0);
         EXPECT_EQ(std::string(r.PhotoUrlMD5), std::string(32, '0'));
         EXPECT_EQ(r.PhotoUrl[0], 0);
       }},
      {"the name from title when name is absent", video("title=\"" + B64("标题") + "\""),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.Name, "标题"); }},
      {"name wins over title", video("name=\"" + B64("名字") + "\" title=\"" + B64("标题") + "\""),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.Name, "名字"); }},
      {"a short picture digest is kept", video("photo-url-md5=\"0123456789\""),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.PhotoUrlMD5, "0123456789"); }},
      {"an empty picture digest stays empty", video("photo-url-md5=\"\""),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.PhotoUrlMD5, ""); }},
      {"photo-url-hash in its place, read as hexadecimal",
       video("photo-url-hash=\"ABCDEF0123456789ABCDEF0123456789AB\""),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.PhotoUrlMD5, "abcdef0123456789abcdef0123456789"); }},
      {"a long digest that is no hexadecimal", video("photo-url-md5=\"" + std::string(32, 'x') + "\""),
       [](const ShortcutDocRecord& r) { EXPECT_EQ(std::string(r.PhotoUrlMD5), std::string(32, '0')); }},
      {"a date that does not parse", video("released-date=\"soon\" released-year=\"1999\""),
       [](const ShortcutDocRecord& r) {
         EXPECT_EQ(r.Body.Video.tmReleased, 0);
         EXPECT_EQ(r.Body.Video.nReleaseYear, 1999);
       }},
      {"the video fields", video("alias=\"" + B64("别名") + "\" released-date=\"2010/05/06 12:30:00\" region=\"" +
                                 B64("大陆") + "\" sub-type=\"" + B64("动作") + "\" director=\"" + B64("导演") +
                                 "\" castofchar=\"" + B64("演员") + "\" shortcomment=\"" + B64("好看") + "\""),
       [](const ShortcutDocRecord& r) {
         EXPECT_STREQ(r.Body.Video.szAlias, "别名");
         // 12:30 on that day counted as UTC: 1273104000 for midnight plus 45000 seconds. No local
         // time zone enters the conversion.
         EXPECT_EQ(r.Body.Video.tmReleased, 1273149000);
         EXPECT_STREQ(r.Body.Video.szRegion, "大陆");
         EXPECT_STREQ(r.SubType, "动作");
         EXPECT_STREQ(r.Body.Video.szDirector, "导演");
         EXPECT_STREQ(r.Body.Video.szCastOfChar, "演员");
         EXPECT_STREQ(r.Body.Video.szComment, "好看");
       }},
      {"a game reads no video fields", game("shortcut-type=\"2\" sub-type=\"" + B64("动作") + "\" alias=\"" + B64("x") + "\""),
       [](const ShortcutDocRecord& r) {
         EXPECT_EQ(r.DocKind, 2);
         // SubType lies outside Body.Video, so its being empty shows that the attribute is skipped
         // for a game and not merely stored in another part of the record.
         EXPECT_STREQ(r.SubType, "");
         EXPECT_STREQ(r.Body.Video.szAlias, "");
       }},
      {"a description", game("shortcut-type=\"2\"", " " + Base64Of("介绍") + " "),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.Description, "介绍"); }},
      {"a long description is cut to 255 bytes", game("shortcut-type=\"2\"", Base64Of(std::string(4096, 'd'))),
       [](const ShortcutDocRecord& r) { EXPECT_EQ(std::string(r.Description), std::string(255, 'd')); }},
      {"one that decodes to more than 4096 bytes", game("shortcut-type=\"2\"", Base64Of(std::string(4097, 'd'))),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.Description, ""); }},
      {"a text of 5500 characters", game("shortcut-type=\"2\"", std::string(5500, 'Q')),
       [](const ShortcutDocRecord& r) { EXPECT_STREQ(r.Description, ""); }},
      {"plain texts trimmed, Base64 texts cut", game("shortcut-type=\"2\" provider=\" qq \" photo=\" p.bmp \" remark=\"" +
                                                     B64(std::string(20, 'r')) + "\""),
       [](const ShortcutDocRecord& r) {
         EXPECT_STREQ(r.Provider, "qq");
         EXPECT_STREQ(r.Photo, "p.bmp");
         EXPECT_EQ(std::string(r.Remark), std::string(16, 'r'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(c.container));
    ASSERT_EQ(IScResEnv_GetAllShortcutResCount(), 1);
    c.check(Chunk(0));
  }
}

// Digests are unique across games and videos together, not per container: id 1 is taken by the
// game, so the video with id 1 is dropped and only id 3 remains of its group. Type 3 and the video
// element inside the game container are dropped for their kind.
TEST_F(ShortcutListTest, ItemsOfAnotherKindOrAKnownDigestArePassedOver) {
  const std::string doc =
      Element("shortcut-game", "",
              Group("no=\"1\"", Game("shortcut-type=\"2\" id=\"" + Id(1) + "\"") + Game("shortcut-type=\"3\" id=\"" +
                                                                                       Id(2) + "\"") +
                                    Game("shortcut-type=\"2\" id=\"" + Id(1) + "\" name=\"" + B64("后") + "\"") +
                                    Video("id=\"" + Id(4) + "\""))) +
      Element("shortcut-video", "", Group("no=\"1\"", Video("id=\"" + Id(1) + "\"") + Video("id=\"" + Id(3) + "\"")));
  ASSERT_TRUE(Load(doc));
  EXPECT_EQ(Shortcuts(), "2/1/1|1/1/3");
  // The second item with id 1 carries a name; the empty one shows that the first occurrence was
  // kept and not overwritten.
  EXPECT_STREQ(Chunk(0).Name, "");
  // The writer works from the lists, so the items passed over on load do not come back from the
  // file after a save.
  ASSERT_TRUE(store->Update2DiskCache());
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Shortcuts(), "2/1/1|1/1/3");
}

// Both containers have a group 1 with its own name and items, so a group is identified by kind and
// number together. A number alone must not be used as a key.
TEST_F(ShortcutListTest, GameAndVideoGroupsKeepTheirOwnNumbersAcrossASave) {
  const std::string doc =
      Element("shortcut-game", "",
              Group("no=\"1\" name=\"" + B64("网游") + "\" expanded=\"true\"",
                    Game("shortcut-type=\"2\" id=\"" + Id(1) + "\"")) +
                  Group("no=\"2\"", Game("shortcut-type=\"2\" id=\"" + Id(2) + "\""))) +
      Element("shortcut-video", "",
              Group("no=\"1\" name=\"" + B64("电影") + "\"", Video("id=\"" + Id(3) + "\"")) +
                  Group("no=\"70000\"" + std::string(" name=\"\""), "")) ;
  // A group number beyond 16 bits ends the load; the one before it stays.
  store = Open<IZvShortcutList>(kFile, kChunk, doc);
  EXPECT_THROW(store->LoadXML(), zv::EConvertError);

  // Cuts the document just before the group that cannot be read and puts group 5 in its place. The
  // cut also removes the closing tag of the video container, which is why it is added again.
  const std::string good = doc.substr(0, doc.find("<qelo:sc_group no=\"70000\"")) + Group("no=\"5\"") +
                           "</qelo:shortcut-video>";
  ASSERT_TRUE(Load(good));
  // A group without a name is called 列表 followed by its number, and one without the expanded
  // attribute is closed. Group 5 has no items and still has to survive the save below.
  EXPECT_EQ(Groups(2), "1:网游:1|2:列表2:0");
  EXPECT_EQ(Groups(1), "1:电影:0|5:列表5:0");
  ASSERT_TRUE(store->Update2DiskCache());
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Groups(2), "1:网游:1|2:列表2:0");
  EXPECT_EQ(Groups(1), "1:电影:0|5:列表5:0");
  EXPECT_EQ(Shortcuts(), "2/1/1|2/2/2|1/1/3");
  EXPECT_TRUE(boxes.boxes.empty());
}

// The document spreads the items over groups 52 and 7 and repeats id 1 in the second. Three
// remain, in the order 1, 2, 3, and they land in recent list 1, leaving the own shortcuts empty.
TEST_F(ShortcutListTest, EveryRecentItemIsFiledUnderTheRecentGroup) {
  const std::string doc = Element(
      "shortcut-recent", "",
      Group("no=\"52\"", Visit("id=\"" + Id(1) + "\"")) +
          Group("no=\"7\"", Visit("id=\"" + Id(2) + "\"") + Visit("id=\"" + Id(1) + "\"") + Visit("id=\"" + Id(3) + "\"")));
  ASSERT_TRUE(Load(doc));
  ASSERT_EQ(IScResEnv_GetAllRecentShortcutResCount(1), 3);
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 0);
  ASSERT_TRUE(store->Update2DiskCache());
  ASSERT_TRUE(Reload());
  ASSERT_EQ(IScResEnv_GetAllRecentShortcutResCount(1), 3);
  for (int32_t i = 0; i < 3; ++i) {
    ShortcutDocRecord r;
    ASSERT_TRUE(IScResEnv_GetRecentChunk(1, i, &r));
    EXPECT_EQ(r.GroupNo, 52);
    EXPECT_EQ(r.DocKind, 1);
    EXPECT_EQ(r.UrlMD5[15], i + 1);
  }
  // The name and the open state are the writer's fixed values, as the groups in the source
  // document gave neither.
  EXPECT_NE(SavedContent(kFile).find("<qelo:shortcut-recent><qelo:sc_group no=\"52\" name=\"" + B64("看过视频") +
                                     "\" expanded=\"true\"><qelo:visit "),
            std::string::npos);
}

// A document as the writer writes it.
std::string FullDocument() {
  // Holds the attributes every item kind has, starting with a space so that it can follow
  // shortcut-type directly. The order must match the writer's, since the result is compared byte
  // for byte.
  const std::string common = " id=\"" + Id(9) + "\" provider=\"qq\" name=\"" + B64("名字") + "\" remark=\"" +
                             B64("备注") + "\" url=\"" + B64("http://v.example.com/1") +
                             "\" photo=\"p.jpg\" photo-url-md5=\"short\" photo-url=\"" +
                             B64("http://img.example.com/p.jpg") + "\"";
  const std::string videoAttrs = " alias=\"" + B64("别名") + "\" released-date=\"2010/05/06 12:30:00\" released-year=\"2010\"" +
                                 " region=\"" + B64("大陆") + "\" sub-type=\"" + B64("动作") + "\" director=\"" +
                                 B64("导演") + "\" castofchar=\"" + B64("演员") + "\" shortcomment=\"" + B64("好看") + "\"";
  // Swaps the placeholder digest of Id(9) for the item's own, which has the same 32 characters.
  // Anything but a game gets shortcut-type 1, so a visit is stored as a video and takes the video
  // attributes as well.
  auto item = [&](const char* kind, int id, const std::string& tail, const std::string& text) {
    std::string attrs = common;
    attrs.replace(attrs.find(Id(9)), 32, Id(id));
    return Element(kind, std::string("shortcut-type=\"") + (std::string(kind) == "game" ? "2" : "1") + "\"" + attrs + tail,
                   text);
  };
  // Covers the forms that are easy to lose in a save: an empty group, items without text, and a
  // video whose attributes are written even when empty. A midnight release is a bare date,
  // 2000/01/01, while the other one carries its time.
  return Element("shortcut-game", "",
                 Group("no=\"1\" name=\"" + B64("网游") + "\" expanded=\"true\"",
                       item("game", 1, "", Base64Of("介绍")) + item("game", 2, "", "")) +
                     Group("no=\"2\" name=\"" + B64("列表2") + "\" expanded=\"false\"")) +
         Element("shortcut-video", "",
                 Group("no=\"1\" name=\"" + B64("电影") + "\" expanded=\"false\"",
                       item("video", 3, videoAttrs, Base64Of("剧情")) +
                           item("video", 4, " alias=\"\" released-date=\"2000/01/01\" released-year=\"0\" region=\"\""
                                            " sub-type=\"\" director=\"\" castofchar=\"\" shortcomment=\"\"",
                                ""))) +
         Element("shortcut-recent", "",
                 Group("no=\"52\" name=\"" + B64("看过视频") + "\" expanded=\"true\"", item("visit", 5, videoAttrs, "")));
}

// The first comparison is against the expected body, the second against the complete file after
// another load and save. Together they show that the writer's output is also its own input without
// drift.
TEST_F(ShortcutListTest, WritingBackKeepsEveryFieldAndTheSameBytes) {
  ASSERT_TRUE(Load(FullDocument()));
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(SavedContent(kFile), FullDocument());
  const std::string first = File(kFile);
  EXPECT_TRUE(WellFormed(first));
  ASSERT_TRUE(Reload());
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), first);
}

TEST_F(ShortcutListTest, TheBuiltInDirectoriesComeWithEveryLoad) {
  struct Expected {
    int32_t type;
    int16_t no;
    size_t count;
  };
  // Memory type, group number and entry count, in the order in which the groups are added. The
  // counts come to 103 for type 51 and 76 for type 52, the 179 entries expected after a load; a
  // changed directory needs both places updated.
  const Expected expected[] = {{51, 11, 15}, {51, 12, 24}, {51, 13, 9},  {51, 16, 16}, {51, 17, 39},
                               {52, 30, 11}, {52, 31, 10}, {52, 32, 10}, {52, 33, 7},  {52, 34, 11},
                               {52, 35, 8},  {52, 36, 7},  {52, 37, 5},  {52, 38, 4},  {52, 39, 3}};
  const auto& groups = zv::BuiltinShortcutGroups();
  ASSERT_EQ(groups.size(), std::size(expected));
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(groups[i].nGroupNo);
    EXPECT_EQ(groups[i].nMemType, expected[i].type);
    EXPECT_EQ(groups[i].nGroupNo, expected[i].no);
    EXPECT_EQ(groups[i].entries.size(), expected[i].count);
    for (size_t e = 0; e < groups[i].entries.size(); ++e) {
      const zv::TZvBuiltinShortcut& s = groups[i].entries[e];
      // The limits are in bytes, not characters, as size() counts bytes. Type 52 allows names half
      // as long as type 51.
      EXPECT_LE(s.strName.size(), groups[i].nMemType == 51 ? 31u : 15u);
      EXPECT_LE(s.strUrl.size(), 99u);
      EXPECT_LE(s.strPictureCode.size(), 15u);
      const std::string host = s.strUrl.substr(7, s.strUrl.find('/', 7) - 7);
      EXPECT_TRUE(host.ends_with(".example.com") || host.ends_with(".example.net") || host.ends_with(".example.org"))
          << s.strUrl;
      if (groups[i].nMemType == 52) {
        char code[16];
        // Two digits for the group counted from 30 and two for the entry counted from 1: the first
        // entry of group 30 is "0101", the third of group 39 is "1003". Inserting an entry shifts
        // the codes of those after it.
        std::snprintf(code, sizeof code, "%02d%02d", groups[i].nGroupNo - 29, static_cast<int>(e + 1));
        EXPECT_EQ(s.strPictureCode, code);
      }
    }
  }
  EXPECT_EQ(groups[0].entries.front().strPictureCode, "6001");
  EXPECT_EQ(groups[0].entries.back().strPictureCode, "6015");
  EXPECT_EQ(groups[1].entries.back().strPictureCode, "6124");
  EXPECT_EQ(groups[2].entries.back().strPictureCode, "6209");
  for (const auto& s : groups[3].entries) EXPECT_TRUE(s.strPictureCode.starts_with("63") || s.strPictureCode.starts_with("51") || s.strPictureCode == "6207");
  // Collects the picture codes of the type 52 groups, which start at index 5. Group 17 of type 51
  // has to take its pictures from these, apart from 6207.
  std::set<std::string> gameCodes;
  for (size_t i = 5; i < groups.size(); ++i)
    for (const auto& s : groups[i].entries) gameCodes.insert(s.strPictureCode);
  for (const auto& s : groups[4].entries) EXPECT_TRUE(gameCodes.count(s.strPictureCode) || s.strPictureCode == "6207");

  // Loaded twice without emptying: the groups stay, no entry comes twice.
  for (int pass = 0; pass < 2; ++pass) {
    // The body needs at least one child, or LoadXML returns false and adds no directories. The
    // second pass loads again with the same store, so nothing has emptied the lists in between.
    if (pass == 0) { ASSERT_TRUE(Load(Element("shortcut-game", "", Group("no=\"1\"")))); }
    else ASSERT_TRUE(store->LoadXML());
    EXPECT_EQ(IScResMem_GetAllShortcutResCount(), 179);
    EXPECT_EQ(IScResMem_GetGroupCount(51), 5);
    EXPECT_EQ(IScResMem_GetGroupCount(52), 10);
    int16_t no = -1;
    char name[64];
    ASSERT_TRUE(IScResMem_GetGroupByIndex(54, 0, &no, name));
    EXPECT_EQ(no, 0);
    EXPECT_STREQ(name, "最近访问网址");
  }
  ShortcutDocRecord r;
  IScResMem_GetChunk(0, &r);
  EXPECT_EQ(r.DocKind, 51);
  EXPECT_EQ(r.GroupNo, 11);
  // For a built-in entry this field holds the picture code and not a digest, and the digest of the
  // address stays zero.
  EXPECT_STREQ(r.PhotoUrlMD5, "6001");
  EXPECT_STREQ(r.Photo, "6001.bmp");
  EXPECT_EQ(zv::HexText(r.UrlMD5, 16), std::string(32, '0'));
  // The last entry is the third of group 39, the last group added, hence 1003.
  IScResMem_GetChunk(IScResMem_GetAllShortcutResCount() - 1, &r);
  EXPECT_EQ(r.DocKind, 52);
  EXPECT_STREQ(r.Photo, "1003.bmp");
  // Never written.
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(SavedContent(kFile).find("6001"), std::string::npos);
}

TEST_F(ShortcutListTest, WithoutABodyNothingIsAddedOrWritten) {
  // Built directly and without reading a file, so the document behind it is still empty. The Load
  // below covers the other case, a file that was read but has no body.
  store = std::make_unique<IZvShortcutList>(Base() + kFile, Doc(kChunk));
  EXPECT_FALSE(store->LoadXML());  // not loaded
  ASSERT_FALSE(Load(""));
  EXPECT_EQ(IScResMem_GetAllShortcutResCount(), 0);
  const std::string before = File(kFile);
  EXPECT_FALSE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), before);
}

// Every number of the reader's table, in each item kind that has it, that
// is no number ends the load after the rows before it; the next save keeps
// the file and the line names the element and the attribute.
TEST_F(ShortcutListTest, ANumberThatIsNoNumberEndsTheLoad) {
  struct Kind {
    int32_t kind;
    const char* container;
    std::string (*item)(const std::string&, const std::string&);
    const char* type;  // what makes an item of the kind
  };
  const Kind kinds[] = {{IZvShortcutList::kVideo, "shortcut-video", &Video, ""},
                        {IZvShortcutList::kGame, "shortcut-game", &Game, "shortcut-type=\"2\" "}};
  // Goes through the reader's own table, so a number added there is tested without a change here.
  // A negative item kind means that the row applies to both kinds.
  for (const zv::TZvDocNumber& f : zv::ShortcutListNumbers()) {
    for (const Kind& k : kinds) {
      if (f.nItemKind >= 0 && f.nItemKind != k.kind) continue;
      // 2147483648 is 2^31, one more than a signed 32-bit number can hold, so overflow has to be
      // refused like text.
      for (const std::string& value : {std::string("x7"), std::string("2147483648"), std::string("x")}) {
        const std::string bad = std::string(f.pName) + "=\"" + value + "\"";
        // A good item placed before the bad number. It is the one shortcut expected in the lists
        // after the exception, which shows that the load stopped there and did not undo what it
        // had read.
        const std::string first = k.item(std::string(k.type) + "id=\"" + Id(1) + "\"", "");
        const bool onItem = std::string(f.pElement) != "sc_group";
        // The type is left out where it is the number under test.
        const std::string type = std::string(f.pName) == "shortcut-type" ? "" : k.type;
        // XML does not allow the same attribute twice on an element, so a type under test has to
        // replace the usual one. For a number of the group, the bad value goes on a second group
        // instead and this item stays good.
        const std::string second = k.item(type + "id=\"" + Id(2) + "\"" + (onItem ? " " + bad : ""), "");
        const std::string groups =
            onItem ? Group("no=\"1\"", first + second) : Group("no=\"1\"", first) + Group(bad, second);
        const std::string where = std::string(f.pElement) + " " + f.pName + ": '" + value + "'";
        SCOPED_TRACE(std::string(k.container) + " " + where);
        store = Open<IZvShortcutList>(kFile, kChunk, Element(k.container, "", groups));
        EXPECT_THROW(store->LoadXML(), zv::EConvertError);
        EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 1);
        // The lists now hold one item and the file two, so a save from them would lose the second.
        ExpectSaveKeepsFile(*store, kFile, where);
      }
    }
  }
}

TEST_F(ShortcutListTest, TheAccountHolderDestroysItWithTheLists) {
  ASSERT_TRUE(Load(FullDocument()));
  // Makes sure there is something to empty; otherwise the zero counts below would prove nothing.
  ASSERT_GT(IScResMem_GetAllShortcutResCount(), 0);
  TZvStoreSlot& slot = g_pZvActStorage->aSlots[kActSlotShortcutList];
  // Ownership moves to the slot, so the fixture's pointer is empty and TearDown does not delete
  // the store again. The slot is cleared after the delete for the same reason. The lists can only
  // be empty afterwards if the destructor of IZvShortcutList itself ran through the slot's
  // pointer.
  slot.pStore = store.release();
  delete slot.pStore;
  slot.pStore = nullptr;
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 0);
  EXPECT_EQ(IScResEnv_GetAllRecentShortcutResCount(1), 0);
  EXPECT_EQ(IScResMem_GetAllShortcutResCount(), 0);
  EXPECT_EQ(IScResEnv_GetGroupCount(1) + IScResEnv_GetGroupCount(2) + IScResMem_GetGroupCount(51), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
