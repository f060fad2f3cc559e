// The class library's tree view, without a window: an ordered forest of
// nodes, each with a text and a data object. The document stores mirror
// their directories into it, one item object per node.
//
// The view never owns the data objects. Whoever owns them installs a
// deletion hook, which the view calls once for every node it removes
// (Clear, Delete, the destructor), children before their parent, while the
// node is still linked in and its parent's data still alive; the hook frees
// the node's object there, so that clearing a tree neither leaks nor frees
// an object twice. Nodes cannot be added or removed from inside a hook.
//
// ReadOnly, AutoExpand and HotTrack are settings of the window and have no
// effect here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/stringlist.h"

namespace plat {

class TreeView;

class PLAT_API TreeNode {
 public:
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  const std::string& Text() const { return m_text; }
  void SetText(std::string_view text) { m_text = std::string(text); }
  TObject* Data() const { return m_data; }
  void SetData(TObject* data) { m_data = data; }

  TreeView* Owner() const { return m_owner; }
  TreeNode* Parent() const { return m_parent; }  // null at the top level
  TreeNode* GetFirstChild() const { return m_firstChild; }
  TreeNode* GetLastChild() const { return m_lastChild; }
  TreeNode* GetNextSibling() const { return m_next; }
  TreeNode* GetPrevSibling() const { return m_prev; }
  bool HasChildren() const { return m_firstChild != nullptr; }
  int ChildCount() const { return m_childCount; }
  int Level() const;  // 0 at the top level
  // Position among its siblings.
  int Index() const;
  // Position in the whole tree, counted in document order (a node, then its
  // children, then its next sibling); the first top node is 0.
  int AbsoluteIndex() const;

 private:
  friend class TreeView;
  TreeNode(TreeView* owner, std::string_view text, TObject* data) : m_owner(owner), m_text(text), m_data(data) {}

  TreeView* m_owner;
  std::string m_text;
  TObject* m_data;
  TreeNode* m_parent = nullptr;
  TreeNode* m_firstChild = nullptr;
  TreeNode* m_lastChild = nullptr;
  TreeNode* m_next = nullptr;
  TreeNode* m_prev = nullptr;
  int m_childCount = 0;
};

class PLAT_API TreeView {
 public:
  using DeletionHook = std::function<void(TreeNode& node)>;

  TreeView() = default;
  // Removes every node, calling the hook for each.
  ~TreeView();
  TreeView(const TreeView&) = delete;
  TreeView& operator=(const TreeView&) = delete;

  void SetOnDeletion(DeletionHook hook) { m_onDeletion = std::move(hook); }
  bool HasDeletionHook() const { return static_cast<bool>(m_onDeletion); }

  // A node as the last sibling of `sibling`; at the end of the top level
  // when sibling is null. Null when sibling belongs to another view.
  TreeNode* Add(TreeNode* sibling, std::string_view text, TObject* data);
  // A node as the last child of `parent`; at the end of the top level when
  // parent is null. Null when parent belongs to another view.
  TreeNode* AddChild(TreeNode* parent, std::string_view text, TObject* data);
  // Removes a node with everything below it.
  void Delete(TreeNode* node);
  // Removes every node.
  void Clear();

  int Count() const { return m_count; }  // every node of the tree
  TreeNode* GetFirstNode() const { return m_first; }
  // The node at an absolute index (see TreeNode::AbsoluteIndex); null
  // outside 0..Count()-1.
  TreeNode* Item(int index) const;

  bool ReadOnly = false;
  bool AutoExpand = false;
  bool HotTrack = false;

 private:
  void Link(TreeNode* parent, TreeNode* node);
  void Unlink(TreeNode* node);
  void DestroySubtree(TreeNode* node);

  DeletionHook m_onDeletion;
  TreeNode* m_first = nullptr;
  TreeNode* m_last = nullptr;
  int m_count = 0;
  bool m_deleting = false;
};

// The node after `node` in document order; null after the last.
PLAT_API TreeNode* NextInTree(const TreeNode* node);

}  // namespace plat
