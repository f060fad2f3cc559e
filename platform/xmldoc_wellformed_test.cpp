// A load takes only well-formed XML with namespaces, held against expat's
// namespace-aware parser: on a table of faults outside the root, in values,
// texts and the declaration, and on small changes of the fuzz seeds. expat
// does not read GBK: it is given the document as UTF-8, and whole GBK
// characters are checked apart.
#include <gtest/gtest.h>

#include <expat.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/xmldoc.h"
#include "platform/xmldoc_seeds.h"

namespace {

using plat::XmlDocument;

bool WholeGbkCharacters(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x81 || c > 0xFE) continue;
    if (i + 1 == s.size()) return false;
    const unsigned char t = static_cast<unsigned char>(s[++i]);
    if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
  }
  return true;
}

// A GBK character whose trail byte is ']': the parser, as XML readers of
// bytes do, ends a CDATA section at its bytes "]]>", a reader of the
// characters does not. The two readings agree everywhere else.
bool HasBracketTrail(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (plat::IsGbkLead(static_cast<unsigned char>(s[i]))) {
      if (s[i + 1] == ']') return true;
      ++i;
    }
  }
  return false;
}

// expat's reading of the text's characters; false in *known where the
// text has characters without a Unicode form or a ']' trail byte.
bool ExpatTakes(const std::string& gbk, bool* known = nullptr) {
  bool converted = false;
  const std::string utf8 = plat::GbkToUtf8(gbk, &converted);
  if (known) *known = converted && !HasBracketTrail(gbk);
  // The encoding given here wins over the declared one.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  const bool ok = XML_Parse(parser, utf8.data(), static_cast<int>(utf8.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The system's own rule: a declared encoding is the one its documents
// use. (The first document of this text's declaration is the whole text.)
bool DeclaresOwnEncoding(const std::string& s) {
  if (s.rfind("<?xml ", 0) != 0) return true;
  const size_t end = s.find("?>");
  const size_t at = s.find("encoding", 0);
  if (at == std::string::npos || at > end) return true;
  const size_t open = s.find_first_of("\"'", at);
  const size_t close = s.find(s[open], open + 1);
  const std::string name = s.substr(open + 1, close - open - 1);
  return name == "GB2312" || name == "GBK" || name == "gb2312" || name == "gbk";
}

// The load, both ways in; error of the last.
bool Loads(const std::string& text, std::string* error = nullptr) {
  XmlDocument doc;
  const bool fromBytes = doc.LoadFromBytes(text);
  XmlDocument inPlace;
  const bool kept = inPlace.LoadInPlace(std::string(text));
  EXPECT_EQ(fromBytes, kept) << text;
  EXPECT_EQ(doc.LastError(), inPlace.LastError()) << text;
  if (error) *error = inPlace.LastError();
  return kept;
}

TEST(XmlDocumentWellFormed, FaultsAreRefusedWithTheirPlace) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
  struct Case {
    std::string text;
    std::string error;  // empty: loads
  } cases[] = {
      // Outside the root.
      {"b<b/>", "text before the root element at byte 0"},
      {"<a/>junk", "text after the root element at byte 4"},
      {"<a/>x", "text after the root element at byte 4"},
      {"<a/>x \n", "text after the root element at byte 4"},
      {"<a/>>", "text after the root element at byte 4"},
      {"<a></a> \n>", "text after the root element at byte 9"},
      {"<a/><!-- c -->>", "text after the root element at byte 14"},
      {"<a/><!-- c -->x<?p?>", "text after the root element at byte 14"},
      {"<![CDATA[x]]><a/>", "CDATA section outside the root element at byte 0"},
      {"<a/><![CDATA[x]]>", "CDATA section outside the root element at byte 4"},
      {"&amp;<a/>", "text before the root element at byte 0"},
      {"<a/>&#65;", "text after the root element at byte 4"},
      {"<a/><b/>", "more than one root element at byte 4"},
      {decl + "<a>t</a>\n<a>t</a>\n", "more than one root element at byte " + std::to_string(decl.size() + 9)},
      // In values and texts.
      {"<a v=\"x<y\"/>", "'<' in the value of attribute v at byte 6"},
      {"<a><b v='<'/></a>", "'<' in the value of attribute v at byte 9"},
      {"<a v=\"&#65;<\"/>", "'<' in the value of attribute v at byte 6"},
      {"<a>x]]>y</a>", "']]>' in the text at byte 3"},
      {"<a><b/>]]></a>", "']]>' in the text at byte 7"},
      {"<a>&#65;]]&gt;]]></a>", "']]>' in the text at byte 3"},
      // The declaration.
      {"<?xml?><a/>", "bad XML declaration at byte 5"},
      {"<?xml encoding=\"GB2312\"?><a/>", "bad XML declaration at byte 6"},
      {"<?xml version=\"1 0\"?><a/>", "bad XML declaration at byte 6"},
      {"<?xml version=\"1.0\"encoding=\"GB2312\"?><a/>", "bad XML declaration at byte 19"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"GB2312\"?><a/>", "bad XML declaration at byte 37"},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", "bad XML declaration at byte 20"},
      {"<?xml version=\"1.0\" bogus=\"1\"?><a/>", "bad XML declaration at byte 20"},
      {decl + decl + "<a/>", "declaration not at the start at byte " + std::to_string(decl.size())},
      {"<a/>" + decl, "declaration not at the start at byte 4"},
      {" " + decl + "<a/>", "declaration not at the start at byte 1"},
      // GBK characters cut.
      {"<a>\xB0\xA1\xB0</a>", "broken GBK character at byte 5"},
      {"<a v=\"\xB0\"/>", "broken GBK character at byte 6"},
      {"<a/><!--\xB0\x20-->", "broken GBK character at byte 8"},
      {"<a/>\n<!-- x -->\xB0", "broken GBK character at byte 15"},
      {"<a>" + std::string(129, '\xB0') + "</a>", "broken GBK character at byte 131"},
      // Taken still.
      {"\n <!-- c --><?pi x?>\n<a/>\n<!-- d --> <?pi?>\n", ""},
      {decl + "<a>t</a>\n", ""},
      {"<?xml version='1.0' encoding='GBK' standalone='no' ?><a/>", ""},
      {"<?xml version = \"1.1\"?><a/>", ""},
      {"<?xml-stylesheet href=\"x\"?><a/>", ""},
      {"<a v=\"x]]>y &lt; &#60;\">&lt;]]&gt;<![CDATA[]]]]><!-- ]]> --></a>", ""},
      {"<a>\xB0\xA1\x81\x40\xFE\xFE</a>", ""},
      // A ']' that is a trail byte still ends a CDATA section, so it ends no text either.
      {"<a>\x81]]></a>", "']]>' in the text at byte 3"},
      {"<a>" + std::string(4095, 'x') + "\xB0\xA1</a>", ""},
      {"<a>" + std::string(128, '\xB0') + "\xB0\x40</a>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(Loads(c.text, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    bool known = false;
    const bool expat = ExpatTakes(c.text, &known);
    if (known || !WholeGbkCharacters(c.text)) {
      EXPECT_EQ(expat && WholeGbkCharacters(c.text), c.error.empty());
    }
  }
}

// Each byte value in a value, in a text and after an attribute's name, and
// each one of 0x80 or more after an element's name, both in a whole word of
// the scan and in the last word, which the bytes end: the load takes what
// expat takes, and refuses the same way in both. A byte GBK has no
// character for (0xFF) stands in no name.
TEST(XmlDocumentWellFormed, EachByteInAWholeAndALastWord) {
  const std::string rows = [] {
    std::string r;
    for (int i = 0; i < 20; ++i) r += "<s/>";
    return r;
  }();
  for (int b = 0; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    std::vector<std::string> pieces = {"<a v=\"x" + c + "\">t</a>", "<a v=\"x\">t" + c + "</a>", "<a v" + c + "=\"x\"/>"};
    if (b >= 0x80) pieces.push_back("<a" + c + "/>");
    for (size_t k = 0; k < pieces.size(); ++k) {
      SCOPED_TRACE(pieces[k]);
      const std::string last = "<r>" + pieces[k] + "</r>", whole = "<r>" + pieces[k] + rows + "</r>";
      std::string lastError, wholeError;
      const bool loads = Loads(last, &lastError);
      EXPECT_EQ(Loads(whole, &wholeError), loads);
      EXPECT_EQ(wholeError, lastError);
      bool known = false;
      const bool expat = ExpatTakes(last, &known);
      if (known || !WholeGbkCharacters(last)) {
        EXPECT_EQ(loads, expat && WholeGbkCharacters(last)) << lastError;
      } else if (k >= 2) {
        EXPECT_FALSE(loads);
      }
    }
  }
}

// Every double-byte GBK character at the start of a name, inside one and
// after its colon, in element and attribute names, read from the bytes and
// in the walk over the tree (which a reference leaves the checks to): the
// load takes it where expat takes its character, and a character without a
// Unicode form stands in no name. Left out: a trail byte that ends a name
// for the parser (such as '@' or '['), which it refuses in any name.
TEST(XmlDocumentWellFormed, GbkCharactersInNames) {
  XmlDocument doc;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const bool nameByte = trail >= 0x80 || std::isalpha(trail) || trail == '_';
      if (trail == 0x7F || !nameByte) continue;
      const std::string x{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string texts[] = {"<" + x + "/>",
                                   "<a" + x + "/>",
                                   "<q:" + x + " xmlns:q=\"u\"/>",
                                   "<a v" + x + "=\"1\"/>",
                                   "<a " + x + "=\"&#65;\"/>",
                                   "<a" + x + " v=\"&#65;\"/>",
                                   "<q:" + x + " xmlns:q=\"u\" v=\"&#65;\"/>"};
      for (const std::string& text : texts) {
        bool known = false;
        const bool expat = ExpatTakes(text, &known);
        EXPECT_EQ(doc.LoadFromBytes(text), known && expat) << text << "\n" << doc.LastError();
      }
    }
  }
}

// A GBK character cut by a scan block's edge, or whole across it.
TEST(XmlDocumentWellFormed, GbkCharacterAtTheBlockEdge) {
  for (size_t at = 4080; at <= 4100; ++at) {
    SCOPED_TRACE(at);
    const std::string head = "<a>" + std::string(at - 3, 'x');
    EXPECT_TRUE(Loads(head + "\xB0\xA1</a>"));
    std::string error;
    EXPECT_FALSE(Loads(head + "\xB0</a>", &error));
    EXPECT_EQ(error, "broken GBK character at byte " + std::to_string(at));
  }
}

// A seed's one-byte cuts and inserted markup load exactly when expat takes
// them and they hold whole GBK characters and declare the system's
// encoding (if any).
TEST(XmlDocumentWellFormed, AgreesWithExpatOnChangedSeeds) {
  const char* inserts[] = {"<", ">", "x", "]]>", "&amp;", "<![CDATA[y]]>", "<?xml version=\"1.0\"?>", "<b/>",
                           "\xB0", "\"", "<!-- c -->"};
  size_t refused = 0, taken = 0, unknown = 0;
  for (const std::string& seed : plat::XmlSeedDocuments()) {
    ASSERT_TRUE(Loads(seed)) << seed;
    ASSERT_TRUE(ExpatTakes(seed)) << seed;
    std::vector<std::string> changed;
    for (size_t i = 0; i < seed.size(); ++i) {
      changed.push_back(seed.substr(0, i) + seed.substr(i + 1));
      for (const char* insert : inserts) changed.push_back(seed.substr(0, i) + insert + seed.substr(i));
    }
    for (const char* insert : inserts) changed.push_back(seed + insert);
    for (const std::string& text : changed) {
      bool known = false;
      const bool expat = ExpatTakes(text, &known);
      if (!WholeGbkCharacters(text)) {
        known = true;
      } else if (!known) {
        ++unknown;
        continue;
      }
      const bool expected = expat && WholeGbkCharacters(text) && DeclaresOwnEncoding(text);
      std::string error;
      EXPECT_EQ(Loads(text, &error), expected) << text << "\n" << error;
      ++(expected ? taken : refused);
    }
  }
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(taken, 1000u);
  EXPECT_LT(unknown, 100u);
}

}  // namespace
