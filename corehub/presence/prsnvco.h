// The presence VCOs: per presence kind an own-presence VCO of the signed-in
// account (service 4) that announces the kind's update time and answers a
// contact's request with the newer items, and one contact-presence VCO per
// contact (service 9) that asks for what is newer than its copy and stores
// what arrives. One frame runs every kind; a row per kind (prsnvcorows.cpp)
// says where its items lie, how they become texts and how a received one
// is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/sharemsg.h"
#include "corehub/runtime/vekorservice.h"

// Window message to the host's main form after a contact's item was
// stored: wParam the contact index, lParam the presence kind.
constexpr uint32_t WM_VEKOR_PRSN_UPDATED = 2281;

// The item record that travels in a presence message (a wire format): its
// text after a 5-byte head, 220 bytes in the small form, 1024 in the large.
constexpr size_t kPrsnSmallRecord = 220;
constexpr size_t kPrsnLargeRecord = 1024;
constexpr size_t kPrsnSmallText = kPrsnSmallRecord - 5;  // 215
constexpr size_t kPrsnLargeText = kPrsnLargeRecord - 5;  // 1019
// Texts of this many bytes or more are not sent by the kinds that limit
// them (configuration and the lists).
constexpr size_t kPrsnSendLimit = 1020;
constexpr uint8_t kPrsnPlainForm = 0x20;

#pragma pack(push, 1)
struct PrsnDataRecord {
  uint8_t ui8Form;      // 0x20 plain, else a gzip package
  uint8_t abLength[2];  // big-endian
  uint8_t abActLow[2];  // low 16 bits of the sender's account, big-endian
  char szText[kPrsnLargeText];
};

// Block of a message from a presence VCO to the hello VCO (111702-111705).
struct TZvPrsnOutBlock {
  uint8_t abHead[12];
  uint16_t ui16OwnSrvCls;  // 12
  uint8_t abPad14[6];
  uint64_t ui64OwnZVID;     // 20
  uint16_t ui16LinkSrvCls;  // 28
  uint8_t abPad30[6];
  uint64_t ui64LinkZVID;  // 36
  uint16_t ui16Kind;      // 44
  uint8_t abPad46[6];
  double dtDate;          // 52
  PrsnDataRecord Record;  // 60
};

// Block of a message from the hello VCO to a presence VCO (101700-101703);
// the host's commands 111700 and 111701 use its contact and date.
struct TZvPrsnInBlock {
  uint8_t abHead[12];
  uint16_t ui16SrvCls;  // 12
  uint8_t abPad14[6];
  uint64_t ui64ZVID;  // 20
  uint16_t ui16Kind;  // 28
  uint8_t abPad30[6];
  double dtDate;          // 36
  PrsnDataRecord Record;  // 44
};
#pragma pack(pop)

static_assert(sizeof(PrsnDataRecord) == kPrsnLargeRecord);
static_assert(offsetof(TZvPrsnOutBlock, ui16OwnSrvCls) == 12);
static_assert(offsetof(TZvPrsnOutBlock, ui64OwnZVID) == 20);
static_assert(offsetof(TZvPrsnOutBlock, ui16LinkSrvCls) == 28);
static_assert(offsetof(TZvPrsnOutBlock, ui64LinkZVID) == 36);
static_assert(offsetof(TZvPrsnOutBlock, ui16Kind) == 44);
static_assert(offsetof(TZvPrsnOutBlock, dtDate) == 52);
static_assert(offsetof(TZvPrsnOutBlock, Record) == 60);
static_assert(offsetof(TZvPrsnInBlock, ui16SrvCls) == 12);
static_assert(offsetof(TZvPrsnInBlock, ui64ZVID) == 20);
static_assert(offsetof(TZvPrsnInBlock, ui16Kind) == 28);
static_assert(offsetof(TZvPrsnInBlock, dtDate) == 36);
static_assert(offsetof(TZvPrsnInBlock, Record) == 44);
// The large records fit the blocks of package type 7.
static_assert(offsetof(TZvPrsnOutBlock, Record) + kPrsnLargeRecord == 12 + 1072);
static_assert(offsetof(TZvPrsnInBlock, Record) + kPrsnLargeRecord <= 12 + 1350);

namespace zv::prsn {

// Writes the record of a text: the small form for at most 215 bytes, else
// the large form cut at the last whole character within 1019 bytes.
// Returns the record's size.
size_t PutDataRecord(PrsnDataRecord& record, const std::string& text, uint64_t ownZVID);
// The text of a received record of the given size (small or large): its
// length capped to the form, up to the first zero byte when plain, else
// unzipped. False when a packed text cannot be unzipped.
bool GetDataRecord(const PrsnDataRecord& record, size_t size, std::string& text);

// One kind of the exchange.
struct Row;
// The rows of the seven kinds, and the row of a presence kind or null.
const Row* RowOfKind(uint16_t kind);
// The row of an own (even) or contact (odd) VCO class, or null.
const Row* RowOfClass(uint16_t classNo);

// The own-presence VCO of a row's kind.
class CZvMyPresenceVco : public TVekorMyPresenceSrv {
 public:
  CZvMyPresenceVco(const Row& row, uint16_t classNo);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

 private:
  void Announce(const TZvPrsnInBlock& in);
  // A contact's request 101700, or the host's 111701 (fromHost).
  void Answer(const TZvPrsnInBlock& in, bool fromHost);
  // Sends one text; false when no block could be had for it.
  bool Send(uint16_t srvCls, uint64_t zvid, const std::string& text, double date);
  const Row& m_row;
};

// The contact-presence VCO of a row's kind for one contact.
class CZvLinkPresenceVco : public TVekorLinkPresenceSrv {
 public:
  CZvLinkPresenceVco(const Row& row, uint16_t classNo, uint16_t srvCls, uint64_t zvid);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

 private:
  void AnswerNotice(const TZvPrsnInBlock& in);
  void Receive(const TZvPrsnInBlock& in, size_t recordSize);
  const Row& m_row;
};

// The maker of the fourteen classes (VCO set-up's factory form): null for
// a class without a presence VCO.
TVekorVcoLogEntry* MakePresenceVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid);
// The class numbers that have a maker.
const std::vector<uint16_t>& PresenceVcoClasses();

}  // namespace zv::prsn
