/*
 * Checks the order and indexes of nodes, the calls of the deletion hook, and a view without a
 * hook. Texts turns a tree into one line that can be compared whole, and Tracked logs its name
 * when it is destroyed, which shows when data objects are freed and in what number.
 */
#include "platform/treeview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A data object that reports its destruction.
struct Tracked : plat::TObject {
  Tracked(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
  ~Tracked() override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log;
};

// Lists the nodes in document order with one dot for each level, so a11 below a1 below a prints as
// "..a11 ". It reads through Item, so a wrong walk shows up here as well.
std::string Texts(const plat::TreeView& tv) {
  std::string s;
  for (int i = 0; i < tv.Count(); ++i) {
    const plat::TreeNode* n = tv.Item(i);
    s += std::string(n->Level(), '.') + n->Text() + " ";
  }
  return s;
}

TEST(TreeView, AddKeepsOrderAndIndexesInDocumentOrder) {
  plat::TreeView tv;
  plat::TreeNode* a = tv.Add(nullptr, "a", nullptr);
  plat::TreeNode* b = tv.Add(a, "b", nullptr);  // last sibling of a: top level
  plat::TreeNode* a1 = tv.AddChild(a, "a1", nullptr);
  plat::TreeNode* a2 = tv.AddChild(a, "a2", nullptr);
  plat::TreeNode* a11 = tv.AddChild(a1, "a11", nullptr);
  tv.Add(a1, "a3", nullptr);  // sibling of a child: child of a
  tv.AddChild(nullptr, "c", nullptr);
  EXPECT_EQ(Texts(tv), "a .a1 ..a11 .a2 .a3 b c ");
  EXPECT_EQ(tv.Count(), 7);
  EXPECT_EQ(tv.Item(0), a);
  EXPECT_EQ(tv.Item(7), nullptr);
  EXPECT_EQ(tv.Item(-1), nullptr);
  // Before a11 stand a (0) and a1 (1). Before b stands all of a's subtree, a, a1, a11, a2 and a3,
  // which makes its index 5.
  EXPECT_EQ(a11->AbsoluteIndex(), 2);
  EXPECT_EQ(b->AbsoluteIndex(), 5);
  EXPECT_EQ(a->ChildCount(), 3);
  EXPECT_EQ(a2->Index(), 1);
  EXPECT_EQ(a2->GetPrevSibling(), a1);
  EXPECT_EQ(a1->Parent(), a);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(a->GetNextSibling(), b);

  plat::TreeView other;
  // The node a belongs to tv, so both calls are refused and nothing is linked into the other view.
  EXPECT_EQ(other.AddChild(a, "x", nullptr), nullptr);
  EXPECT_EQ(other.Add(a, "x", nullptr), nullptr);
  EXPECT_EQ(other.Count(), 0);
}

// The hook sees every removed node once, children first, while the
// parent's data still lives; the view itself frees no data.
TEST(TreeView, DeletionHookRunsOncePerNodeChildrenFirst) {
  // Both logs stand outside the block because the view's destructor runs the hook at the block's
  // end, and the hook still writes to them.
  std::vector<std::string> freed;
  std::vector<std::string> seen;
  {
    plat::TreeView tv;
    tv.SetOnDeletion([&](plat::TreeNode& n) {
      auto* t = static_cast<Tracked*>(n.Data());
      if (n.Parent()) {
        EXPECT_NE(n.Parent()->Data(), nullptr);  // the parent's object is still there
      }
      seen.push_back(n.Text());
      delete t;
      n.SetData(nullptr);
      // Changing the tree from the hook is refused.
      EXPECT_EQ(n.Owner()->AddChild(nullptr, "late", nullptr), nullptr);
    });
    auto add = [&](plat::TreeNode* parent, const char* name) {
      return tv.AddChild(parent, name, new Tracked(name, &freed));
    };
    plat::TreeNode* a = add(nullptr, "a");
    plat::TreeNode* a1 = add(a, "a1");
    add(a1, "a11");
    add(a, "a2");
    plat::TreeNode* b = add(nullptr, "b");
    add(b, "b1");

    tv.Delete(a1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a11", "a1"}));
    EXPECT_EQ(Texts(tv), "a .a2 b .b1 ");
    EXPECT_EQ(a->ChildCount(), 1);

    seen.clear();
    tv.Clear();
    EXPECT_EQ(tv.Count(), 0);
    EXPECT_EQ(tv.GetFirstNode(), nullptr);
    // Clear removes the top nodes from the last to the first, so b's subtree goes before a's.
    EXPECT_EQ(seen, (std::vector<std::string>{"b1", "b", "a2", "a"}));

    add(nullptr, "kept");  // freed by the destructor
    seen.clear();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"kept"}));
  // Seven objects came from add: Delete freed two, Clear four and the destructor one.
  EXPECT_EQ(freed.size(), 7u);
}

TEST(TreeView, WithoutHookDataIsLeftToItsOwner) {
  std::vector<std::string> freed;
  Tracked item("x", &freed);
  {
    plat::TreeView tv;
    // Several nodes may share one object here, since without a hook nothing frees it.
    tv.AddChild(tv.AddChild(nullptr, "p", &item), "c", &item);
    tv.Clear();
    tv.Add(nullptr, "again", &item);
  }
  // The item is still alive at this point; its own destructor writes to the log only after this
  // check.
  EXPECT_TRUE(freed.empty());
}

}  // namespace
