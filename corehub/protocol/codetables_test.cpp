#include "corehub/protocol/codetables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/protocol_fixture.h"

namespace {

using prtest::kFixedPassphrase;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::Pkg;
using prtest::ProtocolTest;
using prtest::ScopedPacker;
using prtest::ScopedUnpacker;

// What the stand-in packers and unpackers saw.
struct Calls {
  // Holds the wire codes found in the entry at the time of the call, which shows that the encoder
  // sets them before the packer runs.
  std::vector<uint32_t> packedCodes;
  std::vector<uint16_t> packedClasses;
  std::vector<uint32_t> unpacked;
  std::vector<uint32_t> passphrases;
  // Passed back through bSendHere; 0 plays a packer that has routed the package itself.
  int32_t sendHere = 1;
} g_calls;

// A packer that takes its plain block and fills nothing more.
int32_t FakePack(CVcoHello&, const uint8_t*, THelSendEntry& e, int32_t& bSendHere) {
  g_calls.packedCodes.push_back(e.ui32WireCode);
  g_calls.packedClasses.push_back(e.ui16SizeClass);
  // The pool follows from the size class set by the encoder, so the later free finds the same
  // pool.
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(e.ui16SizeClass)]->Alloc());
  e.ui32PeerIP = prtest::kLoopback;
  e.ui16PeerPort = 9;
  bSendHere = g_calls.sendHere;
  return 1;
}

// Adds one item to both lists, so equal positions in unpacked and passphrases belong to the same
// call.
void FakeUnpack(CVcoHello&, uint32_t passphrase, const THelRecvEntry& e) {
  g_calls.unpacked.push_back(e.ui32WireCode);
  g_calls.passphrases.push_back(passphrase);
}

class CodeTableTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // g_calls outlives a test, so without this reset a test would see earlier calls and a sendHere
    // left at 0.
    g_calls = Calls{};
  }
  // Runs the encoder on a node; the payload (if any) is freed afterwards as
  // the send step does.
  int Encode(uint32_t serviceNo, uint16_t type, THelSendEntry& e) {
    // Types 0 to 7 get a payload block; the type for no payload is far above that and leaves the
    // pointer null.
    uint8_t* payload = type <= 7 ? static_cast<uint8_t*>(VekorAllocMem(type)) : nullptr;
    THelMsgEntry n{serviceNo, type, payload, nullptr, nullptr};
    // Clears pointers from an earlier call, whose blocks may now belong to the send queue and must
    // not be freed through this entry.
    e = THelSendEntry{};
    int r = m_hello->MsgEncoder(n, e);
    // After a 1 the blocks are queued or already returned, so freeing them here would be wrong.
    if (!r) {
      CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
      CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
    }
    if (payload) VekorFreeMem(type, payload);
    return r;
  }
};

TEST_F(CodeTableTest, TablesHoldSixtyFourRequestsAndOneHundredSixCodes) {
  size_t n;
  ZvEncoderRows(n);
  EXPECT_EQ(n, 64u);
  ZvDecoderRows(n);
  EXPECT_EQ(n, 106u);
  const TZvEncoderRow* r = ZvEncoderRow(110602);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ui32WireCode, 640103u);
  EXPECT_EQ(ZvEncoderRow(130200)->ui16PackageType, c_ui16ZvPackageTypeNone);
  EXPECT_EQ(ZvEncoderRow(110904)->ui16SizeClass, 3);
  EXPECT_EQ(ZvDecoderRow(630303)->call, EZvDecodeCall::HeadOnly);
  EXPECT_EQ(ZvDecoderRow(640103)->gate, EZvDecodeGate::SignedIn);
  // Higher codes such as 630303 exist, so this proves that the search wants an exact match and not
  // the next row.
  EXPECT_EQ(ZvDecoderRow(630301), nullptr);
}

// Covers both wordings, an unknown number and the rows that send nothing. 110603 appears twice:
// type 0 matches its row and gives 0 without a line, while type 1 is logged as a mismatch. 101900
// shows that a '-' row uses the longer text.
TEST_F(CodeTableTest, RefusedRequestsWriteTheirRowsLines) {
  struct Case {
    uint32_t serviceNo;
    uint16_t type;
    std::vector<std::string> lines;
  } cases[] = {
      {130100, 3, {"CVcoHello::MsgEncoder() case SendC2C_ShortMsg_FromChatDlgVco error: PackageType unmatch"}},
      {131000, 2, {"CVcoHello::MsgEncoder() case C2S_DeleteRelationship_FromDelRelaDlgVco unmatch"}},
      {110603, 0, {}},
      {110603, 1, {"CVcoHello::MsgEncoder() case SendC2C_PeerLogout_FromLocVco error: PackageType unmatch"}},
      {110604, 1, {}},
      {130200, 1,
       {"CVcoHello::MsgEncoder() case C2S_RegisterMasterAct_ReqVerifyCode_FromRegDlgVco error: PackageType unmatch"}},
      {101900, 5, {"CVcoHello::MsgEncoder() case ZVC2S_SRVNO_RelayPackage252 error: PackageType unmatch"}},
      {999999, 1, {"CVcoHello::MsgEncoder(): out of ui32ServiceNo"}},
  };
  for (const Case& c : cases) {
    THelSendEntry e;
    EXPECT_EQ(Encode(c.serviceNo, c.type, e), 0) << c.serviceNo;
    EXPECT_EQ(NewLogLines(), c.lines) << c.serviceNo;
  }
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  // These refusals come before a packer is called, so no package block may be in use.
  for (int pool : {10, 14, 15, 18, 19}) EXPECT_EQ(Used(pool), 0u) << pool;
}

TEST_F(CodeTableTest, FilledRowIsPackedEncapsulatedAndQueuedForSending) {
  ScopedPacker pack(130101, &FakePack);
  THelSendEntry e;
  ASSERT_EQ(Encode(130101, 4, e), 1);
  // The row of 130101 has type 4, size class 2 and wire code 640302, and the packer must see the
  // last two.
  EXPECT_EQ(g_calls.packedCodes, std::vector<uint32_t>{640302});
  EXPECT_EQ(g_calls.packedClasses, std::vector<uint16_t>{2});
  ASSERT_EQ(m_hello->m_ui32SendCount, 1u);
  THelSendEntry queued;
  ASSERT_EQ(m_hello->PeekUdpSendQueue(queued), 1);
  EXPECT_EQ(queued.ui32WireCode, 640302u);
  EXPECT_NE(queued.pPackageWire, nullptr);
  EXPECT_EQ(queued.ui32DeviceWord1, 0u);
  EXPECT_TRUE(NewLogLines().empty());

  // A packer that routed the package itself: success, nothing queued, no
  // block kept.
  g_calls.sendHere = 0;
  ASSERT_EQ(Encode(130101, 4, e), 1);
  // Still 1 from the first round, as are the pool counts below: the queued package keeps its
  // blocks and the second round's are back.
  EXPECT_EQ(m_hello->m_ui32SendCount, 1u);
  EXPECT_EQ(Used(20), 1u);
  EXPECT_EQ(Used(16), 1u);
}

TEST_F(CodeTableTest, RegistrationRequestSignsTheOpenAccountOutBeforeItLeaves) {
  ScopedPacker pack(130200, &FakePack);
  AddContact(1, 500);
  ASSERT_TRUE(ILink_AddLinkGroup(3, "group"));
  ASSERT_EQ(ILink_GetLinkGroupCount(), 1);
  ASSERT_TRUE(VekorActInitialWidgetVCOs());
  // Counted after the widgets are set up, so the drop checked below can be put down to the
  // sign-out.
  const int servicesBefore = g_pVekorServices[1]->VcoCount();
  THelSendEntry e;
  ASSERT_EQ(Encode(130200, c_ui16ZvPackageTypeNone, e), 1);
  EXPECT_EQ(zv::ServerSignInFlag(), 0);
  ActChunkRecord a;
  IActEnv_GetChunk(&a);
  EXPECT_EQ(a.bSignedOut, 1);
  EXPECT_EQ(a.bSignedIn, 0);
  SysDeviceRecord d = Device();
  EXPECT_EQ(d.bOnline, 0u);
  EXPECT_EQ(d.bSignedInAtServer, 0u);
  EXPECT_EQ(d.nServerState, 0u);
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
  EXPECT_LT(g_pVekorServices[1]->VcoCount(), servicesBefore);
  uint16_t cls;
  uint64_t zvid;
  zv::CurrentUserIdentity(cls, zvid);
  // Signing out clears contacts and groups but keeps the identity of the user.
  EXPECT_EQ(cls, kMySrvCls);
  EXPECT_EQ(zvid, kMyZVID);
  EXPECT_EQ(m_hello->m_ui32SendCount, 1u);

  // Signed out already: no second reset, the request still leaves.
  ILink_AddLinkGroup(4, "again");
  ASSERT_EQ(Encode(130200, c_ui16ZvPackageTypeNone, e), 1);
  // The group added after the first reset serves as a marker; a second reset would have removed it
  // and left 0.
  EXPECT_EQ(ILink_GetLinkGroupCount(), 1);
  EXPECT_EQ(m_hello->m_ui32SendCount, 2u);
}

TEST_F(CodeTableTest, RelayedChatGoesToTheServerOnlyForAContact) {
  THelSendEntry e;
  // No contact exists yet, so the request counts as handled although both queues stay empty.
  EXPECT_EQ(Encode(130103, 2, e), 1);
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
  // A contact, even one reached directly: the wrapper waits in the hello
  // queue as a ready entry for the hello server, and the encoder's own
  // entry sends nothing.
  AddContact(1, 500);
  uint8_t* payload = static_cast<uint8_t*>(VekorAllocMem(2));
  // Offset 12 skips the payload head. The class 1 and the id 500 then lie where the encoder reads
  // them and match the contact added above.
  PkgPutU16(payload + 12, 0, 1);
  PkgPutU64(payload + 12, 8, 500);
  THelMsgEntry n{130103, 2, payload, nullptr, nullptr};
  EXPECT_EQ(m_hello->MsgEncoder(n, e), 1);
  VekorFreeMem(2, payload);
  EXPECT_EQ(e.pPackagePlain, nullptr);
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  std::vector<THelSendEntry> ready = TakeReadyEntries();
  ASSERT_EQ(ready.size(), 1u);
  // The code of the relay wrapper, not the chat code from the encoder row, because the packer
  // queues its own package.
  EXPECT_EQ(ready[0].ui32WireCode, 630702u);
  EXPECT_EQ(ready[0].ui32PeerIP, prtest::kLoopback);
  EXPECT_EQ(ready[0].ui16PeerPort, m_serverPort);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(CodeTableTest, DecoderGatesTheSignedInGroupsOnTheSignedOutFlag) {
  ScopedUnpacker a(620102, &FakeUnpack);
  ScopedUnpacker b(640301, &FakeUnpack);
  ScopedUnpacker c(600102, &FakeUnpack);
  ScopedUnpacker d(630303, &FakeUnpack);
  auto decode = [&](uint32_t code) {
    Pkg p(code);
    THelRecvEntry e{};
    e.ui32WireCode = code;
    e.pPackage = p.bytes.data();
    m_hello->MsgDecoder(kFixedPassphrase, e);
  };
  SetSignedState(1, 0);
  for (uint32_t code : {620102u, 640301u, 600102u, 630301u}) decode(code);
  // 620102 and 640301 are held back by the gate and 630301 has no row, which leaves 600102 as the
  // one ungated code.
  EXPECT_EQ(g_calls.unpacked, std::vector<uint32_t>{600102});
  SetSignedState(0, 1);
  g_calls = Calls{};
  for (uint32_t code : {620102u, 640301u, 630303u}) decode(code);
  EXPECT_EQ(g_calls.unpacked, (std::vector<uint32_t>{620102, 640301, 630303}));
  // A head-only unpacker gets no passphrase.
  EXPECT_EQ(g_calls.passphrases, (std::vector<uint32_t>{kFixedPassphrase, kFixedPassphrase, 0}));
  EXPECT_TRUE(NewLogLines().empty());
}

// The refused numbers stand for three reasons: 110603 never sends, 130103 takes the relay kind of
// packer and 123456 is in no row.
TEST(CodeTableRows, FillingRefusesRowsThatTakeNoPackerOrAnotherKind) {
  EXPECT_FALSE(ZvSetPacker(110603, &FakePack));
  EXPECT_FALSE(ZvSetPacker(130103, &FakePack));
  EXPECT_FALSE(ZvSetPacker(123456, &FakePack));
  // The row's kind is checked whatever the function is, so even a null that would just empty the
  // slot is refused.
  EXPECT_FALSE(ZvSetRelayChatPacker(130100, nullptr));
  EXPECT_FALSE(ZvSetUnpacker(630301, &FakeUnpack));
  // Ours: the two direct acknowledgements.
  EXPECT_NE(ZvUnpacker(640201), nullptr);
  EXPECT_NE(ZvUnpacker(630401), nullptr);
}

}  // namespace
