// QQ microblog: the owner's profile and the messages of the personal page.
// The pages are UTF-8; names, descriptions, message and date texts are
// converted one by one, ids and addresses stay as they are.
#include <string>

#include "common/gbktext.h"
#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

// Reads a profile and up to thirty message rows from the page as it came, so positions always
// count bytes of the unconverted page, and only the texts cut out of it are converted. The two row
// entries share Rows and differ in the list forms they accept; the two portal entries share the
// profile reader but not the picture reader. Each row collects its texts and addresses in t, takes
// its time from its own time link where there is one, and goes to feed::AddPlainRow.
constexpr auto kBase = site::Join("http://", site::kQqWeibo);

const feed::CleanerRule kCleaner{"a", feed::Markup::kDropRest, feed::kEntities};

const feed::DateForms kDates{
    .leadingYear = false,
    .today = "今天",
    .relative = {{"分钟前", 60, 60, 0, 1}, {}},
    .yesterday = "昨天",
    .dayBefore = nullptr,
    .absolute = feed::AbsoluteForm::kWords,
    .minYear = 0,
    .shortYears = true,
};

// A fixed move forward that stops at the end.
void Move(int& pos, int by, int len) { pos = pos > len - by ? len : pos + by; }

void CutPrefix(std::string& s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.erase(0, prefix.size());
}

// Message links are stored before the picture box is read, so they have first claim on t[3] to
// t[5]. With two links in the message, the box's link takes t[5] and its picture is dropped; with
// three, both are dropped.
void PutFirstFree(std::string (&t)[6], const std::string& address) {
  for (int k = 3; k <= 5; ++k)
    if (t[k].empty()) {
      t[k] = address;
      return;
    }
}

// An address of the stretch [from, to): the attribute of the first tag
// named tag there, when it is not empty and ends before to.
std::string AttrBetween(const char* page, int from, int to, std::string_view tag, std::string_view attribute) {
  int a = from;
  std::string v;
  feed::NextTagAttr(page, a, to, tag, attribute, v);
  // The position is a local copy, so the caller's does not move. A value whose read ends on the
  // last byte before the limit or beyond it counts as missing.
  return !v.empty() && ++a < to ? v : std::string();
}

void Rows(const char* page, int len, bool bothListForms) {
  IMLParser_ClearBuffer();
  int pos = 0;
  // The two forms differ only in the number of spaces inside the class value. The second is sought
  // from the top of the page again, and only for TQq_ExtractMsgRow.
  if (!feed::Anchor(page, pos, len, "ul", "class", "LC  noHead")) {
    if (!bothListForms) return;
    pos = 0;
    if (!feed::Anchor(page, pos, len, "ul", "class", "LC noHead")) return;
  }
  for (int turn = 0; turn < 30; ++turn) {
    std::string t[6];
    std::string id;
    feed::NextTagAttr(page, pos, len, "li", "id", id);
    t[0] = feed::Trim(id);
    if (t[0].empty() || ++pos >= len) return;
    if (!feed::Anchor(page, pos, len, "div", "class", "userName")) return;
    if (!SkipToEndTag(page, pos, len, "strong") || ++pos >= len) return;
    Move(pos, 8, len);  // past "/strong>"
    t[1] = ReadTextToEndTag(page, pos, len, "div");
    if (++pos >= len) return;

    // The conversion has to come before the comparison below, whose literal is in the converted
    // encoding.
    t[1] = feed::FromUtf8(t[1]);
    std::string head = feed::Trim(ReplaceAll(t[1], "&nbsp;", " "));
    // The text before the message becomes its lead-in. "&nbsp;转播:" is reduced to "转播:", and
    // otherwise a link with the text "甲" gives "对 甲 说:"; the message is appended to this later.
    if (head == "转播:") {
      t[1] = head;
    } else if (std::string who = TQq_ReadLinkText(t[1].data(), static_cast<int>(t[1].size())); !who.empty()) {
      t[1] = "对 " + who + " 说:";
    }

    if (!feed::Anchor(page, pos, len, "div", "class", "msgCnt")) return;
    std::string m = ReadTextToEndTag(page, pos, len, "div");
    // A row with neither lead-in nor message is passed over but still uses up a turn.
    if (m.empty() && t[1].empty()) continue;
    if (++pos >= len) return;
    // Start of everything that follows the message. The picture box and the time link are both
    // sought from here with positions of their own, so a failed search does not lose the place.
    const int s = pos;
    m = feed::FromUtf8(m);
    t[1] += TQq_CleanText(m.data(), static_cast<int>(m.size()));
    feed::ReadLinkAttributes(m, "href", &t[3]);

    // The picture box may belong to a later item: its link and picture are
    // taken from the stretch up to it.
    int e = s;
    if (feed::Anchor(page, e, len, "div", "class", "picBox")) {
      std::string link = AttrBetween(page, s, e, "a", "href");
      if (!link.empty()) PutFirstFree(t, link);
      std::string picture = AttrBetween(page, s, e, "img", "crs");
      if (!picture.empty()) PutFirstFree(t, picture);
    }
    for (int k = 3; k <= 5; ++k)
      if (!t[k].empty()) t[k] = feed::Absolute(kBase, t[k]);

    // The own time link; a forwarded message's box before it has a time
    // link of its own first. A row without one is dated now.
    int32_t time = feed::NowSeconds();
    int q = s;
    bool dated = false;
    if (feed::Anchor(page, q, len, "a", "class", "time")) {
      // Start for telling whose time link was found. If the link ends at 499 and a "replyBox" is
      // found at 300, the link is the forwarded message's, so it is skipped and the second one is
      // read. With the box at 900, or with none, the first link is the row's own.
      const int t1 = q - 1;
      int r = s;
      while (r < len && !MatchNextTag(page, r, len, "div", "class", "replyBox")) {
      }
      q = s;
      bool ok = true;
      if (r < t1)
        ok = feed::Anchor(page, q, len, "a", "class", "time") && SkipToEndTag(page, q, len, "a") && ++q < len;
      if (ok && feed::Anchor(page, q, len, "a", "class", "time")) {
        std::string date = ReadTextToEndTag(page, q, len, "a");
        if (date.empty()) return;
        t[2] = feed::FromUtf8(date);
        time = TQq_ParseItemDate(t[2]);
        dated = true;
      }
    }
    // An undated row goes on from the end of its message, so the search for a time link cannot
    // carry the scan past the next item.
    pos = dated ? q : s;
    if (pageparse::Buffers().msgCount >= 30) return;
    feed::AddPlainRow(t, time);
  }
}

}  // namespace

std::string TQq_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "div", "id", "LUI")) return {};
  std::string title;
  feed::NextTagAttr(page, pos, len, "a", "title", title);
  out.name = feed::FromUtf8(title);
  size_t at = zv::GbkFind(out.name, "(@");
  // Cuts the account part: "甲(@abc)" becomes "甲". A title that begins with "(@" is kept whole, so
  // the name is not emptied.
  if (at != std::string::npos && at > 0) out.name.resize(at);
  if (++pos >= len) return {};
  const int p = pos;
  std::string t;
  if (feed::Anchor(page, pos, len, "span", "id", "userIntro")) {
    t = feed::Trim(feed::FromUtf8(ReadTextToEndTag(page, pos, len, "span")));
    // A non-empty introduction wins. Otherwise the search goes back to the place after the name
    // and builds the description from the "vDateBox" block.
    if (++pos < len && !t.empty()) return t;
  }
  pos = p;
  if (!feed::Anchor(page, pos, len, "div", "class", "vDateBox")) return t;
  SeekText("</", page, pos, len);
  Move(pos, 6, len);  // past "</div>"
  t = ReadTextToEndTag(page, pos, len, "div");
  if (t.empty()) return t;
  t = feed::FromUtf8(t);
  t = feed::Trim(TQq_CleanText(t.data(), static_cast<int>(t.size())));
  // Peels off what precedes the description, in order: for the name "甲", "甲，男，北京" becomes "，男，北京",
  // then "男，北京", then "北京". A text that does not start with the name is left whole. The erase of
  // two bytes removes one full-width comma in GBK.
  if (!out.name.empty() && t.starts_with(out.name)) {
    t = feed::Trim(t.substr(out.name.size()));
    if (t.starts_with("，"))
      t.erase(0, 2);
    else
      CutPrefix(t, ",");
    t = feed::Trim(t);
    if (t.starts_with("男，"))
      CutPrefix(t, "男，");
    else
      CutPrefix(t, "女，");
  }
  return t;
}

std::string TQq_ReadOwnerProfile2(const char* page, int len, feed::OwnerProfile& out) {
  return TQq_ReadOwnerProfile(page, len, out);
}

std::string TQq_ReadHeadPicture(const char* page, int len) {
  static const feed::AnchorTag kLui[] = {{"div", "id", "LUI"}};
  return feed::Trim(feed::ReadHeadPicture(page, len, kLui));
}

std::string TQq_ReadHeadPicture2() { return {}; }

std::string TQq_CleanText(const char* fragment, int length) { return feed::CleanText(fragment, length, kCleaner); }

// Gives the text of the first link, or an empty string when there is none, which Rows takes to
// mean that the message has no addressee.
std::string TQq_ReadLinkText(const char* fragment, int length) {
  int pos = 0;
  if (!feed::Anchor(fragment, pos, length, "a")) return {};
  std::string text = feed::Trim(ReadTextToEndTag(fragment, pos, length, "a"));
  return text.empty() ? text : feed::ReplaceEntities(text, feed::kEntities);
}

int32_t TQq_ParseItemDate(std::string_view text) { return feed::ParseItemDate(text, kDates); }

void TQq_ExtractDoc4Portal(const char* page, int len) {
  feed::ReadPortal(page, len, TQq_ReadOwnerProfile, TQq_ReadHeadPicture);
}

void TQq_ExtractDoc4Portal2(const char* page, int len) {
  // The lambda drops the page arguments to fit the reader that takes none; the picture is empty in
  // this variant.
  feed::ReadPortal(page, len, TQq_ReadOwnerProfile2, [](const char*, int) { return TQq_ReadHeadPicture2(); });
}

void TQq_ExtractMsgRow(const char* page, int len) { Rows(page, len, true); }

void TQq_ExtractMsgRow2(const char* page, int len) { Rows(page, len, false); }
