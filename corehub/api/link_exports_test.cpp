/*
 * Calls the ILink_ exports and checks both their answers and the objects they leave in the global
 * lists of contacts, groups and relay-to entries. Most tests add entries, read them back through
 * an index or a flat record, then change or delete them and look again. Indexes are written as
 * literals, so each list has to be empty when a test begins, and the order of the adds matters.
 * Records are filled with a known byte before many reads, so that a skipped or overwritten field
 * shows.
 */
#include "corehub/api/link_exports.h"

#include <new>
#include <string>
#include <vector>

#include "corehub/api/actenv_exports.h"
#include "corehub/api/api_fixture.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/msgbox.h"

namespace {

using apitest::SameBytes;

#define LF(f) APITEST_FIELD(LinkChunkRecord, f)
// The text members, which the round-trip test hands to FillPattern apart from the rest of the
// record.
const apitest::Field kLinkTexts[] = {
    LF(CustomFaceMD5), LF(Remark), LF(AuxText), LF(Nickname), LF(Signature), LF(Academy), LF(Region),
    LF(Province), LF(City), LF(PersonalPortalURL), LF(PersonalNote), LF(firm), LF(name), LF(depm),
    LF(pos), LF(addr), LF(postcode), LF(tel), LF(mobi), LF(email)};
#undef LF

// Bytes the copies neither write nor read.
std::vector<apitest::Field> LinkNotCarried() {
#define LF(f) APITEST_FIELD(LinkChunkRecord, f)
  std::vector<apitest::Field> v = {LF(abPad2),    LF(abPad77),   LF(abPad238),  LF(abPad244), LF(abPad1083),
                                   LF(abPad1100), LF(abPad1126), LF(abPad1146), LF(abPad1220)};
#undef LF
  // The relay slots are array elements, so the offsets of their padding are worked out here: the
  // start of slot i, then the place of the pad within a slot. A wrong offset would leave a real
  // pad at zero in the expected bytes and fail the round trip.
  for (size_t i = 0; i < 3; ++i) {
    size_t slot = offsetof(LinkChunkRecord, aRelaySlots) + i * sizeof(LinkRelaySlotRecord);
    v.push_back({slot + offsetof(LinkRelaySlotRecord, abPad20), 4});
    v.push_back({slot + offsetof(LinkRelaySlotRecord, abPad52), 4});
  }
  return v;
}

class LinkExports : public apitest::ApiTest {
 protected:
  // Photo id 1, channel 0 and group 255 are fixed; only the account and the nickname matter to the
  // callers. The answer is false when the export refuses the contact.
  bool Add(uint16_t srvCls, uint64_t zvid, const char* nickname = "nick") {
    return ILink_AddLinkActRes(srvCls, zvid, 1, nickname, "", 0, 255, "");
  }
  // Two faces, so that contacts take one.
  void AddFaces() {
    // A failed ASSERT leaves only this helper, not the test that called it. The face with id 1
    // lands at index 0 and the one with id 9 at index 1.
    ASSERT_EQ(ISysEnv_AddActFace60(1, ""), 1);
    ASSERT_EQ(ISysEnv_AddActFace60(9, ""), 1);
  }
  // Takes the position in the face list, not the face id: Face(1) is the face with id 9.
  TZvActFace* Face(int i) { return g_pZvActFaces->Objects(i); }
};

// The key is the account number padded with spaces to 20 characters, followed by the service
// class: 10000 has 5 digits and gets 15 spaces, while UINT64_MAX fills all 20 and gets none. The
// fixed width keeps number and class from running into each other.
TEST_F(LinkExports, KeysAndLookUps) {
  const struct {
    uint16_t srvCls;
    uint64_t zvid;
    std::string key;
  } cases[] = {{4, 10000, "10000" + std::string(15, ' ') + "4"},
               {1, 0, "0" + std::string(19, ' ') + "1"},
               {65535, UINT64_MAX, "18446744073709551615" "65535"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZvAccountKey(c.srvCls, c.zvid), c.key);
    ASSERT_TRUE(Add(c.srvCls, c.zvid));
    EXPECT_EQ(g_pZvLinkActRes->Strings(ILink_GetLinkActResCount() - 1), c.key);
  }
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, 0), 1);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(65535, UINT64_MAX), 2);
  // Near misses: 1000 is the beginning of 10000, and class 44 begins with the listed class 4. Only
  // a match of the whole key may count.
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(4, 1000), -1);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(44, 10000), -1);

  // A second add of a key refuses and keeps the old record at its place.
  TZvLinkRes* first = g_pZvLinkActRes->Objects(0);
  EXPECT_FALSE(Add(4, 10000, "other"));
  EXPECT_EQ(ILink_GetLinkActResCount(), 3);
  EXPECT_EQ(g_pZvLinkActRes->Objects(0), first);
  EXPECT_EQ(first->strNickname, "nick");

  // Deleting index 0 moves the others up.
  ILink_DeleteLinkActRes(0);
  ILink_DeleteLinkActRes(7);  // nothing
  ILink_DeleteLinkActRes(-1);
  EXPECT_EQ(ILink_GetLinkActResCount(), 2);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, 0), 0);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(4, 10000), -1);
  // A deleted key can be added again, and it goes to the end of the list, not to its old place.
  EXPECT_TRUE(Add(4, 10000));
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(4, 10000), 2);
  ILink_ClearAllLinkActRes();
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, 0), -1);
}

// A list holding the signed-in account is read as another account's, so
// the account never becomes its own contact.
TEST_F(LinkExports, TheSignedInAccountIsNoContactOfItsOwn) {
  zv::SetCoreUserIdentity(1, 10001);
  uint16_t cls = 0;
  uint64_t zvid = 0;
  // Makes sure the identity is really set, since the refusal below is meant to come from it.
  ASSERT_TRUE(zv::CurrentUserIdentity(cls, zvid));
  EXPECT_FALSE(Add(1, 10001));
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, 10001), -1);
  EXPECT_TRUE(Add(4, 10001));  // the same number in another class is another account
  EXPECT_TRUE(Add(1, 10002));
}

TEST_F(LinkExports, NewContactHasItsDefaults) {
  // Each long argument runs over its limit: 17 letters of nickname are cut to 12, 18 of remark to
  // 16, and group 0x1FF (511) keeps its low byte, 255.
  ASSERT_TRUE(ILink_AddLinkActRes(3, 77, 9, "abcdefghijklmnopq", "bc", -5, 0x1FF, "remarkremarkremark"));
  LinkChunkRecord r;
  // A nonzero fill shows that the zeros expected below were written by the export, and that the
  // padding was left alone.
  std::memset(&r, 0x55, sizeof(r));
  ASSERT_TRUE(ILink_GetChunk(0, &r));
  EXPECT_EQ(r.ServiceClass, 3);
  EXPECT_EQ(r.ZVID, 77u);
  EXPECT_EQ(r.GroupNo, 0xFF);  // the low byte
  EXPECT_EQ(r.Channel, -5);
  EXPECT_EQ(r.MyPhotoID, 9);
  EXPECT_EQ(std::string(r.Nickname), "abcdefghijkl");
  EXPECT_EQ(r.Nickname[12], 0);
  EXPECT_EQ(std::string(r.Remark), "remarkremarkrema");
  EXPECT_EQ(std::string(r.name), "bc");
  EXPECT_EQ(r.bSex, 1);
  EXPECT_EQ(r.AnimalSymbol, 12);
  EXPECT_EQ(r.Constellation, 12);
  EXPECT_EQ(r.BloodType, 5);
  EXPECT_EQ(r.Vocation, 15);
  EXPECT_EQ(r.bc_permit, 1);
  EXPECT_EQ(r.bPrsnAnnounce, 1);
  EXPECT_EQ(r.bViaServerRelay, 1);
  EXPECT_EQ(r.nHandshakeType, -1);
  EXPECT_EQ(r.bSameAddr, 1);
  EXPECT_EQ(r.bLinkAlive + r.bLinkReported + r.nSilentPeriods, 0);
  // Too few faces in the list: none, and null pictures.
  EXPECT_EQ(r.FaceEntry + r.Face16 + r.Face16Grey + r.Face20 + r.Face20Grey + r.Face40 + r.Face40Grey, 0u);
  EXPECT_EQ(r.abPad1100[0], 0x55);
  // A bad index leaves the record alone.
  LinkChunkRecord untouched;
  std::memset(&untouched, 0x33, sizeof(untouched));
  LinkChunkRecord probe = untouched;
  EXPECT_FALSE(ILink_GetChunk(1, &probe));
  EXPECT_FALSE(ILink_GetChunk(-1, &probe));
  EXPECT_FALSE(ILink_SetChunk(1, &r));
  EXPECT_TRUE(SameBytes(probe, untouched));
}

TEST_F(LinkExports, FaceOfANewContact) {
  AddFaces();
  ASSERT_TRUE(ILink_AddLinkActRes(1, 1, 9, "", "", 0, 0, ""));    // its own face
  ASSERT_TRUE(ILink_AddLinkActRes(1, 2, 555, "", "", 0, 0, ""));  // unknown id: the first face
  // Cleared after the second contact took this face. That contact still reports it below, so the
  // flag counts when a contact is added, not when it is read.
  Face(0)->bValid = 0;
  ASSERT_TRUE(ILink_AddLinkActRes(1, 3, 555, "", "", 0, 0, ""));  // first face not valid: none
  LinkChunkRecord r{};
  ASSERT_TRUE(ILink_GetChunk(0, &r));
  EXPECT_EQ(r.FaceEntry, Face(1)->hEntry);
  EXPECT_EQ(r.Face16, Face(1)->hBmp[TZvActFace::k16]);
  EXPECT_EQ(r.Face16Grey, Face(1)->hBmp[TZvActFace::k16Gray]);
  EXPECT_EQ(r.Face20, Face(1)->hBmp[TZvActFace::k20]);
  EXPECT_EQ(r.Face20Grey, Face(1)->hBmp[TZvActFace::k20Gray]);
  EXPECT_EQ(r.Face40, Face(1)->hBmp[TZvActFace::k40]);
  EXPECT_EQ(r.Face40Grey, Face(1)->hBmp[TZvActFace::k40Gray]);
  ASSERT_TRUE(ILink_GetChunk(1, &r));
  EXPECT_EQ(r.FaceEntry, Face(0)->hEntry);
  ASSERT_TRUE(ILink_GetChunk(2, &r));
  EXPECT_EQ(r.FaceEntry, 0u);
  EXPECT_EQ(r.Face40, 0u);
}

TEST_F(LinkExports, ChunkRoundTripKeepsEveryCarriedField) {
  AddFaces();
  ASSERT_TRUE(Add(2, 500));
  // The seeds also choose the face: 3 and 77 are odd and take Face(1), 150 is even and takes
  // Face(0).
  for (uint8_t seed : {3, 77, 150}) {
    LinkChunkRecord in;
    apitest::FillPattern(in, kLinkTexts, seed);
    // A plain number with an exact binary form replaces the pattern bytes, so that it comes back
    // bit for bit.
    in.BirthdayDt = 30000.5;
    in.ab1134[0] = in.ab1134[1] = 0;  // the high half of the port word is always 0
    const TZvActFace* face = Face(seed % 2);
    // The face fields cannot hold pattern bytes. The entry must be that of a listed face, and the
    // six pictures must be that face's own, because reading a chunk takes them from the face and
    // not from what was set.
    in.FaceEntry = face->hEntry;
    const int pictures[6] = {TZvActFace::k16, TZvActFace::k16Gray, TZvActFace::k20,
                             TZvActFace::k20Gray, TZvActFace::k40, TZvActFace::k40Gray};
    // Must stay in the same order as the pictures array, since the loop pairs them by index.
    uint32_t* slots[6] = {&in.Face16, &in.Face16Grey, &in.Face20, &in.Face20Grey, &in.Face40, &in.Face40Grey};
    for (int i = 0; i < 6; ++i) *slots[i] = face->hBmp[pictures[i]];
    ASSERT_TRUE(ILink_SetChunk(0, &in));
    // Starts with the uncarried bytes of the input and zero elsewhere. The padding then compares
    // equal, while a carried field that the read misses stays zero and shows up as a difference.
    LinkChunkRecord out = apitest::ZeroExcept(in, LinkNotCarried());
    ASSERT_TRUE(ILink_GetChunk(0, &out));
    EXPECT_TRUE(SameBytes(in, out)) << int(seed);
  }
  // The list key stays the one the contact was added under.
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(2, 500), 0);
}

// The flat records promise 4-byte alignment only: their 64-bit fields may
// sit at addresses that are not multiples of 8.
TEST_F(LinkExports, RecordsAtAddressesOfTheirOwnAlignmentOnly) {
  ASSERT_TRUE(Add(2, 500));
  // The buffer starts at a multiple of 8, so buf + 4 is a multiple of 4 but not of 8. The records
  // take turns at that one address.
  alignas(8) static unsigned char buf[4 + sizeof(ActMasterRecord) + sizeof(LinkChunkRecord) + sizeof(SysDeviceRecord)];
  auto* contact = new (buf + 4) LinkChunkRecord{};
  ASSERT_TRUE(ILink_GetChunk(0, contact));
  // Copied to a local first because EXPECT_EQ takes its arguments by reference, and the field need
  // not be aligned for that here.
  uint64_t zvid = contact->ZVID;
  EXPECT_EQ(zvid, 500u);
  ASSERT_TRUE(ILink_SetChunk(0, contact));
  // From here on nothing is compared; the point is that reading and writing back works at this
  // address.
  auto* master = new (buf + 4) ActMasterRecord{};
  IActEnv_GetActMaster(master);
  IActEnv_SetActMaster(master);
  auto* device = new (buf + 4) SysDeviceRecord{};
  ISysEnv_GetSysDevice(device);
  ISysEnv_SetSysDevice(device);
}

TEST_F(LinkExports, SetChunkTakesTheFaceEntryButNotThePictures) {
  AddFaces();
  ASSERT_TRUE(ILink_AddLinkActRes(1, 5, 1, "", "", 0, 0, ""));
  LinkChunkRecord r{};
  ASSERT_TRUE(ILink_GetChunk(0, &r));
  EXPECT_EQ(r.FaceEntry, Face(0)->hEntry);
  r.FaceEntry = Face(1)->hEntry;
  // Values that belong to neither face. The read below must give the pictures of the new entry
  // instead.
  r.Face16 = r.Face40Grey = 0xBEEF;
  ASSERT_TRUE(ILink_SetChunk(0, &r));
  ASSERT_TRUE(ILink_GetChunk(0, &r));
  EXPECT_EQ(r.Face16, Face(1)->hBmp[TZvActFace::k16]);
  EXPECT_EQ(r.Face40Grey, Face(1)->hBmp[TZvActFace::k40Gray]);
  // A handle of no living face leaves the contact without one.
  r.FaceEntry = 0x7FFFFFF0;
  ASSERT_TRUE(ILink_SetChunk(0, &r));
  ASSERT_TRUE(ILink_GetChunk(0, &r));
  EXPECT_EQ(r.FaceEntry, 0u);
  EXPECT_EQ(r.Face20, 0u);
}

TEST_F(LinkExports, Groups) {
  EXPECT_TRUE(ILink_AddLinkGroup(0, "我的好友"));
  EXPECT_TRUE(ILink_AddLinkGroup(-1, "minus one"));
  EXPECT_FALSE(ILink_AddLinkGroup(65535, "again"));  // -1 is keyed "65535"
  // Inserting at 0 moves the others up, so the order is now 255, 0, 65535. The later indexes rest
  // on this. The name of 80 letters is read back as 63 and a terminator.
  EXPECT_TRUE(ILink_InsertLinkGroup(0, 255, std::string(80, 'g').c_str()));
  EXPECT_FALSE(ILink_InsertLinkGroup(4, 7, "past the end"));
  EXPECT_FALSE(ILink_InsertLinkGroup(-1, 7, "before the start"));
  EXPECT_EQ(ILink_GetLinkGroupCount(), 3);
  EXPECT_EQ(g_pZvLinkGroups->Strings(2), "65535");

  uint16_t no = 0;
  char name[64];
  std::memset(name, 'x', sizeof(name));
  ASSERT_TRUE(ILink_GetLinkGroupByIndex(0, &no, name));
  EXPECT_EQ(no, 255);
  EXPECT_EQ(std::string(name), std::string(63, 'g'));
  EXPECT_FALSE(ILink_GetLinkGroupByIndex(3, &no, name));

  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(ILink_GetLinkGroupByGroupNo(12, name), -1);
  for (char c : name) EXPECT_EQ(c, 0);  // cleared also when absent
  // The answer is the group's index in the list, not its number: group 0 sits at index 1.
  EXPECT_EQ(ILink_GetLinkGroupByGroupNo(0, name), 1);
  EXPECT_EQ(std::string(name), "我的好友");

  EXPECT_EQ(ILink_SetLinkGroupByGroupNo(65535, "renamed"), 2);
  EXPECT_EQ(ILink_SetLinkGroupByGroupNo(3, "none"), -1);
  EXPECT_EQ(ILink_GetLinkGroupByGroupNo(-1, name), 2);
  EXPECT_EQ(std::string(name), "renamed");

  EXPECT_FALSE(ILink_GetLinkGroupExpandByGroupNo(65535));
  // Any nonzero value counts as expanded and is stored as 1.
  ILink_SetLinkGroupExpandByGroupNo(-1, 2);
  EXPECT_TRUE(ILink_GetLinkGroupExpandByGroupNo(65535));
  EXPECT_EQ(g_pZvLinkGroups->Objects(2)->bExpanded, 1);
  ILink_SetLinkGroupExpandByGroupNo(65535, 0);
  EXPECT_FALSE(ILink_GetLinkGroupExpandByGroupNo(-1));
  ILink_SetLinkGroupExpandByGroupNo(44, 1);  // absent: nothing
  EXPECT_FALSE(ILink_GetLinkGroupExpandByGroupNo(44));

  EXPECT_FALSE(ILink_DeleteLinkGroup(3));
  EXPECT_TRUE(ILink_DeleteLinkGroup(0));
  EXPECT_EQ(ILink_GetLinkGroupByGroupNo(0, name), 0);
  ILink_ClearAllLinkGroups();
  EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
}

TEST_F(LinkExports, RelayToList) {
  // The answer tells whether an entry was added, 1 or 0; it is not an index.
  EXPECT_EQ(ILink_AddRelay2ActRes(1, 900), 1);
  EXPECT_EQ(ILink_AddRelay2ActRes(1, 900), 0);
  EXPECT_EQ(ILink_AddRelay2ActRes(2, 900), 1);
  EXPECT_EQ(ILink_GetRelay2ActResCount(), 2);
  EXPECT_EQ(ILink_GetRelay2ActResIndexBySrvClsZVID(2, 900), 1);
  EXPECT_EQ(ILink_GetRelay2ActResIndexBySrvClsZVID(3, 900), -1);

  Relay2ChunkRecord fresh;
  std::memset(&fresh, 0x44, sizeof(fresh));
  ASSERT_TRUE(ILink_GetRelay2Chunk(1, &fresh));
  EXPECT_EQ(fresh.ServiceClass, 2);
  EXPECT_EQ(fresh.ZVID, 900u);
  EXPECT_EQ(fresh.bActive + fresh.nRelayWord1 + fresh.nRelayValue + static_cast<int32_t>(fresh.ui32PeerTag), 0);
  EXPECT_EQ(fresh.abPad38[0], 0x44);

  Relay2ChunkRecord in;
  // This record has no text fields to respect, so every byte can take the pattern.
  apitest::FillBytes(in, 9);
  ASSERT_TRUE(ILink_SetRelay2Chunk(0, &in));
  const apitest::Field relayPadding[] = {APITEST_FIELD(Relay2ChunkRecord, abPad2),
                                         APITEST_FIELD(Relay2ChunkRecord, abPad38)};
  Relay2ChunkRecord out = apitest::ZeroExcept(in, relayPadding);
  ASSERT_TRUE(ILink_GetRelay2Chunk(0, &out));
  EXPECT_TRUE(SameBytes(in, out));
  // The record and the entry use different names for the same value: nRelayValue of the record
  // lands in bDirect, and ui32PeerTag lands in the entry's nRelayValue. Matching them by name
  // would mix up the two.
  const TZvRelay2LinkRes* e = g_pZvRelay2ActRes->Objects(0);
  EXPECT_EQ(e->bDirect, in.nRelayValue);
  EXPECT_EQ(e->nRelayValue, in.ui32PeerTag);
  EXPECT_EQ(e->tmLastRelayKeepAlive, static_cast<int32_t>(in.tmLastKeepAlive));

  EXPECT_FALSE(ILink_GetRelay2Chunk(2, &out));
  EXPECT_FALSE(ILink_SetRelay2Chunk(-1, &in));
  ILink_DeleteRelay2ActRes(5);
  ILink_DeleteRelay2ActRes(0);
  EXPECT_EQ(ILink_GetRelay2ActResIndexBySrvClsZVID(2, 900), 0);
  ILink_ClearAllRelay2ActRes();
  EXPECT_EQ(ILink_GetRelay2ActResCount(), 0);
}

// Entries come from whoever sends relay keep-alives; the list stays small.
TEST_F(LinkExports, RelayToListIsBounded) {
  for (uint64_t zvid = 1; zvid <= 64; ++zvid) ASSERT_EQ(ILink_AddRelay2ActRes(1, zvid), 1) << zvid;
  // A full list answers 0, just as a duplicate does, so a caller cannot tell the two apart by the
  // answer. Deleting one entry makes room again.
  EXPECT_EQ(ILink_AddRelay2ActRes(1, 65), 0);
  EXPECT_EQ(ILink_GetRelay2ActResCount(), 64);
  ILink_DeleteRelay2ActRes(0);
  EXPECT_EQ(ILink_AddRelay2ActRes(1, 65), 1);
  ILink_ClearAllRelay2ActRes();
}

TEST_F(LinkExports, MessageLayers) {
  plat::MessageBoxRecorder boxes;
  ASSERT_TRUE(Add(1, 42));
  TZvLinkRes* c = g_pZvLinkActRes->Objects(0);
  // Both layers get a row under the same key "1", so clearing one shows that the other is left
  // alone. The nodes are not deleted here; the layers take them over.
  c->pChatLiveBox->AddObject("1", new TZvChatMsgNode("live"));
  c->pChatHistory->AddObject("1", new TZvChatMsgNode("history"));
  c->pChatHistory->AddObject("2", new TZvChatMsgNode("history"));
  ILinkChatLiveBox_ClearLayerRepresent(1, 42);
  EXPECT_EQ(c->pChatLiveBox->Count(), 0);
  EXPECT_EQ(c->pChatHistory->Count(), 2);
  ILinkChatHistory_ClearLayerRepresent(1, 42);
  EXPECT_EQ(c->pChatHistory->Count(), 0);
  EXPECT_TRUE(boxes.boxes.empty());

  EXPECT_EQ(VekorGetZvActResBySrvClsZVID(1, 42), c);
  // Clearing a layer looks the contact up first, so an unknown account brings up the error box
  // here too. With the direct look-up on the next line that makes two boxes.
  ILinkChatHistory_ClearLayerRepresent(1, 43);
  EXPECT_EQ(VekorGetZvActResBySrvClsZVID(2, 42), nullptr);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "VekorGetZvActResBySrvClsZVID(): 无此联系人");
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconStop);

  EXPECT_EQ(ILinkChatHistory_GetPageCount(1, 2, 3), 0);
  EXPECT_EQ(ILinkChatHistory_LoadMsgPage2LayerRepresentFromFile(1, 2, 3, 4), 0);
  EXPECT_EQ(ILinkChatHistory_AddMsgRow2LayerFile(1, 2, 3, 4), 0);
  EXPECT_EQ(ILinkChatLiveBox_AddMsgRow2LayerRepresent(1, 2, 3, 4), 0);
}

}  // namespace
