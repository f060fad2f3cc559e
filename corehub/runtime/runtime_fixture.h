// Test fixture of the core runtime: a fresh program folder for the log,
// the pools and the services, and a VCO class that records what it gets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corehub/runtime/coreenv.h"
#include "corehub/signin/testrecords.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "tests/support/testing.h"

namespace rttest {

struct Delivery {
  std::string vco;
  uint32_t serviceNo;
  uint16_t packageType;
  uint8_t* payload;
};

// Records every message it is given (under its name) and returns the
// payload to its pool, like a well-behaved VCO; onProc runs first.
class RecordingVco : public TVekorVcoLogEntry {
 public:
  RecordingVco(std::string name, std::vector<Delivery>* log, uint16_t classNo = 0,
               uint16_t srvCls = 0, uint64_t zvid = 0)
      : TVekorVcoLogEntry(classNo, srvCls, zvid), m_name(std::move(name)), m_log(log) {}
  ~RecordingVco() override {
    if (m_destroyed) m_destroyed->push_back(m_name);
  }
  void VcoProc(TVekorMsgEntry* e) override {
    m_log->push_back({m_name, e->m_ui32ServiceNo, e->m_ui16PackageType, e->m_pPayload});
    if (onProc) onProc(e);
    if (m_freePayload && e->m_ui16PackageType <= 7) VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
  }

  std::function<void(TVekorMsgEntry*)> onProc;
  bool m_freePayload = true;
  std::vector<std::string>* m_destroyed = nullptr;

 private:
  std::string m_name;
  std::vector<Delivery>* m_log;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetCoreUserIdentity(1, 0);
    VekorSetSleepMillisec4VekorMsgDispatch(120);
    ASSERT_TRUE(VekorCreatePools());
    ASSERT_TRUE(VekorCreateServices());
  }
  void TearDown() override {
    VekorFreeServices();
    VekorFreePools();
    zv::SetCoreUserIdentity(1, 0);
  }

  // Log lines written since the last call.
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = m_install.LogLines();
    std::vector<std::string> fresh;
    for (size_t i = m_seenLines; i < all.size(); ++i)
      if (!all[i].empty()) fresh.push_back(all[i]);
    m_seenLines = all.size();
    return fresh;
  }

  // A block of the pool of the package type, with data byte 0 set to tag.
  static uint8_t* Block(uint16_t type, uint8_t tag = 0) {
    uint8_t* b = static_cast<uint8_t*>(VekorAllocMem(type));
    if (b) b[12] = tag;
    return b;
  }
  static uint32_t Used(int pool) { return g_pPools[pool]->m_ui32UsedCount; }

  // Registers the class queue and adds a recording VCO under the account.
  RecordingVco* AddRecorder(uint16_t service, uint16_t classNo, const std::string& name,
                            uint16_t srvCls = 0, uint64_t zvid = 0) {
    TVekorService* s = g_pVekorServices[service];
    EXPECT_EQ(s->NewVcoClass(classNo), 1);
    RecordingVco* v = new RecordingVco(name, &m_got, classNo, srvCls, zvid);
    if (s->AddVco(classNo, srvCls, v, zvid) < 0) {
      delete v;
      ADD_FAILURE() << "duplicate " << name;
      return nullptr;
    }
    return v;
  }
  // The names of the VCOs that got messages, in order of delivery.
  std::vector<std::string> Receivers() const {
    std::vector<std::string> r;
    for (const Delivery& d : m_got) r.push_back(d.vco);
    return r;
  }

  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
  size_t m_seenLines = 0;
  std::vector<Delivery> m_got;
  std::vector<std::string> m_destroyed;  // names of destroyed recording VCOs
};

}  // namespace rttest
