// The core's only door to Crypto++: digests, gzip between files, and the
// passphrase encryptor and decryptor with MAC (DES-EDE2 in CBC mode, SHA-1,
// HMAC: the library's legacy format, which the peers and servers speak).
// None of these throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::crypto {

bool Md5(const void* data, size_t size, uint8_t out[16]);
bool Sha256(const void* data, size_t size, uint8_t out[32]);

// Gzip (deflate level 6, window 2^15, incompressible input detected) from one
// file into another, or Gunzip with its trailer check. Paths are Linux paths.
// False when the library reported an error; the target may then hold a part.
bool GzipFile(const std::string& source, const std::string& target, bool compress);

// Encrypts or decrypts a whole block; false on a wrong passphrase, a MAC
// mismatch or a malformed input.
bool LegacyTransform(const uint8_t* in, size_t size, const uint8_t* passphrase, size_t passphraseSize, bool encrypt,
                     std::string& out);

}  // namespace zv::crypto
