// The forum's personal page: the member's profile and latest threads, each
// a thread title link with the date shown before it. The pages are GBK.
#include <string>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "common/valuetext.h"
#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

constexpr auto kBase = site::Join("http://", site::kTieba);

const feed::CleanerRule kCleaner{"span", feed::Markup::kCutAtTag, feed::kEntities};

const feed::AnchorTag kHeadPicture[] = {{"p", "id", "topUserfaceTd"}, {"a", nullptr, nullptr}};

}  // namespace

// The three blocks are sought in this order with one pos. When a later one is missing the
// description is empty, but the fans count and name already read stay in out.
std::string TiebaBaiduI_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "td", "id", "userTopInfo") || !feed::Anchor(page, pos, len, "a", "id", "topFansNum"))
    return {};
  out.count1604 = feed::ToInt(ReadTextToEndTag(page, pos, len, "a"));
  if (!feed::Anchor(page, pos, len, "div", "id", "itiebaUserIntroText") || !feed::Anchor(page, pos, len, "a"))
    return {};
  out.name = feed::Trim(ReadTextToEndTag(page, pos, len, "a"));
  if (!feed::Anchor(page, pos, len, "div", "id", "itiebaIntroSimple")) return {};
  std::string raw = feed::Trim(ReadTextToEndTag(page, pos, len, "div"));
  std::string intro = feed::Trim(TiebaBaiduI_CleanText(raw.data(), static_cast<int>(raw.size())));
  constexpr std::string_view kLabel = "简介：";
  // The pages are GBK, where a plain byte search can match across two neighbouring characters.
  // Everything up to and including the label is dropped; without the label the intro stays whole.
  size_t at = zv::GbkFind(intro, kLabel);
  if (at != std::string::npos) intro.erase(0, at + kLabel.size());
  return intro;
}

std::string TiebaBaiduI_ReadHeadPicture(const char* page, int len) {
  return feed::Trim(feed::ReadHeadPicture(page, len, kHeadPicture));
}

std::string TiebaBaiduI_CleanText(const char* fragment, int length) {
  return feed::CleanText(fragment, length, kCleaner);
}

// Starts from today at 00:00 and replaces only what the text gives: "14:30" is today at 14:30,
// "3-15" is 15 March at 00:00. Text with neither separator, the empty text included, gives today
// at 00:00. A colon is tested first, so such text is never read as month and day.
int32_t TiebaBaiduI_ParseItemDate(std::string_view text) {
  const double now = feed::LocalNow();
  zv::CalendarTime cal;
  zv::DecodeDateTime(now, cal);
  int year = cal.year, month = cal.month, day = cal.day, hour = 0, minute = 0;
  int32_t v = 0;
  if (size_t p = text.find(':'); p != std::string_view::npos) {
    if (p > 0) {
      if (feed::TryInt(text.substr(0, p), v)) hour = feed::Clamp(v, 0, 23);
      if (feed::TryInt(text.substr(p + 1), v)) minute = feed::Clamp(v, 0, 59);
    }
  } else if ((p = text.find('-')) != std::string_view::npos) {
    if (p > 0) {
      // The month is settled before the day because the day's upper limit depends on it: "2-31" in
      // a common year becomes 28 February.
      if (feed::TryInt(text.substr(0, p), v)) month = feed::Clamp(v, 1, 12);
      if (feed::TryInt(text.substr(p + 1), v)) day = feed::Clamp(v, 1, feed::LastDay(year, month));
    }
  }
  double date = 0, time = 0;
  if (!zv::EncodeDate(year, month, day, date)) {
    // A date that cannot be encoded becomes this fixed day, with time left at 0.
    zv::EncodeDate(2009, 6, 6, date);
  } else if (date > now) {
    // A month and day still to come this year were last year's; the day
    // held to that year's month.
    --year;
    // Needed for 29 February: read early in February 2012, "2-29" moves to 2011 and becomes 28
    // February.
    int last = zv::DaysInMonth(year, month);
    if (!zv::EncodeDate(year, month, day > last ? last : day, date)) zv::EncodeDate(2009, 6, 6, date);
    else zv::EncodeTime(hour, minute, 0, 0, time);
  } else {
    zv::EncodeTime(hour, minute, 0, 0, time);
  }
  return feed::SecondsOfText(zv::DateTimeText(date + time));
}

void TiebaBaiduI_ExtractDoc4Portal(const char* page, int len) {
  feed::ReadPortal(page, len, TiebaBaiduI_ReadOwnerProfile, TiebaBaiduI_ReadHeadPicture);
}

// Each turn finds a thread link, then the date that stands before it. A link without a date of its
// own takes the last one seen, so lastDate carries over from row to row.
void TiebaBaiduI_ExtractMsgRow(const char* page, int len) {
  IMLParser_ClearBuffer();
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "cite")) return;
  std::string lastDate = ReadTextToEndTag(page, pos, len, "cite");
  // Back to the start, because the first cite was sought over the whole page and thread links are
  // counted from its beginning.
  pos = 0;
  for (int turn = 0; turn < 30; ++turn) {
    const int blockStart = pos;
    int linkStart = pos;
    bool found = false;
    // Tries one tag at a time. linkStart ends up just before the matching tag, so the same tag can
    // be read again for its href.
    while (pos < len && !found) {
      linkStart = pos;
      found = MatchNextTag(page, pos, len, "a", "class", "thread_title");
    }
    if (!found || ++pos >= len) return;
    std::string t[6];
    t[2] = lastDate;
    // The first row already has its date from the cite found above.
    if (turn > 0) {
      // A cite of this block: one that begins before the link.
      int linkTag = linkStart;
      SeekAnyChar("<", page, linkTag, len);
      int c = blockStart;
      // The search is bounded by the link's own "<", since a cite after the link belongs to a
      // later row. An empty cite leaves this row's date text empty, but does not overwrite
      // lastDate.
      if (feed::Anchor(page, c, linkTag, "cite")) {
        t[2] = ReadTextToEndTag(page, c, len, "cite");
        if (!t[2].empty()) lastDate = t[2];
      }
    }
    int q = linkStart;
    std::string href;
    feed::NextTagAttr(page, q, len, "a", "href", href);
    t[0] = feed::Trim(href);
    if (t[0].empty()) return;
    // t[0] keeps the href as the page has it; t[3] is its absolute form.
    t[3] = feed::Absolute(kBase, t[0]);
    if (++q >= len) return;
    t[1] = ReadTextToEndTag(page, q, len, "a");
    if (q >= len || t[1].empty() || ++q >= len) return;
    t[1] = feed::ReplaceEntities(t[1], feed::kTitleEntities);
    int32_t time = TiebaBaiduI_ParseItemDate(t[2]);
    if (pageparse::Buffers().msgCount >= 30) return;
    feed::AddPlainRow(t, time);
    // The next block begins after this link's text, so its cite search cannot reach back to this
    // row's date.
    pos = q;
  }
}
