// zvhost's answers to the hall's data requests, from the core's exports:
// the contact's note and newest recommended address (200004, 200005), my
// mini-space configuration and mini page items (200006, 200007), the
// contact's (200008, 200009), a page of the contact's chat history
// (200010), 10 rows a page counted from 1, the newest page last, the
// contact's recommended addresses and shared shortcuts (200011, 200012) and
// my portals as share records (200013). A list with no item answers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/msgnodes.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "platform/module.h"

namespace zvhost {

// The core's exports the answers read.
struct HallAnswerCore {
  void (*GetMyMiniSpaceCfg)(MiniSpaceCfgRecord*) = nullptr;
  int32_t (*GetMyMiniPageCount)(int32_t tab) = nullptr;
  bool (*GetMyMiniPageByIndex)(int32_t tab, int32_t index, ShareMsgRecord*) = nullptr;
  int32_t (*LinkIndex)(uint16_t, uint64_t) = nullptr;
  bool (*GetLinkMiniSpaceCfg)(int32_t contact, MiniSpaceCfgRecord*) = nullptr;
  int32_t (*GetLinkMiniPageCount)(int32_t contact, int32_t tab) = nullptr;
  bool (*GetLinkMiniPageByIndex)(int32_t contact, int32_t tab, int32_t index, ShareMsgRecord*) = nullptr;
  bool (*ChatRebuild)(int32_t, const char*) = nullptr;
  bool (*ChatNew)(const char*) = nullptr;
  bool (*ChatInitial)() = nullptr;
  bool (*ChatLoadFile)() = nullptr;
  int32_t (*ChatRowCount)() = nullptr;
  bool (*ChatLoadXML)(int32_t, int32_t) = nullptr;
  int32_t (*ChatMsgCount)() = nullptr;
  bool (*ChatGetMsg)(int32_t, TZvChatMsgChunk*) = nullptr;
  void (*ChatFree)() = nullptr;
  bool (*GetLinkNote)(int32_t contact, char* note512) = nullptr;
  int32_t (*GetLinkRecommUrlCount)(int32_t contact) = nullptr;
  bool (*GetLinkRecommUrlByIndex)(int32_t contact, int32_t index, ShareMsgRecord*) = nullptr;
  int32_t (*GetLinkRecommShortcutCount)(int32_t contact) = nullptr;
  bool (*GetLinkRecommShortcutByIndex)(int32_t contact, int32_t index, ShareMsgRecord*) = nullptr;
  int32_t (*GetLinkRecentShortcutCount)(int32_t contact) = nullptr;
  bool (*GetLinkRecentShortcutByIndex)(int32_t contact, int32_t index, ShareMsgRecord*) = nullptr;
  int32_t (*PortalCount)() = nullptr;
  void (*GetPortal)(int32_t index, PortalDocRecord*) = nullptr;
  void (*GetActMaster)(ActMasterRecord*) = nullptr;

  // Every entry by name; false when one is missing.
  bool Resolve(plat::ModuleHandle core);
};

inline constexpr int32_t kHistoryRowsAPage = 10;

// The pages of a history of n rows (0 for none), and the page a request
// (command 0 the page given, 1 the last) names within 1..pages.
int32_t HistoryPageCount(int32_t rows);
int32_t RequestedHistoryPage(int32_t command, int32_t page, int32_t pages);

// The item numbers of a list message's items: the hall finds the node an
// item overwrites by the number at record byte 1300 (body byte 4, a portal's
// type, a shortcut's index), so numbers from above every such value make
// each item a node of its own. `total` is what the last one is sent with.
std::vector<int32_t> ListItemNumbers(const std::vector<ShareMsgRecord>& records, int32_t& total);

// My portal as the share record the hall's lists show (a portal body).
void PortalShareRecord(const PortalDocRecord& portal, int32_t index, const ActMasterRecord& me, ShareMsgRecord& out);

// One slot of the hall: when it is one of the requests 200004-200013, its
// answer slots (each 5832 bytes, the request's contact in the header) go to
// `write` until one is refused; true when it was one of them.
using HallSlotWriter = std::function<bool(const uint8_t* slot)>;
bool AnswerHallRequest(const HallAnswerCore& core, const uint8_t* slot, const HallSlotWriter& write);

// zvhost's answers: from the core module's exports to `write` (socialhall's
// ring); false when an export is missing, and then nothing is answered.
bool InstallHallAnswers(plat::ModuleHandle core, HallSlotWriter write);
// The hall's slot handler hands each slot here; true when it was answered.
bool AnswerHallSlot(const uint8_t* slot);

}  // namespace zvhost
