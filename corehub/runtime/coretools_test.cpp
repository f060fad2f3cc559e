/*
 * Checks the core tools against fixed inputs, with message boxes recorded and network answers,
 * random draws and time replaced. Plain tests cover the counters and text functions;
 * CoreToolsFiles adds a temporary install folder, core records and a box recorder, and
 * CoreToolsNet adds the clean-up of replaced global sources. The tests share the tools' global
 * state, so each sets the values it relies on.
 */
#include "corehub/runtime/coretools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "corehub/runtime/coreenv.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/testing.h"

namespace {

TEST(CoreTools, CountersWrap) {
  // Places each counter just short of its wrap. The message counter turns at 2147483647, the other
  // two at the end of the 32-bit range.
  zv::SetSeqCounters(2147483645u, 4294967294u, 4294967294u);
  EXPECT_EQ(VekorNextMsgSeqNo(), 2147483646u);
  EXPECT_EQ(VekorNextMsgSeqNo(), 1u);
  EXPECT_EQ(VekorNextTempMsgNo(), 4294967295u);
  EXPECT_EQ(VekorNextTempMsgNo(), 1u);
  EXPECT_EQ(VekorNextPackageSeqNo(), 4294967295u);
  EXPECT_EQ(VekorNextPackageSeqNo(), 1u);
  EXPECT_EQ(VekorNextPackageSeqNo(), 2u);
  // Zero stands for nothing given yet, so the next draw is 1.
  zv::SetSeqCounters(0, 0, 0);
  EXPECT_EQ(VekorNextMsgSeqNo(), 1u);
}

TEST(CoreTools, NumbersAsText) {
  struct {
    uint64_t value;
    int radix;
    const char* text;
  } out[] = {
      {255, 1, ""},
      {255, 17, ""},
      {255, 16, "ff"},
      {0, 2, "0"},
      {0, 16, "0"},
      {5, 2, "101"},
      {UINT64_MAX, 10, "18446744073709551615"},
      {UINT64_MAX, 2, "1111111111111111111111111111111111111111111111111111111111111111"},
  };
  for (const auto& c : out) {
    // Exactly the 64 binary digits of UINT64_MAX and the terminator. The filling with 'x' makes a
    // missing terminator show.
    char buf[65];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_STREQ(ulltoa(c.value, buf, c.radix), c.text) << c.value << " radix " << c.radix;
  }
  // Parsing stops at the first byte that is no digit, even when it is the first. For the last row,
  // 99999999999999999999 less five times 2^64 leaves 7766279631452241919.
  struct {
    const char* text;
    uint64_t value;
  } in[] = {
      {"123abc", 123},
      {"a1", 0},
      {" 1", 0},
      {"-1", 0},
      {"+1", 0},
      {"", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},                    // wraps
      {"99999999999999999999", 7766279631452241919ull},  // wraps
  };
  for (const auto& c : in) EXPECT_EQ(atoull(c.text), c.value) << c.text;
  EXPECT_EQ(atoull(nullptr), 0u);
}

TEST(CoreTools, ReplaceText) {
  struct {
    const char* text;
    const char* search;
    const char* with;
    const char* result;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"a&b&", "&", "&amp;", "a&amp;b&amp;"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},
      {"abcabc", "abc", "", ""},
      // Bytes, not characters: the trail byte of one GBK character and the
      // lead byte of the next match.
      {"\xB0\xA1\xB0\xA1", "\xA1\xB0", "**", "\xB0**\xA1"},
  };
  // In the GBK row the match starts at the second byte and straddles two characters, so one half
  // of each remains around the stars.
  for (const auto& c : cases) EXPECT_EQ(VekorReplaceText(c.text, c.search, c.with), c.result) << c.text;
}

// Members are built in the order declared: records takes its folder from install, so install must
// come first. The recorder answers each box with kIdOk.
class CoreToolsFiles : public testing::Test {
 protected:
  zvtest::TempInstall install;
  zvtest::ScopedCoreRecords records{install.install()};
  plat::MessageBoxRecorder boxes{plat::kIdOk};
};

TEST_F(CoreToolsFiles, CopyFileRefusesMissingSourceAndExistingTarget) {
  std::string src = install.install() + "a.txt", dst = install.install() + "sub\\b.txt";
  // The target's folder has to exist, so that the first refusal comes from the missing source
  // alone.
  ASSERT_TRUE(plat::CreateFolder(install.install() + "sub"));
  EXPECT_EQ(VekorCopyFile(src, dst), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "要复制的源文件不存在，无法复制");
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconStop);

  ASSERT_TRUE(plat::WriteFile(src, "content"));
  EXPECT_EQ(VekorCopyFile(src, dst), 1);
  std::string copied;
  ASSERT_TRUE(plat::ReadFile(dst, copied));
  EXPECT_EQ(copied, "content");
  // The copy made above is now the existing target, so the same call is refused and a second box
  // appears.
  EXPECT_EQ(VekorCopyFile(src, dst), 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "在目标路径已存在相同文件名，无法复制");
}

TEST_F(CoreToolsFiles, MessageBoxes) {
  EXPECT_EQ(VekorRptPrint("一条提示"), plat::kIdOk);
  // Even a yes/no box gets the recorder's fixed answer, which shows that the result is passed
  // through unchanged.
  EXPECT_EQ(VekorMessageBox("t", "c", plat::kMbYesNo | plat::kMbIconQuestion), plat::kIdOk);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "一条提示");
  EXPECT_EQ(boxes.boxes[0].caption, "提示");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconInformation);
  EXPECT_EQ(boxes.boxes[1].style, plat::kMbYesNo | plat::kMbIconQuestion);
}

class CoreToolsNet : public CoreToolsFiles {
 protected:
  // Look-ups, random source and slot are global and would reach the next test. The random source
  // in particular points to an object local to a test body, which is gone by now.
  void TearDown() override {
    zv::SetNetLookups({});
    plat::SetRandomSource(nullptr);
    VekorSetHelloServerHostName(0);
  }
};

TEST_F(CoreToolsNet, HostAddressSteps) {
  zv::NetLookups l;
  l.hostName = [] { return std::string("box"); };
  l.ownIp = [] { return 0x0A000005u; };
  zv::SetNetLookups(l);

  // A non-zero start proves that the address is cleared before the port check fails.
  zv::SetCoreLocalIp(99);
  zv::SetCoreLocalPort(0);
  EXPECT_FALSE(VekorGetHostIP(1));
  EXPECT_EQ(zv::CoreLocalIp(), 0u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "无法获取可用的端口号   ");
  EXPECT_EQ(boxes.boxes[0].caption, "注意");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconExclamation);

  // Filled with 'x' so that the check of the last byte shows the whole block was cleared, not just
  // the part under the text.
  std::memset(zv::CoreLocalAddrBlock(), 'x', zv::kLocalAddrBlockSize);
  EXPECT_TRUE(VekorGetHostIP(0));  // without the warning a missing port is no reason
  EXPECT_EQ(zv::CoreLocalIp(), 0x0A000005u);
  EXPECT_STREQ(zv::CoreLocalAddrBlock(), "10.0.0.5");
  EXPECT_EQ(zv::CoreLocalAddrBlock()[zv::kLocalAddrBlockSize - 1], '\0');

  // With a port present the warning mode passes its first step and reaches the host name check.
  zv::SetCoreLocalPort(7011);
  l.hostName = [] { return std::string(); };
  // SetNetLookups keeps a copy, so a change to l takes effect only once it is installed again.
  zv::SetNetLookups(l);
  EXPECT_FALSE(VekorGetHostIP(1));
  EXPECT_EQ(boxes.boxes.back().text, "无法获取主机名，gethostname()失败   ");
  l.hostName = [] { return std::string("box"); };
  l.ownIp = [] { return 0u; };
  zv::SetNetLookups(l);
  EXPECT_FALSE(VekorGetHostIP(1));
  EXPECT_EQ(boxes.boxes.back().text, "无法获取本地IP地址，gethostbyname()失败   ");
  EXPECT_EQ(zv::CoreLocalIp(), 0u);
}

TEST_F(CoreToolsNet, HelloServerSlotsLookupsAndPauses) {
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "hello_server_host0=zero.example\nhello_server_host1=one.example\n"));
  std::vector<std::string> asked;
  // More failures than one call can use up, so the first round runs through all its look-ups.
  int failuresLeft = 100;
  zv::NetLookups l;
  l.resolve = [&](const std::string& name) -> std::optional<uint32_t> {
    asked.push_back(name);
    if (failuresLeft-- > 0) return std::nullopt;
    return 0xC0A80001u;
  };
  zv::SetNetLookups(l);
  const int draws[] = {0, 16384, 32767};  // k = 0, 2 and 3
  plat::FixedRandom random(draws, 3);
  plat::SetRandomSource(&random);
  // The pauses advance this clock, so the waiting time can be read from it without the test really
  // sleeping.
  plat::ManualClock clock(1700000000000LL, true);
  plat::ScopedClock scoped(clock);

  EXPECT_EQ(VekorSetHelloServerHostName(1), 1);
  EXPECT_EQ(VekorSetHelloServerHostName(3), 3);  // ignored: slot 1 stays
  EXPECT_FALSE(VekorGetHelloServerIP());
  EXPECT_EQ(asked, std::vector<std::string>(4, "one.example"));
  // The draws give waits of 750, 2250 and 3000 ms, 6000 in all; there is none after the fourth
  // look-up.
  EXPECT_EQ(clock.NowMs() - 1700000000000LL, 750 + 2250 + 3000);
  EXPECT_EQ(zv::HelloServerIp(), 0u);
  EXPECT_EQ(zv::HelloServerPort(), 8001);

  asked.clear();
  // One failure and then an answer: the name is asked twice and the second result is kept.
  failuresLeft = 1;
  VekorSetHelloServerHostName(2);  // not configured: the default
  EXPECT_TRUE(VekorGetHelloServerIP());
  EXPECT_EQ(asked, std::vector<std::string>(2, "127.0.0.1"));
  EXPECT_EQ(zv::HelloServerIp(), 0xC0A80001u);
  EXPECT_EQ(zv::HelloServerPort(), 8001);

  // A port of its own (a stand-in service elsewhere); one out of range
  // keeps the default.
  for (auto [text, port] : {std::pair<const char*, uint16_t>{"18555", 18555}, {"0", 8001}, {"70000", 8001}}) {
    // Rewriting the file drops the host lines, and slot 2 is still chosen, so the default host is
    // asked. Each look-up reads the port setting afresh.
    ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), std::string("hello_server_port=") + text + "\n"));
    // The counter fell below zero in the earlier rounds; at 0 the very first look-up succeeds.
    failuresLeft = 0;
    EXPECT_TRUE(VekorGetHelloServerIP());
    EXPECT_EQ(zv::HelloServerPort(), port) << text;
  }
}

TEST_F(CoreToolsNet, AdapterAddressAndLinkFlag) {
  zv::NetLookups l;
  l.adapter = []() -> std::optional<std::array<uint8_t, 6>> { return std::nullopt; };
  zv::SetNetLookups(l);
  // Nines mark the buffer, so a write on the failing path would be seen.
  uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(VekorGetHostMacAddress(mac));
  EXPECT_EQ(mac[0], 9);  // left as it was
  l.adapter = []() -> std::optional<std::array<uint8_t, 6>> { return std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}; };
  zv::SetNetLookups(l);
  EXPECT_TRUE(VekorGetHostMacAddress(mac));
  EXPECT_EQ(mac[5], 6);

  EXPECT_EQ(VekorSetUpdLinkStatusSinceLoginOnline(1), 1);
  EXPECT_EQ(VekorGetUpdLinkStatusSinceLoginOnline(), 1);
  // Also puts the global flag back to its starting value of 0.
  EXPECT_EQ(VekorSetUpdLinkStatusSinceLoginOnline(0), 0);
  EXPECT_EQ(VekorGetUpdLinkStatusSinceLoginOnline(), 0);
}

}  // namespace
