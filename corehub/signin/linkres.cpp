/*
 * Builds the list keys and constructs and destroys contacts and resource records. A new contact
 * takes its face from the global face list and borrows it, while its chat lists and presence part
 * belong to the record and go with it.
 */
#include "corehub/signin/linkres.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

std::string ZvAccountKey(uint16_t srvCls, uint64_t zvid) { return std::string(ZvAccountKeyText(srvCls, zvid).View()); }

ZvAccountKeyText::ZvAccountKeyText(uint16_t srvCls, uint64_t zvid) {
  // The largest 64-bit number has exactly 20 digits, so it always fits. Class 12 and number 7 give
  // "7", 19 blanks and "12": the class starts at offset 20 in every key, so two different pairs
  // never share one.
  char* end = std::to_chars(m_text, m_text + 20, zvid).ptr;
  if (end < m_text + 20) {
    std::memset(end, ' ', static_cast<size_t>(m_text + 20 - end));
    end = m_text + 20;
  }
  end = std::to_chars(end, m_text + sizeof m_text, srvCls).ptr;
  m_size = static_cast<size_t>(end - m_text);
}

namespace {

// With two or more faces in the global list: the face of the photo number,
// else the first face; none when that face is not valid.
TZvActFace* LinkFace(uint16_t photoId) {
  plat::StringList<TZvActFace>* faces = g_pZvActFaces;
  if (!faces || faces->Count() < 2) return nullptr;
  // The keys are signed 16-bit numbers in decimal, so photo 65535 is looked up as "-1".
  int i = faces->IndexOf(std::to_string(static_cast<int16_t>(photoId)));
  TZvActFace* face = faces->Objects(i < 0 ? 0 : i);
  return face && face->bValid ? face : nullptr;
}

}  // namespace

TZvLinkRes::TZvLinkRes(uint16_t srvCls, uint64_t zvid, uint16_t photoId, std::string nickname, std::string bcName,
                       int32_t channel, uint8_t groupNo, std::string remark)
    : ui16SrvCls(srvCls), ui64ZVID(zvid), nChannel(channel), chGroupNo(groupNo), strRemark(std::move(remark)),
      strNickname(std::move(nickname)), ui16MyPhotoID(photoId), strBcName(std::move(bcName)) {
  pActFace = LinkFace(photoId);
  pChatLiveBox = &m_chatLiveBox;
  pChatHistory = &m_chatHistory;
  bValid = 1;
}

// The lists go with the record: the presence part's, then the chat rows.
TZvLinkRes::~TZvLinkRes() {
  // Members would otherwise be destroyed in reverse order of declaration, the chat lists before
  // the presence part.
  m_prsn.reset();
  m_chatLiveBox.Clear();
  m_chatHistory.Clear();
}

TZvLinkPrsn& TZvLinkRes::MakePrsn() {
  m_prsn = std::make_unique<TZvLinkPrsn>();
  return *m_prsn;
}

TZvLinkPrsn::TZvLinkPrsn() {
  // The public pointers refer to this block's own members, which is why it must not be copied.
  for (int i = 0; i < kMiniPageCount; ++i) pMiniPageList[i] = &m_miniPages[i];
  for (int i = 0; i < kPrsnListCount; ++i) aPrsnLists[i].pList = &m_prsnLists[i];
}

TZvLinkPrsn::~TZvLinkPrsn() {
  // Spelled out because m_prsnLists is declared last and would otherwise be emptied first.
  for (auto& l : m_miniPages) l.Clear();
  for (auto& l : m_prsnLists) l.Clear();
}

TZvPortalResDoc::TZvPortalResDoc(const uint8_t ptId[16], int32_t portalType, uint16_t groupNo,
                                 const std::string& faceFile, const std::string& title, const std::string& url)
    : ui16GroupNo(groupNo), strTitle(title), strUrl(url), strCustomFaceFile(faceFile), nPortalType(portalType) {
  // The array parameter is only a pointer, so the caller must supply 16 readable bytes.
  std::memcpy(abPtID, ptId, 16);
}

TZvShortcutResDoc::TZvShortcutResDoc(const uint8_t urlMD5[16], int32_t kind, uint16_t scType,
                                     const std::string& text6, const std::string& title, const std::string& url)
    : ui16ScType(scType), strUrl(url), strTitle(title), strText6(text6), nScKind(kind) {
  std::memcpy(abUrlMD5, urlMD5, 16);
}
