/*
 * Wraps the descriptor of one IPv4 datagram socket and converts addresses and ports between host
 * and network order. Open comes first; binding, sending and receiving then use m_fd. Bind and
 * SendTo ask the object given to SetUdpFaults, when there is one, before they make the system
 * call. Where a failure stores its errno in m_lastError, a later success does not reset it, so the
 * value means something only right after a failure.
 */
#include "platform/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/clock.h"

namespace plat {
namespace {
std::atomic<UdpFaults*> g_faults{nullptr};
}

// Only the pointer is kept, so the object must outlive its use by the sockets; null turns the
// faults off.
void SetUdpFaults(UdpFaults* faults) { g_faults.store(faults, std::memory_order_release); }

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open() {
  if (m_fd >= 0) return true;
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (m_fd < 0) m_lastError = errno;
  return m_fd >= 0;
}

bool UdpSocket::SetNonBlocking() {
  int flags = ::fcntl(m_fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    m_lastError = errno;
    return false;
  }
  return true;
}

bool UdpSocket::SetReceiveBuffer(int bytes) {
  if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) != 0) {
    m_lastError = errno;
    return false;
  }
  return true;
}

bool UdpSocket::Bind(uint16_t port, uint32_t ip) {
  if (UdpFaults* f = g_faults.load(std::memory_order_acquire)) {
    // A value other than 0 is taken as the errno of the failed bind, and the system is not asked.
    if (int e = f->OnBind(port)) {
      m_lastError = e;
      return false;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    m_lastError = errno;
    return false;
  }
  return true;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  // After a bind to port 0 this yields the port that the system picked; 0 means there is no socket
  // or the query failed.
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int UdpSocket::SendTo(uint32_t ip, uint16_t port, const void* data, size_t length) {
  if (UdpFaults* f = g_faults.load(std::memory_order_acquire)) {
    if (int e = f->OnSend(ip, port, length)) {
      m_lastError = e;
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  ssize_t n = ::sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  if (n < 0) {
    m_lastError = errno;
    return -1;
  }
  return static_cast<int>(n);
}

Datagram UdpSocket::ReceiveFrom(void* buffer, size_t capacity) {
  Datagram d;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  // MSG_TRUNC makes the kernel return the datagram's real length, which
  // Linux would otherwise cut to the buffer without a word.
  ssize_t n = ::recvfrom(m_fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
  if (n < 0) {
    m_lastError = errno;
    // The length is still -1 here, which tells a failure from an empty datagram, whose length is
    // 0.
    return d;
  }
  d.length = static_cast<int>(n);
  d.truncated = static_cast<size_t>(n) > capacity;
  d.ip = ntohl(a.sin_addr.s_addr);
  d.port = ntohs(a.sin_port);
  return d;
}

bool UdpSocket::WaitReadable(uint32_t ms) {
  pollfd p{m_fd, POLLIN, 0};
  if (m_fd < 0) {
    SleepMs(ms);
    return false;
  }
  // A poll with a timeout would wait in real time. The time therefore passes on the clock in use
  // first, and a poll with timeout 0 then only looks.
  if (!RealClockInUse()) {
    SleepMs(ms);
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }
  int n = ::poll(&p, 1, static_cast<int>(ms));
  return n > 0 && (p.revents & POLLIN);
}

void UdpSocket::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool IsPermanentSendError(int error) {
  switch (error) {
    // These conditions can pass, so the same send may work later. Anything not listed, such as
    // EACCES, counts as permanent.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second label would not compile.
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ENOBUFS:
    case ENOMEM:
      return false;
    default:
      return true;
  }
}

}  // namespace plat
