// The view layer of a share-view tab: the rows on show, by position. Most
// are borrowed from the tab's base or result layer when a page is loaded;
// rows added to the view itself belong to it. Each row remembers which, so
// that a borrowed row is never destroyed here and an owned one is destroyed
// once, when it leaves the view.
#pragma once

#include <cstdint>
#include <vector>

class TZvShareMsgNode;

class TZvTabView {
 public:
  enum class From : uint8_t { View, Base, Result };

  TZvTabView();
  ~TZvTabView();  // destroys the rows it owns
  TZvTabView(const TZvTabView&) = delete;
  TZvTabView& operator=(const TZvTabView&) = delete;

  int Count() const { return static_cast<int>(m_rows.size()); }
  // The row at index; null outside the view.
  TZvShareMsgNode* Objects(int index) const;
  // Appends a row of the base or result layer; inline, as a page load
  // adds fifty at a time.
  void AddBorrowed(TZvShareMsgNode* node, From layer) { m_rows.push_back({node, layer}); }
  // Appends a row the view is to own; false (and the node destroyed) when
  // it cannot be held.
  bool AddOwned(TZvShareMsgNode* node);
  // Removes the row at index, destroying it when the view owns it.
  bool Delete(int index);
  // Removes every row, destroying those the view owns.
  void Clear();
  // Lets go of a borrowed node that its layer is about to destroy.
  void Forget(const TZvShareMsgNode* node);
  // Lets go of every row borrowed from that layer.
  void ForgetAll(From layer);

 private:
  struct Row {
    TZvShareMsgNode* node;
    From from;
  };
  std::vector<Row> m_rows;
  int m_owned = 0;  // rows of the view's own
};
