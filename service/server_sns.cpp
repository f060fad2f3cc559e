// The SNS server's answers: relationships asked for, agreed to, denied,
// updated and deleted; the relationship list; account documents, ranks,
// addresses and the account search.
#include <algorithm>

#include "common/wirecodes.h"
#include "service/server.h"
#include "service/snspackers.h"

namespace zv::svc {

// Answers one request of a signed-in account by its wire code: the larger cases go to a method of
// their own, the shorter ones are handled in place. Packages are appended to out, not returned,
// and each is sealed with the passphrase of the session that receives it, so a notice to the other
// account uses that account's number, address and passphrase, not those of s. Requests to relate
// are stored by SnsCreate, told by notice, and taken out again by SnsAgree or SnsDeny. A code
// without a case here adds nothing to out.
void Server::Sns(const Request& r, Session& s, std::vector<Outgoing>& out) {
  const uint32_t seq = r.head.sequence;
  ByteView v = r.view();
  std::string who = std::to_string(r.head.code) + " " + r.form->name + " " + AccountText(s.account) + ": ";
  switch (r.head.code) {
    case zvwire::C2S_CreateRelationship: SnsCreate(r, s, out); break;
    case zvwire::C2S_AgreeCreateRela: SnsAgree(r, s, out); break;
    case zvwire::C2S_DenyRelationship: SnsDeny(r, s, out); break;
    case zvwire::C2S_DownloadRelationship: SnsList(r, s, out); break;
    case zvwire::C2S_DownloadActDoc: SnsDocument(r, s, out); break;
    case zvwire::C2S_QueryLinkCondition: SnsSearch(r, s, out); break;
    case zvwire::C2S_UpdateRelationship: {
      UpdateRelationRequest q = ReadUpdateRelation(v);
      // The one bool chooses text, result code and log line together: 0 when the relationship was
      // there to update, 1 when the two accounts are not related.
      bool ok = m_relations.Update(s.account, q.other, q.relation);
      Send(out, s.ip, s.port,
           PackSnsText(zvwire::S2C_UpdateRelationship_Result, Head(s.number, 0), s.account, seq,
                       ok ? "relationship updated" : "not related", ok ? 0 : 1),
           s.passphrase);
      Say(who + AccountText(q.other) + (ok ? " updated" : " not related"));
      break;
    }
    case zvwire::C2S_DeleteRelationship: {
      // The account sits at 220 and 224 here and in the rank request, but at 212 and 216 in the
      // address, agree and deny requests.
      AccountId other = ReadAccount(v, 220, 224);
      bool ok = m_relations.Remove(s.account, other);
      Send(out, s.ip, s.port,
           PackSnsTextAccount(zvwire::S2C_DeleteRelationship_Result, Head(s.number, 0), s.account, seq,
                              ok ? "relationship deleted" : "not related", ok ? 0 : 1, other),
           s.passphrase);
      Say(who + AccountText(other) + (ok ? " deleted" : " not related"));
      break;
    }
    case zvwire::C2S_DownloadRank: {
      AccountId account = ReadAccount(v, 220, 224);
      // An unknown account is refused before its relationships are counted; otherwise it would get
      // a rank of 0 like an account without contacts.
      if (!m_accounts.Find(account)) {
        Send(out, s.ip, s.port,
             PackSnsAccountText(zvwire::S2C_DownloadRank_Result, Head(s.number, 0), s.account, seq, account,
                                "no rank for this account", 1),
             s.passphrase);
        Say(who + AccountText(account) + " has no rank");
        break;
      }
      // Kind 1 counts the account's relationships; the other kinds are 0.
      Rank rank{};
      // Kinds count from 1 while slots count from 0: slot 0 is kind 1 and slot 32 is kind 33. The
      // values stay 0 from the braces above.
      for (size_t i = 0; i < rank.size(); ++i) rank[i].kind = uint16_t(i + 1);
      // Counts the relationships of the account asked about, which need not be the asker.
      rank[0].value = uint32_t(m_relations.Of(account).size());
      Send(out, s.ip, s.port, PackRank(Head(s.number, 0), s.account, seq, account, rank), s.passphrase);
      Say(who + AccountText(account) + " rank given");
      break;
    }
    case zvwire::C2S_RequestVsIPAddress: {
      AccountId account = ReadAccount(v, 212, 216);
      const Session* c = SessionOf(account);
      // The session is tested first, since it is null for an account that is not signed in and is
      // dereferenced below. Both failures get the same refusal, so the asker is not told which one
      // applied; only the log line names the two.
      if (c && m_accounts.Linked(s.account, account)) {
        Send(out, s.ip, s.port, PackAddressReply(Head(s.number, 0), s.account, seq, AddressOf(*c)), s.passphrase);
        Say(who + AccountText(account) + " address given");
      } else {
        Send(out, s.ip, s.port, PackAddressRefused(Head(s.number, 0), s.account, seq), s.passphrase);
        Say(who + AccountText(account) + " no address (not signed in, or not a contact both ways)");
      }
      break;
    }
  }
}

// Checks run from the account itself to the relationship and leave early, so Ask is reached only
// for an existing, different and still unrelated account. Each outcome has its own package, and
// all of them echo the request's sequence.
void Server::SnsCreate(const Request& r, Session& s, std::vector<Outgoing>& out) {
  const uint32_t seq = r.head.sequence;
  CreateRelationRequest q = ReadCreateRelation(r.view());
  std::string who = "620101 create relationship " + AccountText(s.account) + " with " + AccountText(q.other) + ": ";
  ServerHead h = Head(s.number, 0);
  // Asking oneself is answered like asking an unknown account, and neither leaves a stored request
  // behind.
  if (!m_accounts.Find(q.other) || q.other == s.account) {
    Send(out, s.ip, s.port,
         PackSnsText(zvwire::S2C_CreateRelationship_Result2, h, s.account, seq, "no such account", 1), s.passphrase);
    Say(who + "no such account");
    return;
  }
  // One direction is enough: an account that lists the other is already related, even if the other
  // does not list it back.
  if (m_relations.Related(s.account, q.other)) {
    Send(out, s.ip, s.port, PackCreateRefused(h, s.account, seq, 1, "already related", q.other), s.passphrase);
    Say(who + "already related");
    return;
  }
  // Stored before the other's session is looked up, so the request exists whether or not a notice
  // can go out now. SnsAgree and SnsDeny depend on finding it.
  m_relations.Ask(s.account, q.other, q.text1);
  const Session* c = SessionOf(q.other);
  // The final number is no failure here: 0 means the other account is signed in and is told at
  // once, 1 that the request waits for it.
  Send(out, s.ip, s.port,
       PackSnsAccountText(zvwire::S2C_CreateRelationship_Result1, h, s.account, seq, q.other, "relationship asked for",
                          c ? 0 : 1),
       s.passphrase);
  if (c)
    Send(out, c->ip, c->port,
         PackSnsNotice(zvwire::S2C_CreateRelationship_VsMsg, Head(c->number, 0), c->account, s.account, 0, q.text1, 0),
         c->passphrase);
  Say(who + (c ? "asked" : "kept until it signs in"));
}

// Sends the same notice that SnsCreate sends to a signed-in account, one package for each stored
// request. With none waiting, nothing is sent.
void Server::WaitingRelationRequests(Session& s, std::vector<Outgoing>& out) {
  for (const auto& [asker, text] : m_relations.WaitingFor(s.account))
    Send(out, s.ip, s.port,
         PackSnsNotice(zvwire::S2C_CreateRelationship_VsMsg, Head(s.number, 0), s.account, asker, 0, text, 0),
         s.passphrase);
}

// Relates two accounts only when the asker's stored request can be taken, so nobody can force a
// relationship by agreeing to something never asked.
void Server::SnsAgree(const Request& r, Session& s, std::vector<Outgoing>& out) {
  AccountId asker = ReadAccount(r.view(), 212, 216);
  std::string who = "620401 agree to a relationship " + AccountText(s.account) + " with " + AccountText(asker) + ": ";
  // The asker comes first, in the order Ask stored the pair; swapped, this would look for a
  // request going the other way. Taking it also means a second agreement ends in this branch.
  if (!m_relations.Take(asker, s.account)) {
    // 620402 answers no request: the acknowledgement ends the resends.
    Ack(out, r);
    Send(out, s.ip, s.port, PackAgreeFailed(Head(s.number, 0), s.account, 1, asker, "no such request", 0),
         s.passphrase);
    Say(who + "no such request");
    return;
  }
  m_relations.Relate(asker, s.account);
  Send(out, s.ip, s.port,
       PackAgreeResult(Head(s.number, 0), s.account, r.head.sequence, 0, asker, "relationship made", 0),
       s.passphrase);
  // An asker who is not signed in gets no notice, and none is kept for it here; the relationship
  // itself is already made.
  if (const Session* c = SessionOf(asker))
    Send(out, c->ip, c->port, PackAgreedByOther(Head(c->number, 0), c->account, 0, "relationship agreed", 0, s.account),
         c->passphrase);
  Say(who + "related");
}

// Takes the stored request without relating the accounts and passes the reason on to the asker, if
// it is signed in.
void Server::SnsDeny(const Request& r, Session& s, std::vector<Outgoing>& out) {
  AccountId asker = ReadAccount(r.view(), 212, 216);
  std::string text = ReadText(r.view(), 224, 50);
  std::string who = "620501 deny a relationship " + AccountText(s.account) + " to " + AccountText(asker) + ": ";
  // Acknowledged before the request is looked up, so a denial sent again after the first one took
  // the request is still acknowledged.
  Ack(out, r);  // no reply of its own
  // Stops a repeated denial from sending the asker a second notice.
  if (!m_relations.Take(asker, s.account)) {
    Say(who + "no such request");
    return;
  }
  const Session* c = SessionOf(asker);
  if (c)
    Send(out, c->ip, c->port,
         PackSnsNotice(zvwire::S2C_DenyRelationship_VsMsg, Head(c->number, 0), c->account, s.account, 0, text, 0),
         c->passphrase);
  Say(who + (c ? "denied, the asker told" : "denied"));
}

// Sends the list as full pages and a last shorter one, then a closing result with the total. An
// empty list yields the closing result alone.
void Server::SnsList(const Request& r, Session& s, std::vector<Outgoing>& out) {
  std::vector<RelationEntry> all;
  for (const auto& [other, rel] : m_relations.Of(s.account)) {
    // A related account that is no longer found stays in the list with an empty nickname, so pages
    // and total still agree.
    const Account* a = m_accounts.Find(other);
    all.push_back({other, a ? a->nickname : std::string(), rel});
  }
  // The total travels in 16 bits: 70000 entries would be told as 65535 rather than wrap round to
  // 4464.
  uint16_t total = uint16_t(std::min<size_t>(all.size(), 0xFFFF));
  for (size_t at = 0; at < all.size(); at += kRelationsPerPackage) {
    // The end is capped at the list's size. With 10 to a page, 25 entries would go out as 10, 10
    // and 5.
    std::vector<RelationEntry> page(all.begin() + at, all.begin() + std::min(all.size(), at + kRelationsPerPackage));
    Send(out, s.ip, s.port, PackRelationList(Head(s.number, 0), s.account, r.head.sequence, total, page),
         s.passphrase);
  }
  Send(out, s.ip, s.port,
       PackSnsText(zvwire::S2C_DownloadRelationship_Result, Head(s.number, 0), s.account, r.head.sequence,
                   "relationship list", total),
       s.passphrase);
  Say("620801 relationship list request " + AccountText(s.account) + ": " + std::to_string(all.size()) +
      " relationship(s)");
}

void Server::SnsDocument(const Request& r, Session& s, std::vector<Outgoing>& out) {
  DocumentRequest q = ReadDocumentRequest(r.view());
  const uint32_t seq = r.head.sequence;
  std::string who = "620901 account document request " + AccountText(s.account) + " for " +
                    AccountText(q.account) + ": ";
  ServerHead h = Head(s.number, 0);
  const Account* a = m_accounts.Find(q.account);
  // The account is checked before the kind, so an unknown account with an unknown kind is answered
  // as an unknown account.
  if (!a) {
    Send(out, s.ip, s.port, PackSnsText(zvwire::S2C_DownloadActDoc_Result, h, s.account, seq, "no such account", 1),
         s.passphrase);
    Say(who + "no such account");
    return;
  }
  AccountDocument d = DocumentOf(*a);
  // The kind byte chooses the form: 0 the document, 1 its second form, 2 its summary.
  switch (q.kind) {
    case 0: Send(out, s.ip, s.port, PackDocument(h, s.account, seq, d), s.passphrase); break;
    case 1: Send(out, s.ip, s.port, PackDocumentForm2(h, s.account, seq, d), s.passphrase); break;
    case 2: Send(out, s.ip, s.port, PackDocumentSummary(h, s.account, seq, d), s.passphrase); break;
    // Echoes the kind and account back, and returns so that the line below does not report a
    // document as given.
    default:
      Send(out, s.ip, s.port,
           PackSnsTextAccount(zvwire::S2C_DownloadActDoc_Result2, h, s.account, seq, "no such document kind", q.kind,
                              q.account),
           s.passphrase);
      Say(who + "no document of kind " + std::to_string(q.kind));
      return;
  }
  Say(who + "document of kind " + std::to_string(q.kind) + " given");
}

void Server::SnsSearch(const Request& r, Session& s, std::vector<Outgoing>& out) {
  SearchRequest q = ReadSearch(r.view());
  std::vector<AccountDocument> found;
  // Matches against the same document that a document request would give, and leaves the searcher
  // out of its own results.
  m_accounts.ForEach([&](const Account& a) {
    AccountDocument d = DocumentOf(a);
    if (a.id != s.account && Matches(q, d)) found.push_back(d);
  });
  for (size_t at = 0; at < found.size(); at += kFoundPerPackage) {
    std::vector<AccountDocument> page(found.begin() + at,
                                      found.begin() + std::min(found.size(), at + kFoundPerPackage));
    Send(out, s.ip, s.port, PackSearchResults(Head(s.number, 0), s.account, r.head.sequence, page), s.passphrase);
  }
  uint16_t total = uint16_t(std::min<size_t>(found.size(), 0xFFFF));
  // Sent even when nothing was found: then it is the whole answer, with a total of 0.
  Send(out, s.ip, s.port, PackSearchEnd(Head(s.number, 0), s.account, r.head.sequence, total), s.passphrase);
  Say("621101 account search " + AccountText(s.account) + ": " + std::to_string(found.size()) + " found");
}

}  // namespace zv::svc
