/*
 * Turns the host's command lines into slots for the httptasks companion and prints a line for what
 * comes back. A command packs a task struct behind a four-byte code and writes it through
 * Companions; the handler set by InstallHttpTasksHandler reads the same layout from the slots it
 * receives. Service requests are remembered by ref in a table under a mutex, because an answer
 * record is decoded by the service number that was asked for.
 */
#include "host/httptaskscmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/answerrecords.h"
#include "common/httprecords.h"
#include "companions/httptasks/morvexrequest.h"

namespace zvhost {
namespace {

void Say(const std::string& line) {
  std::printf("zvhost: %s\n", line.c_str());
  std::fflush(stdout);
}

// strnlen stops at the end of the array, so a key that fills it without a closing zero is still
// read within bounds.
std::string Key(const TZvDownloadTask& t) { return std::string(t.strTaskKey, strnlen(t.strTaskKey, sizeof(t.strTaskKey))); }

// Requests sent, by ref, with whether a record of the answer came yet: the
// first record of a count answer is its count.
std::mutex g_pendingMutex;
// An entry stays after the first record, since later records of the same ref look up the service
// number again.
std::map<uint32_t, std::pair<uint32_t, bool>> g_pending;
uint32_t g_nextRef = 1;

// The record's name and its first fields; the texts of the safe-information
// records (a security question) only by their length.
std::string Fields(const TAnswerRecord& def, const uint8_t* body, int shown) {
  std::string out = def.name;
  bool secret = std::strncmp(def.name, "SafeInfo", 8) == 0;
  for (int i = 0; i < def.fieldCount && i < shown; ++i) {
    const TAnswerField& f = def.fields[i];
    const uint8_t* at = body + f.offset;
    out += std::string(" ") + f.column + "=";
    // A nonzero limit marks a text, read up to the field's width. The rest are numbers, told apart
    // first by the column's "dbl" prefix and then by width: 2, 4, or otherwise 8 bytes.
    if (f.limit) {
      size_t n = strnlen(reinterpret_cast<const char*>(at), f.width);
      out += secret ? "(" + std::to_string(n) + " bytes)" : std::string(reinterpret_cast<const char*>(at), n);
    } else if (std::strncmp(f.column, "dbl", 3) == 0) {
      double d;
      // Copied out instead of cast, since a field's offset in the body need not be aligned for its
      // type.
      std::memcpy(&d, at, 8);
      out += std::to_string(d);
    } else if (f.width == 2) {
      uint16_t v;
      std::memcpy(&v, at, 2);
      out += std::to_string(v);
    } else if (f.width == 4) {
      int32_t v;
      std::memcpy(&v, at, 4);
      out += std::to_string(v);
    } else {
      int64_t v;
      std::memcpy(&v, at, 8);
      out += std::to_string(v);
    }
  }
  return out;
}

void OnAnswerRecord(const TMorvexTask& t) {
  std::string line = "httptasks 200002 " + std::to_string(t.ui32ServiceNo) + " status " + std::to_string(t.i16Status);
  uint32_t asked = 0;
  bool first = false;
  {
    std::lock_guard<std::mutex> g(g_pendingMutex);
    auto it = g_pending.find(t.ui32Ref);
    if (it != g_pending.end()) {
      asked = it->second.first;
      first = !it->second.second;
      // Marked under the same lock that read it, so just one record of a ref counts as the first.
      it->second.second = true;
    }
  }
  // When the entry asked for has redirect set, an answer numbered 800403 or 800404 is read by the
  // entry 500000 lower: 800403 uses 300403.
  const httptasks::ServiceEntry* e = httptasks::FindService(asked);
  if (e && e->redirect && (t.ui32ServiceNo == 800403 || t.ui32ServiceNo == 800404))
    e = httptasks::FindService(t.ui32ServiceNo - 500000);
  bool counted = e && (e->handling == httptasks::Handling::kCountRows ||
                       e->handling == httptasks::Handling::kCountParsedRows);
  // Without an entry or a record layout the body cannot be decoded. A first record with status 1
  // is printed without its body too, yet it has used up the first mark, so the next record of that
  // ref is read as a row.
  if (!e || e->record == httptasks::kNoRecord || (first && t.i16Status == 1)) {
    Say(line);
  } else if (counted && first) {
    int32_t n;
    std::memcpy(&n, t.byBody, 4);
    Say(line + ": count " + std::to_string(n));
  } else {
    Say(line + ": " + Fields(AnswerRecordOf(static_cast<AnswerRecordId>(e->record)), t.byBody, 3));
  }
}

void OnSlot(const std::string&, const uint8_t* slot, size_t size) {
  int32_t code;
  std::memcpy(&code, slot, 4);
  // The size is tested before the copy: a slot too short for its struct falls through to the last
  // line, which prints its code alone.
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
  if (code == HTTPMSG_REQUEST_RESULT && size >= 4 + sizeof(TMorvexTask)) {
    TMorvexTask t;
    std::memcpy(&t, slot + 4, sizeof(t));
    OnAnswerRecord(t);
    return;
  }
  Say("httptasks slot " + std::to_string(code));
}

bool RequestCommand(Companions& companions, std::istringstream& in, uint16_t serviceClass, uint64_t zvid) {
  std::string number, key, param;
  in >> number >> key;
  // The parameter is the rest of the line, so it may hold blanks; it stays empty when none is
  // given.
  std::getline(in >> std::ws, param);
  TMorvexTask t{};
  char* end = nullptr;
  unsigned long no = std::strtoul(number.c_str(), &end, 10);
  // A number such as "12x" leaves end on the "x" and is refused. The >= tests keep one byte free,
  // so the zeroed task supplies the closing zero.
  if (key.empty() || *end || key.size() >= sizeof(t.strTaskKey) || param.size() >= sizeof(t.byBody)) {
    Say("request takes SERVICENO KEY [PARAM] (a key of at most 127 bytes, a parameter of at most 4239)");
    return true;
  }
  t.ui32ServiceNo = static_cast<uint32_t>(no);
  std::memcpy(t.strTaskKey, key.data(), key.size());
  t.ui16ServiceClass = serviceClass;
  t.ui64ZVID = zvid;
  std::memcpy(t.byBody, param.data(), param.size());
  {
    std::lock_guard<std::mutex> g(g_pendingMutex);
    t.ui32Ref = g_nextRef++;
    // Entered before the slot is written, so an answer cannot arrive ahead of its entry.
    g_pending[t.ui32Ref] = {t.ui32ServiceNo, false};
  }
  std::vector<uint8_t> slot(kHttpLinkSlotBytes, 0);
  std::memcpy(slot.data(), &HTTPMSG_REQUEST_TASK, 4);
  std::memcpy(slot.data() + 4, &t, sizeof(t));
  Say(companions.Write("httptasks", slot.data())
          ? "request " + std::to_string(no) + " " + key + " sent, ref " + std::to_string(t.ui32Ref)
          : "httptasks not linked");
  return true;
}

}  // namespace

void InstallHttpTasksHandler() { SetCompanionHandler("httptasks", OnSlot); }

bool HttpTasksCommand(Companions& companions, const std::string& line, uint16_t serviceClass, uint64_t zvid) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "httpclear") {
    Say(companions.Post("httptasks", WM_DORUVEZOROZ_CLEAR_TASKS) ? "httptasks told to clear" : "httptasks not linked");
    return true;
  }
  if (word == "request") return RequestCommand(companions, in, serviceClass, zvid);
  // False lets the caller offer the line to the next handler; a malformed download or request
  // returns true, as its usage line has been printed.
  if (word != "download") return false;
  std::string key, url, dest;
  in >> key >> url >> dest;
  TZvDownloadTask t{};
  // The words are read in order, so a missing key or URL leaves dest empty as well and one test
  // covers all three.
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
