/*
 * Builds an ordered forest of nodes from parent, child and sibling pointers and takes it apart
 * again. Add goes through AddChild to Link; Delete and Clear go to DestroySubtree, which reports
 * the nodes to the hook before it unlinks and frees them. Positions are not stored: Index,
 * AbsoluteIndex and Item walk the links on each call. While m_deleting is set, adding and removing
 * are refused, so a hook cannot change the lists being walked.
 */
#include "platform/treeview.h"

#include <vector>

namespace plat {

int TreeNode::Level() const {
  int level = 0;
  for (const TreeNode* p = m_parent; p; p = p->m_parent) ++level;
  return level;
}

int TreeNode::Index() const {
  int index = 0;
  for (const TreeNode* p = m_prev; p; p = p->m_prev) ++index;
  return index;
}

int TreeNode::AbsoluteIndex() const {
  int index = 0;
  for (const TreeNode* n = m_owner->GetFirstNode(); n && n != this; n = NextInTree(n)) ++index;
  return index;
}

TreeNode* NextInTree(const TreeNode* node) {
  if (!node) return nullptr;
  if (node->GetFirstChild()) return node->GetFirstChild();
  // Starts at the node itself and climbs until a level has a next sibling. With a(a1(a11), a2),
  // a11 has none but its parent a1 has, so a2 follows a11.
  for (const TreeNode* n = node; n; n = n->Parent())
    if (n->GetNextSibling()) return n->GetNextSibling();
  return nullptr;
}

TreeView::~TreeView() { Clear(); }

void TreeView::Link(TreeNode* parent, TreeNode* node) {
  node->m_parent = parent;
  // References to the ends of the right list, so that one piece of code serves both the top level
  // and a parent's children.
  TreeNode*& first = parent ? parent->m_firstChild : m_first;
  TreeNode*& last = parent ? parent->m_lastChild : m_last;
  node->m_prev = last;
  if (last)
    last->m_next = node;
  else
    first = node;
  last = node;
  if (parent) ++parent->m_childCount;
  ++m_count;
}

void TreeView::Unlink(TreeNode* node) {
  TreeNode* parent = node->m_parent;
  TreeNode*& first = parent ? parent->m_firstChild : m_first;
  TreeNode*& last = parent ? parent->m_lastChild : m_last;
  if (node->m_prev)
    node->m_prev->m_next = node->m_next;
  else
    first = node->m_next;
  if (node->m_next)
    node->m_next->m_prev = node->m_prev;
  else
    last = node->m_prev;
  if (parent) --parent->m_childCount;
  node->m_prev = node->m_next = nullptr;
}

TreeNode* TreeView::Add(TreeNode* sibling, std::string_view text, TObject* data) {
  if (sibling && sibling->m_owner != this) return nullptr;
  return AddChild(sibling ? sibling->m_parent : nullptr, text, data);
}

TreeNode* TreeView::AddChild(TreeNode* parent, std::string_view text, TObject* data) {
  if ((parent && parent->m_owner != this) || m_deleting) return nullptr;
  TreeNode* node = new TreeNode(this, text, data);
  Link(parent, node);
  return node;
}

// Children before their parent, each node told to the hook while it is
// still linked in.
void TreeView::DestroySubtree(TreeNode* top) {
  // Level by level: every node stands after its parent, so walking the
  // list backwards meets every child before its parent.
  std::vector<TreeNode*> order{top};
  // The vector grows while it is walked, so it is read by index: push_back may move its storage
  // and would break an iterator.
  for (size_t i = 0; i < order.size(); ++i)
    for (TreeNode* c = order[i]->m_firstChild; c; c = c->m_next) order.push_back(c);
  // The hooks run in a pass of their own before anything is unlinked, so each one still sees the
  // whole subtree.
  for (size_t i = order.size(); i-- > 0;)
    if (m_onDeletion) m_onDeletion(*order[i]);
  for (size_t i = order.size(); i-- > 0;) {
    TreeNode* n = order[i];
    Unlink(n);
    --m_count;
    delete n;
  }
}

void TreeView::Delete(TreeNode* node) {
  if (!node || node->m_owner != this || m_deleting) return;
  m_deleting = true;
  DestroySubtree(node);
  m_deleting = false;
}

void TreeView::Clear() {
  if (m_deleting) return;
  m_deleting = true;
  while (m_last) DestroySubtree(m_last);
  m_deleting = false;
}

TreeNode* TreeView::Item(int index) const {
  if (index < 0 || index >= m_count) return nullptr;
  TreeNode* n = m_first;
  for (int i = 0; n && i < index; ++i) n = NextInTree(n);
  return n;
}

}  // namespace plat
