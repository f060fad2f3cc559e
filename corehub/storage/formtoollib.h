// The tool library: a hidden object of the core that holds, for the host,
// the blank document texts, two zero-filled work buffers and a set of XML
// document objects and tree views. The core makes it first at its start
// and frees it last at its end; nothing in the core reads its members. Its
// one instance is the exported variable _FormToolLib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/export.h"
#include "platform/xmldoc.h"

namespace plat {
class TreeView;
}

class TFormToolLib {
 public:
  static constexpr size_t kWorkBuf1MSize = 1048576;
  static constexpr size_t kWorkBuf128KSize = 131072;

  explicit TFormToolLib(void* owner = nullptr);
  // Frees the buffers that are still allocated.
  ~TFormToolLib();
  TFormToolLib(const TFormToolLib&) = delete;
  TFormToolLib& operator=(const TFormToolLib&) = delete;

  // Allocates the 1 MB and then the 128 KB block, zero-filled, sets the
  // blank document head and tail texts and bBuffersReady; false at once
  // when an allocation fails (a block already made stays in its member).
  bool AllocBuffers();
  // Frees each block that was allocated. The members are cleared too, so
  // that a second call, or the destructor, frees nothing twice.
  void FreeBuffers();

  int32_t bBuffersReady = 0;
  void* m_pWorkBuf1M = nullptr;
  void* m_pWorkBuf128K = nullptr;
  std::string m_strBlankHead;
  std::string m_strBlankTail;

  // The blank document, with the namespace lines indented by three blanks
  // and the two seg_content lines by two; the other eight are empty.
  plat::XmlDocument XMLDocumentBlank;
  plat::XmlDocument XMLDocumentFile;
  plat::XmlDocument XMLDocumentRow;
  plat::XmlDocument XMLDocumentPrsnViewBox;
  plat::XmlDocument XMLDocumentPrsnInBox;
  plat::XmlDocument XMLDocumentPrsnOutBox;
  plat::XmlDocument XMLDocumentPrsnFavBox;
  plat::XmlDocument XMLDocumentChatBox;
  plat::XmlDocument XMLDocumentActiveMsgBox;

  // The six tree views, made with the form; their items are freed with
  // their nodes (zv::OwnQeloItems).
  plat::TreeView* TreeViewPrsnView = nullptr;
  plat::TreeView* TreeViewPrsnIn = nullptr;
  plat::TreeView* TreeViewPrsnOut = nullptr;
  plat::TreeView* TreeViewPrsnFav = nullptr;
  plat::TreeView* TreeViewChat = nullptr;
  plat::TreeView* TreeViewActiveMsg = nullptr;
};

// The one instance; null outside the core's life.
ZV_EXPORT TFormToolLib* _FormToolLib;

namespace zv {

// The core's start: makes the tool library, stores it in _FormToolLib and
// allocates its buffers; false when either failed (the object then stays,
// for FreeFormToolLib).
bool CreateFormToolLib();
// The core's end: frees the buffers and the object, and clears _FormToolLib.
void FreeFormToolLib();

}  // namespace zv
