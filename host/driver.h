// What zvhost does besides running the core's life: the commands that drive
// it from its standard input (the account, contacts, the sign-in and chat
// messages) and the window messages of the core that it answers on its main
// form (chat received, send failure, presence stored). Everything here runs on the main
// thread, between the core's dispatch passes, through the core's exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/hostdocs.h"
#include "common/msgnodes.h"
#include "common/records.h"
#include "platform/module.h"
#include "platform/window.h"

namespace zvhost {

// "class:number": a class 0 to 65535, a number 1 to 2^63-1.
bool ParseAccount(const std::string& text, uint16_t& cls, uint64_t& zvid);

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
  int32_t (*LinkCount)() = nullptr;
  int32_t (*Relay2Count)() = nullptr;
  bool (*AddLinkPrsnVcos)(uint16_t, uint64_t) = nullptr;
  int32_t (*SetLoginInfo)(int32_t, int32_t) = nullptr;
  int32_t (*GetHistoryAct)(uint16_t, uint64_t, HistoryActRecord*) = nullptr;
  uint32_t (*SetHandleLoginSplash)(uint32_t) = nullptr;
  uint32_t (*SetHandleRegister)(uint32_t) = nullptr;
  bool (*SysHistoryNew)() = nullptr;
  bool (*SysHistoryInitial)() = nullptr;
  bool (*SysHistoryLoadFile)() = nullptr;
  bool (*SysHistoryLoadXML)() = nullptr;
  bool (*LinkListSetDirty)(int32_t) = nullptr;
  bool (*LinkListGetDirty)() = nullptr;
  bool (*LinkListSave)() = nullptr;
  bool (*ChatNew)(const char*) = nullptr;
  bool (*ChatInitial)() = nullptr;
  bool (*ChatLoadFile)() = nullptr;
  bool (*ChatLoadXML)(int32_t, int32_t) = nullptr;
  bool (*ChatRebuild)(int32_t, const char*) = nullptr;
  bool (*ChatKeepRow)(const char*, const TZvChatMsgChunk*) = nullptr;
  bool (*ChatCloseKept)(const char*) = nullptr;
  bool (*ChatTakeSaveNews)(char*, int32_t*, int32_t*, int32_t*) = nullptr;
  int32_t (*ChatRowCount)() = nullptr;
  int32_t (*ChatMsgCount)() = nullptr;
  bool (*ChatGetMsg)(int32_t, TZvChatMsgChunk*) = nullptr;
  void (*ChatFree)() = nullptr;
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
constexpr uint32_t kMsgSignedIn = 2224;       // the account panel, and the sign-in splash with its result
constexpr uint32_t kMsgSignedOut = 2229;      // the account panel: signed out
constexpr uint32_t kMsgSignUpDone = 2225;     // the sign-up dialog: the new account is signed in
constexpr uint32_t kMsgSignUpResult = 2249;   // the sign-up dialog: it failed
constexpr uint32_t kMsgWentOffline = 2277;    // the account panel: offline
constexpr uint32_t kMsgContactAdded = 2286;   // a contact new to the list (plain values)
constexpr uint32_t kMsgContactChanged = 2287; // a contact became reachable or changed (plain values)
constexpr uint32_t kMsgReachable = 2226;      // the contact list: a contact became reachable
constexpr uint32_t kMsgUnreachable = 2227;    // the contact list: a contact signed out or went silent
constexpr uint32_t kMsgAddresses = 2231;      // the contact list: the server told where contacts are
// A command line waits in the host's queue (posted by the reader thread).
constexpr uint32_t kMsgCommand = plat::kMsgUser + 1;

class Driver {
 public:
  // Makes the sign-in splash and sign-up windows and opens the system
  // history (an empty one when the install has none).
  Driver(const Core& core, plat::WndHandle mainForm);
  ~Driver();  // saves the kept chat histories; waits for a look-up of the hello server under way
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // One command line; what it did goes to standard output. False for a
  // line it does not understand (also said).
  bool Run(const std::string& line);
  // A window message of the core for the main form; true when it was one
  // of those the host answers (the block it carries is returned).
  bool OnWindowMessage(const plat::WindowMessage& m);
  // Called every 100 ms: follows the look-up of the hello server and sends
  // the relay keep-alives when they are due.
  void OnTick();
  void SignInAgainForAnUnansweredKeepAlive();
  // The "quit" command was given.
  bool QuitAsked() const { return m_quit; }
  // Sets the account and signs it in at the server with the digests of its
  // saved sign-in, saved again at the answer; false (told) when refused.
  bool SignInSaved(uint16_t cls, uint64_t zvid, const std::string& nickname, const uint8_t server[16],
                   const uint8_t check[16]);
  // A chat to the contact in the smallest size that holds the text (at most
  // the long chat's 1024 bytes), kept in its chat history; false (told)
  // when it cannot go: no text, no sign-in, no such contact.
  bool SendChat(uint16_t cls, uint64_t zvid, const std::string& text);
  // Told of each chat received (2236), after it was kept in the history.
  std::function<void(uint16_t cls, uint64_t zvid, const std::string& text)> onChatReceived;
  // The account set by "account", for the requests of the HTTP task program.
  uint16_t ServiceClass() const { return m_ui16SrvCls; }
  uint64_t Zvid() const { return m_ui64ZVID; }

 private:
  // Says why the command was not done (and what it takes); false.
  bool Refuse(const std::string& command, const std::string& why);
  bool Account(const std::string& args);
  bool Contact(const std::string& args);
  bool RelaySlot(const std::string& args);
  bool RelayFor(const std::string& args);
  bool SignIn(const std::string& args);
  bool SignOut(uint32_t serviceNo);
  bool Chat(const std::string& args);
  // sizeName "short", "middle", "long", or empty: by the text's length.
  bool PostChat(uint16_t cls, uint64_t zvid, const std::string& text, const std::string& sizeName);
  bool Contacts();
  bool History(const std::string& args);
  // The contact the words name, its record copied; refused (for the
  // command) when they name none.
  bool ContactOf(const std::string& command, const std::string& args, uint16_t& cls, uint64_t& zvid,
                 LinkChunkRecord& c);
  bool Link(const std::string& args);
  bool Relays();
  bool RelayPeers();
  bool RelayKeepAlive(const std::string& args);
  bool RelayCheck(const std::string& args);
  // One relay keep-alive for each relay peer that leads to the relay.
  int SendRelayKeepAlives(uint16_t cls, uint64_t zvid);
  // A request with its data to the hello VCO, in a block of the type.
  bool PostToHello(uint32_t serviceNo, uint16_t type, const uint8_t* data, uint32_t len);
  // What the contact list and the link list tell the main form.
  bool OnContactMessage(const plat::WindowMessage& m);
  // Posts the sign-in (130002, or 130001 for an account offline) to the
  // local linker (for the server once the hello server's address is known).
  void SendSignIn(uint32_t serviceNo);
  void LookUpHelloServer();
  // False (told, the sign-in forgotten) when the settings cannot lead a
  // sign-in to the server: a key it needs missing or unusable.
  bool SettingsLeadToServer();
  // The kept server sign-in is sent again after the back-off (5 s, doubled
  // each time up to 60 s), with a line and a log line saying why.
  void RetryLater(const std::string& why);
  // No sign-in is sent again by itself (signed out, refused).
  void ForgetSignIn();
  void ForgetLiveSignIn();
  // Why the account is offline, and what brings it back.
  std::string OfflineWhy() const;
  void OnSplash(const plat::WindowMessage& m);
  void OnRegister(const plat::WindowMessage& m);
  // The chat row, sent or received, into the contact's chat history.
  void KeepChatRow(uint16_t cls, uint64_t zvid, bool mine, const std::string& text);
  void TellChatSaves();

  const Core& m_core;
  // The contacts by the text their chat histories are kept under.
  std::map<std::string, std::pair<uint16_t, uint64_t>> m_chatContacts;
  plat::WndHandle m_mainForm;
  uint16_t m_ui16SrvCls = 0;
  uint64_t m_ui64ZVID = 0;
  bool m_quit = false;
  bool m_refusalSaid = false;  // the command under way said why it was not done
  bool m_atServer = false;  // the sign-in under way goes to the server
  bool m_remember = false;  // and its check is kept for a sign-in on this machine
  // The relays kept alive (class, number) until sign-out or turning offline.
  std::vector<std::pair<uint16_t, uint64_t>> m_keptRelays;
  uint32_t m_tmRelayKeepAlive = 0;  // tick count of the last round
  plat::WndHandle m_splash = 0;
  plat::WndHandle m_register = 0;
  // The hello server's name is looked up on a thread of its own (with its
  // tries and pauses it can take seconds): the main form keeps its passes.
  enum : int { kLookupNone, kLookupRunning, kLookupFound, kLookupFailed };
  std::atomic<int> m_lookup{kLookupNone};
  std::thread m_lookupThread;
  // The settings' hello server name, resolved once at start.
  std::atomic<int> m_nameCheck{kLookupNone};
  std::thread m_nameCheckThread;
  bool m_hostUnresolved = false;  // told at start that it does not resolve
  // The offered digests of the sign-in under way; a server sign-in's are
  // kept to sign in again (m_bResignKept), a local one's cleared once posted.
  uint8_t m_abServerDigest[16] = {};
  uint8_t m_abCheckDigest[16] = {};
  bool m_bResignKept = false;
  bool m_bSignInWanted = false;  // a sign-in waits for the look-up; a sign-out cancels it
  bool m_bElsewhere = false;     // the last session ended for a sign-in elsewhere
  // The digests of the session at the server while another sign-in is
  // asked: the core keeps that session when the server refuses, and so
  // does the host with them.
  uint8_t m_abLiveServerDigest[16] = {};
  uint8_t m_abLiveCheckDigest[16] = {};
  bool m_bLiveKept = false;
  uint16_t m_ui16LiveSrvCls = 0;  // the account signed in at the server
  uint64_t m_ui64LiveZVID = 0;
  bool m_bAtServerNow = false;       // the splash told of an accepted server sign-in
  uint32_t m_ui32SignInNo = 130002;  // what the next server sign-in posts
  std::string m_settingsTold;        // the settings file's trouble as last told, "" none
  uint32_t m_tmSignInSent = 0;       // tick count of the server sign-in awaiting its answer, 0: none
  uint32_t m_tmListAsked = 0;        // tick count of the sign-in whose contact list has not come, 0: none
  uint32_t m_tmRetry = 0;            // tick count when the kept sign-in goes again, 0: not planned
  uint32_t m_ui32BackOffS = 5;
  bool m_bSignInForKeepAlive = false;  // the sign-in under way is for an unanswered keep-alive
  uint32_t m_tmKeepAliveAsked = 0;   // the server keep-alive a sign-in was sent for (its C time), 0: none
};

}  // namespace zvhost
