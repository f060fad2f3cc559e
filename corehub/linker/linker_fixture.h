// Test fixture of the local linker: the core built in this process over a
// fresh install with the SQLite agent and the templates, the host's
// documents in their chunks, the system history open, and recording VCOs
// in place of the hello VCO, the account panel, the sign-in splash and the
// sign-up dialog. Messages go to the linker and the dispatch runs until the
// queues are empty.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/hostdocs.h"
#include "corehub/protocol/signinstate.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/testing.h"

namespace lktest {

// What a recorder keeps of one message. The data is a copy, so it outlives the freed block; it
// stays empty when the message had no payload.
struct Posted {
  uint16_t ui16Class;
  uint32_t ui32ServiceNo;
  uint16_t ui16Type;
  std::vector<uint8_t> data;  // the block's whole data part
  template <typename T>
  T At(size_t offset) const {
    // Copying the bytes allows any offset, aligned or not. Nothing checks the range: offset plus
    // the size of T must fit in data.
    T v;
    std::memcpy(&v, data.data() + offset, sizeof(T));
    return v;
  }
};
// Points at the running test's list between SetUp and TearDown. While it is null, recorders still
// handle and free messages but store nothing.
inline std::vector<Posted>* g_pPosted = nullptr;

// Lets the base class handle the message first, then copies the data part and frees the block.
// Base is the service class whose behaviour the recorder keeps.
template <typename Base>
class RecordingVco : public Base {
 public:
  explicit RecordingVco(uint16_t classNo) : Base(classNo) {}
  void VcoProc(TVekorMsgEntry* m) override {
    Base::VcoProc(m);
    Posted p{this->m_ui16VcoClassNo, m->m_ui32ServiceNo, m->m_ui16PackageType, {}};
    // The type indexes the capacity table, so it is bounded first. The whole capacity is copied,
    // not just the length the sender used.
    if (m->m_pPayload && m->m_ui16PackageType <= c_ui16ZvPackageType8) {
      const uint8_t* d = m->m_pPayload + c_ui32VekorMsgHeadSize;
      p.data.assign(d, d + c_aui32VekorMsgDataCap[m->m_ui16PackageType]);
      VekorFreeMem(m->m_ui16PackageType, m->m_pPayload);
    }
    if (g_pPosted) g_pPosted->push_back(std::move(p));
  }
};

// Class 1 needs the environment service as its base; the other recorded classes are widgets.
inline TVekorVcoLogEntry* MakeRecorder(uint16_t classNo, uint16_t, uint64_t) {
  if (classNo == 1) return new RecordingVco<TVekorEnvironmentSrv>(classNo);
  return new RecordingVco<TVekorWidgetSrv>(classNo);
}

// Sixteen different bytes, so a shifted or cut copy shows up in a comparison. Reply places them at
// 116 to 131.
inline constexpr uint8_t kWorld[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A host request or a reply, as its data part.
struct Data {
  // The size is fixed at construction and unwritten bytes stay zero. Put and Bytes check no bounds
  // and return the object so that calls can be chained.
  std::vector<uint8_t> bytes;
  explicit Data(size_t n) : bytes(n, 0) {}
  template <typename T>
  Data& Put(size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof(T));
    return *this;
  }
  Data& Bytes(size_t offset, const uint8_t* p, size_t n) {
    std::memcpy(bytes.data() + offset, p, n);
    return *this;
  }
};

class LinkerTest : public ::testing::Test {
 protected:
  // SetUp installs a recorder for these and TearDown removes it, so both loops follow this one
  // list.
  static constexpr uint16_t kRecorded[] = {1, 6, 8, 9};

  // Order matters: the recorders and the settings file are in place before the core starts, and
  // the history document is written before it is loaded. The list is connected first, so messages
  // recorded during the start are kept too.
  void SetUp() override {
    g_pPosted = &posted;
    for (uint16_t c : kRecorded) VekorSetVcoFactory(c, &MakeRecorder);
    install.CopyFromBin({"libsqlagent.so"});
    ASSERT_TRUE(plat::WriteFile(install.program() + "zvsettings.ini", "hello_server_host0=127.0.0.1\n"));
    ASSERT_EQ(VekorBigBang(), 1);
    ASSERT_TRUE(zv::CreateHostDocuments(&VekorSetShareChunk));
    zv::SetCoreLocalPort(7011);
    ASSERT_TRUE(plat::WriteFile(install.install() + "SysHistory.cfg.zv!", zv::BlankDocumentHead() + "<qelo:account_list/>" + zv::BlankDocumentTail()));
    ASSERT_TRUE(ISysHistory_New());
    ASSERT_TRUE(ISysHistory_Initial());
    ASSERT_TRUE(ISysHistory_LoadFile());
    ASSERT_TRUE(ISysHistory_LoadXML());
  }
  // The core stops before its chunks and factories go, and the list stays connected until then.
  // The sign-in flag is reset so that the next test in this process starts without it.
  void TearDown() override {
    VekorCool();
    zv::FreeHostDocuments(&VekorSetShareChunk);
    for (uint16_t c : kRecorded) VekorSetVcoFactory(c, nullptr);
    g_pPosted = nullptr;
    zv::SetServerSignInFlag(0);
  }

  // These accessors dereference the core's globals without a test, so they are for use once SetUp
  // has built the core.
  static TZvSysEnvConfig& Sys() { return *g_pZvSysEnvConfig; }
  static TZvDevice& Device() { return *g_pZvSysEnvConfig->pDevice; }
  static TZvActEnvConfig& Env() { return *g_pZvActEnvConfig; }
  static plat::StringList<TZvAccountLog>& Recent() { return *g_pZvSysEnvConfig->pRecentAccountList; }

  // Posts to the linker in a block of the type and runs the dispatch.
  void ToLinker(uint32_t serviceNo, const Data& d, uint16_t type) {
    auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
    ASSERT_NE(block, nullptr);
    // Zeroes the full capacity, so bytes past the request are not leftovers of an earlier block.
    // The request itself must fit the capacity of the type.
    std::memset(block + c_ui32VekorMsgHeadSize, 0, c_aui32VekorMsgDataCap[type]);
    std::memcpy(block + c_ui32VekorMsgHeadSize, d.bytes.data(), d.bytes.size());
    VekorPostMessage2(0, 2, 0, 0, serviceNo, block, static_cast<uint32_t>(d.bytes.size()), type);
    Run();
  }
  void ToLinkerEmpty(uint32_t serviceNo) {
    VekorPostMessage2(0, 2, 0, 0, serviceNo, nullptr, 0, 0);
    Run();
  }
  // Stops after 20 rounds even if messages still wait, so handlers that keep posting to each other
  // cannot hang a test.
  static void Run() {
    for (int i = 0; i < 20 && VekorMsgWaiting(); ++i) VekorMsgDispatch();
  }

  // What the host sets before it asks, then 130002.
  void SignIn(uint16_t cls, uint64_t zvid, const uint8_t server[16], const uint8_t check[16], bool atServer) {
    VekorSetShareChunk("g_ui16DoingLoginServiceClass", 4, 2, &cls);
    VekorSetShareChunk("g_ui64DoingLoginZVID", 6, 8, &zvid);
    // Widened to four bytes because the chunk is written with size 4; the last number in these
    // calls is the byte size of the value.
    int32_t link = atServer ? 1 : 0;
    VekorSetShareChunk("g_bLoginLinkServer", 2, 4, &link);
    // The 48 bytes hold the class at 0, the account number at 8 and the two digests at 16 and 32,
    // which fills the block exactly.
    ToLinker(130002, Data(48).Put<uint16_t>(0, cls).Put<uint64_t>(8, zvid).Bytes(16, server, 16).Bytes(32, check, 16), 1);
  }
  // The server's accepted reply to it.
  static Data Reply(uint16_t cls, uint64_t zvid, const uint8_t* world = kWorld) {
    Data d(144);
    // The last field, four bytes at 140, ends at the 144 bytes allocated; gaps such as 138 and 139
    // stay zero.
    d.Put<uint16_t>(0, cls).Put<uint64_t>(8, zvid).Put<uint8_t>(108, 1).Put<uint32_t>(112, 77);
    d.Bytes(116, world, 16).Put<uint32_t>(132, 0x0A000001).Put<uint16_t>(136, 4000).Put<uint32_t>(140, 555);
    return d;
  }
  // Signed in at the server with the digests.
  void SignInAtServer(uint16_t cls, uint64_t zvid, const uint8_t server[16], const uint8_t check[16]) {
    // The request has to run first, since the reply answers the sign-in it began.
    SignIn(cls, zvid, server, check, true);
    ToLinker(100000, Reply(cls, zvid), 3);
  }

  // Keeps the order of arrival and any repeats, so a test can compare the whole sequence.
  std::vector<uint32_t> PostedTo(uint16_t classNo) const {
    std::vector<uint32_t> out;
    for (const Posted& p : posted)
      if (p.ui16Class == classNo) out.push_back(p.ui32ServiceNo);
    return out;
  }
  // Gives the first match, whichever class received it. The pointer leads into posted, so it is
  // invalid once another message is recorded or the list is cleared.
  const Posted* Find(uint32_t serviceNo) const {
    for (const Posted& p : posted)
      if (p.ui32ServiceNo == serviceNo) return &p;
    return nullptr;
  }
  bool LogHas(const std::string& text) const {
    for (const std::string& line : install.LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The text must match in full, unlike LogHas, which accepts a part of a line.
  bool BoxShown(const std::string& text) const {
    for (const auto& b : boxes.boxes)
      if (b.text == text) return true;
    return false;
  }
  std::string AccountFolder(uint64_t zvid) const { return install.install() + std::to_string(zvid) + "/"; }

  zvtest::TempInstall install;
  plat::MessageBoxRecorder boxes;
  std::vector<Posted> posted;
};

// The main form's contact messages: 2286 and 2287 as (message, wParam, lParam).
struct MainFormPosts : plat::MessagePoster {
  struct Sent {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Sent> sent;
  // Passes each message on to the queue, recorded or not, so recording does not change delivery.
  bool Post(plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    if (m == 2286 || m == 2287) sent.push_back({m, wp, lp});
    return plat::PostToQueue(w, m, wp, lp);
  }
  size_t Count(uint32_t m) const {
    size_t n = 0;
    for (const Sent& s : sent) n += s.message == m;
    return n;
  }
};

// Signed in at the server as 1/12345, the contact list VCO recorded too.
class ContactsTest : public LinkerTest {
 protected:
  // Class 7 gets its recorder before the core is built, and the poster is set before the sign-in,
  // so mainForm also sees what the sign-in sends.
  void SetUp() override {
    VekorSetVcoFactory(7, &MakeRecorder);
    LinkerTest::SetUp();
    plat::SetMessagePoster(&mainForm);
    static constexpr uint8_t server[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                                           0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
    static constexpr uint8_t check[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                          0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};
    SignInAtServer(1, 12345, server, check);
    // Leaves tests with only their own messages in posted; mainForm.sent is not emptied.
    posted.clear();
  }
  // Undoes SetUp in reverse. The poster goes first because mainForm is destroyed with the fixture.
  void TearDown() override {
    plat::SetMessagePoster(nullptr);
    LinkerTest::TearDown();
    VekorSetVcoFactory(7, nullptr);
  }
  // Reads the whole record and writes it back with one field changed, so the other device fields
  // survive.
  static void SetDeviceOpen(bool open) {
    SysDeviceRecord d{};
    ISysEnv_GetSysDevice(&d);
    d.bNotBehindNat = open;
    ISysEnv_SetSysDevice(&d);
  }
  // An unknown contact fails the test with its number but does not stop it, and the caller gets a
  // zeroed record.
  static LinkChunkRecord Contact(uint64_t zvid) {
    LinkChunkRecord c{};
    int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(1, zvid);
    EXPECT_GE(i, 0) << zvid;
    if (i >= 0) ILink_GetChunk(i, &c);
    return c;
  }
  // Replaces the whole record, so start from what Contact returned and change the fields wanted.
  static void Write(uint64_t zvid, const LinkChunkRecord& c) {
    ASSERT_TRUE(ILink_SetChunk(ILink_GetLinkActResIndexBySrvClsZVID(1, zvid), &c));
  }
  // Counts across all recorded classes; use PostedTo when the receiver matters.
  size_t CountPosted(uint32_t serviceNo) const {
    size_t n = 0;
    for (const Posted& p : posted) n += p.ui32ServiceNo == serviceNo;
    return n;
  }

  MainFormPosts mainForm;
};

}  // namespace lktest
