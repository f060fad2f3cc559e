// What zvhost does besides running the core's life: the commands that drive
// it from its standard input (the account, contacts, the sign-in and chat
// messages) and the window messages of the core that it answers on its main
// form (chat received, send failure, presence stored). Everything here runs on the main
// thread, between the core's dispatch passes, through the core's exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "common/hostdocs.h"
#include "common/records.h"
#include "platform/module.h"
#include "platform/window.h"

namespace zvhost {

// The core's exports that the host calls.
struct Core {
  int32_t (*BigBang)() = nullptr;
  bool (*StartupThreads)() = nullptr;
  void (*SimulatedThreadDispatch)(int32_t) = nullptr;
  void (*Cool)() = nullptr;
  zv::ShareChunkSetter SetShareChunk = nullptr;
  void (*GetSysDevice)(SysDeviceRecord*) = nullptr;
  void (*SetSysDevice)(const SysDeviceRecord*) = nullptr;
  void (*GetActMaster)(ActMasterRecord*) = nullptr;
  void (*SetActMaster)(const ActMasterRecord*) = nullptr;
  void (*GetActChunk)(ActChunkRecord*) = nullptr;
  void (*SetActChunk)(const ActChunkRecord*) = nullptr;
  bool (*AddLink)(uint16_t, uint64_t, uint16_t, const char*, const char*, int32_t, uint16_t, const char*) = nullptr;
  int32_t (*LinkIndex)(uint16_t, uint64_t) = nullptr;
  bool (*GetLink)(int32_t, LinkChunkRecord*) = nullptr;
  bool (*SetLink)(int32_t, const LinkChunkRecord*) = nullptr;
  int32_t (*AddRelay2)(uint16_t, uint64_t) = nullptr;
  int32_t (*Relay2Index)(uint16_t, uint64_t) = nullptr;
  bool (*GetRelay2)(int32_t, Relay2ChunkRecord*) = nullptr;
  bool (*SetRelay2)(int32_t, const Relay2ChunkRecord*) = nullptr;
  void (*SetServerSignInFlag)(int32_t) = nullptr;
  bool (*OpenAccountDBs)() = nullptr;
  bool (*GetHelloServerIP)() = nullptr;
  void* (*AllocMem)(int32_t) = nullptr;
  void (*FreeMem)(int32_t, void*) = nullptr;
  void (*PostMessage2)(uint16_t, uint16_t, uint16_t, uint64_t, uint32_t, void*, uint32_t, uint16_t) = nullptr;
  plat::ModuleHandle module = nullptr;  // for the entries looked up by name

  // Finds every export; false (with a line on standard error) when one is
  // missing.
  bool Resolve(plat::ModuleHandle module);
};

// The window messages the host answers.
constexpr uint32_t kMsgVekorDispatch = 2290;  // the ticker's dispatch request
constexpr uint32_t kMsgChatReceived = 2236;   // a chat message, from the main widget VCO
constexpr uint32_t kMsgSendFailure = 2272;    // a chat message did not reach its contact
constexpr uint32_t kMsgPrsnUpdated = 2281;    // a contact's presence item was stored
// A command line waits in the host's queue (posted by the reader thread).
constexpr uint32_t kMsgCommand = plat::kMsgUser + 1;

class Driver {
 public:
  Driver(const Core& core, plat::WndHandle mainForm) : m_core(core), m_mainForm(mainForm) {}
  ~Driver();  // waits for a look-up of the hello server under way
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // One command line; what it did goes to standard output. False for a
  // line it does not understand (also said).
  bool Run(const std::string& line);
  // A window message of the core for the main form; true when it was one
  // of those the host answers (the block it carries is returned).
  bool OnWindowMessage(const plat::WindowMessage& m);
  // Called every 100 ms: follows the look-up of the hello server and a
  // sign-in at the server.
  void OnTick();
  // The "quit" command was given.
  bool QuitAsked() const { return m_quit; }

 private:
  bool Account(const std::string& args);
  bool Contact(const std::string& args);
  bool RelaySlot(const std::string& args);
  bool RelayFor(const std::string& args);
  bool SignIn(const std::string& args);
  bool Chat(const std::string& args);
  // The flags the local linker owns, set in its place.
  void SetSignedIn();
  // Sends the sign-in once the hello server's address is known.
  void SendSignIn();

  const Core& m_core;
  plat::WndHandle m_mainForm;
  uint16_t m_ui16SrvCls = 0;
  uint64_t m_ui64ZVID = 0;
  bool m_quit = false;
  // A sign-in at the server under way: when it began (tick count).
  bool m_waitingForServer = false;
  uint32_t m_signInStarted = 0;
  // The hello server's name is looked up on a thread of its own (with its
  // tries and pauses it can take seconds): the main form keeps its passes.
  enum : int { kLookupNone, kLookupRunning, kLookupFound, kLookupFailed };
  std::atomic<int> m_lookup{kLookupNone};
  std::thread m_lookupThread;
  uint8_t m_abDigest[16] = {};
};

}  // namespace zvhost
