// The account server's packages (wire codes 600101-600902): sign-in of the
// account and of the peer id and its feedback, keep-alive, the two
// sign-outs, sign-up, changes of properties, safeguard and password, the
// lost password and the share notice; and the server's replies, notices and
// messages of the service.
//
// The password values and digests of these requests (600101, 600303,
// 600603, 600701, 600803) travel as the server takes them; they stay in
// the pool blocks of the request and are never logged.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/linklistsave.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/window.h"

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

// 600101: installation id, founder, device byte, device value, flag bytes,
// the offered server digest.
constexpr TZvCopy kSignIn[] = {{16, 212, 16}, {32, 228, 8}, {40, 236, 1}, {42, 238, 2}, {112, 300, 2}, {114, 302, 16}};
// Writes the constant 1 into three 16-bit fields. The kSignIn copies end at 239 and start again at
// 300, so no copy supplies these places; a new copy row across 240, 260 or 280 would clash with
// them.
void FinishSignIn(uint8_t* p, const uint8_t*) {
  PkgPutU16(p, 240, 1);
  PkgPutU16(p, 260, 1);
  PkgPutU16(p, 280, 1);
}
// 600201: the same places as the sign-in's.
constexpr TZvCopy kPeerId[] = {{16, 212, 16}, {32, 228, 4}, {36, 232, 4}, {40, 236, 1}, {42, 238, 2}};
// 600303: the host's sign-up record, field by field.
constexpr TZvCopy kSignUp[] = {{0, 212, 1},    {1, 213, 16},   {24, 232, 4},   {28, 236, 4},   {32, 240, 1},
                               {34, 242, 2},   {36, 244, 4},   {40, 248, 16},  {56, 264, 12},  {68, 276, 24},
                               {92, 300, 1},   {94, 302, 2},   {96, 304, 50},  {146, 354, 30}, {176, 384, 1},
                               {177, 385, 50}, {227, 435, 30}, {258, 465, 1},  {260, 466, 16}};
// 600401 and 600501: the account, then empty account slots.
constexpr TZvCopy kAccount[] = {{0, 212, 2}, {8, 216, 8}};
// 600601: body byte b is data byte 16 + b for every field; the fields
// leave plain 214-215 (data 18-19) out.
constexpr TZvCopy kProperty[] = {{16, 212, 2}, {20, 216, 966}};
// 600603: password value, then the safeguard's fields.
constexpr TZvCopy kSafeguard[] = {{16, 212, 16}, {32, 228, 1}, {33, 229, 20}, {53, 249, 24}, {77, 273, 50}, {127, 323, 30}};
// 600701: the two password values, then the form's fields.
constexpr TZvCopy kPassword[] = {{16, 212, 16}, {32, 228, 16}, {48, 244, 1}, {49, 245, 20}, {69, 265, 24}, {93, 289, 30}};
// 600803: the verification code and the password value.
constexpr TZvCopy kLostPassword[] = {{16, 212, 4}, {20, 216, 16}};
// 600901
constexpr TZvCopy kShareNotice[] = {{0, 212, 32}, {32, 244, 1}, {33, 245, 16}, {49, 261, 16},
                                    {66, 278, 2}, {72, 280, 4}, {76, 284, 4}, {80, 288, 7}};

// 600401: the online-contact count's start time as 14 digits, its four
// counters and today's date as YYYYMMDD (the year 2011 outside 2011-2050).
void FinishKeepAlive(uint8_t* p, const uint8_t*) {
  // The start value stays 0 if the call does not set it, and 0 is then what gets converted to
  // digits.
  int32_t start = 0;
  IActEnv_GetOnlineFriendCountStartTime(&start);
  // The 14 digits fill plain 260-273, directly before the first counter at 274.
  VekorEncdecAnsiCppDt2DigitText(start, reinterpret_cast<char*>(p + 260));
  int32_t counts[4] = {};
  IActEnv_GetOnlineFriendCount(&counts[0], &counts[1], &counts[2], &counts[3]);
  // The counters take two bytes apiece at 274, 276, 278 and 280. The cast keeps the low 16 bits,
  // so 65537 would travel as 1.
  for (int i = 0; i < 4; ++i) PkgPutU16(p, 274 + 2 * i, static_cast<uint16_t>(counts[i]));
  plat::LocalTime t = plat::ToLocalTime(plat::TimeNow());
  // Keeps the year at four digits within the accepted range: 2051 and 2010 both become 2011, while
  // month and day stay those of today.
  int year = (t.year < 2011 || t.year > 2050) ? 2011 : t.year;
  char date[16];
  // The remainders hold month and day to two digits, so the text is 8 characters long: year 2024,
  // month 3, day 7 gives 20240307.
  std::snprintf(date, sizeof(date), "%04d%02d%02d", year, t.month % 100, t.day % 100);
  // Copies the 8 digits without the terminator, to plain 282-289. The body of 80 bytes runs from
  // 212 to 291, so the date still lies inside it.
  std::memcpy(p + 282, date, 8);
}

// 600501: head 80 carries the u32 at data 16.
void FinishLogoutPeer(uint8_t* p, const uint8_t* data) { PkgPutU32(p, 80, PkgU32(data, 16)); }

// Short names that keep the request rows readable: the first three fill the session column, the
// next three the column that says where the head's account comes from.
constexpr auto F = EZvHeadSession::Fresh;
constexpr auto S = EZvHeadSession::Session;
constexpr auto Z = EZvHeadSession::Zero;
constexpr auto Data = EZvHeadAccount::Data;
constexpr auto Own = EZvHeadAccount::SignedIn;
constexpr auto NoAcct = EZvHeadAccount::None;

// The seventh column is the body length counted from plain 212. kPeerId ends at 238 + 2 = 240 =
// 212 + 28, and kPassword at 289 + 30 = 319 = 212 + 107. Some rows are a little longer than their
// fields: the sign-in's end at 318, yet its 108 bytes reach 320. Whoever adds a copy past the end
// must raise this length too. A null copy list with a length, as for the account's sign-out, means
// the table fills no body field from the request data.
const TZvRequestRow kRequests[] = {
    {zvwire::C2S_LoginMasterAct, F, false, Data, 44, false, 108, true, kSignIn, std::size(kSignIn), &FinishSignIn},
    {zvwire::C2S_LoginMasterAct_FeedBack, S, true, Own, 44, false, 0, false, nullptr, 0, nullptr},
    {zvwire::C2S_LoginPeerID, F, true, Data, 36, true, 28, true, kPeerId, std::size(kPeerId), nullptr},
    {zvwire::C2S_RegisterMasterAct_ReqVerifyCode, F, true, NoAcct, 36, false, 0, false, nullptr, 0, nullptr},
    {zvwire::C2S_RegisterMasterAct_ReqActNo, S, true, NoAcct, 36, false, 272, true, kSignUp, std::size(kSignUp),
     nullptr},
    {zvwire::C2S_PeerKeepAlive, S, true, Data, 36, false, 80, true, kAccount, std::size(kAccount), &FinishKeepAlive},
    {zvwire::C2S_LogoutPeer, S, true, Data, 36, false, 48, true, kAccount, std::size(kAccount), &FinishLogoutPeer},
    {zvwire::C2S_LogoutAct, S, true, Data, 44, false, 36, true, nullptr, 0, nullptr},
    {zvwire::C2S_UpdActProperty, S, true, Data, 44, false, 972, true, kProperty, std::size(kProperty), nullptr},
    {zvwire::C2S_UpdActProperty_PswSafeguard, S, true, Data, 44, false, 141, true, kSafeguard, std::size(kSafeguard),
     nullptr},
    {zvwire::C2S_UpdActPsw, S, true, Data, 44, false, 107, true, kPassword, std::size(kPassword), nullptr},
    {zvwire::C2S_LostPsw_ReqVerifyCode, Z, true, NoAcct, 36, false, 0, false, nullptr, 0, nullptr},
    {zvwire::C2S_LostPsw_VerifyCode, S, true, Data, 44, false, 20, true, kLostPassword, std::size(kLostPassword),
     nullptr},
    {zvwire::C2S_ShareMsgNotice, S, true, Own, 44, false, 84, true, kShareNotice, std::size(kShareNotice), nullptr},
};

// One packer serves all the account requests. The wire code already set in the entry picks the
// row, not the service number the caller used, so the code must be in place before this call. A
// code without a row yields 0 and leaves the entry as it was.
int32_t PackAccountRequest(CVcoHello&, const uint8_t* pData, THelSendEntry& entry, int32_t&) {
  const TZvRequestRow* row = zv::FindRequestRow(kRequests, std::size(kRequests), entry.ui32WireCode);
  return row ? zv::PackServerRequest(*row, pData, entry) : 0;
}

// --- Replies: plain offset -> data offset -----------------------------

// Sub-header 16/20 (plain 104/108): the account the package is about.
#define ZV_SUB_ACCOUNT {104, 0, 2}, {108, 8, 8}

// 600102, and head 36 (the session number the server assigned) at data 140.
constexpr TZvCopy kSignInReply[] = {ZV_SUB_ACCOUNT, {216, 16, 80},  {296, 96, 1},   {298, 98, 2},
                                    {300, 100, 6},  {306, 106, 2},  {308, 108, 1},  {312, 112, 4},
                                    {332, 116, 16}, {356, 132, 4},  {360, 136, 2},  {36, 140, 4}};
// A success flag with the result code kept for local sign-ins reads as 0.
void FillSignInReply(const uint8_t*, const THelRecvEntry&, uint8_t* data) {
  // Works on the finished data record, so the copies must have run before it: plain 306 lands at
  // data 106 and plain 308 at data 108. Flag 1 with code 98 turns the code into 0; flag 0 with
  // code 98 keeps 98, so a refusal still shows its code.
  if (data[108] != 0 && PkgU16(data, 106) == 98) PkgPutU16(data, 106, 0);
}
// Takes its values from the plain package, because kSignInReply does not copy 324-331 or 348-355:
// the session and device words go to the shared device record and are not handed on with the
// reply's data.
void StoreSignInReply(const uint8_t* p) {
  // A refusal carries no session: the words of the live one stay.
  if (p[308] == 0) return;
  // Without a device record the words are dropped silently.
  if (TZvDevice* d = zv::Device()) {
    // PackC2S_Ack later writes these two device words into its package head at 60 and 64.
    d->ui32DeviceWord1 = PkgU32(p, 348);
    d->ui32DeviceWord2 = PkgU32(p, 352);
    zv::SetSessionWords(*d, PkgU32(p, 324), PkgU32(p, 328));
  }
}

// Messages of the service kept for the account: sender, time stamp and
// system flag; the message itself from 236.
#define ZV_LONG_MSG_HEAD {216, 0, 2}, {220, 8, 8}, {228, 16, 7}, {235, 23, 1}
// Three wire codes end in the same host message with a data record of 1048 bytes, which is 24
// bytes of head plus room for the longest text of 1024. This variant fills the first 220 bytes of
// that room.
constexpr TZvCopy kLongMsg220[] = {ZV_LONG_MSG_HEAD, {236, 24, 220}};
// Copies the head alone; the 40 bytes from plain 236 need converting, which FillLongMsg40 does.
constexpr TZvCopy kLongMsg40[] = {ZV_LONG_MSG_HEAD};
constexpr TZvCopy kLongMsg1024[] = {ZV_LONG_MSG_HEAD, {236, 24, 1024}};
// Both pointers skip the 24-byte head, so the converted text starts at data 24, the same place
// where the two copied variants put theirs.
void FillLongMsg40(const uint8_t* p, const THelRecvEntry&, uint8_t* data) { zv::PutPlainTextRecord40(p + 236, data + 24); }

// A sender who is not a contact becomes one, unless the message is a
// system message: added, saved, given its presence VCOs and announced to
// the host. The save's own result does not stop the message.
bool AddNewSender(const uint8_t* p) {
  // The sender is read from the plain package at 216 and 220, the same places the message head
  // copies to data 0 and 8.
  uint16_t srvCls = PkgU16(p, 216);
  uint64_t zvid = PkgU64(p, 220);
  // The system flag is tested first, so a system message passes without a lookup and never adds
  // its sender. An index of 0 or more means the sender is a contact already.
  if (p[235] != 0 || ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid) >= 0) return true;
  if (!ILink_AddLinkActRes(srvCls, zvid, 0, "", "", 0, 255, "")) return false;
  // The lookup is repeated because the announcement needs the new contact's index; a negative one
  // here means the contact did not get into the list.
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
  if (index < 0) return false;
  // Saving comes before the presence VCOs. If those fail, the function returns false, but the
  // contact is not taken out of the list again.
  zv::SaveLinkList();
  if (!VekorAddLinkPrsnVCOs(srvCls, zvid)) return false;
  // Sent last, when the contact has its index and its VCOs, since the host is told nothing but the
  // index.
  plat::PostMessage(VekorMainWndHandle(), 2286, 255, index);
  return true;
}

// 600105: 27 contacts' addresses, 44 bytes each, into entries of 48.
constexpr TZvCopy kLinkAddressHead[] = {ZV_SUB_ACCOUNT, {216, 16, 2}};
// The plain entry has its eight-byte number at 4, the data entry at 8, so each field after the
// first moves up by 4. That is where the 48 bytes against 44 come from.
constexpr TZvCopy kLinkAddressEntry[] = {{0, 0, 2},   {4, 8, 4},   {8, 12, 4},  {12, 16, 4}, {16, 20, 4}, {20, 24, 4},
                                         {24, 28, 4}, {28, 32, 4}, {32, 36, 2}, {36, 40, 4}, {40, 44, 2}};
// Fills the data after the head, which kLinkAddressHead has copied. The loop runs over the full 27
// places and does not consult the 16-bit value at plain 216.
void FillLinkAddresses(const uint8_t* p, const THelRecvEntry&, uint8_t* data) {
  // Entry 1 goes from plain 220 + 44 = 264 to data 24 + 48 = 72. The last one ends at plain 1408,
  // which is 212 + 1196, and at data 1320, the two sizes in the reply row; changing 27 means
  // changing both.
  for (size_t i = 0; i < 27; ++i)
    for (const TZvCopy& c : kLinkAddressEntry)
      std::memcpy(data + 24 + 48 * i + c.ui16To, p + 220 + 44 * i + c.ui16From, c.ui16Width);
}
// 600112: 15 contacts' relay addresses, 80 bytes each, the same offsets.
constexpr TZvCopy kRelayLinkAddressEntry[] = {
    {0, 0, 4},   {4, 4, 2},   {8, 8, 4},   {12, 12, 4}, {16, 16, 2}, {20, 20, 4}, {24, 24, 4}, {28, 28, 2},
    {32, 32, 4}, {36, 36, 4}, {40, 40, 4}, {44, 44, 4}, {48, 48, 4}, {52, 52, 4}, {56, 56, 4}, {60, 60, 4},
    {64, 64, 4}, {68, 68, 2}, {72, 72, 4}, {76, 76, 4}};
// Shares its head copies with the contacts' addresses above, so the entries again start at plain
// 220 and data 24.
void FillRelayLinkAddresses(const uint8_t* p, const THelRecvEntry&, uint8_t* data) {
  // Copying by field leaves the gaps between them untouched, such as bytes 6-7 after the 16-bit
  // value at 4. Fifteen entries end at plain 220 + 1200 = 1420 = 212 + 1208 and at data 1224.
  for (size_t i = 0; i < 15; ++i)
    for (const TZvCopy& c : kRelayLinkAddressEntry)
      std::memcpy(data + 24 + 80 * i + c.ui16To, p + 220 + 80 * i + c.ui16From, c.ui16Width);
}

// Relay slots {u32, u16, u32} of a contact (600109) and of this device
// (600110), and a relay-to value (600111).
constexpr TZvCopy kContactRelaySlots[] = {{212, 0, 2},  {216, 8, 8},  {224, 16, 4}, {228, 20, 2}, {232, 24, 4},
                                          {236, 28, 4}, {240, 32, 2}, {244, 36, 4}, {248, 40, 4}, {252, 44, 2},
                                          {256, 48, 4}};
// No account leads this package, so three slots of 12 bytes start straight at plain 216 and data
// 0. For a contact the account comes first and the slots start at plain 224 and data 16.
constexpr TZvCopy kOwnRelaySlots[] = {{216, 0, 4},  {220, 4, 2},  {224, 8, 4},  {228, 12, 4}, {232, 16, 2},
                                      {236, 20, 4}, {240, 24, 4}, {244, 28, 2}, {248, 32, 4}};
// The account sits as in the contact's slots: the 16-bit part at data 0 and the 64-bit part at 8,
// which keeps it on an eight-byte boundary.
constexpr TZvCopy kRelayValue[] = {{212, 0, 2}, {216, 8, 8}, {224, 16, 4}};

// 600202, with head 36 at data 80.
constexpr TZvCopy kPeerIdReply[] = {{216, 0, 16}, {240, 16, 4}, {244, 20, 50}, {294, 70, 2}, {36, 80, 4}};
// The address comes from the receive entry, not from the body. It fills data 72-77, between the
// copied 16-bit value at 70 and head 36 at 80.
void FillPeerIdReply(const uint8_t*, const THelRecvEntry& e, uint8_t* data) {
  PkgPutU32(data, 72, e.ui32PeerIP);
  PkgPutU16(data, 76, e.ui16PeerPort);
}
// Unlike the account's sign-in, this stores the words without looking at a result flag. Plain
// 232-239 and 296-303 are left out of kPeerIdReply, so this is where they are used.
void StorePeerIdReply(const uint8_t* p) {
  if (TZvDevice* d = zv::Device()) {
    d->ui32DeviceWord1 = PkgU32(p, 232);
    d->ui32DeviceWord2 = PkgU32(p, 236);
    zv::SetSessionWords(*d, PkgU32(p, 296), PkgU32(p, 300));
  }
}

// 600302, with the answered sequence number at data 1240.
constexpr TZvCopy kSignUpCode[] = {{216, 0, 400}, {620, 400, 400}, {1024, 800, 400}, {1424, 1200, 40}, {212, 1240, 4}};
// The two session words sit between the three 400-byte blocks: 216-615, word at 616, 620-1019,
// word at 1020, then 1024-1423. That is why kSignUpCode needs separate copies and skips those
// places.
void StoreSignUpCode(const uint8_t* p) {
  if (TZvDevice* d = zv::Device()) zv::SetSessionWords(*d, PkgU32(p, 616), PkgU32(p, 1020));
}
// 600304
constexpr TZvCopy kSignUpResult[] = {{216, 0, 16}, {232, 16, 50}, {282, 66, 2}};
// 600305, with head 36 at data 136.
constexpr TZvCopy kSignUpDone[] = {ZV_SUB_ACCOUNT, {216, 16, 16}, {240, 32, 4},  {244, 36, 4},
                                   {248, 40, 80},  {328, 120, 1}, {332, 124, 4}, {36, 136, 4}};
// Adds the address and port from the receive entry at data 128 and 132. The copies leave that gap
// free between the value at 124 and head 36 at 136.
void FillSignUpDone(const uint8_t*, const THelRecvEntry& e, uint8_t* data) {
  PkgPutU32(data, 128, e.ui32PeerIP);
  PkgPutU16(data, 132, e.ui16PeerPort);
}
// The new account's device words and session words replace the ones held so far. They lie outside
// the copies of kSignUpDone, at plain 232-239 and 344-351.
void StoreSignUpDone(const uint8_t* p) {
  if (TZvDevice* d = zv::Device()) {
    d->ui32DeviceWord1 = PkgU32(p, 232);
    d->ui32DeviceWord2 = PkgU32(p, 236);
    zv::SetSessionWords(*d, PkgU32(p, 344), PkgU32(p, 348));
  }
}

// 600403: six words; the account when one is signed in.
constexpr TZvCopy kKeepAliveReply[] = {{216, 16, 24}};
// The reply itself names no account in what is copied, so the account is added from the signed-in
// user's record.
void FillKeepAliveReply(const uint8_t*, const THelRecvEntry&, uint8_t* data) {
  const TZvActEnvConfig* env = g_pZvActEnvConfig;
  // Any missing link in this chain leaves data 0-15 as they were; the six words copied to data 16
  // are still delivered.
  if (!env || env->bSignedIn == 0 || !env->pUserDoc) return;
  PkgPutU16(data, 0, env->pUserDoc->ui16SrvCls);
  PkgPutU64(data, 8, env->pUserDoc->ui64ZVID);
}

// Starts at plain 212, the first body byte, whereas the results below start at 216 and leave the
// four bytes before that out.
constexpr TZvCopy kNotice404[] = {{212, 0, 120}};
constexpr TZvCopy kPropertyResult[] = {{216, 0, 50}, {266, 50, 2}};
// The 50 bytes end at data 131, and the last value goes to 132 so that it stays on an even offset;
// plain 347 is skipped for the same reason.
constexpr TZvCopy kPasswordResult[] = {{216, 0, 80}, {296, 80, 1}, {297, 81, 50}, {348, 132, 2}};
constexpr TZvCopy kLostPasswordCode[] = {{216, 0, 1200}};
constexpr TZvCopy kLostPasswordResult[] = {{216, 0, 2}, {220, 8, 8}, {228, 16, 50}, {278, 66, 2}};
// The same first three copies as the result above, so the dialog finds them at the same offsets;
// the record is two bytes shorter because the closing value is absent.
constexpr TZvCopy kLostPasswordResult2[] = {{216, 0, 2}, {220, 8, 8}, {228, 16, 50}};
constexpr TZvCopy kShareResult[] = {{216, 0, 2}, {220, 4, 4}, {224, 8, 100}};

#undef ZV_SUB_ACCOUNT
#undef ZV_LONG_MSG_HEAD

// Short names for the reply rows. In those rows the number in braces is the body length from plain
// 212 and the later one the size of the data record: kLostPasswordResult ends at plain 280 = 212 +
// 68 and at data 68. Both must follow a change of the copies.
constexpr auto S36 = EZvServerKind::S36;
constexpr auto S24 = EZvServerKind::S24;
constexpr auto No = EZvReplyKey::None;
constexpr auto H36 = EZvReplyKey::Head36;
constexpr auto H52 = EZvReplyKey::Head52Rule;
constexpr auto Linker = EZvTarget::LocalLinker;
constexpr auto MsgBox = EZvTarget::MessageBox;
constexpr auto Main = EZvTarget::MainWidget;
constexpr auto SignUp = EZvTarget::SignUpDialog;

// Body: encrypted with its plain length, or plain with the bytes read.
const TZvReplyRow kReplies[] = {
    {zvwire::S2C_LoginMasterAct_Return, {S36, true, 152}, H52, zvmsg::S2C_LoginMasterAct_Return, Linker, 3, 144,
     kSignInReply, std::size(kSignInReply), nullptr, &FillSignInReply, &StoreSignInReply, true},
    {zvwire::S2C_LoginMasterAct_Msg220, {S36, false, 244}, No, zvmsg::S2C_LoginMasterAct_LongMsg, MsgBox, 7, 1048,
     kLongMsg220, std::size(kLongMsg220), &AddNewSender, nullptr, nullptr, false},
    {zvwire::S2C_LoginMasterAct_LinkAddress, {S36, true, 1196}, H36, zvmsg::S2C_LoginMasterAct_LinkAddress, Linker, 7,
     1320, kLinkAddressHead, std::size(kLinkAddressHead), nullptr, &FillLinkAddresses, nullptr, false},
    {zvwire::S2C_LoginMasterAct_Msg40, {S36, false, 64}, No, zvmsg::S2C_LoginMasterAct_LongMsg, MsgBox, 7, 1048,
     kLongMsg40, std::size(kLongMsg40), &AddNewSender, &FillLongMsg40, nullptr, false},
    {zvwire::S2C_LoginMasterAct_LongMsg, {S36, false, 1048}, No, zvmsg::S2C_LoginMasterAct_LongMsg, MsgBox, 7, 1048,
     kLongMsg1024, std::size(kLongMsg1024), &AddNewSender, nullptr, nullptr, false},
    {zvwire::S2C_LinkRelayPeers, {S36, false, 48}, No, zvmsg::S2C_LinkRelayPeers, Linker, 2, 52, kContactRelaySlots,
     std::size(kContactRelaySlots), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_MyRelayPeers, {S36, false, 40}, H36, zvmsg::S2C_MyRelayPeers, Linker, 1, 36, kOwnRelaySlots,
     std::size(kOwnRelaySlots), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_Relay2LinkValue, {S36, false, 16}, No, zvmsg::S2C_Relay2LinkValue, Linker, 1, 20, kRelayValue,
     std::size(kRelayValue), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_LoginMasterAct_VsRelayLinkAddress, {S36, true, 1208}, H36,
     zvmsg::S2C_LoginMasterAct_VsRelayLinkAddress, Linker, 7, 1224, kLinkAddressHead, std::size(kLinkAddressHead),
     nullptr, &FillRelayLinkAddresses, nullptr, false},
    {zvwire::S2C_LoginPeerID_Return, {S24, true, 92}, H52, zvmsg::S2C_LoginPeerID_Return, Linker, 2, 84, kPeerIdReply,
     std::size(kPeerIdReply), nullptr, &FillPeerIdReply, &StorePeerIdReply, true},
    {zvwire::S2C_RegisterMasterAct_VerifyCode, {S24, false, 1252}, H52, zvmsg::S2C_RegisterMasterAct_VerifyCode, SignUp,
     7, 1244, kSignUpCode, std::size(kSignUpCode), nullptr, nullptr, &StoreSignUpCode, false},
    {zvwire::S2C_RegisterMasterAct_Result, {S24, true, 72}, H36, zvmsg::S2C_RegisterMasterAct_Result, SignUp, 2, 68,
     kSignUpResult, std::size(kSignUpResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_RegisterMasterAct_Success, {S36, true, 140}, H36, zvmsg::S2C_RegisterMasterAct_Success, Linker, 3, 140,
     kSignUpDone, std::size(kSignUpDone), nullptr, &FillSignUpDone, &StoreSignUpDone, true},
    {zvwire::S2C_PeerKeepAlive_Return, {S24, false, 28}, H52, zvmsg::S2C_PeerKeepAlive_Return, Linker, 1, 40,
     kKeepAliveReply, std::size(kKeepAliveReply), nullptr, &FillKeepAliveReply, nullptr, false},
    {zvwire::S2C_MainNotice, {S24, false, 120}, No, zvmsg::S2C_MainNotice, Main, 3, 120, kNotice404,
     std::size(kNotice404), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_UpdActProperty_Result, {S36, false, 56}, H36, zvmsg::S2C_UpdActProperty_Result,
     EZvTarget::PropertyDialog, 2, 52, kPropertyResult, std::size(kPropertyResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_UpdActPsw_Result, {S36, false, 138}, H36, zvmsg::S2C_UpdActPsw_Result, EZvTarget::PasswordDialog, 3,
     134, kPasswordResult, std::size(kPasswordResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_LostPsw_VerifyCode, {S24, false, 1204}, H36, zvmsg::S2C_LostPsw_VerifyCode,
     EZvTarget::LostPasswordDialog, 7, 1200, kLostPasswordCode, std::size(kLostPasswordCode), nullptr, nullptr, nullptr,
     false},
    {zvwire::S2C_LostPsw_Result, {S24, false, 68}, H36, zvmsg::S2C_LostPsw_Result, EZvTarget::LostPasswordDialog, 2, 68,
     kLostPasswordResult, std::size(kLostPasswordResult), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_LostPsw_Result2, {S24, false, 66}, H36, zvmsg::S2C_LostPsw_Result2, EZvTarget::LostPasswordDialog, 2,
     66, kLostPasswordResult2, std::size(kLostPasswordResult2), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_ShareMsgNotice_Result, {S36, false, 112}, H36, zvmsg::S2C_ShareMsgNotice_Result, Main, 3, 108,
     kShareResult, std::size(kShareResult), nullptr, nullptr, nullptr, false},
};

// The counterpart of PackAccountRequest: the entry's wire code picks the row, and the row steers
// the shared unpacking. A code without a row is ignored.
void UnpackAccountReply(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  if (const TZvReplyRow* row = zv::FindReplyRow(kReplies, std::size(kReplies), entry.ui32WireCode))
    zv::UnpackServerReply(*row, hello, ui32Passphrase, entry);
}

// Several service numbers lead to the same function, so a new request needs a row here and one in
// kRequests; with this row alone the packer returns 0.
constexpr TZvPackerRow kPackers[] = {
        {zvsrvno::C2S_LoginMasterAct_FromLocVco, &PackAccountRequest},  // 600101
        {zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack, &PackAccountRequest},  // 600108
        {zvsrvno::C2S_LoginPeerID_FromLocVco, &PackAccountRequest},  // 600201
        {zvsrvno::C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco, &PackAccountRequest},  // 600301
        {zvsrvno::C2S_RegisterMasterAct_ReqActNo_FromRegDlgVco, &PackAccountRequest},  // 600303
        {zvsrvno::C2S_PeerKeepAlive_FromLocVco, &PackAccountRequest},  // 600401
        {zvsrvno::C2S_LogoutPeer_FromLocVco, &PackAccountRequest},  // 600501
        {zvsrvno::C2S_LogoutAct_FromLocVco, &PackAccountRequest},  // 600502
        {zvsrvno::C2S_UpdActProperty_FromUpdActDlgVco, &PackAccountRequest},  // 600601
        {zvsrvno::C2S_UpdActProperty_PswSafeguard_FromUpdActDlgVco, &PackAccountRequest},  // 600603
        {zvsrvno::C2S_UpdActPsw_FromUpdPswDlgVco, &PackAccountRequest},  // 600701
        {zvsrvno::C2S_LostPsw_ReqVerifyCode_FromLostPswDlgVco, &PackAccountRequest},  // 600801
        {zvsrvno::C2S_LostPsw_VerifyCode_FromLostPswDlgVco, &PackAccountRequest},  // 600803
        {zvsrvno::C2S_ShareMsgNotice_FromUnknown, &PackAccountRequest},  // 600901
    };

}  // namespace

// The second list is empty because the replies are not registered as plain unpackers; they are
// reached through the reply family below.
const TZvFamilyRows c_ZvAccountRows = {kPackers, {}};
// Offers the rows together with the function that reads them, so both work from the same table.
const zv::TZvReplyFamily c_ZvAccountReplies = {kReplies, &UnpackAccountReply};
