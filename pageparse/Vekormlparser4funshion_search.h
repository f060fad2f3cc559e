// The title clean-up of Funshion's search results.
#pragma once

#include <string>

// The text of a result's title link without its year marker (a "b" of
// class "y") and without markup other than highlighting spans; the
// marker's year goes to year, which is left alone when it holds none.
std::string FunshionSearch_CleanText(const char* fragment, int length, int& year);
