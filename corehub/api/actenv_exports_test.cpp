/*
 * Checks the account exports against the environment and the user document behind them, on records
 * the fixture builds fresh for a test. The record tests write a patterned record through a Set
 * export, read it back through the matching Get export and compare bytes, then look into the
 * globals to see that values landed in their own places. The other tests start from the state
 * after load, change it through the exports and probe the limits of slots, families and indexes.
 * The clearing test fills the environment directly, makes one call and checks both what is gone
 * and what must stay.
 */
#include "corehub/api/actenv_exports.h"

#include "corehub/api/api_fixture.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

using apitest::FillPattern;
using apitest::SameBytes;

#define MF(f) APITEST_FIELD(ActMasterRecord, f)
// Text fields need letters and a terminator instead of raw pattern bytes: a zero inside the
// pattern would end the text early, and the round trip could not give the same bytes back.
const apitest::Field kMasterTexts[] = {
    MF(dn),        MF(szAccountFolder), MF(CustomFaceMD5), MF(permit_quest), MF(permit_answer),
    MF(psw_quest), MF(Nickname),        MF(Signature),     MF(Academy),      MF(Region),
    MF(Province),  MF(City),            MF(PersonalPortalURL), MF(PersonalNote), MF(firm),
    MF(name),      MF(depm),            MF(pos),           MF(addr),         MF(postcode),
    MF(tel),       MF(mobi),            MF(email)};
// Bytes the exports leave alone. They are carried over by hand before records are compared as a
// whole.
const apitest::Field kMasterPadding[] = {MF(abPad562), MF(abPad850), MF(abPad866), MF(abPad1711)};
#undef MF

class ActEnvExports : public apitest::ApiTest {
 protected:
  TZvActEnvConfig& Env() { return *g_pZvActEnvConfig; }
  TZvUserDoc& Doc() { return *g_pZvActEnvConfig->pUserDoc; }
  // A face of the face list, with its pictures.
  TZvActFace* AddFace(uint16_t photoId) {
    // The new face is then taken from the end of the list, so this relies on faces being appended.
    EXPECT_EQ(ISysEnv_AddActFace60(photoId, ""), 1);
    return g_pZvActFaces->Objects(g_pZvActFaces->Count() - 1);
  }
  // The face handle and the six picture handles must belong to a living face, because the copy out
  // takes them from the face entry and not from what was passed in.
  ActMasterRecord Patterned(uint8_t seed, const TZvActFace* face) {
    ActMasterRecord r;
    FillPattern(r, kMasterTexts, seed);
    // Both values are exact in binary, so the byte comparison after the round trip cannot fail on
    // rounding.
    r.BirthdayDt = 33000.25;
    r.balance = -12.5;
    r.ui32FaceEntry = face->hEntry;
    const int pictures[6] = {TZvActFace::k16, TZvActFace::k16Gray, TZvActFace::k20,
                             TZvActFace::k20Gray, TZvActFace::k40, TZvActFace::k40Gray};
    for (int i = 0; i < 6; ++i) r.aui32FacePict[i] = face->hBmp[pictures[i]];
    return r;
  }
};

TEST_F(ActEnvExports, MasterRecordRoundTripsAsAnIdentity) {
  const TZvActFace* face = AddFace(7);
  // The passes write over the same account, so a field that kept its value from the pass before
  // would show.
  for (uint8_t seed : {1, 90, 201}) {
    ActMasterRecord in = Patterned(seed, face);
    IActEnv_SetActMaster(&in);
    // Padding is not written: the copy out keeps what the caller had there.
    ActMasterRecord out = apitest::ZeroExcept(in, kMasterPadding);
    IActEnv_GetActMaster(&out);
    EXPECT_TRUE(SameBytes(in, out)) << int(seed);
  }
  EXPECT_EQ(Doc().pActFace, face);
  // Patterned gives the same record for the same seed, so the last one, 201, can be built again as
  // the expected value.
  EXPECT_EQ(Doc().ui64ZVID, Patterned(201, face).ZVID);
  EXPECT_EQ(Doc().strNickname.size(), 12u);
}

TEST_F(ActEnvExports, MasterTextsAreCutAndFacesFollowTheEntry) {
  Doc().strNickname = "abcdefghijklmnopqrst";  // 20 characters, as a document may hold
  // Two characters of two bytes each in GBK: the text ends at byte 4 and the rest of the field
  // must be zero, over the 0x55 fill below.
  Doc().strCity = "广州";
  ActMasterRecord r;
  std::memset(&r, 0x55, sizeof(r));
  IActEnv_GetActMaster(&r);
  EXPECT_EQ(std::string(r.Nickname), "abcdefghijkl");
  EXPECT_EQ(std::string(r.City), "广州");
  for (size_t i = 4; i < sizeof(r.City); ++i) EXPECT_EQ(r.City[i], 0);
  EXPECT_EQ(r.abPad562[0], 0x55);  // padding untouched
  // No face entry: all seven face fields 0.
  EXPECT_EQ(r.ui32FaceEntry, 0u);
  for (uint32_t h : r.aui32FacePict) EXPECT_EQ(h, 0u);

  // Picture references of the caller change nothing; the entry's own come back.
  TZvActFace* face = AddFace(3);
  r.ui32FaceEntry = face->hEntry;
  for (uint32_t& h : r.aui32FacePict) h = 0xDEAD;
  IActEnv_SetActMaster(&r);
  IActEnv_GetActMaster(&r);
  EXPECT_EQ(r.aui32FacePict[0], face->hBmp[TZvActFace::k16]);
  EXPECT_EQ(r.aui32FacePict[5], face->hBmp[TZvActFace::k40Gray]);
  // The handle still finds its bitmap, so copying the record in and out has not released the
  // picture.
  EXPECT_NE(plat::FindBitmap(face->hBmp[TZvActFace::k16]), nullptr);

  // A handle that names no living face gives no face.
  r.ui32FaceEntry = face->hEntry + 1000;
  IActEnv_SetActMaster(&r);
  EXPECT_EQ(Doc().pActFace, nullptr);
}

TEST_F(ActEnvExports, ChunkRoundTripsAndKeepsEachValueInItsPlace) {
  ActChunkRecord fresh;
  IActEnv_GetChunk(&fresh);
  EXPECT_EQ(fresh.bSignedOut, 1);
  EXPECT_EQ(fresh.nState2, 1);
  EXPECT_EQ(fresh.bSignedIn, 0);

  ActChunkRecord in;
  // Byte i is 17 + 7 * i modulo 256, which repeats only after 256 bytes, so neighbouring 16-byte
  // values differ and a mix-up shows.
  apitest::FillBytes(in, 17);
  IActEnv_SetChunk(&in);
  // Looks into the environment itself: if Set and Get swapped the same two fields, the round trip
  // alone would still succeed.
  EXPECT_EQ(std::memcmp(Env().abSavedLogin, in.abSavedLogin, 16), 0);
  EXPECT_EQ(std::memcmp(Env().abSignInValue2, in.abSignInValue2, 16), 0);
  EXPECT_EQ(std::memcmp(Env().abSignInValue3, in.abSignInValue3, 16), 0);
  EXPECT_EQ(std::memcmp(Env().abChunkData, in.abChunkData, 80), 0);
  ActChunkRecord out{};
  IActEnv_GetChunk(&out);
  EXPECT_TRUE(SameBytes(in, out));
  IActEnv_SetChunk(&out);  // get then set changes nothing
  ActChunkRecord again{};
  IActEnv_GetChunk(&again);
  EXPECT_TRUE(SameBytes(in, again));
}

TEST_F(ActEnvExports, LoadTaskPoolAndStartLoadFlag) {
  // All slots are done at load time.
  EXPECT_TRUE(IActEnv_CheckIfLoadTaskPoolFinish(30));
  IActEnv_ClearLoadTaskPool();
  // The check looks at the first count slots. With 0 or a negative count there is no slot to look
  // at, so the answer is true even right after clearing.
  EXPECT_FALSE(IActEnv_CheckIfLoadTaskPoolFinish(3));
  EXPECT_TRUE(IActEnv_CheckIfLoadTaskPoolFinish(0));
  EXPECT_TRUE(IActEnv_CheckIfLoadTaskPoolFinish(-4));
  for (int i : {0, 1}) IActEnv_DeleteLoadTask(i);
  EXPECT_FALSE(IActEnv_CheckIfLoadTaskPoolFinish(3));
  IActEnv_DeleteLoadTask(2);
  EXPECT_TRUE(IActEnv_CheckIfLoadTaskPoolFinish(3));  // slots 3..29 still outstanding
  EXPECT_FALSE(IActEnv_CheckIfLoadTaskPoolFinish(100));
  for (int i = 3; i < 29; ++i) IActEnv_DeleteLoadTask(i);
  // Both indexes lie outside the pool and must be ignored. If 30 were pulled back to 29, the next
  // check would already report the pool as finished.
  IActEnv_DeleteLoadTask(30);
  IActEnv_DeleteLoadTask(-1);
  EXPECT_FALSE(IActEnv_CheckIfLoadTaskPoolFinish(100));
  IActEnv_DeleteLoadTask(29);
  EXPECT_TRUE(IActEnv_CheckIfLoadTaskPoolFinish(100));  // counts 30 slots only

  IActEnv_SetStartLoadFlag(2);
  EXPECT_EQ(IActEnv_GetStartLoadFlag(), 2);  // the byte as it was given
  IActEnv_SetStartLoadFlag(0);
  EXPECT_EQ(IActEnv_GetStartLoadFlag(), 0);
}

TEST_F(ActEnvExports, OnlineFriendCounters) {
  // Non-zero counters first, so that the zeros read below can come only from the initial call.
  IActEnv_SetOnlineFriendCount(1, 2, 3, 4);
  IActEnv_InitialOnlineFriendCount(1700000000);
  int32_t a = -1, b = -1, c = -1, d = -1, start = 0;
  IActEnv_GetOnlineFriendCount(&a, &b, &c, &d);
  // The variables start at -1, so outputs left unwritten would sum to -4.
  EXPECT_EQ(a + b + c + d, 0);
  EXPECT_EQ(IActEnv_GetOnlineFriendCountStartTime(&start), 1700000000);
  EXPECT_EQ(start, 1700000000);
  // A negative value and one above 65535 show that the counters keep their sign and full width.
  IActEnv_SetOnlineFriendCount(5, -6, 70000, 8);
  IActEnv_GetOnlineFriendCount(&a, &b, &c, &d);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, -6);
  EXPECT_EQ(c, 70000);
  EXPECT_EQ(d, 8);
}

TEST_F(ActEnvExports, MiniPortalExpandedFlags) {
  // Walks one step past both ends of the families 0 to 2 and the indexes 0 to 19. Outside them the
  // answer is 0; inside, 1/1 and 2/0 start expanded.
  for (int family = -1; family <= 3; ++family)
    for (int index = -1; index <= 20; ++index) {
      bool set = (family == 1 && index == 1) || (family == 2 && index == 0);
      EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(family, index), set ? 1 : 0) << family << "/" << index;
    }
  // The flag is stored as 0 or 1, so 2 reads back as 1, unlike the start-load flag, which keeps
  // its byte.
  IActEnv_SetMyMiniPortalExpanded(1, 5, 2);
  EXPECT_EQ(Env().anMiniPortalExpanded[1][5], 1);
  IActEnv_SetMyMiniPortalExpanded(1, 5, 0);
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 5), 0);
  // Family 3 and index 20 are just out of range; 2/19 is the last entry and must still take
  // effect.
  IActEnv_SetMyMiniPortalExpanded(3, 0, 1);
  IActEnv_SetMyMiniPortalExpanded(0, 20, 1);
  IActEnv_SetMyMiniPortalExpanded(2, 19, 1);
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(2, 19), 1);
}

TEST_F(ActEnvExports, ClearAllMyPresenceClearsTheFixedKindsOnly) {
  auto fill = [](TZvShareMsgList* l) { l->AddObject("0", new TZvShareMsgNode()); };
  Env().strNote = "hello";
  Env().bDirtyNote = 1;
  Env().tmNoteUpdDt = 111;
  // Seven lists get one node, a dirty flag and an update time of their own, 200 + k. The call must
  // empty the first four and leave the last three as they are.
  for (EZvPrsnList k : {kPrsnWall, kPrsnRecommUrl, kPrsnRecvChatUrl, kPrsnSendChatUrl, kPrsnOwnPortal,
                        kPrsnRecommShortcut, kPrsnRecentVideo}) {
    fill(Env().aPrsnLists[k].pList);
    Env().aPrsnLists[k].bDirty = 1;
    Env().aPrsnLists[k].tmUpdDt = 200 + k;
  }
  for (int p = 0; p < kMiniPageCount; ++p) {
    fill(Env().pMiniPageList[p]);
    Env().bDirtyMiniPage[p] = 1;
  }
  Env().bDirtyMiniSpaceCfg = 1;
  Env().tmMiniSpaceCfgUpdDt = 333;
  // Moves the configuration off its reset values, so that the checks on show_id and szLine[1]
  // prove a reset.
  Env().MyMiniSpaceCfg.nShowID = 5;
  Env().MyMiniSpaceCfg.strLine[1] = "x";

  IActEnv_ClearAllMyPresence();

  EXPECT_EQ(Env().strNote, "");
  EXPECT_EQ(Env().bDirtyNote, 0);
  for (EZvPrsnList k : {kPrsnWall, kPrsnRecommUrl, kPrsnRecvChatUrl, kPrsnSendChatUrl})
    EXPECT_EQ(Env().aPrsnLists[k].pList->Count(), 0) << k;
  EXPECT_EQ(Env().aPrsnLists[kPrsnWall].bDirty, 0);
  EXPECT_EQ(Env().aPrsnLists[kPrsnRecommUrl].bDirty, 0);
  for (EZvPrsnList k : {kPrsnOwnPortal, kPrsnRecommShortcut, kPrsnRecentVideo}) {
    EXPECT_EQ(Env().aPrsnLists[k].pList->Count(), 1) << k;
    EXPECT_EQ(Env().aPrsnLists[k].bDirty, 1) << k;
  }
  for (EZvPrsnList k : {kPrsnWall, kPrsnRecvChatUrl, kPrsnOwnPortal})
    EXPECT_EQ(Env().aPrsnLists[k].tmUpdDt, 200 + k);  // update times stay
  EXPECT_EQ(Env().tmNoteUpdDt, 111);
  EXPECT_EQ(Env().tmMiniSpaceCfgUpdDt, 333);
  for (int p = 0; p < kMiniPageCount; ++p) {
    EXPECT_EQ(Env().pMiniPageList[p]->Count(), 0);
    EXPECT_EQ(Env().bDirtyMiniPage[p], 0);
  }
  EXPECT_EQ(Env().bDirtyMiniSpaceCfg, 0);

  MiniSpaceCfgRecord cfg;
  // Compares through the record form, the way the configuration is handed to callers.
  MiniSpaceCfg2Record(&Env().MyMiniSpaceCfg, &cfg);
  // 15156 days of 86400 seconds, which is midnight of 2011-07-01 in UTC. A shift to UTC+8 would
  // give 1309449600 instead.
  EXPECT_EQ(cfg.wallexpdt, 1309478400);
  EXPECT_EQ(cfg.minipageexpdt, 1309478400);
  EXPECT_EQ(cfg.show_id, 1000);
  EXPECT_EQ(cfg.minipagebidx, -1);
  EXPECT_EQ(cfg.wallcolor, 0xFFFFFF);
  EXPECT_EQ(cfg.nValue2, -1);
  EXPECT_EQ(cfg.nValue5, 0);
  EXPECT_EQ(cfg.szLine[1][0], 0);
}

}  // namespace
