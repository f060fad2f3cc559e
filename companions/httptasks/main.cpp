// httptasks: the host's HTTP task program, started by the host with one
// positive number as its command line.
#include <cstdio>
#include <exception>
#include <string>

#include "companions/httptasks/panel.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  try {
    httptasks::TFormDoruVezorozPanel form(commandLine);
    if (form.FormCreate()) plat::RunLoop();
  } catch (const std::exception&) {
    plat::MessageBox("亲~~~我崩溃了，请关闭退出MV重新打开吧~~~", "重要提示", plat::kMbIconExclamation);
    return 1;
  }
  return 0;
}
