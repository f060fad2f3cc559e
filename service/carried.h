// The peer package a server-relay wrapper carries, as the server reads it
// before passing it on. The wrapper's k bytes (162, 362, 712 or 1340 by its
// class) sit at plain 212; the carried package's own offsets count from
// there. Nothing is read outside those k bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/wirecodes.h"
#include "service/bytes.h"
#include "service/packers.h"

namespace zv::svc {

inline constexpr uint32_t kRelayWrapper = zvwire::C2S_RelayPackage252;   // 630701-630704 by size class
inline constexpr uint32_t kRelayDelivery = zvwire::S2C_RelayPackage252;  // 630705-630708 by size class
inline constexpr uint32_t kRelayFailed = zvwire::S2C_RelayFailed;        // the addressee cannot be reached
inline constexpr uint32_t kRelayDelivered = zvwire::S2C_RelayDelivered;  // passed on to the addressee
inline constexpr uint32_t kRelayRepeated = zvwire::S2C_RelayRepeated;    // a repeat of a wrapper already passed on
inline constexpr size_t kRelayCapacity[4] = {162, 362, 712, 1340};

struct CarriedPackage {
  uint32_t code = 0;     // its head 44
  int sizeClass = 0;     // of its code (its head 32 gives the same size)
  AccountId sender;      // its head 22, 24
  AccountId addressee;   // its head 68, 72
};

// Reads and checks the package that a wrapper of size class `carrier` holds
// (the wrapper opened in its plain form). Refused, with the reason in `why`:
// a code that the receiving side does not take from the relay; a package
// whose size class exceeds the carrier's or whose head 32 is not the size
// of its code; a sender in its sub-header (the kinds with the 60-byte
// sub-header; the encrypted ones are opened with the fixed passphrase) that
// is not the one at head 22-31; an addressee of 0.
bool ReadCarried(const ByteView& wrapperPlain, int carrier, CarriedPackage& out, std::string& why);

}  // namespace zv::svc
