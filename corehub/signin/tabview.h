// The view layer of a share-view tab: the rows on show, by position. Most
// are borrowed from the tab's base or result layer when a page is loaded;
// rows added to the view itself belong to it. Each row remembers which, so
// that a borrowed row is never destroyed here and an owned one is destroyed
// once, when it leaves the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TZvShareMsgNode;

// The nodes of a base or result layer in the layer's order, each with its
// recast flag: what a page load needs, kept apart from the 5-KB nodes so
// that loading a page reads none of them.
struct TZvTabLayerRows {
  std::vector<TZvShareMsgNode*> nodes;
  std::vector<uint8_t> recast;  // 1 when the node's recast type is not 0
  uint64_t version = 0;         // counts every change to the two
};

class TZvTabView {
 public:
  enum class From : uint8_t { View, Base, Result };

  TZvTabView();
  ~TZvTabView();  // destroys the rows it owns
  TZvTabView(const TZvTabView&) = delete;
  TZvTabView& operator=(const TZvTabView&) = delete;

  int Count() const { return static_cast<int>(m_nodes.size()); }
  // The row at index, its top and height written to it first; null
  // outside the view.
  TZvShareMsgNode* Objects(int index);
  // Where the row at index comes from; index within the view.
  From FromOf(int index) const { return static_cast<From>(m_rows[static_cast<size_t>(index)] & kFromMask); }
  // Appends a row of the base or result layer.
  void AddBorrowed(TZvShareMsgNode* node, From layer);
  // Appends a row the view is to own; false (and the node destroyed) when
  // it cannot be held.
  bool AddOwned(TZvShareMsgNode* node);
  // Replaces every row with n rows of a layer, stacked from 0 down: 140
  // high when recast, else 70. A row's top and height reach its node when
  // the row is handed out, when it leaves the view or at Flush, so a page
  // load touches no node.
  void LoadPage(const TZvTabLayerRows& rows, size_t first, int n, From layer);
  // Writes every top and height still owed to the nodes.
  void Flush() {
    if (m_pending) FlushRows(0, m_nodes.size());
  }
  // Removes the row at index, destroying it when the view owns it.
  bool Delete(int index);
  // Removes every row, destroying those the view owns.
  void Clear();
  // Lets go of a borrowed node that its layer is about to destroy.
  void Forget(const TZvShareMsgNode* node);
  // Lets go of every row borrowed from that layer.
  void ForgetAll(From layer);

 private:
  // A row's byte: where it comes from, its recast flag and whether its
  // node still lacks its top and height.
  static constexpr uint8_t kFromMask = 3;
  static constexpr uint8_t kRecast = 4;
  static constexpr uint8_t kOwed = 8;

  void FlushRows(size_t from, size_t to);
  void Write(size_t row);
  // The tops of the page's rows, worked out at the first need.
  void KnowTops();
  void DropOwned();
  template <typename Gone>
  void RemoveIf(Gone gone);

  std::vector<TZvShareMsgNode*> m_nodes;  // one a row
  std::vector<uint8_t> m_rows;            // one a row
  std::vector<uint32_t> m_top;            // one a row while m_topsKnown
  bool m_topsKnown = true;
  // The layer rows and their version the rows came from, while unchanged.
  const TZvTabLayerRows* m_pageOf = nullptr;
  uint64_t m_pageVersion = 0;
  size_t m_pageFirst = 0;
  size_t m_pending = 0;  // rows owed
  int m_owned = 0;       // rows of the view's own
};
