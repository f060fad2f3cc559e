// zvhost: the stand-in for the host program. It owns the main form and the
// message loop of the main thread, loads the core from its program folder
// and runs the core's life: start, threads, a dispatch pass for every
// request of the ticker, and the end; for a given time or until it is told
// to stop. With --commands it reads commands from its standard input (an
// account, contacts, a sign-in, chat messages; driver.h) and shows the chat
// messages the core hands its main form. What it does goes to standard
// output and, as the host's own lines, to the system log. With --parse it
// only hands page files to the page parser and prints what it reads.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/hostdocs.h"
#include "common/log.h"
#include "common/settings.h"
#include "common/records.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "host/clipdockcmd.h"
#include "host/companionlife.h"
#include "host/companions.h"
#include "host/deskcmd.h"
#include "host/hallcmd.h"
#include "host/hallanswers.h"
#include "host/hallhandler.h"
#include "host/driver.h"
#include "host/httptaskscmd.h"
#include "host/output.h"
#include "host/parsecmd.h"
#include "host/playerscmd.h"
#include "host/scaledclock.h"
#include "host/sentinelcmd.h"
#include "platform/kernel/kobj.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

// Written by the signal handler and read by the message loop, hence the type that a handler may
// set at any moment.
volatile std::sig_atomic_t g_stop = 0;
// Posts nothing to the form itself: the kStopCheckTimer tick, every 100 ms, sees the flag and
// posts the quit message from the main thread.
void OnSignal(int) {
  g_stop = 1;
  plat::RequestStop();  // also ends a template copy of the start
}

// These ids share the main form, so they must stay distinct. The companions count up from 10,
// which leaves the numbers below 10 for further timers of the host.
constexpr uint32_t kStopCheckTimer = 1;
constexpr uint32_t kReportTimer = 2;
constexpr uint32_t kDriverTimer = 3;
constexpr uint32_t kAskStateTimer = 4;
constexpr uint32_t kFirstCompanionTimer = 10;  // one per companion
using zvhost::kMsgCommand;
using zvhost::kMsgVekorDispatch;

// Zero in runMs means no time limit and zero in udpPort means the core's own port. Neither can be
// typed by mistake, because Parse accepts only values from 1 and from 1025.
struct Options {
  std::string programFolder;
  uint32_t runMs = 0;
  std::vector<std::string> libraries;
  uint16_t udpPort = 0;
  bool commands = false;
  bool quiet = false;
  uint32_t timeScale = 1;
  bool companions = true;
  bool restarted = false;  // "zvhost 1", by the watchdog
  bool help = false;       // --help: the usage, nothing else
  std::vector<zvhost::ParseRequest> parses;
};

// A faulty command line prints this to stderr and ends with code 2; --help prints it to stdout and
// ends with 0.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: zvhost --program-folder DIR [--run-ms N] [--load NAME]... [--udp-port N] [--commands] [--quiet]\n"
               "              [--companions none] [--display=x11]\n"
               "       zvhost 1   (started again by the watchdog: on the folder of its own file)\n"
               "       zvhost [--program-folder DIR] --parse REQUEST KEY FILE...\n"
               "  --program-folder DIR  folder of the system's libraries and files (needed but with --parse)\n"
               "  --run-ms N            stop after N milliseconds, 1 to 4294967295 (default: until a signal or \"quit\")\n"
               "  --load NAME           also load the library NAME (\"sqlagent.dll\", ...)\n"
               "  --udp-port N          the core's UDP port, 1025 to 65534 (default: the core's own), bound on every\n"
               "                        address of this machine (0.0.0.0): contacts reach it by loopback and LAN\n"
               "  --commands            take commands from standard input, one a line:\n"
               "                          account CLASS:NUMBER NICKNAME\n"
               "                          contact CLASS:NUMBER PORT LINKMODE SERVERRELAY\n"
               "                          relayslot CLASS:NUMBER SLOT RELAYCLASS:NUMBER PORT SESSION\n"
               "                          relayfor CLASS:NUMBER PORT SESSION\n"
               "                          contacts | link CLASS:NUMBER (link mode, server relay, relay slots, addresses)\n"
               "                          relays (own relay peers, accounts relayed for) | relaypeers\n"
               "                          relaykeepalive RELAYCLASS:NUMBER | relaycheck CLASS:NUMBER\n"
               "                          signin local|server PASSWORD (never shown) [remember] | signout | offline\n"
               "                          chat CLASS:NUMBER [short|middle|long] TEXT | history CLASS:NUMBER\n"
               "                          passes (how many dispatch passes ran so far)\n"
               "                          presence open|save|show, note, minispace, userdoc, minipage,\n"
               "                          recommurl, shortcut, announce, prsnitems, ptres, ptcast\n"
               "                          companions | companion NAME slot CODE HEX | companion NAME quit\n"
               "                          companion socialhall slot CODE [CLASS:NUMBER [NICKNAME|- [HEX]]]\n"
               "                            (the contact in the header, HEX the payload at 197;\n"
               "                            100002 without ids: the account's)\n"
               "                          companion socialhall online|offline|closeall\n"
               "                          desk PROGRAM shot | click X Y | type TEXT (UTF-8) | key NAME\n"
               "                          download KEY URL DEST (to httptasks) | httpclear\n"
               "                          request SERVICENO KEY [PARAM] (a service request to httptasks)\n"
               "                          alienstate set A B | alienstate get | alienstate clear (sentinel)\n"
               "                          clipdock (take web clips; one line a callback)\n"
               "                          bubble card own|CLASS:NUMBER TAB L,T,R,B X Y | bubble portal INDEX L,T,R,B X Y\n"
               "                          bubble hide | mouse X Y [left|right] [down|up] | screenshot FILE (the players)\n"
               "                          quit\n"
               "  --companions none     start and link none of socialhall, httptasks, sentinel\n"
               "  --display=x11         the companions' windows on the X display DISPLAY names (default: headless)\n"
               "  --quiet               no line per second about the passes\n"
               "  --time-scale N        for tests: the clock runs N times faster, 1 to 100 (default 1)\n"
               "  --parse REQUEST KEY FILE  hand FILE to the page parser under the provider KEY and print\n"
               "                        the records (REQUEST: portal, rows, pages, list, search, related, or\n"
               "                        detail[:KIND] with the caller's kind 0-3, video by default);\n"
               "                        repeatable, run in order; the core is not started\n"
               "  --help                this usage\n");
}

// Lines of standard input, read by a thread of their own and handed to
// the main form one message per line.
class CommandReader {
 public:
  // The thread is the last member, so the mutex and the queue it works on are built before it and
  // destroyed after it. Reading begins only with Start().
  explicit CommandReader(plat::WndHandle form)
      : m_form(form), m_thread([this](plat::Thread& t) { Read(t); }) {}
  // Read looks at the terminate flag between polls of 100 ms, so the wait here is short even when
  // no input comes.
  ~CommandReader() {
    m_thread.Terminate();
    m_thread.WaitFor();
  }
  bool Start() { return m_thread.Start(); }
  // Called on the main thread while Read fills the queue on its own. False means the queue is
  // empty, and line is then left as it was.
  bool Next(std::string& line) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_lines.empty()) return false;
    line = std::move(m_lines.front());
    m_lines.pop_front();
    return true;
  }

 private:
  void Read(plat::Thread& t) {
    // Holds the start of a line whose end has not been read yet: after "contacts\nsig" the first
    // line is queued and "sig" waits for the next read.
    std::string pending;
    char buf[4096];
    while (!t.Terminated()) {
      pollfd p{0, POLLIN, 0};
      // The time limit lets the loop notice Terminate() while standard input is silent; a plain
      // blocking read would hold up the destructor.
      int r = ::poll(&p, 1, 100);
      if (r <= 0) continue;
      ssize_t n = ::read(0, buf, sizeof(buf));
      if (n <= 0) {
        // The end of the input ends the host as "quit" would.
        {
          std::lock_guard<std::mutex> g(m_mutex);
          m_lines.push_back("quit");
        }
        plat::PostMessage(m_form, kMsgCommand, 0, 0);
        return;
      }
      pending.append(buf, static_cast<size_t>(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        // Accepts lines that end in a carriage return and a newline as well.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, eol + 1);
        {
          std::lock_guard<std::mutex> g(m_mutex);
          m_lines.push_back(std::move(line));
        }
        // Posted after the line is queued and the lock released, so the form finds the line when
        // it wakes. One wake-up may take several lines; the later messages then meet an empty
        // queue and do nothing.
        plat::PostMessage(m_form, kMsgCommand, 0, 0);
      }
    }
  }

  plat::WndHandle m_form;
  std::mutex m_mutex;
  std::deque<std::string> m_lines;
  plat::Thread m_thread;
};

// Decimal digits only (no sign, no blanks) within min..max.
bool Number(const std::string& text, uint64_t min, uint64_t max, uint64_t& out) {
  // Ten digits are enough for 4294967295, and even 9999999999 fits in 64 bits, so the sum below
  // cannot overflow. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n < min || n > max) return false;
  // Set only on success; a refused text leaves the caller's value unchanged.
  out = n;
  return true;
}

// False with a line that names the option and what it takes.
bool Parse(int argc, char** argv, Options& o) {
  // Prints the reason and returns false, so an option can be refused in one statement; main then
  // adds the usage.
  auto bad = [](const std::string& what) {
    std::fprintf(stderr, "zvhost: %s\n", what.c_str());
    return false;
  };
  // The watchdog's restart: the whole command line is "1".
  if (argc == 2 && std::string(argv[1]) == "1") {
    char self[4096];
    // readlink writes no closing zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return bad("cannot find the folder of zvhost's own file");
    o.programFolder = plat::ParentFolder(std::string(self, static_cast<size_t>(n)));
    o.restarted = true;
    return true;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool takesValue = a == "--program-folder" || a == "--run-ms" || a == "--load" || a == "--udp-port" ||
                      a == "--companions" || a == "--time-scale";
    if (takesValue && i + 1 >= argc) return bad(a + " needs a value");
    // Steps over the value here, so the loop goes on with the next option.
    std::string v = takesValue ? argv[++i] : "";
    uint64_t n = 0;
    if (a == "--program-folder") {
      o.programFolder = v;
    } else if (a == "--run-ms") {
      if (!Number(v, 1, 0xFFFFFFFFu, n)) return bad("--run-ms " + v + ": milliseconds from 1 to 4294967295");
      o.runMs = static_cast<uint32_t>(n);
    } else if (a == "--load") {
      o.libraries.push_back(v);
    } else if (a == "--udp-port") {
      if (!Number(v, 1025, 65534, n)) return bad("--udp-port " + v + ": a port from 1025 to 65534");
      o.udpPort = static_cast<uint16_t>(n);
    } else if (a == "--time-scale") {
      if (!Number(v, 1, 100, n)) return bad("--time-scale " + v + ": a whole number from 1 to 100");
      o.timeScale = static_cast<uint32_t>(n);
    } else if (a == "--help" || a == "-h") {
      o.help = true;
      // Leaves at once: what follows --help is not looked at and no program folder is needed. A
      // faulty option before it still fails.
      return true;
    } else if (a == "--commands") {
      o.commands = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--display=x11") {
      ::setenv("ZV_DISPLAY", "x11", 1);  // for the companions it starts too
    } else if (a == "--companions") {
      if (v != "none") return bad("--companions " + v + ": only \"none\" (no companion programs)");
      o.companions = false;
    } else if (a == "--parse") {
      // The count is tested first, so argv[i + 1] is read only when all three words exist. With
      // "zvhost --parse rows KEY FILE", argc is 5 and i + 3 is 4, which passes.
      if (i + 3 >= argc || !zvhost::KnownParseRequest(argv[i + 1]))
        return bad("--parse needs REQUEST KEY FILE, REQUEST one of portal, rows, pages, list, search, detail[:KIND] (KIND 0-3), related");
      o.parses.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else {
      return bad("unknown option " + a);
    }
  }
  // A run that only parses pages may leave the folder out; a run that starts the core may not.
  if (o.programFolder.empty() && o.parses.empty())
    return bad("no program folder: --program-folder DIR names the folder of the core");
  return true;
}

// The system log's entries written since offset, without their time
// stamps, joined by "; ": why a start failed, in the core's own words.
std::string LogSince(int64_t offset) {
  std::string data, out;
  // An offset beyond the end, as after the log was cut or replaced, gives an empty text, and the
  // failure is then printed without a reason.
  if (!plat::ReadFile(zv::LogPath(), data) || offset < 0 || static_cast<size_t>(offset) > data.size()) return out;
  size_t pos = static_cast<size_t>(offset);
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    // The stamp is 22 characters: two brackets, 19 for date and time, and one blank. A line no
    // longer than that is kept whole.
    if (line.size() > 22 && line[0] == '[') line.erase(0, 22);  // "[yyyy-mm-dd hh:mm:ss] "
    if (line.empty()) continue;
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

// One line for a failed start: what failed and why.
void SayStartFailed(const std::string& what, int64_t logOffset) {
  std::string why = LogSince(logOffset);
  std::printf("zvhost: the core did not start: %s%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
}

// Changed only by the main form's callback. The total runs on to the end, watches counts the
// passes whose request had a nonzero wParam, and sinceReport goes back to zero with each printed
// report.
struct PassCount {
  uint64_t total = 0;
  uint64_t watches = 0;
  uint64_t sinceReport = 0;
};

}  // namespace

// Runs the stages in order and undoes them in reverse. The result is 2 for a faulty command line
// or folder, 1 when a library or the core fails to load or start, and otherwise 0; a --parse run
// returns the parser's own result.
int main(int argc, char** argv) {
  Options opt;
  if (!Parse(argc, argv, opt)) {
    Usage(stderr);
    return 2;
  }
  if (opt.help) {
    Usage(stdout);
    return 0;
  }
  if (!opt.programFolder.empty()) {
    if (!plat::FolderExists(opt.programFolder)) {
      std::fprintf(stderr, "zvhost: program folder %s does not exist\n", opt.programFolder.c_str());
      return 2;
    }
    plat::SetProgramFolder(opt.programFolder);
  }
  // Comes before any library is loaded, but after the program folder is set when one was given.
  if (!opt.parses.empty()) return zvhost::RunParseRequests(opt.parses);
  zvhost::InitOutput();
  // Static, because the platform layer is given its address; the clock is taken out again at the
  // end of main.
  static zvhost::ScaledClock scaled(opt.timeScale);
  if (opt.timeScale > 1) plat::SetClock(&scaled);
  std::printf("zvhost: program folder %s\n", plat::ProgramFolder().c_str());

  std::vector<plat::ModuleHandle> modules;
  // Frees in the opposite order of loading, so the core, loaded last, goes before the --load
  // libraries. Every exit after a load has to call it.
  auto freeModules = [&modules] {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) plat::FreeModule(*it);
    modules.clear();
  };
  for (const std::string& name : opt.libraries) {
    plat::ModuleHandle m = plat::LoadModule(plat::ProgramFolder() + name);
    if (!m) {
      std::fprintf(stderr, "zvhost: cannot load %s: %s\n", name.c_str(), plat::LastModuleError().c_str());
      freeModules();
      return 1;
    }
    std::printf("zvhost: loaded %s\n", plat::ModuleFileName(name).c_str());
    modules.push_back(m);
  }

  plat::ModuleHandle coreModule = plat::LoadModule(plat::ProgramFolder() + "corehub");
  if (!coreModule) {
    std::fprintf(stderr, "zvhost: cannot load the core: %s\n", plat::LastModuleError().c_str());
    freeModules();
    return 1;
  }
  // Recorded before Resolve, so a core that lacks something Resolve needs is freed with the
  // others.
  modules.push_back(coreModule);
  zvhost::Core core;
  if (!core.Resolve(coreModule)) {
    freeModules();
    return 1;
  }
  std::printf("zvhost: loaded %s\n", plat::ModuleFileName("corehub").c_str());

  // The line goes through "%s" because a percent sign in its text would otherwise be taken as a
  // format.
  plat::SetKernelLogSink([](const std::string& line) { zv::LogBoundedF("%s", line.c_str()); });
  plat::SetUrlOpener(zv::SettingText("url_opener", "xdg-open", 255));
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  // The main form: it answers every dispatch request of the core's ticker
  // with one pass, here on the main thread.
  PassCount passes;
  plat::WndHandle mainForm = 0;
  // The form's callback captures these pointers by reference. Null means the part is not there, so
  // the one callback serves before the parts are built, while they run and during the shutdown,
  // when they are set back to null.
  zvhost::Driver* driver = nullptr;
  CommandReader* reader = nullptr;
  zvhost::Companions* companions = nullptr;
  zvhost::CompanionLife* life = nullptr;
  zvhost::Players* players = nullptr;
  zvhost::HallHandler* hall = nullptr;
  // The life and hall objects see every message first and take none. After them companions,
  // players and driver are asked in turn, and the first that returns true ends the handling; only
  // what is left reaches the commands, timers and dispatch passes below.
  mainForm = plat::CreateWindow([&](const plat::WindowMessage& m) {
    if (life) life->OnWindowMessage(m);
    if (hall) hall->OnWindowMessage(m);
    if (companions && companions->OnWindowMessage(m)) return;
    if (players && players->OnWindowMessage(m)) return;
    if (driver && driver->OnWindowMessage(m)) return;
    if (m.message == kMsgCommand && driver && reader) {
      std::string line;
      // Empties the queue instead of taking one line per message, since several lines may have
      // been queued before this message came up.
      while (reader->Next(line)) {
        // The passes so far, for rates measured from outside.
        if (line == "passes") {
          std::printf("zvhost: %llu passes so far\n", static_cast<unsigned long long>(passes.total));
          std::fflush(stdout);
        } else if (companions &&
                   zvhost::SocialHallCommand(*companions, line, &core, driver->ServiceClass(), driver->Zvid())) {
        } else if (companions && companions->Command(line)) {
        } else if (companions && zvhost::DeskCommand(*companions, line)) {
        } else if (companions && zvhost::HttpTasksCommand(*companions, line, driver->ServiceClass(), driver->Zvid())) {
        } else if (companions && zvhost::SentinelCommand(*companions, line)) {
        } else if (zvhost::ClipDockCommand(line)) {
        } else if (players && players->Command(line)) {
        } else {
          // Reached when every handler above declined the line. Their branches are empty because
          // the call in the condition already does the work. With --companions none the companion
          // commands are skipped and end up here too.
          driver->Run(line);
        }
      }
      // Asked after the queue is empty, so lines already queued behind "quit" are still carried
      // out.
      if (driver->QuitAsked()) plat::PostMessage(mainForm, plat::kMsgQuit, 0, 0);
    } else if (m.message == plat::kMsgTimer && m.wParam == kDriverTimer && driver) {
      driver->OnTick();
    } else if (m.message == kMsgVekorDispatch) {
      ++passes.total;
      ++passes.sinceReport;
      // The wParam goes on to the core unchanged below; here a nonzero one only raises the count.
      if (m.wParam) ++passes.watches;
      core.SimulatedThreadDispatch(static_cast<int32_t>(m.wParam));
    } else if (m.message == plat::kMsgTimer && m.wParam == kStopCheckTimer && g_stop) {
      plat::PostMessage(mainForm, plat::kMsgQuit, 0, 0);
    } else if (m.message == plat::kMsgTimer && m.wParam == kReportTimer && !opt.quiet) {
      std::printf("zvhost: %llu passes in the last second\n", static_cast<unsigned long long>(passes.sinceReport));
      std::fflush(stdout);
      passes.sinceReport = 0;
    }
  });

  int result = 0;
  bool started = false;
  // A negative size becomes 0, since LogSince refuses negative offsets; a log first created by the
  // start is then read from its beginning.
  int64_t logAtStart = std::max<int64_t>(plat::FileSize(zv::LogPath()), 0);
  if (core.BigBang() != 1) {
    SayStartFailed("VekorBigBang() returned 0", logAtStart);
    zv::LogAppend("zvhost: VekorBigBang() returned 0");
    result = 1;
  } else {
    std::printf("zvhost: core started\n");
    zv::LogAppend("zvhost: VekorBigBang() returned 1");
    if (!zv::CreateHostDocuments(core.SetShareChunk))
      std::printf("zvhost: not every document chunk took its document\n");
    // The handle itself travels as the pointer value, not the address of a variable, and is
    // widened first to the size of a pointer. It is set before the threads start, so the core
    // knows its form by then.
    uintptr_t handle = mainForm;
    core.SetShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(handle));
    if (opt.udpPort) {
      // The stand-in lives on loopback: its own address is 127.0.0.1.
      SysDeviceRecord device{};
      // Read, changed in two fields and written back, so the rest of the device record keeps the
      // core's values. This has to happen before the threads start for the port to take effect.
      core.GetSysDevice(&device);
      device.ui16LocalPort = opt.udpPort;
      device.ui32LocalIP = 0x7F000001;
      core.SetSysDevice(&device);
    }
    // Measured again, so a failure of the threads quotes only entries written from here on and not
    // those of the start before.
    logAtStart = std::max<int64_t>(plat::FileSize(zv::LogPath()), 0);
    if (!core.StartupThreads()) {
      SayStartFailed("its threads did not start (VekorStartupThreads() returned false)", logAtStart);
      zv::LogAppend("zvhost: VekorStartupThreads() returned false");
      result = 1;
    } else {
      // Set only when both start steps succeeded; the closing line with the number of passes
      // depends on it.
      started = true;
      zv::LogAppend("zvhost: VekorStartupThreads() returned true");
      SysDeviceRecord device{};
      // Read once more because the port may have changed during the start: asked for 5000 and
      // given 5001, the test below warns and the next line prints 5001.
      core.GetSysDevice(&device);
      // The core moves to a further port when the one asked is taken: a
      // contact that knows the one asked reaches whoever holds it.
      if (opt.udpPort && device.ui16LocalPort != opt.udpPort) {
        std::printf("zvhost: --udp-port %u is taken by another program: the core took UDP port %u instead; contacts "
                    "that know port %u do not reach this host\n",
                    opt.udpPort, device.ui16LocalPort, opt.udpPort);
        zv::LogAppendF("zvhost: --udp-port %u is taken; the core took %u", opt.udpPort, device.ui16LocalPort);
      }
      // The text made from runMs is a temporary, which lives until the end of this statement and
      // so is still valid while printf reads it.
      std::printf("zvhost: core threads running, UDP port %u; main form %u answers the dispatch requests%s\n",
                  device.ui16LocalPort, mainForm, opt.runMs ? (" for " + std::to_string(opt.runMs) + " ms").c_str() : "");
      std::fflush(stdout);
      plat::SetTimer(mainForm, kStopCheckTimer, 100);
      plat::SetTimer(mainForm, kReportTimer, 1000);
      // The driver answers the core's chat messages also without commands.
      zvhost::Driver commandDriver(core, mainForm);
      // The bubble players, loaded at each sign-in.
      zvhost::Players hostPlayers(coreModule);
      players = &hostPlayers;
      // Built in any case, but its thread starts only with --commands; without them reader stays
      // null and no standard input is read.
      CommandReader commandReader(mainForm);
      driver = &commandDriver;
      plat::SetTimer(mainForm, kDriverTimer, 100);
      zvhost::Companions companionPrograms(mainForm, kFirstCompanionTimer);
      // The object exists even with --companions none, because the hall handler holds a reference
      // to it. It is then not started, and the null pointer keeps the callback and CompanionLife
      // away from it.
      if (opt.companions) {
        companions = &companionPrograms;
        // Set before Start(), so the first slot from httptasks already finds its handler.
        zvhost::InstallHttpTasksHandler();
        companionPrograms.Start();
      }
      zvhost::CompanionLife hostLife(core, commandDriver, companions, opt.restarted, mainForm, kAskStateTimer);
      life = &hostLife;
      // The lambda refers to hostPlayers, which is declared before hostLife and therefore outlives
      // it.
      hostLife.uninitialPlayers = [&hostPlayers] { hostPlayers.SignedOut(); };
      hostLife.Start();
      zvhost::HallHandler hostHall(core, commandDriver, companionPrograms);
      if (companions) {
        hostHall.Install();
        hall = &hostHall;
      }
      if (opt.commands) {
        // Set before the thread starts, so the callback can take the first line as soon as its
        // message arrives.
        reader = &commandReader;
        if (!commandReader.Start()) std::printf("zvhost: cannot read commands\n");
        std::printf("zvhost: ready for commands\n");
        std::fflush(stdout);
      }
      // Hides the outer flag of the same name inside this block: here it is the tick count at
      // which the loop begins, used for the run time logged below.
      uint32_t started = plat::TickCount();
      // Runs the form's callback until a quit message or the end of runMs; the answer decides
      // which of the two reasons is printed.
      bool quit = plat::RunLoop(opt.runMs);
      // life and hall stop receiving messages before End() runs, while companions, players and
      // driver stay set, so messages handled during End() still reach them. The objects themselves
      // are destroyed at the end of this block, after every pointer has been cleared.
      life = nullptr;
      hall = nullptr;
      hostLife.End();
      companions = nullptr;
      players = nullptr;
      plat::KillTimer(mainForm, kDriverTimer);
      driver = nullptr;
      reader = nullptr;
      std::printf("zvhost: %s\n", quit ? "told to stop" : "run time over");
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
      // 32 ms.
      zv::LogAppendF("zvhost: %llu dispatch passes in %u ms, %llu with the watches",
                     static_cast<unsigned long long>(passes.total), plat::TickCount() - started,
                     static_cast<unsigned long long>(passes.watches));
      plat::KillTimer(mainForm, kReportTimer);
      plat::KillTimer(mainForm, kStopCheckTimer);
    }
  }

  // Also runs after a failed start. By now the driver, players, companions and reader are gone,
  // but the form and the modules are still there for the core's shutdown.
  core.Cool();
  zv::LogAppend("zvhost: VekorCool() done");
  // The documents outlive the stores that used them.
  zv::FreeHostDocuments(core.SetShareChunk);
  plat::DestroyWindow(mainForm);
  // Has to come after Cool() and FreeHostDocuments, as both call into the core's module.
  freeModules();
  if (started)
    std::printf("zvhost: core stopped after %llu passes (%llu with the watches)\n",
                static_cast<unsigned long long>(passes.total), static_cast<unsigned long long>(passes.watches));
  std::printf("zvhost: stopped\n");
  // Puts the platform's own clock back before main returns, so nothing keeps pointing at the
  // static one.
  plat::SetClock(nullptr);
  return result;
}
