#include "corehub/runtime/protect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/cryptowrap.h"
#include "platform/files.h"

namespace zv {
namespace {

using crypto::kAesKeySize;
using crypto::kGcmNonceSize;
using crypto::kGcmTagSize;

struct Key {
  uint8_t bytes[kAesKeySize];
  ~Key() {
    volatile uint8_t* p = bytes;
    for (size_t i = 0; i < kAesKeySize; ++i) p[i] = 0;
  }
};

bool ReadKey(Key& key) {
  std::string data;
  if (!plat::ReadFile(ProtectKeyPath(), data)) return false;
  bool ok = data.size() == kAesKeySize;
  if (ok) std::memcpy(key.bytes, data.data(), kAesKeySize);
  else LogAppend("zv::ProtectValue() error: the protection key file is damaged");
  std::fill(data.begin(), data.end(), '\0');
  return ok;
}

// The installation's key; made on first use. Two processes that make it at
// once agree: the one whose file lost the race reads the other's.
bool MakeOrReadKey(Key& key) {
  if (plat::FileExists(ProtectKeyPath())) return ReadKey(key);
  if (!crypto::RandomBytes(key.bytes, kAesKeySize)) {
    LogAppend("zv::ProtectValue() error: no random bytes for the protection key");
    return false;
  }
  std::string data(reinterpret_cast<const char*>(key.bytes), kAesKeySize);
  bool made = plat::CreatePrivateFile(ProtectKeyPath(), data);
  std::fill(data.begin(), data.end(), '\0');
  if (made) return true;
  if (plat::FileExists(ProtectKeyPath())) return ReadKey(key);
  LogAppend("zv::ProtectValue() error: the protection key file cannot be made");
  return false;
}

std::string Encode(const std::string& bytes, ProtectForm form) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (form == ProtectForm::Hex) return HexText(p, bytes.size());
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int64_t n = Base64Encode(p, bytes.size(), out.data(), out.size());
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Only the exact text the encoder makes: a value with anything added or
// changed never reaches the cipher.
bool Decode(std::string_view text, ProtectForm form, std::string& out) {
  out.clear();
  if (form == ProtectForm::Hex) {
    if (text.size() % 2) return false;
    out.resize(text.size() / 2);
    return VekorEncdecHex2Bin(text.data(), static_cast<int32_t>(text.size()),
                              reinterpret_cast<uint8_t*>(out.data())) == 1;
  }
  if (text.size() % 4) return false;
  out.resize(text.size() / 4 * 3 + 1);
  int64_t n = Base64Decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  if (n < 0) return false;
  out.resize(static_cast<size_t>(n));
  return Encode(out, form) == text;
}

}  // namespace

std::string ProtectKeyPath() { return CoreInstallFolder() + "zvprotect.key"; }

bool IsProtectedText(std::string_view text) { return text.substr(0, kProtectMark.size()) == kProtectMark; }

bool ProtectValue(std::string_view plain, ProtectForm form, std::string& out) {
  out.clear();
  Key key;
  if (!MakeOrReadKey(key)) return false;
  // A fresh random nonce for every value: equal values (the same digest
  // in two accounts) give texts that tell nothing of it.
  uint8_t nonce[kGcmNonceSize];
  if (!crypto::RandomBytes(nonce, sizeof(nonce))) {
    LogAppend("zv::ProtectValue() error: no random bytes for the nonce");
    return false;
  }
  std::string sealed;
  if (!crypto::AesGcmSeal(key.bytes, nonce, plain.data(), plain.size(), sealed)) return false;
  out = std::string(kProtectMark) + Encode(std::string(reinterpret_cast<const char*>(nonce), sizeof(nonce)) + sealed, form);
  return true;
}

bool UnprotectValue(std::string_view text, ProtectForm form, std::string& out) {
  out.clear();
  if (!IsProtectedText(text)) return false;
  std::string raw;
  if (!Decode(text.substr(kProtectMark.size()), form, raw) || raw.size() < kGcmNonceSize + kGcmTagSize) return false;
  Key key;
  if (!plat::FileExists(ProtectKeyPath()) || !ReadKey(key)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
  return crypto::AesGcmOpen(key.bytes, p, p + kGcmNonceSize, raw.size() - kGcmNonceSize, out);
}

}  // namespace zv
