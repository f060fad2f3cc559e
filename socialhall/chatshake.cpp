// The window shake: the button with its five-second lock, and the run of
// 24 moves on a 25-ms timer that the received shakes start too.
#include <cstring>

#include "common/fixedtext.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatseam.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"

namespace hall {

// Each run of six steps is a small loop; each row sums to 0.
const int8_t kShakeX[25] = {0, 8, 0, -8, -8, 0, 8, 5, 0, -5, -5, 0, 5, 3, 0, -3, -3, 0, 3, 1, 0, -1, -1, 0, 1};
const int8_t kShakeY[25] = {0, 8, 8, 8, -8, -8, -8, 5, 5, 5, -5, -5, -5, 3, 3, 3, -3, -3, -3, 1, 1, 1, -1, -1, -1};

void ChatInteraction::ShakeButton() {
  if (m_w.TimerShockUnlock.Enabled()) {
    ShowSplashOver(m_w, "您的窗口抖动太频繁，请稍后再操作。");
    return;
  }
  m_w.TimerShockUnlock.SetEnabled(true);
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  AppendWithTailGap(m_w, ChatNotice{true, hall ? zv::GetText(hall->m_szMyChatName) : "", kShakeSentNotice,
                                    ChatTimeNow()});
  m_w.StartShake();
  m_w.SendChatAction(1);
}

void ChatInteraction::ShakeTick() {
  if (++m_w.m_nShakeStep >= 25) {
    m_w.TimerShock.SetEnabled(false);
    return;
  }
  const int step = m_w.m_nShakeStep;
  m_w.SetBounds(m_w.Left() + kShakeX[step], m_w.Top(), m_w.Width(), m_w.Height());
  m_w.SetBounds(m_w.Left(), m_w.Top() + kShakeY[step], m_w.Width(), m_w.Height());
}

}  // namespace hall
