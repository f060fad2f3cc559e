/*
 * Builds Unix socket addresses, receives single datagrams with the sender's kernel credentials,
 * and limits how often drops are logged. A receiver calls ReceiveDatagram on a socket that already
 * has SO_PASSCRED set, then judges the result by its size and SameUser. It can report a refusal to
 * DropLog, which spaces its lines by SteadyMs.
 */
#include "platform/kernel/userdgram.h"

#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel/kobj.h"

namespace plat {

bool SocketFileAddress(const std::string& path, sockaddr_un& a, socklen_t& len) {
  if (path.empty() || path.size() >= sizeof(a.sun_path)) return false;
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size());
  // The extra byte counts the terminating null left by the memset: a 10-byte path gives the offset
  // plus 11.
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

ReceivedDatagram ReceiveDatagram(int fd, void* buf, size_t size, int flags) {
  ReceivedDatagram r;
  iovec io{buf, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr m{};
  m.msg_name = &r.from;
  m.msg_namelen = sizeof r.from;
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  r.size = ::recvmsg(fd, &m, flags | MSG_TRUNC);
  if (r.size < 0) return r;
  r.fromLen = m.msg_namelen;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
    ucred cred;
    std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
    r.credentials = true;
    r.uid = cred.uid;
    r.pid = cred.pid;
  }
  return r;
}

int64_t SteadyMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void DropLog::Drop(const std::string& why, pid_t pid) {
  uint32_t n = m_count.fetch_add(1) + 1;
  int64_t now = SteadyMs(), last = m_lastMs.load();
  // Of threads arriving together, only the one whose exchange succeeds logs; the others' drops
  // still stand in the count.
  if (now - last >= 1000 && m_lastMs.compare_exchange_strong(last, now))
    KernelLog(std::string(m_what) + ": dropped a datagram " + why + " (pid " + std::to_string(pid) + "), " +
              std::to_string(n) + " so far");
}

}  // namespace plat
