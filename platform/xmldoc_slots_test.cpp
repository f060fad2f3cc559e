// An element's attributes taken by the place of their names in one walk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmldoc.h"

namespace {

using plat::XmlAttributeSlots;
using plat::XmlDocument;
using Value = std::optional<std::string_view>;

// A list of names is turned once into slots, and Read then walks an element's attributes and puts
// each value at the index its name has in the list. The array belongs to the caller, holds one
// entry per listed name and is overwritten in full, so it can be reused from element to element.
// Attributes outside the list are passed over, and their order does not matter.
TEST(XmlAttributeSlots, TakesListedNamesInOneWalk) {
  // Names of one length and first, middle and last byte share their slot.
  const std::vector<std::string_view> names = {"zvid", "date", "zxid", "nick", "date", "srvcls", "pg1mode", "pg2mode"};
  XmlAttributeSlots slots(names);
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(
      "<r><e zxid=\"2\" other=\"x\" zvid=\"1\" pg2mode=\"5\" date=\"d&amp;t\" nick=\"\"/><f/></r>"));
  plat::XmlNode e = doc.DocumentElement().FirstChild();
  // The old contents must not survive: srvcls is absent from e, so its entry has to change from
  // stale to nullopt.
  Value values[8] = {"stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale"};
  slots.Read(e, values);
  const Value expected[8] = {"1", "d&t", "2", "", std::nullopt, std::nullopt, std::nullopt, "5"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(values[i], expected[i]) << names[i];
  slots.Read(e.NextSibling(), values);
  for (const Value& v : values) EXPECT_FALSE(v);
  // In the list's order, a name listed twice still goes to its first place.
  ASSERT_TRUE(doc.LoadFromBytes("<r zxid=\"2\" nick=\"n\" date=\"d\" srvcls=\"1\"/>"));
  slots.Read(doc.DocumentElement(), values);
  const Value inOrder[8] = {std::nullopt, "d", "2", "n", std::nullopt, "1", std::nullopt, std::nullopt};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(values[i], inOrder[i]) << names[i];
}

TEST(XmlAttributeSlots, ManyNames) {
  std::vector<std::string> owned;
  for (int i = 0; i < 120; ++i) owned.push_back("a" + std::to_string(i * 7));
  std::vector<std::string_view> names(owned.begin(), owned.end());
  XmlAttributeSlots slots(names);
  std::string row = "<r";
  // Forty of the 120 names, from index 119 down to 2 in steps of three, stand in the reverse of
  // the list's order.
  for (int i = 119; i >= 0; i -= 3) row += " " + owned[static_cast<size_t>(i)] + "=\"" + std::to_string(i) + "\"";
  row += "/>";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(row));
  std::vector<Value> values(names.size());
  slots.Read(doc.DocumentElement(), values.data());
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(i);
    if ((119 - i) % 3 == 0) { EXPECT_EQ(values[static_cast<size_t>(i)], std::to_string(i)); }
    else EXPECT_FALSE(values[static_cast<size_t>(i)]);
  }
}

}  // namespace
