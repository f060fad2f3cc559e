/*
 * Writes and reads the tagged text of a chat message. Building puts the font fields first and the
 * escaped body last, after the exact size has been worked out, so an oversized message is refused
 * before the output is touched. Parsing walks the same order with a view that shrinks past each
 * tag it finds. The element functions at the end work on the inner text instead: one cuts an
 * element out, the next reads its name, and the last needs that name to strip the tags.
 */
#include "common/chatmarkup.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/valuetext.h"

namespace zv {

const char kChatFontFaces[16][32] = {
    "仿宋_GB2312", "黑体", "华文细黑", "华文新魏", "华文行楷", "华文中宋", "楷体_GB2312", "隶书",
    "宋体",        "新宋体", "幼圆",   "Arial",    "Comic Sans MS", "Courier New", "Tahoma", "Times New Roman"};

const char kChatTooLongText[] = "消息内容太长，无法发送";
const char kChatTooLongTitle[] = "提示";

int32_t ChatFontFaceIndex(int32_t index) { return index >= 0 && index < 16 ? index : 8; }

int32_t ChatFontSize(int64_t points) { return points >= 8 && points <= 22 ? static_cast<int32_t>(points) : 9; }

const char* ChatFontFace(int32_t index) { return kChatFontFaces[ChatFontFaceIndex(index)]; }

// The comparison is exact, so "arial" gives the fallback.
int32_t ChatFontFaceByName(std::string_view name, int32_t fallback) {
  for (int32_t i = 0; i < 16; ++i)
    if (name == kChatFontFaces[i]) return i;
  return fallback;
}

namespace {

// Every tag begins with "<", which is never the trail byte of a GBK
// character, so a byte search finds tags on character boundaries.
void AppendTagged(std::string& out, const char* name, int64_t value) {
  out += '<';
  out += name;
  out += '>';
  out += std::to_string(value);
  out += "</";
  out += name;
  out += '>';
}

// The envelope's two escapes, "&" first and then "<", in one pass: the
// first one's output holds no "<", so the second sees only the input's.
// Writes the escaped text at `w`, which has room for ChatEscapedSize bytes.
char* WriteEscaped(char* w, std::string_view text, size_t escapedSize) {
  // Each escape lengthens the text, so equal sizes mean there is nothing to escape and one block
  // copy will do.
  if (escapedSize == text.size()) {
    std::memcpy(w, text.data(), text.size());
    return w + text.size();
  }
  for (char c : text) {
    if (c == '&') {
      std::memcpy(w, "&amp;", 5);
      w += 5;
    } else if (c == '<') {
      std::memcpy(w, "&lt;", 4);
      w += 4;
    } else {
      *w++ = c;
    }
  }
  return w;
}

// Undoes them, "&lt;" first and then "&amp;", in one pass: the first one's
// output holds no new "&", and the two never overlap. Stops once `limit`
// bytes are out, as the reader keeps no more.
std::string Unescaped(std::string_view text, size_t limit) {
  if (text.find('&') == std::string_view::npos) return std::string(text.substr(0, limit));
  // Unescaping never lengthens a text, so the smaller of the two sizes is room enough; the resize
  // at the end drops what stayed unused.
  std::string out(std::min(text.size(), limit), '\0');
  char* w = out.data();
  char* const stop = w + out.size();
  const char *r = text.data(), *end = r + text.size();
  while (r < end && w < stop) {
    // The remaining length is tested before each memcmp, which keeps a cut escape such as "&l" at
    // the end from being read past the view. A written "&" is not looked at again, so "&amp;lt;"
    // gives "&lt;" and not "<".
    if (*r == '&' && end - r >= 4 && std::memcmp(r, "&lt;", 4) == 0) {
      *w++ = '<';
      r += 4;
    } else if (*r == '&' && end - r >= 5 && std::memcmp(r, "&amp;", 5) == 0) {
      *w++ = '&';
      r += 5;
    } else {
      *w++ = *r++;
    }
  }
  out.resize(w - out.data());
  return out;
}

}  // namespace

size_t ChatEscapedSize(std::string_view text) {
  size_t size = text.size();
  // The extra bytes of an escape over the one it replaces: 5 - 1 for "&amp;" and 4 - 1 for "&lt;".
  for (char c : text) size += (c == '&') * 4 + (c == '<') * 3;
  return size;
}

void AppendChatEscaped(std::string& out, std::string_view text) {
  for (size_t at = 0;;) {
    size_t next = text.find_first_of("&<", at);
    out.append(text.substr(at, next - at));  // to the end when none
    if (next == std::string_view::npos) return;
    out += text[next] == '&' ? "&amp;" : "&lt;";
    at = next + 1;
  }
}

bool BuildChatMarkup(const std::string& inner, const TChatFontSet& font, std::string& envelope) {
  std::string head;
  AppendTagged(head, "f", font.nFontIndex);
  AppendTagged(head, "fsz", font.nFontSize);
  // The style is written as a decimal sum: bold and underline give 256 + 1 = 257. Any nonzero flag
  // counts as set.
  const int style = (font.bBold ? 256 : 0) + (font.bItalic ? 16 : 0) + (font.bUnderline ? 1 : 0);
  if (style != 0) AppendTagged(head, "fst", style);
  AppendTagged(head, "fcl", font.clFont);
  static constexpr std::string_view kOpen = "<body>", kClose = "</body>";
  const size_t tags = head.size() + kOpen.size() + kClose.size();
  // The size must be exact, since the writes below fill the resized buffer without further checks.
  // `inner` must not be the same string as `envelope`, which is resized before `inner` is read.
  const size_t escaped = ChatEscapedSize(inner), size = tags + escaped;
  if (size > kChatMarkupMax) return false;
  envelope.resize(size);
  char* w = envelope.data();
  std::memcpy(w, head.data(), head.size());
  w += head.size();
  std::memcpy(w, kOpen.data(), kOpen.size());
  w = WriteEscaped(w + kOpen.size(), inner, escaped);
  std::memcpy(w, kClose.data(), kClose.size());
  return true;
}

bool ParseChatAction(std::string& text, int32_t& action) {
  if (text.compare(0, 3, "<a>") != 0) return false;
  // Works on a copy, and `text` is replaced only at the end. Text before "<shock>" is dropped as
  // well: "<a>x<shock>1</shock>y" leaves "y".
  std::string rest = text.substr(3);
  action = -1;
  if (size_t open = rest.find("<shock>"); open != std::string::npos) {
    rest.erase(0, open + 7);
    if (size_t close = rest.find("</shock>"); close != std::string::npos) {
      action = 1;
      rest.erase(0, close + 8);
    }
  }
  text = std::move(rest);
  return true;
}

void ParseChatMarkup(const std::string& text, TZvChatMsgChunk& chunk) {
  std::string_view rest = text;
  // Each search starts after the tag found before it.
  auto field = [&rest](std::string_view name) -> std::optional<int64_t> {
    std::string open("<");
    open.append(name).append(">");
    size_t at = rest.find(open);
    // A missing opening tag leaves the view where it was, so the next field can still be found.
    if (at == std::string_view::npos) return std::nullopt;
    // This cut stays even when the closing tag turns out to be missing; later searches then go on
    // from just behind the opening tag.
    rest.remove_prefix(at + open.size());
    const std::string close = "</" + std::string(name) + ">";
    size_t end = rest.find(close);
    if (end == std::string_view::npos) return std::nullopt;
    const int64_t v = LeadingInt(rest.substr(0, end));
    rest.remove_prefix(end + close.size());
    return v;
  };
  int32_t style = 0;
  if (auto v = field("f")) chunk.nFontIndex = static_cast<int32_t>(*v);
  if (auto v = field("fsz")) chunk.nFontSize = ChatFontSize(*v);
  if (auto v = field("fst")) style = static_cast<int32_t>(*v);
  if (auto v = field("fcl")) chunk.clFont = static_cast<int32_t>(*v);
  // Only the low 16 bits count: 65808 is 0x10110, which leaves 0x0110, bold and italic.
  const uint16_t bits = static_cast<uint16_t>(style);
  chunk.bBold = (bits >> 8) & 1;
  chunk.bItalic = (bits >> 4) & 1;
  chunk.bUnderline = bits & 1;

  std::string body;
  if (size_t open = rest.find("<body>"); open != std::string_view::npos) {
    std::string_view inner = rest.substr(open + 6);
    // The limit is the whole array, one byte more than the text may take, so a double-byte
    // character that begins at the 4096th byte reaches PutText complete and not as a lone lead
    // byte.
    if (size_t close = inner.find("</body>"); close != std::string_view::npos)
      body = Unescaped(inner.substr(0, close), sizeof chunk.szText);
  }
  // Done without a body too, so that old text in the chunk is cleared.
  PutText(chunk.szText, body);
}

std::string TakeMarkupElement(std::string& rest, std::string& before) {
  const size_t lt = rest.find('<');
  if (lt == std::string::npos) return {};
  const size_t gt = rest.find('>', lt);
  if (gt == std::string::npos) return {};
  std::string close("</");
  // The copied part includes the ">": from "<pic>" it takes "pic>" and makes "</pic>". The name
  // must therefore match in case as well.
  close.append(rest, lt + 1, gt - lt);
  // Only the first "<" is tried. In "a<b <pic>x</pic>" the name becomes "b <pic", no closing tag
  // fits, and nothing is cut.
  const size_t end = rest.find(close, gt + 1);
  if (end == std::string::npos) return {};
  const size_t stop = end + close.size();
  std::string element = rest.substr(lt, stop - lt);
  // Both outputs change only here, after every search has succeeded; `before` has to be copied
  // before the erase removes it.
  before = rest.substr(0, lt);
  rest.erase(0, stop);
  return element;
}

std::string MarkupElementName(const std::string& element) {
  const size_t lt = element.find('<');
  if (lt == std::string::npos) return {};
  const size_t gt = element.find('>', lt);
  if (gt == std::string::npos) return {};
  return element.substr(lt + 1, gt - lt - 1);
}

std::string MarkupElementContent(const std::string& element, const std::string& name) {
  const size_t tags = 2 * name.size() + 5;
  // Only the length is checked, not the tags, so `name` has to come from this same element. For
  // "<pic>a.gif</pic>" the tags take 11 of 16 bytes, and the 5 bytes from offset 5 are returned.
  if (element.size() < tags) return {};
  return element.substr(name.size() + 2, element.size() - tags);
}

}  // namespace zv
