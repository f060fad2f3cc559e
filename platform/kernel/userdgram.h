// Unix datagram sockets between processes of one user: a socket file's
// address, a receive that gives the sender's kernel credentials
// (SO_PASSCRED set on the socket), and a log of the datagrams dropped,
// bounded to a line a second.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/api.h"

namespace plat {

// False when the path is empty or too long for an address.
PLAT_API bool SocketFileAddress(const std::string& path, sockaddr_un& a, socklen_t& len);

struct ReceivedDatagram {
  ssize_t size = -1;  // the whole datagram's, also when it was longer than the buffer; -1 on an error
  bool credentials = false;  // the kernel's came with it
  uid_t uid = 0;
  pid_t pid = 0;
  sockaddr_un from{};
  socklen_t fromLen = 0;
  // Only a datagram whose kernel credentials name this user is taken.
  bool SameUser() const { return credentials && uid == ::geteuid(); }
};
// One datagram into buf (at most size bytes).
PLAT_API ReceivedDatagram ReceiveDatagram(int fd, void* buf, size_t size, int flags = 0);

// The monotonic clock in milliseconds, whatever clock a test installed:
// for bounds on waits between processes.
PLAT_API int64_t SteadyMs();

// Dropped datagrams told in the kernel log at most once a second, with the
// count so far: "<what>: dropped a datagram <why> (pid P), N so far".
class PLAT_API DropLog {
 public:
  explicit DropLog(const char* what) : m_what(what) {}
  void Drop(const std::string& why, pid_t pid);

 private:
  const char* m_what;
  std::atomic<uint32_t> m_count{0};
  std::atomic<int64_t> m_lastMs{-1000000};
};

}  // namespace plat
