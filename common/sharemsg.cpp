/*
 * Recycles the memory of share message nodes and converts those nodes to and from records with
 * fixed-size text arrays. The node's operator new first takes a block from a store shared by the
 * whole process, and its operator delete puts the block back until the store is full; the heap
 * serves the rest. One mutex guards the store, and ShareMsgNodesKeepFor moves its limit.
 * Constructors fill a node either from a few texts, with defaults chosen by body kind, or from a
 * whole record. The conversions copy head fields one by one and bodies as raw bytes.
 */
#include "common/sharemsg.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "common/fixedtext.h"
#include "common/nodehandles.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block waiting in the store is still allocated as far as the heap knows, so it is marked by
// hand for AddressSanitizer to report a stray access.
#define ZV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZV_POISON(p, n) ((void)(p), (void)(n))
#define ZV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

using zv::PutText;

namespace {

// More than a full recent list of 300; beyond that, and beyond the room
// the lists of documents asked for, freed nodes go back to the heap.
constexpr size_t kKeptNodes = 512;
constexpr size_t kKeepers = 8;

// Never destroyed: nodes are freed until the process ends.
struct KeptNodes {
  std::mutex lock;
  // Sized up front, so that Keep only writes into a slot and never has to allocate inside a
  // noexcept delete. Only the first count entries are valid.
  std::vector<void*> blocks = std::vector<void*>(kKeptNodes);
  size_t count = 0;
  // Never above blocks.size(), which is what keeps the index in Keep within range.
  size_t most = kKeptNodes;
  size_t asked[kKeepers] = {};
};

KeptNodes& Kept() {
  static KeptNodes* kept = new KeptNodes;
  return *kept;
}

void* TakeKept(size_t size) {
  // A derived class inherits these operators and may ask for another size; such requests go to the
  // heap.
  if (size != sizeof(TZvShareMsgNode)) return nullptr;
  KeptNodes& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  if (!k.count) return nullptr;
  void* p = k.blocks[--k.count];
  // Must come before the constructor writes into the block.
  ZV_UNPOISON(p, size);
  return p;
}

bool Keep(void* p, size_t size) {
  if (size != sizeof(TZvShareMsgNode)) return false;
  KeptNodes& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  // Testing for equality is enough: ShareMsgNodesKeepFor trims count under the same lock whenever
  // it lowers the limit.
  if (k.count == k.most) return false;
  // Marked while the lock is held; done later, it could hit a block another thread had already
  // taken out again.
  ZV_POISON(p, size);
  k.blocks[k.count++] = p;
  return true;
}

}  // namespace

void* TZvShareMsgNode::operator new(size_t size) {
  void* p = TakeKept(size);
  return p ? p : ::operator new(size);
}

void* TZvShareMsgNode::operator new(size_t size, const std::nothrow_t&) noexcept {
  void* p = TakeKept(size);
  return p ? p : ::operator new(size, std::nothrow);
}

// The destructor has run by now, so the store receives bare memory and no live strings.
void TZvShareMsgNode::operator delete(void* p, size_t size) noexcept {
  if (p && !Keep(p, size)) ::operator delete(p);
}

// Called by a nothrow new expression whose constructor throws. No size is passed here, so the
// node's own is used.
void TZvShareMsgNode::operator delete(void* p, const std::nothrow_t&) noexcept {
  operator delete(p, sizeof(TZvShareMsgNode));
}

// Each keeper's count replaces its earlier one, and 0 withdraws it. If keeper 0 asks for 1000 and
// keeper 1 for 200, the limit is 512 + 1000 + 200 = 1712. When keeper 0 then passes 0, it falls to
// 712, and of 900 stored blocks 188 are freed.
void ShareMsgNodesKeepFor(size_t keeper, size_t count) {
  if (keeper >= kKeepers) return;
  KeptNodes& k = Kept();
  std::vector<void*> spare;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    k.asked[keeper] = count;
    size_t most = kKeptNodes;
    for (size_t a : k.asked) most += a;
    k.most = most;
    // The vector grows but is never shrunk, so a lower limit leaves unused slots at its end.
    if (k.blocks.size() < most) k.blocks.resize(most);
    while (k.count > most) spare.push_back(k.blocks[--k.count]);
  }
  // The heap calls are made after the lock is released, so other threads can create and delete
  // nodes meanwhile.
  for (void* p : spare) {
    ZV_UNPOISON(p, sizeof(TZvShareMsgNode));
    ::operator delete(p);
  }
}

TZvShareMsgNode::TZvShareMsgNode() : TZvShareMsgNode(-1, "", "", "", 0) {}

// The handle is dropped before operator delete can pass the same address on to a new node.
TZvShareMsgNode::~TZvShareMsgNode() {
  if (hNode.value) zv::DropShareMsgHandle(hNode.value);
}

// nBodyKind is set before the body runs, because SetBodyDefaults switches on it.
TZvShareMsgNode::TZvShareMsgNode(int32_t kind, const std::string& title, const std::string& address,
                                 const std::string& extra, int32_t time)
    : tmMsgDtTm(time), nBodyKind(kind) {
  SetBodyDefaults(title, address, extra);
}

TZvShareMsgNode::TZvShareMsgNode(int32_t kind, const std::string& name, int32_t listKind, int32_t time)
    : TZvShareMsgNode(kind, "", "", "", time) {
  // The name goes into the head; the body gets its kind's defaults with empty texts.
  strName = name;
  nListKind = listKind;
}

// Expects a fresh node, since fields not named here keep their old content. The extra text is used
// by the text kind alone, and kinds without an address field ignore the address.
void TZvShareMsgNode::SetBodyDefaults(const std::string& title, const std::string& address,
                                      const std::string& extra) {
  // The body is zero already: only the kind's defaults are written.
  switch (nBodyKind) {
    case kShareBodyText: {
      ShareMsgBodyText& b = Body.Text;
      b.nItemNo = -1;
      PutText(b.szTitle, title);
      PutText(b.szUrl, address);
      PutText(b.szTag, extra);
      b.nPageMode = 1;
      b.tmBkgdExpire = 0x7FFFFFFF;
      b.tmFrgdExpire = 0x7FFFFFFF;
      b.clBkgd = 0xFFFFFF;
      b.nBkgdIndex = -1;
      b.nFrgdIndex = -1;
      b.nReserved1 = -320;
      b.nFontIndex = 8;
      b.nFontSize = 9;
      break;
    }
    case kShareBodyRankList:
      PutText(Body.RankList.szName, title);
      break;
    case kShareBodyMicroBlog:
      PutText(Body.MicroBlog.szContent, title);
      break;
    case kShareBodyFilm:
      PutText(Body.Film.szName, title);
      break;
    case kShareBodyPortalDoc:
      Body.PortalDoc.nPortalType = -1;
      PutText(Body.PortalDoc.szUrl, address);
      PutText(Body.PortalDoc.szName, title);
      Body.PortalDoc.nInterval = 30;
      break;
    case kShareBodyShortcutDoc:
      Body.ShortcutDoc.nScKind = -1;
      PutText(Body.ShortcutDoc.szUrl, address);
      PutText(Body.ShortcutDoc.szTitle, title);
      break;
    case kShareBodyGroupBuy:
      PutText(Body.GroupBuy.szTitle, title);
      Body.GroupBuy.fDiscount = 1.0f;
      break;
    case kShareBodyRss:
      PutText(Body.Rss.szTitle, title);
      PutText(Body.Rss.szLink, address);
      break;
    default:
      break;  // other kinds keep a zero body
  }
}

// Does nothing if either pointer is null. The node's handle is not carried over. The field list
// mirrors CopyHead, so a new head field has to be added to both.
void ShareMsgNode2Record(const TZvShareMsgNode* n, ShareMsgRecord* r) {
  if (!n || !r) return;
  for (int i = 0; i < 4; ++i) r->ui32Reserved[i] = n->ui32Reserved[i];
  r->ui32HeadVer = n->ui32HeadVer;
  std::memcpy(r->abMsgID, n->abMsgID, 16);
  PutText(r->szMsgID, n->strMsgID);
  std::memcpy(r->abPtScID, n->abPtScID, 16);
  r->tmMsgDtTm = n->tmMsgDtTm;
  r->nListKind = n->nListKind;
  r->nPrsnType = n->nPrsnType;
  r->nPrsnSubType = n->nPrsnSubType;
  r->ui16SrvCls = n->ui16SrvCls;
  r->ui64ZVID = n->ui64ZVID;
  PutText(r->szName, n->strName);
  PutText(r->szName2, n->strName2);
  PutText(r->szProvider, n->strProvider);
  PutText(r->szRecastComment, n->strRecastComment);
  r->nCommentPageMode = n->nCommentPageMode;
  r->clCommentBkgd = n->clCommentBkgd;
  r->nCommentBkgdIndex = n->nCommentBkgdIndex;
  r->nCommentFrgdIndex = n->nCommentFrgdIndex;
  r->nCommentCloudIndex = n->nCommentCloudIndex;
  PutText(r->szPtScUrl, n->strPtScUrl);
  PutText(r->szHeadPhotoUrl, n->strHeadPhotoUrl);
  PutText(r->szHeadPhotoUrlMD5, n->strHeadPhotoUrlMD5);
  r->ui16PtScPhotoID = n->ui16PtScPhotoID;
  r->ui16RecastSrvCls = n->ui16RecastSrvCls;
  r->ui64RecastZVID = n->ui64RecastZVID;
  r->ui16RecastPhotoID = n->ui16RecastPhotoID;
  r->nRecastType = n->nRecastType;
  PutText(r->szRecastName, n->strRecastName);
  PutText(r->szRecastRemark, n->strRecastRemark);
  r->tmRecastSrcDate = n->tmRecastSrcDate;
  r->nBodyKind = n->nBodyKind;
  r->nReserved = n->nReserved;
  // The whole body is copied whatever its kind, so a new kind needs no case here.
  std::memcpy(r->Body.abRaw, n->Body.abRaw, sizeof(r->Body.abRaw));
}

namespace {

// A text of an array into a node's string, never read past the array.
template <size_t N>
void AssignText(std::string& to, const char (&from)[N]) {
  // An array need not end in a zero byte: with N = 16 and 16 non-zero bytes, strnlen stops at 16
  // and the string gets all of them.
  if (!from[0])
    to.clear();  // most texts of a head are empty
  else
    to.assign(from, strnlen(from, N));
}

// Every head field; texts cut to their arrays.
void CopyHead(const ShareMsgRecord* r, TZvShareMsgNode* n) {
  for (int i = 0; i < 4; ++i) n->ui32Reserved[i] = r->ui32Reserved[i];
  n->ui32HeadVer = r->ui32HeadVer;
  std::memcpy(n->abMsgID, r->abMsgID, 16);
  AssignText(n->strMsgID, r->szMsgID);
  std::memcpy(n->abPtScID, r->abPtScID, 16);
  n->tmMsgDtTm = r->tmMsgDtTm;
  n->nListKind = r->nListKind;
  n->nPrsnType = r->nPrsnType;
  n->nPrsnSubType = r->nPrsnSubType;
  n->ui16SrvCls = r->ui16SrvCls;
  n->ui64ZVID = r->ui64ZVID;
  AssignText(n->strName, r->szName);
  AssignText(n->strName2, r->szName2);
  AssignText(n->strProvider, r->szProvider);
  AssignText(n->strRecastComment, r->szRecastComment);
  n->nCommentPageMode = r->nCommentPageMode;
  n->clCommentBkgd = r->clCommentBkgd;
  n->nCommentBkgdIndex = r->nCommentBkgdIndex;
  n->nCommentFrgdIndex = r->nCommentFrgdIndex;
  n->nCommentCloudIndex = r->nCommentCloudIndex;
  AssignText(n->strPtScUrl, r->szPtScUrl);
  AssignText(n->strHeadPhotoUrl, r->szHeadPhotoUrl);
  AssignText(n->strHeadPhotoUrlMD5, r->szHeadPhotoUrlMD5);
  n->ui16PtScPhotoID = r->ui16PtScPhotoID;
  n->ui16RecastSrvCls = r->ui16RecastSrvCls;
  n->ui64RecastZVID = r->ui64RecastZVID;
  n->ui16RecastPhotoID = r->ui16RecastPhotoID;
  n->nRecastType = r->nRecastType;
  AssignText(n->strRecastName, r->szRecastName);
  AssignText(n->strRecastRemark, r->szRecastRemark);
  n->tmRecastSrcDate = r->tmRecastSrcDate;
  n->nBodyKind = r->nBodyKind;
  n->nReserved = r->nReserved;
}

}  // namespace

// SetBodyDefaults is not called, since the record's body is taken as it is.
TZvShareMsgNode::TZvShareMsgNode(const ShareMsgRecord& record) : Body(record.Body) { CopyHead(&record, this); }

// Overwrites a node in use; its handle stays as it was.
void ShareMsgRecord2Node(const ShareMsgRecord* r, TZvShareMsgNode* n) {
  if (!n || !r) return;
  CopyHead(r, n);
  std::memcpy(n->Body.abRaw, r->Body.abRaw, sizeof(n->Body.abRaw));
}

// The body keeps its former bytes while nBodyKind takes the record's value, so the body must not
// be read by that kind until it is filled to match.
void ShareMsgHead2Node(const ShareMsgRecord* r, TZvShareMsgNode* n) {
  if (n && r) CopyHead(r, n);
}
