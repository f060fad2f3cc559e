/*
 * Turns one client datagram into the datagrams to send back or on to other clients. Handle checks
 * the length, finds the form, picks the passphrase, opens the package and compares it with its
 * session, and only then calls the method for its code; a failed check ends in Drop with nothing
 * sent. Sessions live in m_sessions under their number: SignIn makes them, EndSession removes
 * them, and the other methods work through pointers into that map. Replies gather in the out
 * vector through Send. ReportDrops has to be called from outside for the counted lines to be told.
 */
#include "service/server.h"

#include <algorithm>
#include <cstdio>

#include "common/wirecodes.h"
#include "platform/clock.h"
#include "platform/netinfo.h"
#include "platform/random.h"
#include "service/cipher.h"

namespace zv::svc {

std::string AccountText(AccountId a) {
  return std::to_string(a.serviceClass) + ":" + std::to_string(a.number);
}

std::string AddressText(uint32_t ip, uint16_t port) { return plat::Ipv4Text(ip) + ":" + std::to_string(port); }

namespace {

// Gathers the differences of all 16 bytes instead of stopping at the first, so the loop runs the
// same length wherever the digests differ.
bool SameDigest(const uint8_t* a, const uint8_t* b) {
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

// m_relations is built from the member, not from the parameter, which has been moved from by then.
// This relies on m_accounts being declared before m_relations in the class.
Server::Server(AccountTable accounts, Report report)
    : m_accounts(std::move(accounts)), m_report(std::move(report)), m_relations(m_accounts) {
  // The first session number lies between 1 and 0x40000000; NewSessionNumber counts up from there.
  m_nextSession = 1 + Random32() % 0x40000000u;
  m_lastDropReport = plat::TimeNow();
}

uint32_t Server::Random32() {
  uint32_t a = uint32_t(plat::CrtRand()), b = uint32_t(plat::CrtRand()), c = uint32_t(plat::CrtRand());
  // Only the two lowest bits of a survive the shift by 30, b starts at bit 15 and c fills the low
  // end, so three 15-bit values are enough to cover 32 bits.
  return (a << 30) ^ (b << 15) ^ c;
}

// Counts upward and starts again at 1 on reaching 0 or the range of temporary numbers, which
// clients use before they have a session. Numbers still held by a live session are passed over, so
// a new session cannot take over an entry of the map.
uint32_t Server::NewSessionNumber() {
  for (;;) {
    uint32_t n = m_nextSession++;
    if (n == 0 || IsFreshSession(n)) {
      m_nextSession = 1;
      continue;
    }
    if (!m_sessions.count(n)) return n;
  }
}

ServerHead Server::Head(uint32_t session, uint32_t head52) {
  ServerHead h;
  for (size_t i = 0; i < sizeof(h.ids); i += 4) {
    uint32_t v = Random32();
    for (size_t k = 0; k < 4; ++k) h.ids[i + k] = uint8_t(v >> (8 * k));
  }
  h.session = session;
  // The counter is shared by all packages to all clients and skips 0 when it wraps. Feedback
  // passes 0 as the answered sequence of a list nobody asked for, so no real package may carry
  // that number.
  if (++m_sequence == 0) m_sequence = 1;
  h.sequence = m_sequence;
  h.head52 = head52;
  return h;
}

void Server::Say(const std::string& line) {
  if (m_report) m_report(line);
}

void Server::Drop(uint32_t ip, uint16_t port, size_t size, uint32_t code, const std::string& why) {
  // Cutting at the first digit groups drops that differ only in their values: "no session 77" and
  // "no session 78" both become "no session" once the trailing space is gone. The first three of a
  // reason are told, the fourth is counted.
  std::string reason = why.substr(0, why.find_first_of("0123456789"));
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == ':')) reason.pop_back();
  if (++m_dropReasonsTold[reason] <= kDropsToldInFull) {
    Say("dropped " + std::to_string(size) + " bytes from " + AddressText(ip, port) +
        (code ? ", wire code " + std::to_string(code) : std::string()) + ": " + why);
    return;
  }
  ++m_dropCounts[reason];
}

void Server::RefuseRepeatedSignIn(const Request& r, const std::string& sealed) {
  static const std::string kReason = "a repeat of a sign-in already accepted";
  // Entering the sealed part again puts it at the new end of the window, so the lookup below finds
  // an entry that also has its place in m_signInsInOrder. Without this, operator[] would add one
  // that is never pushed out.
  if (!m_signInsAccepted.count(sealed)) RememberSignIn(sealed, nullptr);  // a live session's, from long ago
  bool& told = m_signInsAccepted[sealed];
  if (told) {
    ++m_dropCounts[kReason];
    return;
  }
  told = true;
  SayFolded("600101 sign-in " + AccountText(r.head.account) + " from " + AddressText(r.ip, r.port) + ": refused, " +
      kReason);
}

void Server::SayFolded(const std::string& line) {
  std::string kind;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') kind.push_back(line[i]);
    else if (i == 0 || line[i - 1] < '0' || line[i - 1] > '9') kind.push_back('N');
  }
  if (++m_foldedTold[kind] <= kDropsToldInFull) {
    Say(line);
    return;
  }
  ++m_foldedCounts[kind];
}

void Server::ReportDrops() {
  time_t now = plat::TimeNow();
  // Leaving early keeps the counts, the told maps and the time as they are. The span told later
  // therefore reaches back to the last report actually made, quiet time included.
  if ((m_dropCounts.empty() && m_foldedCounts.empty()) || now - m_lastDropReport < kDropReportSeconds) return;
  const std::string span = std::to_string(now - m_lastDropReport) + " s:";
  // Builds a line such as "dropped in the last 7 s: 4 no session; 2 shorter than a package head".
  // An empty map gives no line, so drops and folded lines are reported independently.
  auto tell = [&](const std::string& head, const std::map<std::string, uint64_t>& counts, const char* quote) {
    if (counts.empty()) return;
    std::string line = head + span;
    const char* sep = " ";
    for (const auto& [reason, n] : counts) {
      line += sep + std::to_string(n) + " " + quote + reason + quote;
      sep = "; ";
    }
    Say(line);
  };
  tell("dropped in the last ", m_dropCounts, "");
  tell("not shown in the last ", m_foldedCounts, "\"");
  m_dropCounts.clear();
  // Clearing the told maps along with the counts opens a new period, in which the first three of
  // each reason are told in full again.
  m_dropReasonsTold.clear();
  m_foldedCounts.clear();
  m_foldedTold.clear();
  m_lastDropReport = now;
}

// The two ciphertexts of a package opened under its form: the sub-header
// (its length in the clear head) and, when encrypted, the body (its length
// in the plain sub-header). Neither can be changed without the passphrase;
// the clear head and the bytes around them can.
std::string Server::SealedPart(const Request& r) {
  // Call this only for a package that OpenClientPackage has accepted: the body's length comes from
  // the opened sub-header, and no bounds are checked here.
  const size_t subLen = ByteView(r.wire, r.size).U16(86);
  std::string sealed(reinterpret_cast<const char*>(r.wire) + kClientHead, subLen);
  if (r.form->form.bodyEncrypted && r.form->form.body > 0) {
    const size_t bodyAt = kClientHead + r.form->form.sub + 64;
    sealed.append(reinterpret_cast<const char*>(r.wire) + bodyAt, r.view().U16(kClientHead));
  }
  return sealed;
}

// Both maps are needed: the accepted ones lose their oldest entry past kSignInsKept, and the live
// ones lose theirs when the session ends.
bool Server::SignInSeen(const std::string& sealed) const {
  return m_signInsAccepted.count(sealed) != 0 || m_liveSignIns.count(sealed) != 0;
}

void Server::RememberSignIn(const std::string& sealed, Session* s) {
  if (s && m_liveSignIns.emplace(sealed, s->number).second) {
    // The one that made the session and its latest renewals: a client that
    // keeps signing in again on its session must not grow this.
    s->signInsSealed.push_back(sealed);
    // The ninth entry pushes out index 1, not index 0, so the first sealed part stays for the
    // session's life beside the seven latest. Both containers are changed together, since
    // EndSession clears m_liveSignIns by going through this list.
    if (s->signInsSealed.size() > kSealedKeptPerSession) {
      m_liveSignIns.erase(s->signInsSealed[1]);
      s->signInsSealed.erase(s->signInsSealed.begin() + 1);
    }
  }
  // A part already in the window keeps its place and its told flag; only a new one can push out
  // the oldest.
  if (!m_signInsAccepted.emplace(sealed, false).second) return;
  m_signInsInOrder.push_back(sealed);
  if (m_signInsInOrder.size() > kSignInsKept) {
    m_signInsAccepted.erase(m_signInsInOrder.front());
    m_signInsInOrder.pop_front();
  }
}

// A package that cannot be sealed is reported and left out, while those already in out still go.
// Callers pass passphrase 0 for replies that use none, such as the acknowledgement.
void Server::Send(std::vector<Outgoing>& out, uint32_t ip, uint16_t port, const ServerPackage& p, uint32_t passphrase) {
  Outgoing o{ip, port, {}};
  if (!SealServerPackage(p, passphrase, o.bytes)) {
    Say("could not seal package " + std::to_string(p.code) + " for " + AddressText(ip, port));
    return;
  }
  out.push_back(std::move(o));
}

void Server::Ack(std::vector<Outgoing>& out, const Request& r) {
  Send(out, r.ip, r.port, PackServerAck(Head(r.head.session, 0), r.head.sequence, r.head.head52), 0);
}

// The pointer stays good while other sessions come and go, as std::map does not move its elements,
// but not past EndSession for this number.
Session* Server::FindByNumber(uint32_t number) {
  auto it = m_sessions.find(number);
  return it == m_sessions.end() ? nullptr : &it->second;
}

// The first match is the only one, because SignIn ends an account's earlier session before it
// makes another.
const Session* Server::SessionOf(AccountId account) const {
  for (const auto& [n, s] : m_sessions)
    if (s.account == account) return &s;
  return nullptr;
}

std::vector<Session*> Server::LinkedSessions(const Session& s) {
  std::vector<Session*> r;
  for (auto& [n, other] : m_sessions)
    if (other.number != s.number && m_accounts.Linked(s.account, other.account)) r.push_back(&other);
  // The map is ordered by session number, which starts at random and can wrap, so sign-in order
  // has to be restored from the order field.
  std::sort(r.begin(), r.end(), [](const Session* a, const Session* b) { return a->order < b->order; });
  return r;
}

ContactAddress Server::AddressOf(const Session& s) const {
  ContactAddress a;
  a.account = s.account;
  // What its contacts know as its peer words are the device words it got.
  a.peerWord1 = s.deviceWord1;
  a.peerWord2 = s.deviceWord2;
  a.session = s.number;
  // The public pair is where the datagrams were seen to come from; the local pair is only what the
  // client said of itself.
  a.publicIp = s.ip;
  a.publicPort = s.port;
  a.localIp = s.localIp;
  a.localPort = s.localPort;
  a.relays = s.relays;
  return a;
}

// The pointer s may be dead after the switch, because SignOut erases the session it refers to.
// Code added behind the switch must not use it.
std::vector<Outgoing> Server::Handle(uint32_t ip, uint16_t port, const uint8_t* data, size_t size) {
  std::vector<Outgoing> out;
  ByteView wire(data, size);
  if (!wire.Has(0, kClientHead)) {
    Drop(ip, port, size, 0, "shorter than a package head");
    return out;
  }
  Request r{ip, port, size, ReadRequestHead(wire), nullptr, ByteImage(0), data};
  r.form = FindRequestForm(r.head.code);
  if (!r.form) {
    Drop(ip, port, size, r.head.code, "not a package this server answers");
    return out;
  }
  Session* s = nullptr;
  uint32_t passphrase = 0;
  // Relay wrappers are not encrypted but still need a session, since Relay is given *s. Only the
  // acknowledgement takes neither branch and goes on with s null and passphrase 0.
  if (r.form->fixedKey) {
    passphrase = FixedPassphrase();
  } else if (r.form->form.encrypted || r.form->form.relay) {
    s = FindByNumber(r.head.session);
    if (!s) {
      Drop(ip, port, size, r.head.code, "no session " + std::to_string(r.head.session));
      return out;
    }
    if (s->ip != ip || s->port != port) {
      Drop(ip, port, size, r.head.code, "not the address its session signed in from");
      return out;
    }
    passphrase = s->passphrase;
  }
  std::string why;
  // Until this point the head is only a claim made in the clear. Its session number chose the
  // passphrase, and for encrypted kinds the opened sub-header must now repeat the head before its
  // values are acted on.
  if (!OpenClientPackage(wire, r.form->form, passphrase, r.plain, why) ||
      !SubHeaderMatchesHead(r.view(), *r.form, why)) {
    // What does not open under the shared settings names the one that
    // differs, so that whoever runs both ends knows what to compare.
    if (why.find("does not decrypt") != std::string::npos)
      why += r.form->fixedKey ? " under udp_fixed_passphrase: the client's zvsettings.ini gives another value"
                              : " under its session's passphrase: the client's zvsettings.ini gives another "
                                "session_key_offset or session_key_decrement";
    Drop(ip, port, size, r.head.code, why);
    return out;
  }
  if (s) {
    if (r.head.deviceWord1 != s->deviceWord1 || r.head.deviceWord2 != s->deviceWord2) {
      Drop(ip, port, size, r.head.code, "device words differ from its session's");
      return out;
    }
    // An account number of 0 in the head counts as not given and passes; any other must be the
    // session's own.
    if (r.head.account.number != 0 && r.head.account != s->account) {
      Drop(ip, port, size, r.head.code, "account differs from its session's");
      return out;
    }
    // Set only after every check, so a rejected datagram does not make a session look alive.
    s->lastSeen = plat::TimeNow();
  }
  switch (r.head.code) {
    case zvwire::C2S_LoginMasterAct:
      SignIn(r, out);
      break;
    case zvwire::C2S_LoginMasterAct_FeedBack:
      Feedback(r, *s, out);
      break;
    case zvwire::C2S_PeerKeepAlive:
      KeepAlive(r, *s, out);
      break;
    case zvwire::C2S_LogoutPeer:
    case zvwire::C2S_LogoutAct:
      SignOut(r, *s);
      break;
    case zvwire::C2S_RequestTunnel:
      Tunnel(r, *s, out);
      break;
    case zvwire::C2S_RequestRelayPeers:
      RelayPeers(r, *s, out);
      break;
    case zvwire::C2S_RelayPackage252:
    case zvwire::C2S_RelayPackage452:
    case zvwire::C2S_RelayPackage800:
    case zvwire::C2S_RelayPackage1432:
      Relay(r, *s, out);
      break;
    case zvwire::C2S_Ack: {
      ClientAck a = ReadClientAck(r.view());
      Say("630403 acknowledgement from " + AddressText(ip, port) + " of package " + std::to_string(a.sequence));
      // Plain, so known only by its session's number and address.
      if (const Session* from = FindByNumber(r.head.session); from && from->ip == ip && from->port == port)
        RelayTaken(*from, a.sequence);
      break;
    }
    default:
      // The code's first two digits choose the family: 61xxxx goes to Share and 62xxxx to Sns. s
      // is not null here, because the two kinds that come without a session have their own cases
      // above.
      if (r.head.code / 10000 == 61) Share(r, *s, out);
      else if (r.head.code / 10000 == 62) Sns(r, *s, out);
      break;
  }
  return out;
}

void Server::SignIn(const Request& r, std::vector<Outgoing>& out) {
  const RequestHead& h = r.head;
  std::string who = "600101 sign-in " + AccountText(h.account) + " from " + AddressText(r.ip, r.port) + ": ";
  if (!IsFreshSession(h.session)) {
    Drop(r.ip, r.port, r.size, h.code, "sign-in without a temporary session number");
    return;
  }
  SignInRequest req = ReadSignIn(r.view());
  const Account* a = m_accounts.Find(h.account);
  SignInReply reply;
  reply.answeredSequence = h.sequence;
  plat::LocalTime now = plat::LocalNow();
  // Each part must fit one byte, so the year counts from 2000 (2031 gives 31) and everything is
  // clamped to 0 to 255.
  const int date[6] = {now.year - 2000, now.month, now.day, now.hour, now.minute, now.second};
  for (int i = 0; i < 6; ++i) reply.serverDate[i] = uint8_t(std::clamp(date[i], 0, 255));
  // This comes before any look at sessions or remembered sign-ins, so a refused request neither
  // ends a session nor takes a place in the window.
  if (!a || !SameDigest(a->serverDigest, req.serverDigest)) {
    reply.resultCode = kSignInRefused;
    Send(out, r.ip, r.port, PackSignInReply(Head(h.session, h.session), h.account, reply), FixedPassphrase());
    SayFolded(who + "refused (result " + std::to_string(kSignInRefused) + ")");
    return;
  }
  Session* s = nullptr;
  const Session* old = SessionOf(h.account);
  // A repeat by the same client has the same account, temporary number and source address. It gets
  // the same words and number again, which lets a client whose first answer was lost carry on.
  bool again = old && old->freshNumber == h.session && old->ip == r.ip && old->port == r.port;
  // Its request sent again by the client itself is answered with the same
  // session; the same sealed bytes from anywhere else, whatever the clear
  // head beside them, are a copy.
  const std::string sealed = SealedPart(r);
  // Must stand before the old session is touched: further down, a copied request would end the
  // session that the original had made.
  if (!again && SignInSeen(sealed)) {
    RefuseRepeatedSignIn(r, sealed);
    return;
  }
  if (old) {
    if (again) {
      s = FindByNumber(old->number);  // a repeated request: the same session again
    } else {
      SayFolded(who + "ends its earlier session from " + AddressText(old->ip, old->port));
      // The earlier client is told at once, as a refused sign-in on its
      // session, instead of finding out by silence. A client signing in
      // again from the same address learns it from the answer itself.
      if (old->ip != r.ip || old->port != r.port) {
        SignInReply ended;
        ended.serverDate[0] = reply.serverDate[0];
        ended.resultCode = kSignedInElsewhere;
        Send(out, old->ip, old->port, PackSignInReply(Head(old->number, 0), h.account, ended), FixedPassphrase());
      }
      // Has to follow the notice above, which still reads the old session's address and number.
      // The pointer old is dead after this call.
      EndSession(old->number);
    }
  }
  if (!s) {
    // One socket is one client: an account signed in before from this
    // address has gone.
    std::vector<uint32_t> stale;
    // The numbers are collected first because EndSession erases from the map this loop walks over.
    for (const auto& [n, other] : m_sessions)
      if (other.ip == r.ip && other.port == r.port) stale.push_back(n);
    for (uint32_t n : stale) {
      SayFolded(who + "ends the session of " + AccountText(m_sessions[n].account) + " at the same address");
      EndSession(n);
    }
    uint32_t number = NewSessionNumber();
    s = &m_sessions[number];
    s->account = h.account;
    s->number = number;
    s->freshNumber = h.session;
    s->ip = r.ip;
    s->port = r.port;
    s->sessionWord1 = Random32();
    s->sessionWord2 = Random32();
    // Steps both words until the passphrase derived from them is not 0, the value passed to Send
    // when no passphrase is used.
    while (SessionPassphrase(s->sessionWord1, s->sessionWord2) == 0) {
      ++s->sessionWord1;
      ++s->sessionWord2;
    }
    s->passphrase = SessionPassphrase(s->sessionWord1, s->sessionWord2);
    s->deviceWord1 = Random32();
    s->deviceWord2 = Random32();
    s->signInValue = Random32();
    // A client that sends an empty installation id is given a random one in the reply; any other
    // id is kept and sent back unchanged.
    if (AllZero(req.installationId, sizeof(req.installationId))) {
      for (size_t i = 0; i < sizeof(s->installationId); i += 4) {
        uint32_t v = Random32();
        for (size_t k = 0; k < 4; ++k) s->installationId[i + k] = uint8_t(v >> (8 * k));
      }
    } else {
      std::copy(std::begin(req.installationId), std::end(req.installationId), s->installationId);
    }
    s->order = ++m_order;
    s->lastSeen = plat::TimeNow();
  }
  // Outside the block above on purpose: a repeated request also refreshes the address the client
  // gives as its own.
  s->localIp = SenderLocalIp(r.view());
  s->localPort = SenderLocalPort(r.view());
  reply.success = 1;
  reply.signInValue = s->signInValue;
  reply.sessionWord1 = s->sessionWord1;
  reply.sessionWord2 = s->sessionWord2;
  std::copy(std::begin(s->installationId), std::end(s->installationId), reply.installationId);
  reply.deviceWord1 = s->deviceWord1;
  reply.deviceWord2 = s->deviceWord2;
  reply.publicIp = r.ip;
  reply.publicPort = r.port;
  // For an exact repeat this changes nothing. A renewal sealed anew is added to the session's
  // list, within its limit.
  RememberSignIn(sealed, s);
  // The head already carries the new session number, while head52 returns the temporary one the
  // request came with.
  Send(out, r.ip, r.port, PackSignInReply(Head(s->number, h.session), h.account, reply), FixedPassphrase());
  SayFolded(who + "accepted (" + (a->nickname.empty() ? std::string() : a->nickname + ", ") + "session " +
      std::to_string(s->number) + ")");
}

void Server::Feedback(const Request& r, Session& s, std::vector<Outgoing>& out) {
  Ack(out, r);
  // With address lists off, linked stays empty: the client still gets one empty list, and no
  // contact hears of it.
  std::vector<Session*> linked = m_bAddressLists ? LinkedSessions(s) : std::vector<Session*>{};
  std::vector<ContactAddress> entries, relayed;
  for (Session* c : linked) {
    entries.push_back(AddressOf(*c));
    if (std::any_of(c->relays.begin(), c->relays.end(), [](const RelaySlot& x) { return x.ip && x.port; }))
      relayed.push_back(entries.back());
  }
  size_t at = 0;
  // The body runs at least once, so a client without contacts still receives a list, an empty one.
  // With room for n entries in a package, n + 1 contacts make two packages.
  do {
    std::vector<ContactAddress> part(entries.begin() + at,
                                     entries.begin() + std::min(entries.size(), at + kLinkAddressEntries));
    Send(out, s.ip, s.port, PackLinkAddresses(Head(s.number, 0), s.account, r.head.sequence, part), s.passphrase);
    at += kLinkAddressEntries;
  } while (at < entries.size());
  // Unlike the list above, this one is sent only if some contact has a usable relay slot.
  for (at = 0; at < relayed.size(); at += kRelayLinkAddressEntries) {
    std::vector<ContactAddress> part(relayed.begin() + at,
                                     relayed.begin() + std::min(relayed.size(), at + kRelayLinkAddressEntries));
    Send(out, s.ip, s.port, PackRelayLinkAddresses(Head(s.number, 0), s.account, r.head.sequence, part),
         s.passphrase);
  }
  // The contacts already signed in learn where the newcomer is.
  ContactAddress me = AddressOf(s);
  for (Session* c : linked)
    Send(out, c->ip, c->port, PackLinkAddresses(Head(c->number, 0), c->account, 0, {me}), c->passphrase);
  Say("600108 sign-in feedback " + AccountText(s.account) + ": " + std::to_string(linked.size()) +
      " contact(s) signed in, addresses exchanged");
  // What waited for this account goes out last, behind the address lists in the same batch.
  WaitingRelationRequests(s, out);
  RelayAgainTo(s, out);
}

void Server::KeepAlive(const Request& r, Session& s, std::vector<Outgoing>& out) {
  Send(out, s.ip, s.port, PackKeepAliveReply(Head(s.number, 0), r.head.sequence), s.passphrase);
  Say("600401 keep-alive " + AccountText(s.account) + ": answered");
}

void Server::SignOut(const Request& r, Session& s) {
  // The line is put together before EndSession, which destroys s and the account named in it. No
  // reply is sent.
  std::string line = std::to_string(r.head.code) + " " + r.form->name + " " + AccountText(s.account) + ": signed out";
  EndSession(s.number);
  Say(line);
}

// An unknown number is ignored. The sealed parts leave the live map but stay in the window of
// accepted ones, so a copy of the sign-in is still recognised for a while after the session has
// ended.
void Server::EndSession(uint32_t number) {
  auto it = m_sessions.find(number);
  if (it == m_sessions.end()) return;
  const Session& gone = it->second;
  for (const std::string& sealed : gone.signInsSealed) m_liveSignIns.erase(sealed);
  // Nobody is told to use a relay peer that has gone.
  for (auto& [n, other] : m_sessions)
    for (RelaySlot& slot : other.relays)
      if (slot.value == number && slot.ip == gone.ip && slot.port == gone.port) slot = RelaySlot{};
  // Erased last, because gone refers to this very element and is read in the loops above. The
  // wrappers the session had relayed go with it.
  m_sessions.erase(it);
}

void Server::Tunnel(const Request& r, Session& s, std::vector<Outgoing>& out) {
  TunnelRequest t = ReadTunnel(r.view());
  std::string who = "630301 tunnel request " + AccountText(s.account) + " to " + AccountText(t.contact) + ": ";
  if (t.own != s.account) {
    Drop(r.ip, r.port, r.size, r.head.code, "asks for another account than its session's");
    return;
  }
  const Session* c = SessionOf(t.contact);
  // A contact that is not signed in and one that is not linked get the same bare acknowledgement,
  // so the asker cannot tell the two apart.
  if (!c || !m_accounts.Linked(s.account, t.contact)) {
    Ack(out, r);  // no tunnel to open; the acknowledgement ends the request's resends
    Say(who + "not reachable (not signed in, or not a contact both ways)");
    return;
  }
  // Each side receives the other's public address, session number and device words, with a flag
  // that is 1 when its public and local addresses are equal.
  TunnelPeer asker{s.account, s.deviceWord1, s.deviceWord2, s.number, s.ip, s.port, uint8_t(s.NotBehindNat())};
  TunnelPeer contact{c->account, c->deviceWord1, c->deviceWord2, c->number, c->ip, c->port, uint8_t(c->NotBehindNat())};
  Send(out, c->ip, c->port, PackTunnelNotice(Head(c->number, 0), asker), c->passphrase);
  Send(out, s.ip, s.port, PackTunnelReply(Head(s.number, 0), r.head.sequence, contact), 0);
  Say(who + "both sides told");
}

void Server::RelayPeers(const Request& r, Session& s, std::vector<Outgoing>& out) {
  // Relay peers: up to three other signed-in clients, the earliest first;
  // a slot's value is the relay's session number.
  std::vector<Session*> others;
  for (auto& [n, other] : m_sessions)
    if (other.number != s.number) others.push_back(&other);
  std::sort(others.begin(), others.end(), [](const Session* a, const Session* b) { return a->order < b->order; });
  if (others.size() > 3) others.resize(3);
  // Slots beyond the number of relays found stay zero, and Feedback takes a slot without address
  // or port as unused.
  RelaySlots slots{};
  for (size_t i = 0; i < others.size(); ++i) slots[i] = {others[i]->ip, others[i]->port, others[i]->number};
  // Kept in the session so that contacts who sign in later get these relays through AddressOf and
  // Feedback.
  s.relays = slots;
  Send(out, s.ip, s.port, PackOwnRelaySlots(Head(s.number, 0), s.account, r.head.sequence, slots), s.passphrase);
  for (Session* c : LinkedSessions(s))
    Send(out, c->ip, c->port, PackContactRelaySlots(Head(c->number, 0), c->account, s.account, slots), c->passphrase);
  // Each chosen relay is told the asker's account and session number, sealed under the relay's own
  // passphrase.
  for (Session* relay : others)
    Send(out, relay->ip, relay->port, PackRelayValue(Head(relay->number, 0), relay->account, s.account, s.number),
         relay->passphrase);
  Say("630601 relay peers request " + AccountText(s.account) + ": " + std::to_string(others.size()) +
      " relay peer(s) given");
}

}  // namespace zv::svc
