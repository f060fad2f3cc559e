/*
 * Builds and tears down the one tool library object. The constructor loads the blank document and
 * makes the tree views, while the buffers and the head and tail texts come only with AllocBuffers,
 * so CreateFormToolLib runs both steps and succeeds only when both did. FreeFormToolLib undoes
 * them. The pointers are tested before use and cleared after freeing, which makes repeated calls
 * harmless.
 */
#include "corehub/storage/formtoollib.h"

#include <cstdlib>
#include <new>

#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qeloitems.h"
#include "platform/treeview.h"

TFormToolLib* _FormToolLib = nullptr;

namespace {

std::string IndentedBlankDocument() {
  std::string s(zv::kXmlDeclaration);
  s += "\n<rdf:RDF\n";
  s += "   xmlns:rdf=\"" + std::string(zv::kRdfNamespace) + "\"\n";
  s += "   xmlns:rdfs=\"" + std::string(zv::kRdfsNamespace) + "\"\n";
  s += "   xmlns:dc=\"" + std::string(zv::kDcNamespace) + "\"\n";
  s += "   xmlns:qelo=\"" + std::string(zv::kQeloNamespace) + "\">\n";
  s += "  <qelo:seg_content>\n  </qelo:seg_content>\n</rdf:RDF>";
  return s;
}

}  // namespace

TFormToolLib::TFormToolLib(void*) {
  XMLDocumentBlank.LoadFromBytes(IndentedBlankDocument());
  for (plat::TreeView** view : {&TreeViewPrsnView, &TreeViewPrsnIn, &TreeViewPrsnOut, &TreeViewPrsnFav,
                                &TreeViewChat, &TreeViewActiveMsg}) {
    *view = new plat::TreeView;
    // Set while the view is still empty, so that no node gets in before the rule for its item
    // holds.
    zv::OwnQeloItems(**view);
  }
}

TFormToolLib::~TFormToolLib() {
  FreeBuffers();
  for (plat::TreeView* view : {TreeViewPrsnView, TreeViewPrsnIn, TreeViewPrsnOut, TreeViewPrsnFav, TreeViewChat,
                               TreeViewActiveMsg})
    delete view;
}

bool TFormToolLib::AllocBuffers() {
  // An existing block is kept, so a call after a failed one allocates only what is missing.
  if (!m_pWorkBuf1M) m_pWorkBuf1M = std::calloc(kWorkBuf1MSize, 1);
  if (!m_pWorkBuf1M) return false;
  if (!m_pWorkBuf128K) m_pWorkBuf128K = std::calloc(kWorkBuf128KSize, 1);
  if (!m_pWorkBuf128K) return false;
  m_strBlankHead = zv::BlankDocumentHead();
  m_strBlankTail = zv::BlankDocumentTail();
  bBuffersReady = 1;
  return true;
}

void TFormToolLib::FreeBuffers() {
  std::free(m_pWorkBuf1M);
  std::free(m_pWorkBuf128K);
  m_pWorkBuf1M = nullptr;
  m_pWorkBuf128K = nullptr;
  bBuffersReady = 0;
}

namespace zv {

bool CreateFormToolLib() {
  // A library left by a failed start is used again, and only its buffers are retried.
  if (!_FormToolLib) _FormToolLib = new (std::nothrow) TFormToolLib(nullptr);
  if (!_FormToolLib) return false;
  return _FormToolLib->AllocBuffers() && _FormToolLib->bBuffersReady;
}

void FreeFormToolLib() {
  if (!_FormToolLib) return;
  _FormToolLib->FreeBuffers();
  delete _FormToolLib;
  _FormToolLib = nullptr;
}

}  // namespace zv
