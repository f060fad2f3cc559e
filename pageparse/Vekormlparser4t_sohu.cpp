// Sohu microblog: the owner's profile and the messages of the personal
// page. The pages are GBK.
#include <string>

#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

const feed::CleanerRule kCleaner{"a", feed::Markup::kKeep, feed::kEntities};

const feed::DateForms kDates{
    .leadingYear = false,
    .today = "今天",
    .relative = {{"小时前", 3600, 23, 0, 1}, {"分钟前", 60, 60, 0, 1}},
    .yesterday = "昨天",
    .dayBefore = "前天",
    .absolute = feed::AbsoluteForm::kDash,
    .minYear = 0,
    .shortYears = false,
};

const feed::AnchorTag kHeadPicture[] = {{"p", "class", "avt"}, {"b", nullptr, nullptr}};

// A count of the connect block: the em of the list item of class cls.
bool ReadCount(const char* page, int& pos, int len, const char* cls, int32_t& count) {
  // Both steps move the caller's pos forward, so calls must follow the order of the counts on the
  // page.
  if (!feed::Anchor(page, pos, len, "li", "class", cls) || !feed::Anchor(page, pos, len, "em")) return false;
  count = feed::ToInt(ReadTextToEndTag(page, pos, len, "em"));
  // A count whose end tag is the last thing on the page is still stored, but the result is false
  // because nothing is left to read.
  return ++pos < len;
}

// The title of the next link of the message text, trimmed.
std::string NextTitle(const std::string& raw, int& pos) {
  // Stays empty when no further title is found. The moved pos lets the next call go on to the
  // following link.
  std::string title;
  feed::NextTagAttr(raw.data(), pos, static_cast<int>(raw.size()), "a", "title", title);
  return feed::Trim(title);
}

}  // namespace

// Reads name, description and counts in page order. Each early return hands back the description
// gathered so far, and fields not reached keep their reset values.
std::string TSohu_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  std::string description;
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "b", "class", "nm") || !feed::Anchor(page, pos, len, "a")) return description;
  out.name = ReadTextToEndTag(page, pos, len, "a");
  if (++pos >= len || !feed::Anchor(page, pos, len, "div", "class", "ps")) return description;
  description = ReadTextToEndTag(page, pos, len, "div");
  if (++pos >= len || !feed::Anchor(page, pos, len, "div", "class", "connect")) return description;
  // The && chain stops at the first failed count, leaving the later ones as reset.
  if (ReadCount(page, pos, len, "t1", out.count1600) && ReadCount(page, pos, len, "t2", out.count1604))
    ReadCount(page, pos, len, "t3 on", out.count1592);
  return description;
}

std::string TSohu_ReadHeadPicture(const char* page, int len) { return feed::ReadHeadPicture(page, len, kHeadPicture); }

std::string TSohu_CleanText(const char* fragment, int length) { return feed::CleanText(fragment, length, kCleaner); }

int32_t TSohu_ParseItemDate(std::string_view text) { return feed::ParseItemDate(text, kDates); }

void TSohu_ExtractDoc4Portal(const char* page, int len) {
  feed::ReadPortal(page, len, TSohu_ReadOwnerProfile, TSohu_ReadHeadPicture);
}

// Builds one row per turn: t[0] the id, t[1] the cleaned text, t[2] the date text, t[3] to t[5] up
// to three link titles. A missing id, text or date ends the whole page, and rows already added
// stay.
void TSohu_ExtractMsgRow(const char* page, int len) {
  IMLParser_ClearBuffer();
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "div", "class", "twis")) return;
  for (int turn = 0; turn < 30; ++turn) {
    std::string t[6];
    std::string id;
    while (pos < len && !ReadNextTagAttrIf(page, pos, len, "div", "class", "twi", "id", id)) {
    }
    id = feed::Trim(id);
    if (id.empty() || ++pos >= len) return;
    // "relist_123" becomes "123" and "123_con" also becomes "123". The size and c > 0 tests keep
    // an id from being cut down to nothing: a bare "relist_" stays as it is.
    if (id.starts_with("relist_") && id.size() > 7) {
      id.erase(0, 7);
    } else if (size_t c = id.find("_con"); c != std::string::npos && c > 0) {
      id.resize(c);
    }
    t[0] = id;
    if (!feed::Anchor(page, pos, len, "q", "class", "ugc ugc1")) return;
    std::string raw = ReadTextToEndTag(page, pos, len, "q");
    if (raw.empty() || ++pos >= len) return;
    // Both replacements match literal markup, so they have to run before the cleaner. The space
    // keeps a bold word apart from the text after it.
    raw = ReplaceAll(raw, "</b>", " ");
    raw = ReplaceAll(raw, "<i class=\"at\">@</i>", "@");
    t[1] = TSohu_CleanText(raw.data(), static_cast<int>(raw.size()));
    const int rawLen = static_cast<int>(raw.size());
    // The titles come from raw, which still has its tags. lp carries on from link to link, and a
    // later title is sought only when the one before it was found.
    int lp = 0;
    t[3] = NextTitle(raw, lp);
    // The "view all" link is not content. Clearing its title also skips the search for the other
    // two.
    if (t[3] == "查看全部") t[3].clear();
    if (!t[3].empty() && ++lp < rawLen) {
      t[4] = NextTitle(raw, lp);
      if (!t[4].empty() && ++lp < rawLen) t[5] = NextTitle(raw, lp);
    }
    if (!feed::Anchor(page, pos, len, "b", "class", "tm")) return;
    t[2] = ReadTextToEndTag(page, pos, len, "b");
    if (t[2].empty()) return;
    int32_t time = TSohu_ParseItemDate(t[2]);
    if (pageparse::Buffers().msgCount >= 30) return;
    feed::AddPlainRow(t, time);
  }
}
