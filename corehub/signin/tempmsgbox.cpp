/*
 * Each message reaches VcoProc, which finds its service number in kSteps, checks that the block
 * can hold the layout, runs the handler on the data part and then frees the block. Handlers
 * therefore do not pass the incoming block on: they take a fresh one from a pool, copy the named
 * fields into it and post that. Bytes between the fields stay behind. ProcGetS2C_SysMsg instead
 * searches the ring in g_ZvMessageBoxTable and sends a copy of the kept message, so the slot still
 * owns its block afterwards.
 */
#include "corehub/signin/tempmsgbox.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

// Slots start null and the count at 0, and the lookup tests each slot for null, so it can run
// before ZvCreateMessageBoxes.
TZvMessageBoxTable g_ZvMessageBoxTable;

namespace {

// One field of a message's data: offset and width.
struct Field {
  // Counted from the start of the data part, behind the message head, and the same in the source
  // and the target.
  uint16_t off;
  uint16_t len;
};
// Takes the end of the last entry as the length, so a table must end with its farthest field. For
// kCreateRela that is 68 + 2 = 70, gaps included.
template <size_t N>
constexpr uint32_t Span(const Field (&f)[N]) {
  return f[N - 1].off + f[N - 1].len;
}

// Sender, send time, system flag and the 1024-byte record.
constexpr Field kLongMsg[] = {{0, 2}, {8, 8}, {16, 7}, {23, 1}, {24, 1024}};
constexpr Field kSysMsgHead[] = {{0, 2}, {8, 8}, {16, 7}, {23, 1}};
constexpr uint32_t kSysMsgTextAt = 24;
constexpr uint32_t kSysMsgTextMost = 215;
// Leaves 5 bytes behind the longest text, 244 in all, so a text of the full 215 bytes is still
// followed by zeros.
constexpr uint32_t kSysMsgLen = kSysMsgTextAt + 220;
// The relationship notices, as their unpackers lay them out (the temporary
// message number behind them stays behind).
constexpr Field kCreateRela[] = {{0, 2}, {8, 8}, {16, 1}, {17, 50}, {68, 2}};
constexpr Field kAgreeFailure[] = {{0, 1}, {2, 2}, {8, 8}, {16, 50}, {66, 2}};
constexpr Field kAgreeOrDeny[] = {{0, 1}, {1, 50}, {52, 2}, {54, 2}, {56, 8}};
// A kept denial forwards only its text and its 16-bit value.
constexpr Field kKeptDeny[] = {{0, 1}, {1, 50}, {52, 2}};

// Gaps in the target keep what they held, which is why handlers copy into new blocks and padding
// from the sender does not travel on.
template <size_t N>
void CopyFields(uint8_t* to, const uint8_t* from, const Field (&fields)[N]) {
  for (const Field& f : fields) std::memcpy(to + f.off, from + f.off, f.len);
}

uint8_t* Data(uint8_t* block) { return block + c_ui32VekorMsgHeadSize; }

// Needs 16 readable bytes. The numbers are copied out because their place in a block need not be
// aligned for a 64-bit read. Without a contact list nobody counts as a contact.
bool IsContact(const uint8_t* data) {
  uint16_t srvCls;
  uint64_t zvid;
  std::memcpy(&srvCls, data, 2);
  std::memcpy(&zvid, data + 8, 8);
  return g_pZvLinkActRes && g_pZvLinkActRes->IndexOf(ZvAccountKey(srvCls, zvid)) >= 0;
}

// The block goes with the message, so the caller must not touch or free it afterwards. The type
// has to be the pool the block came from, since the receiver returns it by that number.
void PostToMain(uint32_t serviceNo, uint8_t* block, uint32_t len, uint16_t type) {
  VekorPostMessage2(c_ui16SrvWidget, 4, 0, 0, serviceNo, block, len, type);
}

// When pool 2 is empty the notice is dropped after one log line; there is no retry. The length
// posted is the span of the layout, not that of the incoming message.
template <size_t N>
void ForwardRelationship(const uint8_t* data, const Field (&fields)[N], uint32_t serviceNo, const char* logText) {
  uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(2));
  if (!block) {
    zv::LogAppend(logText);
    return;
  }
  CopyFields(Data(block), data, fields);
  PostToMain(serviceNo, block, Span(fields), 2);
}

// A null proc marks a number that is accepted and ignored: its block is freed without the log line
// an unlisted number gets.
struct Step {
  uint32_t serviceNo;
  void (CVcoTempMsgBox::*proc)(const uint8_t*);
  uint32_t dataLen;  // what the handler reads
};
// The last column is compared with the capacity of the block's pool, not with the length the
// sender posted. The long messages need 1048 bytes, the notices 70, 68, 64 and 64, and the lookup
// its 24-byte key.
const Step kSteps[] = {
    {100200, nullptr, 0},
    {100201, nullptr, 0},
    {zvmsg::RecvC2C_LongMsg, &CVcoTempMsgBox::ProcRecvC2C_LongMsg, Span(kLongMsg)},
    {100203, nullptr, 0},
    {zvmsg::S2C_CreateRelationship_VsMsg, &CVcoTempMsgBox::ProcS2C_CreateRelationship_VsMsg, Span(kCreateRela)},
    {zvmsg::S2C_AgreeCreateRela_VsFailure, &CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsFailure, Span(kAgreeFailure)},
    {zvmsg::S2C_AgreeCreateRela_VsMsg, &CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsMsg, Span(kAgreeOrDeny)},
    {zvmsg::S2C_DenyRelationship_VsMsg, &CVcoTempMsgBox::ProcS2C_DenyRelationship_VsMsg, Span(kAgreeOrDeny)},
    {100208, nullptr, 0},
    {zvmsg::S2C_LoginMasterAct_LongMsg, &CVcoTempMsgBox::ProcS2C_LoginMasterAct_LongMsg, Span(kLongMsg)},
    {zvsrvno::GetS2C_SysMsg, &CVcoTempMsgBox::ProcGetS2C_SysMsg, 24},
    {120400, nullptr, 0},
};

}  // namespace

// The arguments go unused because the class number is fixed in the constructor.
TVekorVcoLogEntry* ZvMakeTempMsgBoxVco(uint16_t, uint16_t, uint64_t) { return new CVcoTempMsgBox(); }

TZvMessageBox::~TZvMessageBox() {
  if (pHeldBlock && nPoolIndex >= 0 && nPoolIndex <= c_ui16ZvPackageType8) VekorFreeMem(nPoolIndex, pHeldBlock);
}

bool ZvCreateMessageBoxes() {
  ZvFreeMessageBoxes();
  g_ZvMessageBoxTable.ui32Head = g_ZvMessageBoxTable.ui32Tail = g_ZvMessageBoxTable.ui32Count = 0;
  for (TZvMessageBox*& slot : g_ZvMessageBoxTable.apBoxes) {
    // The nothrow form turns lack of memory into a null slot and a false result. Later slots are
    // already null from the free above.
    slot = new (std::nothrow) TZvMessageBox();
    if (!slot) return false;
  }
  return true;
}

void ZvFreeMessageBoxes() {
  for (TZvMessageBox*& slot : g_ZvMessageBoxTable.apBoxes) {
    delete slot;
    // Clearing the slot lets the function run twice in a row, as deleting null does nothing.
    slot = nullptr;
  }
}

CVcoTempMsgBox::CVcoTempMsgBox() : TVekorEnvironmentSrv(3) {
  g_ZvMessageBoxTable.ui32Head = g_ZvMessageBoxTable.ui32Tail = g_ZvMessageBoxTable.ui32Count = 0;
}

void CVcoTempMsgBox::VcoProc(TVekorMsgEntry* pMsgEntry) {
  TVekorEnvironmentSrv::VcoProc(pMsgEntry);
  uint8_t* block = pMsgEntry->m_pPayload;
  uint16_t type = pMsgEntry->m_ui16PackageType;
  // The type serves both as an index into the capacity table and as a pool number, so its range is
  // checked before either use.
  bool pooled = block && type <= c_ui16ZvPackageType8;
  const Step* step = nullptr;
  for (const Step& s : kSteps)
    if (s.serviceNo == pMsgEntry->m_ui32ServiceNo) {
      step = &s;
      break;
    }
  if (!step) {
    zv::LogAppendF("CVcoTempMsgBox::VcoProc() m_ui32ServiceNo=%d out of range.",
                   static_cast<int>(pMsgEntry->m_ui32ServiceNo));
  } else if (step->proc && pooled && c_aui32VekorMsgDataCap[type] >= step->dataLen) {
    // A block too small for the layout of its service number is not read.
    (this->*step->proc)(Data(block));
  }
  // Also the block of an unlisted number: nobody else would return it.
  if (pooled) VekorFreeMem(type, block);
}

// A message from someone who is not a contact is dropped without a log line.
void CVcoTempMsgBox::ProcRecvC2C_LongMsg(const uint8_t* pData) {
  if (!IsContact(pData)) return;
  uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!block) {
    zv::LogAppend("CVcoTempMsgBox::ProcRecvC2C_LongMsg() error: pcemsg8 == NULL");
    return;
  }
  CopyFields(Data(block), pData, kLongMsg);
  PostToMain(zvsrvno::Main_ContactLongMsg, block, Span(kLongMsg), 7);
}

// The flag at byte 23 decides the route. A nonzero flag skips the contact check and sends a
// shortened text in a smaller block; with 0 the message is treated like one from a person and
// needs a contact.
void CVcoTempMsgBox::ProcS2C_LoginMasterAct_LongMsg(const uint8_t* pData) {
  if (pData[23] != 0) {
    uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(4));
    if (!block) {
      zv::LogAppend("CVcoTempMsgBox::ProcS2C_LoginMasterAct_LongMsg() error: pcemsg5 == NULL");
      return;
    }
    CopyFields(Data(block), pData, kSysMsgHead);
    // Counts bytes up to the first zero or to 215, so 300 letters are cut to 215. The posted
    // length is 244 however short the text is.
    uint32_t n = 0;
    while (n < kSysMsgTextMost && pData[kSysMsgTextAt + n]) ++n;
    std::memcpy(Data(block) + kSysMsgTextAt, pData + kSysMsgTextAt, n);  // the rest stays zero
    PostToMain(zvsrvno::Main_SysMsg, block, kSysMsgLen, 4);
    return;
  }
  if (!IsContact(pData)) return;
  uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!block) {
    zv::LogAppend("CVcoTempMsgBox::ProcS2C_LoginMasterAct_LongMsg() error: pcemsg8 == NULL");
    return;
  }
  CopyFields(Data(block), pData, kLongMsg);
  PostToMain(zvsrvno::Main_ServiceLongMsg, block, Span(kLongMsg), 7);
}

// Unlike the long messages, the relationship notices are forwarded without asking whether the
// sender is a contact.
void CVcoTempMsgBox::ProcS2C_CreateRelationship_VsMsg(const uint8_t* pData) {
  ForwardRelationship(pData, kCreateRela, zvsrvno::Main_CreateRelationship_VsMsg,
                      "CVcoTempMsgBox::ProcS2C_CreateRelationship_VsMsg() error: pcemsg3 == NULL");
}

void CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsFailure(const uint8_t* pData) {
  ForwardRelationship(pData, kAgreeFailure, zvsrvno::Main_AgreeCreateRela_VsFailure,
                      "CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsFailure() error: pcemsg3 == NULL");
}

void CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsMsg(const uint8_t* pData) {
  ForwardRelationship(pData, kAgreeOrDeny, zvsrvno::Main_AgreeCreateRela_VsMsg,
                      "CVcoTempMsgBox::ProcS2C_AgreeCreateRela_VsMsg() error: pcemsg3 == NULL");
}

void CVcoTempMsgBox::ProcS2C_DenyRelationship_VsMsg(const uint8_t* pData) {
  ForwardRelationship(pData, kAgreeOrDeny, zvsrvno::Main_DenyRelationship_VsMsg,
                      "CVcoTempMsgBox::ProcS2C_DenyRelationship_VsMsg() error: pcemsg3 == NULL");
}

// The 24-byte key must match in sender, send time and flag; the first match from the head wins.
void CVcoTempMsgBox::ProcGetS2C_SysMsg(const uint8_t* pData) {
  uint16_t srvCls;
  uint64_t zvid;
  std::memcpy(&srvCls, pData, 2);
  std::memcpy(&zvid, pData + 8, 8);
  const TZvMessageBoxTable& t = g_ZvMessageBoxTable;
  const TZvMessageBox* match = nullptr;
  uint32_t idx = t.ui32Head % c_nZvMessageBoxCount;
  // Count, table size and tail each bound the walk. The tail is tested after its slot was
  // compared, so it is included: head 126, tail 127 and count 2 visit both slots.
  for (uint32_t i = 0; i < t.ui32Count && i < c_nZvMessageBoxCount; ++i) {
    const TZvMessageBox* b = t.apBoxes[idx];
    if (b && b->ui16SrvCls == srvCls && b->ui64ZVID == zvid && std::memcmp(b->abSendTime, pData + 16, 7) == 0 &&
        b->ui8SysFlag == pData[23]) {
      match = b;
      break;
    }
    if (idx == t.ui32Tail) break;
    idx = (idx + 1) % c_nZvMessageBoxCount;
  }
  if (!match) {
    zv::LogAppend("CVcoTempMsgBox::ProcGetS2C_SysMsg() 未找到对应的消息");
    return;
  }

  uint32_t serviceNo;
  // The kept flag goes to byte 0 in three of the layouts. The create notice starts with the
  // sender's class there and has its flag at 16.
  uint32_t flagAt = 0;
  uint32_t len;
  // Each layout table has its own array type, so a captureless lambda per case gives them one
  // common pointer type.
  void (*copy)(uint8_t*, const uint8_t*);
  switch (match->ui32WireCode) {
    case zvwire::S2C_CreateRelationship_VsMsg:
      serviceNo = zvsrvno::Main_CreateRelationship_VsMsg;
      flagAt = 16;
      len = Span(kCreateRela);
      copy = [](uint8_t* to, const uint8_t* from) { CopyFields(to, from, kCreateRela); };
      break;
    case zvwire::S2C_AgreeCreateRela_VsFailure:
      serviceNo = zvsrvno::Main_AgreeCreateRela_VsFailure;
      len = Span(kAgreeFailure);
      copy = [](uint8_t* to, const uint8_t* from) { CopyFields(to, from, kAgreeFailure); };
      break;
    case zvwire::S2C_AgreeCreateRela_VsMsg:
      serviceNo = zvsrvno::Main_AgreeCreateRela_VsMsg;
      len = Span(kAgreeOrDeny);
      copy = [](uint8_t* to, const uint8_t* from) { CopyFields(to, from, kAgreeOrDeny); };
      break;
    case zvwire::S2C_DenyRelationship_VsMsg:
      serviceNo = zvsrvno::Main_DenyRelationship_VsMsg;
      len = Span(kKeptDeny);
      copy = [](uint8_t* to, const uint8_t* from) { CopyFields(to, from, kKeptDeny); };
      break;
    // A kept message with another wire code is left alone, without a log line.
    default:
      return;
  }
  // The held block must be a pool block that holds the whole layout.
  if (!match->pHeldBlock || match->nPoolIndex < 0 || match->nPoolIndex > c_ui16ZvPackageType8 ||
      c_aui32VekorMsgDataCap[match->nPoolIndex] < len)
    return;
  uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(2));
  if (!block) {
    zv::LogAppend("CVcoTempMsgBox::ProcGetS2C_SysMsg() error: pcemsg3 == NULL");
    return;
  }
  copy(Data(block), Data(match->pHeldBlock));
  // Has to follow the copy, which would otherwise overwrite the flag with the byte from the kept
  // data.
  Data(block)[flagAt] = match->ui8SysFlag;
  VekorPostMessage1(c_ui16SrvWidget, 18, serviceNo, block, len, 2);
}
