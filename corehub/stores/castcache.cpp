#include "corehub/stores/castcache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corehub/api/castcontent.h"

namespace zv {

CastContentCache::CastContentCache()
    : m_scratch(std::make_unique<ShareMsgRecord>()), m_scratch2(std::make_unique<ShareMsgRecord>()) {}

// The bytes a read writes are those it leaves the same in a record of zero
// bytes and in one of 0xFF bytes.
CastContentCache::Entry CastContentCache::Make(std::string_view content, int32_t kind) {
  ShareMsgRecord& zeros = *m_scratch;
  ShareMsgRecord& ones = *m_scratch2;
  std::memset(&zeros, 0, sizeof(zeros));
  std::memset(&ones, 0xFF, sizeof(ones));
  zeros.nBodyKind = ones.nBodyKind = kind;
  ReadCastContent(content, zeros);
  ReadCastContent(content, ones);
  const auto* a = reinterpret_cast<const uint8_t*>(&zeros);
  const auto* b = reinterpret_cast<const uint8_t*>(&ones);
  constexpr size_t kKindAt = offsetof(ShareMsgRecord, nBodyKind);
  constexpr size_t kBodyAt = offsetof(ShareMsgRecord, Body);
  auto written = [&](size_t i) { return a[i] == b[i] && (i < kKindAt || i >= kKindAt + sizeof(int32_t)); };
  Entry e;
  const size_t n = sizeof(zeros);
  for (size_t i = 0; i < n;) {
    // Most of a record is not written: a word none of whose bytes match in
    // the two is passed over at once (a byte of their difference is zero
    // only where they match).
    if (i % 8 == 0 && i + 8 <= n) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      const uint64_t d = x ^ y;
      if (((d - 0x0101010101010101ULL) & ~d & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (!written(i)) {
      ++i;
      continue;
    }
    // A run ends where the body starts: the two may go to different places.
    // Texts are written to their whole width, mostly zeros: long runs are
    // followed a word at a time.
    const size_t limit = i < kBodyAt ? kBodyAt : n;
    size_t end = i + 1;
    auto clearOfKind = [&](size_t at) { return at + 8 <= kKindAt || at >= kKindAt + sizeof(int32_t); };
    while (end + 8 <= limit && clearOfKind(end) && std::memcmp(a + end, b + end, 8) == 0) end += 8;
    while (end < limit && written(end)) ++end;
    const size_t from = e.bytes.size();
    e.runs.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(end - i), static_cast<uint16_t>(from)});
    e.bytes.append(reinterpret_cast<const char*>(a + i), end - i);
    for (size_t j = i; j < end;) {
      uint64_t w;
      if (j + 8 <= end && (std::memcpy(&w, a + j, 8), w == 0)) {
        j += 8;
        continue;
      }
      if (!a[j]) {
        ++j;
        continue;
      }
      size_t stop = j + 1;
      while (stop < end && a[stop]) ++stop;
      e.set.push_back({static_cast<uint16_t>(j), static_cast<uint16_t>(stop - j), static_cast<uint16_t>(from + j - i)});
      j = stop;
    }
    i = end;
  }
  return e;
}

// Loads read the same rows in the same order again and again: the entry
// asked for after the last one, that time, is tried before the table.
const CastContentCache::Entry& CastContentCache::Find(std::string_view content, int32_t kind) {
  auto matches = [&](const std::string& key) {
    return key.size() == sizeof(kind) + content.size() && std::memcmp(key.data(), &kind, sizeof(kind)) == 0 &&
           std::memcmp(key.data() + sizeof(kind), content.data(), content.size()) == 0;
  };
  if (m_last && m_last->second.next && matches(m_last->second.next->first)) {
    m_last = m_last->second.next;
    return m_last->second;
  }
  m_key.assign(reinterpret_cast<const char*>(&kind), sizeof(kind));
  m_key.append(content);
  auto it = m_entries.find(m_key);
  if (it == m_entries.end()) {
    if (m_entries.size() >= kMaxEntries) {
      m_entries.clear();
      m_last = nullptr;
    }
    it = m_entries.emplace(m_key, Make(content, kind)).first;
  }
  if (m_last) m_last->second.next = &*it;
  m_last = &*it;
  return it->second;
}

void CastContentCache::Copy(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body,
                            std::vector<Run> Entry::*runs) {
  std::lock_guard<std::mutex> lock(m_lock);
  const Entry& entry = Find(content, r.nBodyKind);
  constexpr size_t kBodyAt = offsetof(ShareMsgRecord, Body);
  auto* head = reinterpret_cast<uint8_t*>(&r);
  const char* bytes = entry.bytes.data();
  for (const Run& run : entry.*runs) {
    uint8_t* to = run.at < kBodyAt ? head + run.at : body.abRaw + (run.at - kBodyAt);
    std::memcpy(to, bytes + run.from, run.length);
  }
}

}  // namespace zv
