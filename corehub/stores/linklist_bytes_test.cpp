// The link list's saved bytes against a file the writer saved before: the
// other children of seg_content stay where they stand, the first society
// is replaced and written last, texts escaped as the nodes save them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/stores/linklist.h"
#include "corehub/stores/linklist_fixture.h"
#include "platform/files.h"

namespace {

using lltest::kChunk;
using lltest::kFile;
using LinkListBytesTest = lltest::LinkListStoreTest;

TEST_F(LinkListBytesTest, SavedBytesStayAsTheWriterSavedThem) {
  const std::string content =
      "<!--kept--><qelo:other a=\"1\">t &amp; u</qelo:other>"
      "<qelo:society><qelo:sn_group no=\"0\" name=\"ztK1xLrD09E=\" expanded=\"true\"/></qelo:society>"
      "<qelo:society><qelo:sn_group no=\"5\"/></qelo:society><qelo:after/>";
  store = Open<IZvLinkList>(kFile, kChunk, content);
  ASSERT_TRUE(store->LoadXML());
  ASSERT_TRUE(ILink_AddLinkGroup(3, "大学同学"));
  ASSERT_TRUE(ILink_AddLinkGroup(255, "陌生人"));
  // Group 0 comes from the document, 3 and 255 were just added, and 9 is listed nowhere, so the
  // fourth contact takes the writer's path for a contact without a listed group.
  const uint8_t groups[] = {0, 3, 255, 9};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ILink_AddLinkActRes(static_cast<uint16_t>(1 + i), 1000000ull + static_cast<uint64_t>(i) * 77,
                                    static_cast<uint16_t>(i), "小明朋友", i == 1 ? "" : "张三丰", i, groups[i],
                                    i == 2 ? "老同学" : ""));
    LinkChunkRecord r{};
    ASSERT_TRUE(ILink_GetChunk(i, &r));
    std::strcpy(r.Signature, "今天<天气>很好 & \"晴\"");
    // The face text and the region stand in the document as plain text, so their quotes, angle
    // brackets, ampersand and tab exercise the escaping of attribute values; the signature goes in
    // as Base64, where its markup characters never appear. The region holds two bytes, which the
    // quote and bracket of the last contact fill.
    std::strcpy(r.CustomFaceMD5, i == 0 ? "0123456789abcdef0123456789abcdef" : "a&b<c>\"d\"\te");
    std::strcpy(r.Region, i == 3 ? "\"<" : "&");
    std::strcpy(r.email, "someone@example.org");
    r.bSex = i & 1;
    r.BloodType = static_cast<uint8_t>(i);
    r.BirthdayDt = 30000.5 + i;
    ASSERT_TRUE(ILink_SetChunk(i, &r));
  }
  ASSERT_TRUE(store->Update2DiskCache());
  // The file is compared byte for byte, so a change to attribute order, escaping or the place of a
  // node shows up here even when the reader would take both forms.
  const std::string golden = std::string(ZV_SOURCE_ROOT) + "/corehub/stores/testdata/Account.lnk.zv!";
  EXPECT_EQ(File(kFile), Read(golden));
}

}  // namespace
