// The records of the protocol engine's queues: the hello-queue node, the
// send entry and the receive entry. They never leave the core, so their
// pool blocks (pools 8 to 10) take the size they have here.
#pragma once

#include <cstdint>

// One send entry: a pool-10 block when it stands alone, or a send-ring slot.
// It owns its plain and wire blocks.
struct THelSendEntry {
  uint32_t ui32WireCode;
  uint8_t* pPackagePlain;  // pool 18 + size class
  uint8_t* pPackageWire;   // pool 14 + size class
  uint16_t ui16SizeClass;
  uint32_t ui32DeviceWord1;
  uint32_t ui32DeviceWord2;
  uint32_t ui32PlainBodySize;  // body bytes from plain offset 212
  uint32_t ui32WireLen;        // bytes of the wire package in use
  uint32_t ui32PeerIP;         // destination, host order
  uint16_t ui16PeerPort;
  uint32_t bDirect;
  uint32_t tmRecv;
  uint32_t tmCreate;
  uint32_t tmDue;
};

// One receive-ring slot: the same shape; the package block sits where a
// send entry keeps its wire block. ui32WireLen holds the datagram's length,
// so that readers bound themselves by what arrived.
struct THelRecvEntry {
  uint32_t ui32WireCode;
  uint8_t* pUnused;
  uint8_t* pPackage;  // pool 14 + size class, the class's full size
  uint16_t ui16SizeClass;
  uint32_t ui32Unused1;
  uint32_t ui32Unused2;
  uint32_t ui32Unused3;
  uint32_t ui32WireLen;  // bytes of the datagram (at most the class size)
  uint32_t ui32PeerIP;   // source, host order
  uint16_t ui16PeerPort;
  uint32_t ui32Unused4;
  uint32_t tmRecv;
  uint32_t ui32Unused5;
  uint32_t ui32Unused6;
};
static_assert(sizeof(THelRecvEntry) == sizeof(THelSendEntry));

constexpr uint16_t c_ui16NoSizeClass = 0xFFFF;

// One hello-queue node: a VCO's request (service number below 600000, with
// its payload) or a ready send entry (a wire code). It owns both.
struct THelMsgEntry {
  uint32_t ui32ServiceNo;    // or the wire code of a ready send entry
  uint16_t ui16PackageType;  // 0..7, 0xFFFF none; a ready entry: its size class
  uint8_t* pPayload;
  THelSendEntry* pSendEntry;  // pool 10
  THelMsgEntry* pNext;
};

constexpr uint32_t c_ui32FirstWireCode = 600000;

// Returns the plain block to pool 18 + class, the wire block to pool 14 +
// class and the entry to pool 10. A size class above 3 frees no block.
void VekorFreeSendEntry(THelSendEntry* pEntry, uint16_t ui16SizeClass);
