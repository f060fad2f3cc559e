// The SNS server's packages (wire codes 620101-621103): relationships
// created, updated, deleted, agreed to and denied; the relationship list,
// account documents and ranks; an address request and the account search;
// and the server's results and notices, each posted to the dialog that
// waits for it, to the message box or to the local linker.
#include <cstring>
#include <iterator>

#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/coretools.h"

namespace {

using zv::EZvHeadAccount;
using zv::EZvHeadSession;
using zv::EZvReplyKey;
using zv::EZvServerKind;
using zv::EZvTarget;
using zv::TZvCopy;
using zv::TZvReplyRow;
using zv::TZvRequestRow;

// --- Requests: data offset -> plain offset ----------------------------

// The other account of a relationship request: data 16 / 24.
#define ZV_OTHER_AT(at) {16, at, 2}, {24, at + 4, 8}

// 620101: the other account and two 30-byte texts.
constexpr TZvCopy kCreate[] = {ZV_OTHER_AT(212), {32, 224, 30}, {62, 254, 30}};
// 620201: the other account, a u32, a byte, 16 and 64 bytes.
constexpr TZvCopy kUpdate[] = {ZV_OTHER_AT(212), {32, 224, 4}, {36, 228, 1}, {37, 229, 16}, {53, 245, 64}};
// 620301 and 620907: two zero words, then the account.
constexpr TZvCopy kAfterTwoWords[] = {ZV_OTHER_AT(220)};
// 620401: the account that asked.
constexpr TZvCopy kAgree[] = {ZV_OTHER_AT(212)};
// 620501: the account that asked and a 50-byte text.
constexpr TZvCopy kDeny[] = {ZV_OTHER_AT(212), {32, 224, 50}};
// 620901: the document's kind, two zero words, the account.
constexpr TZvCopy kDocument[] = {{16, 212, 1}, {18, 224, 2}, {24, 228, 8}};
// 621001: the account whose address is asked for.
constexpr TZvCopy kAddress[] = {{0, 212, 2}, {8, 216, 8}};
// 621101: the search conditions (a byte, 6 bytes, a nickname's 12, four
// bytes, then region, province and city) lie at the same distances as in
// the data.
constexpr TZvCopy kSearch[] = {{0, 212, 57}};

#undef ZV_OTHER_AT

constexpr auto S = EZvHeadSession::Session;
constexpr auto Data = EZvHeadAccount::Data;
constexpr auto Own = EZvHeadAccount::SignedIn;

const TZvRequestRow kRequests[] = {
    {zvwire::C2S_CreateRelationship, S, true, Data, 44, false, 72, true, kCreate, std::size(kCreate), nullptr},
    {zvwire::C2S_UpdateRelationship, S, true, Data, 44, false, 100, true, kUpdate, std::size(kUpdate), nullptr},
    {zvwire::C2S_DeleteRelationship, S, true, Data, 44, false, 20, true, kAfterTwoWords, std::size(kAfterTwoWords),
     nullptr},
    {zvwire::C2S_AgreeCreateRela, S, true, Data, 44, false, 12, true, kAgree, std::size(kAgree), nullptr},
    {zvwire::C2S_DenyRelationship, S, true, Data, 44, false, 64, true, kDeny, std::size(kDeny), nullptr},
    {zvwire::C2S_DownloadRelationship, S, true, Data, 44, false, 0, true, nullptr, 0, nullptr},
    {zvwire::C2S_DownloadActDoc, S, true, Data, 44, false, 24, true, kDocument, std::size(kDocument), nullptr},
    {zvwire::C2S_DownloadRank, S, true, Data, 44, false, 20, true, kAfterTwoWords, std::size(kAfterTwoWords), nullptr},
    {zvwire::C2S_RequestVsIPAddress, S, true, Own, 44, false, 12, true, kAddress, std::size(kAddress), nullptr},
    {zvwire::C2S_QueryLinkCondition, S, true, Own, 44, false, 57, true, kSearch, std::size(kSearch), nullptr},
};

int32_t PackSnsRequest(CVcoHello&, const uint8_t* pData, THelSendEntry& entry, int32_t&) {
  const TZvRequestRow* row = zv::FindRequestRow(kRequests, std::size(kRequests), entry.ui32WireCode);
  return row ? zv::PackServerRequest(*row, pData, entry) : 0;
}

// --- Replies: plain offset -> data offset -----------------------------

// A result text and its code.
constexpr TZvCopy kText[] = {{216, 0, 50}, {266, 50, 2}};
// The same, with a u16 and two u32 behind.
constexpr TZvCopy kTextValues[] = {{216, 0, 50}, {266, 50, 2}, {268, 52, 2}, {272, 56, 4}, {276, 60, 4}};

// 620102: the other account, a text and its code.
constexpr TZvCopy kCreateResult[] = {{216, 0, 2}, {220, 8, 8}, {228, 16, 50}, {278, 66, 2}};
// 620104
constexpr TZvCopy kCreateResult3[] = {{216, 0, 1},  {217, 1, 50},  {268, 52, 2},
                                      {270, 54, 2}, {272, 56, 4}, {276, 60, 4}};
// 620105: another account asks for a relationship.
constexpr TZvCopy kAsked[] = {{212, 0, 2}, {216, 8, 8}, {224, 16, 1}, {225, 17, 50}, {276, 68, 2}};
// 620402: an agreement failed.
constexpr TZvCopy kAgreeFailed[] = {{212, 0, 1}, {214, 2, 2}, {216, 8, 8}, {224, 16, 50}, {274, 66, 2}};
// 620403
constexpr TZvCopy kAgreeResult[] = {{216, 0, 1}, {218, 2, 2}, {220, 8, 8}, {228, 16, 50}, {278, 66, 2}};
// 620404: another account agreed.
constexpr TZvCopy kAgreed[] = {{212, 0, 1}, {213, 1, 50}, {264, 52, 2}, {266, 54, 2}, {268, 56, 8}};
// 620502: another account denied.
constexpr TZvCopy kDenied[] = {{212, 54, 2}, {216, 56, 8}, {224, 0, 1}, {225, 1, 50}, {276, 52, 2}};

// The message box keeps these notices under a temporary message number.
template <size_t at>
void FillTempMsgNo(const uint8_t*, const THelRecvEntry&, uint8_t* data) {
  PkgPutU32(data, at, VekorNextTempMsgNo());
}

// 620803: 24 relationships of 44 bytes into entries of 48, whatever count
// the server gives.
constexpr TZvCopy kListHead[] = {{216, 0, 2}, {218, 2, 2}};
constexpr TZvCopy kListEntry[] = {{0, 0, 2}, {4, 8, 8}, {12, 16, 12}, {24, 28, 2}, {26, 30, 1}, {27, 31, 1}, {28, 32, 16}};
void FillList(const uint8_t* p, const THelRecvEntry&, uint8_t* data) {
  for (size_t i = 0; i < 24; ++i)
    for (const TZvCopy& c : kListEntry)
      std::memcpy(data + 8 + 48 * i + c.ui16To, p + 220 + 44 * i + c.ui16From, c.ui16Width);
}

// 620902: the account's property record as the property change sends it,
// moved 16 bytes down; its second byte stays 0. The account at 216/220
// only chooses the target.
constexpr TZvCopy kDocument1[] = {{228, 0, 1}, {232, 4, 966}};
// 620903: five values, then the property record from the nickname on.
constexpr TZvCopy kDocument2[] = {{216, 0, 4},  {220, 4, 4},  {224, 8, 2},  {228, 16, 4},
                                  {232, 20, 4}, {236, 24, 4}, {240, 28, 882}};
// 620904
constexpr TZvCopy kDocument3[] = {{216, 0, 4},  {220, 4, 4},   {224, 8, 2},  {228, 16, 4},
                                  {232, 20, 4}, {236, 24, 12}, {248, 36, 2}, {250, 38, 24}};
// 620908: the account and 33 entries {u16, u32}.
constexpr TZvCopy kRankHead[] = {{216, 0, 2}, {220, 8, 8}};
void FillRank(const uint8_t* p, const THelRecvEntry&, uint8_t* data) {
  for (size_t i = 0; i < 33; ++i) {
    std::memcpy(data + 16 + 8 * i, p + 228 + 8 * i, 2);
    std::memcpy(data + 20 + 8 * i, p + 232 + 8 * i, 4);
  }
}
// 620909: a text and its code, the account behind them.
constexpr TZvCopy kRankText[] = {{216, 52, 2}, {220, 56, 8}, {228, 0, 50}, {278, 50, 2}};

// A document of the signed-in account goes to its property dialog, any
// other to the account-document dialog.
EZvTarget DocumentTarget(const uint8_t* p) {
  ActMasterRecord me{};
  IActEnv_GetActMaster(&me);
  return me.ServiceClass == PkgU16(p, 216) && me.ZVID == PkgU64(p, 220) ? EZvTarget::PropertyDialog
                                                                        : EZvTarget::AccountDocDialog;
}

// 621003: three address triples {u32, u16, u32}, then the values of an
// address entry, at the data's offsets 216 bytes lower.
constexpr TZvCopy kAddressReply[] = {
    {216, 0, 4},  {220, 4, 2},  {224, 8, 4},  {228, 12, 4}, {232, 16, 2}, {236, 20, 4}, {240, 24, 4},
    {244, 28, 2}, {248, 32, 4}, {252, 36, 2}, {256, 40, 4}, {260, 44, 4}, {264, 48, 4}, {268, 52, 4},
    {272, 56, 4}, {276, 60, 4}, {280, 64, 4}, {284, 68, 2}, {288, 72, 4}, {292, 76, 2}, {296, 80, 4}};

// 621102: 19 accounts of 64 bytes, whatever count the server gives; their
// fields end at +58.
constexpr TZvCopy kSearchHead[] = {{216, 0, 2}};
void FillSearch(const uint8_t* p, const THelRecvEntry&, uint8_t* data) {
  for (size_t i = 0; i < 19; ++i) std::memcpy(data + 8 + 64 * i, p + 224 + 64 * i, 58);
}
constexpr TZvCopy kSearchEnd[] = {{216, 0, 2}};

constexpr auto S36 = EZvServerKind::S36;
constexpr auto H36 = EZvReplyKey::Head36;
constexpr auto H48 = EZvReplyKey::OwnSeq;
constexpr auto No = EZvReplyKey::None;
constexpr auto Create = EZvTarget::CreateRelationDialog;
constexpr auto Doc = EZvTarget::AccountDocDialog;
constexpr auto MsgBox = EZvTarget::MessageBox;

// Body: encrypted with its plain length, or plain with the bytes read.
const TZvReplyRow kReplies[] = {
    {zvwire::S2C_CreateRelationship_Result1, {S36, false, 68}, H36, zvmsg::S2C_CreateRelationship_Result1, Create, 2,
     68, kCreateResult, std::size(kCreateResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_CreateRelationship_Result2, {S36, false, 56}, H36, zvmsg::S2C_CreateRelationship_Result2, Create, 2,
     52, kText, std::size(kText), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_CreateRelationship_Result3, {S36, false, 68}, H36, zvmsg::S2C_CreateRelationship_Result3, Create, 2,
     64, kCreateResult3, std::size(kCreateResult3), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_CreateRelationship_VsMsg, {S36, false, 66}, H48, zvmsg::S2C_CreateRelationship_VsMsg, MsgBox, 2, 76,
     kAsked, std::size(kAsked), nullptr, &FillTempMsgNo<72>, nullptr, false},
    {zvwire::S2C_UpdateRelationship_Result, {S36, false, 56}, H36, zvmsg::S2C_UpdateRelationship_Result,
     EZvTarget::UpdateRelationDialog, 2, 52, kText, std::size(kText), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DeleteRelationship_Result, {S36, false, 68}, H36, zvmsg::S2C_DeleteRelationship_Result,
     EZvTarget::DeleteRelationDialog, 2, 64, kTextValues, std::size(kTextValues), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_AgreeCreateRela_VsFailure, {S36, false, 64}, H48, zvmsg::S2C_AgreeCreateRela_VsFailure, MsgBox, 2, 72,
     kAgreeFailed, std::size(kAgreeFailed), nullptr, &FillTempMsgNo<68>, nullptr, false},
    {zvwire::S2C_AgreeCreateRela_Result, {S36, false, 68}, H36, zvmsg::S2C_AgreeCreateRela_Result,
     EZvTarget::MainWidget, 2, 68, kAgreeResult, std::size(kAgreeResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_AgreeCreateRela_VsMsg, {S36, false, 64}, No, zvmsg::S2C_AgreeCreateRela_VsMsg, MsgBox, 2, 68, kAgreed,
     std::size(kAgreed), nullptr, &FillTempMsgNo<64>, nullptr, false},
    {zvwire::S2C_DenyRelationship_VsMsg, {S36, false, 66}, No, zvmsg::S2C_DenyRelationship_VsMsg, MsgBox, 2, 68,
     kDenied, std::size(kDenied), nullptr, &FillTempMsgNo<64>, nullptr, false},
    {zvwire::S2C_DownloadRelationship_Result, {S36, false, 56}, H36, zvmsg::S2C_DownloadRelationship_Result,
     EZvTarget::ContactTree, 2, 52, kText, std::size(kText), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadRelationship_List, {S36, true, 1064}, H36, zvmsg::S2C_DownloadRelationship_List,
     EZvTarget::ContactTree, 7, 1160, kListHead, std::size(kListHead), nullptr, &FillList, nullptr, false},
    {zvwire::S2C_DownloadActDoc, {S36, true, 988}, H36, zvmsg::S2C_DownloadActDoc, Doc, 7, 970, kDocument1,
     std::size(kDocument1), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadActDoc2, {S36, true, 912}, H36, zvmsg::S2C_DownloadActDoc2, Doc, 7, 910, kDocument2,
     std::size(kDocument2), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadActDoc_Brief, {S36, true, 64}, H36, zvmsg::S2C_DownloadActDoc_Brief, Create, 2, 62, kDocument3,
     std::size(kDocument3), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadActDoc_Result, {S36, false, 56}, H36, zvmsg::S2C_DownloadActDoc_Result, Doc, 2, 52, kText,
     std::size(kText), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadActDoc_Result2, {S36, false, 68}, H36, zvmsg::S2C_DownloadActDoc_Result2, Doc, 2, 64,
     kTextValues, std::size(kTextValues), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_DownloadRank, {S36, false, 280}, H36, zvmsg::S2C_DownloadRank, Doc, 5, 280, kRankHead,
     std::size(kRankHead), nullptr, &FillRank, nullptr, false},
    {zvwire::S2C_DownloadRank_Result, {S36, false, 68}, H36, zvmsg::S2C_DownloadRank_Result, Doc, 2, 64, kRankText,
     std::size(kRankText), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_RequestVsIPAddress_Reply, {S36, false, 4}, H36, 0, EZvTarget::None, 0, 0, nullptr, 0, nullptr, nullptr,
     nullptr, false},
    {zvwire::S2C_RequestVsIPAddress_Success, {S36, false, 88}, H36, zvmsg::S2C_RequestVsIPAddress_Success,
     EZvTarget::LocalLinker, 2, 84, kAddressReply, std::size(kAddressReply), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_QueryLinkCondition_Results, {S36, false, 1228}, H36, zvmsg::S2C_QueryLinkCondition_Results,
     EZvTarget::AccountSearchDialog, 7, 1224, kSearchHead, std::size(kSearchHead), nullptr, &FillSearch, nullptr,
     false},
    {zvwire::S2C_QueryLinkCondition_End, {S36, false, 6}, H36, zvmsg::S2C_QueryLinkCondition_End,
     EZvTarget::AccountSearchDialog, 0, 2, kSearchEnd, std::size(kSearchEnd), nullptr, nullptr, nullptr, false},
};

void UnpackSnsReply(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  const TZvReplyRow* row = zv::FindReplyRow(kReplies, std::size(kReplies), entry.ui32WireCode);
  if (!row) return;
  uint32_t code = row->ui32WireCode;
  bool chooses =
      code == zvwire::S2C_DownloadActDoc || code == zvwire::S2C_DownloadRank || code == zvwire::S2C_DownloadRank_Result;
  zv::UnpackServerReply(*row, chooses ? &DocumentTarget : nullptr, hello, ui32Passphrase, entry);
}

constexpr TZvPackerRow kPackers[] = {
        {zvsrvno::C2S_CreateRelationship_FromCreaRelaDlgVco, &PackSnsRequest},  // 620101
        {zvsrvno::C2S_UpdateRelationship_FromUpdRelaDlgVco, &PackSnsRequest},  // 620201
        {zvsrvno::C2S_DeleteRelationship_FromDelRelaDlgVco, &PackSnsRequest},  // 620301
        {zvsrvno::C2S_AgreeCreateRela_FromSysMsgDlgVco, &PackSnsRequest},  // 620401
        {zvsrvno::C2S_DenyRelationship_FromSysMsgDlgVco, &PackSnsRequest},  // 620501
        {zvsrvno::C2S_DownloadRelationship_FromLogSplDlgVco, &PackSnsRequest},  // 620801
        {zvsrvno::C2S_DownloadActDoc_FromDnActDlgVco, &PackSnsRequest},  // 620901
        {zvsrvno::VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco, &PackSnsRequest},  // 621001
        {zvsrvno::C2S_DownloadRank_FromUnknown, &PackSnsRequest},  // 620907
        {zvsrvno::C2S_QueryLinkCondition_FromSeekActDlgVco, &PackSnsRequest},  // 621101
    };

}  // namespace

const TZvFamilyRows c_ZvSnsRows = {kPackers, {}};
const zv::TZvReplyFamily c_ZvSnsReplies = {kReplies, &UnpackSnsReply};
