#include "corehub/stores/castcache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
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
    const bool text = item.eForm == ZvCastItemForm::Text || item.eForm == ZvCastItemForm::Plain;
    const size_t size = text ? item.ui16Width + 1u : 4u;
    if (item.ui16Offset < kBodyAt && item.ui16Offset + size > kBodyAt) return false;
  }
  return true;
}
static_assert(NoneAcrossTheBody(kCastCommonItems) && NoneAcrossTheBody(kCastMicroBlogItems) &&
              NoneAcrossTheBody(kCastRssItems));

// Writes each field into the head or the body; the zeros after it only
// where the fields may hold something.
class TargetSink final : public CastFieldSink {
 public:
  TargetSink(ShareMsgRecord& head, ShareMsgBody& body, bool intoZero)
      : m_head(reinterpret_cast<uint8_t*>(&head)), m_body(body.abRaw), m_intoZero(intoZero) {}
  void Put(uint16_t offset, std::string_view bytes, uint16_t zeros) override {
    uint8_t* to = offset < kBodyAt ? m_head + offset : m_body + (offset - kBodyAt);
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    if (!m_intoZero) std::memset(to + bytes.size(), 0, zeros);
  }

 private:
  uint8_t* m_head;
  uint8_t* m_body;
  bool m_intoZero;
};

}  // namespace

// Keeps what a read writes, as it writes it.
class CastContentCache::EntrySink final : public CastFieldSink {
 public:
  explicit EntrySink(Entry& e) : m_entry(e) {}
  void Put(uint16_t offset, std::string_view bytes, uint16_t zeros) override {
    m_entry.runs.push_back(
        {offset, static_cast<uint16_t>(bytes.size()), static_cast<uint16_t>(m_entry.bytes.size()), zeros});
    m_entry.bytes.append(bytes);
  }

 private:
  Entry& m_entry;
};

// Loads read the same rows in the same order again and again: the entry
// asked for after the last one, that time, is tried before the table.
const CastContentCache::Entry* CastContentCache::Find(std::string_view content, int32_t kind) {
  auto matches = [&](const std::string& key) {
    return key.size() == sizeof(kind) + content.size() && std::memcmp(key.data(), &kind, sizeof(kind)) == 0 &&
           std::memcmp(key.data() + sizeof(kind), content.data(), content.size()) == 0;
  };
  if (m_last && m_last->second.next && matches(m_last->second.next->first)) {
    m_last = m_last->second.next;
    return &m_last->second;
  }
  // Met for the first time: only its hash remembered (a content whose hash
  // another one had is kept at its first meeting, which is only sooner).
  const size_t hash = std::hash<std::string_view>{}(content) ^ static_cast<size_t>(kind);
  if (m_metOnce.size() >= kMaxEntries) m_metOnce.clear();
  if (m_metOnce.insert(hash).second) return nullptr;
  m_key.assign(reinterpret_cast<const char*>(&kind), sizeof(kind));
  m_key.append(content);
  auto it = m_entries.find(m_key);
  if (it == m_entries.end()) {
    if (m_entries.size() >= kMaxEntries) {
      m_entries.clear();
      m_last = nullptr;
    }
    it = m_entries.try_emplace(m_key).first;
    Entry& e = it->second;
    // Each text a piece of the content, each number or date a few bytes.
    e.runs.reserve(std::size(kCastCommonItems) + std::size(kCastMicroBlogItems));
    e.bytes.reserve(content.size() + 32);
    EntrySink sink(e);
    ReadCastContent(content, kind, sink);
  }
  if (m_last) m_last->second.next = &*it;
  m_last = &*it;
  return &it->second;
}

void CastContentCache::Copy(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body, bool intoZero) {
  TargetSink target(r, body, intoZero);
  std::lock_guard<std::mutex> lock(m_lock);
  const Entry* entry = Find(content, r.nBodyKind);
  if (!entry) return ReadCastContent(content, r.nBodyKind, target);
  for (const Run& run : entry->runs)
    target.Put(run.at, std::string_view(entry->bytes).substr(run.from, run.length), run.zeros);
}

}  // namespace zv
