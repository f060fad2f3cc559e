// Settings of the installation: "zvsettings.ini" in the program folder, one
// "key=value" per line, '#' at the start of a line makes it a comment, blanks
// around key and value are dropped, unknown keys are ignored and a later line
// wins over an earlier one. Every caller passes the value used when the file
// or the key is missing. Values are never logged: some of them are keys.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

std::string SettingsPath();

std::string SettingText(const char* key, const char* fallback);
// Decimal or 0x-prefixed hexadecimal; a value that does not convert, or does
// not fit 32 bits, gives the fallback.
uint32_t SettingU32(const char* key, uint32_t fallback);

}  // namespace zv
