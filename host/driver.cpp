#include "host/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/log.h"
#include "common/wirecodes.h"
#include "host/presencecmd.h"
#include "host/ptcastcmd.h"
#include "host/signinstandin.h"
#include "platform/files.h"
#include "platform/clock.h"

namespace zvhost {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kServiceEnvironment = 0;
constexpr uint16_t kClassHello = 1;
// A sign-in at the server that got no reply by then is given up.
constexpr uint32_t kSignInWaitMs = 20000;

void Say(const std::string& line) {
  std::fwrite("zvhost: ", 1, 8, stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

template <typename F>
bool Find(plat::ModuleHandle m, const char* name, F& out) {
  out = reinterpret_cast<F>(plat::FindEntry(m, name));
  if (!out) std::fprintf(stderr, "zvhost: the core has no %s\n", name);
  return out != nullptr;
}

// "class:number".
bool ParseAccount(const std::string& text, uint16_t& cls, uint64_t& zvid) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  char* end = nullptr;
  unsigned long c = std::strtoul(text.c_str(), &end, 10);
  if (end != text.c_str() + colon || c == 0 || c > 0x7FFE) return false;
  unsigned long long z = std::strtoull(text.c_str() + colon + 1, &end, 10);
  if (*end || z == 0) return false;
  cls = static_cast<uint16_t>(c);
  zvid = z;
  return true;
}

bool ParseNumber(const std::string& text, long min, long max, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && !*end && out >= min && out <= max;
}

bool ParseDigest(const std::string& hex, uint8_t out[16]) {
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    char* end = nullptr;
    unsigned long v = std::strtoul(pair, &end, 16);
    if (*end) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

std::string AccountText(uint16_t cls, uint64_t zvid) {
  return std::to_string(cls) + ":" + std::to_string(zvid);
}

// The first word of a line and the rest after one blank.
std::string Split(const std::string& line, std::string& rest) {
  size_t sp = line.find(' ');
  if (sp == std::string::npos) {
    rest.clear();
    return line;
  }
  rest = line.substr(sp + 1);
  return line.substr(0, sp);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The text of a chat's 1024-byte text region: a short text comes framed as
// a 40-byte plain text record, the others as they are, up to their end.
std::string RegionText(const uint8_t* r) {
  const uint8_t* text = r;
  size_t cap = 1024;
  if (r[0] == 0x20 && r[1] == 0 && r[2] == 40 && r[3] == 0 && r[4] == 0) {
    text = r + 5;
    cap = 40;
  }
  size_t n = 0;
  while (n < cap && text[n]) ++n;
  return std::string(reinterpret_cast<const char*>(text), n);
}

bool IsTemporarySession(int32_t s) { return s >= -100000 && s <= -1; }

}  // namespace

bool Core::Resolve(plat::ModuleHandle m) {
  module = m;
  return Find(m, "VekorBigBang", BigBang) && Find(m, "VekorStartupThreads", StartupThreads) &&
         Find(m, "VekorSimulatedThreadDispatch", SimulatedThreadDispatch) && Find(m, "VekorCool", Cool) &&
         Find(m, "VekorSetShareChunk", SetShareChunk) && Find(m, "ISysEnv_GetSysDevice", GetSysDevice) &&
         Find(m, "ISysEnv_SetSysDevice", SetSysDevice) && Find(m, "IActEnv_GetActMaster", GetActMaster) &&
         Find(m, "IActEnv_SetActMaster", SetActMaster) && Find(m, "IActEnv_GetChunk", GetActChunk) &&
         Find(m, "IActEnv_SetChunk", SetActChunk) && Find(m, "ILink_AddLinkActRes", AddLink) &&
         Find(m, "ILink_GetLinkActResIndexBySrvClsZVID", LinkIndex) && Find(m, "ILink_GetChunk", GetLink) &&
         Find(m, "ILink_SetChunk", SetLink) && Find(m, "ILink_AddRelay2ActRes", AddRelay2) &&
         Find(m, "ILink_GetRelay2ActResIndexBySrvClsZVID", Relay2Index) &&
         Find(m, "ILink_GetRelay2Chunk", GetRelay2) && Find(m, "ILink_SetRelay2Chunk", SetRelay2) &&
         Find(m, "VekorSetServerSignInFlag", SetServerSignInFlag) && Find(m, "VekorOpenAccountDBs", OpenAccountDBs) &&
         Find(m, "VekorGetHelloServerIP", GetHelloServerIP) && Find(m, "VekorAllocMem", AllocMem) &&
         Find(m, "VekorFreeMem", FreeMem) && Find(m, "VekorPostMessage2", PostMessage2);
}

bool Driver::Run(const std::string& line) {
  std::string args;
  std::string word = Split(line, args);
  bool ok = false;
  if (word == "account")
    ok = Account(args);
  else if (word == "contact")
    ok = Contact(args);
  else if (word == "relayslot")
    ok = RelaySlot(args);
  else if (word == "relayfor")
    ok = RelayFor(args);
  else if (word == "signin")
    ok = SignIn(args);
  else if (word == "chat")
    ok = Chat(args);
  else if (word == "quit")
    ok = m_quit = true;
  else if (word.empty())
    return true;
  else {
    bool known = false;
    ok = PresenceCommand(m_core.module, word, args, known);
    if (!known) ok = PortalCastCommand(m_core.module, word, args, known);
    if (!known) ok = false;
  }
  if (!ok && !m_quit)
    Say("cannot do \"" + word +
        "\"; commands: account, contact, relayslot, relayfor, signin, chat, presence, note, minispace, userdoc, "
        "minipage, recommurl, shortcut, announce, prsnitems, ptres, ptcast, quit");
  return ok;
}

// account CLASS:NUMBER NICKNAME
bool Driver::Account(const std::string& args) {
  std::vector<std::string> w = Words(args);
  uint16_t cls;
  uint64_t zvid;
  if (w.size() != 2 || !ParseAccount(w[0], cls, zvid)) return false;
  ActMasterRecord m{};
  m_core.GetActMaster(&m);
  m.ServiceClass = cls;
  m.ZVID = zvid;
  std::memset(m.Nickname, 0, sizeof(m.Nickname));
  std::memcpy(m.Nickname, w[1].data(), w[1].size() < 12 ? w[1].size() : 12);
  std::string number = std::to_string(zvid);
  std::memset(m.dn, 0, sizeof(m.dn));
  std::memcpy(m.dn, number.data(), number.size());
  // The account folder as the sign-in makes it, with its documents.
  std::string folder = plat::InstallFolder() + number + "\\";
  std::memset(m.szAccountFolder, 0, sizeof(m.szAccountFolder));
  std::memcpy(m.szAccountFolder, folder.data(), std::min(folder.size(), sizeof(m.szAccountFolder) - 1));
  if (!MakePresenceDocuments(folder, plat::InstallFolder())) Say("the presence documents could not be made");
  m_core.SetActMaster(&m);
  m_ui16SrvCls = cls;
  m_ui64ZVID = zvid;
  Say("account " + AccountText(cls, zvid) + " (" + w[1] + ")");
  return true;
}

// contact CLASS:NUMBER PORT LINKMODE SERVERRELAY: a contact on 127.0.0.1
// at the port, added when it is not one yet.
bool Driver::Contact(const std::string& args) {
  std::vector<std::string> w = Words(args);
  uint16_t cls;
  uint64_t zvid;
  long port, mode, relay;
  if (w.size() != 4 || !ParseAccount(w[0], cls, zvid) || !ParseNumber(w[1], 1, 65535, port) ||
      !ParseNumber(w[2], -1, 4, mode) || !ParseNumber(w[3], 0, 1, relay))
    return false;
  int32_t index = m_core.LinkIndex(cls, zvid);
  if (index < 0) {
    std::string nick = "contact-" + std::to_string(zvid);
    if (!m_core.AddLink(cls, zvid, 1, nick.c_str(), "", 0, 255, "")) return false;
    index = m_core.LinkIndex(cls, zvid);
  }
  LinkChunkRecord c;
  if (index < 0 || !m_core.GetLink(index, &c)) return false;
  c.ui32LanIP = c.ui32PublicIP = kLoopback;
  c.ui16LanPort = c.ui16PublicPort = static_cast<uint16_t>(port);
  c.nHandshakeType = static_cast<int32_t>(mode);
  c.bViaServerRelay = static_cast<int32_t>(relay);
  if (!m_core.SetLink(index, &c)) return false;
  Say("contact " + AccountText(cls, zvid) + " at 127.0.0.1:" + std::to_string(port) + ", link mode " +
      std::to_string(mode) + ", server relay " + std::to_string(relay));
  return true;
}

// relayslot CLASS:NUMBER SLOT RELAYCLASS:NUMBER PORT SESSION: the contact's
// relay slot 0-2 in use and answered, its relay on 127.0.0.1 at the port,
// with the session number the relay's packages to the contact carry.
bool Driver::RelaySlot(const std::string& args) {
  std::vector<std::string> w = Words(args);
  uint16_t cls, relayCls;
  uint64_t zvid, relay;
  long slot, port, session;
  if (w.size() != 5 || !ParseAccount(w[0], cls, zvid) || !ParseNumber(w[1], 0, 2, slot) ||
      !ParseAccount(w[2], relayCls, relay) || !ParseNumber(w[3], 1, 65535, port) ||
      !ParseNumber(w[4], 0, 0x7FFFFFFF, session))
    return false;
  int32_t index = m_core.LinkIndex(cls, zvid);
  LinkChunkRecord c;
  if (index < 0 || !m_core.GetLink(index, &c)) return false;
  LinkRelaySlotRecord& s = c.aRelaySlots[slot];
  s.bActive = 1;
  s.nState = 2;
  s.ui32IP = kLoopback;
  s.ui16Port = static_cast<uint16_t>(port);
  s.ui16SlotWord = relayCls;
  s.ui64RelayZVID = relay;
  s.nSlotValue = static_cast<int32_t>(session);
  if (!m_core.SetLink(index, &c)) return false;
  Say("relay slot " + std::to_string(slot) + " of " + AccountText(cls, zvid) + ": " + AccountText(relayCls, relay) +
      " at 127.0.0.1:" + std::to_string(port));
  return true;
}

// relayfor CLASS:NUMBER PORT SESSION: this client relays for the account,
// which it reaches on 127.0.0.1 at the port (as its relay keep-alives
// would have told), with the session number.
bool Driver::RelayFor(const std::string& args) {
  std::vector<std::string> w = Words(args);
  uint16_t cls;
  uint64_t zvid;
  long port, session;
  if (w.size() != 3 || !ParseAccount(w[0], cls, zvid) || !ParseNumber(w[1], 1, 65535, port) ||
      !ParseNumber(w[2], 0, 0x7FFFFFFF, session))
    return false;
  int32_t index = m_core.Relay2Index(cls, zvid);
  if (index < 0) {
    if (!m_core.AddRelay2(cls, zvid)) return false;
    index = m_core.Relay2Index(cls, zvid);
  }
  Relay2ChunkRecord r{};
  if (index < 0 || !m_core.GetRelay2(index, &r)) return false;
  r.bActive = 1;
  r.ui32IP = kLoopback;
  r.ui16Port = static_cast<uint16_t>(port);
  r.nRelayValue = 1;                                // the entry's direct flag
  r.ui32PeerTag = static_cast<uint32_t>(session);  // its session number
  if (!m_core.SetRelay2(index, &r)) return false;
  Say("relaying for " + AccountText(cls, zvid) + " at 127.0.0.1:" + std::to_string(port));
  return true;
}

void Driver::SetSignedIn() {
  ActChunkRecord a{};
  m_core.GetActChunk(&a);
  a.bSignedOut = 0;
  a.bSignedIn = 1;
  m_core.SetActChunk(&a);
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  d.bOnline = 1;
  d.bSignedInAtServer = 1;
  m_core.SetSysDevice(&d);
  m_core.SetServerSignInFlag(1);
  if (!m_core.OpenAccountDBs()) Say("the account's databases did not open");
  if (!MakePresenceVcosAtSignIn(m_core.module)) Say("the presence VCOs could not be made");
}

// signin local | signin server DIGEST (the account's server digest in hex,
// as the hello server knows it; never shown).
bool Driver::SignIn(const std::string& args) {
  std::vector<std::string> w = Words(args);
  if (m_ui64ZVID == 0 || w.empty()) return false;
  if (w[0] == "local" && w.size() == 1) {
    SetSignedIn();
    Say("signed in as " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " without the server");
    return true;
  }
  if (w[0] != "server" || w.size() != 2 || m_lookup == kLookupRunning || !ParseDigest(w[1], m_abDigest)) return false;
  if (m_lookupThread.joinable()) m_lookupThread.join();
  m_lookup = kLookupRunning;
  m_lookupThread = std::thread([this] { m_lookup = m_core.GetHelloServerIP() ? kLookupFound : kLookupFailed; });
  Say("looking up the hello server");
  return true;
}

Driver::~Driver() {
  if (m_lookupThread.joinable()) m_lookupThread.join();
}

void Driver::SendSignIn() {
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(3));
  if (!block) {
    Say("cannot do \"signin\": no memory block");
    return;
  }
  uint8_t* data = block + 12;
  std::memcpy(data, &m_ui16SrvCls, 2);
  std::memcpy(data + 8, &m_ui64ZVID, 8);
  std::memcpy(data + 42, &d.ui16DeviceValue, 2);
  data[113] = 0x80;  // no installation id yet
  std::memcpy(data + 114, m_abDigest, 16);
  std::memset(m_abDigest, 0, sizeof(m_abDigest));
  m_core.PostMessage2(kServiceEnvironment, kClassHello, 0, 0, zvsrvno::C2S_LoginMasterAct_FromLocVco, block, 130, 3);
  m_waitingForServer = true;
  m_signInStarted = plat::TickCount();
  Say("sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " sent to the hello server");
}

void Driver::OnTick() {
  int lookup = m_lookup;
  if (lookup == kLookupFound || lookup == kLookupFailed) {
    m_lookupThread.join();
    m_lookup = kLookupNone;
    if (lookup == kLookupFound) SendSignIn();
    else Say("the hello server's address is unknown");
  }
  if (!m_waitingForServer) return;
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  int32_t session = static_cast<int32_t>(d.nSessionNo);
  // The reply's session number replaces the temporary one, and the
  // session passphrase is derived from its words.
  if (session != 0 && !IsTemporarySession(session) && d.nSessionValue != 0) {
    m_waitingForServer = false;
    SetSignedIn();
    Say("signed in at the server as " + AccountText(m_ui16SrvCls, m_ui64ZVID));
    return;
  }
  if (plat::TickCount() - m_signInStarted > kSignInWaitMs) {
    m_waitingForServer = false;
    Say("the sign-in at the server got no answer (refused, or no server)");
  }
}

// chat CLASS:NUMBER short|middle|long TEXT: the text goes into the field of
// the size (40, 220 or 1024 bytes), cut when longer.
bool Driver::Chat(const std::string& args) {
  std::string rest;
  std::string who = Split(args, rest);
  std::string text;
  std::string size = Split(rest, text);
  uint16_t cls;
  uint64_t zvid;
  if (!ParseAccount(who, cls, zvid)) return false;
  uint32_t serviceNo, field;
  uint16_t type;
  if (size == "short") {
    serviceNo = zvsrvno::SendC2C_ShortMsg_FromChatDlgVco, field = 40, type = 2;
  } else if (size == "middle") {
    serviceNo = zvsrvno::SendC2C_MiddleMsg_FromChatDlgVco, field = 220, type = 4;
  } else if (size == "long") {
    serviceNo = zvsrvno::SendC2C_LongMsg_FromChatDlgVco, field = 1024, type = 7;
  } else {
    return false;
  }
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(type));
  if (!block) return false;
  uint8_t* data = block + 12;
  std::memcpy(data, &cls, 2);
  std::memcpy(data + 8, &zvid, 8);
  size_t n = text.size() < field ? text.size() : field;
  std::memcpy(data + 23, text.data(), n);
  m_core.PostMessage2(kServiceEnvironment, kClassHello, 0, 0, serviceNo, block, 23 + field, type);
  Say("chat to " + AccountText(cls, zvid) + " (" + size + ", " + std::to_string(n) + " bytes) posted");
  return true;
}

bool Driver::OnWindowMessage(const plat::WindowMessage& m) {
  if (m.message == kMsgPrsnUpdated) {
    ShowPrsnUpdated(m_core.module, m.wParam, m.lParam);
    return true;
  }
  if (m.message != kMsgChatReceived && m.message != kMsgSendFailure) return false;
  auto* block = reinterpret_cast<uint8_t*>(m.lParam);
  if (!block) return true;
  const uint8_t* data = block + 12;
  uint16_t cls;
  uint64_t zvid;
  std::memcpy(&cls, data, 2);
  std::memcpy(&zvid, data + 8, 8);
  std::string text = RegionText(data + 24);
  if (m.message == kMsgChatReceived)
    Say("2236 chat from " + AccountText(cls, zvid) + " (" + std::to_string(text.size()) + " bytes): " + text);
  else
    Say("2272 send failure to " + AccountText(cls, zvid) + " (" + std::to_string(text.size()) + " bytes): " + text);
  // Both come in blocks of the largest type, which the window side returns.
  m_core.FreeMem(7, block);
  return true;
}

}  // namespace zvhost
