// The chat window's text views (input box, message view, history view):
// one "RichEdit20A" child window each, with the emoticons inserted into it
// and the conversion between the input box's content and the inner chat
// text (plain text, <url> addresses, <pic> and <blk> emoticons).
// Positions are the view's: a GBK character, a paragraph break and an
// emoticon count one each. Texts are GBK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/richedit/gifcontrol.h"
#include "platform/richedit/richedit.h"

namespace hall {

// The emoticon control's class and interface, as the Face button's
// registration probe names them.
constexpr const char kGifControlClassId[] = "{925A6194-9AFA-40F2-9247-BDFC3C1065A2}";
constexpr const char kGifControlInterfaceId[] = "{5BA130CC-3CDF-4CA8-9CBE-0689AEA210A9}";

// The folder marker of an emoticon path; what follows it must be a bare
// name of the emoticon table.
constexpr const char kEmoteMarker[] = "..\\GlobalEmote\\";

// One emoticon of a view: its control (held by the view, not by the
// record) and its position, end = start + 1.
struct TZvComInfo {
  std::weak_ptr<plat::GifControl> object;
  int32_t start = 0;
  int32_t end = 0;
};

// A found web address: the element, the text before it and the rest.
struct FoundUrl {
  bool found = false;
  std::string element;  // "<url>" + escaped address + "</url>"
  std::string_view before, rest;
};
// Form A: "http://" through the first ".com" when the first "http://" lies
// before it; otherwise form B: "www" through the first ".com" when the
// first "www." lies before it. Searches stay on character boundaries; an
// address with a byte of 0x80 or above is none.
FoundUrl FindUrl(std::string_view text);

class TVekorRichEditor20 {
 public:
  TVekorRichEditor20() = default;
  ~TVekorRichEditor20();
  TVekorRichEditor20(const TVekorRichEditor20&) = delete;
  TVekorRichEditor20& operator=(const TVekorRichEditor20&) = delete;

  // The child window at rect of parent (its client coordinates); true
  // when it exists.
  bool Create(bool withScrollBar, plat::WndHandle parent, int id, const plat::Rect& rect);

  // The format of the selection (at the caret: of what comes next).
  void SetCharFormat(const std::string& face, int points, bool underline, bool italic, bool bold, uint32_t color);
  // At the end, in the current format; "&lt;" and "&amp;" shown as the
  // characters (letter case ignored).
  void AppendText(std::string text);
  // Inner chat text with its elements, at the end.
  void AppendMarkupText(std::string inner);
  void InsertEmoticon(const std::string& path);
  void InsertEmoticonWithCaption(const std::string& path, const std::string& caption);
  // The content of [first, last) as inner chat text. The records are a
  // copy, used up; they are taken where the view now shows their objects,
  // so an emoticon the user deleted sends nothing.
  std::string BuildMarkupText(int first, int last, std::vector<TZvComInfo> records);

  // The two oldest paragraphs (one chat message), with their emoticons.
  void RemoveFirstMessage();
  void ClearText();
  // These select (CharCount: everything, and the selection stays).
  int CharCount();
  int GetCaret();
  // -1: the end.
  void SetCaret(int position);
  // The text of [first, last) with one CR per break and "?" per emoticon.
  std::string GetRangeText(int first, int last);

  // With a negative delta the records starting after position, otherwise
  // those starting at or after it, move by delta.
  void ShiftEmoticons(int position, int delta);
  // Removes the records with start >= first and end <= last.
  void DropEmoticons(int first, int last);
  // The records again where the view holds their objects; those whose
  // object is gone are dropped. Insertion order is kept.
  void FollowDocument();

  plat::WndHandle m_hWnd = 0;
  plat::Rect m_rcBounds;
  std::vector<TZvComInfo> m_Emoticons;
  int32_t m_nTailStart = 0, m_nTailEnd = 0;
  std::string m_strFace = "宋体";
  int32_t m_nSize = 10;

 private:
  void Insert(const std::string& path, const std::string* caption);
  void Follow(std::vector<TZvComInfo>& records) const;
  intptr_t Send(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) const;
  void Select(int first, int last);
  void ReplaceSelection(const std::string& text);
};

}  // namespace hall
