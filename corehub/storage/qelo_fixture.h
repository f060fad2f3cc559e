// Test helpers of the tree documents: a store over a ".box.zv!" path with
// its own document object, sample documents, and short texts of a tree
// and of the saved directory element.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qelobase.h"
#include "corehub/storage/storage_fixture.h"
#include "corehub/storage/qeloitems.h"
#include "platform/files.h"
#include "platform/treeview.h"
#include "platform/xmldoc.h"

namespace sttest {

class TreeStore : public IZvQeloBaseStorage {
 public:
  using IZvQeloBaseStorage::IZvQeloBaseStorage;
  bool Initial() override {
    bDirty = 0;
    return true;
  }
  void MarkModified() override { bDirty = 1; }
  void Reserved() override {}
  bool RebuildXML() override { return true; }
};

// A document: the blank skeleton with `content` inside seg_content.
inline std::string DocWith(const std::string& content) {
  return zv::BlankDocumentHead() + content + zv::BlankDocumentTail();
}

// A directory element; `inner` follows dir_id.
inline std::string Dir(const std::string& id, const std::string& url, const std::string& inner,
                       const std::string& attrs = "") {
  return "<qelo:directory url=\"" + url + "\"" + attrs + "><qelo:dir_id>" + id + "</qelo:dir_id>" + inner +
         "</qelo:directory>";
}
inline std::string List(const std::string& inner) { return "<qelo:dir_list>" + inner + "</qelo:dir_list>"; }
// A file element with a file_box; `inner` follows it.
inline std::string File(const std::string& id, const std::string& url, const std::string& inner = "",
                        const std::string& type = "msgfile", const std::string& attrs = "") {
  return "<qelo:file url=\"" + url + "\"" + attrs + "><qelo:file_id>" + id +
         "</qelo:file_id><qelo:file_box start_page_no=\"2\"/><qelo:file_attrib type=\"" + type + "\"/>" + inner +
         "</qelo:file>";
}

// One line per node in document order: dots for the level, the node's
// text and the item's id.
inline std::string Dump(const plat::TreeView& tv) {
  std::string s;
  for (int i = 0; i < tv.Count(); ++i) {
    const plat::TreeNode* n = tv.Item(i);
    const TQeloItem* item = zv::NodeItem(n);
    s += std::string(n->Level(), '.') + n->Text() + " " + (item ? item->m_strId : "-") + "|";
  }
  return s;
}

// The ids of a folder's file list.
inline std::string ListIds(const TQeloItem* folder) {
  std::string s;
  if (!folder || !folder->m_pFileList) return "<none>";
  for (int i = 0; i < folder->m_pFileList->Count(); ++i) s += folder->m_pFileList->Objects(i)->m_strId + " ";
  return s;
}

// The saved text from the first "<qelo:directory" to the end of seg_content.
inline std::string DirectoryText(const plat::XmlDocument& doc) {
  std::string bytes = doc.SaveToBytes();
  size_t from = bytes.find("<qelo:directory");
  size_t to = bytes.rfind("</qelo:seg_content>");
  if (from == std::string::npos || to == std::string::npos || to < from) return "<none>";
  return bytes.substr(from, to - from);
}

class QeloTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    zv::OwnQeloItems(tv);
    path = Base() + "Mv/Test.box.zv!";
    ASSERT_TRUE(plat::CreateFolders(Base() + "Mv/"));
  }
  // Writes the document and loads it into a new store of the mode.
  ::testing::AssertionResult Load(const std::string& bytes, int mode = 1) {
    if (!plat::WriteFile(path, bytes)) return ::testing::AssertionFailure() << "cannot write";
    store = std::make_unique<TreeStore>(mode, path, &doc);
    if (!store->LoadFile()) return ::testing::AssertionFailure() << "not loaded";
    return ::testing::AssertionSuccess();
  }

  plat::XmlDocument doc;
  plat::TreeView tv;  // frees its items when it goes
  std::string path;
  std::unique_ptr<TreeStore> store;
};

}  // namespace sttest
