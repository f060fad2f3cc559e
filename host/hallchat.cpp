#include "host/hallchat.h"

#include <cstring>
#include <memory>

#include "common/msgnodes.h"
#include "platform/gbk.h"

namespace zvhost {
namespace {

// What a piece of inner text takes in the envelope's body.
size_t EscapedSize(const std::string& text, size_t at, size_t n) {
  return zv::ChatEscapedSize(std::string_view(text).substr(at, n));
}

// One character: a double-byte one whole. "&" and "<" are below every
// trail byte, so they only ever stand for themselves.
size_t CharLength(const std::string& text, size_t at) {
  return plat::IsGbkLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The piece of inner text at `at` that is best not cut: an escape, a
// complete element, a CR LF pair, else one character.
size_t UnitLength(const std::string& text, size_t at) {
  if (text.compare(at, 5, "&amp;") == 0) return 5;
  if (text.compare(at, 4, "&lt;") == 0) return 4;
  if (text.compare(at, 2, "\r\n") == 0) return 2;
  if (text[at] == '<') {
    const size_t gt = text.find('>', at);
    if (gt != std::string::npos && gt > at + 1) {
      const std::string closing = "</" + text.substr(at + 1, gt - at - 1) + ">";
      const size_t end = text.find(closing, gt + 1);
      if (end != std::string::npos) return end + closing.size() - at;
    }
  }
  return CharLength(text, at);
}

}  // namespace

bool IsChatMarkup(const std::string& text) {
  if (text.compare(0, 3, "<a>") == 0) return true;
  if (text.compare(0, 3, "<f>") != 0) return false;
  const size_t body = text.find("<body>");
  return body != std::string::npos && text.find("</body>", body + 6) != std::string::npos;
}

std::string PlainInnerText(const std::string& text) {
  std::string out;
  zv::AppendChatEscaped(out, text);
  return out;
}

std::vector<std::string> InnerEnvelopes(const std::string& inner, const zv::TChatFontSet& font, size_t maxBytes) {
  std::vector<std::string> out;
  std::string envelope;
  if (!zv::BuildChatMarkup("", font, envelope) || maxBytes > zv::kChatMarkupMax) return out;
  // The room for the body; the widest character ("&" escaped) must fit.
  if (maxBytes < envelope.size() + 5) return out;
  const size_t room = maxBytes - envelope.size();
  std::string part;
  size_t used = 0;
  auto flush = [&] {
    if (zv::BuildChatMarkup(part, font, envelope)) out.push_back(envelope);
    part.clear();
    used = 0;
  };
  for (size_t at = 0; at < inner.size();) {
    size_t n = UnitLength(inner, at);
    size_t cost = EscapedSize(inner, at, n);
    if (cost > room) {  // longer than a whole envelope: by characters
      n = CharLength(inner, at);
      cost = EscapedSize(inner, at, n);
    }
    if (used + cost > room) flush();
    part.append(inner, at, n);
    used += cost;
    at += n;
  }
  if (!part.empty() || out.empty()) flush();
  return out;
}

std::vector<std::string> HallChatTexts(const std::string& text) {
  if (IsChatMarkup(text)) return {text};
  return InnerEnvelopes(PlainInnerText(text), zv::TChatFontSet{}, zv::kChatMarkupMax);
}

std::vector<std::string> ChatParts(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return {text};
  if (IsChatMarkup(text) && text.compare(0, 3, "<a>") != 0) {
    auto chunk = std::make_unique<TZvChatMsgChunk>();
    std::memset(chunk.get(), 0, sizeof *chunk);
    zv::ParseChatMarkup(text, *chunk);
    zv::TChatFontSet font;
    font.nFontIndex = chunk->nFontIndex;
    font.clFont = chunk->clFont;
    font.nFontSize = chunk->nFontSize;
    font.bBold = chunk->bBold;
    font.bItalic = chunk->bItalic;
    font.bUnderline = chunk->bUnderline;
    std::vector<std::string> parts =
        InnerEnvelopes(std::string(chunk->szText, strnlen(chunk->szText, sizeof chunk->szText)), font, maxBytes);
    if (!parts.empty()) return parts;
  }
  std::vector<std::string> parts;
  for (size_t at = 0; at < text.size();) {
    size_t n = plat::GbkCutLength(std::string_view(text).substr(at), maxBytes);
    if (n == 0) n = 1;  // a lone lead byte at the end
    parts.push_back(text.substr(at, n));
    at += n;
  }
  return parts;
}

}  // namespace zvhost
