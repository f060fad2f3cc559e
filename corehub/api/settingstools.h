// Core tools that read the system settings: the chat keyword filter and the
// clearing of a folder inside the install folder.
#pragma once

#include <string>

// Replaces every occurrence of each content-filter keyword, in list order,
// by asterisks (one per two bytes of the keyword, at least one). A match
// starts and ends on character boundaries: a keyword is never found across
// the two bytes of double-byte characters.
std::string VekorFilterKeywords(const std::string& text);

// Deletes the regular files of the folder (a system path ending in a
// separator) whose names match the pattern ('*' and '?'). Refuses, with a
// log line, a folder that does not resolve to a place inside the install
// folder and a pattern that is not a plain name; 1 when the folder was
// cleared (a file that cannot be deleted is skipped).
int VekorClearFolder(const std::string& folder, const std::string& pattern);
