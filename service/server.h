// The stand-in of the hello server for the account and IM families, the
// server relay, and the share and SNS servers: it takes one client datagram
// at a time and answers with the datagrams to send. It keeps the signed-in
// clients (address, session number and words) and hands each the addresses
// of its contacts; it passes relayed packages between them; it keeps what
// the share and SNS requests publish and relate.
//
// A contact's address goes to an account only when the two list each other.
// Every request but the sign-in must come from the address its session
// signed in from, carry its device words and (but for the relay wrappers,
// which are not encrypted) decrypt under that session's passphrase.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/accounts.h"
#include "service/packers.h"
#include "service/requests.h"
#include "service/share.h"
#include "service/sns.h"

namespace zv::svc {

struct Outgoing {
  uint32_t ip = 0;
  uint16_t port = 0;
  std::vector<uint8_t> bytes;
};

// A wrapper passed on: its delivery goes again on the sender's repeats of
// it until the addressee's client acknowledges it (630403).
struct RelayedWrapper {
  uint32_t wrapperSequence = 0;  // the sender's wrapper, head 48
  AccountId addressee;
  int carrier = 0;
  std::vector<uint8_t> carried;
  uint32_t deliverySequence = 0;  // the last delivery's head 48
  bool taken = false;
};

struct Session {
  AccountId account;
  uint32_t number = 0;       // the session number of its packages (head 36)
  uint32_t freshNumber = 0;  // the temporary number of its sign-in request
  uint32_t ip = 0;           // where its datagrams come from
  uint16_t port = 0;
  uint32_t localIp = 0;      // the address it gives as its own
  uint16_t localPort = 0;
  uint32_t sessionWord1 = 0, sessionWord2 = 0;
  uint32_t passphrase = 0;
  uint32_t deviceWord1 = 0, deviceWord2 = 0;
  uint32_t signInValue = 0;
  uint8_t installationId[16] = {};
  RelaySlots relays{};
  std::deque<RelayedWrapper> relayed;  // the wrappers passed on lately
  time_t lastSeen = 0;
  uint64_t order = 0;        // sign-in order
  std::vector<std::string> signInsSealed;  // the sealed parts of the sign-ins that made it

  bool NotBehindNat() const { return ip == localIp && port == localPort; }
};

// The refusal of a sign-in: the same code for an unknown account and a
// wrong digest, so that a refusal does not tell which accounts exist.
inline constexpr uint16_t kSignInRefused = 1;
// The refusal a session gets when a sign-in of its account elsewhere ended it.
inline constexpr uint16_t kSignedInElsewhere = 2;

class Server {
 public:
  using Report = std::function<void(const std::string&)>;

  Server(AccountTable accounts, Report report);

  // Off: a sign-in learns no contact's address and tells none its own
  // (empty 600105 lists), for clients that are given their roads by hand.
  void SetAddressLists(bool on) { m_bAddressLists = on; }

  std::vector<Outgoing> Handle(uint32_t ip, uint16_t port, const uint8_t* data, size_t size);

  const Session* SessionOf(AccountId account) const;
  size_t SignedIn() const { return m_sessions.size(); }

  // A datagram not answered: the first few of its reason (the text before
  // its values) between two reports are told in full, the rest counted.
  void Drop(uint32_t ip, uint16_t port, size_t size, uint32_t code, const std::string& why);
  // Tells the counts of the drops since the last report, at most once in
  // kDropReportSeconds; nothing when there were none.
  void ReportDrops();
  static constexpr time_t kDropReportSeconds = 5;
  static constexpr uint32_t kDropsToldInFull = 3;
  // How many accepted sign-ins are remembered besides the live sessions' own.
  static constexpr size_t kSignInsKept = 4096;
  static constexpr size_t kSealedKeptPerSession = 8;

 private:
  // One request opened: where it came from, its clear head, its form and its
  // plain image (head 0-87, sub-header from 88, body from 212).
  struct Request {
    uint32_t ip;
    uint16_t port;
    size_t size;
    RequestHead head;
    const RequestForm* form;
    ByteImage plain;
    const uint8_t* wire;  // the datagram as it came
    ByteView view() const { return ByteView(plain.bytes()); }
  };

  void SignIn(const Request& r, std::vector<Outgoing>& out);
  void Feedback(const Request& r, Session& s, std::vector<Outgoing>& out);
  void KeepAlive(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SignOut(const Request& r, Session& s);
  void EndSession(uint32_t number);
  void Tunnel(const Request& r, Session& s, std::vector<Outgoing>& out);
  void RelayPeers(const Request& r, Session& s, std::vector<Outgoing>& out);
  void Relay(const Request& r, Session& s, std::vector<Outgoing>& out);
  // The addressee's client acknowledged a delivery of the server relay.
  void RelayTaken(const Session& s, uint32_t deliverySequence);
  // The deliveries to the account its client never acknowledged go again
  // to where it signed in now.
  void RelayAgainTo(const Session& to, std::vector<Outgoing>& out);
  void Share(const Request& r, Session& s, std::vector<Outgoing>& out);
  void Sns(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsCreate(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsAgree(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsDeny(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsList(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsDocument(const Request& r, Session& s, std::vector<Outgoing>& out);
  void SnsSearch(const Request& r, Session& s, std::vector<Outgoing>& out);
  void WaitingRelationRequests(Session& s, std::vector<Outgoing>& out);

  ServerHead Head(uint32_t session, uint32_t head52);
  void Send(std::vector<Outgoing>& out, uint32_t ip, uint16_t port, const ServerPackage& p, uint32_t passphrase);
  void Ack(std::vector<Outgoing>& out, const Request& r);
  ContactAddress AddressOf(const Session& s) const;
  std::vector<Session*> LinkedSessions(const Session& s);
  Session* FindByNumber(uint32_t number);
  uint32_t NewSessionNumber();
  uint32_t Random32();
  void Say(const std::string& line);
  // A line anyone can make the server say for each datagram: the first few
  // of a kind (the line with its numbers left out) between two reports are
  // told in full, the rest counted and told with the drops.
  void SayFolded(const std::string& line);
  static std::string SealedPart(const Request& r);
  bool SignInSeen(const std::string& sealed) const;
  // s: the session it made or renewed, which keeps it for its life.
  void RememberSignIn(const std::string& sealed, Session* s);
  // Told once per sealed part, then counted with the drops.
  void RefuseRepeatedSignIn(const Request& r, const std::string& sealed);

  AccountTable m_accounts;
  Report m_report;
  std::map<uint32_t, Session> m_sessions;  // by session number
  ShareBook m_share;
  RelationBook m_relations;
  uint32_t m_nextSession;
  bool m_bAddressLists = true;
  uint32_t m_sequence = 0;
  uint64_t m_order = 0;
  std::map<std::string, uint64_t> m_dropCounts;  // by reason, since the last report
  std::map<std::string, uint32_t> m_dropReasonsTold;  // since the last report
  std::map<std::string, uint64_t> m_foldedCounts;     // by kind, since the last report
  std::map<std::string, uint32_t> m_foldedTold;       // since the last report
  time_t m_lastDropReport = 0;
  // The sealed parts of the sign-ins accepted lately, oldest first: a
  // captured one sent again, its clear head changed or not, must not end the
  // session it made.
  std::deque<std::string> m_signInsInOrder;
  std::map<std::string, bool> m_signInsAccepted;  // whether a repeat was told
  // Those of the live sessions, however long ago they came: a flood of other
  // sign-ins must not make a live session's own one new again.
  std::map<std::string, uint32_t> m_liveSignIns;  // to the session number
};

std::string AccountText(AccountId a);
std::string AddressText(uint32_t ip, uint16_t port);

}  // namespace zv::svc
