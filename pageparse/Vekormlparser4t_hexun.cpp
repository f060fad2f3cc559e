// Hexun microblog: the owner's profile and the messages of the personal
// page. The pages are GBK.
#include <string>

#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

// Reads a profile and up to thirty message rows by moving one position forward through the page,
// so the anchors must be sought in page order. The two rule tables below fit the shared text
// cleaner and date parser to this site. The portal entry passes the profile and picture readers to
// feed::ReadPortal, while the row entry clears the results and then hands each complete block to
// feed::AddPlainRow.
const feed::CleanerRule kCleaner{"a", feed::Markup::kKeep, feed::kEntities};

const feed::DateForms kDates{
    .leadingYear = false,
    .today = nullptr,
    .relative = {{"分钟之前", 60, 60, 0, 0}, {"小时之前", 3600, 23, 1, 1}},
    .yesterday = nullptr,
    .dayBefore = nullptr,
    .absolute = feed::AbsoluteForm::kDash,
    .minYear = 0,
    .shortYears = false,
};

const feed::AnchorTag kHeadPicture[] = {{"dt", nullptr, nullptr}, {"a", nullptr, nullptr}};

constexpr std::string_view kDashes = "\xA1\xAA\xA1\xAA";

}  // namespace

// Returns the description and puts everything else into out. The name, description and "sex_men"
// text are optional: when one is not found, the position goes back to where its search began, so
// the next part is sought from the same place.
std::string THexun_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  std::string description;
  int pos = 0;
  if (feed::Anchor(page, pos, len, "a", "class", "tarena14")) {
    out.name = ReadTextToEndTag(page, pos, len, "a");
    if (++pos >= len) return description;
  } else {
    pos = 0;
  }
  const int p = pos;
  bool found = feed::Anchor(page, pos, len, "span", "class", "RZ_span2 fcjmr");
  if (!found) {
    pos = p;
    // The second class is tried only when the first is found nowhere in the rest of the page, and
    // from the same start.
    found = feed::Anchor(page, pos, len, "span", "class", "RZ_span2 fgsdr");
  }
  if (found) {
    description = ReadTextToEndTag(page, pos, len, "span");
    // Cuts the prefix at most twice; a third copy would stay in the description.
    for (int i = 0; i < 2 && description.starts_with(kDashes); ++i) description.erase(0, kDashes.size());
    if (++pos >= len) return description;
  } else {
    pos = p;
  }
  const int q = pos;
  if (feed::Anchor(page, pos, len, "strong", "class", "sex_men")) {
    out.second = ReadTextToEndTag(page, pos, len, "strong");
    if (++pos >= len) pos = q;
  } else {
    pos = q;
  }
  if (!feed::Anchor(page, pos, len, "div", "class", "user_con")) return description;
  const std::pair<const char*, int32_t*> counts[] = {
      {"li1", &out.count1600}, {"li2", &out.count1604}, {"li3", &out.count1592}};
  for (auto [cls, count] : counts) {
    // The counts are read in list order and the first miss ends the loop, so that count and those
    // after it keep the value the reset gave them.
    if (!feed::Anchor(page, pos, len, "li", "class", cls) || !feed::Anchor(page, pos, len, "a")) break;
    std::string text = ReadTextToEndTag(page, pos, len, "a");
    if (++pos >= len) break;
    *count = feed::ToInt(text);
  }
  return description;
}

std::string THexun_ReadHeadPicture(const char* page, int len) { return feed::ReadHeadPicture(page, len, kHeadPicture); }

std::string THexun_CleanText(const char* fragment, int length) { return feed::CleanText(fragment, length, kCleaner); }

int32_t THexun_ParseItemDate(std::string_view text) { return feed::ParseItemDate(text, kDates); }

void THexun_ExtractDoc4Portal(const char* page, int len) {
  feed::ReadPortal(page, len, THexun_ReadOwnerProfile, THexun_ReadHeadPicture);
}

void THexun_ExtractMsgRow(const char* page, int len) {
  IMLParser_ClearBuffer();
  int pos = 0;
  if (!feed::Anchor(page, pos, len, "div", "class", "blogcon")) return;
  // A block that lacks a required part ends the whole read instead of being skipped; the rows
  // added before it stay.
  for (int turn = 0; turn < 30; ++turn) {
    std::string t[6];
    std::string id;
    feed::NextTagAttr(page, pos, len, "div", "id", id);
    t[0] = feed::Trim(id);
    if (t[0].empty() || ++pos >= len) return;
    if (!feed::Anchor(page, pos, len, "div", "class", "nr_shuo")) return;
    std::string raw = ReadTextToEndTag(page, pos, len, "div");
    if (raw.empty() || ++pos >= len) return;
    t[1] = THexun_CleanText(raw.data(), static_cast<int>(raw.size()));
    // The titles come from the raw markup, not from the cleaned t[1], and go to the slots from
    // t[3] on.
    feed::ReadLinkAttributes(raw, "title", &t[3]);
    if (!feed::Anchor(page, pos, len, "div", "class", "nr_tan")) return;
    // Passing the first closing span inside "nr_tan" makes the next link the one whose text is
    // taken as the date.
    if (!SkipToEndTag(page, pos, len, "span") || ++pos >= len) return;
    if (!feed::Anchor(page, pos, len, "a")) return;
    t[2] = ReadTextToEndTag(page, pos, len, "a");
    if (t[2].empty()) return;
    int32_t time = THexun_ParseItemDate(t[2]);
    if (pageparse::Buffers().msgCount >= 30) return;
    feed::AddPlainRow(t, time);
  }
}
