// The SNS server's part: relationships between accounts and account
// documents. The relationships start as the contact lists of the account
// file and change with the clients' requests; they are the SNS server's
// own and do not change which accounts learn each other's addresses.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "service/accounts.h"
#include "service/bytes.h"
#include "service/packers.h"

namespace zv::svc {

// A fixed-width text field up to its first NUL.
std::string ReadText(const ByteView& plain, size_t at, size_t width);
// Writes the text cut to `width` bytes; the rest of the field stays zero.
void PutText(ByteImage& m, size_t at, const std::string& text, size_t width);

inline AccountId ReadAccount(const ByteView& plain, size_t classAt, size_t numberAt) {
  return {plain.U16(classAt), plain.U64(numberAt)};
}

// What the update request sets for one relationship (body 224, 228, 229, 245).
struct Relation {
  uint32_t value = 0;
  uint8_t kind = 0;
  std::array<uint8_t, 16> remark{};
  std::array<uint8_t, 64> note{};
};

// Requests, read from their plain form.
struct CreateRelationRequest {  // 620101
  AccountId other;              // 212, 216
  std::string text1, text2;     // 224, 254 (30 bytes each)
};
CreateRelationRequest ReadCreateRelation(const ByteView& plain);
struct UpdateRelationRequest {  // 620201
  AccountId other;              // 212, 216
  Relation relation;
};
UpdateRelationRequest ReadUpdateRelation(const ByteView& plain);
struct DocumentRequest {        // 620901
  uint8_t kind = 0;             // 212
  AccountId account;            // 224, 228
};
DocumentRequest ReadDocumentRequest(const ByteView& plain);
struct SearchRequest {          // 621101
  std::string nickname;         // 219, 12 bytes
  std::string region, province, city;  // 235 (2), 237 (16), 253 (16)
};
SearchRequest ReadSearch(const ByteView& plain);

// An account's document: its nickname from the account file, the rest the
// stand-in's fixed test content.
struct AccountDocument {
  AccountId account;
  std::string nickname;
  std::string signature = "zvservice test document";
  uint16_t photoId = 1;
  std::string birthday = "19800101";
  std::string region = "CN";
  std::string province = "Beijing";
  std::string city = "Beijing";
};
AccountDocument DocumentOf(const Account& a);
// The search matches: each non-empty condition, the nickname as a part of
// the account's, the places as equal to the document's.
bool Matches(const SearchRequest& q, const AccountDocument& d);

class RelationBook {
 public:
  explicit RelationBook(const AccountTable& accounts);

  // The relationships of an account, by the other account.
  const std::map<AccountId, Relation>& Of(AccountId a) const;
  bool Related(AccountId a, AccountId b) const;
  // Keeps (replaces) the request of `asker` to `asked`.
  void Ask(AccountId asker, AccountId asked, const std::string& text);
  // Takes the request of `asker` to `asked` away; false when there is none.
  bool Take(AccountId asker, AccountId asked);
  // The requests waiting for `asked`, by asker, with their texts.
  std::vector<std::pair<AccountId, std::string>> WaitingFor(AccountId asked) const;
  // A relationship is both ways: made, and ended, for both accounts.
  void Relate(AccountId a, AccountId b);
  bool Update(AccountId a, AccountId b, const Relation& r);
  bool Remove(AccountId a, AccountId b);

 private:
  std::map<AccountId, std::map<AccountId, Relation>> m_relations;
  std::map<std::pair<AccountId, AccountId>, std::string> m_requests;
};

}  // namespace zv::svc
