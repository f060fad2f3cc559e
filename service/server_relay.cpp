// The server relay: a signed-in client's wrapper 630701-630704 is passed to
// the signed-in account its carried package is addressed to, as 630705-630708.
#include <algorithm>

#include "service/carried.h"
#include "service/relaypackers.h"
#include "service/server.h"

namespace zv::svc {

namespace {

// Wrappers remembered per session, so that a resend whose answer was lost
// is not passed on twice.
constexpr size_t kRelayedKept = 64;

}  // namespace

void Server::Relay(const Request& r, Session& s, std::vector<Outgoing>& out) {
  int carrier = int(r.head.code - kRelayWrapper);
  CarriedPackage c;
  std::string why;
  if (!ReadCarried(r.view(), carrier, c, why)) {
    Drop(r.ip, r.port, r.size, r.head.code, why);
    return;
  }
  if (c.sender != s.account) {
    Drop(r.ip, r.port, r.size, r.head.code, "carried package names another sender than its session's");
    return;
  }
  std::string who = std::to_string(r.head.code) + " server relay " + AccountText(s.account) + " to " +
                    AccountText(c.addressee) + " (" + std::to_string(c.code) + "): ";
  auto answer = [&](uint32_t code) {
    Send(out, s.ip, s.port, PackRelayResult(code, Head(s.number, 0), s.account, r.head.sequence, c.addressee),
         s.passphrase);
  };
  if (std::find(s.relayed.begin(), s.relayed.end(), r.head.sequence) != s.relayed.end()) {
    answer(kRelayRepeated);
    Say(who + "a repeat, passed on before");
    return;
  }
  const Session* to = SessionOf(c.addressee);
  if (!to || !m_accounts.Lists(c.addressee, s.account)) {
    answer(kRelayFailed);
    Say(who + "not reachable (not signed in, or does not list the sender)");
    return;
  }
  ByteView carried(r.plain.bytes().data() + kPlainBody, kRelayCapacity[carrier]);
  Send(out, to->ip, to->port, PackRelayDelivery(Head(to->number, 0), carrier, carried), 0);
  answer(kRelayDelivered);
  s.relayed.push_back(r.head.sequence);
  if (s.relayed.size() > kRelayedKept) s.relayed.pop_front();
  Say(who + "passed on");
}

}  // namespace zv::svc
