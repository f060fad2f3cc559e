// zvservice: the stand-in for the service's servers on loopback. For now it
// binds its UDP port and reports what it receives.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/netinfo.h"
#include "platform/udp.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Wire code of a package: a little-endian u32 at offset 44.
uint32_t WireCode(const unsigned char* p, int length) {
  if (length < 48) return 0;
  return static_cast<uint32_t>(p[44]) | (static_cast<uint32_t>(p[45]) << 8) |
         (static_cast<uint32_t>(p[46]) << 16) | (static_cast<uint32_t>(p[47]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 8001, runMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--run-ms" && i + 1 < argc) {
      runMs = std::strtoul(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: zvservice [--port N] [--run-ms N]\n");
      return 2;
    }
  }
  if (port == 0 || port > 65535) {
    std::fprintf(stderr, "zvservice: bad port\n");
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  plat::UdpSocket sock;
  if (!sock.Open() || !sock.SetNonBlocking() ||
      !sock.Bind(static_cast<uint16_t>(port), 0x7F000001u)) {
    std::fprintf(stderr, "zvservice: cannot bind 127.0.0.1:%lu (%s)\n", port, std::strerror(sock.LastError()));
    return 1;
  }
  std::printf("zvservice: listening on 127.0.0.1:%lu\n", port);
  std::fflush(stdout);

  uint32_t start = plat::TickCount();
  unsigned char buf[2048];
  while (!g_stop && (runMs == 0 || plat::TickCount() - start < runMs)) {
    plat::Datagram d = sock.ReceiveFrom(buf, sizeof(buf));
    if (d.length < 0) {
      plat::SleepMs(5);
      continue;
    }
    std::printf("zvservice: %d bytes from %s:%u, wire code %u%s\n", d.length, plat::Ipv4Text(d.ip).c_str(),
                d.port, WireCode(buf, d.length), d.truncated ? " (truncated)" : "");
    std::fflush(stdout);
  }
  std::printf("zvservice: stopped\n");
  return 0;
}
