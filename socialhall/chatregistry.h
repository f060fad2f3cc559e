// The hall's registry of open conversations: one entry per contact (service
// class and ZVID) holding the chat window and its two companion forms;
// making a window (TFormVozUduzerHall::NewIMPChat), finding, raising and
// opening one, the watch that hides the companions of minimised windows,
// and the host's online, offline and close-all messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stringlist.h"
#include "socialhall/chatseam.h"

namespace hall {

class TFormVozUduzerHall;

inline constexpr uint32_t kMsgViewChat = 3;
// The hall's window messages from the host.
inline constexpr uint32_t WM_VOZUDUZER_ONLINE = 2398;
inline constexpr uint32_t WM_VOZUDUZER_OFFLINE = 2399;
inline constexpr uint32_t WM_VOZUDUZER_CLOSE_ALL_CHATS = 2400;

// One registry entry; the registry owns it.
class TVekorMsgViewContainer : public plat::TObject {
 public:
  TVekorMsgViewContainer(uint32_t kind, IChatBackgroundForm* background, IChatShadowForm* shadow,
                         IChatWindow* chat);
  // Closes the chat window (which closes its companions).
  ~TVekorMsgViewContainer() override;

  uint32_t m_nKind;
  IChatWindow* m_frmIMPChat;
  IChatShadowForm* m_frmIMPChatShadow;
  IChatBackgroundForm* m_frmIMPChatBkgd;
};

using TMsgViewList = plat::StringList<TVekorMsgViewContainer>;
// Made in the hall's FormCreate, freed in its FormDestroy.
extern TMsgViewList* g_pMsgViewList;

// The maker of the three forms; the stand-ins' until one is set.
void SetChatFormMaker(IChatFormMaker* maker);
IChatFormMaker& ChatFormMaker();
// Seam: making the registry entry fails.
void FailMsgViewEntry(bool fail);

// The first chat window of that contact; nullptr when none is open.
IChatWindow* FindIMPChat(uint16_t srvCls, uint64_t zvid);
// Shows a hidden window with its companions, or flashes a visible one.
void RaiseIMPChat(IChatWindow* window);
// Find, else NewIMPChat; raised. created tells whether it was made now.
IChatWindow* OpenIMPChat(TFormVozUduzerHall& hall, uint16_t srvCls, uint64_t zvid, const std::string& headPath,
                         const std::string& nickname, int32_t status, const std::string& digest,
                         bool* created = nullptr);
// Every window whose entry holds one, in registry order.
template <typename F>
void ForEachIMPChat(F&& f) {
  if (!g_pMsgViewList) return;
  for (int i = 0; i < g_pMsgViewList->Count(); ++i)
    if (TVekorMsgViewContainer* e = g_pMsgViewList->Objects(i))
      if (e->m_nKind == kMsgViewChat && e->m_frmIMPChat) f(*e->m_frmIMPChat);
}

// The hall's side of a chat window that closes: 200000 with 0 for the peer;
// when it went out, data-waiting posted, the companions closed and the
// entry's window cleared. False (nothing else done) when the write failed.
bool CloseIMPChatSteps(IChatWindow& window);

// One tick of the minimised watch (500 ms while any window is registered).
void CheckMinimizedIMPChat(TFormVozUduzerHall& hall);
// 2398 / 2399.
void SetMyOnline(TFormVozUduzerHall& hall, bool online);
// 2400: every entry deleted, last first.
void CloseAllIMPChats();
// The registry's window messages; true when it was one.
bool RegistryMessage(TFormVozUduzerHall& hall, uint32_t message);

}  // namespace hall
