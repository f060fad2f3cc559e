// The HTTP agent over libcurl's easy interface: each call runs its transfer
// on the caller's thread with a handle of its own.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "agents/httpagent/httpagent_api.h"
#include "common/export.h"
#include "common/log.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// A download is counted in by Call, checked, given a DestFolder, and then run through TryDownload
// up to g.tries times. A try hooks libcurl's callbacks to one Transfer: OnHeader gathers the ETag
// and Content-Range, StartPart uses them to open the part file, OnBody fills it, and OnProgress
// may end it. PutOnDisk then gives the finished part its real name. Requests share Call, Transfer
// and OnProgress but collect the answer in memory. Settings live in g, which InitHttpDownLoad must
// fill first; UnInitHttpDownLoad stops and drains the active calls before it releases libcurl.
constexpr long kMaxRedirects = 5;
constexpr size_t kMaxEtag = 256;

// The mutex guards running, active and base. The limits are written by InitHttpDownLoad while
// running is false, and the calls read them without the lock.
struct AgentState {
  std::mutex mutex;
  std::condition_variable idle;
  bool curlReady = false;
  bool running = false;
  int active = 0;
  int tries = 3;
  long seconds = 30;
  uint32_t stallMs = 15000;
  uint64_t maxBytes = 33554432;
  uint64_t answerMax = 8388608;
  std::string logPath;
  std::string base;
  std::atomic<bool> abort{false};
};
AgentState g;

// Holds the agent for one call; false when it is not running.
class Call {
 public:
  Call() {
    std::lock_guard<std::mutex> lock(g.mutex);
    m_ok = g.running;
    // Testing running and counting the call happen under one lock, so UnInitHttpDownLoad either
    // sees this call in active or has already turned it away.
    if (m_ok) ++g.active;
  }
  ~Call() {
    if (!m_ok) return;
    std::lock_guard<std::mutex> lock(g.mutex);
    // The waiter in UnInitHttpDownLoad tests active under the same mutex, so lowering it and
    // notifying while locked cannot slip between its test and its sleep.
    if (--g.active == 0) g.idle.notify_all();
  }
  explicit operator bool() const { return m_ok; }

 private:
  bool m_ok;
};

// Reads at most width bytes, so a field without a zero can still be logged. Control bytes become
// '?', which keeps a key on one log line: "ab\ncd" gives "ab?cd".
std::string Bounded(const char* text, size_t width) {
  std::string s(text, strnlen(text, width));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return s;
}

bool HttpScheme(const char* url) {
  return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// The folder that holds the destination, opened without following a link
// on the way from the install folder, and the file's name in it.
class DestFolder {
 public:
  ~DestFolder() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // "12345/a/f.bin" splits into three parts; the folders 12345 and a are opened in turn and f.bin
  // is kept as the name. Later file calls work relative to the held descriptor, so they stay in
  // the folder that was checked even if a path above it is renamed.
  bool Open(const char* dest) {
    std::string path = plat::NativePath(dest);
    if (path.empty() || path[0] == '/') return false;
    std::string parts[64];
    size_t n = 0;
    // The bound includes path.size() so that a trailing slash yields one last empty part: "12345/"
    // ends with at == 6, takes "" and is refused.
    for (size_t at = 0; at <= path.size();) {
      size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      std::string part = path.substr(at, slash - at);
      if (part.empty() || part == "." || part == ".." || n == 64) return false;
      parts[n++] = part;
      at = slash + 1;
    }
    // At least one folder must precede the file name, and the first must be 1 to 20 digits.
    if (n < 2 || parts[0].size() > 20 || parts[0].find_first_not_of("0123456789") != std::string::npos) return false;
    m_fd = ::open(plat::InstallFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // O_NOFOLLOW covers just the last component of a path, hence one openat per folder. A failed
    // step leaves m_fd at -1, which ends the loop and makes Open return false.
    for (size_t i = 0; i + 1 < n && m_fd >= 0; ++i) {
      int next = ::openat(m_fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(m_fd);
      m_fd = next;
    }
    m_name = parts[n - 1];
    m_part = m_name + ".part";
    m_etag = m_part + ".etag";
    return m_fd >= 0;
  }
  int fd() const { return m_fd; }
  const std::string& name() const { return m_name; }
  const std::string& part() const { return m_part; }
  const std::string& etagFile() const { return m_etag; }

 private:
  int m_fd = -1;
  std::string m_name, m_part, m_etag;
};

// Only a strong tag of printable bytes in its quotes goes back in If-Range:
// a CR or LF in it would end the header early and start another.
bool ResumableEtag(std::string_view e) {
  // A weak tag such as W/"v1" fails here because it does not begin with a quote. The shortest tag
  // accepted is the two quotes alone.
  if (e.size() < 2 || e.size() >= kMaxEtag || e.front() != '"' || e.back() != '"') return false;
  for (char c : e.substr(1, e.size() - 2))
    if (c < 0x21 || c > 0x7E || c == '"') return false;
  return true;
}

std::string ReadEtag(const DestFolder& folder) {
  int fd = ::openat(folder.fd(), folder.etagFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[kMaxEtag];
  // A file of 256 bytes or more fills the buffer, and ResumableEtag refuses that size, so a tag
  // cut off by the buffer is not taken for a whole one.
  ssize_t n = ::read(fd, buf, sizeof(buf));
  ::close(fd);
  if (n <= 0) return {};
  std::string etag(buf, static_cast<size_t>(n));
  return ResumableEtag(etag) ? etag : std::string();
}

void WriteEtag(const DestFolder& folder, const std::string& etag) {
  // Without a usable tag the old file has to go, or the next try would pair the previous tag with
  // the new bytes.
  if (etag.empty()) {
    ::unlinkat(folder.fd(), folder.etagFile().c_str(), 0);
    return;
  }
  int fd = ::openat(folder.fd(), folder.etagFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Half a tag is worse than none: an emptied file reads back as no tag, and the next try starts
  // from the first byte.
  if (::write(fd, etag.data(), etag.size()) != static_cast<ssize_t>(etag.size()))
    ::ftruncate(fd, 0);
  ::close(fd);
}

// Gives -1 for a part that is missing or is not a regular file, a link included, and 0 for one
// that exists but is empty.
int64_t PartSize(const DestFolder& folder) {
  struct stat st;
  if (::fstatat(folder.fd(), folder.part().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  return S_ISREG(st.st_mode) ? st.st_size : -1;
}

void RemovePart(const DestFolder& folder) {
  ::unlinkat(folder.fd(), folder.part().c_str(), 0);
  ::unlinkat(folder.fd(), folder.etagFile().c_str(), 0);
}

// What one try saw, shared with libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  uint64_t cap = 0;
  // The stall watch.
  curl_off_t lastBytes = -1;
  // lastBytes starts at -1, which no byte count equals, so the first progress call restarts the
  // clock.
  uint32_t lastTick = 0;
  bool stalled = false;
  bool aborted = false;
  // Set by the callbacks to end the transfer.
  bool tooBig = false;
  // Download only.
  const DestFolder* folder = nullptr;
  uint64_t offset = 0;  // bytes of the part asked to be kept
  int fd = -1;
  // Set as soon as StartPart runs, whether or not it succeeds, so that it runs once per try.
  bool started = false;
  bool badStatus = false;
  bool fileError = false;
  uint64_t bytes = 0;  // bytes in the part
  uint64_t total = 0;
  std::string etag, contentRange;
  // Request only.
  std::string answer;
};

// libcurl hands over one header line per call, without a closing zero. Returning n, even for lines
// of no interest, lets the transfer go on.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Clearing here keeps a redirect's own ETag from being stored with the bytes of the final
  // answer.
  if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after a redirect)
    t->etag.clear();
    t->contentRange.clear();
  } else if (strncasecmp(line.c_str(), "etag:", 5) == 0) {
    size_t b = line.find_first_not_of(" \t", 5);
    t->etag = b == std::string::npos ? std::string() : line.substr(b);
    if (!ResumableEtag(t->etag)) t->etag.clear();
  } else if (strncasecmp(line.c_str(), "content-range:", 14) == 0) {
    size_t b = line.find_first_not_of(" \t", 14);
    t->contentRange = b == std::string::npos ? std::string() : line.substr(b);
  }
  return n;
}

// The first body bytes decide what the part becomes: 206 of the asked
// range appends, 200 starts over, anything else ends the try.
bool StartPart(Transfer* t) {
  t->started = true;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Stays negative when the server announces no length; the total is then reported as 0 and the
  // cap is enforced by OnBody alone.
  curl_off_t length = -1;
  curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  bool append = false;
  if (status == 206) {
    // With 4000 bytes kept, "bytes 4000-9999/10000" fits. The dash is part of the comparison so
    // that a range starting at 40001 does not pass for 4000.
    std::string want = "bytes " + std::to_string(t->offset) + "-";
    if (t->offset == 0 || t->contentRange.rfind(want, 0) != 0) {
      RemovePart(*t->folder);  // the next try starts over
      t->badStatus = true;
      return false;
    }
    append = true;
  } else if (status != 200) {
    t->badStatus = true;
    return false;
  }
  // A 206 announces the length of the rest only: 4000 kept plus 6000 announced makes a total of
  // 10000. A 200 counts from zero.
  uint64_t keep = append ? t->offset : 0;
  t->total = length >= 0 ? keep + static_cast<uint64_t>(length) : 0;
  if (t->total > t->cap) {
    t->tooBig = true;
    return false;
  }
  // O_APPEND puts the new bytes after the kept ones, while O_TRUNC drops a part that the server
  // did not agree to continue.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  t->fd = ::openat(t->folder->fd(), t->folder->part().c_str(), flags, 0644);
  if (t->fd < 0) {
    t->fileError = true;
    return false;
  }
  t->bytes = keep;
  // The tag is stored before any body byte, so a transfer cut at any later point leaves a part
  // that can be matched with its version.
  WriteEtag(*t->folder, t->etag);
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Returning fewer bytes than were offered makes libcurl end the transfer with a write error; the
  // flags in Transfer keep the real reason for FailureOf.
  if (!t->started && !StartPart(t)) return 0;
  if (t->fd < 0) return 0;
  // Tested before writing, so the part does not grow past the cap. Exactly cap bytes are still
  // accepted.
  if (t->bytes + n > t->cap) {
    t->tooBig = true;
    return 0;
  }
  // write may take less than it was given, so the loop goes on from where it stopped, and a call
  // interrupted by a signal is repeated.
  for (size_t done = 0; done < n;) {
    ssize_t k = ::write(t->fd, data + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      t->fileError = true;
      return 0;
    }
    done += static_cast<size_t>(k);
  }
  t->bytes += n;
  return n;
}

size_t OnAnswer(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The cap covers the whole answer, the head in front of the body included.
  if (t->answer.size() + n > t->cap) {
    t->tooBig = true;
    return 0;
  }
  t->answer.append(data, n);
  return n;
}

// libcurl's own low-speed check lags by seconds: the stall and the stop
// are watched here, at least once a second.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (g.abort.load(std::memory_order_acquire)) {
    t->aborted = true;
    return 1;
  }
  uint32_t now = plat::TickCount();
  // Bytes in both directions count as life, so a long upload is not a stall. The unsigned
  // difference below survives a wrap of the tick counter: from 4294967000 to 704 is 1000 ms.
  if (dlnow + ulnow != t->lastBytes) {
    t->lastBytes = dlnow + ulnow;
    t->lastTick = now;
  } else if (now - t->lastTick >= g.stallMs) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

void CommonOptions(CURL* curl, Transfer& t, long seconds) {
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable with transfers on
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
  // libcurl leaves the progress callback uncalled unless this is 0, and both the stop and the
  // stall watch depend on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  // libcurl keeps this pointer, so t must outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  t.curl = curl;
  t.lastTick = plat::TickCount();
}

// The flags come first because rc is vague once a callback has ended the transfer: a stall arrives
// as CURLE_ABORTED_BY_CALLBACK and a full cap as CURLE_WRITE_ERROR.
int FailureOf(CURLcode rc, const Transfer& t) {
  if (t.aborted) return ZV_HTTP_ERR_ABORTED;
  if (t.stalled) return ZV_HTTP_ERR_STALLED;
  if (t.tooBig) return ZV_HTTP_ERR_TOO_BIG;
  if (t.badStatus) return ZV_HTTP_ERR_STATUS;
  if (t.fileError) return ZV_HTTP_ERR_FILE;
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return ZV_HTTP_ERR_TIMEOUT;
    case CURLE_UNSUPPORTED_PROTOCOL: return ZV_HTTP_ERR_SCHEME;
    case CURLE_TOO_MANY_REDIRECTS: return ZV_HTTP_ERR_REDIRECTS;
    case CURLE_FILESIZE_EXCEEDED: return ZV_HTTP_ERR_TOO_BIG;
    default: return ZV_HTTP_ERR_TRANSFER;
  }
}

// Takes over fd and closes it on success and failure alike. The data is synced before the rename,
// so after a crash the final name should not stand for bytes that never reached the disk; the
// folder is synced afterwards to make the rename itself last.
bool PutOnDisk(const DestFolder& folder, int fd) {
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::renameat(folder.fd(), folder.part().c_str(), folder.fd(), folder.name().c_str()) == 0;
  if (ok) {
    ::fsync(folder.fd());
    ::unlinkat(folder.fd(), folder.etagFile().c_str(), 0);
  }
  return ok;
}

// One try; the result, the answer's status in status.
int TryDownload(TZvDownloadTask* task, const DestFolder& folder, long& status) {
  Transfer t;
  t.folder = &folder;
  t.cap = g.maxBytes;
  int64_t have = PartSize(folder);
  std::string etag = have > 0 ? ReadEtag(folder) : std::string();
  // Resuming takes both a part with bytes and a usable tag. Without the tag nothing shows that the
  // server still has the same version, so the part is started over.
  t.offset = etag.empty() ? 0 : static_cast<uint64_t>(have);

  CURL* curl = curl_easy_init();
  if (!curl) return ZV_HTTP_ERR_TRANSFER;
  CommonOptions(curl, t, g.seconds);
  curl_easy_setopt(curl, CURLOPT_URL, task->strUrl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_slist* headers = nullptr;
  std::string range;
  if (t.offset) {
    range = std::to_string(t.offset) + "-";
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // If the tag no longer matches, the server answers 200 with the whole body instead of 206, and
    // StartPart then truncates the part.
    headers = curl_slist_append(headers, ("If-Range: " + etag).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  CURLcode rc = curl_easy_perform(curl);
  status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // OnBody is not called for an answer without a body. Running StartPart here creates the empty
  // part for a 200 and flags a bad status for the rest.
  if (rc == CURLE_OK && !t.started) StartPart(&t);  // an empty body
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  task->ui64Total = t.total;
  int result = rc == CURLE_OK && !t.badStatus && !t.tooBig && !t.fileError && t.fd >= 0 ? ZV_HTTP_OK
                                                                                        : FailureOf(rc, t);
  if (result == ZV_HTTP_OK) {
    // PutOnDisk closes the descriptor, so t gives it up first.
    int fd = t.fd;
    t.fd = -1;
    if (!PutOnDisk(folder, fd)) return ZV_HTTP_ERR_FILE;
    task->ui64Bytes = t.bytes;
    return ZV_HTTP_OK;
  }
  if (t.fd >= 0) ::close(t.fd);
  if (rc == CURLE_OK && !t.badStatus && !t.tooBig && !t.fileError) result = ZV_HTTP_ERR_STATUS;
  return result;
}

bool Retried(int result, long status) {
  switch (result) {
    case ZV_HTTP_ERR_STALLED:
    case ZV_HTTP_ERR_TIMEOUT:
    case ZV_HTTP_ERR_TRANSFER: return true;
    // A server error or a mismatched 206 may pass, so it is tried again; a 404 would not. A 416,
    // the usual answer to a range past the end, also stops the tries, and the part is then
    // removed.
    case ZV_HTTP_ERR_STATUS: return status < 400 || status >= 500;
    default: return false;
  }
}

// Whether a failed transfer's part is worth resuming later.
bool Resumable(int result, long status, const DestFolder& folder) {
  // An aborted transfer is not tried again within the call, but its part is kept for a later one.
  return Retried(result, status) || result == ZV_HTTP_ERR_ABORTED ? PartSize(folder) > 0 && !ReadEtag(folder).empty()
                                                                  : false;
}

void LogLine(const char* what, const std::string& key, int result, long status, uint64_t bytes) {
  if (g.logPath.empty()) return;
  char line[256];
  std::snprintf(line, sizeof(line), "%s result=%d status=%ld bytes=%llu", what, result, status,
                static_cast<unsigned long long>(bytes));
  zv::LogAppendTo(g.logPath, key.empty() ? std::string(line) : std::string(line) + " key=" + key);
}

}  // namespace

ZV_EXPORT int ZV_STDCALL InitHttpDownLoad(int tries, int seconds, const char* logPath) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.running) return 1;
  // curl_global_init is paired with the cleanup in UnInitHttpDownLoad, which clears this flag so
  // that a later start initialises libcurl again.
  if (!g.curlReady) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 0;
    g.curlReady = true;
  }
  g.tries = tries >= 1 && tries <= 10 ? tries : 3;
  g.seconds = seconds >= 1 && seconds <= 3600 ? seconds : 30;
  g.stallMs = zv::SettingU32("http_stall_seconds", 15, 1, 3600) * 1000u;
  g.maxBytes = zv::SettingU32("http_download_max_bytes", 33554432);
  g.answerMax = zv::SettingU32("http_answer_max_bytes", 8388608);
  g.logPath = logPath ? logPath : "";
  // The base does not survive a restart: InitUrl has to follow each successful start before
  // AddRequest works.
  g.base.clear();
  g.abort = false;
  g.running = true;
  return 1;
}

ZV_EXPORT int ZV_STDCALL InitUrl(const char* base) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.running || !base || !HttpScheme(base)) return 0;
  g.base = base;
  return 1;
}

ZV_EXPORT int ZV_STDCALL AddHttpDownload(TZvDownloadTask* task, PFCALLBACK callback) {
  if (!task) return 0;
  Call call;
  if (!call) return 0;
  // The results are cleared before the checks, so a refused task does not carry values from an
  // earlier use.
  task->i32Result = ZV_HTTP_OK;
  task->i32HttpStatus = 0;
  task->ui64Bytes = 0;
  task->ui64Total = 0;
  const bool terminated = task->ui32Layout == kZvDownloadLayout && strnlen(task->strTaskKey, 128) < 128 &&
                          strnlen(task->strUrl, 1024) < 1024 && strnlen(task->strDest, 512) < 512;
  std::string key = Bounded(task->strTaskKey, sizeof(task->strTaskKey));
  DestFolder folder;
  // The order matters: HttpScheme and Open read their texts up to the zero, which terminated has
  // to establish first.
  int refused = !terminated                   ? ZV_HTTP_ERR_TASK
                : !HttpScheme(task->strUrl)   ? ZV_HTTP_ERR_SCHEME
                : !folder.Open(task->strDest) ? ZV_HTTP_ERR_DEST
                                              : ZV_HTTP_OK;
  if (refused != ZV_HTTP_OK) {
    task->i32Result = refused;
    LogLine("download refused", key, refused, 0, 0);
    if (callback) callback(task);
    return 0;
  }
  int result = ZV_HTTP_ERR_TRANSFER;
  long status = 0;
  // The tries share no state in memory. Each finds out from the part and its tag on disk how far
  // the one before it got.
  for (int i = 0; i < g.tries; ++i) {
    result = TryDownload(task, folder, status);
    if (result == ZV_HTTP_OK || !Retried(result, status)) break;
    if (PartSize(folder) == 0) RemovePart(folder);
  }
  if (result != ZV_HTTP_OK && !Resumable(result, status, folder)) RemovePart(folder);
  task->i32Result = result;
  task->i32HttpStatus = static_cast<int32_t>(status);
  LogLine("download", key, result, status, task->ui64Bytes);
  // The call still counts as active here, so a callback that called UnInitHttpDownLoad would wait
  // for itself.
  if (callback) callback(task);
  return 1;
}

ZV_EXPORT int ZV_STDCALL AddRequest(TMorvexRequest* head, const char* text, PFREQUESTCALLBACK callback) {
  if (!head) return 0;
  Call call;
  if (!call) return 0;
  std::string base;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    // Copied under the lock because InitUrl may replace the base while requests run.
    base = g.base;
  }
  if (base.empty()) return 0;
  // The struct's bytes are sent as they lie in memory, so its layout is the wire format.
  std::string post(reinterpret_cast<const char*>(head), sizeof(TMorvexRequest));
  if (text) post.append(text);

  Transfer t;
  t.cap = g.answerMax;
  long status = 0;
  // If no handle can be made this value remains, and FailureOf reports it as ZV_HTTP_ERR_TRANSFER.
  CURLcode rc = CURLE_FAILED_INIT;
  if (CURL* curl = curl_easy_init()) {
    CommonOptions(curl, t, g.seconds);
    curl_easy_setopt(curl, CURLOPT_URL, base.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.data());
    // The head holds zero bytes, so the size is given instead of letting libcurl measure a string.
    // libcurl does not copy the data; post has to live until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.size()));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // An empty value removes the Expect header that libcurl may add to larger posts, and with it
    // the wait for a 100 answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  TMorvexAnswerHead answer{};
  if (rc == CURLE_OK && status == 200 && t.answer.size() >= sizeof(answer)) {
    std::memcpy(&answer, t.answer.data(), sizeof(answer));
    // The body pointer leads into t.answer and is valid during the callback only.
    if (callback)
      callback(nullptr, &answer, t.answer.data() + sizeof(answer), static_cast<int>(t.answer.size() - sizeof(answer)));
    return 1;
  }
  int result = rc != CURLE_OK ? FailureOf(rc, t) : ZV_HTTP_ERR_STATUS;
  LogLine(("request " + std::to_string(head->ui32ServiceNo)).c_str(), std::string(), result, status, 0);
  answer.i32AnswerNo = static_cast<int32_t>(head->ui32ServiceNo);
  answer.ui32Ref = head->ui32Ref;
  answer.ui16ServiceClass = head->ui16ServiceClass;
  // The id is split into halves: 0x0102030405060708 gives low 0x05060708 and high 0x01020304.
  uint64_t zvid = head->ui64ZVID;
  answer.ui32ZVIDLow = static_cast<uint32_t>(zvid);
  answer.ui32ZVIDHigh = static_cast<uint32_t>(zvid >> 32);
  answer.i16Status = -1;
  if (callback) callback(nullptr, &answer, nullptr, 0);
  return 1;
}

ZV_EXPORT int ZV_STDCALL UnInitHttpDownLoad() {
  std::unique_lock<std::mutex> lock(g.mutex);
  if (!g.running) return 0;
  // Cleared before the wait so that no new call joins the ones being drained.
  g.running = false;
  g.abort.store(true, std::memory_order_release);
  // The wait releases the mutex, which the ending calls need to lower active. libcurl is cleaned
  // up only after the count reaches zero, since a running transfer still uses it.
  g.idle.wait(lock, [] { return g.active == 0; });
  g.abort = false;
  if (g.curlReady) {
    curl_global_cleanup();
    g.curlReady = false;
  }
  return 1;
}
