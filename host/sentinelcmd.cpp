/*
 * Carries a state of two numbers to and from the linked sentinel companion. Both directions share
 * one slot layout: four bytes of message number, then the bytes of TAlienState. The set command
 * writes such a slot, while get and clear only post a message; a state sent back arrives at the
 * installed handler, which prints it and then calls the callback.
 */
#include "host/sentinelcmd.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/alienstate.h"
#include "host/output.h"

namespace zvhost {
namespace {

void OnSlot(const std::function<void(const TAlienState&)>& onState, const uint8_t* slot, size_t size) {
  // A slot too short for the whole state is dropped without a line.
  if (size < 4 + sizeof(TAlienState)) return;
  TAlienState s;
  std::memcpy(&s, slot + 4, sizeof s);
  Say("sentinel state " + std::to_string(s.i32Value16) + " " + std::to_string(s.i32Value20));
  if (onState) onState(s);
}

}  // namespace

void InstallSentinelHandler(std::function<void(const TAlienState&)> onState) {
  SetCompanionHandler("sentinel", [onState](const std::string&, const uint8_t* slot, size_t size) {
    OnSlot(onState, slot, size);
  });
}

bool WriteSentinelState(Companions& companions, const TAlienState& state) {
  // Zeroed at the link's full slot size, so the bytes after the state go out as zeros.
  std::vector<uint8_t> slot(zv::kSentinelLink.slotSize, 0);
  std::memcpy(slot.data(), &ALIENMSG_STATE, 4);
  std::memcpy(slot.data() + 4, &state, sizeof state);
  return companions.Write("sentinel", slot.data());
}

bool SentinelCommand(Companions& companions, const std::string& line) {
  std::istringstream in(line);
  std::string word, what;
  in >> word >> what;
  if (word != "alienstate") return false;
  if (what == "get" || what == "clear") {
    uint32_t message = what == "get" ? WM_ALIEN_SEND_STATE : WM_ALIEN_CLEAR_STATE;
    Say(companions.Post("sentinel", message) ? "sentinel asked to " + what + " the state" : "sentinel not linked");
    return true;
  }
  long long a = 0, b = 0;
  std::string rest;
  // Read as long long so that 2147483648 still parses and is then refused by range. Bad input
  // prints the usage and returns true, since the word was ours.
  if (what != "set" || !(in >> a >> b) || (in >> rest) || a < INT32_MIN || a > INT32_MAX || b < INT32_MIN ||
      b > INT32_MAX) {
    Say("alienstate set A B (32-bit numbers) | alienstate get | alienstate clear");
    return true;
  }
  TAlienState s{};
  s.i32Value16 = static_cast<int32_t>(a);
  s.i32Value20 = static_cast<int32_t>(b);
  Say(WriteSentinelState(companions, s) ? "sentinel state set" : "sentinel not linked");
  return true;
}

}  // namespace zvhost
