/*
 * Converts packages and texts between their plain and their packed or printable forms: gzip, a
 * passphrase transform, Base64, hex and tagged text. The two package calls write their input to a
 * temporary file, run the gzip helper from file to file and read the result back. The Base64 and
 * hex decoders read look-up tables built once at start-up, and the text versions add trimming and
 * a fixed buffer around the same coders. The rank functions are built on the tagged-text format
 * and undo each other.
 */
#include "corehub/runtime/codecs.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/gbktext.h"
#include "common/log.h"
#include "common/settings.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/cryptowrap.h"
#include "corehub/runtime/digests.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Holds the alphabet in two forms: plain digits for the decoder's character loop and ready-shifted
// ones for its group loop.
struct Base64Table {
  int8_t value[256];
  // A character's bits at each of the four places of a group, so that a
  // group is four look-ups and three ORs; kForeign for those outside the
  // alphabet.
  static constexpr uint32_t kForeign = 0x80000000u;
  uint32_t placed[4][256];
  Base64Table() {
    // Setting every byte to 0xFF makes each int8_t entry -1, the mark for a character outside the
    // alphabet.
    std::memset(value, -1, sizeof(value));
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    // The four places shift by 18, 12, 6 and 0 bits, so "B", digit 1, becomes 0x40000 at the first
    // place. Shifted digits stay below bit 24 and cannot be mistaken for kForeign in bit 31.
    for (int at = 0; at < 4; ++at)
      for (int c = 0; c < 256; ++c)
        placed[at][c] = value[c] < 0 ? kForeign : static_cast<uint32_t>(value[c]) << (18 - 6 * at);
  }
};
// Filled while the program's globals are built, so a decode must not run from another file's
// static initialiser.
const Base64Table g_base64;

const char kHexDigits[] = "0123456789abcdef";

// Upper and lower case letters map to the same digit; -1 marks everything else.
struct HexTable {
  int8_t value[256];
  HexTable() {
    std::memset(value, -1, sizeof(value));
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) value['a' + i] = value['A' + i] = static_cast<int8_t>(10 + i);
  }
};
const HexTable g_hex;

// The cast keeps a character above 127 from becoming a negative index where char is signed.
int HexDigit(char c) { return g_hex.value[static_cast<unsigned char>(c)]; }

// Writes exactly twice count characters, high half first, and no terminating zero: 0x3F becomes
// "3f".
void PutHex(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
}

// The two temporary files of one package call, deleted when it ends.
struct TempFiles {
  // An empty name means the file was never named, so a call that fails early deletes nothing.
  std::string in, out;
  ~TempFiles() {
    if (!in.empty()) plat::DeleteFile(in);
    if (!out.empty()) plat::DeleteFile(out);
  }
};

// Makes the "Temp" folder of the signed-in account and names the two files
// by a fresh identifier. False when there is no folder to work in.
bool PrepareTempFiles(TempFiles& files, const char* guidFailureLine) {
  // The folder text is joined directly to "Temp", so it has to end with its own separator.
  std::string account = zv::CoreAccountFolder();
  if (account.empty()) return false;
  std::string folder = account + "Temp";
  if (!plat::FolderExists(folder) && !plat::CreateFolder(folder)) return false;
  uint8_t id[16] = {0};
  // A failure here is logged but does not stop the call.
  if (!VekorEncdecGUID(id)) zv::LogAppend(guidFailureLine);
  std::string name = folder + "\\" + zv::HexText(id, sizeof(id));
  files.in = name + ".zi";
  files.out = name + ".zo";
  // Removes leftovers under the same names, so that an output file found later can only come from
  // this call.
  plat::DeleteFile(files.in);
  plat::DeleteFile(files.out);
  return true;
}

// Strict decimal reader: an empty text, a lone sign, a foreign character or a value outside
// int32_t gives 0, so the caller cannot tell a bad text from a real 0.
int32_t ParseInt32(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
    // The bound is one above the largest int32_t so that "-2147483648" gets through. Testing it
    // after each digit also keeps v from overflowing on a long text.
    if (v > 2147483648LL) return 0;
  }
  v = neg ? -v : v;
  // Catches the one value the loop let through without a minus sign, 2147483648.
  return v > 2147483647 ? 0 : static_cast<int32_t>(v);
}

}  // namespace

// The caller's out must have room for kZipPackedMax bytes. On failure outLen is 0, except when the
// packed form is too large: then it is kZipPackedMax + 1, which lets the caller tell that case
// apart. At most kZipPlainMax bytes of the input are packed.
bool VekorZipMsgPackage(const uint8_t* plain, int32_t length, uint8_t* out, int32_t* outLen) {
  if (outLen) *outLen = 0;
  if (!out || !outLen || length < 0 || (!plain && length > 0)) return false;
  TempFiles files;
  bool result = false;
  bool fileError = !PrepareTempFiles(files, "VekorZipMsgPackage() error: VekorEncdecGUID() failure");
  if (!fileError) {
    size_t n = static_cast<size_t>(length < kZipPlainMax ? length : kZipPlainMax);
    if (!plat::WriteFile(files.in, std::string(reinterpret_cast<const char*>(plain), n))) {
      fileError = true;
    } else if (!VekorGzipFile(files.in, files.out, 1)) {
      VekorMessageBox("遇到未知原因故障   ", "错误", plat::kMbIconStop);
    } else {
      // The size is checked before the file is read, and a read of a different length counts as a
      // file error, so the copy below stays within kZipPackedMax.
      int64_t size = plat::FileSize(files.out);
      std::string data;
      if (size < 0) {
        fileError = true;
      } else if (size > kZipPackedMax) {
        *outLen = kZipPackedMax + 1;
      } else if (!plat::ReadFile(files.out, data) || data.size() != static_cast<size_t>(size)) {
        fileError = true;
      } else {
        std::memcpy(out, data.data(), data.size());
        *outLen = static_cast<int32_t>(data.size());
        result = true;
      }
    }
  }
  // Covers the folder, write, size and read failures; a gzip failure has shown its own message,
  // and a result that is too large shows none.
  if (fileError) VekorMessageBox("文件读写错误(可能由于权限原因)   ", "错误", plat::kMbIconStop);
  return result;
}

// Mirrors VekorZipMsgPackage with the limits exchanged, so out needs room for kZipPlainMax bytes.
// Failures go to the log instead of a message box, and outLen stays 0 for all of them, an
// oversized result included.
bool VekorUnzipMsgPackage(const uint8_t* packed, int32_t length, uint8_t* out, int32_t* outLen) {
  if (outLen) *outLen = 0;
  if (!out || !outLen || length < 0 || (!packed && length > 0)) return false;
  TempFiles files;
  bool result = false;
  bool fileError = !PrepareTempFiles(files, "VekorUnzipMsgPackage() error: VekorEncdecGUID() failure");
  if (!fileError) {
    size_t n = static_cast<size_t>(length < kZipPackedMax ? length : kZipPackedMax);
    if (!plat::WriteFile(files.in, std::string(reinterpret_cast<const char*>(packed), n))) {
      fileError = true;
    } else if (!VekorGzipFile(files.in, files.out, 0)) {
      zv::LogAppend("VekorUnzipMsgPackage() error: 遇到无法识别的通讯内容");
    } else {
      int64_t size = plat::FileSize(files.out);
      std::string data;
      if (size < 0) {
        fileError = true;
      } else if (size > kZipPlainMax) {
        // Cutting it would hand on a package that is not the one sent.
        zv::LogAppendF("VekorUnzipMsgPackage() error: unzipped size %lld > %d", static_cast<long long>(size),
                       kZipPlainMax);
      } else if (!plat::ReadFile(files.out, data) || data.size() != static_cast<size_t>(size)) {
        fileError = true;
      } else {
        std::memcpy(out, data.data(), data.size());
        *outLen = static_cast<int32_t>(data.size());
        result = true;
      }
    }
  }
  if (fileError) zv::LogAppend("VekorUnzipMsgPackage() error: 文件读写错误(可能由于权限原因) ");
  return result;
}

// Any compress value other than 0 packs, 0 unpacks; the result is 1 for success and 0 for failure.
int VekorGzipFile(const std::string& source, const std::string& target, int compress) {
  return zv::crypto::GzipFile(plat::NativePath(source), plat::NativePath(target), compress != 0) ? 1 : 0;
}

// On success *out is a block from new[] that the caller must release with delete[]. On failure
// neither out nor outLen is written.
bool VekorTransformer(const uint8_t* in, int32_t length, const uint8_t* passphrase, int32_t passphraseLength,
                      uint8_t** out, int32_t* outLen, int32_t encrypt) {
  // Stands in for a null input or passphrase of length 0, so the transform is handed a valid
  // pointer.
  static const uint8_t kNothing[1] = {0};
  if (!out || !outLen || length < 0 || passphraseLength < 0 || (!in && length > 0) ||
      (!passphrase && passphraseLength > 0))
    return false;
  std::string result;
  if (!zv::crypto::LegacyTransform(in ? in : kNothing, static_cast<size_t>(length),
                                   passphrase ? passphrase : kNothing, static_cast<size_t>(passphraseLength),
                                   encrypt != 0, result))
    return false;
  // Leaves 1024 bytes for growth: an input of 100 bytes gets a block of 1124, and a longer result
  // is refused.
  size_t cap = static_cast<size_t>(length) + 1024;
  if (result.size() > cap) return false;
  // The empty parentheses zero the block, so the bytes behind the result are 0.
  uint8_t* block = new (std::nothrow) uint8_t[cap]();
  if (!block) return false;
  std::memcpy(block, result.data(), result.size());
  *out = block;
  *outLen = static_cast<int32_t>(result.size());
  return true;
}

uint32_t VekorDeriveSessionKey(uint32_t offset, uint32_t firstWord, uint32_t secondWord) {
  uint32_t decrement = zv::SettingU32("session_key_decrement", 0x0B);
  // Unsigned arithmetic wraps modulo 2^32, so a word smaller than its subtrahend is fine. With
  // offset 1 and decrement 11, the words 0x10001 and 12 give 1 * 0x10000, and folding in the upper
  // half yields 0x10001.
  uint32_t x = (secondWord - decrement) * (firstWord - offset);
  return x ^ (x >> 16);
}

uint32_t VekorSessionKeyOffset() { return zv::SettingU32("session_key_offset", 1); }

namespace zv {

// Returns the text length without the terminating zero, or -1 when the buffer is too small. Four
// bytes need (4 + 2) / 3 * 4 = 8 characters and one more for the zero.
int64_t Base64Encode(const uint8_t* in, size_t size, char* out, size_t cap) {
  size_t need = (size + 2) / 3 * 4;
  if (!out || need + 1 > cap || (!in && size)) return -1;
  size_t o = 0, i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes form 24 bits that are read as four digits: 0x4D 0x61 0x6E becomes "TWFu".
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kBase64Alphabet[v >> 18];
    out[o++] = kBase64Alphabet[(v >> 12) & 63];
    out[o++] = kBase64Alphabet[(v >> 6) & 63];
    out[o++] = kBase64Alphabet[v & 63];
  }
  // One byte left over fills two digits and two signs of padding, so 0x4D becomes "TQ=="; two
  // bytes fill three digits and one sign.
  if (size - i == 1) {
    uint32_t v = uint32_t{in[i]} << 16;
    out[o++] = kBase64Alphabet[v >> 18];
    out[o++] = kBase64Alphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (size - i == 2) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
    out[o++] = kBase64Alphabet[v >> 18];
    out[o++] = kBase64Alphabet[(v >> 12) & 63];
    out[o++] = kBase64Alphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  out[o] = '\0';
  return static_cast<int64_t>(o);
}

// "=" counts as the digit 0 and not as a character; the first character
// outside the alphabet ends the text. Each full group of four positions
// writes three bytes; a final group of two or three positions writes its one
// or two bytes, so that every byte counted is also written.
int64_t Base64Decode(const char* in, size_t size, uint8_t* out, size_t cap) {
  if ((!in && size) || (!out && cap)) return -1;
  size_t counted = 0, pos = 0, o = 0;
  uint32_t acc = 0;
  // Bytes past cap are counted in o but not stored.
  auto put = [&](uint8_t b) {
    if (o < cap) out[o] = b;
    ++o;
  };
  size_t i = 0;
  // Groups of four alphabet characters, the bulk of a text, a group a step
  // ("=" is outside the table).
  const auto& placed = g_base64.placed;
  for (; i + 4 <= size; i += 4) {
    const auto* q = reinterpret_cast<const unsigned char*>(in + i);
    const uint32_t v = placed[0][q[0]] | placed[1][q[1]] | placed[2][q[2]] | placed[3][q[3]];
    // The flag survives the ORs from any of the four places. The group is then left unread for the
    // loop below, which takes its characters one by one up to the foreign one and handles "=".
    if (v & Base64Table::kForeign) break;
    if (o + 3 <= cap) {
      out[o] = static_cast<uint8_t>(v >> 16);
      out[o + 1] = static_cast<uint8_t>(v >> 8);
      out[o + 2] = static_cast<uint8_t>(v);
      o += 3;
    } else {
      put(static_cast<uint8_t>(v >> 16));
      put(static_cast<uint8_t>(v >> 8));
      put(static_cast<uint8_t>(v));
    }
  }
  // Only full groups have been read so far, so the next loop starts on a group boundary with an
  // empty acc.
  counted = pos = i;
  for (; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    int v;
    if (c == '=') {
      v = 0;
    } else {
      v = g_base64.value[c];
      if (v < 0) break;
      ++counted;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++pos % 4 == 0) {
      put(static_cast<uint8_t>(acc >> 16));
      put(static_cast<uint8_t>(acc >> 8));
      put(static_cast<uint8_t>(acc));
      acc = 0;
    }
  }
  size_t tail = pos % 4;
  if (tail >= 2) {
    // Moves the digits to where they would sit in a full group: 12 bits for two positions, 6 for
    // three. A single position carries only six bits and makes no byte.
    acc <<= 6 * (4 - tail);
    put(static_cast<uint8_t>(acc >> 16));
    if (tail == 3) put(static_cast<uint8_t>(acc >> 8));
  }
  // The count rests on real characters, not on bytes written: "TQ==" writes three bytes, but its 2
  // characters give 2 * 6 / 8 = 1.
  size_t result = counted * 6 / 8;
  return result > cap ? -1 : static_cast<int64_t>(result);
}

std::string HexText(const uint8_t* bytes, size_t count) {
  std::string s(count * 2, '0');
  PutHex(bytes, count, s.data());
  return s;
}

}  // namespace zv

// No limit is checked, so out needs 4 characters for each started group of 3 bytes plus the
// terminating zero. A negative length counts as 0.
int32_t VekorEncodeByBase64(char* out, const uint8_t* in, int32_t length) {
  if (length < 0) length = 0;
  int64_t n = zv::Base64Encode(in, static_cast<size_t>(length), out, SIZE_MAX);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

// The buffer must hold the full three bytes of a padded group even where the result is smaller.
// With a null out nothing is written and the result is 0.
int32_t VekorDecodeByBase64(const char* in, uint8_t* out, int32_t length) {
  if (length < 0) length = 0;
  int64_t n = zv::Base64Decode(in, static_cast<size_t>(length), out, out ? SIZE_MAX : 0);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

std::string VekorEncodeTextByBase64(const std::string& text) {
  zv::TextBase64Buffer work;
  return std::string(work, zv::EncodeTextByBase64(text, work));
}

std::string VekorDecodeTextByBase64(const std::string& text) {
  zv::TextBase64Buffer work;
  return std::string(work, zv::DecodeTextByBase64(text, work));
}

namespace zv {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

size_t EncodeTextByBase64(std::string_view text, TextBase64Buffer& out) {
  std::string_view t = Trimmed(text);
  // 511 bytes become 684 characters, which keeps the text below the 690 that DecodeTextByBase64
  // refuses.
  size_t n = t.size() < 511 ? t.size() : 511;
  int64_t written = Base64Encode(reinterpret_cast<const uint8_t*>(t.data()), n, out, sizeof(out));
  if (written <= 0 || written >= 690) written = 0;
  out[written] = 0;
  return static_cast<size_t>(written);
}

size_t DecodeTextByBase64(std::string_view text, TextBase64Buffer& out) {
  std::string_view t = Trimmed(text);
  out[0] = 0;
  if (t.empty() || t.size() >= 690) return 0;
  // Cleared only as far as the decode can write (a group cut short writes
  // a byte past the count): the rows decode tens of fields each.
  std::memset(out, 0, t.size() / 4 * 3 + 4);
  // The decoded bytes up to the first zero one; none when nothing counted,
  // though a cut group may have written a byte.
  if (Base64Decode(t.data(), t.size(), reinterpret_cast<uint8_t*>(out), sizeof(out) - 1) <= 0) {
    out[0] = 0;
    return 0;
  }
  // The decoder writes no terminating zero; strlen relies on the cleared bytes. Seven characters
  // clear 1 * 3 + 4 = 7 bytes and write at most 5.
  return std::strlen(out);
}

}  // namespace zv

// Like PutHex it adds no terminating zero; the result is the number of characters written.
int32_t VekorEncdecBin2Hex(const uint8_t* bytes, int32_t count, char* out) {
  if (!bytes || !out || count <= 0) return 0;
  PutHex(bytes, static_cast<size_t>(count), out);
  return 2 * count;
}

// Returns 1 on success. An odd last character is ignored, so "4f2" gives the single byte 0x4F. On
// a bad digit the result is 0, but the bytes before it are already in out.
int32_t VekorEncdecHex2Bin(const char* text, int32_t length, uint8_t* out) {
  if (length < 0 || (!text && length > 1) || (!out && length > 1)) return 0;
  for (int32_t i = 0; i + 1 < length; i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return 0;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return 1;
}

std::string VekorPutMarkTextItem(const std::string& value, const std::string& open, const std::string& close) {
  // "&" has to go first, or the one in a fresh "&lt;" would be escaped again. "a<b&c" becomes
  // "a&lt;b&amp;c".
  std::string v = VekorReplaceText(zv::TrimText(value), "&", "&amp;");
  v = VekorReplaceText(v, "<", "&lt;");
  return open + v + close;
}

// Returns the text left to search. Without the opening mark that is the whole text, and without
// the closing one it is what follows the opening mark; value is untouched in both cases. On
// success everything up to the closing mark is dropped.
std::string VekorGetMarkTextItem(const std::string& text, const std::string& open, const std::string& close,
                                 std::string& value) {
  size_t at = text.find(open);
  if (at == std::string::npos) return text;
  std::string after = text.substr(at + open.size());
  size_t end = after.find(close);
  if (end == std::string::npos) return after;
  // The reverse order of the encoder: "&amp;lt;" must come back as "&lt;" and not as "<".
  std::string v = VekorReplaceText(after.substr(0, end), "&lt;", "<");
  value = VekorReplaceText(v, "&amp;", "&");
  return after.substr(end + close.size());
}

std::string VekorEncodeRankText(const UserDocRecord& doc) {
  char buf[160];
  // The ranks print as signed 16-bit numbers, so 65535 appears as -1. Even with the longest
  // numbers the text takes 70 characters, well within the buffer.
  std::snprintf(buf, sizeof(buf), "<nr>%d</nr><ne>%d</ne><sr>%d</sr><se>%d</se>",
                static_cast<int16_t>(doc.ui16RankOnline), static_cast<int32_t>(doc.ui32ExpertOnline),
                static_cast<int16_t>(doc.ui16RankShare), static_cast<int32_t>(doc.ui32ExpertShare));
  return buf;
}

void VekorDecodeRankText(const std::string& text, UserDocRecord& doc) {
  static const char* const kTags[4][2] = {{"<nr>", "</nr>"}, {"<ne>", "</ne>"}, {"<sr>", "</sr>"}, {"<se>", "</se>"}};
  int32_t values[4];
  std::string rest = text;
  for (int i = 0; i < 4; ++i) {
    std::string v;
    // Each search goes on behind the previous item, so the tags are expected in this order. A
    // missing tag leaves rest as it was and v empty, which makes that value 0 and still lets the
    // later ones be found.
    rest = VekorGetMarkTextItem(rest, kTags[i][0], kTags[i][1], v);
    values[i] = ParseInt32(v);
  }
  // The cast undoes the signed printing, so -1 becomes 65535 again. All four fields are
  // overwritten, even when the text held none of them.
  doc.ui16RankOnline = static_cast<uint16_t>(values[0]);
  doc.ui32ExpertOnline = static_cast<uint32_t>(values[1]);
  doc.ui16RankShare = static_cast<uint16_t>(values[2]);
  doc.ui32ExpertShare = static_cast<uint32_t>(values[3]);
}
