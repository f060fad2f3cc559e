// zvhost: the stand-in for the host program. It owns the main form and the
// message loop of the main thread, loads the system's libraries from its
// program folder and runs for a given time or until it is told to stop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/window.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr uint32_t kStopCheckTimer = 1;

struct Options {
  std::string programFolder;
  uint32_t runMs = 0;
  std::vector<std::string> libraries;
};

void Usage() {
  std::fprintf(stderr,
               "usage: zvhost --program-folder DIR [--run-ms N] [--load NAME]...\n"
               "  --program-folder DIR  folder of the system's libraries and files\n"
               "  --run-ms N            stop after N milliseconds (default: until a signal)\n"
               "  --load NAME           load the library NAME (\"corehub\", \"sqlagent.dll\")\n");
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--program-folder" && value(v)) {
      o.programFolder = v;
    } else if (a == "--run-ms" && value(v)) {
      char* end = nullptr;
      unsigned long n = std::strtoul(v.c_str(), &end, 10);
      if (!end || *end) return false;
      o.runMs = static_cast<uint32_t>(n);
    } else if (a == "--load" && value(v)) {
      o.libraries.push_back(v);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!Parse(argc, argv, opt)) {
    Usage();
    return 2;
  }
  if (!opt.programFolder.empty()) {
    if (!plat::FolderExists(opt.programFolder)) {
      std::fprintf(stderr, "zvhost: program folder %s does not exist\n", opt.programFolder.c_str());
      return 2;
    }
    plat::SetProgramFolder(opt.programFolder);
  }
  std::printf("zvhost: program folder %s\n", plat::ProgramFolder().c_str());

  std::vector<plat::ModuleHandle> modules;
  for (const std::string& name : opt.libraries) {
    plat::ModuleHandle m = plat::LoadModule(plat::ProgramFolder() + name);
    if (!m) {
      std::fprintf(stderr, "zvhost: cannot load %s: %s\n", name.c_str(), plat::LastModuleError().c_str());
      return 1;
    }
    std::printf("zvhost: loaded %s\n", plat::ModuleFileName(name).c_str());
    modules.push_back(m);
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  plat::WndHandle mainForm = 0;
  mainForm = plat::CreateWindow([&mainForm](const plat::WindowMessage& m) {
    if (m.message == plat::kMsgTimer && m.wParam == kStopCheckTimer && g_stop)
      plat::PostMessage(mainForm, plat::kMsgQuit, 0, 0);
  });
  plat::SetTimer(mainForm, kStopCheckTimer, 100);
  std::printf("zvhost: main form %u, message loop running%s\n", mainForm,
              opt.runMs ? (" for " + std::to_string(opt.runMs) + " ms").c_str() : "");
  std::fflush(stdout);

  bool quit = plat::RunLoop(opt.runMs);
  std::printf("zvhost: %s\n", quit ? "told to stop" : "run time over");

  plat::DestroyWindow(mainForm);
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) plat::FreeModule(*it);
  std::printf("zvhost: stopped\n");
  return 0;
}
