#include "corehub/runtime/cryptowrap.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/gzip.h>
#include <crypto++/md5.h>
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
      CryptoPP::StringSource src(in, size, true,
                                 new CryptoPP::LegacyDecryptorWithMAC(passphrase, passphraseSize,
                                                                      new CryptoPP::StringSink(out), true));
    }
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

}  // namespace zv::crypto
