/*
 * Reads and writes the presence values of the signed-in user and of contacts for a family of
 * exports. The Own helpers work on the global environment and the Link helpers on a contact found
 * by index. The field helpers give the address of a value, or null when its holder is missing, and
 * the flag and value helpers accept that null, so the two can be nested. The export list is
 * expanded at the very end, with these helpers as its building blocks.
 */
#include "corehub/api/prsn_exports.h"

#include <cstring>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

using namespace zv::prsn;

namespace {

// Constructing a std::string from a null pointer is undefined, so a caller's null becomes an empty
// text.
std::string Text(const char* t) { return t ? std::string(t) : std::string(); }

// A caller's buffer of N bytes: cleared, then the text cut to N-1 bytes.
template <size_t N>
void PutOut(char* out, const std::string& text) {
  // The cast gives the bare pointer its array size back so that PutText knows where to cut. N must
  // be the real size of the caller's buffer; nothing here can check it.
  zv::PutText(*reinterpret_cast<char(*)[N]>(out), text);
}

TZvActEnvConfig* Env() { return g_pZvActEnvConfig; }

// Returns the address of the field inside the live environment, so writing through it changes the
// stored value directly.
template <typename T>
T* OwnField(T TZvActEnvConfig::*field) {
  return Env() ? &(Env()->*field) : nullptr;
}
// Works on the contact itself, while LinkPrsnField below goes on to its presence part.
template <typename T>
T* LinkField(int32_t contact, T TZvLinkRes::*field) {
  TZvLinkRes* c = ContactAt(contact);
  return c ? &(c->*field) : nullptr;
}
// A contact's presence part; null for a bad contact.
TZvLinkPrsn* LinkPrsn(int32_t contact) {
  TZvLinkRes* c = ContactAt(contact);
  return c ? &c->Prsn() : nullptr;
}
template <typename T>
T* LinkPrsnField(int32_t contact, T TZvLinkPrsn::*field) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  return p ? &(p->*field) : nullptr;
}

// Flags and 32-bit values (times, statuses); false where there is none
// (a bad contact or page).
bool GetFlag(const int32_t* flag, uint8_t* out) {
  // The result tells whether the flag exists; its value goes to out, which may be null. A stored 7
  // is given out as 1.
  if (!flag) return false;
  if (out) *out = *flag ? 1 : 0;
  return true;
}
bool SetFlag(int32_t* flag, uint8_t value) {
  if (!flag) return false;
  *flag = value ? 1 : 0;
  return true;
}
// A page outside 0..5 reads as not dirty.
void GetPageFlag(const int32_t* flag, uint8_t* out) {
  // Unlike GetFlag, a missing flag still writes 0 to out, since there is no result to report it.
  if (out) *out = flag && *flag ? 1 : 0;
}
bool GetValue(const int32_t* value, int32_t* out) {
  if (!value) return false;
  if (out) *out = *value;
  return true;
}
bool SetValue(int32_t* slot, int32_t value) {
  if (!slot) return false;
  *slot = value;
  return true;
}

bool IsContact(int32_t contact) { return ContactAt(contact) != nullptr; }

// Add gives a row position, with a negative number for failure, so position 0 counts as success.
bool OwnAdd(Id id, const Added& a) { return Add(OwnPlace(id, a.page).list, id, kOwn, a, nullptr, false) >= 0; }

// The insert checks the contact index for both chat lists; the add only
// where the contact is the sender.
int32_t OwnChatAdd(Id id, int32_t contact, const Added& a, bool byTime) {
  TZvLinkRes* c = ContactAt(contact);
  if (!c && (byTime || KindOf(id).stamp[kOwn] == Stamp::Given)) return -1;
  // The contact may still be null here, when the row is not placed by time and its stamp is not
  // Given.
  return Add(OwnPlace(id).list, id, kOwn, a, c, byTime);
}

int32_t LinkAdd(int32_t contact, Id id, const Added& a, bool byTime) {
  TZvLinkRes* c = ContactAt(contact);
  return c ? Add(LinkPlace(c, id, a.page).list, id, kLink, a, c, byTime) : -1;
}

// The result speaks of the contact alone; it is true whatever the item index was.
bool LinkDeleteItem(int32_t contact, Id id, int32_t item) {
  TZvLinkRes* c = ContactAt(contact);
  if (!c) return false;
  DeleteItem(LinkPlace(c, id).list, item);
  return true;
}

bool SetKeyText(TZvShareMsgList* list, int32_t item, const char* key) {
  // The row is looked up first so that a bad index gives false and sets no key.
  if (!list || !list->Objects(item)) return false;
  list->SetString(item, Text(key));
  return true;
}

int32_t FindKeyText(const TZvShareMsgList* list, const char* key) { return list ? list->IndexOf(key) : -1; }

// The environment and a contact's presence part keep the view values under
// the same names: the six page modes in the tab words, and the wall
// background, mini page background, graffiti background and foreground
// file names in the title and the three tab texts.
enum FileName { kWallBkgd, kMiniPageBkgd, kGraffitiBkgd, kGraffitiFrgd };

// One template serves both holders because their members have the same names. Renaming a member in
// one of them breaks the build here.
template <typename H>
const std::string& FileNameOf(const H* h, FileName which) {
  // The enum order matters: kWallBkgd is the title, and the others map to tab texts one lower, so
  // kMiniPageBkgd (1) reads text 0 and kGraffitiFrgd (3) reads text 2.
  return which == kWallBkgd ? h->strMiniPageTitle : h->strMiniPageTabText[which - 1];
}

// Two failures are told apart: 0 for a missing holder and -1 for a page out of range.
template <typename H>
int32_t PageMode(const H* h, int32_t page) {
  if (!h) return 0;
  if (page < 0 || page >= kMiniPageCount) return -1;
  return h->anMiniPageTabWords[page];
}

bool OwnFileName(FileName which, char* out256) {
  if (!out256) return false;
  // The whole buffer is cleared before the checks, so a false result leaves an empty text.
  // LinkFileName leaves the buffer untouched instead.
  std::memset(out256, 0, 256);
  if (!Env() || FileNameOf(Env(), which).empty()) return false;
  PutOut<256>(out256, FileNameOf(Env(), which));
  return true;
}

bool LinkFileName(int32_t contact, FileName which, int32_t page, char* out256) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  // The page must be in range but does not choose the name: a contact has one name of each sort
  // for its pages.
  if (!p || !out256 || page < 0 || page >= kMiniPageCount || FileNameOf(p, which).empty()) return false;
  PutOut<256>(out256, FileNameOf(p, which));
  return true;
}

// Own single values.

void OwnGetNote(char* out512) {
  if (Env() && out512) PutOut<512>(out512, Env()->strNote);
}
void OwnSetNote(const char* text) {
  if (Env()) Env()->strNote = Text(text);
}
void OwnGetMiniSpaceCfg(MiniSpaceCfgRecord* out) {
  if (Env()) MiniSpaceCfg2Record(&Env()->MyMiniSpaceCfg, out);
}
void OwnSetMiniSpaceCfg(const MiniSpaceCfgRecord* in) {
  if (Env()) MiniSpaceCfgRecord2Cfg(in, &Env()->MyMiniSpaceCfg);
}
void OwnGetUserDoc(UserDocRecord* out) {
  if (Env() && out) std::memcpy(out, &Env()->MyUserDocRecord, sizeof(UserDocRecord));
}
void OwnSetUserDoc(const UserDocRecord* in) {
  if (!Env() || !in) return;
  std::memcpy(&Env()->MyUserDocRecord, in, sizeof(UserDocRecord));
  // The markup is derived from the record, so it has to be rebuilt after the copy or it would
  // still describe the old document. LinkSetUserDoc keeps no markup.
  Env()->strMyUserDocMarkup = VekorEncodeRankText(Env()->MyUserDocRecord);
}
void OwnGetChatScene(uint8_t* out560) {
  // The stored array's size sets how much is copied, so the caller's buffer must hold at least
  // that many bytes.
  if (Env() && out560) std::memcpy(out560, Env()->abChatScene, sizeof(Env()->abChatScene));
}
void OwnSetChatScene(const uint8_t* in560) {
  if (Env() && in560) std::memcpy(Env()->abChatScene, in560, sizeof(Env()->abChatScene));
}
void OwnGetStatus(int32_t* value, char* text33) {
  if (!Env()) return;
  if (value) *value = Env()->nMyStatus;
  // The 33 bytes hold up to 32 bytes of text and the closing zero. Either output may be null on
  // its own.
  if (text33) PutOut<33>(text33, Env()->strMyStatusText);
}
void OwnSetStatus(int32_t value, const char* text) {
  if (!Env()) return;
  Env()->nMyStatus = value;
  Env()->strMyStatusText = Text(text);
}
int32_t OwnTabCount() { return Env() ? Env()->nMiniPageTabCount : 0; }
void OwnSetTabCount(int32_t count) {
  // Keeps the count within 1 to 6: 0 or -2 becomes 1, and 9 becomes 6.
  if (Env()) Env()->nMiniPageTabCount = count <= 0 ? 1 : count > 6 ? 6 : count;
}

// Contact single values.

bool LinkGetNote(int32_t contact, char* out512) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p || !out512) return false;
  PutOut<512>(out512, p->strNote);
  return true;
}
bool LinkSetNote(int32_t contact, const char* text) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p) return false;
  p->strNote = Text(text);
  return true;
}
bool LinkGetMiniSpaceCfg(int32_t contact, MiniSpaceCfgRecord* out) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p || !out) return false;
  MiniSpaceCfg2Record(&p->MyMiniSpaceCfg, out);
  return true;
}
bool LinkSetMiniSpaceCfg(int32_t contact, const MiniSpaceCfgRecord* in) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p || !in) return false;
  MiniSpaceCfgRecord2Cfg(in, &p->MyMiniSpaceCfg);
  return true;
}
bool LinkResetMiniSpaceCfg(int32_t contact) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p) return false;
  zv::ResetMiniSpaceCfg(p->MyMiniSpaceCfg);
  return true;
}
bool LinkGetUserDoc(int32_t contact, UserDocRecord* out) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p || !out) return false;
  std::memcpy(out, &p->MyUserDocRecord, sizeof(UserDocRecord));
  return true;
}
bool LinkSetUserDoc(int32_t contact, const UserDocRecord* in) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  if (!p || !in) return false;
  std::memcpy(&p->MyUserDocRecord, in, sizeof(UserDocRecord));
  return true;
}
void LinkGetChatScene(int32_t contact, uint8_t* out560) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  if (p && out560) std::memcpy(out560, p->abChatScene, sizeof(p->abChatScene));
}
void LinkSetChatScene(int32_t contact, const uint8_t* in560) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  if (p && in560) std::memcpy(p->abChatScene, in560, sizeof(p->abChatScene));
}
void LinkGetStatus(int32_t contact, int32_t* value, char* text33) {
  // Status is kept on the contact itself and not in its presence part, so this goes through
  // ContactAt.
  const TZvLinkRes* c = ContactAt(contact);
  if (!c) return;
  if (value) *value = c->nStatus;
  if (text33) PutOut<33>(text33, c->strStatusText);
}
void LinkSetStatus(int32_t contact, int32_t value, const char* text) {
  TZvLinkRes* c = ContactAt(contact);
  if (!c) return;
  c->nStatus = value;
  c->strStatusText = Text(text);
}
int32_t LinkTabCount(int32_t contact) {
  const TZvLinkPrsn* p = LinkPrsn(contact);
  return p ? p->nMiniPageTabCount : 0;
}
int32_t* LinkExpandedFlag(int32_t contact, int32_t family, int32_t index) {
  TZvLinkPrsn* p = LinkPrsn(contact);
  // Bounds the index to 3 families of 20 flags each. The null for anything else is accepted by
  // GetFlag, SetFlag and IsSet.
  if (!p || family < 0 || family > 2 || index < 0 || index >= 20) return nullptr;
  return &p->anMiniPortalExpanded[family][index];
}
bool IsSet(const int32_t* flag) { return flag && *flag; }

}  // namespace

// Bodies come wrapped in parentheses so that their commas do not split the macro arguments; this
// takes the parentheses off.
#define ZV_PRSN_UNWRAP(...) __VA_ARGS__
#define ZV_PRSN_DEFINE(result, name, params, body) \
  result name params { ZV_PRSN_UNWRAP body }
#define ZV_PRSN_EMIT ZV_PRSN_DEFINE
// Expands to one function definition per list entry. It must come after the helpers, which the
// bodies can name only once they are declared.
ZV_PRSN_EXPORTS()
#undef ZV_PRSN_EMIT
