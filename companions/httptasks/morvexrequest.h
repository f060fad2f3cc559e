// Service requests: the check value, the 96-byte head, the table of service
// numbers (parameter, answer handling, count code, answer record) and the
// answer callbacks that send the records to the host as 200002.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "agents/httpagent/httpagent_api.h"
#include "common/answerrecords.h"
#include "common/httprecords.h"

class CTableBuffer;

namespace httptasks {

enum class Handling : uint8_t {
  kOneRow,           // row 0 sent, whole or not
  kOneParsedRow,     // row 0 sent only when read whole
  kCountRows,        // a count record, then every row
  kCountParsedRows,  // a count record, then the rows read whole
  kHeadOnly,         // the head, no body read
  kIgnored,          // nothing sent
  kNoRequest,        // never posted
};

// Count code of 300602: the count record keeps the head's answer number.
constexpr uint32_t kCountIsAnswerNo = 0;
constexpr int kNoRecord = -1;

struct ServiceEntry {
  uint32_t serviceNo;
  bool textParam;      // the task's body as parameter text, else none
  Handling handling;
  bool redirect;       // 800403 and 800404 are answered as 300403's and 300404's
  uint32_t countCode;  // count handlings only
  int record;          // AnswerRecordId, or kNoRecord
};

std::span<const ServiceEntry> ServiceTable();
const ServiceEntry* FindService(uint32_t serviceNo);

// The check value's multiplier sets, from the setting
// "check_value_multipliers" (sets of four numbers split by ';', the numbers
// by ','), or the built-in test sets when it is missing or unreadable.
std::vector<std::array<uint32_t, 4>> CheckValueMultipliers();
// A 32-bit wrapping sum of the ZVID's product (low 32 bits), ref, 16-bit
// extra and service number, each times a multiplier of the set that ref
// selects (ref modulo the number of sets).
int32_t CheckValueOf(const TMorvexTask& task);
TMorvexRequest RequestHeadOf(const TMorvexTask& task);

// The table's data rows, 0 for an empty table.
int DataRowCount(const CTableBuffer& table);

// The callback the agent gets for a service number (null without one).
PFREQUESTCALLBACK AnswerCallbackOf(uint32_t serviceNo);
int OnAnswerHeadOnly(void* first, TMorvexAnswerHead* head, const void* body, int bodyLength);
int OnAnswerIgnored(void* first, TMorvexAnswerHead* head, const void* body, int bodyLength);

// How long a record waits for room in the host's ring before it is lost.
constexpr uint32_t kRingFullWaitMs = 2000;

}  // namespace httptasks
