#include "corehub/stores/castcache.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "corehub/api/castcontent.h"

namespace zv {

CastContentCache::CastContentCache()
    : m_scratch(std::make_unique<ShareMsgRecord>()), m_scratch2(std::make_unique<ShareMsgRecord>()) {}

namespace {

constexpr size_t kKindAt = offsetof(ShareMsgRecord, nBodyKind);
constexpr size_t kBodyAt = offsetof(ShareMsgRecord, Body);

// The fields a read of that kind writes (its items' fields), where and
// how long: a text its width and terminator.
template <size_t N>
void AddFields(const TZvCastItem (&items)[N], std::vector<std::pair<uint16_t, uint16_t>>& out) {
  for (const TZvCastItem& item : items) {
    uint16_t size = item.ui16Width + 1;
    if (item.eForm == ZvCastItemForm::UInt16) size = sizeof(uint16_t);
    if (item.eForm == ZvCastItemForm::DateTime) size = sizeof(int32_t);
    out.emplace_back(item.ui16Offset, size);
  }
}

const std::vector<std::pair<uint16_t, uint16_t>>& FieldsOf(int32_t kind) {
  static const auto kFields = [] {
    std::vector<std::pair<uint16_t, uint16_t>> common, microblog, rss;
    AddFields(kCastCommonItems, common);
    microblog = rss = common;
    AddFields(kCastMicroBlogItems, microblog);
    AddFields(kCastRssItems, rss);
    return std::array<std::vector<std::pair<uint16_t, uint16_t>>, 3>{common, microblog, rss};
  }();
  return kFields[kind == kCastKindMicroBlog ? 1 : kind == kCastKindRss ? 2 : 0];
}

}  // namespace

// A read writes only its items' fields: read into those fields zeroed,
// the bytes of them that are not zero are exactly the bytes a read into
// zero fields writes that are not zero. One read of a new content, and
// only those fields looked at.
void CastContentCache::MakeSet(std::string_view content, int32_t kind, Entry& e) {
  ShareMsgRecord& scratch = *m_scratch;
  auto* a = reinterpret_cast<uint8_t*>(&scratch);
  const auto& fields = FieldsOf(kind);
  for (const auto& [at, size] : fields) std::memset(a + at, 0, size);
  scratch.nBodyKind = kind;
  ReadCastContent(content, scratch);
  for (const auto& [at, size] : fields) {
    for (size_t i = at, end = at + size; i < end;) {
      // Texts are mostly the zeros after them: a zero word is passed over.
      uint64_t w;
      if (i % 8 == 0 && i + 8 <= end && (std::memcpy(&w, a + i, 8), w == 0)) {
        i += 8;
        continue;
      }
      if (!a[i]) {
        ++i;
        continue;
      }
      // A run ends where the body starts: the two may go to different places.
      const size_t limit = i < kBodyAt ? std::min(end, kBodyAt) : end;
      size_t stop = i + 1;
      while (stop < limit && a[stop]) ++stop;
      e.set.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(stop - i),
                       static_cast<uint16_t>(e.setBytes.size())});
      e.setBytes.append(reinterpret_cast<const char*>(a + i), stop - i);
      i = stop;
    }
  }
}

// Every byte a read writes, zero or not, for a record whose fields hold
// something already: those it leaves the same in a record of zero bytes
// and in one of 0xFF bytes.
void CastContentCache::MakeRuns(std::string_view content, int32_t kind, Entry& e) {
  ShareMsgRecord& zeros = *m_scratch;
  ShareMsgRecord& ones = *m_scratch2;
  std::memset(&zeros, 0, sizeof(zeros));
  std::memset(&ones, 0xFF, sizeof(ones));
  zeros.nBodyKind = ones.nBodyKind = kind;
  ReadCastContent(content, zeros);
  ReadCastContent(content, ones);
  const auto* a = reinterpret_cast<const uint8_t*>(&zeros);
  const auto* b = reinterpret_cast<const uint8_t*>(&ones);
  auto written = [&](size_t i) { return a[i] == b[i] && (i < kKindAt || i >= kKindAt + sizeof(int32_t)); };
  const size_t n = sizeof(zeros);
  for (size_t i = 0; i < n;) {
    if (!written(i)) {
      ++i;
      continue;
    }
    const size_t limit = i < kBodyAt ? kBodyAt : n;
    size_t end = i + 1;
    while (end < limit && written(end)) ++end;
    e.runs.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(end - i), static_cast<uint16_t>(e.runBytes.size())});
    e.runBytes.append(reinterpret_cast<const char*>(a + i), end - i);
    i = end;
  }
  e.hasRuns = true;
}

// Loads read the same rows in the same order again and again: the entry
// asked for after the last one, that time, is tried before the table.
CastContentCache::Entry& CastContentCache::Find(std::string_view content, int32_t kind) {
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
  if (m_entries.size() >= kMaxEntries && !m_entries.contains(m_key)) {
    m_entries.clear();
    m_last = nullptr;
  }
  auto [it, fresh] = m_entries.try_emplace(m_key);
  if (fresh) MakeSet(content, kind, it->second);
  if (m_last) m_last->second.next = &*it;
  m_last = &*it;
  return it->second;
}

void CastContentCache::Copy(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body, bool intoZero) {
  std::lock_guard<std::mutex> lock(m_lock);
  Entry& entry = Find(content, r.nBodyKind);
  if (!intoZero && !entry.hasRuns) MakeRuns(content, r.nBodyKind, entry);
  auto* head = reinterpret_cast<uint8_t*>(&r);
  const std::vector<Run>& runs = intoZero ? entry.set : entry.runs;
  const char* bytes = intoZero ? entry.setBytes.data() : entry.runBytes.data();
  for (const Run& run : runs) {
    uint8_t* to = run.at < kBodyAt ? head + run.at : body.abRaw + (run.at - kBodyAt);
    std::memcpy(to, bytes + run.from, run.length);
  }
}

}  // namespace zv
