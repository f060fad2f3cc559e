// clipsender: the browser side of a web clip for the tests and the
// benchmark, and the few other roles they need another process for.
//   clipsender page URL TITLE HTMLFILE [COUNT]   posts kind 1 (url, title, html)
//   clipsender sel URL TITLE SELFILE HTMLFILE    posts kind 3
//   clipsender receive      registers the receiver and says what arrives
//   clipsender open MS      opens the agent, says whether it formatted, holds MS
//   clipsender hold MS      takes the agent's lock and holds it MS
//   clipsender holdpost URL TITLE HTMLFILE   takes the lock, queues a page
//                           clip, and posts the receiver's window 1044 every
//                           10 ms until a line comes on its input; then lets go
//   clipsender pagelines URL TITLE HTMLFILE COUNT   for each line on its
//                           input posts COUNT page clips back to back and
//                           says "posted at NS", the monotonic clock's time
//                           before the first
//   clipsender socket PATH HTMLFILE COUNT   the payload of a page clip, each
//                           after its 4-byte length, on a Unix stream socket
// Texts are UTF-8 on the command line and in the files. Exit status: 0
// posted, 2 no receiver, 3 the post failed, 1 bad use.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <time.h>

#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "webclip/shareagent/shareagent.h"
#include "webclip/shareagent/shareheap.h"

namespace {

using shareagent::CShareAgent;
using shareagent::ShareAgentMsg;

const char16_t kAgent[] = u"MV_SNIPVANE_OBJ";
const char kRecver[] = "MV_SNIPVANE_RECVER";

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n == 1) {
      cp = c < 0x80 ? c : 0xFFFD;
    } else if (i + n <= s.size()) {
      cp = c & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void AddText(ShareAgentMsg& m, const std::u16string& t) {
  m.AddValue({4, t.data(), 0, static_cast<int32_t>(t.size())});
}

struct Printer : shareagent::CShareAgentListener {
  int32_t OnMessage(ShareAgentMsg& m, uint32_t sender, ShareAgentMsg*) override {
    std::printf("clip %d %zu %u\n", m.kind, m.payload.size(), sender);
    std::fflush(stdout);
    return 0;
  }
};

int Post(int32_t kind, const std::vector<std::u16string>& texts, int count) {
  ShareAgentMsg m;
  m.kind = kind;
  for (const auto& t : texts) AddText(m, t);
  CShareAgent agent(kAgent, nullptr, nullptr);
  const uint32_t node = agent.FindAgent(kRecver);
  if (node == 0) {
    std::printf("no receiver\n");
    return 2;
  }
  for (int i = 0; i < count; ++i) {
    if (!agent.PostMsg(node, m)) {
      std::printf("post failed\n");
      return 3;
    }
  }
  std::printf("posted %d\n", count);
  return 0;
}

// The clock every process of the machine reads alike.
long long MonotonicNs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int PostPerLine(const std::vector<std::u16string>& texts, int count) {
  ShareAgentMsg m;
  m.kind = 1;
  for (const auto& t : texts) AddText(m, t);
  CShareAgent agent(kAgent, nullptr, nullptr);
  const uint32_t node = agent.FindAgent(kRecver);
  if (node == 0) return 2;
  for (char line[64]; std::fgets(line, sizeof(line), stdin) != nullptr;) {
    const long long at = MonotonicNs();
    for (int i = 0; i < count; ++i)
      if (!agent.PostMsg(node, m)) return 3;
    std::printf("posted at %lld\n", at);
  }
  return 0;
}

// A process that holds the lock while it pesters the receiver, as a
// hostile one would.
int HoldAndPost(const std::vector<std::u16string>& texts) {
  ShareAgentMsg m;
  m.kind = 1;
  for (const auto& t : texts) AddText(m, t);
  CShareAgent agent(kAgent, nullptr, nullptr);
  plat::SharedMapping view;
  bool existed = false;
  if (!view.Create("MV_SNIPVANE_OBJ::shm", shareagent::kMappingSize, &existed) || !agent.Lock()) return 2;
  const uint32_t node = agent.FindAgent(kRecver);
  const uint32_t entry = shareagent::ShareHeap(view.View(), shareagent::kMappingSize).EntryOf(node);
  if (entry == 0 || !agent.PostMsg(node, m)) return 3;
  const plat::WndHandle window = shareagent::ShareHeap(view.View(), shareagent::kMappingSize).Word(entry + 8);
  std::printf("holding, posted to %u\n", window);
  int posts = 0;
  for (pollfd in{0, POLLIN, 0}; ::poll(&in, 1, 10) == 0;)
    posts += plat::PostMessage(window, shareagent::WM_SHAREAGENT_POST, 0, 0) ? 1 : 0;
  agent.Unlock();
  std::printf("released after %d posts\n", posts);
  return 0;
}

// The same bytes as a page clip, over a socket, for comparison.
int SendOverSocket(const char* path, const std::u16string& html, int count) {
  ShareAgentMsg m;
  for (const auto& t : {std::u16string(u"http://bench/"), std::u16string(u"bench"), html}) AddText(m, t);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return 3;
  const uint32_t length = static_cast<uint32_t>(m.payload.size());
  for (int i = 0; i < count; ++i) {
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    frame += m.payload;
    for (size_t at = 0; at < frame.size();) {
      ssize_t n = ::write(fd, frame.data() + at, frame.size() - at);
      if (n <= 0) return 3;
      at += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "page" && (argc == 5 || argc == 6)) {
    std::string html;
    if (!ReadFile(argv[4], html)) return 1;
    int count = argc == 6 ? std::atoi(argv[5]) : 1;
    return Post(1, {FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(html)}, count < 1 ? 1 : count);
  }
  if (mode == "sel" && argc == 6) {
    std::string sel, html;
    if (!ReadFile(argv[4], sel) || !ReadFile(argv[5], html)) return 1;
    return Post(3, {FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(sel), FromUtf8(html)}, 1);
  }
  if (mode == "holdpost" && argc == 5) {
    std::string html;
    if (!ReadFile(argv[4], html)) return 1;
    return HoldAndPost({FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(html)});
  }
  if (mode == "pagelines" && argc == 6) {
    std::string html;
    if (!ReadFile(argv[4], html)) return 1;
    const int count = std::atoi(argv[5]);
    return PostPerLine({FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(html)}, count < 1 ? 1 : count);
  }
  if (mode == "socket" && argc == 5) {
    std::string html;
    if (!ReadFile(argv[3], html)) return 1;
    return SendOverSocket(argv[2], FromUtf8(html), std::atoi(argv[4]));
  }
  if (mode == "receive" && argc == 2) {
    Printer printer;
    CShareAgent agent(kAgent, kRecver, &printer);
    std::printf("registered %d %u\n", agent.RegisterResult(), agent.Window());
    if (agent.RegisterResult() != 0) return 2;
    plat::RunLoop();
    return 0;
  }
  if ((mode == "open" || mode == "hold") && argc == 3) {
    CShareAgent agent(kAgent, nullptr, nullptr);
    if (!agent.HasView()) {
      std::printf("no view\n");
      return 2;
    }
    if (mode == "hold") {
      if (!agent.Lock()) return 2;
      std::printf("locked\n");
    } else {
      std::printf("formatted %d\n", agent.Formatted() ? 1 : 0);
    }
    ::usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    std::_Exit(0);  // a held lock is left to the kernel, as by a crash

  }
  std::fprintf(stderr, "usage: clipsender page|sel|receive|open|hold ...\n");
  return 1;
}
