// Whether an element binds namespaces of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/xmldoc.h"

namespace {

// Each row's element is loaded as the child of a root that binds p itself, so a child can count
// only through its own attributes: the bare e inherits p and still answers false. Names that
// merely resemble xmlns do not count.
TEST(XmlNodeDeclaresNamespaces, OnlyXmlnsAttributesCount) {
  struct Case {
    const char* element;
    bool declares;
  } cases[] = {
      {"<e/>", false},
      {"<e a=\"1\" b=\"2\"/>", false},
      {"<e xmlns=\"urn:a\"/>", true},
      {"<p:e xmlns:p=\"urn:a\"/>", true},
      {"<e a=\"1\" xmlns:q=\"urn:a\"/>", true},
      {"<e xmlnsx=\"1\" xmln=\"2\" x=\"3\"/>", false},
  };
  for (const Case& c : cases) {
    plat::XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(std::string("<r xmlns:p=\"urn:p\">") + c.element + "</r>")) << c.element;
    plat::XmlNode r = doc.DocumentElement();
    EXPECT_EQ(r.FirstChild().DeclaresNamespaces(), c.declares) << c.element;
    EXPECT_TRUE(r.DeclaresNamespaces());
  }
  plat::XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes("<r xmlns=\"urn:a\">text</r>"));
  EXPECT_FALSE(doc.DocumentElement().FirstChild().DeclaresNamespaces());  // a text node
  // A handle that holds no node answers false too.
  EXPECT_FALSE(plat::XmlNode().DeclaresNamespaces());
}

}  // namespace
