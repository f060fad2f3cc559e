// The built core's own-presence and contact-presence exports, found by name
// as a player finds them, with the share-message, mini-space and
// user-document records read at the offsets of the flat layouts, written
// down here on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <cctype>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "platform/module.h"
#include "tests/support/builtcore.h"

namespace {

using zvtest::At;
using zvtest::Put;
using zvtest::TextAt;

// ShareMsgRecord: 5440 bytes.
constexpr size_t kShareSize = 5440;
// The text fields lie end to end, and a width counts the closing zero: 208 + 65 = 273 is where the
// remark starts, and 1304 + 512 = 1816 is where the second text starts. Changing a width therefore
// moves the field after it.
constexpr size_t kItemTime = 180, kShareKind = 184, kSenderClass = 196, kSenderZvid = 200, kNickname = 208,
                 kNicknameWidth = 65, kRemark = 273, kRemarkWidth = 17, kBodyType = 1288, kFirstWord = 1296,
                 kSecondWord = 1300, kText1 = 1304, kText2 = 1816, kText3 = 2328, kTextWidth = 512, kPageNo = 3868,
                 kBkgdTime = 3876;
// MiniSpaceCfgRecord: 804 bytes.
constexpr size_t kCfgSize = 804;
// Six page modes of four bytes run from 4 up to kAppType at 28. Three texts of 221 bytes start at
// 112 and end at 775, and one padding byte brings kValue2 to the four-byte boundary at 776.
constexpr size_t kCfgWord = 0, kPageModes = 4, kAppType = 28, kName1 = 32, kValue1 = 64, kName2 = 68,
                 kPageBkgdIndex = 100, kWallExpire = 104, kPageExpire = 108, kCfgTexts = 112, kCfgTextWidth = 221,
                 kValue2 = 776, kValue3 = 780, kWallBkgdIndex = 784, kWallColor = 788, kShowId = 792, kValue4 = 796,
                 kValue5 = 800;
// UserDocRecord: 16 bytes.
constexpr size_t kDocSize = 16, kRankOnline = 0, kExpOnline = 4, kRankShare = 8, kExpShare = 12;
// ActMasterRecord: 1712 bytes.
constexpr size_t kMasterSize = 1712, kMasterClass = 560, kMasterZvid = 568, kMasterNickname = 784;

std::vector<std::string> ListedNames() {
  // A file that cannot be opened gives an empty list, which the count check in the first test
  // catches. Duplicates are kept, so they count too.
  std::ifstream in(std::string(ZV_SOURCE_ROOT) + "/corehub/api/prsn_exports.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// An export of the own-presence or contact-presence family: the prefix, a
// verb, "My" or "Link", maybe "Dirty", then a kind of these families.
bool OfThesePresenceFamilies(const std::string& name) {
  // Kinds are matched as beginnings, so "OpenLink" also takes whatever follows it, and the order
  // of the list does not matter. A short new kind may take in names of another family.
  static const char* const kKinds[] = {
      "Note", "MiniPage", "MiniSpaceCfg", "UserDoc", "ChatScene", "Status", "InputStatus", "Wall", "RecommUrl",
      "HeadPhoto", "OwnPortal", "RecommPortal", "RecommShortcut", "RecommScVideo", "RecentAddPortal",
      "RecentVisitShortcut", "RecentAddOrVisitScVideo", "OpenLink", "OpenLinkPrsnCast", "OpenLinkPortal",
      "ChatRecvUrl", "ChatSendUrl", "EmptyWall", "GraffitiPage"};
  for (const auto& [prefix, owner] : {std::pair{"IActEnv_", "My"}, std::pair{"ILink_", "Link"}}) {
    if (name.rfind(prefix, 0) != 0) continue;
    size_t at = std::strlen(prefix);
    // The verb is one capital followed by small letters, so it ends at the next capital.
    // "IActEnv_ClearAllMyPresence" gives the verb "Clear", then "All" where "My" is wanted, and is
    // turned down.
    if (at >= name.size() || !std::isupper(static_cast<unsigned char>(name[at]))) return false;
    ++at;
    while (at < name.size() && std::islower(static_cast<unsigned char>(name[at]))) ++at;  // the verb
    if (name.compare(at, std::strlen(owner), owner) != 0) return false;
    std::string rest = name.substr(at + std::strlen(owner));
    if (rest.rfind("Dirty", 0) == 0) rest = rest.substr(5);
    // MiniPortal counts for contacts only. It is kept out of kKinds because
    // IActEnv_GetMyMiniPortalExpanded must not belong to these families.
    if (std::string(owner) == "Link" && rest.rfind("MiniPortal", 0) == 0) return true;
    for (const char* k : kKinds)
      if (rest.rfind(k, 0) == 0) return true;
    // Once a prefix has matched, the answer is final, since a name cannot begin with the other
    // prefix as well.
    return false;
  }
  return false;
}

class BuiltPresence : public zvtest::BuiltCore {};

TEST_F(BuiltPresence, TheListedExportsAndNoOthers) {
  const std::vector<std::string> listed = ListedNames();
  // The set comparison below folds duplicates together, so this count is what notices a name
  // listed twice in place of another. It has to change along with the list.
  ASSERT_EQ(listed.size(), 409u);
  for (const std::string& n : listed) EXPECT_NE(plat::FindEntry(m_core, n.c_str()), nullptr) << n;

  std::set<std::string> all, exported;
  ASSERT_TRUE(zvtest::DefinedExports(m_install.program() + "libcorehub.so", all));
  for (const std::string& name : all)
    if (OfThesePresenceFamilies(name)) exported.insert(name);
  // Equality works both ways: an export of these families that is not listed fails, and so does a
  // listed name that the rule does not recognise.
  EXPECT_EQ(exported, std::set<std::string>(listed.begin(), listed.end()));
  // The rule tells the neighbours apart.
  for (const char* other : {"IActEnv_GetMyMiniPortalExpanded", "IActEnv_ClearAllMyPresence", "ILink_GetLinkGroupCount",
                            "ILink_GetLinkActResCount", "IActEnv_UpdateMyAccountRes"})
    EXPECT_FALSE(OfThesePresenceFamilies(other)) << other;
}

TEST_F(BuiltPresence, ListItemsCrossAsTheirBytes) {
  auto getMaster = Entry<void (*)(void*)>("IActEnv_GetActMaster");
  auto setMaster = Entry<void (*)(const void*)>("IActEnv_SetActMaster");
  auto addContact = Entry<bool (*)(uint16_t, uint64_t, uint16_t, const char*, const char*, int32_t, uint16_t,
                                   const char*)>("ILink_AddLinkActRes");
  auto addMyUrl = Entry<bool (*)(uint8_t, const char*, const char*, const char*, int32_t)>("IActEnv_AddMyRecommUrl");
  auto getMyUrl = Entry<bool (*)(int32_t, void*)>("IActEnv_GetMyRecommUrlByIndex");
  auto addMyPage = Entry<bool (*)(int32_t, int32_t, const char*, const char*, const char*, int32_t)>(
      "IActEnv_AddMyMiniPage");
  auto getMyPage = Entry<bool (*)(int32_t, int32_t, void*)>("IActEnv_GetMyMiniPageByIndex");
  auto addMySent = Entry<bool (*)(int32_t, int32_t, const char*, const char*, const char*, int32_t)>(
      "IActEnv_AddMyChatSendUrl");
  auto getMySent = Entry<bool (*)(int32_t, void*)>("IActEnv_GetMyChatSendUrlByIndex");
  auto addLinkPage = Entry<bool (*)(int32_t, int32_t, int32_t, const char*, const char*, const char*, int32_t)>(
      "ILink_AddLinkMiniPage");
  auto getLinkPageObject = Entry<bool (*)(int32_t, int32_t, int32_t, int32_t*)>("ILink_GetLinkMiniPageObjectByIndex");
  auto addLinkShortcut = Entry<bool (*)(int32_t, int32_t, const char*, int32_t)>("ILink_AddLinkRecommShortcut");
  auto getLinkShortcut = Entry<bool (*)(int32_t, int32_t, void*)>("ILink_GetLinkRecommShortcutByIndex");
  auto getNode = Entry<void (*)(int32_t, void*)>("IMsgNode_GetShareMsg");

  std::vector<uint8_t> master(kMasterSize, 0);
  // The record is read first and written back whole, so the fields not set here keep the values
  // the core had.
  getMaster(master.data());
  Put<uint16_t>(master, kMasterClass, 2);
  Put<uint64_t>(master, kMasterZvid, 0x1122334455667788ULL);
  // At two bytes a character, the 7 covers three characters and the closing zero.
  std::memcpy(master.data() + kMasterNickname, "我自己", 7);
  setMaster(master.data());
  // This first contact is the one at index 0, which the ILink calls below take as their first
  // argument. Its class 9 and its number return as the sender of the contact's items.
  ASSERT_TRUE(addContact(9, 0x0A0B0C0D0E0FULL, 1, "朋友的名字", "", 0, 1, "备注是十六个字节以上的"));

  const std::string longText(700, 'L');
  ASSERT_TRUE(addMyUrl(2, longText.c_str(), "地址", "tag", 1341100800));
  // Eight spare bytes follow the record, filled with 0xEE. The check of r[kShareSize] further down
  // shows that the getter did not write past byte 5439.
  std::vector<uint8_t> r(kShareSize + 8, 0xEE);
  ASSERT_TRUE(getMyUrl(0, r.data()));
  EXPECT_EQ(At<int32_t>(r, kItemTime), 1341100800);
  EXPECT_EQ(At<int32_t>(r, kShareKind), 9);
  // The sender was not passed to addMyUrl. It comes from the master record set above, so setMaster
  // has to run before this.
  EXPECT_EQ(At<uint16_t>(r, kSenderClass), 2);
  EXPECT_EQ(At<uint64_t>(r, kSenderZvid), 0x1122334455667788ULL);
  EXPECT_EQ(TextAt(r, kNickname, kNicknameWidth), "我自己");
  EXPECT_EQ(At<int32_t>(r, kBodyType), 0);
  EXPECT_EQ(At<int32_t>(r, kFirstWord), 1);
  // 700 letters go into a field of 512 bytes, so 511 remain, followed by the closing zero.
  EXPECT_EQ(TextAt(r, kText1, kTextWidth), std::string(511, 'L'));
  EXPECT_EQ(TextAt(r, kText2, kTextWidth), "地址");
  EXPECT_EQ(TextAt(r, kText3, kTextWidth), "tag");
  EXPECT_EQ(At<int32_t>(r, kBkgdTime), 1341100800);
  EXPECT_EQ(r[kShareSize], 0xEE);

  ASSERT_TRUE(addMyPage(4, 17, "页", "", "", 99));
  ASSERT_TRUE(getMyPage(4, 0, r.data()));
  EXPECT_EQ(At<int32_t>(r, kShareKind), 2);
  EXPECT_EQ(At<int32_t>(r, kSecondWord), 17);
  // The page was added under number 4, yet the record of an own page reads 0 here. The contact's
  // page below does carry its number, 3.
  EXPECT_EQ(At<int32_t>(r, kPageNo), 0);

  ASSERT_TRUE(addMySent(4, 0, "门户地址", "门户名", "第三", 5));
  ASSERT_TRUE(getMySent(0, r.data()));
  EXPECT_EQ(At<int32_t>(r, kShareKind), 28);
  EXPECT_EQ(At<int32_t>(r, kBodyType), 4);
  EXPECT_EQ(TextAt(r, kText1, kTextWidth), "门户地址");
  EXPECT_EQ(TextAt(r, kText2, kTextWidth), "门户名");
  EXPECT_EQ(TextAt(r, kText3, kTextWidth), "第三");

  ASSERT_TRUE(addLinkPage(0, 3, -2, "a", "b", "c", 77));
  int32_t handle = 0;
  // The contact's page is read in two steps: the index gives a handle, and IMsgNode_GetShareMsg
  // turns the handle into the record.
  ASSERT_TRUE(getLinkPageObject(0, 3, 0, &handle));
  ASSERT_NE(handle, 0);
  // The buffer still holds the previous record, so it is overwritten to keep old values from
  // passing the checks below.
  std::fill(r.begin(), r.end(), 0xEE);
  getNode(handle, r.data());
  EXPECT_EQ(At<int32_t>(r, kItemTime), 77);
  EXPECT_EQ(At<uint16_t>(r, kSenderClass), 9);
  EXPECT_EQ(At<uint64_t>(r, kSenderZvid), 0x0A0B0C0D0E0FULL);
  EXPECT_EQ(TextAt(r, kNickname, kNicknameWidth), "朋友的名字");
  // The remark field is 17 bytes wide, so a longer remark is cut to 16 bytes and the closing zero.
  // The cut counts bytes, not characters.
  EXPECT_EQ(TextAt(r, kRemark, kRemarkWidth), std::string("备注是十六个字节以上的").substr(0, 16));
  EXPECT_EQ(At<int32_t>(r, kSecondWord), -2);
  EXPECT_EQ(At<int32_t>(r, kPageNo), 3);

  ASSERT_TRUE(addLinkShortcut(0, 5, "捷径", 8));
  ASSERT_TRUE(getLinkShortcut(0, 0, r.data()));
  EXPECT_EQ(At<int32_t>(r, kShareKind), 50);
  EXPECT_EQ(At<int32_t>(r, kBodyType), 5);
  // For a recommended shortcut the nickname field holds the shortcut's own text instead of the
  // contact's name, and the remark is empty although the contact has one. The sender's class is
  // still the contact's.
  EXPECT_EQ(TextAt(r, kNickname, kNicknameWidth), "捷径");
  EXPECT_EQ(TextAt(r, kRemark, kRemarkWidth), "");
  EXPECT_EQ(At<uint16_t>(r, kSenderClass), 9);
}

TEST_F(BuiltPresence, MiniSpaceAndUserDocCrossAsTheirBytes) {
  auto addContact = Entry<bool (*)(uint16_t, uint64_t, uint16_t, const char*, const char*, int32_t, uint16_t,
                                   const char*)>("ILink_AddLinkActRes");
  auto setMyCfg = Entry<void (*)(const void*)>("IActEnv_SetMyMiniSpaceCfg");
  auto getMyCfg = Entry<void (*)(void*)>("IActEnv_GetMyMiniSpaceCfg");
  auto resetMyCfg = Entry<void (*)()>("IActEnv_InitialMyMiniSpaceCfg");
  auto setLinkCfg = Entry<bool (*)(int32_t, const void*)>("ILink_SetLinkMiniSpaceCfg");
  auto getLinkCfg = Entry<bool (*)(int32_t, void*)>("ILink_GetLinkMiniSpaceCfg");
  auto resetLinkCfg = Entry<bool (*)(int32_t)>("ILink_InitialLinkMiniSpaceCfg");
  auto setMyDoc = Entry<void (*)(const void*)>("IActEnv_SetMyUserDoc");
  auto getMyDoc = Entry<void (*)(void*)>("IActEnv_GetMyUserDoc");
  auto setLinkDoc = Entry<bool (*)(int32_t, const void*)>("ILink_SetLinkUserDoc");
  auto getLinkDoc = Entry<bool (*)(int32_t, void*)>("ILink_GetLinkUserDoc");
  ASSERT_TRUE(addContact(1, 5, 1, "c", "", 0, 1, ""));

  std::vector<uint8_t> in(kCfgSize, 0);
  // Each field gets a value of its own where it can, so that two fields swapped on the way would
  // show. The modes become 1 to 6.
  for (size_t i = 0; i < 6; ++i) Put<int32_t>(in, kPageModes + 4 * i, static_cast<int32_t>(i + 1));
  Put<int32_t>(in, kCfgWord, 7);
  Put<int32_t>(in, kAppType, 8);
  // 31 letters fill the 32-byte name, and the zero from the buffer's first fill closes it.
  std::memset(in.data() + kName1, 'n', 31);
  Put<int32_t>(in, kValue1, 9);
  std::memcpy(in.data() + kName2, "名", 2);
  Put<int32_t>(in, kPageBkgdIndex, 3);
  Put<int32_t>(in, kWallExpire, 1000);
  Put<int32_t>(in, kPageExpire, 2000);
  // The third text starts at 112 + 2 * 221 = 554. Its 220 letters end at 773, which leaves byte
  // 774 as the closing zero.
  std::memset(in.data() + kCfgTexts + 2 * kCfgTextWidth, 't', 220);
  const int32_t tail[] = {11, 12, 13, 0x00ABCDEF, 14, 15, 16};
  // Paired by position with the values above. The loop's bound of 7 has to follow the length of
  // both arrays.
  const size_t tailAt[] = {kValue2, kValue3, kWallBkgdIndex, kWallColor, kShowId, kValue4, kValue5};
  for (size_t i = 0; i < 7; ++i) Put<int32_t>(in, tailAt[i], tail[i]);

  setMyCfg(in.data());
  ASSERT_TRUE(setLinkCfg(0, in.data()));
  // Filled with 0xEE, so a field the getter leaves out differs from the input.
  std::vector<uint8_t> mine(kCfgSize, 0xEE), theirs(kCfgSize, 0xEE);
  getMyCfg(mine.data());
  ASSERT_TRUE(getLinkCfg(0, theirs.data()));
  // The byte between the last text and kValue2 belongs to no field and its content is not
  // promised, so it is set to the input's zero before the whole records are compared.
  mine[775] = theirs[775] = 0;  // padding
  EXPECT_EQ(mine, in);
  EXPECT_EQ(theirs, in);

  resetMyCfg();
  ASSERT_TRUE(resetLinkCfg(0));
  // The buffers still hold the values written earlier, so a field that the reset or the getter
  // left alone would fail below. An own and a contact's record must reset to the same defaults,
  // several of which are not zero.
  getMyCfg(mine.data());
  ASSERT_TRUE(getLinkCfg(0, theirs.data()));
  for (const auto* c : {&mine, &theirs}) {
    EXPECT_EQ(At<int32_t>(*c, kCfgWord), 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(At<int32_t>(*c, kPageModes + 4 * i), 0);
    EXPECT_EQ(TextAt(*c, kName1, 32), "");
    EXPECT_EQ(At<int32_t>(*c, kPageBkgdIndex), -1);
    EXPECT_EQ(At<int32_t>(*c, kWallExpire), 1309478400);
    EXPECT_EQ(At<int32_t>(*c, kPageExpire), 1309478400);
    EXPECT_EQ(TextAt(*c, kCfgTexts + 2 * kCfgTextWidth, kCfgTextWidth), "");
    EXPECT_EQ(At<int32_t>(*c, kValue2), -1);
    EXPECT_EQ(At<int32_t>(*c, kValue3), -1);
    EXPECT_EQ(At<int32_t>(*c, kWallBkgdIndex), -1);
    EXPECT_EQ(At<int32_t>(*c, kWallColor), 0xFFFFFF);
    EXPECT_EQ(At<int32_t>(*c, kShowId), 1000);
    // The two held 15 and 16 before the reset.
    EXPECT_EQ(At<int32_t>(*c, kValue4) + At<int32_t>(*c, kValue5), 0);
  }

  std::vector<uint8_t> doc(kDocSize, 0), back(kDocSize, 0xEE);
  // 40000 is above the signed 16-bit range, and 3000000000 below is above the signed 32-bit one. A
  // rank widened with its sign would put 0xFF into the two bytes after it, and the comparison of
  // all 16 bytes would fail.
  Put<uint16_t>(doc, kRankOnline, 40000);
  Put<uint32_t>(doc, kExpOnline, 123456);
  Put<uint16_t>(doc, kRankShare, 7);
  Put<uint32_t>(doc, kExpShare, 3000000000u);
  setMyDoc(doc.data());
  getMyDoc(back.data());
  EXPECT_EQ(back, doc);
  // Cleared of the own record, which is identical, so the next comparison proves that the
  // contact's getter wrote it.
  std::fill(back.begin(), back.end(), 0xEE);
  ASSERT_TRUE(setLinkDoc(0, doc.data()));
  ASSERT_TRUE(getLinkDoc(0, back.data()));
  EXPECT_EQ(back, doc);
  // One contact was added, so index 1 is past the end and the getter must refuse it.
  EXPECT_FALSE(getLinkDoc(1, back.data()));
}

}  // namespace
