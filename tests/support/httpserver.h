// A small HTTP/1.1 server on a free loopback port for the HTTP tests: each
// path answers by a script (content with its ETag, Range and If-Range kept
// or ignored, no length, cut, stall, drip, redirect, a status), one request
// per connection, every request recorded. Bounded: at most 16 connections
// at once, request heads up to 16 KiB, request bodies up to 1 MiB.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

struct HttpRoute {
  int status = 200;
  std::string body;             // the whole content
  std::string etag;             // sent as ETag when set
  std::string location;         // sent as Location when set (with a 3xx status)
  bool honourRange = true;      // answer "Range: bytes=N-" with 206 (If-Range kept)
  bool sendLength = true;       // false: no Content-Length, the end of the body ends the connection
  // The first `faultyAnswers` answers of this path stop after `faultAfter`
  // body bytes: closing the connection (cut) or holding it open and
  // silent until the client leaves (stall).
  int faultyAnswers = 0;
  size_t faultAfter = 0;
  bool stall = false;
  // Sends the body in pieces of dripBytes, dripMs apart (0: at once).
  size_t dripBytes = 0;
  int dripMs = 0;
};

struct HttpSeen {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& lowerName) const;
};

class HttpServer {
 public:
  HttpServer();   // listening when Port() is not 0
  ~HttpServer();  // stops, ends every connection
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t Port() const { return m_port; }
  std::string Url(const std::string& path) const;  // "http://127.0.0.1:port" + path
  // Sets (or replaces) the script of a path; unknown paths answer 404.
  void Route(const std::string& path, const HttpRoute& route);
  std::vector<HttpSeen> Requests() const;
  void ForgetRequests();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool WaitOrStop(int fd, int ms);  // false when stopping or the client left

  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_open{0};
  mutable std::mutex m_mutex;
  std::map<std::string, HttpRoute> m_routes;
  std::map<std::string, int> m_answered;
  std::vector<HttpSeen> m_seen;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

}  // namespace zvtest
