/*
 * Moves the account's settings between its configuration document and the environment's records.
 * One table drives both directions: ReadAttr and AttrText choose the conversion by a row's kind
 * and reach the field by its offset, so a new kind needs a case in both. Loading takes the account
 * from user_id, fills the chunk and the master record, and then stores the history record. Saving
 * builds a new user_id element from the first two.
 */
#include "corehub/stores/actsettings.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/log.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"
#include "platform/clock.h"
#include "platform/stringlist.h"

namespace {

constexpr const char* kReader = "IZvActEnv::LoadXML()";
constexpr const char* kWriter = "IZvActEnv::Update2DiskCache()";

using V = EUserDocValue;

}  // namespace

// Takes offset and size from the record itself, so a field that changes its width needs no edit in
// the table.
#define AT(field) offsetof(ActMasterRecord, field), sizeof(ActMasterRecord::field)

// The order of the rows is the order in which a save writes the attributes. The last number is
// used for the Limited8 kind alone, both as the upper limit and as the value of a missing
// attribute.
const TZvUserDocAttr kUserDocAttrs[34] = {
    {"permit_cfg", V::PermitCfg, AT(PermitConfig), 0},
    {"property", V::Int32, AT(Property), 0},
    {"permit_quest", V::Base64Text, AT(permit_quest), 0},
    {"permit_answer", V::SecretText, AT(permit_answer), 0},
    {"psw_quest", V::Base64Text, AT(psw_quest), 0},
    {"balance", V::Float, AT(balance), 0},
    {"bonus", V::Int32, AT(bonus), 0},
    {"credit", V::UInt16, AT(credit), 0},
    {"nickname", V::Base64Text, AT(Nickname), 0},
    {"signature", V::Base64Text, AT(Signature), 0},
    {"photoid", V::UInt16, AT(MyPhotoID), 0},
    {"custom-face", V::TrimmedText, AT(CustomFaceMD5), 0},
    {"sex", V::Flag, AT(bSex), 0},
    {"birthday", V::Date, AT(BirthdayDt), 0},
    {"anim_symbol", V::Limited8, AT(AnimalSymbol), 12},
    {"constellation", V::Limited8, AT(Constellation), 12},
    {"blood_type", V::Limited8, AT(BloodType), 5},
    {"academy", V::Base64Text, AT(Academy), 0},
    {"region", V::PlainText, AT(Region), 0},
    {"province", V::Base64Text, AT(Province), 0},
    {"city", V::Base64Text, AT(City), 0},
    {"vocation", V::Limited8, AT(Vocation), 15},
    {"pp_url", V::Base64Text, AT(PersonalPortalURL), 0},
    {"note", V::Base64Text, AT(PersonalNote), 0},
    {"bc_permit", V::Flag, AT(bc_permit), 0},
    {"firm", V::Base64Text, AT(firm), 0},
    {"name", V::Base64Text, AT(name), 0},
    {"depm", V::Base64Text, AT(depm), 0},
    {"pos", V::Base64Text, AT(pos), 0},
    {"addr", V::Base64Text, AT(addr), 0},
    {"postcode", V::Base64Text, AT(postcode), 0},
    {"tel", V::Base64Text, AT(tel), 0},
    {"mobi", V::Base64Text, AT(mobi), 0},
    {"email", V::Base64Text, AT(email), 0},
};

#undef AT

namespace {

// Fields of the packed record are reached through their offsets.
template <typename T>
T Get(const ActMasterRecord& r, size_t offset) {
  T v;
  // Copying bytes avoids an unaligned access in the packed record. T must have the width of the
  // field, since a wider one would take in the bytes of its neighbours.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof(T));
  return v;
}
template <typename T>
void Set(ActMasterRecord& r, size_t offset, T v) {
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &v, sizeof(T));
}
char* TextAt(ActMasterRecord& r, const TZvUserDocAttr& a) { return reinterpret_cast<char*>(&r) + a.nOffset; }
std::string TextOf(const ActMasterRecord& r, const TZvUserDocAttr& a) {
  const char* p = reinterpret_cast<const char*>(&r) + a.nOffset;
  // The length is bounded by the field, so a text that fills it without a closing null does not
  // run on into the next field.
  return std::string(p, strnlen(p, a.nWidth));
}
// Zero-fills the field and keeps at most width - 1 bytes.
void PutTextAt(ActMasterRecord& r, const TZvUserDocAttr& a, const std::string& text) {
  char* p = TextAt(r, a);
  std::memset(p, 0, a.nWidth);
  std::memcpy(p, text.data(), std::min(text.size(), a.nWidth - 1));
}

// The birthday used when the document has none: 1 January 1985.
double DefaultBirthday() {
  double d = 0;
  zv::EncodeDate(1985, 1, 1, d);
  return d;
}

// An absent attribute is not skipped: its field gets the default of its kind, replacing what the
// record held.
void ReadAttr(const TZvUserDocAttr& a, plat::XmlNode doc, ActMasterRecord& r) {
  std::optional<std::string> text = doc.Attribute(a.pName);
  switch (a.eValue) {
    case V::PermitCfg: {
      int32_t v = text ? zv::FieldInt32(*text) : 0;
      // A number outside 0 to 3 becomes 0 and not the nearest bound, so 4 and -1 both give 0.
      Set<uint8_t>(r, a.nOffset, static_cast<uint8_t>(v >= 0 && v <= 3 ? v : 0));
      break;
    }
    case V::Int32:
      Set<int32_t>(r, a.nOffset, text ? zv::FieldInt32(*text) : 0);
      break;
    case V::UInt16:
      Set<uint16_t>(r, a.nOffset, text ? zv::FieldU16(*text) : uint16_t{0});
      break;
    case V::Limited8: {
      int64_t v = text ? zv::FieldNumber(*text, 0, UINT16_MAX) : a.nLimit;
      // The limit is applied before the cast to a byte. With a limit of 12, 300 gives 12; cast
      // first, it would have become 44.
      Set<uint8_t>(r, a.nOffset, static_cast<uint8_t>(std::min<int64_t>(v, a.nLimit)));
      break;
    }
    case V::Float:
      Set<double>(r, a.nOffset, text ? zv::StrictFloat(*text) : 0.0);
      break;
    case V::Base64Text:
      PutTextAt(r, a, text ? VekorDecodeTextByBase64(*text) : std::string());
      break;
    case V::SecretText: {
      std::string value;
      // A plain value is Base64 text and is decoded here, while a protected one has already been
      // opened into value. The local copy is overwritten once the field is set.
      if (text && zv::OpenSecret(*text, false, value, kReader, a.pName) == zv::SecretRead::Plain)
        value = VekorDecodeTextByBase64(*text);
      PutTextAt(r, a, value);
      std::fill(value.begin(), value.end(), '\0');
      break;
    }
    case V::PlainText:
      PutTextAt(r, a, text ? *text : std::string());
      break;
    case V::TrimmedText:
      PutTextAt(r, a, text ? zv::TrimText(*text) : std::string());
      break;
    case V::Flag:
      // A missing flag counts as set. A present one is set by exactly "true", so "TRUE" or "1"
      // gives 0.
      Set<int32_t>(r, a.nOffset, !text || *text == "true" ? 1 : 0);
      break;
    case V::Date:
      Set<double>(r, a.nOffset, text ? VekorEncdecText2CBDt(*text) : DefaultBirthday());
      break;
  }
}

std::string FloatText(double v) {
  char buf[64];
  // Writes the shortest text that reads back as the same number, whatever the locale. No closing
  // null is added, so the string is built from the end pointer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string AttrText(const TZvUserDocAttr& a, const ActMasterRecord& r) {
  switch (a.eValue) {
    case V::PermitCfg:
    case V::Limited8:
      // The byte is turned into decimal digits, so 12 is written as "12" and not as a character
      // code.
      return std::to_string(Get<uint8_t>(r, a.nOffset));
    case V::Int32:
      return std::to_string(Get<int32_t>(r, a.nOffset));
    case V::UInt16:
      return std::to_string(Get<uint16_t>(r, a.nOffset));
    case V::Float:
      return FloatText(Get<double>(r, a.nOffset));
    case V::Base64Text:
      return VekorEncodeTextByBase64(TextOf(r, a));
    case V::SecretText: {
      std::string plain = zv::TrimText(TextOf(r, a));
      // The trimmed text is sealed without Base64 around it, which matches ReadAttr taking an
      // opened value as it is.
      std::string out = zv::SealSecret(plain, false, kWriter, a.pName);
      std::fill(plain.begin(), plain.end(), '\0');
      return out;
    }
    case V::PlainText:
    case V::TrimmedText:
      return TextOf(r, a);
    case V::Flag:
      return zv::BoolText(Get<int32_t>(r, a.nOffset) != 0);
    case V::Date:
      return zv::DateText(Get<double>(r, a.nOffset));
  }
  return {};
}

// The face of a photo number: its entry and six pictures, or seven nulls
// when no face comes back.
void SetFace(ActMasterRecord& r, uint16_t photoId) {
  // Clearing comes first so that a number without a face does not leave the previous face's
  // pictures in the record.
  r.ui32FaceEntry = 0;
  for (uint32_t& p : r.aui32FacePict) p = 0;
  ActFaceRecord face{};
  if (!ISysEnv_GetActFaceByPhotoID(photoId, &face)) return;
  // The record carries the pictures; the entry is the face it came from.
  if (g_pZvActFaces) {
    // The list is searched by the number as signed 16-bit text, so 65535 is looked up as "-1".
    // When the search gives a negative index, the first entry of the list is used.
    int32_t i = g_pZvActFaces->IndexOf(std::to_string(static_cast<int16_t>(photoId)));
    if (const TZvActFace* f = g_pZvActFaces->Objects(i < 0 ? 0 : i)) r.ui32FaceEntry = f->hEntry;
  }
  // The slot order is the same as in PutFace of the database callbacks, which fills the same
  // fields.
  const uint32_t pictures[6] = {face.hBmp16, face.hBmp16Gray, face.hBmp20, face.hBmp20Gray, face.hBmp40, face.hBmp40Gray};
  std::memcpy(r.aui32FacePict, pictures, sizeof(pictures));
}

void ReadUserDoc(plat::XmlNode doc, uint16_t srvCls, uint64_t zvid) {
  ActMasterRecord r{};
  // Starts from the current record so that fields outside the table survive; the account's numbers
  // and the table's fields are then replaced.
  IActEnv_GetActMaster(&r);
  r.ServiceClass = srvCls;
  r.ZVID = zvid;
  zv::PutText(r.dn, std::to_string(zvid));
  r.chReserved2 = 0;
  for (const TZvUserDocAttr& a : kUserDocAttrs)
    zv::Reading(std::string("user_doc ") + a.pName, [&] { ReadAttr(a, doc, r); });
  // MyPhotoID has been read by now. Without the attribute the pictures and the entry stay as they
  // were.
  if (doc.HasAttribute("photoid")) SetFace(r, r.MyPhotoID);
  IActEnv_SetActMaster(&r);
  std::memset(&r, 0, sizeof(r));
}

// zedazor: at least 32 characters, its first 32 hexadecimal digits (bad
// digits give zeros); a protected value opens to the 16 bytes or is
// refused as zeros. Shorter plain texts change nothing.
bool ReadSavedLogin(const std::optional<std::string>& text, uint8_t out[16]) {
  if (!text) return false;
  std::string opened;
  zv::SecretRead how = zv::OpenSecret(*text, true, opened, kReader, "zedazor");
  std::memset(out, 0, 16);
  bool changed = true;
  if (how == zv::SecretRead::Opened && opened.size() == 16) {
    std::memcpy(out, opened.data(), 16);
  } else if (how == zv::SecretRead::Opened) {
    zv::LogAppendF("%s error: the protected value of zedazor has the wrong length", kReader);
  } else if (how == zv::SecretRead::Plain) {
    // 32 hexadecimal digits give the 16 bytes; longer text is accepted and the rest ignored.
    if (text->size() >= 32) zv::FillFromHex(*text, 32, out, 16);
    else changed = false;
  }
  std::fill(opened.begin(), opened.end(), '\0');
  return changed;
}

void ReadPrivacy(const std::optional<std::string>& text, uint8_t out[16]) {
  // A missing or shorter value leaves out alone, so the caller has to clear it beforehand.
  if (text && text->size() >= 32) zv::FillFromHex(*text, 32, out, 16);
}

void NewHistoryRecord(HistoryActRecord& h, uint16_t srvCls, uint64_t zvid) {
  std::memset(&h, 0, sizeof(h));
  h.ui16SrvCls = srvCls;
  h.ui64ZVID = zvid;
  h.nValue = 1;
  h.LastRequestDtTm = static_cast<int32_t>(plat::TimeNow());
  zv::PutText(h.szAccountNoText, std::to_string(zvid));
}

}  // namespace

IZvActEnv::IZvActEnv(const std::string& path, plat::XmlDocument* doc) : IZvConfigBaseStorage(path, doc) {
  m_bSecondBackup = true;
}

// Presence belongs to the environment and not to this object, so destroying a store also empties
// the presence that other code sees.
IZvActEnv::~IZvActEnv() { IActEnv_ClearAllMyPresence(); }

bool IZvActEnv::Initial() {
  IActEnv_ClearAllMyPresence();
  bInitialised = 1;
  bDirty = 0;
  return true;
}

void IZvActEnv::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

bool IZvActEnv::LoadXML() {
  return ReadGuarded([this] { return ReadDocument(); });
}

bool IZvActEnv::ReadDocument() {
  // Stays alive until the function returns, so the secrets in user_id and user_doc are both read
  // within its lifetime.
  zv::SecretPlace place(m_strFullPath);
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  plat::XmlNode id = zv::QeloChild(content, "user_id");
  if (!id) return false;
  // An empty user_id is a document with no account saved in it: the load succeeds and changes no
  // record.
  if (!id.HasChildNodes()) return true;
  id.Attribute("type");  // read and not used
  id.Attribute("dn");    // the profile's number text comes from zvid
  std::optional<std::string> cls = id.Attribute("srvcls");
  // Leading digits are enough, so "12ab" reads as 12. A missing class becomes 1 and a missing
  // number 0.
  uint16_t srvCls = cls ? static_cast<uint16_t>(zv::LeadingDigits(*cls)) : 1;
  std::optional<std::string> number = id.Attribute("zvid");
  uint64_t zvid = number ? zv::LeadingDigits(*number) : 0;
  // Read by the leading digits all the same; a save would write them.
  uint64_t parsed = 0;
  // The test result is all that is needed from parsed; srvCls and zvid keep their leading digits.
  // "12ab" fails this stricter test, and while ReadWhole() holds, the reading is marked as
  // stopped.
  for (auto [name, text] : {std::pair{"user_id srvcls", &cls}, std::pair{"user_id zvid", &number}})
    if (*text && !(*text)->empty() && !zv::TryFieldUInt64(**text, parsed) && ReadWhole())
      ReadStopped(zv::NotANumberText(name, **text));

  HistoryActRecord h{};
  // A known account keeps the other fields of its history record; a new one begins with the
  // current time as its last request.
  if (!ISysEnv_GetHistoryActByZVID(srvCls, zvid, &h)) NewHistoryRecord(h, srvCls, zvid);

  ActChunkRecord chunk{};
  IActEnv_GetChunk(&chunk);
  // These fields are cleared before reading so that values of a previously loaded account do not
  // remain when an attribute is missing. The rest of the chunk is kept.
  std::memset(chunk.abSignInValue2, 0, sizeof(chunk.abSignInValue2));
  std::memset(chunk.abSavedLogin, 0, sizeof(chunk.abSavedLogin));
  // When zedazor is missing or too short, the digest already in the history record stays.
  if (ReadSavedLogin(id.Attribute("zedazor"), chunk.abSavedLogin))
    std::memcpy(h.abConfirmedCheckDigest, chunk.abSavedLogin, sizeof(h.abConfirmedCheckDigest));
  std::memset(chunk.abSignInValue3, 0, sizeof(chunk.abSignInValue3));
  ReadPrivacy(id.Attribute("privacy"), chunk.abSignInValue3);
  IActEnv_SetChunk(&chunk);
  std::memset(&chunk, 0, sizeof(chunk));

  if (plat::XmlNode doc = zv::QeloChild(id, "user_doc")) ReadUserDoc(doc, srvCls, zvid);

  // Tries to update the record and adds it if that fails. If neither works the load returns false,
  // although the chunk and the profile are already in the environment.
  bool stored = ISysEnv_SetHistoryActByZVID(srvCls, zvid, &h) || ISysEnv_AddHistoryAct(srvCls, zvid, &h);
  std::memset(&h, 0, sizeof(h));
  if (!stored) return false;
  ISysHistory_SetDirty(1);
  return true;
}

bool IZvActEnv::Update2DiskCache() {
  zv::SecretPlace place(m_strFullPath);
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  // A document without a user_id is refused before anything is removed from it.
  if (!content || !zv::QeloChild(content, "user_id")) return false;
  // The element is replaced and not edited, so the new one carries just the attributes set below.
  content.RemoveFirstChild("user_id", zv::kQeloNamespace);
  plat::XmlNode id = zv::AppendQelo(content, "user_id");
  if (!id) return false;
  ActMasterRecord r{};
  IActEnv_GetActMaster(&r);
  ActChunkRecord chunk{};
  IActEnv_GetChunk(&chunk);
  id.SetAttribute("type", "master");
  id.SetAttribute("dn", zv::GetText(r.dn));
  id.SetAttribute("srvcls", std::to_string(r.ServiceClass));
  id.SetAttribute("zvid", std::to_string(r.ZVID));
  // Built with an explicit length because the value is binary and may contain zero bytes, which
  // would cut a plain C string short.
  std::string saved(reinterpret_cast<const char*>(chunk.abSavedLogin), sizeof(chunk.abSavedLogin));
  id.SetAttribute("zedazor", zv::SealSecret(saved, true, kWriter, "zedazor"));
  std::fill(saved.begin(), saved.end(), '\0');
  std::memset(&chunk, 0, sizeof(chunk));
  plat::XmlNode doc = zv::AppendQelo(id, "user_doc");
  for (const TZvUserDocAttr& a : kUserDocAttrs) doc.SetAttribute(a.pName, AttrText(a, r));
  std::memset(&r, 0, sizeof(r));
  bDirty = 1;
  return SaveToFile();
}
