// The flat records of the HTTP task program's link with the host and of its
// HTTP agent, with the link's slot codes and window messages. Little-endian,
// texts are GBK arrays holding at most size-1 bytes before their zero.
#pragma once

#include <cstdint>

#include "common/layout.h"

#pragma pack(push, 1)

// One download, filled by the host, passed whole to the agent and back.
// Beyond the key the layout is the agent's and the host's own.
struct alignas(4) TZvDownloadTask {
  uint32_t ui32Layout;      // 0 kZvDownloadLayout
  uint32_t ui32HostTaskId;  // 4 the host's number, handed back unchanged
  int32_t i32Result;        // 8 ZV_HTTP_* result of the agent
  int32_t i32HttpStatus;    // 12 the last response's status, 0 when none
  uint64_t ui64Bytes;       // 16 bytes of the file when done
  uint64_t ui64Total;       // 24 size the server announced, 0 when unknown
  char strTaskKey[128];     // 32 duplicate key
  char strUrl[1024];        // 160 http or https address
  char strDest[512];        // 1184 system path relative to the install folder
  uint8_t abReserved[80];   // 1696
};
static_assert(sizeof(TZvDownloadTask) == 1776);
ZV_AT(TZvDownloadTask, i32Result, 8);
ZV_AT(TZvDownloadTask, i32HttpStatus, 12);
ZV_AT(TZvDownloadTask, ui64Bytes, 16);
ZV_AT(TZvDownloadTask, ui64Total, 24);
ZV_AT(TZvDownloadTask, strTaskKey, 32);
ZV_AT(TZvDownloadTask, strUrl, 160);
ZV_AT(TZvDownloadTask, strDest, 1184);

constexpr uint32_t kZvDownloadLayout = 1;

// One service request from the host, and one answer record back to it.
struct alignas(4) TMorvexTask {
  char strTaskKey[128];       // 0 duplicate key; zero in an answer
  uint32_t ui32ServiceNo;     // 128
  uint32_t ui32Ref;           // 132
  uint16_t ui16ServiceClass;  // 136
  uint16_t ui16Pad;           // 138
  uint64_t ui64ZVID;          // 140 only 4-aligned
  char strHeadText[66];       // 148
  uint16_t ui16Extra;         // 214
  int32_t i32CheckValue;      // 216
  uint32_t ui32Extra;         // 220
  int16_t i16Status;          // 224
  uint16_t ui16Pad2;          // 226
  uint8_t byBody[4240];       // 228 parameter text, or the answer record
};
static_assert(sizeof(TMorvexTask) == 4468);
ZV_AT(TMorvexTask, ui32ServiceNo, 128);
ZV_AT(TMorvexTask, ui32Ref, 132);
ZV_AT(TMorvexTask, ui16ServiceClass, 136);
ZV_AT(TMorvexTask, ui64ZVID, 140);
ZV_AT(TMorvexTask, strHeadText, 148);
ZV_AT(TMorvexTask, ui16Extra, 214);
ZV_AT(TMorvexTask, i32CheckValue, 216);
ZV_AT(TMorvexTask, ui32Extra, 220);
ZV_AT(TMorvexTask, i16Status, 224);
ZV_AT(TMorvexTask, byBody, 228);

// The head of one request as the agent posts it.
struct alignas(4) TMorvexRequest {
  uint32_t ui32ServiceNo;     // 0
  uint32_t ui32Ref;           // 4
  uint16_t ui16ServiceClass;  // 8
  uint16_t ui16Pad;           // 10
  uint64_t ui64ZVID;          // 12 only 4-aligned
  char strHeadText[66];       // 20 at most 64 characters
  uint16_t ui16Extra;         // 86
  int32_t i32CheckValue;      // 88
  uint32_t ui32Extra;         // 92
};
static_assert(sizeof(TMorvexRequest) == 96);
ZV_AT(TMorvexRequest, ui32Ref, 4);
ZV_AT(TMorvexRequest, ui16ServiceClass, 8);
ZV_AT(TMorvexRequest, ui64ZVID, 12);
ZV_AT(TMorvexRequest, strHeadText, 20);
ZV_AT(TMorvexRequest, ui16Extra, 86);
ZV_AT(TMorvexRequest, i32CheckValue, 88);
ZV_AT(TMorvexRequest, ui32Extra, 92);

// The head that starts the service's answer to one request.
struct alignas(4) TMorvexAnswerHead {
  int32_t i32AnswerNo;        // 0 such as 800403
  uint32_t ui32Ref;           // 4
  uint16_t ui16ServiceClass;  // 8
  uint16_t ui16Pad;           // 10
  uint32_t ui32ZVIDLow;       // 12
  uint32_t ui32ZVIDHigh;      // 16
  int16_t i16Status;          // 20
  uint16_t ui16Pad2;          // 22
};
static_assert(sizeof(TMorvexAnswerHead) == 24);
ZV_AT(TMorvexAnswerHead, ui32Ref, 4);
ZV_AT(TMorvexAnswerHead, ui16ServiceClass, 8);
ZV_AT(TMorvexAnswerHead, ui32ZVIDLow, 12);
ZV_AT(TMorvexAnswerHead, ui32ZVIDHigh, 16);
ZV_AT(TMorvexAnswerHead, i16Status, 20);

#pragma pack(pop)

// Slot codes of the link: a 32-bit code, then the record.
constexpr int32_t HTTPMSG_DOWNLOAD_TASK = 100000;     // from the host, TZvDownloadTask
constexpr int32_t HTTPMSG_REQUEST_TASK = 100001;      // from the host, TMorvexTask
constexpr int32_t HTTPMSG_DOWNLOAD_DONE = 200000;     // to the host, TZvDownloadTask
constexpr int32_t HTTPMSG_DOWNLOAD_REJECTED = 200001; // to the host, the task unchanged
constexpr int32_t HTTPMSG_REQUEST_RESULT = 200002;    // to the host, TMorvexTask

// Window messages of the link, wParam and lParam 0.
constexpr uint32_t WM_DORUVEZOROZ_HANDSHAKE = 2384;         // to the host
constexpr uint32_t WM_DORUVEZOROZ_MSG_TO_PLATFORM = 2385;   // to the host
constexpr uint32_t WM_DORUVEZOROZ_NOP = 2387;               // from the host
constexpr uint32_t WM_DORUVEZOROZ_CLEAR_TASKS = 2388;       // from the host
constexpr uint32_t WM_DORUVEZOROZ_KEEPALIVE = 2389;         // from the host
constexpr uint32_t WM_DORUVEZOROZ_MSG_FROM_PLATFORM = 2390; // from the host
constexpr uint32_t WM_DORUVEZOROZ_QUIT = 2391;              // from the host

// The link's rings: slots per ring and bytes per slot.
constexpr uint32_t kHttpLinkSlots = 500;
constexpr uint32_t kHttpLinkSlotBytes = 5504;
static_assert(4 + sizeof(TMorvexTask) <= kHttpLinkSlotBytes);
