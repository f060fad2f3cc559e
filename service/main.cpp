// zvservice: the stand-in for the service's servers on loopback. It answers
// the hello server's part of the account and IM families (sign-in, sign-in
// feedback, keep-alive, sign-out, tunnel and relay-peer requests), passes
// server-relayed peer packages between signed-in clients, and answers the
// share and SNS requests, for the accounts of its account file; it says in a
// line what each request got.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/random.h"
#include "service/accounts.h"
#include "service/httpside.h"
#include "service/loop.h"
#include "service/server.h"

namespace {

// The handler can interrupt the loop at any instruction, so the flag has the type the language
// lets a signal handler write. The handler does nothing but set it; the loop's predicate reads it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Serves as the log callback of the HTTP side, the server and the loop. The flush gets each line
// out at once even when stdout is a pipe, for instance to a program waiting for the chosen port.
void Print(const std::string& line) {
  std::printf("zvservice: %s\n", line.c_str());
  std::fflush(stdout);
}

const char kUsage[] =
    "usage: zvservice [--port N] [--run-ms N] [--accounts FILE] [--no-address-lists]\n"
    "                 [--http-port N] [--http-files DIR]\n"
    "  --port N         UDP port on 127.0.0.1 (default 8001; 0 takes a free one)\n"
    "  --run-ms N       stop after N milliseconds (default: run until a signal)\n"
    "  --accounts FILE  the accounts that may sign in, one per line:\n"
    "                     service class, account number, server digest, nickname, contacts\n"
    "                   the digest as 32 hex characters (MD5 of the password's first 16\n"
    "                   bytes, zero-padded), the contacts as account numbers separated\n"
    "                   by blanks (\"class:number\" for another class); '#' starts a\n"
    "                   comment line. Without the file no account can sign in.\n"
    "  --no-address-lists  a sign-in learns no contact's address and tells none its own\n"
    "  --http-port N    answer service requests and file downloads over HTTP on\n"
    "                   127.0.0.1:N (0 takes a free one); without it no HTTP side\n"
    "  --http-files DIR the folder GET /files/NAME serves\n";

// Succeeds when the whole text is a decimal number up to max: "80x" stops at the x, an empty text
// leaves end at its start, and "70000" parses but exceeds 65535. out is overwritten even on
// failure, so callers must not go on with it.
bool Number(const char* text, unsigned long max, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 10);
  return end && *end == '\0' && end != text && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 8001, runMs = 0, httpPort = 0;
  bool http = false;
  std::string accountsPath, httpFiles;
  bool addressLists = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool takesValue = a == "--port" || a == "--run-ms" || a == "--http-port" || a == "--http-files" ||
                            a == "--accounts";
    // The bad option is named with what it takes, then the usage.
    auto bad = [&](const std::string& why) {
      std::fprintf(stderr, "zvservice: %s\n%s", why.c_str(), kUsage);
      return 2;
    };
    if (a == "--no-address-lists") {
      addressLists = false;
      continue;
    }
    // Checked before a value is looked for, so an unknown last option is reported as unknown, not
    // as lacking a value.
    if (!takesValue) return bad(a + ": no such option");
    if (i + 1 >= argc) return bad(a + " takes a value");
    // The next argument is taken whatever it looks like: "--accounts --port" names a file called
    // "--port".
    std::string v = argv[++i];
    if (a == "--port" && !Number(v.c_str(), 65535, port)) return bad("--port " + v + ": a port from 0 to 65535");
    if (a == "--run-ms" && !Number(v.c_str(), 0xFFFFFFFFul, runMs))
      return bad("--run-ms " + v + ": milliseconds from 0 to 4294967295");
    if (a == "--http-port") {
      if (!Number(v.c_str(), 65535, httpPort)) return bad("--http-port " + v + ": a port from 0 to 65535");
      // A separate flag, because port 0 is a valid request and cannot stand for "no HTTP".
      http = true;
    }
    if (a == "--http-files") httpFiles = v;
    if (a == "--accounts") accountsPath = v;
  }

  zv::svc::AccountTable accounts;
  if (!accountsPath.empty()) {
    std::string error;
    if (!accounts.Load(accountsPath, error)) {
      std::fprintf(stderr, "zvservice: %s: %s\n", accountsPath.c_str(), error.c_str());
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The shift binds tighter than the xor, so the process id lands in the upper half and two
  // processes started in the same millisecond can still get different seeds.
  plat::CrtSrand(uint32_t(plat::NowMs()) ^ uint32_t(::getpid()) << 16);

  // Read before the table is moved into the server, after which its size could no longer be relied
  // on.
  size_t count = accounts.size();
  zv::svc::HttpSide httpSide(accounts, httpFiles, Print);
  zv::svc::Server server(std::move(accounts), Print);
  server.SetAddressLists(addressLists);
  zv::svc::ServiceLoop loop(server, Print);
  std::string error;
  if (!loop.Open(uint16_t(port), error)) {
    std::fprintf(stderr, "zvservice: %s\n", error.c_str());
    return 1;
  }
  if (http) {
    if (!httpSide.Start(uint16_t(httpPort), error)) {
      std::fprintf(stderr, "zvservice: %s\n", error.c_str());
      return 1;
    }
    Print("http on 127.0.0.1:" + std::to_string(httpSide.Port()));
  }
  // The loop is asked for its port because --port 0 leaves the choice to the system; this must
  // follow Open.
  Print("listening on 127.0.0.1:" + std::to_string(loop.Port()) + " with " + std::to_string(count) + " account(s)");

  uint32_t start = plat::TickCount();
  // Time counts from here, after the sockets are open, and runMs 0 means no limit.
  loop.Run([&] { return !g_stop && (runMs == 0 || plat::TickCount() - start < runMs); });
  // Reached without --http-port too, so Stop has to cope with a side that was never started.
  httpSide.Stop();
  Print("stopped");
  return 0;
}
