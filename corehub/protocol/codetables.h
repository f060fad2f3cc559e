// The two tables between internal service numbers and wire codes: the
// encoder (64 send requests: wire code, package type, size class and
// packer) and the decoder (106 received wire codes: sign-in gating and
// unpacker).
//
// The packers and unpackers live with their package families, each in its
// own file, which lists its rows as data:
//
//   namespace {
//   int32_t PackC2S_RequestTunnel(CVcoHello& hello, const uint8_t* pData,
//                                 THelSendEntry& entry, int32_t& bSendHere);
//   void UnpackS2C_TunnelNotice(CVcoHello& hello, uint32_t ui32Passphrase,
//                               const THelRecvEntry& entry);
//   constexpr TZvPackerRow kPackers[] = {{110614, &PackC2S_RequestTunnel}};
//   constexpr TZvUnpackerRow kUnpackers[] = {{630302, &UnpackS2C_TunnelNotice}};
//   }
//   const TZvFamilyRows c_ZvImServerRows = {kPackers, kUnpackers};
//
// and the core's wiring installs every family's rows before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "corehub/protocol/helentries.h"

class CVcoHello;
struct LinkChunkRecord;

// A packer: pData is the request's data (the payload block after its
// 12-byte head; null for rows without payload). The encoder has set the
// entry's wire code and size class; the packer takes its plain block, sets
// the body size and the destination and fills the package. bSendHere starts
// at 1; the chat and presence packers clear it when they routed the package
// themselves. 0 is a failure.
using TZvPackFn = int32_t (*)(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry, int32_t& bSendHere);
// The server-relay chat packer of the rows 130103-130105, given the
// contact's record; it queues its own relay package.
using TZvRelayChatPackFn = int32_t (*)(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                       const LinkChunkRecord& contact);
// An unpacker; reads the received package in place and frees nothing.
// Head-only unpackers ignore the passphrase.
using TZvUnpackFn = void (*)(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);

enum class EZvEncoderKind : uint8_t {
  Packer,     // pack, encapsulate, queue
  SendHere,   // the same, unless the packer routed the package itself
  NoPackage,  // 640102, 640104: accepted, never sent
  RelayChat,  // through the server relay, for a contact in the list
  Register,   // also ends the signed-in state before the request leaves
};

struct TZvEncoderRow {
  uint32_t ui32ServiceNo;
  const char* pszName;
  uint32_t ui32WireCode;
  uint16_t ui16PackageType;  // 0xFFFF: no payload
  uint16_t ui16SizeClass;
  char chMismatch;  // 'A', 'B' or '-' (whose text is form A)
  EZvEncoderKind kind;
};

enum class EZvDecodeGate : uint8_t { Always, SignedIn };
enum class EZvDecodeCall : uint8_t { WithPassphrase, HeadOnly };

struct TZvDecoderRow {
  uint32_t ui32WireCode;
  EZvDecodeGate gate;
  EZvDecodeCall call;
};

// The rows in table order; null for an unknown number.
const TZvEncoderRow* ZvEncoderRow(uint32_t ui32ServiceNo);
const TZvEncoderRow* ZvEncoderRows(size_t& count);
const TZvDecoderRow* ZvDecoderRow(uint32_t ui32WireCode);
const TZvDecoderRow* ZvDecoderRows(size_t& count);

// Fill a row; false for a number or code not in the table (or a row of
// another kind). A null function empties the row again.
bool ZvSetPacker(uint32_t ui32ServiceNo, TZvPackFn fn);
bool ZvSetRelayChatPacker(uint32_t ui32ServiceNo, TZvRelayChatPackFn fn);
bool ZvSetUnpacker(uint32_t ui32WireCode, TZvUnpackFn fn);
TZvPackFn ZvPacker(uint32_t ui32ServiceNo);
TZvUnpackFn ZvUnpacker(uint32_t ui32WireCode);

// A family's rows.
struct TZvPackerRow {
  uint32_t ui32ServiceNo;
  TZvPackFn fn;
};
struct TZvRelayChatPackerRow {
  uint32_t ui32ServiceNo;
  TZvRelayChatPackFn fn;
};
struct TZvUnpackerRow {
  uint32_t ui32WireCode;
  TZvUnpackFn fn;
};
struct TZvFamilyRows {
  std::span<const TZvPackerRow> packers;
  std::span<const TZvUnpackerRow> unpackers;
  std::span<const TZvRelayChatPackerRow> relayChatPackers = {};
};
// Fills the rows of a family; false when one names a number or code that
// is not in the tables (or a row of another kind).
bool ZvInstallFamily(const TZvFamilyRows& family);
