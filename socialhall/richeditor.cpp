/*
 * Drives a rich edit child window by messages and converts between its content and the chat's
 * inner markup. Incoming markup is split into plain text and emoticon objects, appended in turn at
 * the end of the view. On the way out, a range is rebuilt by walking its emoticon records in text
 * order, escaping the text between them and tagging web addresses. Records hold weak references
 * and positions, which are matched against the objects in the view before use. Appending and
 * reading text work through the selection, so they move the user's caret.
 */
#include "socialhall/richeditor.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/chatmarkup.h"
#include "common/gbktext.h"
#include "platform/gbk.h"
#include "socialhall/facetable.h"

namespace hall {

namespace {

// Inner text holds at most what one chat chunk carries.
constexpr size_t kInnerTextMax = 4096;

// Folds only the letters A to Z of the text, so the pattern must already be lower case. The start
// must not lie beyond the text, as the unsigned subtraction would wrap round.
bool SameLetters(std::string_view text, size_t at, std::string_view lowerPattern) {
  if (text.size() - at < lowerPattern.size()) return false;
  for (size_t i = 0; i < lowerPattern.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPattern[i]) return false;
  }
  return true;
}

// Every occurrence, letter case ignored. Byte-wise on purpose: each pattern
// starts with a byte below 0x40, which never is the trail of a character.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view lowerPattern, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // The first byte is compared unfolded, which is enough because the patterns begin with "<" or
    // "&"; an empty pattern is not allowed.
    if (text[i] == lowerPattern[0] && SameLetters(text, i, lowerPattern)) {
      out.append(with);
      i += lowerPattern.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Each round escapes what stands before an address, adds the finished element and goes on with the
// rest. The loop ends because every address found takes at least its ".com" off the text.
void AppendWithAddresses(std::string& out, std::string_view text) {
  for (;;) {
    FoundUrl url = FindUrl(text);
    if (!url.found) break;
    zv::AppendChatEscaped(out, url.before);
    out += url.element;
    text = url.rest;
  }
  zv::AppendChatEscaped(out, text);
}

// Bytes of the character at the front of what GetRangeText gave: an object
// reads as one byte, a double-byte character starts with a lead byte.
size_t CharBytes(std::string_view text, size_t at) {
  // A lead byte at the very end counts as one, so the offset cannot run past the text.
  return plat::IsGbkLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

FoundUrl FindUrl(std::string_view text) {
  FoundUrl r;
  size_t com = zv::GbkFind(text, ".com");
  if (com == std::string_view::npos) return r;
  // Only what lies before the first ".com" can start an address.
  size_t begin = zv::GbkFind(text.substr(0, com), "http://");
  if (begin == std::string_view::npos) begin = zv::GbkFind(text.substr(0, com + 3), "www.");
  if (begin == std::string_view::npos) return r;
  size_t end = com + 4;
  std::string_view address = text.substr(begin, end - begin);
  for (char c : address)
    if (static_cast<unsigned char>(c) >= 0x80) return r;
  r.found = true;
  r.element = "<url>";
  zv::AppendChatEscaped(r.element, address);
  r.element += "</url>";
  // Both parts are views into the caller's text and last no longer than it does.
  r.before = text.substr(0, begin);
  r.rest = text.substr(end);
  return r;
}

TVekorRichEditor20::~TVekorRichEditor20() {
  // The parent may have destroyed its child window already, so the handle is tested first.
  if (m_hWnd && plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
}

bool TVekorRichEditor20::Create(bool withScrollBar, plat::WndHandle parent, int id, const plat::Rect& rect) {
  uint32_t style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::ES_WANTRETURN | plat::ES_MULTILINE;
  if (withScrollBar) style |= plat::WS_VSCROLL;
  m_hWnd = plat::CreateWindowEx(plat::WS_EX_LEFT, plat::kRichEditClass, style, rect, parent, id);
  if (m_hWnd) {
    // No border: only the pass-through bit may stay.
    intptr_t ex = plat::GetWindowLong(m_hWnd, plat::GWL_EXSTYLE);
    plat::SetWindowLong(m_hWnd, plat::GWL_EXSTYLE, ex & plat::WS_EX_TRANSPARENT);
  }
  m_rcBounds = rect;
  return m_hWnd != 0;
}

intptr_t TVekorRichEditor20::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) const {
  return plat::SendMessage(m_hWnd, msg, wParam, lParam);
}

// A pair of -1 means the end, 0 with -1 everything. The message is handled before Send returns, so
// a pointer to the local range is enough.
void TVekorRichEditor20::Select(int first, int last) {
  plat::CharRange r{first, last};
  Send(plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
}

// Goes out as a C string, so a zero byte in the text would end it early. With nothing selected it
// inserts at the caret.
void TVekorRichEditor20::ReplaceSelection(const std::string& text) {
  Send(plat::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

void TVekorRichEditor20::SetCharFormat(const std::string& face, int points, bool underline, bool italic, bool bold,
                                       uint32_t color) {
  plat::CharFormat2 cf;
  cf.dwMask = plat::CFM_BOLD | plat::CFM_ITALIC | plat::CFM_UNDERLINE | plat::CFM_SIZE | plat::CFM_COLOR |
              plat::CFM_FACE;
  cf.dwEffects = (bold ? plat::CFE_BOLD : 0) | (italic ? plat::CFE_ITALIC : 0) |
                 (underline ? plat::CFE_UNDERLINE : 0);
  // Height is in twips, 1440 to the inch against 72 points: 10 points give 200.
  cf.yHeight = points * 1440 / 72;
  cf.crTextColor = color;
  // Cuts a long name without splitting a character and leaves the field's last byte for the
  // terminating zero.
  size_t n = plat::GbkCutLength(face, sizeof cf.szFaceName - 1);
  std::memcpy(cf.szFaceName, face.data(), n);
  Send(plat::EM_SETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&cf));
}

void TVekorRichEditor20::AppendText(std::string text) {
  Select(-1, -1);
  // "&lt;" has to be undone before "&amp;": "&amp;lt;" then ends as the literal "&lt;", while the
  // other order would turn it into "<".
  text = ReplaceIgnoringCase(text, "&lt;", "<");
  text = ReplaceIgnoringCase(text, "&amp;", "&");
  ReplaceSelection(text);
}

void TVekorRichEditor20::AppendMarkupText(std::string inner) {
  inner.resize(plat::GbkCutLength(inner, kInnerTextMax));
  // The address tags go before the elements are parsed, so an address shows as ordinary text
  // behind a space.
  inner = ReplaceIgnoringCase(inner, "<url>", " ");
  inner = ReplaceIgnoringCase(inner, "</url>", "");
  inner = zv::ReplaceAllText(inner, "\r\n", "");
  std::string rest = std::move(inner);
  for (;;) {
    std::string before;
    size_t had = rest.size();
    // Takes the next element off rest and puts the text ahead of it into before, so text and
    // emoticons are appended in their original order.
    std::string element = zv::TakeMarkupElement(rest, before);
    if (element.empty()) break;
    if (!before.empty()) AppendText(before);
    std::string name = zv::MarkupElementName(element);
    std::string upper = zv::GbkUpper(name);
    // Elements of other names are taken out and show nothing.
    if (upper == "PIC") {
      InsertEmoticon(zv::MarkupElementContent(element, name));
    } else if (upper == "BLK") {
      std::string content = zv::MarkupElementContent(element, name), captionBefore;
      std::string picture = zv::TakeMarkupElement(content, captionBefore);
      if (!picture.empty()) {
        std::string path = zv::MarkupElementContent(picture, zv::MarkupElementName(picture));
        // The caption may stand on either side of the picture: content now holds what follows it,
        // and the text ahead counts only when nothing follows.
        InsertEmoticonWithCaption(path, content.empty() ? captionBefore : content);
      }
    }
    if (rest.size() >= had) break;  // never loop on what was not taken
  }
  if (!rest.empty()) AppendText(rest);
}

void TVekorRichEditor20::InsertEmoticon(const std::string& path) { Insert(path, nullptr); }

void TVekorRichEditor20::InsertEmoticonWithCaption(const std::string& path, const std::string& caption) {
  Insert(path, &caption);
}

void TVekorRichEditor20::Insert(const std::string& path, const std::string* caption) {
  std::shared_ptr<plat::GifControl> control = plat::CreateGifControl();
  if (!control || !m_hWnd) return;
  // A path from a peer opens only an emoticon of this install's folder.
  std::string trimmed = zv::TrimText(path);
  size_t at = zv::GbkFind(trimmed, kEmoteMarker);
  if (at == std::string::npos) return;
  // Whatever precedes the marker is ignored, so "..\GlobalEmote\a.gif" behind any folder leaves
  // "a.gif" to look up. An empty result ends the insert with the view unchanged.
  std::string file = FaceFilePath(trimmed.substr(at + std::strlen(kEmoteMarker)));
  if (file.empty()) return;
  if (caption) control->InsertPicAndText(file, *caption);
  else control->LoadFromFile(file);
  if (!plat::RichEditInsertObject(m_hWnd, control, plat::REO_BELOWBASELINE)) return;
  // The caret now stands right behind the new object, which takes one position: a caret of 6 gives
  // the record 5 to 6.
  int caret = GetCaret();
  m_Emoticons.push_back({control, caret - 1, caret});
  // Inserted before other emoticons (or beside one): their records move.
  FollowDocument();
}

void TVekorRichEditor20::FollowDocument() { Follow(m_Emoticons); }

// Maps every object now in the view to its position and rewrites the records from that, so edits
// by the user need no bookkeeping of their own. A record goes when its control is destroyed, and
// also when the control lives on but has left this view.
void TVekorRichEditor20::Follow(std::vector<TZvComInfo>& records) const {
  std::unordered_map<const plat::RichObject*, int> where;
  for (const plat::RichObjectCell& c : plat::RichEditObjects(m_hWnd)) where.emplace(c.object.get(), c.position);
  std::erase_if(records, [&](TZvComInfo& r) {
    std::shared_ptr<plat::GifControl> o = r.object.lock();
    auto it = o ? where.find(o.get()) : where.end();
    if (it == where.end()) return true;
    r.start = it->second;
    r.end = it->second + 1;
    return false;
  });
}

// Needs real positions: a last of -1 gives an empty result. For "a", an emoticon and "b" the range
// text is "a?b"; the pieces taken are "a", the "?" that is thrown away, and "b", with the
// emoticon's element put between the letters. The range stays selected afterwards.
std::string TVekorRichEditor20::BuildMarkupText(int first, int last, std::vector<TZvComInfo> records) {
  std::string out;
  if (first >= last) return out;
  // The records where their objects now stand, in the order of the text.
  Follow(records);
  std::erase_if(records, [&](const TZvComInfo& r) { return r.start < first || r.start >= last; });
  std::stable_sort(records.begin(), records.end(),
                   [](const TZvComInfo& a, const TZvComInfo& b) { return a.start < b.start; });

  const std::string text = GetRangeText(first, last);
  std::string_view all = text;
  size_t offset = 0;
  int position = first;
  // The bytes of [position, to) of the range's text.
  auto take = [&](int to) {
    // position counts characters and offset counts bytes, so a double-byte character moves them by
    // 1 and 2. Each call goes on where the last one stopped, which is why the records must be
    // sorted.
    size_t from = offset;
    for (; position < to && offset < all.size(); ++position) offset += CharBytes(all, offset);
    return all.substr(from, offset - from);
  };
  for (const TZvComInfo& r : records) {
    if (r.start < position) continue;  // one object named twice
    AppendWithAddresses(out, take(r.start));
    take(r.end);  // the object's "?"
    std::shared_ptr<plat::GifControl> o = r.object.lock();
    // The placeholder is already consumed, so an emoticon skipped here or for want of the marker
    // leaves no "?" in the result.
    if (!o) continue;
    // Only the folder's marker and the name go out: the reader puts its own
    // install in front, and this machine's folders stay on it.
    const std::string& local = o->PicturePath();
    const size_t marker = zv::GbkFind(local, kEmoteMarker);
    if (marker == std::string::npos) continue;
    const std::string path = local.substr(marker);
    const std::string& caption = o->Caption();
    if (caption.empty()) {
      out += "<pic>" + path + "</pic>";
    } else {
      out += "<blk><pic>" + path + "</pic>" + caption + "</blk>";
    }
  }
  AppendWithAddresses(out, take(last));
  return out;
}

void TVekorRichEditor20::RemoveFirstMessage() {
  for (int pass = 0; pass < 2; ++pass) {
    // The first paragraph, over its wrapped display lines.
    int start = 0;
    for (int line = 1;; ++line) {
      int length = static_cast<int>(Send(plat::EM_LINELENGTH, static_cast<uintptr_t>(start)));
      int next = static_cast<int>(Send(plat::EM_LINEINDEX, static_cast<uintptr_t>(line)));
      // A wrapped line starts right at start + length, while a paragraph break takes one position
      // more. With 5 characters from 0, a next of 5 is the same paragraph and 6 a new one; the -1
      // for a line that does not exist ends the search too.
      if (next <= start || next > start + length) {
        start += length;
        break;
      }
      start = next;
    }
    int length = start;
    // Dropping comes before shifting. With a length of 5 a record at 8 moves to 2, and dropping
    // afterwards would remove it along with those of the deleted paragraph.
    DropEmoticons(0, length);
    ShiftEmoticons(length, -(length + 1));
    // One more than the length takes the paragraph break along, matching the shift above.
    Select(0, length + 1);
    ReplaceSelection("");
  }
}

void TVekorRichEditor20::ClearText() {
  Select(0, -1);
  ReplaceSelection("");
}

int TVekorRichEditor20::CharCount() {
  Select(0, -1);
  plat::CharRange r;
  Send(plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
  return r.cpMax;
}

// Reads the selection without changing it; when text is selected, this is its front end.
int TVekorRichEditor20::GetCaret() {
  plat::CharRange r;
  Send(plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
  return r.cpMin;
}

void TVekorRichEditor20::SetCaret(int position) { Select(position, position); }

std::string TVekorRichEditor20::GetRangeText(int first, int last) {
  Select(first, last);
  // The first send, without a buffer, asks for the size; the extra byte takes the terminating
  // zero, and the count from the second send trims it off again.
  std::string buf(static_cast<size_t>(Send(plat::EM_GETSELTEXT)) + 1, '\0');
  buf.resize(static_cast<size_t>(Send(plat::EM_GETSELTEXT, buf.size(), reinterpret_cast<intptr_t>(buf.data()))));
  return buf;
}

void TVekorRichEditor20::ShiftEmoticons(int position, int delta) {
  for (TZvComInfo& r : m_Emoticons) {
    // The edge depends on the direction. For an insertion at 3, an emoticon at 3 is pushed back;
    // for a removal, one at 3 stays and only those from 4 on move up.
    if (delta < 0 ? r.start > position : r.start >= position) {
      r.start += delta;
      r.end += delta;
    }
  }
}

void TVekorRichEditor20::DropEmoticons(int first, int last) {
  // A record must lie wholly inside: for 0 and 5, the record 4 to 5 goes and 5 to 6 stays.
  std::erase_if(m_Emoticons, [&](const TZvComInfo& r) { return r.start >= first && r.end <= last; });
}

}  // namespace hall
