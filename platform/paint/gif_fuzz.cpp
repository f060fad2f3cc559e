// Fuzz driver of the GIF decoder: emoticons as they come from peers,
// through plat::DecodeGif (see tests/support/fuzzing.h for the bounded
// main).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paint/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<plat::GifFrame> frames;
  bool decoded = plat::DecodeGif(std::string(reinterpret_cast<const char*>(data), size), frames);
  // Success and frames go together: true with an empty list, or false with frames left in it,
  // traps, as does a list longer than kMaxGifFrames.
  if (decoded == frames.empty() || frames.size() > size_t(plat::kMaxGifFrames)) __builtin_trap();
  uint32_t sum = 0;
  for (const plat::GifFrame& f : frames) {
    if (f.picture.Width() > plat::kMaxGifSide || f.delayMs <= 0) __builtin_trap();
    // Reading the last pixel of the last row touches the far end of the frame's pixels; the
    // volatile sink keeps these reads from being optimised away.
    sum += f.picture.Row(f.picture.Height() - 1)[f.picture.Width() - 1];
  }
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "platform/paint/picture_fixture.h"
#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  using picturetest::GifFrameSpec;
  // The first seed runs through disposals 1, 2 and 3; its second frame makes index 1, the only one
  // MakeGif writes, transparent, so it paints nothing and then clears its 2 x 2 area.
  std::vector<std::string> seeds = {
      picturetest::MakeGif(4, 3, {{0, 0, 4, 3, 1, 20}, {1, 1, 2, 2, 2, 0, 1}, {0, 0, 1, 1, 3, 10}}),
      picturetest::MakeGif(9, 2, {{2, 0, 5, 2}}),
  };
  zvfuzz::Options o;
  for (const char* t : {"\x21\xF9\x04", "\x2C", "\x3B", "\x21\xFF\x0B", "NETSCAPE2.0"}) o.tokens.emplace_back(t);
  for (uint32_t v : {0u, 1u, 0x0400u, 0xFFFFu}) o.tokens.push_back(zvfuzz::Bytes(&v, 2));
  o.keep = [](const std::string& input) {
    std::vector<plat::GifFrame> frames;
    return plat::DecodeGif(input, frames);
  };
  return zvfuzz::Main(argc, argv, "gif_fuzz", seeds, o);
}

#endif
