// Packers of the SNS server's replies and notices (all S36, session
// passphrase). Fields the clients only pass on are the stand-in's own
// content (README); texts are 50-byte fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "service/packers.h"
#include "service/sns.h"
#include "service/wire.h"

namespace zv::svc {

inline constexpr size_t kSnsText = 50;

// 620102 (relationship asked for) and 620909 (no rank), 252 bytes, 68-byte
// plain body: 212 answered sequence, 216 u16 and 220 u64 the other account,
// 228 text, 278 u16 value.
ServerPackage PackSnsAccountText(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                 AccountId other, const std::string& text, uint16_t value);
// 620103, 620202, 620802, 620905, 252 bytes, 56-byte plain body: 212 answered
// sequence, 216 text, 266 u16 value.
ServerPackage PackSnsText(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                          const std::string& text, uint16_t value);
// 620302, 620906, 252 bytes, 68-byte plain body: 212 answered sequence, 216
// text, 266 u16 value, 268 u16 the other account's class, 272 u32 and 276
// u32 the low and high halves of its number.
ServerPackage PackSnsTextAccount(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                 const std::string& text, uint16_t value, AccountId other);
// 620104, relationship not asked for, 252 bytes, 68-byte plain body: 212
// answered sequence, 216 byte result, 217 text, 268 u16 the other account's
// class, 270 u16 0, 272 u32 and 276 u32 the halves of its number.
ServerPackage PackCreateRefused(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint8_t result,
                                const std::string& text, AccountId other);
// 620105 (another account asks for a relationship) and 620502 (another
// account denied one), 252 bytes, 68-byte plain body, no answered
// sequence: 212 u16 and 216 u64 the other account, 224 byte, 225 text, 276
// u16 value.
ServerPackage PackSnsNotice(uint32_t code, const ServerHead& h, AccountId to, AccountId other, uint8_t flag,
                            const std::string& text, uint16_t value);
// 620402, an agreement that found no request, 252 bytes, 64-byte plain
// body: 212 byte result, 214 u16 and 216 u64 the asker, 224 text, 274 u16.
ServerPackage PackAgreeFailed(const ServerHead& h, AccountId to, uint8_t result, AccountId asker,
                              const std::string& text, uint16_t value);
// 620403, agreement result, 252 bytes, 68-byte plain body: 212 answered
// sequence, 216 byte result, 218 u16 and 220 u64 the asker, 228 text, 278 u16.
ServerPackage PackAgreeResult(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint8_t result,
                              AccountId asker, const std::string& text, uint16_t value);
// 620404, another account agreed, 452 bytes, 64-byte plain body: 212 byte,
// 213 text, 264 u16 value, 266 u16 and 268 u64 the agreeing account.
ServerPackage PackAgreedByOther(const ServerHead& h, AccountId to, uint8_t flag, const std::string& text,
                                uint16_t value, AccountId other);

// One relationship as the list carries it.
struct RelationEntry {
  AccountId account;
  std::string nickname;
  Relation relation;
};
inline constexpr size_t kRelationsPerPackage = 24;
// 620803, a page of the relationship list, 1432 bytes, body encrypted (1064
// bytes): 212 answered sequence, 216 u16 entries here, 218 u16 entries in
// all, from 220 at most 24 entries of 44 bytes: +0 u16 class, +4 u64
// number, +12 12-byte nickname, +24 u16 the relation's value (low half),
// +26 byte its kind, +28 its 16-byte remark.
ServerPackage PackRelationList(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint16_t total,
                               const std::vector<RelationEntry>& page);

// 620902, an account document, 1432 bytes, body encrypted (988 bytes): 212
// answered sequence, 216 u16 and 220 u64 its account, 316 12-byte nickname,
// 328 50-byte signature, 378 u16 photo, 381 8-byte birthday, 677 2-byte
// region, 679 16-byte province, 695 16-byte city.
ServerPackage PackDocument(const ServerHead& h, AccountId to, uint32_t answeredSequence, const AccountDocument& d);
// 620903, the second form, 1432 bytes, body encrypted (912 bytes): 212
// answered sequence, 224 u16 class, 228 u32 and 232 u32 the halves of the
// number, 240 nickname, 252 signature, 302 photo, 305 birthday, 601 region,
// 603 province, 619 city.
ServerPackage PackDocumentForm2(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const AccountDocument& d);
// 620904, a document's summary, 452 bytes, body encrypted (64 bytes): 212
// answered sequence, 224 u16 class, 228 u32 and 232 u32 the halves of the
// number, 236 nickname, 248 u16 photo.
ServerPackage PackDocumentSummary(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                  const AccountDocument& d);

// 620908, an account's rank, 452 bytes, 280-byte plain body: 212 answered
// sequence, 216 u16 and 220 u64 the account, from 228 33 entries of 8 bytes
// {u16 kind, 2 bytes, u32 value}.
struct RankEntry {
  uint16_t kind = 0;
  uint32_t value = 0;
};
using Rank = std::array<RankEntry, 33>;
ServerPackage PackRank(const ServerHead& h, AccountId to, uint32_t answeredSequence, AccountId account,
                       const Rank& rank);

// 621002, no address to give, 252 bytes, 4-byte plain body: 212 answered sequence.
ServerPackage PackAddressRefused(const ServerHead& h, AccountId to, uint32_t answeredSequence);
// 621003, a contact's address, 252 bytes, 88-byte plain body: 212 answered
// sequence, 216, 228, 240 its relay slots, 252 u16 class, 256 u64 number,
// 264 and 268 peer words, 272 session number, 280 public IPv4, 284 u16
// public port, 288 local IPv4, 292 u16 local port, 296 u32 0.
ServerPackage PackAddressReply(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                               const ContactAddress& c);

inline constexpr size_t kFoundPerPackage = 19;
// 621102, a page of search results, 1432 bytes, 1228-byte plain body: 212
// answered sequence, 216 u16 entries here, from 224 at most 19 entries of 64
// bytes: +0 u64 number, +8 12-byte nickname, +20 2-byte region, +22 16-byte
// province, +38 16-byte city, +54 u16 photo.
ServerPackage PackSearchResults(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const std::vector<AccountDocument>& page);
// 621103, end of the search, 252 bytes, 8-byte plain body: 212 answered
// sequence, 216 u16 accounts found in all.
ServerPackage PackSearchEnd(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint16_t total);

}  // namespace zv::svc
