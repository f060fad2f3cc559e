// The date texts of the segments, read one after another as a load does.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "corehub/presence/prsncast.h"

namespace {

// Reads date texts in one fixed order, repeating some after others, so a result carried over from
// an earlier read would show. The fallback differs in each row, so a value taken from it stands
// out.
TEST(PrsnTimeOf, EachTextGivesItsOwnTimeWhateverWasReadBefore) {
  struct Case {
    std::optional<std::string_view> text;
    int32_t fallback;
    // The fallback counts only for an absent text; 14:07:09 adds 50829 seconds to 1267747200,
    // giving 1267798029.
    int32_t time;
  } cases[] = {
      {"2010/03/05", 1, 1267747200},
      {"2010/03/05", 2, 1267747200},
      {"2010/03/05 14:07:09", 3, 1267798029},
      {"not a date", 4, 0},  // read as 1970
      {std::nullopt, 5, 5},
      {"2010/03/05", 6, 1267747200},
      {"2010/03/05 14:07:09", 7, 1267798029},
      {"2010/03/05 14:07:09 with a tail too long to keep", 8, 1267798029},
      {"2010/03/05 14:07:10", 10, 1267798030},
      {"2010/03/05 14:07:09", 9, 1267798029},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(absent)"));
    EXPECT_EQ(zv::PrsnTimeOf(c.text, c.fallback), c.time);
  }
}

}  // namespace
