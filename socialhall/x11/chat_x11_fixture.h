// The hall beside the host's side of its link with the real chat forms,
// for the chat window's tests against a real X server.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/platformlink.h"
#include "platform/clock.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11/x11_fixture.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"

namespace chatx11 {

using x11test::Pause;

// The hall beside the host's side of its link, with the real chat forms.
struct Hall {
  hall::TChatFormMaker forms;
  plat::WndHandle hostWindow = 0;
  std::unique_ptr<zv::PlatformLinkHost> host;
  std::unique_ptr<hall::TFormVozUduzerHall> form;
  std::vector<std::vector<uint8_t>> sent;
  plat::ManualClock* clock = nullptr;  // time moved by hand, else real

  void Wait(int ms) {
    if (clock) clock->Advance(ms);
    else Pause(ms);
  }
  bool Start() {
    hall::SetChatFormMaker(&forms);
    hostWindow = plat::CreateWindow([this](const plat::WindowMessage& m) {
      if (host) host->OnMessage(m);
    });
    host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, hostWindow);
    host->onSlot = [this](const uint8_t* s) { sent.emplace_back(s, s + hall::kSnsSlotSize); };
    if (!host->Open()) return false;
    form = std::make_unique<hall::TFormVozUduzerHall>("1");
    if (!form->FormCreate()) return false;
    for (int i = 0; i < 100 && !host->Linked(); ++i) {
      plat::ProcessMessages();
      Wait(20);
    }
    return host->Linked();
  }
  void Open(uint64_t zvid, const char* nickname) {
    uint8_t slot[hall::kSnsSlotSize] = {};
    const int32_t code = hall::SNSMSG_OPEN_CHAT, status = 1;
    const uint16_t srvCls = 1;
    std::memcpy(slot, &code, 4);
    std::memcpy(slot + 4, &srvCls, 2);
    std::memcpy(slot + 8, &zvid, 8);
    std::memcpy(slot + 144, nickname, std::strlen(nickname));
    std::memcpy(slot + 160, &status, 4);
    host->Write(slot);
    for (int i = 0; i < 20; ++i) {
      plat::ProcessMessages();
      Wait(10);
    }
  }
  hall::TFormCSkinIMPChat* Window(uint64_t zvid) {
    return dynamic_cast<hall::TFormCSkinIMPChat*>(hall::FindIMPChat(1, zvid));
  }
  ~Hall() {
    form.reset();
    plat::ProcessMessages();
    host.reset();
    if (hostWindow) plat::DestroyWindow(hostWindow);
    hall::SetChatFormMaker(nullptr);
  }
};

}  // namespace chatx11
