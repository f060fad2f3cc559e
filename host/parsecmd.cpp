/*
 * Runs page parser requests and prints the records found. RunParseRequests loads the module,
 * resolves its exports into a Parser and starts it, and Run then handles one request at a time
 * with the page mapped by MappedFile. Portal and detail results come back in a record of the
 * caller's; rows and shortcut lists are fetched from the parser by index after the extract call,
 * so that call has to succeed first. An unreadable page or a refused key makes the whole run
 * return 1 without stopping the requests that follow.
 */
#include "host/parsecmd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/records.h"
#include "common/sharemsg.h"
#include "platform/gbk.h"
#include "platform/module.h"
#include "platform/files.h"

namespace zvhost {
namespace {

// The members carry short names; Resolve ties them to the exports. The lookup goes by name alone,
// so a signature changed here without the module changing too would still resolve and then be
// called wrongly.
struct Parser {
  bool (*Initial)();
  bool (*Portal)(const char*, const char*, int32_t, PortalDocRecord*);
  bool (*Rows)(const char*, const char*, int32_t);
  int32_t (*Pages)(const char*, const char*, int32_t);
  bool (*List)(const char*, const char*, int32_t);
  bool (*Search)(const char*, const char*, int32_t);
  bool (*Detail)(const char*, const char*, int32_t, ShortcutDocRecord*);
  bool (*Related)(const char*, const char*, int32_t);
  int32_t (*MsgCount)();
  bool (*MsgNode)(int32_t, ShareMsgRecord*);
  int32_t (*ShortcutCount)();
  bool (*ShortcutNode)(int32_t, ShortcutDocRecord*);

  template <typename F>
  static bool Find(plat::ModuleHandle m, const char* name, F& f) {
    f = reinterpret_cast<F>(plat::FindEntry(m, name));
    if (!f) std::fprintf(stderr, "zvhost: the page parser has no %s\n", name);
    return f != nullptr;
  }
  bool Resolve(plat::ModuleHandle m) {
    // Evaluation ends at the first missing export and leaves the later members null, so no member
    // may be called unless this gave true.
    return Find(m, "IMLParser_Initial", Initial) && Find(m, "IMLParser_ExtractDoc4Portal", Portal) &&
           Find(m, "IMLParser_ExtractMsgRow", Rows) && Find(m, "IMLParser_GetShortcutListPageNo", Pages) &&
           Find(m, "IMLParser_ExtractShortcutList", List) &&
           Find(m, "IMLParser_ExtractSearchResultShortcut", Search) &&
           Find(m, "IMLParser_ExtractDoc4Shortcut", Detail) && Find(m, "IMLParser_ExtractRecommShortcut", Related) &&
           Find(m, "IMLParser_GetMsgCount", MsgCount) && Find(m, "IMLParser_GetMsgNodeByIndex", MsgNode) &&
           Find(m, "IMLParser_GetShortcutCount", ShortcutCount) &&
           Find(m, "IMLParser_GetShortcutNodeByIndex", ShortcutNode);
  }
};

// A file mapped read-only: the parser must not write the page.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    // errno still holds the reason of whichever of the two calls failed. The descriptor, if open,
    // is left to the destructor on this and the later early returns.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
      m_why = std::strerror(errno);
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      m_why = "it is a folder";
      return;
    }
    // size() hands the length on as an int32_t. INT32_MAX, 2147483647 bytes, is the largest that
    // fits and passes.
    if (st.st_size > INT32_MAX) {
      m_why = "it is larger than 2 GB";
      return;
    }
    m_size = static_cast<size_t>(st.st_size);
    // mmap fails on a length of 0, so an empty page skips it and is passed on as "" with size 0.
    if (m_size == 0) {
      m_ok = true;
      return;
    }
    void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (p == MAP_FAILED) {
      m_why = std::strerror(errno);
      return;
    }
    m_data = static_cast<const char*>(p);
    m_ok = true;
  }
  ~MappedFile() {
    if (m_data) ::munmap(const_cast<char*>(m_data), m_size);
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_ok; }
  // Why it could not be mapped.
  const std::string& why() const { return m_why; }
  const char* data() const { return m_data ? m_data : ""; }
  int32_t size() const { return static_cast<int32_t>(m_size); }

 private:
  int m_fd = -1;
  const char* m_data = nullptr;
  size_t m_size = 0;
  bool m_ok = false;
  std::string m_why;
};

template <size_t N>
void Text(const char* name, const char (&field)[N]) {
  // Bounded by N, as a full field may have no terminator. An empty field prints no line.
  size_t n = strnlen(field, N);
  if (n) std::printf("  %s: %s\n", name, plat::GbkToUtf8(std::string_view(field, n)).c_str());
}

void Number(const char* name, int32_t v) {
  if (v) std::printf("  %s: %d\n", name, v);
}

// Row times count the wall clock's seconds as if it were UTC.
void Time(const char* name, int32_t v) {
  if (!v) return;
  // gmtime_r applies no time zone, so the stored clock reading is printed as it is: 86400 gives
  // 1970-01-02 00:00:00 whatever zone the machine is in.
  time_t t = v;
  struct tm c {};
  gmtime_r(&t, &c);
  std::printf("  %s: %d (%04d-%02d-%02d %02d:%02d:%02d)\n", name, v, c.tm_year + 1900, c.tm_mon + 1, c.tm_mday,
              c.tm_hour, c.tm_min, c.tm_sec);
}

void PrintPortal(const PortalDocRecord& r) {
  Text("name", r.Title);
  Text("head picture", r.HeadPhotoUrl);
  Text("account", r.MicroBlog.Account);
  Text("second text", r.MicroBlog.Location);
  Text("description", r.MicroBlog.Descript);
  Number("count 1592", r.MicroBlog.IssueCount);
  Number("count 1596", r.MicroBlog.ReissueCount);
  Number("count 1600", r.MicroBlog.FollowCount);
  Number("count 1604", r.MicroBlog.FansCount);
}

void PrintRow(const ShareMsgRecord& r) {
  Number("kind", r.nBodyKind);
  Text("id", r.szMsgID);
  Time("time", r.tmMsgDtTm);
  if (r.nBodyKind == kShareBodyRss) {
    Text("title", r.Body.Rss.szTitle);
    Text("link", r.Body.Rss.szLink);
    Text("description", r.Body.Rss.szDescription);
    Text("guid", r.Body.Rss.szGuid);
    return;
  }
  Text("comment", r.szRecastComment);
  Text("forwarded author", r.szRecastName);
  Text("forwarded link", r.szPtScUrl);
  Time("forwarded time", r.tmRecastSrcDate);
  Text("text", r.Body.MicroBlog.szContent);
  Text("address 1", r.Body.MicroBlog.szUrl0);
  Text("address 2", r.Body.MicroBlog.szUrl1);
  Text("address 3", r.Body.MicroBlog.szUrl2);
}

void PrintShortcut(const ShortcutDocRecord& r) {
  Text("key", r.Provider);
  Number("kind", r.DocKind);
  Text("address", r.Url);
  Text("title", r.Name);
  Text("picture", r.PhotoUrl);
  Text("type", r.SubType);
  Text("description", r.Description);
  const ShortcutKindBlock& b = r.Body;
  // DocKind says which member of Body is read. A kind outside 0 to 3 prints the common fields
  // alone.
  switch (r.DocKind) {
    case 0:
      Text("general type", b.Tool.szGeneralType);
      Number("score", b.Tool.nScore);
      Number("use count", b.Tool.nUseCount);
      Text("use count unit", b.Tool.szUseCountUnit);
      break;
    case 1:
      Text("alias", b.Video.szAlias);
      Number("released", b.Video.tmReleased);
      Text("region", b.Video.szRegion);
      Text("director", b.Video.szDirector);
      Text("cast", b.Video.szCastOfChar);
      Text("comment", b.Video.szComment);
      Number("score", b.Video.nScore);
      Text("comment address", b.Video.szCommentUrl);
      Number("year", b.Video.nReleaseYear);
      Text("general type", b.Video.szGeneralType);
      break;
    case 2:
      Text("general type", b.Game.szGeneralType);
      Text("manual", b.Game.szManualUrl);
      Text("official site", b.Game.szOfficialUrl);
      break;
    case 3:
      Text("general type", b.Goods.szGeneralType);
      Text("shop", b.Goods.szEShopName);
      Text("shop address", b.Goods.szEShopUrl);
      Text("service", b.Goods.szService);
      Number("likes", b.Goods.nLikeCount);
      Text("comment address", b.Goods.szCommentUrl);
      Text("shared by", b.Goods.szShareUserName);
      Text("sharer address", b.Goods.szShareUserUrl);
      Text("shared picture", b.Goods.szSharePhotoUrl);
      break;
    default:
      break;
  }
}

void PrintShortcuts(const Parser& p) {
  int32_t n = p.ShortcutCount();
  for (int32_t i = 0; i < n; ++i) {
    ShortcutDocRecord r;
    // A refused index leaves a gap in the printed numbers, while the final count still includes
    // it.
    if (!p.ShortcutNode(i, &r)) continue;
    std::printf("shortcut %d\n", i);
    PrintShortcut(r);
  }
  std::printf("shortcuts: %d\n", n);
}

bool Run(const Parser& p, const ParseRequest& q) {
  MappedFile file(q.file);
  if (!file.ok()) {
    std::fprintf(stderr, "zvhost: cannot map %s: %s\n", q.file.c_str(), file.why().c_str());
    return false;
  }
  const char* key = q.key.c_str();
  std::printf("zvhost: %s %s %s\n", q.request.c_str(), key, q.file.c_str());
  bool served = true;
  if (q.request == "portal") {
    PortalDocRecord r{};
    served = p.Portal(key, file.data(), file.size(), &r);
    if (served) {
      PrintPortal(r);
      std::printf("portals: 1\n");
    }
  } else if (q.request == "rows") {
    served = p.Rows(key, file.data(), file.size());
    // The parser is asked for its count only after a success, so a refused key prints no rows and
    // no count line.
    int32_t n = served ? p.MsgCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
      ShareMsgRecord r;
      if (!p.MsgNode(i, &r)) continue;
      std::printf("row %d\n", i);
      PrintRow(r);
    }
    if (served) std::printf("rows: %d\n", n);
  } else if (q.request == "pages") {
    std::printf("pages: %d\n", p.Pages(key, file.data(), file.size()));
  } else if (q.request.compare(0, 6, "detail") == 0) {
    // The copy-out keeps the caller's kind, as a host sets it for the
    // shortcut it asks about: "detail:N", the video kind by default.
    ShortcutDocRecord r{};
    // "detail:2" has 8 characters, so its last one gives 2; plain "detail" has 6 and gives 1.
    // KnownParseRequest lets only 0 to 3 through, and the digit is not checked again here.
    r.DocKind = q.request.size() > 7 ? q.request[7] - '0' : 1;
    served = p.Detail(key, file.data(), file.size(), &r);
    if (served) {
      PrintShortcut(r);
      std::printf("details: 1\n");
    }
  } else {
    // Related is the fallback for what no earlier branch took, so the request has to be known
    // beforehand.
    auto extract = q.request == "list" ? p.List : q.request == "search" ? p.Search : p.Related;
    served = extract(key, file.data(), file.size());
    if (served) PrintShortcuts(p);
  }
  if (!served) std::printf("zvhost: the page parser does not serve %s for %s\n", q.request.c_str(), key);
  // False also for a key the parser does not serve, so that alone turns the result of
  // RunParseRequests to 1.
  return served;
}

}  // namespace

bool KnownParseRequest(const std::string& r) {
  for (const char* k : {"portal", "rows", "pages", "list", "search", "detail", "related"})
    if (r == k) return true;
  // Exactly one digit: "detail:3" passes, "detail:4" and "detail:12" do not.
  return r.size() == 8 && r.compare(0, 7, "detail:") == 0 && r[7] >= '0' && r[7] <= '3';
}

int RunParseRequests(const std::vector<ParseRequest>& requests) {
  plat::ModuleHandle m = plat::LoadModule(plat::ProgramFolder() + "pageparse");
  if (!m) {
    std::fprintf(stderr, "zvhost: cannot load the page parser: %s\n", plat::LastModuleError().c_str());
    return 1;
  }
  Parser p{};
  int result = 1;
  // Initial is called only once every export was found, and no request runs unless it gave true.
  if (p.Resolve(m) && p.Initial()) {
    result = 0;
    for (const ParseRequest& q : requests)
      if (!Run(p, q)) result = 1;
    std::fflush(stdout);
  }
  // Reached on each path after a successful load. The page mappings are gone by then, and the
  // pointers in the Parser must not be called from here on.
  plat::FreeModule(m);
  return result;
}

}  // namespace zvhost
