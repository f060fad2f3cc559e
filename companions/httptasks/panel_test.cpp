// The main form in one process with the host's side of the link, on a
// clock moved by hand, with the stand-in agent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "companions/httptasks/panel.h"
#include "companions/httptasks/testdata/fakeagent.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "tests/support/testing.h"

namespace httptasks {
namespace {

// A slot is a 4-byte message code followed by the task; the unused rest stays zero.
std::vector<uint8_t> DownloadSlot(const std::string& key) {
  std::vector<uint8_t> slot(kHttpLinkSlotBytes, 0);
  int32_t code = HTTPMSG_DOWNLOAD_TASK;
  std::memcpy(slot.data(), &code, 4);
  TZvDownloadTask task{};
  task.ui32Layout = kZvDownloadLayout;
  std::snprintf(task.strTaskKey, sizeof(task.strTaskKey), "%s", key.c_str());
  std::memcpy(slot.data() + 4, &task, sizeof(task));
  return slot;
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + "/libfakehttpagent.so", m_install.program() + "libhttpagent.so"));
    m_hostForm = plat::CreateWindow([this](const plat::WindowMessage& m) {
      // The window is created before m_host, which needs its handle, hence the null test. Only
      // messages the link does not take itself are kept.
      if (m_host && !m_host->OnMessage(m)) m_hostMessages.push_back(m.message);
    });
    m_host = std::make_unique<zv::PlatformLinkHost>(zv::kHttpTasksLink, m_hostForm);
    m_host->onSlot = [this](const uint8_t* slot) {
      int32_t code;
      std::memcpy(&code, slot, 4);
      m_slotsToHost.push_back(code);
    };
  }
  void TearDown() override { Destroy(); plat::DestroyWindow(m_hostForm); }

  // Ends the panel; the clock runs meanwhile so that sleeping workers wake.
  void Destroy() {
    // Lets a test end the panel itself; TearDown then finds nothing to do.
    if (!m_panel) return;
    std::atomic<bool> done{false};
    std::thread ticker([&] {
      while (!done) {
        m_clock.Advance(200);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    m_panel.reset();
    done = true;
    ticker.join();
  }
  // Panel and host share this thread and post to each other, so several rounds are run to let a
  // reply be handled too.
  void Advance(int64_t ms) {
    m_clock.Advance(ms);
    for (int i = 0; i < 3; ++i) plat::ProcessMessages();
  }
  bool QuitQueued() {
    plat::ProcessMessages();
    plat::WindowMessage m;
    return plat::GetMessage(m, 0) && m.message == plat::kMsgQuit;
  }
  // Started, the host's handle written, the handshake seen.
  void StartLinked() {
    m_panel = std::make_unique<TFormDoruVezorozPanel>("12abc");
    ASSERT_TRUE(m_panel->FormCreate());
    ASSERT_TRUE(m_host->Open());
    Advance(500);
    ASSERT_TRUE(m_host->Linked());
  }

  zvtest::TempInstall m_install;
  plat::ManualClock m_clock;
  plat::ScopedClock m_useClock{m_clock};
  plat::MessageBoxRecorder m_boxes;
  plat::WndHandle m_hostForm = 0;
  std::unique_ptr<zv::PlatformLinkHost> m_host;
  std::vector<uint32_t> m_hostMessages;
  std::vector<int32_t> m_slotsToHost;
  // Declared last and so destroyed first, while the clock, the host and the message boxes it may
  // use still exist.
  std::unique_ptr<TFormDoruVezorozPanel> m_panel;
};

TEST_F(PanelTest, StartsOnlyWithAPositiveNumber) {
  // Text without a leading number is refused like 0 and -3, while "12abc" further down counts as
  // 12.
  for (const char* line : {"0", "-3", "abc"}) {
    SCOPED_TRACE(line);
    m_boxes.boxes.clear();
    m_panel = std::make_unique<TFormDoruVezorozPanel>(line);
    EXPECT_TRUE(m_panel->Invalid());
    EXPECT_FALSE(m_panel->FormCreate());
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, "请勿独立运行本程序      ");
    Destroy();
  }
  m_boxes.boxes.clear();
  m_panel = std::make_unique<TFormDoruVezorozPanel>("12abc");
  EXPECT_FALSE(m_panel->Invalid());
  EXPECT_TRUE(m_panel->FormCreate());
  EXPECT_TRUE(m_boxes.boxes.empty());
  std::string marker;
  ASSERT_TRUE(plat::ReadFile(MarkerPath(), marker));
  EXPECT_EQ(marker, "httptasks Start ...\n");
  Destroy();
  EXPECT_FALSE(plat::FileExists(MarkerPath()));
}

TEST_F(PanelTest, WithoutItsAgentTheProgramEnds) {
  // Takes away the library that SetUp copied; the queue is already made when loading fails, so
  // TearDown also ends a half-started panel.
  plat::DeleteFile(m_install.program() + "libhttpagent.so");
  m_panel = std::make_unique<TFormDoruVezorozPanel>("1");
  EXPECT_FALSE(m_panel->FormCreate());
  ASSERT_EQ(m_boxes.boxes.size(), 1u);
  EXPECT_EQ(m_boxes.boxes[0].text, "没有找到 httpagent.dll ...   ");
}

TEST_F(PanelTest, SlotsWaitForTheHostsHandleThenADownloadComesBack) {
  m_panel = std::make_unique<TFormDoruVezorozPanel>("1");
  ASSERT_TRUE(m_panel->FormCreate());
  uint8_t* queue = m_panel->Link().Queue();
  auto slot = DownloadSlot("a");
  // Written straight into the queue as the host's side, because m_host is not open yet.
  ASSERT_TRUE(zv::WritePlatformMsg(queue, zv::kHttpTasksLink, zv::LinkSide::Host, slot.data()));
  plat::PostMessage(m_panel->Handle(), WM_DORUVEZOROZ_MSG_FROM_PLATFORM, 0, 0);
  Advance(500);
  EXPECT_EQ(zv::ReadRingOf(queue, zv::kHttpTasksLink, zv::LinkSide::Program)->ui32Count, 1u);  // still waiting

  ASSERT_TRUE(m_host->Open());
  Advance(500);  // the handshake
  ASSERT_TRUE(m_host->Linked());
  // Posted again, since the first message came before the handshake and left the slot in the ring.
  plat::PostMessage(m_panel->Handle(), WM_DORUVEZOROZ_MSG_FROM_PLATFORM, 0, 0);
  // Worker rounds until the download's answer, bounded in real time: the
  // workers are threads of their own.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       m_slotsToHost.empty() && std::chrono::steady_clock::now() < until;) {
    Advance(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(m_slotsToHost, std::vector<int32_t>{HTTPMSG_DOWNLOAD_DONE});
}

TEST_F(PanelTest, TheHostsClearEmptiesTheQueues) {
  StartLinked();
  // Loading the same file again gives the module the panel already has, so this state is the one
  // its agent uses. The extra hold on it is released only after Destroy.
  plat::ModuleHandle m = plat::LoadModule(m_install.program() + "libhttpagent.so");
  FakeAgentState* agent = reinterpret_cast<FakeAgentStateProc>(plat::FindEntry(m, "FakeAgent_State"))();
  {
    std::lock_guard<std::mutex> lock(agent->mutex);
    // Set before the first slot is written, so no download can finish and lower the count of 3.
    agent->hold = true;
  }
  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(m_host->Write(DownloadSlot(key).data()));
  // Moves no time; it only delivers the posted messages.
  Advance(0);
  auto queued = [] {
    // The workers use the same queue on their own threads, so it is counted under its lock.
    g_csDownloadTasks->Enter();
    uint32_t n = DownloadTaskCount();
    g_csDownloadTasks->Leave();
    return n;
  };
  EXPECT_EQ(queued(), 3u);
  ASSERT_TRUE(m_host->Post(WM_DORUVEZOROZ_CLEAR_TASKS));
  Advance(0);
  EXPECT_EQ(queued(), 0u);
  Destroy();  // also ends the call held in the agent
  plat::FreeModule(m);
}

// Ticks come every 5000 ms, so 24 of them are 120 seconds of silence. The keep-alive has to set
// the count back to 0: without that, the first tick of the second loop would be the 25th and end
// the program early.
TEST_F(PanelTest, KeepAlivesKeepItAndTheTwentyFifthSilentTickEndsIt) {
  StartLinked();
  for (int i = 0; i < 24; ++i) Advance(5000);
  EXPECT_FALSE(QuitQueued());
  ASSERT_TRUE(m_host->Post(WM_DORUVEZOROZ_KEEPALIVE));
  Advance(0);
  for (int i = 0; i < 24; ++i) Advance(5000);
  EXPECT_FALSE(QuitQueued());
  Advance(5000);
  EXPECT_TRUE(QuitQueued());
}

TEST_F(PanelTest, QuitClearsBothHandles) {
  StartLinked();
  uint8_t* queue = m_panel->Link().Queue();
  ASSERT_TRUE(m_host->Post(WM_DORUVEZOROZ_QUIT));
  EXPECT_TRUE(QuitQueued());
  int32_t handles[2];
  // The queue starts with the two window handles, 4 bytes each. It can still be read after the
  // quit, because the mapping lasts until FormDestroy releases the link.
  std::memcpy(handles, queue, sizeof(handles));
  EXPECT_EQ(handles[0], 0);
  EXPECT_EQ(handles[1], 0);
}

}  // namespace
}  // namespace httptasks
