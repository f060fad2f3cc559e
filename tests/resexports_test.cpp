// The built core's portal, cast, shortcut, album and box-link exports,
// found by name as the host finds them, with the record bytes read at the
// offsets of the flat layouts, written down here on their own, and the
// digests checked against md5sum.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/builtcore.h"
#include "tests/support/testing.h"

namespace {

using zvtest::At;
using zvtest::Put;
using zvtest::TextAt;

// PortalDocRecord: 1728 bytes.
constexpr size_t kPortalSize = 1728, kPtID = 0, kPtGroupNo = 28, kPtProvider = 30, kPtTitle = 225, kPtUrl = 290,
                 kPtPhoto = 835, kPtSysPtID = 1168, kPtInterval = 1172, kPtWord1192 = 1192, kPtType = 1200,
                 kPtDetail = 1204;
// ShortcutDocRecord: 4516 bytes.
constexpr size_t kScSize = 4516, kScGroupNo = 0, kScUrlMD5 = 2, kScProvider = 18, kScUrl = 83, kScName = 595,
                 kScPhotoUrlMD5 = 740, kScPhoto = 773, kScPhotoUrl = 838, kScDocKind = 1388, kScBody = 1392,
                 kScTail = 2748;
// MVBoxLinkRecord: 204 bytes.
constexpr size_t kBoxSize = 204, kBoxClass = 0, kBoxZvid = 4, kBoxFrom = 12, kBoxVip = 24, kBoxAtName = 28,
                 kBoxNickname = 93, kBoxFace = 158, kBoxPhotoID = 192, kBoxCreated = 196;

// Supplies digest keys that the core did not compute: Md5sum asks the system tool, and Bytes turns
// its text into the 16 raw bytes that the exports take. A wrong digest in the core therefore
// cannot confirm itself.
class BuiltResources : public zvtest::BuiltCore {
 protected:
  // The MD5 of the text by md5sum, as 32 characters and as 16 bytes.
  std::string Md5sum(const std::string& text) {
    // The text goes through a file, not the command line, so a quote or an ampersand in it never
    // meets the shell. Each call overwrites the same file.
    std::string file = m_install.install() + "digest-input";
    EXPECT_TRUE(plat::WriteFile(file, text));
    // md5sum prints the digest, then the file name; the first 32 characters are the digest alone.
    return zvtest::RunCommand("md5sum '" + file + "'").substr(0, 32);
  }
  // Reads two hex digits per byte, so "0a1b" gives {0x0a, 0x1b}. Empty text gives no bytes, an odd
  // last digit is dropped, and a pair that does not start as a number makes std::stoi throw.
  static std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
  }
};

// Looks the names up without calling them, so a changed parameter list passes here; only the tests
// below exercise signatures, and only for the exports they use.
TEST_F(BuiltResources, EveryExportIsThereByItsName) {
  const char* names[] = {
      // Portal resources and groups.
      "IPtResEnv_AddPortalRes", "IPtResEnv_GetPortalResIndexByUrlMD5", "IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5",
      "IPtResEnv_GetAllPortalResCount", "IPtResEnv_GetPortalResCount", "IPtResEnv_GetPortalType", "IPtResEnv_GetChunk",
      "IPtResEnv_SetChunk", "IPtResEnv_DeletePortalRes", "IPtResEnv_ClearPortalRes", "IPtResEnv_ClearAllPortalRes",
      "IPtResEnv_AddLinkPortalRes", "IPtResEnv_GetLinkPortalResIndexByUrlMD5",
      "IPtResEnv_UpdateLinkPortalResNewUrlMD5ByUrlMD5", "IPtResEnv_GetAllLinkPortalResCount",
      "IPtResEnv_GetLinkPortalResCount", "IPtResEnv_GetLinkPortalType", "IPtResEnv_GetLinkChunk",
      "IPtResEnv_SetLinkChunk", "IPtResEnv_DeleteLinkPortalRes", "IPtResEnv_DeleteLinkPortalResRemainPtCast",
      "IPtResEnv_ClearLinkPortalRes", "IPtResEnv_ClearAllLinkPortalRes", "IPtResEnv_GetGroupCount",
      "IPtResEnv_GetGroupByIndex", "IPtResEnv_GetGroupByGroupNo", "IPtResEnv_SetGroupByGroupNo", "IPtResEnv_AddGroup",
      "IPtResEnv_InsertGroup", "IPtResEnv_DeleteGroup", "IPtResEnv_GetGroupExpandByGroupNo",
      "IPtResEnv_SetGroupExpandByGroupNo", "IPtResEnv_ClearAllGroups",
      // Casts.
      "IPtResEnv_GetPortalCastCount", "IPtResEnv_GetPortalCastByIndex", "IPtResEnv_GetPortalCastObjectByIndex",
      "IPtResEnv_SetPortalCastByIndex", "IPtResEnv_GetPortalCastByMsgID", "IPtResEnv_AddPortalCast",
      "IPtResEnv_DeletePortalCast", "IPtResEnv_ClearPortalCastByID", "IPtResEnv_ClearPortalCast",
      "IPtResEnv_ClearPortalCastAll",
      // Shortcuts.
      "IScResEnv_AddShortcutRes", "IScResEnv_GetShortcutResIndexByUrlMD5", "IScResEnv_GetShortcutResIndexByGroupUrlMD5",
      "IScResEnv_ExistShortcutInGroup", "IScResEnv_UpdateShortcutResNewUrlMD5ByUrlMD5",
      "IScResEnv_GetAllShortcutResCount", "IScResEnv_GetShortcutResCount", "IScResEnv_GetShortcutType",
      "IScResEnv_GetChunk", "IScResEnv_SetChunk", "IScResEnv_DeleteShortcutRes", "IScResEnv_ClearShortcutRes",
      "IScResEnv_ClearAllShortcutRes", "IScResEnv_AddLinkShortcutRes", "IScResEnv_GetLinkShortcutResIndexByUrlMD5",
      "IScResEnv_UpdateLinkShortcutResNewUrlMD5ByUrlMD5", "IScResEnv_GetAllLinkShortcutResCount",
      "IScResEnv_GetLinkShortcutResCount", "IScResEnv_GetLinkShortcutType", "IScResEnv_GetLinkChunk",
      "IScResEnv_SetLinkChunk", "IScResEnv_DeleteLinkShortcutRes", "IScResEnv_ClearLinkShortcutRes",
      "IScResEnv_ClearAllLinkShortcutRes", "IScResMem_AddShortcutRes", "IScResMem_GetAllShortcutResCount",
      "IScResMem_GetChunk", "IScResMem_SetChunk", "IScResEnv_AddRecentShortcutRes",
      "IScResEnv_InsertRecentShortcutRes", "IScResEnv_GetRecentShortcutResIndexByUrlMD5",
      "IScResEnv_GetAllRecentShortcutResCount", "IScResEnv_GetRecentChunk", "IScResEnv_SetRecentChunk",
      "IScResEnv_DeleteRecentShortcutRes", "IScResEnv_ClearRecentShortcutRes", "IScResEnv_GetGroupCount",
      "IScResEnv_GetGroupByIndex", "IScResEnv_GetGroupByGroupNo", "IScResEnv_SetGroupByGroupNo", "IScResEnv_AddGroup",
      "IScResEnv_InsertGroup", "IScResEnv_DeleteGroup", "IScResEnv_GetGroupExpandByGroupNo",
      "IScResEnv_SetGroupExpandByGroupNo", "IScResEnv_ClearAllGroups", "IScResMem_AddGroup", "IScResMem_GetGroupCount",
      "IScResMem_GetGroupByIndex", "IScResMem_GetGroupExpandByGroupNo", "IScResMem_SetGroupExpandByGroupNo",
      "IScResMem_ClearAllGroups",
      // Albums and box links.
      "IScResEnv_AddAlbum", "IScResEnv_InsertAlbum", "IScResEnv_GetAlbumCount", "IScResEnv_GetAlbumByIndex",
      "IScResEnv_GetAlbumByAlbumID", "IScResEnv_SetAlbumByAlbumID", "IScResEnv_DeleteAlbum",
      "IScResEnv_GetAlbumExpandByAlbumID", "IScResEnv_SetAlbumExpandByAlbumID", "IScResEnv_ClearAllAlbums",
      "IScResEnv_AddMVBoxLink", "IScResEnv_InsertMVBoxLink", "IScResEnv_GetMVBoxLinkCount",
      "IScResEnv_GetMVBoxLinkByIndex", "IScResEnv_GetMVBoxLinkByID", "IScResEnv_SetMVBoxLinkByID",
      "IScResEnv_DeleteMVBoxLink", "IScResEnv_ClearMVBoxLinks",
      "ICltResEnv_UpdateAlbum_AllRankOfGeneralClass"};
  // The sum follows the groups above: portals with their groups, casts, shortcuts, albums with box
  // links, and the single update call. It also catches a lost comma, which would silently join two
  // names into one string. Adding an export means changing both the list and its term here.
  EXPECT_EQ(std::size(names), 33u + 10u + 52u + 18u + 1u);
  // EXPECT rather than ASSERT, so one run reports every missing name.
  for (const char* n : names) EXPECT_NE(plat::FindEntry(m_core, n), nullptr) << n;
}

TEST_F(BuiltResources, PortalRecordsAndKeysAsTheirBytes) {
  // The compiler cannot check this pointer type against the export. It has to be kept in step by
  // hand, here and for each Entry below.
  auto add = Entry<bool (*)(int32_t, const uint8_t*, const char*, const char*, const char*, const char*, int32_t)>(
      "IPtResEnv_AddPortalRes");
  auto find = Entry<int32_t (*)(const uint8_t*)>("IPtResEnv_GetPortalResIndexByUrlMD5");
  auto get = Entry<void (*)(int32_t, void*)>("IPtResEnv_GetChunk");
  auto clear = Entry<void (*)()>("IPtResEnv_ClearAllPortalRes");

  const std::string url = "http://blog.example.cn/u/42";
  std::vector<uint8_t> md5 = Bytes(Md5sum(url));
  // The digest is passed as a bare pointer with no length, so the test stops here if md5sum gave
  // less than a full one.
  ASSERT_EQ(md5.size(), 16u);
  const std::string title(100, 'T');
  // Two arguments are chosen to overflow their fields: a title of 100 characters for 65 bytes, and
  // the number 65537, which is 0x10001 and keeps only its low 16 bits, 1, in the group field.
  ASSERT_TRUE(add(4, md5.data(), "face.jpg", "rss", title.c_str(), url.c_str(), 65537));
  EXPECT_EQ(find(md5.data()), 0);

  // Filled with 0xEE so that a byte the export leaves unwritten cannot pass for a zero.
  std::vector<uint8_t> r(kPortalSize, 0xEE);
  get(0, r.data());
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + kPtID, r.begin() + kPtID + 16), md5);
  EXPECT_EQ(At<uint16_t>(r, kPtGroupNo), 1);
  EXPECT_EQ(TextAt(r, kPtProvider, 65), "rss");
  EXPECT_EQ(TextAt(r, kPtTitle, 65), std::string(64, 'T'));
  // The field holds 64 characters and this terminator at offset 289; the address starts right
  // after it at 290.
  EXPECT_EQ(r[kPtTitle + 64], 0);
  EXPECT_EQ(TextAt(r, kPtUrl, 512), url);
  EXPECT_EQ(TextAt(r, kPtPhoto, 65), "face.jpg");
  // The add call passes no value for this field or the next two, so these are the defaults that
  // the core fills in.
  EXPECT_EQ(At<int32_t>(r, kPtSysPtID), -1);
  EXPECT_EQ(At<int32_t>(r, kPtInterval), 30);
  EXPECT_EQ(At<int32_t>(r, kPtWord1192), 50);
  EXPECT_EQ(At<int32_t>(r, kPtType), 4);
  // All 524 bytes from the detail offset to the record's end must have been written as zeros.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + kPtDetail, r.end()), std::vector<uint8_t>(kPortalSize - kPtDetail, 0));
  // The records live in the core, not in the test, and the checks count on index 0, so nothing is
  // left behind.
  clear();
}

TEST_F(BuiltResources, ShortcutRecordsAndDigestTextsAsTheirBytes) {
  // Unlike the portal call, the last parameter is 16 bits wide, matching the record's signed group
  // field.
  auto add = Entry<bool (*)(int32_t, const uint8_t*, const char*, const char*, const char*, const char*, int16_t)>(
      "IScResEnv_AddShortcutRes");
  auto get = Entry<void (*)(int32_t, void*)>("IScResEnv_GetChunk");
  auto set = Entry<void (*)(int32_t, const void*)>("IScResEnv_SetChunk");
  auto find = Entry<int32_t (*)(const uint8_t*)>("IScResEnv_GetShortcutResIndexByUrlMD5");
  auto clear = Entry<void (*)()>("IScResEnv_ClearAllShortcutRes");

  // At 626 characters the address is longer than its 512-byte field. The digest is taken over the
  // whole address, while the record keeps the first 511 characters and a terminator.
  const std::string url = "http://video.example.cn/v/" + std::string(600, 'x');
  std::vector<uint8_t> md5 = Bytes(Md5sum(url));
  ASSERT_TRUE(add(1, md5.data(), "p.jpg", "video", "片名", url.c_str(), -1));
  EXPECT_EQ(find(md5.data()), 0);
  std::vector<uint8_t> r(kScSize, 0xEE);
  get(0, r.data());
  EXPECT_EQ(At<int16_t>(r, kScGroupNo), -1);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + kScUrlMD5, r.begin() + kScUrlMD5 + 16), md5);
  EXPECT_EQ(TextAt(r, kScProvider, 65), "video");
  EXPECT_EQ(TextAt(r, kScUrl, 512), url.substr(0, 511));
  EXPECT_EQ(TextAt(r, kScPhoto, 65), "p.jpg");
  EXPECT_EQ(At<int32_t>(r, kScDocKind), 1);

  // The picture's digest text goes in and out as md5sum writes it; the
  // body crosses whole, the tail never.
  const std::string photoUrl = "http://img.example.cn/p/1.jpg", photoMD5 = Md5sum(photoUrl);
  std::memcpy(r.data() + kScPhotoUrl, photoUrl.c_str(), photoUrl.size() + 1);
  // 33 bytes are the 32 digits and their terminator, which fill the field exactly up to the photo
  // name at 773.
  std::memcpy(r.data() + kScPhotoUrlMD5, photoMD5.c_str(), 33);
  // Each byte takes the low 8 bits of its offset, from 0x70 at 1392 on, so a body that came back
  // shifted or partly copied would differ.
  for (size_t i = kScBody; i < kScTail; ++i) r[i] = static_cast<uint8_t>(i);
  // A nonzero fill makes the later zero check meaningful: neither these 0x44 bytes nor the 0xEE of
  // the output buffer may show up in the tail.
  std::memset(r.data() + kScTail, 0x44, kScSize - kScTail);
  set(0, r.data());
  std::vector<uint8_t> out(kScSize, 0xEE);
  get(0, out.data());
  EXPECT_EQ(TextAt(out, kScPhotoUrlMD5, 33), photoMD5);
  EXPECT_EQ(TextAt(out, kScPhotoUrl, 256), photoUrl);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + kScBody, out.begin() + kScTail),
            std::vector<uint8_t>(r.begin() + kScBody, r.begin() + kScTail));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + kScTail, out.end()), std::vector<uint8_t>(kScSize - kScTail, 0));
  // The name went in as six bytes of UTF-8 and comes out as four of GBK. It was not touched in the
  // record handed to the set call, so it also has to survive that round trip.
  EXPECT_EQ(TextAt(out, kScName, 128), "\xc6\xac\xc3\xfb") << "GBK";
  clear();
}

TEST_F(BuiltResources, BoxLinkRecordsAsTheirBytes) {
  auto add = Entry<bool (*)(const void*)>("IScResEnv_AddMVBoxLink");
  auto byId = Entry<int32_t (*)(int32_t, uint32_t, uint32_t, const char*, void*)>("IScResEnv_GetMVBoxLinkByID");
  auto clear = Entry<void (*)()>("IScResEnv_ClearMVBoxLinks");
  // Starts from zeros because the whole record is compared at the end, including the gaps between
  // fields that nothing below sets.
  std::vector<uint8_t> r(kBoxSize, 0);
  Put<uint16_t>(r, kBoxClass, 3);
  // The halves differ so that a swap would show: the low one is 7 and the high one 5, the order in
  // which the lookup below takes them.
  Put<uint64_t>(r, kBoxZvid, 0x0000000500000007ull);
  Put<int32_t>(r, kBoxFrom, 1);
  Put<int32_t>(r, kBoxVip, 1);
  std::memcpy(r.data() + kBoxAtName, "someone", 8);
  // 64 characters leave the byte at 157 zero, as the terminator before the face field at 158.
  std::memset(r.data() + kBoxNickname, 'n', 64);
  std::memset(r.data() + kBoxFace, 'f', 32);
  Put<uint16_t>(r, kBoxPhotoID, 9);
  Put<uint64_t>(r, kBoxCreated, 0x1122334455667788ull);
  ASSERT_TRUE(add(r.data()));
  std::vector<uint8_t> out(kBoxSize, 0xEE);
  EXPECT_EQ(byId(0, 7, 5, "", out.data()), 0);
  // One comparison covers every offset, so a moved, narrowed or dropped field fails here, as does
  // a gap left at 0xEE.
  EXPECT_EQ(out, r);
  clear();
}

}  // namespace
