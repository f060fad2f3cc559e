/*
 * Turns the plain block a packer filled into the wire block that is sent, and opens received
 * packages back into the same plain layout. On the way out HelVcoMsgEncapsule finds the wire
 * code's row in a sorted constant table, takes a wire block from the pool of its size class, and
 * then copies or encrypts as the row says. On the way in ZvDecryptRecvPackage uses no table: its
 * caller supplies the passphrase and the layout. Both directions reserve 64 bytes for the growth
 * of an encrypted sub-header, so the body's offset depends on the plain size alone.
 */
#include "corehub/protocol/encapsule.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/settings.h"
#include "common/wirecodes.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"

namespace {

using M = EZvEncapMethod;
using P = EZvPassphrase;

// An encrypted row leaves ui16Body at 0, because the body length comes from the send entry and not
// from the table.
constexpr TZvEncapRow A(uint32_t code, uint16_t cls, P pass, uint16_t s, bool body) {
  return {code, cls, M::Encrypted, pass, s, static_cast<uint8_t>(body), 0};
}
// The size class is fixed at 0, so sub plus body must fit a class 0 wire block behind the 88-byte
// head.
constexpr TZvEncapRow Pl(uint32_t code, uint16_t sub, uint16_t body) {
  return {code, 0, M::Plain, P::None, sub, 0, body};
}
// Relay rows have no sub-header of their own; carried is the exact number of bytes copied, so
// class 0 sends 88 + 162 = 250 bytes.
constexpr TZvEncapRow R(uint32_t code, uint16_t cls, uint16_t carried) {
  return {code, cls, M::Relay, P::None, 0, 0, carried};
}
constexpr P F = P::Fixed;
constexpr P S = P::Session;

// Ascending by wire code.
constexpr TZvEncapRow kEncap[] = {
    A(zvwire::C2S_LoginMasterAct, 1, F, 44, true),
    A(zvwire::C2S_LoginMasterAct_FeedBack, 0, S, 44, false),
    A(zvwire::C2S_LoginPeerID, 1, F, 36, true),
    A(zvwire::C2S_RegisterMasterAct_ReqVerifyCode, 0, F, 36, true),
    A(zvwire::C2S_RegisterMasterAct_ReqActNo, 2, F, 36, true),
    A(zvwire::C2S_PeerKeepAlive, 1, S, 36, false),
    A(zvwire::C2S_LogoutPeer, 0, S, 36, false),
    A(zvwire::C2S_LogoutAct, 0, S, 44, false),
    A(zvwire::C2S_UpdActProperty, 3, S, 44, true),
    A(zvwire::C2S_UpdActProperty_PswSafeguard, 1, S, 44, true),
    A(zvwire::C2S_UpdActPsw, 1, S, 44, true),
    A(zvwire::C2S_LostPsw_ReqVerifyCode, 0, F, 36, true),
    A(zvwire::C2S_LostPsw_VerifyCode, 0, F, 44, false),
    A(zvwire::C2S_ShareMsgNotice, 1, S, 44, false),
    A(zvwire::C2S_PublishFile, 2, S, 44, false),
    A(zvwire::C2S_Publish3Fragment, 1, S, 44, false),
    A(zvwire::C2S_Publish10Fragment, 1, S, 44, false),
    A(zvwire::C2S_Publish25Fragment, 2, S, 44, false),
    A(zvwire::C2S_Publish50Fragment, 3, S, 44, false),
    A(zvwire::C2S_UndoPublish, 1, S, 44, false),
    A(zvwire::C2S_ReqDownload, 2, S, 36, false),
    A(zvwire::C2S_Event, 0, S, 36, false),
    A(zvwire::C2S_ReqVersion, 0, S, 36, false),
    A(zvwire::C2S_CreateRelationship, 1, S, 44, true),
    A(zvwire::C2S_UpdateRelationship, 1, S, 44, true),
    A(zvwire::C2S_DeleteRelationship, 1, S, 44, true),
    A(zvwire::C2S_AgreeCreateRela, 1, S, 44, true),
    A(zvwire::C2S_DenyRelationship, 1, S, 44, true),
    A(zvwire::C2S_DownloadRelationship, 0, S, 44, false),
    A(zvwire::C2S_DownloadActDoc, 0, S, 44, false),
    A(zvwire::C2S_DownloadRank, 0, S, 44, false),
    A(zvwire::C2S_RequestVsIPAddress, 0, S, 44, false),
    A(zvwire::C2S_QueryLinkCondition, 1, S, 44, false),
    A(zvwire::C2S_RequestTunnel, 1, S, 36, true),
    Pl(zvwire::C2S_Ack, 12, 8),
    A(zvwire::C2S_RequestRelayPeers, 1, S, 44, true),
    R(zvwire::C2S_RelayPackage252, 0, 162),
    R(zvwire::C2S_RelayPackage452, 1, 362),
    R(zvwire::C2S_RelayPackage800, 2, 712),
    R(zvwire::C2S_RelayPackage1432, 3, 1340),
    Pl(zvwire::C2C_PeerKeepAlive, 20, 0),
    Pl(zvwire::C2C_IMPKeepAlive, 60, 12),
    Pl(zvwire::C2C_IMPCheck4Local, 60, 0),
    Pl(zvwire::C2C_IMPReply4Local, 60, 0),
    Pl(zvwire::C2C_IMPCheck4Relay, 60, 0),
    Pl(zvwire::C2C_IMPReply4Relay, 60, 0),
    Pl(zvwire::C2C_RelayKeepAlive, 60, 12),
    Pl(zvwire::C2C_RelayReply2NatLnk, 60, 12),
    Pl(zvwire::C2C_Ack, 20, 8),
    A(zvwire::C2C_ShortMsg, 1, F, 60, true),
    A(zvwire::C2C_MiddleMsg, 2, F, 60, true),
    A(zvwire::C2C_LongMsg, 3, F, 60, true),
    A(zvwire::C2C_PrsnUpdated_DateTime, 1, F, 60, true),
    A(zvwire::C2C_PrsnUpdated_SmallData, 2, F, 60, true),
    A(zvwire::C2C_PrsnUpdated_Data, 3, F, 60, true),
    A(zvwire::C2C_PrsnRequest_Data, 1, F, 60, true),
    R(zvwire::C2C2C_Relay252, 0, 162),
    R(zvwire::C2C2C_Relay452, 1, 362),
    R(zvwire::C2C2C_Relay800, 2, 712),
    R(zvwire::C2C2C_Relay1432, 3, 1340),
    R(zvwire::C2C2C_Relayed252, 0, 162),
    R(zvwire::C2C2C_Relayed452, 1, 362),
    R(zvwire::C2C2C_Relayed800, 2, 712),
    R(zvwire::C2C2C_Relayed1432, 3, 1340),
};

// The comparison is strict, so a duplicated code fails as well as a misplaced one. The binary
// search in ZvEncapRow depends on this order, and the assertion below stops the build when a new
// row breaks it.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kEncap); ++i)
    if (kEncap[i - 1].ui32WireCode >= kEncap[i].ui32WireCode) return false;
  return true;
}
static_assert(Ascending());

// The value a fresh installation uses until its settings name another.
constexpr uint32_t kTestFixedPassphrase = 0x7A760001u;

// Copies the bytes in host order: on a little-endian machine 0x7A760001 becomes 01 00 76 7A.
void PassphraseBytes(uint32_t value, uint8_t out[4]) { std::memcpy(out, &value, 4); }

// One run of the transformer; the ciphertext or plaintext in out (new[]).
bool Transform(const uint8_t* in, uint32_t len, uint32_t passphrase, bool encrypt, uint8_t*& out, int32_t& outLen) {
  uint8_t pass[4];
  PassphraseBytes(passphrase, pass);
  out = nullptr;
  outLen = 0;
  // Success needs a buffer as well as a true return, so callers use out without a null check. They
  // then own it and must release it with delete[].
  return VekorTransformer(in, static_cast<int32_t>(len), pass, 4, &out, &outLen, encrypt ? 1 : 0) && out;
}

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

}  // namespace

const TZvEncapRow* ZvEncapRow(uint32_t code) {
  const TZvEncapRow* end = std::end(kEncap);
  const TZvEncapRow* r = std::lower_bound(std::begin(kEncap), end, code,
                                          [](const TZvEncapRow& row, uint32_t c) { return row.ui32WireCode < c; });
  // The search stops at the first code not below the wanted one, so a code without a row lands on
  // its higher neighbour or on the end; the equality test turns both into null.
  return (r != end && r->ui32WireCode == code) ? r : nullptr;
}

uint32_t ZvFixedPassphrase() { return zv::SettingU32("udp_fixed_passphrase", kTestFixedPassphrase); }

uint32_t ZvSessionPassphrase() {
  if (!g_pZvSysEnvConfig || !g_pZvSysEnvConfig->pDevice) return 0;
  return static_cast<uint32_t>(g_pZvSysEnvConfig->pDevice->nSessionValue);
}

// The body is encrypted before the sub-header because the sub-header's first field must hold the
// body's wire length. Nothing is written to wire until every check has passed, but the plain
// block's bytes 88 and 89 are changed.
int ZvEncryptPackage(uint8_t* plain, uint32_t bodySize, uint32_t passphrase, uint16_t sizeS, bool bBody,
                     uint8_t* wire, size_t wireCap, uint32_t& wireLen) {
  wireLen = c_ui32HeadSize;
  // The body's place leaves room for the largest sub-header ciphertext allowed: sizeS 60 gives 88
  // + 60 + 64 = 212, and sizeS 36 gives 188.
  const uint32_t bodyAt = c_ui32HeadSize + sizeS + 64;
  uint8_t* bodyCipher = nullptr;
  int32_t bodyCipherLen = 0;
  uint32_t bodyLen = bodySize;
  const uint8_t* bodyBytes = plain + c_ui32PlainBodyAt;
  if (bBody && bodySize > 0) {
    if (!Transform(plain + c_ui32PlainBodyAt, bodySize, passphrase, true, bodyCipher, bodyCipherLen)) return 0;
    // The receiving side applies the same limit of 64 extra bytes. A negative length becomes a
    // huge unsigned value here and is refused too.
    if (static_cast<uint32_t>(bodyCipherLen) > bodySize + 64) {
      zv::LogAppend("CVcoHello::HelVcoMsgEncrypt() error: ui32BodyLen > psend_ent->ui32PlainBodySize + 64");
      delete[] bodyCipher;
      return 0;
    }
    bodyLen = static_cast<uint32_t>(bodyCipherLen);
    bodyBytes = bodyCipher;
  }
  if (bodyAt + bodyLen > wireCap) {
    // A packer's body that cannot fit its class would overrun the block.
    zv::LogAppend("CVcoHello::HelVcoMsgEncrypt() error: body beyond the package");
    delete[] bodyCipher;
    return 0;
  }
  // Stores the ciphertext length for an encrypted body and the plain length otherwise. It has to
  // happen before the sub-header is encrypted just below, or the receiver would read a stale
  // length.
  PkgPutU16(plain, c_ui32HeadSize, static_cast<uint16_t>(bodyLen));
  uint8_t* subCipher = nullptr;
  int32_t subCipherLen = 0;
  if (!Transform(plain + c_ui32HeadSize, sizeS, passphrase, true, subCipher, subCipherLen)) {
    delete[] bodyCipher;
    return 0;
  }
  if (static_cast<uint32_t>(subCipherLen) > static_cast<uint32_t>(sizeS) + 64) {
    zv::LogAppend("CVcoHello::HelVcoMsgEncrypt() error: ui32SubHeaderLen > ui16SubHeaderPlainSize + 64");
    delete[] bodyCipher;
    delete[] subCipher;
    return 0;
  }
  std::memcpy(wire, plain, c_ui32HeadSize);
  // Replaces the value the packer left at 86, since the receiver needs the ciphertext length to
  // know how much to decrypt.
  PkgPutU16(wire, 86, static_cast<uint16_t>(subCipherLen));
  std::memcpy(wire + c_ui32HeadSize, subCipher, static_cast<size_t>(subCipherLen));
  if (bodyLen) std::memcpy(wire + bodyAt, bodyBytes, bodyLen);
  wireLen = c_ui32HeadSize + static_cast<uint32_t>(subCipherLen) + bodyLen;
  delete[] bodyCipher;
  delete[] subCipher;
  return 1;
}

namespace {

// Checks the class before it is used as an index. Refusing a body larger than the wire block also
// keeps the + 64 sums and the signed length in Transform from overflowing.
int Encrypt(THelSendEntry& e, uint32_t passphrase, uint16_t sizeS, int bBody) {
  uint16_t c = e.ui16SizeClass;
  if (c >= c_ui16SizeClassCount || !e.pPackagePlain || !e.pPackageWire) return 0;
  if (e.ui32PlainBodySize > c_aui32WireSize[c]) return 0;
  return ZvEncryptPackage(e.pPackagePlain, e.ui32PlainBodySize, passphrase, sizeS, bBody != 0, e.pPackageWire,
                          c_aui32WireSize[c], e.ui32WireLen);
}

}  // namespace

// Returns 1 with the wire block attached to the entry, or 0. After a failed encryption the block
// stays attached too, so the caller must release it along with the plain one.
int CVcoHello::HelVcoMsgEncapsule(THelSendEntry& e) {
  const TZvEncapRow* row = ZvEncapRow(e.ui32WireCode);
  if (!row || !e.pPackagePlain) return 0;
  uint16_t c = row->ui16SizeClass;
  // The plain block is the entry's class; a row of another class would
  // read or write outside one of the blocks.
  if (e.ui16SizeClass != c) return 0;
  CVekorMem* pool = g_pPools[WirePool(c)];
  uint8_t* wire = pool ? static_cast<uint8_t*>(pool->Alloc()) : nullptr;
  if (!wire) return 0;
  e.pPackageWire = wire;
  // Sent again after the client took a newer session, it goes on that one.
  zv::MoveToLiveSession(e);
  const uint8_t* plain = e.pPackagePlain;
  int ok = 1;
  switch (row->method) {
    // The body closes up behind the sub-header, with no growth gap: the peer acknowledgement puts
    // 20 bytes at 88 and 8 bytes at 108, 116 in all.
    case EZvEncapMethod::Plain:
      std::memcpy(wire, plain, c_ui32HeadSize);
      PkgPutU16(wire, 86, row->ui16SubHeader);
      std::memcpy(wire + c_ui32HeadSize, plain + c_ui32HeadSize, row->ui16SubHeader);
      std::memcpy(wire + c_ui32HeadSize + row->ui16SubHeader, plain + c_ui32PlainBodyAt, row->ui16Body);
      e.ui32WireLen = c_ui32HeadSize + row->ui16SubHeader + row->ui16Body;
      break;
    // The carried package moves from plain 212 to wire 88. Offset 86 is not rewritten, so the
    // value the packer set there goes out.
    case EZvEncapMethod::Relay:
      std::memcpy(wire, plain, c_ui32HeadSize);
      std::memcpy(wire + c_ui32HeadSize, plain + c_ui32PlainBodyAt, row->ui16Body);
      e.ui32WireLen = c_ui32HeadSize + row->ui16Body;
      break;
    case EZvEncapMethod::Encrypted: {
      uint32_t pass = row->passphrase == EZvPassphrase::Fixed ? ZvFixedPassphrase() : ZvSessionPassphrase();
      ok = Encrypt(e, pass, row->ui16SubHeader, row->bBodyEncrypted);
      break;
    }
  }
  if (!ok) return 0;
  uint32_t now = NowC();
  e.tmRecv = e.tmCreate = e.tmDue = now;
  return 1;
}

// Gives 0 for an unknown class or a missing block. A length of 0, or one not below the block size,
// yields the whole block: in class 1, 252 stays 252 while 0 and 500 both give 452.
uint32_t ZvRecvLength(const THelRecvEntry& e) {
  if (e.ui16SizeClass >= c_ui16SizeClassCount || !e.pPackage) return 0;
  uint32_t size = c_aui32WireSize[e.ui16SizeClass];
  return (e.ui32WireLen && e.ui32WireLen < size) ? e.ui32WireLen : size;
}

// Each length is checked against the datagram before the bytes it covers are read. After a false
// return plainOut may already hold the head or the sub-header, so its contents must not be used.
bool ZvDecryptRecvPackage(const THelRecvEntry& e, uint32_t passphrase, const TZvCipherLayout& l, uint8_t* plainOut,
                          size_t cap) {
  const uint8_t* p = e.pPackage;
  uint32_t len = ZvRecvLength(e);
  uint32_t headSize = l.bServerHead ? c_ui32ServerHeadSize : c_ui32HeadSize;
  // The plain layout has 212 - 88 = 124 bytes between sub-header and body, which bounds S.
  if (!p || !plainOut || len < headSize || cap < c_ui32PlainBodyAt + l.ui32BodySize || l.ui16SubHeaderSize > 124)
    return false;
  std::memset(plainOut, 0, cap);
  std::memcpy(plainOut, p, headSize);
  // The ciphertext length is the last u16 of either head: 58 of 60, or 86 of 88.
  uint32_t h = PkgU16(p, l.bServerHead ? 58 : 86);
  if (h > l.ui16SubHeaderSize + 64u || headSize + h > len) return false;
  uint8_t* out = nullptr;
  int32_t outLen = 0;
  if (!Transform(p + headSize, h, passphrase, false, out, outLen)) return false;
  bool ok = static_cast<uint32_t>(outLen) == l.ui16SubHeaderSize;
  if (ok) std::memcpy(plainOut + c_ui32HeadSize, out, l.ui16SubHeaderSize);
  delete[] out;
  if (!ok) return false;
  if (l.body == TZvCipherLayout::NoBody) return true;
  // This length lies inside the sub-header, so it can be read only once that has been decrypted.
  uint32_t bodyLen = PkgU16(plainOut, c_ui32HeadSize);
  uint32_t bodyAt = headSize + l.ui16SubHeaderSize + 64;
  // A plain body may be shorter than B; the bytes behind it stay zero from the fill above.
  if (l.body == TZvCipherLayout::PlainBody) {
    if (bodyLen > l.ui32BodySize || bodyAt + bodyLen > len) return false;
    std::memcpy(plainOut + c_ui32PlainBodyAt, p + bodyAt, bodyLen);
    return true;
  }
  if (bodyLen > l.ui32BodySize + 64 || bodyAt + bodyLen > len) return false;
  if (!Transform(p + bodyAt, bodyLen, passphrase, false, out, outLen)) return false;
  ok = static_cast<uint32_t>(outLen) == l.ui32BodySize;
  if (ok) std::memcpy(plainOut + c_ui32PlainBodyAt, out, l.ui32BodySize);
  delete[] out;
  return ok;
}
