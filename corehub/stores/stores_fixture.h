// Test fixture of the settings stores: the document-store fixture with
// helpers that write a settings document around a given seg_content, make
// a store over its host document and read the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/storage_fixture.h"
#include "platform/files.h"

namespace sttest {

class StoresTest : public StorageTest {
 protected:
  static TZvSysEnvConfig& Sys() { return *g_pZvSysEnvConfig; }
  static TZvBrowserConfig& Browser() { return *g_pZvSysEnvConfig->pBrowserConfig; }

  // "<qelo:name>text</qelo:name>", or "<qelo:name/>" for an empty text.
  static std::string Q(const std::string& name, const std::string& text) {
    if (text.empty()) return "<qelo:" + name + "/>";
    return "<qelo:" + name + ">" + text + "</qelo:" + name + ">";
  }
  static std::string Document(const std::string& content) {
    return zv::BlankDocumentHead() + content + zv::BlankDocumentTail();
  }

  // Writes the document and makes a store over the chunk's document
  // object: Initial and LoadFile done.
  template <typename Store>
  std::unique_ptr<Store> Open(const std::string& file, const char* chunk, const std::string& content) {
    std::string path = Base() + file;
    EXPECT_TRUE(plat::WriteFile(path, Document(content)));
    auto store = std::make_unique<Store>(path, Doc(chunk));
    EXPECT_TRUE(store->Initial());
    EXPECT_TRUE(store->LoadFile());
    return store;
  }

  std::string File(const std::string& file) { return Read(Base() + file); }

  // The saved document's seg_content, between the blank document's head
  // and tail, when the file has that frame.
  std::string SavedContent(const std::string& file) {
    std::string s = File(file), head = zv::BlankDocumentHead(), tail = zv::BlankDocumentTail();
    EXPECT_EQ(s.rfind(head.substr(0, head.find("<rdf:RDF")), 0), 0u);
    size_t from = s.find("<qelo:seg_content>"), to = s.rfind("</qelo:seg_content>");
    if (from == std::string::npos || to == std::string::npos) return s;
    from += std::string("<qelo:seg_content>").size();
    return s.substr(from, to - from);
  }

  // Local names of seg_content's child elements in document order.
  static std::vector<std::string> ChildNames(plat::XmlDocument* doc) {
    std::vector<std::string> names;
    plat::XmlNode root = doc->FindNode("RDF", zv::kRdfNamespace);
    plat::XmlNode content = root.FindNode("seg_content", zv::kQeloNamespace);
    for (plat::XmlNode n = content.FirstChild(); n; n = n.NextSibling())
      if (n.NodeType() == plat::XmlNodeType::Element) names.emplace_back(n.LocalName());
    return names;
  }

  // xmllint, the independent reader, reads the file of the install.
  bool XmllintReads(const std::string& file) const {
    return std::system(("xmllint --noout '" + Base() + file + "' 2>/dev/null").c_str()) == 0;
  }

  // After a load that met a number that is no number: the next save keeps
  // the file byte for byte, the log line names where, and xmllint still
  // reads the file.
  template <typename Store>
  void ExpectSaveKeepsFile(Store& store, const std::string& file, const std::string& where) {
    const std::string before = File(file);
    EXPECT_FALSE(store.Update2DiskCache());
    EXPECT_EQ(File(file), before);
    EXPECT_TRUE(LogHas(Base() + file + " not saved: not read whole, at " + where)) << where;
    EXPECT_TRUE(XmllintReads(file));
  }

  bool LogHas(const std::string& text) const {
    for (const std::string& line : install.LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// The account's stores: its folder made and the account open.
class AccountStoresTest : public StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    ASSERT_TRUE(plat::CreateFolder(Base() + "Act"));
    g_pZvActEnvConfig->bSignedOut = 0;
  }
};

}  // namespace sttest
