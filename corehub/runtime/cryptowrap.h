// The core's only door to Crypto++: digests, gzip between files, and the
// passphrase encryptor and decryptor with MAC (DES-EDE2 in CBC mode, SHA-1,
// HMAC: the library's legacy format, which the peers and servers speak),
// random bytes for keys, and AES-GCM for values kept on this machine.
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

bool HmacSha256(const uint8_t* key, size_t keySize, const void* data, size_t size, uint8_t out[32]);

// Bytes of the operating system's random source (for keys and nonces).
bool RandomBytes(uint8_t* out, size_t size);

inline constexpr size_t kAesKeySize = 32;
inline constexpr size_t kGcmNonceSize = 12;
inline constexpr size_t kGcmTagSize = 16;
// AES-256-GCM: out is the ciphertext followed by the 16-byte tag.
bool AesGcmSeal(const uint8_t key[kAesKeySize], const uint8_t nonce[kGcmNonceSize], const void* plain, size_t size,
                std::string& out);
// The reverse; false (out empty) when the tag does not match the key, the
// nonce and the bytes.
bool AesGcmOpen(const uint8_t key[kAesKeySize], const uint8_t nonce[kGcmNonceSize], const void* sealed,
                size_t size, std::string& out);

}  // namespace zv::crypto
