/*
 * Checks the digests against published vectors and the system's md5sum and sha256sum, then the
 * identifiers and the follow-video list built on them. Md5Hex and Sha256Hex turn a digest into
 * text and also expect the call to succeed. The identifier and list tests replace process-wide
 * sources, namely the random generator, the adapter lookup and the install folder, to make results
 * predictable. The generator and lookup replacements are taken out again at the end of their use,
 * so that later tests do not run on them.
 */
#include "corehub/runtime/digests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "platform/files.h"
#include "platform/netinfo.h"
#include "platform/random.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/testing.h"

namespace {

std::string Md5Hex(const std::string& s) {
  uint8_t d[16];
  EXPECT_EQ(VekorEncdecMD5(s.data(), static_cast<int32_t>(s.size()), d), 1);
  return zv::HexText(d, 16);
}

std::string Sha256Hex(const std::string& s) {
  uint8_t d[32];
  EXPECT_EQ(VekorEncdecSHA256(s.data(), static_cast<int32_t>(s.size()), d), 1);
  return zv::HexText(d, 32);
}

// The checksum tools print the digest, blanks and the file name; cutting at the first blank leaves
// the digest alone.
std::string FirstWordOf(const std::string& command) {
  std::string out = zvtest::RunCommand(command);
  return out.substr(0, out.find(' '));
}

TEST(Digests, Rfc1321TestSuite) {
  const char* suite[][2] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The last two inputs, 62 and 80 bytes, need a second 64-byte block, the first of them only
  // because MD5 padding takes at least 9 bytes.
  for (const auto& v : suite) EXPECT_EQ(Md5Hex(v[0]), v[1]) << v[0];
}

TEST(Digests, Fips180Examples) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // At 56 bytes the message fits one block but its padding does not, so this covers the step into
  // a second block.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                      "mnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  uint8_t d[32];
  // Null data is refused when the length is positive, and a null output is refused in any case.
  EXPECT_EQ(VekorEncdecSHA256(nullptr, 4, d), 0);
  EXPECT_EQ(VekorEncdecMD5("x", 1, nullptr), 0);
}

TEST(Digests, AgreeWithMd5sumAndSha256sum) {
  zvtest::TempInstall install;
  // The fixed seed makes each run use the same twelve inputs, so a mismatch can be reproduced.
  std::mt19937 rng(17);
  for (int i = 0; i < 12; ++i) {
    std::string data(rng() % 20000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string file = install.install() + "data";
    ASSERT_TRUE(plat::WriteFile(file, data));
    EXPECT_EQ(Md5Hex(data), FirstWordOf("md5sum '" + file + "'"));
    EXPECT_EQ(Sha256Hex(data), FirstWordOf("sha256sum '" + file + "'"));
  }
}

TEST(Identifiers, FreshWithinOneSecondAndTheProcessGeneratorLeftAlone) {
  // Records the five draws that follow seed 42, then seeds again. If making identifiers took even
  // one draw, the comparison at the end would be shifted and fail.
  plat::CrtSrand(42);
  int expected[5];
  for (int& r : expected) r = plat::CrtRand();
  plat::CrtSrand(42);
  std::set<std::string> seen;
  uint8_t warm[32];
  // The first call may have to read the adapter address from the system, so it is made before the
  // reads are counted.
  VekorEncdecGUID32(warm);
  const uint64_t adapterReads = plat::AdapterAddressReads();
  for (int i = 0; i < 2000; ++i) {
    uint8_t pair[32];
    ASSERT_EQ(VekorEncdecGUID32(pair), 1);
    ASSERT_NE(std::memcmp(pair, pair + 16, 16), 0);
    seen.insert(zv::HexText(pair, 16));
    seen.insert(zv::HexText(pair + 16, 16));
  }
  // Two identifiers from each of 2000 rounds; a set of this size means that no value came twice,
  // although many were made within the same second.
  EXPECT_EQ(seen.size(), 4000u);
  // The adapter address comes from memory, not from the system's files,
  // unless the machine's addresses changed meanwhile.
  EXPECT_LE(plat::AdapterAddressReads(), adapterReads + 1);
  for (int r : expected) EXPECT_EQ(plat::CrtRand(), r);
}

TEST(Identifiers, InstallIdOverFolderAndAdapter) {
  zvtest::TempInstall install;
  zvtest::ScopedCoreRecords records{install.install()};
  const std::string folder = "/opt/zarvowheel/";
  zv::SetCoreInstallFolder(folder);
  const std::array<uint8_t, 6> mac = {0x00, 0x16, 0x3e, 0x01, 0x02, 0x03};
  // Rebuilds the identifier step by step: 16 bytes of folder digest, then 6 of adapter address,
  // then the MD5 of those 22 bytes.
  auto expectedFor = [&](const uint8_t* adapter) {
    uint8_t block[22];
    VekorEncdecMD5(folder.data(), static_cast<int32_t>(folder.size()), block);
    std::memcpy(block + 16, adapter, 6);
    uint8_t id[16];
    VekorEncdecMD5(block, 22, id);
    return zv::HexText(id, 16);
  };
  zv::NetLookups l;
  l.adapter = [&]() -> std::optional<std::array<uint8_t, 6>> { return mac; };
  zv::SetNetLookups(l);
  uint8_t id[16];
  ZvGetInstallID(id);
  EXPECT_EQ(zv::HexText(id, 16), expectedFor(mac.data()));

  // A lookup that finds no adapter must count as six zero bytes, not as a failure.
  l.adapter = []() -> std::optional<std::array<uint8_t, 6>> { return std::nullopt; };
  zv::SetNetLookups(l);
  const uint8_t zeros[6] = {0};
  ZvGetInstallID(id);
  EXPECT_EQ(zv::HexText(id, 16), expectedFor(zeros));
  std::string before = zv::HexText(id, 16);
  // The adapter is still missing here, so the folder alone has to make the difference.
  zv::SetCoreInstallFolder("/opt/other/");
  ZvGetInstallID(id);
  EXPECT_NE(zv::HexText(id, 16), before);
  // Drops the lookup without an adapter, so that later tests in the process do not inherit it.
  zv::SetNetLookups({});
}

TEST(InstallData, WritesTheDefaultFollowVideoListOnce) {
  zvtest::TempInstall install;
  // The lowest, highest and middle draws of the 15-bit range; they give the intervals 60, 239 and
  // 150.
  const int draws[] = {0, 32767, 16384};
  plat::FixedRandom random(draws, 3);
  ASSERT_EQ(VekorMakeInstallData(), 1);
  // Set only after the first run, which would otherwise use up the draws before the run whose
  // output is examined.
  plat::SetRandomSource(&random);
  ASSERT_EQ(VekorMakeInstallData(), 1);  // replaces, never appends
  // The source is a local object, so the pointer to it must be withdrawn before the test ends.
  plat::SetRandomSource(nullptr);
  std::string text;
  ASSERT_TRUE(plat::ReadFile(install.install() + "SysVideo.flw.txt", text));

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One opening line, an opening and a closing line for each of three groups, 14 videos and one
  // closing line make 22; an appended second list would make 44.
  ASSERT_EQ(lines.size(), 1u + 3 * 2 + 14 + 1);
  EXPECT_EQ(lines.front(), "<qelo:follow-video>");
  EXPECT_EQ(lines.back(), "</qelo:follow-video>");
  EXPECT_EQ(lines[1], "<qelo:pt_group no=\"0\" name=\"" + VekorEncodeTextByBase64("电视剧") + "\" expanded=\"false\">");

  // The blank before the name keeps id from matching inside sys-pt-id; the added 3 skips that
  // blank, the equals sign and the opening quote. The attribute must be present, as a failed
  // search is not handled.
  auto attr = [](const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=\"") + name.size() + 3;
    return line.substr(at, line.find('"', at) - at);
  };
  const char* titles[] = {"优酷电视剧", "土豆网电视剧", "乐视网电视剧", "VeryCD电视剧", "风行网电视剧",
                          "优酷电影",   "土豆网电影",   "乐视网电影",   "VeryCD电影",   "风行网电影",
                          "土豆网动漫", "乐视网动漫",   "VeryCD动漫",   "风行网动漫"};
  int entry = 0, groupSizes[3] = {0, 0, 0}, group = -1;
  for (const std::string& line : lines) {
    // Finding the text at position 0 is a test for a prefix. group starts at -1, so the first
    // heading moves it to 0 before a video is counted.
    if (line.rfind("<qelo:pt_group", 0) == 0) ++group;
    if (line.rfind("<qelo:video ", 0) != 0) continue;
    ++groupSizes[group];
    EXPECT_EQ(attr(line, "sys-pt-id"), std::to_string(entry + 1));
    EXPECT_EQ(VekorDecodeTextByBase64(attr(line, "title")), titles[entry]);
    std::string url = VekorDecodeTextByBase64(attr(line, "url"));
    EXPECT_EQ(url.rfind("http://", 0), 0u);
    // Recomputed from the decoded address, since the id is made before the Base64 step.
    EXPECT_EQ(attr(line, "id"), Md5Hex(attr(line, "provider") + url));
    int interval = std::stoi(attr(line, "interval"));
    EXPECT_TRUE(interval >= 60 && interval <= 239);
    ++entry;
  }
  EXPECT_EQ(entry, 14);
  EXPECT_EQ(groupSizes[0], 5);
  EXPECT_EQ(groupSizes[1], 5);
  EXPECT_EQ(groupSizes[2], 4);
  // The second run drew 0, 32767, 16384 and then 16384 again.
  EXPECT_NE(lines[2].find(" interval=\"60\" "), std::string::npos);
  EXPECT_NE(lines[3].find(" interval=\"239\" "), std::string::npos);
  EXPECT_NE(lines[4].find(" interval=\"150\" "), std::string::npos);
}

}  // namespace
