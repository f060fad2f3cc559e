/*
 * Copies message rows between callers' records and the nodes the program keeps, and lets callers
 * make, change and delete them. Standalone nodes are reached by handle. List rows are reached by
 * tab, layer and contact: Reach or ReachTab turns these into a short-lived Rows value, and shared
 * helpers then read, write, add or delete through it. Nothing is cached here between calls. A
 * place that does not exist becomes an empty Rows or a null row, which ends as false, 0 or no
 * action.
 */
#include "corehub/api/msgnode_exports.h"

#include <memory>
#include <new>

#include "common/fixedtext.h"
#include "common/msgnodes.h"
#include "common/nodehandles.h"
#include "corehub/api/tablayers.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

constexpr uint32_t kLayerLiveBox = 3;
constexpr uint32_t kLayerChatHistory = 4;

// The exports pass handles as signed numbers. The cast keeps the 32 bits, so a handle that looks
// negative to the caller still finds its node.
TZvShareMsgNode* Node(int32_t handle) { return zv::FindShareMsgNode(static_cast<uint32_t>(handle)); }

// Hands a new node to the caller; false, and the node gone, when it has
// none or gets no handle.
bool HandOut(TZvShareMsgNode* node, int32_t* handle) {
  if (!node) return false;
  // Until a handle is given the node belongs to this function, hence the delete on zero. The
  // caller's variable is written on success alone, so a failure leaves its old value.
  uint32_t h = zv::AdoptShareMsgNode(node);
  if (!h) {
    delete node;
    return false;
  }
  *handle = static_cast<int32_t>(h);
  return true;
}

// The rows a general export names: a usable tab's layer (0 to 2) or a
// contact's chat list (3 and 4); neither for anything else.
struct Rows {
  // Reach sets at most one of tab and chat. With both null the value stands for no rows: Count
  // gives 0 and both lookups give null.
  TZvTabVessel* tab = nullptr;
  uint32_t layer = 0;
  TZvChatMsgList* chat = nullptr;

  int Count() const { return tab ? zv::TabRowCount(tab, layer) : chat ? chat->Count() : 0; }
  // The row at index, of one kind or the other; both null outside the rows.
  TZvShareMsgNode* Share(int32_t index) const { return tab ? zv::TabRow(tab, layer, index) : nullptr; }
  TZvChatMsgNode* Chat(int32_t index) const { return chat ? chat->Objects(index) : nullptr; }
  bool Has(int32_t index) const { return Share(index) || Chat(index); }
};

// The layer decides which other argument matters: tab for 0 to 2, contact for 3 and 4. Reach(-1,
// 4, 0) thus gives the history of contact 0 although tab -1 names nothing. The layer is unsigned,
// so a caller's -1 arrives as 0xFFFFFFFF and matches no branch.
Rows Reach(int32_t tab, uint32_t layer, int32_t contact) {
  Rows r;
  r.layer = layer;
  if (layer <= static_cast<uint32_t>(zv::kTabLayerResult)) {
    r.tab = zv::FindUsableTab(tab);
  } else if (layer == kLayerLiveBox || layer == kLayerChatHistory) {
    TZvLinkRes* c = g_pZvLinkActRes ? g_pZvLinkActRes->Objects(contact) : nullptr;
    if (c) r.chat = layer == kLayerLiveBox ? c->pChatLiveBox : c->pChatHistory;
  }
  return r;
}

// The tab-row exports take layers 0 to 2 only.
Rows ReachTab(int32_t tab, int32_t layer) {
  return layer >= 0 && layer <= zv::kTabLayerResult ? Reach(tab, static_cast<uint32_t>(layer), -1) : Rows{};
}

// The kind of row found decides the type written, so the buffer must fit that type. When no row is
// found, out stays untouched.
bool CopyOut(const Rows& r, int32_t index, void* out) {
  if (!out) return false;
  if (const TZvShareMsgNode* n = r.Share(index)) {
    ShareMsgNode2Record(n, static_cast<ShareMsgRecord*>(out));
    return true;
  }
  if (const TZvChatMsgNode* n = r.Chat(index)) {
    ChatMsgNode2Chunk(n, static_cast<TZvChatMsgChunk*>(out));
    return true;
  }
  return false;
}

bool CopyIn(const Rows& r, int32_t index, const void* in) {
  if (!in) return false;
  if (TZvShareMsgNode* n = r.Share(index)) {
    ShareMsgRecord2Node(static_cast<const ShareMsgRecord*>(in), n);
    // The tab is told after the node holds its new values. Chat rows have no such step.
    zv::TabRowChanged(r.tab, r.layer, index);
    return true;
  }
  if (TZvChatMsgNode* n = r.Chat(index)) {
    ChatMsgChunk2Node(static_cast<const TZvChatMsgChunk*>(in), n);
    return true;
  }
  return false;
}

bool AddTo(const Rows& r, const ShareMsgRecord* rec) {
  // The tests run left to right and the node is made last, so a missing tab or record creates no
  // node.
  return r.tab && rec && zv::AddTabRow(r.tab, r.layer, zv::NewShareMsgNode(rec));
}

void DeleteAt(const Rows& r, int32_t index) {
  if (r.tab)
    zv::DeleteTabRow(r.tab, r.layer, index);
  else if (r.chat)
    r.chat->Delete(index);
}

void ClearAll(const Rows& r) {
  if (r.tab)
    zv::ClearTabRows(r.tab, r.layer);
  else if (r.chat)
    r.chat->Clear();
}

}  // namespace

bool IMsgNode_NewShareMsg(int32_t* handle, const ShareMsgRecord* rec) {
  if (!handle || !rec) return false;
  return HandOut(zv::NewShareMsgNode(rec), handle);
}

// The copy goes through a record, so its texts are cut as a record cuts them.
bool IMsgNode_AssignShareMsg(int32_t* handle, int32_t source) {
  const TZvShareMsgNode* src = Node(source);
  if (!handle || !src) return false;
  auto rec = std::make_unique<ShareMsgRecord>();
  ShareMsgNode2Record(src, rec.get());
  return HandOut(zv::NewShareMsgNode(rec.get()), handle);
}

// A node that a list owns stays with its list.
void IMsgNode_DeleteShareMsg(int32_t handle) { zv::DestroyCallerShareMsgNode(static_cast<uint32_t>(handle)); }

void IMsgNode_GetShareMsg(int32_t handle, ShareMsgRecord* out) {
  const TZvShareMsgNode* n = Node(handle);
  if (n && out) ShareMsgNode2Record(n, out);
}

void IMsgNode_SetShareMsg(const int32_t* handleAddress, const ShareMsgRecord* rec) {
  TZvShareMsgNode* n = handleAddress ? Node(*handleAddress) : nullptr;
  if (n && rec) ShareMsgRecord2Node(rec, n);
}

int32_t IMsgNode_GetTabMsgCount(int32_t tab, int32_t layer) { return ReachTab(tab, layer).Count(); }

bool IMsgNode_GetTabMsgNodeByIndex(int32_t tab, int32_t layer, int32_t index, ShareMsgRecord* out) {
  return CopyOut(ReachTab(tab, layer), index, out);
}

bool IMsgNode_SetTabMsgNodeByIndex(int32_t tab, int32_t layer, int32_t index, const ShareMsgRecord* in) {
  return CopyIn(ReachTab(tab, layer), index, in);
}

bool IMsgNode_AddTabMsg(int32_t tab, int32_t layer, const ShareMsgRecord* rec) {
  return AddTo(ReachTab(tab, layer), rec);
}

void IMsgNode_DeleteTabMsg(int32_t tab, int32_t layer, int32_t index) { DeleteAt(ReachTab(tab, layer), index); }

void IMsgNode_ClearTabMsg(int32_t tab, int32_t layer) { ClearAll(ReachTab(tab, layer)); }

int32_t IMsgNode_GetMsgCount(int32_t tab, uint32_t layer, int32_t contact) {
  return Reach(tab, layer, contact).Count();
}

bool IMsgNode_GetMsgNodeByIndex(int32_t tab, uint32_t layer, int32_t contact, int32_t index, void* out) {
  return CopyOut(Reach(tab, layer, contact), index, out);
}

bool IMsgNode_SetMsgNodeByIndex(int32_t tab, uint32_t layer, int32_t contact, int32_t index, const void* in) {
  return CopyIn(Reach(tab, layer, contact), index, in);
}

// A share row's time is its message time, a chat row's its send time.
bool IMsgNode_GetMsgUpdDt(int32_t tab, uint32_t layer, int32_t contact, int32_t index, int32_t* out) {
  Rows r = Reach(tab, layer, contact);
  // Has must come first: once it holds, a null share row means that the chat row exists and can be
  // read.
  if (!out || !r.Has(index)) return false;
  const TZvShareMsgNode* s = r.Share(index);
  *out = s ? s->tmMsgDtTm : r.Chat(index)->tmSend;
  return true;
}

void IMsgNode_SetMsgUpdDt(int32_t tab, uint32_t layer, int32_t contact, int32_t index, int32_t value) {
  Rows r = Reach(tab, layer, contact);
  if (TZvShareMsgNode* s = r.Share(index))
    s->tmMsgDtTm = value;
  else if (TZvChatMsgNode* c = r.Chat(index))
    c->tmSend = value;
}

// Layers 3 and 4 take no share rows: nothing is added there, and that is
// no failure.
bool IMsgNode_AddMsg(int32_t tab, uint32_t layer, int32_t contact, const ShareMsgRecord* rec) {
  // This test comes before contact and rec are looked at, so even an unknown contact gives true. A
  // layer of 5 goes on to AddTo with an empty Rows and gives false.
  if (layer == kLayerLiveBox || layer == kLayerChatHistory) return true;
  return AddTo(Reach(tab, layer, contact), rec);
}

void IMsgNode_DeleteMsg(int32_t tab, uint32_t layer, int32_t contact, int32_t index) {
  DeleteAt(Reach(tab, layer, contact), index);
}

void IMsgNode_ClearMsg(int32_t tab, uint32_t layer, int32_t contact) { ClearAll(Reach(tab, layer, contact)); }
