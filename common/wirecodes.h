// Names of the six-digit numbers the core and its peers speak: the wire
// codes at head offset 44 of every UDP package, the internal service numbers
// of the requests posted to the hello VCO, and the internal message numbers
// the unpackers and watches post to other VCOs. Where the system names a
// number, the name is the system's own.
#pragma once

#include <cstdint>

namespace zvwire {

// The result code of the splash's sign-in message (110000, success 0) when
// the account could not be opened on this machine: a database or the
// account folder that cannot be made; a box said which.
constexpr uint16_t kSignInResultNotOpened = 97;

// Account server.
constexpr uint32_t C2S_LoginMasterAct = 600101;
// The answers to 600101 do not run on evenly: 600104 has no name here, and 600108 in the same
// block goes the other way. Tell the direction by the C2S or S2C prefix, not by the number's place
// or parity.
constexpr uint32_t S2C_LoginMasterAct_Return = 600102;
constexpr uint32_t S2C_LoginMasterAct_Msg220 = 600103;
constexpr uint32_t S2C_LoginMasterAct_LinkAddress = 600105;
constexpr uint32_t S2C_LoginMasterAct_Msg40 = 600106;
constexpr uint32_t S2C_LoginMasterAct_LongMsg = 600107;
constexpr uint32_t C2S_LoginMasterAct_FeedBack = 600108;
// The IM server's codes for relay peers, 630602, 630603 and 630605, carry an extra Im in their
// names; two constants of one name in one namespace would not compile. A receiver that tests only
// this number does not match the package of the other server.
constexpr uint32_t S2C_LinkRelayPeers = 600109;
constexpr uint32_t S2C_MyRelayPeers = 600110;
constexpr uint32_t S2C_Relay2LinkValue = 600111;
constexpr uint32_t S2C_LoginMasterAct_VsRelayLinkAddress = 600112;
constexpr uint32_t C2S_LoginPeerID = 600201;
// One exchange uses a number from each list: request 110606 in zvsrvno, package 600201, answer
// 600202, then internal message 100001 to the local linker. Changing the code here leaves the
// other three as they are, since nothing in this header derives one from another.
constexpr uint32_t S2C_LoginPeerID_Return = 600202;
constexpr uint32_t C2S_RegisterMasterAct_ReqVerifyCode = 600301;
constexpr uint32_t S2C_RegisterMasterAct_VerifyCode = 600302;
constexpr uint32_t C2S_RegisterMasterAct_ReqActNo = 600303;
constexpr uint32_t S2C_RegisterMasterAct_Result = 600304;
constexpr uint32_t S2C_RegisterMasterAct_Success = 600305;
constexpr uint32_t C2S_PeerKeepAlive = 600401;
// 600402 is skipped, so the answer is request plus two here, while for 600201 it is request plus
// one. An answer's code cannot be computed from the request's.
constexpr uint32_t S2C_PeerKeepAlive_Return = 600403;
constexpr uint32_t S2C_MainNotice = 600404;
constexpr uint32_t C2S_LogoutPeer = 600501;
constexpr uint32_t C2S_LogoutAct = 600502;
constexpr uint32_t C2S_UpdActProperty = 600601;
constexpr uint32_t S2C_UpdActProperty_Result = 600602;
constexpr uint32_t C2S_UpdActProperty_PswSafeguard = 600603;
constexpr uint32_t C2S_UpdActPsw = 600701;
constexpr uint32_t S2C_UpdActPsw_Result = 600702;
constexpr uint32_t C2S_LostPsw_ReqVerifyCode = 600801;
constexpr uint32_t S2C_LostPsw_VerifyCode = 600802;
constexpr uint32_t C2S_LostPsw_VerifyCode = 600803;
constexpr uint32_t S2C_LostPsw_Result = 600804;
// Result and Result2 stay apart on the way in: 600804 pairs with 100801 and 600805 with 100802 in
// zvmsg, so a dialog that waits for the outcome has two numbers to handle.
constexpr uint32_t S2C_LostPsw_Result2 = 600805;
constexpr uint32_t C2S_ShareMsgNotice = 600901;
constexpr uint32_t S2C_ShareMsgNotice_Result = 600902;

// Share server.
constexpr uint32_t C2S_PublishFile = 610101;
constexpr uint32_t S2C_PublishFile_Reply1 = 610102;
constexpr uint32_t S2C_PublishFile_Reply2 = 610103;
// The fragment codes follow the order 3, 10, 25, 50, and the service numbers 110901 to 110904 keep
// that order. For 25, the third, that gives 610203 and 110903; a new size put in the middle would
// break the pairing by position.
constexpr uint32_t C2S_Publish3Fragment = 610201;
constexpr uint32_t C2S_Publish10Fragment = 610202;
constexpr uint32_t C2S_Publish25Fragment = 610203;
constexpr uint32_t C2S_Publish50Fragment = 610204;
// Five replies stand against four fragment codes, so Reply1 to Reply5 cannot be paired one to one
// with the sizes 3, 10, 25 and 50.
constexpr uint32_t S2C_PublishFragment_Reply1 = 610205;
constexpr uint32_t S2C_PublishFragment_Reply2 = 610206;
constexpr uint32_t S2C_PublishFragment_Reply3 = 610207;
constexpr uint32_t S2C_PublishFragment_Reply4 = 610208;
constexpr uint32_t S2C_PublishFragment_Reply5 = 610209;
constexpr uint32_t C2S_UndoPublish = 610301;
constexpr uint32_t S2C_UndoPublish_Reply = 610302;
constexpr uint32_t C2S_ReqDownload = 610501;
constexpr uint32_t S2C_ReqDownload_Reply = 610502;
// The three source lists are separate codes, so code that compares with one of 610503 to 610505
// alone passes over the other two.
constexpr uint32_t S2C_ReqDownload_Sources9 = 610503;
constexpr uint32_t S2C_ReqDownload_Sources19 = 610504;
constexpr uint32_t S2C_ReqDownload_Sources28 = 610505;
constexpr uint32_t C2S_Event = 610601;
constexpr uint32_t C2S_ReqVersion = 610701;
constexpr uint32_t S2C_ReqVersion_Reply1 = 610702;
constexpr uint32_t S2C_ReqVersion_Reply2 = 610703;

// SNS server.
constexpr uint32_t C2S_CreateRelationship = 620101;
constexpr uint32_t S2C_CreateRelationship_Result1 = 620102;
constexpr uint32_t S2C_CreateRelationship_Result2 = 620103;
constexpr uint32_t S2C_CreateRelationship_Result3 = 620104;
// This notice changes number at each stage: 620105 on the wire, 100204 from the unpacker to the
// message box, 111100 from the message box through the main widget VCO to the host.
constexpr uint32_t S2C_CreateRelationship_VsMsg = 620105;
constexpr uint32_t C2S_UpdateRelationship = 620201;
constexpr uint32_t S2C_UpdateRelationship_Result = 620202;
constexpr uint32_t C2S_DeleteRelationship = 620301;
constexpr uint32_t S2C_DeleteRelationship_Result = 620302;
constexpr uint32_t C2S_AgreeCreateRela = 620401;
constexpr uint32_t S2C_AgreeCreateRela_VsFailure = 620402;
constexpr uint32_t S2C_AgreeCreateRela_Result = 620403;
constexpr uint32_t S2C_AgreeCreateRela_VsMsg = 620404;
constexpr uint32_t C2S_DenyRelationship = 620501;
constexpr uint32_t S2C_DenyRelationship_VsMsg = 620502;
constexpr uint32_t C2S_DownloadRelationship = 620801;
constexpr uint32_t S2C_DownloadRelationship_Result = 620802;
constexpr uint32_t S2C_DownloadRelationship_List = 620803;
constexpr uint32_t C2S_DownloadActDoc = 620901;
constexpr uint32_t S2C_DownloadActDoc = 620902;
constexpr uint32_t S2C_DownloadActDoc2 = 620903;
constexpr uint32_t S2C_DownloadActDoc_Brief = 620904;
constexpr uint32_t S2C_DownloadActDoc_Result = 620905;
constexpr uint32_t S2C_DownloadActDoc_Result2 = 620906;
// The rank codes share the 6209 block with the ActDoc codes, yet their service number 131500 is in
// another block than 131300. The leading digits therefore do not tell which request an answer
// belongs to.
constexpr uint32_t C2S_DownloadRank = 620907;
constexpr uint32_t S2C_DownloadRank = 620908;
constexpr uint32_t S2C_DownloadRank_Result = 620909;
constexpr uint32_t C2S_RequestVsIPAddress = 621001;
constexpr uint32_t S2C_RequestVsIPAddress_Reply = 621002;
constexpr uint32_t S2C_RequestVsIPAddress_Success = 621003;
constexpr uint32_t C2S_QueryLinkCondition = 621101;
constexpr uint32_t S2C_QueryLinkCondition_Results = 621102;
// Results and end are different codes, and zvmsg keeps them apart as 100021 and 100022, so the
// arrival of results alone is not the end.
constexpr uint32_t S2C_QueryLinkCondition_End = 621103;

// IM server: message-box notices, tunnels, acknowledgements, relay peers
// and the server relay.
constexpr uint32_t S2C_MsgBoxNotice220 = 630102;
constexpr uint32_t S2C_MsgBoxNotice40 = 630104;
constexpr uint32_t S2C_MsgBoxNotice1024 = 630106;
// The number is written out in the name too, so both places must agree if it changes.
constexpr uint32_t NoResend630201 = 630201;
// The B codes have no fixed distance to the plain ones: 630102 to 630202 is 100, 630104 to 630203
// is 99 and 630106 to 630204 is 98. Map them by name, not by adding.
constexpr uint32_t S2C_MsgBoxNotice220B = 630202;
constexpr uint32_t S2C_MsgBoxNotice40B = 630203;
constexpr uint32_t S2C_MsgBoxNotice1024B = 630204;
constexpr uint32_t C2S_RequestTunnel = 630301;
constexpr uint32_t S2C_TunnelNotice = 630302;
constexpr uint32_t S2C_TunnelReply = 630303;
constexpr uint32_t S2C_Ack = 630401;
constexpr uint32_t C2S_Ack = 630403;
constexpr uint32_t NoResend630404 = 630404;
constexpr uint32_t C2S_RequestRelayPeers = 630601;
constexpr uint32_t S2C_ImLinkRelayPeers = 630602;
constexpr uint32_t S2C_ImMyRelayPeers = 630603;
constexpr uint32_t S2C_RequestRelayPeers_Reply = 630604;
constexpr uint32_t S2C_ImRelay2LinkValue = 630605;
// Server relay: wrapper and delivery by size class 252, 452, 800, 1432.
constexpr uint32_t C2S_RelayPackage252 = 630701;
constexpr uint32_t C2S_RelayPackage452 = 630702;
constexpr uint32_t C2S_RelayPackage800 = 630703;
constexpr uint32_t C2S_RelayPackage1432 = 630704;
// Delivery is the request's code plus 4 in each size class: 630703 for 800 becomes 630707. Within
// both groups the index runs 0 to 3 with the size, so the order must stay 252, 452, 800, 1432.
constexpr uint32_t S2C_RelayPackage252 = 630705;
constexpr uint32_t S2C_RelayPackage452 = 630706;
constexpr uint32_t S2C_RelayPackage800 = 630707;
constexpr uint32_t S2C_RelayPackage1432 = 630708;
// The three outcomes have one code each and not one per size class, so the size of the package
// concerned cannot be read from the code.
constexpr uint32_t S2C_RelayFailed = 630709;
constexpr uint32_t S2C_RelayDelivered = 630710;
constexpr uint32_t S2C_RelayRepeated = 630711;

// Peer packages.
constexpr uint32_t C2C_PeerKeepAlive = 640101;
constexpr uint32_t C2C_PeerLogout = 640102;
constexpr uint32_t C2C_IMPKeepAlive = 640103;
constexpr uint32_t C2C_IMPLogout = 640104;
constexpr uint32_t C2C_IMPCheck4Local = 640105;
constexpr uint32_t C2C_IMPReply4Local = 640106;
constexpr uint32_t C2C_IMPCheck4Relay = 640107;
constexpr uint32_t C2C_IMPReply4Relay = 640108;
constexpr uint32_t C2C_RelayKeepAlive = 640109;
constexpr uint32_t C2C_RelayReply2NatLnk = 640110;
constexpr uint32_t C2C_Ack = 640201;
constexpr uint32_t C2C_ReqUriTask = 640202;
constexpr uint32_t C2C_EndUriTask = 640203;
constexpr uint32_t C2C_Event = 640204;
constexpr uint32_t C2C_SendSegment = 640205;
constexpr uint32_t C2C_ShortMsg = 640301;
constexpr uint32_t C2C_MiddleMsg = 640302;
constexpr uint32_t C2C_LongMsg = 640303;
constexpr uint32_t C2C_PrsnUpdated_DateTime = 640401;
constexpr uint32_t C2C_PrsnUpdated_SmallData = 640402;
constexpr uint32_t C2C_PrsnUpdated_Data = 640403;
constexpr uint32_t C2C_PrsnRequest_Data = 640404;
// Through a relay peer, by size class: the wrapper sent to the relay peer
// and the inner package it forwards.
constexpr uint32_t C2C2C_Relay252 = 640501;
constexpr uint32_t C2C2C_Relay452 = 640502;
constexpr uint32_t C2C2C_Relay800 = 640503;
constexpr uint32_t C2C2C_Relay1432 = 640504;
// The same plus-4 step links wrapper and inner package: 640503 wraps, 640507 is what the relay
// peer sends on. A peer can thus tell by the code alone whether it is asked to forward or is the
// receiver.
constexpr uint32_t C2C2C_Relayed252 = 640505;
constexpr uint32_t C2C2C_Relayed452 = 640506;
constexpr uint32_t C2C2C_Relayed800 = 640507;
constexpr uint32_t C2C2C_Relayed1432 = 640508;
// Resend entries of a relay wrapper's inner package, by size class; never
// on the wire.
constexpr uint32_t RelayResend252 = 640601;
// These add 100 to the wrapper's code, so 640502 gives 640602, and the number for the resend entry
// stays distinct from both 640502 and 640506.
constexpr uint32_t RelayResend452 = 640602;
constexpr uint32_t RelayResend800 = 640603;
constexpr uint32_t RelayResend1432 = 640604;

}  // namespace zvwire

// Internal service numbers: the send requests of the hello VCO's encoder
// table, and the requests of other VCOs.
namespace zvsrvno {

// The smallest number in this namespace, 101900, lies above the largest in zvmsg, 101800, and both
// lists stay far below the wire codes from 600101 up. No value is therefore in two lists, which a
// new number should preserve.
constexpr uint32_t ZVC2S_SRVNO_RelayPackage252 = 101900;
constexpr uint32_t ZVC2S_SRVNO_RelayPackage452 = 101901;
constexpr uint32_t ZVC2S_SRVNO_RelayPackage800 = 101902;
constexpr uint32_t ZVC2S_SRVNO_RelayPackage1432 = 101903;
constexpr uint32_t SendC2C_PeerKeepAlive_FromLocVco = 110600;
constexpr uint32_t SendC2C_IMPKeepAlive_FromLocVco = 110601;
// Two service numbers name an IMP keep-alive, 110601 and this one, while the wire list has the
// single code 640103. Service numbers and wire codes are therefore not one to one.
constexpr uint32_t SendC2C_IMPKeepAliveSrvRelay_FromLocVco = 110602;
constexpr uint32_t SendC2C_PeerLogout_FromLocVco = 110603;
constexpr uint32_t SendC2C_IMPLogout_FromLocVco = 110604;
constexpr uint32_t C2S_LoginMasterAct_FromLocVco = 110605;
constexpr uint32_t C2S_LoginPeerID_FromLocVco = 110606;
constexpr uint32_t C2S_PeerKeepAlive_FromLocVco = 110607;
constexpr uint32_t C2S_LogoutPeer_FromLocVco = 110608;
constexpr uint32_t C2S_LogoutAct_FromLocVco = 110609;
constexpr uint32_t SendC2C_IMPCheck4Local_FromLocVco = 110610;
constexpr uint32_t SendC2C_IMPReply4Local_FromLocVco = 110611;
constexpr uint32_t SendC2C_IMPCheck4Relay_FromLocVco = 110612;
constexpr uint32_t SendC2C_IMPReply4Relay_FromLocVco = 110613;
constexpr uint32_t C2S_RequestTunnel_FromLocVco = 110614;
constexpr uint32_t C2S_SRVNO_LoginMasterAct_FeedBack = 110615;
constexpr uint32_t ZVC2S_SRVNO_RequestRelayPeers = 110616;
constexpr uint32_t C2S_PublishFile_FromMyzvVco = 110900;
constexpr uint32_t C2S_Publish3Fragment_FromMyzvVco = 110901;
constexpr uint32_t C2S_Publish10Fragment_FromMyzvVco = 110902;
constexpr uint32_t C2S_Publish25Fragment_FromMyzvVco = 110903;
constexpr uint32_t C2S_Publish50Fragment_FromMyzvVco = 110904;
constexpr uint32_t C2S_UndoPublish_FromMyzvVco = 110905;
constexpr uint32_t SendC2C_ReqUriTask_FromUrlVco = 111400;
constexpr uint32_t SendC2C_EndUriTask_FromUrlVco = 111401;
constexpr uint32_t SendC2C_Event_FromUrlVco = 111402;
constexpr uint32_t SendC2C_SendSegment_FromUrlVco = 111403;
constexpr uint32_t C2S_ReqDownload_FromUrlVco = 111404;
constexpr uint32_t C2S_Event_FromUrlVco = 111405;
constexpr uint32_t C2S_ReqVersion_FromUrlVco = 111406;
constexpr uint32_t SendC2C_PrsnUpdated_DateTime_FromLocVco = 111700;
constexpr uint32_t SendC2C_PrsnUpdated_Data_FromLocVco = 111701;
// The same update has one number per asking VCO: 111700 and 111702 both name PrsnUpdated_DateTime,
// whose wire code is 640401. The service number says who asks as well as what to send.
constexpr uint32_t SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco = 111702;
constexpr uint32_t SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco = 111703;
constexpr uint32_t SendC2C_PrsnUpdated_Data_FromMyPrsnVco = 111704;
constexpr uint32_t SendC2C_PrsnRequest_Data_FromLkPrsnVco = 111705;
constexpr uint32_t SendC2C_RelayKeepAlive_FromLocVco = 111800;
constexpr uint32_t SendC2C_RelayReply2NatLnk_FromLocVco = 111801;
constexpr uint32_t VEKOR_SRVNO_TurnOfflineActNo = 130005;
constexpr uint32_t SendC2C_ShortMsg_FromChatDlgVco = 130100;
constexpr uint32_t SendC2C_MiddleMsg_FromChatDlgVco = 130101;
constexpr uint32_t SendC2C_LongMsg_FromChatDlgVco = 130102;
// The C2S2C numbers are the SendC2C ones plus 3, with short, middle and long in the same order:
// 130101 and 130104 are both the middle message. No wire code has the C2S2C prefix.
constexpr uint32_t C2S2C_ShortMsg_FromChatDlgVco = 130103;
constexpr uint32_t C2S2C_MiddleMsg_FromChatDlgVco = 130104;
constexpr uint32_t C2S2C_LongMsg_FromChatDlgVco = 130105;
constexpr uint32_t C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco = 130200;
constexpr uint32_t C2S_RegisterMasterAct_ReqActNo_FromRegDlgVco = 130201;
constexpr uint32_t C2S_UpdActProperty_FromUpdActDlgVco = 130300;
constexpr uint32_t C2S_UpdActProperty_PswSafeguard_FromUpdActDlgVco = 130301;
constexpr uint32_t C2S_UpdActPsw_FromUpdPswDlgVco = 130400;
constexpr uint32_t C2S_LostPsw_ReqVerifyCode_FromLostPswDlgVco = 130500;
constexpr uint32_t C2S_LostPsw_VerifyCode_FromLostPswDlgVco = 130501;
constexpr uint32_t C2S_CreateRelationship_FromCreaRelaDlgVco = 130800;
constexpr uint32_t C2S_UpdateRelationship_FromUpdRelaDlgVco = 130900;
constexpr uint32_t C2S_DeleteRelationship_FromDelRelaDlgVco = 131000;
constexpr uint32_t C2S_AgreeCreateRela_FromSysMsgDlgVco = 131100;
constexpr uint32_t C2S_DenyRelationship_FromSysMsgDlgVco = 131101;
constexpr uint32_t C2S_DownloadRelationship_FromLogSplDlgVco = 131200;
constexpr uint32_t C2S_DownloadActDoc_FromDnActDlgVco = 131300;
constexpr uint32_t VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco = 131400;
constexpr uint32_t C2S_DownloadRank_FromUnknown = 131500;
constexpr uint32_t C2S_ShareMsgNotice_FromUnknown = 132001;
constexpr uint32_t C2S_QueryLinkCondition_FromSeekActDlgVco = 132002;

// Relayed by the main widget VCO to the host; posted by the message box.
constexpr uint32_t Main_ContactLongMsg = 111002;
constexpr uint32_t Main_SysMsg = 111004;
constexpr uint32_t Main_ServiceLongMsg = 111006;
// 111100 to 111103 follow the order of 100204 to 100207 in zvmsg, so here the pairs differ by a
// constant 10896; 100206 and 111102 are one pair.
constexpr uint32_t Main_CreateRelationship_VsMsg = 111100;
constexpr uint32_t Main_AgreeCreateRela_VsFailure = 111101;
constexpr uint32_t Main_AgreeCreateRela_VsMsg = 111102;
constexpr uint32_t Main_DenyRelationship_VsMsg = 111103;
// The host asks the message box for its system messages.
constexpr uint32_t GetS2C_SysMsg = 120201;

}  // namespace zvsrvno

// Internal message numbers posted by the unpackers and watches, named
// after their handlers.
namespace zvmsg {

// To the local linker.
constexpr uint32_t S2C_LoginMasterAct_Return = 100000;
// Many names here are also in zvwire with another value: this one is 600202 there and 100001 here.
// Write the namespace out; a file with using-directives for both would not compile an unqualified
// use.
constexpr uint32_t S2C_LoginPeerID_Return = 100001;
constexpr uint32_t S2C_LoginMasterAct_LinkAddress = 100002;
constexpr uint32_t S2C_MyRelayPeers = 100003;
constexpr uint32_t S2C_LinkRelayPeers = 100004;
constexpr uint32_t S2C_Relay2LinkValue = 100005;
constexpr uint32_t S2C_LoginMasterAct_VsRelayLinkAddress = 100006;
constexpr uint32_t S2C_RegisterMasterAct_Success = 100007;
constexpr uint32_t S2C_PeerKeepAlive_Return = 100008;
constexpr uint32_t RecvC2C_PeerLogout = 100009;
constexpr uint32_t RecvC2C_IMPLogout = 100010;
constexpr uint32_t RecvC2C_PeerKeepAlive = 100011;
constexpr uint32_t RecvC2C_RelayKeepAlive = 100012;
constexpr uint32_t RecvC2C_RelayReply2NatLnk = 100013;
constexpr uint32_t RecvC2C_IMPKeepAlive = 100014;
constexpr uint32_t RecvC2C_IMPCheck4Local = 100015;
constexpr uint32_t RecvC2C_IMPReply4Local = 100016;
constexpr uint32_t RecvC2C_IMPCheck4Relay = 100017;
constexpr uint32_t RecvC2C_IMPReply4Relay = 100018;
// This is a message to the local linker, although its number falls in the block of the dialog
// messages 101400 to 101406 below. The receiver cannot be worked out from the number.
constexpr uint32_t S2C_RequestVsIPAddress_Success = 101408;
// No wire code bears this name; the nearest, S2C_LinkRelayPeers, is a different message with
// number 100004.
constexpr uint32_t S2C_LinkRelayPeersChanged = 101800;

// To the message box.
constexpr uint32_t RecvC2C_LongMsg = 100202;
constexpr uint32_t S2C_CreateRelationship_VsMsg = 100204;
constexpr uint32_t S2C_AgreeCreateRela_VsFailure = 100205;
constexpr uint32_t S2C_AgreeCreateRela_VsMsg = 100206;
constexpr uint32_t S2C_DenyRelationship_VsMsg = 100207;
constexpr uint32_t S2C_LoginMasterAct_LongMsg = 100209;

// To the widget and dialog VCOs, after the reply they carry.
constexpr uint32_t S2C_MainNotice = 100019;
constexpr uint32_t S2C_ShareMsgNotice_Result = 100020;
constexpr uint32_t S2C_QueryLinkCondition_Results = 100021;
constexpr uint32_t S2C_QueryLinkCondition_End = 100022;
constexpr uint32_t S2C_DownloadRelationship_Result = 100400;
constexpr uint32_t S2C_DownloadRelationship_List = 100401;
constexpr uint32_t S2C_RegisterMasterAct_VerifyCode = 100500;
constexpr uint32_t S2C_RegisterMasterAct_Result = 100501;
constexpr uint32_t S2C_UpdActProperty_Result = 100600;
constexpr uint32_t S2C_UpdActPsw_Result = 100700;
constexpr uint32_t S2C_LostPsw_VerifyCode = 100800;
constexpr uint32_t S2C_LostPsw_Result = 100801;
constexpr uint32_t S2C_LostPsw_Result2 = 100802;
constexpr uint32_t S2C_CreateRelationship_Result1 = 101000;
constexpr uint32_t S2C_CreateRelationship_Result2 = 101001;
constexpr uint32_t S2C_CreateRelationship_Result3 = 101002;
constexpr uint32_t S2C_UpdateRelationship_Result = 101100;
constexpr uint32_t S2C_DeleteRelationship_Result = 101200;
constexpr uint32_t S2C_AgreeCreateRela_Result = 101300;
constexpr uint32_t S2C_DownloadActDoc = 101400;
constexpr uint32_t S2C_DownloadActDoc2 = 101401;
constexpr uint32_t S2C_DownloadActDoc_Brief = 101402;
constexpr uint32_t S2C_DownloadActDoc_Result = 101403;
constexpr uint32_t S2C_DownloadActDoc_Result2 = 101404;
constexpr uint32_t S2C_DownloadRank = 101405;
constexpr uint32_t S2C_DownloadRank_Result = 101406;
// The last unanswered chat package, to the main widget VCO.
constexpr uint32_t ChatSendFailure = 101500;

// To the presence VCOs.
constexpr uint32_t RecvC2C_PrsnRequest_Data_FromHelVco = 101700;
// The order differs from the wire's: 640401 to 640404 end with the request, while here the request
// is 101700 and comes first. A constant step from the wire code works for the three updates and
// fails for the request, 640404.
constexpr uint32_t RecvC2C_PrsnUpdated_DateTime_FromHelVco = 101701;
constexpr uint32_t RecvC2C_PrsnUpdated_SmallData_FromHelVco = 101702;
constexpr uint32_t RecvC2C_PrsnUpdated_Data_FromHelVco = 101703;

}  // namespace zvmsg
