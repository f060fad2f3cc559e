// Internal messages: the payload block and its head, the queued message
// record, the identity of a VCO and the four post functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/export.h"

// Package types: the payload of type t is a block of message pool t.
constexpr uint16_t c_ui16ZvPackageType0 = 0;
constexpr uint16_t c_ui16ZvPackageType8 = 7;  // the largest type
constexpr uint16_t c_ui16ZvPackageTypeNone = 0xFFFF;
constexpr uint32_t c_ui32VekorMsgHeadSize = 12;
// Data bytes after the head, per package type.
constexpr uint32_t c_aui32VekorMsgDataCap[8] = {8, 50, 100, 160, 250, 400, 700, 1350};

constexpr uint16_t c_ui16VekorServiceCount = 13;
constexpr uint16_t c_ui16VekorVcoClassLimit = 58;  // class numbers are below this

// Head of a payload block (the host reads it: a format).
#pragma pack(push, 1)
struct VekorMsgPackage {
  uint8_t ui8Minute;    // local time at queueing
  uint8_t ui8Second;
  uint8_t abSpare[2];   // never written by the queue
  uint32_t ui32Zero;
  uint32_t ui32SeqNo;   // message sequence number
  uint8_t abData[1];    // up to the data cap of the package type
};
#pragma pack(pop)
static_assert(offsetof(VekorMsgPackage, ui8Second) == 1);
static_assert(offsetof(VekorMsgPackage, ui32Zero) == 4);
static_assert(offsetof(VekorMsgPackage, ui32SeqNo) == 8);
static_assert(offsetof(VekorMsgPackage, abData) == c_ui32VekorMsgHeadSize);

// The identity of a VCO instance: class number, account (service class and
// account number) and a 16-byte sub-id. Compared and hashed as a whole.
struct VcoId {
  uint16_t ui16ClassNo = 0;
  uint16_t ui16SrvCls = 0;
  uint32_t ui32Pad = 0;  // always 0, so that the record compares bytewise
  uint64_t ui64ZVID = 0;
  uint8_t abSubID[16] = {};

  VcoId() = default;
  VcoId(uint16_t classNo, uint64_t zvid, uint16_t srvCls, const uint8_t* subId = nullptr)
      : ui16ClassNo(classNo), ui16SrvCls(srvCls), ui64ZVID(zvid) {
    if (subId) std::memcpy(abSubID, subId, sizeof(abSubID));
  }
  bool operator==(const VcoId& o) const { return std::memcmp(this, &o, sizeof(VcoId)) == 0; }

  // The identity text (see VekorMakeVcoIdText).
  std::string Text() const;
};
static_assert(sizeof(VcoId) == 32);

struct VcoIdHash {
  size_t operator()(const VcoId& id) const {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, id.abSubID, 8);
    std::memcpy(&b, id.abSubID + 8, 8);
    uint64_t h = id.ui64ZVID * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(id.ui16ClassNo) << 16 | id.ui16SrvCls) + 0x632BE59BD9B4E019ull +
         (h << 6) + (h >> 2);
    h ^= a * 0xC2B2AE3D27D4EB4Full + b;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// Longest identity text, without its terminator.
constexpr size_t c_nVcoIdTextMax = 62;

// Writes the identity text and a terminator into out (at least 63 bytes);
// returns its length. Class number in 5 characters, account number in 20,
// service class in 3, each left-justified and padded with spaces, then the
// sub-id as 32 lower-case hexadecimal digits: 60 characters. A service
// class above 999 does not fit 3 characters; it is then written whole in 5
// characters, which makes the text 62 characters long. No class up to 999
// gives that length, so two accounts never share an identity text.
size_t VekorMakeVcoIdText(uint16_t classNo, uint64_t zvid, uint16_t srvCls, const uint8_t* subId,
                          char* out);

// One queued message. It never owns its payload: destroying it leaves the
// block alone.
class TVekorMsgEntry {
 public:
  TVekorMsgEntry(const VcoId& to, uint32_t serviceNo, uint16_t packageType, uint8_t* payload)
      : m_ui16ToVcoClassNo(to.ui16ClassNo),
        m_ui16SrvCls(to.ui16SrvCls),
        m_ui64ZVID(to.ui64ZVID),
        m_ui32ServiceNo(serviceNo),
        m_ui16PackageType(packageType),
        m_pPayload(payload) {
    std::memcpy(m_abSubID, to.abSubID, sizeof(m_abSubID));
  }
  virtual ~TVekorMsgEntry() = default;

  uint16_t m_ui16ToVcoClassNo;
  uint16_t m_ui16SrvCls;
  uint64_t m_ui64ZVID;
  uint8_t m_abSubID[16];
  uint32_t m_ui32ServiceNo;
  uint16_t m_ui16PackageType;
  uint8_t* m_pPayload;

  // Entries are made and dropped on every post; they reuse their memory.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

 private:
  friend class TVekorService;
  TVekorMsgEntry* m_pNext = nullptr;  // next message for the same VCO
};

// Queues a message for the VCO asID of service ui16ToServiceID. Stamps the
// payload head first. A message that cannot be queued is logged and its
// payload returned to its pool.
void VekorPutMsgQueue(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo, const VcoId& asID,
                      uint32_t ui32ServiceNo, uint8_t* pPayload, uint16_t ui16PackageType);

// The post functions. ui32DataLen counts the data after the 12-byte head.
// From a successful post on the block belongs to the target VCO; a refused
// post returns it to its pool.
ZV_EXPORT void ZV_STDCALL VekorPostMessage1(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo,
                                            uint32_t ui32ServiceNo, void* pPayload,
                                            uint32_t ui32DataLen, uint16_t ui16PackageType);
ZV_EXPORT void ZV_STDCALL VekorPostMessage2(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo,
                                            uint16_t ui16SrvCls, uint64_t ui64ZVID,
                                            uint32_t ui32ServiceNo, void* pPayload,
                                            uint32_t ui32DataLen, uint16_t ui16PackageType);
ZV_EXPORT void ZV_STDCALL VekorPostMessage3(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo,
                                            const uint8_t* pSubID, uint32_t ui32ServiceNo,
                                            void* pPayload, uint32_t ui32DataLen,
                                            uint16_t ui16PackageType);
ZV_EXPORT void ZV_STDCALL VekorPostMessage4(uint16_t ui16ToServiceID, uint16_t ui16ToVcoClassNo,
                                            uint16_t ui16SrvCls, uint64_t ui64ZVID,
                                            const uint8_t* pSubID, uint32_t ui32ServiceNo,
                                            void* pPayload, uint32_t ui32DataLen,
                                            uint16_t ui16PackageType);
