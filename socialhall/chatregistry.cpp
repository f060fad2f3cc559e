/*
 * Makes, finds, raises and closes chat windows, each a trio of chat, shadow and background form
 * held by one entry of g_pMsgViewList. OpenIMPChat looks a peer up first, has NewIMPChat build the
 * trio if there is none, and raises the result. Closing runs through CloseIMPChatSteps, which
 * tells the host, closes the companions and empties the entry. A timer started with a new window
 * hides the companions of minimised ones and stops once no chat is left.
 */
#include "socialhall/chatregistry.h"

#include <new>

#include "common/log.h"
#include "platform/gui/windows.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"

namespace hall {

TMsgViewList* g_pMsgViewList = nullptr;

namespace {

IChatFormMaker* g_maker = nullptr;
// When set, NewIMPChat acts as if the entry could not be allocated, which makes that branch
// reachable at will.
bool g_failEntry = false;

// Shows the text, logs the cause and returns null, so a caller can return it directly. Callers
// free the forms made so far before they come here.
IChatWindow* Refused(const char* text, const char* log) {
  ShowSkinnedMessageBox(1, "错误", text);
  zv::LogAppendF("TFormVozUduzerHall::NewIMPChat() error: %s", log);
  return nullptr;
}

}  // namespace

TVekorMsgViewContainer::TVekorMsgViewContainer(uint32_t kind, IChatBackgroundForm* background,
                                               IChatShadowForm* shadow, IChatWindow* chat)
    : m_nKind(kind), m_frmIMPChat(chat), m_frmIMPChatShadow(shadow), m_frmIMPChatBkgd(background) {}

TVekorMsgViewContainer::~TVekorMsgViewContainer() {
  if (IChatWindow* chat = m_frmIMPChat) {
    // Cleared before Close, so that code reached from Close no longer finds the window through
    // this entry.
    m_frmIMPChat = nullptr;
    chat->Close();
  }
}

void SetChatFormMaker(IChatFormMaker* maker) { g_maker = maker; }
IChatFormMaker& ChatFormMaker() {
  static StandInChatMaker* standIns = new StandInChatMaker;  // never destroyed: windows may close at exit
  return g_maker ? *g_maker : *standIns;
}
void FailMsgViewEntry(bool fail) { g_failEntry = fail; }

IChatWindow* TFormVozUduzerHall::NewIMPChat(uint16_t srvCls, int32_t zvidLow, int32_t zvidHigh,
                                            const std::string& headPath, const std::string& nickname,
                                            int32_t status, const std::string& digest) {
  if (!g_pMsgViewList) return nullptr;
  IChatFormMaker& maker = ChatFormMaker();
  IChatWindow* chat = maker.MakeChatWindow();
  if (!chat) return Refused("内存分配失败，无法创建聊天窗口。", "frmIMPChat == NULL");
  // The form exists here but did not finish building, so unlike the null case above it has to be
  // freed.
  if (!chat->Valid()) {
    chat->Free();
    return Refused("未完成内存分配，无法创建聊天窗口。", "frmIMPChat->m_bValid == FALSE");
  }
  chat->SetCaption(nickname);
  IChatShadowForm* shadow = maker.MakeShadow();
  if (!shadow) {
    chat->Free();
    return Refused("内存分配失败，无法创建聊天窗口。", "frmIMPChatShadow == NULL");
  }
  shadow->AddToolWindowStyle();
  IChatBackgroundForm* background = maker.MakeBackground();
  if (!background) {
    chat->Free();
    shadow->Free();
    return Refused("内存分配失败，无法创建聊天窗口。", "frmIMPChatBkgd == NULL");
  }
  background->AddToolWindowStyle();
  // The nothrow form of new gives null instead of throwing, so a failed allocation reaches the
  // branch below, which frees all three forms.
  auto* entry = g_failEntry ? nullptr : new (std::nothrow) TVekorMsgViewContainer(kMsgViewChat, background, shadow, chat);
  if (!entry) {
    chat->Free();
    shadow->Free();
    background->Free();
    return Refused("内存分配失败，无法创建聊天窗口管理链表。", "(TVekorMsgViewContainer *)pMsgContainer == NULL");
  }
  // From here on nothing is refused: the forms know each other and the entry holds them, so the
  // rest can rely on a complete trio.
  chat->SetCompanions(shadow, background);
  g_pMsgViewList->AddObject(std::to_string(g_pMsgViewList->Count()), entry);
  chat->MakeTopLevel();
  shadow->MakeTopLevel();
  background->MakeTopLevel();
  // Each half goes through uint32_t first. A low half of -1 would otherwise be sign-extended and
  // set the upper 32 bits as well; this way it gives 0xFFFFFFFF.
  const uint64_t zvid = uint64_t(uint32_t(zvidLow)) | uint64_t(uint32_t(zvidHigh)) << 32;
  chat->SetPeer(srvCls, headPath, digest, status, nickname, zvid);
  chat->LoadOwnMiniPage(0);
  chat->LoadLinkMiniPage(srvCls, 0, zvid);
  plat::TaskbarAddTab(chat->Handle());
  if (!TimerCheckMinimizedIMPChat.Enabled()) TimerCheckMinimizedIMPChat.SetEnabled(true);
  // One byte tells the host the state: 1 for opened here, 0 for closing in CloseIMPChatSteps.
  const uint8_t opened = 1;
  SendSnsMsg(SNSMSG_CHAT_WINDOW_STATE, srvCls, zvid, &opened, 1);
  return chat;
}

IChatWindow* FindIMPChat(uint16_t srvCls, uint64_t zvid) {
  IChatWindow* found = nullptr;
  ForEachIMPChat([&](IChatWindow& w) {
    // The walk does not stop at a hit, so the test of found keeps the first match.
    if (!found && w.Model().peerSrvCls == srvCls && w.Model().peerZVID == zvid) found = &w;
  });
  return found;
}

void RaiseIMPChat(IChatWindow* window) {
  if (!window) return;
  // A minimised window is off the screen as a hidden one is: it comes back.
  if (!window->Visible() || window->Minimised()) {
    // The hidden companions are moved to the window's place before anything is shown, the shadow
    // 16 pixels to the right of it.
    const plat::Rect r = window->Bounds();
    IChatBackgroundForm* background = window->Background();
    IChatShadowForm* shadow = window->Shadow();
    if (background && !background->Visible()) background->MoveTo(r.left, r.top);
    if (shadow && !shadow->Visible()) shadow->MoveTo(r.left + 16, r.top);
    if (window->Minimised()) window->Restore();
    if (shadow) shadow->Show();
    window->SetAlphaBlend(false);
    try {
      window->Show();
    } catch (...) {
      // a window that fails to show stays as it is
    }
    return;
  }
  // A window already on the screen is only flashed. If it was active beforehand, the flash is
  // taken back at once.
  const bool wasActive = window->Active();
  window->FlashCaption(true);
  if (wasActive) window->FlashCaption(false);
}

IChatWindow* OpenIMPChat(TFormVozUduzerHall& hall, uint16_t srvCls, uint64_t zvid, const std::string& headPath,
                         const std::string& nickname, int32_t status, const std::string& digest, bool* created) {
  // Set before the lookup, so the caller reads true only if this call made the window. A refused
  // window stays null, which RaiseIMPChat accepts.
  if (created) *created = false;
  IChatWindow* w = FindIMPChat(srvCls, zvid);
  if (!w) {
    w = hall.NewIMPChat(srvCls, int32_t(uint32_t(zvid)), int32_t(uint32_t(zvid >> 32)), headPath, nickname, status,
                        digest);
    if (w && created) *created = true;
  }
  RaiseIMPChat(w);
  return w;
}

bool CloseIMPChatSteps(IChatWindow& window) {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  const uint8_t closing = 0;
  // The host is told first. If there is no hall or the send fails, nothing has been touched yet
  // and the window keeps its companions and its entry.
  if (!hall || !hall->SendSnsMsg(SNSMSG_CHAT_WINDOW_STATE, window.Model().peerSrvCls, window.Model().peerZVID,
                                 &closing, 1))
    return false;
  plat::TaskbarDeleteTab(window.Handle());
  if (IChatBackgroundForm* b = window.Background()) b->Close();
  if (IChatShadowForm* s = window.Shadow()) s->Close();
  window.SetCompanions(nullptr, nullptr);
  if (g_pMsgViewList)
    for (int i = 0; i < g_pMsgViewList->Count(); ++i)
      if (TVekorMsgViewContainer* e = g_pMsgViewList->Objects(i); e && e->m_frmIMPChat == &window) {
        // The entry stays in the list with null pointers; only its hold on the three forms ends.
        e->m_frmIMPChat = nullptr;
        e->m_frmIMPChatShadow = nullptr;
        e->m_frmIMPChatBkgd = nullptr;
      }
  return true;
}

void CheckMinimizedIMPChat(TFormVozUduzerHall& hall) {
  bool any = false;
  ForEachIMPChat([&](IChatWindow& w) {
    // Counts every chat, minimised or not, so the timer runs on while one is open that could still
    // be minimised.
    any = true;
    if (!w.Minimised()) return;
    if (IChatBackgroundForm* b = w.Background(); b && b->Visible()) b->Hide();
    if (IChatShadowForm* s = w.Shadow(); s && s->Visible()) s->Hide();
  });
  if (!any) hall.TimerCheckMinimizedIMPChat.SetEnabled(false);
}

void SetMyOnline(TFormVozUduzerHall& hall, bool online) {
  // Stored before the repaint, so that the heads can be drawn with the new status.
  hall.m_nMyStatus = online ? 1 : 0;
  ForEachIMPChat([](IChatWindow& w) { w.RepaintMyHead(); });
}

void CloseAllIMPChats() {
  if (!g_pMsgViewList) return;
  // Goes from the back, so taking an entry out does not shift those still to come. Deleting the
  // entry closes its chat window.
  for (int i = g_pMsgViewList->Count() - 1; i >= 0; --i) delete g_pMsgViewList->Extract(i);
}

// Returns true only for the messages handled here, so the caller can tell which ones are left to
// it.
bool RegistryMessage(TFormVozUduzerHall& hall, uint32_t message) {
  switch (message) {
    case WM_VOZUDUZER_ONLINE: SetMyOnline(hall, true); return true;
    case WM_VOZUDUZER_OFFLINE: SetMyOnline(hall, false); return true;
    case WM_VOZUDUZER_CLOSE_ALL_CHATS: CloseAllIMPChats(); return true;
    default: return false;
  }
}

}  // namespace hall
