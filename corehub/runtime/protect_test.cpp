#include "corehub/runtime/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/cryptowrap.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

class ProtectTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::SetFileFaults(nullptr); }
  static std::string Protect(const std::string& plain, zv::ProtectForm form) {
    std::string out;
    EXPECT_TRUE(zv::ProtectValue(plain, form, out));
    return out;
  }
  zvtest::TempInstall install;
};

TEST_F(ProtectTest, RoundTripInBothFormsBehindTheMark) {
  ASSERT_EQ(zv::CoreInstallFolder(), install.install());
  const std::string values[] = {"", "p", std::string("\0\x01\xff\x80", 4), "密码 with blanks ", std::string(80, 'z')};
  for (zv::ProtectForm form : {zv::ProtectForm::Hex, zv::ProtectForm::Base64}) {
    for (const std::string& v : values) {
      std::string text = Protect(v, form);
      SCOPED_TRACE(text);
      EXPECT_TRUE(zv::IsProtectedText(text));
      const std::string body = text.substr(5);
      if (v.size() >= 4) {
        EXPECT_EQ(body.find(v), std::string::npos);
      }
      if (form == zv::ProtectForm::Hex) {
        EXPECT_EQ(body.find_first_not_of("0123456789abcdef"), std::string::npos);
      } else {
        EXPECT_EQ(body.size() % 4, 0u);
      }
      std::string back;
      ASSERT_TRUE(zv::UnprotectValue(text, form, back));
      EXPECT_EQ(back, v);
      // The same value again (another account's equal digest) gives
      // another text, which opens to it all the same.
      std::string again = Protect(v, form);
      EXPECT_NE(again, text);
      ASSERT_TRUE(zv::UnprotectValue(again, form, back));
      EXPECT_EQ(back, v);
    }
  }
}

// The texts of the earlier writers, whose nonce was drawn from the value,
// still open.
TEST_F(ProtectTest, TextsWithTheNonceOfTheValueStillOpen) {
  Protect("", zv::ProtectForm::Hex);  // the key
  std::string key;
  ASSERT_TRUE(plat::ReadFile(zv::ProtectKeyPath(), key));
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  const std::string plain(16, '\x5a');
  static constexpr char kLabel[] = "zvp1 nonce";
  uint8_t nonceKey[32], mac[32];
  ASSERT_TRUE(zv::crypto::HmacSha256(k, key.size(), kLabel, sizeof(kLabel) - 1, nonceKey));
  ASSERT_TRUE(zv::crypto::HmacSha256(nonceKey, sizeof(nonceKey), plain.data(), plain.size(), mac));
  std::string sealed;
  ASSERT_TRUE(zv::crypto::AesGcmSeal(k, mac, plain.data(), plain.size(), sealed));
  std::string raw = std::string(reinterpret_cast<const char*>(mac), zv::crypto::kGcmNonceSize) + sealed;
  std::string text = "zvp1:" + zv::HexText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
  std::string out;
  ASSERT_TRUE(zv::UnprotectValue(text, zv::ProtectForm::Hex, out));
  EXPECT_EQ(out, plain);
}

TEST_F(ProtectTest, KeyFileIsMadeOnceForItsOwnerOnly) {
  const std::string path = zv::ProtectKeyPath();
  EXPECT_EQ(path, install.install() + "zvprotect.key");
  EXPECT_FALSE(plat::FileExists(path));
  std::string first = Protect("secret", zv::ProtectForm::Base64);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  std::string key;
  ASSERT_TRUE(plat::ReadFile(path, key));
  Protect("secret", zv::ProtectForm::Base64);
  std::string again;
  ASSERT_TRUE(plat::ReadFile(path, again));
  EXPECT_EQ(again, key);
  EXPECT_TRUE(plat::ListFolder(install.install(), "*~").empty());  // no temporary file left
}

TEST_F(ProtectTest, RefusesTextsThatAreNotItsOwnExactForm) {
  const std::string hex = Protect(std::string(16, '\x5a'), zv::ProtectForm::Hex);
  const std::string b64 = Protect("proxy-password", zv::ProtectForm::Base64);
  std::string flipped = hex;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  std::string flippedB64 = b64;
  flippedB64[8] = flippedB64[8] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string text;
    zv::ProtectForm form;
  } cases[] = {
      {"no mark", hex.substr(5), zv::ProtectForm::Hex},
      {"plain password", "proxy-password", zv::ProtectForm::Base64},
      {"mark in upper case", "ZVP1:" + hex.substr(5), zv::ProtectForm::Hex},
      {"changed hex digit", flipped, zv::ProtectForm::Hex},
      {"changed Base64 digit", flippedB64, zv::ProtectForm::Base64},
      {"cut", hex.substr(0, hex.size() - 2), zv::ProtectForm::Hex},
      {"trailing text", b64 + "AAAA", zv::ProtectForm::Base64},
      {"trailing junk", b64 + "!", zv::ProtectForm::Base64},
      {"odd hex", hex + "0", zv::ProtectForm::Hex},
      {"other form", b64, zv::ProtectForm::Hex},
      {"mark only", "zvp1:", zv::ProtectForm::Base64},
      {"too short for a tag", "zvp1:00112233", zv::ProtectForm::Hex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "x";
    EXPECT_FALSE(zv::UnprotectValue(c.text, c.form, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(ProtectTest, AnotherInstallationsKeyOrNoKeyOpensNothing) {
  const std::string text = Protect("secret", zv::ProtectForm::Base64);
  std::string out;
  ASSERT_TRUE(plat::DeleteFile(zv::ProtectKeyPath()));
  EXPECT_FALSE(zv::UnprotectValue(text, zv::ProtectForm::Base64, out));
  EXPECT_FALSE(plat::FileExists(zv::ProtectKeyPath()));  // reading makes no key
  Protect("other", zv::ProtectForm::Base64);  // a new key
  EXPECT_FALSE(zv::UnprotectValue(text, zv::ProtectForm::Base64, out));
  ASSERT_TRUE(plat::DeleteFile(zv::ProtectKeyPath()));
  ASSERT_TRUE(plat::WriteFile(zv::ProtectKeyPath(), "short"));  // damaged
  EXPECT_FALSE(zv::ProtectValue("secret", zv::ProtectForm::Base64, out));
  EXPECT_TRUE(out.empty());
}

TEST_F(ProtectTest, AKeyThatCannotBeMadeProtectsNothing) {
  struct NoCreate : plat::FileFaults {
    int Check(plat::FileOp op, const std::string&) override { return op == plat::FileOp::Create ? EACCES : 0; }
  } faults;
  plat::SetFileFaults(&faults);
  std::string out = "x";
  EXPECT_FALSE(zv::ProtectValue("secret", zv::ProtectForm::Hex, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(plat::FileExists(zv::ProtectKeyPath()));
  bool logged = false;
  for (const std::string& line : install.LogLines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos);
    logged = logged || line.find("cannot be made") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

}  // namespace
