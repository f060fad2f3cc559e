// The share server's answers: publications are kept per file, a download
// request is answered with the file's publishers.
#include "common/wirecodes.h"
#include "service/cipher.h"
#include "service/server.h"
#include "service/sharepackers.h"

namespace zv::svc {

// Answers one request of a signed-in client about shared files, choosing the action by the wire
// code. Publications are kept in m_share under the file's key and the publishing account, so
// publishing, adding fragments and withdrawing act on the sender's own entry, while a download
// request reads the entries of every publisher. Replies go to the address held in the session and
// quote the request's sequence number. A code without a case here gets no answer.
void Server::Share(const Request& r, Session& s, std::vector<Outgoing>& out) {
  const uint32_t code = r.head.code;
  const uint32_t seq = r.head.sequence;
  ByteView v = r.view();
  std::string who = std::to_string(code) + " " + r.form->name + " " + AccountText(s.account) + ": ";
  // refused is 1 when the request was turned down and 0 otherwise.
  auto result = [&](uint32_t reply, uint16_t refused, uint16_t fragments, const ShareKey& key) {
    Send(out, s.ip, s.port, PackPublishResult(reply, Head(s.number, 0), s.account, seq, refused, fragments, key),
         s.passphrase);
  };
  switch (code) {
    case zvwire::C2S_PublishFile: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      bool ok = m_share.Publish(key, s.account);
      result(ok ? zvwire::S2C_PublishFile_Reply1 : zvwire::S2C_PublishFile_Reply2, ok ? 0 : 1, 0, key);
      Say(who + (ok ? "published" : "refused (the file has no name)"));
      break;
    }
    case zvwire::C2S_Publish3Fragment:
    case zvwire::C2S_Publish10Fragment:
    case zvwire::C2S_Publish25Fragment:
    case zvwire::C2S_Publish50Fragment: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      uint16_t kept = 0;
      bool ok = m_share.AddFragments(key, s.account, FragmentsOf(code), kept);
      // The reply is found by offset, so request and reply codes must run in the same order:
      // 610202 is one past the first request and gives 610206, one past the first reply.
      result(ok ? zvwire::S2C_PublishFragment_Reply1 + (code - zvwire::C2S_Publish3Fragment)
                : zvwire::S2C_PublishFragment_Reply5,
             ok ? 0 : 1, kept, key);
      Say(who + (ok ? std::to_string(kept) + " fragment(s) kept" : "refused (not a file it published)"));
      break;
    }
    case zvwire::C2S_UndoPublish: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      bool ok = m_share.Withdraw(key, s.account);
      // Both outcomes share one reply code; only the refused field tells them apart.
      result(zvwire::S2C_UndoPublish_Reply, ok ? 0 : 1, 0, key);
      Say(who + (ok ? "withdrawn" : "nothing to withdraw"));
      break;
    }
    case zvwire::C2S_ReqDownload: {
      // The download replies travel under the fixed passphrase, as the
      // clients read them.
      ShareKey key = ReadShareKey(v, kDownloadKeyAt);
      std::vector<ShareSource> sources;
      for (AccountId p : m_share.Publishers(key)) {
        // The address stays zero unless the check below fills it in, so a publisher who is signed
        // out is still listed and counted.
        ShareSource src{p, 0, 0};
        // A publisher's address only to a contact both ways, while signed in.
        const Session* ps = SessionOf(p);
        if (ps && p != s.account && m_accounts.Linked(p, s.account)) {
          src.ip = ps->ip;
          src.port = ps->port;
        }
        sources.push_back(src);
      }
      ServerHead h = Head(s.number, 0);
      if (sources.empty()) Send(out, s.ip, s.port, PackDownloadNone(h, seq, key), FixedPassphrase());
      else Send(out, s.ip, s.port, PackDownloadSources(h, seq, key, sources), FixedPassphrase());
      Say(who + std::to_string(sources.size()) + " publisher(s)");
      break;
    }
    case zvwire::C2S_Event:
      Ack(out, r);  // no reply of its own: the acknowledgement ends its resends
      Say(who + "acknowledged");
      break;
    case zvwire::C2S_ReqVersion: {
      // A client newer than the server's version also counts as current.
      bool current = ReadVersionRequest(v) >= kCurrentVersion;
      Send(out, s.ip, s.port,
           PackVersionReply(current ? zvwire::S2C_ReqVersion_Reply1 : zvwire::S2C_ReqVersion_Reply2, Head(s.number, 0),
                            seq, kCurrentVersion),
           s.passphrase);
      Say(who + (current ? "current" : "a newer version exists"));
      break;
    }
  }
}

}  // namespace zv::svc
