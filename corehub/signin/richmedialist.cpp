/*
 * Keeps rich-media nodes in order, owns them, and finds them by file name. m_slots holds the
 * order, m_pos the slot of each node and m_byName the nodes of each name; every change must keep
 * the three in step. Moving a node to the end leaves a hole in its old slot, and holes are closed
 * before a slot is reached by index.
 */
#include "corehub/signin/richmedialist.h"

#include <algorithm>

TZvRichMediaResList::~TZvRichMediaResList() { Clear(); }

void TZvRichMediaResList::Compact() {
  if (m_holes == 0) return;
  size_t out = 0;
  for (Slot& s : m_slots) {
    if (!s.node) continue;
    // With slots A, hole, B, C the nodes end at positions 0, 1 and 2, and the last slot is cut
    // off.
    m_pos[s.node] = out;
    if (&m_slots[out] != &s) m_slots[out] = std::move(s);  // a string moved onto itself ends empty
    ++out;
  }
  m_slots.resize(out);
  m_holes = 0;
}

TZvRichMediaResNode* TZvRichMediaResList::Objects(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  Compact();
  return m_slots[static_cast<size_t>(index)].node;
}

const std::string& TZvRichMediaResList::Strings(int index) {
  static const std::string kNone;
  if (index < 0 || index >= Count()) return kNone;
  Compact();
  return m_slots[static_cast<size_t>(index)].key;
}

int TZvRichMediaResList::AddObject(std::string_view key, TZvRichMediaResNode* node) {
  // The position counts holes, while the index returned does not. The node must not be null or
  // already listed, as m_pos has one position for each node.
  m_pos[node] = m_slots.size();
  m_slots.push_back({std::string(key), node});
  m_byName[node->strFileName].push_back(node);
  return Count() - 1;
}

void TZvRichMediaResList::Unindex(TZvRichMediaResNode* node, const std::string& name) {
  auto it = m_byName.find(name);
  if (it == m_byName.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), node), v.end());
  if (v.empty()) m_byName.erase(it);
}

bool TZvRichMediaResList::Delete(int index) {
  // Objects() has closed the holes, so index is also the slot number below.
  TZvRichMediaResNode* node = Objects(index);
  if (!node) return false;
  Unindex(node, node->strFileName);
  m_pos.erase(node);
  m_slots.erase(m_slots.begin() + index);
  for (size_t i = static_cast<size_t>(index); i < m_slots.size(); ++i) m_pos[m_slots[i].node] = i;
  delete node;
  return true;
}

void TZvRichMediaResList::Clear() {
  std::vector<Slot> slots;
  // The list is already empty and consistent while the nodes are being deleted.
  slots.swap(m_slots);
  m_holes = 0;
  m_pos.clear();
  m_byName.clear();
  for (Slot& s : slots) delete s.node;
}

TZvRichMediaResNode* TZvRichMediaResList::FindByFileName(const std::string& name) const {
  auto it = m_byName.find(name);
  if (it == m_byName.end()) return nullptr;
  TZvRichMediaResNode* first = nullptr;
  size_t firstPos = 0;
  for (TZvRichMediaResNode* n : it->second) {
    // The order within a name is not the list order after a move. If A at 0 and B at 1 share a
    // name and A moves to the end, B now has the lower position and is returned.
    size_t pos = m_pos.at(n);
    if (!first || pos < firstPos) {
      first = n;
      firstPos = pos;
    }
  }
  return first;
}

void TZvRichMediaResList::MoveToEnd(TZvRichMediaResNode* node) {
  auto it = m_pos.find(node);
  if (it == m_pos.end() || it->second + 1 == m_slots.size()) return;
  Slot moved = std::move(m_slots[it->second]);
  m_slots[it->second].node = nullptr;
  ++m_holes;
  it->second = m_slots.size();
  m_slots.push_back(std::move(moved));
  // Holes are closed by the next index asked for; never let them outgrow
  // the entries.
  if (m_holes > m_slots.size() / 2 + 64) Compact();
}

// Call it after strFileName has changed and pass the previous name; until then FindByFileName
// still finds the node under the old one.
void TZvRichMediaResList::Renamed(TZvRichMediaResNode* node, const std::string& oldName) {
  if (!m_pos.count(node) || oldName == node->strFileName) return;
  Unindex(node, oldName);
  m_byName[node->strFileName].push_back(node);
}
