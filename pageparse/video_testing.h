// Test helpers of the list and search parsers: the nodes as the buffers
// hold them, their texts, and pages in exact-size heap buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pageparse/buffers.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/video_fixtures.h"
#include "platform/gbk.h"

namespace videotest {

// A page of a UTF-8 site from its text in the source's GBK.
inline std::string Utf8Page(std::string_view gbk) { return videofixture::Page(gbk, true); }

inline const ShortcutDocRecord& Node(int i) { return pageparse::Buffers().shortcut[i]; }
inline int Count() { return pageparse::Buffers().shortcutCount; }

template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// The bytes of a page with nothing after them, so that any read past the
// length is a heap overflow.
class HeapPage {
 public:
  explicit HeapPage(std::string_view bytes) : size_(bytes.size()), data_(new char[bytes.size() ? bytes.size() : 1]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  const char* data() const { return data_.get(); }
  int size() const { return static_cast<int>(size_); }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

inline int Parse(pageparse::SiteEntry entry, std::string_view page) {
  HeapPage p(page);
  return pageparse::CallSiteEntry(entry, p.data(), p.size());
}

// A node that no parse should touch, in every byte.
inline void Poison(int first, int last) {
  for (int i = first; i <= last; ++i) std::memset(&pageparse::Buffers().shortcut[i], 0x5A, sizeof(ShortcutDocRecord));
}

inline constexpr uint8_t kPoison = 0x5A;
inline constexpr int32_t kEarlierCount = 7;

// Nodes and count as an earlier page left them: every byte poisoned.
inline void PoisonAll() {
  std::memset(pageparse::Buffers().shortcut, kPoison, sizeof pageparse::Buffers().shortcut);
  pageparse::Buffers().shortcutCount = kEarlierCount;
}

inline bool AllBytes(const void* p, size_t n, uint8_t b) {
  static uint8_t block[4096];
  std::memset(block, b, sizeof block);
  const uint8_t* c = static_cast<const uint8_t*>(p);
  for (size_t at = 0; at < n; at += sizeof block)
    if (std::memcmp(c + at, block, n - at < sizeof block ? n - at : sizeof block) != 0) return false;
  return true;
}

// A text field ends inside its width, not on half a double-byte character.
template <size_t N>
bool Sound(const char (&f)[N]) {
  size_t n = strnlen(f, N);
  return n < N && plat::GbkCutLength(std::string_view(f, n), n) == n;
}

inline bool SoundNode(const ShortcutDocRecord& r) {
  if (!(Sound(r.Provider) && Sound(r.Url) && Sound(r.Name) && Sound(r.PhotoUrl) && Sound(r.SubType) &&
        Sound(r.Description)))
    return false;
  switch (r.DocKind) {
    case 0: {
      const auto& t = r.Body.Tool;
      return Sound(t.szGeneralType) && Sound(t.szUseCountUnit);
    }
    case 1: {
      const auto& v = r.Body.Video;
      return Sound(v.szRegion) && Sound(v.szDirector) && Sound(v.szCastOfChar) && Sound(v.szComment) &&
             Sound(v.szCommentUrl) && Sound(v.szGeneralType) && v.nScore >= 0 && v.nScore <= 100 &&
             (v.nReleaseYear == 0 || (v.nReleaseYear >= 1920 && v.nReleaseYear <= pageparse::LatestYear()));
    }
    case 2: {
      const auto& g = r.Body.Game;
      return Sound(g.szGeneralType) && Sound(g.szManualUrl) && Sound(g.szOfficialUrl);
    }
    case 3: {
      const auto& g = r.Body.Goods;
      return Sound(g.szGeneralType) && Sound(g.szEShopName) && Sound(g.szEShopUrl) && Sound(g.szService) &&
             Sound(g.szCommentUrl) && Sound(g.szShareUserName) && Sound(g.szShareUserUrl) &&
             Sound(g.szSharePhotoUrl) && g.anValue[0] == 0 && g.anValue[1] == 0 && g.anValue[2] == 0 &&
             g.anValue[3] == 0 && g.nLikeCount == 0;
    }
    default:
      return false;
  }
}

// What one call of the entry may leave after PoisonAll: an empty string, or
// what it did wrong.
inline std::string CheckAfter(const videofixture::EntryPage& e, int result) {
  const auto& b = pageparse::Buffers();
  if (e.limit == 0) {
    if (result < 1) return "page count below 1";
    if (b.shortcutCount != kEarlierCount || !AllBytes(b.shortcut, sizeof b.shortcut, kPoison))
      return "a page count touched the buffers";
    return {};
  }
  bool detail = e.limit == 1;
  int count = b.shortcutCount;
  if (count < 0 || count > (detail ? 0 : e.limit)) return "count " + std::to_string(count) + " out of range";
  int written = detail ? 1 : count;
  for (int i = 0; i < pageparse::kShortcutNodes; ++i) {
    const ShortcutDocRecord& r = b.shortcut[i];
    if (i < written) {
      if (!AllBytes(&r, sizeof r, 0) && !SoundNode(r)) return "node " + std::to_string(i) + " unsound";
    } else if (i < pageparse::kClearedShortcutNodes) {
      // Cleared and not written; a re-stamp may write the key.
      ShortcutDocRecord z{};
      if (i <= e.restampLast) std::memcpy(z.Provider, r.Provider, sizeof z.Provider);
      if (std::memcmp(&z, &r, sizeof r) != 0) return "node " + std::to_string(i) + " past the count touched";
    } else if (i <= e.restampLast) {
      // Past the cleared ones only a re-stamp's key may change.
      ShortcutDocRecord p;
      std::memset(&p, kPoison, sizeof p);
      std::memcpy(p.Provider, r.Provider, sizeof p.Provider);
      if (std::memcmp(&p, &r, sizeof r) != 0) return "node " + std::to_string(i) + " past the cleared ones touched";
    } else if (!AllBytes(&r, sizeof r, kPoison)) {
      return "node " + std::to_string(i) + " past the cleared ones touched";
    }
  }
  return {};
}

}  // namespace videotest
