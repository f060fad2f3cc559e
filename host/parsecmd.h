// zvhost --parse REQUEST KEY FILE: hands a page file, mapped read-only, to
// the page parser of the program folder and prints what comes back.
#pragma once

#include <string>
#include <vector>

namespace zvhost {

struct ParseRequest {
  std::string request;  // portal, rows, pages, list, search, detail, related
  std::string key;      // the provider key
  std::string file;
};

bool KnownParseRequest(const std::string& request);

// Runs the requests in order in this process: for each, every record's
// non-empty fields as UTF-8, then the count. 0 when all ran.
int RunParseRequests(const std::vector<ParseRequest>& requests);

}  // namespace zvhost
