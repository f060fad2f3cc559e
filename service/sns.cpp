/*
 * Reads clients' requests from fixed offsets into structs, tests account documents against a
 * search, and keeps the book of relationships. The book has two separate maps: relationships,
 * nested by account and then by the other account, and pending requests keyed by asker and asked.
 * Ask and Take touch just the requests, Relate, Update and Remove just the relationships, so
 * accepting a request takes both a Take and a Relate by the caller.
 */
#include "service/sns.h"

#include <algorithm>
#include <cstring>

namespace zv::svc {

std::string ReadText(const ByteView& plain, size_t at, size_t width) {
  std::string s(width, '\0');
  plain.Get(at, s.data(), width);
  // A field filled to its last byte has no NUL; the string's own terminator then ends the count,
  // so 12 letters in a 12-byte field all come through.
  s.resize(std::strlen(s.c_str()));
  return s;
}

void PutText(ByteImage& m, size_t at, const std::string& text, size_t width) {
  m.Put(at, text.data(), std::min(text.size(), width));
}

CreateRelationRequest ReadCreateRelation(const ByteView& p) {
  return {ReadAccount(p, 212, 216), ReadText(p, 224, 30), ReadText(p, 254, 30)};
}

UpdateRelationRequest ReadUpdateRelation(const ByteView& p) {
  UpdateRelationRequest r;
  r.other = ReadAccount(p, 212, 216);
  r.relation.value = p.U32(224);
  r.relation.kind = p.U8(228);
  p.Get(229, r.relation.remark.data(), r.relation.remark.size());
  p.Get(245, r.relation.note.data(), r.relation.note.size());
  return r;
}

DocumentRequest ReadDocumentRequest(const ByteView& p) { return {p.U8(212), ReadAccount(p, 224, 228)}; }

SearchRequest ReadSearch(const ByteView& p) {
  return {ReadText(p, 219, 12), ReadText(p, 235, 2), ReadText(p, 237, 16), ReadText(p, 253, 16)};
}

AccountDocument DocumentOf(const Account& a) {
  AccountDocument d;
  d.account = a.id;
  d.nickname = a.nickname;
  return d;
}

bool Matches(const SearchRequest& q, const AccountDocument& d) {
  if (!q.nickname.empty() && d.nickname.find(q.nickname) == std::string::npos) return false;
  if (!q.region.empty() && q.region != d.region) return false;
  if (!q.province.empty() && q.province != d.province) return false;
  return q.city.empty() || q.city == d.city;
}

RelationBook::RelationBook(const AccountTable& accounts) {
  accounts.ForEach([this](const Account& a) {
    // Enters the contact with an empty Relation on this account's side alone; the other side
    // appears if that account lists this one too.
    for (AccountId c : a.contacts) m_relations[a.id][c];
  });
}

const std::map<AccountId, Relation>& RelationBook::Of(AccountId a) const {
  // Static, so the reference returned for an unknown account stays valid and the lookup adds no
  // entry.
  static const std::map<AccountId, Relation> kNone;
  auto it = m_relations.find(a);
  return it == m_relations.end() ? kNone : it->second;
}

bool RelationBook::Related(AccountId a, AccountId b) const { return Of(a).count(b) != 0; }

void RelationBook::Ask(AccountId asker, AccountId asked, const std::string& text) {
  m_requests[{asker, asked}] = text;
}

bool RelationBook::Take(AccountId asker, AccountId asked) { return m_requests.erase({asker, asked}) != 0; }

std::vector<std::pair<AccountId, std::string>> RelationBook::WaitingFor(AccountId asked) const {
  std::vector<std::pair<AccountId, std::string>> r;
  for (const auto& [who, text] : m_requests)
    if (who.second == asked) r.emplace_back(who.first, text);
  return r;
}

void RelationBook::Relate(AccountId a, AccountId b) {
  // An existing entry keeps what Update stored in it.
  m_relations[a][b];
  m_relations[b][a];
}

bool RelationBook::Update(AccountId a, AccountId b, const Relation& r) {
  auto it = m_relations.find(a);
  if (it == m_relations.end()) return false;
  auto rel = it->second.find(b);
  if (rel == it->second.end()) return false;
  // Changes a's side alone; b's entry for a keeps its own values.
  rel->second = r;
  return true;
}

bool RelationBook::Remove(AccountId a, AccountId b) {
  bool had = false;
  for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    auto it = m_relations.find(x);
    // The erase stands before had, so the second side goes even when the first was found.
    if (it != m_relations.end()) had = it->second.erase(y) != 0 || had;
  }
  return had;
}

}  // namespace zv::svc
