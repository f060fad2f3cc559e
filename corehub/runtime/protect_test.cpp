#include "corehub/runtime/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/cryptowrap.h"
#include "platform/files.h"
#include "platform/msgbox.h"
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
}

std::string Bytes(const std::string& path) {
  std::string b;
  plat::ReadFile(path, b);
  return b;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A key file that can never give a key is kept aside and a fresh key made;
// one that cannot be read now stays and protects nothing. Either way one
// box names the file, and a value of the old key stays refused.
TEST_F(ProtectTest, ADamagedKeyIsKeptAsideAndTheUserToldOnce) {
  using Damage = std::function<bool(const std::string& path)>;
  auto bytes = [](const std::string& p) {
    std::string b;
    plat::ReadFile(p, b);
    return b;
  };
  struct Case {
    const char* name;
    Damage damage;
    bool freshKey;  // false: left in place, nothing protected
    const char* told;
  } cases[] = {
      {"cut", [&](const std::string& p) { return plat::WriteFile(p, bytes(p).substr(0, 16)); }, true, "长度不对"},
      {"emptied", [](const std::string& p) { return plat::WriteFile(p, ""); }, true, "文件是空的"},
      {"a byte added", [&](const std::string& p) { return plat::WriteFile(p, bytes(p) + "x"); }, true, "长度不对"},
      {"a folder", [](const std::string& p) { return plat::DeleteFile(p) && plat::CreateFolder(p); }, true,
       "在其位置上的不是文件"},
      {"unreadable", [](const std::string& p) { return ::chmod(p.c_str(), 0) == 0; }, false, "无法读取"},
      // What a crash leaves of a file whose size reached the disk before
      // its data, and what an erased medium reads as: no random key.
      {"32 zero bytes", [](const std::string& p) { return plat::WriteFile(p, std::string(32, '\0')); }, true,
       "内容全是同一个字节"},
      {"32 bytes of 0xFF", [](const std::string& p) { return plat::WriteFile(p, std::string(32, '\xff')); }, true,
       "内容全是同一个字节"},
      // A key laid out by someone else would hand them every value sealed.
      {"a link to a key elsewhere",
       [](const std::string& p) {
         const std::string planted = plat::ParentFolder(p) + "planted.key";
         return plat::WriteFile(planted, std::string(32, 'k')) && plat::DeleteFile(p) &&
                ::symlink(planted.c_str(), p.c_str()) == 0;
       },
       true, "链接"},
      {"another user's key",
       [](const std::string& p) { return ::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) == 0; }, true,
       "不属于本用户"},
  };
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.freshKey && root) continue;  // root reads it whatever its mode
    if (std::string(c.name) == "another user's key" && !root) {
      std::printf("skipped %s: only root can give a file to another user\n", c.name);
      continue;
    }
    zvtest::TempInstall own;  // a key file the user has not heard of
    const std::string path = zv::ProtectKeyPath();
    const std::string old = Protect("secret", zv::ProtectForm::Hex);
    ASSERT_TRUE(c.damage(path));
    const std::string damaged = plat::FileExists(path) ? bytes(path) : std::string();
    plat::MessageBoxRecorder boxes;
    std::string out = "x";
    EXPECT_FALSE(zv::UnprotectValue(old, zv::ProtectForm::Hex, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(zv::ProtectValue("new", zv::ProtectForm::Hex, out), c.freshKey);
    EXPECT_FALSE(zv::UnprotectValue(old, zv::ProtectForm::Hex, out));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string& text = boxes.boxes[0].text;
    EXPECT_EQ(Count(text, path + "\n"), 1u) << text;
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
    if (c.freshKey) {
      EXPECT_TRUE(plat::PathExists(path + ".damaged"));
      if (!damaged.empty()) {
        EXPECT_EQ(bytes(path + ".damaged"), damaged);
      }
      EXPECT_EQ(plat::LookAtOwnFile(path), plat::OwnFile::Ours);
      EXPECT_EQ(plat::FileSize(path), 32);
      EXPECT_NE(bytes(path), damaged);
      EXPECT_NE(text.find(path + ".damaged"), std::string::npos) << text;
      EXPECT_NE(text.find("重新输入"), std::string::npos) << text;
    } else {
      EXPECT_FALSE(plat::PathExists(path + ".damaged"));
      ::chmod(path.c_str(), 0600);
      EXPECT_TRUE(zv::UnprotectValue(old, zv::ProtectForm::Hex, out));  // readable again: nothing lost
      EXPECT_EQ(out, "secret");
    }
  }
}

// The lock beside the key is a file of ours: a link there is never
// followed (an open that creates would make a file at its target), and a
// link or another user's file is kept aside for a lock of ours.
TEST_F(ProtectTest, TheKeysLockFollowsNoLinkAndTakesNoStrangersFile) {
  std::string path, lock, target;  // in each case's own install
  struct Case {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"a link to a name not there", [&] { return ::symlink(target.c_str(), lock.c_str()) == 0; }},
      {"another user's file",
       [&] { return ::geteuid() == 0 && plat::WriteFile(lock, "") && ::chown(lock.c_str(), 65534, 65534) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's file" && ::geteuid() != 0) {
      std::printf("skipped %s: only root can give a file to another user\n", c.name);
      continue;
    }
    zvtest::TempInstall own;
    path = zv::ProtectKeyPath();
    lock = path + ".lock";
    target = own.install() + "made-by-the-lock";
    plat::MessageBoxRecorder boxes;
    ASSERT_TRUE(plat::WriteFile(path, "short"));  // the lock is taken for a damaged key
    ASSERT_TRUE(c.plant());
    std::string out;
    EXPECT_TRUE(zv::ProtectValue("new", zv::ProtectForm::Hex, out));
    EXPECT_FALSE(plat::PathExists(target));
    EXPECT_EQ(plat::LookAtOwnFile(lock), plat::OwnFile::Ours);
    EXPECT_TRUE(plat::PathExists(lock + ".damaged"));
    EXPECT_EQ(plat::LookAtOwnFile(path), plat::OwnFile::Ours);
    std::string back;
    EXPECT_TRUE(zv::UnprotectValue(out, zv::ProtectForm::Hex, back));
    EXPECT_EQ(back, "new");
  }
}

// Threads (as two processes would) meeting one damaged key at once: the
// damaged file alone is kept aside, once, and every value sealed then
// opens with the one fresh key that stands.
TEST_F(ProtectTest, TwoMeetingOneDamagedKeyAgreeOnTheFreshOne) {
  plat::MessageBoxRecorder boxes;
  const std::string path = zv::ProtectKeyPath();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& name : plat::ListFolder(install.install(), "zvprotect.key*", true))
      ASSERT_TRUE(plat::DeleteFile(install.install() + name));
    ASSERT_TRUE(plat::WriteFile(path, "short"));
    std::atomic<int> ready{0};
    std::string texts[2];
    bool sealed[2] = {false, false};
    auto seal = [&](int i) {
      ++ready;
      while (ready.load() < 2) {
      }
      sealed[i] = zv::ProtectValue("value " + std::to_string(i), zv::ProtectForm::Hex, texts[i]);
    };
    std::thread one(seal, 0), two(seal, 1);
    one.join();
    two.join();
    ASSERT_TRUE(sealed[0] && sealed[1]);
    EXPECT_EQ(plat::FileSize(path), 32);
    EXPECT_EQ(plat::ListFolder(install.install(), "zvprotect.key.damaged*", true),
              std::vector<std::string>{"zvprotect.key.damaged"});
    EXPECT_EQ(Bytes(path + ".damaged"), "short");
    for (int i = 0; i < 2; ++i) {
      std::string out;
      EXPECT_TRUE(zv::UnprotectValue(texts[i], zv::ProtectForm::Hex, out)) << i;
      EXPECT_EQ(out, "value " + std::to_string(i));
    }
    if (HasFailure()) break;
  }
}

// A key that reads but opens nothing (a changed byte, or the values came
// from elsewhere) is not given up: it is told once and stays.
TEST_F(ProtectTest, AKeyThatOpensNothingStaysAndIsToldOnce) {
  const std::string old = Protect("secret", zv::ProtectForm::Base64);
  std::string key;
  ASSERT_TRUE(plat::ReadFile(zv::ProtectKeyPath(), key));
  key[5] ^= 1;
  ASSERT_TRUE(plat::WriteFile(zv::ProtectKeyPath(), key));
  plat::MessageBoxRecorder boxes;
  std::string out;
  EXPECT_FALSE(zv::UnprotectValue(old, zv::ProtectForm::Base64, out));
  EXPECT_FALSE(zv::UnprotectValue(old, zv::ProtectForm::Base64, out));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(Count(boxes.boxes[0].text, zv::ProtectKeyPath() + "\n"), 1u);
  EXPECT_FALSE(plat::PathExists(zv::ProtectKeyPath() + ".damaged"));
  std::string now;
  ASSERT_TRUE(plat::ReadFile(zv::ProtectKeyPath(), now));
  EXPECT_EQ(now, key);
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
