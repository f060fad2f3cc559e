// The two digests a sign-in offers for a password: the server digest, MD5
// of its first 16 bytes (zero-padded), and the check digest, MD5 of sixteen
// rounds of SHA-256 over the same bytes. The password never leaves here.
#pragma once

#include <cstdint>
#include <string>

namespace zvhost {

void PasswordDigests(const std::string& password, uint8_t server[16], uint8_t check[16]);

}  // namespace zvhost
