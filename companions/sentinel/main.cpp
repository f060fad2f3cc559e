// sentinel: the host's watchdog, started by the host with one positive
// number as its command line.
#include <exception>
#include <string>

#include "companions/sentinel/panel.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  try {
    sentinel::TFormWatchPanel form(commandLine);
    if (form.FormCreate()) plat::RunLoop();
  } catch (const std::exception& e) {
    plat::MessageBox(e.what(), "MVTovrelAlien", plat::kMbIconStop);
    return 1;
  }
  return 0;
}
