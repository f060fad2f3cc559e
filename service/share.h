// The share server's part: what clients publish and withdraw, kept so that
// a download request can be answered with who published the file. A file
// is named by the 32-byte field at the start of the publishing bodies (and
// at body offset 12 of the download request).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "service/bytes.h"
#include "service/packers.h"

namespace zv::svc {

using ShareKey = std::array<uint8_t, 32>;

// The file named by the 32-byte field at plain offset `at`.
ShareKey ReadShareKey(const ByteView& plain, size_t at);
inline constexpr size_t kPublishKeyAt = 212;   // 610101-610204, 610301
inline constexpr size_t kDownloadKeyAt = 224;  // 610501

// Fragment entries of 610201-610204 (3, 10, 25, 50); 0 for other codes.
uint16_t FragmentsOf(uint32_t code);

// 610701: the asking program's version, body offsets 36, 38, 40.
struct ProgramVersion {
  uint16_t part[3] = {};
  auto operator<=>(const ProgramVersion&) const = default;
};
ProgramVersion ReadVersionRequest(const ByteView& plain);
// The version the stand-in calls current.
inline constexpr ProgramVersion kCurrentVersion{{1, 0, 0}};

class ShareBook {
 public:
  // False for a key of zeros (a file without a name).
  bool Publish(const ShareKey& key, AccountId by);
  // Fragments count only for a file the account published; the count kept.
  bool AddFragments(const ShareKey& key, AccountId by, uint16_t count, uint16_t& kept);
  bool Withdraw(const ShareKey& key, AccountId by);
  // The accounts that published the file, in account order.
  std::vector<AccountId> Publishers(const ShareKey& key) const;

 private:
  std::map<ShareKey, std::map<AccountId, uint16_t>> m_files;  // fragments per publisher
};

}  // namespace zv::svc
