// The rule for a file name that outside input supplies (records, peers,
// pages) before it is joined to a folder: the core, the skin library and
// the companions check names with this one function.
#pragma once

#include <string>

namespace zv {

// A name that stays inside the folder it is joined to: not empty, no '/',
// no backslash byte, no "..", no drive colon.
bool IsPlainFileName(const std::string& name);

}  // namespace zv
