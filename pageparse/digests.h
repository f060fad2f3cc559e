// The page digests: the main picture of an article, product or media page,
// found by one forward scan for the site's container tag and the first
// picture tag after it. Sixty-four site keys, one member row per extractor;
// the rows differ only in their markers and in which of the shared shapes
// of scan they run.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pageparse {

enum class DigestShape : uint8_t {
  kA,  // one container, then the picture
  kB,  // the first container, else the second from the page's start
  kC,  // a container, an inner container, then the picture
  kD,  // the picture only when its tag closes before the end marker's
  kE,  // up to three pictures before the end marker, skipping .gif and .png
  kF,  // a quoted value after a name in a script
  kG,  // the text of a marked element, else a picture in a fallback block
  kH,  // the address of the first link before the end marker
  kI,  // the picture parameter of a share link
};

struct DigestMarker {
  std::string_view tag, attribute, value;  // an empty attribute: any such tag
};

struct DigestRow {
  const char* module;
  std::array<std::string_view, 3> keys;
  DigestShape shape;
  DigestMarker container = {};
  DigestMarker second = {};  // B the other container, C and G the inner, D E H the end marker, F the script
  DigestMarker third = {};   // G the fallback's inner block
  bool utf8 = false;    // the value is UTF-8 in the page
  std::string_view picture = "src";
  // F: the name between these brackets, and whether its value must follow
  // as a quote right after the colon.
  const char* open = "";
  const char* close = "";
  std::string_view name = {};
  bool quotedValue = false;
  // H: the section's own root in front of relative links, and a second try.
  bool baseAddress = false;
};

extern const DigestRow kDigestRows[59];

// The picture of the page for the row (GBK, at most 255 bytes without half
// a character); empty when the page lacks the markup.
std::string RunDigest(const DigestRow& row, const char* page, int length);
// The row that serves the key; nullptr for none.
const DigestRow* DigestRowOf(std::string_view key);

// The setting with the geek section's root for its relative links.
inline constexpr char kGeekBaseSetting[] = "digest_geek_base_url";

}  // namespace pageparse
