// Every video and film entry on damaged and hostile pages: what it leaves
// stays inside its limits, and it reads nothing past the length.
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

// The buffers are poisoned before the entry runs, so CheckAfter can tell bytes the entry wrote
// from bytes it left alone. An empty result means nothing was wrong.
std::string Call(const EntryPage& e, std::string_view page) {
  videotest::PoisonAll();
  HeapPage p(page);
  int result = pageparse::CallSiteEntry(e.entry, p.data(), p.size());
  return videotest::CheckAfter(e, result);
}

// The encoding is judged by a case-sensitive part of the entry's name. A GBK site not listed here
// would be fed UTF-8 text by the tests below.
bool GbkSite(SiteEntry e) {
  std::string_view name = pageparse::SiteEntryName(e);
  return name.find("Tudou") != std::string_view::npos || name.find("2345") != std::string_view::npos ||
         name.find("Dy2018") != std::string_view::npos || name.find("Sohu") != std::string_view::npos;
}

// Lengths run from 0 to the full size inclusive, so a page of 1000 bytes makes 1001 calls, with
// cuts inside tags, quoted values and multi-byte characters.
TEST(VideoParsersHostile, EveryPrefixOfEveryFixture) {
  for (const EntryPage& e : EntryPages())
    for (size_t n = 0; n <= e.page.size(); ++n) {
      std::string why = Call(e, std::string_view(e.page).substr(0, n));
      ASSERT_EQ(why, "") << pageparse::SiteEntryName(e.entry) << " at " << n;
    }
}

// Bytes after the length are never read: the same page followed by more
// anchors gives what the page alone gives.
TEST(VideoParsersHostile, AnchorsBeyondTheLengthChangeNothing) {
  for (const EntryPage& e : EntryPages()) {
    // Three copies in a row, so that whole anchors still follow the longest cut, which is one full
    // page.
    std::string doubled = e.page + e.page + e.page;
    for (size_t cut : {e.page.size(), e.page.size() / 2, e.page.size() / 3}) {
      videotest::PoisonAll();
      HeapPage alone(std::string_view(e.page).substr(0, cut));
      int a = pageparse::CallSiteEntry(e.entry, alone.data(), alone.size());
      // This must be a copy and not a reference, since the second run overwrites the same buffers.
      auto first = pageparse::Buffers();
      videotest::PoisonAll();
      // The length passed is the cut, not the size of the string, so both runs are given identical
      // bytes.
      int b = pageparse::CallSiteEntry(e.entry, doubled.data(), static_cast<int>(cut));
      EXPECT_EQ(a, b) << pageparse::SiteEntryName(e.entry);
      EXPECT_EQ(first.shortcutCount, pageparse::Buffers().shortcutCount) << pageparse::SiteEntryName(e.entry);
      // Both runs started from the same poison, so the nodes neither run wrote compare equal too.
      EXPECT_EQ(std::memcmp(first.shortcut, pageparse::Buffers().shortcut, sizeof first.shortcut), 0)
          << pageparse::SiteEntryName(e.entry) << " cut at " << cut;
    }
  }
}

// The megabyte value stands in a closed tag before the page, in an unclosed link after half of it,
// in each attribute of a link and picture, and in a tag that never ends.
TEST(VideoParsersHostile, HugeAttributesAndUnterminatedTags) {
  const std::string mb(1 << 20, 'a');
  for (const EntryPage& e : EntryPages()) {
    const std::string pages[] = {
        "<div class=\"" + mb + "\">" + e.page,
        e.page.substr(0, e.page.size() / 2) + "<a href=\"" + mb,
        "<a title=\"" + mb + "\" href=\"" + mb + "\"><img src=\"" + mb + "\" title=\"" + mb + "\">" + e.page,
        e.page + "<" + mb,
    };
    for (const std::string& page : pages)
      EXPECT_EQ(Call(e, page), "") << pageparse::SiteEntryName(e.entry);
  }
}

// Long texts are cut to their fields on a character boundary.
TEST(VideoParsersHostile, LongTextsInEveryFieldStayWhole) {
  for (const EntryPage& e : EntryPages()) {
    std::string page = e.page;
    std::string wide;
    // 400 characters make 800 bytes in GBK and 1200 in UTF-8.
    for (int i = 0; i < 400; ++i) wide += "长";
    if (!GbkSite(e.entry)) wide = plat::GbkToUtf8(wide);
    // The text goes in before the closing quote, and the step lands just past that quote, so it is
    // not found again: a quote at 100 moves to 901 with 800 bytes of text, and the search resumes
    // at 902. The single "x" shifts the characters to odd offsets of an empty value, where an even
    // cut would split one.
    for (size_t at = 0; (at = page.find("\">", at)) != std::string::npos; at += wide.size() + 2) page.insert(at, "x" + wide);
    EXPECT_EQ(Call(e, page), "") << pageparse::SiteEntryName(e.entry);
  }
}

// Noise is spliced in byte by byte without splitting the page's own characters, because neither a
// quote nor ">" can be a trail byte in GBK or UTF-8.
TEST(VideoParsersHostile, BrokenUtf8GbkTrailBytesAndEntityChains) {
  for (const EntryPage& e : EntryPages()) {
    // Into every quoted value and every text between tags.
    const char* bad = GbkSite(e.entry) ? "\x81\x5C\x95\x7C\x81\x3E\xFE" : "\xC3\x28\xE4\xB8\xFF\xED\xA0\x80\xF8";
    for (const char* noise : {bad, "&amp;amp;lt;&amp;&&#;&lt;a href=&quot;x&quot;&gt;", "\0\0"}) {
      std::string page;
      for (char c : e.page) {
        page += c;
        // The NUL noise has a strlen of 0, so a first byte of zero selects its real length of 2.
        if (c == '"' || c == '>') page.append(noise, *noise ? std::strlen(noise) : 2);
      }
      EXPECT_EQ(Call(e, page), "") << pageparse::SiteEntryName(e.entry);
    }
  }
}

TEST(VideoParsersHostile, BrokenUtf8BecomesQuestionMarksOfTheField) {
  std::string page = Page(kQiyiList, true);
  // Nine bytes are three UTF-8 characters. The replacement holds one whole character and three
  // bytes that form none, and each of those three becomes one question mark.
  page.replace(page.find(plat::GbkToUtf8("第二部")), 9, "\xE7\xAC\xAC\xFF\xE9\x83");
  videotest::Parse(SiteEntry::QiyiList_ExtractShortcutList, page);
  ASSERT_EQ(videotest::Count(), 2);
  EXPECT_EQ(videotest::Field(videotest::Node(1).Name), "第???");
}

TEST(VideoParsersHostile, GbkTrailBytesOfGbkSitesAreStoredAsRead) {
  std::string name = "\x81\x5C\x95\x7C\xB1\x40";  // trail bytes "\\", "|" and "@"
  // Six bytes replace the three GBK characters of the title.
  std::string page = kTudouShowcase;
  page.replace(page.find("音乐二"), 6, name);
  videotest::Parse(SiteEntry::TudouMusic_ExtractShortcutList, page);
  ASSERT_EQ(videotest::Count(), 2);
  EXPECT_EQ(videotest::Field(videotest::Node(1).Name), name);
}

// A category in brackets on a GBK site: the brackets go, characters whose
// trail byte is "[" or "]" stay whole.
TEST(VideoParsersHostile, GbkTextInsideBracketsStaysWhole) {
  // The last character ends in the byte of "]", so two such bytes meet at the closing bracket and
  // just the second is the bracket. Stopping at the first "]" byte would leave a single lead byte
  // of the name.
  const std::string name = std::string("\x81\x5D") + "片" + "\x95\x5B" + "\x88\x5D";
  struct {
    SiteEntry entry;
    std::string page;
  } cases[] = {
      {SiteEntry::SoTvSohu_ExtractSearchResultShortcut, SoTvSohu("2009", "[" + name + "]")},
      {SiteEntry::Search2345_ExtractSearchResultShortcut,
       std::string(kSearch2345).replace(std::string(kSearch2345).find("[电影]"), 6, "[" + name + "]")},
  };
  for (const auto& c : cases) {
    videotest::Parse(c.entry, c.page);
    // Makes sure node 0 belongs to this page before it is read.
    ASSERT_GE(videotest::Count(), 1) << pageparse::SiteEntryName(c.entry);
    const ShortcutDocRecord& r = videotest::Node(0);
    EXPECT_EQ(videotest::Field(r.Body.Video.szGeneralType), name) << pageparse::SiteEntryName(c.entry);
  }
}

}  // namespace
