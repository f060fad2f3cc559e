/*
 * Builds the SNS replies and notices as plain images, one function per layout. Each packer has
 * Make create the package and write its head, then puts its fields at fixed offsets counted from
 * the start of the image, where the body begins at 212. Replies open with the sequence number of
 * the request they answer; notices caused by another account, and the failed agreement, carry
 * none. Texts go through PutText, which cuts them to their field, and bytes that no packer writes
 * stay zero. Sealing is left to the caller.
 */
#include "service/snspackers.h"

#include <algorithm>

#include "common/wirecodes.h"

namespace zv::svc {

namespace {

// The body size has to cover the last field a packer writes: a body of 68 bytes ends at 212 + 68 =
// 280, just behind a u16 at 278. A new field past that end needs a larger size here and in the
// clients' layout.
ServerPackage Make(uint32_t code, int sizeClass, size_t body, bool encrypted, const ServerHead& h, AccountId to) {
  ServerPackage p(code, sizeClass, ServerSub::S36, body, encrypted);
  WriteServerHead(p, h, to.serviceClass, to.number);
  return p;
}

// Low half first: 0x0000000500000006 gives 6 at `at` and 5 at `at` + 4.
void PutHalves(ByteImage& m, size_t at, uint64_t number) {
  m.U32(at, uint32_t(number));
  m.U32(at + 4, uint32_t(number >> 32));
}

}  // namespace

ServerPackage PackSnsAccountText(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                 AccountId other, const std::string& text, uint16_t value) {
  ServerPackage p = Make(code, 0, 68, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U16(216, other.serviceClass);
  m.U64(220, other.number);
  // The 50 bytes end at 278, right where the value starts, so a wider text would run into it.
  PutText(m, 228, text, kSnsText);
  m.U16(278, value);
  return p;
}

ServerPackage PackSnsText(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                          const std::string& text, uint16_t value) {
  ServerPackage p = Make(code, 0, 56, false, h, to);
  p.plain.U32(212, answeredSequence);
  PutText(p.plain, 216, text, kSnsText);
  p.plain.U16(266, value);
  return p;
}

ServerPackage PackSnsTextAccount(uint32_t code, const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                 const std::string& text, uint16_t value, AccountId other) {
  ServerPackage p = Make(code, 0, 68, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  PutText(m, 216, text, kSnsText);
  m.U16(266, value);
  m.U16(268, other.serviceClass);
  // The upper half lands at 276 and ends at 280, the end of the 68-byte body.
  PutHalves(m, 272, other.number);
  return p;
}

ServerPackage PackCreateRefused(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint8_t result,
                                const std::string& text, AccountId other) {
  ServerPackage p = Make(zvwire::S2C_CreateRelationship_Result3, 0, 68, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U8(216, result);
  // The one-byte result puts the text at an odd offset: it ends at 267, and that byte stays zero
  // before the class at 268.
  PutText(m, 217, text, kSnsText);
  m.U16(268, other.serviceClass);
  PutHalves(m, 272, other.number);
  return p;
}

ServerPackage PackSnsNotice(uint32_t code, const ServerHead& h, AccountId to, AccountId other, uint8_t flag,
                            const std::string& text, uint16_t value) {
  ServerPackage p = Make(code, 0, 68, false, h, to);
  ByteImage& m = p.plain;
  m.U16(212, other.serviceClass);
  m.U64(216, other.number);
  m.U8(224, flag);
  // Ends at 275; one zero byte separates it from the value at 276.
  PutText(m, 225, text, kSnsText);
  m.U16(276, value);
  return p;
}

ServerPackage PackAgreeFailed(const ServerHead& h, AccountId to, uint8_t result, AccountId asker,
                              const std::string& text, uint16_t value) {
  ServerPackage p = Make(zvwire::S2C_AgreeCreateRela_VsFailure, 0, 64, false, h, to);
  ByteImage& m = p.plain;
  // The result takes the place the answered sequence has in PackAgreeResult, so the asker and the
  // text sit 4 bytes lower than there.
  m.U8(212, result);
  m.U16(214, asker.serviceClass);
  m.U64(216, asker.number);
  PutText(m, 224, text, kSnsText);
  m.U16(274, value);
  return p;
}

ServerPackage PackAgreeResult(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint8_t result,
                              AccountId asker, const std::string& text, uint16_t value) {
  ServerPackage p = Make(zvwire::S2C_AgreeCreateRela_Result, 0, 68, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U8(216, result);
  m.U16(218, asker.serviceClass);
  m.U64(220, asker.number);
  PutText(m, 228, text, kSnsText);
  m.U16(278, value);
  return p;
}

ServerPackage PackAgreedByOther(const ServerHead& h, AccountId to, uint8_t flag, const std::string& text,
                                uint16_t value, AccountId other) {
  // Size class 1 although the 64-byte body is no larger than those sent in class 0; the last
  // field, the number at 268, ends at 276 = 212 + 64.
  ServerPackage p = Make(zvwire::S2C_AgreeCreateRela_VsMsg, 1, 64, false, h, to);
  ByteImage& m = p.plain;
  m.U8(212, flag);
  PutText(m, 213, text, kSnsText);
  m.U16(264, value);
  m.U16(266, other.serviceClass);
  m.U64(268, other.number);
  return p;
}

ServerPackage PackRelationList(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint16_t total,
                               const std::vector<RelationEntry>& page) {
  ServerPackage p = Make(zvwire::S2C_DownloadRelationship_List, 3, 1064, true, h, to);
  ByteImage& m = p.plain;
  // Entries past the 24th are dropped without a sign, so the caller has to split a longer list
  // into pages. The total goes out as given, whatever the page holds.
  size_t n = std::min(page.size(), kRelationsPerPackage);
  m.U32(212, answeredSequence);
  m.U16(216, uint16_t(n));
  m.U16(218, total);
  for (size_t i = 0; i < n; ++i) {
    const RelationEntry& e = page[i];
    // The last entry, i = 23, starts at 220 + 44 * 23 = 1232 and ends at 1276, the exact end of
    // the 1064-byte body.
    size_t at = 220 + 44 * i;
    m.U16(at, e.account.serviceClass);
    m.U64(at + 4, e.account.number);
    PutText(m, at + 12, e.nickname, 12);
    // The cast drops the upper half: 0x00070003 travels as 3. The relation's note is not sent at
    // all.
    m.U16(at + 24, uint16_t(e.relation.value));
    m.U8(at + 26, e.relation.kind);
    m.Put(at + 28, e.relation.remark.data(), e.relation.remark.size());
  }
  return p;
}

ServerPackage PackDocument(const ServerHead& h, AccountId to, uint32_t answeredSequence, const AccountDocument& d) {
  ServerPackage p = Make(zvwire::S2C_DownloadActDoc, 3, 988, true, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U16(216, d.account.serviceClass);
  m.U64(220, d.account.number);
  // Ends at 328, where the signature starts; a nickname of 12 or more characters therefore has no
  // NUL behind it.
  PutText(m, 316, d.nickname, 12);
  PutText(m, 328, d.signature, 50);
  m.U16(378, d.photoId);
  // Byte 380, between the photo and the birthday, stays zero, as does the stretch from 389 to the
  // region at 677.
  PutText(m, 381, d.birthday, 8);
  PutText(m, 677, d.region, 2);
  PutText(m, 679, d.province, 16);
  PutText(m, 695, d.city, 16);
  return p;
}

// From the nickname on, each field sits 76 bytes lower than in PackDocument (316 becomes 240, 695
// becomes 619), and the body is 76 bytes shorter. The account does not follow that shift: its
// class is at 224 and its number is written as halves.
ServerPackage PackDocumentForm2(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const AccountDocument& d) {
  ServerPackage p = Make(zvwire::S2C_DownloadActDoc2, 3, 912, true, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U16(224, d.account.serviceClass);
  PutHalves(m, 228, d.account.number);
  PutText(m, 240, d.nickname, 12);
  PutText(m, 252, d.signature, 50);
  m.U16(302, d.photoId);
  PutText(m, 305, d.birthday, 8);
  PutText(m, 601, d.region, 2);
  PutText(m, 603, d.province, 16);
  PutText(m, 619, d.city, 16);
  return p;
}

ServerPackage PackDocumentSummary(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                  const AccountDocument& d) {
  ServerPackage p = Make(zvwire::S2C_DownloadActDoc_Brief, 1, 64, true, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U16(224, d.account.serviceClass);
  PutHalves(m, 228, d.account.number);
  PutText(m, 236, d.nickname, 12);
  m.U16(248, d.photoId);
  return p;
}

ServerPackage PackRank(const ServerHead& h, AccountId to, uint32_t answeredSequence, AccountId account,
                       const Rank& rank) {
  ServerPackage p = Make(zvwire::S2C_DownloadRank, 1, 280, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U16(216, account.serviceClass);
  m.U64(220, account.number);
  for (size_t i = 0; i < rank.size(); ++i) {
    // Entries are 8 bytes apart and the 2 bytes between kind and value stay zero. Entry 32 starts
    // at 484 and its value ends at 492 = 212 + 280.
    m.U16(228 + 8 * i, rank[i].kind);
    m.U32(232 + 8 * i, rank[i].value);
  }
  return p;
}

ServerPackage PackAddressRefused(const ServerHead& h, AccountId to, uint32_t answeredSequence) {
  ServerPackage p = Make(zvwire::S2C_RequestVsIPAddress_Reply, 0, 4, false, h, to);
  p.plain.U32(212, answeredSequence);
  return p;
}

ServerPackage PackAddressReply(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                               const ContactAddress& c) {
  ServerPackage p = Make(zvwire::S2C_RequestVsIPAddress_Success, 0, 88, false, h, to);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  // The slots start at 216, 228 and 240 and end at 252, where the account's class follows. A
  // fourth slot would be overwritten by the account, so the number of relays is part of the
  // layout.
  for (size_t i = 0; i < c.relays.size(); ++i) {
    m.U32(216 + 12 * i, c.relays[i].ip);
    m.U16(220 + 12 * i, c.relays[i].port);
    m.U32(224 + 12 * i, c.relays[i].value);
  }
  m.U16(252, c.account.serviceClass);
  m.U64(256, c.account.number);
  m.U32(264, c.peerWord1);
  m.U32(268, c.peerWord2);
  m.U32(272, c.session);
  // The u32 at 276 is skipped and stays zero.
  m.U32(280, c.publicIp);
  m.U16(284, c.publicPort);
  m.U32(288, c.localIp);
  m.U16(292, c.localPort);
  return p;
}

ServerPackage PackSearchResults(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const std::vector<AccountDocument>& page) {
  ServerPackage p = Make(zvwire::S2C_QueryLinkCondition_Results, 3, 1228, false, h, to);
  ByteImage& m = p.plain;
  // A page longer than 19 is cut here, and the count sent is the cut one; the full number found
  // goes out in PackSearchEnd.
  size_t n = std::min(page.size(), kFoundPerPackage);
  m.U32(212, answeredSequence);
  m.U16(216, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const AccountDocument& d = page[i];
    size_t at = 224 + 64 * i;
    // The entry has the number alone; the account's service class is not sent. With 64 bytes each,
    // the 19th entry ends at 224 + 64 * 19 = 1440, the end of the body.
    m.U64(at, d.account.number);
    PutText(m, at + 8, d.nickname, 12);
    PutText(m, at + 20, d.region, 2);
    PutText(m, at + 22, d.province, 16);
    PutText(m, at + 38, d.city, 16);
    m.U16(at + 54, d.photoId);
  }
  return p;
}

ServerPackage PackSearchEnd(const ServerHead& h, AccountId to, uint32_t answeredSequence, uint16_t total) {
  ServerPackage p = Make(zvwire::S2C_QueryLinkCondition_End, 0, 8, false, h, to);
  p.plain.U32(212, answeredSequence);
  p.plain.U16(216, total);
  return p;
}

}  // namespace zv::svc
