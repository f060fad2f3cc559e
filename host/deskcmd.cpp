/*
 * Turns one "desk" line from the host's command input into either a signal or a batch of input
 * events for a running companion. The line is split into words, the program is looked up among the
 * companions, and its pid then leads to both its /proc status and its input socket. Every outcome
 * of a desk line, refusals included, is told through Say, while the return value only says whether
 * the line was a desk command.
 */
#include "host/deskcmd.h"

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "host/output.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gui/inputsocket.h"

namespace zvhost {
namespace {

constexpr const char* kUsage = "desk PROGRAM shot | desk PROGRAM click X Y | desk PROGRAM type TEXT | desk PROGRAM key NAME";

// Whether the process has a handler for the signal: one without it would
// be ended by the signal.
bool Catches(pid_t pid, int signal) {
  std::string status;
  if (!plat::ReadFile("/proc/" + std::to_string(pid) + "/status", status)) return false;
  // The leading newline ties the match to the start of a line, and the 8 added below is the length
  // of this search text.
  size_t at = status.find("\nSigCgt:");
  if (at == std::string::npos) return false;
  // The mask is hexadecimal after a tab, which strtoull skips. Signal n is bit n - 1, so with
  // SIGUSR1 as 10 a mask of 200 gives 1.
  uint64_t mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

bool Coordinate(const std::string& text, int limit, int& out) {
  // Five digits at most keep atoi from overflowing, and digits only rules out a sign, so out is
  // never negative.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::atoi(text.c_str());
  // The limit itself is outside: a width of 800 takes 0 to 799. out is set even when this returns
  // false.
  return out < limit;
}

}  // namespace

bool DeskCommand(Companions& companions, const std::string& line) {
  std::istringstream in(line);
  std::string word, program, what;
  in >> word >> program >> what;
  if (word != "desk") return false;
  if (program.empty() || what.empty()) {
    Say(kUsage);
    return true;
  }
  // Under X the companions' windows are the X server's: no picture and no
  // input socket of theirs would answer.
  const char* display = std::getenv("ZV_DISPLAY");
  if (display && std::string(display) == "x11") {
    Say("desk " + program + ": the companions show on the X display (--display=x11); desk drives headless desktops");
    return true;
  }
  plat::Process* process = companions.ProcessOf(program);
  if (!process) {
    Say("desk " + program + ": " + program + " does not run here");
    return true;
  }
  pid_t pid = process->Pid();
  std::string desk = "desk " + program + " " + what;
  if (what == "shot") {
    if (!Catches(pid, SIGUSR1)) Say(desk + ": " + program + " takes no pictures (no ZV_PICTURES, or no window yet)");
    else if (!process->Signal(SIGUSR1)) Say(desk + ": not asked, " + program + " ended");
    else Say(desk + " asked (pid " + std::to_string(pid) + ")");
    return true;
  }
  std::vector<plat::gui::DeskEvent> events;
  std::string why, shown;
  if (what == "click") {
    std::string x, y, more;
    in >> x >> y;
    plat::Size screen = plat::GetScreenSize();
    int px = 0, py = 0;
    // A further word after Y refuses the click too.
    if (!Coordinate(x, screen.width, px) || !Coordinate(y, screen.height, py) || (in >> more)) {
      Say(desk + ": X Y, a point on the screen of " + std::to_string(screen.width) + " x " +
          std::to_string(screen.height));
      return true;
    }
    events = plat::gui::DeskClickEvents({px, py});
    shown = " " + x + "," + y;
  } else if (what == "type" || what == "key") {
    std::string arg;
    // Blanks before the text are dropped; those inside or after it stay part of it.
    std::getline(in >> std::ws, arg);
    bool made = arg.empty() ? false
                : what == "type" ? plat::gui::DeskTypeEvents(arg, events, &why)
                                 : plat::gui::DeskKeyEvents(arg, events, &why);
    if (!made) {
      Say(desk + ": " + (arg.empty() ? std::string(kUsage) : why));
      return true;
    }
    shown = what == "key" ? " " + arg : " (" + std::to_string(events.size()) + " characters)";
  } else {
    Say(kUsage);
    return true;
  }
  if (plat::gui::SendDeskEvents(plat::gui::DeskSocketPath(pid), events, &why)) Say(desk + shown + " sent");
  else Say(desk + " not sent: " + why);
  return true;
}

}  // namespace zvhost
