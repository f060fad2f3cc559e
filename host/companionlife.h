// The host's duties over its life beside the companions' links: the clip
// dock loaded at the start; after each sign-in the account kept in the
// watchdog's state (its class at +0, its number at +16 and +20, its
// nickname at +24), and at each sign-out the hall's chats closed, the HTTP
// tasks dropped and that state cleared; started again by the watchdog
// ("zvhost 1"), the account it kept asked back and signed in again from
// its saved sign-in in the system history; at the end the sign-out's
// messages, the companions' quit, the players' Uninitials and the dock,
// unloaded last.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/alienstate.h"
#include "host/companions.h"
#include "host/driver.h"
#include "platform/window.h"

namespace zvhost {

class CompanionLife {
 public:
  // companions: nullptr when the host runs none. restarted: "zvhost 1".
  // form and timer: the main form's timer that asks the watchdog again.
  CompanionLife(const Core& core, Driver& driver, Companions* companions, bool restarted, plat::WndHandle form,
                uint32_t timer);
  CompanionLife(const CompanionLife&) = delete;
  CompanionLife& operator=(const CompanionLife&) = delete;

  // After the companions were started or linked: the watchdog's handler,
  // the dock, and when restarted the kept account asked back.
  void Start();
  // Watches the main form's account panel (2224 signed in, 2229 signed
  // out) before the driver takes the message; takes none.
  void OnWindowMessage(const plat::WindowMessage& m);
  // The end, once: sign-out, quit, Uninitials, dock.
  void End();

  // Called between the companions' end and the dock's: the players'
  // Uninitials, when the host loads them.
  std::function<void()> uninitialPlayers;

 private:
  void OnHandshake(const std::string& program);
  void OnState(const TAlienState& state);
  void AskKeptAccount();
  void StopAsking();
  void KeepAccount();
  void SignOutCompanions();
  void SignInAgain(uint16_t cls, uint64_t zvid, const std::string& nickname);

  const Core& m_core;
  Driver& m_driver;
  Companions* m_companions;
  bool m_restarted;
  plat::WndHandle m_form;
  uint32_t m_timer;
  bool m_awaitingState = false;  // restarted, the kept account not back yet
  int m_asks = 0;   // asks posted
  int m_ticks = 0;  // the ask timer's ticks
  bool m_signedIn = false;
  uint16_t m_cls = 0;
  uint64_t m_zvid = 0;
  bool m_ended = false;
};

}  // namespace zvhost
