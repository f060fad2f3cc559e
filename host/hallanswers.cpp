/*
 * Answers the hall's requests with data read through the core's exports. A request arrives as a
 * slot of bytes: a code, a contact's class and number, and a payload for some codes.
 * InstallHallAnswers must succeed first, as it resolves the exports and keeps them with the writer
 * that AnswerHallSlot uses. AnswerHallRequest then picks the data by the code, and its helpers
 * pass the writer one slot for each item. A writer that returns false ends the rest of that
 * answer. Where there is nothing to tell, no slot is written at all.
 */
#include "host/hallanswers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "host/hallchat.h"
#include "host/chathistoryopen.h"
#include "socialhall/hallmsgs.h"

namespace zvhost {

namespace {

// F is taken from the member passed as out, so the export is cast to whatever signature that
// member declares; a mismatch would not be noticed here.
template <typename F>
bool Find(plat::ModuleHandle m, const char* name, F& out) {
  out = reinterpret_cast<F>(plat::FindEntry(m, name));
  return out != nullptr;
}

// A slot about the request's contact, zeroed but for its code and ids.
class Answer {
 public:
  // Class (bytes 4 to 5) and number (8 to 15) are copied from the request as they stand, so the
  // asker can match the answer to its contact; bytes 6 and 7 stay zero.
  Answer(int32_t code, const uint8_t* request) : m_slot(new uint8_t[hall::kSnsSlotSize]()) {
    std::memcpy(m_slot.get(), &code, 4);
    std::memcpy(m_slot.get() + 4, request + 4, 2);
    std::memcpy(m_slot.get() + 8, request + 8, 8);
  }
  // The pointer returned belongs to this object. The callers use a temporary Answer inside the
  // call of the writer, so the bytes live until that call is over and the writer must not keep the
  // pointer.
  template <typename T>
  const uint8_t* With(const T& payload) {
    // A payload type that outgrows the slot stops the build instead of writing past the buffer.
    static_assert(sizeof(T) <= hall::kSnsPayloadMax);
    std::memcpy(m_slot.get() + hall::kSnsPayloadAt, &payload, sizeof payload);
    return m_slot.get();
  }

 private:
  std::unique_ptr<uint8_t[]> m_slot;
};

bool MiniSpace(int32_t code, const MiniSpaceCfgRecord& cfg, const uint8_t* request, const HallSlotWriter& write) {
  hall::SnsMiniSpace space{};
  std::memcpy(space.abCfg, &cfg, sizeof cfg);
  return write(Answer(code, request).With(space));
}

// Every item of the six tabs, keyed by the position the item holds (as
// the hall finds its nodes).
template <typename Count, typename Get>
void MiniPages(int32_t code, const uint8_t* request, const HallSlotWriter& write, Count count, Get get) {
  auto item = std::make_unique<hall::SnsPageItem>();
  for (int32_t tab = 0; tab < 6; ++tab) {
    const int32_t n = count(tab);
    for (int32_t i = 0; i < n; ++i) {
      std::memset(item.get(), 0, sizeof *item);
      // An item the core cannot give is left out and the rest still go.
      if (!get(tab, i, &item->Record)) continue;
      item->nPage = tab;
      // The position comes from the record, not from i, so a skipped item does not shift those
      // after it.
      item->nItemNo = item->Record.Body.Text.nItemNo;
      // Leaves all the tabs, not just this one.
      if (!write(Answer(code, request).With(*item))) return;
    }
  }
}

// Opens the contact's history in the core, sends one page of it and frees it again. The core holds
// the open history between these calls, so ChatFree has to stay the last step on every path.
void HistoryPage(const HallAnswerCore& core, const uint8_t* request, const HallSlotWriter& write) {
  uint64_t zvid;
  std::memcpy(&zvid, request + 8, 8);
  hall::SnsHistoryPageRequest asked;
  std::memcpy(&asked, request + hall::kSnsPayloadAt, sizeof asked);
  // The history is looked up under the number alone, in decimal; the class plays no part.
  const std::string contact = std::to_string(zvid);
  // A history that does not open counts as 0 rows, which gives 0 pages, and the loop below then
  // sends nothing.
  const int32_t rows = OpenChatHistory(core, contact) ? core.ChatMsgCount() : 0;
  const int32_t pages = HistoryPageCount(rows);
  const int32_t page = RequestedHistoryPage(asked.nCommand, asked.nPage, pages);
  auto chunk = std::make_unique<TZvChatMsgChunk>();
  auto row = std::make_unique<hall::SnsHistoryRow>();
  // Pages count from 1 and rows from 0: if a page held 10 rows, page 3 of 25 rows would run from
  // 20 up to min(25, 30), so rows 20 to 24.
  for (int32_t i = (page - 1) * kHistoryRowsAPage; pages > 0 && i < std::min(rows, page * kHistoryRowsAPage); ++i) {
    if (!core.ChatGetMsg(i, chunk.get())) continue;
    std::memset(row.get(), 0, sizeof *row);
    row->nPage = page;
    row->nPageCount = pages;
    row->bMine = chunk->bMine ? 1 : 0;
    // At most 12 bytes are read, so a name that fills its field without a terminator is not
    // overrun.
    std::memcpy(row->szSenderName, chunk->szSenderName, strnlen(chunk->szSenderName, 12));
    row->tmSend = chunk->tmSend;
    // A row too long for one envelope goes on in the next rows.
    bool written = true;
    // The pieces of a split row share its page, sender and time; only the text changes between
    // them.
    for (const std::string& text : HallChatTexts(zv::GetText(chunk->szText))) {
      zv::PutText(row->szText, text);
      if (!(written = write(Answer(hall::SNSMSG_CHAT_HISTORY, request).With(*row)))) break;
    }
    // A break and not a return, so that the history is still freed.
    if (!written) break;
  }
  core.ChatFree();
}

// Every item of a list, each the next one of the list message.
bool ListItems(int32_t code, const uint8_t* request, const HallSlotWriter& write,
               const std::vector<ShareMsgRecord>& records) {
  // An empty list sends no slot, not even one with a total of 0.
  if (records.empty()) return true;
  int32_t total = 0;
  const std::vector<int32_t> numbers = ListItemNumbers(records, total);
  auto item = std::make_unique<hall::SnsListItem>();
  for (size_t i = 0; i < records.size(); ++i) {
    std::memset(item.get(), 0, sizeof *item);
    // The key is the place in this list, from 0, while nItemNo carries the number worked out by
    // ListItemNumbers.
    item->nKey = static_cast<int32_t>(i);
    item->nTotal = total;
    item->nItemNo = numbers[i];
    item->Record = records[i];
    if (!write(Answer(code, request).With(*item))) return false;
  }
  return true;
}

// Adds to what is already in the vector, so calls in a row join several sources in order. The
// count is asked once, and records that cannot be read are skipped.
template <typename Count, typename Get>
void AppendRecords(std::vector<ShareMsgRecord>& out, int32_t contact, Count count, Get get) {
  ShareMsgRecord r;
  for (int32_t i = 0, n = count(contact); i < n; ++i)
    if (get(contact, i, &r)) out.push_back(r);
}

// The contact's note; nothing for one the core does not know.
void PeerNote(const HallAnswerCore& core, int32_t contact, const uint8_t* request, const HallSlotWriter& write) {
  hall::SnsPeerNote note{};
  if (contact >= 0 && core.GetLinkNote(contact, note.szNote)) {
    // Ends the text even when the note fills the whole field.
    note.szNote[sizeof note.szNote - 1] = 0;
    write(Answer(hall::SNSMSG_PEER_NOTE, request).With(note));
  }
}

// The newest of the contact's recommended addresses.
void LatestShare(const HallAnswerCore& core, int32_t contact, const uint8_t* request, const HallSlotWriter& write) {
  std::vector<ShareMsgRecord> urls;
  if (contact >= 0) AppendRecords(urls, contact, core.GetLinkRecommUrlCount, core.GetLinkRecommUrlByIndex);
  if (urls.empty()) return;
  const ShareMsgRecord* newest = &urls[0];
  // With >= the later of two equal times wins: times 5, 9, 9 give the third record.
  for (const ShareMsgRecord& r : urls)
    if (r.tmMsgDtTm >= newest->tmMsgDtTm) newest = &r;
  auto item = std::make_unique<hall::SnsPageItem>();
  std::memset(item.get(), 0, sizeof *item);
  // Page and item number stay 0, as this answer is a single record outside the tabs.
  item->Record = *newest;
  write(Answer(hall::SNSMSG_PEER_LATEST_SHARE, request).With(*item));
}

// Each portal is turned into a share record in the account's own name, so that it can travel as an
// ordinary list item.
void OwnPortals(const HallAnswerCore& core, const uint8_t* request, const HallSlotWriter& write) {
  std::vector<ShareMsgRecord> records;
  ActMasterRecord me{};
  core.GetActMaster(&me);
  auto portal = std::make_unique<PortalDocRecord>();
  for (int32_t i = 0, n = core.PortalCount(); i < n; ++i) {
    core.GetPortal(i, portal.get());
    records.emplace_back();
    PortalShareRecord(*portal, i, me, records.back());
  }
  ListItems(hall::SNSMSG_USABLE_PORTALS, request, write, records);
}

// The writer doubles as the sign that the installation succeeded: it is empty until every export
// was found.
struct Installed {
  HallSlotWriter write;
  HallAnswerCore core;
};
Installed g_installed;

}  // namespace

// Stops at the first export missing, leaving the later members as they were; after false the
// object must not be used for answers.
bool HallAnswerCore::Resolve(plat::ModuleHandle m) {
  return Find(m, "IActEnv_GetMyMiniSpaceCfg", GetMyMiniSpaceCfg) &&
         Find(m, "IActEnv_GetMyMiniPageCount", GetMyMiniPageCount) &&
         Find(m, "IActEnv_GetMyMiniPageByIndex", GetMyMiniPageByIndex) &&
         Find(m, "ILink_GetLinkActResIndexBySrvClsZVID", LinkIndex) &&
         Find(m, "ILink_GetLinkMiniSpaceCfg", GetLinkMiniSpaceCfg) &&
         Find(m, "ILink_GetLinkMiniPageCount", GetLinkMiniPageCount) &&
         Find(m, "ILink_GetLinkMiniPageByIndex", GetLinkMiniPageByIndex) &&
         Find(m, "IChatHistory_Rebuild", ChatRebuild) && Find(m, "IChatHistory_New", ChatNew) &&
         Find(m, "IChatHistory_Initial", ChatInitial) && Find(m, "IChatHistory_LoadFile", ChatLoadFile) &&
         Find(m, "IChatHistory_GetRowCount", ChatRowCount) && Find(m, "IChatHistory_LoadXML", ChatLoadXML) &&
         Find(m, "IChatHistory_GetMsgCount", ChatMsgCount) && Find(m, "IChatHistory_GetMsgByIndex", ChatGetMsg) &&
         Find(m, "IChatHistory_Free", ChatFree) && Find(m, "ILink_GetLinkNote", GetLinkNote) &&
         Find(m, "ILink_GetLinkRecommUrlCount", GetLinkRecommUrlCount) &&
         Find(m, "ILink_GetLinkRecommUrlByIndex", GetLinkRecommUrlByIndex) &&
         Find(m, "ILink_GetLinkRecommShortcutCount", GetLinkRecommShortcutCount) &&
         Find(m, "ILink_GetLinkRecommShortcutByIndex", GetLinkRecommShortcutByIndex) &&
         Find(m, "ILink_GetLinkRecentVisitShortcutCount", GetLinkRecentShortcutCount) &&
         Find(m, "ILink_GetLinkRecentVisitShortcutByIndex", GetLinkRecentShortcutByIndex) &&
         Find(m, "IPtResEnv_GetAllPortalResCount", PortalCount) && Find(m, "IPtResEnv_GetChunk", GetPortal) &&
         Find(m, "IActEnv_GetActMaster", GetActMaster);
}

// Numbers the records in a row, starting one above the highest value held at byte 1300 of any of
// them. Held values 3, 7 and -1 give first = 8, the numbers 8, 9, 10 and a total of 11. The total
// is thus one past the last number and not the count of records.
std::vector<int32_t> ListItemNumbers(const std::vector<ShareMsgRecord>& records, int32_t& total) {
  int64_t first = 0;
  for (const ShareMsgRecord& r : records) {
    int32_t held;
    std::memcpy(&held, reinterpret_cast<const uint8_t*>(&r) + 1300, 4);
    // Widened to 64 bits before adding, as a held INT32_MAX plus 1 would overflow; negative values
    // never raise the start above 0.
    first = std::max<int64_t>(first, int64_t(held) + 1);
  }
  // Far above every such value the numbers would overflow: from 0 then.
  if (first > INT32_MAX - int64_t(records.size())) first = 0;
  std::vector<int32_t> numbers;
  for (size_t i = 0; i < records.size(); ++i) numbers.push_back(static_cast<int32_t>(first + int64_t(i)));
  total = static_cast<int32_t>(first + int64_t(records.size()));
  return numbers;
}

// Fills the whole of r, whatever it held before. The index is kept in the body as the portal's
// place in the core's list.
void PortalShareRecord(const PortalDocRecord& p, int32_t index, const ActMasterRecord& me, ShareMsgRecord& r) {
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.abPtScID, p.PtID, sizeof r.abPtScID);
  r.tmMsgDtTm = p.UpdatedDtTm;
  r.nPrsnSubType = -1;
  r.ui16SrvCls = me.ServiceClass;
  r.ui64ZVID = me.ZVID;
  zv::PutText(r.szName, zv::GetText(me.Nickname));
  zv::PutText(r.szProvider, zv::GetText(p.Provider));
  // Tells a reader which member of the body is filled, so it has to agree with the PortalDoc used
  // below.
  r.nBodyKind = kShareBodyPortalDoc;
  ShareMsgBodyPortalDoc& d = r.Body.PortalDoc;
  d.nPortalResIndex = index;
  d.nPortalType = p.PortalType;
  zv::PutText(d.szUrl, zv::GetText(p.Url));
  zv::PutText(d.szName, zv::GetText(p.Title));
  zv::PutText(d.szDesc, zv::GetText(p.Remark));
  zv::PutText(d.szPhotoUrlMD5, zv::GetText(p.Photo));
  zv::PutText(d.szPhotoUrl, zv::GetText(p.HeadPhotoUrl));
  // Zero or a negative interval becomes 30; 15 stays 15.
  d.nInterval = p.IntervalMinutes > 0 ? p.IntervalMinutes : 30;
}

// Rounds up, so a last page that is only partly filled counts too; zero or negative rows make no
// page.
int32_t HistoryPageCount(int32_t rows) { return rows > 0 ? (rows + kHistoryRowsAPage - 1) / kHistoryRowsAPage : 0; }

int32_t RequestedHistoryPage(int32_t command, int32_t page, int32_t pages) {
  // Has to come before the clamp, whose result is undefined when the upper bound lies below the
  // lower.
  if (pages < 1) return 1;
  // Command 1 asks for the last page whatever page number came with it. Otherwise the number is
  // pulled into range: of 4 pages, 0 gives 1 and 9 gives 4.
  if (command == 1) return pages;
  return std::clamp(page, 1, pages);
}

// True means that the code is one handled here, not that anything was written: an unknown contact
// or a failed write still gives true. False is left for other codes.
bool AnswerHallRequest(const HallAnswerCore& core, const uint8_t* slot, const HallSlotWriter& write) {
  int32_t code;
  std::memcpy(&code, slot, 4);
  uint16_t srvCls;
  uint64_t zvid;
  std::memcpy(&srvCls, slot + 4, 2);
  std::memcpy(&zvid, slot + 8, 8);
  switch (code) {
    case hall::SNSMSG_GET_MY_MINI_SPACE: {
      MiniSpaceCfgRecord cfg{};
      core.GetMyMiniSpaceCfg(&cfg);
      MiniSpace(hall::SNSMSG_MY_MINI_SPACE, cfg, slot, write);
      return true;
    }
    case hall::SNSMSG_GET_MY_MINI_PAGE:
      MiniPages(hall::SNSMSG_MY_MINI_PAGE_ITEM, slot, write, core.GetMyMiniPageCount, core.GetMyMiniPageByIndex);
      return true;
    case hall::SNSMSG_GET_PEER_MINI_SPACE: {
      MiniSpaceCfgRecord cfg{};
      const int32_t contact = core.LinkIndex(srvCls, zvid);
      if (contact >= 0 && core.GetLinkMiniSpaceCfg(contact, &cfg))
        MiniSpace(hall::SNSMSG_PEER_MINI_SPACE, cfg, slot, write);
      return true;
    }
    case hall::SNSMSG_GET_PEER_MINI_PAGE: {
      const int32_t contact = core.LinkIndex(srvCls, zvid);
      // A negative index means the contact is not in the list; the request counts as handled, with
      // no items.
      if (contact < 0) return true;
      MiniPages(
          hall::SNSMSG_PEER_MINI_PAGE_ITEM, slot, write,
          [&](int32_t tab) { return core.GetLinkMiniPageCount(contact, tab); },
          [&](int32_t tab, int32_t i, ShareMsgRecord* r) { return core.GetLinkMiniPageByIndex(contact, tab, i, r); });
      return true;
    }
    case hall::SNSMSG_GET_CHAT_HISTORY_PAGE:
      HistoryPage(core, slot, write);
      return true;
    case hall::SNSMSG_GET_PEER_NOTE:
      PeerNote(core, core.LinkIndex(srvCls, zvid), slot, write);
      return true;
    case hall::SNSMSG_GET_PEER_LATEST_SHARE:
      LatestShare(core, core.LinkIndex(srvCls, zvid), slot, write);
      return true;
    case hall::SNSMSG_GET_RECENT_URLS:
    case hall::SNSMSG_GET_SHARE_MSGS: {
      const int32_t contact = core.LinkIndex(srvCls, zvid);
      std::vector<ShareMsgRecord> records;
      if (contact >= 0 && code == hall::SNSMSG_GET_RECENT_URLS) {
        AppendRecords(records, contact, core.GetLinkRecommUrlCount, core.GetLinkRecommUrlByIndex);
      } else if (contact >= 0) {
        // Recommended shortcuts come first, then the recently visited ones, and ListItems numbers
        // both as one list.
        AppendRecords(records, contact, core.GetLinkRecommShortcutCount, core.GetLinkRecommShortcutByIndex);
        AppendRecords(records, contact, core.GetLinkRecentShortcutCount, core.GetLinkRecentShortcutByIndex);
      }
      ListItems(code == hall::SNSMSG_GET_RECENT_URLS ? hall::SNSMSG_RECENT_URLS : hall::SNSMSG_SHARE_MSGS, slot, write,
                records);
      return true;
    }
    case hall::SNSMSG_GET_USABLE_PORTALS:
      OwnPortals(core, slot, write);
      return true;
    default:
      return false;
  }
}

bool InstallHallAnswers(plat::ModuleHandle core, HallSlotWriter write) {
  // Cleared first and the writer set last, so a failed installation also switches off an earlier
  // one and AnswerHallSlot returns false.
  g_installed = {};
  if (!g_installed.core.Resolve(core)) return false;
  g_installed.write = std::move(write);
  return true;
}

// False both before a successful installation and for a code that AnswerHallRequest does not
// handle.
bool AnswerHallSlot(const uint8_t* slot) {
  return g_installed.write && AnswerHallRequest(g_installed.core, slot, g_installed.write);
}

}  // namespace zvhost
