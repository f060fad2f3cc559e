// The local linker: the environment VCO (class 2) that owns the signed-in
// state of the account. It signs an account in at the server or on this
// machine, takes the server's sign-in and sign-up replies, opens the
// account's folder, databases and stores and frees them again, signs out and
// turns the account offline. The host asks with 130000-130005; the
// protocol engine's unpackers post the replies.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "corehub/runtime/vekorservice.h"

class CVcoLocalLinker : public TVekorEnvironmentSrv {
 public:
  CVcoLocalLinker() : TVekorEnvironmentSrv(2) {}
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  // Host requests; each takes the data part of its message (null for the
  // two without payload).
  void ProcLoginPeerNo(const uint8_t* pData);
  void ProcOfflineUserLoginServer(const uint8_t* pData);
  void ProcLoginZVNo(const uint8_t* pData);
  void ProcResetOnlineState(const uint8_t* pData);
  void ProcLogoutZVNo(const uint8_t* pData);
  void ProcTurnOfflineActNo(const uint8_t* pData);
  // Server replies.
  void ProcS2C_LoginMasterAct_Return(const uint8_t* pData);
  void ProcS2C_LoginPeerID_Return(const uint8_t* pData);
  void ProcS2C_PeerKeepAlive_Return(const uint8_t* pData);
  void ProcS2C_RegisterMasterAct_Success(const uint8_t* pData);
  // The server's contact addresses and relay peers.
  void ProcS2C_LoginMasterAct_LinkAddress(const uint8_t* pData);
  void ProcS2C_LoginMasterAct_VsRelayLinkAddress(const uint8_t* pData);
  void ProcS2C_RequestVsIPAddress_Success(const uint8_t* pData);
  void ProcS2C_MyRelayPeers(const uint8_t* pData);
  void ProcS2C_LinkRelayPeers(const uint8_t* pData);
  void ProcS2C_LinkRelayPeersChanged(const uint8_t* pData);
  void ProcS2C_Relay2LinkValue(const uint8_t* pData);
  // Contacts, relay peers and installations.
  void ProcRecvC2C_IMPKeepAlive(const uint8_t* pData);
  void ProcRecvC2C_IMPCheck4Local(const uint8_t* pData);
  void ProcRecvC2C_IMPReply4Local(const uint8_t* pData);
  void ProcRecvC2C_IMPCheck4Relay(const uint8_t* pData);
  void ProcRecvC2C_IMPReply4Relay(const uint8_t* pData);
  void ProcRecvC2C_RelayKeepAlive(const uint8_t* pData);
  void ProcRecvC2C_RelayReply2NatLnk(const uint8_t* pData);
  void ProcRecvC2C_PeerKeepAlive(const uint8_t* pData);
  void ProcRecvC2C_PeerLogout(const uint8_t* pData);
  void ProcRecvC2C_IMPLogout(const uint8_t* pData);
};

// The maker of class 2 for the VCO set-up.
TVekorVcoLogEntry* ZvMakeLocalLinkerVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

namespace zv {

// Makes the presence objects of the account whose stores were just loaded;
// false fails the load. The presence layer gives it through the wiring.
using LinkerPresenceMaker = bool (*)();
void SetLinkerPresenceMaker(LinkerPresenceMaker maker);

}  // namespace zv

ZV_EXPORT bool ZV_STDCALL VekorGetIMPLoginSplash_JustLoginAct();
ZV_EXPORT void ZV_STDCALL VekorSetIMPLoginSplash_JustLoginAct(uint8_t flag);
