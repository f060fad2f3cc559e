/*
 * Checks the codecs against fixed vectors, against independent readers and writers (the gzip and
 * base64 tools, Crypto++) and at the edges of their limits. The package tests share a fixture that
 * builds a temporary installation with an account folder, since packing works through files there,
 * and they also look at the log, the message boxes and the files left behind. The other tests
 * mostly call the functions directly on local buffers. Many buffers are filled with a marker value
 * first, so that a missing write or one too many shows up.
 */
#include "corehub/runtime/codecs.h"

#include <gtest/gtest.h>

#include <crypto++/default.h>
#include <crypto++/filters.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/settings.h"
#include "corehub/runtime/coreenv.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/testing.h"

namespace {

// The caller's generator is advanced, so successive calls give different bytes, yet a fixed seed
// repeats the whole sequence in the next run.
std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Text that compresses well, like a presence package.
std::string MarkupText(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "<qelo:item id=\"" + std::to_string(i * 37) + "\" title=\"标题\"/>";
  // The cut is by bytes and may split an item or a character. A shorter text is therefore always
  // the beginning of a longer one.
  s.resize(n);
  return s;
}

using zvtest::RunCommand;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Gives each package test its own installation, core records, message box recorder and signed-in
// account folder. Zip and Unzip wrap the raw calls and keep the reported lengths for the tests to
// look at.
class PackageZip : public testing::Test {
 protected:
  void SetUp() override {
    account = install.install() + "10001\\";
    // The folder has to exist before it becomes the account folder, in which the temporary files
    // are made.
    ASSERT_TRUE(plat::CreateFolder(account));
    zv::SetCoreAccountFolder(account);
  }
  void TearDown() override {
    zv::SetCoreAccountFolder("");
    // Also runs after a failed ASSERT has left a test early. The fault object is a local of the
    // test body, so its pointer must not stay registered.
    plat::SetFileFaults(nullptr);
  }
  std::vector<std::string> TempLeft() { return plat::ListFolder(account + "Temp", "*"); }

  // A failure leaves out empty, but zipLen still holds what the call reported, such as 1020 for a
  // result that is too large.
  bool Zip(const std::string& in, std::string& out) {
    uint8_t buf[kZipPackedMax + 64];
    int32_t len = -1;
    bool ok = VekorZipMsgPackage(Bytes(in), static_cast<int32_t>(in.size()), buf, &len);
    zipLen = len;
    out.assign(reinterpret_cast<char*>(buf), ok ? static_cast<size_t>(len) : 0);
    return ok;
  }
  // Like Zip, with room for the plain size; the 64 extra bytes are slack beyond what the function
  // requires.
  bool Unzip(const std::string& in, std::string& out) {
    uint8_t buf[kZipPlainMax + 64];
    int32_t len = -1;
    bool ok = VekorUnzipMsgPackage(Bytes(in), static_cast<int32_t>(in.size()), buf, &len);
    unzipLen = len;
    out.assign(reinterpret_cast<char*>(buf), ok ? static_cast<size_t>(len) : 0);
    return ok;
  }

  zvtest::TempInstall install;
  // Declared after install because members are constructed in this order and the records need its
  // path; on destruction the records go first, while the installation still exists.
  zvtest::ScopedCoreRecords records{install.install()};
  plat::MessageBoxRecorder boxes;
  std::string account;
  int32_t zipLen = 0, unzipLen = 0;
};

TEST_F(PackageZip, RoundTripsAndLeavesNoTemporaryFile) {
  for (size_t n : {0, 1, 100, 4096}) {
    SCOPED_TRACE(n);
    std::string plain = MarkupText(n), packed, back;
    ASSERT_TRUE(Zip(plain, packed));
    // A gzip stream begins with these two bytes.
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    ASSERT_TRUE(Unzip(packed, back));
    EXPECT_EQ(back, plain);
  }
  std::string longer = MarkupText(5000), packed, back;
  ASSERT_TRUE(Zip(longer, packed));  // only the first 4096 bytes go in
  ASSERT_TRUE(Unzip(packed, back));
  EXPECT_EQ(back, longer.substr(0, 4096));
  EXPECT_TRUE(TempLeft().empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PackageZip, ResultsOverTheLimitFail) {
  // Text followed by random bytes: the compressed size grows with the
  // random part. Find where it crosses 1019 bytes, then look at the sizes
  // around that point.
  std::mt19937 rng(7);
  // One fixed block of noise for all probes: a larger k only takes more of it, so the packed size
  // changes with k and not with new random data.
  std::string noise = RandomBytes(rng, 1200);
  // The plain size stays 4096 for each k; only the share that cannot be compressed changes. The
  // result tells whether the package fitted.
  auto zipWith = [&](size_t k) {
    std::string plain = MarkupText(4096 - k) + noise.substr(0, k), packed;
    return Zip(plain, packed);
  };
  size_t lo = 0, hi = 1200;  // lo fits, hi does not
  // Halves the interval until hi is lo + 1, starting with a probe at 600. The upper end is sure
  // not to fit, as 1200 random bytes cannot be packed into 1019.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    (zipWith(mid) ? lo : hi) = mid;
  }
  bool sawExact = false;
  // The packed size need not grow by one byte for each step of k, so 17 neighbouring sizes are
  // tried. At least one must give exactly 1019, which shows that the limit itself is still
  // accepted.
  for (size_t k = lo - 8; k <= lo + 8; ++k) {
    if (zipWith(k)) {
      ASSERT_LE(zipLen, 1019);
      sawExact = sawExact || zipLen == 1019;
    } else {
      ASSERT_EQ(zipLen, 1020);
    }
  }
  EXPECT_TRUE(sawExact);
  EXPECT_TRUE(boxes.boxes.empty());  // too big is no failure to show

  // A package that unpacks to more than 4096 bytes is refused, not cut.
  std::string plain = MarkupText(5000), big = install.install() + "big", gz = big + ".gz";
  ASSERT_TRUE(plat::WriteFile(big, plain));
  // Packed through the file function, because VekorZipMsgPackage would take only the first 4096
  // bytes and never produce such a package.
  ASSERT_EQ(VekorGzipFile(big, gz, 1), 1);
  std::string packed, back;
  ASSERT_TRUE(plat::ReadFile(gz, packed));
  // Makes sure that the packed form is within its own limit, so the refusal below can only come
  // from the unpacked size.
  ASSERT_LE(packed.size(), 1019u);
  EXPECT_FALSE(Unzip(packed, back));
  EXPECT_EQ(unzipLen, 0);
  // back() on an empty list is undefined, hence the fatal check first.
  ASSERT_FALSE(install.LogLines().empty());
  EXPECT_EQ(install.LogLines().back(), "VekorUnzipMsgPackage() error: unzipped size 5000 > 4096");
  EXPECT_TRUE(TempLeft().empty());
}

TEST_F(PackageZip, UnrecognisedDataAndFileErrors) {
  std::string back;
  EXPECT_FALSE(Unzip("this is not gzip data", back));
  ASSERT_EQ(install.LogLines().size(), 1u);
  EXPECT_EQ(install.LogLines()[0], "VekorUnzipMsgPackage() error: 遇到无法识别的通讯内容");
  std::string packed;
  ASSERT_TRUE(Zip("abc", packed));
  // The last eight bytes of a gzip stream are the CRC-32 and then the plain length, four bytes
  // each. The fifth byte from the end is thus the last one of the CRC, and the length stays right.
  packed[packed.size() - 5] ^= 1;  // the trailer's check catches it
  EXPECT_FALSE(Unzip(packed, back));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(TempLeft().empty());

  // A non-zero result makes the operation fail with that code. Only writes are hit; all other file
  // operations go on as usual.
  struct WriteFails : plat::FileFaults {
    int Check(plat::FileOp op, const std::string&) override { return op == plat::FileOp::Write ? 28 : 0; }
  } faults;
  plat::SetFileFaults(&faults);
  EXPECT_FALSE(Zip("abc", packed));
  // Packing shows a file error to the user, while unpacking only logs it: the count is still 1
  // after the failed Unzip below.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "文件读写错误(可能由于权限原因)   ");
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconStop);
  // The input is no gzip data either, but the write fails before that matters, so the log names
  // the file error.
  EXPECT_FALSE(Unzip("abc", back));
  EXPECT_EQ(install.LogLines().back(), "VekorUnzipMsgPackage() error: 文件读写错误(可能由于权限原因) ");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  // Cleared here so that the next failure comes from the missing account folder alone.
  plat::SetFileFaults(nullptr);

  zv::SetCoreAccountFolder("");  // nobody signed in: nowhere to work
  EXPECT_FALSE(Zip("abc", packed));
  EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(PackageZip, GzipToolReadsOursAndWeReadItsOutput) {
  std::mt19937 rng(11);
  for (int i = 0; i < 5; ++i) {
    // Lengths from 200 to 3999, all below the limit, so nothing is cut off before the comparison.
    std::string plain = MarkupText(200 + rng() % 3800), packed, back;
    ASSERT_TRUE(Zip(plain, packed));
    std::string file = install.install() + "ours.gz";
    ASSERT_TRUE(plat::WriteFile(file, packed));
    EXPECT_EQ(RunCommand("gzip -dc '" + file + "'"), plain);

    std::string src = install.install() + "theirs";
    ASSERT_TRUE(plat::WriteFile(src, plain));
    // Levels 1 to 5 in turn. Given a file, the tool normally stores its name in the header too, a
    // field our reader has to skip.
    std::string theirs = RunCommand("gzip -c -" + std::to_string(1 + i) + " '" + src + "'");
    // A gzip header alone takes ten bytes, so an empty or broken output of the command is caught
    // here and not blamed on Unzip.
    ASSERT_GT(theirs.size(), 10u);
    ASSERT_TRUE(Unzip(theirs, back));
    EXPECT_EQ(back, plain);
  }
}

TEST(Transformer, RoundTripsInTheLegacyFormatAndRefusesWrongKeys) {
  // The two passphrases differ in a single bit.
  const uint8_t pass[4] = {0x78, 0x56, 0x34, 0x12}, other[4] = {0x79, 0x56, 0x34, 0x12};
  std::mt19937 rng(3);
  for (int32_t n : {0, 1, 48, 228, 1032}) {
    SCOPED_TRACE(n);
    std::string plain = RandomBytes(rng, static_cast<size_t>(n));
    uint8_t* sealed = nullptr;
    int32_t sealedLen = 0;
    ASSERT_TRUE(VekorTransformer(Bytes(plain), n, pass, 4, &sealed, &sealedLen, 1));
    ASSERT_LE(sealedLen, n + 1024);
    // The block is n + 1024 bytes long whatever the result's length, so reading up to that end is
    // allowed, and the part after the result must be zero.
    for (int32_t i = sealedLen; i < n + 1024; ++i) ASSERT_EQ(sealed[i], 0);

    // The library's legacy decryptor reads it: the format the peers expect.
    std::string independent;
    CryptoPP::StringSource(sealed, static_cast<size_t>(sealedLen), true,
                           new CryptoPP::LegacyDecryptorWithMAC(pass, 4, new CryptoPP::StringSink(independent)));
    EXPECT_EQ(independent, plain);

    uint8_t* opened = nullptr;
    // Starts at -1 so that a length of 0 for the empty text is known to have been written by the
    // call.
    int32_t openedLen = -1;
    ASSERT_TRUE(VekorTransformer(sealed, sealedLen, pass, 4, &opened, &openedLen, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened), static_cast<size_t>(openedLen)), plain);
    delete[] opened;

    // On failure the output pointer and length must keep their values. The three failing calls
    // share these two variables: a wrong passphrase, one flipped bit in the last byte and a text
    // cut to half.
    uint8_t sentinel = 0;
    uint8_t* untouched = &sentinel;
    int32_t untouchedLen = 77;
    EXPECT_FALSE(VekorTransformer(sealed, sealedLen, other, 4, &untouched, &untouchedLen, 0));
    sealed[sealedLen - 1] ^= 0x40;
    EXPECT_FALSE(VekorTransformer(sealed, sealedLen, pass, 4, &untouched, &untouchedLen, 0));
    EXPECT_FALSE(VekorTransformer(sealed, sealedLen / 2, pass, 4, &untouched, &untouchedLen, 0));
    EXPECT_EQ(untouched, &sentinel);
    EXPECT_EQ(untouchedLen, 77);
    // Only the block of the successful call is released; untouched still points at a local
    // variable and must not be deleted.
    delete[] sealed;
  }
}

TEST(Base64, PublishedVectors) {
  const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    char out[16];
    // With the array full of x, the comparison as a C string succeeds only if the encoder wrote
    // the zero byte itself.
    std::memset(out, 'x', sizeof(out));
    int32_t n = VekorEncodeByBase64(out, reinterpret_cast<const uint8_t*>(v[0]), static_cast<int32_t>(strlen(v[0])));
    EXPECT_EQ(n, static_cast<int32_t>(strlen(v[1])));
    EXPECT_STREQ(out, v[1]);  // the zero byte follows
    // Decoding a padded group writes three bytes even if it counts one, as for "Zg==", so the
    // array is larger than the text and only the counted bytes are compared.
    uint8_t back[16] = {0};
    EXPECT_EQ(VekorDecodeByBase64(v[1], back, n), static_cast<int32_t>(strlen(v[0])));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), strlen(v[0])), v[0]);
  }
}

TEST(Base64, DecodingStopsAtAForeignCharacterAndWritesWhatItCounts) {
  struct Case {
    const char* in;
    std::vector<uint8_t> written;  // the bytes from the start of the output
    // The data bytes counted, which can be fewer than those written: "QQ==" writes three and
    // counts one. In "Zm9v=m9v" the digits 0, 38, 61 and 47 give 02 6F 6F, and one of these six
    // bytes is not counted.
    int32_t result;
  } cases[] = {
      {"QQ==", {'A', 0, 0}, 1},       // padding of a full group is written as zeros
      {"QQ!", {'A', 0xEE}, 1},        // a cut group still writes the byte it counts
      {"QUI", {'A', 'B', 0xEE}, 2},
      {"Q", {0xEE}, 0},
      {"Zm9v!Zm9v", {'f', 'o', 'o', 0xEE}, 3},
      {"Zm9v\nZm9v", {'f', 'o', 'o', 0xEE}, 3},
      {"Zm9vQQ==Zm9v", {'f', 'o', 'o', 'A', 0, 0, 'f', 'o', 'o', 0xEE}, 7},  // groups go on after a padded one
      {"", {0xEE}, 0},
      // A foreign character at each place of a group after a whole one.
      {"Zm9v!mFy", {'f', 'o', 'o', 0xEE}, 3},
      {"Zm9vY!Fy", {'f', 'o', 'o', 0xEE}, 3},
      {"Zm9vYm!y", {'f', 'o', 'o', 'b', 0xEE}, 4},
      {"Zm9vYmF!", {'f', 'o', 'o', 'b', 'a', 0xEE}, 5},
      {"Zm9v\xffZm9v", {'f', 'o', 'o', 0xEE}, 3},  // a byte above 127 is foreign too
      {"Zm9vYmFyZm9vYmF\x80", {'f', 'o', 'o', 'b', 'a', 'r', 'f', 'o', 'o', 'b', 'a', 0xEE}, 11},
      // Texts cut short of a whole group.
      {"Zm9vYg", {'f', 'o', 'o', 'b', 0xEE}, 4},
      {"Zm9vYmE", {'f', 'o', 'o', 'b', 'a', 0xEE}, 5},
      {"Zm9vY", {'f', 'o', 'o', 0xEE}, 3},
      // "=" inside the text reads as a zero digit that is not counted.
      {"Zm9v=m9v", {'f', 'o', 'o', 0x02, 'o', 'o', 0xEE}, 5},
      {"Zm9vYm=y", {'f', 'o', 'o', 'b', 0x60, 0x32, 0xEE}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    uint8_t out[16];
    // The marker shows where writing stopped: a case whose list ends in 0xEE also proves that the
    // next byte was left alone.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(VekorDecodeByBase64(c.in, out, static_cast<int32_t>(strlen(c.in))), c.result);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.written.size()), c.written);
  }
}

TEST(Base64, BoundedFormsNeverWritePastTheirCapacity) {
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof(out));
  // Six bytes are needed and five allowed, so the call fails and the byte just beyond the capacity
  // keeps its marker.
  EXPECT_EQ(zv::Base64Decode("Zm9vYmFy", 8, out, 5), -1);
  EXPECT_EQ(out[5], 0xEE);
  EXPECT_EQ(zv::Base64Decode("Zm9vYmFy", 8, out, 6), 6);
  EXPECT_EQ(zv::Base64Decode("Zg==", 4, out, 1), 1);  // padding zeros beyond the data are not needed
  // A capacity that ends inside a whole group: its bytes up to there.
  for (size_t cap : {1, 2, 4}) {
    SCOPED_TRACE(cap);
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(zv::Base64Decode("Zm9vYmFy", 8, out, cap), -1);
    // A failed decode still leaves the bytes that fitted: a capacity of 4 holds "foob" although
    // the result is -1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), cap), std::string("foobar", cap));
    EXPECT_EQ(out[cap], 0xEE);
  }
  char text[9];
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(zv::Base64Encode(Bytes("foobar"), 6, text, 8), -1);  // no room for the zero byte
  // Unlike the decoder, the encoder writes nothing here when the result does not fit: eight
  // characters and the zero byte need nine places.
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(zv::Base64Encode(Bytes("foobar"), 6, text, 9), 8);
}

TEST(Base64, AgreesWithTheBase64Tool) {
  zvtest::TempInstall install;
  std::mt19937 rng(5);
  for (int i = 0; i < 12; ++i) {
    std::string data = RandomBytes(rng, rng() % 3000), file = install.install() + "data";
    ASSERT_TRUE(plat::WriteFile(file, data));
    // The option -w0 turns off line wrapping; a line break would differ from our output and stop
    // our decoder.
    std::string tool = RunCommand("base64 -w0 '" + file + "'");
    std::vector<char> ours(data.size() / 3 * 4 + 8);
    int32_t n = VekorEncodeByBase64(ours.data(), Bytes(data), static_cast<int32_t>(data.size()));
    EXPECT_EQ(std::string(ours.data(), static_cast<size_t>(n)), tool);
    // Three bytes for each group, so the zeros written for the padding fit as well, plus three
    // that keep the vector from being empty for empty data.
    std::vector<uint8_t> back(tool.size() / 4 * 3 + 3);
    int32_t m = VekorDecodeByBase64(tool.c_str(), back.data(), static_cast<int32_t>(tool.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), static_cast<size_t>(m)), data);
  }
}

TEST(Base64, TextForms) {
  std::string text(600, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string encoded = VekorEncodeTextByBase64(text);
  // 511 bytes make 170 whole groups and one padded group, 171 * 4 = 684 characters, which stays
  // under 690.
  EXPECT_EQ(encoded.size(), 684u);  // 511 bytes
  EXPECT_EQ(VekorDecodeTextByBase64(encoded), text.substr(0, 511));
  // The spaces are trimmed before encoding. The result holds the four bytes D6 D0 CE C4, the GBK
  // form of the two characters; UTF-8 would take six.
  EXPECT_EQ(VekorEncodeTextByBase64("  中文 "), "1tDOxA==");
  EXPECT_EQ(VekorDecodeTextByBase64(" 1tDOxA==\n"), "中文");
  EXPECT_EQ(VekorEncodeTextByBase64("   "), "");
  EXPECT_EQ(VekorDecodeTextByBase64(""), "");
  // 690 characters are refused as a whole, not cut, while the 684 above decode.
  EXPECT_EQ(VekorDecodeTextByBase64(std::string(690, 'Q')), "");
  EXPECT_EQ(VekorDecodeTextByBase64("!!!!"), "");
  EXPECT_EQ(VekorDecodeTextByBase64("AAAA"), "");  // only zero bytes
}

TEST(Hex, BothDirections) {
  const uint8_t bytes[] = {0x00, 0x9a, 0xff, 0x10};
  char out[9] = {0};
  EXPECT_EQ(VekorEncdecBin2Hex(bytes, 4, out), 8);
  // The array is zeroed beforehand, so this comparison does not show whether the function writes a
  // zero byte of its own.
  EXPECT_STREQ(out, "009aff10");
  uint8_t back[4] = {0};
  // The result is a status and not a count, and digits of either case are accepted.
  EXPECT_EQ(VekorEncdecHex2Bin("009AfF10", 8, back), 1);
  EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
  uint8_t partial[3] = {0xEE, 0xEE, 0xEE};
  // Pairs before the bad one are already written: "ab" is stored, then "cg" ends the call with 0
  // and the second byte stays as it was.
  EXPECT_EQ(VekorEncdecHex2Bin("abcg12", 6, partial), 0);
  EXPECT_EQ(partial[0], 0xab);
  EXPECT_EQ(partial[1], 0xEE);
  uint8_t odd[2] = {0xEE, 0xEE};
  // A lone last digit is ignored and the call still reports success.
  EXPECT_EQ(VekorEncdecHex2Bin("7f1", 3, odd), 1);
  EXPECT_EQ(odd[0], 0x7f);
  EXPECT_EQ(odd[1], 0xEE);
}

TEST(MarkText, EscapesAndItems) {
  EXPECT_EQ(VekorPutMarkTextItem(" a<b&c ", "<t>", "</t>"), "<t>a&lt;b&amp;c</t>");
  // The ampersand of the value is escaped too. Otherwise this text would come back as "<" and not
  // as the four characters put in.
  std::string item = VekorPutMarkTextItem("&lt;", "<t>", "</t>");
  EXPECT_EQ(item, "<t>&amp;lt;</t>");
  std::string value = "unchanged";
  // What stands before the opening tag is dropped; only the text after the closing tag is
  // returned.
  EXPECT_EQ(VekorGetMarkTextItem("x" + item + "rest", "<t>", "</t>", value), "rest");
  EXPECT_EQ(value, "&lt;");
  value = "unchanged";
  EXPECT_EQ(VekorGetMarkTextItem("no tags here", "<t>", "</t>", value), "no tags here");
  // With the opening tag found and the closing one missing, the text after the opening tag is
  // returned, although value is not set.
  EXPECT_EQ(VekorGetMarkTextItem("a<t>open only", "<t>", "</t>", value), "open only");
  EXPECT_EQ(value, "unchanged");
}

TEST(RankText, EncodeAndDecode) {
  UserDocRecord doc{};
  // The fields are unsigned but the text is signed: 65534 is written as -2, and reading it back
  // gives the same 16 bits.
  doc.ui16RankOnline = static_cast<uint16_t>(-2);
  doc.ui32ExpertOnline = 123456;
  doc.ui16RankShare = 7;
  doc.ui32ExpertShare = static_cast<uint32_t>(-1);
  std::string text = VekorEncodeRankText(doc);
  EXPECT_EQ(text, "<nr>-2</nr><ne>123456</ne><sr>7</sr><se>-1</se>");
  UserDocRecord back{};
  VekorDecodeRankText(text, back);
  EXPECT_EQ(static_cast<int16_t>(back.ui16RankOnline), -2);
  EXPECT_EQ(back.ui32ExpertOnline, 123456u);
  EXPECT_EQ(back.ui16RankShare, 7);
  EXPECT_EQ(static_cast<int32_t>(back.ui32ExpertShare), -1);

  // Expected values after decoding, compared as signed numbers. 70000 - 65536 gives the 4464 of
  // the third case.
  struct Case {
    const char* text;
    int rankOnline, expertOnline, rankShare, expertShare;
  } cases[] = {
      {"<ne>55</ne>", 0, 55, 0, 0},
      {"<nr>x1</nr><ne>9</ne><sr>3</sr><se>4", 0, 9, 3, 0},
      {"<nr>70000</nr><se>12</se>", 4464, 0, 0, 12},  // low 16 bits
      {"<sr>5</sr><nr>1</nr>", 1, 0, 0, 0},  // each item is looked for after the one before
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    UserDocRecord d{};
    // Filled with 9 so that a 0 afterwards proves the decoder resets items that are missing,
    // unclosed or not a number.
    d.ui16RankOnline = d.ui16RankShare = 9;
    d.ui32ExpertOnline = d.ui32ExpertShare = 9;
    VekorDecodeRankText(c.text, d);
    EXPECT_EQ(static_cast<int16_t>(d.ui16RankOnline), c.rankOnline) << c.text;
    EXPECT_EQ(static_cast<int32_t>(d.ui32ExpertOnline), c.expertOnline) << c.text;
    EXPECT_EQ(static_cast<int16_t>(d.ui16RankShare), c.rankShare) << c.text;
    EXPECT_EQ(static_cast<int32_t>(d.ui32ExpertShare), c.expertShare) << c.text;
  }
}

TEST(SessionKey, FoldsTheProductAndReadsItsConstantsFromTheSettings) {
  zvtest::TempInstall install;
  // Restates the formula independently. For the last check below, (2000 - 3) * (1000 - 256) =
  // 1485768 = 0x16ABC8, and folding the upper half into the lower gives 0x16ABDE.
  auto expected = [](uint32_t offset, uint32_t decrement, uint32_t a, uint32_t b) {
    uint32_t x = (b - decrement) * (a - offset);
    return x ^ (x >> 16);
  };
  uint32_t offset = VekorSessionKeyOffset();
  EXPECT_EQ(VekorDeriveSessionKey(offset, 0x12345678, 0x9abcdef0), expected(offset, 0x0B, 0x12345678, 0x9abcdef0));
  // Both differences go below zero and wrap modulo 2^32, as unsigned arithmetic defines; 0 - 0x0B
  // becomes 0xFFFFFFF5.
  EXPECT_EQ(VekorDeriveSessionKey(offset, 0, 0), expected(offset, 0x0B, 0, 0));  // wraps
  // Written after the first calls, so the checks below also show that new settings take effect
  // within a running process. The caller passes the offset, while the derivation reads the
  // decrement itself.
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "session_key_offset=0x100\nsession_key_decrement=3\n"));
  EXPECT_EQ(VekorSessionKeyOffset(), 0x100u);
  EXPECT_EQ(VekorDeriveSessionKey(0x100, 1000, 2000), expected(0x100, 3, 1000, 2000));
}

}  // namespace
