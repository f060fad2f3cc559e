/*
 * Checks the tool library's life from creation to release, the blank document it is built on, and
 * the host documents kept in the share chunks. The tests run on the shared storage fixture and
 * change global state, namely _FormToolLib and the chunk registry, so the first one asserts that
 * no library exists before it makes its own.
 */
#include "corehub/storage/formtoollib.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/hostdocs.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/storage/docchunks.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/storage_fixture.h"
#include "platform/treeview.h"

namespace {

// The compact form of the head, compared byte for byte: its namespace lines have no indentation,
// unlike those of the text loaded into XMLDocumentBlank. It ends right behind the opening
// seg_content tag, where content would follow.
const char* const kExpectedHead =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<rdf:RDF\n"
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "xmlns:rdfs=\"http://www.w3.org/2000/01/rdf-schema#\"\n"
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\">\n"
    "<qelo:seg_content>";

using ToolLibTest = sttest::StorageTest;

TEST_F(ToolLibTest, CreateAllocatesAndFreeClears) {
  ASSERT_EQ(_FormToolLib, nullptr);
  ASSERT_TRUE(zv::CreateFormToolLib());
  TFormToolLib* t = _FormToolLib;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bBuffersReady, 1);
  const auto* b1 = static_cast<const unsigned char*>(t->m_pWorkBuf1M);
  const auto* b2 = static_cast<const unsigned char*>(t->m_pWorkBuf128K);
  ASSERT_TRUE(b1 && b2);
  // Every byte is looked at, because the buffers are promised to be zero-filled and not just
  // allocated.
  EXPECT_TRUE(std::all_of(b1, b1 + TFormToolLib::kWorkBuf1MSize, [](unsigned char c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(b2, b2 + TFormToolLib::kWorkBuf128KSize, [](unsigned char c) { return c == 0; }));
  EXPECT_EQ(t->m_strBlankHead, kExpectedHead);
  EXPECT_EQ(t->m_strBlankTail, "</qelo:seg_content>\n</rdf:RDF>");
  for (plat::TreeView* view : {t->TreeViewPrsnView, t->TreeViewPrsnIn, t->TreeViewPrsnOut, t->TreeViewPrsnFav,
                               t->TreeViewChat, t->TreeViewActiveMsg}) {
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Count(), 0);
    EXPECT_TRUE(view->HasDeletionHook());
  }

  // The indented blank document is loaded; the others are empty.
  plat::XmlNode root = t->XMLDocumentBlank.FindNode("RDF", zv::kRdfNamespace);
  // Stops the test here on a failed load, before the content element is looked for under a null
  // root.
  ASSERT_FALSE(root.IsNull());
  plat::XmlNode content = root.FindNode("seg_content", zv::kQeloNamespace);
  ASSERT_FALSE(content.IsNull());
  EXPECT_FALSE(content.HasChildNodes());
  EXPECT_TRUE(t->XMLDocumentChatBox.DocumentElement().IsNull());

  t->FreeBuffers();
  EXPECT_EQ(t->m_pWorkBuf1M, nullptr);
  t->FreeBuffers();  // nothing freed twice
  // The local pointer t dangles after this call, so only the global variable is checked.
  zv::FreeFormToolLib();
  EXPECT_EQ(_FormToolLib, nullptr);
}

TEST_F(ToolLibTest, BlankDocumentIsAnEmptyContentSegment) {
  plat::XmlDocument* doc = Doc("g_pSystemXML");
  ASSERT_TRUE(doc->LoadFromBytes(zv::BlankDocument()));
  plat::XmlNode root = doc->DocumentElement();
  EXPECT_EQ(root.NodeName(), "rdf:RDF");
  EXPECT_EQ(root.NamespaceURI(), zv::kRdfNamespace);
  plat::XmlNode content = root.FindNode("seg_content", zv::kQeloNamespace);
  ASSERT_FALSE(content.IsNull());
  EXPECT_FALSE(content.HasChildNodes());  // the line feed inside does not count
  // Together with the missing next sibling this shows that seg_content is the root's only child.
  EXPECT_EQ(root.FirstChild(), content);
  EXPECT_TRUE(content.NextSibling().IsNull());
  EXPECT_TRUE(WellFormed(doc->SaveToBytes()));
  EXPECT_FALSE(WellFormed("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<a><b></a>"));  // the check sees faults
}

TEST_F(ToolLibTest, HostDocumentsSitInTheirChunks) {
  for (const char* name : zv::kDocumentChunkNames) {
    // The same document has to come back by both routes, the chunk and the host's lookup.
    plat::XmlDocument* d = zv::ShareChunkDocument(name);
    EXPECT_NE(d, nullptr) << name;
    EXPECT_EQ(d, zv::HostDocument(name)) << name;
  }
  // Two names must not share one document, which the comparison in the loop would not notice.
  EXPECT_NE(Doc("g_pSystemXML"), Doc("g_pAccountXML"));
  zv::FreeHostDocuments(&VekorSetShareChunk);
  EXPECT_EQ(zv::ShareChunkDocument("g_pPtCastRSSXML"), nullptr);
  EXPECT_EQ(zv::HostDocument("g_pPtCastRSSXML"), nullptr);
  // A chunk that is not registered is refused.
  VekorFreeAllShareChunk();
  // The registry is started afresh but no chunk is registered in it, so CreateHostDocuments has
  // nowhere to put its documents.
  ASSERT_TRUE(VekorInitialShareChunk());
  EXPECT_FALSE(zv::CreateHostDocuments(&VekorSetShareChunk));
}

}  // namespace
