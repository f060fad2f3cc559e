// Test fixture of the document stores: a fresh install whose folder is the
// system's base folder, the core's records, the share-chunk registry with
// the seventeen document chunks and the host's document objects placed in
// them (as the host does), a message-box recorder, and a check that a saved
// document is well-formed XML for xmllint once turned into UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/hostdocs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/testrecords.h"
#include "corehub/storage/docchunks.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/xmldoc.h"
#include "tests/support/testing.h"

namespace sttest {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records = std::make_unique<zvtest::ScopedCoreRecords>(install.install());
    ASSERT_TRUE(records->ok);
    ASSERT_EQ(zv::CoreInstallFolder(), install.install());
    ASSERT_TRUE(VekorInitialShareChunk());
    ASSERT_TRUE(zv::AddDocumentShareChunks());
    ASSERT_TRUE(zv::CreateHostDocuments(&VekorSetShareChunk));
  }
  void TearDown() override {
    plat::SetFileFaults(nullptr);
    zv::FreeHostDocuments(&VekorSetShareChunk);
    VekorFreeAllShareChunk();
    records.reset();
  }

  const std::string& Base() const { return install.install(); }
  static plat::XmlDocument* Doc(const char* chunk) { return zv::ShareChunkDocument(chunk); }
  static std::string Read(const std::string& path) {
    std::string s;
    return plat::ReadFile(path, s) ? s : std::string("<missing>");
  }

  // The saved form turned into UTF-8, its declaration naming UTF-8, checked
  // by xmllint.
  ::testing::AssertionResult WellFormed(const std::string& gbkBytes) {
    const std::string gbDecl = "encoding=\"GB2312\"";
    std::string utf8 = plat::GbkToUtf8(gbkBytes);
    size_t at = utf8.find(gbDecl);
    if (at == std::string::npos || at > 40) return ::testing::AssertionFailure() << "no GB2312 declaration";
    utf8.replace(at, gbDecl.size(), "encoding=\"UTF-8\"");
    std::string path = install.program() + "wellformed.xml";
    if (!plat::WriteFile(path, utf8)) return ::testing::AssertionFailure() << "cannot write " << path;
    int rc = 0;
    std::string out = zvtest::RunCommand("xmllint --noout '" + path + "' 2>&1", &rc);
    if (rc != 0 || !out.empty()) return ::testing::AssertionFailure() << "xmllint: " << out;
    return ::testing::AssertionSuccess();
  }

  zvtest::TempInstall install;
  std::unique_ptr<zvtest::ScopedCoreRecords> records;
  plat::MessageBoxRecorder boxes;
};

}  // namespace sttest
