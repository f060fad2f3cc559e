#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/testing.h"

namespace {

TEST(PageparseLibrary, ExportsExactlyTheParserInterface) {
  int status = -1;
  std::string out = zvtest::RunCommand("nm -D --defined-only '" + zvtest::BinDir() + "/libpageparse.so'", &status);
  ASSERT_EQ(status, 0);
  std::set<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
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
