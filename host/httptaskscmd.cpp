#include "host/httptaskscmd.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/httprecords.h"

namespace zvhost {
namespace {

void Say(const std::string& line) {
  std::printf("zvhost: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string Key(const TZvDownloadTask& t) { return std::string(t.strTaskKey, strnlen(t.strTaskKey, sizeof(t.strTaskKey))); }

void OnSlot(const std::string&, const uint8_t* slot, size_t size) {
  int32_t code;
  std::memcpy(&code, slot, 4);
  if ((code == HTTPMSG_DOWNLOAD_DONE || code == HTTPMSG_DOWNLOAD_REJECTED) && size >= 4 + sizeof(TZvDownloadTask)) {
    TZvDownloadTask t;
    std::memcpy(&t, slot + 4, sizeof(t));
    if (code == HTTPMSG_DOWNLOAD_REJECTED) {
      Say("httptasks " + std::to_string(code) + " download sent back: " + Key(t));
      return;
    }
    Say("httptasks " + std::to_string(code) + " download " + Key(t) + " result " + std::to_string(t.i32Result) +
        " status " + std::to_string(t.i32HttpStatus) + " bytes " + std::to_string(t.ui64Bytes));
    return;
  }
  Say("httptasks slot " + std::to_string(code));
}

}  // namespace

void InstallHttpTasksHandler() { SetCompanionHandler("httptasks", OnSlot); }

bool HttpTasksCommand(Companions& companions, const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "httpclear") {
    Say(companions.Post("httptasks", WM_DORUVEZOROZ_CLEAR_TASKS) ? "httptasks told to clear" : "httptasks not linked");
    return true;
  }
  if (word != "download") return false;
  std::string key, url, dest;
  in >> key >> url >> dest;
  TZvDownloadTask t{};
  if (dest.empty() || key.size() >= sizeof(t.strTaskKey) || url.size() >= sizeof(t.strUrl) ||
      dest.size() >= sizeof(t.strDest)) {
    Say("download takes KEY URL DEST (at most 127, 1023 and 511 bytes)");
    return true;
  }
  t.ui32Layout = kZvDownloadLayout;
  std::memcpy(t.strTaskKey, key.data(), key.size());
  std::memcpy(t.strUrl, url.data(), url.size());
  std::memcpy(t.strDest, dest.data(), dest.size());
  std::vector<uint8_t> slot(kHttpLinkSlotBytes, 0);
  std::memcpy(slot.data(), &HTTPMSG_DOWNLOAD_TASK, 4);
  std::memcpy(slot.data() + 4, &t, sizeof(t));
  Say(companions.Write("httptasks", slot.data()) ? "download " + key + " sent" : "httptasks not linked");
  return true;
}

}  // namespace zvhost
