#include "corehub/signin/tabview.h"

#include <algorithm>
#include <new>

#include "common/sharemsg.h"

namespace {
constexpr size_t kPageRows = 50;
}

TZvTabView::TZvTabView() { m_rows.reserve(kPageRows); }

TZvTabView::~TZvTabView() { Clear(); }

TZvShareMsgNode* TZvTabView::Objects(int index) const {
  return index >= 0 && index < Count() ? m_rows[static_cast<size_t>(index)].node : nullptr;
}

bool TZvTabView::AddOwned(TZvShareMsgNode* node) {
  try {
    m_rows.push_back({node, From::View});
    ++m_owned;
  } catch (const std::bad_alloc&) {
    delete node;
    return false;
  }
  return true;
}

bool TZvTabView::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  Row r = m_rows[static_cast<size_t>(index)];
  m_rows.erase(m_rows.begin() + index);
  if (r.from == From::View) {
    delete r.node;
    --m_owned;
  }
  return true;
}

void TZvTabView::Clear() {
  // A page load clears a view of borrowed rows only: no walk for those.
  if (m_owned)
    for (const Row& r : m_rows)
      if (r.from == From::View) delete r.node;
  m_owned = 0;
  m_rows.clear();
}

void TZvTabView::Forget(const TZvShareMsgNode* node) {
  std::erase_if(m_rows, [node](const Row& r) { return r.from != From::View && r.node == node; });
}

void TZvTabView::ForgetAll(From layer) {
  std::erase_if(m_rows, [layer](const Row& r) { return r.from == layer; });
}
