// The six removal passes of the page digest. Boost.Regex lives behind this
// one file.
#pragma once

#include <string>

namespace clipdock {

// Compiles the patterns once (later calls do nothing).
void CompileDigestPatterns();
// Removes document types, comments, scripts, styles, character references
// and every remaining tag from text. False when a pass gave up (the
// engine's complexity or memory limit); text is then unspecified.
bool RemoveMarkup(std::string& text);

}  // namespace clipdock
