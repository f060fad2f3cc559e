#include "corehub/stores/castcache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "corehub/api/castcontent.h"

namespace zv {

namespace {

constexpr size_t kBodyAt = offsetof(ShareMsgRecord, Body);

// A field lies wholly in the head or wholly in the body: the two may go to
// different places.
template <size_t N>
constexpr bool NoneAcrossTheBody(const TZvCastItem (&items)[N]) {
  for (const TZvCastItem& item : items) {
    const size_t size = item.eForm == ZvCastItemForm::Text || item.eForm == ZvCastItemForm::Plain ? item.ui16Width + 1u : 4u;
    if (item.ui16Offset < kBodyAt && item.ui16Offset + size > kBodyAt) return false;
  }
  return true;
}
static_assert(NoneAcrossTheBody(kCastCommonItems) && NoneAcrossTheBody(kCastMicroBlogItems) &&
              NoneAcrossTheBody(kCastRssItems));

}  // namespace

// Keeps what a read writes, as it writes it: one read of a new content.
class CastContentCache::EntrySink final : public CastFieldSink {
 public:
  EntrySink(std::vector<Run>& runs, std::string& bytes) : m_runs(runs), m_bytes(bytes) {}
  void Put(uint16_t offset, std::string_view bytes, uint16_t zeros) override {
    m_runs.push_back({offset, static_cast<uint16_t>(bytes.size()), static_cast<uint16_t>(m_bytes.size()), zeros});
    m_bytes.append(bytes);
  }

 private:
  std::vector<Run>& m_runs;
  std::string& m_bytes;
};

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
  if (fresh) {
    // Each text a piece of the content, each number or date a few bytes.
    it->second.runs.reserve(std::size(kCastCommonItems) + std::size(kCastMicroBlogItems));
    it->second.bytes.reserve(content.size() + 32);
    EntrySink sink(it->second.runs, it->second.bytes);
    ReadCastContent(content, kind, sink);
  }
  if (m_last) m_last->second.next = &*it;
  m_last = &*it;
  return it->second;
}

void CastContentCache::Copy(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body, bool intoZero) {
  std::lock_guard<std::mutex> lock(m_lock);
  const Entry& entry = Find(content, r.nBodyKind);
  auto* head = reinterpret_cast<uint8_t*>(&r);
  for (const Run& run : entry.runs) {
    uint8_t* to = run.at < kBodyAt ? head + run.at : body.abRaw + (run.at - kBodyAt);
    if (run.length) std::memcpy(to, entry.bytes.data() + run.from, run.length);
    if (!intoZero) std::memset(to + run.length, 0, run.zeros);
  }
}

}  // namespace zv
