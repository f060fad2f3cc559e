// Test fixture of the link-list store: the account's link-list file, its
// contact elements, and a store over the document that the test keeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/stores/linklist.h"
#include "corehub/stores/stores_fixture.h"

namespace lltest {

inline constexpr const char* kFile = "Act/Account.lnk.zv!";
inline constexpr const char* kChunk = "g_pLinkListXML";
// Base64 of GBK texts, written out by hand.
inline constexpr const char* kB64Xiaoming = "0KHD9w==";   // 小明
inline constexpr const char* kB64OldFriend = "wM/F89PR";  // 老朋友

// A contact element: its number, its user_doc's attributes and its own.
inline std::string Man(uint64_t zvid, const std::string& doc = "nickname=\"" + std::string(kB64Xiaoming) + "\"",
                       const std::string& attrs = "") {
  return "<qelo:sn_linkman zvid=\"" + std::to_string(zvid) + "\" " + attrs + "><qelo:user_doc " + doc +
         "/></qelo:sn_linkman>";
}

class LinkListStoreTest : public sttest::AccountStoresTest {
 protected:
  void TearDown() override {
    store.reset();
    AccountStoresTest::TearDown();
  }
  static LinkChunkRecord Chunk(int32_t i) {
    LinkChunkRecord r{};
    EXPECT_TRUE(ILink_GetChunk(i, &r));
    return r;
  }
  std::unique_ptr<IZvLinkList> store;
};

}  // namespace lltest
