// The share server's packages (wire codes 610xxx): publishing a file and
// its fragments, withdrawing a publication, download requests, events and
// version requests; and the server's replies, which only end the resends
// of the request they answer.
#include <cstring>
#include <iterator>

#include "common/wirecodes.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/vekormsg.h"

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

// 610101: a file's names, flags and digests, in the payload's order.
constexpr TZvCopy kPublishFile[] = {{16, 212, 32},  {48, 244, 16},  {64, 260, 1},   {65, 261, 256},
                                    {324, 520, 4},  {328, 524, 2},  {330, 526, 1},  {331, 527, 1},
                                    {332, 528, 1},  {333, 529, 1},  {334, 530, 2},  {336, 532, 16},
                                    {352, 548, 16}, {368, 564, 1}};

// 610201-610204: the file's 32-byte field, then N fragment entries of 20
// bytes {u16, 16 bytes, byte, zero} from the payload's entries at 48 + 20i.
// The payload of three fragments (type 2) holds 100 data bytes, so its
// third entry ends 8 bytes past the block: what lies beyond the data is
// taken as zero.
constexpr TZvCopy kFragmentsHead[] = {{16, 212, 32}};
void FinishFragments(uint8_t* p, const uint8_t* data) {
  uint32_t code = PkgU32(p, 44);
  size_t count = 0;
  uint32_t cap = 0;
  switch (code) {
    case zvwire::C2S_Publish3Fragment: count = 3, cap = c_aui32VekorMsgDataCap[2]; break;
    case zvwire::C2S_Publish10Fragment: count = 10, cap = c_aui32VekorMsgDataCap[4]; break;
    case zvwire::C2S_Publish25Fragment: count = 25, cap = c_aui32VekorMsgDataCap[6]; break;
    case zvwire::C2S_Publish50Fragment: count = 50, cap = c_aui32VekorMsgDataCap[7]; break;
    default: return;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t from = 48 + 20 * i;
    if (from >= cap) break;
    size_t n = cap - from < 19 ? cap - from : 19;
    std::memcpy(p + 244 + 20 * i, data + from, n);
  }
}

// 610301
constexpr TZvCopy kUndoPublish[] = {{16, 212, 32}, {48, 244, 2}, {50, 246, 2}, {52, 248, 16}};
// 610501: the account, the file's fields and three entries {u16, u32}.
constexpr TZvCopy kReqDownload[] = {{0, 212, 2},   {8, 216, 8},   {16, 224, 32},  {48, 256, 4},
                                    {52, 260, 16}, {68, 276, 256}, {324, 532, 2}, {328, 536, 4},
                                    {332, 540, 2}, {336, 544, 4},  {340, 548, 2}, {344, 552, 4}};
// 610601
constexpr TZvCopy kEvent[] = {{0, 212, 16}, {16, 228, 1}, {17, 229, 1}, {18, 230, 1}};
// 610701: a 32-byte field, a u32 and the three parts of a version.
constexpr TZvCopy kReqVersion[] = {{0, 212, 32}, {32, 244, 4}, {36, 248, 2}, {38, 250, 2}, {40, 252, 2}};

constexpr auto S = EZvHeadSession::Session;
constexpr auto Data = EZvHeadAccount::Data;
constexpr auto NoAcct = EZvHeadAccount::None;

// Form A: the 44-byte sub-header with the account; form B: the 36-byte one
// with the device words.
const TZvRequestRow kRequests[] = {
    {zvwire::C2S_PublishFile, S, true, Data, 44, false, 356, true, kPublishFile, std::size(kPublishFile), nullptr},
    {zvwire::C2S_Publish3Fragment, S, true, Data, 44, false, 92, true, kFragmentsHead, std::size(kFragmentsHead),
     &FinishFragments},
    {zvwire::C2S_Publish10Fragment, S, true, Data, 44, false, 232, true, kFragmentsHead, std::size(kFragmentsHead),
     &FinishFragments},
    {zvwire::C2S_Publish25Fragment, S, true, Data, 44, false, 532, true, kFragmentsHead, std::size(kFragmentsHead),
     &FinishFragments},
    {zvwire::C2S_Publish50Fragment, S, true, Data, 44, false, 1032, true, kFragmentsHead, std::size(kFragmentsHead),
     &FinishFragments},
    {zvwire::C2S_UndoPublish, S, true, Data, 44, false, 52, true, kUndoPublish, std::size(kUndoPublish), nullptr},
    {zvwire::C2S_ReqDownload, S, true, Data, 36, false, 344, true, kReqDownload, std::size(kReqDownload), nullptr},
    {zvwire::C2S_Event, S, true, NoAcct, 36, false, 19, true, kEvent, std::size(kEvent), nullptr},
    {zvwire::C2S_ReqVersion, S, true, NoAcct, 36, false, 44, true, kReqVersion, std::size(kReqVersion), nullptr},
};

int32_t PackShareRequest(CVcoHello&, const uint8_t* pData, THelSendEntry& entry, int32_t&) {
  const TZvRequestRow* row = zv::FindRequestRow(kRequests, std::size(kRequests), entry.ui32WireCode);
  return row ? zv::PackServerRequest(*row, pData, entry) : 0;
}

// --- Replies ----------------------------------------------------------

constexpr auto S36 = EZvServerKind::S36;
constexpr auto S24 = EZvServerKind::S24;
constexpr auto H36 = EZvReplyKey::Head36;
constexpr auto None = EZvTarget::None;

// Only the answered sequence number (plain 212) is read; the download
// replies with sources must first decrypt to their exact length.
#define ZV_SHARE_REPLY(code, kind, encrypted, body) \
  {code, {kind, encrypted, body}, H36, 0, None, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, false}
const TZvReplyRow kReplies[] = {
    ZV_SHARE_REPLY(zvwire::S2C_PublishFile_Reply1, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFile_Reply2, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFragment_Reply1, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFragment_Reply2, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFragment_Reply3, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFragment_Reply4, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_PublishFragment_Reply5, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_UndoPublish_Reply, S36, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_ReqDownload_Reply, S24, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_ReqDownload_Sources9, S24, true, 184),
    ZV_SHARE_REPLY(zvwire::S2C_ReqDownload_Sources19, S24, true, 344),
    ZV_SHARE_REPLY(zvwire::S2C_ReqDownload_Sources28, S24, true, 488),
    ZV_SHARE_REPLY(zvwire::S2C_ReqVersion_Reply1, S24, false, 4),
    ZV_SHARE_REPLY(zvwire::S2C_ReqVersion_Reply2, S24, false, 4),
};
#undef ZV_SHARE_REPLY

void UnpackShareReply(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  if (const TZvReplyRow* row = zv::FindReplyRow(kReplies, std::size(kReplies), entry.ui32WireCode))
    zv::UnpackServerReply(*row, hello, ui32Passphrase, entry);
}

constexpr TZvPackerRow kPackers[] = {
        {zvsrvno::C2S_PublishFile_FromMyzvVco, &PackShareRequest},  // 610101
        {zvsrvno::C2S_Publish3Fragment_FromMyzvVco, &PackShareRequest},  // 610201
        {zvsrvno::C2S_Publish10Fragment_FromMyzvVco, &PackShareRequest},  // 610202
        {zvsrvno::C2S_Publish25Fragment_FromMyzvVco, &PackShareRequest},  // 610203
        {zvsrvno::C2S_Publish50Fragment_FromMyzvVco, &PackShareRequest},  // 610204
        {zvsrvno::C2S_UndoPublish_FromMyzvVco, &PackShareRequest},  // 610301
        {zvsrvno::C2S_ReqDownload_FromUrlVco, &PackShareRequest},  // 610501
        {zvsrvno::C2S_Event_FromUrlVco, &PackShareRequest},  // 610601
        {zvsrvno::C2S_ReqVersion_FromUrlVco, &PackShareRequest},  // 610701
    };

}  // namespace

const TZvFamilyRows c_ZvShareRows = {kPackers, {}};
const zv::TZvReplyFamily c_ZvShareReplies = {kReplies, &UnpackShareReply};
