/*
 * Pads or cuts the password to one 16-byte block, derives both digests from it with Crypto++ and
 * wipes the working buffers.
 */
#include "host/passdigests.h"

// Crypto++ opens the Weak namespace only if this precedes md5.h.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <crypto++/misc.h>
#include <crypto++/sha.h>

#include <cstring>

namespace zvhost {

void PasswordDigests(const std::string& password, uint8_t server[16], uint8_t check[16]) {
  uint8_t input[16] = {};
  std::memcpy(input, password.data(), password.size() < 16 ? password.size() : 16);
  CryptoPP::Weak::MD5().CalculateDigest(server, input, 16);
  uint8_t h[32];
  CryptoPP::SHA256().CalculateDigest(h, input, 16);
  // Fifteen more on top of the one above make sixteen.
  for (int i = 0; i < 15; ++i) CryptoPP::SHA256().CalculateDigest(h, h, 32);
  CryptoPP::Weak::MD5().CalculateDigest(check, h, 32);
  CryptoPP::SecureWipeBuffer(input, sizeof(input));
  CryptoPP::SecureWipeBuffer(h, sizeof(h));
}

}  // namespace zvhost
