/*
 * Strips markup by running a fixed list of regular expressions over the text, each on the result
 * of the one before.
 */
#include "webclip/clipdock/markup.h"

#include <boost/regex.hpp>

#include <exception>
#include <vector>

namespace clipdock {

namespace {

const std::vector<boost::regex>& Patterns() {
  static const std::vector<boost::regex> patterns = [] {
    const auto flags = boost::regex::perl | boost::regex::icase;
    std::vector<boost::regex> p;
    // Order matters: if the bare-tag pattern ran first, script and style bodies would stay as
    // text. The second reference form admits five characters after &#, as in &#20013;.
    for (const char* text : {"(?is)<!DOCTYPE.*?>", "(?is)<!--.*?-->", "(?is)<script.*?>.*?</script>",
                             "(?is)<style.*?>.*?</style>", "&.{2,5};|&#.{2,5};", "(?is)<.*?>"})
      p.emplace_back(text, flags);
    return p;
  }();
  return patterns;
}

}  // namespace

void CompileDigestPatterns() { Patterns(); }

bool RemoveMarkup(std::string& text) {
  try {
    for (const boost::regex& re : Patterns()) text = boost::regex_replace(text, re, std::string());
    return true;
  } catch (const std::exception&) {
    // regex_error on a page too complex for the engine, or bad_alloc.
    return false;
  }
}

}  // namespace clipdock
