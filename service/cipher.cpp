/*
 * Wraps Crypto++'s passphrase encryptor and decryptor behind functions that report failure as
 * false instead of throwing. Encrypt and Decrypt share Run and differ in its flag; the other two
 * functions supply the passphrases from settings.
 */
#include "service/cipher.h"

#include <cryptopp/default.h>
#include <cryptopp/filters.h>

#include <exception>
#include <string>

#include "common/settings.h"

namespace zv::svc {
namespace {

bool Run(const uint8_t* in, size_t size, uint32_t passphrase, bool encrypt, std::vector<uint8_t>& out) {
  static const uint8_t kNothing[1] = {0};
  const uint8_t key[4] = {uint8_t(passphrase), uint8_t(passphrase >> 8), uint8_t(passphrase >> 16),
                          uint8_t(passphrase >> 24)};
  std::string result;
  // The final true makes the decryptor throw on a bad key or MAC, and the catch turns that into
  // false with out emptied. The sources own and delete the filters made with new.
  try {
    if (encrypt) {
      CryptoPP::StringSource src(in ? in : kNothing, size, true,
                                 new CryptoPP::LegacyEncryptorWithMAC(key, sizeof(key), new CryptoPP::StringSink(result)));
    } else {
      CryptoPP::StringSource src(in ? in : kNothing, size, true,
                                 new CryptoPP::LegacyDecryptorWithMAC(key, sizeof(key), new CryptoPP::StringSink(result), true));
    }
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
  out.assign(result.begin(), result.end());
  return true;
}

}  // namespace

bool Encrypt(const uint8_t* in, size_t size, uint32_t passphrase, std::vector<uint8_t>& out) {
  return Run(in, size, passphrase, true, out);
}

bool Decrypt(const uint8_t* in, size_t size, uint32_t passphrase, std::vector<uint8_t>& out) {
  return Run(in, size, passphrase, false, out);
}

uint32_t FixedPassphrase() { return zv::SettingU32("udp_fixed_passphrase", 0x7A760001); }

// Unsigned arithmetic wraps, so words below the constants are fine. Differences of 0x10000 and 4
// give 0x40000, and folding in the upper half gives 0x40004.
uint32_t SessionPassphrase(uint32_t word1, uint32_t word2) {
  uint32_t offset = zv::SettingU32("session_key_offset", 1);
  uint32_t decrement = zv::SettingU32("session_key_decrement", 0x0B);
  uint32_t x = (word2 - decrement) * (word1 - offset);
  return x ^ (x >> 16);
}

}  // namespace zv::svc
