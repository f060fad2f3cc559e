// The row of one presence kind: what the frame of prsnvco.cpp needs to
// know of the kind on either side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corehub/presence/prsnvco.h"

namespace zv::prsn {

// One own item of a list kind: its time and where it lies.
struct OwnItem {
  int32_t time;
  int32_t page;
  int32_t index;
};

struct Row {
  uint16_t kind;
  uint16_t myClass;    // the contact class is the next number
  const char* myName;  // class names, in front of the log lines
  const char* linkName;
  bool limited;        // texts of kPrsnSendLimit bytes or more are not sent
  bool logTooLong;     // and a host's 111701 of such a text is logged
  bool posts;          // WM_VEKOR_PRSN_UPDATED after storing
  bool savesLinkList;  // the contact list document is saved too
  bool (*answers)();   // null: always; else whether requests are answered
  int32_t (*ownUpdDt)();
  // A single-value kind: its text for a request or (fromHost) a 111701.
  std::string (*ownText)(bool fromHost);
  // A list kind: its items in list order, and the text of one.
  void (*ownItems)(std::vector<OwnItem>& out);
  std::string (*itemText)(const OwnItem& item);
  int32_t (*linkUpdDt)(int32_t contact);
  // Stores a received text of the message's time; false when nothing was
  // stored (the frame then neither saves nor posts).
  bool (*store)(int32_t contact, const std::string& text, int32_t time, const char* linkName);
};

// The rows, by kind: 1, 2, 3, 4, 9, 50, 51.
extern const Row kPrsnRows[7];

}  // namespace zv::prsn
