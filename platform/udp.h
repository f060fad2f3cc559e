// One IPv4 UDP socket. Addresses and ports are host-order integers, as the
// system keeps them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/api.h"

namespace plat {

// Result of a receive.
struct Datagram {
  int length = -1;       // bytes of the datagram (more than were copied when truncated); -1 nothing
  bool truncated = false;
  uint32_t ip = 0;
  uint16_t port = 0;
};

class PLAT_API UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool Open();
  bool IsOpen() const { return m_fd >= 0; }
  bool SetNonBlocking();
  // Asks for a receive buffer of this many bytes (the system may give less).
  bool SetReceiveBuffer(int bytes);
  // Binds to any local address (or the given one) and the port.
  bool Bind(uint16_t port, uint32_t ip = 0);
  uint16_t LocalPort() const;
  // Bytes sent, or -1; LastError() then holds the errno value.
  int SendTo(uint32_t ip, uint16_t port, const void* data, size_t length);
  // Copies at most capacity bytes. A datagram longer than the buffer is
  // reported as truncated, with its full length.
  Datagram ReceiveFrom(void* buffer, size_t capacity);
  // Sleeps up to ms milliseconds, ending early when a datagram is waiting;
  // true when one is. Under a test clock it sleeps the whole time on that
  // clock, then looks.
  bool WaitReadable(uint32_t ms);
  void Close();
  int LastError() const { return m_lastError; }

 private:
  int m_fd = -1;
  int m_lastError = 0;
};

// True for send errors that will fail again for the same destination.
PLAT_API bool IsPermanentSendError(int error);

// Seam for tests: fails binds and sends with an errno value.
class UdpFaults {
 public:
  virtual ~UdpFaults() = default;
  virtual int OnBind(uint16_t port) = 0;  // 0 lets it pass
  virtual int OnSend(uint32_t ip, uint16_t port, size_t length) = 0;
};
PLAT_API void SetUdpFaults(UdpFaults* faults);

}  // namespace plat
