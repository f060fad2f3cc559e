// The host's side of the bubble players. After each sign-in it loads the
// skin library and the four player libraries from the program folder,
// starts the skin library's state with its two shadow windows, then each
// library's Initial (one that cannot be loaded or does not start is told
// in one line and left unused); at the sign-out and at the end each
// library's Uninitial. The libraries stay loaded for the next sign-in. Its hide timer (HostBubbleTimer, 400 ms) hides every
// bubble when the players switch it on. Message 2437 from a bubble is
// printed.
//
//   bubble card own|CLASS:NUMBER TAB L,T,R,B X Y   the presence card
//   bubble portal INDEX L,T,R,B X Y                 a portal bubble, over the menu shadow
//   bubble hide                                     every bubble
//   mouse X Y [left|right] [down|up]                the pointer on the headless desktop
//   screenshot FILE                                 the headless desktop as a PNG file
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/module.h"
#include "platform/window.h"

namespace zvhost {

constexpr uint32_t kMsgBubbleAnchorRButtonUp = 2437;

class Players {
 public:
  explicit Players(plat::ModuleHandle core);
  ~Players();  // as a sign-out
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  void SignedIn();
  void SignedOut();
  // False for a line that is none of its commands.
  bool Command(const std::string& line);
  // The main form's messages it watches: the account panel's sign-in
  // (2224) and sign-out (2229), also left to the driver; true for 2437.
  bool OnWindowMessage(const plat::WindowMessage& m);

 private:
  struct State;
  std::unique_ptr<State> m;
};

}  // namespace zvhost
