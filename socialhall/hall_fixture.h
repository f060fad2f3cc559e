// The hall in one process, linked to the host's side of the link in the
// test (the real rings), with stand-in chat windows and a clock moved by
// hand. The host's window keeps every slot the hall sends and counts the
// data-waiting posts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "common/platformlink.h"
#include "platform/bitmap_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ui/ui_fixture.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"
#include "tests/support/testing.h"

namespace hall {

// A slot as the host writes it.
struct HostSlot {
  uint8_t bytes[kSnsSlotSize] = {};
  HostSlot(int32_t code, uint16_t srvCls, uint64_t zvid, const std::string& nickname = "bob") {
    std::memcpy(bytes, &code, 4);
    std::memcpy(bytes + 4, &srvCls, 2);
    std::memcpy(bytes + 8, &zvid, 8);
    Text(144, 16, nickname);
  }
  // A text field written whole, the rest of its width zeroed.
  HostSlot& Text(size_t at, size_t width, const std::string& text) {
    std::memset(bytes + at, 0, width);
    std::memcpy(bytes + at, text.data(), std::min(text.size(), width));
    return *this;
  }
  HostSlot& HeadPath(const std::string& path) { return Text(16, 128, path); }
  HostSlot& Status(int32_t status) {
    std::memcpy(bytes + 160, &status, 4);
    return *this;
  }
  HostSlot& Digest(const std::string& digest) { return Text(164, 33, digest); }
  template <typename T>
  HostSlot& Payload(const T& payload) {
    static_assert(sizeof(T) <= kSnsPayloadMax);
    std::memcpy(bytes + kSnsPayloadAt, &payload, sizeof payload);
    return *this;
  }
};

// A slot the hall sent: its code, ids and payload.
struct SentSlot {
  std::vector<uint8_t> bytes;
  int32_t Code() const { return Int(0); }
  uint16_t SrvCls() const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + 4, 2);
    return v;
  }
  uint64_t ZVID() const {
    uint64_t v;
    std::memcpy(&v, bytes.data() + 8, 8);
    return v;
  }
  int32_t Int(size_t at) const {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  const uint8_t* Payload() const { return bytes.data() + kSnsPayloadAt; }
};

class HallLink : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    zvtest::RemoveTree(install.install() + "GlobalSkin");
    zvtest::RemoveTree(install.install() + "GlobalActFace");
    WriteSkin(16);
    hostForm = plat::CreateWindow([this](const plat::WindowMessage& m) {
      if (m.message == zv::kSocialHallLink.msgToPlatform) ++posts;
      if (host && !holdRing) host->OnMessage(m);
    });
    host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, hostForm);
    host->onSlot = [this](const uint8_t* slot) { sent.push_back({std::vector<uint8_t>(slot, slot + kSnsSlotSize)}); };
    ASSERT_TRUE(host->Open());
    SetChatFormMaker(&maker);
    hallForm = std::make_unique<TFormVozUduzerHall>("1");
    ASSERT_TRUE(hallForm->FormCreate());
    Advance(500);
    ASSERT_TRUE(host->Linked());
    Clear();
  }
  void TearDown() override {
    hallForm.reset();
    SetChatFormMaker(nullptr);
    FailMsgViewEntry(false);
    host.reset();
    plat::DestroyWindow(hostForm);
    Toolkit::TearDown();
  }
  void WriteSkin(int index) {
    ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalSkin/"));
    ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalSkin/" + kSkinFileNames[index],
                                bmtest::MakeJpeg(64, 48, plat::Rgb(90, 140, 200))));
  }
  // A 60 x 60 head picture of one colour at the install's path.
  std::string WriteHead(const std::string& relative, uint32_t colour) {
    const std::string path = install.install() + relative;
    EXPECT_TRUE(plat::CreateFolders(path.substr(0, path.rfind('/') + 1)));
    EXPECT_TRUE(plat::WriteFile(path, bmtest::MakeBmp(60, 60, 24, false, [=](int, int) { return colour; })));
    return path;
  }
  void Advance(int64_t ms) {
    clock.Advance(ms);
    for (int i = 0; i < 3; ++i) Drain();
  }
  // The host writes the slot and posts data-waiting; the hall drains it.
  void Host(const HostSlot& slot) {
    ASSERT_TRUE(host->Write(slot.bytes));
    Drain();
  }
  void Clear() {
    sent.clear();
    posts = 0;
  }
  std::vector<int32_t> SentCodes() const {
    std::vector<int32_t> codes;
    for (const SentSlot& s : sent) codes.push_back(s.Code());
    return codes;
  }
  StandInChatWindow* Window(uint16_t srvCls, uint64_t zvid) { return maker.Of(FindIMPChat(srvCls, zvid)); }
  int Registered() const { return g_pMsgViewList ? g_pMsgViewList->Count() : -1; }

  zvtest::TempInstall install;
  plat::ManualClock clock;
  plat::ScopedClock scope{clock};
  StandInChatMaker maker;
  plat::WndHandle hostForm = 0;
  std::unique_ptr<zv::PlatformLinkHost> host;
  std::unique_ptr<TFormVozUduzerHall> hallForm;
  std::vector<SentSlot> sent;
  int posts = 0;
  bool holdRing = false;  // the host leaves the ring alone
};

// The open requests of a new window, after its 200000.
inline std::vector<int32_t> OpenedCodes() {
  std::vector<int32_t> codes{SNSMSG_CHAT_WINDOW_STATE};
  codes.insert(codes.end(), std::begin(kDataRequests), std::end(kDataRequests));
  return codes;
}

}  // namespace hall
