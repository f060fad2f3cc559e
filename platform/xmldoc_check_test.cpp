// The checks a load makes over the parsed tree: repeated attributes,
// prefixes in and out of scope, control bytes anywhere in a large document.
#include <gtest/gtest.h>

#include <string>

#include "platform/xmldoc.h"

namespace {

using plat::XmlDocument;

TEST(XmlDocumentCheck, AttributeNamesAndPrefixes) {
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      // Same length, first and last byte, yet different names.
      {"<a axyb=\"1\" ayxb=\"2\" azzb=\"3\"/>", true},
      {"<a x=\"1\" y=\"2\" z=\"3\" x=\"4\"/>", false},
      {"<a abcd=\"1\" axyd=\"2\" abcd=\"3\"/>", false},
      // Same length and first and last two bytes; and one byte after
      // different blanks.
      {"<a abxcd=\"1\" ayxcd=\"2\"/>", true},
      {"<a abxcd=\"1\" ayxcd=\"2\" abxcd=\"3\"/>", false},
      {"<a x=\"1\"\nx=\"2\"/>", false},
      {"<a><b v=\"1\"/><b v=\"2\"/></a>", true},
      // A declaration ends with its element; an ancestor's holds below.
      {"<a><b xmlns:p=\"urn:p\"><c><p:d/></c></b><e><p:f/></e></a>", false},
      {"<a><b xmlns:p=\"urn:p\"><c><p:d p:v=\"1\"/></c></b><e/></a>", true},
      {"<a xmlns:p=\"urn:p\"><b xmlns:q=\"urn:q\"/><p:c><q:d/></p:c></a>", false},
      {"<a><b xmlns:p=\"urn:p\" p:v=\"1\"/><c p:v=\"1\"/></a>", false},
      {"<a xmlns:p=\"urn:p\"><b><c/></b><p:d/></a>", true},
      {"<a:b:c xmlns:a=\"urn:a\"/>", false},
      {"<a v:=\"1\"/>", false},
      // A declaration on an empty element ends with it too.
      {"<a><p:b xmlns:p=\"urn:p\"/><p:c/></a>", false},
      {"<a><p:b xmlns:p=\"urn:p\" p:v=\"1\"/><c/></a>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument doc;
    EXPECT_EQ(doc.LoadFromBytes(c.text), c.loads) << doc.LastError();
    EXPECT_EQ(doc.LoadInPlace(std::string(c.text)), c.loads) << doc.LastError();
  }
}

// The checks are read from the bytes a 4096-byte block at a time: a fault,
// or a construct that is none, reads the same wherever it stands against a
// block's edge, and a fault is named as when it stands alone.
TEST(XmlDocumentCheck, FaultsAndFineTagsAcrossTheBlockEdge) {
  const std::string longName(70, 'n');
  struct Case {
    std::string tag;
    std::string error;  // empty: loads
  } cases[] = {
      {"<i a=\"1\" b=\"2\" a=\"3\"/>", "attribute a repeated on i"},
      {"<i axyb=\"1\" ayxb=\"2\">t</i>", ""},
      {"<q:i/>", "undeclared prefix on q:i"},
      {"<i q:a=\"1\"/>", "undeclared prefix on attribute q:a"},
      {"<:i/>", "bad element name :i"},
      {"<i a:=\"1\"/>", "bad attribute name a:"},
      {"<" + longName + ":/>", "bad element name " + longName + ":"},
      {"<p:" + longName + " " + longName + "=\"1\" p:" + longName + "=\"2\"/>", ""},
      {"<i xmlns:q=\"\"/>", "bad declaration xmlns:q"},
      // GBK characters in names: U+3000 and U+3001 stand in no name,
      // U+00B7 in one but at no part's start, nor does a digit.
      {"<i\xA1\xA1/>", "bad element name i\xA1\xA1"},
      {"<i a\xA1\xA2=\"1\"/>", "bad attribute name a\xA1\xA2"},
      {"<p:\xA1\xA4i/>", "bad element name p:\xA1\xA4i"},
      {"<p:1i/>", "bad element name p:1i"},
      {"<p:i/><p:1i/>", "bad element name p:1i"},
      {"<p:i/><p:i\xA1\xA2/>", "bad element name p:i\xA1\xA2"},
      {"<\xD6\xD0 \xD6\xD0\xA1\xA4=\"1\">t</\xD6\xD0>", ""},
      {"<!-- a -- b -->", "'--' in a comment"},
      {"<![CDATA[<!-- -- --> <q:i/>]]>", ""},
      {"<p:i p:a=\"1\" b='x\"y' c = \"2\"\n\td=\"&amp;&lt;\"></p:i >", ""},
      {"<i a=\"x>y\" b=\"/i>\">text &gt; more</i>", ""},
  };
  for (const Case& c : cases) {
    for (size_t at = 4050; at <= 4100; ++at) {
      SCOPED_TRACE(c.tag + " at " + std::to_string(at));
      std::string doc = "<r xmlns:p=\"urn:p\">";
      while (doc.size() + 12 <= at) doc += "<e v=\"1\"/>\n";
      doc += std::string(at - doc.size(), ' ') + c.tag + "</r>";
      XmlDocument d;
      EXPECT_EQ(d.LoadFromBytes(doc), c.error.empty());
      EXPECT_EQ(d.LastError(), c.error);
    }
  }
}

// A tag among rows of its element with other names, or the same names in
// another order, number or form, is checked as if it stood alone: the rows
// before it never stand for its names. Also where the block's edge cuts it.
TEST(XmlDocumentCheck, ATagAmongRowsOfItsElement) {
  const std::string longName(14, 'n');
  struct Case {
    std::string row, tag;
    std::string error;  // empty: loads
  } cases[] = {
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" b=\"2\" a=\"3\"/>", "attribute a repeated on e"},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" a=\"2\"/>", "attribute a repeated on e"},
      {"<e a=\"1\" b=\"2\"/>", "<e b=\"1\" b=\"2\"/>", "attribute b repeated on e"},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\"\nb=\"2\" a=\"3\"/>", "attribute a repeated on e"},
      {"<e a=\"1\" xa=\"2\"/>", "<e xa=\"1\" xa=\"2\"/>", "attribute xa repeated on e"},
      {"<e ab=\"1\" c=\"2\"/>", "<e b=\"1\" c=\"2\" b=\"3\"/>", "attribute b repeated on e"},
      {"<e abcd=\"1\" c=\"2\"/>", "<e d=\"1\" c=\"2\" d=\"3\"/>", "attribute d repeated on e"},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" q:b=\"2\"/>", "undeclared prefix on attribute q:b"},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" b\xA1\xA1=\"2\"/>", "bad attribute name b\xA1\xA1"},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1<\" b=\"2\"/>", "'<' in the value of attribute a at byte "},
      {"<e " + longName + "=\"1\" b=\"2\"/>", "<e " + longName + "=\"1\" b=\"2\" " + longName + "=\"3\"/>",
       "attribute " + longName + " repeated on e"},
      {"<f a=\"1\" b=\"2\"/>", "<e a=\"1\" b=\"2\" a=\"3\"/>", "attribute a repeated on e"},
      {"<e a=\"1\" b=\"2\"/>", "<e b=\"1\" a=\"2\"/>", ""},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\"/>", ""},
      {"<e a=\"1\" b=\"2\"/>", "<e a=\"1\" b=\"2\" c=\"3\"/>", ""},
      {"<e a=\"1\" b=\"2\"/>", "<e xa=\"1\" b=\"2\">t</e>", ""},
      {"<e a=\"1\" b=\"2\"/>", "<e a = \"1\" b='2'/>", ""},
  };
  for (const Case& c : cases) {
    for (size_t at = 4060; at <= 4100; ++at) {
      SCOPED_TRACE(c.tag + " at " + std::to_string(at));
      std::string doc = "<r>";
      while (doc.size() + c.row.size() + 1 <= at) doc += c.row + "\n";
      doc += std::string(at - doc.size(), ' ') + c.tag;
      for (int i = 0; i < 8; ++i) doc += "\n" + c.row;
      doc += "</r>";
      XmlDocument d;
      EXPECT_EQ(d.LoadFromBytes(doc), c.error.empty());
      EXPECT_EQ(d.LastError().substr(0, c.error.size()), c.error);
    }
  }
}

// The bytes are scanned a block at a time: a control byte is found in any
// block and at its edges, and named at its place.
TEST(XmlDocumentCheck, ControlByteAnywhereInALargeDocument) {
  std::string body;
  while (body.size() < 20000) body += "<i v=\"abcdefgh\">text &amp; more</i>";
  const std::string good = "<r>" + body + "</r>";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(good)) << doc.LastError();
  for (size_t at : {size_t{10}, size_t{4095}, size_t{4096}, size_t{8191}, good.size() - 6}) {
    SCOPED_TRACE(at);
    std::string bad = good;
    bad[at] = '\x1F';
    EXPECT_FALSE(doc.LoadFromBytes(bad));
    EXPECT_EQ(doc.LastError(), "control character at byte " + std::to_string(at));
  }
}

}  // namespace
