/*
 * Lays out the two packages of the server relay. Both packers write the head first and the body
 * after it, and leave sealing to the caller.
 */
#include "service/relaypackers.h"

#include "service/carried.h"

namespace zv::svc {

ServerPackage PackRelayDelivery(const ServerHead& h, int sizeClass, ByteView carried) {
  // The mask keeps the table index within 0 to 3: class 5 is taken as 1.
  int cls = sizeClass & 3;
  ServerPackage p(kRelayDelivery + uint32_t(cls), cls, ServerSub::Carrier, kRelayCapacity[cls], false);
  WriteServerHead(p, h);
  // A view shorter than the class carries is not sealed.
  if (!carried.Has(0, kRelayCapacity[cls])) p.plain.MarkFailed();
  else p.plain.Put(kPlainBody, carried.data(), kRelayCapacity[cls]);
  return p;
}

ServerPackage PackRelayResult(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                              AccountId addressee) {
  ServerPackage p(code, 0, ServerSub::S36, 16, false);
  WriteServerHead(p, h, to.serviceClass, to.number);
  p.plain.U32(212, answeredSequence);
  p.plain.U16(216, addressee.serviceClass);
  p.plain.U64(220, addressee.number);
  return p;
}

}  // namespace zv::svc
