/*
 * Runs the message box inside the real dispatch, with copying receivers in place of the two VCOs
 * it posts to. ToBox sends a block and dispatches at once, so a forwarded message is in m_msgs
 * when it returns. The tests compare the whole data part of the block received, which shows bytes
 * that should have stayed behind as well as those that should arrive. Nearly every test ends by
 * checking that the pools are unused, since both the incoming and the forwarded block must be
 * returned.
 */
#include "corehub/signin/tempmsgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/runtime/runtime_fixture.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

struct Got {
  uint16_t classNo;
  uint64_t zvid;
  uint32_t serviceNo;
  uint16_t type;
  std::vector<uint8_t> data;  // the whole data part of the block
};
// Points at the running fixture's list, because the factory function has no other way to give the
// receivers a place to store messages.
std::vector<Got>* s_got = nullptr;

// Stands in for the main widget VCO and the system-message dialog: keeps a
// copy of what it gets and frees the block.
class CopyingVco : public TVekorWidgetSrv {
 public:
  using TVekorWidgetSrv::TVekorWidgetSrv;
  void VcoProc(TVekorMsgEntry* e) override {
    // Skips the 12-byte head and copies the pool's full capacity rather than the posted length, so
    // stray bytes behind the layout are seen too.
    const uint8_t* d = e->m_pPayload + 12;
    s_got->push_back({m_ui16VcoClassNo, m_ui64ZVID, e->m_ui32ServiceNo, e->m_ui16PackageType,
                      std::vector<uint8_t>(d, d + c_aui32VekorMsgDataCap[e->m_ui16PackageType])});
    VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
  }
};
TVekorVcoLogEntry* MakeCopying(uint16_t c, uint16_t s, uint64_t z) { return new CopyingVco(c, s, z); }

class TempMsgBoxTest : public rttest::RuntimeTest {
 protected:
  // The factories are set before the widget VCOs are started, so that classes 4 and 18 are made as
  // copying receivers. Account 500 is the one the dialog's message must reach in the last test.
  void SetUp() override {
    RuntimeTest::SetUp();
    s_got = &m_msgs;
    VekorSetVcoFactory(4, &MakeCopying);
    VekorSetVcoFactory(18, &MakeCopying);
    zv::SetCoreUserIdentity(1, 500);
    ASSERT_TRUE(VekorSysInitialEnvVCOs());
    ASSERT_TRUE(VekorSysInitialWidgetVCOs());
    ASSERT_TRUE(VekorActInitialWidgetVcoClass());
    ASSERT_TRUE(VekorActInitialWidgetVCOs());
    ASSERT_TRUE(ZvCreateMessageBoxes());
    // Throws away what the start-up logged, so later checks see the lines of their own test.
    NewLogLines();
  }
  void TearDown() override {
    // Comes before the base teardown, as a slot may still hold a block that has to go back to its
    // pool.
    ZvFreeMessageBoxes();
    VekorSetVcoFactory(4, nullptr);
    VekorSetVcoFactory(18, nullptr);
    RuntimeTest::TearDown();
  }

  // Posts data to the message box (service 0, class 3, account 0) and runs
  // the dispatch.
  static void ToBox(uint32_t serviceNo, uint16_t type, const std::vector<uint8_t>& data) {
    // The box frees this block after handling it. The data must fit the pool named by type.
    uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(type));
    ASSERT_NE(block, nullptr);
    if (!data.empty()) std::memcpy(block + 12, data.data(), data.size());
    VekorPostMessage2(0, 3, 0, 0, serviceNo, block, static_cast<uint32_t>(data.size()), type);
    VekorMsgDispatch();
  }
  static void AddContact(uint16_t srvCls, uint64_t zvid) {
    g_pZvLinkActRes->AddObject(ZvAccountKey(srvCls, zvid), new TZvLinkRes(srvCls, zvid, 0, "x", "", 0, 0, ""));
  }
  // A message of the long layout from the account; the bytes between the
  // fields are not part of it and must not travel on.
  static std::vector<uint8_t> LongMsg(uint16_t srvCls, uint64_t zvid, uint8_t sysFlag, const std::string& text) {
    std::vector<uint8_t> d(1048, 0);
    std::memcpy(&d[0], &srvCls, 2);
    // Fills the gap between class and account number with a marker that must not show up at the
    // receiver.
    std::memset(&d[2], 0xEE, 6);
    std::memcpy(&d[8], &zvid, 8);
    for (int i = 0; i < 7; ++i) d[16 + i] = static_cast<uint8_t>(0x31 + i);
    d[23] = sysFlag;
    std::memcpy(&d[24], text.data(), text.size());
    // Marks the last byte of the record, 24 + 1024 - 1, to show that it is carried to its end.
    d[1047] = 0x5A;
    return d;
  }
  void ExpectPoolsFree() {
    for (int p = 0; p <= 7; ++p) EXPECT_EQ(Used(p), 0u) << "pool " << p;
  }

  std::vector<Got> m_msgs;
};

TEST_F(TempMsgBoxTest, AStrangersLongMessageIsDroppedAndAContactsGoesToTheMainWidget) {
  std::vector<uint8_t> msg = LongMsg(1, 777, 0, "hello");
  // The same bytes are sent twice with the contact added in between, so the contact list alone
  // explains the different outcome.
  ToBox(100202, 7, msg);
  EXPECT_TRUE(m_msgs.empty());
  AddContact(1, 777);
  ToBox(100202, 7, msg);
  ASSERT_EQ(m_msgs.size(), 1u);
  EXPECT_EQ(m_msgs[0].classNo, 4);
  EXPECT_EQ(m_msgs[0].zvid, 0u);
  EXPECT_EQ(m_msgs[0].serviceNo, 111002u);
  EXPECT_EQ(m_msgs[0].type, 7);
  std::vector<uint8_t> want = msg;
  // The gap arrives as zeros, and the block is compared up to the 1350 bytes of its pool.
  std::memset(&want[2], 0, 6);
  want.resize(1350, 0);
  EXPECT_EQ(m_msgs[0].data, want);
  EXPECT_TRUE(NewLogLines().empty());
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, MessagesOfTheServiceGoOnCutWhenFlaggedAndAsAContactsMessageOtherwise) {
  ToBox(100209, 7, LongMsg(1, 888, 1, std::string(300, 'A')));
  ToBox(100209, 7, LongMsg(1, 888, 2, "短消息"));
  // Sent before the contact is added, so this one must vanish; four messages in give three out.
  ToBox(100209, 7, LongMsg(1, 888, 0, "from a stranger"));
  AddContact(1, 888);
  ToBox(100209, 7, LongMsg(1, 888, 0, "from a contact"));
  ASSERT_EQ(m_msgs.size(), 3u);

  std::vector<uint8_t> head(24, 0);
  std::vector<uint8_t> src = LongMsg(1, 888, 1, "");
  std::memcpy(head.data(), src.data(), 24);
  std::memset(&head[2], 0, 6);
  head[23] = 1;
  EXPECT_EQ(m_msgs[0].serviceNo, 111004u);
  EXPECT_EQ(m_msgs[0].type, 4);
  std::vector<uint8_t> want = head;
  // 300 letters go in and 215 come out, followed by zeros up to the pool's 250 bytes.
  want.resize(24 + 215, 'A');
  want.resize(250, 0);
  EXPECT_EQ(m_msgs[0].data, want);

  head[23] = 2;
  want = head;
  std::string text = "短消息";
  want.insert(want.end(), text.begin(), text.end());
  want.resize(250, 0);
  EXPECT_EQ(m_msgs[1].data, want);

  EXPECT_EQ(m_msgs[2].serviceNo, 111006u);
  EXPECT_EQ(m_msgs[2].type, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m_msgs[2].data[24])), "from a contact");
  EXPECT_EQ(m_msgs[2].data[1047], 0x5A);
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, RelationshipNoticesCarryTheirFieldsToTheMainWidget) {
  struct Case {
    uint32_t in;
    uint32_t out;
    std::vector<std::pair<int, int>> fields;  // first and last byte of each
  };
  // The ranges are written out here instead of using the Field tables, so a wrong table entry
  // shows. The range 17 to 66, for instance, stands for offset 17 and width 50.
  const Case cases[] = {
      {100204, 111100, {{0, 1}, {8, 15}, {16, 16}, {17, 66}, {68, 69}}},
      {100205, 111101, {{0, 0}, {2, 3}, {8, 15}, {16, 65}, {66, 67}}},
      {100206, 111102, {{0, 0}, {1, 50}, {52, 53}, {54, 55}, {56, 63}}},
      {100207, 111103, {{0, 0}, {1, 50}, {52, 53}, {54, 55}, {56, 63}}},
  };
  std::vector<uint8_t> in(100);
  // Values 1 to 100 are distinct and nonzero, so a shifted or leaked byte cannot pass for the
  // right one.
  for (int i = 0; i < 100; ++i) in[i] = static_cast<uint8_t>(i + 1);  // the temporary number too
  for (const Case& c : cases) {
    m_msgs.clear();
    ToBox(c.in, 2, in);
    ASSERT_EQ(m_msgs.size(), 1u) << c.in;
    EXPECT_EQ(m_msgs[0].classNo, 4);
    EXPECT_EQ(m_msgs[0].serviceNo, c.out);
    EXPECT_EQ(m_msgs[0].type, 2);
    // Starts from zeros and fills in the listed ranges, so gaps and the tail are expected to be
    // empty.
    std::vector<uint8_t> want(100, 0);
    for (auto [first, last] : c.fields)
      for (int i = first; i <= last; ++i) want[i] = in[i];
    EXPECT_EQ(m_msgs[0].data, want) << c.in;
  }
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, EmptyStepsFreeTheirBlockAndUnlistedNumbersAreLogged) {
  for (uint32_t s : {100200u, 100201u, 100203u, 100208u, 120400u}) ToBox(s, 1, {});
  EXPECT_TRUE(NewLogLines().empty());
  ToBox(100210, 5, {});
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"CVcoTempMsgBox::VcoProc() m_ui32ServiceNo=100210 out of range."}));
  // A block too small for the layout of its number is not read.
  AddContact(1, 777);
  // The bytes 0x09, 0x03 are 777 in little-endian order. The sender is a contact, so the size
  // check is what stops the message: pool 2 holds 100 bytes and the layout needs 1048.
  ToBox(100202, 2, {1, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x03});
  EXPECT_TRUE(m_msgs.empty());
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, WithoutAFreeBlockTheForwardIsDroppedWithItsLine) {
  std::vector<uint8_t> notice(100, 1);
  // Taken before the pool is drained, because the incoming notice needs a block of the same pool.
  // It is still in use while the handler runs, so the forward finds none free.
  uint8_t* in = static_cast<uint8_t*>(VekorAllocMem(2));
  std::memcpy(in + 12, notice.data(), notice.size());
  std::vector<void*> taken;
  while (void* b = VekorAllocMem(2)) taken.push_back(b);
  VekorPostMessage2(0, 3, 0, 0, 100204, in, 100, 2);
  VekorMsgDispatch();
  while (void* b = VekorAllocMem(4)) taken.push_back(b);
  // The message itself travels in pool 7, which still has blocks; its nonzero flag makes the
  // handler ask for pool 4, now empty.
  ToBox(100209, 7, LongMsg(1, 1, 1, "x"));
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "CVcoTempMsgBox::ProcS2C_CreateRelationship_VsMsg() error: pcemsg3 == NULL",
                               "CVcoTempMsgBox::ProcS2C_LoginMasterAct_LongMsg() error: pcemsg5 == NULL"}));
  EXPECT_TRUE(m_msgs.empty());
  // This call takes no pool number, so blocks of both pools can share one list.
  for (void* b : taken) VekorFreePayload(b);
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, FetchingAKeptMessageFromTheEmptyRingFindsNothing) {
  std::vector<uint8_t> key = LongMsg(1, 999, 1, "");
  key.resize(24);
  // The slots exist but the count is 0, so the walk compares nothing and ends in the log line.
  ToBox(120201, 1, key);
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"CVcoTempMsgBox::ProcGetS2C_SysMsg() 未找到对应的消息"}));
  EXPECT_TRUE(m_msgs.empty());
  ExpectPoolsFree();
}

TEST_F(TempMsgBoxTest, AKeptMessageThatMatchesGoesToTheSystemMessageDialog) {
  // Nothing in the system keeps messages; the lookup is shown on a ring
  // filled by hand: slot 126 kept, slot 127 (the tail) another sender's.
  std::vector<uint8_t> key = LongMsg(1, 999, 1, "");
  key.resize(24);
  TZvMessageBox* kept = g_ZvMessageBoxTable.apBoxes[126];
  // This code selects the layout of the create notice, whose flag lies at byte 16.
  kept->ui32WireCode = 620105;
  kept->ui16SrvCls = 1;
  kept->ui64ZVID = 999;
  std::memcpy(kept->abSendTime, &key[16], 7);
  kept->ui8SysFlag = 1;
  kept->nPoolIndex = 2;
  kept->pHeldBlock = static_cast<uint8_t*>(VekorAllocMem(2));
  // Byte i holds 0x80 + i, so byte 16 is 0x90 before the kept flag of 1 replaces it.
  for (int i = 0; i < 100; ++i) kept->pHeldBlock[12 + i] = static_cast<uint8_t>(0x80 + i);
  g_ZvMessageBoxTable.apBoxes[127]->ui64ZVID = 1000;
  g_ZvMessageBoxTable.ui32Head = 126;
  g_ZvMessageBoxTable.ui32Tail = 127;
  g_ZvMessageBoxTable.ui32Count = 2;

  ToBox(120201, 1, key);
  ASSERT_EQ(m_msgs.size(), 1u);
  EXPECT_EQ(m_msgs[0].classNo, 18);
  EXPECT_EQ(m_msgs[0].zvid, 500u);
  EXPECT_EQ(m_msgs[0].serviceNo, 111100u);
  EXPECT_EQ(m_msgs[0].data[16], 1);  // the kept flag in place of the data byte
  EXPECT_EQ(m_msgs[0].data[0], 0x80);
  EXPECT_EQ(m_msgs[0].data[69], 0x80 + 69);
  // Byte 67 lies between the 50-byte field and the last one, so it is not copied.
  EXPECT_EQ(m_msgs[0].data[67], 0);
  EXPECT_EQ(m_msgs[0].data[72], 0);  // the temporary number stays behind

  key[23] = 0;  // no kept message has this flag; the walk stops at the tail
  ToBox(120201, 1, key);
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"CVcoTempMsgBox::ProcGetS2C_SysMsg() 未找到对应的消息"}));
  EXPECT_EQ(m_msgs.size(), 1u);
  // A lookup takes nothing out of the ring, whether it finds a match or not.
  EXPECT_EQ(g_ZvMessageBoxTable.ui32Count, 2u);
  // Called here so that the pool check below sees the held block returned; the second call in
  // TearDown finds null slots.
  ZvFreeMessageBoxes();  // frees the held block
  ExpectPoolsFree();
}

}  // namespace
