// The film list of Douban's tag and search pages, shared by both units.
#pragma once

#include <string_view>

// The films after the "ul first" paragraph, at most 20; with separated,
// every film after the first needs an "ul" paragraph before it.
void MovieDouban_ReadFilms(const char* page, int length, bool separated, std::string_view key);
