// A program with a window for the tests of the desktop input socket: a form
// at (100, 100), 300 x 200, with a button at (10, 10) and an edit at
// (10, 50). It says on standard output what reaches them:
//   peer: ready pid PID
//   peer: button down at X,Y      (the button's own coordinates)
//   peer: button clicked
//   peer: edit text TEXT          (UTF-8, after each change)
//   peer: key 0xVK ctrl 0|1       (each key the edit takes)
// Escape in the edit ends it.
//   zvdeskpeer nobody SOCKET X Y   as the user nobody, sends a click at the
//                                  screen point X,Y to the socket
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gbk.h"
#include "platform/gui/inputsocket.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/window.h"

// Fontconfig's caches live until the process is gone.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && std::string(argv[1]) == "nobody") {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    std::string why;
    bool sent = plat::gui::SendDeskEvents(argv[2], plat::gui::DeskClickEvents({std::atoi(argv[3]), std::atoi(argv[4])}), &why);
    std::printf(sent ? "sent\n" : "not sent: %s\n", why.c_str());
    return sent ? 0 : 1;
  }
  ui::Application app;
  auto* form = app.CreateForm<ui::Form>();
  form->SetBounds(100, 100, 300, 200);
  form->SetColor(plat::Rgb(40, 160, 90));
  auto* button = new ui::SpeedButton(form);
  button->Caption = "OK";
  button->SetBounds(10, 10, 80, 25);
  button->OnMouseDown = [](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
    std::printf("peer: button down at %d,%d\n", x, y);
  };
  button->OnClick = [](ui::Control&) { std::printf("peer: button clicked\n"); };
  auto* edit = new ui::Edit(form);
  edit->SetBounds(10, 50, 200, 21);
  edit->OnChange = [](ui::Control& c) {
    std::printf("peer: edit text %s\n", plat::GbkToUtf8(static_cast<ui::Edit&>(c).Text()).c_str());
  };
  edit->OnKeyDown = [&app](ui::Control&, uint16_t& key, ui::ShiftState shift) {
    std::printf("peer: key 0x%02X ctrl %d\n", key, (shift & ui::ssCtrl) ? 1 : 0);
    if (key == ui::VK_ESCAPE) app.Terminate();
  };
  form->Show();
  app.ProcessMessages();
  std::printf("peer: ready pid %d\n", static_cast<int>(::getpid()));
  app.Run();
  return 0;
}
