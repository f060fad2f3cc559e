// zvhost --parse: pages through the page parser's exports, in the order
// given and in one process, with what each export leaves printed as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace zvhost {

// request: portal, rows, pages, list, search, detail or related.
struct ParseRequest {
  std::string request, key, file;
};

bool IsParseRequest(const std::string& request);
// Loads the page parser from the program folder and runs the requests;
// 0 when each of them ran, 1 otherwise.
int RunParses(const std::vector<ParseRequest>& requests);

}  // namespace zvhost
