// Values that must not lie in the clear in the installation's files (saved
// sign-in values, password digests, the security-question answer, the
// proxy password) are kept protected: AES-256-GCM under a key of this
// installation, written as the field's own form (hexadecimal or Base64) of
// nonce, ciphertext and tag behind the mark "zvp1:".
//
// Every protection draws a random 96-bit nonce, so that equal values give
// different texts. Texts made with the nonce drawn from the value (the
// earlier writers) have the same layout and open alike.
//
// The key is 32 random bytes in the file "zvprotect.key" of the install
// folder, readable and writable by its owner only; the first protection
// makes it. A key file that can never give a key (cut, emptied, a folder in
// its place) is kept aside as "zvprotect.key.damaged" and a fresh key made,
// under a lock on "zvprotect.key.lock" so that all who meet it agree on the
// fresh key; one that cannot be read now is left for later. The user is
// told once. A reader checks the mark before anything else: a text without
// it is no protected value and is read in the field's plain form. A marked
// value that does not open (another installation's key, a changed byte, no
// key) is refused; the caller reads it as empty. Nothing here logs a value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

inline constexpr std::string_view kProtectMark = "zvp1:";

enum class ProtectForm { Hex, Base64 };

// The key file of this installation.
std::string ProtectKeyPath();

bool IsProtectedText(std::string_view text);

// The marked text of the bytes; false (out empty) when the key cannot be
// read or made.
bool ProtectValue(std::string_view plain, ProtectForm form, std::string& out);
// The bytes of a marked text; false (out empty) for a text without the
// mark, one that is not exactly the form's text of nonce, ciphertext and
// tag, a missing key or a failed authentication.
bool UnprotectValue(std::string_view text, ProtectForm form, std::string& out);

// A secret as a stored field (a document's, a database column's) holds
// it. Reading: a marked text is opened (a value that does not open is
// refused, logged under who and what without the value, and read as
// empty); any other text is the caller's
// plain form. Writing: the marked text, an empty value empty; when no key
// can be had, the text last at its place (else empty), logged, so that a
// secret never lands in the clear.
//
// Every sealing draws a new nonce; inside a SecretPlace a secret written
// again unchanged keeps the text last read or written at its place (the
// place and what), so that an unchanged document keeps its bytes. A
// refused text is kept the same way while its value is still blank (empty
// or all zero bytes): a lost key never costs the stored value.
enum class SecretRead { Plain, Opened, Refused };
SecretRead OpenSecret(std::string_view text, bool hexForm, std::string& out, const char* who, const char* what);
std::string SealSecret(std::string_view plain, bool hexForm, const char* who, const char* what);

// Where the secrets read and written meanwhile on this thread are kept: a
// document's path or a database table, and inside it an account's key;
// nested places add up.
class SecretPlace {
 public:
  explicit SecretPlace(std::string_view part);
  ~SecretPlace();
  SecretPlace(const SecretPlace&) = delete;
  SecretPlace& operator=(const SecretPlace&) = delete;

 private:
  size_t m_outer;
};

}  // namespace zv
