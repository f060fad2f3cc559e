// What the tests against a real X server share: an Xvfb display with the
// desktop colour on its root and a compositing manager (picom), the X11
// module installed as the display, and running the tools of the check.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "platform/window.h"

namespace x11test {

using namespace plat;

inline std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= p.size()) {
    size_t end = p.find(':', at);
    if (end == std::string::npos) end = p.size();
    std::string f = p.substr(at, end - at) + "/" + name;
    if (::access(f.c_str(), X_OK) == 0) return f;
    at = end + 1;
  }
  return {};
}

inline std::string BinDir() {
  const char* d = std::getenv("ZV_BIN_DIR");
  return d ? d : "../bin";
}

// The program and its arguments as a shell would show them, for a failure.
inline std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

// Real time on purpose: the X server and the compositor are other processes.
inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Lets the program's loop run for about ms: what the server asks of its
// windows meanwhile (a late expose, a configure) is handled, as on a
// desktop where the loop never stops.
inline void RunLoopFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    ProcessMessages();
    gui::CurrentDisplay().Flush();
    Pause(5);
  } while (std::chrono::steady_clock::now() < end);
}

// Runs the program's loop until `holds` does, for at most ms: the X
// server's events come when the machine lets them, so no fixed pause is
// long enough on a busy one. Whether it held.
inline bool LoopUntil(const std::function<bool()>& holds, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    gui::CurrentDisplay().Flush();
    ProcessMessages();
    if (holds()) return true;
    Pause(10);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Waits for the program's end for at most maxMs, running this thread's
// loop meanwhile when asked; at the deadline it is killed and the test
// fails with what it waited for. Its exit status, -1 when it did not exit.
inline int Finish(Process& p, const std::string& what, int maxMs, bool runLoop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!p.Wait(runLoop ? 5 : 20)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      p.Signal(SIGKILL);
      p.Wait(5000);
      ADD_FAILURE() << "waited " << maxMs << " ms for " << what << " to end; it was killed";
      return -1;
    }
    if (runLoop) {
      ProcessMessages();
      gui::CurrentDisplay().Flush();
    }
  }
  return WIFEXITED(p.Status()) ? WEXITSTATUS(p.Status()) : -1;
}

// Runs the program to its end, at most maxMs (then the test fails naming
// it); runLoop keeps this thread's loop running while it works, for a
// program that needs our windows' answers (a picture of the screen).
inline int RunProgram(const std::string& program, const std::vector<std::string>& args, int maxMs = 30000,
                      bool runLoop = false) {
  Process p = StartProgram(program, args);
  if (!p.Valid()) {
    ADD_FAILURE() << "could not start " << CommandLine(program, args);
    return -1;
  }
  return Finish(p, CommandLine(program, args), maxMs, runLoop);
}

// The pointer through screen points by xdotool, 50 ms between them, as a
// hand moves it off a window in steps; whether xdotool did it.
inline bool PointerThrough(const std::vector<Point>& steps) {
  std::vector<std::string> moves;
  for (const Point& p : steps)
    for (const std::string& word :
         {std::string("mousemove"), std::to_string(p.x), std::to_string(p.y), std::string("sleep"), std::string("0.05")})
      moves.push_back(word);
  return RunProgram(Which("xdotool"), moves) == 0;
}

// The program's standard output, through a file of this process and thread
// (tests run side by side); what it wrote before a deadline of maxMs.
inline std::string Output(const std::string& program, const std::vector<std::string>& args, int maxMs = 15000) {
  std::string file = ::testing::TempDir() + "zvx11-out-" + std::to_string(::getpid()) + "-" +
                     std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".txt";
  std::vector<std::string> shell{"-c", "f=$1; shift; exec \"$@\" >\"$f\"", "sh", file, program};
  shell.insert(shell.end(), args.begin(), args.end());
  Process p = StartProgram("/bin/sh", shell);
  if (!p.Valid()) {
    ADD_FAILURE() << "could not start " << CommandLine(program, args);
    return {};
  }
  Finish(p, CommandLine(program, args) + " (its output)", maxMs, false);
  std::ifstream f(file);
  std::string out(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>{});
  std::remove(file.c_str());
  return out;
}

// The test server's screen; no panel runs on it, so its work area is the
// whole screen.
constexpr int kScreenWidth = 1280, kScreenHeight = 800;

// Xvfb on a free display number: the server picks it itself (-displayfd)
// and writes it to its standard output, here a file, once it accepts
// clients. False when it did not start.
inline bool StartXvfb(Process& server, std::string& display) {
  const std::string numberFile = ::testing::TempDir() + "zvx11-display-" + std::to_string(::getpid());
  std::remove(numberFile.c_str());
  server = StartProgram("/bin/sh", {"-c", "exec \"$0\" -displayfd 1 -screen 0 \"$2\" -nolisten tcp -noreset >\"$1\"",
                                    Which("Xvfb"), numberFile,
                                    std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"});
  if (!server.Valid()) return false;
  std::string number;
  for (int waited = 0; waited < 30000 && number.empty(); waited += 20) {
    std::ifstream f(numberFile);
    std::string line;
    if (std::getline(f, line) && !f.eof()) number = line;
    else if (server.Wait(0)) break;
    else Pause(20);
  }
  std::remove(numberFile.c_str());
  if (number.empty()) return false;
  display = ":" + number;
  return true;
}

// The root window's picture once the screen has stopped changing (two
// pictures in a row alike), so that a loaded machine's late paints and
// compositor frames are in it; false when import fails or it never settles.
// The program's loop runs all the while: a repaint the server asks for
// late is made, not waited for in vain.
inline bool StillScreenshot(const std::string& shot, int maxMs = 15000) {
  const std::string import = Which("import"), compare = Which("compare"), before = shot + ".before.png";
  if (RunProgram(import, {"-window", "root", shot}, 30000, true) != 0) return false;
  for (int waited = 0; waited < maxMs; waited += 150) {
    RunLoopFor(150);
    std::rename(shot.c_str(), before.c_str());
    if (RunProgram(import, {"-window", "root", shot}, 30000, true) != 0) return false;
    if (RunProgram(compare, {"-metric", "AE", before, shot, "null:"}, 30000, true) == 0) {
      std::remove(before.c_str());
      return true;
    }
  }
  std::remove(before.c_str());
  return false;
}

// Waits until the root window's picture equals the reference pixel for
// pixel. The X server and the compositor paint when they get the time, and
// a loaded machine may stall them longer than any pause between two alike
// pictures, so the wait is for the picture itself, bounded in real time,
// with the program's loop running so that the paints the server asks for
// late are made. At the deadline the last picture and its difference stay
// for a person.
inline ::testing::AssertionResult ScreenshotLike(const std::string& shot, const std::string& reference,
                                                 const std::string& diff, int maxMs = 20000) {
  const std::string import = Which("import"), compare = Which("compare");
  if (import.empty() || compare.empty()) return ::testing::AssertionFailure() << "no import or compare (imagemagick)";
  // compare writes the number of differing pixels to its standard error.
  const std::string count = diff + ".count";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    if (RunProgram(import, {"-window", "root", shot}, 30000, true) != 0)
      return ::testing::AssertionFailure() << "import could not take the root window's picture";
    // compare's exit status is 0 only when no pixel differs.
    if (RunProgram("/bin/sh", {"-c", "exec \"$0\" -metric AE \"$1\" \"$2\" \"$3\" 2>\"$4\"", compare, shot, reference,
                               diff, count},
                   30000, true) == 0) {
      std::remove(count.c_str());
      return ::testing::AssertionSuccess();
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    RunLoopFor(100);
  }
  std::ifstream f(count);
  std::string pixels;
  std::getline(f, pixels);
  f.close();
  std::remove(count.c_str());
  return ::testing::AssertionFailure() << "the screen did not come to the reference within " << maxMs << " ms ("
                                       << pixels << " pixels differ); see " << shot << ", " << reference << " and "
                                       << diff;
}

// Where CI runs the suite (CI=true) the X tools are installed by its
// packages, so a missing one is a fault of the run, not a case to skip.
inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The X window of the size and place given (root coordinates), from the
// root's children, or "".
inline std::string XWindowAt(const Rect& r) {
  std::istringstream lines(Output(Which("xwininfo"), {"-root", "-children"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, word;
    words >> id;
    if (id.rfind("0x", 0) != 0) continue;
    // "WxH+X+Y" (X and Y may carry their own sign).
    while (words >> word) {
      const char* p = word.c_str();
      char* end = nullptr;
      const long w = std::strtol(p, &end, 10);
      if (end == p || *end != 'x') continue;
      p = end + 1;
      const long h = std::strtol(p, &end, 10);
      if (end == p || (*end != '+' && *end != '-')) continue;
      p = end + (*end == '+');
      const long x = std::strtol(p, &end, 10);
      if (end == p || (*end != '+' && *end != '-')) continue;
      p = end + (*end == '+');
      const long y = std::strtol(p, &end, 10);
      if (end == p || *end != 0) continue;
      if (w == r.Width() && h == r.Height() && x == r.left && y == r.top) return id;
    }
  }
  return {};
}

// Waits until every shown top-level window stands mapped on the X server
// at its place and size, processing this thread's messages meanwhile: a
// click or a picture taken then meets the windows, however slow the server.
inline ::testing::AssertionResult WaitMapped(int maxMs = 20000) {
  const std::string xwininfo = Which("xwininfo");
  if (xwininfo.empty()) return ::testing::AssertionFailure() << "no xwininfo (x11-utils)";
  Rect missing{};
  for (int waited = 0; waited < maxMs; waited += 20) {
    for (int i = 0; i < 5; ++i) ProcessMessages();
    gui::CurrentDisplay().Flush();
    bool all = true;
    for (WndHandle w : ZOrder()) {
      const Rect r = GetWindowRect(w);
      if (!IsWindowVisible(w) || r.Empty()) continue;
      const std::string id = XWindowAt(r);
      if (id.empty() || Output(xwininfo, {"-id", id}).find("Map State: IsViewable") == std::string::npos) {
        missing = r;
        all = false;
        break;
      }
    }
    if (all) return ::testing::AssertionSuccess();
    Pause(20);
  }
  return ::testing::AssertionFailure() << "no viewable X window at " << missing.Width() << "x" << missing.Height()
                                       << "+" << missing.left << "+" << missing.top << " within " << maxMs << " ms";
}

// The headless desktop as the display in place of the module, for the
// same scene's picture: on the test server's desktop metrics, which the
// module sets when it is installed and which place the forms.
inline gui::HeadlessDisplay& InstallHeadless() {
  SetDesktopMetrics({kScreenWidth, kScreenHeight}, {0, 0, kScreenWidth, kScreenHeight});
  auto headless = std::make_unique<gui::HeadlessDisplay>();
  gui::HeadlessDisplay& h = *headless;
  gui::InstallDisplay(std::move(headless));
  return h;
}

// The two pictures equal pixel for pixel; else the difference is written
// to diff and the failure names all three.
inline ::testing::AssertionResult SamePictures(const std::string& shot, const std::string& mine,
                                               const std::string& diff) {
  if (RunProgram(Which("compare"), {"-metric", "AE", shot, mine, diff}) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the pictures differ; see " << shot << ", " << mine << " and " << diff;
}

// A display of the X11 module, not installed; null (with the reason) when
// it fails.
inline gui::Display* CreateX11(std::string* why) {
  ModuleHandle mod = LoadModule(BinDir() + "/libzvdisplay-x11.so");
  if (!mod) {
    *why = LastModuleError();
    return nullptr;
  }
  auto create = reinterpret_cast<gui::CreateDisplayFn>(FindEntry(mod, gui::kCreateDisplayEntry));
  if (!create) {
    *why = "no display entry";
    return nullptr;
  }
  return create(why);
}

// The X11 module as the display; null (with the reason) when it fails.
inline gui::Display* InstallX11(std::string* why) {
  gui::Display* x = CreateX11(why);
  if (x) gui::InstallDisplay(std::unique_ptr<gui::Display>(x));
  return x;
}

class X11Parity : public ::testing::Test {
 protected:
  // With a compositing manager (picom), or the bare server.
  virtual bool Composited() const { return true; }
  void SetUp() override {
    std::string xvfb = Which("Xvfb");
    if (xvfb.empty() && InCi()) FAIL() << "no Xvfb binary on PATH, and CI installs it (deps/debian-packages.txt)";
    if (xvfb.empty()) GTEST_SKIP() << "no Xvfb binary on PATH: the X11 parity test cannot run here";
    std::string picom = Which("picom");
    ASSERT_FALSE(picom.empty()) << "picom is needed for the parity test (deps/debian-packages.txt)";
    ASSERT_TRUE(StartXvfb(server, display)) << "Xvfb did not start";
    ::setenv("DISPLAY", display.c_str(), 1);
    char colour[16];
    uint32_t c = gui::kDesktopColor;
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    ASSERT_EQ(RunProgram(BinDir() + "/zvrootsetter", {colour}), 0);
    if (!Composited()) return;
    compositor = StartProgram(picom, {"--backend", "xrender", "--config", "/dev/null"});
    ASSERT_TRUE(compositor.Valid());
    ASSERT_EQ(RunProgram(BinDir() + "/zvrootsetter", {"--compositor", "20000"}), 0) << "picom did not take the screen";
    ASSERT_FALSE(compositor.Wait(0)) << "picom ended at once";
  }
  void TearDown() override {
    gui::InstallDisplay(std::make_unique<gui::HeadlessDisplay>());
    if (compositor.Valid()) {
      compositor.Signal(SIGTERM);
      compositor.Wait(5000);
    }
    if (server.Valid()) {
      server.Signal(SIGTERM);
      server.Wait(5000);
    }
  }

  std::string display;
  Process server, compositor;
};

}  // namespace x11test
