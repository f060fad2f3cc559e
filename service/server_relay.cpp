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
  auto kept = std::find_if(s.relayed.begin(), s.relayed.end(),
                           [&](const RelayedWrapper& w) { return w.wrapperSequence == r.head.sequence; });
  if (kept != s.relayed.end()) {
    answer(kRelayRepeated);
    const Session* to = kept->taken ? nullptr : SessionOf(kept->addressee);
    if (!to) {
      Say(who + "a repeat, passed on before");
      return;
    }
    // Not acknowledged by the addressee yet: the delivery may have been lost.
    ServerHead h = Head(to->number, 0);
    kept->deliverySequence = h.sequence;
    Send(out, to->ip, to->port, PackRelayDelivery(h, kept->carrier, ByteView(kept->carried)), 0);
    Say(who + "a repeat, passed on again");
    return;
  }
  const Session* to = SessionOf(c.addressee);
  if (!to || !m_accounts.Lists(c.addressee, s.account)) {
    answer(kRelayFailed);
    Say(who + "not reachable (not signed in, or does not list the sender)");
    return;
  }
  ByteView carried(r.plain.bytes().data() + kPlainBody, kRelayCapacity[carrier]);
  ServerHead h = Head(to->number, 0);
  Send(out, to->ip, to->port, PackRelayDelivery(h, carrier, carried), 0);
  answer(kRelayDelivered);
  RelayedWrapper w;
  w.wrapperSequence = r.head.sequence;
  w.addressee = c.addressee;
  w.carrier = carrier;
  w.carried.assign(carried.data(), carried.data() + carried.size());
  w.deliverySequence = h.sequence;
  s.relayed.push_back(std::move(w));
  if (s.relayed.size() > kRelayedKept) s.relayed.pop_front();
  Say(who + "passed on");
}

void Server::RelayTaken(const Session& s, uint32_t deliverySequence) {
  for (auto& [number, from] : m_sessions)
    for (RelayedWrapper& w : from.relayed)
      if (!w.taken && w.addressee == s.account && w.deliverySequence == deliverySequence) {
        w.taken = true;
        return;
      }
}

void Server::RelayAgainTo(const Session& to, std::vector<Outgoing>& out) {
  // A client that went away before it took a delivery (its host ended, the
  // session stayed) would otherwise never see it: the sender was told it
  // was passed on and sends it no more.
  size_t again = 0;
  for (auto& [number, from] : m_sessions)
    for (RelayedWrapper& w : from.relayed) {
      if (w.taken || w.addressee != to.account || &from == &to) continue;
      ServerHead h = Head(to.number, 0);
      w.deliverySequence = h.sequence;
      Send(out, to.ip, to.port, PackRelayDelivery(h, w.carrier, ByteView(w.carried)), 0);
      ++again;
    }
  if (again)
    Say("server relay to " + AccountText(to.account) + ": " + std::to_string(again) +
        " delivery(ies) not acknowledged passed on again");
}

}  // namespace zv::svc
