/*
 * Checks the link from the bottom up: first the sizes computed from each row of values, then the
 * rings alone in plain memory, then both ends of the link joined by real window messages. The ring
 * tests call the read and write functions directly and set head words and flags by hand to reach
 * states that normal use does not. The link tests run program and host in one process on a manual
 * clock, so timers fire only while Pass moves the time. Their usual order is running mark, queue
 * and host opening, then 500 ms for the handshake, before anything is sent.
 */
#include "common/platformlink.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"
#include "tests/support/child.h"
#include "tests/support/flipper.h"
#include "tests/support/testing.h"

namespace {

using zv::LinkSide;
using zv::PlatformLinkValues;

// The literals pin the layout both processes must agree on. For the first row, 300 slots of 5832
// bytes give 8 + 2 x (24 + 1749600) = 3499256, and the second ring starts at 32 + 1749600 =
// 1749632.
TEST(PlatformLinkValues, SizesAndPlacesOfTheThreeQueues) {
  struct Case {
    const PlatformLinkValues* v;
    size_t size, second;
  } cases[] = {
      {&zv::kSocialHallLink, 3499256, 1749632},
      {&zv::kHttpTasksLink, 5504056, 2752032},
      {&zv::kSentinelLink, 10296, 5152},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v->QueueSize(), c.size) << c.v->program;
    EXPECT_EQ(c.v->RingFromPlatform(), c.second) << c.v->program;
    EXPECT_EQ(zv::PlatformLinkByProgram(c.v->program), c.v);
  }
  EXPECT_EQ(zv::PlatformLinkByProgram("MV"), nullptr);
}

// A queue in plain memory as the program's set-up leaves it, the host's
// flags set as the host's opening sets them.
class RingTest : public ::testing::Test {
 protected:
  void Make(const PlatformLinkValues& v) {
    m_v = &v;
    // Exactly the queue's size, so an access past the last slot leaves the vector's memory.
    m_queue.assign(v.QueueSize(), 0);
    zv::ResetPlatformRings(Q(), v);
    // A first write by each writer leaves its flag 1, as in use.
    zv::WriteRingOf(Q(), v, LinkSide::Program)->i32WriterFlag = 1;
    zv::WriteRingOf(Q(), v, LinkSide::Host)->i32WriterFlag = 1;
  }
  uint8_t* Q() { return m_queue.data(); }
  // The code overwrites the first four bytes and the fill covers the rest, so comparing whole
  // slots also shows a partial or mixed copy.
  std::string Slot(int32_t code, char fill) {
    std::string s(m_v->slotSize, fill);
    std::memcpy(s.data(), &code, 4);
    return s;
  }
  bool Write(LinkSide side, const std::string& s) { return zv::WritePlatformMsg(Q(), *m_v, side, s.data()); }
  bool Read(LinkSide side, std::string& s) {
    // Filled with a marker first, so that a read that reports success without copying is noticed.
    s.assign(m_v->slotSize, '?');
    return zv::ReadPlatformMsg(Q(), *m_v, side, s.data());
  }
  const PlatformLinkValues* m_v = nullptr;
  std::vector<uint8_t> m_queue;
};

// Fills all 300 slots, frees one and fills it again, which takes the write index round the end of
// the ring while the order of reading must hold.
TEST_F(RingTest, AReadLeavesZerosAndAFullRingTakesTheNextAfterOneRead) {
  Make(zv::kSocialHallLink);
  const uint32_t n = m_v->slots;
  for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(Write(LinkSide::Program, Slot(int32_t(i), char('a' + i % 26)))) << i;
  EXPECT_FALSE(Write(LinkSide::Program, Slot(999, 'z')));  // the 301st
  std::string got;
  ASSERT_TRUE(Read(LinkSide::Host, got));
  EXPECT_EQ(got, Slot(0, 'a'));
  zv::TPlatformMsgRing* r = zv::WriteRingOf(Q(), *m_v, LinkSide::Program);
  // The slots start right behind the 24-byte head.
  const uint8_t* first = reinterpret_cast<uint8_t*>(r + 1);
  EXPECT_EQ(std::string(first, first + m_v->slotSize), std::string(m_v->slotSize, '\0'));
  // The write index wrapped: the next lands in the slot just read.
  ASSERT_TRUE(Write(LinkSide::Program, Slot(300, 'Z')));
  // 300 writes brought the index back to 0; the one after the read moved it to 1.
  EXPECT_EQ(r->ui32WriteIndex, 1u);
  // Slots 1 to 299 are still older than the one written into place 0, so 300 has to come last.
  for (uint32_t i = 1; i < n; ++i) {
    ASSERT_TRUE(Read(LinkSide::Host, got));
    EXPECT_EQ(got, Slot(int32_t(i), char('a' + i % 26)));
  }
  ASSERT_TRUE(Read(LinkSide::Host, got));
  EXPECT_EQ(got, Slot(300, 'Z'));
  EXPECT_FALSE(Read(LinkSide::Host, got));
  // Both sides must be outside again after their operations, the refused ones included; a flag
  // left at 0 would hold up the other side.
  EXPECT_EQ(r->i32ReaderFlag, 1);
  EXPECT_EQ(r->i32WriterFlag, 1);
  // The other ring is apart.
  EXPECT_FALSE(Read(LinkSide::Program, got));
  ASSERT_TRUE(Write(LinkSide::Host, Slot(7, 'h')));
  ASSERT_TRUE(Read(LinkSide::Program, got));
  EXPECT_EQ(got, Slot(7, 'h'));
}

TEST_F(RingTest, IndexesOutOfRangeAreAnEmptyRingToReadAndAFullOneToWrite) {
  Make(zv::kSentinelLink);
  std::string got;
  zv::TPlatformMsgRing* r = zv::WriteRingOf(Q(), *m_v, LinkSide::Program);
  // The ring has 20 slots, so 20 is the first index out of range, while a count of 20 is a valid
  // full ring. Each side depends on its own index and the count: a read index of 20 stops only the
  // read, a write index of 20 only the write, and a count of 21 stops both.
  struct Case {
    uint32_t write, read, count;
    bool canRead, canWrite;
  } cases[] = {
      {1, 0, 1, true, true}, {1, 20, 1, false, true}, {20, 0, 1, true, false},
      {0, 0, 21, false, false}, {0, 0, 20, true, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, false},
  };
  for (const Case& c : cases) {
    // Run before each operation, because a successful read changes the head the write is to be
    // tested with.
    auto set = [&] {
      r->ui32WriteIndex = c.write;
      r->ui32ReadIndex = c.read;
      r->ui32Count = c.count;
    };
    set();
    EXPECT_EQ(Read(LinkSide::Host, got), c.canRead) << c.write << " " << c.read << " " << c.count;
    set();
    EXPECT_EQ(Write(LinkSide::Program, Slot(1, 'x')), c.canWrite) << c.write << " " << c.read << " " << c.count;
  }
}

// The other process may write the head while an operation runs: each
// index and the count are read once, so a slot outside the ring is never
// touched (the queue is exactly its size, for the address sanitizer).
TEST_F(RingTest, AHeadWordFlippedUnderAnOperationIsReadOnce) {
  Make(zv::kSentinelLink);
  zv::TPlatformMsgRing* toHost = zv::WriteRingOf(Q(), *m_v, LinkSide::Program);
  struct Case {
    const char* what;
    uint32_t* word;
  } cases[] = {
      {"write index", &toHost->ui32WriteIndex},
      {"read index", &toHost->ui32ReadIndex},
      {"count", &toHost->ui32Count},
  };
  for (const Case& c : cases) {
    // 0x7FFFFFF0 is far beyond 20 slots: used as an index after a check made on another value, it
    // would reach well outside the queue.
    zvtest::Flipper flipper(c.word, 0x7FFFFFF0u);
    std::string got;
    // Many rounds, since the flip has to fall inside an operation to matter. Whether a single
    // write or read succeeds is left open.
    for (int i = 0; i < 20000; ++i) {
      const bool wrote = Write(LinkSide::Program, Slot(i, 'w'));
      // A slot read is one the ring held: a written one or the zeros a read left.
      if (Read(LinkSide::Host, got) && got != Slot(i, 'w') && got != std::string(m_v->slotSize, '\0')) {
        int32_t code;
        std::memcpy(&code, got.data(), 4);
        // Flipped words can bring up a slot from an earlier round. It must still be whole: the
        // code it carries, with that round's fill behind it.
        ASSERT_EQ(got, Slot(code, 'w')) << c.what << " " << wrote;
      }
    }
  }
}

// Each give-up takes N waits, and the random source sets their length: 300 slots take 300 ms with
// the value 0, so 1 ms a wait, and 3000 ms with 32767, so 10 ms. The 20 slots of the last row take
// 200 ms at 10 ms each.
TEST_F(RingTest, WithTheOtherFlagHeldAnOperationGivesUpAfterNWaits) {
  struct Case {
    const PlatformLinkValues* v;
    int r;
    uint32_t ms;
  } cases[] = {
      {&zv::kSocialHallLink, 0, 300},     {&zv::kSocialHallLink, 32767, 3000},
      {&zv::kHttpTasksLink, 0, 500},      {&zv::kSentinelLink, 32767, 200},
  };
  for (const Case& c : cases) {
    Make(*c.v);
    // The elapsed time is compared exactly, which a real clock would not allow.
    plat::ManualClock clock(1700000000000LL, true);
    plat::ScopedClock use(clock);
    plat::FixedRandom random(&c.r, 1);
    plat::SetRandomSource(&random);
    zv::TPlatformMsgRing* toHost = zv::WriteRingOf(Q(), *m_v, LinkSide::Program);
    toHost->i32ReaderFlag = 0;  // the host inside, for good
    uint32_t start = plat::TickCount();
    EXPECT_FALSE(Write(LinkSide::Program, Slot(1, 'x')));
    EXPECT_EQ(plat::TickCount() - start, c.ms) << c.v->program;
    // Giving up must take back the writer's own claim, or the host would find the ring held.
    EXPECT_EQ(toHost->i32WriterFlag, 1);
    EXPECT_EQ(toHost->ui32Count, 0u);
    zv::TPlatformMsgRing* fromHost = zv::ReadRingOf(Q(), *m_v, LinkSide::Program);
    // The flag held above belongs to the other ring, so this write goes through and leaves a slot
    // for the refused read to keep.
    ASSERT_TRUE(Write(LinkSide::Host, Slot(2, 'y')));
    fromHost->i32WriterFlag = 0;
    start = plat::TickCount();
    std::string got;
    EXPECT_FALSE(Read(LinkSide::Program, got));
    EXPECT_EQ(plat::TickCount() - start, c.ms) << c.v->program;
    EXPECT_EQ(fromHost->i32ReaderFlag, 1);
    EXPECT_EQ(fromHost->ui32Count, 1u);  // the slot stays
    // The source is a local of this round, so it is taken out before it goes.
    plat::SetRandomSource(nullptr);
  }
}

// The program's side against the fake host, both in this process, on a
// test clock.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : m_use(m_clock) {}
  void SetUp() override {
    // The link sees each message first, as its class requires. The pointer is tested because the
    // window exists before the link is made and after it is reset.
    m_programForm = plat::CreateWindow([this](const plat::WindowMessage& m) {
      if (m_program && m_program->OnMessage(m)) return;
      if (m.message == plat::kMsgQuit) m_ended = true;
    });
    m_hostForm = plat::CreateWindow([this](const plat::WindowMessage& m) {
      // Recorded before the host's object handles it, so Count also sees messages the object does
      // not take.
      m_hostGot.push_back(m.message);
      if (m_host) m_host->OnMessage(m);
    });
    m_program = std::make_unique<zv::PlatformLinkProgram>(zv::kSocialHallLink, m_programForm);
    m_host = std::make_unique<zv::PlatformLinkHost>(zv::kSocialHallLink, m_hostForm);
    // Replaces the default, which would post kMsgQuit to the form; either way ends in m_ended.
    m_program->onEnd = [this] { m_ended = true; };
    m_program->onSlot = [this](const uint8_t* s) {
      int32_t code;
      std::memcpy(&code, s, 4);
      m_programGot.push_back(code);
    };
    m_host->onSlot = [this](const uint8_t* s) {
      int32_t code;
      std::memcpy(&code, s, 4);
      m_hostSlots.push_back(code);
    };
  }
  // The two ends hold the handles of these windows, so they go first.
  void TearDown() override {
    m_program.reset();
    m_host.reset();
    plat::DestroyWindow(m_programForm);
    plat::DestroyWindow(m_hostForm);
  }
  // Moves the clock in steps, running what is due.
  void Pass(int64_t ms, int64_t step = 100) {
    // Time moves in whole steps, so a span that is no multiple of the step is rounded up: 250 ms
    // becomes 300.
    for (int64_t t = 0; t < ms; t += step) {
      m_clock.Advance(step);
      // Repeated until nothing is left, so that messages posted by a handler run within the same
      // step.
      while (plat::ProcessMessages() > 0) {
      }
    }
  }
  std::string Slot(int32_t code) {
    std::string s(m_program->Values().slotSize, '\0');
    std::memcpy(s.data(), &code, 4);
    return s;
  }
  int Count(uint32_t message) const {
    int n = 0;
    for (uint32_t m : m_hostGot) n += m == message;
    return n;
  }

  // Declared before m_use, which takes it in the constructor and is destroyed before it.
  plat::ManualClock m_clock;
  plat::ScopedClock m_use;
  plat::WndHandle m_programForm = 0, m_hostForm = 0;
  std::unique_ptr<zv::PlatformLinkProgram> m_program;
  std::unique_ptr<zv::PlatformLinkHost> m_host;
  std::vector<uint32_t> m_hostGot;
  std::vector<int32_t> m_programGot, m_hostSlots;
  bool m_ended = false;
};

// Any process of the user may write +0. A window no process owns (its
// process ended) and a window of a process that is no host (neither the
// program folder's zvhost nor the one that started this program) get no
// handshake and a line each; the host's window written after them does.
TEST_F(LinkTest, TheHandshakeTakesOnlyAWindowOfAHost) {
  zvtest::TempInstall install;
  zvtest::Child gone, other;
  unsigned goneWindow = 0, otherWindow = 0;
  for (auto [child, window] : {std::pair{&gone, &goneWindow}, std::pair{&other, &otherWindow}}) {
    ASSERT_TRUE(child->Start(zvtest::BinDir() + "zvwindowpeer", {"serve"}));
    const std::string line = child->WaitFor("window ", 30000);
    ASSERT_EQ(std::sscanf(line.c_str(), "window %u", window), 1) << child->Output();
  }
  // SIGKILL gives the child no chance to clean up, so its window number stays behind without an
  // owner.
  ASSERT_EQ(::kill(gone.Pid(), SIGKILL), 0);
  // Waits for the end, so the process is really gone before its window is offered.
  ASSERT_NE(gone.Finish(30000), 0);

  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  const struct {
    const char* what;
    unsigned window;
    std::string logged;
  } refused[] = {
      {"ownerless", goneWindow, "the window " + std::to_string(goneWindow) + " at +0 belongs to no process"},
      {"not a host", otherWindow, "the window at +0 belongs to pid " + std::to_string(other.Pid()) + ", not a host"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    // Puts the window straight into the word at +0, as another process could.
    std::memcpy(m_program->Queue(), &c.window, 4);
    // One handshake interval, enough for the window to be looked at and refused.
    Pass(500);
    EXPECT_EQ(m_program->PlatformWindow(), 0u);
    EXPECT_EQ(m_program->HostPid(), 0);
    const std::vector<std::string> lines = install.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }));
  }
  // The live process would have printed the handshake message had it been posted to its window.
  EXPECT_EQ(other.Output().find("got 2394"), std::string::npos) << other.Output();
  // Overwrites the refused window at +0; the handshake timer must still be running to find it.
  ASSERT_TRUE(m_host->Open());
  Pass(500);
  EXPECT_EQ(Count(2394), 1);
  EXPECT_EQ(m_program->PlatformWindow(), m_hostForm);
  // Both ends live in this process, which IsHostProgram accepts as this one itself.
  EXPECT_EQ(m_program->HostPid(), ::getpid());
  ::kill(other.Pid(), SIGKILL);
  other.Finish(30000);
}

TEST_F(LinkTest, APreWrittenHostWindowSurvivesSetUpAndTheHandshakeComesOnTheFirstTick) {
  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  // The host creates the mapping here, so the program's set-up has to open it and keep +0 while it
  // resets the rings.
  ASSERT_TRUE(m_host->Open());
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  uint32_t at0 = 0;
  std::memcpy(&at0, m_program->Queue(), 4);
  EXPECT_EQ(at0, m_hostForm);
  // The host's window is the link's from the handshake on.
  EXPECT_EQ(m_program->PlatformWindow(), 0u);
  // The two spans place the first tick after 400 ms and no later than 500 ms.
  Pass(400);
  EXPECT_EQ(Count(2394), 0);
  Pass(100);
  EXPECT_EQ(Count(2394), 1);
  EXPECT_EQ(m_program->PlatformWindow(), m_hostForm);
  EXPECT_EQ(m_program->HostPid(), ::getpid());
  // The host accepts the handshake because the running mark was created by the process that sent
  // it.
  EXPECT_TRUE(m_host->Linked());
  EXPECT_EQ(m_host->ProgramWindow(), m_programForm);
  EXPECT_EQ(m_host->LinkedPid(), ::getpid());
  // A slot each way.
  ASSERT_TRUE(m_host->Write(Slot(100002).data()));
  ASSERT_TRUE(m_program->Send(Slot(200020).data()));
  Pass(100);
  EXPECT_EQ(m_programGot, std::vector<int32_t>{100002});
  EXPECT_EQ(m_hostSlots, std::vector<int32_t>{200020});
  // A second instance is told so.
  zv::PlatformLinkProgram second(zv::kSocialHallLink, m_programForm);
  // The first program still holds the running mapping, which is what marks the one instance.
  EXPECT_EQ(second.CreateRunningMark(), zv::PlatformLinkProgram::Start::SecondInstance);
}

TEST_F(LinkTest, DataWaitingBeforeTheHostWindowIsKnownIsIgnoredAndTheSlotsStay) {
  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  // The host writes behind the rules' back; +0 is still 0.
  uint8_t* q = m_program->Queue();
  ASSERT_TRUE(zv::WritePlatformMsg(q, zv::kSocialHallLink, LinkSide::Host, Slot(100003).data()));
  // 2402 is the data-waiting message from the host. No host has been taken yet, so it must not
  // drain the ring.
  plat::PostMessage(m_programForm, 2402, 0, 0);
  Pass(2000);
  EXPECT_TRUE(m_programGot.empty());
  EXPECT_EQ(zv::ReadRingOf(q, zv::kSocialHallLink, LinkSide::Program)->ui32Count, 1u);
  EXPECT_EQ(Count(2394), 0);  // the handshake waits for the host
  ASSERT_TRUE(m_host->Open());
  Pass(500);
  EXPECT_EQ(Count(2394), 1);
  // The earlier message was used up without effect, so data waiting has to be announced again for
  // the kept slot.
  plat::PostMessage(m_programForm, 2402, 0, 0);
  Pass(100);
  EXPECT_EQ(m_programGot, std::vector<int32_t>{100003});
}

TEST_F(LinkTest, KeepAlivesEvery80SecondsKeepTheProgramAndSilenceFor875SecondsEndsIt) {
  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  ASSERT_TRUE(m_host->Open());
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  Pass(500);
  ASSERT_TRUE(m_host->Linked());
  // Five spans of 80 seconds make 400 seconds in all, far beyond the limit, so the program lives
  // on only if each keep-alive starts the count over.
  for (int i = 0; i < 5; ++i) {
    Pass(80000);
    ASSERT_FALSE(m_ended) << i;
    ASSERT_TRUE(m_host->Post(2396));
  }
  // After the last keep-alive the program must outlast 83.9 seconds of silence and be ended by
  // 87.5 seconds.
  Pass(87500 - 3600);
  EXPECT_FALSE(m_ended);
  Pass(3600);
  EXPECT_TRUE(m_ended);
}

TEST_F(LinkTest, QuitClearsBothWindowsAndEnds) {
  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  ASSERT_TRUE(m_host->Open());
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  Pass(500);
  // 2401 is the quit message. No onQuit is set, so the default Quit() runs, clears the two words
  // and calls onEnd.
  ASSERT_TRUE(m_host->Post(2401));
  Pass(100);
  EXPECT_TRUE(m_ended);
  int32_t windows[2];
  std::memcpy(windows, m_program->Queue(), 8);
  EXPECT_EQ(windows[0], 0);
  EXPECT_EQ(windows[1], 0);
}

// Both calls are tried before the program exists and the write again once it is set up. No time
// passes in between, so the handshake timer cannot fire.
TEST_F(LinkTest, TheHostWritesNothingBeforeTheHandshake) {
  ASSERT_TRUE(m_host->Open());
  EXPECT_FALSE(m_host->Write(Slot(100000).data()));
  EXPECT_FALSE(m_host->Post(2396));
  ASSERT_EQ(m_program->CreateRunningMark(), zv::PlatformLinkProgram::Start::Valid);
  ASSERT_TRUE(m_program->CreatePlatformQueue());
  EXPECT_FALSE(m_host->Write(Slot(100000).data()));  // runs, but no handshake yet
  // A refused write must leave no slot behind that the program would later read as new.
  EXPECT_EQ(zv::ReadRingOf(m_program->Queue(), zv::kSocialHallLink, LinkSide::Program)->ui32Count, 0u);
}

}  // namespace
