// Cast contents read once: what reading a content gives a record of a kind,
// kept by the content's text, so that a load of rows whose contents came
// back unchanged reads none of them again. A content is kept the second
// time it is met: the first load after a sign-in, whose contents are all
// new, reads each straight into its record and keeps only its text's hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/sharemsg.h"

namespace zv {

class CastContentCache {
 public:
  // The same as zv::ReadCastContent(content, r): the content's items into
  // their fields of r, the other fields left as they are.
  void Read(std::string_view content, ShareMsgRecord& r) { Copy(content, r, r.Body, false); }
  // The same with the body's fields read into body instead of r.Body (a
  // node's own body is filled without a record's in between), when the
  // fields the content's items write are zero already: the zeros after a
  // text are not written again.
  void ReadIntoZero(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body) {
    Copy(content, r, body, true);
  }

  // Contents kept at most, and contents met once remembered at most; then
  // each starts afresh.
  static constexpr size_t kMaxEntries = 1024;

 private:
  // One field a read writes: length bytes taken from the entry's bytes at
  // from, then zeros zero bytes.
  struct Run {
    uint16_t at, length, from, zeros;
  };
  struct Entry;
  class EntrySink;
  using Slot = std::pair<const std::string, Entry>;
  struct Entry {
    std::vector<Run> runs;  // in the order the read writes them
    std::string bytes;
    Slot* next = nullptr;  // the one asked for after this, the last time
  };
  // The content's entry; null for a content met for the first time.
  const Entry* Find(std::string_view content, int32_t kind);
  void Copy(std::string_view content, ShareMsgRecord& r, ShareMsgBody& body, bool intoZero);

  std::mutex m_lock;
  std::unordered_map<std::string, Entry> m_entries;  // by kind's bytes and content
  std::unordered_set<size_t> m_metOnce;               // hashes of those keys
  std::string m_key;
  Slot* m_last = nullptr;  // the one asked for last
};

}  // namespace zv
