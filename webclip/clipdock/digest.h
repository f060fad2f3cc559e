// The plain-text digest of a clipped page: the markup removed, the lines
// squeezed, and the runs of lines that look like running text kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clipdock {

// Pages above this many bytes get an empty digest without the regex passes
// (setting "clip_digest_max_bytes").
constexpr uint32_t kDefaultDigestMaxBytes = 2097152;

// Empty for an empty page, a page above maxBytes, or one the passes give up on.
std::string MakePageDigest(std::string_view html, uint32_t maxBytes = kDefaultDigestMaxBytes);

// CR, FF, BEL and VT deleted; each run of spaces, tabs and line feeds one space.
std::string SqueezeLineSpaces(std::string_view line);
// Over the block sizes B (bytes of two neighbouring lines): the first k from
// s with B[k] > 90 and three non-empty blocks after it, else -1; the first j
// after k where two empty blocks meet, else the last block.
int FindTextBlockStart(const std::vector<size_t>& blocks, int s);
int FindTextBlockEnd(const std::vector<size_t>& blocks, int k);

}  // namespace clipdock
