// The scanner against an HTML5 parser on pages where the two agree (no
// comments, no ">" inside quotes, double-quoted values without entities,
// no tab after a name, no "/>"): the same start tags in the same places
// with the same values, and for each digest fixture the same first picture
// after the container.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pageparse/digest_fixtures.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

struct Element {
  int offset;  // of the "<" in the page
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Walks the tree depth first and copies names and values into strings, because the tree is
// destroyed before the caller uses them.
void Collect(const GumboNode* node, const std::string& page, std::vector<Element>& out) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& e = node->v.element;
  // Elements the HTML5 parser adds itself have no source text. They are skipped, as the scanner
  // cannot find them, but their children are still visited.
  if (e.original_tag.length > 0) {
    Element el{static_cast<int>(e.original_tag.data - page.data()), gumbo_normalized_tagname(e.tag), {}};
    if (e.tag == GUMBO_TAG_UNKNOWN) {
      // Gumbo has no normalized name for an unknown tag, so the name is cut out of the source
      // text; the call narrows the piece from the whole tag to its name.
      GumboStringPiece name = e.original_tag;
      gumbo_tag_from_original_text(&name);
      el.tag.assign(name.data, name.length);
    }
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      el.attributes.emplace_back(a->name, a->value);
    }
    out.push_back(el);
  }
  for (unsigned i = 0; i < e.children.length; ++i) Collect(static_cast<const GumboNode*>(e.children.data[i]), page, out);
}

std::vector<Element> GumboStartTags(const std::string& page) {
  GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  std::vector<Element> out;
  Collect(doc->root, page, out);
  gumbo_destroy_output(&kGumboDefaultOptions, doc);
  // Tree order can differ from page order, for example when the parser moves content out of a
  // table. The tests walk forward through the page and need source order.
  std::sort(out.begin(), out.end(), [](const Element& a, const Element& b) { return a.offset < b.offset; });
  return out;
}

// The table in the first page has no tbody, so the parser inserts one and Collect has to drop it.
std::vector<std::string> Pages() {
  std::vector<std::string> pages = {
      "<html><head><meta charset=\"gbk\"><title>t</title></head><body>"
      "<div id=\"top\" class=\"nav bar\"><a href=\"/a?x=1&y=2\" target=\"_blank\">a</a>"
      "<ul><li class=\"item\"><img src=\"1.jpg\" alt=\"one\"></li><li class=\"item\"><img src=\"2.jpg\"></li></ul>"
      "<p>text<br>more</p><table><tr><td class=\"c\">cell</td></tr></table></div></body></html>",
  };
  for (const auto& site : digestfixture::SingleContainerSites()) pages.push_back(digestfixture::PageFor(site));
  return pages;
}

TEST(GumboCrossCheck, TagWalkFindsTheSameStartTagsAndValues) {
  for (const std::string& page : Pages()) {
    SCOPED_TRACE(page.substr(0, 120));
    const int len = static_cast<int>(page.size());
    int pos = 0;
    // pos carries over from one element to the next, so each search starts where the last match
    // ended. A start tag that only the scanner sees before the expected one shows up as a wrong
    // offset.
    for (const Element& e : GumboStartTags(page)) {
      bool found = false;
      while (!found && pos < len) found = MatchNextTag(page.data(), pos, len, e.tag, "", "");
      ASSERT_TRUE(found) << e.tag;
      // The match leaves pos inside the tag, so the nearest '<' at or before it is the tag's
      // start.
      int start = static_cast<int>(page.rfind('<', pos));
      EXPECT_EQ(start, e.offset) << e.tag;
      // The scanner gives values trimmed.
      for (const auto& [name, raw] : e.attributes) {
        std::string value = TrimPageText(raw);
        // Reading starts just behind the tag name: for "<li class" at offset 0 that is 0 + 1 + 2 =
        // 3, the space.
        int p = start + 1 + static_cast<int>(e.tag.size());
        EXPECT_EQ(ReadTagAttr(page.data(), p, pos + 1, name), value) << e.tag << " " << name;
        // The second lookup runs on p, so that pos keeps its place for the next element.
        p = start;
        EXPECT_TRUE(MatchNextTag(page.data(), p, len, e.tag, name, value)) << e.tag << " " << name;
      }
    }
  }
}

TEST(GumboCrossCheck, DigestPictureIsTheFirstImageAfterTheContainer) {
  for (const auto& site : digestfixture::SingleContainerSites()) {
    std::string page = digestfixture::PageFor(site);
    std::vector<Element> tags = GumboStartTags(page);
    std::string want;
    bool inside = false;
    for (const Element& e : tags) {
      if (!inside) {
        for (const auto& [name, value] : e.attributes)
          if (e.tag == site.tag && name == site.attribute && value == site.value) inside = true;
        // The container itself is never taken as the picture. The flag is not cleared at the
        // container's end, so an image after its closing tag counts too.
        continue;
      }
      if (e.tag != "img") continue;
      for (const auto& [name, value] : e.attributes)
        if (name == site.picture) want = TrimPageText(value);
      // Only the first image is looked at. If it lacks the site's picture attribute, want stays
      // empty and the assertion below reports the fixture.
      break;
    }
    ASSERT_FALSE(want.empty()) << site.key;
    char out[kImageUrlBufSize];
    ASSERT_TRUE(IMLParser_ExtractImageUrl(site.key, page.data(), static_cast<int>(page.size()), out));
    // For a UTF-8 site the expected text comes from the fixture, not from the attribute's raw
    // bytes.
    if (site.utf8) want = digestfixture::PictureWanted();
    EXPECT_EQ(out, want) << site.key;
  }
}

}  // namespace
