// The UDP package: four fixed sizes, the 88-byte head of the packages this
// client sends, the 60-byte head of the packages the servers send, and
// little-endian field access by package offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/layout.h"

// Size classes 0..3.
constexpr uint16_t c_ui16SizeClassCount = 4;
// Bytes of a package on the wire, per size class.
constexpr uint32_t c_aui32WireSize[c_ui16SizeClassCount] = {252, 452, 800, 1432};
// A plain package is its wire size plus this: head 0-87, sub-header area
// 88-211, body from 212.
constexpr uint32_t c_ui32PlainExtra = 212;
constexpr uint32_t c_ui32HeadSize = 88;
constexpr uint32_t c_ui32ServerHeadSize = 60;
constexpr uint32_t c_ui32PlainBodyAt = 212;
constexpr uint32_t c_ui32MinDatagram = 252;
constexpr uint32_t c_ui32MaxDatagram = 1432;

constexpr uint32_t PlainSize(uint16_t sizeClass) { return c_aui32WireSize[sizeClass] + c_ui32PlainExtra; }
// Pools of the wire and plain blocks of a size class.
constexpr int WirePool(uint16_t sizeClass) { return 14 + sizeClass; }
constexpr int PlainPool(uint16_t sizeClass) { return 18 + sizeClass; }

#pragma pack(push, 1)
// Head of every package the client sends (plain and wire offsets 0-87).
struct HelloPackageHead {
  uint8_t abPkgID1[16];       // 0
  uint8_t abPkgID2[6];        // 16; peer packages overwrite 22-31 with the sender
  uint16_t ui16SenderSrvCls;  // 22
  uint64_t ui64SenderZVID;    // 24
  uint16_t ui16PackageSize;   // 32
  uint16_t ui16Zero34;        // 34
  uint32_t ui32SessionNo;     // 36
  uint32_t ui32Zero40;        // 40
  uint32_t ui32WireCode;      // 44
  uint32_t ui32SeqNo;         // 48
  uint32_t ui32Word52;        // 52
  uint16_t ui16DeviceValue;   // 56
  uint16_t ui16Zero58;        // 58
  uint32_t ui32DeviceWord1;   // 60
  uint32_t ui32DeviceWord2;   // 64
  uint16_t ui16SrvCls;        // 68 the account the package concerns
  uint16_t ui16Zero70;        // 70
  uint64_t ui64ZVID;          // 72
  uint32_t ui32Word80;        // 80 0, or a word the kind carries
  uint16_t ui16SendCount;     // 84
  uint16_t ui16SubHeaderLen;  // 86 on the wire
};
// Head of the packages the servers send.
struct HelloServerHead {
  uint8_t abPkgID[32];        // 0
  uint16_t ui16PackageSize;   // 32
  uint16_t ui16Zero34;        // 34
  uint32_t ui32SessionNo;     // 36
  uint32_t ui32Zero40;        // 40
  uint32_t ui32WireCode;      // 44
  uint32_t ui32SeqNo;         // 48
  uint32_t ui32Word52;        // 52
  uint16_t ui16SendCount;     // 56
  uint16_t ui16SubHeaderLen;  // 58
};
#pragma pack(pop)
static_assert(sizeof(HelloPackageHead) == 88);
ZV_AT(HelloPackageHead, ui16SenderSrvCls, 22);
ZV_AT(HelloPackageHead, ui64SenderZVID, 24);
ZV_AT(HelloPackageHead, ui16PackageSize, 32);
ZV_AT(HelloPackageHead, ui32SessionNo, 36);
ZV_AT(HelloPackageHead, ui32WireCode, 44);
ZV_AT(HelloPackageHead, ui32SeqNo, 48);
ZV_AT(HelloPackageHead, ui32Word52, 52);
ZV_AT(HelloPackageHead, ui16DeviceValue, 56);
ZV_AT(HelloPackageHead, ui32DeviceWord1, 60);
ZV_AT(HelloPackageHead, ui32DeviceWord2, 64);
ZV_AT(HelloPackageHead, ui16SrvCls, 68);
ZV_AT(HelloPackageHead, ui64ZVID, 72);
ZV_AT(HelloPackageHead, ui32Word80, 80);
ZV_AT(HelloPackageHead, ui16SendCount, 84);
ZV_AT(HelloPackageHead, ui16SubHeaderLen, 86);
static_assert(sizeof(HelloServerHead) == 60);
ZV_AT(HelloServerHead, ui16PackageSize, 32);
ZV_AT(HelloServerHead, ui32SessionNo, 36);
ZV_AT(HelloServerHead, ui32WireCode, 44);
ZV_AT(HelloServerHead, ui32SeqNo, 48);
ZV_AT(HelloServerHead, ui32Word52, 52);
ZV_AT(HelloServerHead, ui16SendCount, 56);
ZV_AT(HelloServerHead, ui16SubHeaderLen, 58);

// A read-only view of the layout H at offset At of a received package.
// Fields are read at their offsets in the layout, so a field that is not
// in it does not compile; a package too short to hold the whole layout
// reads as zeros.
template <class H, size_t At = 0>
class TZvLayoutView {
 public:
  using Layout = H;
  TZvLayoutView(const uint8_t* p, size_t len) : m_p(p && len >= At + sizeof(H) ? p + At : nullptr) {}
  bool Complete() const { return m_p != nullptr; }

 protected:
  template <class T, size_t Off>
  T Get() const {
    static_assert(Off + sizeof(T) <= sizeof(H), "field outside the layout");
    T v{};
    if (m_p) std::memcpy(&v, m_p + Off, sizeof(T));
    return v;
  }

 private:
  const uint8_t* m_p;
};
#define ZV_VIEW_FIELD(Name, member) \
  decltype(Layout::member) Name() const { return Get<decltype(Layout::member), offsetof(Layout, member)>(); }

// The head of a package this client sends, or another client sent.
class TZvClientHead : public TZvLayoutView<HelloPackageHead> {
 public:
  using TZvLayoutView::TZvLayoutView;
  ZV_VIEW_FIELD(SenderSrvCls, ui16SenderSrvCls)
  ZV_VIEW_FIELD(SenderZVID, ui64SenderZVID)
  ZV_VIEW_FIELD(PackageSize, ui16PackageSize)
  ZV_VIEW_FIELD(SessionNo, ui32SessionNo)
  ZV_VIEW_FIELD(WireCode, ui32WireCode)
  ZV_VIEW_FIELD(SeqNo, ui32SeqNo)
  ZV_VIEW_FIELD(Word52, ui32Word52)
  ZV_VIEW_FIELD(DeviceValue, ui16DeviceValue)
  ZV_VIEW_FIELD(DeviceWord1, ui32DeviceWord1)
  ZV_VIEW_FIELD(DeviceWord2, ui32DeviceWord2)
  ZV_VIEW_FIELD(SrvCls, ui16SrvCls)
  ZV_VIEW_FIELD(ZVID, ui64ZVID)
  ZV_VIEW_FIELD(Word80, ui32Word80)
  ZV_VIEW_FIELD(SendCount, ui16SendCount)
  ZV_VIEW_FIELD(SubHeaderLen, ui16SubHeaderLen)
};

// The head of a package a server sent.
class TZvServerHead : public TZvLayoutView<HelloServerHead> {
 public:
  using TZvLayoutView::TZvLayoutView;
  ZV_VIEW_FIELD(PackageSize, ui16PackageSize)
  ZV_VIEW_FIELD(SessionNo, ui32SessionNo)
  ZV_VIEW_FIELD(WireCode, ui32WireCode)
  ZV_VIEW_FIELD(SeqNo, ui32SeqNo)
  ZV_VIEW_FIELD(Word52, ui32Word52)
  ZV_VIEW_FIELD(SendCount, ui16SendCount)
  ZV_VIEW_FIELD(SubHeaderLen, ui16SubHeaderLen)
};

// Fields by package offset (little-endian, as on the wire).
inline uint16_t PkgU16(const uint8_t* p, size_t off) {
  uint16_t v;
  std::memcpy(&v, p + off, 2);
  return v;
}
inline uint32_t PkgU32(const uint8_t* p, size_t off) {
  uint32_t v;
  std::memcpy(&v, p + off, 4);
  return v;
}
inline uint64_t PkgU64(const uint8_t* p, size_t off) {
  uint64_t v;
  std::memcpy(&v, p + off, 8);
  return v;
}
inline void PkgPutU16(uint8_t* p, size_t off, uint16_t v) { std::memcpy(p + off, &v, 2); }
inline void PkgPutU32(uint8_t* p, size_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }
inline void PkgPutU64(uint8_t* p, size_t off, uint64_t v) { std::memcpy(p + off, &v, 8); }
