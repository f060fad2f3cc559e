#include "host/hallanswers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/chatmarkup.h"
#include "host/chathistoryopen.h"
#include "socialhall/hallmsgs.h"

namespace zvhost {

namespace {

template <typename F>
bool Find(plat::ModuleHandle m, const char* name, F& out) {
  out = reinterpret_cast<F>(plat::FindEntry(m, name));
  return out != nullptr;
}

// A slot about the request's contact, zeroed but for its code and ids.
class Answer {
 public:
  Answer(int32_t code, const uint8_t* request) : m_slot(new uint8_t[hall::kSnsSlotSize]()) {
    std::memcpy(m_slot.get(), &code, 4);
    std::memcpy(m_slot.get() + 4, request + 4, 2);
    std::memcpy(m_slot.get() + 8, request + 8, 8);
  }
  template <typename T>
  const uint8_t* With(const T& payload) {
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
      if (!get(tab, i, &item->Record)) continue;
      item->nPage = tab;
      item->nItemNo = item->Record.Body.Text.nItemNo;
      if (!write(Answer(code, request).With(*item))) return;
    }
  }
}

// The hall reads a row's text as chat markup; a row kept as plain text
// (this host's own chats) goes in the default font's envelope.
std::string Envelope(const std::string& text) {
  if (text.find("<body>") != std::string::npos) return text;
  std::string envelope;
  return zv::BuildChatMarkup(text, zv::TChatFontSet{}, envelope) ? envelope : text;
}

void HistoryPage(const HallAnswerCore& core, const uint8_t* request, const HallSlotWriter& write) {
  uint64_t zvid;
  std::memcpy(&zvid, request + 8, 8);
  hall::SnsHistoryPageRequest asked;
  std::memcpy(&asked, request + hall::kSnsPayloadAt, sizeof asked);
  const std::string contact = std::to_string(zvid);
  const int32_t rows = OpenChatHistory(core, contact) ? core.ChatMsgCount() : 0;
  const int32_t pages = HistoryPageCount(rows);
  const int32_t page = RequestedHistoryPage(asked.nCommand, asked.nPage, pages);
  auto chunk = std::make_unique<TZvChatMsgChunk>();
  auto row = std::make_unique<hall::SnsHistoryRow>();
  for (int32_t i = (page - 1) * kHistoryRowsAPage; pages > 0 && i < std::min(rows, page * kHistoryRowsAPage); ++i) {
    if (!core.ChatGetMsg(i, chunk.get())) continue;
    std::memset(row.get(), 0, sizeof *row);
    row->nPage = page;
    row->nPageCount = pages;
    row->bMine = chunk->bMine ? 1 : 0;
    std::memcpy(row->szSenderName, chunk->szSenderName, strnlen(chunk->szSenderName, 12));
    row->tmSend = chunk->tmSend;
    const std::string text = Envelope(std::string(chunk->szText, strnlen(chunk->szText, sizeof chunk->szText)));
    std::memcpy(row->szText, text.data(), std::min(text.size(), sizeof row->szText - 1));
    if (!write(Answer(hall::SNSMSG_CHAT_HISTORY, request).With(*row))) break;
  }
  core.ChatFree();
}

struct Installed {
  HallSlotWriter write;
  HallAnswerCore core;
};
Installed g_installed;

}  // namespace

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
         Find(m, "IChatHistory_Free", ChatFree);
}

int32_t HistoryPageCount(int32_t rows) { return rows > 0 ? (rows + kHistoryRowsAPage - 1) / kHistoryRowsAPage : 0; }

int32_t RequestedHistoryPage(int32_t command, int32_t page, int32_t pages) {
  if (pages < 1) return 1;
  if (command == 1) return pages;
  return std::clamp(page, 1, pages);
}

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
    default:
      return false;
  }
}

bool InstallHallAnswers(plat::ModuleHandle core, HallSlotWriter write) {
  g_installed = {};
  if (!g_installed.core.Resolve(core)) return false;
  g_installed.write = std::move(write);
  return true;
}

bool AnswerHallSlot(const uint8_t* slot) {
  return g_installed.write && AnswerHallRequest(g_installed.core, slot, g_installed.write);
}

}  // namespace zvhost
