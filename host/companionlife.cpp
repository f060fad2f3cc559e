/*
 * Carries the signed-in account over a restart of the host by leaving a copy with the sentinel
 * program. A sign-in message fills m_cls and m_zvid, and KeepAccount writes them out. A restarted
 * host asks for them in Start, and the answer goes through OnState to SignInAgain, which opens the
 * saved sign-in and hands it to the driver. m_awaitingState guards that path: the first answer, a
 * fresh sign-in, the last tick or End clears it, and later answers are ignored.
 */
#include "host/companionlife.h"

// Must come before md5.h: the CryptoPP::Weak namespace used below exists only with it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <crypto++/misc.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/export.h"
#include "common/httprecords.h"
#include "common/records.h"
#include "host/clipdockcmd.h"
#include "host/output.h"
#include "host/sentinelcmd.h"
#include "platform/module.h"
#include "socialhall/chatregistry.h"

namespace zvhost {
namespace {

constexpr uint32_t kAskAgainMs = 1000;
constexpr int kAskAgainTimes = 10;
constexpr size_t kNicknameAt = 24;            // in the kept state, 12 bytes and a zero
constexpr size_t kNicknameMax = 12;

using Transformer = bool(ZV_STDCALL*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t**, int32_t*,
                                      int32_t);


// The server digest in the saved sign-in block, under the passphrase the
// core made it with: SHA-256 of the MD5 of the account number's 8 bytes.
bool OpenSavedSignIn(const Core& core, const HistoryActRecord& h, uint8_t server[16]) {
  auto transform = reinterpret_cast<Transformer>(plat::FindEntry(core.module, "VekorTransformer"));
  // The stored length is checked against the block's array before the transformer is told to read
  // that many bytes.
  if (!transform || h.DivezarLen == 0 || h.DivezarLen > sizeof h.abSavedLoginBlock) return false;
  uint8_t md5[16], pass[32];
  CryptoPP::Weak::MD5().CalculateDigest(md5, reinterpret_cast<const uint8_t*>(&h.ui64ZVID), 8);
  CryptoPP::SHA256().CalculateDigest(pass, md5, sizeof md5);
  uint8_t* out = nullptr;
  int32_t outLen = 0;
  // An output of another length than 16 counts as a failure, and server is then left unwritten.
  bool ok = transform(h.abSavedLoginBlock, static_cast<int32_t>(h.DivezarLen), pass, sizeof pass, &out, &outLen, 0) &&
            outLen == 16;
  if (ok) std::memcpy(server, out, 16);
  // The output buffer is wiped and freed here even after a failure. A negative outLen is raised to
  // 0 first, as the cast to size_t would turn it into a huge length.
  if (out) {
    CryptoPP::SecureWipeBuffer(out, static_cast<size_t>(std::max(outLen, 0)));
    delete[] out;
  }
  CryptoPP::SecureWipeBuffer(md5, sizeof md5);
  CryptoPP::SecureWipeBuffer(pass, sizeof pass);
  return ok;
}

}  // namespace

CompanionLife::CompanionLife(const Core& core, Driver& driver, Companions* companions, bool restarted,
                             plat::WndHandle form, uint32_t timer)
    : m_core(core), m_driver(driver), m_companions(companions), m_restarted(restarted), m_form(form), m_timer(timer) {}

void CompanionLife::Start() {
  if (m_companions) {
    InstallSentinelHandler([this](const TAlienState& s) { OnState(s); });
    m_companions->onHandshake = [this](const std::string& program) { OnHandshake(program); };
  }
  StartClipDock(true);
  if (!m_restarted) return;
  const char* display = std::getenv("ZV_DISPLAY");
  Say(std::string("started again by the watchdog; display ") +
      (display && std::strcmp(display, "x11") == 0 ? "x11" : "headless") + " (ZV_DISPLAY)");
  // Set before the first ask, since OnState drops an answer that finds it false.
  m_awaitingState = true;
  AskKeptAccount();
  // The ask or its answer can be lost (the watchdog drops a message whose
  // sender it cannot confirm in time), and a watchdog that keeps nothing
  // answers nothing: asked again each second, a few times.
  plat::SetTimer(m_form, m_timer, kAskAgainMs);
}

void CompanionLife::AskKeptAccount() {
  // A watchdog started here only now asks at its handshake.
  if (m_companions && m_companions->Post("sentinel", WM_ALIEN_SEND_STATE) && m_asks++ == 0)
    Say("sentinel asked for the account it keeps");
}

void CompanionLife::StopAsking() {
  m_awaitingState = false;
  plat::KillTimer(m_form, m_timer);
}

void CompanionLife::OnHandshake(const std::string& program) {
  if (program != "sentinel") return;
  // A watchdog started again keeps nothing of the one before.
  if (m_signedIn) KeepAccount();
  if (m_awaitingState) AskKeptAccount();
}

void CompanionLife::OnWindowMessage(const plat::WindowMessage& m) {
  if (m.message == plat::kMsgTimer && m.wParam == m_timer && m.window == m_form) {
    if (!m_awaitingState) return;
    // Ticks 1 to 9 ask again and the tenth gives up, so the wait lasts about 10 seconds.
    if (++m_ticks < kAskAgainTimes) {
      AskKeptAccount();
      return;
    }
    StopAsking();
    Say("the watchdog told no account it keeps: waiting for a sign-in");
    return;
  }
  if (m.message != kMsgSignedIn && m.message != kMsgSignedOut) return;
  if (m.message == kMsgSignedOut) {
    m_signedIn = false;
    SignOutCompanions();
    return;
  }
  const auto* block = reinterpret_cast<const uint8_t*>(m.lParam);
  if (!block) return;
  // Copied bytewise because the fields need not be aligned: the 8-byte number sits at offset 20.
  std::memcpy(&m_cls, block + 12, 2);
  std::memcpy(&m_zvid, block + 20, 8);
  m_signedIn = true;
  StopAsking();  // signed in meanwhile: the kept one is old
  KeepAccount();
}

void CompanionLife::KeepAccount() {
  if (!m_companions) return;
  TAlienState s{};
  std::memcpy(s.bytes0, &m_cls, 2);
  // The number is split into halves: 0x0000000500000007 puts 7 in i32Value16 and 5 in i32Value20.
  // OnState joins them again.
  s.i32Value16 = static_cast<int32_t>(static_cast<uint32_t>(m_zvid));
  s.i32Value20 = static_cast<int32_t>(static_cast<uint32_t>(m_zvid >> 32));
  ActMasterRecord master{};
  m_core.GetActMaster(&master);
  // The nickname goes along only when the master record is of this same account. The state starts
  // zeroed, so a full 12-byte nickname at 24 to 35 still has a zero after it at 36.
  if (master.ZVID == m_zvid && master.ServiceClass == m_cls)
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + kNicknameAt, master.Nickname,
                strnlen(master.Nickname, kNicknameMax));
  if (WriteSentinelState(*m_companions, s)) Say("sentinel keeps the account " + AccountText(m_cls, m_zvid));
}

void CompanionLife::SignOutCompanions() {
  if (!m_companions) return;
  if (m_companions->Post("socialhall", hall::WM_VOZUDUZER_CLOSE_ALL_CHATS)) Say("socialhall told to close all chats");
  if (m_companions->Post("httptasks", WM_DORUVEZOROZ_CLEAR_TASKS)) Say("httptasks told to clear");
  if (m_companions->Post("sentinel", WM_ALIEN_CLEAR_STATE)) Say("sentinel told to clear the state");
}

void CompanionLife::OnState(const TAlienState& s) {
  if (!m_awaitingState) return;
  StopAsking();
  uint16_t cls;
  std::memcpy(&cls, s.bytes0, 2);
  // Each half passes through uint32_t before it is widened. A low half of 0x80000000 is held as a
  // negative int32_t, and widened directly it would set all the upper 32 bits.
  uint64_t zvid = static_cast<uint64_t>(static_cast<uint32_t>(s.i32Value20)) << 32 |
                  static_cast<uint32_t>(s.i32Value16);
  const char* nick = reinterpret_cast<const char*>(&s) + kNicknameAt;
  std::string nickname(nick, strnlen(nick, kNicknameMax));
  if (zvid == 0 || zvid > 0x7FFFFFFFFFFFFFFFull) {
    Say("the watchdog keeps no account");
    return;
  }
  Say("the account before the restart: " + AccountText(cls, zvid));
  SignInAgain(cls, zvid, nickname);
}

void CompanionLife::SignInAgain(uint16_t cls, uint64_t zvid, const std::string& nickname) {
  HistoryActRecord h{};
  uint8_t server[16] = {};
  bool saved = m_core.GetHistoryAct(cls, zvid, &h) && h.bAutoLogin && h.DivezarLen != 0;
  if (!saved) {
    Say(AccountText(cls, zvid) + " was not saved with its sign-in: waiting for a sign-in");
  } else if (!OpenSavedSignIn(m_core, h, server)) {
    Say("the saved sign-in of " + AccountText(cls, zvid) + " could not be opened: waiting for a sign-in");
  } else {
    // The account takes a nickname of one word; the sign-in reads the
    // account's own from its documents.
    bool usable = !nickname.empty() &&
                  std::none_of(nickname.begin(), nickname.end(), [](char c) { return c == ' ' || c == '\t'; });
    Say("signing " + AccountText(cls, zvid) + " in again from its saved sign-in");
    // Without a usable nickname the account number in decimal takes its place, 12345 as "12345".
    m_driver.SignInSaved(cls, zvid, usable ? nickname : std::to_string(zvid), server, h.abConfirmedCheckDigest);
  }
  // No branch above returns, so the digest and the record are wiped whichever one ran.
  CryptoPP::SecureWipeBuffer(server, sizeof server);
  CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&h), sizeof h);
}

void CompanionLife::End() {
  if (m_ended) return;
  m_ended = true;
  StopAsking();
  if (m_companions) {
    // The sign-out messages go out before Stop, which tells the programs to quit and waits for
    // them.
    SignOutCompanions();
    m_companions->Stop();
    m_companions->onHandshake = nullptr;
  }
  if (uninitialPlayers) uninitialPlayers();
  StopClipDock();
}

}  // namespace zvhost
