// The dock's listener: clips from the share agent turned into callbacks.
#pragma once

#include <cstdint>
#include <string>

#include "webclip/clipdock/clipdock.h"
#include "webclip/shareagent/shareagent.h"

namespace clipdock {

// GBK, sized by the converter; a character GBK lacks becomes '?'.
std::string WideToAnsi(const std::u16string& text);

class CDockListener : public shareagent::CShareAgentListener {
 public:
  // Kind 1 (url, title, html): callbacks 2 (digest) then 1; kind 3 (url,
  // title, selection, html): 3 then 1; other kinds dropped. A missing or
  // non-text value is an empty text.
  int32_t OnMessage(shareagent::ShareAgentMsg& message, uint32_t senderNode, shareagent::ShareAgentMsg* reply) override;

  WebDigestDockCallback callback = nullptr;
  uint32_t digestMaxBytes = 0;
};

}  // namespace clipdock
