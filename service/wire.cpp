/*
 * Converts packages between their plain form, with every field at a fixed offset, and the datagram
 * that travels. On the way out WriteServerHead fills the head and sub-header of a constructed
 * ServerPackage, and SealServerPackage encrypts the parts and places them. On the way in
 * OpenClientPackage follows a ClientForm, checks each part against the datagram before reading it
 * and puts it back at its plain offset.
 */
#include "service/wire.h"

#include <algorithm>

#include "service/cipher.h"

namespace zv::svc {

namespace {

size_t SubSize(ServerSub sub) { return sub == ServerSub::S36 ? 36 : sub == ServerSub::S24 ? 24 : 0; }

}  // namespace

// The 212 extra bytes make room for a body that sits lower on the wire than in the plain form:
// class 1 gets 452 + 212 = 664 bytes.
ServerPackage::ServerPackage(uint32_t c, int cls, ServerSub s, size_t b, bool enc)
    : code(c), sizeClass(cls), sub(s), bodySize(b), bodyEncrypted(enc), plain(kWireSize[cls & 3] + kPlainBody) {}

// The ciphertext length at 58 and the body length at 88 are left to SealServerPackage, since both
// are known only after encryption.
void WriteServerHead(ServerPackage& p, const ServerHead& h, uint16_t serviceClass, uint64_t account) {
  ByteImage& m = p.plain;
  m.Put(0, h.ids, sizeof(h.ids));
  m.U16(32, kWireSize[p.sizeClass & 3]);
  m.U32(36, h.session);
  m.U32(44, p.code);
  m.U32(48, h.sequence);
  m.U32(52, h.head52);
  if (p.sub == ServerSub::None || p.sub == ServerSub::Carrier) return;
  m.U32(92, p.code);
  m.U32(96, h.sequence);
  if (p.sub == ServerSub::S36) {
    m.U16(104, serviceClass);
    m.U64(108, account);
  }
}

bool SealServerPackage(const ServerPackage& p, uint32_t passphrase, std::vector<uint8_t>& wire) {
  const std::vector<uint8_t>& plain = p.plain.bytes();
  size_t size = kWireSize[p.sizeClass & 3];
  if (!p.plain.ok() || plain.size() < kPlainBody + p.bodySize) return false;
  wire.assign(size, 0);
  std::copy(plain.begin(), plain.begin() + kServerHead, wire.begin());
  const uint8_t* body = plain.data() + kPlainBody;
  if (p.sub == ServerSub::None || p.sub == ServerSub::Carrier) {
    // Class 0 thus holds a bare body of up to 252 - 212 = 40 bytes, or a carried package of up to
    // 192.
    size_t at = p.sub == ServerSub::None ? kPlainBody : kServerHead;
    if (at + p.bodySize > size) return false;
    std::copy(body, body + p.bodySize, wire.begin() + at);
    return true;
  }
  size_t s = SubSize(p.sub);
  std::vector<uint8_t> bodyCipher;
  size_t bodyLen = p.bodySize;
  if (p.bodyEncrypted && p.bodySize > 0) {
    if (!Encrypt(body, p.bodySize, passphrase, bodyCipher) || bodyCipher.size() > p.bodySize + 64) return false;
    bodyLen = bodyCipher.size();
    body = bodyCipher.data();
  }
  // The body is encrypted first because its wire length belongs inside the sub-header, which is
  // then encrypted itself. The length goes into a copy, so the package stays unchanged.
  std::vector<uint8_t> sub(plain.begin() + kClientHead, plain.begin() + kClientHead + s);
  sub[0] = uint8_t(bodyLen);
  sub[1] = uint8_t(bodyLen >> 8);
  std::vector<uint8_t> subCipher;
  if (!Encrypt(sub.data(), sub.size(), passphrase, subCipher) || subCipher.size() > s + 64) return false;
  // The body offset depends on the plain size and not on the ciphertext length: 160 for S36, 148
  // for S24. An unused rest of the slot stays zero.
  size_t bodyAt = kServerHead + s + 64;
  if (bodyAt + bodyLen > size) return false;
  wire[58] = uint8_t(subCipher.size());
  wire[59] = uint8_t(subCipher.size() >> 8);
  std::copy(subCipher.begin(), subCipher.end(), wire.begin() + kServerHead);
  std::copy(body, body + bodyLen, wire.begin() + bodyAt);
  return true;
}

bool OpenClientPackage(ByteView wire, const ClientForm& form, uint32_t passphrase, ByteImage& plain,
                       std::string& why) {
  // The caller's image is replaced before any check, so after a failure it holds at most the parts
  // opened so far.
  plain = ByteImage(kPlainBody + form.body);
  if (!wire.Has(0, kClientHead)) {
    why = "shorter than a head";
    return false;
  }
  plain.Put(0, wire.data(), kClientHead);
  if (form.relay) {
    // The u16 at 86 is the wrapper's own value; nobody reads it.
    if (!wire.Has(kClientHead, form.body)) {
      why = "carried package out of bounds";
      return false;
    }
    plain.Put(kPlainBody, wire.data() + kClientHead, form.body);
    return true;
  }
  uint16_t subLen = wire.U16(86);
  if (!form.encrypted) {
    // Plain forms: the sub-header and the body follow the head as they are.
    if (subLen > form.sub || !wire.Has(kClientHead, form.sub + form.body)) {
      why = "plain sub-header or body out of bounds";
      return false;
    }
    plain.Put(kClientHead, wire.data() + kClientHead, form.sub);
    plain.Put(kPlainBody, wire.data() + kClientHead + form.sub, form.body);
    return true;
  }
  if (subLen > form.sub + 64 || !wire.Has(kClientHead, subLen)) {
    why = "sub-header length out of bounds";
    return false;
  }
  std::vector<uint8_t> sub;
  if (!Decrypt(wire.data() + kClientHead, subLen, passphrase, sub) || sub.size() != form.sub) {
    why = "sub-header does not decrypt";
    return false;
  }
  plain.Put(kClientHead, sub.data(), sub.size());
  size_t bodyLen = ByteView(sub).U16(0);
  size_t bodyAt = kClientHead + form.sub + 64;
  if (form.bodyEncrypted && form.body > 0) {
    std::vector<uint8_t> body;
    // For a 108-byte body 172 is the last length accepted. The size after decryption must still
    // match exactly.
    if (bodyLen > form.body + 64 || !wire.Has(bodyAt, bodyLen)) {
      why = "body length out of bounds";
      return false;
    }
    if (!Decrypt(wire.data() + bodyAt, bodyLen, passphrase, body) || body.size() != form.body) {
      why = "body does not decrypt";
      return false;
    }
    plain.Put(kPlainBody, body.data(), body.size());
  } else {
    if (bodyLen != form.body || !wire.Has(bodyAt, bodyLen)) {
      why = "body length out of bounds";
      return false;
    }
    plain.Put(kPlainBody, wire.data() + bodyAt, bodyLen);
  }
  return true;
}

}  // namespace zv::svc
