// Opening a contact's chat history through the core's exports, as zvhost's
// `history` command and its answers to the hall both read it.
#pragma once

#include <cstdint>
#include <string>

namespace zvhost {

// Loads the history of the contact (its number in decimal) into the core's
// chat history object; a contact never chatted with gets an empty one, made
// as a chat would. False when it cannot be read; the caller frees it either
// way. `Core` is any table of the core's IChatHistory_ functions.
template <typename Core>
bool OpenChatHistory(const Core& core, const std::string& contact) {
  // A file that cannot be made yet may still have rows kept in memory.
  core.ChatRebuild(0, contact.c_str());
  if (!(core.ChatNew(contact.c_str()) && core.ChatInitial() && core.ChatLoadFile())) return false;
  const int32_t stored = core.ChatRowCount();
  return stored <= 0 || core.ChatLoadXML(1, stored);
}

}  // namespace zvhost
