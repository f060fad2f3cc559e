/*
 * Plain functions over three global lists: contacts, contact groups and relay-to entries. Callers
 * name an entry by index or by its key, and the functions tolerate a list that does not exist.
 * Whole entries travel as fixed records, copied in both directions by the field tables below. A
 * new contact is made by NewLinkActRes and handed to the list by AppendLinkActRes. ReuseLinkActRes
 * empties the list before a reload but keeps the storage in g_spare, from which NewLinkActRes
 * takes it again, until DropSpareLinkActRes frees the rest.
 */
#include "corehub/api/link_exports.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/fixedtext.h"
#include "common/log.h"
#include "corehub/api/copyfields.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/msgbox.h"

namespace {

// The contact record against LinkChunkRecord: (record field, contact
// field). One table serves both directions.
#define ZV_LINK_TEXTS(X)                                                                        \
  X(CustomFaceMD5, strCustomFaceMD5) X(Remark, strRemark) X(AuxText, strRemark2)                \
  X(Nickname, strNickname) X(Signature, strSignature) X(Academy, strAcademy) X(Region, strRegion) \
  X(Province, strProvince) X(City, strCity) X(PersonalPortalURL, strPersonalPortalURL)           \
  X(PersonalNote, strPersonalNote) X(firm, strFirm) X(name, strBcName) X(depm, strDepartment)   \
  X(pos, strPosition) X(addr, strAddr) X(postcode, strPostcode) X(tel, strTel) X(mobi, strMobile) \
  X(email, strEmail)

// Go by the pairs, since the two names often differ and one name can mean different things in two
// tables. ui32PeerTag is paired with nPeerValue here, while in the relay-to table it is paired
// with nRelayValue, and the record's nRelayValue with bDirect. Fields that need more than a plain
// copy, such as the 64-bit server value, the relay slots and the face, are handled by hand in the
// chunk functions.
#define ZV_LINK_NUMBERS(X)                                                                       \
  X(ServiceClass, ui16SrvCls) X(ZVID, ui64ZVID) X(Channel, nChannel) X(GroupNo, chGroupNo)       \
  X(AuxFlag, chFlag) X(Property, nProperty) X(MyPhotoID, ui16MyPhotoID) X(bSex, bSex)            \
  X(BirthdayDt, dtBirthday) X(AnimalSymbol, chAnimalSymbol) X(Constellation, chConstellation)    \
  X(BloodType, chBloodType) X(Vocation, chVocation) X(bc_permit, bBcPermit)                      \
  /* the link state */                                                                           \
  X(nPeerState1, nHelloMode1) X(nPeerState2, nHelloMode2) X(nPeerCount1, nHelloWord1)           \
  X(nPeerCount2, nHelloWord2) X(bPrsnAnnounce, bAlive) X(bLinkAlive, bReached)                   \
  X(bLinkReported, bReached2) X(ui16PeerWord3, ui16LinkWord) X(ui32PublicIP, ui32PublicIP)       \
  X(ui16PublicPort, ui16PublicPort) X(bSameAddr, bNotBehindNat) X(ui32LanIP, ui32LanIP)          \
  X(ui16LanPort, ui16LanPort) X(ui32PeerTag, nPeerValue) X(tmFirstHeard, tmFirstSeen)            \
  X(tmLastHeard, tmLastPacket) X(tmLastKeepAlive, tmLastKeepAliveSent)                           \
  X(nSilentPeriods, nSilence) X(bViaServerRelay, bRelayKeepAliveWanted)                          \
  X(nRelayKeepAlives, nRelayKeepAliveSent) X(nHandshakeType, nLinkMode)                          \
  X(bLanCheckDone, bLanReached) X(nLanCheckState, nLanCheckState) X(nLanChecks, nLanChecksSent)  \
  X(nLinkSpare1, nLanWord) X(tmLanCheck, tmLastLanCheck) X(bTunnelDone, bTunnelReached)          \
  X(nTunnelState, nTunnelState) X(nTunnelRequests, nTunnelRequestsSent)                          \
  X(nLinkSpare2, nTunnelWord) X(tmTunnelRequest, tmLastTunnelRequest)

// One relay-peer slot: (record slot field, contact slot field).
#define ZV_SLOT_NUMBERS(X)                                                                     \
  X(bActive, bValid) X(nState, nState) X(nSlotWord1, ui32Word1) X(ui32IP, ui32RelayIP)         \
  X(ui16Port, ui16RelayPort) X(ui16SlotWord, ui16RelaySrvCls) X(ui64RelayZVID, ui64RelayZVID)  \
  X(nSlotWord4, ui32RelayWord1) X(nSlotWord5, ui32RelayWord2) X(nSlotValue, nServerValue)     \
  X(nSlotWord6, tmLastReply) X(nSlotWord7, ui32Word2)

// The relay-to entry against Relay2ChunkRecord.
#define ZV_RELAY2_NUMBERS(X)                                                                  \
  X(ServiceClass, ui16SrvCls) X(ZVID, ui64ZVID) X(nRelayWord1, nWord1) X(nRelayWord2, nWord2) \
  X(bActive, bActive) X(nRelayWord3, nWord3) X(ui32IP, ui32FromIP) X(ui16Port, ui16FromPort)  \
  X(nRelayValue, bDirect) X(ui32PeerTag, nRelayValue) X(tmLastKeepAlive, tmLastRelayKeepAlive)

// These macros expand inside the chunk functions and depend on their local names: r must be the
// record and s the listed object.
#define ZV_OUT_TEXT(rf, sf) zv::PutText(r->rf, s->sf);
// Assigned in place: a contact's texts keep their buffers across sets.
#define ZV_IN_TEXT(rf, sf) zv::AssignText(s->sf, r->rf);
#define ZV_OUT_NUMBER(rf, sf) zv::Put(&r->rf, s->sf);
#define ZV_IN_NUMBER(rf, sf) zv::Put(&s->sf, r->rf);

TZvLinkRes* Contact(int32_t index) { return g_pZvLinkActRes ? g_pZvLinkActRes->Objects(index) : nullptr; }
// Several callers pass the result of GroupIndex straight in, so this relies on Objects answering
// null for -1.
TZvLinkGroup* Group(int32_t index) { return g_pZvLinkGroups ? g_pZvLinkGroups->Objects(index) : nullptr; }
TZvRelay2LinkRes* Relay2(int32_t index) {
  return g_pZvRelay2ActRes ? g_pZvRelay2ActRes->Objects(index) : nullptr;
}

// Both look-up and insertion build the key here, and both keep only the low 16 bits: 65537 is
// group "1" and -1 is "65535".
std::string GroupKey(int32_t groupNo) { return std::to_string(static_cast<uint16_t>(groupNo)); }

int32_t GroupIndex(int32_t groupNo) {
  return g_pZvLinkGroups ? g_pZvLinkGroups->IndexOf(GroupKey(groupNo)) : -1;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Clears the 64-byte buffer and copies the name cut to 63 bytes.
void CopyGroupName(const TZvLinkGroup* g, char* name64) {
  if (!name64) return;
  // Gives the bare pointer its array type back, so PutText knows the size. The caller must supply
  // a full 64 bytes, as the type is simply taken on trust.
  char(&out)[64] = *reinterpret_cast<char(*)[64]>(name64);
  zv::PutText(out, g ? g->strGroupName : std::string());
}

// Shared by adding and inserting. A group number already listed is refused, and the position may
// run from 0 to the count, where the count itself means the end. With two groups listed, 2 appends
// and 3 is refused.
bool PlaceGroup(int32_t position, int32_t groupNo, const char* name) {
  if (!g_pZvLinkGroups || GroupIndex(groupNo) >= 0) return false;
  if (position < 0 || position > g_pZvLinkGroups->Count()) return false;
  auto* g = new (std::nothrow) TZvLinkGroup(static_cast<uint16_t>(groupNo), Text(name));
  if (!g) return false;
  g_pZvLinkGroups->Insert(position, GroupKey(groupNo), g);
  return true;
}

void ClearLayer(int32_t serviceClass, uint64_t zvid, bool liveBox) {
  // An unknown contact also brings up the message box of this look-up, so clearing a layer is not
  // silent in that case.
  TZvLinkRes* c = VekorGetZvActResBySrvClsZVID(serviceClass, zvid);
  if (!c) return;
  TZvChatMsgList* layer = liveBox ? c->pChatLiveBox : c->pChatHistory;
  if (layer) layer->Clear();
}

}  // namespace

// Shows an error box when the contact is not found, and then returns null. Code that only wants to
// know whether a contact exists should use ILink_GetLinkActResIndexBySrvClsZVID, which just
// answers -1.
TZvLinkRes* VekorGetZvActResBySrvClsZVID(int32_t serviceClass, uint64_t zvid) {
  int32_t i = ILink_GetLinkActResIndexBySrvClsZVID(static_cast<uint16_t>(serviceClass), zvid);
  if (i < 0) {
    VekorMessageBox("VekorGetZvActResBySrvClsZVID(): 无此联系人", "错误", plat::kMbIconStop);
    return nullptr;
  }
  return Contact(i);
}

// Contacts.

void ILink_ClearAllLinkActRes() {
  if (g_pZvLinkActRes) g_pZvLinkActRes->Clear();
  // A full clear also gives back the spare storage, unlike ReuseLinkActRes, which keeps it for the
  // next load.
  zv::DropSpareLinkActRes();
}

// The list keeps a side index of its keys, so this costs the same for ten
// contacts as for ten thousand.
int32_t ILink_GetLinkActResIndexBySrvClsZVID(uint16_t serviceClass, uint64_t zvid) {
  // The key text is a temporary that lives until the whole expression is done, so the view into it
  // stays valid during the search.
  return g_pZvLinkActRes ? g_pZvLinkActRes->IndexOf(ZvAccountKeyText(serviceClass, zvid).View()) : -1;
}

int32_t ILink_GetLinkActResCount() { return g_pZvLinkActRes ? g_pZvLinkActRes->Count() : 0; }

// True only when a new contact was listed. An account already listed, the signed-in account, a
// failed allocation and a contact that comes out not valid all give false and leave the list as it
// was.
bool ILink_AddLinkActRes(uint16_t serviceClass, uint64_t zvid, uint16_t photoId, const char* nickname,
                         const char* name, int32_t channel, uint16_t groupNo, const char* remark) {
  // Kept in a named object because its view is used for the duplicate check and again for the
  // append at the end.
  const ZvAccountKeyText key(serviceClass, zvid);
  if (zv::LinkActResListed(key.View())) return false;
  // The signed-in account is never its own contact: a link list that holds
  // it is read as another account's, so one added here would lock the list.
  if (zvid != 0 && zv::IsCurrentUser(serviceClass, zvid)) {
    zv::LogAppendF("ILink_AddLinkActRes(): %u:%llu is the signed-in account itself; not added", serviceClass,
                   static_cast<unsigned long long>(zvid));
    return false;
  }
  TZvLinkRes* c = zv::NewLinkActRes(serviceClass, zvid, photoId, Text(nickname), Text(name), channel,
                                    static_cast<uint8_t>(groupNo), Text(remark));
  if (!c) return false;
  if (!c->bValid) {
    // Plain delete fits here although the contact was built by placement new: its storage came
    // from ::operator new, whether fresh or reused. The list has not seen it yet, so it must be
    // freed here.
    delete c;
    return false;
  }
  zv::AppendLinkActRes(key.View(), c);
  return true;
}

namespace zv {

namespace {

// The texts a new contact starts without (the others are made with it).
#define ZV_TEXT_MEMBER(rf, sf) &TZvLinkRes::sf,
// Pointers to the text members in the order of ZV_LINK_TEXTS. The position in this array is also
// the index into SpareRecords::texts, so a buffer goes back to the same member it came from.
constexpr std::string TZvLinkRes::*kLinkTexts[] = {ZV_LINK_TEXTS(ZV_TEXT_MEMBER)};
#undef ZV_TEXT_MEMBER
constexpr size_t kTextCount = std::size(kLinkTexts);
// These three are filled by the constructor. Handing them a spare buffer afterwards would wipe
// them, so Keep takes no buffers from them and Give finds none.
bool StartsEmpty(std::string TZvLinkRes::*m) {
  return m != &TZvLinkRes::strRemark && m != &TZvLinkRes::strNickname && m != &TZvLinkRes::strBcName;
}

// Storage of the contacts a reload empties only to make as many again, and
// the buffers of their longer texts: thousands of records and texts freed
// and taken back cost more than their load.
struct SpareRecords {
  // Raw storage of one TZvLinkRes each, with the object already destroyed.
  std::vector<void*> blocks;  // the next one to use last
  std::vector<std::string> texts[kTextCount];
  ~SpareRecords() { Drop(); }
  void Drop() {
    // No destructor call, because no object lives in a block any more. The size must equal the one
    // used for the allocation.
    for (void* b : blocks) ::operator delete(b, sizeof(TZvLinkRes));
    blocks.clear();
    // Swapping with an empty vector frees its memory as well; clear() alone would keep the
    // capacity.
    for (auto& t : texts) std::vector<std::string>().swap(t);
  }
  // Must run before the contact is destroyed, as it moves the buffers out of it.
  void Keep(TZvLinkRes& c) {
    for (size_t i = 0; i < kTextCount; ++i) {
      std::string& t = c.*kLinkTexts[i];
      // Worth keeping only if the text outgrew the space inside the string object itself. With
      // libstdc++, for example, a text of up to 15 characters normally owns no heap buffer and is
      // left alone.
      if (StartsEmpty(kLinkTexts[i]) && t.capacity() > std::string().capacity()) texts[i].push_back(std::move(t));
    }
  }
  void Give(TZvLinkRes& c) {
    for (size_t i = 0; i < kTextCount; ++i) {
      if (texts[i].empty()) continue;
      std::string& t = c.*kLinkTexts[i];
      t = std::move(texts[i].back());
      texts[i].pop_back();
      // The buffer still holds the text of an earlier contact. Clearing removes that text but
      // keeps the capacity, which is the point of the exercise.
      t.clear();
    }
  }
};
SpareRecords g_spare;

}  // namespace

bool LinkActResListed(std::string_view key) { return g_pZvLinkActRes && g_pZvLinkActRes->IndexOf(key) >= 0; }

// Returns null when there is no contact list or no memory. The contact belongs to the caller until
// AppendLinkActRes takes it; on any other path the caller has to delete it.
TZvLinkRes* NewLinkActRes(uint16_t serviceClass, uint64_t zvid, uint16_t photoId, std::string nickname,
                          std::string name, int32_t channel, uint8_t groupNo, std::string remark) {
  if (!g_pZvLinkActRes) return nullptr;
  void* at = nullptr;
  if (!g_spare.blocks.empty()) {
    at = g_spare.blocks.back();
    g_spare.blocks.pop_back();
  } else {
    at = ::operator new(sizeof(TZvLinkRes), std::nothrow);
    if (!at) return nullptr;
  }
  TZvLinkRes* c = nullptr;
  // Placement new does not own the storage, so if the constructor throws nothing else would free
  // it.
  try {
    c = new (at) TZvLinkRes(serviceClass, zvid, photoId, std::move(nickname), std::move(name), channel, groupNo,
                            std::move(remark));
  } catch (...) {
    ::operator delete(at, sizeof(TZvLinkRes));
    throw;
  }
  g_spare.Give(*c);
  return c;
}

// Takes the contact over in either case: without a list it is deleted. It does not look for a
// duplicate key itself; ILink_AddLinkActRes asks LinkActResListed before it gets here.
void AppendLinkActRes(std::string_view key, TZvLinkRes* contact) {
  if (g_pZvLinkActRes) g_pZvLinkActRes->AddObject(key, contact);
  else delete contact;
}

void ReuseLinkActRes() {
  plat::StringList<TZvLinkRes>* list = g_pZvLinkActRes;
  if (!list) return;
  // The records of a list that does not own them belong to someone else, so they may be neither
  // destroyed nor turned into storage.
  if (!list->OwnsObjects()) {
    list->Clear();
    return;
  }
  // The records go after the list is empty, in its order, as a clear has
  // them go; only those made here come back as storage, and the list keeps
  // its entries for the load.
  std::vector<TZvLinkRes*> gone(static_cast<size_t>(list->Count()));
  for (int i = 0; i < list->Count(); ++i) {
    gone[static_cast<size_t>(i)] = list->Objects(i);
    // Emptying each entry first leaves ClearKeeping no records to delete; they are held by gone
    // alone from here on.
    list->SetObject(i, nullptr);
  }
  list->ClearKeeping();
  // Marks where the blocks of this call begin, so that only they are reversed at the end. Contacts
  // A, B, C are pushed in that order and become C, B, A; the next load takes from the back and
  // gets A first.
  const size_t first = g_spare.blocks.size();
  // Reserved up front, so push_back never has to allocate after a contact has been destroyed and
  // its block not yet stored.
  g_spare.blocks.reserve(first + gone.size());
  for (TZvLinkRes* c : gone) {
    if (!c) continue;
    // A block is later reused and freed as exactly one TZvLinkRes. An object of a derived type may
    // have another size, so it is deleted in the usual way.
    if (typeid(*c) != typeid(TZvLinkRes)) {
      delete c;
      continue;
    }
    g_spare.Keep(*c);
    // Ends the object but leaves its memory, which goes to the spare blocks on the next line.
    c->~TZvLinkRes();
    g_spare.blocks.push_back(c);
  }
  // Taken from the back: the first record made comes first again.
  std::reverse(g_spare.blocks.begin() + static_cast<std::ptrdiff_t>(first), g_spare.blocks.end());
}

void DropSpareLinkActRes() {
  g_spare.Drop();
  if (g_pZvLinkActRes) g_pZvLinkActRes->DropKept();
}

}  // namespace zv

void ILink_DeleteLinkActRes(int32_t index) {
  if (g_pZvLinkActRes) g_pZvLinkActRes->Delete(index);
}

// False for a null record or an index without a contact; the record is then untouched.
bool ILink_GetChunk(int32_t index, LinkChunkRecord* r) {
  const TZvLinkRes* s = Contact(index);
  if (!s || !r) return false;
  ZV_LINK_TEXTS(ZV_OUT_TEXT)
  ZV_LINK_NUMBERS(ZV_OUT_NUMBER)
  r->ui32PeerDevWord1 = static_cast<uint32_t>(s->ui64ServerValue);
  // The 64-bit value travels as two words, low half first: 0x0000000500000007 becomes 7 and 5.
  // ILink_SetChunk widens the high word before shifting it back, since shifting a 32-bit value by
  // 32 is undefined.
  r->ui32PeerDevWord2 = static_cast<uint32_t>(s->ui64ServerValue >> 32);
  r->ab1134[0] = r->ab1134[1] = 0;  // the high half of the port word
  for (int i = 0; i < 3; ++i) {
    const TZvLinkRelaySlot* ss = &s->aRelaySlots[i];
    LinkRelaySlotRecord* rs = &r->aRelaySlots[i];
// The slots need their own macro because the locals differ: rs and ss here, not r and s.
#define ZV_OUT_SLOT(rf, sf) zv::Put(&rs->rf, ss->sf);
    ZV_SLOT_NUMBERS(ZV_OUT_SLOT)
#undef ZV_OUT_SLOT
  }
  const TZvActFace* face = s->pActFace;
  // A contact without a face gives 0 for the entry and for all six pictures.
  r->FaceEntry = face ? face->hEntry : 0;
  r->Face16 = face ? face->hBmp[TZvActFace::k16] : 0;
  r->Face16Grey = face ? face->hBmp[TZvActFace::k16Gray] : 0;
  r->Face20 = face ? face->hBmp[TZvActFace::k20] : 0;
  r->Face20Grey = face ? face->hBmp[TZvActFace::k20Gray] : 0;
  r->Face40 = face ? face->hBmp[TZvActFace::k40] : 0;
  r->Face40Grey = face ? face->hBmp[TZvActFace::k40Gray] : 0;
  return true;
}

// Overwrites the contact with all fields of the tables, including service class and ZVID. The
// list's key is not changed along with them, so the record should carry the account it was read
// with; reading with ILink_GetChunk, changing some fields and writing back keeps that true.
bool ILink_SetChunk(int32_t index, const LinkChunkRecord* r) {
  TZvLinkRes* s = Contact(index);
  if (!s || !r) return false;
  ZV_LINK_TEXTS(ZV_IN_TEXT)
  ZV_LINK_NUMBERS(ZV_IN_NUMBER)
  s->ui64ServerValue = r->ui32PeerDevWord1 | (static_cast<uint64_t>(r->ui32PeerDevWord2) << 32);
  for (int i = 0; i < 3; ++i) {
    TZvLinkRelaySlot* ss = &s->aRelaySlots[i];
    const LinkRelaySlotRecord* rs = &r->aRelaySlots[i];
#define ZV_IN_SLOT(rf, sf) zv::Put(&ss->sf, rs->rf);
    ZV_SLOT_NUMBERS(ZV_IN_SLOT)
#undef ZV_IN_SLOT
  }
  // The face comes back by its handle; the pictures follow from the face.
  s->pActFace = TZvActFace::FromHandle(r->FaceEntry);
  return true;
}

// Groups.

void ILink_ClearAllLinkGroups() {
  if (g_pZvLinkGroups) g_pZvLinkGroups->Clear();
}

// Either output may be null if it is not wanted. With no such group both are left untouched,
// unlike the look-up by number, which clears the name.
bool ILink_GetLinkGroupByIndex(int32_t index, uint16_t* groupNo, char* name64) {
  const TZvLinkGroup* g = Group(index);
  if (!g) return false;
  if (groupNo) *groupNo = g->ui16GroupNo;
  CopyGroupName(g, name64);
  return true;
}

int32_t ILink_GetLinkGroupByGroupNo(int32_t groupNo, char* name64) {
  // Cleared before the search, so a number that is not found leaves an empty name and not whatever
  // the buffer held.
  CopyGroupName(nullptr, name64);
  int32_t i = GroupIndex(groupNo);
  if (i >= 0) CopyGroupName(Group(i), name64);
  return i;
}

int32_t ILink_SetLinkGroupByGroupNo(int32_t groupNo, const char* name) {
  int32_t i = GroupIndex(groupNo);
  // An unknown number changes nothing and returns -1. A null name empties the group's name.
  if (TZvLinkGroup* g = Group(i)) g->strGroupName = Text(name);
  return i;
}

int32_t ILink_GetLinkGroupCount() { return g_pZvLinkGroups ? g_pZvLinkGroups->Count() : 0; }

bool ILink_AddLinkGroup(int32_t groupNo, const char* name) {
  // The current count as position means the end of the list. Without a list the count is 0 and
  // PlaceGroup refuses.
  return PlaceGroup(ILink_GetLinkGroupCount(), groupNo, name);
}

bool ILink_InsertLinkGroup(int32_t position, int32_t groupNo, const char* name) {
  return PlaceGroup(position, groupNo, name);
}

bool ILink_DeleteLinkGroup(int32_t index) { return g_pZvLinkGroups && g_pZvLinkGroups->Delete(index); }

bool ILink_GetLinkGroupExpandByGroupNo(int32_t groupNo) {
  const TZvLinkGroup* g = Group(GroupIndex(groupNo));
  // An unknown group reads as collapsed.
  return g && g->bExpanded;
}

void ILink_SetLinkGroupExpandByGroupNo(int32_t groupNo, uint8_t expanded) {
  // Any non-zero value is stored as 1.
  if (TZvLinkGroup* g = Group(GroupIndex(groupNo))) g->bExpanded = expanded ? 1 : 0;
}

// Relay-to entries.

void ILink_ClearAllRelay2ActRes() {
  if (g_pZvRelay2ActRes) g_pZvRelay2ActRes->Clear();
}

int32_t ILink_GetRelay2ActResCount() { return g_pZvRelay2ActRes ? g_pZvRelay2ActRes->Count() : 0; }

void ILink_DeleteRelay2ActRes(int32_t index) {
  if (g_pZvRelay2ActRes) g_pZvRelay2ActRes->Delete(index);
}

int32_t ILink_GetRelay2ActResIndexBySrvClsZVID(uint16_t serviceClass, uint64_t zvid) {
  return g_pZvRelay2ActRes ? g_pZvRelay2ActRes->IndexOf(ZvAccountKey(serviceClass, zvid)) : -1;
}

// Relay-to entries come from keep-alives of anyone on the network; a
// client relays for a few accounts, never for an unbounded number.
constexpr int32_t kMaxRelay2Entries = 64;

// Returns 1 only when a new entry was added. A missing list, a full one, an account already listed
// and a failed allocation all return 0, so 0 does not tell whether the account is present. With 63
// entries one more is accepted; with 64 none is.
int32_t ILink_AddRelay2ActRes(uint16_t serviceClass, uint64_t zvid) {
  if (!g_pZvRelay2ActRes || g_pZvRelay2ActRes->Count() >= kMaxRelay2Entries) return 0;
  std::string key = ZvAccountKey(serviceClass, zvid);
  if (g_pZvRelay2ActRes->IndexOf(key) >= 0) return 0;
  auto* e = new (std::nothrow) TZvRelay2LinkRes(serviceClass, zvid);
  if (!e) return 0;
  g_pZvRelay2ActRes->AddObject(key, e);
  return 1;
}

bool ILink_GetRelay2Chunk(int32_t index, Relay2ChunkRecord* r) {
  const TZvRelay2LinkRes* s = Relay2(index);
  if (!s || !r) return false;
  ZV_RELAY2_NUMBERS(ZV_OUT_NUMBER)
  return true;
}

// As with contacts, service class and ZVID are overwritten while the list's key stays, so write
// back a record read from the same entry.
bool ILink_SetRelay2Chunk(int32_t index, const Relay2ChunkRecord* r) {
  TZvRelay2LinkRes* s = Relay2(index);
  if (!s || !r) return false;
  ZV_RELAY2_NUMBERS(ZV_IN_NUMBER)
  return true;
}

// Message-row layers.

void ILinkChatLiveBox_ClearLayerRepresent(int32_t serviceClass, uint64_t zvid) {
  ClearLayer(serviceClass, zvid, true);
}

void ILinkChatHistory_ClearLayerRepresent(int32_t serviceClass, uint64_t zvid) {
  ClearLayer(serviceClass, zvid, false);
}

int32_t ILinkChatHistory_LoadMsgPage2LayerRepresentFromFile(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t ILinkChatHistory_GetPageCount(int32_t, int32_t, int32_t) { return 0; }
int32_t ILinkChatHistory_AddMsgRow2LayerFile(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t ILinkChatLiveBox_AddMsgRow2LayerRepresent(int32_t, int32_t, int32_t, int32_t) { return 0; }
