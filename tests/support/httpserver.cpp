/*
 * Serves scripted HTTP answers over loopback sockets. One acceptor thread polls the listening
 * socket and gives each accepted connection a thread, which reads one request, records it, copies
 * the script of its path and sends the answer before the connection is closed. The scripts, the
 * answer counts and the recorded requests are shared under one mutex. Waits for incoming data poll
 * in steps of at most 20 ms and look at the stop flag between them, which lets the destructor join
 * the threads.
 */
#include "tests/support/httpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zvtest {

namespace {

constexpr int kMaxOpen = 16;
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool SendAll(int fd, const char* p, size_t n) {
  while (n) {
    // MSG_NOSIGNAL turns a write to a client that has left into an error; otherwise SIGPIPE would
    // end the test process.
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

std::string HttpSeen::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpServer::HttpServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  // The port is left at 0 in the address, so the kernel picks a free one and getsockname reads it
  // back.
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(m_listen, 32) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return;
  }
  m_port = ntohs(a.sin_port);
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
  m_stop = true;
  // The acceptor goes first, as it alone adds to m_threads; once it has ended, the list can be
  // walked without a lock.
  if (m_acceptor.joinable()) m_acceptor.join();
  for (auto& t : m_threads) t.join();
  if (m_listen >= 0) ::close(m_listen);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Replacing a script leaves the path's count in m_answered as it is, so faultyAnswers still counts
// from the path's first answer.
void HttpServer::Route(const std::string& path, const HttpRoute& route) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes[path] = route;
}

std::vector<HttpSeen> HttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_seen;
}

void HttpServer::ForgetRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_seen.clear();
}

void HttpServer::AcceptLoop() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (m_open >= kMaxOpen) {
      ::close(fd);
      continue;
    }
    // Counted here and not in the new thread, so that the next pass of the loop already sees this
    // connection against the limit.
    ++m_open;
    m_threads.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
      --m_open;
    });
  }
}

// An ms of 0 waits without a time limit, until the client leaves or the server stops.
bool HttpServer::WaitOrStop(int fd, int ms) {
  for (int waited = 0; waited < ms || ms == 0;) {
    if (m_stop) return false;
    pollfd p{fd, POLLIN, 0};
    int step = ms == 0 ? 20 : std::min(20, ms - waited);
    int r = ::poll(&p, 1, step);
    if (r > 0) {
      char c;
      // The peek tells a closed connection from extra bytes; a byte that did come is then taken
      // out, or poll would keep reporting it.
      if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // left or sent more
      ::recv(fd, &c, 1, MSG_DONTWAIT);
    }
    if (ms) waited += step;
  }
  return true;
}

void HttpServer::Serve(int fd) {
  std::string in;
  size_t headEnd;
  char buf[4096];
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    if (in.size() > kMaxHead || m_stop) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t k = ::recv(fd, buf, sizeof(buf), 0);
    if (k <= 0) return;
    in.append(buf, static_cast<size_t>(k));
  }
  HttpSeen seen;
  size_t lineEnd = in.find("\r\n");
  std::string first = in.substr(0, lineEnd);
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  seen.method = first.substr(0, sp1);
  seen.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
  for (size_t pos = lineEnd + 2; pos < headEnd;) {
    size_t e = in.find("\r\n", pos);
    std::string line = in.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) seen.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    pos = e + 2;
  }
  size_t want = static_cast<size_t>(std::strtoull(seen.Header("content-length").c_str(), nullptr, 10));
  if (want > kMaxBody) return;
  // The reads for the head may have brought the start of the body along; only the rest is still to
  // be received.
  seen.body = in.substr(headEnd + 4);
  while (seen.body.size() < want) {
    if (m_stop) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t k = ::recv(fd, buf, sizeof(buf), 0);
    if (k <= 0) return;
    seen.body.append(buf, static_cast<size_t>(k));
  }
  seen.body.resize(std::min(seen.body.size(), want));

  HttpRoute route;
  bool known, faulty = false;
  {
    // The request is recorded before anything is sent, so a client holding its answer finds it in
    // Requests(). The route is copied, so slow sends run without the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(seen);
    auto it = m_routes.find(seen.path);
    known = it != m_routes.end();
    if (known) {
      route = it->second;
      // The old count is compared: with faultyAnswers 2, counts 0 and 1 are faulty and the third
      // answer is whole.
      faulty = m_answered[seen.path]++ < route.faultyAnswers;
    }
  }
  if (!known) {
    route.status = 404;
    route.body = "no such path";
  }

  int status = route.status;
  std::string body = route.body;
  std::string extra;
  std::string range = seen.Header("range");
  // Only the open form is honoured. For a body of 10 bytes, "bytes=4-" gives 206 with "bytes
  // 4-9/10" and 6 bytes, and "bytes=10-" gives 416; "bytes=4-7" gets the whole content with 200.
  if (status == 200 && route.honourRange && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
    std::string ifRange = seen.Header("if-range");
    size_t from = static_cast<size_t>(std::strtoull(range.c_str() + 6, nullptr, 10));
    if (ifRange.empty() || ifRange == route.etag) {
      if (from >= body.size()) {
        status = 416;
        extra += "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
        body.clear();
      } else {
        status = 206;
        extra += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                 std::to_string(body.size()) + "\r\n";
        body = body.substr(from);
      }
    }
  }
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nConnection: close\r\n";
  if (!route.etag.empty()) head += "ETag: " + route.etag + "\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  // The length is that of the uncut body, so a client can tell a cut answer by the missing bytes.
  if (route.sendLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += extra + "\r\n";
  if (!SendAll(fd, head.data(), head.size())) return;
  if (seen.method == "HEAD") return;

  // After a range, faultAfter counts from the first byte of the part sent, not of the whole
  // content.
  size_t end = faulty ? std::min(route.faultAfter, body.size()) : body.size();
  size_t piece = route.dripBytes ? route.dripBytes : end;
  for (size_t at = 0; at < end;) {
    size_t n = std::min(piece, end - at);
    if (!SendAll(fd, body.data() + at, n)) return;
    at += n;
    if (route.dripMs && at < end && !WaitOrStop(fd, route.dripMs)) return;
  }
  if (faulty && route.stall) WaitOrStop(fd, 0);
}

}  // namespace zvtest
