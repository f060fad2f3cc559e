// A load takes only well-formed XML with namespaces, held against expat's
// namespace-aware parser reading the bytes as GBK (its characters from the
// converter): on a table of faults outside the root, in values, texts, the
// declaration and the DOCTYPE, on every GBK character in every place of a
// name, and on small changes of the fuzz seeds. The loader's own encoding
// rules are the only differences allowed (see platform/README.md).
#include <gtest/gtest.h>

#include <expat.h>
#include <iconv.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmldoc.h"
#include "platform/xmldoc_seeds.h"

namespace {

using plat::XmlDocument;

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c != 0x7F && c != 0xFF; }

// The code point of each double-byte GBK character by the converter, by its
// lead byte less 0x80 and its trail byte: -1 where the trail is none; a
// private-use one where GBK's converter has no character for the pair,
// which text may hold and no name, as the loader keeps text bytes as they
// stand and looks up the characters of names only.
const int32_t* GbkCodes() {
  static const std::unique_ptr<int32_t[]> codes = [] {
    auto t = std::make_unique<int32_t[]>(0x8000);
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        int32_t& code = t[(lead - 0x80) << 8 | trail];
        code = -1;
        if (!IsTrail(static_cast<unsigned char>(trail))) continue;
        code = 0xE000;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[4] = {};
        char* from = in;
        char* to = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &from, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
          code = static_cast<int32_t>(out[0] | out[1] << 8 | out[2] << 16 | uint32_t{out[3]} << 24);
      }
    iconv_close(cd);
    return t;
  }();
  return codes.get();
}

int ConvertGbk(void*, const char* s) {
  return GbkCodes()[(static_cast<unsigned char>(s[0]) - 0x80) << 8 | static_cast<unsigned char>(s[1])];
}

int GbkEncoding(void*, const XML_Char*, XML_Encoding* info) {
  for (int b = 0; b < 256; ++b) info->map[b] = b < 0x80 ? b : IsLead(static_cast<unsigned char>(b)) ? -2 : -1;
  info->data = nullptr;
  info->convert = ConvertGbk;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// expat's reading of the bytes as GBK, whatever the declaration names.
bool ExpatTakes(const std::string& gbk) {
  static XML_Parser parser = [] {
    XML_Parser p = XML_ParserCreateNS("GBK", ' ');
    return p;
  }();
  XML_ParserReset(parser, "GBK");
  XML_SetUnknownEncodingHandler(parser, GbkEncoding, nullptr);
  return XML_Parse(parser, gbk.data(), static_cast<int>(gbk.size()), 1) == XML_STATUS_OK;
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

// What the loader should make of a text: expat's reading but for its rules.
bool Expected(const std::string& s) { return ExpatTakes(s) && DeclaresOwnEncoding(s); }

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
      {"<?xml version=\"1.0:\"?><a/>", "bad XML declaration at byte 6"},
      {"<?xml version=\"1.0\"encoding=\"GB2312\"?><a/>", "bad XML declaration at byte 19"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"GB2312\"?><a/>", "bad XML declaration at byte 37"},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", "bad XML declaration at byte 20"},
      {"<?xml version=\"1.0\" bogus=\"1\"?><a/>", "bad XML declaration at byte 20"},
      {decl + decl + "<a/>", "declaration not at the start at byte " + std::to_string(decl.size())},
      {"<a/>" + decl, "declaration not at the start at byte 4"},
      {" " + decl + "<a/>", "declaration not at the start at byte 1"},
      // Processing instructions.
      {"<?a:b x?><a/>", "bad processing instruction target a:b"},
      {"<a><?p:q?></a>", "bad processing instruction target p:q"},
      {"<a/><?\xA1\xA1 x?>", "bad processing instruction target \xA1\xA1"},
      // GBK characters cut, and bytes of none.
      {"<a>\xB0\xA1\xB0</a>", "broken GBK character at byte 5"},
      {"<a v=\"\xB0\"/>", "broken GBK character at byte 6"},
      {"<a/><!--\xB0\x20-->", "broken GBK character at byte 8"},
      {"<a/>\n<!-- x -->\xB0", "broken GBK character at byte 15"},
      {"<a>" + std::string(129, '\xB0') + "</a>", "broken GBK character at byte 131"},
      {"<a>\x80</a>", "broken GBK character at byte 3"},
      {"<a v=\"x\xFF\"/>", "broken GBK character at byte 7"},
      {"<a>\xB0\xA1\x80</a>", "broken GBK character at byte 5"},
      {"<a><!--\xFF--></a>", "broken GBK character at byte 7"},
      {"<a>" + std::string(4095, 'x') + "\x80</a>", "broken GBK character at byte 4098"},
      // Taken still.
      {"\n <!-- c --><?pi x?>\n<a/>\n<!-- d --> <?pi?>\n", ""},
      {decl + "<a>t</a>\n", ""},
      {"<?xml version='1.0' encoding='GBK' standalone='no' ?><a/>", ""},
      {"<?xml version = \"1.1\"?><a/>", ""},
      {"<?xml version=\"\"?><a/>", ""},
      {"<?xml-stylesheet href=\"x\"?><a/>", ""},
      {"<a v=\"x]]>y &lt; &#60;\">&lt;]]&gt;<![CDATA[]]]]><!-- ]]> --></a>", ""},
      {"<a>\xB0\xA1\x81\x40\xFE\xFE\x81\x80</a>", ""},
      {"<a>" + std::string(4095, 'x') + "\xB0\xA1</a>", ""},
      {"<a>" + std::string(128, '\xB0') + "\xB0\x40</a>", ""},
      // A ']' that is a trail byte is part of its character, in a text and
      // in a CDATA section, whether the load reads the bytes or walks the tree.
      {"<a>\x81]]></a>", ""},
      {"<a>&#65;\x81]]></a>", ""},
      {"<a>\x81]]]></a>", "']]>' in the text at byte 3"},
      {"<a><![CDATA[\x81]]>]]></a>", ""},
      {"<a>&#65;<![CDATA[\r\n\x81]]>]]></a>", ""},
      {"<a><![CDATA[\x81]]>]]>]]></a>", "']]>' in the text at byte 19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(Loads(c.text, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Expected(c.text), c.error.empty());
  }
}

// The version as expat reads it: each printable byte after "1.0", alone
// and at the start.
TEST(XmlDocumentWellFormed, VersionsAsExpatReadsThem) {
  for (int b = 0x20; b < 0x7F; ++b) {
    if (b == '"') continue;
    const std::string c(1, static_cast<char>(b));
    for (const std::string& version : {"1.0" + c, c, c + "1"}) {
      const std::string text = "<?xml version=\"" + version + "\"?><a/>";
      SCOPED_TRACE(text);
      EXPECT_EQ(Loads(text), Expected(text));
    }
  }
}

// A DOCTYPE stands once, before the root, as XML writes it; the load reads
// no DTD, so one that declares anything is refused where expat reads it.
TEST(XmlDocumentWellFormed, DoctypePlacesAndForms) {
  const std::string decl = "<?xml version=\"1.0\"?>";
  struct Case {
    std::string text;
    std::string error;  // empty: loads
    bool declares = false;  // expat reads its declarations
  } cases[] = {
      {"<!DOCTYPE a><a/>", ""},
      {decl + "<!-- c --><!DOCTYPE a>\n<?p x?><a/>", ""},
      {"<!DOCTYPE a SYSTEM \"x.dtd\"><a/>", ""},
      {"<!DOCTYPE a PUBLIC \"-//x//y\" 'z'><a/>", ""},
      {"<!DOCTYPE a SYSTEM 'x' [ <!-- ] --> <?p ]?> ] ><a/>", ""},
      {"<!DOCTYPE a[]><a/>", ""},
      {"<!DOCTYPE q:b><a/>", ""},
      {"<!DOCTYPE \x81]><a/>", ""},
      {"<!DOCTYPE \x81[ [ ]><a/>", ""},
      {"<a/><!DOCTYPE a>", "DOCTYPE after the root element at byte 4"},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "more than one DOCTYPE at byte 12"},
      {"<a><!DOCTYPE a></a>", "Error parsing document type declaration at byte 3"},
      {"<!DOCTYPE><a/>", "bad DOCTYPE at byte 0"},
      {decl + "<!DOCTYPEa><a/>", "bad DOCTYPE at byte " + std::to_string(decl.size())},
      {"<!DOCTYPE a b><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a PUBLIC \"x\"><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a PUBLIC \"x{\" \"y\"><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a SYSTEM><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE 1a><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE \xA1\xA1><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a [ x ]><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a [<!-- -- -->]><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a [<?x:y?>]><a/>", "bad DOCTYPE at byte 0"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", "bad DOCTYPE at byte 0", true},
      {"<!DOCTYPE a [<!ATTLIST a v CDATA \"1\">]><a/>", "bad DOCTYPE at byte 0", true},
      {"<!DOCTYPE a [%e;]><a/>", "bad DOCTYPE at byte 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(Loads(c.text, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Expected(c.text), c.error.empty() || c.declares);
  }
}

// Each byte value in a value, in a text and after an attribute's name, and
// each one of 0x80 or more after an element's name, both in a whole word of
// the scan and in the last word, which the bytes end: the load takes what
// expat takes, and refuses the same way in both.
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
    for (const std::string& piece : pieces) {
      SCOPED_TRACE(piece);
      const std::string last = "<r>" + piece + "</r>", whole = "<r>" + piece + rows + "</r>";
      std::string lastError, wholeError;
      const bool loads = Loads(last, &lastError);
      EXPECT_EQ(Loads(whole, &wholeError), loads);
      EXPECT_EQ(wholeError, lastError);
      EXPECT_EQ(loads, Expected(last)) << lastError;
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

// Names whose GBK characters end in a byte that is markup when it stands
// alone ('@', '[', '\\', ']', '{', ...) come back from a load as they
// stood, in the tree and in a save, and so do the texts around them; a
// CDATA section keeps a ']' trail byte that the parse must not end it at.
TEST(XmlDocumentWellFormed, TrailBytesOfNamesComeBackAsTheyStood) {
  struct Case {
    std::string text;
    std::string root, attribute, value, text0;  // the root's name, its first attribute's, the text of its first child
  } cases[] = {
      {"<\x81@ \x81]=\"\x81[\">\x81]]]&gt;</\x81@>", "\x81@", "\x81]", "\x81[", "\x81]]]>"},
      {"<\x81@ \x81]=\"&#65;\x81[\">\x81{&#65;</\x81@>", "\x81@", "\x81]", "A\x81[", "\x81{A"},
      {"<q:\x81| xmlns:q=\"u\" \x81}='1'><![CDATA[\r\n\x81]]>\x81\\]]></q:\x81|>", "q:\x81|", "xmlns:q", "u",
       "\n\x81]]>\x81\\"},
      {"<!DOCTYPE \x81] [<?\x81~ \x81]]?>]><?\x81^ x?><a \x81`=\"v\">&amp;\r\n\x81@</a>", "a", "\x81`", "v", "&\n\x81@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool inPlace : {false, true}) {
      XmlDocument doc;
      ASSERT_TRUE(inPlace ? doc.LoadInPlace(std::string(c.text)) : doc.LoadFromBytes(c.text)) << doc.LastError();
      const plat::XmlNode root = doc.DocumentElement();
      EXPECT_EQ(root.NodeName(), c.root);
      std::string name, value;
      root.ForEachAttribute([&](std::string_view n, std::string_view v) {
        if (name.empty()) name = n, value = v;
      });
      EXPECT_EQ(name, c.attribute);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(root.FirstChild().Text(), c.text0);
      const std::string saved = doc.SaveToBytes();
      XmlDocument again;
      ASSERT_TRUE(again.LoadFromBytes(saved)) << saved << "\n" << again.LastError();
      EXPECT_EQ(again.SaveToBytes(), saved);
      EXPECT_EQ(again.DocumentElement().NodeName(), c.root);
    }
  }
}

// A seed's one-byte cuts and inserted markup load exactly when expat takes
// them and they declare the system's encoding (if any).
TEST(XmlDocumentWellFormed, AgreesWithExpatOnChangedSeeds) {
  const char* inserts[] = {"<", ">", "x", "]]>", "&amp;", "<![CDATA[y]]>", "<?xml version=\"1.0\"?>", "<b/>",
                           "\xB0", "\"", "<!-- c -->", "\x81]", "\x81@", "\x80", "<!DOCTYPE a>", "<?p:q?>"};
  size_t refused = 0, taken = 0;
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
      const bool expected = Expected(text);
      std::string error;
      EXPECT_EQ(Loads(text, &error), expected) << text << "\n" << error;
      ++(expected ? taken : refused);
    }
  }
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(taken, 1000u);
}

// Every double-byte GBK character in every place of a name: at the start
// of an element's, inside it, as its prefix and after its colon, likewise
// in attribute names and processing instruction targets, in an end tag and
// a DOCTYPE; read from the bytes and in the walk over the tree (which a
// reference leaves the checks to). The load takes it where expat takes its
// character; a pair without a Unicode form stands in no name. A suite a
// kind of name, each a few seconds.
using Place = std::string (*)(const std::string& x);

void EveryCharacterIn(std::initializer_list<Place> places) {
  XmlDocument doc;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string x{static_cast<char>(lead), static_cast<char>(trail)};
      for (Place place : places) {
        const std::string text = place(x);
        EXPECT_EQ(doc.LoadFromBytes(text), Expected(text)) << text << "\n" << doc.LastError();
      }
    }
  }
}

TEST(XmlGbkElementNames, EveryCharacterInEveryPlace) {
  EveryCharacterIn({[](const std::string& x) { return "<" + x + "/>"; },
                    [](const std::string& x) { return "<a" + x + "></a" + x + ">"; },
                    [](const std::string& x) { return "<q:" + x + " xmlns:q=\"u\"/>"; },
                    [](const std::string& x) { return "<" + x + ":a xmlns:" + x + "=\"u\"/>"; },
                    [](const std::string& x) { return "<q:" + x + " xmlns:q=\"u\" v=\"&#65;\"></q:" + x + ">"; }});
}

TEST(XmlGbkAttributeNames, EveryCharacterInEveryPlace) {
  EveryCharacterIn({[](const std::string& x) { return "<a v" + x + "=\"1\"/>"; },
                    [](const std::string& x) { return "<a " + x + "=\"&#65;\"/>"; },
                    [](const std::string& x) { return "<a q:" + x + "=\"1\" xmlns:q=\"u\"/>"; },
                    [](const std::string& x) { return "<a" + x + " v=\"&#65;\"/>"; }});
}

TEST(XmlGbkTargetNames, EveryCharacterInEveryPlace) {
  EveryCharacterIn({[](const std::string& x) { return "<?" + x + " d?><a/>"; },
                    [](const std::string& x) { return "<a><?p" + x + "?></a>"; },
                    [](const std::string& x) { return "<!DOCTYPE " + x + "><a/>"; }});
}


// Documents strung together from pieces of markup, GBK characters with the
// trail bytes the parser reads as markup among them, by a fixed sequence:
// the load takes each exactly when expat does.
TEST(XmlTokenDocuments, AgreeWithExpat) {
  const char* pieces[] = {
      "<a", "<b", ">", "/>", "</a>", "</b>", " ", "v=\"", "w='", "\"", "'", "=", "x", ":", "q:", " xmlns:q=\"u\"", "\r\n",
      "\x81@", "\x81]", "\x81[", "\x81|", "\x81\\", "\x81}", "\x81~", "\xB0\xA1", "\x80", "&amp;", "&#65;", "<![CDATA[",
      "]]>", "]>", "<!--", "-->", "<?p", "<?", "?>", "<!DOCTYPE a", "[", "]", "<a>", "<b>", " \x81@=\"x>y\"", "<\x81@",
      "</\x81@>", "<a \x81]='\"' \x81@=\"1\">", "<\x81[ v='>'>", "</\x81[>", " \x81{=\"\x81]\"", "<?\x81@ ?>",
      "<![CDATA[\x81]]>", "<!DOCTYPE \x81] SYSTEM '\x81]'>", "<q:\x81@ xmlns:q='u'>", "</q:\x81@>", "\x81]]]>"};
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 12;
  };
  size_t taken = 0;
  for (int k = 0; k < 40000; ++k) {
    std::string text = next() % 4 ? "<r>" : "";
    for (uint32_t i = 0, n = 1 + next() % 12; i < n; ++i) text += pieces[next() % std::size(pieces)];
    if (next() % 2) text += "</r>";
    const bool expected = Expected(text);
    std::string error;
    EXPECT_EQ(Loads(text, &error), expected) << text << "\n" << error;
    taken += expected;
  }
  EXPECT_GT(taken, 1000u);
}

}  // namespace
