// zvhost's handler of the hall: each slot socialhall sends is printed and
// acted on (a chat to the core, the data requests answered, a web address
// opened, the chat font kept); a chat the core receives goes to the hall;
// after the hall's handshake and each sign-in the hall learns who the user
// is (my profile with the account in the header, my mini space and mini
// page items, the chat font); online and offline are posted to it. Every
// slot about a contact carries the contact's face, nickname and status.
#pragma once

#include <cstdint>
#include <string>

#include "host/companions.h"
#include "host/driver.h"
#include "platform/window.h"
#include "socialhall/hallmsgs.h"

namespace zvhost {

// The header of a slot about the contact: its ids, its face in
// "GlobalActFace" (the stock one when its own is missing), nickname, and
// status 2 when it is reachable, else 0. A contact the core does not know
// gets its ids and the stock face only.
void FillContactHead(const Core& core, uint16_t cls, uint64_t zvid, hall::TSnsPlatformMsgHead& head);

// The address the hall asks to open as plat::ShellOpen gets it (which
// opens only http and https ones): blanks trimmed, a bare "www." one given
// "http://".
std::string HallUrlToOpen(const std::string& text);

class HallHandler {
 public:
  HallHandler(const Core& core, Driver& driver, Companions& companions);
  ~HallHandler();  // its handlers gone with it
  HallHandler(const HallHandler&) = delete;
  HallHandler& operator=(const HallHandler&) = delete;

  // The hall's slot and data-waiting handlers, the driver's received
  // chats, and the hall's handshake after what handled it before; the kept
  // chat font read from the system history.
  void Install();
  // The main form's account panel (2224 signed in, 2229 signed out, 2277
  // offline) before the driver takes the message; takes none.
  void OnWindowMessage(const plat::WindowMessage& m);

 private:
  void OnSlot(const uint8_t* slot);
  void OnHandshake();
  // 100002, 100006, each own mini page item as 100007, 100015.
  void SendOwn();
  void SendFont();
  void OnChatReceived(uint16_t cls, uint64_t zvid, const std::string& text);
  void SendChat(uint16_t cls, uint64_t zvid, const uint8_t* payload);
  void OpenUrl(const uint8_t* payload);
  void KeepFont(const uint8_t* payload);
  // A slot about the contact (its header filled) or, with own, about me.
  bool Write(int32_t code, uint16_t cls, uint64_t zvid, const void* payload, size_t size);

  const Core& m_core;
  Driver& m_driver;
  Companions& m_companions;
  bool m_signedIn = false;
  hall::TSnsFontSettings m_font{8, 9, 0, 0, 0, 0};
};

}  // namespace zvhost
