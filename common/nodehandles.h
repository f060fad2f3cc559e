// 32-bit handles of share-message nodes, the values the exports hand out
// and take back in place of pointers: one table for the nodes a caller owns
// and the nodes a list owns. A node drops its handle when it is destroyed,
// so a handle kept past its node finds nothing.
#pragma once

#include <cstdint>

class TZvShareMsgNode;

namespace zv {

// A handle for a new node that the caller is to own and destroy with
// DestroyCallerShareMsgNode; 0 when the node has a handle already.
uint32_t AdoptShareMsgNode(TZvShareMsgNode* node);
// The handle of a node a list owns, made at its first hand-out and kept
// until the node is destroyed; 0 for no node.
uint32_t ShareMsgNodeHandle(TZvShareMsgNode* node);
// The node of a handle; null for 0, an unknown or a stale handle.
TZvShareMsgNode* FindShareMsgNode(uint32_t handle);
// Destroys a node the caller owns; false, and nothing destroyed, for a
// list's node or a handle that names nothing.
bool DestroyCallerShareMsgNode(uint32_t handle);
// The node's destructor: the handle names nothing from now on.
void DropShareMsgHandle(uint32_t handle);

}  // namespace zv
