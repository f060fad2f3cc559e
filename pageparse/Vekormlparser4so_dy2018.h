// The Dy2018 search title cleaner: font elements' texts kept, other markup
// dropped, entities decoded once.
#pragma once

#include <string>

std::string SoDy2018_CleanText(const char* text, int length);
