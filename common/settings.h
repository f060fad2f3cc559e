// Settings of the installation: "zvsettings.ini" in the program folder, one
// "key=value" per line, '#' at the start of a line makes it a comment, blanks
// around key and value are dropped, unknown keys are ignored and a later line
// wins over an earlier one (a key given twice is logged and told, by key and
// lines). Every caller passes the value used when the file
// or the key is missing. Values are never logged: some of them are keys. A
// byte-order mark before the first line is skipped; lines that are no
// "key=value" are logged (by number) and passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

std::string SettingsPath();

// A value longer than maxBytes (0: any length) gives the fallback.
std::string SettingText(const char* key, const char* fallback, size_t maxBytes = 0);
// Decimal or 0x-prefixed hexadecimal; a value that does not convert, or
// lies outside min..max, gives the fallback.
uint32_t SettingU32(const char* key, uint32_t fallback, uint32_t min = 0, uint32_t max = 0xFFFFFFFFu);
// Values refused by these lookups are logged once per key and reading of
// the file, by key only.

// Why the file was not read whole, in the user's words: the cause, the
// file on a line of its own and that defaults were used (the keys refused
// so far named, never their values); empty when it read whole or is missing.
std::string SettingsTrouble();

// The file is there as a file and was read.
bool SettingsFileRead();
// The key has a line in the file (whatever its value).
bool SettingGiven(const char* key);

}  // namespace zv
