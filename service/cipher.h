// The package cipher as the clients speak it: Crypto++'s legacy passphrase
// encryptor with MAC (DES-EDE2 in CBC mode, HMAC-SHA1), keyed by the four
// little-endian bytes of a 32-bit value. The fixed pre-login value and the
// constants of the session value are settings of zvsettings.ini, shared with
// the clients; none of them is ever printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::svc {

// False on a wrong passphrase, a MAC mismatch or a malformed input.
bool Encrypt(const uint8_t* in, size_t size, uint32_t passphrase, std::vector<uint8_t>& out);
bool Decrypt(const uint8_t* in, size_t size, uint32_t passphrase, std::vector<uint8_t>& out);

// "udp_fixed_passphrase": the passphrase before a session exists.
uint32_t FixedPassphrase();
// The session passphrase a client derives from the two session words of its
// sign-in reply ("session_key_offset", "session_key_decrement").
uint32_t SessionPassphrase(uint32_t word1, uint32_t word2);

}  // namespace zv::svc
