/*
 * Table rows drive both directions here. A request row becomes a plain package: head, body and
 * finish hook first, then the sub-header that repeats head values. A reply is opened into a zeroed
 * buffer, may be vetoed by its row, takes a message block, retires the waiting request, and is
 * then filled, stored and posted. The two directions meet in the resend key: a reply can retire a
 * request only if session number, sequence number and peer address agree. The device record is
 * shared state, read while packing and changed by sign-ins and by session moves to come.
 */
#include "corehub/protocol/serverpkgs.h"

#include <cstring>

#include "common/wirecodes.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zv {

namespace {

// A temporary session number is -100000..-1 read as unsigned.
constexpr uint32_t kFreshSessionFloor = 0xFFFE7960u;

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

}  // namespace

// Null until the global environment block exists, so the callers in this file test the result or
// use zeros in its place.
TZvDevice* Device() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr; }

void MoveToLiveSession(THelSendEntry& entry) {
  uint8_t* p = entry.pPackagePlain;
  const TZvDevice* d = Device();
  // Only packages addressed to the hello server carry its session number at head 36, so those for
  // another address or port are left alone.
  if (!p || !d || entry.ui32PeerIP != HelloServerIp() || entry.ui16PeerPort != HelloServerPort()) return;
  if (entry.ui32WireCode == zvwire::C2S_LogoutPeer || entry.ui32WireCode == zvwire::C2S_LogoutAct) return;
  const uint32_t live = static_cast<uint32_t>(d->nSessionNo);
  const uint32_t made = PkgU32(p, 36);
  // A live number is nonzero and below the temporary range. While the device still holds a
  // temporary one, such as -95001, there is no session to move to, and a package already on the
  // live number needs no change.
  if (d->bSignedInAtServer == 0 || live == 0 || live >= kFreshSessionFloor || made == live) return;
  uint16_t srvCls;
  uint64_t zvid;
  CurrentUserIdentity(srvCls, zvid);
  // The number in the package must have been a live session of this same account; otherwise a
  // request made under another account would be carried into the present session.
  if (!WasLiveSession(static_cast<int32_t>(made), srvCls, zvid)) return;
  PkgPutU32(p, 36, live);
  // The old words are read before they are overwritten, because the sub-header test below compares
  // against them. Two zeros mean the package was made without device words, and it stays that way.
  const uint32_t word1 = PkgU32(p, 60), word2 = PkgU32(p, 64);
  if (word1 != 0 || word2 != 0) {
    PkgPutU32(p, 60, d->ui32DeviceWord1);
    PkgPutU32(p, 64, d->ui32DeviceWord2);
    // A 36-byte sub-header repeats them.
    if (PkgU16(p, 86) == 100 && PkgU32(p, 116) == word1 && PkgU32(p, 120) == word2) {
      PkgPutU32(p, 116, d->ui32DeviceWord1);
      PkgPutU32(p, 120, d->ui32DeviceWord2);
    }
  }
  entry.ui32DeviceWord1 = d->ui32DeviceWord1;
  entry.ui32DeviceWord2 = d->ui32DeviceWord2;
}

// Scales a draw to 0..9999 and repeats on 0. For example, 16384 gives 5000 and so -95001, while
// draws 0 to 3 scale to 0 and are taken again. The results therefore run from 1 - 100001 = -100000
// to 9999 - 100001 = -90002.
int32_t FreshSessionNo() {
  int32_t r = 0;
  while (r == 0) r = static_cast<int32_t>(static_cast<int64_t>(plat::CrtRand()) * 10000 / 32768);
  return r - 100001;
}

// Linear search; with duplicate codes the first row wins.
const TZvRequestRow* FindRequestRow(const TZvRequestRow* rows, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].ui32WireCode == code) return &rows[i];
  return nullptr;
}

int32_t PackServerRequest(const TZvRequestRow& row, const uint8_t* data, THelSendEntry& entry) {
  if (row.bNeedsData && !data) return 0;
  uint16_t cls = entry.ui16SizeClass;
  // The class is checked first because it indexes the size and pool tables. The body must fit
  // behind offset 212: a 100-byte body needs a plain size of at least 312.
  if (cls >= c_ui16SizeClassCount || c_ui32PlainBodyAt + row.ui16Body > PlainSize(cls)) return 0;
  CVekorMem* pool = g_pPools[PlainPool(cls)];
  auto* p = static_cast<uint8_t*>(pool ? pool->Alloc() : nullptr);
  if (!p) return 0;
  // From here the entry holds the block and no failure return follows, so a result of 0 means this
  // call took no block.
  entry.pPackagePlain = p;
  entry.ui32PlainBodySize = row.ui16Body;
  entry.ui32PeerIP = HelloServerIp();
  entry.ui16PeerPort = HelloServerPort();
  VekorEncdecGUID32(p);

  TZvDevice* d = Device();
  int32_t fresh = 0;
  uint32_t session = 0;
  // A fresh number is only drawn here. The device record is updated at the end, once the package
  // is complete.
  if (row.session == EZvHeadSession::Fresh) {
    fresh = FreshSessionNo();
    session = static_cast<uint32_t>(fresh);
  } else if (row.session == EZvHeadSession::Session && d) {
    session = static_cast<uint32_t>(d->nSessionNo);
  }
  uint32_t word1 = row.bDeviceWords && d ? d->ui32DeviceWord1 : 0;
  uint32_t word2 = row.bDeviceWords && d ? d->ui32DeviceWord2 : 0;
  uint16_t srvCls = 0;
  uint64_t zvid = 0;
  if (row.account == EZvHeadAccount::Data && data) {
    std::memcpy(&srvCls, data, 2);
    std::memcpy(&zvid, data + 8, 8);
  } else if (row.account == EZvHeadAccount::SignedIn) {
    CurrentUserIdentity(srvCls, zvid);
  }
  uint16_t deviceValue = d ? d->ui16DeviceValue : 0;
  // One number is drawn and written to both head 48 and sub-header 104; drawing a second would
  // make the two disagree.
  uint32_t seq = VekorNextPackageSeqNo();

  PkgPutU16(p, 32, static_cast<uint16_t>(c_aui32WireSize[cls]));
  PkgPutU32(p, 36, session);
  PkgPutU32(p, 44, row.ui32WireCode);
  PkgPutU32(p, 48, seq);
  PkgPutU16(p, 56, deviceValue);
  PkgPutU32(p, 60, word1);
  PkgPutU32(p, 64, word2);
  PkgPutU16(p, 68, srvCls);
  PkgPutU64(p, 72, zvid);
  PkgPutU16(p, 86, row.ui16SubHeader == 36 ? 100 : 108);
  // Copies and the finish hook run before the sub-header is written. The hook may thus set head
  // 80, which the 44-byte kind repeats at 124, but anything either writes to a sub-header field
  // set below is overwritten.
  if (data)
    for (size_t i = 0; i < row.nBody; ++i)
      std::memcpy(p + row.pBody[i].ui16To, data + row.pBody[i].ui16From, row.pBody[i].ui16Width);
  if (row.pfFinish) row.pfFinish(p, data);

  // The sub-header repeats the head; the encapsulation replaces the body
  // length by the ciphertext's when it encrypts the body.
  PkgPutU16(p, 88, row.ui16Body);
  if (d) {
    PkgPutU32(p, 92, d->ui32LocalIP);
    PkgPutU16(p, 96, d->ui16LocalPort);
  }
  PkgPutU32(p, 100, row.ui32WireCode);
  PkgPutU32(p, 104, seq);
  PkgPutU16(p, 112, deviceValue);
  if (row.ui16SubHeader == 36) {
    if (!row.bSubWordsZero) {
      PkgPutU32(p, 116, word1);
      PkgPutU32(p, 120, word2);
    }
  } else {
    // Offset 116 has two meanings: the account number here, the first device word in the 36-byte
    // kind. Offset 86 tells them apart, 108 against 100.
    PkgPutU16(p, 114, srvCls);
    PkgPutU64(p, 116, zvid);
    PkgPutU32(p, 124, PkgU32(p, 80));
  }
  if (row.session == EZvHeadSession::Fresh && d) {
    // A sign-in over a live session leaves that session its number until
    // the server accepts the new one.
    bool live = row.ui32WireCode == zvwire::C2S_LoginMasterAct && zv::ServerSignInFlag() != 0 && d->nSessionNo != 0 &&
                !(d->nSessionNo >= -100000 && d->nSessionNo <= -1);
    // With live session 5000 and fresh number -95001, the record keeps 5000 and -95001 is only
    // noted as pending. In the other case the fresh number replaces the record's at once, and a
    // sign-in also withdraws earlier ones sent over a live session.
    if (live) {
      zv::SetPendingSignInSession(fresh);
      zv::NoteSignInOverLive(fresh);
    } else {
      d->nSessionNo = fresh;
      if (row.ui32WireCode == zvwire::C2S_LoginMasterAct) zv::WithdrawSignInsOverLive();
    }
    if (row.ui32WireCode == zvwire::C2S_LoginMasterAct) zv::NoteSentSignIn(fresh);
  }
  return 1;
}

// The buffer is cleared before any check, so bytes a form does not deliver read as zero. For the
// plain kind that includes the whole sub-header area. The body bound is 1644 - 212 = 1432 bytes.
bool OpenServerPackage(const THelRecvEntry& entry, uint32_t passphrase, const TZvServerForm& form,
                       uint8_t* plain) {
  std::memset(plain, 0, c_nOpenedSize);
  const uint8_t* p = entry.pPackage;
  uint32_t len = ZvRecvLength(entry);
  if (!p || c_ui32PlainBodyAt + form.ui16Body > c_nOpenedSize) return false;
  if (form.kind == EZvServerKind::Plain) {
    if (len < c_ui32PlainBodyAt + form.ui16Body) return false;
    std::memcpy(plain, p, c_ui32ServerHeadSize);
    std::memcpy(plain + c_ui32PlainBodyAt, p + c_ui32PlainBodyAt, form.ui16Body);
    return true;
  }
  uint16_t s = form.kind == EZvServerKind::S36 ? 36 : 24;
  TZvCipherLayout layout{true, s, form.bBodyEncrypted ? TZvCipherLayout::EncryptedBody : TZvCipherLayout::NoBody,
                         form.bBodyEncrypted ? form.ui16Body : 0u};
  if (!ZvDecryptRecvPackage(entry, passphrase, layout, plain, c_nOpenedSize)) return false;
  if (!form.bBodyEncrypted && form.ui16Body) {
    // A plain body is read in place behind the sub-header's area.
    uint32_t at = c_ui32ServerHeadSize + s + 64;
    if (at + form.ui16Body > len) return false;
    std::memcpy(plain + c_ui32PlainBodyAt, p + at, form.ui16Body);
  }
  return true;
}

// Compares unsigned: -95001 reads as 4294872295, above the floor of 4294867296, so head 52 is
// used. Zero or an ordinary number such as 5000 falls back to head 36.
uint32_t ReplySessionNo(const uint8_t* plain, bool bHead52Rule) {
  uint32_t h52 = PkgU32(plain, 52);
  return bHead52Rule && h52 >= kFreshSessionFloor ? h52 : PkgU32(plain, 36);
}

// The key is built from the reply's sender, so a reply from another address does not match the
// request's entry.
void RemoveAnsweredRequest(const THelRecvEntry& entry, uint32_t sessionNo, uint32_t seqNo) {
  if (!g_phtRedoUdpPkg) return;
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(entry.ui32PeerIP, entry.ui16PeerPort, sessionNo, seqNo, 0, key);
  g_phtRedoUdpPkg->Remove(key);
}

// The three fields belong together: changing a word without this call would leave the derived
// value stale.
void SetSessionWords(TZvDevice& d, uint32_t word1, uint32_t word2) {
  d.nSeedWord1 = static_cast<int32_t>(word1);
  d.nSeedWord2 = static_cast<int32_t>(word2);
  d.nSessionValue = static_cast<int32_t>(VekorDeriveSessionKey(VekorSessionKeyOffset(), word1, word2));
}

// The entry belongs to this function until the queue accepts it, so both failure paths release it.
// It is due at once and goes to the address the reply came from.
void QueueExplicitAck(CVcoHello& hello, const THelRecvEntry& recv) {
  CVekorMem* pool = g_pPools[10];
  auto* se = static_cast<THelSendEntry*>(pool ? pool->Alloc() : nullptr);
  if (!se) return;
  const TZvDevice* d = Device();
  uint32_t now = NowC();
  se->ui32WireCode = zvwire::C2S_Ack;
  se->ui16SizeClass = 0;
  se->ui32PlainBodySize = 8;
  se->ui32DeviceWord1 = d ? d->ui32DeviceWord1 : 0;
  se->ui32DeviceWord2 = d ? d->ui32DeviceWord2 : 0;
  se->bDirect = 1;
  se->tmRecv = se->tmCreate = se->tmDue = now;
  if (!hello.PackC2S_Ack(recv.pPackage, *se)) {
    CVcoHello::FreeSendEntryPlain(se, 0);
    return;
  }
  se->ui32PeerIP = recv.ui32PeerIP;
  se->ui16PeerPort = recv.ui16PeerPort;
  THelMsgEntry node{zvwire::C2S_Ack, 0, nullptr, se, nullptr};
  if (!hello.PutHelloMsgQueue(node)) CVcoHello::FreeSendEntryPlain(se, 0);
}

// Hands the payload on in each posting case, so the caller must not use or free it afterwards.
// Dialogs go through the call that takes no account; the first four targets pass account 0
// explicitly.
void PostToTarget(EZvTarget target, uint32_t serviceNo, uint8_t* payload, uint32_t dataLen, uint16_t type) {
  switch (target) {
    case EZvTarget::LocalLinker:
      VekorPostMessage2(c_ui16SrvEnvironment, 2, 0, 0, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::MessageBox:
      VekorPostMessage2(c_ui16SrvEnvironment, 3, 0, 0, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::MainWidget:
      VekorPostMessage2(c_ui16SrvWidget, 4, 0, 0, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::SignUpDialog:
      VekorPostMessage2(c_ui16SrvWidget, 9, 0, 0, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::PropertyDialog:
      VekorPostMessage1(c_ui16SrvWidget, 10, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::PasswordDialog:
      VekorPostMessage1(c_ui16SrvWidget, 11, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::LostPasswordDialog:
      VekorPostMessage1(c_ui16SrvWidget, 12, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::ContactTree:
      VekorPostMessage1(c_ui16SrvWidget, 7, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::CreateRelationDialog:
      VekorPostMessage1(c_ui16SrvWidget, 13, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::UpdateRelationDialog:
      VekorPostMessage1(c_ui16SrvWidget, 14, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::DeleteRelationDialog:
      VekorPostMessage1(c_ui16SrvWidget, 15, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::AccountDocDialog:
      VekorPostMessage1(c_ui16SrvWidget, 16, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::AccountSearchDialog:
      VekorPostMessage1(c_ui16SrvWidget, 19, serviceNo, payload, dataLen, type);
      return;
    case EZvTarget::None:
      break;
  }
  // Reached only when nothing was posted; without it the block would leak.
  VekorFreePayload(payload);
}

const TZvReplyRow* FindReplyRow(const TZvReplyRow* rows, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].ui32WireCode == code) return &rows[i];
  return nullptr;
}

bool ZvInstallReplies(const TZvReplyFamily& family) {
  bool ok = true;
  // The setter stands before "&& ok" so that one failed row does not short-circuit the
  // installation of the rest.
  for (const TZvReplyRow& row : family.rows) ok = ZvSetUnpacker(row.ui32WireCode, family.fn) && ok;
  return ok;
}

void UnpackServerReply(const TZvReplyRow& row, CVcoHello& hello, uint32_t passphrase, const THelRecvEntry& entry) {
  UnpackServerReply(row, nullptr, hello, passphrase, entry);
}

void UnpackServerReply(const TZvReplyRow& row, EZvTarget (*pfTarget)(const uint8_t* plain), CVcoHello& hello,
                       uint32_t passphrase, const THelRecvEntry& entry) {
  uint8_t plain[c_nOpenedSize];
  if (!OpenServerPackage(entry, passphrase, row.form, plain)) return;
  // Runs before a block is taken or a request removed, so a veto leaves the request waiting.
  if (row.pfBefore && !row.pfBefore(plain)) return;
  EZvTarget target = pfTarget ? pfTarget(plain) : row.target;
  uint8_t* block = nullptr;
  if (target != EZvTarget::None) {
    // The block first: a reply that cannot be posted leaves its request
    // waiting for a resend instead of being consumed.
    block = static_cast<uint8_t*>(VekorAllocMem(row.ui16PackageType));
    if (!block) return;
  }
  // The answered sequence number is normally the first four body bytes, at 212; OwnSeq takes the
  // package's own from head 48.
  if (row.reply != EZvReplyKey::None)
    RemoveAnsweredRequest(entry, ReplySessionNo(plain, row.reply == EZvReplyKey::Head52Rule),
                          PkgU32(plain, row.reply == EZvReplyKey::OwnSeq ? 48 : c_ui32PlainBodyAt));
  // A reply with target None ends here: its request is retired, but the copies, fill, store and
  // acknowledgement steps do not run.
  if (!block) return;
  uint8_t* data = block + c_ui32VekorMsgHeadSize;
  for (size_t i = 0; i < row.nCopies; ++i)
    std::memcpy(data + row.pCopies[i].ui16To, plain + row.pCopies[i].ui16From, row.pCopies[i].ui16Width);
  if (row.pfFill) row.pfFill(plain, entry, data);
  // Stored before the post, so the message's receiver finds the device record already updated.
  if (row.pfStore) row.pfStore(plain);
  PostToTarget(target, row.ui32ServiceNo, block, row.ui16DataLen, row.ui16PackageType);
  if (row.bExplicitAck) QueueExplicitAck(hello, entry);
}

// Writes 5 + 40 = 45 bytes, so the output needs that much room.
void PutPlainTextRecord40(const uint8_t* text40, uint8_t* out) {
  out[0] = 0x20;
  out[1] = 0;
  out[2] = 40;
  out[3] = 0;
  out[4] = 0;
  std::memcpy(out + 5, text40, 40);
}

}  // namespace zv
