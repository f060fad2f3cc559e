// The host's side of the watchdog's link for the watchdog's tests, a
// process of its own. "zvsentinelhost commands" takes lines on standard
// input; "zvsentinelhost 1" (copied as the program folder's zvhost, the
// watchdog's restart) only links. It says on standard output:
//   host: form HANDLE     host: handshake     host: state A B (each slot drained)
// Commands: keepalive | get | clear | quit (2378, 2377, 2376, 2380),
// set A B (one slot and 2379), slots A B [A B]... (the slots, then one 2379),
// post N (message N to the watchdog's window, linked or not), forge H (H
// written at +0 of the queue; 0 for its own form again), start PATH (a
// companion as the host starts it, with "1": "host: started PID"; its output
// is the host's).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "common/alienstate.h"
#include <vector>

#include "common/platformlink.h"
#include "platform/kernel/process.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kMsgLine = 0x8001;

std::string StateSlot(int32_t a, int32_t b) {
  std::string slot(zv::kSentinelLink.slotSize, '\0');
  TAlienState s{};
  std::memset(&s, static_cast<uint8_t>(a), sizeof s);  // the other bytes tell the slots apart
  s.i32Value16 = a;
  s.i32Value20 = b;
  std::memcpy(slot.data() + 4, &s, sizeof s);
  return slot;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool commands = argc > 1 && std::string(argv[1]) == "commands";
  std::string pending;
  std::mutex lock;
  zv::PlatformLinkHost* link = nullptr;
  std::vector<plat::Process> started;
  plat::WndHandle form = 0;
  form = plat::CreateWindow([&](const plat::WindowMessage& m) {
    if (link && link->OnMessage(m)) return;
    if (m.message != kMsgLine) return;
    std::string line;
    {
      std::lock_guard<std::mutex> g(lock);
      line.swap(pending);
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "keepalive") link->Post(WM_ALIEN_KEEPALIVE);
    else if (word == "get") link->Post(WM_ALIEN_SEND_STATE);
    else if (word == "clear") link->Post(WM_ALIEN_CLEAR_STATE);
    else if (word == "quit") link->Post(WM_ALIEN_PLATFORM_QUIT);
    else if (word == "set") {
      int32_t a = 0, b = 0;
      in >> a >> b;
      link->Write(StateSlot(a, b).data());
    } else if (word == "slots") {
      for (int32_t a, b; in >> a >> b;)
        zv::WritePlatformMsg(link->Queue(), zv::kSentinelLink, zv::LinkSide::Host, StateSlot(a, b).data());
      link->Post(WM_ALIEN_MSG_FROM_PLATFORM);
    } else if (word == "start") {
      std::string path;
      in >> path;
      started.push_back(plat::StartProgram(path, {"1"}));
      std::printf("host: started %d\n", started.back().Pid());
    } else if (word == "forge") {
      uint32_t h = 0;
      in >> h;
      const int32_t at0 = static_cast<int32_t>(h ? h : form);
      std::memcpy(link->Queue(), &at0, 4);
    } else if (word == "post") {
      uint32_t n = 0;
      in >> n;
      int32_t program;
      std::memcpy(&program, link->Queue() + 4, 4);
      plat::PostMessage(static_cast<plat::WndHandle>(program), n, 0, 0);
    }
    std::printf("host: did %s\n", line.c_str());
  });
  zv::PlatformLinkHost host(zv::kSentinelLink, form);
  if (!host.Open()) return 1;
  host.LinkRunning();
  host.onHandshake = [](pid_t) { std::printf("host: handshake\n"); };
  host.onSlot = [](const uint8_t* slot) {
    TAlienState s;
    std::memcpy(&s, slot + 4, sizeof s);
    std::printf("host: state %d %d\n", s.i32Value16, s.i32Value20);
  };
  link = &host;
  std::printf("host: form %u\n", form);
  if (commands) {
    std::thread([&] {
      // One line at a time: the next is read once the form took this one.
      for (std::string line; std::getline(std::cin, line);) {
        for (;;) {
          {
            std::lock_guard<std::mutex> g(lock);
            if (pending.empty()) {
              pending = line;
              break;
            }
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        plat::PostMessage(form, kMsgLine, 0, 0);
      }
      plat::PostMessage(form, plat::kMsgQuit, 0, 0);
    }).detach();
  }
  plat::RunLoop();
  return 0;
}
