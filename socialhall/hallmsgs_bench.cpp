// The chat markup's envelope, built and read by the markup's functions,
// against a plain pass over the same bytes that escapes or unescapes as it goes:
// 4 KB of GBK text, and 2 KB of "&" and "<" (whose envelope is too long to
// send, so both sides refuse it after escaping).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "tests/support/benchratio.h"

namespace {

const zv::TChatFontSet kFont{3, 0x00FF8040, 12, 1, 0, 1};
const std::string kHead = "<f>3</f><fsz>12</fsz><fst>257</fst><fcl>16744512</fcl><body>";

// The longest GBK text whose envelope is sent: 4096 bytes of envelope.
std::string GbkText() {
  std::string t;
  while (t.size() + kHead.size() + 7 + 2 <= zv::kChatMarkupMax) t += "中";
  while (t.size() + kHead.size() + 7 < zv::kChatMarkupMax) t += "a";
  return t;
}

std::string AmpLess() {
  std::string t;
  while (t.size() < 2048) t += "&<";
  return t;
}

const std::string& Input(int which) {
  static const std::string gbk = GbkText(), amp = AmpLess();
  return which == 0 ? gbk : amp;
}

// The baseline: the envelope in one pass, with the same length rule.
bool OnePassBuild(const std::string& inner, std::string& envelope) {
  std::string out;
  out.resize(kHead.size() + inner.size() * 5 + 7);
  char* w = out.data();
  std::memcpy(w, kHead.data(), kHead.size());
  w += kHead.size();
  for (char c : inner) {
    if (c == '&') {
      std::memcpy(w, "&amp;", 5);
      w += 5;
    } else if (c == '<') {
      std::memcpy(w, "&lt;", 4);
      w += 4;
    } else {
      *w++ = c;
    }
  }
  std::memcpy(w, "</body>", 7);
  out.resize(w + 7 - out.data());
  if (out.size() > zv::kChatMarkupMax) return false;
  envelope = std::move(out);
  return true;
}

// The envelope a reader gets, whatever its length.
std::string Envelope(const std::string& inner) {
  std::string out = kHead;
  for (char c : inner) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
  return out + "</body>";
}

// The baseline reader: the body unescaped in one pass into the chunk.
void OnePassParse(const std::string& envelope, TZvChatMsgChunk& chunk) {
  const size_t open = envelope.find("<body>") + 6, close = envelope.find("</body>", open);
  const char *r = envelope.data() + open, *end = envelope.data() + close;
  size_t n = 0;
  while (r < end && n < 4096) {
    if (*r == '&' && end - r >= 4 && std::memcmp(r, "&lt;", 4) == 0) {
      chunk.szText[n++] = '<';
      r += 4;
    } else if (*r == '&' && end - r >= 5 && std::memcmp(r, "&amp;", 5) == 0) {
      chunk.szText[n++] = '&';
      r += 5;
    } else {
      chunk.szText[n++] = *r++;
    }
  }
  std::memset(chunk.szText + n, 0, sizeof chunk.szText - n);
}

void BM_BuildChatMarkup(benchmark::State& state) {
  const std::string& inner = Input(static_cast<int>(state.range(0)));
  std::string envelope;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zv::BuildChatMarkup(inner, kFont, envelope));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildChatMarkup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OnePassEscape(benchmark::State& state) {
  const std::string& inner = Input(static_cast<int>(state.range(0)));
  std::string envelope;
  for (auto _ : state) {
    benchmark::DoNotOptimize(OnePassBuild(inner, envelope));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OnePassEscape)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ParseChatMarkup(benchmark::State& state) {
  const std::string envelope = Envelope(Input(static_cast<int>(state.range(0))));
  TZvChatMsgChunk chunk{};
  for (auto _ : state) {
    zv::ParseChatMarkup(envelope, chunk);
    benchmark::DoNotOptimize(chunk);
  }
}
BENCHMARK(BM_ParseChatMarkup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OnePassUnescape(benchmark::State& state) {
  const std::string envelope = Envelope(Input(static_cast<int>(state.range(0))));
  TZvChatMsgChunk chunk{};
  for (auto _ : state) {
    OnePassParse(envelope, chunk);
    benchmark::DoNotOptimize(chunk);
  }
}
BENCHMARK(BM_OnePassUnescape)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Both sides of each pair give the same result, or the figures mean nothing.
bool OutputsEqual() {
  for (int which : {0, 1}) {
    const std::string& inner = Input(which);
    std::string ours = "none", base = "none";
    if (zv::BuildChatMarkup(inner, kFont, ours) != OnePassBuild(inner, base) || ours != base) return false;
    TZvChatMsgChunk a{}, b{};
    zv::ParseChatMarkup(Envelope(inner), a);
    OnePassParse(Envelope(inner), b);
    if (std::memcmp(a.szText, b.szText, sizeof a.szText) != 0 || zv::GetText(a.szText) != inner) return false;
  }
  std::string full;
  return zv::BuildChatMarkup(Input(0), kFont, full) && full.size() == zv::kChatMarkupMax;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OutputsEqual()) {
    std::fprintf(stderr, "hallmsgs_bench: the markup and its baselines disagree\n");
    return 1;
  }
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_BuildChatMarkup/0", "BM_OnePassEscape/0"},
                                 {"BM_BuildChatMarkup/1", "BM_OnePassEscape/1"},
                                 {"BM_ParseChatMarkup/0", "BM_OnePassUnescape/0"},
                                 {"BM_ParseChatMarkup/1", "BM_OnePassUnescape/1"}});
}
