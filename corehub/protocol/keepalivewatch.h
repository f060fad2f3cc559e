// The keep-alive watch: on every tick with the watch flag the pass runs
// VekorWatchTimeOut4KeepAlive, which keeps the signed-in account alive at
// the server and every reachable contact reachable. It sends nothing
// itself: it posts to the hello VCO (keep-alives, LAN checks, tunnel
// requests), to the local linker (turn offline after the server went
// silent), to the contact-list widget (a contact went silent) and to the
// own-presence VCOs (what changed, told to each contact). The answers come
// back through the local linker, which updates the contact fields read here.
#pragma once

#include <cstdint>

// One run over the account and its contacts; core lock held.
void VekorWatchTimeOut4KeepAlive();

class CWatchTimeOut4KeepAliveThread {
 public:
  // The seven 111700 of the contact to the own-presence VCOs (classes 20,
  // 24, 22, 26, 34, 42, 48): the contact asks for all that is newer than
  // its copies. False when a block was missing; the rest are skipped.
  static bool SendPrsnDateTimes(uint16_t srvCls, uint64_t zvid);
  // The own kinds changed since the last run, told to the contact. False
  // when a block was missing.
  static bool SendPrsnChanges(uint16_t srvCls, uint64_t zvid);
  // The change flags cleared, after a run that went through.
  static void ClearPrsnChanges();
};

namespace zv {

// A relay-to entry whose peer sent no relay keep-alive for this long stops
// being forwarded to.
constexpr int32_t c_nRelay2SilentSeconds = 150;

// The server keep-alive goes at the watch's next run instead of at its
// time, unless one went in the last 10 s: a server package went unanswered
// with nothing heard from the server since it was made.
void ServerKeepAliveNow();

}  // namespace zv
