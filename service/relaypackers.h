// Packers of the server relay: the delivery of a carried package to its
// addressee and the result the sender gets.
#pragma once

#include <cstdint>

#include "service/bytes.h"
#include "service/packers.h"
#include "service/wire.h"

namespace zv::svc {

// 630705-630708 by the carrier's size class: the 60-byte head, then the
// carried package from wire offset 60, its wrapper's k bytes as they came
// (162, 362, 712 or 1340). No sub-header, nothing encrypted.
ServerPackage PackRelayDelivery(const ServerHead& h, int sizeClass, ByteView carried);

// 630709-630711, relay results (S36, 16-byte plain body, 252 bytes): 212 the
// answered wrapper's sequence number, 216 u16 and 220 u64 the addressee.
ServerPackage PackRelayResult(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                              AccountId addressee);

}  // namespace zv::svc
