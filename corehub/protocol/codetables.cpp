/*
 * Turns internal send requests into queued packages and hands received packages to their
 * unpackers, driven by two constant tables that fix which numbers exist and how they are treated.
 * The functions sit in separate arrays that share their row's index, so they can be filled at run
 * time while the rows stay constant. MsgEncoder finds the row, checks the package type, runs the
 * packer, then encapsulates and queues the entry, with side routes chosen by the row's kind.
 * MsgDecoder finds the row by wire code, applies the sign-in gate and calls the unpacker. A row
 * without a function sends or decodes nothing, so ZvInstallFamily has to run before the first
 * message.
 */
#include "corehub/protocol/codetables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

using K = EZvEncoderKind;
// MsgEncoder compares this value like any other package type, so a request without payload has to
// arrive with exactly this type or it is refused as a mismatch.
constexpr uint16_t kNone = c_ui16ZvPackageTypeNone;

// The encoder table, in its order.
constexpr TZvEncoderRow kEncoder[] = {
    {zvsrvno::ZVC2S_SRVNO_RelayPackage252, "ZVC2S_SRVNO_RelayPackage252", zvwire::C2S_RelayPackage252, 4, 0, '-',
     K::Packer},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage452, "ZVC2S_SRVNO_RelayPackage452", zvwire::C2S_RelayPackage452, 5, 1, '-',
     K::Packer},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage800, "ZVC2S_SRVNO_RelayPackage800", zvwire::C2S_RelayPackage800, 7, 2, '-',
     K::Packer},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage1432, "ZVC2S_SRVNO_RelayPackage1432", zvwire::C2S_RelayPackage1432, 7, 3, '-',
     K::Packer},
    {zvsrvno::SendC2C_PeerKeepAlive_FromLocVco, "SendC2C_PeerKeepAlive_FromLocVco", zvwire::C2C_PeerKeepAlive, 0, 0,
     'A', K::Packer},
    {zvsrvno::SendC2C_IMPKeepAlive_FromLocVco, "SendC2C_IMPKeepAlive_FromLocVco", zvwire::C2C_IMPKeepAlive, 1, 0, 'A',
     K::Packer},
    {zvsrvno::SendC2C_IMPKeepAliveSrvRelay_FromLocVco, "SendC2C_IMPKeepAliveSrvRelay_FromLocVco",
     zvwire::C2C_IMPKeepAlive, 1, 0, 'A', K::Packer},
    {zvsrvno::SendC2C_PeerLogout_FromLocVco, "SendC2C_PeerLogout_FromLocVco", zvwire::C2C_PeerLogout, 0, 0, 'A',
     K::NoPackage},
    {zvsrvno::SendC2C_IMPLogout_FromLocVco, "SendC2C_IMPLogout_FromLocVco", zvwire::C2C_IMPLogout, 1, 0, 'A',
     K::NoPackage},
    {zvsrvno::C2S_LoginMasterAct_FromLocVco, "C2S_LoginMasterAct_FromLocVco", zvwire::C2S_LoginMasterAct, 3, 1, 'A',
     K::Packer},
    {zvsrvno::C2S_LoginPeerID_FromLocVco, "C2S_LoginPeerID_FromLocVco", zvwire::C2S_LoginPeerID, 1, 1, 'A', K::Packer},
    {zvsrvno::C2S_PeerKeepAlive_FromLocVco, "C2S_PeerKeepAlive_FromLocVco", zvwire::C2S_PeerKeepAlive, 2, 1, 'A',
     K::Packer},
    {zvsrvno::C2S_LogoutPeer_FromLocVco, "C2S_LogoutPeer_FromLocVco", zvwire::C2S_LogoutPeer, 2, 0, 'A', K::Packer},
    {zvsrvno::C2S_LogoutAct_FromLocVco, "C2S_LogoutAct_FromLocVco", zvwire::C2S_LogoutAct, 2, 0, 'A', K::Packer},
    {zvsrvno::SendC2C_IMPCheck4Local_FromLocVco, "SendC2C_IMPCheck4Local_FromLocVco", zvwire::C2C_IMPCheck4Local, 1, 0,
     'A', K::Packer},
    {zvsrvno::SendC2C_IMPReply4Local_FromLocVco, "SendC2C_IMPReply4Local_FromLocVco", zvwire::C2C_IMPReply4Local, 1, 0,
     'A', K::Packer},
    {zvsrvno::SendC2C_IMPCheck4Relay_FromLocVco, "SendC2C_IMPCheck4Relay_FromLocVco", zvwire::C2C_IMPCheck4Relay, 1, 0,
     'A', K::Packer},
    {zvsrvno::SendC2C_IMPReply4Relay_FromLocVco, "SendC2C_IMPReply4Relay_FromLocVco", zvwire::C2C_IMPReply4Relay, 1, 0,
     'A', K::Packer},
    {zvsrvno::C2S_RequestTunnel_FromLocVco, "C2S_RequestTunnel_FromLocVco", zvwire::C2S_RequestTunnel, 1, 1, 'B',
     K::Packer},
    {zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack, "C2S_SRVNO_LoginMasterAct_FeedBack",
     zvwire::C2S_LoginMasterAct_FeedBack, 1, 0, 'A', K::Packer},
    // 452 bytes: the encrypted body (at 196) of a 252-byte package would end
    // at 276, past its end.
    {zvsrvno::ZVC2S_SRVNO_RequestRelayPeers, "ZVC2S_SRVNO_RequestRelayPeers", zvwire::C2S_RequestRelayPeers, 1, 1, 'B',
     K::Packer},
    {zvsrvno::C2S_PublishFile_FromMyzvVco, "C2S_PublishFile_FromMyzvVco", zvwire::C2S_PublishFile, 5, 2, 'A',
     K::Packer},
    {zvsrvno::C2S_Publish3Fragment_FromMyzvVco, "C2S_Publish3Fragment_FromMyzvVco", zvwire::C2S_Publish3Fragment, 2, 1,
     'A', K::Packer},
    {zvsrvno::C2S_Publish10Fragment_FromMyzvVco, "C2S_Publish10Fragment_FromMyzvVco", zvwire::C2S_Publish10Fragment, 4,
     1, 'A', K::Packer},
    {zvsrvno::C2S_Publish25Fragment_FromMyzvVco, "C2S_Publish25Fragment_FromMyzvVco", zvwire::C2S_Publish25Fragment, 6,
     2, 'A', K::Packer},
    {zvsrvno::C2S_Publish50Fragment_FromMyzvVco, "C2S_Publish50Fragment_FromMyzvVco", zvwire::C2S_Publish50Fragment, 7,
     3, 'A', K::Packer},
    {zvsrvno::C2S_UndoPublish_FromMyzvVco, "C2S_UndoPublish_FromMyzvVco", zvwire::C2S_UndoPublish, 2, 1, 'A',
     K::Packer},
    {zvsrvno::SendC2C_ReqUriTask_FromUrlVco, "SendC2C_ReqUriTask_FromUrlVco", zvwire::C2C_ReqUriTask, 1, 1, 'A',
     K::Packer},
    {zvsrvno::SendC2C_EndUriTask_FromUrlVco, "SendC2C_EndUriTask_FromUrlVco", zvwire::C2C_EndUriTask, 1, 1, 'A',
     K::Packer},
    {zvsrvno::SendC2C_Event_FromUrlVco, "SendC2C_Event_FromUrlVco", zvwire::C2C_Event, 1, 1, 'A', K::Packer},
    {zvsrvno::SendC2C_SendSegment_FromUrlVco, "SendC2C_SendSegment_FromUrlVco", zvwire::C2C_SendSegment, 7, 3, 'A',
     K::Packer},
    {zvsrvno::C2S_ReqDownload_FromUrlVco, "C2S_ReqDownload_FromUrlVco", zvwire::C2S_ReqDownload, 5, 2, 'A', K::Packer},
    {zvsrvno::C2S_Event_FromUrlVco, "C2S_Event_FromUrlVco", zvwire::C2S_Event, 1, 0, 'A', K::Packer},
    {zvsrvno::C2S_ReqVersion_FromUrlVco, "C2S_ReqVersion_FromUrlVco", zvwire::C2S_ReqVersion, 1, 0, 'A', K::Packer},
    {zvsrvno::SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco, "SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco",
     zvwire::C2C_PrsnUpdated_DateTime, 1, 1, 'A', K::SendHere},
    {zvsrvno::SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco, "SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco",
     zvwire::C2C_PrsnUpdated_SmallData, 5, 2, 'A', K::SendHere},
    {zvsrvno::SendC2C_PrsnUpdated_Data_FromMyPrsnVco, "SendC2C_PrsnUpdated_Data_FromMyPrsnVco",
     zvwire::C2C_PrsnUpdated_Data, 7, 3, 'A', K::SendHere},
    {zvsrvno::SendC2C_PrsnRequest_Data_FromLkPrsnVco, "SendC2C_PrsnRequest_Data_FromLkPrsnVco",
     zvwire::C2C_PrsnRequest_Data, 1, 1, 'A', K::SendHere},
    {zvsrvno::SendC2C_RelayKeepAlive_FromLocVco, "SendC2C_RelayKeepAlive_FromLocVco", zvwire::C2C_RelayKeepAlive, 1, 0,
     'A', K::Packer},
    {zvsrvno::SendC2C_RelayReply2NatLnk_FromLocVco, "SendC2C_RelayReply2NatLnk_FromLocVco",
     zvwire::C2C_RelayReply2NatLnk, 1, 0, 'A', K::Packer},
    {zvsrvno::SendC2C_ShortMsg_FromChatDlgVco, "SendC2C_ShortMsg_FromChatDlgVco", zvwire::C2C_ShortMsg, 2, 1, 'A',
     K::SendHere},
    {zvsrvno::SendC2C_MiddleMsg_FromChatDlgVco, "SendC2C_MiddleMsg_FromChatDlgVco", zvwire::C2C_MiddleMsg, 4, 2, 'A',
     K::SendHere},
    {zvsrvno::SendC2C_LongMsg_FromChatDlgVco, "SendC2C_LongMsg_FromChatDlgVco", zvwire::C2C_LongMsg, 7, 3, 'A',
     K::SendHere},
    {zvsrvno::C2S2C_ShortMsg_FromChatDlgVco, "C2S2C_ShortMsg_FromChatDlgVco", zvwire::C2C_ShortMsg, 2, 1, 'A',
     K::RelayChat},
    {zvsrvno::C2S2C_MiddleMsg_FromChatDlgVco, "C2S2C_MiddleMsg_FromChatDlgVco", zvwire::C2C_MiddleMsg, 4, 2, 'A',
     K::RelayChat},
    {zvsrvno::C2S2C_LongMsg_FromChatDlgVco, "C2S2C_LongMsg_FromChatDlgVco", zvwire::C2C_LongMsg, 7, 3, 'A',
     K::RelayChat},
    {zvsrvno::C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco, "C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco",
     zvwire::C2S_RegisterMasterAct_ReqVerifyCode, kNone, 0, 'A', K::Register},
    {zvsrvno::C2S_RegisterMasterAct_ReqActNo_FromRegDlgVco, "C2S_RegisterMasterAct_ReqActNo_FromRegDlgVco",
     zvwire::C2S_RegisterMasterAct_ReqActNo, 5, 2, 'A', K::Packer},
    {zvsrvno::C2S_UpdActProperty_FromUpdActDlgVco, "C2S_UpdActProperty_FromUpdActDlgVco", zvwire::C2S_UpdActProperty, 7,
     3, 'A', K::Packer},
    {zvsrvno::C2S_UpdActProperty_PswSafeguard_FromUpdActDlgVco, "C2S_UpdActProperty_PswSafeguard_FromUpdActDlgVco",
     zvwire::C2S_UpdActProperty_PswSafeguard, 3, 1, 'A', K::Packer},
    {zvsrvno::C2S_UpdActPsw_FromUpdPswDlgVco, "C2S_UpdActPsw_FromUpdPswDlgVco", zvwire::C2S_UpdActPsw, 3, 1, 'A',
     K::Packer},
    {zvsrvno::C2S_LostPsw_ReqVerifyCode_FromLostPswDlgVco, "C2S_LostPsw_ReqVerifyCode_FromLostPswDlgVco",
     zvwire::C2S_LostPsw_ReqVerifyCode, kNone, 0, 'A', K::Packer},
    {zvsrvno::C2S_LostPsw_VerifyCode_FromLostPswDlgVco, "C2S_LostPsw_VerifyCode_FromLostPswDlgVco",
     zvwire::C2S_LostPsw_VerifyCode, 1, 0, 'A', K::Packer},
    {zvsrvno::C2S_CreateRelationship_FromCreaRelaDlgVco, "C2S_CreateRelationship_FromCreaRelaDlgVco",
     zvwire::C2S_CreateRelationship, 2, 1, 'B', K::Packer},
    {zvsrvno::C2S_UpdateRelationship_FromUpdRelaDlgVco, "C2S_UpdateRelationship_FromUpdRelaDlgVco",
     zvwire::C2S_UpdateRelationship, 3, 1, 'B', K::Packer},
    {zvsrvno::C2S_DeleteRelationship_FromDelRelaDlgVco, "C2S_DeleteRelationship_FromDelRelaDlgVco",
     zvwire::C2S_DeleteRelationship, 1, 1, 'B', K::Packer},
    {zvsrvno::C2S_AgreeCreateRela_FromSysMsgDlgVco, "C2S_AgreeCreateRela_FromSysMsgDlgVco", zvwire::C2S_AgreeCreateRela,
     1, 1, 'B', K::Packer},
    {zvsrvno::C2S_DenyRelationship_FromSysMsgDlgVco, "C2S_DenyRelationship_FromSysMsgDlgVco",
     zvwire::C2S_DenyRelationship, 2, 1, 'B', K::Packer},
    {zvsrvno::C2S_DownloadRelationship_FromLogSplDlgVco, "C2S_DownloadRelationship_FromLogSplDlgVco",
     zvwire::C2S_DownloadRelationship, 1, 0, 'B', K::Packer},
    {zvsrvno::C2S_DownloadActDoc_FromDnActDlgVco, "C2S_DownloadActDoc_FromDnActDlgVco", zvwire::C2S_DownloadActDoc, 1,
     0, 'B', K::Packer},
    {zvsrvno::VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco,
     "VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco", zvwire::C2S_RequestVsIPAddress, 1, 0, 'B', K::Packer},
    {zvsrvno::C2S_DownloadRank_FromUnknown, "C2S_DownloadRank_FromUnknown", zvwire::C2S_DownloadRank, 1, 0, 'B',
     K::Packer},
    {zvsrvno::C2S_ShareMsgNotice_FromUnknown, "C2S_ShareMsgNotice_FromUnknown", zvwire::C2S_ShareMsgNotice, 2, 1, 'B',
     K::Packer},
    {zvsrvno::C2S_QueryLinkCondition_FromSeekActDlgVco, "C2S_QueryLinkCondition_FromSeekActDlgVco",
     zvwire::C2S_QueryLinkCondition, 2, 1, 'B', K::Packer},
};
// Also sizes the packer arrays below, which is what makes an index from EncoderIndex valid in the
// table and in both arrays.
constexpr size_t kEncoderRows = std::size(kEncoder);
// Stops the build when a row is lost or added unnoticed; a deliberate change to the table has to
// change this number and the one in the test.
static_assert(kEncoderRows == 64);

using G = EZvDecodeGate;
using C = EZvDecodeCall;
// The unpacker runs in either sign-in state and is given the passphrase that MsgDecoder received.
constexpr TZvDecoderRow Always(uint32_t c) { return {c, G::Always, C::WithPassphrase}; }
// MsgDecoder drops these codes silently while no account is signed in, so their unpackers can
// count on the signed-in state at the moment they are called.
constexpr TZvDecoderRow SignedIn(uint32_t c) { return {c, G::SignedIn, C::WithPassphrase}; }
// No sign-in gate, and the unpacker is passed 0 in place of the passphrase.
constexpr TZvDecoderRow Head(uint32_t c) { return {c, G::Always, C::HeadOnly}; }

// The decoder table, ascending by wire code.
constexpr TZvDecoderRow kDecoder[] = {
    Always(zvwire::S2C_LoginMasterAct_Return),
    Always(zvwire::S2C_LoginMasterAct_Msg220),
    Always(zvwire::S2C_LoginMasterAct_LinkAddress),
    Always(zvwire::S2C_LoginMasterAct_Msg40),
    Always(zvwire::S2C_LoginMasterAct_LongMsg),
    Always(zvwire::S2C_LinkRelayPeers),
    Always(zvwire::S2C_MyRelayPeers),
    Always(zvwire::S2C_Relay2LinkValue),
    Always(zvwire::S2C_LoginMasterAct_VsRelayLinkAddress),
    Always(zvwire::S2C_LoginPeerID_Return),
    Always(zvwire::S2C_RegisterMasterAct_VerifyCode),
    Always(zvwire::S2C_RegisterMasterAct_Result),
    Always(zvwire::S2C_RegisterMasterAct_Success),
    Always(zvwire::S2C_PeerKeepAlive_Return),
    SignedIn(zvwire::S2C_MainNotice),
    SignedIn(zvwire::S2C_UpdActProperty_Result),
    SignedIn(zvwire::S2C_UpdActPsw_Result),
    Always(zvwire::S2C_LostPsw_VerifyCode),
    Always(zvwire::S2C_LostPsw_Result),
    Always(zvwire::S2C_LostPsw_Result2),
    SignedIn(zvwire::S2C_ShareMsgNotice_Result),
    SignedIn(zvwire::S2C_PublishFile_Reply1),
    SignedIn(zvwire::S2C_PublishFile_Reply2),
    SignedIn(zvwire::S2C_PublishFragment_Reply1),
    SignedIn(zvwire::S2C_PublishFragment_Reply2),
    SignedIn(zvwire::S2C_PublishFragment_Reply3),
    SignedIn(zvwire::S2C_PublishFragment_Reply4),
    SignedIn(zvwire::S2C_PublishFragment_Reply5),
    SignedIn(zvwire::S2C_UndoPublish_Reply),
    Always(zvwire::S2C_ReqDownload_Reply),
    Always(zvwire::S2C_ReqDownload_Sources9),
    Always(zvwire::S2C_ReqDownload_Sources19),
    Always(zvwire::S2C_ReqDownload_Sources28),
    Always(zvwire::S2C_ReqVersion_Reply1),
    Always(zvwire::S2C_ReqVersion_Reply2),
    SignedIn(zvwire::S2C_CreateRelationship_Result1),
    SignedIn(zvwire::S2C_CreateRelationship_Result2),
    SignedIn(zvwire::S2C_CreateRelationship_Result3),
    SignedIn(zvwire::S2C_CreateRelationship_VsMsg),
    SignedIn(zvwire::S2C_UpdateRelationship_Result),
    SignedIn(zvwire::S2C_DeleteRelationship_Result),
    SignedIn(zvwire::S2C_AgreeCreateRela_VsFailure),
    SignedIn(zvwire::S2C_AgreeCreateRela_Result),
    SignedIn(zvwire::S2C_AgreeCreateRela_VsMsg),
    SignedIn(zvwire::S2C_DenyRelationship_VsMsg),
    SignedIn(zvwire::S2C_DownloadRelationship_Result),
    SignedIn(zvwire::S2C_DownloadRelationship_List),
    SignedIn(zvwire::S2C_DownloadActDoc),
    SignedIn(zvwire::S2C_DownloadActDoc2),
    SignedIn(zvwire::S2C_DownloadActDoc_Brief),
    SignedIn(zvwire::S2C_DownloadActDoc_Result),
    SignedIn(zvwire::S2C_DownloadActDoc_Result2),
    SignedIn(zvwire::S2C_DownloadRank),
    SignedIn(zvwire::S2C_DownloadRank_Result),
    SignedIn(zvwire::S2C_RequestVsIPAddress_Reply),
    SignedIn(zvwire::S2C_RequestVsIPAddress_Success),
    SignedIn(zvwire::S2C_QueryLinkCondition_Results),
    SignedIn(zvwire::S2C_QueryLinkCondition_End),
    Always(zvwire::S2C_MsgBoxNotice220),
    Always(zvwire::S2C_MsgBoxNotice40),
    Always(zvwire::S2C_MsgBoxNotice1024),
    Always(zvwire::S2C_MsgBoxNotice220B),
    Always(zvwire::S2C_MsgBoxNotice40B),
    Always(zvwire::S2C_MsgBoxNotice1024B),
    Always(zvwire::S2C_TunnelNotice),
    Head(zvwire::S2C_TunnelReply),
    Head(zvwire::S2C_Ack),
    Always(zvwire::S2C_ImLinkRelayPeers),
    Always(zvwire::S2C_ImMyRelayPeers),
    Always(zvwire::S2C_RequestRelayPeers_Reply),
    Always(zvwire::S2C_ImRelay2LinkValue),
    Head(zvwire::S2C_RelayPackage252),
    Head(zvwire::S2C_RelayPackage452),
    Head(zvwire::S2C_RelayPackage800),
    Head(zvwire::S2C_RelayPackage1432),
    Always(zvwire::S2C_RelayFailed),
    Always(zvwire::S2C_RelayDelivered),
    Always(zvwire::S2C_RelayRepeated),
    Always(zvwire::C2C_PeerKeepAlive),
    SignedIn(zvwire::C2C_IMPKeepAlive),
    SignedIn(zvwire::C2C_IMPCheck4Local),
    SignedIn(zvwire::C2C_IMPReply4Local),
    SignedIn(zvwire::C2C_IMPCheck4Relay),
    SignedIn(zvwire::C2C_IMPReply4Relay),
    SignedIn(zvwire::C2C_RelayKeepAlive),
    SignedIn(zvwire::C2C_RelayReply2NatLnk),
    Head(zvwire::C2C_Ack),
    Always(zvwire::C2C_ReqUriTask),
    Always(zvwire::C2C_EndUriTask),
    Always(zvwire::C2C_Event),
    Always(zvwire::C2C_SendSegment),
    SignedIn(zvwire::C2C_ShortMsg),
    SignedIn(zvwire::C2C_MiddleMsg),
    SignedIn(zvwire::C2C_LongMsg),
    SignedIn(zvwire::C2C_PrsnUpdated_DateTime),
    SignedIn(zvwire::C2C_PrsnUpdated_SmallData),
    SignedIn(zvwire::C2C_PrsnUpdated_Data),
    SignedIn(zvwire::C2C_PrsnRequest_Data),
    SignedIn(zvwire::C2C2C_Relay252),
    SignedIn(zvwire::C2C2C_Relay452),
    SignedIn(zvwire::C2C2C_Relay800),
    SignedIn(zvwire::C2C2C_Relay1432),
    SignedIn(zvwire::C2C2C_Relayed252),
    SignedIn(zvwire::C2C2C_Relayed452),
    SignedIn(zvwire::C2C2C_Relayed800),
    SignedIn(zvwire::C2C2C_Relayed1432),
};
constexpr size_t kDecoderRows = std::size(kDecoder);
// The same guard as for the encoder: the count has to be changed together with the rows.
static_assert(kDecoderRows == 106);

// Compares each row with the one before it. Because equal codes fail as well, a duplicate is
// rejected along with a wrong order, so a code can belong to one row at most.
constexpr bool DecoderAscending() {
  for (size_t i = 1; i < kDecoderRows; ++i)
    if (kDecoder[i - 1].ui32WireCode >= kDecoder[i].ui32WireCode) return false;
  return true;
}
// DecoderIndex searches by halving, and a row out of order could be missed at run time without any
// error; this turns such a mistake into a build failure. Insert new codes at their numeric place,
// not at the end.
static_assert(DecoderAscending());

// The functions behind the rows; zero until the wiring installs the
// families.
TZvPackFn g_apfPackers[kEncoderRows];
// Indexed like kEncoder, but ZvSetRelayChatPacker fills just the RelayChat rows; the other slots
// stay null.
TZvRelayChatPackFn g_apfRelayChatPackers[kEncoderRows];
// Indexed like kDecoder; a null slot makes MsgDecoder ignore that code.
TZvUnpackFn g_apfUnpackers[kDecoderRows];

// Scans from the front because nothing checks the order of kEncoder. If a number stood in two
// rows, the first would win and the second would never be reached. Returns -1 for an unknown
// number, which callers must test before indexing.
int EncoderIndex(uint32_t serviceNo) {
  for (size_t i = 0; i < kEncoderRows; ++i)
    if (kEncoder[i].ui32ServiceNo == serviceNo) return static_cast<int>(i);
  return -1;
}

// Binary search over the ascending codes. lower_bound yields the first row that is not below the
// code, which need not be the code itself: 630301 has no row, so the search stops at a higher
// code, the comparison fails and the result is -1.
int DecoderIndex(uint32_t code) {
  const TZvDecoderRow* end = kDecoder + kDecoderRows;
  const TZvDecoderRow* r = std::lower_bound(kDecoder, end, code,
                                            [](const TZvDecoderRow& row, uint32_t c) { return row.ui32WireCode < c; });
  // A code above the last row yields end, which must not be dereferenced, so that test has to come
  // first.
  return (r != end && r->ui32WireCode == code) ? static_cast<int>(r - kDecoder) : -1;
}

// The row picks one of two wordings: 'B' gives " unmatch", while 'A' and '-' both give " error:
// PackageType unmatch". A wrong type for 131000, a 'B' row, thus logs the short form.
void LogMismatch(const TZvEncoderRow& row) {
  std::string line = "CVcoHello::MsgEncoder() case ";
  line += row.pszName;
  line += row.chMismatch == 'B' ? " unmatch" : " error: PackageType unmatch";
  zv::LogAppend(line);
}

// A missing account environment counts as signed out, so gated codes are dropped before that
// environment exists.
bool SignedInNow() { return g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0; }

}  // namespace

// The pointer refers to the constant table itself, so it stays valid for the life of the program
// and must not be freed.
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

// Refuses the two kinds for which MsgEncoder returns before it reads g_apfPackers. A function
// stored there would never be called, so the caller is told at installation instead.
bool ZvSetPacker(uint32_t serviceNo, TZvPackFn fn) {
  int i = EncoderIndex(serviceNo);
  if (i < 0 || kEncoder[i].kind == K::NoPackage || kEncoder[i].kind == K::RelayChat) return false;
  // A later call for the same number replaces the earlier function without notice.
  g_apfPackers[i] = fn;
  return true;
}

// The counterpart of ZvSetPacker for the relay rows, whose packers have a different signature and
// take the contact's record. The kind check keeps the two arrays from both claiming a row.
bool ZvSetRelayChatPacker(uint32_t serviceNo, TZvRelayChatPackFn fn) {
  int i = EncoderIndex(serviceNo);
  if (i < 0 || kEncoder[i].kind != K::RelayChat) return false;
  g_apfRelayChatPackers[i] = fn;
  return true;
}

// Any code in the table can be filled, whatever its gate. The gate and the passphrase rule stay in
// the constant row, so installing a function cannot change them.
bool ZvSetUnpacker(uint32_t code, TZvUnpackFn fn) {
  int i = DecoderIndex(code);
  if (i < 0) return false;
  g_apfUnpackers[i] = fn;
  return true;
}

// Null can mean an unknown number or an empty row. It is also the answer for RelayChat rows, whose
// functions live in the other array.
TZvPackFn ZvPacker(uint32_t serviceNo) {
  int i = EncoderIndex(serviceNo);
  return i < 0 ? nullptr : g_apfPackers[i];
}

TZvUnpackFn ZvUnpacker(uint32_t code) {
  int i = DecoderIndex(code);
  return i < 0 ? nullptr : g_apfUnpackers[i];
}

// A bad row does not undo the good ones: if the second of three packers names an unknown number,
// the first and third are still filled and the result is false.
bool ZvInstallFamily(const TZvFamilyRows& family) {
  bool ok = true;
  // The setter stands to the left of && so that it runs even after an earlier failure; with the
  // operands swapped, the first bad row would skip the rest.
  for (const TZvPackerRow& r : family.packers) ok = ZvSetPacker(r.ui32ServiceNo, r.fn) && ok;
  for (const TZvRelayChatPackerRow& r : family.relayChatPackers) ok = ZvSetRelayChatPacker(r.ui32ServiceNo, r.fn) && ok;
  for (const TZvUnpackerRow& r : family.unpackers) ok = ZvSetUnpacker(r.ui32WireCode, r.fn) && ok;
  return ok;
}

// Returns 1 when the request is dealt with and 0 when it was refused or its row sends nothing. A 1
// does not prove that a package left: relayed chat to someone who is not a contact also gives 1.
// The node's payload stays with the caller, and after a 0 the entry may still hold package blocks
// that the caller has to free.
int CVcoHello::MsgEncoder(THelMsgEntry& node, THelSendEntry& entry) {
  // Cleared ahead of the first return, so a refused entry does not carry old values either.
  entry.ui32DeviceWord1 = 0;
  entry.ui32DeviceWord2 = 0;
  int i = EncoderIndex(node.ui32ServiceNo);
  if (i < 0) {
    zv::LogAppend("CVcoHello::MsgEncoder(): out of ui32ServiceNo");
    return 0;
  }
  const TZvEncoderRow& row = kEncoder[i];
  // Tested before the payload is touched, because the packers rely on the layout that goes with
  // their row's type. A node for 130100 with type 3 stops here, since its row asks for 2.
  if (node.ui16PackageType != row.ui16PackageType) {
    LogMismatch(row);
    return 0;
  }
  // Both fields must be set before a packer runs: it may choose its plain block by the size class,
  // and the frees below use the same class to find the pool.
  entry.ui16SizeClass = row.ui16SizeClass;
  entry.ui32WireCode = row.ui32WireCode;
  // A null payload has to stay null; adding the head size to it would give packers a pointer that
  // looks usable.
  const uint8_t* data = node.pPayload ? node.pPayload + c_ui32VekorMsgHeadSize : nullptr;
  switch (row.kind) {
    case K::NoPackage:
      // The request matched its row, so nothing is logged, yet the result is 0 and no block has
      // been taken.
      return 0;
    case K::RelayChat: {
      // Without data there is no addressee to look up. No block has been taken yet, so there is
      // nothing to free.
      if (!data) return 1;
      uint16_t srvCls;
      uint64_t zvid;
      // The server class is at offset 0 and the id at offset 8 of the data, which is 12 and 20 in
      // the payload block. As 20 is not a multiple of 8, copying avoids a misaligned 64-bit read.
      std::memcpy(&srvCls, data, 2);
      std::memcpy(&zvid, data + 8, 8);
      LinkChunkRecord contact;
      bool refused = false;
      // An addressee outside the contact list skips the packer; the request then ends below with 1
      // and nothing sent.
      if (ZvGetContactChunk(srvCls, zvid, contact)) {
        // Set up before the packer so that, if packing fails, Pool() can tell a pool without free
        // blocks from other causes. A negative value is taken as no shortage.
        const zv::TZvPoolShortage shortage;
        TZvRelayChatPackFn fn = g_apfRelayChatPackers[i];
        // Read before the packer runs: once the packer has taken a sequence number, the next one
        // would no longer be the number of this chat.
        const uint32_t chatSeq = VekorPeekNextPackageSeqNo();
        if (fn && fn(*this, data, entry, contact)) {
          // The decoder table keeps the short, middle and long message codes in ascending order,
          // so this range takes in the wire codes of all three RelayChat rows.
          if (row.ui32WireCode >= zvwire::C2C_ShortMsg && row.ui32WireCode <= zvwire::C2C_LongMsg)
            zv::ZvChatUnderWay(chatSeq, srvCls, zvid, zv::c_ui8ChatRoadServer);
        } else if (fn && shortage.Pool() >= 0) {
          // data is still valid here, since it points into the node's payload, which this method
          // does not free.
          zv::ZvPackRefusedForBlocks(row.ui32WireCode, shortage.Pool(), data, contact);
          refused = true;
        }
      }
      // The relay package went its own way; the entry sends nothing.
      FreeSendPlainPackage(entry, entry.ui16SizeClass);
      FreeSendWirePackage(entry, entry.ui16SizeClass);
      // Running out of blocks is the one failure reported as 0 here. An unknown contact, an empty
      // row or a packer that failed for another reason gives 1.
      return refused ? 0 : 1;
    }
    // Packer, SendHere and Register rows go on below; they share one path and differ just in the
    // two kind checks after the packer.
    default:
      break;
  }
  TZvPackFn fn = g_apfPackers[i];
  // An empty row is refused without a log line, unlike an unknown number or a wrong type.
  if (!fn) return 0;
  int32_t bSendHere = 1;
  // Blocks the packer took before failing are still in the entry and are left to the caller.
  if (!fn(*this, data, entry, bSendHere)) return 0;
  // Comes after the packer, so a request that cannot be packed leaves the account state alone. It
  // also comes before encapsulation, so a failure there finds the account already signed out.
  if (row.kind == K::Register) {
    zv::SetServerSignInFlag(0);
    // Skipped when nobody is signed in, so repeating the registration request does not wipe the
    // account data a second time.
    if (SignedInNow()) ResetActEnv();
  }
  // Rows of other kinds ignore the flag: a Packer row whose function clears it is still
  // encapsulated and queued.
  if (row.kind == K::SendHere && bSendHere == 0) {
    // The result is 1, after which the caller frees nothing, so the entry's own blocks have to go
    // back to their pools here.
    FreeSendPlainPackage(entry, entry.ui16SizeClass);
    FreeSendWirePackage(entry, entry.ui16SizeClass);
    return 1;
  }
  // Started after the packer so that a shortage seen here belongs to encapsulation alone.
  const zv::TZvPoolShortage shortage;
  // A refusal is passed on for retry handling just when a pool ran short; any other failure simply
  // ends with 0.
  if (!HelVcoMsgEncapsule(entry)) {
    if (int pool = shortage.Pool(); pool >= 0) zv::ZvEncapsuleRefusedForBlocks(entry, pool);
    return 0;
  }
  // The queued entry now refers to the wire block, so a caller that gets 1 must not free it.
  PutUdpSendQueue(entry);
  return 1;
}

// Unknown codes, gated codes and empty rows are dropped in that order and without a log line. The
// entry is passed on by reference and nothing is freed here, so the package stays with the caller.
void CVcoHello::MsgDecoder(uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  int i = DecoderIndex(entry.ui32WireCode);
  if (i < 0) return;
  // Evaluated for each package instead of being remembered, so a sign-out takes effect from the
  // next package on.
  if (kDecoder[i].gate == G::SignedIn && !SignedInNow()) return;
  TZvUnpackFn fn = g_apfUnpackers[i];
  if (!fn) return;
  fn(*this, kDecoder[i].call == C::HeadOnly ? 0 : ui32Passphrase, entry);
}

void CVcoHello::ResetActEnv() { zv::SignOutReset(); }
