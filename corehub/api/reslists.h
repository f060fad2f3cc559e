// What the resource families do alike on their keyed lists of the account
// environment: re-keying the first match, counting and clearing by a field
// (from the last entry, so that a removal skips nothing), and the groups
// under their 16-bit numbers in decimal.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "platform/stringlist.h"

namespace zv {

inline std::string TextOf(const char* text) { return text ? std::string(text) : std::string(); }

template <typename T>
bool RekeyFirst(plat::StringList<T>* l, const std::string& newKey, const std::string& oldKey) {
  int i = l ? l->IndexOf(oldKey) : -1;
  if (i < 0) return false;
  l->SetString(i, newKey);
  return true;
}

template <typename T, typename F>
int32_t CountWhere(plat::StringList<T>* l, F match) {
  int32_t n = 0;
  for (int i = 0; l && i < l->Count(); ++i) n += match(*l->Objects(i)) ? 1 : 0;
  return n;
}

template <typename T, typename F>
void DeleteWhere(plat::StringList<T>* l, F match) {
  for (int i = l ? l->Count() - 1 : -1; i >= 0; --i)
    if (match(*l->Objects(i))) l->Delete(i);
}

inline std::string GroupKey(int32_t groupNo) { return std::to_string(static_cast<uint16_t>(groupNo)); }

template <typename G>
int32_t GroupIndex(plat::StringList<G>* l, int32_t groupNo) {
  return l ? l->IndexOf(GroupKey(groupNo)) : -1;
}

template <typename G>
G* GroupByNo(plat::StringList<G>* l, int32_t groupNo) {
  return l ? l->Objects(GroupIndex(l, groupNo)) : nullptr;
}

// Zeroes the 64 bytes and copies the name cut to 63.
inline void PutGroupName(const std::string& name, char* name64) {
  if (name64) PutText(*reinterpret_cast<char(*)[64]>(name64), name);
}

// A new group (not expanded) before position 0 to the count; false when the
// number is taken.
template <typename G>
bool PlaceGroup(plat::StringList<G>* l, int32_t position, int32_t groupNo, const char* name) {
  if (!l || GroupIndex(l, groupNo) >= 0 || position < 0 || position > l->Count()) return false;
  auto* g = new (std::nothrow) G(static_cast<uint16_t>(groupNo), TextOf(name));
  if (!g) return false;
  l->Insert(position, GroupKey(groupNo), g);
  return true;
}

template <typename G>
bool GroupAt(plat::StringList<G>* l, int32_t index, uint16_t* groupNo, char* name64) {
  const G* g = l ? l->Objects(index) : nullptr;
  if (!g) return false;
  if (groupNo) *groupNo = g->ui16GroupNo;
  PutGroupName(g->strGroupName, name64);
  return true;
}

template <typename G>
bool GroupExpanded(plat::StringList<G>* l, int32_t groupNo) {
  const G* g = GroupByNo(l, groupNo);
  return g && g->bExpanded;
}

// A non-zero low byte means expanded.
template <typename G>
void SetGroupExpanded(plat::StringList<G>* l, int32_t groupNo, int32_t expanded) {
  if (G* g = GroupByNo(l, groupNo)) g->bExpanded = (expanded & 0xFF) ? 1 : 0;
}

}  // namespace zv
