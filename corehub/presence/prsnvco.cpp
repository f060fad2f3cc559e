/*
 * Runs both ends of the presence exchange, with a row supplying what differs between kinds.
 * Announce sends the own update time; at the other end AnswerNotice compares it with the time of
 * the held copy and, if that is older, requests data with the held time. Answer then sends the
 * newer texts, and Receive stores them, saves and tells the host window. Each VcoProc checks the
 * block's size before a handler reads it and frees the block afterwards, while outgoing blocks
 * come from the pools and are posted to the hello VCO.
 */
#include "corehub/presence/prsnvco.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/presence/prsnvcorow.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/gbk.h"
#include "platform/window.h"

namespace zv::prsn {
namespace {

void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Whether a message's block is large enough for what its handler reads.
bool Holds(const TVekorMsgEntry* e, size_t bytes) {
  // The type is tested before it indexes the capacity table, and a null payload fails too, so a
  // handler runs only with a block it can read.
  return e->m_pPayload && e->m_ui16PackageType <= c_ui16ZvPackageType8 &&
         c_ui32VekorMsgHeadSize + c_aui32VekorMsgDataCap[e->m_ui16PackageType] >= bytes;
}

// Requests and notices end before Record, so 44 bytes are enough for them and a small block type
// passes.
constexpr size_t kCommandBytes = offsetof(TZvPrsnInBlock, Record);

TZvPrsnOutBlock* TakeOut(uint16_t type) { return static_cast<TZvPrsnOutBlock*>(VekorAllocMem(type)); }

void PostToHello(uint32_t serviceNo, TZvPrsnOutBlock* out, uint32_t length, uint16_t type) {
  VekorPostMessage2(c_ui16SrvEnvironment, 1, 0, 0, serviceNo, out, length, type);
}

}  // namespace

// The caller's block must have room for the form chosen here: 215 bytes of text still give the
// 220-byte record, 216 give the 1024-byte one.
size_t PutDataRecord(PrsnDataRecord& record, const std::string& text, uint64_t ownZVID) {
  bool small = text.size() <= kPrsnSmallText;
  size_t cap = small ? kPrsnSmallText : kPrsnLargeText;
  // A cut falls on a character boundary, never inside a double-byte one.
  size_t n = small ? text.size() : plat::GbkCutLength(text, kPrsnLargeText);
  record.ui8Form = kPrsnPlainForm;
  // The high byte goes first whatever the machine's byte order: 300 is written as 0x01, 0x2C.
  PutBE16(record.abLength, static_cast<uint16_t>(n));
  PutBE16(record.abActLow, static_cast<uint16_t>(ownZVID));
  std::memcpy(record.szText, text.data(), n);
  // The unused tail is zeroed so that no earlier contents of the block travel with the record.
  std::memset(record.szText + n, 0, cap - n);
  return small ? kPrsnSmallRecord : kPrsnLargeRecord;
}

bool GetDataRecord(const PrsnDataRecord& record, size_t size, std::string& text) {
  size_t cap = size == kPrsnSmallRecord ? kPrsnSmallText : kPrsnLargeText;
  // The length comes from the sender, so it is capped to the form; a small record claiming 500
  // bytes is read as 215.
  size_t n = std::min<size_t>(BE16(record.abLength), cap);
  if (record.ui8Form == kPrsnPlainForm) {
    text.assign(record.szText, strnlen(record.szText, n));
    return true;
  }
  uint8_t plain[kZipPlainMax];
  int32_t got = 0;
  if (!VekorUnzipMsgPackage(reinterpret_cast<const uint8_t*>(record.szText), static_cast<int32_t>(n), plain, &got))
    return false;
  // The reported size is clamped before use: a negative count gives an empty text, and none reads
  // past the buffer.
  text.assign(reinterpret_cast<const char*>(plain), std::clamp<int32_t>(got, 0, kZipPlainMax));
  return true;
}

const Row* RowOfKind(uint16_t kind) {
  for (const Row& r : kPrsnRows)
    if (r.kind == kind) return &r;
  return nullptr;
}

const Row* RowOfClass(uint16_t classNo) {
  // A row covers two neighbouring classes: with myClass 34 it matches 34 for the own side and 35
  // for the contact side.
  for (const Row& r : kPrsnRows)
    if (r.myClass == classNo || r.myClass + 1 == classNo) return &r;
  return nullptr;
}

// ---- Own side ----------------------------------------------------------------

CZvMyPresenceVco::CZvMyPresenceVco(const Row& row, uint16_t classNo) : TVekorMyPresenceSrv(classNo), m_row(row) {}

// Handlers only borrow the block, which is freed after the switch, so they must copy what they
// need. A block too small for its message is dropped without a log line but still freed.
void CZvMyPresenceVco::VcoProc(TVekorMsgEntry* e) {
  TVekorMyPresenceSrv::VcoProc(e);
  const auto* in = reinterpret_cast<const TZvPrsnInBlock*>(e->m_pPayload);
  switch (e->m_ui32ServiceNo) {
    case zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco:
      if (Holds(e, kCommandBytes)) Announce(*in);
      break;
    case zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco:
      if (Holds(e, kCommandBytes)) Answer(*in, false);
      break;
    case zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco:
      if (Holds(e, kCommandBytes)) Answer(*in, true);
      break;
    default:
      zv::LogAppendF("%s::VcoProc() m_ui32ServiceNo=%d out of range.", m_row.myName,
                     static_cast<int>(e->m_ui32ServiceNo));
      break;
  }
  if (e->m_pPayload && e->m_ui16PackageType <= c_ui16ZvPackageType8) VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
}

void CZvMyPresenceVco::Announce(const TZvPrsnInBlock& in) {
  // Only contacts hear of the account's presence.
  if (ILink_GetLinkActResIndexBySrvClsZVID(in.ui16SrvCls, in.ui64ZVID) < 0) return;
  TZvPrsnOutBlock* out = TakeOut(1);
  if (!out) {
    zv::LogAppendF("%s::ProcSendC2C_PrsnUpdated_DateTime_FromLocVco() error: pcemsg2out == NULL", m_row.myName);
    return;
  }
  out->ui16OwnSrvCls = m_ui16SrvCls;
  out->ui64OwnZVID = m_ui64ZVID;
  out->ui16LinkSrvCls = in.ui16SrvCls;
  out->ui64LinkZVID = in.ui64ZVID;
  out->ui16Kind = m_row.kind;
  out->dtDate = VekorEncdecAnsiCppDt2CBDt(m_row.ownUpdDt());
  // The length leaves out the 12-byte head: the 60 bytes before Record less 12 give 48.
  PostToHello(zvsrvno::SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco, out, 48, 1);
}

void CZvMyPresenceVco::Answer(const TZvPrsnInBlock& in, bool fromHost) {
  if (ILink_GetLinkActResIndexBySrvClsZVID(in.ui16SrvCls, in.ui64ZVID) < 0) return;
  // The answers hook is optional; a row without one is not held back here.
  if (m_row.answers && !m_row.answers()) return;
  int32_t asked = VekorEncdecCBDt2AnsiCppDt(in.dtDate);
  // 1020 is the first size PutDataRecord would have to cut, so limited kinds drop such a text
  // whole, while the others send it shortened.
  auto tooLong = [&](const std::string& text) { return m_row.limited && text.size() >= kPrsnSendLimit; };

  if (!m_row.ownItems) {
    int32_t updDt = m_row.ownUpdDt();
    // A contact whose copy is as new gets nothing: with an update time of 100, asking with 100
    // ends here and asking with 99 is answered. The host's command skips this test.
    if (!fromHost && asked >= updDt) return;
    std::string text = m_row.ownText(fromHost);
    if (tooLong(text)) return;
    Send(in.ui16SrvCls, in.ui64ZVID, text, fromHost ? in.dtDate : VekorEncdecAnsiCppDt2CBDt(updDt));
    return;
  }

  std::vector<OwnItem> items;
  m_row.ownItems(items);
  if (fromHost) {
    // The host names an item by its exact time; the first match is sent, and without a match
    // nothing is.
    auto it = std::find_if(items.begin(), items.end(), [&](const OwnItem& i) { return i.time == asked; });
    if (it == items.end()) return;
    std::string text = m_row.itemText(*it);
    if (tooLong(text)) {
      if (m_row.logTooLong)
        zv::LogAppendF("%s::ProcSendC2C_PrsnUpdated_Data_FromLocVco() error: asShareMsg too long", m_row.myName);
      return;
    }
    Send(in.ui16SrvCls, in.ui64ZVID, text, in.dtDate);
    return;
  }
  // Oldest first, and no further once a block is missing: the contact's
  // copy time then never passes an item it did not get.
  std::stable_sort(items.begin(), items.end(), [](const OwnItem& a, const OwnItem& b) { return a.time < b.time; });
  for (const OwnItem& item : items) {
    // Asked with 100, items timed 120, 90, 100 and 110 go out as 110, then 120.
    if (item.time <= asked) continue;
    std::string text = m_row.itemText(item);
    // An overlong item is passed over without ending the run, unlike a missing block.
    if (tooLong(text)) continue;
    if (!Send(in.ui16SrvCls, in.ui64ZVID, text, VekorEncdecAnsiCppDt2CBDt(item.time))) break;
  }
}

bool CZvMyPresenceVco::Send(uint16_t srvCls, uint64_t zvid, const std::string& text, double date) {
  // This threshold must stay the same as in PutDataRecord, or a 1024-byte record could be written
  // into a block taken for the small form.
  bool small = text.size() <= kPrsnSmallText;
  uint16_t type = small ? 5 : 7;
  TZvPrsnOutBlock* out = TakeOut(type);
  if (!out) {
    zv::LogAppendF("%s::ProcSendC2C_PrsnUpdated_Data_FromLocVco() error: %s == NULL", m_row.myName,
                   small ? "pcemsg6out" : "pcemsg8out");
    return false;
  }
  out->ui16OwnSrvCls = m_ui16SrvCls;
  out->ui64OwnZVID = m_ui64ZVID;
  out->ui16LinkSrvCls = srvCls;
  out->ui64LinkZVID = zvid;
  out->ui16Kind = m_row.kind;
  out->dtDate = date;
  PutDataRecord(out->Record, text, m_ui64ZVID);
  if (small)
    PostToHello(zvsrvno::SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco, out, 272, type);
  else
    PostToHello(zvsrvno::SendC2C_PrsnUpdated_Data_FromMyPrsnVco, out, 1072, type);
  return true;
}

// ---- Contact side --------------------------------------------------------------

CZvLinkPresenceVco::CZvLinkPresenceVco(const Row& row, uint16_t classNo, uint16_t srvCls, uint64_t zvid)
    : TVekorLinkPresenceSrv(classNo, zvid, srvCls), m_row(row) {}

void CZvLinkPresenceVco::VcoProc(TVekorMsgEntry* e) {
  TVekorLinkPresenceSrv::VcoProc(e);
  const auto* in = reinterpret_cast<const TZvPrsnInBlock*>(e->m_pPayload);
  constexpr size_t kAt = offsetof(TZvPrsnInBlock, Record);
  switch (e->m_ui32ServiceNo) {
    case zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco:
      if (Holds(e, kCommandBytes)) AnswerNotice(*in);
      break;
    case zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco:
      // The small message needs 44 + 220 = 264 bytes and the large one 44 + 1024 = 1068, so each
      // is checked against its own record size.
      if (Holds(e, kAt + kPrsnSmallRecord)) Receive(*in, kPrsnSmallRecord);
      break;
    case zvmsg::RecvC2C_PrsnUpdated_Data_FromHelVco:
      if (Holds(e, kAt + kPrsnLargeRecord)) Receive(*in, kPrsnLargeRecord);
      break;
    default:
      zv::LogAppendF("%s::VcoProc() m_ui32ServiceNo=%d out of range.", m_row.linkName,
                     static_cast<int>(e->m_ui32ServiceNo));
      break;
  }
  if (e->m_pPayload && e->m_ui16PackageType <= c_ui16ZvPackageType8) VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
}

void CZvLinkPresenceVco::AnswerNotice(const TZvPrsnInBlock& in) {
  int32_t contact = ILink_GetLinkActResIndexBySrvClsZVID(in.ui16SrvCls, in.ui64ZVID);
  if (contact < 0) return;
  int32_t held = m_row.linkUpdDt(contact);
  // Equal times mean the copy is current, so no request is sent.
  if (held >= VekorEncdecCBDt2AnsiCppDt(in.dtDate)) return;
  TZvPrsnOutBlock* out = TakeOut(1);
  if (!out) {
    zv::LogAppendF("%s::ProcRecvC2C_PrsnUpdated_DateTime_FromHelVco() error: pcemsg2out == NULL", m_row.linkName);
    return;
  }
  uint16_t ownCls = 0;
  uint64_t ownId = 0;
  // This VCO is built with the contact's identity, so the account's own has to be fetched for the
  // sender fields.
  zv::CurrentUserIdentity(ownCls, ownId);
  out->ui16OwnSrvCls = ownCls;
  out->ui64OwnZVID = ownId;
  out->ui16LinkSrvCls = in.ui16SrvCls;
  out->ui64LinkZVID = in.ui64ZVID;
  out->ui16Kind = m_row.kind;
  // The request carries the time of the held copy, not that of the notice, because the other side
  // sends what is newer than this.
  out->dtDate = VekorEncdecAnsiCppDt2CBDt(held);
  PostToHello(zvsrvno::SendC2C_PrsnRequest_Data_FromLkPrsnVco, out, 48, 1);
}

void CZvLinkPresenceVco::Receive(const TZvPrsnInBlock& in, size_t recordSize) {
  std::string text;
  if (!GetDataRecord(in.Record, recordSize, text)) return;
  int32_t contact = ILink_GetLinkActResIndexBySrvClsZVID(in.ui16SrvCls, in.ui64ZVID);
  if (contact < 0) return;
  // A refused item stops here, with no save and no window message. An accepted one is stored
  // before the message is posted, so the host finds it when it looks.
  if (!m_row.store(contact, text, VekorEncdecCBDt2AnsiCppDt(in.dtDate), m_row.linkName)) return;
  IPrsnCast_Update2DiskCache();
  if (m_row.savesLinkList) ILinkList_Update2DiskCache();
  if (m_row.posts)
    plat::PostMessage(VekorMainWndHandle(), WM_VEKOR_PRSN_UPDATED, static_cast<uintptr_t>(contact), m_row.kind);
}

// ---- Makers --------------------------------------------------------------------

TVekorVcoLogEntry* MakePresenceVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
  const Row* row = RowOfClass(classNo);
  if (!row) return nullptr;
  // RowOfClass matched, so a class other than myClass can only be the contact one. The own VCO
  // does not use srvCls and zvid.
  if (classNo == row->myClass) return new CZvMyPresenceVco(*row, classNo);
  return new CZvLinkPresenceVco(*row, classNo, srvCls, zvid);
}

const std::vector<uint16_t>& PresenceVcoClasses() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<uint16_t> classes = [] {
    std::vector<uint16_t> v;
    for (const Row& r : kPrsnRows) {
      v.push_back(r.myClass);
      v.push_back(static_cast<uint16_t>(r.myClass + 1));
    }
    return v;
  }();
  return classes;
}

}  // namespace zv::prsn
