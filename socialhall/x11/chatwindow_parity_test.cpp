// Two chat windows with their shadows and backgrounds, opened by the host's
// messages to the hall, shown through the X11 module under Xvfb with a
// compositing manager and on the headless desktop: the screen pictures must
// be equal. Then xdotool drags a window by its title (its shadow and
// background follow) and clicks its Close button: the host reads the
// closing message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platformlink.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class ChatOnX : public x11test::X11Parity {};

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

// The hall beside the host's side of its link, with the real chat forms.
struct Hall {
  hall::TChatFormMaker forms;
  plat::WndHandle hostWindow = 0;
  std::unique_ptr<zv::PlatformLinkHost> host;
  std::unique_ptr<hall::TFormVozUduzerHall> form;
  std::vector<std::vector<uint8_t>> sent;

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
      ProcessMessages();
      Pause(20);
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
      ProcessMessages();
      Pause(10);
    }
  }
  hall::TFormCSkinIMPChat* Window(uint64_t zvid) {
    return dynamic_cast<hall::TFormCSkinIMPChat*>(hall::FindIMPChat(1, zvid));
  }
  ~Hall() {
    form.reset();
    ProcessMessages();
    host.reset();
    if (hostWindow) plat::DestroyWindow(hostWindow);
    hall::SetChatFormMaker(nullptr);
  }
};

}  // namespace

TEST_F(ChatOnX, TwoWindowsLookAlikeAndADraggedOneClosesForTheHost) {
  zvtest::TempInstall install;
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  const std::string shot = zvtest::PicturePath("chat-x11-root.png");
  plat::Rect chat{}, shadow{}, back{};
  bool closedForHost = false;
  {
    ui::Application app;
    Hall h;
    ASSERT_TRUE(h.Start());
    h.Open(7, "bob");
    h.Open(8, "carol");
    hall::TFormCSkinIMPChat* w = h.Window(8);
    ASSERT_NE(w, nullptr);
    Settle();
    Pause(1000);
    Settle();
    ASSERT_TRUE(StillScreenshot(shot));

    // The top window by its title, then its Close button where it landed.
    const plat::Rect at = w->Bounds();
    std::atomic<bool> done{false};
    std::thread person([&] {
      const int x = at.left + 250, y = at.top + 100;
      // The move loop ends when the pointer rests 50 ms: the drag keeps moving.
      RunProgram(xdotool, {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "mousedown", "1",
                           "sleep", "0.02", "mousemove", std::to_string(x + 30), std::to_string(y + 20), "sleep",
                           "0.02", "mousemove", std::to_string(x + 60), std::to_string(y + 40), "sleep", "0.02",
                           "mouseup", "1"});
      Pause(1000);
      const int cx = at.left + 60 + 520, cy = at.top + 40 + 41;
      RunProgram(xdotool, {"mousemove", std::to_string(cx), std::to_string(cy), "sleep", "0.3", "click", "1"});
      Pause(1500);
      done = true;
    });
    bool measured = false;
    while (!done) {
      ProcessMessages();
      if (!measured && w->Left() == at.left + 60 && w->Top() == at.top + 40) {
        measured = true;
        chat = w->Bounds();
        shadow = w->Shadow()->Bounds();
        back = w->Background()->Bounds();
      }
      Pause(10);
    }
    person.join();
    Settle();
    for (const auto& s : h.sent) {
      int32_t code;
      uint64_t zvid;
      std::memcpy(&code, s.data(), 4);
      std::memcpy(&zvid, s.data() + 8, 8);
      if (code == hall::SNSMSG_CHAT_WINDOW_STATE && zvid == 8 && s[hall::kSnsPayloadAt] == 0) closedForHost = true;
    }
    EXPECT_EQ(h.Window(8), nullptr);
  }
  EXPECT_EQ(chat.left, shadow.left - 16);
  EXPECT_EQ(chat.top, shadow.top);
  EXPECT_EQ(back.left, chat.left);
  EXPECT_EQ(back.top, chat.top);
  EXPECT_NE(chat.left, 0);
  EXPECT_TRUE(closedForHost);

  auto headless = std::make_unique<gui::HeadlessDisplay>();
  gui::HeadlessDisplay* d = headless.get();
  gui::InstallDisplay(std::move(headless));
  const std::string mine = zvtest::PicturePath("chat-x11-headless.png");
  {
    ui::Application app;
    Hall h;
    ASSERT_TRUE(h.Start());
    h.Open(7, "bob");
    h.Open(8, "carol");
    Settle();
    ASSERT_TRUE(WritePng(d->Screenshot(), mine));
  }
  const std::string diff = zvtest::PicturePath("chat-x11-diff.png");
  EXPECT_EQ(RunProgram(Which("compare"), {"-metric", "AE", shot, mine, diff}), 0)
      << "the pictures differ; see " << shot << ", " << mine << " and " << diff;
}
