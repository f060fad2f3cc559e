#include "corehub/protocol/codetables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/log.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

using K = EZvEncoderKind;
constexpr uint16_t kNone = c_ui16ZvPackageTypeNone;

// The encoder table, in its order.
constexpr TZvEncoderRow kEncoder[] = {
    {101900, "ZVC2S_SRVNO_RelayPackage252", 630701, 4, 0, '-', K::Packer},
    {101901, "ZVC2S_SRVNO_RelayPackage452", 630702, 5, 1, '-', K::Packer},
    {101902, "ZVC2S_SRVNO_RelayPackage800", 630703, 7, 2, '-', K::Packer},
    {101903, "ZVC2S_SRVNO_RelayPackage1432", 630704, 7, 3, '-', K::Packer},
    {110600, "SendC2C_PeerKeepAlive_FromLocVco", 640101, 0, 0, 'A', K::Packer},
    {110601, "SendC2C_IMPKeepAlive_FromLocVco", 640103, 1, 0, 'A', K::Packer},
    {110602, "SendC2C_IMPKeepAliveSrvRelay_FromLocVco", 640103, 1, 0, 'A', K::Packer},
    {110603, "SendC2C_PeerLogout_FromLocVco", 640102, 0, 0, 'A', K::NoPackage},
    {110604, "SendC2C_IMPLogout_FromLocVco", 640104, 1, 0, 'A', K::NoPackage},
    {110605, "C2S_LoginMasterAct_FromLocVco", 600101, 3, 1, 'A', K::Packer},
    {110606, "C2S_LoginPeerID_FromLocVco", 600201, 1, 1, 'A', K::Packer},
    {110607, "C2S_PeerKeepAlive_FromLocVco", 600401, 2, 1, 'A', K::Packer},
    {110608, "C2S_LogoutPeer_FromLocVco", 600501, 2, 0, 'A', K::Packer},
    {110609, "C2S_LogoutAct_FromLocVco", 600502, 2, 0, 'A', K::Packer},
    {110610, "SendC2C_IMPCheck4Local_FromLocVco", 640105, 1, 0, 'A', K::Packer},
    {110611, "SendC2C_IMPReply4Local_FromLocVco", 640106, 1, 0, 'A', K::Packer},
    {110612, "SendC2C_IMPCheck4Relay_FromLocVco", 640107, 1, 0, 'A', K::Packer},
    {110613, "SendC2C_IMPReply4Relay_FromLocVco", 640108, 1, 0, 'A', K::Packer},
    {110614, "C2S_RequestTunnel_FromLocVco", 630301, 1, 1, 'B', K::Packer},
    {110615, "C2S_SRVNO_LoginMasterAct_FeedBack", 600108, 1, 0, 'A', K::Packer},
    // 452 bytes: the encrypted body (at 196) of a 252-byte package would end
    // at 276, past its end.
    {110616, "ZVC2S_SRVNO_RequestRelayPeers", 630601, 1, 1, 'B', K::Packer},
    {110900, "C2S_PublishFile_FromMyzvVco", 610101, 5, 2, 'A', K::Packer},
    {110901, "C2S_Publish3Fragment_FromMyzvVco", 610201, 2, 1, 'A', K::Packer},
    {110902, "C2S_Publish10Fragment_FromMyzvVco", 610202, 4, 1, 'A', K::Packer},
    {110903, "C2S_Publish25Fragment_FromMyzvVco", 610203, 6, 2, 'A', K::Packer},
    {110904, "C2S_Publish50Fragment_FromMyzvVco", 610204, 7, 3, 'A', K::Packer},
    {110905, "C2S_UndoPublish_FromMyzvVco", 610301, 2, 1, 'A', K::Packer},
    {111400, "SendC2C_ReqUriTask_FromUrlVco", 640202, 1, 1, 'A', K::Packer},
    {111401, "SendC2C_EndUriTask_FromUrlVco", 640203, 1, 1, 'A', K::Packer},
    {111402, "SendC2C_Event_FromUrlVco", 640204, 1, 1, 'A', K::Packer},
    {111403, "SendC2C_SendSegment_FromUrlVco", 640205, 7, 3, 'A', K::Packer},
    {111404, "C2S_ReqDownload_FromUrlVco", 610501, 5, 2, 'A', K::Packer},
    {111405, "C2S_Event_FromUrlVco", 610601, 1, 0, 'A', K::Packer},
    {111406, "C2S_ReqVersion_FromUrlVco", 610701, 1, 0, 'A', K::Packer},
    {111702, "SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco", 640401, 1, 1, 'A', K::SendHere},
    {111703, "SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco", 640402, 5, 2, 'A', K::SendHere},
    {111704, "SendC2C_PrsnUpdated_Data_FromMyPrsnVco", 640403, 7, 3, 'A', K::SendHere},
    {111705, "SendC2C_PrsnRequest_Data_FromLkPrsnVco", 640404, 1, 1, 'A', K::SendHere},
    {111800, "SendC2C_RelayKeepAlive_FromLocVco", 640109, 1, 0, 'A', K::Packer},
    {111801, "SendC2C_RelayReply2NatLnk_FromLocVco", 640110, 1, 0, 'A', K::Packer},
    {130100, "SendC2C_ShortMsg_FromChatDlgVco", 640301, 2, 1, 'A', K::SendHere},
    {130101, "SendC2C_MiddleMsg_FromChatDlgVco", 640302, 4, 2, 'A', K::SendHere},
    {130102, "SendC2C_LongMsg_FromChatDlgVco", 640303, 7, 3, 'A', K::SendHere},
    {130103, "C2S2C_ShortMsg_FromChatDlgVco", 640301, 2, 1, 'A', K::RelayChat},
    {130104, "C2S2C_MiddleMsg_FromChatDlgVco", 640302, 4, 2, 'A', K::RelayChat},
    {130105, "C2S2C_LongMsg_FromChatDlgVco", 640303, 7, 3, 'A', K::RelayChat},
    {130200, "C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco", 600301, kNone, 0, 'A', K::Register},
    {130201, "C2S_RegisterMasterAct_ReqActNo_FromRegDlgVco", 600303, 5, 2, 'A', K::Packer},
    {130300, "C2S_UpdActProperty_FromUpdActDlgVco", 600601, 7, 3, 'A', K::Packer},
    {130301, "C2S_UpdActProperty_PswSafeguard_FromUpdActDlgVco", 600603, 3, 1, 'A', K::Packer},
    {130400, "C2S_UpdActPsw_FromUpdPswDlgVco", 600701, 3, 1, 'A', K::Packer},
    {130500, "C2S_LostPsw_ReqVerifyCode_FromLostPswDlgVco", 600801, kNone, 0, 'A', K::Packer},
    {130501, "C2S_LostPsw_VerifyCode_FromLostPswDlgVco", 600803, 1, 0, 'A', K::Packer},
    {130800, "C2S_CreateRelationship_FromCreaRelaDlgVco", 620101, 2, 1, 'B', K::Packer},
    {130900, "C2S_UpdateRelationship_FromUpdRelaDlgVco", 620201, 3, 1, 'B', K::Packer},
    {131000, "C2S_DeleteRelationship_FromDelRelaDlgVco", 620301, 1, 1, 'B', K::Packer},
    {131100, "C2S_AgreeCreateRela_FromSysMsgDlgVco", 620401, 1, 1, 'B', K::Packer},
    {131101, "C2S_DenyRelationship_FromSysMsgDlgVco", 620501, 2, 1, 'B', K::Packer},
    {131200, "C2S_DownloadRelationship_FromLogSplDlgVco", 620801, 1, 0, 'B', K::Packer},
    {131300, "C2S_DownloadActDoc_FromDnActDlgVco", 620901, 1, 0, 'B', K::Packer},
    {131400, "VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco", 621001, 1, 0, 'B', K::Packer},
    {131500, "C2S_DownloadRank_FromUnknown", 620907, 1, 0, 'B', K::Packer},
    {132001, "C2S_ShareMsgNotice_FromUnknown", 600901, 2, 1, 'B', K::Packer},
    {132002, "C2S_QueryLinkCondition_FromSeekActDlgVco", 621101, 2, 1, 'B', K::Packer},
};
constexpr size_t kEncoderRows = std::size(kEncoder);
static_assert(kEncoderRows == 64);

using G = EZvDecodeGate;
using C = EZvDecodeCall;
constexpr TZvDecoderRow Always(uint32_t c) { return {c, G::Always, C::WithPassphrase}; }
constexpr TZvDecoderRow SignedIn(uint32_t c) { return {c, G::SignedIn, C::WithPassphrase}; }
constexpr TZvDecoderRow Head(uint32_t c) { return {c, G::Always, C::HeadOnly}; }

// The decoder table, ascending by wire code.
constexpr TZvDecoderRow kDecoder[] = {
    Always(600102),   Always(600103),   Always(600105),   Always(600106),   Always(600107),   Always(600109),
    Always(600110),   Always(600111),   Always(600112),   Always(600202),   Always(600302),   Always(600304),
    Always(600305),   Always(600403),   SignedIn(600404), SignedIn(600602), SignedIn(600702), Always(600802),
    Always(600804),   Always(600805),   SignedIn(600902), SignedIn(610102), SignedIn(610103), SignedIn(610205),
    SignedIn(610206), SignedIn(610207), SignedIn(610208), SignedIn(610209), SignedIn(610302), Always(610502),
    Always(610503),   Always(610504),   Always(610505),   Always(610702),   Always(610703),   SignedIn(620102),
    SignedIn(620103), SignedIn(620104), SignedIn(620105), SignedIn(620202), SignedIn(620302), SignedIn(620402),
    SignedIn(620403), SignedIn(620404), SignedIn(620502), SignedIn(620802), SignedIn(620803), SignedIn(620902),
    SignedIn(620903), SignedIn(620904), SignedIn(620905), SignedIn(620906), SignedIn(620908), SignedIn(620909),
    SignedIn(621002), SignedIn(621003), SignedIn(621102), SignedIn(621103), Always(630102),   Always(630104),
    Always(630106),   Always(630202),   Always(630203),   Always(630204),   Always(630302),   Head(630303),
    Head(630401),     Always(630602),   Always(630603),   Always(630604),   Always(630605),   Head(630705),
    Head(630706),     Head(630707),     Head(630708),     Always(630709),   Always(630710),   Always(630711),
    Always(640101),   SignedIn(640103), SignedIn(640105), SignedIn(640106), SignedIn(640107), SignedIn(640108),
    SignedIn(640109), SignedIn(640110), Head(640201),     Always(640202),   Always(640203),   Always(640204),
    Always(640205),   SignedIn(640301), SignedIn(640302), SignedIn(640303), SignedIn(640401), SignedIn(640402),
    SignedIn(640403), SignedIn(640404), SignedIn(640501), SignedIn(640502), SignedIn(640503), SignedIn(640504),
    SignedIn(640505), SignedIn(640506), SignedIn(640507), SignedIn(640508),
};
constexpr size_t kDecoderRows = std::size(kDecoder);
static_assert(kDecoderRows == 106);

constexpr bool DecoderAscending() {
  for (size_t i = 1; i < kDecoderRows; ++i)
    if (kDecoder[i - 1].ui32WireCode >= kDecoder[i].ui32WireCode) return false;
  return true;
}
static_assert(DecoderAscending());

// The functions behind the rows; zero until the wiring installs the
// families.
TZvPackFn g_apfPackers[kEncoderRows];
TZvRelayChatPackFn g_apfRelayChatPackers[kEncoderRows];
TZvUnpackFn g_apfUnpackers[kDecoderRows];

int EncoderIndex(uint32_t serviceNo) {
  for (size_t i = 0; i < kEncoderRows; ++i)
    if (kEncoder[i].ui32ServiceNo == serviceNo) return static_cast<int>(i);
  return -1;
}

int DecoderIndex(uint32_t code) {
  const TZvDecoderRow* end = kDecoder + kDecoderRows;
  const TZvDecoderRow* r = std::lower_bound(kDecoder, end, code,
                                            [](const TZvDecoderRow& row, uint32_t c) { return row.ui32WireCode < c; });
  return (r != end && r->ui32WireCode == code) ? static_cast<int>(r - kDecoder) : -1;
}

void LogMismatch(const TZvEncoderRow& row) {
  std::string line = "CVcoHello::MsgEncoder() case ";
  line += row.pszName;
  line += row.chMismatch == 'B' ? " unmatch" : " error: PackageType unmatch";
  zv::LogAppend(line);
}

bool SignedInNow() { return g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0; }

}  // namespace

const TZvEncoderRow* ZvEncoderRow(uint32_t serviceNo) {
  int i = EncoderIndex(serviceNo);
  return i < 0 ? nullptr : &kEncoder[i];
}
const TZvEncoderRow* ZvEncoderRows(size_t& count) {
  count = kEncoderRows;
  return kEncoder;
}
const TZvDecoderRow* ZvDecoderRow(uint32_t code) {
  int i = DecoderIndex(code);
  return i < 0 ? nullptr : &kDecoder[i];
}
const TZvDecoderRow* ZvDecoderRows(size_t& count) {
  count = kDecoderRows;
  return kDecoder;
}

bool ZvSetPacker(uint32_t serviceNo, TZvPackFn fn) {
  int i = EncoderIndex(serviceNo);
  if (i < 0 || kEncoder[i].kind == K::NoPackage || kEncoder[i].kind == K::RelayChat) return false;
  g_apfPackers[i] = fn;
  return true;
}

bool ZvSetRelayChatPacker(uint32_t serviceNo, TZvRelayChatPackFn fn) {
  int i = EncoderIndex(serviceNo);
  if (i < 0 || kEncoder[i].kind != K::RelayChat) return false;
  g_apfRelayChatPackers[i] = fn;
  return true;
}

bool ZvSetUnpacker(uint32_t code, TZvUnpackFn fn) {
  int i = DecoderIndex(code);
  if (i < 0) return false;
  g_apfUnpackers[i] = fn;
  return true;
}

TZvPackFn ZvPacker(uint32_t serviceNo) {
  int i = EncoderIndex(serviceNo);
  return i < 0 ? nullptr : g_apfPackers[i];
}

TZvUnpackFn ZvUnpacker(uint32_t code) {
  int i = DecoderIndex(code);
  return i < 0 ? nullptr : g_apfUnpackers[i];
}

bool ZvInstallFamily(const TZvFamilyRows& family) {
  bool ok = true;
  for (const TZvPackerRow& r : family.packers) ok = ZvSetPacker(r.ui32ServiceNo, r.fn) && ok;
  for (const TZvRelayChatPackerRow& r : family.relayChatPackers) ok = ZvSetRelayChatPacker(r.ui32ServiceNo, r.fn) && ok;
  for (const TZvUnpackerRow& r : family.unpackers) ok = ZvSetUnpacker(r.ui32WireCode, r.fn) && ok;
  return ok;
}

int CVcoHello::MsgEncoder(THelMsgEntry& node, THelSendEntry& entry) {
  entry.ui32DeviceWord1 = 0;
  entry.ui32DeviceWord2 = 0;
  int i = EncoderIndex(node.ui32ServiceNo);
  if (i < 0) {
    zv::LogAppend("CVcoHello::MsgEncoder(): out of ui32ServiceNo");
    return 0;
  }
  const TZvEncoderRow& row = kEncoder[i];
  if (node.ui16PackageType != row.ui16PackageType) {
    LogMismatch(row);
    return 0;
  }
  entry.ui16SizeClass = row.ui16SizeClass;
  entry.ui32WireCode = row.ui32WireCode;
  const uint8_t* data = node.pPayload ? node.pPayload + c_ui32VekorMsgHeadSize : nullptr;
  switch (row.kind) {
    case K::NoPackage:
      return 0;
    case K::RelayChat: {
      if (!data) return 1;
      uint16_t srvCls;
      uint64_t zvid;
      std::memcpy(&srvCls, data, 2);
      std::memcpy(&zvid, data + 8, 8);
      LinkChunkRecord contact;
      if (ZvGetContactChunk(srvCls, zvid, contact)) {
        if (TZvRelayChatPackFn fn = g_apfRelayChatPackers[i]) fn(*this, data, entry, contact);
      }
      // The relay package went its own way; the entry sends nothing.
      FreeSendPlainPackage(entry, entry.ui16SizeClass);
      FreeSendWirePackage(entry, entry.ui16SizeClass);
      return 1;
    }
    default:
      break;
  }
  TZvPackFn fn = g_apfPackers[i];
  if (!fn) return 0;
  int32_t bSendHere = 1;
  if (!fn(*this, data, entry, bSendHere)) return 0;
  if (row.kind == K::Register) {
    zv::SetServerSignInFlag(0);
    if (SignedInNow()) ResetActEnv();
  }
  if (row.kind == K::SendHere && bSendHere == 0) {
    FreeSendPlainPackage(entry, entry.ui16SizeClass);
    FreeSendWirePackage(entry, entry.ui16SizeClass);
    return 1;
  }
  if (!HelVcoMsgEncapsule(entry)) return 0;
  PutUdpSendQueue(entry);
  return 1;
}

void CVcoHello::MsgDecoder(uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  int i = DecoderIndex(entry.ui32WireCode);
  if (i < 0) return;
  if (kDecoder[i].gate == G::SignedIn && !SignedInNow()) return;
  TZvUnpackFn fn = g_apfUnpackers[i];
  if (!fn) return;
  fn(*this, kDecoder[i].call == C::HeadOnly ? 0 : ui32Passphrase, entry);
}

void CVcoHello::ResetActEnv() {
  if (g_pZvSysEnvConfig && g_pZvSysEnvConfig->pDevice) {
    TZvDevice* d = g_pZvSysEnvConfig->pDevice;
    d->bOnline = 0;
    d->bSignedInAtServer = 0;
    d->nServerState = 0;
  }
  VekorActDestroyWidgetVCOs();
  VekorActDestroyMyPrsnVCOs();
  VekorActDestroyLinkPrsnVCOs();
  if (TZvActEnvConfig* env = g_pZvActEnvConfig) {
    env->bSignedOut = 1;
    env->bSignedIn = 0;
    if (TZvUserDoc* doc = env->pUserDoc) {
      doc->tmSignIn = 0;
      doc->tmLastContact = 0;
      doc->strAccountNoText.clear();
      doc->strAccountFolder.clear();
      doc->pActFace = (g_pZvActFaces && g_pZvActFaces->Count() > 0) ? g_pZvActFaces->Objects(0) : nullptr;
    }
  }
  if (g_pZvTrayEvents) g_pZvTrayEvents->Clear();
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
}
