// Contents read through the cache give the records a read of their own
// gives, the first time and every time after.
#include "corehub/stores/castcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corehub/api/castcontent.h"

namespace {

using namespace std::string_literals;

// A record whose bytes are all fill, then the kind and a column text set
// before the content, as the loads do.
// On a zero record the cache may skip the zero bytes it would write.
std::unique_ptr<ShareMsgRecord> Read(std::string_view content, int32_t kind, zv::CastContentCache* cache,
                                     uint8_t fill = 0, bool intoZero = false) {
  auto r = std::make_unique<ShareMsgRecord>();
  std::memset(r.get(), fill, sizeof(*r));
  r->nBodyKind = kind;
  std::snprintf(r->szName, sizeof(r->szName), "column text");
  if (cache && intoZero)
    cache->ReadIntoZero(content, *r, r->Body);
  else if (cache)
    cache->Read(content, *r);
  else
    zv::ReadCastContent(content, *r);
  return r;
}

// The first offset where the two differ; -1 for none.
long Differs(const ShareMsgRecord& a, const ShareMsgRecord& b) {
  auto* x = reinterpret_cast<const uint8_t*>(&a);
  auto* y = reinterpret_cast<const uint8_t*>(&b);
  for (size_t i = 0; i < sizeof(a); ++i)
    if (x[i] != y[i]) return static_cast<long>(i);
  return -1;
}

TEST(CastContentCache, GivesWhatAReadGives) {
  const std::string longText(1500, 'x');
  const struct {
    const char* what;
    std::string content;
    int32_t kind;
  } cases[] = {
      {"microblog", "<rccm>转发</rccm><pu>http://h/</pu><rnm>名字</rnm><rdt>2012/03/04 05:06:07</rdt>"
                    "<mbtt>微博正文</mbtt><mbu>http://t.cn/abc</mbu><mbdt>2012/03/04</mbdt>",
       kCastKindMicroBlog},
      {"feed item", "<rstt>a &amp;lt; b</rstt><rslk>http://f/1</rslk><pbdt>2013/01/02</pbdt>", kCastKindRss},
      {"the same text of the other kind", "<rstt>a &amp;lt; b</rstt><rslk>http://f/1</rslk>", kCastKindMicroBlog},
      {"dates missing, numbers", "<rcpid>65539</rcpid><pmd>0123456789abcdef0123456789abcdef</pmd>", kCastKindMicroBlog},
      {"empty", "", kCastKindRss},
      {"no elements", "just text <unclosed", kCastKindMicroBlog},
      {"cut where it is too long", "<mbtt>" + longText + "</mbtt>", kCastKindMicroBlog},
      {"escapes in the body", "<mbtt>a &amp; b &lt; c</mbtt><mbu>x&amp;y</mbu>", kCastKindMicroBlog},
      {"a zero byte inside a text", "<rnm>a\0b</rnm><mbtt>c\0</mbtt>"s, kCastKindMicroBlog},
      {"double-byte text cut at its width", "<rnm>" + std::string(40, 'a') + std::string(40, '\xd6') + "</rnm>",
       kCastKindMicroBlog},
  };
  zv::CastContentCache cache;
  // Met for the first time (read straight), again (read and kept), then
  // taken from the cache; on zero records and on records whose fields hold
  // something already.
  for (int round = 0; round < 3; ++round)
    for (uint8_t fill : {0x00, 0x5A})
      for (const auto& c : cases) {
        auto want = Read(c.content, c.kind, nullptr, fill);
        EXPECT_EQ(Differs(*Read(c.content, c.kind, &cache, fill), *want), -1) << c.what << " round " << round;
        if (!fill) {
          EXPECT_EQ(Differs(*Read(c.content, c.kind, &cache, 0, true), *want), -1) << c.what << " round " << round;
        }
      }
}

// Loads mostly repeat the order of the last one; a changed order, or the
// same text of the other kind where the last order had it, still answers
// with the content's own entry. The first order only meets the contents,
// the second keeps them.
TEST(CastContentCache, OrderChanged) {
  const std::string a = "<rnm>a</rnm><mbtt>ta</mbtt>", b = "<rstt>b</rstt><mbtt>tb</mbtt>", c = "<pu>c</pu>";
  const std::vector<std::pair<std::string, int32_t>> orders[] = {
      {{a, kCastKindMicroBlog}, {b, kCastKindRss}, {c, kCastKindMicroBlog}},
      {{a, kCastKindMicroBlog}, {b, kCastKindRss}, {c, kCastKindMicroBlog}},
      {{a, kCastKindMicroBlog}, {b, kCastKindRss}, {c, kCastKindMicroBlog}},
      {{a, kCastKindMicroBlog}, {b, kCastKindMicroBlog}, {c, kCastKindMicroBlog}},
      {{c, kCastKindMicroBlog}, {b, kCastKindRss}, {a, kCastKindMicroBlog}},
      {{a, kCastKindMicroBlog}, {c, kCastKindMicroBlog}, {a, kCastKindMicroBlog}},
  };
  zv::CastContentCache cache;
  for (size_t o = 0; o < std::size(orders); ++o)
    for (const auto& [content, kind] : orders[o])
      EXPECT_EQ(Differs(*Read(content, kind, &cache), *Read(content, kind, nullptr)), -1) << "order " << o;
}

// Past its size it starts afresh and still answers right: each content
// met twice, so that it is kept.
TEST(CastContentCache, ManyContents) {
  zv::CastContentCache cache;
  for (size_t i = 0; i < zv::CastContentCache::kMaxEntries + 10; ++i) {
    const std::string content = "<rnm>n" + std::to_string(i) + "</rnm><mbtt>t" + std::to_string(i * 7) + "</mbtt>";
    auto want = Read(content, kCastKindMicroBlog, nullptr);
    for (int time = 0; time < 2; ++time)
      ASSERT_EQ(Differs(*Read(content, kCastKindMicroBlog, &cache), *want), -1) << i << " time " << time;
  }
  const std::string first = "<rnm>n0</rnm><mbtt>t0</mbtt>";
  EXPECT_EQ(Differs(*Read(first, kCastKindMicroBlog, &cache), *Read(first, kCastKindMicroBlog, nullptr)), -1);
}

}  // namespace
