// Packers of the share server's replies. Each reply names the request it
// answers by its sequence number at plain 212; the clients read nothing
// else of them, so the rest is the stand-in's own content (README).
#pragma once

#include <cstdint>
#include <vector>

#include "service/packers.h"
#include "service/share.h"
#include "service/wire.h"

namespace zv::svc {

// 610102, 610103, 610205-610209, 610302: results of publishing and
// withdrawing (S36, 40-byte plain body; 452 bytes, 610208 and 610209 800):
// 212 answered sequence, 216 u16 result (0 done, 1 refused), 218 u16 the
// fragments kept for the file, 220 the file's 32-byte key.
ServerPackage PackPublishResult(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                uint16_t result, uint16_t fragments, const ShareKey& key);

// 610502: nothing is published under the key (S24, 36-byte plain body, 452
// bytes): 212 answered sequence, 216 the key.
ServerPackage PackDownloadNone(const ServerHead& h, uint32_t answeredSequence, const ShareKey& key);

// A publisher as a download reply lists it.
struct ShareSource {
  AccountId account;
  uint32_t ip = 0;
  uint16_t port = 0;
};
inline constexpr size_t kDownloadSources[3] = {9, 19, 28};  // 610503, 610504, 610505

// 610503 (452 bytes, 184-byte body), 610504 (800, 344), 610505 (800, 488),
// the smallest that holds the sources (at most 28 are listed): S24, body
// encrypted: 212 answered sequence, 216 u16 count, 220 the key, from 252
// entries of 16 bytes {u64 account number, u32 IPv4, u16 port, u16 service
// class}.
ServerPackage PackDownloadSources(const ServerHead& h, uint32_t answeredSequence, const ShareKey& key,
                                  const std::vector<ShareSource>& sources);

// 610702 (the asker's version is current) and 610703 (a newer one exists):
// S24, 12-byte plain body, 252 bytes: 212 answered sequence, 216, 218, 220
// u16 the current version.
ServerPackage PackVersionReply(uint32_t code, const ServerHead& h, uint32_t answeredSequence,
                               const ProgramVersion& current);

}  // namespace zv::svc
