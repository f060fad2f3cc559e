// The task program's command line: one decimal number from the host.
#pragma once

#include <cstdint>
#include <string>

namespace httptasks {

// Leading blanks skipped, an optional sign, then the leading digits; no
// digits give 0; beyond the 32-bit range it stays at the range's end.
int32_t CommandLineNumber(const std::string& text);
// Whether the number is positive; else the box that says the program does
// not run on its own.
bool AcceptCommandLine(const std::string& text);

}  // namespace httptasks
