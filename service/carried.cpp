/*
 * Decides whether the package inside a relay wrapper may be passed on, and to whom. ReadCarried
 * cuts the carried bytes out of the wrapper, looks their wire code up in a fixed table, and then
 * checks size, addressee and sender against that entry. The table also tells which sub-header form
 * to expect, and so where a second copy of the sender is found.
 */
#include "service/carried.h"

#include <vector>

#include "common/wirecodes.h"
#include "service/cipher.h"
#include "service/wire.h"

namespace zv::svc {

namespace {

enum class Sub { Twenty, Sixty, SixtyEncrypted, Uri };

// One row per accepted wire code. sizeClass indexes kWireSize and is compared with the carrier's
// class; sub selects how the sender is checked.
struct CarriedKind {
  uint32_t code;
  int sizeClass;
  Sub sub;
};

// What the receiving side takes from the relay, with the size class of each.
constexpr CarriedKind kKinds[] = {
    {zvwire::C2C_PeerKeepAlive, 0, Sub::Twenty},
    {zvwire::C2C_IMPKeepAlive, 0, Sub::Sixty},
    {zvwire::C2C_IMPCheck4Relay, 0, Sub::Sixty},
    {zvwire::C2C_IMPReply4Relay, 0, Sub::Sixty},
    {zvwire::C2C_Ack, 0, Sub::Twenty},
    {zvwire::C2C_ReqUriTask, 1, Sub::Uri},
    {zvwire::C2C_EndUriTask, 1, Sub::Uri},
    {zvwire::C2C_Event, 1, Sub::Uri},
    {zvwire::C2C_SendSegment, 3, Sub::Uri},
    {zvwire::C2C_ShortMsg, 1, Sub::SixtyEncrypted},
    {zvwire::C2C_MiddleMsg, 2, Sub::SixtyEncrypted},
    {zvwire::C2C_LongMsg, 3, Sub::SixtyEncrypted},
    {zvwire::C2C_PrsnUpdated_DateTime, 1, Sub::SixtyEncrypted},
    {zvwire::C2C_PrsnUpdated_SmallData, 2, Sub::SixtyEncrypted},
    {zvwire::C2C_PrsnUpdated_Data, 3, Sub::SixtyEncrypted},
    {zvwire::C2C_PrsnRequest_Data, 1, Sub::SixtyEncrypted},
};

const CarriedKind* FindKind(uint32_t code) {
  for (const CarriedKind& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

constexpr size_t kSub60 = 60;
constexpr size_t kSenderInSub = 36;  // u16 class, then the u64 account at 40

}  // namespace

// Fields of out are filled while the checks run, so after false they may be partly set and only
// why is meaningful.
bool ReadCarried(const ByteView& wrapperPlain, int carrier, CarriedPackage& out, std::string& why) {
  if (carrier < 0 || carrier > 3 || !wrapperPlain.Has(kPlainBody, kRelayCapacity[carrier])) {
    why = "no carried package";
    return false;
  }
  // From here on offsets count from the carried package's start, and the view ends at the
  // carrier's capacity.
  ByteView in(wrapperPlain.data() + kPlainBody, kRelayCapacity[carrier]);
  out.code = in.U32(44);
  const CarriedKind* kind = FindKind(out.code);
  if (!kind) {
    why = "carries wire code " + std::to_string(out.code) + ", not a package passed on";
    return false;
  }
  out.sizeClass = kind->sizeClass;
  // A smaller package may ride in a larger carrier, not the reverse: a class 2 message passes in
  // carrier 3 and is refused in carrier 1.
  if (kind->sizeClass > carrier) {
    why = "carried package of size class " + std::to_string(kind->sizeClass) + " exceeds its carrier's " +
          std::to_string(carrier);
    return false;
  }
  if (in.U16(32) != kWireSize[kind->sizeClass]) {
    why = "carried package size " + std::to_string(in.U16(32)) + " is not that of its wire code";
    return false;
  }
  out.sender = {in.U16(22), in.U64(24)};
  out.addressee = {in.U16(68), in.U64(72)};
  if (out.addressee.number == 0) {
    why = "carried package has no addressee";
    return false;
  }
  // Starting from the head's sender lets the Twenty and Uri kinds, where no second sender is read,
  // pass the comparison below.
  AccountId subSender = out.sender;
  if (kind->sub == Sub::Sixty) {
    subSender = {in.U16(kClientHead + kSenderInSub), in.U64(kClientHead + kSenderInSub + 4)};
  } else if (kind->sub == Sub::SixtyEncrypted) {
    // The length comes from the package itself, so it is bounded before Decrypt reads that many
    // bytes.
    size_t h = in.U16(86);
    std::vector<uint8_t> sub;
    if (h > kSub60 + 64 || !in.Has(kClientHead, h) ||
        !Decrypt(in.data() + kClientHead, h, FixedPassphrase(), sub) || sub.size() != kSub60) {
      why = "carried sub-header does not decrypt";
      return false;
    }
    ByteView s(sub);
    subSender = {s.U16(kSenderInSub), s.U64(kSenderInSub + 4)};
  }
  if (subSender != out.sender) {
    why = "carried package names two senders";
    return false;
  }
  return true;
}

}  // namespace zv::svc
