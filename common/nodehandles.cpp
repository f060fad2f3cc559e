#include "common/nodehandles.h"

#include <memory>

#include "common/sharemsg.h"
#include "platform/handles.h"

namespace zv {

namespace {

struct NodeSlot {
  TZvShareMsgNode* node;
  bool callerOwned;
};

plat::HandleTable<NodeSlot>& Table() {
  static plat::HandleTable<NodeSlot> table;
  return table;
}

uint32_t Register(TZvShareMsgNode* node, bool callerOwned) {
  node->hNode.value = Table().Add(std::make_shared<NodeSlot>(NodeSlot{node, callerOwned}));
  return node->hNode.value;
}

}  // namespace

uint32_t AdoptShareMsgNode(TZvShareMsgNode* node) {
  if (!node || node->hNode.value) return 0;
  return Register(node, true);
}

uint32_t ShareMsgNodeHandle(TZvShareMsgNode* node) {
  if (!node) return 0;
  if (node->hNode.value) return node->hNode.value;
  return Register(node, false);
}

TZvShareMsgNode* FindShareMsgNode(uint32_t handle) {
  if (!handle) return nullptr;
  std::shared_ptr<NodeSlot> slot = Table().Find(handle);
  return slot ? slot->node : nullptr;
}

bool DestroyCallerShareMsgNode(uint32_t handle) {
  if (!handle) return false;
  std::shared_ptr<NodeSlot> slot = Table().Find(handle);
  if (!slot || !slot->callerOwned) return false;
  Table().Remove(handle);
  slot->node->hNode.value = 0;
  delete slot->node;
  return true;
}

void DropShareMsgHandle(uint32_t handle) { Table().Remove(handle); }

}  // namespace zv
