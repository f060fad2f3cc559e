// The steps the list, search, detail and related-items parsers are built
// from: one forward scan with its position, the item texts of a video node,
// the clean-ups, the number rules and the node writers. A site parser is a
// sequence of these calls; where it goes back on a miss it says so itself,
// with a remembered position (int mark = s.pos; ... s.pos = mark;).
//
// A new site's parser is one file of entries over the same pieces: Scan and
// Steps for its anchors, an item of its node kind (VideoItem for video
// nodes; a kind of node with other texts gets an item and an Add...Node
// writer beside these, over its filler), the clean-ups of its encoding,
// the number rules, Absolute for its base address (a host of sitekeys.h)
// and Restamp for a page kind that reuses another kind's entry.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace pageparse {

struct ScanIndex;

// One forward scan over page[0 .. len-1]. Every step moves pos forward and
// reports a miss when it leaves pos at the length; pos never goes past it.
// The tags a seek passes and where each seek last ended are remembered (in
// index, shared by the scan's copies), so that a parser that goes back to a
// mark and seeks again does not walk the page again: an anchor missing from
// every item costs one walk to the end, not one an item. The page must not
// change while the scan or a copy of it lives.
struct Scan {
  const char* page;
  int len;
  int pos = 0;
  std::shared_ptr<ScanIndex> index;

  Scan(const char* p, int n) : page(p), len(n > 0 && p ? n : 0) {}
  explicit Scan(const std::string& block) : Scan(block.data(), static_cast<int>(block.size())) {}
  explicit Scan(std::string&&) = delete;  // the scan does not keep its text

  // The next start tag named tag (with attribute = value when given), then
  // one byte on, past its ">".
  bool Seek(std::string_view tag, std::string_view attribute = {}, std::string_view value = {});
  // The next start tag named tag, whatever its attributes: out is its
  // attribute (empty when it has none); then one byte on.
  bool Attr(std::string_view tag, std::string_view attribute, std::string& out);
  // Two attributes of the next start tag named tag, both read from here
  // (so of one tag); false, pos back here, when the page ends first.
  bool Attrs(std::string_view tag, std::string_view first, std::string& out1, std::string_view second,
             std::string& out2);
  // The bytes up to the next "</tag>", then one byte on, past its "<".
  bool Text(std::string_view tag, std::string& out);
  // The same without the last step: pos stays on the end tag's "<".
  std::string TextHere(std::string_view tag);
  // Past the next start tag named tag to its first "</tag>", then one on.
  bool SkipToEnd(std::string_view tag);
  // n bytes on, at most to the length; false when it is reached.
  bool Advance(int n);
  bool Step() { return Advance(1); }
  // page[from, to) within the page, ended at a zero byte as every text taken
  // out of a page is.
  std::string_view Bytes(int from, int to) const;

  // A step that goes back to where it began when it misses.
  template <typename F>
  bool Attempt(F step) {
    int mark = pos;
    if (step()) return true;
    pos = mark;
    return false;
  }
};

// A chain of steps with a mark before each: the first miss goes back to the
// mark of the step that missed, and the rest of the chain is skipped.
class Steps {
 public:
  explicit Steps(Scan& s) : s_(s) {}
  Steps& Seek(std::string_view tag, std::string_view attribute = {}, std::string_view value = {}) {
    return Run([&] { return s_.Seek(tag, attribute, value); });
  }
  Steps& Attr(std::string_view tag, std::string_view attribute, std::string& out) {
    return Run([&] { return s_.Attr(tag, attribute, out); });
  }
  Steps& Text(std::string_view tag, std::string& out) {
    return Run([&] { return s_.Text(tag, out); });
  }
  explicit operator bool() const { return ok_; }

 private:
  template <typename F>
  Steps& Run(F step) {
    if (ok_) ok_ = s_.Attempt(step);
    return *this;
  }
  Scan& s_;
  bool ok_ = true;
};

// The eleven texts of a video node (see FillVideoShortcutNode) with its
// score in tenths and its year, all empty or 0 for every new item.
struct VideoItem {
  std::array<std::string, 11> t;
  int score = 0;
  int year = 0;
};

// The texts of the other node kinds, all empty for every new item: an
// application (see FillAppShortcutNode) with its score and use count, a
// game (FillGameShortcutNode) and goods (FillGoodsShortcutNode).
struct AppItem {
  std::array<std::string, 7> t;
  int score = 0;
  int uses = 0;
};
struct GameItem {
  std::array<std::string, 8> t;
};
struct GoodsItem {
  std::array<std::string, 13> t;
};

// Clean-ups.
std::string Trim(std::string_view text);
std::string FromUtf8(std::string_view text);     // one field to GBK; "?" for a bad sequence
std::string Clean(std::string_view text);        // trimmed, then to GBK
std::string Remove(std::string_view text, std::initializer_list<std::string_view> pieces);  // in order
// The same on GBK text: a piece is removed only where it starts a character,
// so that a trail byte such as "[" or "]" stays with its character.
std::string GbkRemove(std::string_view text, std::initializer_list<std::string_view> pieces);
std::string StripLinks(std::string_view fragment);
std::string JoinLinks(std::string_view fragment);
// An address that already names the web scheme ("http://" or "https://",
// any case) is kept; any other gets the site's base address in front.
std::string Absolute(std::string_view base, std::string_view href);

// Numbers. A text that is no number leaves the value as it was and gives
// false. The score is the rating in tenths, cut toward zero from the
// decimal digits themselves (7.3 gives 73, 7.35 gives 73), held to 0..100.
bool ScoreFrom(std::string_view text, int& score);
// A year below 1920 gives 0, one past next year gives next year.
bool YearFrom(std::string_view text, int& year);
int LatestYear();
// A whole number larger than best becomes best; anything else changes nothing.
void KeepLarger(std::string_view text, int& best);

// Node writers. AddVideoNode fills node `count` and raises the count; false
// (nothing written) once the count has reached limit.
bool AddVideoNode(VideoItem& item, std::string_view key, int limit);
bool AddAppNode(AppItem& item, std::string_view key, int limit);
bool AddGameNode(GameItem& item, std::string_view key, int limit);
// The sites give no prices or like counts: all five values are 0.
bool AddGoodsNode(GoodsItem& item, std::string_view key, int limit);
// Node 0 of a detail page; the count stays as the clear left it.
void PutDetailNode(VideoItem& item, std::string_view key);
int ShortcutCount();
// Writes key into the provider field of nodes first..last.
void Restamp(std::string_view key, int first, int last);

}  // namespace pageparse
