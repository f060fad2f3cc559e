// How contacts reach each other with nothing set by hand: signed in at the
// service stand-in, the hosts learn their contacts from the server's
// address list; through the relay peers the server names (a third host)
// they open a road and chat over it, or they keep each other reachable
// and chat directly. Every wait polls with a generous deadline.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kCarol;
using zvtest::kWaitMs;

class ReachTest : public zvtest::HostsTest {
 protected:
  static std::string At(const Host& h) { return "127.0.0.1:" + std::to_string(h.port); }
  static std::string Link(Host& h, const Host& contact, const std::string& text) {
    std::string id = contact.account.id;
    return Until(h, "link " + id, "link " + id + ":", text);
  }
  // No chat passed the server relay (keep-alives may, before a road opens).
  void ExpectNoChatThroughTheServer() {
    for (const char* code : {"(640301)", "(640302)", "(640303)"})
      EXPECT_EQ(m_service.Output().find(code), std::string::npos) << code << "\n" << m_service.Output();
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

// Alice and Bob state the machine's own address at their sign-in, but the
// service sees them on loopback, as behind a NAT: the address list gives
// each the other in link mode 1. Carol, signed in first, is the relay peer
// the server names for both; they keep their ways to her open and check
// each other through her, which puts each on the relay-peer road (mode 2).
// Their chat passes her: she shows none of it, and the server relays none.
TEST_F(ReachTest, ContactsBehindANatCheckEachOtherThroughTheRelayPeerTheServerNamesAndChatThroughIt) {
  Host carol(kCarol);
  StartService();
  for (Host* h : {&carol, &m_alice, &m_bob}) {
    StartHost(*h);
    SignIn(*h);
  }
  if (Link(m_alice, m_bob, "mode ").find("mode 3,") != std::string::npos)
    GTEST_SKIP() << "the machine's own address is the loopback address: nobody is behind a NAT here";
  Link(m_alice, m_bob, "mode 1, ");
  Link(m_bob, m_alice, "mode 1, ");

  for (Host* h : {&m_alice, &m_bob}) {
    Run(*h, "relaypeers", "relay peers asked for");
    EXPECT_FALSE(m_service.WaitFor(std::string("630601 relay peers request ") + h->account.id + ": 2 relay peer(s)",
                                   kWaitMs)
                     .empty())
        << m_service.Output();
  }
  // Carol is each one's first relay peer and waits for both.
  for (Host* h : {&m_alice, &m_bob}) Until(*h, "relays", "relays:", "peers 0 " + At(carol) + " waiting");
  for (const char* id : {kAlice.id, kBob.id}) Until(carol, "relays", "relays:", std::string(id) + " waiting");
  for (Host* h : {&m_alice, &m_bob}) {
    Run(*h, "relaykeepalive 1:10003", "relay keep-alives to 1:10003 every 38 s");
    Until(*h, "relays", "relays:", "peers 0 " + At(carol) + " answered by 1:10003");
    Until(carol, "relays", "relays:", std::string(h->account.id) + " active at " + At(*h));
  }

  // Each learnt the other's relay peers: Carol, and itself, which it does
  // not check through.
  Link(m_alice, m_bob, "relay slots: 0 " + At(carol) + " state 0, 1 " + At(m_alice) + " state 0");
  Link(m_bob, m_alice, "relay slots: 0 " + At(carol) + " state 0, 1 " + At(m_bob) + " state 0");
  Run(m_alice, "relaycheck 1:10002", "relay check of 1:10002 through 1 relay peer(s)");
  Link(m_alice, m_bob, "mode 2, server relay 0, reached 1, relay slots: 0 " + At(carol) + " state 2");
  Run(m_bob, "relaycheck 1:10001", "relay check of 1:10001 through 1 relay peer(s)");
  Link(m_bob, m_alice, "mode 2, server relay 0, reached 1, relay slots: 0 " + At(carol) + " state 2");

  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  for (Host* h : {&m_alice, &m_bob, &carol}) EXPECT_EQ(h->child.Output().find("zvhost: 2272 "), std::string::npos);
  EXPECT_EQ(carol.child.Output().find("zvhost: 2236 "), std::string::npos) << carol.child.Output();
  ExpectNoChatThroughTheServer();

  // Bad input gets a clear answer.
  Run(m_alice, "relaycheck 1:10003", "1:10003 is no contact");
  Run(m_alice, "relaykeepalive 1:x", "cannot do \"relaykeepalive\"");
  Run(carol, "relaykeepalive 1:10001", "no relay peer to keep 1:10001 alive through");
  for (Host* h : {&m_alice, &m_bob, &carol}) Quit(*h);
}

// Two hosts on loopback learn each other from the server's address list,
// reach each other by their keep-alives (directly, or through the tunnel
// the server opens when they seem behind a NAT) and chat directly, both
// ways in the three sizes. Signed out and started again in
// the same installs, each has its contact and the chat rows back.
TEST_F(ReachTest, ContactsLearntFromTheServerBecomeReachableAndChatDirectlyAndKeepTheirRowsAfterARestart) {
  StartService();
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
    std::string id = other->account.id;
    EXPECT_FALSE(h->child.WaitFor("2286 contact added: " + id, kWaitMs).empty()) << h->child.Output();
    EXPECT_FALSE(h->child.WaitFor("2231 contact list: addresses of " + id, kWaitMs).empty()) << h->child.Output();
    EXPECT_FALSE(h->child.WaitFor("2226 contact list: " + id + " reachable", kWaitMs).empty()) << h->child.Output();
    Link(*h, *other, "server relay 0, reached 1");
  }
  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  ExpectNoChatThroughTheServer();
  for (Host* h : {&m_alice, &m_bob}) {
    EXPECT_EQ(h->child.Output().find("zvhost: 2272 "), std::string::npos) << h->child.Output();
    Run(*h, "signout", "2229 account panel");
    Quit(*h);
  }

  Host alice(kAlice), bob(kBob);
  alice.program = m_alice.program;
  bob.program = m_bob.program;
  for (auto [h, other] : {std::pair{&alice, &bob}, std::pair{&bob, &alice}}) {
    StartHost(*h);
    SignIn(*h);
    std::string id = other->account.id;
    Run(*h, "history " + id, "history of " + id + ": 6 rows");
    // Its rows are out once the next command answers.
    Run(*h, "contacts", "contacts (1): " + id + " ");
    for (const zvtest::Message& m : zvtest::Messages(h->account.nickname))
      EXPECT_NE(h->child.Output().find("history to " + id + ": " + m.text), std::string::npos) << m.size;
    for (const zvtest::Message& m : zvtest::Messages(other->account.nickname))
      EXPECT_NE(h->child.Output().find("history from " + id + ": " + m.text), std::string::npos) << m.size;
  }
  Quit(alice);
  Quit(bob);
}

}  // namespace
