/*
 * Posts internal messages to the services' queues. The four post calls differ only in where the
 * target's identity comes from; they all go through Post, which checks destination and size,
 * builds the id and passes it to VekorPutMsgQueue. That stamps the payload's head, wraps the
 * payload in an entry and offers it to the service; on a refusal the entry is dropped and the
 * payload goes back to its pool. The cached stamp time and the list of spare entries are plain
 * globals without a lock here, so this code counts on one thread at a time.
 */
#include "corehub/runtime/vekormsg.h"

#include <new>

#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "platform/clock.h"

namespace {

// Writes text left-justified in a field of width characters.
char* PutField(char* out, const char* text, size_t width) {
  // Longer text is cut at the width and no terminator is written, so fields can follow each other
  // directly: "42" in a width of 5 becomes "42" and three spaces.
  size_t n = std::strlen(text);
  if (n > width) n = width;
  std::memcpy(out, text, n);
  std::memset(out + n, ' ', width - n);
  return out + width;
}

// Local minute and second for the head stamp, from the coarse clock (the
// stamp has whole seconds); the conversion runs once per second of the
// clock, not once per post.
struct StampTime {
  // A value the clock does not give, so the first post always converts.
  int64_t second = INT64_MIN;
  uint8_t minute = 0;
  uint8_t sec = 0;
};
StampTime g_stampTime;

// Fills bytes 0 and 1 with minute and second, 4 to 7 with zero and 8 to 11 with the next sequence
// number; bytes 2 and 3 are left as the sender set them. The payload must be non-null and at least
// 12 bytes long.
void StampHead(uint8_t* payload) {
  int64_t ms = plat::NowMsCoarse();
  // Rounds down for times before 1970 as well: -1 ms gives -(1000 / 1000) = -1, where plain
  // division would give second 0.
  int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  if (s != g_stampTime.second) {
    plat::LocalTime t = plat::ToLocalTime(static_cast<time_t>(s));
    g_stampTime.second = s;
    g_stampTime.minute = static_cast<uint8_t>(t.minute);
    g_stampTime.sec = static_cast<uint8_t>(t.second);
  }
  payload[0] = g_stampTime.minute;
  payload[1] = g_stampTime.sec;
  uint32_t zero = 0;
  uint32_t seq = VekorNextMsgSeqNo();
  std::memcpy(payload + 4, &zero, 4);
  std::memcpy(payload + 8, &seq, 4);
}

// A refused message's block goes back to its pool: nobody else would. A
// payload of type 0xFFFF is not a pool block and stays with its owner.
void ReturnRefusedPayload(uint8_t* payload, uint16_t packageType) {
  // The pool is found from the block's address, not from the package type, so this also works when
  // the type itself was the reason for the refusal.
  if (payload && packageType != c_ui16ZvPackageTypeNone) VekorFreePayload(payload);
}

// The type is compared with the highest package type before it indexes the size table; the other
// order would read past the table. A payload of no package type has no size limit to meet.
bool PostFits(uint16_t toService, uint16_t toClass, uint32_t dataLen, uint16_t packageType) {
  if (toService >= c_ui16VekorServiceCount || toClass >= c_ui16VekorVcoClassLimit) return false;
  if (packageType == c_ui16ZvPackageTypeNone) return true;
  return packageType <= c_ui16ZvPackageType8 && dataLen <= c_aui32VekorMsgDataCap[packageType];
}

// For a pool payload this call takes ownership whatever the outcome: it ends up in a queue or back
// in its pool, so the caller must not touch it afterwards. A message refused here is not stamped
// and uses no sequence number.
void Post(uint16_t toService, uint16_t toClass, uint16_t srvCls, uint64_t zvid, const uint8_t* subId,
          uint32_t serviceNo, void* payload, uint32_t dataLen, uint16_t packageType) {
  uint8_t* block = static_cast<uint8_t*>(payload);
  if (!PostFits(toService, toClass, dataLen, packageType)) {
    zv::LogAppend(
        "VekorPostMessage() error: ui16ToServiceID or ui16ToVcoClassNo or VekorMsg package Size NOT fit");
    ReturnRefusedPayload(block, packageType);
    return;
  }
  VcoId id(toClass, zvid, srvCls, subId);
  VekorPutMsgQueue(toService, toClass, id, serviceNo, block, packageType);
}

// Entries that were dropped, kept for the next posts. Sanitizer builds use
// the heap directly so that a stale entry is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t c_nSpareEntriesMax = 0;
#else
// Upper bound of the spare list; entries dropped beyond it go back to the heap. With 0 the list
// stays empty and each entry comes from the heap.
constexpr size_t c_nSpareEntriesMax = 16384;
#endif
// Laid over the memory of a dropped entry, so the link needs no storage of its own.
struct SpareEntry {
  SpareEntry* next;
};
SpareEntry* g_pSpareEntries = nullptr;
// Must match the length of the list, since operator delete relies on it for the bound.
size_t g_nSpareEntries = 0;

}  // namespace

// Builds the text from fixed-width fields: class 5, ZVID 20, server class 3 or 5, then the sub id
// in hex, with 16 zero bytes standing in for a null sub id. Returns the length without the
// terminator, for which out needs one more byte.
size_t VekorMakeVcoIdText(uint16_t classNo, uint64_t zvid, uint16_t srvCls, const uint8_t* subId,
                          char* out) {
  // Holds the 20 digits of the largest 64-bit value and a terminator. The buffer is reused, so
  // each number must be copied out before the next is converted.
  char num[24];
  char* p = out;
  p = PutField(p, ulltoa(classNo, num, 10), 5);
  p = PutField(p, ulltoa(zvid, num, 10), 20);
  // A field of 3 would cut 1000 to "100", so values above 999 get 5, enough for 65535. The text is
  // then two characters longer.
  p = PutField(p, ulltoa(srvCls, num, 10), srvCls > 999 ? 5 : 3);
  static const uint8_t zero[16] = {};
  p += VekorEncdecBin2Hex(subId ? subId : zero, 16, p);
  *p = '\0';
  return static_cast<size_t>(p - out);
}

std::string VcoId::Text() const {
  char buf[c_nVcoIdTextMax + 1];
  size_t n = VekorMakeVcoIdText(ui16ClassNo, ui64ZVID, ui16SrvCls, abSubID, buf);
  return std::string(buf, n);
}

// Takes the most recently dropped entry first. The size test keeps a larger derived type from
// getting a block too small for it. When the list is empty the heap is asked, which may throw;
// VekorPutMsgQueue catches that.
void* TVekorMsgEntry::operator new(size_t size) {
  if (size == sizeof(TVekorMsgEntry) && g_pSpareEntries) {
    SpareEntry* e = g_pSpareEntries;
    g_pSpareEntries = e->next;
    --g_nSpareEntries;
    return e;
  }
  return ::operator new(size);
}

// The destructor has already run, so the first bytes are free to hold the link.
void TVekorMsgEntry::operator delete(void* p) noexcept {
  if (!p) return;
  if (g_nSpareEntries < c_nSpareEntriesMax) {
    SpareEntry* e = static_cast<SpareEntry*>(p);
    e->next = g_pSpareEntries;
    g_pSpareEntries = e;
    ++g_nSpareEntries;
    return;
  }
  ::operator delete(p);
}

// Returns nothing: a refusal shows only in the log and in the payload going back to its pool.
void VekorPutMsgQueue(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, const VcoId& asID,
                      uint32_t ui32ServiceNo, uint8_t* pPayload, uint16_t ui16PackageType) {
  // Stamped before the entry is queued, since the payload belongs to the queue afterwards. A
  // message refused further down has therefore already used up a sequence number.
  if (ui16PackageType != c_ui16ZvPackageTypeNone && pPayload) StampHead(pPayload);

  // An unknown service number and an empty slot both give null, which is then handled like a
  // missing target.
  TVekorService* service =
      ui16ToServiceID < c_ui16VekorServiceCount ? g_pVekorServices[ui16ToServiceID] : nullptr;
  TVekorMsgEntry* entry = nullptr;
  try {
    // If memory runs out, entry stays null and Enqueue is still called with it, so its result
    // decides what follows.
    entry = new TVekorMsgEntry(asID, ui32ServiceNo, ui16PackageType, pPayload);
  } catch (const std::bad_alloc&) {
  }
  TVekorService::EnqueueResult r =
      service ? service->Enqueue(asID, ui16ToVcoClassNo, entry) : TVekorService::NoVco;
  if (r == TVekorService::Queued) {
    // The first message of a service between passes calls for a pass.
    if (service->QueuedTotal() == 1) zv::WakeTicker();
    // Entry and payload now belong to the service; falling through would free both while they are
    // queued.
    return;
  }
  // Harmless when entry is null. Results other than the two tested below are refused without a log
  // line.
  delete entry;
  if (r == TVekorService::NoVco) {
    zv::LogAppendF("VekorPutMsgQueue() ui16ToServiceID=%d, asID=\"%s\", error: (m_pVcoLog) idx < 0",
                   ui16ToServiceID, asID.Text().c_str());
  } else if (r == TVekorService::NoClassQueue) {
    zv::LogAppendF("VekorPutMsgQueue() ui16ToVcoClassNo=%d error: (m_pMsgLog) idx < 0",
                   ui16ToVcoClassNo);
  }
  ReturnRefusedPayload(pPayload, ui16PackageType);
}

// Addresses the current user's object, with the identity read at the time of the post and no sub
// id.
void VekorPostMessage1(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, uint32_t ui32ServiceNo,
                       void* pPayload, uint32_t ui32DataLen, uint16_t ui16PackageType) {
  uint16_t srvCls;
  uint64_t zvid;
  zv::CurrentUserIdentity(srvCls, zvid);
  Post(ui16ToServiceID, ui16ToVcoClassNo, srvCls, zvid, nullptr, ui32ServiceNo, pPayload, ui32DataLen,
       ui16PackageType);
}

// For a target of another user: the caller names the identity, and the current one is not looked
// up.
void VekorPostMessage2(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, uint16_t ui16SrvCls,
                       uint64_t ui64ZVID, uint32_t ui32ServiceNo, void* pPayload, uint32_t ui32DataLen,
                       uint16_t ui16PackageType) {
  Post(ui16ToServiceID, ui16ToVcoClassNo, ui16SrvCls, ui64ZVID, nullptr, ui32ServiceNo, pPayload,
       ui32DataLen, ui16PackageType);
}

// The current user again, with a sub id to tell apart several objects of one class.
void VekorPostMessage3(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, const uint8_t* pSubID,
                       uint32_t ui32ServiceNo, void* pPayload, uint32_t ui32DataLen,
                       uint16_t ui16PackageType) {
  uint16_t srvCls;
  uint64_t zvid;
  zv::CurrentUserIdentity(srvCls, zvid);
  Post(ui16ToServiceID, ui16ToVcoClassNo, srvCls, zvid, pSubID, ui32ServiceNo, pPayload, ui32DataLen,
       ui16PackageType);
}

// The full form, in which the caller supplies every part of the id.
void VekorPostMessage4(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, uint16_t ui16SrvCls,
                       uint64_t ui64ZVID, const uint8_t* pSubID, uint32_t ui32ServiceNo,
                       void* pPayload, uint32_t ui32DataLen, uint16_t ui16PackageType) {
  Post(ui16ToServiceID, ui16ToVcoClassNo, ui16SrvCls, ui64ZVID, pSubID, ui32ServiceNo, pPayload,
       ui32DataLen, ui16PackageType);
}
