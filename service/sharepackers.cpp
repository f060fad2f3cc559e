/*
 * Builds the share server's replies as unsealed packages: each function picks a size and
 * sub-header, writes the head, then fills the body from plain offset 212. Sealing is a separate
 * step for the caller, and no share state is read or changed here.
 */
#include "service/sharepackers.h"

#include <algorithm>

#include "common/wirecodes.h"

namespace zv::svc {

ServerPackage PackPublishResult(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                uint16_t result, uint16_t fragments, const ShareKey& key) {
  ServerPackage p(code,
                  code == zvwire::S2C_PublishFragment_Reply4 || code == zvwire::S2C_PublishFragment_Reply5 ? 2 : 1,
                  ServerSub::S36, 40, false);
  WriteServerHead(p, h, to.serviceClass, to.number);
  p.plain.U32(212, answeredSequence);
  p.plain.U16(216, result);
  p.plain.U16(218, fragments);
  p.plain.Put(220, key.data(), key.size());
  return p;
}

// There is no result or count field, so the key follows the sequence number directly at 216, not
// at 220 as in the other replies that carry one.
ServerPackage PackDownloadNone(const ServerHead& h, uint32_t answeredSequence, const ShareKey& key) {
  ServerPackage p(zvwire::S2C_ReqDownload_Reply, 1, ServerSub::S24, 36, false);
  WriteServerHead(p, h);
  p.plain.U32(212, answeredSequence);
  p.plain.Put(216, key.data(), key.size());
  return p;
}

ServerPackage PackDownloadSources(const ServerHead& h, uint32_t answeredSequence, const ShareKey& key,
                                  const std::vector<ShareSource>& sources) {
  static constexpr size_t kBody[3] = {184, 344, 488};
  size_t form = 0;
  while (form < 2 && sources.size() > kDownloadSources[form]) ++form;
  // Adding form to the first code relies on the three reply codes being consecutive.
  ServerPackage p(zvwire::S2C_ReqDownload_Sources9 + uint32_t(form), form == 0 ? 1 : 2, ServerSub::S24, kBody[form],
                  true);
  WriteServerHead(p, h);
  ByteImage& m = p.plain;
  size_t n = std::min(sources.size(), kDownloadSources[form]);
  m.U32(212, answeredSequence);
  m.U16(216, uint16_t(n));
  m.Put(220, key.data(), key.size());
  for (size_t i = 0; i < n; ++i) {
    // The last entry ends exactly at the end of the body: 252 + 16 * 9 is 396, as is 212 + 184. A
    // change to an entry or a limit needs new body sizes.
    size_t at = 252 + 16 * i;
    m.U64(at, sources[i].account.number);
    m.U32(at + 8, sources[i].ip);
    m.U16(at + 12, sources[i].port);
    m.U16(at + 14, sources[i].account.serviceClass);
  }
  return p;
}

// The caller chooses the code; no versions are compared here.
ServerPackage PackVersionReply(uint32_t code, const ServerHead& h, uint32_t answeredSequence,
                               const ProgramVersion& current) {
  ServerPackage p(code, 0, ServerSub::S24, 12, false);
  WriteServerHead(p, h);
  p.plain.U32(212, answeredSequence);
  for (int i = 0; i < 3; ++i) p.plain.U16(216 + 2 * i, current.part[i]);
  return p;
}

}  // namespace zv::svc
