/*
 * Loads the page parser module, looks up its exports by name and runs the requests through them
 * one after another. RunParses fills the Parser table and brackets the requests with Initial and
 * Uninitial; RunOne maps the page, picks the export for the request and prints the result. The
 * portal and detail exports fill a record of the caller's, while rows and the three shortcut lists
 * leave nodes inside the parser, which are read back by index before the next request runs.
 */
#include "host/parse.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/records.h"
#include "common/sharemsg.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/module.h"

namespace zvhost {
namespace {

// Filled by Resolve. The extract calls take the key, the page and its length in bytes, and the
// signatures here must match the module's, as the lookup knows names only.
struct Parser {
  bool (*Initial)();
  void (*Uninitial)();
  bool (*ExtractDoc4Portal)(const char*, const char*, int32_t, PortalDocRecord*);
  bool (*ExtractMsgRow)(const char*, const char*, int32_t);
  bool (*ExtractDoc4Shortcut)(const char*, const char*, int32_t, ShortcutDocRecord*);
  int32_t (*GetShortcutListPageNo)(const char*, const char*, int32_t);
  bool (*ExtractShortcutList)(const char*, const char*, int32_t);
  bool (*ExtractRecommShortcut)(const char*, const char*, int32_t);
  bool (*ExtractSearchResultShortcut)(const char*, const char*, int32_t);
  int32_t (*GetMsgCount)();
  bool (*GetMsgNodeByIndex)(int32_t, ShareMsgRecord*);
  int32_t (*GetShortcutCount)();
  bool (*GetShortcutNodeByIndex)(int32_t, ShortcutDocRecord*);
};

template <typename F>
bool Find(plat::ModuleHandle m, const char* name, F& f) {
  f = reinterpret_cast<F>(plat::FindEntry(m, name));
  if (!f) std::fprintf(stderr, "zvhost: the page parser has no %s\n", name);
  return f != nullptr;
}

bool Resolve(plat::ModuleHandle m, Parser& p) {
  // The && stops at the first export not found, so one missing name is reported even if several
  // are, and the table is then only partly filled.
  return Find(m, "IMLParser_Initial", p.Initial) && Find(m, "IMLParser_Uninitial", p.Uninitial) &&
         Find(m, "IMLParser_ExtractDoc4Portal", p.ExtractDoc4Portal) &&
         Find(m, "IMLParser_ExtractMsgRow", p.ExtractMsgRow) &&
         Find(m, "IMLParser_ExtractDoc4Shortcut", p.ExtractDoc4Shortcut) &&
         Find(m, "IMLParser_GetShortcutListPageNo", p.GetShortcutListPageNo) &&
         Find(m, "IMLParser_ExtractShortcutList", p.ExtractShortcutList) &&
         Find(m, "IMLParser_ExtractRecommShortcut", p.ExtractRecommShortcut) &&
         Find(m, "IMLParser_ExtractSearchResultShortcut", p.ExtractSearchResultShortcut) &&
         Find(m, "IMLParser_GetMsgCount", p.GetMsgCount) && Find(m, "IMLParser_GetMsgNodeByIndex", p.GetMsgNodeByIndex) &&
         Find(m, "IMLParser_GetShortcutCount", p.GetShortcutCount) &&
         Find(m, "IMLParser_GetShortcutNodeByIndex", p.GetShortcutNodeByIndex);
}

// The page file mapped read-only: the parser must not write it.
class MappedPage {
 public:
  explicit MappedPage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st{};
    // The length is later handed on as an int32_t, so a file of INT32_MAX bytes or more is not
    // mapped. Zero is kept out because mmap fails on an empty length.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < INT32_MAX) {
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        m_data = static_cast<const char*>(p);
        m_size = static_cast<size_t>(st.st_size);
      }
    }
    // An empty file has no mapping but still counts as readable: data() then gives "" and size()
    // 0.
    m_ok = m_data || st.st_size == 0;
    ::close(fd);
  }
  ~MappedPage() {
    if (m_data) ::munmap(const_cast<char*>(m_data), m_size);
  }
  bool ok() const { return m_ok; }
  const char* data() const { return m_data ? m_data : ""; }
  int32_t size() const { return static_cast<int32_t>(m_size); }

 private:
  const char* m_data = nullptr;
  size_t m_size = 0;
  bool m_ok = false;
};

template <size_t N>
void Text(const char* name, const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
  // its end.
  std::string_view s(field, strnlen(field, N));
  if (!s.empty()) std::printf("  %s: %s\n", name, plat::GbkToUtf8(s).c_str());
}

void Number(const char* name, int32_t value) {
  // Zero prints nothing, so a count of 0 and a field the parser left unset look the same in the
  // output.
  if (value) std::printf("  %s: %d\n", name, value);
}

// The video block of a caller's detail record counts whatever its kind:
// the copy-out keeps the caller's kind.
void PrintShortcut(const char* what, int i, const ShortcutDocRecord& r, bool video = false) {
  std::printf("%s %d\n", what, i);
  Text("provider", r.Provider);
  Text("address", r.Url);
  Text("title", r.Name);
  Text("picture", r.PhotoUrl);
  Text("type", r.SubType);
  Text("description", r.Description);
  Number("kind", r.DocKind);
  if (r.DocKind != 1 && !video) return;
  const auto& v = r.Body.Video;
  Text("category", v.szGeneralType);
  Text("director", v.szDirector);
  Text("actors", v.szCastOfChar);
  Text("region", v.szRegion);
  Text("extra", v.szComment);
  Text("long text", v.szCommentUrl);
  Number("score", v.nScore);
  Number("year", v.nReleaseYear);
}

void PrintRow(int i, const ShareMsgRecord& r) {
  std::printf("row %d\n", i);
  Text("id", r.szMsgID);
  Number("time", r.tmMsgDtTm);
  Number("kind", r.nBodyKind);
  // Kind 7 is read through Body.Rss and ends here; the rest are read through Body.MicroBlog, with
  // the forwarding fields.
  if (r.nBodyKind == 7) {
    Text("title", r.Body.Rss.szTitle);
    Text("link", r.Body.Rss.szLink);
    Text("description", r.Body.Rss.szDescription);
    Text("guid", r.Body.Rss.szGuid);
    return;
  }
  Text("text", r.Body.MicroBlog.szContent);
  Text("comment", r.szRecastComment);
  Text("forwarded author", r.szRecastName);
  Text("forwarded link", r.szPtScUrl);
  Number("forwarded time", r.tmRecastSrcDate);
  Text("address 1", r.Body.MicroBlog.szUrl0);
  Text("address 2", r.Body.MicroBlog.szUrl1);
  Text("address 3", r.Body.MicroBlog.szUrl2);
}

void PrintPortal(const PortalDocRecord& r) {
  std::printf("portal\n");
  Text("owner", r.Title);
  Text("head picture", r.HeadPhotoUrl);
  Text("account", r.MicroBlog.Account);
  Text("location", r.MicroBlog.Location);
  Text("description", r.MicroBlog.Descript);
  Number("issues", r.MicroBlog.IssueCount);
  Number("reissues", r.MicroBlog.ReissueCount);
  Number("follows", r.MicroBlog.FollowCount);
  Number("fans", r.MicroBlog.FansCount);
}

void PrintShortcuts(const Parser& p) {
  int32_t n = p.GetShortcutCount();
  for (int32_t i = 0; i < n; ++i) {
    ShortcutDocRecord r{};
    // A node the parser will not give is skipped, yet the count stays the parser's own: with three
    // nodes and the second refused, nodes 0 and 2 are printed and then "count 3".
    if (p.GetShortcutNodeByIndex(i, &r)) PrintShortcut("node", i, r);
  }
  std::printf("count %d\n", n);
}

bool RunOne(const Parser& p, const ParseRequest& q) {
  MappedPage page(q.file);
  if (!page.ok()) {
    std::fprintf(stderr, "zvhost: cannot read %s\n", q.file.c_str());
    return false;
  }
  std::printf("zvhost: %s %s %s (%d bytes)\n", q.request.c_str(), q.key.c_str(), q.file.c_str(), page.size());
  const char* key = q.key.c_str();
  // Cleared when the parser turns the key down; pages leaves it set, since its answer is a number.
  bool served = true;
  if (q.request == "pages") {
    std::printf("pages %d\n", p.GetShortcutListPageNo(key, page.data(), page.size()));
  } else if (q.request == "portal") {
    PortalDocRecord out{};
    served = p.ExtractDoc4Portal(key, page.data(), page.size(), &out);
    if (served) PrintPortal(out);
  } else if (q.request == "rows") {
    served = p.ExtractMsgRow(key, page.data(), page.size());
    int32_t n = p.GetMsgCount();
    for (int32_t i = 0; served && i < n; ++i) {
      ShareMsgRecord r{};
      if (p.GetMsgNodeByIndex(i, &r)) PrintRow(i, r);
    }
    if (served) std::printf("count %d\n", n);
  } else if (q.request == "detail") {
    ShortcutDocRecord out{};
    served = p.ExtractDoc4Shortcut(key, page.data(), page.size(), &out);
    if (served) {
      // The record went in with DocKind 0, which the copy-out keeps, so without the true the video
      // fields would be left out.
      PrintShortcut("record", 0, out, true);
      std::printf("count %d\n", p.GetShortcutCount());
    }
  } else {
    // The three share one signature. The last branch serves "related" and also whatever name
    // matched nothing above, so names are to be checked with IsParseRequest first.
    auto extract = q.request == "list"     ? p.ExtractShortcutList
                   : q.request == "search" ? p.ExtractSearchResultShortcut
                                           : p.ExtractRecommShortcut;
    served = extract(key, page.data(), page.size());
    if (served) PrintShortcuts(p);
  }
  if (!served) std::printf("zvhost: the key %s is not served by %s\n", key, q.request.c_str());
  // A key that is not served still counts as a run: only an unreadable page makes this false.
  return true;
}

}  // namespace

bool IsParseRequest(const std::string& request) {
  for (const char* r : {"portal", "rows", "pages", "list", "search", "detail", "related"})
    if (request == r) return true;
  return false;
}

int RunParses(const std::vector<ParseRequest>& requests) {
  plat::ModuleHandle m = plat::LoadModule(plat::ProgramFolder() + "pageparse");
  if (!m) {
    std::fprintf(stderr, "zvhost: cannot load the page parser: %s\n", plat::LastModuleError().c_str());
    return 1;
  }
  Parser p{};
  // Stays 1 if an export is missing; one unreadable page also sets it to 1, but the requests after
  // it still run.
  int result = 1;
  if (Resolve(m, p)) {
    p.Initial();
    result = 0;
    for (const ParseRequest& q : requests)
      if (!RunOne(p, q)) result = 1;
    p.Uninitial();
  }
  std::fflush(stdout);
  // The parser stays loaded to the end of the process, as in the host.
  return result;
}

}  // namespace zvhost
