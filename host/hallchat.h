// The chat texts between the hall and the core: what the hall is handed of
// a received chat (always chat markup), and the parts a chat the hall sends
// goes to the core in (none longer than the long chat's field). A text is
// never cut in silence: what does not fit one envelope goes on in the next,
// of the same font, cut between whole characters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/chatmarkup.h"

namespace zvhost {

// The long chat's text field: the most one chat to the core carries.
inline constexpr size_t kLongChatBytes = 1024;

// An action ("<a>" first) or an envelope: "<f>" first and a body.
bool IsChatMarkup(const std::string& text);

// A plain text as the hall's inner text: "&" and "<" shown as they are.
std::string PlainInnerText(const std::string& text);

// Envelopes of the font carrying the inner text in order, each at most
// maxBytes long. A cut falls between whole GBK characters and, where the
// piece fits an envelope of its own, never inside an inner element
// ("<pic>...</pic>") or escape ("&amp;"); none when the inner text is empty.
std::vector<std::string> InnerEnvelopes(const std::string& inner, const zv::TChatFontSet& font, size_t maxBytes);

// The chat markup the hall shows for a received text: the text as it came
// when it is markup, else the plain text in the default font's envelopes.
std::vector<std::string> HallChatTexts(const std::string& text);

// The parts of a text the hall sent: the text itself when it fits
// maxBytes; an envelope longer than that as consecutive envelopes of its
// font; any other text cut on whole characters.
std::vector<std::string> ChatParts(const std::string& text, size_t maxBytes = kLongChatBytes);

}  // namespace zvhost
