/*
 * Reads the share fields of client requests and keeps, in memory, which accounts published which
 * key and how many fragments each reported. An account has to publish a key before its fragments
 * count. A key stays in the book only while it has a publisher.
 */
#include "service/share.h"

#include <algorithm>

#include "common/wirecodes.h"

namespace zv::svc {

ShareKey ReadShareKey(const ByteView& plain, size_t at) {
  ShareKey k{};
  plain.Get(at, k.data(), k.size());
  return k;
}

uint16_t FragmentsOf(uint32_t code) {
  switch (code) {
    case zvwire::C2S_Publish3Fragment:
      return 3;
    case zvwire::C2S_Publish10Fragment:
      return 10;
    case zvwire::C2S_Publish25Fragment:
      return 25;
    case zvwire::C2S_Publish50Fragment:
      return 50;
    default: return 0;
  }
}

ProgramVersion ReadVersionRequest(const ByteView& plain) {
  return ProgramVersion{{plain.U16(248), plain.U16(250), plain.U16(252)}};
}

bool ShareBook::Publish(const ShareKey& key, AccountId by) {
  // Checked before the map is touched, because m_files[key] creates an entry.
  if (std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; })) return false;
  // emplace leaves an existing entry alone, so publishing again keeps the fragment count.
  m_files[key].emplace(by, 0);
  return true;
}

bool ShareBook::AddFragments(const ShareKey& key, AccountId by, uint16_t count, uint16_t& kept) {
  auto f = m_files.find(key);
  if (f == m_files.end()) return false;
  auto p = f->second.find(by);
  if (p == f->second.end()) return false;
  // Summed in 32 bits and capped: 65530 plus 10 stays at 65535 instead of wrapping to 4.
  p->second = uint16_t(std::min<uint32_t>(0xFFFF, uint32_t(p->second) + count));
  kept = p->second;
  return true;
}

bool ShareBook::Withdraw(const ShareKey& key, AccountId by) {
  auto f = m_files.find(key);
  if (f == m_files.end() || !f->second.erase(by)) return false;
  if (f->second.empty()) m_files.erase(f);
  return true;
}

std::vector<AccountId> ShareBook::Publishers(const ShareKey& key) const {
  std::vector<AccountId> r;
  auto f = m_files.find(key);
  if (f != m_files.end())
    for (const auto& [who, n] : f->second) r.push_back(who);
  return r;
}

}  // namespace zv::svc
