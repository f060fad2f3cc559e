// The platform link between the host and a companion program: a running
// mapping that marks the one instance, a queue mapping with two rings of
// fixed-size slots (to the host and from it) guarded by a two-flag
// protocol, and window messages for the handshake, data waiting,
// keep-alive and quit. One row of values per program.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/kernel/kobj.h"
#include "platform/window.h"

namespace zv {

struct TPlatformRunningMark {
  int32_t hMainForm;  // the program's main form
  int32_t i32Zero1;
  int32_t i32Zero2;
};
static_assert(sizeof(TPlatformRunningMark) == 12);

// Flags: 0 this side is inside the ring or trying to enter, 1 outside.
struct TPlatformMsgRing {
  uint32_t ui32WriteIndex;
  uint32_t ui32ReadIndex;
  uint32_t ui32Count;
  uint32_t ui32Capacity;
  int32_t i32WriterFlag;
  int32_t i32ReaderFlag;
  // N slots of S bytes follow
};
static_assert(sizeof(TPlatformMsgRing) == 24);
static_assert(offsetof(TPlatformMsgRing, i32WriterFlag) == 16 && offsetof(TPlatformMsgRing, i32ReaderFlag) == 20);

// The queue mapping's head; the ring from the host follows the slots of
// the ring to it, at 32 + N x S.
struct TPlatformMsgQueue {
  int32_t hPlatform;  // the host's window, written by the host
  int32_t hProgram;   // the program's window, written by the program
  TPlatformMsgRing ringToPlatform;
};
static_assert(sizeof(TPlatformMsgQueue) == 32);

// One slot: the code, then the program's payload.
struct TPlatformMsg {
  int32_t i32Code;
};
static_assert(sizeof(TPlatformMsg) == 4);

struct PlatformLinkValues {
  const char* program;      // its file in the program folder
  const char* queueName;    // the queue mapping
  const char* runningName;  // the running mapping
  uint32_t slots;           // N, also the waits before an operation gives up
  uint32_t slotSize;        // S
  uint32_t msgHandshake;    // program -> host
  uint32_t msgToPlatform;   // program -> host: slots wait
  uint32_t msgKeepAlive;    // host -> program
  uint32_t msgFromPlatform; // host -> program: slots wait
  uint32_t msgQuit;         // host -> program
  uint32_t keepAliveMs;     // the program's silence watch
  uint32_t keepAliveLimit;  // silent ticks borne; the next one ends the link
  uint32_t handshakeMs;

  size_t QueueSize() const { return 8 + 2 * (24 + size_t(slots) * slotSize); }
  size_t RingFromPlatform() const { return 32 + size_t(slots) * slotSize; }
};

extern const PlatformLinkValues kSocialHallLink;
extern const PlatformLinkValues kHttpTasksLink;
extern const PlatformLinkValues kSentinelLink;
// By the program's file name; nullptr for another name.
const PlatformLinkValues* PlatformLinkByProgram(const std::string& program);

enum class LinkSide { Program, Host };

// The program folder's zvhost, the process that started this one (the host
// starts its companions) or this one itself: by the kernel's record, not by
// a name.
bool IsHostProgram(pid_t pid);

TPlatformMsgRing* ReadRingOf(uint8_t* queue, const PlatformLinkValues& v, LinkSide side);
TPlatformMsgRing* WriteRingOf(uint8_t* queue, const PlatformLinkValues& v, LinkSide side);
// The oldest slot of the ring this side reads, copied out and zeroed in the
// ring; false when it is empty (or its head is out of range) or the ring
// could not be taken within N waits.
bool ReadPlatformMsg(uint8_t* queue, const PlatformLinkValues& v, LinkSide side, void* slot);
// One slot appended to the ring this side writes; false when it is full
// (or its head is out of range) or the ring could not be taken.
bool WritePlatformMsg(uint8_t* queue, const PlatformLinkValues& v, LinkSide side, const void* slot);
// Both rings as the program's set-up leaves them: empty, capacity N,
// writer's flag 0, reader's flag 1.
void ResetPlatformRings(uint8_t* queue, const PlatformLinkValues& v);

// The program's side. Its form gives every window message to OnMessage
// first; the link's timers are on that form.
class PlatformLinkProgram {
 public:
  enum class Start { Valid, SecondInstance, Failed };
  static constexpr uint32_t kTimerWait4Handshake = 0x7A01;
  static constexpr uint32_t kTimerWatchZVW4KeepAlive = 0x7A02;

  PlatformLinkProgram(const PlatformLinkValues& v, plat::WndHandle form);

  // The running mapping, {form, 0, 0} written when this is the one instance.
  Start CreateRunningMark();
  // The queue mapping, created or opened: +0 kept, +4 the form, both rings
  // reset. Then the handshake timer runs.
  bool CreatePlatformQueue();
  bool OnMessage(const plat::WindowMessage& m);
  // The message came from the host taken at the handshake (else logged).
  bool FromHost(const plat::WindowMessage& m) { return FromPlatform(m); }
  // Every slot the host has written, to onSlot; for a message of the host
  // that may follow slots whose data-waiting was lost.
  void DrainSlots();
  // Writes the slot and, when it went in, posts data-waiting to the host.
  bool Send(const void* slot);
  // Quit as the link does it: timers off, +0 and +4 cleared, onEnd.
  void Quit();

  // The host's window and process as the handshake took them (0 before it):
  // the word at +0 is read only until then.
  plat::WndHandle PlatformWindow() const;
  pid_t HostPid() const { return m_hostPid; }
  // The host forgotten and +0 cleared while it still holds the host's
  // window (a successor's is left; for a host taken without a handshake,
  // what +0 held then): the next handshake takes one anew.
  void Unlink();
  // A host found by the kernel, watched without a handshake: the
  // keep-alive count starts over and its messages count from now; its
  // window is taken from +0 at its first message, when it is its own.
  void TakeHost(pid_t pid);
  uint8_t* Queue() const { return m_queue.View(); }
  const PlatformLinkValues& Values() const { return m_v; }
  int32_t m_nKeepAliveTicks = 0;

  std::function<void(const uint8_t* slot)> onSlot;  // each slot drained
  std::function<void()> onHandshake;                // the handshake was posted
  std::function<void()> onKeepAlive;
  std::function<void()> onQuit;     // the quit message; default Quit()
  std::function<void()> onSilence;  // the tick past the limit; default onEnd
  std::function<void()> onEnd;      // default: kMsgQuit to the form
  // A host was taken: at the handshake, or in an ended host's place.
  std::function<void()> onHostTaken;
  // Whether the owner of the window at +0 may be the host; a refused one,
  // and a window no process owns, get no handshake. IsHostProgram unless
  // set.
  std::function<bool(pid_t owner)> acceptHost;

 private:
  bool FromPlatform(const plat::WindowMessage& m);
  bool IdentifyHost();
  void End();
  const PlatformLinkValues& m_v;
  plat::WndHandle m_form;
  plat::SharedMapping m_running;
  plat::SharedMapping m_queue;
  plat::WndHandle m_platform = 0;
  plat::WndHandle m_windowAtTake = 0;  // +0 when TakeHost took the host
  pid_t m_hostPid = 0;
  uint64_t m_hostStart = 0;  // of m_hostPid
};

// The host's side of one program's link (also the tests' fake host).
class PlatformLinkHost {
 public:
  PlatformLinkHost(const PlatformLinkValues& v, plat::WndHandle hostForm);

  // The queue mapping created or opened, the host's two flags 1, the form
  // written at +0.
  bool Open();
  // The live creator of the program's running mapping, else 0.
  pid_t ProgramPid() const;
  // A program that runs already is linked from +4, without a handshake.
  bool LinkRunning();
  // The program this host started: while it lives only its handshake is
  // taken (else, and with 0, the creator of the running mapping's).
  void Expect(pid_t pid) {
    m_expected = pid;
    m_expectedStart = plat::ProcessStartTime(pid);
  }
  // Link messages of the program (only from the creator of its running
  // mapping); true when it was one.
  bool OnMessage(const plat::WindowMessage& m);
  // Only while linked: writes and posts data-waiting.
  bool Write(const void* slot);
  bool Post(uint32_t message);
  bool Linked();
  plat::WndHandle ProgramWindow() const { return m_program; }
  pid_t LinkedPid() const { return m_pid; }
  uint8_t* Queue() const { return m_queue.View(); }
  const PlatformLinkValues& Values() const { return m_v; }
  void Close() { m_queue.Close(); }

  std::function<void(const uint8_t* slot)> onSlot;
  std::function<void(pid_t pid)> onHandshake;

 private:
  void Drain();
  const PlatformLinkValues& m_v;
  plat::WndHandle m_form;
  plat::SharedMapping m_queue;
  plat::WndHandle m_program = 0;
  pid_t m_pid = 0;
  uint64_t m_start = 0;  // of m_pid
  pid_t m_expected = 0;
  uint64_t m_expectedStart = 0;
  bool m_linked = false;
};

}  // namespace zv
