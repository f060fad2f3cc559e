// Flat records of the exported account, link, resource and system
// interface: fixed byte layouts shared by corehub, the players, skinkit and
// pageparse, stored in documents and rows and copied into caller-owned
// buffers. Little-endian, texts are GBK arrays holding at most size-1 bytes,
// times are 32-bit C times. Bitmaps and face entries are 32-bit handles of
// the platform's handle tables (process-local, as the pictures are).
//
// Field names follow the interface that copies each record. Where the
// protocol engine reads the same bytes under another name, the record
// offers that view too (a union) or the comment gives the name:
// - LinkChunkRecord relay slot +18 is the relay's service class and +24 the
//   relay's 64-bit account number (the union ui64RelayZVID).
// - Relay2ChunkRecord 40 `nRelayValue` holds the relay-to entry's direct
//   flag (bDirect) and 44 `ui32PeerTag` the entry's server value
//   (nRelayValue, the session number of forwarded packages).
// - SysDeviceRecord 64 is one 64-bit device value, which the protocol reads
//   as the two device words.
// - ShortcutDocRecord 0 `GroupNo` is what the shortcut resource keeps as its
//   type (ui16ScType); its texts at 595/723/740/773/1094 are the resource's
//   strTitle, strRemark, strPhotoUrlMD5, strText6 and strShortText.
#pragma once

#include <cstdint>

#include "common/layout.h"

#pragma pack(push, 1)

// The account's sign-in state (IActEnv_GetChunk / IActEnv_SetChunk).
struct alignas(4) ActChunkRecord {
  // With a packing of 1 the compiler adds no gaps between members, so their order and sizes alone
  // fix the offsets; alignas(4) raises the record's own alignment and rounds its size up to a
  // multiple of 4. No member has an initialiser, so a plain local starts with unset bytes, while
  // empty braces clear it.
  int32_t bSignedOut;           // 0
  int32_t nState1;              // 4
  int32_t nState2;              // 8
  // A word of its own beside bSignedOut at 0. The layout lets both be zero or both be set, so
  // neither can be worked out by negating the other.
  int32_t bSignedIn;            // 12 accepted flag
  // Like the two arrays after it, 16 raw bytes with no room for a terminator. Copy and compare it
  // by size, not with string calls, which would stop at a zero byte or run on into the next
  // member.
  uint8_t abSignInValue2[16];   // 16
  uint8_t abSavedLogin[16];     // 32
  uint8_t abSignInValue3[16];   // 48 privacy value
  int32_t nSignInWord;          // 64 relay value of the sign-in reply
  // Fills bytes 68 to 147. This record keeps no length for it, whereas HistoryActRecord pairs its
  // own 80-byte block with DivezarLen.
  uint8_t abChunkData[80];      // 68 sign-in block
  int32_t nState3;              // 148 reply byte
};
// The members add up as 4 * 4 + 3 * 16 + 4 + 80 + 4 = 152. A member that is inserted or resized
// stops the build here, before stored or exchanged bytes can shift.
static_assert(sizeof(ActChunkRecord) == 152);
ZV_AT(ActChunkRecord, bSignedIn, 12);
ZV_AT(ActChunkRecord, abSignInValue2, 16);
ZV_AT(ActChunkRecord, abSavedLogin, 32);
ZV_AT(ActChunkRecord, abSignInValue3, 48);
ZV_AT(ActChunkRecord, nSignInWord, 64);
ZV_AT(ActChunkRecord, abChunkData, 68);
ZV_AT(ActChunkRecord, nState3, 148);

// The account's ranks.
struct alignas(4) UserDocRecord {
  uint16_t ui16RankOnline;    // 0
  // Gaps are written out by hand because the packing removes the automatic ones. Without these two
  // bytes ui32ExpertOnline would start at 2 instead of 4.
  uint8_t abPad2[2];
  uint32_t ui32ExpertOnline;  // 4
  uint16_t ui16RankShare;     // 8
  uint8_t abPad10[2];
  uint32_t ui32ExpertShare;   // 12
};
static_assert(sizeof(UserDocRecord) == 16);
ZV_AT(UserDocRecord, ui32ExpertOnline, 4);
ZV_AT(UserDocRecord, ui16RankShare, 8);
ZV_AT(UserDocRecord, ui32ExpertShare, 12);

// The mini-space configuration (tagMiniSpaceConfig when flat).
struct alignas(4) MiniSpaceCfgRecord {
  uint32_t ui32Reserved;      // 0 configuration word
  // The names count from 1 and the index from 0: pg4mode is pgmode[3], at 4 + 3 * 4 = 16.
  int32_t pgmode[6];          // 4 pg1mode .. pg6mode
  int32_t apptype;            // 28
  char szText1[32];           // 32 first name
  int32_t nValue1;            // 64
  char szText2[32];           // 68 second name
  int32_t minipagebidx;       // 100
  int32_t wallexpdt;          // 104
  int32_t minipageexpdt;      // 108
  // Three texts of at most 220 bytes each, 221 apart, so they start at 112, 333 and 554. Only the
  // first starts on a multiple of 4, which is harmless for char data.
  char szLine[3][221];        // 112
  // The lines end at 112 + 3 * 221 = 775, and this one byte brings nValue2 to 776.
  uint8_t abPad775;
  int32_t nValue2;            // 776
  int32_t nValue3;            // 780
  int32_t wallbidx;           // 784
  int32_t wallcolor;          // 788
  int32_t show_id;            // 792
  int32_t nValue4;            // 796
  int32_t nValue5;            // 800
};
static_assert(sizeof(MiniSpaceCfgRecord) == 804);
ZV_AT(MiniSpaceCfgRecord, pgmode, 4);
ZV_AT(MiniSpaceCfgRecord, apptype, 28);
ZV_AT(MiniSpaceCfgRecord, szText1, 32);
ZV_AT(MiniSpaceCfgRecord, nValue1, 64);
ZV_AT(MiniSpaceCfgRecord, szText2, 68);
ZV_AT(MiniSpaceCfgRecord, minipagebidx, 100);
ZV_AT(MiniSpaceCfgRecord, wallexpdt, 104);
ZV_AT(MiniSpaceCfgRecord, minipageexpdt, 108);
ZV_AT(MiniSpaceCfgRecord, szLine, 112);
ZV_AT(MiniSpaceCfgRecord, nValue2, 776);
ZV_AT(MiniSpaceCfgRecord, wallbidx, 784);
ZV_AT(MiniSpaceCfgRecord, wallcolor, 788);
ZV_AT(MiniSpaceCfgRecord, show_id, 792);
ZV_AT(MiniSpaceCfgRecord, nValue5, 800);

// The signed-in account's master record (TZvUserDoc when flat).
struct alignas(4) ActMasterRecord {
  int32_t tmSignIn;             // 0
  int32_t tmLastContact;        // 4
  int32_t nReserved;            // 8
  int32_t UpdatedDtTm;          // 12
  // The longest 64-bit number has 20 decimal digits, so the text and its terminator always fit. It
  // is the text form next to the binary ZVID at 568, and a change of account has to reach both.
  char dn[32];                  // 16 account number in decimal
  char szAccountFolder[512];    // 48
  uint16_t ServiceClass;        // 560
  // Six bytes, not two, so that ZVID falls on a multiple of 8 (562 + 6 = 568).
  uint8_t abPad562[6];
  // The record itself is aligned only to 4, so this can still lie at an address that is not a
  // multiple of 8. Access through the member allows for that, a plain uint64_t pointer to it does
  // not; copy the value to a local instead.
  uint64_t ZVID;                // 568
  uint8_t abReserved[8];        // 576
  uint32_t ui32FaceEntry;       // 584 handle of the account-face entry
  // Plain and grey alternate: index 2 * n is the plain picture and 2 * n + 1 the grey one, with n
  // = 0, 1, 2 for sizes 16, 20 and 40. The grey 40 bitmap is index 5, at 588 + 5 * 4 = 608.
  // LinkChunkRecord holds the same six as separate members.
  uint32_t aui32FacePict[6];    // 588 its 16, 16 grey, 20, 20 grey, 40, 40 grey bitmaps
  // Room for an MD5 as 32 hex digits plus the terminator. It is not interchangeable with the
  // 16-byte raw digests of other records, such as SrcUrlMD5; going from one to the other takes a
  // conversion.
  char CustomFaceMD5[33];       // 612
  uint8_t chReserved2;          // 645
  uint8_t PermitConfig;         // 646
  // The three question and answer texts run on without gaps: 647 + 51 = 698, + 31 = 729, + 51 =
  // 780, where Property is aligned again. Changing one length moves everything after it.
  char permit_quest[51];        // 647
  char permit_answer[31];       // 698
  char psw_quest[51];           // 729
  int32_t Property;             // 780
  // Holds 12 bytes of text, which is six two-byte GBK characters. Shorten on a character boundary:
  // after one ASCII letter and five such characters (11 bytes), a cut at 12 would leave half of
  // the next character.
  char Nickname[13];            // 784
  char Signature[51];           // 797
  uint16_t MyPhotoID;           // 848
  uint8_t abPad850[2];
  int32_t bSex;                 // 852
  // A double, not one of the 32-bit C times used at the start of this record, so the two kinds
  // can't be assigned to each other without conversion.
  double BirthdayDt;            // 856
  uint16_t credit;              // 864
  // Brings balance from 866 to 872, a multiple of 8.
  uint8_t abPad866[6];
  double balance;               // 872
  int32_t bonus;                // 880
  // From here to the last byte the 828 bytes have the same layout as LinkChunkRecord from 256 on,
  // always 628 further along (Academy 887 against 259, email 1678 against 1050). Property to bSex
  // match as well, but 612 along, and BirthdayDt is 608 along. One block copy over the whole
  // profile would therefore misplace fields; keep both records in step when editing.
  uint8_t AnimalSymbol;         // 884
  uint8_t Constellation;        // 885
  uint8_t BloodType;            // 886
  char Academy[31];             // 887
  // Two bytes of text and a terminator, so a longer region name does not fit here.
  char Region[3];               // 918
  char Province[17];            // 921
  char City[17];                // 938
  uint8_t Vocation;             // 955
  char PersonalPortalURL[256];  // 956
  char PersonalNote[256];       // 1212
  int32_t bc_permit;            // 1468
  char firm[51];                // 1472
  char name[25];                // 1523
  char depm[17];                // 1548
  char pos[17];                 // 1565
  char addr[51];                // 1582
  char postcode[7];             // 1633
  char tel[25];                 // 1640
  char mobi[13];                // 1665
  char email[33];               // 1678
  // The texts end at 1678 + 33 = 1711. The byte is written out so that the size reaches 1712
  // visibly rather than through the rounding of alignas(4).
  uint8_t abPad1711;
};
static_assert(sizeof(ActMasterRecord) == 1712);
ZV_AT(ActMasterRecord, dn, 16);
ZV_AT(ActMasterRecord, szAccountFolder, 48);
ZV_AT(ActMasterRecord, ServiceClass, 560);
ZV_AT(ActMasterRecord, ZVID, 568);
ZV_AT(ActMasterRecord, abReserved, 576);
ZV_AT(ActMasterRecord, ui32FaceEntry, 584);
ZV_AT(ActMasterRecord, aui32FacePict, 588);
ZV_AT(ActMasterRecord, CustomFaceMD5, 612);
ZV_AT(ActMasterRecord, chReserved2, 645);
ZV_AT(ActMasterRecord, PermitConfig, 646);
ZV_AT(ActMasterRecord, permit_quest, 647);
ZV_AT(ActMasterRecord, permit_answer, 698);
ZV_AT(ActMasterRecord, psw_quest, 729);
ZV_AT(ActMasterRecord, Property, 780);
ZV_AT(ActMasterRecord, Nickname, 784);
ZV_AT(ActMasterRecord, Signature, 797);
ZV_AT(ActMasterRecord, MyPhotoID, 848);
ZV_AT(ActMasterRecord, bSex, 852);
ZV_AT(ActMasterRecord, BirthdayDt, 856);
ZV_AT(ActMasterRecord, credit, 864);
ZV_AT(ActMasterRecord, balance, 872);
ZV_AT(ActMasterRecord, bonus, 880);
ZV_AT(ActMasterRecord, AnimalSymbol, 884);
ZV_AT(ActMasterRecord, BloodType, 886);
ZV_AT(ActMasterRecord, Academy, 887);
ZV_AT(ActMasterRecord, Region, 918);
ZV_AT(ActMasterRecord, Province, 921);
ZV_AT(ActMasterRecord, City, 938);
ZV_AT(ActMasterRecord, Vocation, 955);
ZV_AT(ActMasterRecord, PersonalPortalURL, 956);
ZV_AT(ActMasterRecord, PersonalNote, 1212);
ZV_AT(ActMasterRecord, bc_permit, 1468);
ZV_AT(ActMasterRecord, firm, 1472);
ZV_AT(ActMasterRecord, name, 1523);
ZV_AT(ActMasterRecord, depm, 1548);
ZV_AT(ActMasterRecord, pos, 1565);
ZV_AT(ActMasterRecord, addr, 1582);
ZV_AT(ActMasterRecord, postcode, 1633);
ZV_AT(ActMasterRecord, tel, 1640);
ZV_AT(ActMasterRecord, mobi, 1665);
ZV_AT(ActMasterRecord, email, 1678);

// One relay-peer slot of a contact.
struct alignas(4) LinkRelaySlotRecord {
  int32_t bActive;        // 0
  // Separate from bActive, so an active slot may still be in a state other than 2.
  int32_t nState;         // 4 (2 = usable)
  int32_t nSlotWord1;     // 8
  uint32_t ui32IP;        // 12
  uint16_t ui16Port;      // 16
  // Two bytes, completing the four that start with the port. The four pad bytes after it move the
  // account number to 24, a multiple of 8.
  uint16_t ui16SlotWord;  // 18 the relay's service class
  uint8_t abPad20[4];
  union {
    // Both views cover the same eight bytes, so writing one replaces the other. On a little-endian
    // machine anSlotWord23[0] is the low half: the number 0x0000000100000002 reads as 2 in [0] and
    // 1 in [1].
    int32_t anSlotWord23[2];  // 24 nSlotWord2, nSlotWord3
    uint64_t ui64RelayZVID;   // the relay's account number
  };
  int32_t nSlotWord4;     // 32 first relay word
  int32_t nSlotWord5;     // 36 second relay word
  int32_t nSlotValue;     // 40 the relay's session value from the server
  // A time kept under a neutral name in a signed word, while the contact's own tm fields are
  // unsigned. Convert to one type before subtracting or comparing them.
  int32_t nSlotWord6;     // 44 time of the relay's answer
  int32_t nSlotWord7;     // 48
  // Rounds the slot from 52 to 56, which is also the distance between slots in the contact record.
  // As 56 is a multiple of 8, ui64RelayZVID keeps the same alignment in all three slots.
  uint8_t abPad52[4];
};
// SysRelaySlotRecord also describes a relay but is 48 bytes and ordered differently: the address
// is at 8 there and at 12 here, the account number at 16 there and at 24 here. Copy between the
// two field by field, never as a block.
static_assert(sizeof(LinkRelaySlotRecord) == 56);
ZV_AT(LinkRelaySlotRecord, ui32IP, 12);
ZV_AT(LinkRelaySlotRecord, ui16Port, 16);
ZV_AT(LinkRelaySlotRecord, ui16SlotWord, 18);
ZV_AT(LinkRelaySlotRecord, ui64RelayZVID, 24);
ZV_AT(LinkRelaySlotRecord, nSlotWord4, 32);
ZV_AT(LinkRelaySlotRecord, nSlotValue, 40);
ZV_AT(LinkRelaySlotRecord, nSlotWord6, 44);
ZV_AT(LinkRelaySlotRecord, nSlotWord7, 48);

// One contact (TZvLinkRes when flat; ILink_GetChunk / ILink_SetChunk).
struct alignas(4) LinkChunkRecord {
  uint16_t ServiceClass;        // 0
  uint8_t abPad2[6];
  uint64_t ZVID;                // 8
  // This and the six members after it are handles, not pictures, so copying the record copies no
  // bitmap. A number kept in a stored record means nothing to a later process.
  uint32_t FaceEntry;           // 16 handle of the face entry
  uint32_t Face16;              // 20 bitmap handles of the face entry
  uint32_t Face16Grey;          // 24
  uint32_t Face20;              // 28
  uint32_t Face20Grey;          // 32
  uint32_t Face40;              // 36
  uint32_t Face40Grey;          // 40
  char CustomFaceMD5[33];       // 44
  uint8_t abPad77[3];
  int32_t Channel;              // 80
  // One byte here, but 16 bits in PortalDocRecord and a signed 16 bits in ShortcutDocRecord, so a
  // group number above 255 can't pass through a contact.
  uint8_t GroupNo;              // 84
  char Remark[17];              // 85
  // GroupNo, Remark, AuxText and AuxFlag take 1 + 17 + 65 + 1 = 84 bytes, from 84 to 168, so
  // Property comes out aligned with no padding. Changing any one of the lengths would break that.
  char AuxText[65];             // 102
  uint8_t AuxFlag;              // 167
  int32_t Property;             // 168
  char Nickname[13];            // 172
  char Signature[51];           // 185
  uint16_t MyPhotoID;           // 236
  uint8_t abPad238[2];
  int32_t bSex;                 // 240
  // The master record needs no such gap before its BirthdayDt (852 + 4 = 856), but here 240 + 4 =
  // 244 has to be raised to 248. This is why the two profiles stop running in parallel at this
  // point.
  uint8_t abPad244[4];
  double BirthdayDt;            // 248
  uint8_t AnimalSymbol;         // 256
  uint8_t Constellation;        // 257
  uint8_t BloodType;            // 258
  char Academy[31];             // 259
  char Region[3];               // 290
  char Province[17];            // 293
  char City[17];                // 310
  uint8_t Vocation;             // 327
  char PersonalPortalURL[256];  // 328
  char PersonalNote[256];       // 584
  int32_t bc_permit;            // 840
  char firm[51];                // 844
  char name[25];                // 895
  char depm[17];                // 920
  char pos[17];                 // 937
  char addr[51];                // 954
  char postcode[7];             // 1005
  char tel[25];                 // 1012
  char mobi[13];                // 1037
  char email[33];               // 1050
  uint8_t abPad1083;
  // Link state.
  int32_t nPeerState1;          // 1084
  int32_t nPeerState2;          // 1088
  int32_t nPeerCount1;          // 1092
  int32_t nPeerCount2;          // 1096
  uint8_t abPad1100[4];
  // Two 32-bit words side by side, while the device record also offers its pair as one 64-bit
  // value. Taken together on a little-endian machine, this first word is the low half.
  uint32_t ui32PeerDevWord1;    // 1104
  uint32_t ui32PeerDevWord2;    // 1108
  int32_t bPrsnAnnounce;        // 1112
  int32_t bLinkAlive;           // 1116
  int32_t bLinkReported;        // 1120
  uint16_t ui16PeerWord3;       // 1124
  uint8_t abPad1126[2];
  uint32_t ui32PublicIP;        // 1128
  uint16_t ui16PublicPort;      // 1132
  // Named without Pad because its content is carried along. Clearing or skipping it as if it were
  // filler would change what a copy delivers.
  uint8_t ab1134[2];            // 1134 copied with its neighbours
  int32_t bSameAddr;            // 1136
  uint32_t ui32LanIP;           // 1140
  uint16_t ui16LanPort;         // 1144
  uint8_t abPad1146[2];
  // Relay2ChunkRecord uses the same name for another value, the server value of its entry, so
  // equal names don't make the two fields copies of each other.
  uint32_t ui32PeerTag;         // 1148 the contact's session number
  // The times of this part are unsigned. Subtracting a later one from an earlier one gives a huge
  // positive number rather than a negative one: 100 - 105 becomes 4294967291.
  uint32_t tmFirstHeard;        // 1152
  uint32_t tmLastHeard;         // 1156
  uint32_t tmLastKeepAlive;     // 1160
  // Counts periods and is not a time, so it can't be compared with the tm fields above.
  int32_t nSilentPeriods;       // 1164
  int32_t bViaServerRelay;      // 1168
  int32_t nRelayKeepAlives;     // 1172
  int32_t nHandshakeType;       // 1176 link mode
  // The LAN check has a done flag, a state, a counter and a time; the tunnel fields from 1200
  // repeat that pattern with their own set. Resetting one group leaves the other as it was.
  int32_t bLanCheckDone;        // 1180
  int32_t nLanCheckState;       // 1184
  int32_t nLanChecks;           // 1188
  int32_t nLinkSpare1;          // 1192
  uint32_t tmLanCheck;          // 1196
  int32_t bTunnelDone;          // 1200
  int32_t nTunnelState;         // 1204
  int32_t nTunnelRequests;      // 1208
  int32_t nLinkSpare2;          // 1212
  uint32_t tmTunnelRequest;     // 1216
  uint8_t abPad1220[4];
  // Three slots and no count; bActive in each slot tells which are in use. They end at 1224 + 3 *
  // 56 = 1392, the end of the record, so index 3 would already lie outside it.
  LinkRelaySlotRecord aRelaySlots[3];  // 1224, 1280, 1336
};
static_assert(sizeof(LinkChunkRecord) == 1392);
ZV_AT(LinkChunkRecord, ZVID, 8);
ZV_AT(LinkChunkRecord, FaceEntry, 16);
ZV_AT(LinkChunkRecord, Face40Grey, 40);
ZV_AT(LinkChunkRecord, CustomFaceMD5, 44);
ZV_AT(LinkChunkRecord, Channel, 80);
ZV_AT(LinkChunkRecord, GroupNo, 84);
ZV_AT(LinkChunkRecord, Remark, 85);
ZV_AT(LinkChunkRecord, AuxText, 102);
ZV_AT(LinkChunkRecord, AuxFlag, 167);
ZV_AT(LinkChunkRecord, Property, 168);
ZV_AT(LinkChunkRecord, Nickname, 172);
ZV_AT(LinkChunkRecord, Signature, 185);
ZV_AT(LinkChunkRecord, MyPhotoID, 236);
ZV_AT(LinkChunkRecord, bSex, 240);
ZV_AT(LinkChunkRecord, BirthdayDt, 248);
ZV_AT(LinkChunkRecord, AnimalSymbol, 256);
ZV_AT(LinkChunkRecord, Academy, 259);
ZV_AT(LinkChunkRecord, Region, 290);
ZV_AT(LinkChunkRecord, Province, 293);
ZV_AT(LinkChunkRecord, City, 310);
ZV_AT(LinkChunkRecord, Vocation, 327);
ZV_AT(LinkChunkRecord, PersonalPortalURL, 328);
ZV_AT(LinkChunkRecord, PersonalNote, 584);
ZV_AT(LinkChunkRecord, bc_permit, 840);
ZV_AT(LinkChunkRecord, firm, 844);
ZV_AT(LinkChunkRecord, name, 895);
ZV_AT(LinkChunkRecord, depm, 920);
ZV_AT(LinkChunkRecord, pos, 937);
ZV_AT(LinkChunkRecord, addr, 954);
ZV_AT(LinkChunkRecord, postcode, 1005);
ZV_AT(LinkChunkRecord, tel, 1012);
ZV_AT(LinkChunkRecord, mobi, 1037);
ZV_AT(LinkChunkRecord, email, 1050);
ZV_AT(LinkChunkRecord, nPeerState1, 1084);
ZV_AT(LinkChunkRecord, nPeerCount2, 1096);
ZV_AT(LinkChunkRecord, ui32PeerDevWord1, 1104);
ZV_AT(LinkChunkRecord, ui32PeerDevWord2, 1108);
ZV_AT(LinkChunkRecord, bPrsnAnnounce, 1112);
ZV_AT(LinkChunkRecord, bLinkReported, 1120);
ZV_AT(LinkChunkRecord, ui16PeerWord3, 1124);
ZV_AT(LinkChunkRecord, ui32PublicIP, 1128);
ZV_AT(LinkChunkRecord, ui16PublicPort, 1132);
ZV_AT(LinkChunkRecord, bSameAddr, 1136);
ZV_AT(LinkChunkRecord, ui32LanIP, 1140);
ZV_AT(LinkChunkRecord, ui16LanPort, 1144);
ZV_AT(LinkChunkRecord, ui32PeerTag, 1148);
ZV_AT(LinkChunkRecord, tmFirstHeard, 1152);
ZV_AT(LinkChunkRecord, tmLastKeepAlive, 1160);
ZV_AT(LinkChunkRecord, nSilentPeriods, 1164);
ZV_AT(LinkChunkRecord, bViaServerRelay, 1168);
ZV_AT(LinkChunkRecord, nRelayKeepAlives, 1172);
ZV_AT(LinkChunkRecord, nHandshakeType, 1176);
ZV_AT(LinkChunkRecord, bLanCheckDone, 1180);
ZV_AT(LinkChunkRecord, tmLanCheck, 1196);
ZV_AT(LinkChunkRecord, bTunnelDone, 1200);
ZV_AT(LinkChunkRecord, tmTunnelRequest, 1216);
ZV_AT(LinkChunkRecord, aRelaySlots, 1224);
// Checks the stride as well as the start: 1224 + 56 = 1280. It would fail if the slot record grew
// while the array still began in the right place.
static_assert(offsetof(LinkChunkRecord, aRelaySlots) + sizeof(LinkRelaySlotRecord) == 1280);

// One relay-to entry (TZvRelay2LinkRes when flat).
struct alignas(4) Relay2ChunkRecord {
  // Begins with the same 16 bytes as LinkChunkRecord, class, gap and account number, and differs
  // from there on.
  uint16_t ServiceClass;     // 0
  uint8_t abPad2[6];
  uint64_t ZVID;             // 8
  int32_t nRelayWord1;       // 16
  int32_t nRelayWord2;       // 20
  int32_t bActive;           // 24
  int32_t nRelayWord3;       // 28
  uint32_t ui32IP;           // 32
  uint16_t ui16Port;         // 36
  uint8_t abPad38[2];
  // A flag under the name of a value. Copying the engine's nRelayValue here by name would put a
  // session number where readers expect the direct flag, and nearly any session number would count
  // as true.
  int32_t nRelayValue;       // 40 the entry's bDirect
  uint32_t ui32PeerTag;      // 44 the entry's nRelayValue
  uint32_t tmLastKeepAlive;  // 48
};
// As 52 is not a multiple of 8, the 64-bit account numbers in an array can't all be 8-aligned: the
// first is at 8, the second at 52 + 8 = 60.
static_assert(sizeof(Relay2ChunkRecord) == 52);
ZV_AT(Relay2ChunkRecord, ZVID, 8);
ZV_AT(Relay2ChunkRecord, bActive, 24);
ZV_AT(Relay2ChunkRecord, ui32IP, 32);
ZV_AT(Relay2ChunkRecord, ui16Port, 36);
ZV_AT(Relay2ChunkRecord, nRelayValue, 40);
ZV_AT(Relay2ChunkRecord, ui32PeerTag, 44);
ZV_AT(Relay2ChunkRecord, tmLastKeepAlive, 48);

// One rich-media resource (TZvRichMediaResNode when flat).
struct alignas(4) RichMediaResRecord {
  int32_t MediaType;         // 0
  char FileName[65];         // 4
  uint8_t abPad69[3];
  // A signed 32-bit byte count, so it can't express a file of 2 GB or more.
  int32_t Size;              // 72
  // Sixteen raw bytes, not hex text. It is taken over the source address, while ContentMD5 is
  // taken over the data, so two addresses with the same content differ here and agree there.
  uint8_t SrcUrlMD5[16];     // 76 the cache key
  uint8_t ContentMD5[16];    // 92
  int32_t RecentVisitDtTm;   // 108
  int32_t bBitmapReady;      // 112
  int32_t bCustomFace;       // 116
  // Despite the p in their names these six are 32-bit numbers. They must not be dereferenced, and
  // giving them a pointer type would enlarge the record beyond 144 bytes in a 64-bit build.
  uint32_t pBmp16;           // 120 bitmap handles, 24 bits per pixel
  uint32_t pBmp16Gray;       // 124
  uint32_t pBmp20;           // 128
  uint32_t pBmp20Gray;       // 132
  uint32_t pBmp40;           // 136
  uint32_t pBmp40Gray;       // 140
};
static_assert(sizeof(RichMediaResRecord) == 144);
ZV_AT(RichMediaResRecord, FileName, 4);
ZV_AT(RichMediaResRecord, Size, 72);
ZV_AT(RichMediaResRecord, SrcUrlMD5, 76);
ZV_AT(RichMediaResRecord, ContentMD5, 92);
ZV_AT(RichMediaResRecord, RecentVisitDtTm, 108);
ZV_AT(RichMediaResRecord, bBitmapReady, 112);
ZV_AT(RichMediaResRecord, bCustomFace, 116);
ZV_AT(RichMediaResRecord, pBmp16, 120);
ZV_AT(RichMediaResRecord, pBmp40, 136);
ZV_AT(RichMediaResRecord, pBmp40Gray, 140);

// One portal resource (TZvPortalResDoc when flat).
struct alignas(4) PortalDocRecord {
  uint8_t PtID[16];           // 0
  int32_t nReserved16;        // 16
  int32_t nReserved20;        // 20
  int32_t nReserved24;        // 24
  // Two bytes that bring Provider to 30. The texts then follow each other without gaps up to
  // bAutoRecv: 30, 95, 160, 225, 290, 802, 835, 900 and finally 900 + 256 = 1156.
  uint16_t GroupNo;           // 28
  char Provider[65];          // 30
  char Remark[65];            // 95
  char szReservedText[65];    // 160
  char Title[65];             // 225
  char Url[512];              // 290
  char CustomFaceMD5[33];     // 802
  char Photo[65];             // 835
  char HeadPhotoUrl[256];     // 900
  int32_t bAutoRecv;          // 1156
  int32_t bRecomm;            // 1160
  int32_t bOpen;              // 1164
  int32_t SysPtID;            // 1168
  int32_t IntervalMinutes;    // 1172
  int32_t UpdatedDtTm;        // 1176
  // The value 50 belongs to index 3, as 1180 + 3 * 4 = 1192. A record made by clearing alone lacks
  // it.
  int32_t anReserved1180[5];  // 1180 .. 1196 (50 at 1192 when made)
  // The union below has no marker of its own, so this value has to be read first to choose the
  // view. When it changes, the old detail bytes stay and would be read as fields of the new type
  // unless they are cleared.
  int32_t PortalType;         // 1200
  union {                     // 1204 detail block, by portal type
    // Longer than the longest view, since RSS ends at 521 bytes. As the first member it is also
    // what empty braces initialise, so all 524 bytes are cleared and not just one view.
    uint8_t abDetail[524];
    struct {
      char Account[65];       // 1204
      char Location[65];      // 1269
      char Descript[256];     // 1334
      // The texts end at 1334 + 256 = 1590, and two bytes bring the counters to 1592.
      uint8_t abPad[2];
      int32_t IssueCount;     // 1592
      int32_t ReissueCount;   // 1596
      int32_t FollowCount;    // 1600
      int32_t FansCount;      // 1604
    } MicroBlog;
    struct {
      // Shares its first byte with the Account and Link texts of the other views. Reading it for
      // the wrong portal type gives the start of another text rather than an error.
      char City[33];          // 1204
    } GroupBuy;
    struct {
      char Link[256];         // 1204
      char Descript[256];     // 1460
      // 1204 + 512 = 1716, and the eight bytes move bUtf8 to 1724, where it is the last byte any
      // view uses.
      uint8_t abPad[8];
      uint8_t bUtf8;          // 1724
    } RSS;
    struct {
      // Same place and size as MicroBlog.Account, but the micro-blog counters and texts have no
      // meaning under this view.
      char Account[65];       // 1204, contacts' portals
    } Link;
  };
};
static_assert(sizeof(PortalDocRecord) == 1728);
ZV_AT(PortalDocRecord, GroupNo, 28);
ZV_AT(PortalDocRecord, Provider, 30);
ZV_AT(PortalDocRecord, Remark, 95);
ZV_AT(PortalDocRecord, szReservedText, 160);
ZV_AT(PortalDocRecord, Title, 225);
ZV_AT(PortalDocRecord, Url, 290);
ZV_AT(PortalDocRecord, CustomFaceMD5, 802);
ZV_AT(PortalDocRecord, Photo, 835);
ZV_AT(PortalDocRecord, HeadPhotoUrl, 900);
ZV_AT(PortalDocRecord, bAutoRecv, 1156);
ZV_AT(PortalDocRecord, bRecomm, 1160);
ZV_AT(PortalDocRecord, bOpen, 1164);
ZV_AT(PortalDocRecord, SysPtID, 1168);
ZV_AT(PortalDocRecord, IntervalMinutes, 1172);
ZV_AT(PortalDocRecord, UpdatedDtTm, 1176);
ZV_AT(PortalDocRecord, anReserved1180, 1180);
ZV_AT(PortalDocRecord, PortalType, 1200);
ZV_AT(PortalDocRecord, abDetail, 1204);
ZV_AT(PortalDocRecord, MicroBlog.Location, 1269);
ZV_AT(PortalDocRecord, MicroBlog.Descript, 1334);
ZV_AT(PortalDocRecord, MicroBlog.IssueCount, 1592);
ZV_AT(PortalDocRecord, MicroBlog.FansCount, 1604);
ZV_AT(PortalDocRecord, RSS.Descript, 1460);
ZV_AT(PortalDocRecord, RSS.bUtf8, 1724);

// The kind block of a shortcut (ShortcutDocKind 0 tool, 1 video, 2 game,
// 3 goods): 1356 bytes at 1392 of ShortcutDocRecord and at body 1232 of a
// shortcut share message. Offsets here count from the block's start.
union ShortcutKindBlock {
  // Fixes the block at 1356 bytes, since the longest view, Goods, ends at 1091 + 256 = 1347.
  // Without it the block would be nine bytes shorter and whatever follows it in the shortcut
  // record would move.
  uint8_t abRaw[1356];
  struct {
    // The general type is not at a common place: Tool, Game and Goods start with it, Video has it
    // at 880, and it holds 32 bytes of text in Tool and Goods but 64 in Video and Game. Choose the
    // view by kind before reading it.
    char szGeneralType[33];      // 0
    uint8_t abPad33[3];
    // At 36 here but at 360 for a video. Reading a video through this view would take four bytes
    // out of the middle of szAlias.
    int32_t nScore;              // 36
    int32_t nUseCount;           // 40
    char szUseCountUnit[17];     // 44
  } Tool;
  struct {
    char szAlias[128];           // 0
    int32_t tmReleased;          // 128 ReleasedDate
    char szRegion[33];           // 132
    char szDirector[65];         // 165
    char szCastOfChar[65];       // 230
    char szComment[65];          // 295 ShortComment
    // A whole number of tenths, so 87 stands for 8.7. Divide by 10.0; an integer division by 10
    // would drop the fraction and give 8.
    int32_t nScore;              // 360 in tenths
    char szCommentUrl[512];      // 364
    int32_t nReleaseYear;        // 876
    char szGeneralType[65];      // 880
  } Video;
  struct {
    char szGeneralType[65];      // 0
    char szManualUrl[256];       // 65
    char szOfficialUrl[256];     // 321
  } Game;
  struct {
    char szGeneralType[33];      // 0
    char szEShopName[65];        // 33
    char szEShopUrl[256];        // 98
    // The shop address ends at 98 + 256 = 354, and two bytes align the four values at 356.
    uint8_t abPad354[2];
    int32_t anValue[4];          // 356
    char szService[65];          // 372
    uint8_t abPad437[3];
    int32_t nLikeCount;          // 440
    char szCommentUrl[256];      // 444
    // Not needed for alignment, since 700 is a multiple of 4 and a text follows. It holds the
    // place that puts the sharer's fields at 704, so it can't be dropped as superfluous.
    uint8_t abPad700[4];
    char szShareUserName[33];    // 704
    char szShareUserUrl[256];    // 737
    char szSharePhotoMD5[33];    // 993
    char szSharePhotoFileName[65];  // 1026
    // Ends at 1347, so nine bytes of the block stay unused even by its longest view.
    char szSharePhotoUrl[256];   // 1091
  } Goods;
};
static_assert(sizeof(ShortcutKindBlock) == 1356);
ZV_AT(ShortcutKindBlock, Tool.nScore, 36);
ZV_AT(ShortcutKindBlock, Tool.szUseCountUnit, 44);
ZV_AT(ShortcutKindBlock, Video.tmReleased, 128);
ZV_AT(ShortcutKindBlock, Video.szRegion, 132);
ZV_AT(ShortcutKindBlock, Video.szDirector, 165);
ZV_AT(ShortcutKindBlock, Video.szCastOfChar, 230);
ZV_AT(ShortcutKindBlock, Video.szComment, 295);
ZV_AT(ShortcutKindBlock, Video.nScore, 360);
ZV_AT(ShortcutKindBlock, Video.szCommentUrl, 364);
ZV_AT(ShortcutKindBlock, Video.nReleaseYear, 876);
ZV_AT(ShortcutKindBlock, Video.szGeneralType, 880);
ZV_AT(ShortcutKindBlock, Game.szManualUrl, 65);
ZV_AT(ShortcutKindBlock, Game.szOfficialUrl, 321);
ZV_AT(ShortcutKindBlock, Goods.szEShopName, 33);
ZV_AT(ShortcutKindBlock, Goods.szEShopUrl, 98);
ZV_AT(ShortcutKindBlock, Goods.anValue, 356);
ZV_AT(ShortcutKindBlock, Goods.szService, 372);
ZV_AT(ShortcutKindBlock, Goods.nLikeCount, 440);
ZV_AT(ShortcutKindBlock, Goods.szCommentUrl, 444);
ZV_AT(ShortcutKindBlock, Goods.szShareUserName, 704);
ZV_AT(ShortcutKindBlock, Goods.szShareUserUrl, 737);
ZV_AT(ShortcutKindBlock, Goods.szSharePhotoMD5, 993);
ZV_AT(ShortcutKindBlock, Goods.szSharePhotoFileName, 1026);
ZV_AT(ShortcutKindBlock, Goods.szSharePhotoUrl, 1091);

// One shortcut resource (TZvShortcutResDoc when flat).
struct alignas(4) ShortcutDocRecord {
  // Only two bytes, with the digest directly after it at 2, so the texts from Provider on start
  // wherever the sum falls and no padding appears before 1383.
  int16_t GroupNo;              // 0
  // Raw digest of 16 bytes, whereas PhotoUrlMD5 below is 32 hex digits and a terminator. The two
  // forms can't be compared directly.
  uint8_t UrlMD5[16];           // 2
  char Provider[65];            // 18
  char Url[512];                // 83
  char Name[128];               // 595
  char Remark[17];              // 723
  char PhotoUrlMD5[33];         // 740
  char Photo[65];               // 773
  char PhotoUrl[256];           // 838
  char SubType[33];             // 1094
  char Description[256];        // 1127
  // 1127 + 256 = 1383, and five bytes bring DocKind to 1388.
  uint8_t abZero1383[5];
  // Selects the view of Body. Set both together: with a new kind over an old block, the new view
  // would show leftover bytes as text or numbers.
  int32_t DocKind;              // 1388
  ShortcutKindBlock Body;       // 1392
  // The content ends at 1392 + 1356 = 2748, and these bytes bring the record to 4516. A field
  // placed here would be lost in a copy.
  uint8_t abTail[1768];         // 2748, zero, carried by no copy
};
static_assert(sizeof(ShortcutDocRecord) == 4516);
ZV_AT(ShortcutDocRecord, UrlMD5, 2);
ZV_AT(ShortcutDocRecord, Provider, 18);
ZV_AT(ShortcutDocRecord, Url, 83);
ZV_AT(ShortcutDocRecord, Name, 595);
ZV_AT(ShortcutDocRecord, Remark, 723);
ZV_AT(ShortcutDocRecord, PhotoUrlMD5, 740);
ZV_AT(ShortcutDocRecord, Photo, 773);
ZV_AT(ShortcutDocRecord, PhotoUrl, 838);
ZV_AT(ShortcutDocRecord, SubType, 1094);
ZV_AT(ShortcutDocRecord, Description, 1127);
ZV_AT(ShortcutDocRecord, DocKind, 1388);
ZV_AT(ShortcutDocRecord, Body, 1392);
// Record offset is 1392 plus the offset in the block, here 1392 + 128 = 1520. The same field in a
// share message is at body offset 1232 + 128 = 1360.
ZV_AT(ShortcutDocRecord, Body.Video.tmReleased, 1520);
ZV_AT(ShortcutDocRecord, Body.Video.szRegion, 1524);
ZV_AT(ShortcutDocRecord, Body.Video.nScore, 1752);
ZV_AT(ShortcutDocRecord, Body.Video.nReleaseYear, 2268);
ZV_AT(ShortcutDocRecord, Body.Goods.anValue, 1748);
ZV_AT(ShortcutDocRecord, Body.Goods.nLikeCount, 1832);
ZV_AT(ShortcutDocRecord, Body.Goods.szSharePhotoUrl, 2483);
ZV_AT(ShortcutDocRecord, abTail, 2748);

// One account of the box-link list, as the service's link-list result
// delivers it (TZvScResMVBoxLink when flat).
struct alignas(4) MVBoxLinkRecord {
  uint16_t ui16ServiceClass;  // 0
  // Two bytes only, so the account number starts at 4, whereas the contact and relay records have
  // it at 8. Their first 16 bytes therefore can't be laid over this record.
  uint8_t abZero2[2];
  uint64_t ui64ZVID;          // 4
  // Four separate flags, each a full word. An account can be in both directions at once, so bFrom
  // and bTo are not alternatives.
  int32_t bFrom;              // 12
  int32_t bTo;                // 16
  int32_t bBlack;             // 20
  int32_t bVIP;               // 24
  char strAtName[65];         // 28
  char strNickname[65];       // 93
  char strCustomFaceMD5[33];  // 158
  uint8_t abZero191;
  uint16_t ui16PhotoID;       // 192
  uint8_t abZero194[2];
  // 64 bits wide, unlike the other tm fields in these records. Storing it in one of them would cut
  // off the upper half.
  uint64_t tmCreateDtTm;      // 196
};
static_assert(sizeof(MVBoxLinkRecord) == 204);
ZV_AT(MVBoxLinkRecord, ui64ZVID, 4);
ZV_AT(MVBoxLinkRecord, bFrom, 12);
ZV_AT(MVBoxLinkRecord, bTo, 16);
ZV_AT(MVBoxLinkRecord, bBlack, 20);
ZV_AT(MVBoxLinkRecord, bVIP, 24);
ZV_AT(MVBoxLinkRecord, strAtName, 28);
ZV_AT(MVBoxLinkRecord, strNickname, 93);
ZV_AT(MVBoxLinkRecord, strCustomFaceMD5, 158);
ZV_AT(MVBoxLinkRecord, ui16PhotoID, 192);
ZV_AT(MVBoxLinkRecord, tmCreateDtTm, 196);

// One relay slot of the device record.
struct alignas(4) SysRelaySlotRecord {
  int32_t bValid;            // 0
  int32_t nState;            // 4 (2 = the relay answered)
  // With a two-byte port and a two-byte class after it the account number lands on 16, so this
  // slot needs no padding, and its 48 bytes keep that alignment from slot to slot.
  uint32_t ui32RelayIP;      // 8
  uint16_t ui16RelayPort;    // 12
  uint16_t ui16RelaySrvCls;  // 14
  uint64_t ui64RelayZVID;    // 16
  uint32_t ui32Word1;        // 24
  uint32_t ui32Word2;        // 28
  // Corresponds to nSlotValue of a contact's relay slot, at 40 there, though it is unsigned here
  // and signed there.
  uint32_t nServerValue;     // 32
  uint32_t ui32Word3;        // 36
  int32_t tmLastReply;       // 40
  uint32_t ui32Word4;        // 44
};
static_assert(sizeof(SysRelaySlotRecord) == 48);
ZV_AT(SysRelaySlotRecord, ui16RelaySrvCls, 14);
ZV_AT(SysRelaySlotRecord, ui64RelayZVID, 16);
ZV_AT(SysRelaySlotRecord, nServerValue, 32);
ZV_AT(SysRelaySlotRecord, tmLastReply, 40);

// The device record (TZvDevice less its address block).
struct alignas(4) SysDeviceRecord {
  uint32_t bOnline;            // 0
  uint32_t bSignedInAtServer;  // 4
  uint32_t tmSignIn;           // 8
  uint32_t tmLastServerReply;  // 12
  uint32_t tmLastKeepAlive;    // 16
  uint32_t nServerState;       // 20
  // One byte, followed by three that bring nReserved1 to 28.
  uint8_t chReserved;          // 24
  uint8_t abPad25[3];
  uint32_t nReserved1;         // 28
  uint32_t nSessionNo;         // 32
  // Settings item 3 spans this and ui16Reserved, bytes 36 to 39. Read as one little-endian 32-bit
  // value, this is the low half: 0x00020001 gives 1 here and 2 in the next field. Writing only
  // this one leaves the upper half of the item as it was.
  uint16_t ui16DeviceValue;    // 36 settings item 3 (with the next half)
  uint16_t ui16Reserved;       // 38
  uint8_t chDeviceByte;        // 40 settings item 4
  uint8_t abPad41[3];
  uint32_t nSessionValue;      // 44
  uint32_t nReserved2;         // 48
  uint32_t nSeedWord1;         // 52
  uint32_t nSeedWord2;         // 56
  // Moves the union from 60 to 64, so its 64-bit view lies on a multiple of 8 within the record.
  uint8_t abPad60[4];
  union {                      // 64
    uint64_t ui64DeviceValue;
    // Index 0 is the low half of ui64DeviceValue on a little-endian machine. Setting a single word
    // changes the 64-bit value too.
    uint32_t aui32DeviceWord[2];  // device words 1 and 2
  };
  uint32_t ui32PublicIP;       // 72
  uint16_t ui16PublicPort;     // 76
  uint8_t abPad78[2];
  // The flag is worded as a negative, so a cleared record reads as being behind NAT until it is
  // set.
  uint32_t bNotBehindNat;      // 80
  uint32_t ui32LocalIP;        // 84
  uint16_t ui16LocalPort;      // 88
  // Six bytes, so that the slots start at 96 and the account number in the first is at 96 + 16 =
  // 112, again a multiple of 8.
  uint8_t abPad90[6];
  // Ends at 96 + 3 * 48 = 240, the size of the record. There is no count; bValid marks a slot in
  // use.
  SysRelaySlotRecord aRelaySlots[3];  // 96, 144, 192
};
static_assert(sizeof(SysDeviceRecord) == 240);
ZV_AT(SysDeviceRecord, nServerState, 20);
ZV_AT(SysDeviceRecord, chReserved, 24);
ZV_AT(SysDeviceRecord, nSessionNo, 32);
ZV_AT(SysDeviceRecord, ui16DeviceValue, 36);
ZV_AT(SysDeviceRecord, chDeviceByte, 40);
ZV_AT(SysDeviceRecord, nSessionValue, 44);
ZV_AT(SysDeviceRecord, nReserved2, 48);
ZV_AT(SysDeviceRecord, nSeedWord1, 52);
ZV_AT(SysDeviceRecord, ui64DeviceValue, 64);
ZV_AT(SysDeviceRecord, ui32PublicIP, 72);
ZV_AT(SysDeviceRecord, ui16PublicPort, 76);
ZV_AT(SysDeviceRecord, bNotBehindNat, 80);
ZV_AT(SysDeviceRecord, ui32LocalIP, 84);
ZV_AT(SysDeviceRecord, ui16LocalPort, 88);
ZV_AT(SysDeviceRecord, aRelaySlots, 96);

// One remembered sign-in account (TZvAccountLog when flat).
struct alignas(4) HistoryActRecord {
  uint16_t ui16SrvCls;                 // 0
  uint8_t abPad2[6];
  uint64_t ui64ZVID;                   // 8
  uint16_t ui16MyPhotoID;              // 16
  char szNickname[13];                 // 18
  // From here to 174 there are only byte arrays, starting at odd offsets (31, 47, 63, 79, 95).
  // Copy them as bytes; reading them through a word pointer would be misaligned.
  uint8_t abConfirmedCheckDigest[16];  // 31 (Zedazor)
  // Confirmed and offered digests have separate places, so storing a new offer leaves the
  // confirmed one intact.
  uint8_t abOfferedCheckDigest[16];    // 47
  uint8_t abConfirmedServerDigest[16]; // 63
  uint8_t abOfferedServerDigest[16];   // 79
  uint8_t abSavedLoginBlock[80];       // 95 (Divezar)
  uint8_t abPad175;
  // Length belonging to the saved block, which has room for 80 bytes. The field doesn't enforce
  // that, so check it before using it as a copy length: byte 175 is padding, and from 176 on comes
  // this length itself.
  uint32_t DivezarLen;                 // 176
  int32_t bSuccessLastReq;             // 180
  int32_t bAutoLogin;                  // 184
  int32_t bMasterLogHidden;            // 188
  int32_t nWord1;                      // 192
  int32_t nWord2;                      // 196
  int32_t nValue;                      // 200
  int32_t nValue2;                     // 204
  // Request and success have separate times, so an account whose last request failed can still
  // show when it last got in.
  int32_t LastRequestDtTm;             // 208
  int32_t LastSuccessDtTm;             // 212
  char szAccountNoText[32];            // 216
  char szText2[32];                    // 248
};
static_assert(sizeof(HistoryActRecord) == 280);
ZV_AT(HistoryActRecord, ui64ZVID, 8);
ZV_AT(HistoryActRecord, ui16MyPhotoID, 16);
ZV_AT(HistoryActRecord, szNickname, 18);
ZV_AT(HistoryActRecord, abConfirmedCheckDigest, 31);
ZV_AT(HistoryActRecord, abOfferedCheckDigest, 47);
ZV_AT(HistoryActRecord, abSavedLoginBlock, 95);
ZV_AT(HistoryActRecord, DivezarLen, 176);
ZV_AT(HistoryActRecord, bSuccessLastReq, 180);
ZV_AT(HistoryActRecord, bAutoLogin, 184);
ZV_AT(HistoryActRecord, bMasterLogHidden, 188);
ZV_AT(HistoryActRecord, nWord1, 192);
ZV_AT(HistoryActRecord, nValue, 200);
ZV_AT(HistoryActRecord, nValue2, 204);
ZV_AT(HistoryActRecord, LastRequestDtTm, 208);
ZV_AT(HistoryActRecord, LastSuccessDtTm, 212);
ZV_AT(HistoryActRecord, szAccountNoText, 216);
ZV_AT(HistoryActRecord, szText2, 248);

// One account face (its 60x60 pictures are not handed out).
struct alignas(4) ActFaceRecord {
  int32_t bValid;        // 0
  // Two bytes plus two of padding, which align the handles. The pictures then follow in the order
  // also used by the contact and media records: each size plain, then grey.
  uint16_t ui16PhotoID;  // 4
  uint8_t abPad6[2];
  uint32_t hBmp16;       // 8 bitmap handles
  uint32_t hBmp16Gray;   // 12
  uint32_t hBmp20;       // 16
  uint32_t hBmp20Gray;   // 20
  uint32_t hBmp40;       // 24
  uint32_t hBmp40Gray;   // 28
};
static_assert(sizeof(ActFaceRecord) == 32);
ZV_AT(ActFaceRecord, ui16PhotoID, 4);
ZV_AT(ActFaceRecord, hBmp16, 8);
ZV_AT(ActFaceRecord, hBmp20, 16);
ZV_AT(ActFaceRecord, hBmp40Gray, 28);

// One pending tray notification.
struct alignas(4) TrayEventRecord {
  uint16_t ui16PhotoID;      // 0 face number
  uint8_t abPad2[2];
  // Sits where a text might be expected but is only a 32-bit value passed through. Don't read it
  // as characters or follow it as an address.
  uint32_t ui32NicknameRef;  // 4 carried unchanged
  // The mapping loses information: 99 stays 99, while 100 and 250 both become 1. The original
  // class can't be recovered from this record, nor a class of 100 or above matched against it.
  uint16_t ui16SrvCls;       // 8 (100 and above stored as 1)
  uint8_t abPad10[6];
  uint64_t ui64ZVID;         // 16
  double dtEvent;            // 24
  uint8_t chKind;            // 32 event flag
  // Seven bytes fill 33 to 39 exactly, so nValue is aligned at 40 without padding.
  uint8_t abStamp[7];        // 33 packed time stamp
  int32_t nValue;            // 40
};
// 44 is not a multiple of 8, so in an array every other element has ui64ZVID and dtEvent at
// addresses that are only 4-aligned.
static_assert(sizeof(TrayEventRecord) == 44);
ZV_AT(TrayEventRecord, ui32NicknameRef, 4);
ZV_AT(TrayEventRecord, ui16SrvCls, 8);
ZV_AT(TrayEventRecord, ui64ZVID, 16);
ZV_AT(TrayEventRecord, dtEvent, 24);
ZV_AT(TrayEventRecord, chKind, 32);
ZV_AT(TrayEventRecord, abStamp, 33);
ZV_AT(TrayEventRecord, nValue, 40);

// The system chunk: TZvSysEnvConfig's values, then TZvBrowserConfig's.
struct alignas(4) SysChunkRecord {
  int32_t nSysWord0;               // 0
  int32_t nSysWord1;               // 4
  uint8_t world[16];               // 8
  uint64_t founder;                // 24
  char szInstallFolder[512];       // 32
  uint8_t chaos[16];               // 544
  // Defaults follow the index, so anLayout[3] is 210 and lies at 560 + 3 * 4 = 572. A cleared
  // record holds zeros instead; the defaults have to be written.
  int32_t anLayout[7];             // 560 defaults 8, 50, 5, 210, 50, 200, 40
  uint16_t syslk_port;             // 588
  uint16_t ui16Value590;           // 590 default 8
  uint16_t ui16Value592;           // 592 default 100
  // Three 16-bit values end at 594, and two bytes align the switches at 596.
  uint8_t abPad594[2];
  int32_t syslk_startauto_p;       // 596
  int32_t syslk_relogin_p;         // 600
  int32_t syslk_startauto_act;     // 604
  int32_t syslk_autologin_act;     // 608
  uint16_t sysag_type;             // 612
  uint8_t abPad614[2];
  uint32_t sysag_ip;               // 616
  uint16_t sysag_port;             // 620
  // Starts straight after the port, at 620 + 2 = 622. The name takes at most 63 bytes and the text
  // after it 31; together they end at 718, hence the two pad bytes.
  char sysag_user[64];             // 622
  char sysag_psw[32];              // 686
  uint8_t abPad718[2];
  int32_t anFlags720[3];           // 720 default 1
  char szBlockedAdText[64];        // 732
  // An offset becomes an index by (offset - 796) / 4: sysbl_launchauto is [1], sysbl_floatad [3]
  // and sysbl_htmdlg [4].
  int32_t anBlockFlags[6];         // 796 .. 816: 800 sysbl_launchauto, 808 sysbl_floatad, 812 sysbl_htmdlg
  char szBlockedSound[256];        // 820
  int32_t anMediaBlocks[7];        // 1076 sysbl_flash .. sysbl_activex
  // Each switch is a whole 32-bit word, not a byte or a bit, so the twelve take 48 bytes, 1104 to
  // 1151. The two source groups after it take 32 bytes each and end the record at 1216.
  int32_t anShareSwitches[12];     // 1104 sysshare_*
  int32_t anViewSrcSwitches[8];    // 1152 sysviewsrc_*
  int32_t anChannelSrcSwitches[8]; // 1184 syschannelsrc_*
};
static_assert(sizeof(SysChunkRecord) == 1216);
ZV_AT(SysChunkRecord, world, 8);
ZV_AT(SysChunkRecord, founder, 24);
ZV_AT(SysChunkRecord, szInstallFolder, 32);
ZV_AT(SysChunkRecord, chaos, 544);
ZV_AT(SysChunkRecord, anLayout, 560);
ZV_AT(SysChunkRecord, syslk_port, 588);
ZV_AT(SysChunkRecord, ui16Value590, 590);
ZV_AT(SysChunkRecord, ui16Value592, 592);
ZV_AT(SysChunkRecord, syslk_startauto_p, 596);
ZV_AT(SysChunkRecord, syslk_autologin_act, 608);
ZV_AT(SysChunkRecord, sysag_type, 612);
ZV_AT(SysChunkRecord, sysag_ip, 616);
ZV_AT(SysChunkRecord, sysag_port, 620);
ZV_AT(SysChunkRecord, sysag_user, 622);
ZV_AT(SysChunkRecord, sysag_psw, 686);
ZV_AT(SysChunkRecord, anFlags720, 720);
ZV_AT(SysChunkRecord, szBlockedAdText, 732);
ZV_AT(SysChunkRecord, anBlockFlags, 796);
ZV_AT(SysChunkRecord, szBlockedSound, 820);
ZV_AT(SysChunkRecord, anMediaBlocks, 1076);
ZV_AT(SysChunkRecord, anShareSwitches, 1104);
ZV_AT(SysChunkRecord, anViewSrcSwitches, 1152);
ZV_AT(SysChunkRecord, anChannelSrcSwitches, 1184);

// The UI chunk: the four switches and the UI state of TZvSysEnvConfig.
struct alignas(4) SysUIChunkRecord {
  int32_t sysclosebtn_mini;         // 0
  int32_t sysclosebtn_tipsnotpop;   // 4
  int32_t actenv_visonline;         // 8
  int32_t actenv_visremark;         // 12
  char szUiText[512];               // 16 save2book raw_url
  // The offsets given are those of the first and last word. The last index is 56, and the array
  // ends at 528 + 57 * 4 = 756, where the city text starts.
  int32_t anUiWords1[57];           // 528 .. 752
  char szLocalCity[65];             // 756 defui_cityinse
  uint8_t abPad821[3];
  // The index follows the order named: [0] bold, [1] italic, [2] underline, [3] size, [4] colour.
  // Size is thus at 824 + 3 * 4 = 836, and the font name follows the array directly.
  int32_t anUiWords2[5];            // 824 .. 840 defui_chatfont bold, italic, underline, size, color
  char szFontName[65];              // 844
  uint8_t abPad909[3];
  int32_t anUiWords3[5];            // 912 .. 928 defui_msgengine, defui_skin
};
static_assert(sizeof(SysUIChunkRecord) == 932);
ZV_AT(SysUIChunkRecord, szUiText, 16);
ZV_AT(SysUIChunkRecord, anUiWords1, 528);
ZV_AT(SysUIChunkRecord, szLocalCity, 756);
ZV_AT(SysUIChunkRecord, anUiWords2, 824);
ZV_AT(SysUIChunkRecord, szFontName, 844);
ZV_AT(SysUIChunkRecord, anUiWords3, 912);
// Checks the offset of the last word, not of the end: index 56 is at 528 + 224 = 752. The next
// check does the same for index 4 of anUiWords3.
static_assert(offsetof(SysUIChunkRecord, anUiWords1) + 56 * 4 == 752);
static_assert(offsetof(SysUIChunkRecord, anUiWords3) + 4 * 4 == 928);

// One search engine.
struct alignas(4) SearchEngineRecord {
  char szName[64];       // 0
  char szUrl[512];       // 64
  uint8_t chEncode;      // 576
  uint8_t abPad577[3];
  // One flag per engine. The record can't stop two engines from carrying it, so whoever sets a new
  // default has to clear the old one.
  int32_t bDefault;      // 580
  char szClassName[32];  // 584
};
static_assert(sizeof(SearchEngineRecord) == 616);
ZV_AT(SearchEngineRecord, szUrl, 64);
ZV_AT(SearchEngineRecord, chEncode, 576);
ZV_AT(SearchEngineRecord, bDefault, 580);
ZV_AT(SearchEngineRecord, szClassName, 584);

// The flat copy of one message-box item (IMsgBox_GetQeloItemChunk /
// IMsgBox_SetQeloItemChunk). The values at 4..20, 32 and 2228 and the texts
// at 1188 and 2260 are carried unchanged.
struct alignas(4) QeloItemRecord {
  // Separate from bItemValid at 2256, so test the one that is meant.
  int32_t bValid;               // 0
  // Five words carried through without meaning here. Reading an item, changing fields and writing
  // it back keeps them, while building a record from zeros replaces them with zeros.
  uint32_t aui32Spare[5];       // 4
  int32_t bRead;                // 24
  int32_t nStoreMark;           // 28 state value
  uint32_t ui32Spare6;          // 32
  char szUrl[512];              // 36
  // For an address of "./a.htm" this holds "a.htm". The forms differ by those two characters, so a
  // lookup has to use the same form on both sides.
  char szRelUrl[512];           // 548 the address without "./"
  char szId[128];               // 1060
  char szUrlCopy[512];          // 1188
  char szRawUrl[512];           // 1700
  uint8_t abContentMD5[16];     // 2212
  uint32_t ui32Spare7;          // 2228
  // The length is the last word of the block, 2252 - 2232 = 20 bytes in. It is a plain byte array
  // here, so copy the length out rather than casting the array.
  uint8_t abFileLoc[24];        // 2232 TQeloFileLoc; its length at 2252
  int32_t bItemValid;           // 2256 made flag
  char szSpare[512];            // 2260
  int32_t nFileListCount;       // 2772
  int32_t bIsFile;              // 2776
  int32_t bLinkType;            // 2780
  char szTitle[512];            // 2784
  char szAbstract[512];         // 3296
  char szTag[128];              // 3808
  // Signed, so a value of 128 or more reads as negative and keeps its sign when widened.
  int8_t i8Type;                // 3936
  // 3937 + 7 = 3944, which gives the double a multiple of 8.
  uint8_t abPad3937[7];
  double dtDate;                // 3944
  int32_t i32Size;              // 3952
  // 32 bits wide and signed, while the service class is 16 bits and unsigned in the other records;
  // narrow it before comparing or storing it there.
  int32_t nFromSrvCls;          // 3956
  // Build the account number as high * 2^32 + low: high 1 and low 5 give 4294967301. Widen the
  // high half to 64 bits before shifting, otherwise it is lost.
  uint32_t ui32FromZvidLow;     // 3960
  uint32_t ui32FromZvidHigh;    // 3964
  char szFromHttp[512];         // 3968
  int32_t i32FrgdColor;         // 4480
  int32_t i32BkgdColor;         // 4484
};
static_assert(sizeof(QeloItemRecord) == 4488);
ZV_AT(QeloItemRecord, bRead, 24);
ZV_AT(QeloItemRecord, nStoreMark, 28);
ZV_AT(QeloItemRecord, szUrl, 36);
ZV_AT(QeloItemRecord, szRelUrl, 548);
ZV_AT(QeloItemRecord, szId, 1060);
ZV_AT(QeloItemRecord, szUrlCopy, 1188);
ZV_AT(QeloItemRecord, szRawUrl, 1700);
ZV_AT(QeloItemRecord, abContentMD5, 2212);
ZV_AT(QeloItemRecord, ui32Spare7, 2228);
ZV_AT(QeloItemRecord, abFileLoc, 2232);
ZV_AT(QeloItemRecord, bItemValid, 2256);
ZV_AT(QeloItemRecord, szSpare, 2260);
ZV_AT(QeloItemRecord, nFileListCount, 2772);
ZV_AT(QeloItemRecord, bIsFile, 2776);
ZV_AT(QeloItemRecord, bLinkType, 2780);
ZV_AT(QeloItemRecord, szTitle, 2784);
ZV_AT(QeloItemRecord, szAbstract, 3296);
ZV_AT(QeloItemRecord, szTag, 3808);
ZV_AT(QeloItemRecord, i8Type, 3936);
ZV_AT(QeloItemRecord, dtDate, 3944);
ZV_AT(QeloItemRecord, i32Size, 3952);
ZV_AT(QeloItemRecord, nFromSrvCls, 3956);
ZV_AT(QeloItemRecord, ui32FromZvidLow, 3960);
ZV_AT(QeloItemRecord, ui32FromZvidHigh, 3964);
ZV_AT(QeloItemRecord, szFromHttp, 3968);
ZV_AT(QeloItemRecord, i32FrgdColor, 4480);
ZV_AT(QeloItemRecord, i32BkgdColor, 4484);

// The folder part of a folder item ("dir_box"). Bytes 2, 29 and 36 are
// not carried.
struct alignas(4) MsgFolderItemRecord {
  uint16_t ui16SrvCls;          // 0
  // The three gaps of this record (6, 3 and 4 bytes) may hold anything after a copy. Compare two
  // records field by field, since comparing all 48 bytes could find a difference that means
  // nothing.
  uint8_t abPad2[6];
  // Low half first, so on a little-endian machine the eight bytes at 8 equal the single 64-bit
  // account number that the contact record has at the same offset.
  uint32_t ui32ZvidLow;         // 8
  uint32_t ui32ZvidHigh;        // 12
  char szNickname[13];          // 16
  uint8_t abPad29[3];
  int32_t i32Count;             // 32
  // Moves the double from 36 to 40, a multiple of 8.
  uint8_t abPad36[4];
  double dtUpdate;              // 40
};
static_assert(sizeof(MsgFolderItemRecord) == 48);
ZV_AT(MsgFolderItemRecord, ui32ZvidLow, 8);
ZV_AT(MsgFolderItemRecord, szNickname, 16);
ZV_AT(MsgFolderItemRecord, i32Count, 32);
ZV_AT(MsgFolderItemRecord, dtUpdate, 40);

// The paging part of a file item ("file_box").
struct alignas(4) MsgFileItemRecord {
  // Page numbers and row counts are all signed 32-bit words. The four together take 16 bytes, so
  // dtUpdate needs no padding before it.
  int32_t i32StartPageNo;       // 0
  int32_t i32EndPageNo;         // 4
  int32_t i32PrevPgRowCount;    // 8
  int32_t i32EndPgRowCount;     // 12
  double dtUpdate;              // 16
};
// 4 * 4 + 8 = 24, a multiple of 8, so dtUpdate is equally aligned in all elements of an array.
static_assert(sizeof(MsgFileItemRecord) == 24);
ZV_AT(MsgFileItemRecord, dtUpdate, 16);

#pragma pack(pop)
