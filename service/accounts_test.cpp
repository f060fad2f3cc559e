// Checks how AccountTable reads its text, refuses bad lines and loads files. The cases feed small
// texts to Parse or files to Load, then look accounts up with Find and compare links in both
// directions. The last case recomputes MD5 digests with Crypto++ and compares them with the demo
// file, which is why the macro below must come before md5.h: it opens the CryptoPP::Weak namespace
// used there.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/files.h"
#include "service/accounts.h"
#include "tests/support/testing.h"

namespace zv::svc {
namespace {

TEST(AccountTable, ReadsAccountsContactsAndComments) {
  AccountTable t;
  std::string error;
  // The lines vary on purpose: a CRLF ending, blanks around the commas, hex digits in both cases,
  // and an empty contact field after the last comma.
  ASSERT_TRUE(t.Parse("# demo accounts\n"
                      "\n"
                      "1, 10001, 00112233445566778899AABBCCDDEEFF, alice, 10002 2:20001 10001\r\n"
                      "  1 ,10002,ffeeddccbbaa99887766554433221100 , bob ,10001\n"
                      "2, 20001, 0123456789abcdef0123456789abcdef, carol, \n",
                      error))
      << error;
  EXPECT_EQ(t.size(), 3u);
  const Account* a = t.Find({1, 10001});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->nickname, "alice");
  EXPECT_EQ(a->serverDigest[0], 0x00);
  EXPECT_EQ(a->serverDigest[15], 0xFF);
  // The own number is not its own contact.
  ASSERT_EQ(a->contacts.size(), 2u);
  // Of "10002 2:20001 10001" the first takes alice's class 1, the second keeps its own class 2 and
  // the third is dropped, so 2:20001 ends at index 1.
  EXPECT_EQ(a->contacts[1], (AccountId{2, 20001}));
  EXPECT_EQ(t.Find({1, 10002})->serverDigest[0], 0xFF);
  // Class and number together form the key: 10001 exists under class 1 and is unknown under class
  // 2.
  EXPECT_EQ(t.Find({2, 10001}), nullptr);
  EXPECT_TRUE(t.Linked({1, 10001}, {1, 10002}));
  // Carol does not list alice: no link either way.
  EXPECT_FALSE(t.Linked({1, 10001}, {2, 20001}));
  EXPECT_FALSE(t.Linked({2, 20001}, {1, 10001}));
}

TEST(AccountTable, RefusesBadLinesNamingThem) {
  const char* bad[] = {
      "1, 10001, 00112233445566778899aabbccddeeff, alice",                  // four fields
      "0, 10001, 00112233445566778899aabbccddeeff, alice, ",                // class 0
      "70000, 10001, 00112233445566778899aabbccddeeff, alice, ",            // class beyond 16 bits
      "1, -5, 00112233445566778899aabbccddeeff, alice, ",                   // number
      "1, 10001, 00112233445566778899aabbccddeef, alice, ",                 // 31 digits
      "1, 10001, 00112233445566778899aabbccddeexx, alice, ",                // not hex
      "1, 10001, 00112233445566778899aabbccddeeff, alice, 10002 x",         // contact
      "1, 10001, 00112233445566778899aabbccddeeff, alice, 0",               // contact 0
  };
  for (const char* line : bad) {
    AccountTable t;
    std::string error;
    EXPECT_FALSE(t.Parse(std::string("# first\n") + line + "\n", error)) << line;
    // rfind with position 0 tests for a prefix. The comment line counts too, so the bad line is
    // number 2.
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
  AccountTable t;
  std::string error;
  EXPECT_FALSE(t.Parse("1,5,00112233445566778899aabbccddeeff,a,\n1,5,00112233445566778899aabbccddeeff,b,\n", error));
  EXPECT_EQ(error, "line 2: the account appears twice");
}

TEST(AccountTable, LoadsAFile) {
  zvtest::TempInstall install;
  std::string path = install.install() + "accounts.txt";
  ASSERT_TRUE(plat::WriteFile(path, "1, 7, 00112233445566778899aabbccddeeff, x, \n"));
  AccountTable t;
  std::string error;
  ASSERT_TRUE(t.Load(path, error)) << error;
  EXPECT_NE(t.Find({1, 7}), nullptr);
  EXPECT_FALSE(t.Load(path + ".missing", error));
}

TEST(AccountTable, DemoFileHoldsTheDigestsOfItsTestPasswords) {
  AccountTable t;
  std::string error;
  ASSERT_TRUE(t.Load(std::string(ZV_SERVICE_DIR) + "/demo-accounts.txt", error)) << error;
  struct Row {
    uint64_t number;
    const char* password;
  };
  for (Row r : {Row{10001, "alice-demo"}, Row{10002, "bob-demo"}}) {
    // The password is hashed as a 16-byte block padded with zeros: "alice-demo" fills 10 bytes and
    // leaves 6 zero. A row added here must stay within 16 characters, or the copy overruns the
    // block.
    uint8_t input[16] = {}, digest[16];
    std::memcpy(input, r.password, std::strlen(r.password));
    CryptoPP::Weak::MD5().CalculateDigest(digest, input, sizeof(input));
    const Account* a = t.Find({1, r.number});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a->serverDigest, digest, 16), 0) << r.number;
  }
  EXPECT_TRUE(t.Linked({1, 10001}, {1, 10002}));
}

}  // namespace
}  // namespace zv::svc
