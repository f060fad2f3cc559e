#include "corehub/signin/tabview.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/sharemsg.h"

namespace {
constexpr size_t kPageRows = 50;
constexpr uint32_t kRowHeight = 70;
constexpr uint32_t kRecastRowHeight = 140;
}  // namespace

TZvTabView::TZvTabView() {
  m_nodes.reserve(kPageRows);
  m_rows.reserve(kPageRows);
  m_top.reserve(kPageRows);
}

// The layers outlive the view, but nothing reads their nodes through it any
// more: only the rows of its own go.
TZvTabView::~TZvTabView() { DropOwned(); }

void TZvTabView::KnowTops() {
  if (m_topsKnown) return;
  m_top.resize(m_nodes.size());
  uint32_t y = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    m_top[i] = y;
    y += m_rows[i] & kRecast ? kRecastRowHeight : kRowHeight;
  }
  m_topsKnown = true;
}

// The tops are known.
void TZvTabView::Write(size_t row) {
  TZvShareMsgNode* node = m_nodes[row];
  // The row's top is the record's word at 12, its height the word at 16.
  node->ui32Reserved[3] = m_top[row];
  node->ui32HeadVer = m_rows[row] & kRecast ? kRecastRowHeight : kRowHeight;
  m_rows[row] &= static_cast<uint8_t>(~kOwed);
  --m_pending;
}

void TZvTabView::FlushRows(size_t from, size_t to) {
  KnowTops();
  for (size_t i = from; i < to && m_pending; ++i)
    if (m_rows[i] & kOwed) Write(i);
}

TZvShareMsgNode* TZvTabView::Objects(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  const auto i = static_cast<size_t>(index);
  if (m_rows[i] & kOwed) {
    KnowTops();
    Write(i);
  }
  return m_nodes[i];
}

void TZvTabView::AddBorrowed(TZvShareMsgNode* node, From layer) {
  KnowTops();
  m_pageOf = nullptr;
  const size_t n = m_nodes.size();
  try {
    m_nodes.push_back(node);
    m_rows.push_back(static_cast<uint8_t>(layer));
    m_top.push_back(0);
  } catch (...) {
    m_nodes.resize(n);
    m_rows.resize(n);
    m_top.resize(n);
    throw;
  }
}

bool TZvTabView::AddOwned(TZvShareMsgNode* node) {
  try {
    AddBorrowed(node, From::View);
    ++m_owned;
  } catch (const std::bad_alloc&) {
    delete node;
    return false;
  }
  return true;
}

void TZvTabView::LoadPage(const TZvTabLayerRows& rows, size_t first, int n, From layer) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  TZvShareMsgNode* const* nodes = rows.nodes.data() + first;
  // A row still owed keeps what its page gave it, unless the new page puts
  // the same node in the same place and so gives it its values anew.
  const bool samePlaces = m_pageOf == &rows && m_pageVersion == rows.version && m_pageFirst == first &&
                          m_nodes.size() == count && !m_owned;
  if (!samePlaces) {
    if (m_pending) {
      KnowTops();
      for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_rows[i] & kOwed && (i >= count || m_nodes[i] != nodes[i])) Write(i);
    }
    DropOwned();
    m_nodes.assign(nodes, nodes + count);
    m_pageOf = &rows;
    m_pageVersion = rows.version;
    m_pageFirst = first;
  }
  m_rows.resize(count);
  const auto head = static_cast<uint8_t>(static_cast<uint8_t>(layer) | kOwed);
  const uint8_t* recast = rows.recast.data() + first;
  uint8_t* __restrict out = m_rows.data();
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(head | (recast[i] ? kRecast : 0));
  m_topsKnown = false;
  m_pending = count;
}

bool TZvTabView::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  const auto i = static_cast<size_t>(index);
  KnowTops();
  if (m_rows[i] & kOwed) Write(i);
  m_pageOf = nullptr;
  TZvShareMsgNode* node = m_nodes[i];
  const bool owned = (m_rows[i] & kFromMask) == static_cast<uint8_t>(From::View);
  m_nodes.erase(m_nodes.begin() + index);
  m_rows.erase(m_rows.begin() + index);
  m_top.erase(m_top.begin() + index);
  if (owned) {
    delete node;
    --m_owned;
  }
  return true;
}

void TZvTabView::DropOwned() {
  // A page load clears a view of borrowed rows only: no walk for those.
  if (m_owned)
    for (size_t i = 0; i < m_nodes.size(); ++i)
      if ((m_rows[i] & kFromMask) == static_cast<uint8_t>(From::View)) delete m_nodes[i];
  m_owned = 0;
}

void TZvTabView::Clear() {
  Flush();
  DropOwned();
  m_pageOf = nullptr;
  m_nodes.clear();
  m_rows.clear();
  m_top.clear();
  m_topsKnown = true;
}

template <typename Gone>
void TZvTabView::RemoveIf(Gone gone) {
  KnowTops();
  m_pageOf = nullptr;
  size_t kept = 0;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (gone(i)) {
      if (m_rows[i] & kOwed) --m_pending;  // its node is about to go
      continue;
    }
    m_nodes[kept] = m_nodes[i];
    m_rows[kept] = m_rows[i];
    m_top[kept] = m_top[i];
    ++kept;
  }
  m_nodes.resize(kept);
  m_rows.resize(kept);
  m_top.resize(kept);
}

void TZvTabView::Forget(const TZvShareMsgNode* node) {
  RemoveIf([&](size_t i) { return FromOf(static_cast<int>(i)) != From::View && m_nodes[i] == node; });
}

void TZvTabView::ForgetAll(From layer) {
  RemoveIf([&](size_t i) { return FromOf(static_cast<int>(i)) == layer; });
}
