/*
 * Compares the symbols that the built libpageparse.so defines and exports with a fixed set of
 * names. Equality works both ways: a missing function fails the test, and so does a helper that
 * became visible by accident.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/testing.h"

namespace {

TEST(PageparseLibrary, ExportsExactlyTheParserInterface) {
  std::set<std::string> names;
  // Stops here if the library can't be read, as comparing an incomplete set would mislead.
  ASSERT_TRUE(zvtest::DefinedExports(zvtest::BinDir() + "/libpageparse.so", names));
  const std::set<std::string> want = {
      "IMLParser_Initial", "IMLParser_Uninitial", "IMLParser_ClearBuffer", "IMLParser_ExtractDoc4Portal",
      "IMLParser_ExtractMsgRow", "IMLParser_GetMsgCount", "IMLParser_GetMsgNodeByIndex",
      "IMLParser_GetResListCount", "IMLParser_GetResMsgNodeByIndex", "IMLParser_ExtractDoc4Shortcut",
      "IMLParser_GetShortcutListPageNo", "IMLParser_ExtractShortcutList", "IMLParser_ExtractRecommShortcut",
      "IMLParser_ExtractSearchResultShortcut", "IMLParser_GetShortcutCount", "IMLParser_GetShortcutNodeByIndex",
      "IMLParser_GetProviderKeyStr", "IMLParser_GetProviderCode", "IMLParser_GetProviderName",
      "IMLParser_GetProviderIconIndex", "IMLParser_ExtractImageUrl",
  };
  EXPECT_EQ(names, want);
}

}  // namespace
