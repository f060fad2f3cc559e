// A companion program for the tests: copied as socialhall, httptasks or
// sentinel (its file name picks the link's values), or run as
// "zvlinkpeer NAME ARGS". It plays the program's side of the platform link
// and says on standard output what it does:
//   NAME: started with ARGS     NAME: second instance
//   NAME: form HANDLE
//   NAME: handshake             NAME: keep-alive
//   NAME: slot CODE             (and writes the slot back: the echo)
//   NAME: quit                  NAME: silent
// A slot of code 1 makes it step inside both rings (its flags 0) and stay
// there until it is killed ("NAME: inside").
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/platformlink.h"
#include "platform/clock.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  int first = 1;
  if (!zv::PlatformLinkByProgram(name) && argc > 1) {
    name = argv[1];
    first = 2;
  }
  const zv::PlatformLinkValues* v = zv::PlatformLinkByProgram(name);
  if (!v) return 2;
  std::string args;
  for (int i = first; i < argc; ++i) args += std::string(i > first ? " " : "") + argv[i];
  std::printf("%s: started with %s\n", name.c_str(), args.c_str());
  if (args.empty() || std::atoi(args.c_str()) <= 0) return 3;

  zv::PlatformLinkProgram* link = nullptr;
  plat::WndHandle form = plat::CreateWindow([&link](const plat::WindowMessage& m) {
    if (link) link->OnMessage(m);
  });
  zv::PlatformLinkProgram program(*v, form);
  link = &program;
  zv::PlatformLinkProgram::Start start = program.CreateRunningMark();
  if (start == zv::PlatformLinkProgram::Start::SecondInstance) {
    std::printf("%s: second instance\n", name.c_str());
    return 0;
  }
  if (start != zv::PlatformLinkProgram::Start::Valid || !program.CreatePlatformQueue()) return 1;
  const char* n = name.c_str();
  std::printf("%s: form %u\n", n, form);
  program.onHandshake = [n] { std::printf("%s: handshake\n", n); };
  program.onKeepAlive = [n] { std::printf("%s: keep-alive\n", n); };
  program.onQuit = [n, &program] {
    std::printf("%s: quit\n", n);
    program.Quit();
  };
  program.onSilence = [n, form] {
    std::printf("%s: silent\n", n);
    plat::PostMessage(form, plat::kMsgQuit, 0, 0);
  };
  program.onSlot = [n, &program, v](const uint8_t* slot) {
    int32_t code;
    std::memcpy(&code, slot, 4);
    std::printf("%s: slot %d\n", n, code);
    if (code == 1) {
      zv::WriteRingOf(program.Queue(), *v, zv::LinkSide::Program)->i32WriterFlag = 0;
      zv::ReadRingOf(program.Queue(), *v, zv::LinkSide::Program)->i32ReaderFlag = 0;
      std::printf("%s: inside\n", n);
      for (;;) ::pause();
    }
    program.Send(slot);
  };
  plat::RunLoop();
  return 0;
}
