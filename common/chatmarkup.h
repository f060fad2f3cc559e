// The chat markup: the envelope one chat message travels in between the
// hall and the host (font settings and body, or an action such as the window
// shake), and the element rule of the inner text the rich editor writes and
// reads back. Texts are GBK bytes. The envelope's escapes are made and
// undone in one pass each, with the result of the two replace-alls in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/layout.h"
#include "common/msgnodes.h"

namespace zv {

// Sixteen zero-terminated GBK face names; the font menu and the display
// code index it alike.
extern const char kChatFontFaces[16][32];

// The index every use goes through: one outside 0..15 is 8 (宋体).
int32_t ChatFontFaceIndex(int32_t index);
// The face name of that index.
const char* ChatFontFace(int32_t index);
// The size every read of a peer's or the host's size goes through, before
// any arithmetic on it: one outside the font bar's 8..22 points is 9.
int32_t ChatFontSize(int64_t points);
// The index of a face name, `fallback` for a name outside the table.
int32_t ChatFontFaceByName(std::string_view name, int32_t fallback);

// The shared chat font settings in the order the hall keeps them (its six
// int32 `m_MyFont`: face index, colour, size, bold, italic, underline), so a
// copy of that array fills it. Not the wire order of the font message.
struct TChatFontSet {
  int32_t nFontIndex = 8;
  int32_t clFont = 0;  // 0x00BBGGRR
  int32_t nFontSize = 9;
  int32_t bBold = 0;
  int32_t bItalic = 0;
  int32_t bUnderline = 0;
};
static_assert(sizeof(TChatFontSet) == 24);

// The longest envelope: it fits the chunk's 4097-byte text with its zero.
constexpr size_t kChatMarkupMax = 4096;
// What the caller's skinned box shows when BuildChatMarkup refuses.
extern const char kChatTooLongText[];   // "消息内容太长，无法发送"
extern const char kChatTooLongTitle[];  // "提示"

// The markup's escape: "&" as "&amp;" and then "<" as "&lt;", appended to
// `out`; and the length the escaped text takes.
void AppendChatEscaped(std::string& out, std::string_view text);
size_t ChatEscapedSize(std::string_view text);

// The envelope of a plain inner text: <f>, <fsz>, <fst> (only when a style
// bit is set: 256 bold, 16 italic, 1 underline), <fcl>, then <body> with "&"
// and then "<" escaped. False, and `envelope` untouched, when the result
// would be longer than kChatMarkupMax bytes; the caller then shows the box
// and sends nothing.
bool BuildChatMarkup(const std::string& inner, const TChatFontSet& font, std::string& envelope);

// True when the text is an action message ("<a>" first). `action` is 1 for
// a window shake ("<shock>" ... "</shock>"), -1 otherwise; on a shake the
// text becomes what follows "</shock>", otherwise what follows "<a>" (or
// "<shock>"). The text is untouched when false.
bool ParseChatAction(std::string& text, int32_t& action);

// Fills the chunk's face index, size (through ChatFontSize), colour, the
// three style flags (all written, 0 without <fst>) and its text (the unescaped body, at most 4096
// bytes) from an envelope. The tags are searched in turn, each after the
// previous one found; a field whose tag or closing tag is missing is not
// written, so the caller zeroes the chunk first.
void ParseChatMarkup(const std::string& text, TZvChatMsgChunk& chunk);

// Cuts the first complete element out of `rest`: `before` gets the text
// before its "<", `rest` what follows its closing tag. An element runs from
// a "<" to its opening tag's ">" and on to the first closing tag ("/" after
// the "<"). Without a "<", a ">" after it, or the closing tag, the result
// is empty and both texts are left as they were (the reader shows the rest
// as plain text).
std::string TakeMarkupElement(std::string& rest, std::string& before);
// The opening tag without its brackets; empty when the element has none.
std::string MarkupElementName(const std::string& element);
// The element less its opening tag (name + 2 bytes) and closing tag
// (name + 3 bytes); empty when the element is shorter than both.
std::string MarkupElementContent(const std::string& element, const std::string& name);

}  // namespace zv
