// The rich-media list of the account environment: entries in list order,
// each with the key text it was added under, owned by the list. skinkit
// looks a picture up by file name for every picture it paints and each hit
// moves the entry to the end, so both go through side indexes: a name index
// (first match in list order) and slot positions with holes left by moves,
// closed again when an index is next asked for or the holes grow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/msgnodes.h"

class TZvRichMediaResList {
 public:
  TZvRichMediaResList() = default;
  ~TZvRichMediaResList();
  TZvRichMediaResList(const TZvRichMediaResList&) = delete;
  TZvRichMediaResList& operator=(const TZvRichMediaResList&) = delete;

  int Count() const { return static_cast<int>(m_slots.size() - m_holes); }
  // Null, or empty, for a bad index.
  TZvRichMediaResNode* Objects(int index);
  const std::string& Strings(int index);
  // Appends the entry; returns its index.
  int AddObject(std::string_view key, TZvRichMediaResNode* node);
  // Removes the entry and frees it; false for a bad index.
  bool Delete(int index);
  void Clear();

  // The first entry in list order whose file name is the name, compared
  // with case; null when none.
  TZvRichMediaResNode* FindByFileName(const std::string& name) const;
  // Moves an entry of the list to the end under its key.
  void MoveToEnd(TZvRichMediaResNode* node);
  // Keeps the name index right after an entry's file name was changed.
  void Renamed(TZvRichMediaResNode* node, const std::string& oldName);

 private:
  struct Slot {
    std::string key;
    TZvRichMediaResNode* node = nullptr;  // null: a hole left by a move
  };
  void Compact();
  void Unindex(TZvRichMediaResNode* node, const std::string& name);

  std::vector<Slot> m_slots;
  size_t m_holes = 0;
  std::unordered_map<const TZvRichMediaResNode*, size_t> m_pos;
  std::unordered_map<std::string, std::vector<TZvRichMediaResNode*>> m_byName;
};
