/*
 * Builds and takes down the account environment and the two vessels kept in its lists. Each
 * constructor makes its parts in turn, stops at the first failed allocation and sets bValid only
 * at the end, so a caller must check bValid before using the object. Parts not reached keep the
 * null from their declarations, and deleting null does nothing, so the destructors also serve a
 * half-built object.
 */
#include "corehub/signin/actenv.h"

#include <atomic>
#include <new>

#include "common/log.h"

namespace {

// Takes the pointer by reference, so the member itself is set, and to null when the allocation
// fails.
template <typename L>
bool Make(L*& list) {
  list = new (std::nothrow) L();
  return list != nullptr;
}

// Counts up before returning, so the first serial is 1 and 0 is never handed out at the start. The
// atomic counter keeps serials distinct when environments are made on several threads.
uint64_t NextSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

}  // namespace

TZvTabVessel::TZvTabVessel(int32_t tabNo) : nTabNo(tabNo) {
  m_pView = new (std::nothrow) TZvTabView();
  if (!m_pView) {
    zv::LogAppend("TZvTabVessel::TZvTabVessel() error: m_pView == NULL");
    return;
  }
  if (!Make(m_pBase)) {
    zv::LogAppend("TZvTabVessel::TZvTabVessel() error: m_pBase == NULL");
    return;
  }
  if (!Make(m_pResult)) {
    zv::LogAppend("TZvTabVessel::TZvTabVessel() error: m_pResult == NULL");
    return;
  }
  bValid = 1;
}

// The view goes first because it can hold nodes borrowed from the two layers; this way it never
// outlives them.
TZvTabVessel::~TZvTabVessel() {
  delete m_pView;  // destroys only the rows added to the view itself
  delete m_pBase;
  delete m_pResult;
}

TZvSerialResultVessel::TZvSerialResultVessel(int32_t frameId, int32_t requestId)
    : nFrameID(frameId), nRequestID(requestId) {
  if (!Make(m_pBase)) {
    zv::LogAppend("TZvSerialResultVessel::TZvSerialResultVessel() error: m_pBase == NULL");
    return;
  }
  bValid = 1;
}

TZvSerialResultVessel::~TZvSerialResultVessel() { delete m_pBase; }

TZvActEnvConfig::TZvActEnvConfig() : ui64Serial(NextSerial()) {
  if (!Make(pUserDoc)) return;
  // The loop variables must be references: with a copy, the new list would be lost and the array
  // slot would stay null.
  for (auto& l : pMiniPageList)
    if (!Make(l)) return;
  for (auto& t : aPrsnLists)
    if (!Make(t.pList)) return;
  // The chain stops at the first failure, so the lists after it are not attempted and stay null.
  if (!Make(pRichMediaResList) || !Make(pPortalResList) || !Make(pLinkPortalResList) ||
      !Make(pShortcutResList))
    return;
  for (auto& l : pRecentShortcutList)
    if (!Make(l)) return;
  if (!Make(pLinkShortcutResList) || !Make(pMemShortcutResList)) return;
  for (auto& l : pPtResGroupList)
    if (!Make(l)) return;
  if (!Make(pScResMVBoxLinkList) || !Make(pScResAlbumList)) return;
  for (auto& l : pScResGroupList)
    if (!Make(l)) return;
  for (auto& l : pMemScResGroupList)
    if (!Make(l)) return;
  for (auto& l : pPtCastList)
    if (!Make(l)) return;
  if (!Make(pTabVesselList) || !Make(pSerialResultList) || !Make(pSerialFailureList)) return;
  bValid = 1;
}

TZvActEnvConfig::~TZvActEnvConfig() {
  delete pUserDoc;
  for (auto* l : pMiniPageList) delete l;
  for (auto& t : aPrsnLists) delete t.pList;
  delete pRichMediaResList;
  delete pPortalResList;
  delete pLinkPortalResList;
  delete pShortcutResList;
  for (auto* l : pRecentShortcutList) delete l;
  delete pLinkShortcutResList;
  delete pMemShortcutResList;
  for (auto* l : pPtResGroupList) delete l;
  delete pScResMVBoxLinkList;
  delete pScResAlbumList;
  for (auto* l : pScResGroupList) delete l;
  for (auto* l : pMemScResGroupList) delete l;
  for (auto* l : pPtCastList) delete l;
  delete pTabVesselList;
  delete pSerialResultList;
  delete pSerialFailureList;
}
