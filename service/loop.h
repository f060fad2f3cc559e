// The server on its UDP socket: 127.0.0.1 and the port given (0 takes a
// free one), one datagram at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/udp.h"
#include "service/server.h"

namespace zv::svc {

class ServiceLoop {
 public:
  ServiceLoop(Server& server, Server::Report report);

  bool Open(uint16_t port, std::string& error);
  uint16_t Port() const { return m_socket.LocalPort(); }

  // Answers one waiting datagram; false when none was waiting.
  bool Step();
  // Steps while keepGoing() says so, resting while the socket is quiet
  // until a datagram arrives (at most 5 ms, to look at keepGoing again).
  void Run(const std::function<bool()>& keepGoing);

  static constexpr int kReceiveBufferBytes = 4 << 20;

 private:
  Server& m_server;
  Server::Report m_report;
  plat::UdpSocket m_socket;
};

}  // namespace zv::svc
