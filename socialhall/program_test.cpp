// The built program as the host starts it, with the host's side of the
// link in the test's process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/platformlink.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/window.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

// Gives each test its own temporary install with the built program in it. The program runs as a
// child process while the test's thread plays the host, so whatever the child reports arrives only
// while that thread pumps messages.
class HallProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    install.CopyFromBin({"socialhall"});
    // Each test lays out the skin and head pictures it needs.
    zvtest::RemoveTree(install.install() + "GlobalSkin");
    zvtest::RemoveTree(install.install() + "GlobalActFace");
    // The copy has to be executable or no child could start, so the mode is set here and not taken
    // for granted.
    ASSERT_EQ(::chmod((install.program() + "socialhall").c_str(), 0755), 0);
  }
  // Writes one small JPEG under entry 16 of the skin names. A test that wants the program to stay
  // running calls this before the start; without a skin the program ends by itself.
  void WriteSkin() {
    ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalSkin/"));
    ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalSkin/" + hall::kSkinFileNames[16],
                                bmtest::MakeJpeg(64, 48, plat::Rgb(90, 140, 200))));
  }
  // Runs the test's loop until the condition holds, at most 20 s.
  template <typename F>
  bool PumpUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      plat::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, so a condition met during the last round still counts.
    return done();
  }
  std::string Marker() const { return install.program() + "sns-out-there.txt"; }
  zvtest::TempInstall install;
};

// Text that is no number, a zero and a missing skin all end with exit code 0.
TEST_F(HallProgram, ARefusedStartAndAStartWithoutSkinEndWithoutMarker) {
  for (const char* arg : {"abc", "0"}) {
    zvtest::Child c;
    ASSERT_TRUE(c.Start(install.program() + "socialhall", {arg}));
    EXPECT_EQ(c.Finish(), 0) << arg;
  }
  zvtest::Child noSkin;
  ASSERT_TRUE(noSkin.Start(install.program() + "socialhall", {"1"}));
  EXPECT_EQ(noSkin.Finish(), 0);
  // The three children have finished by now, so this one check would find a marker left by any of
  // them.
  EXPECT_FALSE(plat::FileExists(Marker()));
}

TEST_F(HallProgram, TheHostSeesTheHandshakeAndTheMarkerAndEndsItWithQuit) {
  WriteSkin();
  pid_t shook = 0;
  std::unique_ptr<zv::PlatformLinkHost> host;
  // The host needs the window's handle, so the window comes first; its callback holds the still
  // empty pointer by reference and ignores messages until it is filled.
  plat::WndHandle form = plat::CreateWindow([&](const plat::WindowMessage& m) {
    if (host) host->OnMessage(m);
  });
  host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, form);
  host->onHandshake = [&](pid_t pid) { shook = pid; };
  ASSERT_TRUE(host->Open());

  zvtest::Child hallProgram;
  ASSERT_TRUE(hallProgram.Start(install.program() + "socialhall", {"1"}));
  EXPECT_TRUE(PumpUntil([&] { return shook != 0; }));
  // The id ties the handshake to the child just started.
  EXPECT_EQ(shook, hallProgram.Pid());
  // The marker must exist before the second start, or that start could not show that it leaves the
  // marker alone.
  EXPECT_TRUE(PumpUntil([&] { return plat::FileExists(Marker()); }));

  // A second start ends silently and leaves the marker.
  zvtest::Child second;
  ASSERT_TRUE(second.Start(install.program() + "socialhall", {"1"}));
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_TRUE(plat::FileExists(Marker()));

  ASSERT_TRUE(host->Post(zv::kSocialHallLink.msgQuit));
  EXPECT_EQ(hallProgram.Finish(), 0);
  EXPECT_FALSE(plat::FileExists(Marker()));
  // The host goes before the window it was built on; the callback then finds a null pointer and
  // ignores late messages.
  host.reset();
  plat::DestroyWindow(form);
}

TEST_F(HallProgram, AChatOpenedByTheHostAsksForItsDataAndCloseAllLetsItAskAgain) {
  WriteSkin();
  bool shook = false;
  std::vector<std::pair<int32_t, uint64_t>> got;
  std::unique_ptr<zv::PlatformLinkHost> host;
  plat::WndHandle form = plat::CreateWindow([&](const plat::WindowMessage& m) {
    if (host) host->OnMessage(m);
  });
  host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, form);
  host->onHandshake = [&](pid_t) { shook = true; };
  // Slots are read by byte offset, the code at 0 and the id at 8; copying avoids any demand on
  // alignment.
  host->onSlot = [&](const uint8_t* slot) {
    int32_t code;
    uint64_t zvid;
    std::memcpy(&code, slot, 4);
    std::memcpy(&zvid, slot + 8, 8);
    got.emplace_back(code, zvid);
  };
  ASSERT_TRUE(host->Open());
  zvtest::Child hallProgram;
  ASSERT_TRUE(hallProgram.Start(install.program() + "socialhall", {"1"}));
  ASSERT_TRUE(PumpUntil([&] { return shook; }));

  // The expected order is the window state, then each data request in table order, all for id 42.
  std::vector<std::pair<int32_t, uint64_t>> opened{{hall::SNSMSG_CHAT_WINDOW_STATE, 42}};
  for (int32_t code : hall::kDataRequests) opened.emplace_back(code, 42);
  uint8_t slot[hall::kSnsSlotSize] = {};
  const int32_t code = hall::SNSMSG_OPEN_CHAT;
  const uint64_t zvid = 42;
  std::memcpy(slot, &code, 4);
  std::memcpy(slot + 8, &zvid, 8);
  // Copied without a terminator; the slot starts zeroed, which ends the text.
  std::memcpy(slot + 144, "bob", 3);
  ASSERT_TRUE(host->Write(slot));
  EXPECT_TRUE(PumpUntil([&] { return got.size() >= opened.size(); }));
  EXPECT_EQ(got, opened);

  // Close-all: the window says it closes; the next open asks again.
  got.clear();
  ASSERT_TRUE(host->Post(2400));
  EXPECT_TRUE(PumpUntil([&] { return got.size() >= 1; }));
  // Closing may have sent the state message alone, with no data request beside it.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, hall::SNSMSG_CHAT_WINDOW_STATE);
  got.clear();
  // The same bytes as before, so a different answer could only come from state kept through the
  // close.
  ASSERT_TRUE(host->Write(slot));
  EXPECT_TRUE(PumpUntil([&] { return got.size() >= opened.size(); }));
  EXPECT_EQ(got, opened);

  ASSERT_TRUE(host->Post(zv::kSocialHallLink.msgQuit));
  EXPECT_EQ(hallProgram.Finish(), 0);
  host.reset();
  plat::DestroyWindow(form);
}

}  // namespace
