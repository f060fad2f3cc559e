#include "service/loop.h"

#include <cstring>

#include "platform/clock.h"

namespace zv::svc {

ServiceLoop::ServiceLoop(Server& server, Server::Report report) : m_server(server), m_report(std::move(report)) {}

bool ServiceLoop::Open(uint16_t port, std::string& error) {
  if (!m_socket.Open() || !m_socket.SetNonBlocking() || !m_socket.Bind(port, 0x7F000001u)) {
    error = "cannot bind 127.0.0.1:" + std::to_string(port) + " (" + std::strerror(m_socket.LastError()) + ")";
    return false;
  }
  // Room for the relayed bursts of several clients while the loop is kept
  // from a CPU; the system may give less, which only loses more then.
  m_socket.SetReceiveBuffer(kReceiveBufferBytes);
  return true;
}

bool ServiceLoop::Step() {
  // One byte more than the largest package shows a longer datagram as cut.
  uint8_t buf[1433];
  m_server.ReportDrops();
  plat::Datagram d = m_socket.ReceiveFrom(buf, sizeof(buf));
  if (d.length < 0) return false;
  if (d.truncated || d.length > 1432) {
    m_server.Drop(d.ip, d.port, size_t(d.length), 0, "longer than any package");
    return true;
  }
  for (const Outgoing& o : m_server.Handle(d.ip, d.port, buf, size_t(d.length))) {
    if (m_socket.SendTo(o.ip, o.port, o.bytes.data(), o.bytes.size()) != int(o.bytes.size()) && m_report)
      m_report("could not send " + std::to_string(o.bytes.size()) + " bytes to " + AddressText(o.ip, o.port) + " (" +
               std::strerror(m_socket.LastError()) + ")");
  }
  return true;
}

void ServiceLoop::Run(const std::function<bool()>& keepGoing) {
  // A datagram ends the wait at once: a fixed sleep on an empty socket
  // would hold every relayed package up to its length.
  while (keepGoing())
    if (!Step()) m_socket.WaitReadable(5);
}

}  // namespace zv::svc
