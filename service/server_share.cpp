// The share server's answers: publications are kept per file, a download
// request is answered with the file's publishers.
#include "service/cipher.h"
#include "service/server.h"
#include "service/sharepackers.h"

namespace zv::svc {

void Server::Share(const Request& r, Session& s, std::vector<Outgoing>& out) {
  const uint32_t code = r.head.code;
  const uint32_t seq = r.head.sequence;
  ByteView v = r.view();
  std::string who = std::to_string(code) + " " + r.form->name + " " + AccountText(s.account) + ": ";
  auto result = [&](uint32_t reply, uint16_t refused, uint16_t fragments, const ShareKey& key) {
    Send(out, s.ip, s.port, PackPublishResult(reply, Head(s.number, 0), s.account, seq, refused, fragments, key),
         s.passphrase);
  };
  switch (code) {
    case 610101: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      bool ok = m_share.Publish(key, s.account);
      result(ok ? 610102 : 610103, ok ? 0 : 1, 0, key);
      Say(who + (ok ? "published" : "refused (the file has no name)"));
      break;
    }
    case 610201:
    case 610202:
    case 610203:
    case 610204: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      uint16_t kept = 0;
      bool ok = m_share.AddFragments(key, s.account, FragmentsOf(code), kept);
      result(ok ? 610205 + (code - 610201) : 610209, ok ? 0 : 1, kept, key);
      Say(who + (ok ? std::to_string(kept) + " fragment(s) kept" : "refused (not a file it published)"));
      break;
    }
    case 610301: {
      ShareKey key = ReadShareKey(v, kPublishKeyAt);
      bool ok = m_share.Withdraw(key, s.account);
      result(610302, ok ? 0 : 1, 0, key);
      Say(who + (ok ? "withdrawn" : "nothing to withdraw"));
      break;
    }
    case 610501: {
      // The download replies travel under the fixed passphrase, as the
      // clients read them.
      ShareKey key = ReadShareKey(v, kDownloadKeyAt);
      std::vector<ShareSource> sources;
      for (AccountId p : m_share.Publishers(key)) {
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
    case 610601:
      Ack(out, r);  // no reply of its own: the acknowledgement ends its resends
      Say(who + "acknowledged");
      break;
    case 610701: {
      bool current = ReadVersionRequest(v) >= kCurrentVersion;
      Send(out, s.ip, s.port, PackVersionReply(current ? 610702 : 610703, Head(s.number, 0), seq, kCurrentVersion),
           s.passphrase);
      Say(who + (current ? "current" : "a newer version exists"));
      break;
    }
  }
}

}  // namespace zv::svc
