// Test fixture of the presence VCOs: the core's records, pools and
// services with the fourteen presence classes made by their own maker, a
// recording VCO in place of the hello VCO, one contact, and a window
// poster that records. Messages go through the real queues and dispatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/presence/prsnvco.h"
#include "corehub/presence/prsnvcorow.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "platform/window.h"
#include "tests/support/testing.h"

namespace prsntest {

constexpr uint16_t kCls = 1;
constexpr uint64_t kMe = 100001;
constexpr uint64_t kPeer = 500;
constexpr uint64_t kStranger = 777;

// What a presence VCO posted to the hello VCO.
struct Sent {
  uint32_t serviceNo;
  uint16_t packageType;
  TZvPrsnOutBlock block;  // as much as the type's block holds; zeros after
  std::string Text() const {
    std::string t;
    zv::prsn::GetDataRecord(block.Record, packageType == 5 ? kPrsnSmallRecord : kPrsnLargeRecord, t);
    return t;
  }
  int32_t Time() const { return VekorEncdecCBDt2AnsiCppDt(block.dtDate); }
};

inline std::vector<Sent>& SentLog() {
  static std::vector<Sent> log;
  return log;
}

class HelloRecorder : public TVekorVcoLogEntry {
 public:
  HelloRecorder() : TVekorVcoLogEntry(1, 0, 0) {}
  void VcoProc(TVekorMsgEntry* e) override {
    Sent s{e->m_ui32ServiceNo, e->m_ui16PackageType, {}};
    if (e->m_pPayload && e->m_ui16PackageType <= 7) {
      std::memcpy(&s.block, e->m_pPayload,
                  std::min<size_t>(sizeof(s.block), 12 + c_aui32VekorMsgDataCap[e->m_ui16PackageType]));
      VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
    }
    SentLog().push_back(s);
  }
};

struct Posted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
class Poster : public plat::MessagePoster {
 public:
  bool Post(plat::WndHandle, uint32_t m, uintptr_t wp, intptr_t lp) override {
    posted.push_back({m, wp, lp});
    return true;
  }
  std::vector<Posted> posted;
};

class PrsnVcoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_records.ok);
    SentLog().clear();
    ASSERT_TRUE(VekorCreatePools());
    ASSERT_TRUE(VekorCreateServices());
    VekorSetVcoFactory(1, [](uint16_t, uint16_t, uint64_t) -> TVekorVcoLogEntry* { return new HelloRecorder; });
    for (uint16_t c : zv::prsn::PresenceVcoClasses()) VekorSetVcoFactory(c, &zv::prsn::MakePresenceVco);
    ASSERT_TRUE(VekorSysInitialEnvVCOs());
    ASSERT_TRUE(VekorActInitialMyPrsnVcoClass());
    ASSERT_TRUE(VekorActInitialLinkPrsnVcoClass());
    zv::SetCoreUserIdentity(kCls, kMe);
    zv::SetCoreAccountFolder(m_install.install());  // the unzip's temporary files
    ASSERT_TRUE(VekorActInitialMyPrsnVCOs());
    ASSERT_TRUE(ILink_AddLinkActRes(kCls, kPeer, 0, "peer", "", 0, 255, ""));
    contact = ILink_GetLinkActResIndexBySrvClsZVID(kCls, kPeer);
    ASSERT_GE(contact, 0);
    ASSERT_TRUE(VekorAddLinkPrsnVCOs(kCls, kPeer));
    plat::SetMessagePoster(&poster);
    NewLogLines();
  }
  void TearDown() override {
    plat::SetMessagePoster(nullptr);
    VekorFreeServices();
    VekorFreePools();
    VekorSetVcoFactory(1, nullptr);
    for (uint16_t c : zv::prsn::PresenceVcoClasses()) VekorSetVcoFactory(c, nullptr);
    zv::SetCoreUserIdentity(1, 0);
    zv::SetCoreAccountFolder("");
  }

  // Posts a message to the own VCO of the kind (own true) or to the
  // contact's VCO, from the contact (or from), and runs the dispatch.
  // Returns what reached the hello VCO.
  std::vector<Sent> Deliver(bool own, uint16_t kind, uint32_t serviceNo, int32_t time,
                            const std::string* text = nullptr, bool large = false, uint64_t from = kPeer,
                            uint8_t form = kPrsnPlainForm) {
    uint16_t type = text ? (large ? 7 : 5) : 1;
    auto* in = static_cast<TZvPrsnInBlock*>(VekorAllocMem(type));
    EXPECT_NE(in, nullptr);
    if (!in) return {};
    in->ui16SrvCls = kCls;
    in->ui64ZVID = from;
    in->ui16Kind = kind;
    in->dtDate = VekorEncdecAnsiCppDt2CBDt(time);
    if (text) {
      size_t cap = large ? kPrsnLargeText : kPrsnSmallText;
      size_t n = std::min(text->size(), cap);
      in->Record.ui8Form = form;
      in->Record.abLength[0] = uint8_t(n >> 8);
      in->Record.abLength[1] = uint8_t(n);
      std::memcpy(in->Record.szText, text->data(), n);
    }
    uint16_t classNo = ClassOf(kind, own);
    if (own)
      VekorPostMessage2(c_ui16SrvMyPresence, classNo, kCls, kMe, serviceNo, in, 4, type);
    else
      VekorPostMessage2(c_ui16SrvLinkPresence, classNo, kCls, kPeer, serviceNo, in, 4, type);
    return Run();
  }
  // Delivers a received item of the kind with the given time.
  bool Receive(uint16_t kind, const std::string& text, int32_t time, bool large = false) {
    size_t before = poster.posted.size();
    Deliver(false, kind,
            large ? zvmsg::RecvC2C_PrsnUpdated_Data_FromHelVco : zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco, time,
            &text, large);
    return poster.posted.size() > before;
  }
  std::vector<Sent> Request(uint16_t kind, int32_t time, uint64_t from = kPeer) {
    return Deliver(true, kind, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco, time, nullptr, false, from);
  }
  // Dispatch passes until no message waits: a presence VCO's post to the
  // hello VCO is delivered by the pass after it.
  static std::vector<Sent> Run() {
    SentLog().clear();
    do VekorMsgDispatch();
    while (VekorMsgWaiting());
    return SentLog();
  }
  // The text as `gzip` packs it.
  std::string Gzip(const std::string& text) {
    std::string in = m_install.install() + "gz.txt";
    EXPECT_TRUE(plat::WriteFile(in, text));
    EXPECT_EQ(std::system(("gzip -n -f " + in).c_str()), 0);
    std::string out;
    EXPECT_TRUE(plat::ReadFile(in + ".gz", out));
    return out;
  }
  static uint16_t ClassOf(uint16_t kind, bool own) {
    const zv::prsn::Row* row = zv::prsn::RowOfKind(kind);
    return row ? static_cast<uint16_t>(own ? row->myClass : row->myClass + 1) : 0;
  }

  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = m_install.LogLines();
    std::vector<std::string> fresh;
    for (size_t i = m_seen; i < all.size(); ++i)
      if (!all[i].empty()) fresh.push_back(all[i]);
    m_seen = all.size();
    return fresh;
  }
  static uint32_t Used(int pool) { return g_pPools[pool]->m_ui32UsedCount; }

  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
  Poster poster;
  int32_t contact = -1;
  size_t m_seen = 0;
};

}  // namespace prsntest
