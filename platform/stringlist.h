// The class library's string list of objects: an unsorted list of (key
// text, object) items that keeps insertion order and allows duplicate keys.
// IndexOf finds the first item whose key equals the text, without regard to
// ASCII letter case unless the list is case-sensitive; double-byte GBK
// characters are compared as they are, so a trail byte is never folded.
//
// A list either owns its objects (deleting an item, clearing or destroying
// the list deletes them) or only refers to objects that live elsewhere.
// A big list can keep a side index of its keys so that IndexOf is not a
// linear scan; the result is the same first match either way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace plat {

// The class library's base object: objects kept in lists are destroyed
// through this virtual destructor.
class TObject {
 public:
  virtual ~TObject() = default;
};

enum class ListOwnership { Owns, Borrows };

// The key with ASCII letters in lower case; the two bytes of a GBK
// double-byte character are kept unchanged.
inline std::string FoldKey(std::string_view key) {
  std::string out(key);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// FoldKey(key) == folded, without making the folded key: a list without
// its side index compares every key so.
inline bool FoldsTo(std::string_view key, std::string_view folded) {
  if (key.size() != folded.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < key.size()) {
      if (key[i] != folded[i] || key[i + 1] != folded[i + 1]) return false;
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(folded[i])) return false;
  }
  return true;
}

// FoldKey(a) == FoldKey(b), without making either folded key.
inline bool FoldEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  bool trailA = false, trailB = false;
  auto fold = [](unsigned char c, bool& trail, bool more) -> unsigned char {
    if (trail) {
      trail = false;
      return c;
    }
    if (c >= 0x81 && c <= 0xFE && more) {
      trail = true;
      return c;
    }
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    const bool more = i + 1 < a.size();
    if (fold(static_cast<unsigned char>(a[i]), trailA, more) != fold(static_cast<unsigned char>(b[i]), trailB, more))
      return false;
  }
  return true;
}

// The hash of FoldKey(key); a key without capitals is hashed as it stands,
// with no folded copy.
inline size_t FoldHash(std::string_view key) {
  bool capitals = false;
  for (char c : key) capitals |= static_cast<unsigned char>(c - 'A') < 26;
  if (!capitals) return std::hash<std::string_view>{}(key);
  return std::hash<std::string>{}(FoldKey(key));
}

template <typename T>
class StringList {
 public:
  explicit StringList(ListOwnership ownership = ListOwnership::Owns, bool caseSensitive = false)
      : m_owns(ownership == ListOwnership::Owns),
        m_caseSensitive(caseSensitive) {}
  ~StringList() { Clear(); }
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  bool OwnsObjects() const { return m_owns; }
  int Count() const { return static_cast<int>(m_items.size()); }

  // Appends an item; returns its index.
  int Add(std::string_view key) { return AddObject(key, nullptr); }
  int AddObject(std::string_view key, T* object) {
    auto e = NewEntry();
    e->key.assign(key);
    return Append(std::move(e), object);
  }
  // The same with a key the list takes over.
  int AppendObject(std::string&& key, T* object) {
    auto e = NewEntry();
    e->key = std::move(key);
    return Append(std::move(e), object);
  }

  // Places an item before index (0..Count); false for any other index.
  bool Insert(int index, std::string_view key, T* object = nullptr) {
    if (index < 0 || index > Count()) return false;
    auto e = NewEntry();
    e->key.assign(key);
    e->object = object;
    Entry* raw = e.get();
    m_items.insert(m_items.begin() + index, std::move(e));
    Renumber(static_cast<size_t>(index));
    IndexAdd(raw);
    return true;
  }

  // Removes the item, deleting its object when the list owns it.
  bool Delete(int index) {
    if (!InRange(index)) return false;
    DeleteObject(Extract(index));
    return true;
  }

  // Removes the item and hands its object to the caller.
  T* Extract(int index) {
    if (!InRange(index)) return nullptr;
    Entry* e = m_items[index].get();
    T* object = e->object;
    IndexRemove(e);
    m_items.erase(m_items.begin() + index);
    Renumber(static_cast<size_t>(index));
    return object;
  }

  // Removes every item; objects first when the list owns them.
  void Clear() {
    if (m_items.empty()) return;  // the index holds only listed entries
    std::vector<std::unique_ptr<Entry>> items;
    items.swap(m_items);
    if (m_index) m_index->clear();
    for (auto& e : items) DeleteObject(e->object);
  }

  // Clear; an indexed list keeps the items' storage (entries, key
  // buffers, index nodes) for the adds that follow, so that a big list
  // emptied only to be filled as large again allocates nothing an item.
  // DropKept lets it go.
  void ClearKeeping() {
    if (!m_index) return Clear();
    if (m_items.empty()) return;
    std::vector<std::unique_ptr<Entry>> items;
    items.swap(m_items);
    while (!m_index->empty()) m_index->keptNodes.push_back(m_index->extract(m_index->begin()));
    m_index->kept.reserve(m_index->kept.size() + items.size());
    for (auto& e : items) {
      T* object = e->object;
      e->same = nullptr;
      m_index->kept.push_back(std::move(e));
      DeleteObject(object);
    }
    if (m_items.empty()) {
      items.clear();
      m_items.swap(items);  // and the room for as many items
    }
  }
  void DropKept() {
    if (!m_index) return;
    decltype(m_index->kept)().swap(m_index->kept);
    decltype(m_index->keptNodes)().swap(m_index->keptNodes);
  }

  // The key of an item; empty for a bad index.
  const std::string& Strings(int index) const {
    static const std::string kNone;
    return InRange(index) ? m_items[index]->key : kNone;
  }
  void SetString(int index, std::string_view key) {
    if (!InRange(index)) return;
    Entry* e = m_items[index].get();
    IndexRemove(e);
    e->key = std::string(key);
    IndexAdd(e);
  }

  // The object of an item; null for a bad index.
  T* Objects(int index) const { return InRange(index) ? m_items[index]->object : nullptr; }
  // Replaces the object of an item; the old one is not deleted.
  void SetObject(int index, T* object) {
    if (InRange(index)) m_items[index]->object = object;
  }

  // The first item whose key equals the text; -1 when none.
  int IndexOf(std::string_view key) const {
    if (m_indexed) {
      auto it = m_index->find(key);
      if (it == m_index->end()) return -1;
      size_t best = it->second->pos;
      for (const Entry* e = it->second->same; e; e = e->same) best = std::min(best, e->pos);
      return static_cast<int>(best);
    }
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_caseSensitive ? m_items[i]->key == key : FoldEquals(m_items[i]->key, key)) return static_cast<int>(i);
    return -1;
  }
  int IndexOfObject(const T* object) const {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i]->object == object) return static_cast<int>(i);
    return -1;
  }

  // Moves an item (key and object) to another position.
  bool Move(int from, int to) {
    if (!InRange(from) || !InRange(to)) return false;
    if (from == to) return true;
    std::unique_ptr<Entry> e = std::move(m_items[from]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(e));
    Renumber(static_cast<size_t>(std::min(from, to)));
    return true;
  }

  // Keeps (or drops) the side index of keys.
  void SetIndexed(bool on) {
    m_index.reset(on ? new Index(0, KeyHash{m_caseSensitive}, KeyEqual{m_caseSensitive}) : nullptr);
    m_indexed = on;
    for (auto& e : m_items) {
      e->same = nullptr;
      IndexAdd(e.get());
    }
  }
  bool Indexed() const { return m_indexed; }

 private:
  struct Entry {
    std::string key;
    T* object = nullptr;
    size_t pos = 0;
    Entry* same = nullptr;  // the next entry of an equal key, in the index
  };

  bool InRange(int index) const { return index >= 0 && index < Count(); }
  std::unique_ptr<Entry> NewEntry() {
    if (!m_index || m_index->kept.empty()) return std::make_unique<Entry>();
    std::unique_ptr<Entry> e = std::move(m_index->kept.back());
    m_index->kept.pop_back();
    return e;
  }
  int Append(std::unique_ptr<Entry> e, T* object) {
    e->object = object;
    e->pos = m_items.size();
    IndexAdd(e.get());
    m_items.push_back(std::move(e));
    return static_cast<int>(m_items.size()) - 1;
  }
  void Renumber(size_t from) {
    for (size_t i = from; i < m_items.size(); ++i) m_items[i]->pos = i;
  }
  // The index maps a key, as the first of its entries holds it, to that
  // entry; the others of an equal key hang off it. One node per key, and
  // no copy of a key: thousands of contacts are listed at each sign-in.
  void IndexAdd(Entry* e) {
    if (!m_indexed) return;
    typename Index::iterator it;
    if (m_index->keptNodes.empty()) {
      bool added;
      std::tie(it, added) = m_index->try_emplace(std::string_view(e->key), e);
      if (added) return;
    } else {
      typename Index::node_type& node = m_index->keptNodes.back();
      node.key() = std::string_view(e->key);
      node.mapped() = e;
      auto placed = m_index->insert(std::move(node));
      if (placed.inserted) {
        m_index->keptNodes.pop_back();
        return;
      }
      node = std::move(placed.node);
      it = placed.position;
    }
    e->same = it->second->same;
    it->second->same = e;
  }
  void IndexRemove(Entry* e) {
    if (!m_indexed) return;
    auto it = m_index->find(std::string_view(e->key));
    if (it == m_index->end()) return;
    Entry* first = it->second;
    if (first == e) {
      // The node's key is the leaving entry's: the next one keys it anew.
      m_index->erase(it);
      if (e->same) m_index->emplace(std::string_view(e->same->key), e->same);
    } else {
      Entry* p = first;
      while (p->same && p->same != e) p = p->same;
      if (p->same == e) p->same = e->same;
    }
    e->same = nullptr;
  }
  void DeleteObject(T* object) {
    if constexpr (!std::is_void_v<T>) {
      if (m_owns) delete object;
    }
  }

  // The index compares its keys folded, without folded copies, and is
  // searched with the caller's text as it stands.
  struct KeyHash {
    using is_transparent = void;
    bool caseSensitive;
    size_t operator()(std::string_view k) const {
      return caseSensitive ? std::hash<std::string_view>{}(k) : FoldHash(k);
    }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool caseSensitive;
    bool operator()(std::string_view a, std::string_view b) const {
      return caseSensitive ? a == b : FoldEquals(a, b);
    }
  };

  // The index, and the storage ClearKeeping kept, the next to use last.
  using IndexMap = std::unordered_map<std::string_view, Entry*, KeyHash, KeyEqual>;
  struct Index : IndexMap {
    using IndexMap::IndexMap;
    std::vector<std::unique_ptr<Entry>> kept;
    std::vector<typename IndexMap::node_type> keptNodes;
  };

  std::vector<std::unique_ptr<Entry>> m_items;
  std::unique_ptr<Index> m_index;  // made only for an indexed list: most lists are small and many
  bool m_owns;
  bool m_caseSensitive;
  bool m_indexed = false;
};

// A list of texts only.
using TextList = StringList<void>;

}  // namespace plat
