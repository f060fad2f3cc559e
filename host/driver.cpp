#include "host/driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "common/fixedtext.h"
#include "common/log.h"
#include "common/settings.h"
#include "common/wirecodes.h"
#include "host/chathistoryopen.h"
#include "host/output.h"
#include "host/passdigests.h"
#include "host/presencecmd.h"
#include "host/ptcastcmd.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/netinfo.h"

namespace zvhost {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kServiceEnvironment = 0;
constexpr uint16_t kClassHello = 1;
constexpr uint16_t kClassLinker = 2;
constexpr uint32_t kSignIn = 130002;
constexpr uint32_t kOfflineSignIn = 130001;
constexpr uint32_t kSignOut = 130004;
constexpr uint32_t kSignInAnswerMs = 10000;
// A server keep-alive unanswered this long: the server lost the session.
constexpr uint32_t kKeepAliveAnswerS = 8;
// How long after a sign-in a contact not listed yet may still come.
constexpr uint32_t kContactListMs = 10000;
constexpr uint32_t kBackOffFirstS = 5;
constexpr uint32_t kBackOffMostS = 60;
constexpr uint32_t kTurnOffline = 130005;

constexpr char kEmptySysHistory[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF\n"
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "xmlns:rdfs=\"http://www.w3.org/2000/01/rdf-schema#\"\n"
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\">\n"
    "<qelo:seg_content><qelo:account_list/></qelo:seg_content>\n</rdf:RDF>";

template <typename F>
bool Find(plat::ModuleHandle m, const char* name, F& out) {
  out = reinterpret_cast<F>(plat::FindEntry(m, name));
  if (!out) std::fprintf(stderr, "zvhost: the core has no %s\n", name);
  return out != nullptr;
}

// Decimal digits only, no sign or blank, within max.
bool Digits(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (max - d) / 10) return false;
    n = n * 10 + d;
  }
  out = n;
  return true;
}

// A whole number within min..max, an optional minus sign before its digits.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
  bool minus = !text.empty() && text[0] == '-';
  uint64_t n = 0;
  if (!Digits(minus ? text.substr(1) : text, 0x7FFFFFFF, n)) return false;
  long v = minus ? -static_cast<long>(n) : static_cast<long>(n);
  if (v < min || v > max) return false;
  out = v;
  return true;
}

std::string AddressText(uint32_t ip, uint16_t port) { return plat::Ipv4Text(ip) + ":" + std::to_string(port); }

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

// The core reads the server's settings in its own library: they are read
// here too, so that a value it refused is named.
std::string SettingsTroubleNow() {
  zv::SettingU32("hello_server_port", 8001, 1, 0xFFFF);
  for (const char* key : {"hello_server_host0", "hello_server_host1", "hello_server_host2"}) zv::SettingText(key, "", 31);
  return zv::SettingsTrouble();
}

constexpr char kHostKey[] = "hello_server_host0";
constexpr char kPortKey[] = "hello_server_port";
constexpr size_t kHostNameMost = 31;  // the core's slot for the name

// What keeps the settings from leading a sign-in to the hello server: a
// key it needs missing (the core's defaults would send it where no server
// is) or a value it cannot use. box: the causes in the box's words; line:
// in the host's. Both empty when the settings stand.
struct SignInTrouble {
  std::string box, line;
};
SignInTrouble SignInSettingsTrouble() {
  SignInTrouble t;
  if (!zv::SettingsFileRead()) {
    // Something unreadable in its place is the file's own trouble.
    if (plat::PathExists(zv::SettingsPath())) {
      t.line = "zvsettings.ini could not be read";
      return t;
    }
    t.box = std::string("不存在(登录服务器需要其中的 ") + kHostKey + " 和 " + kPortKey + ")";
    t.line = std::string("there is no zvsettings.ini to name the hello server (") + kHostKey + ", " + kPortKey + ")";
    return t;
  }
  std::string missing, bad, badLine;
  for (const char* key : {kHostKey, kPortKey})
    if (!zv::SettingGiven(key)) missing += std::string(missing.empty() ? "" : ", ") + key;
  // A value the settings refuse is in the file's own trouble already; an
  // empty host name they take as a value.
  const std::string host = zv::SettingText(kHostKey, "");
  if (zv::SettingGiven(kHostKey) && (host.empty() || host.size() > kHostNameMost)) {
    if (host.empty()) bad = std::string(kHostKey) + "(应为至多 31 字节的主机名或地址)";
    badLine = std::string(kHostKey) + " is no host name of 1 to 31 bytes";
  }
  uint64_t port = 0;
  if (zv::SettingGiven(kPortKey) && (!Digits(zv::SettingText(kPortKey, ""), 0xFFFF, port) || port == 0))
    badLine += std::string(badLine.empty() ? "" : "; ") + kPortKey + " is no port from 1 to 65535";
  if (!missing.empty()) {
    t.box = "缺少登录服务器所需的键: " + missing;
    t.line = "zvsettings.ini lacks " + missing + ", which a sign-in at the server needs";
  }
  if (!bad.empty()) t.box += (t.box.empty() ? "" : "；") + std::string("这些值不能用于登录服务器: ") + bad;
  if (!badLine.empty()) t.line += (t.line.empty() ? "in zvsettings.ini " : "; ") + badLine;
  return t;
}

// One box for the file: what kept it from being read whole and what keeps
// it from leading a sign-in, the file named once.
std::string SettingsBoxText(const std::string& general, const std::string& signInCauses) {
  if (signInCauses.empty()) return general;
  if (general.empty()) return "设置文件" + signInCauses + "。\n" + zv::SettingsPath() + "\n登录服务器前请改正。";
  size_t at = general.find("。\n");
  return general.substr(0, at) + "；" + signInCauses + general.substr(at);
}

}  // namespace

bool ParseAccount(const std::string& text, uint16_t& cls, uint64_t& zvid) {
  size_t colon = text.find(':');
  uint64_t c = 0, z = 0;
  if (colon == std::string::npos || !Digits(text.substr(0, colon), 0xFFFF, c) ||
      !Digits(text.substr(colon + 1), 0x7FFFFFFFFFFFFFFFull, z) || z == 0)
    return false;
  cls = static_cast<uint16_t>(c);
  zvid = z;
  return true;
}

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
         Find(m, "ILink_GetLinkActResCount", LinkCount) && Find(m, "ILink_GetRelay2ActResCount", Relay2Count) &&
         Find(m, "VekorAddLinkPrsnVCOs", AddLinkPrsnVcos) && Find(m, "VekorSetLoginInfo", SetLoginInfo) &&
         Find(m, "ISysEnv_GetHistoryActByZVID", GetHistoryAct) &&
         Find(m, "IActEnv_SetHandle_IMPLoginSplash", SetHandleLoginSplash) &&
         Find(m, "IActEnv_SetHandle_IMPRegister", SetHandleRegister) && Find(m, "ISysHistory_New", SysHistoryNew) &&
         Find(m, "ISysHistory_Initial", SysHistoryInitial) && Find(m, "ISysHistory_LoadFile", SysHistoryLoadFile) &&
         Find(m, "ISysHistory_LoadXML", SysHistoryLoadXML) && Find(m, "ILinkList_SetDirty", LinkListSetDirty) &&
         Find(m, "ILinkList_GetDirty", LinkListGetDirty) && Find(m, "ILinkList_Update2DiskCache", LinkListSave) &&
         Find(m, "IChatHistory_New", ChatNew) && Find(m, "IChatHistory_Initial", ChatInitial) &&
         Find(m, "IChatHistory_LoadFile", ChatLoadFile) && Find(m, "IChatHistory_LoadXML", ChatLoadXML) &&
         Find(m, "IChatHistory_KeepRow", ChatKeepRow) && Find(m, "IChatHistory_CloseKept", ChatCloseKept) &&
         Find(m, "IChatHistory_TakeSaveNews", ChatTakeSaveNews) &&
         Find(m, "IChatHistory_Rebuild", ChatRebuild) &&
         Find(m, "IChatHistory_GetRowCount", ChatRowCount) && Find(m, "IChatHistory_GetMsgCount", ChatMsgCount) &&
         Find(m, "IChatHistory_GetMsgByIndex", ChatGetMsg) && Find(m, "IChatHistory_Free", ChatFree) &&
         Find(m, "VekorGetHelloServerIP", GetHelloServerIP) && Find(m, "VekorAllocMem", AllocMem) &&
         Find(m, "VekorFreeMem", FreeMem) && Find(m, "VekorPostMessage2", PostMessage2);
}

bool Driver::Run(const std::string& line) {
  std::string args;
  std::string word = Split(line, args);
  bool ok = false;
  m_refusalSaid = false;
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
  else if (word == "signout")
    ok = SignOut(kSignOut);
  else if (word == "offline")
    ok = SignOut(kTurnOffline);
  else if (word == "chat")
    ok = Chat(args);
  else if (word == "contacts")
    ok = Contacts();
  else if (word == "history")
    ok = History(args);
  else if (word == "link")
    ok = Link(args);
  else if (word == "relays")
    ok = Relays();
  else if (word == "relaypeers")
    ok = RelayPeers();
  else if (word == "relaykeepalive")
    ok = RelayKeepAlive(args);
  else if (word == "relaycheck")
    ok = RelayCheck(args);
  else if (word == "quit")
    ok = m_quit = true;
  else if (word.empty())
    return true;
  else {
    bool known = false;
    std::string why;
    ok = PresenceCommand(m_core.module, word, args, known, why);
    if (!known) ok = PortalCastCommand(m_core.module, word, args, known, why);
    if (!known) ok = false;
    if (!ok && !why.empty()) Refuse(word, why);
  }
  if (!ok && !m_quit && !m_refusalSaid)
    Say("cannot do \"" + word +
        "\"; commands: account, contact, contacts, link, relayslot, relayfor, relays, relaypeers, relaykeepalive, "
        "relaycheck, signin, signout, offline, chat, history, presence, note, minispace, userdoc, minipage, "
        "recommurl, shortcut, announce, prsnitems, ptres, ptcast, quit");
  return ok;
}

bool Driver::Refuse(const std::string& command, const std::string& why) {
  Say("cannot do \"" + command + "\": " + why);
  m_refusalSaid = true;
  return false;
}

// account CLASS:NUMBER NICKNAME
bool Driver::Account(const std::string& args) {
  std::vector<std::string> w = Words(args);
  uint16_t cls;
  uint64_t zvid;
  if (w.size() != 2) return Refuse("account", "it takes CLASS:NUMBER NICKNAME");
  if (!ParseAccount(w[0], cls, zvid))
    return Refuse("account", w[0] + " is no account: CLASS (0 to 65535):NUMBER (1 to 9223372036854775807)");
  ActMasterRecord m{};
  m_core.GetActMaster(&m);
  m.ServiceClass = cls;
  m.ZVID = zvid;
  std::memset(m.Nickname, 0, sizeof(m.Nickname));
  size_t nick = plat::GbkCutLength(w[1], 12);
  if (nick < w[1].size()) Say("the nickname was cut to " + std::to_string(nick) + " of its " + std::to_string(w[1].size()) + " bytes");
  std::memcpy(m.Nickname, w[1].data(), nick);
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
  static constexpr char kTakes[] =
      "contact CLASS:NUMBER PORT (1 to 65535) LINKMODE (-1 to 4) SERVERRELAY (0 or 1)";
  if (w.size() != 4) return Refuse("contact", std::string("it takes ") + kTakes);
  if (!ParseAccount(w[0], cls, zvid)) return Refuse("contact", w[0] + " is no account: " + kTakes);
  if (!ParseNumber(w[1], 1, 65535, port)) return Refuse("contact", w[1] + " is no port: " + kTakes);
  if (!ParseNumber(w[2], -1, 4, mode)) return Refuse("contact", w[2] + " is no link mode: " + kTakes);
  if (!ParseNumber(w[3], 0, 1, relay)) return Refuse("contact", w[3] + " is no server-relay flag: " + kTakes);
  int32_t index = m_core.LinkIndex(cls, zvid);
  if (index < 0) {
    // A made-up nickname that fits the 12 bytes of its field: the number,
    // or none for a longer one (shown as the account then).
    std::string number = std::to_string(zvid);
    std::string nick = number.size() <= 12 ? number : "";
    if (!m_core.AddLink(cls, zvid, 1, nick.c_str(), "", 0, 255, ""))
      return Refuse("contact", "the core did not add " + AccountText(cls, zvid) + " (is the account signed in?)");
    index = m_core.LinkIndex(cls, zvid);
    m_core.LinkListSetDirty(1);
  }
  // Its presence objects, as for a contact the link list brings; they can
  // be made once the account's are there (after the sign-in).
  m_core.AddLinkPrsnVcos(cls, zvid);
  LinkChunkRecord c;
  if (index < 0 || !m_core.GetLink(index, &c))
    return Refuse("contact", "the core does not hold " + AccountText(cls, zvid) + " " + LogSaysWhy());
  c.ui32LanIP = c.ui32PublicIP = kLoopback;
  c.ui16LanPort = c.ui16PublicPort = static_cast<uint16_t>(port);
  c.nHandshakeType = static_cast<int32_t>(mode);
  c.bViaServerRelay = static_cast<int32_t>(relay);
  if (!m_core.SetLink(index, &c)) return Refuse("contact", "the core did not take the contact's road");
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
  static constexpr char kTakes[] =
      "relayslot CLASS:NUMBER SLOT (0 to 2) RELAYCLASS:NUMBER PORT (1 to 65535) SESSION (0 to 2147483647)";
  if (w.size() != 5) return Refuse("relayslot", std::string("it takes ") + kTakes);
  if (!ParseAccount(w[0], cls, zvid)) return Refuse("relayslot", w[0] + " is no account: " + kTakes);
  if (!ParseNumber(w[1], 0, 2, slot)) return Refuse("relayslot", w[1] + " is no relay slot: " + kTakes);
  if (!ParseAccount(w[2], relayCls, relay)) return Refuse("relayslot", w[2] + " is no account: " + kTakes);
  if (!ParseNumber(w[3], 1, 65535, port)) return Refuse("relayslot", w[3] + " is no port: " + kTakes);
  if (!ParseNumber(w[4], 0, 0x7FFFFFFF, session)) return Refuse("relayslot", w[4] + " is no session number: " + kTakes);
  int32_t index = m_core.LinkIndex(cls, zvid);
  LinkChunkRecord c;
  if (index < 0 || !m_core.GetLink(index, &c)) return Refuse("relayslot", AccountText(cls, zvid) + " is no contact");
  LinkRelaySlotRecord& s = c.aRelaySlots[slot];
  s.bActive = 1;
  s.nState = 2;
  s.ui32IP = kLoopback;
  s.ui16Port = static_cast<uint16_t>(port);
  s.ui16SlotWord = relayCls;
  s.ui64RelayZVID = relay;
  s.nSlotValue = static_cast<int32_t>(session);
  if (!m_core.SetLink(index, &c)) return Refuse("relayslot", "the core did not take the relay slot");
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
  static constexpr char kTakes[] = "relayfor CLASS:NUMBER PORT (1 to 65535) SESSION (0 to 2147483647)";
  if (w.size() != 3) return Refuse("relayfor", std::string("it takes ") + kTakes);
  if (!ParseAccount(w[0], cls, zvid)) return Refuse("relayfor", w[0] + " is no account: " + kTakes);
  if (!ParseNumber(w[1], 1, 65535, port)) return Refuse("relayfor", w[1] + " is no port: " + kTakes);
  if (!ParseNumber(w[2], 0, 0x7FFFFFFF, session)) return Refuse("relayfor", w[2] + " is no session number: " + kTakes);
  int32_t index = m_core.Relay2Index(cls, zvid);
  if (index < 0) {
    if (!m_core.AddRelay2(cls, zvid))
      return Refuse("relayfor", "the core did not add " + AccountText(cls, zvid) + " (is the account signed in?)");
    index = m_core.Relay2Index(cls, zvid);
  }
  Relay2ChunkRecord r{};
  if (index < 0 || !m_core.GetRelay2(index, &r))
    return Refuse("relayfor", "the core does not hold " + AccountText(cls, zvid));
  r.bActive = 1;
  r.ui32IP = kLoopback;
  r.ui16Port = static_cast<uint16_t>(port);
  r.nRelayValue = 1;                                // the entry's direct flag
  r.ui32PeerTag = static_cast<uint32_t>(session);  // its session number
  r.tmLastKeepAlive = static_cast<uint32_t>(plat::TimeNow());  // heard just now
  if (!m_core.SetRelay2(index, &r)) return Refuse("relayfor", "the core did not take the relay");
  Say("relaying for " + AccountText(cls, zvid) + " at 127.0.0.1:" + std::to_string(port));
  return true;
}

Driver::Driver(const Core& core, plat::WndHandle mainForm) : m_core(core), m_mainForm(mainForm) {
  m_splash = plat::CreateWindow([this](const plat::WindowMessage& m) { OnSplash(m); });
  m_register = plat::CreateWindow([this](const plat::WindowMessage& m) { OnRegister(m); });
  m_core.SetHandleLoginSplash(m_splash);
  m_core.SetHandleRegister(m_register);
  // The recent accounts live in the system history; an install without
  // one starts with an empty list.
  std::string history = plat::InstallFolder() + "SysHistory.cfg.zv!";
  // It names the accounts signed in here: copies an older build left open
  // to others are closed to them before a save links one to a backup.
  for (const char* suffix : {"", ".bak", ".bak2"}) plat::NarrowFile(history + suffix);
  // Something in its place or a backup is the core's load to recover.
  if (!plat::PathExists(history) && !plat::PathExists(history + ".bak") && !plat::PathExists(history + ".bak2"))
    plat::WriteFile(history, kEmptySysHistory);
  if (!m_core.SysHistoryNew() || !m_core.SysHistoryInitial() || !m_core.SysHistoryLoadFile() ||
      !m_core.SysHistoryLoadXML())
    Say("the system history did not open");
  // A settings file that did not read whole, or cannot lead a sign-in to
  // the server, is told at once, as the other damaged files are, not first
  // when a sign-in goes unanswered. An install without one is told so at
  // its first sign-in at the server.
  const SignInTrouble signIn = SignInSettingsTrouble();
  m_settingsTold = SettingsBoxText(SettingsTroubleNow(), zv::SettingsFileRead() ? signIn.box : "");
  if (!m_settingsTold.empty()) {
    zv::LogAppendF("zvhost: %s did not read whole or lacks what a sign-in needs", zv::SettingsPath().c_str());
    plat::MessageBox(m_settingsTold, "注意", plat::kMbIconExclamation);
  }
  // The hello server's name is looked up off the main thread, so that one
  // that does not resolve is told at start too.
  const std::string host = zv::SettingText(kHostKey, "");
  if (zv::SettingsFileRead() && signIn.line.empty()) {
    m_nameCheck = kLookupRunning;
    m_nameCheckThread = std::thread([this, host] { m_nameCheck = plat::ResolveIpv4(host) ? kLookupFound : kLookupFailed; });
  }
}

bool Driver::SettingsLeadToServer() {
  const SignInTrouble t = SignInSettingsTrouble();
  if (t.line.empty()) return true;
  const std::string box = SettingsBoxText(SettingsTroubleNow(), t.box);
  // Told at start already, unless it changed since.
  const bool told = box == m_settingsTold;
  m_settingsTold = box;
  zv::LogAppendF("zvhost: the sign-in of %s at the server did not go: %s", AccountText(m_ui16SrvCls, m_ui64ZVID).c_str(),
                 t.line.c_str());
  Say("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " at the server cannot go: " + t.line +
      (told ? " (the box at start names the file)" : ":\n" + box) + "; not sent, nor again by itself");
  ForgetSignIn();
  return false;
}

// signin server|local PASSWORD [remember]: the password's digests (never
// shown) go to the local linker; at the server once the hello server's
// address is known. "remember" (at the server) keeps the check of the
// password for a sign-in on this machine later, as the host's check box.
bool Driver::SignIn(const std::string& args) {
  std::vector<std::string> w = Words(args);
  bool remember = w.size() == 3 && w[0] == "server" && w[2] == "remember";
  if (m_ui64ZVID == 0) return Refuse("signin", "no account yet: account CLASS:NUMBER NICKNAME first");
  if ((w.size() != 2 && !remember) || (w[0] != "server" && w[0] != "local"))
    return Refuse("signin", "it takes signin server PASSWORD [remember] or signin local PASSWORD");
  if (m_lookup == kLookupRunning && m_bSignInWanted)
    return Refuse("signin", "the hello server is being looked up for a sign-in");
  if (m_bAtServerNow && m_bResignKept && !m_bLiveKept && w[0] == "server") {
    std::memcpy(m_abLiveServerDigest, m_abServerDigest, 16);
    std::memcpy(m_abLiveCheckDigest, m_abCheckDigest, 16);
    m_bLiveKept = true;
  }
  PasswordDigests(w[1], m_abServerDigest, m_abCheckDigest);
  m_atServer = w[0] == "server";
  m_remember = remember;
  m_tmRetry = 0;
  if (!m_atServer) {
    SendSignIn(kSignIn);
    return true;
  }
  m_ui32SignInNo = kSignIn;
  LookUpHelloServer();
  return true;
}

bool Driver::SignInSaved(uint16_t cls, uint64_t zvid, const std::string& nickname, const uint8_t server[16],
                         const uint8_t check[16]) {
  if (m_lookup == kLookupRunning && m_bSignInWanted)
    return Refuse("signin", "the hello server is being looked up for a sign-in");
  if (!Account(AccountText(cls, zvid) + " " + nickname)) return false;
  std::memcpy(m_abServerDigest, server, 16);
  std::memcpy(m_abCheckDigest, check, 16);
  m_atServer = true;
  m_remember = true;
  m_tmRetry = 0;
  m_ui32SignInNo = kSignIn;
  LookUpHelloServer();
  return true;
}

void Driver::LookUpHelloServer() {
  if (!SettingsLeadToServer()) return;
  m_bSignInWanted = true;
  m_bElsewhere = false;
  // A look-up that a sign-out left running serves the new sign-in.
  if (m_lookup == kLookupRunning) {
    Say("the sign-in waits for the look-up of the hello server under way");
    return;
  }
  if (m_lookupThread.joinable()) m_lookupThread.join();
  m_lookup = kLookupRunning;
  m_lookupThread = std::thread([this] { m_lookup = m_core.GetHelloServerIP() ? kLookupFound : kLookupFailed; });
  Say("looking up the hello server");
}

void Driver::RetryLater(const std::string& why) {
  // The account was made by the first sign-in: again, only the request.
  m_ui32SignInNo = kOfflineSignIn;
  m_tmRetry = plat::TickCount() + m_ui32BackOffS * 1000;
  if (m_tmRetry == 0) m_tmRetry = 1;
  std::string line = why + "; signing in again at the server in " + std::to_string(m_ui32BackOffS) + " s";
  Say(line);
  zv::LogAppendF("zvhost: %s", line.c_str());
  m_ui32BackOffS = std::min<uint32_t>(m_ui32BackOffS * 2, kBackOffMostS);
}

Driver::~Driver() {
  // The last chance for rows whose saves failed: their loss is told.
  if (!m_core.ChatCloseKept(nullptr)) Say("a chat history was not saved: its rows not saved yet are lost");
  if (m_lookupThread.joinable()) m_lookupThread.join();
  if (m_nameCheckThread.joinable()) m_nameCheckThread.join();
  plat::DestroyWindow(m_splash);
  plat::DestroyWindow(m_register);
}

void Driver::SendSignIn(uint32_t serviceNo) {
  // Wiped digests are no password: such a sign-in would only be refused.
  if (std::all_of(std::begin(m_abServerDigest), std::end(m_abServerDigest), [](uint8_t b) { return b == 0; })) {
    Say("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " was not sent: no password is kept for it");
    return;
  }
  int32_t link = m_atServer ? 1 : 0;
  m_core.SetShareChunk("g_ui16DoingLoginServiceClass", 4, 2, &m_ui16SrvCls);
  m_core.SetShareChunk("g_ui64DoingLoginZVID", 6, 8, &m_ui64ZVID);
  m_core.SetShareChunk("g_bLoginLinkServer", 2, 4, &link);
  m_core.SetLoginInfo(0, m_atServer && m_remember ? 1 : 0);
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(1));
  if (!block) {
    Say("cannot do \"signin\": no memory block");
    return;
  }
  uint8_t* data = block + 12;
  std::memset(data, 0, 48);
  std::memcpy(data, &m_ui16SrvCls, 2);
  std::memcpy(data + 8, &m_ui64ZVID, 8);
  std::memcpy(data + 16, m_abServerDigest, 16);
  std::memcpy(data + 32, m_abCheckDigest, 16);
  // A sign-in at the server is kept to be sent again when it gets no
  // answer or the account falls offline; a local one is forgotten.
  m_bResignKept = m_atServer;
  if (!m_atServer) {
    std::memset(m_abServerDigest, 0, sizeof(m_abServerDigest));
    std::memset(m_abCheckDigest, 0, sizeof(m_abCheckDigest));
  }
  m_core.PostMessage2(kServiceEnvironment, kClassLinker, 0, 0, serviceNo, block, 48, 1);
  m_tmSignInSent = m_atServer ? std::max<uint32_t>(plat::TickCount(), 1) : 0;
  Say("sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + (m_atServer ? " sent to the hello server" : " asked"));
}

void Driver::ForgetLiveSignIn() {
  m_bLiveKept = false;
  std::memset(m_abLiveServerDigest, 0, sizeof(m_abLiveServerDigest));
  std::memset(m_abLiveCheckDigest, 0, sizeof(m_abLiveCheckDigest));
}

void Driver::ForgetSignIn() {
  ForgetLiveSignIn();
  m_bSignInWanted = false;
  m_bResignKept = false;
  m_tmRetry = 0;
  m_tmSignInSent = 0;
  m_ui32BackOffS = kBackOffFirstS;
  std::memset(m_abServerDigest, 0, sizeof(m_abServerDigest));
  std::memset(m_abCheckDigest, 0, sizeof(m_abCheckDigest));
}

// A service started anew knows no session of before and drops, unanswered,
// every package of it: the first keep-alive after its start then gets no
// answer, while the 150 s of silence that turn the account offline are far
// off. Signed in again at once over the live session, which the core keeps
// meanwhile, so that no road to a contact closes and no chat is refused.
void Driver::SignInAgainForAnUnansweredKeepAlive() {
  if (!m_bAtServerNow || !m_bResignKept || m_tmSignInSent || m_tmRetry || m_lookup != kLookupNone) return;
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  const uint32_t sent = d.tmLastKeepAlive;
  if (!d.bOnline || !sent || sent == m_tmKeepAliveAsked || static_cast<int32_t>(d.tmLastServerReply - sent) >= 0)
    return;
  if (static_cast<uint32_t>(plat::TimeNow()) - sent < kKeepAliveAnswerS) return;
  m_tmKeepAliveAsked = sent;
  Say("the server keep-alive of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " got no answer within " +
      std::to_string(kKeepAliveAnswerS) + " s, nothing heard from the server for " +
      std::to_string(static_cast<uint32_t>(plat::TimeNow()) - static_cast<uint32_t>(d.tmLastServerReply)) +
      " s; signing in again at the server as " + AccountText(m_ui16SrvCls, m_ui64ZVID));
  // Only the request, as after falling offline: the open account stays.
  m_bSignInForKeepAlive = true;
  m_atServer = true;
  m_ui32SignInNo = kOfflineSignIn;
  LookUpHelloServer();
}

std::string Driver::OfflineWhy() const {
  if (m_lookup == kLookupRunning || m_tmSignInSent) return "its sign-in at the server is under way";
  if (m_tmRetry && m_bResignKept) return "it signs in again at the server by itself";
  if (m_bElsewhere) return "it signed in elsewhere; signin server PASSWORD takes it back";
  return "signin server PASSWORD first";
}

// signout | offline: the link list saved when it changed, then 130004 or
// 130005 to the local linker.
bool Driver::SignOut(uint32_t serviceNo) {
  if (m_ui64ZVID == 0) return Refuse(serviceNo == kSignOut ? "signout" : "offline", "no account yet");
  m_keptRelays.clear();
  // Looked up or not, a sign-in not sent yet goes no more.
  if (m_lookup != kLookupNone && m_bSignInWanted)
    Say("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " that had not gone out is cancelled");
  // Asked for: the host does not sign in again by itself.
  ForgetSignIn();
  m_bAtServerNow = false;
  if (m_core.LinkListGetDirty() && !m_core.LinkListSave()) Say("the link list was not saved");
  if (!m_core.ChatCloseKept(nullptr)) Say("a chat history was not saved");
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(1));
  if (!block) return Refuse(serviceNo == kSignOut ? "signout" : "offline", "no memory block");
  std::memset(block + 12, 0, 16);
  std::memcpy(block + 12, &m_ui16SrvCls, 2);
  std::memcpy(block + 20, &m_ui64ZVID, 8);
  m_core.PostMessage2(kServiceEnvironment, kClassLinker, 0, 0, serviceNo, block, 16, 1);
  return true;
}

void Driver::OnTick() {
  constexpr uint32_t kRelayKeepAliveMs = 38000;
  if (!m_keptRelays.empty() && plat::TickCount() - m_tmRelayKeepAlive >= kRelayKeepAliveMs) {
    m_tmRelayKeepAlive = plat::TickCount();
    for (const auto& [cls, zvid] : m_keptRelays) SendRelayKeepAlives(cls, zvid);
  }
  TellChatSaves();
  uint32_t now = plat::TickCount();
  SignInAgainForAnUnansweredKeepAlive();
  if (m_tmSignInSent && now - m_tmSignInSent >= kSignInAnswerMs) {
    m_tmSignInSent = 0;
    // The server asked may be a default that stands in for a damaged line:
    // that, not the network, is for the user to mend.
    const std::string trouble = SettingsBoxText(SettingsTroubleNow(), SignInSettingsTrouble().box);
    if (!trouble.empty()) {
      // Told at start already, unless more has come to light since.
      if (trouble != m_settingsTold) Say(trouble);
      m_settingsTold = trouble;
      zv::LogAppendF("zvhost: the sign-in of %s was not answered with a damaged %s",
                     AccountText(m_ui16SrvCls, m_ui64ZVID).c_str(), zv::SettingsPath().c_str());
      Say("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) +
          " was not answered by the server the settings name (the lines above name the file); not signing in again by itself");
      ForgetSignIn();
      return;
    }
    if (m_bSignInForKeepAlive) {
      // The server is away, not started anew: the account goes offline
      // after its silence and signs in again from there, as before.
      m_bSignInForKeepAlive = false;
      Say("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " got no answer within " +
          std::to_string(kSignInAnswerMs / 1000) + " s either; the server seems away");
      return;
    }
    RetryLater("the sign-in of " + AccountText(m_ui16SrvCls, m_ui64ZVID) + " got no answer within " +
               std::to_string(kSignInAnswerMs / 1000) + " s");
  }
  if (m_tmRetry && static_cast<int32_t>(now - m_tmRetry) >= 0 && m_lookup == kLookupNone && m_bResignKept) {
    m_tmRetry = 0;
    m_atServer = true;
    Say("signing in again at the server as " + AccountText(m_ui16SrvCls, m_ui64ZVID));
    LookUpHelloServer();
  }
  if (int check = m_nameCheck; check == kLookupFound || check == kLookupFailed) {
    m_nameCheckThread.join();
    m_nameCheck = kLookupNone;
    if (check == kLookupFailed) {
      m_hostUnresolved = true;
      zv::LogAppendF("zvhost: %s of %s does not resolve", kHostKey, zv::SettingsPath().c_str());
      plat::MessageBox(std::string("设置文件中 ") + kHostKey + " 的主机名无法解析为地址。\n" + zv::SettingsPath() +
                           "\n登录服务器前请改正。",
                       "注意", plat::kMbIconExclamation);
    }
  }
  int lookup = m_lookup;
  if (lookup != kLookupFound && lookup != kLookupFailed) return;
  m_lookupThread.join();
  m_lookup = kLookupNone;
  // Signed out meanwhile: nothing goes.
  if (!m_bSignInWanted) {
    Say("the look-up of the hello server ended: no sign-in waits for it");
    return;
  }
  // The name is the settings file's: the user mends that, unless it
  // resolved before (the network is away then, and comes back).
  const std::string unknown = std::string("the hello server's address is unknown: ") + kHostKey +
                              " of zvsettings.ini names a host that does not resolve";
  if (lookup == kLookupFound) {
    SendSignIn(m_ui32SignInNo);
  } else if (m_bResignKept) {
    RetryLater(unknown);
  } else {
    Say(unknown + (m_hostUnresolved ? " (the box at start names the file)" : " (" + zv::SettingsPath() + ")") +
        "; not signing in again by itself");
    ForgetSignIn();
  }
}

// contacts: the contact list.
bool Driver::Contacts() {
  int32_t n = m_core.LinkCount();
  std::string line = "contacts (" + std::to_string(n) + "):";
  LinkChunkRecord c;
  for (int32_t i = 0; i < n; ++i)
    if (m_core.GetLink(i, &c)) {
      std::string nick(c.Nickname, strnlen(c.Nickname, sizeof(c.Nickname)));
      line += " " + AccountText(c.ServiceClass, c.ZVID) + " " + (nick.empty() ? "(no nickname)" : nick);
    }
  Say(line);
  return true;
}

// What the core's saves of the kept histories did: a failure once, and
// once the save that worked again, each with its rows.
void Driver::TellChatSaves() {
  char contact[24] = {};
  int32_t saved = 0, first = 0, last = 0;
  while (m_core.ChatTakeSaveNews(contact, &saved, &first, &last)) {
    std::string number(contact, strnlen(contact, sizeof(contact)));
    auto it = m_chatContacts.find(number);
    std::string who = it != m_chatContacts.end() ? AccountText(it->second.first, it->second.second) : number;
    std::string rows = first == last ? "row " + std::to_string(first) : "rows " + std::to_string(first) + " to " + std::to_string(last);
    if (saved)
      Say("the chat history of " + who + " is saved again: its " + rows + " with it");
    else
      Say("the chat " + rows + " of " + who + " could not be saved " + LogSaysWhy() + ": kept in memory until a save works");
  }
}

// The core keeps the contact's history open and saves it off this thread.
void Driver::KeepChatRow(uint16_t cls, uint64_t zvid, bool mine, const std::string& text) {
  std::string contact = std::to_string(zvid);
  m_chatContacts[contact] = {cls, zvid};
  auto row = std::make_unique<TZvChatMsgChunk>();
  std::memset(row.get(), 0, sizeof(TZvChatMsgChunk));
  std::memcpy(row->szText, text.data(), std::min(text.size(), sizeof(row->szText) - 1));
  row->bMine = mine ? 1 : 0;
  row->ui16SrvCls = mine ? m_ui16SrvCls : cls;
  row->ui64ZVID = mine ? m_ui64ZVID : zvid;
  row->tmSend = static_cast<int32_t>(plat::TimeNow());
  row->nFontIndex = 8;
  // The sender's name as the chat window shows it: mine, or the contact's.
  if (mine) {
    auto me = std::make_unique<ActMasterRecord>();
    m_core.GetActMaster(me.get());
    zv::PutText(row->szSenderName, zv::GetText(me->Nickname));
  } else if (const int32_t index = m_core.LinkIndex(cls, zvid); index >= 0) {
    auto link = std::make_unique<LinkChunkRecord>();
    if (m_core.GetLink(index, link.get())) zv::PutText(row->szSenderName, zv::GetText(link->Nickname));
  }
  if (!m_core.ChatKeepRow(contact.c_str(), row.get()))
    Say("the chat row of " + AccountText(cls, zvid) + " was not kept in its history " + LogSaysWhy());
}

// history CLASS:NUMBER: the rows of the contact's chat history.
bool Driver::History(const std::string& args) {
  uint16_t cls;
  uint64_t zvid;
  if (!ParseAccount(args, cls, zvid))
    return Refuse("history", (args.empty() ? std::string("no account given") : args + " is no account") +
                                 ": it takes history CLASS:NUMBER");
  // While an account is signed in only its contacts have a chat history:
  // another account's "0 rows" would read as a contact that never chatted.
  // Signed out, the histories kept on disk are read as they are.
  ActChunkRecord a{};
  m_core.GetActChunk(&a);
  if (m_ui64ZVID != 0 && !a.bSignedOut && m_core.LinkIndex(cls, zvid) < 0)
    return Refuse("history", AccountText(cls, zvid) + " is no contact");
  std::string contact = std::to_string(zvid);
  if (!OpenChatHistory(m_core, contact)) {
    m_core.ChatFree();
    Say("the chat history of " + AccountText(cls, zvid) + " could not be read " + LogSaysWhy());
    return true;
  }
  int32_t n = m_core.ChatMsgCount();
  Say("history of " + AccountText(cls, zvid) + ": " + std::to_string(n) + " rows");
  auto row = std::make_unique<TZvChatMsgChunk>();
  for (int32_t i = 0; i < n; ++i)
    if (m_core.ChatGetMsg(i, row.get()))
      Say(std::string("history ") + (row->bMine ? "to " : "from ") + AccountText(cls, zvid) + ": " +
          std::string(row->szText, strnlen(row->szText, sizeof(row->szText))));
  m_core.ChatFree();
  return true;
}

bool Driver::ContactOf(const std::string& command, const std::string& args, uint16_t& cls, uint64_t& zvid,
                       LinkChunkRecord& c) {
  if (!ParseAccount(args, cls, zvid))
    return Refuse(command, (args.empty() ? std::string("no account given") : args + " is no account") + ": it takes " +
                               command + " CLASS:NUMBER");
  int32_t index = m_core.LinkIndex(cls, zvid);
  if (index >= 0 && m_core.GetLink(index, &c)) return true;
  return Refuse(command, AccountText(cls, zvid) + " is no contact");
}

// link CLASS:NUMBER: how the contact is reached: its link mode, its
// server-relay flag, whether it was reached, its relay slots in use, its
// addresses, nickname and photo.
bool Driver::Link(const std::string& args) {
  uint16_t cls;
  uint64_t zvid;
  LinkChunkRecord c;
  if (!ContactOf("link", args, cls, zvid, c)) return false;
  std::string line = "link " + AccountText(cls, zvid) + ": mode " + std::to_string(c.nHandshakeType) +
                     ", server relay " + std::to_string(c.bViaServerRelay) + ", reached " +
                     std::to_string(c.bLinkAlive) + ", relay slots:";
  const char* sep = " ";
  for (int i = 0; i < 3; ++i) {
    const LinkRelaySlotRecord& r = c.aRelaySlots[i];
    if (!r.bActive) continue;
    line += sep + std::to_string(i) + " " + AddressText(r.ui32IP, r.ui16Port) + " state " + std::to_string(r.nState);
    sep = ", ";
  }
  line += "; public " + AddressText(c.ui32PublicIP, c.ui16PublicPort) + ", lan " +
          AddressText(c.ui32LanIP, c.ui16LanPort) + ", nickname " +
          std::string(c.Nickname, strnlen(c.Nickname, sizeof(c.Nickname))) + ", photo " + std::to_string(c.MyPhotoID);
  Say(line);
  return true;
}

// relays: the own relay peers (the device's relay slots) and the accounts
// this client relays for.
bool Driver::Relays() {
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  std::string line = "relays: peers";
  const char* sep = " ";
  for (int i = 0; i < 3; ++i) {
    const SysRelaySlotRecord& r = d.aRelaySlots[i];
    if (!r.bValid) continue;
    line += sep + std::to_string(i) + " " + AddressText(r.ui32RelayIP, r.ui16RelayPort) +
            (r.nState == 2 ? " answered by " + AccountText(r.ui16RelaySrvCls, r.ui64RelayZVID) : " waiting");
    sep = ", ";
  }
  line += "; relaying for";
  sep = " ";
  Relay2ChunkRecord e;
  for (int32_t i = 0, n = m_core.Relay2Count(); i < n; ++i) {
    if (!m_core.GetRelay2(i, &e)) continue;
    line += sep + AccountText(e.ServiceClass, e.ZVID) +
            (e.bActive ? " active at " + AddressText(e.ui32IP, e.ui16Port) : std::string(" waiting"));
    sep = ", ";
  }
  Say(line);
  return true;
}

bool Driver::PostToHello(uint32_t serviceNo, uint16_t type, const uint8_t* data, uint32_t len) {
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(type));
  if (!block) {
    Say("no memory block for " + std::to_string(serviceNo));
    return false;
  }
  std::memcpy(block + 12, data, len);
  m_core.PostMessage2(kServiceEnvironment, kClassHello, 0, 0, serviceNo, block, len, type);
  return true;
}

// relaypeers: asks the server for relay peers, offering the own ones.
bool Driver::RelayPeers() {
  if (m_ui64ZVID == 0) return Refuse("relaypeers", "no account yet: account CLASS:NUMBER NICKNAME first");
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  uint8_t data[36] = {};
  for (int i = 0; i < 3; ++i) {
    const SysRelaySlotRecord& r = d.aRelaySlots[i];
    std::memcpy(data + 12 * i, &r.ui32RelayIP, 4);
    std::memcpy(data + 12 * i + 4, &r.ui16RelayPort, 2);
    std::memcpy(data + 12 * i + 8, &r.nServerValue, 4);
  }
  if (!PostToHello(zvsrvno::ZVC2S_SRVNO_RequestRelayPeers, 1, data, sizeof(data)))
    return Refuse("relaypeers", "no memory block");
  Say("relay peers asked for");
  return true;
}

// To the relay peer that answered as the relay; before any did, to every
// relay peer the server gave that no other account answered for.
int Driver::SendRelayKeepAlives(uint16_t cls, uint64_t zvid) {
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  auto answeredBy = [&](const SysRelaySlotRecord& r) {
    return r.bValid && r.nState == 2 && r.ui16RelaySrvCls == cls && r.ui64RelayZVID == zvid;
  };
  bool answered = std::any_of(std::begin(d.aRelaySlots), std::end(d.aRelaySlots), answeredBy);
  int sent = 0;
  for (const SysRelaySlotRecord& r : d.aRelaySlots) {
    if (answered ? !answeredBy(r) : !r.bValid || r.nState == 2) continue;
    uint8_t data[26] = {};
    std::memcpy(data, &cls, 2);
    std::memcpy(data + 8, &zvid, 8);
    std::memcpy(data + 16, &d.nSessionNo, 4);  // the value the server gave the relay for this account
    std::memcpy(data + 20, &r.ui32RelayIP, 4);
    std::memcpy(data + 24, &r.ui16RelayPort, 2);
    if (PostToHello(zvsrvno::SendC2C_RelayKeepAlive_FromLocVco, 1, data, sizeof(data))) ++sent;
  }
  return sent;
}

// relaykeepalive CLASS:NUMBER: keeps the way through the relay open, now
// and every 38 s until sign-out or turning offline.
bool Driver::RelayKeepAlive(const std::string& args) {
  uint16_t cls;
  uint64_t zvid;
  if (m_ui64ZVID == 0) return Refuse("relaykeepalive", "no account yet: account CLASS:NUMBER NICKNAME first");
  if (!ParseAccount(args, cls, zvid))
    return Refuse("relaykeepalive", args + " is no account: it takes relaykeepalive RELAYCLASS:NUMBER");
  int sent = SendRelayKeepAlives(cls, zvid);
  if (sent == 0)
    return Refuse("relaykeepalive",
                  "no relay peer to keep " + AccountText(cls, zvid) + " alive through: relaypeers asks the server");
  std::pair<uint16_t, uint64_t> relay{cls, zvid};
  if (std::find(m_keptRelays.begin(), m_keptRelays.end(), relay) == m_keptRelays.end()) m_keptRelays.push_back(relay);
  m_tmRelayKeepAlive = plat::TickCount();
  Say("relay keep-alives to " + AccountText(cls, zvid) + " every 38 s, now through " + std::to_string(sent) +
      " relay peer(s)");
  return true;
}

// relaycheck CLASS:NUMBER: a relay check of the contact through each of
// its relay slots in use, except those at this client's own address.
bool Driver::RelayCheck(const std::string& args) {
  uint16_t cls;
  uint64_t zvid;
  LinkChunkRecord c;
  if (!ContactOf("relaycheck", args, cls, zvid, c)) return false;
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  int sent = 0;
  for (const LinkRelaySlotRecord& r : c.aRelaySlots) {
    if (!r.bActive || (r.ui32IP == d.ui32PublicIP && r.ui16Port == d.ui16PublicPort)) continue;
    uint8_t data[48] = {};
    std::memcpy(data, &r.ui32IP, 4);
    std::memcpy(data + 4, &r.ui16Port, 2);
    std::memcpy(data + 16, &r.nSlotWord4, 4);
    std::memcpy(data + 20, &r.nSlotWord5, 4);
    std::memcpy(data + 24, &r.nSlotValue, 4);
    std::memcpy(data + 32, &cls, 2);
    std::memcpy(data + 40, &zvid, 8);
    if (PostToHello(zvsrvno::SendC2C_IMPCheck4Relay_FromLocVco, 1, data, sizeof(data))) ++sent;
  }
  if (sent == 0) return Refuse("relaycheck", AccountText(cls, zvid) + " has no relay peer to check through");
  Say("relay check of " + AccountText(cls, zvid) + " through " + std::to_string(sent) + " relay peer(s)");
  return true;
}

// chat CLASS:NUMBER [short|middle|long] TEXT: the text goes into the field
// of the size (40, 220 or 1024 bytes); without a size, the smallest that
// holds it. A longer text is cut on a whole character, and said so.
bool Driver::Chat(const std::string& args) {
  static constexpr char kTakes[] =
      "chat CLASS:NUMBER [short|middle|long] TEXT (40, 220 or 1024 bytes; without a size, the smallest that holds it)";
  std::string rest;
  std::string who = Split(args, rest);
  uint16_t cls;
  uint64_t zvid;
  if (!ParseAccount(who, cls, zvid))
    return Refuse("chat", (who.empty() ? std::string("no account given") : who + " is no account") + ": " + kTakes);
  std::string text;
  std::string word = Split(rest, text);
  // Size words are taken in any letter case ("Short" as "short").
  std::string typed = word;
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) {
    return ch < 0x80 ? static_cast<char>(std::tolower(ch)) : static_cast<char>(ch);
  });
  // A size asked for by another name is refused, not sent as text: a text
  // that begins with such a word takes its size word before it.
  static constexpr const char* kOtherSizes[] = {"tiny", "small", "medium", "mid", "big", "large", "huge"};
  if (!text.empty() && std::find(std::begin(kOtherSizes), std::end(kOtherSizes), word) != std::end(kOtherSizes))
    return Refuse("chat", typed + " is no chat size: " + kTakes);
  if (word != "short" && word != "middle" && word != "long") {
    text = rest;
    word.clear();
  }
  return PostChat(cls, zvid, text, word);
}

bool Driver::SendChat(uint16_t cls, uint64_t zvid, const std::string& text) {
  m_refusalSaid = false;
  return PostChat(cls, zvid, text, "");
}

bool Driver::PostChat(uint16_t cls, uint64_t zvid, const std::string& text, const std::string& sizeName) {
  struct Size {
    const char* name;
    uint32_t serviceNo, field;
    uint16_t type;
  };
  static constexpr Size kSizes[] = {{"short", zvsrvno::SendC2C_ShortMsg_FromChatDlgVco, 40, 2},
                                    {"middle", zvsrvno::SendC2C_MiddleMsg_FromChatDlgVco, 220, 4},
                                    {"long", zvsrvno::SendC2C_LongMsg_FromChatDlgVco, 1024, 7}};
  const Size* size = nullptr;
  for (const Size& z : kSizes)
    if (sizeName == z.name || (sizeName.empty() && !size && text.size() <= z.field)) size = &z;
  if (!size) size = &kSizes[2];
  if (text.empty()) return Refuse("chat", "the text is empty: chat CLASS:NUMBER [short|middle|long] TEXT");
  ActChunkRecord a{};
  m_core.GetActChunk(&a);
  if (m_ui64ZVID == 0 || a.bSignedOut) return Refuse("chat", "no account is signed in");
  // Offline no road leads anywhere: refused at once, not sent to fail later.
  SysDeviceRecord d{};
  m_core.GetSysDevice(&d);
  if (!d.bOnline) return Refuse("chat", AccountText(m_ui16SrvCls, m_ui64ZVID) + " is offline: " + OfflineWhy());
  if (m_core.LinkIndex(cls, zvid) < 0) {
    // Right after a sign-in the server's list may still bring the contact.
    if (m_tmListAsked && plat::TickCount() - m_tmListAsked < kContactListMs)
      return Refuse("chat", "the contact list is still loading: " + AccountText(cls, zvid) + " may be on it");
    return Refuse("chat", AccountText(cls, zvid) + " is no contact");
  }
  auto* block = static_cast<uint8_t*>(m_core.AllocMem(size->type));
  if (!block) return Refuse("chat", "no memory block");
  uint8_t* data = block + 12;
  std::memset(data, 0, 23 + size->field);
  std::memcpy(data, &cls, 2);
  std::memcpy(data + 8, &zvid, 8);
  size_t n = plat::GbkCutLength(text, size->field);
  std::memcpy(data + 23, text.data(), n);
  if (n < text.size())
    Say("the text was cut to " + std::to_string(n) + " of its " + std::to_string(text.size()) + " bytes");
  m_core.PostMessage2(kServiceEnvironment, kClassHello, 0, 0, size->serviceNo, block, 23 + size->field, size->type);
  KeepChatRow(cls, zvid, true, text.substr(0, n));
  Say("chat to " + AccountText(cls, zvid) + " (" + size->name + ", " + std::to_string(n) + " bytes) posted");
  return true;
}

bool Driver::OnContactMessage(const plat::WindowMessage& m) {
  LinkChunkRecord c;
  if (m.message == kMsgContactAdded || m.message == kMsgContactChanged) {
    int32_t index = static_cast<int32_t>(m.lParam);
    std::string who = m_core.GetLink(index, &c) ? AccountText(c.ServiceClass, c.ZVID) : "index " + std::to_string(index);
    Say(m.message == kMsgContactAdded ? "2286 contact added: " + who : "2287 contact changed: " + who);
    return true;
  }
  auto* block = reinterpret_cast<uint8_t*>(m.lParam);
  if (m.message == kMsgReachable || m.message == kMsgUnreachable) {
    uint16_t cls = 0;
    uint64_t zvid = 0;
    if (block) {
      std::memcpy(&cls, block + 12, 2);
      std::memcpy(&zvid, block + 20, 8);
      m_core.FreeMem(1, block);
    }
    Say(std::to_string(m.message) + " contact list: " + AccountText(cls, zvid) +
        (m.message == kMsgReachable ? " reachable" : " not reachable"));
    return true;
  }
  if (m.message != kMsgAddresses) return false;
  m_tmListAsked = 0;
  // Up to 27 accounts of 16 bytes, the rest zero.
  std::string line = "2231 contact list: addresses of";
  for (int i = 0; block && i < 27; ++i) {
    uint16_t cls;
    uint64_t zvid;
    std::memcpy(&cls, block + 12 + 16 * i, 2);
    std::memcpy(&zvid, block + 20 + 16 * i, 8);
    if (zvid == 0) break;
    line += " " + AccountText(cls, zvid);
  }
  if (block) m_core.FreeMem(6, block);
  Say(line);
  return true;
}

bool Driver::OnWindowMessage(const plat::WindowMessage& m) {
  if (OnContactMessage(m)) return true;
  if (m.message == kMsgPrsnUpdated) {
    ShowPrsnUpdated(m_core.module, m.wParam, m.lParam);
    return true;
  }
  if (m.message != kMsgSignedIn && m.message != kMsgSignedOut && m.message != kMsgWentOffline &&
      m.message != kMsgChatReceived && m.message != kMsgSendFailure)
    return false;
  auto* block = reinterpret_cast<uint8_t*>(m.lParam);
  uint16_t cls = 0;
  uint64_t zvid = 0;
  if (block) {
    std::memcpy(&cls, block + 12, 2);
    std::memcpy(&zvid, block + 20, 8);
  }
  if (m.message == kMsgSignedIn || m.message == kMsgSignedOut || m.message == kMsgWentOffline) {
    // The account panel's messages come in type 1 blocks.
    const char* what = m.message == kMsgSignedIn    ? "signed in"
                       : m.message == kMsgSignedOut ? "signed out"
                                                    : "offline";
    Say(std::to_string(m.message) + " account panel: " + AccountText(cls, zvid) + " " + what);
    if (block) m_core.FreeMem(1, block);
    // Fallen offline by itself while signed in at the server: back, as a
    // host would, from the saved sign-in.
    if (m.message == kMsgWentOffline && m_bAtServerNow && m_bResignKept) {
      m_bAtServerNow = false;
      RetryLater("the account " + AccountText(cls, zvid) + " went offline");
    }
    return true;
  }
  if (!block) return true;
  std::string text = RegionText(block + 12 + 24);
  if (m.message == kMsgChatReceived) {
    // Its row kept, shown, and the block back at once, which lets the core
    // keep the chat's key and acknowledge it: a crash between the line and
    // the block is the one moment a chat can be shown again.
    KeepChatRow(cls, zvid, false, text);
    Say("2236 chat from " + AccountText(cls, zvid) + " (" + std::to_string(text.size()) + " bytes): " + text);
    m_core.FreeMem(7, block);
    if (onChatReceived) onChatReceived(cls, zvid, text);
    return true;
  } else {
    Say("2272 send failure to " + AccountText(cls, zvid) + " (" + std::to_string(text.size()) + " bytes): " + text);
  }
  // Both come in blocks of the largest type, which the window side returns.
  m_core.FreeMem(7, block);
  return true;
}

void Driver::OnSplash(const plat::WindowMessage& m) {
  auto* block = reinterpret_cast<uint8_t*>(m.lParam);
  if (m.message != kMsgSignedIn || !block) return;
  uint16_t cls, result;
  uint64_t zvid;
  std::memcpy(&cls, block + 12, 2);
  std::memcpy(&zvid, block + 20, 8);
  std::memcpy(&result, block + 28, 2);
  uint8_t success = block[30];
  m_core.FreeMem(1, block);
  Say("2224 sign-in splash: " + AccountText(cls, zvid) + " result " + std::to_string(result) + ", success " +
      std::to_string(success));
  if (m_tmSignInSent) m_tmSignInSent = 0;
  m_bSignInForKeepAlive = false;
  if (!success && result == 98) {
    // The core compared the password's check with the one kept here.
    HistoryActRecord h{};
    bool kept = m_core.GetHistoryAct(cls, zvid, &h) &&
                std::any_of(std::begin(h.abConfirmedCheckDigest), std::end(h.abConfirmedCheckDigest),
                            [](uint8_t b) { return b != 0; });
    Say("the sign-in of " + AccountText(cls, zvid) + " on this machine was refused: " +
        (kept ? "wrong password" : "no remembered check for this account"));
    std::memset(&h, 0, sizeof(h));
  } else if (!success && result == zvwire::kSignInResultNotOpened) {
    // This machine could not open the account: the server was not asked,
    // or the core signed it out there again.
    Say("the sign-in of " + AccountText(cls, zvid) +
        " could not open the account on this machine (the box above names the file or folder and why); not signing "
        "in again by itself");
    ForgetSignIn();
    m_bAtServerNow = false;
  } else if (!success && result != 2 && m_bLiveKept && m_bAtServerNow) {
    // The core kept the session the sign-in was asked in; so does the
    // host, with the sign-in it came from.
    Say("the sign-in of " + AccountText(cls, zvid) + " was refused by the server (result " + std::to_string(result) +
        "); " + AccountText(m_ui16LiveSrvCls, m_ui64LiveZVID) + " stays signed in at the server");
    std::memcpy(m_abServerDigest, m_abLiveServerDigest, 16);
    std::memcpy(m_abCheckDigest, m_abLiveCheckDigest, 16);
    m_bResignKept = true;
    m_ui32SignInNo = kOfflineSignIn;
    ForgetLiveSignIn();
  } else if (!success) {
    Say("the sign-in of " + AccountText(cls, zvid) + " was refused" +
        (result == 2 ? ": the account signed in elsewhere" : " by the server (result " + std::to_string(result) + ")"));
    // A password the server refused, or a session it ended for a sign-in
    // elsewhere, is not offered again by itself.
    if (m_tmRetry) Say("not signing in again by itself");
    ForgetSignIn();
    m_bAtServerNow = false;
    m_bElsewhere = result == 2;
  } else if (result == 98) {
    Say("signed in as " + AccountText(cls, zvid) + " without the server");
    m_bAtServerNow = false;
  } else {
    Say("signed in at the server as " + AccountText(cls, zvid));
    ForgetLiveSignIn();
    m_ui16LiveSrvCls = cls;
    m_ui64LiveZVID = zvid;
    m_bAtServerNow = true;
    // The server's contact list follows the sign-in.
    m_tmListAsked = std::max<uint32_t>(plat::TickCount(), 1);
    m_ui32BackOffS = kBackOffFirstS;
    m_tmRetry = 0;
    // Fallen offline later, the account signs in again the offline way.
    m_ui32SignInNo = kOfflineSignIn;
  }
}

void Driver::OnRegister(const plat::WindowMessage& m) {
  auto* block = reinterpret_cast<uint8_t*>(m.lParam);
  if (!block) return;
  if (m.message == kMsgSignUpDone) {
    uint16_t cls;
    uint64_t zvid;
    std::memcpy(&cls, block + 12, 2);
    std::memcpy(&zvid, block + 20, 8);
    Say("2225 sign-up: " + AccountText(cls, zvid) + " signed in");
    m_core.FreeMem(1, block);
  } else if (m.message == kMsgSignUpResult) {
    Say("2249 sign-up failed");
    m_core.FreeMem(2, block);
  }
}

}  // namespace zvhost
