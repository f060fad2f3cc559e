/*
 * Puts digests, HMAC, gzip, passphrase encryption, AES-GCM and random bytes behind plain functions
 * that report failure as false. Each call builds its own Crypto++ objects, so calls share no state
 * and need no order. The stream functions chain a source, a filter and a sink, and the source
 * pumps everything inside its constructor. Reaching the return after it therefore means that the
 * whole input went through and that a MAC or tag, where there is one, matched.
 */
#include "corehub/runtime/cryptowrap.h"

// Must stand before md5.h is included: that header declares the CryptoPP::Weak namespace, which
// Md5 needs, only when this macro is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/gzip.h>
#include <crypto++/hmac.h>
#include <crypto++/aes.h>
#include <crypto++/gcm.h>
#include <crypto++/md5.h>
#include <crypto++/osrng.h>
#include <crypto++/sha.h>

#include <exception>

namespace zv::crypto {

bool Md5(const void* data, size_t size, uint8_t out[16]) {
  try {
    CryptoPP::Weak::MD5 h;
    h.CalculateDigest(out, static_cast<const CryptoPP::byte*>(data), size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Sha256(const void* data, size_t size, uint8_t out[32]) {
  try {
    CryptoPP::SHA256 h;
    h.CalculateDigest(out, static_cast<const CryptoPP::byte*>(data), size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool GzipFile(const std::string& source, const std::string& target, bool compress) {
  try {
    if (compress) {
      // The source owns the filter and the filter owns its sink, so the bare new expressions are
      // released with src, also when pumping throws.
      CryptoPP::FileSource src(source.c_str(), true,
                               new CryptoPP::Gzip(new CryptoPP::FileSink(target.c_str(), true), 6, 15, true));
    } else {
      CryptoPP::FileSource src(source.c_str(), true,
                               new CryptoPP::Gunzip(new CryptoPP::FileSink(target.c_str(), true), false));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LegacyTransform(const uint8_t* in, size_t size, const uint8_t* passphrase, size_t passphraseSize, bool encrypt,
                     std::string& out) {
  out.clear();
  try {
    if (encrypt) {
      CryptoPP::StringSource src(in, size, true,
                                 new CryptoPP::LegacyEncryptorWithMAC(passphrase, passphraseSize,
                                                                      new CryptoPP::StringSink(out)));
    } else {
      // The final true makes a failed check throw, which the catch below turns into false.
      CryptoPP::StringSource src(in, size, true,
                                 new CryptoPP::LegacyDecryptorWithMAC(passphrase, passphraseSize,
                                                                      new CryptoPP::StringSink(out), true));
    }
    return true;
  } catch (const std::exception&) {
    // The sink may already have appended output when the error came; clearing it keeps a partial
    // result from the caller.
    out.clear();
    return false;
  }
}

bool HmacSha256(const uint8_t* key, size_t keySize, const void* data, size_t size, uint8_t out[32]) {
  try {
    CryptoPP::HMAC<CryptoPP::SHA256> h(key, keySize);
    h.CalculateDigest(out, static_cast<const CryptoPP::byte*>(data), size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RandomBytes(uint8_t* out, size_t size) {
  try {
    // The pool is seeded from the operating system in its constructor, so a seeding failure also
    // ends as false.
    CryptoPP::AutoSeededRandomPool pool;
    pool.GenerateBlock(out, size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool AesGcmSeal(const uint8_t key[kAesKeySize], const uint8_t nonce[kGcmNonceSize], const void* plain, size_t size,
                std::string& out) {
  out.clear();
  try {
    // Declared before the source because the filter keeps a reference to it. A nonce must not be
    // used twice with the same key.
    CryptoPP::GCM<CryptoPP::AES>::Encryption e;
    e.SetKeyWithIV(key, kAesKeySize, nonce, kGcmNonceSize);
    CryptoPP::StringSource src(static_cast<const CryptoPP::byte*>(plain), size, true,
                               new CryptoPP::AuthenticatedEncryptionFilter(e, new CryptoPP::StringSink(out), false,
                                                                           kGcmTagSize));
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

bool AesGcmOpen(const uint8_t key[kAesKeySize], const uint8_t nonce[kGcmNonceSize], const void* sealed,
                size_t size, std::string& out) {
  out.clear();
  // A sealed value is its plain size plus 16, so 5 bytes seal to 21 and an empty value to exactly
  // 16; anything shorter cannot hold a tag.
  if (size < kGcmTagSize) return false;
  try {
    CryptoPP::GCM<CryptoPP::AES>::Decryption d;
    d.SetKeyWithIV(key, kAesKeySize, nonce, kGcmNonceSize);
    CryptoPP::StringSource src(
        static_cast<const CryptoPP::byte*>(sealed), size, true,
        new CryptoPP::AuthenticatedDecryptionFilter(d, new CryptoPP::StringSink(out),
                                                    CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION,
                                                    kGcmTagSize));
    return true;
  } catch (const std::exception&) {
    // The tag comes last, so plaintext may have reached out before the mismatch was found.
    out.clear();
    return false;
  }
}

}  // namespace zv::crypto
