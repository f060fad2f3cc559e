// Flat records of the database rows that cross the exported interface: a
// presence item of the account database, the four records of the
// collections database (also the payloads of the serial-result nodes of
// kinds 0 to 3) and a named setting of the system database. Little-endian,
// texts are GBK arrays holding at most size-1 bytes, digests 16 raw bytes.
#pragma once

#include <cstdint>

#include "common/layout.h"

#pragma pack(push, 1)

// One PRESENCE_CASTMSG row.
struct alignas(4) PrsnCastMsgRecord {
  uint16_t ServiceClass;  // 0
  // Packing to 1 byte stops the compiler from adding gaps, so every gap in these records is
  // written out. These six bytes move the 64-bit field from 2 to 8.
  uint8_t abPad2[6];
  uint64_t ZVID;          // 8
  // Four characters and the zero: "MSCG" fills it completely.
  char Type[5];           // 16 "N", "MSCG", "UD", "MP" and two digits
  // Ends at 21 + 1021 = 1042, which the six pad bytes bring up to 1048.
  char Content[1021];     // 21 short-tag text
  uint8_t abPad1042[6];
  int64_t UpdatedDtTm;    // 1048
};
// The size alone would not reveal two fields of equal length that were swapped, which is why
// offsets are listed as well. A change to a field has to be carried into both.
static_assert(sizeof(PrsnCastMsgRecord) == 1056);
ZV_AT(PrsnCastMsgRecord, ZVID, 8);
ZV_AT(PrsnCastMsgRecord, Type, 16);
ZV_AT(PrsnCastMsgRecord, Content, 21);
ZV_AT(PrsnCastMsgRecord, UpdatedDtTm, 1048);

// One USER_SPACE row (serial node kind 0).
struct alignas(4) UserSpaceRecord {
  uint16_t ServiceClass;      // 0
  uint8_t abPad2[2];
  // Lies on a 4-byte boundary only, unlike in the presence record. Read it through the record or
  // with memcpy; a plain uint64_t pointer may promise an alignment that this address lacks.
  uint64_t ZVID;              // 4
  // The 66 bytes end at 78, so the photo number follows without a gap.
  char Nickname[66];          // 12
  uint16_t PhotoID;           // 78
  char Type[4];               // 80
  int32_t InterestCount;      // 84
  int32_t FansCount;          // 88
  // The two 16-bit counts together fill four bytes and keep the 32-bit counters after them on
  // 4-byte boundaries.
  uint16_t CircleCount;       // 92
  uint16_t AlbumCount;        // 94
  int32_t CollectionCount;    // 96
  int32_t LikeCount;          // 100
  int32_t HateCount;          // 104
  int32_t WantCount;          // 108
  int32_t ShareCount;         // 112
  int32_t VisitCount;         // 116
  int64_t UpdatedTimestamp;   // 120
  int64_t RecentVisitDtTm;    // 128
};
static_assert(sizeof(UserSpaceRecord) == 136);
ZV_AT(UserSpaceRecord, ZVID, 4);
ZV_AT(UserSpaceRecord, Nickname, 12);
ZV_AT(UserSpaceRecord, PhotoID, 78);
ZV_AT(UserSpaceRecord, Type, 80);
ZV_AT(UserSpaceRecord, InterestCount, 84);
ZV_AT(UserSpaceRecord, CircleCount, 92);
ZV_AT(UserSpaceRecord, CollectionCount, 96);
ZV_AT(UserSpaceRecord, VisitCount, 116);
ZV_AT(UserSpaceRecord, UpdatedTimestamp, 120);
ZV_AT(UserSpaceRecord, RecentVisitDtTm, 128);

// One ALBUM row (serial node kind 1).
struct alignas(4) AlbumRecord {
  uint16_t ServiceClass;       // 0
  uint8_t abPad2[2];
  // Up to offset 80 the layout equals that of UserSpaceRecord; from there on the two differ.
  uint64_t ZVID;               // 4
  char Nickname[66];           // 12
  uint16_t PhotoID;            // 78
  uint16_t AlbumID;            // 80
  char Name[65];               // 82
  // Starts at an odd offset, 82 + 65 = 147, which is harmless for bytes; its 129 bytes end at 276.
  char Intro[129];             // 147
  char GeneralClass[4];        // 276
  uint16_t RankInGeneralClass; // 280
  char Class[6];               // 282
  // A flag stored in four bytes, so writing a single byte would leave the other three as they
  // were.
  int32_t bExpanded;           // 288
  char Tags[68];               // 292
  int64_t CreateDtTm;          // 360
  uint16_t LimitCode;          // 368
  // LimitCode ends at 370, and the 32-bit counters need 372.
  uint8_t abPad370[2];
  int32_t CollectionCount;     // 372
  int32_t FansCount;           // 376
  // Has to stay even if it carries nothing: it holds bytes 380 to 383, and without it both
  // timestamps would move down by four.
  int32_t nReserved;           // 380
  int64_t UpdatedTimestamp;    // 384
  int64_t RecentVisitDtTm;     // 392
};
static_assert(sizeof(AlbumRecord) == 400);
ZV_AT(AlbumRecord, ZVID, 4);
ZV_AT(AlbumRecord, PhotoID, 78);
ZV_AT(AlbumRecord, AlbumID, 80);
ZV_AT(AlbumRecord, Name, 82);
ZV_AT(AlbumRecord, Intro, 147);
ZV_AT(AlbumRecord, GeneralClass, 276);
ZV_AT(AlbumRecord, RankInGeneralClass, 280);
ZV_AT(AlbumRecord, Class, 282);
ZV_AT(AlbumRecord, bExpanded, 288);
ZV_AT(AlbumRecord, Tags, 292);
ZV_AT(AlbumRecord, CreateDtTm, 360);
ZV_AT(AlbumRecord, LimitCode, 368);
ZV_AT(AlbumRecord, CollectionCount, 372);
ZV_AT(AlbumRecord, nReserved, 380);
ZV_AT(AlbumRecord, UpdatedTimestamp, 384);
ZV_AT(AlbumRecord, RecentVisitDtTm, 392);

// One COLLECTION row (serial node kind 2).
struct alignas(4) CollectionRecord {
  // Raw bytes in which a zero is ordinary data, so copy and compare all 16 with memcpy and memcmp
  // and not with string functions.
  uint8_t CollectionID[16];   // 0
  char GeneralType[3];        // 16
  char Type[5];               // 19
  char OrgFromClass[5];       // 24
  uint8_t OrgFromUrlMD5[16];  // 29
  char OrgFromTitle[33];      // 45
  // As large as the presence record's Content, so a text that fits one fits the other.
  char Content[1021];         // 78
  char Property[17];          // 1099
  // 1099 + 17 = 1116 is a multiple of 4 but not of 8, so the three doubles need the same care as
  // an unaligned 64-bit field.
  double Longitude;           // 1116
  double Latitude;            // 1124
  double Altitude;            // 1132
  char Region[3];             // 1140
  char City[17];              // 1143
  // Holds 67 bytes of text, while the Tags of CollectionFamilyRecord hold 65; a copy from here to
  // there has to be bounded by the smaller array.
  char Tags[68];              // 1160
  int64_t LastCollectDtTm;    // 1228
  int32_t LikeCount;          // 1236
  int32_t HateCount;          // 1240
  int32_t WantCount;          // 1244
  int32_t CollectCount;       // 1248
  int32_t ShareCount;         // 1252
  int64_t RecentVisitDtTm;    // 1256
};
static_assert(sizeof(CollectionRecord) == 1264);
ZV_AT(CollectionRecord, GeneralType, 16);
ZV_AT(CollectionRecord, Type, 19);
ZV_AT(CollectionRecord, OrgFromClass, 24);
ZV_AT(CollectionRecord, OrgFromUrlMD5, 29);
ZV_AT(CollectionRecord, OrgFromTitle, 45);
ZV_AT(CollectionRecord, Content, 78);
ZV_AT(CollectionRecord, Property, 1099);
ZV_AT(CollectionRecord, Longitude, 1116);
ZV_AT(CollectionRecord, Latitude, 1124);
ZV_AT(CollectionRecord, Altitude, 1132);
ZV_AT(CollectionRecord, Region, 1140);
ZV_AT(CollectionRecord, City, 1143);
ZV_AT(CollectionRecord, Tags, 1160);
ZV_AT(CollectionRecord, LastCollectDtTm, 1228);
ZV_AT(CollectionRecord, LikeCount, 1236);
ZV_AT(CollectionRecord, ShareCount, 1252);
ZV_AT(CollectionRecord, RecentVisitDtTm, 1256);

// One COLLECTION_FAMILY row (serial node kind 3): an item placed in an
// album, with the album it was taken from (Src) and the one it was first
// collected into (Org).
struct alignas(4) CollectionFamilyRecord {
  // Six bytes here and two for the service class bring ZVID to offset 8 without padding.
  char ActionCode[6];         // 0
  uint16_t ServiceClass;      // 6
  uint64_t ZVID;              // 8
  char Nickname[66];          // 16
  uint16_t PhotoID;           // 82
  uint16_t AlbumID;           // 84
  // The three album names differ in size: 65 bytes here, 66 for Src and 68 for Org. Bound each
  // copy by the size of its own target.
  char AlbumName[65];         // 86
  uint8_t CollectionID[16];   // 151
  // The id ends at 151 + 16 = 167, and this byte makes the next offset even.
  uint8_t abPad167;
  uint16_t RankInAlbum;       // 168
  uint8_t abPad170[2];
  int64_t Timestamp;          // 172
  // One character and its zero.
  char StarMark[2];           // 180
  char Tags[66];              // 182
  uint16_t LimitCode;         // 248
  char Descript[255];         // 250
  // Follows at 250 + 255 = 505 and holds at most 254 bytes, so a longer address has to be cut or
  // refused before it is stored.
  char RefUrl[255];           // 505
  uint16_t SrcServiceClass;   // 760
  uint8_t abPad762[2];
  uint64_t SrcZVID;           // 764
  char SrcNickname[66];       // 772
  uint16_t SrcAlbumID;        // 838
  char SrcAlbumName[66];      // 840
  uint16_t OrgServiceClass;   // 906
  uint64_t OrgZVID;           // 908
  char OrgNickname[66];       // 916
  uint16_t OrgAlbumID;        // 982
  // The 68 bytes end at 1052, where the two 64-bit times begin, again on a 4-byte boundary.
  char OrgAlbumName[68];      // 984
  int64_t CreateDtTm;         // 1052
  int64_t RecentVisitDtTm;    // 1060
};
// 1068 is no multiple of 8, so aligning this record to 8 would grow it to 1072 and shift every
// later record of an array.
static_assert(sizeof(CollectionFamilyRecord) == 1068);
ZV_AT(CollectionFamilyRecord, ServiceClass, 6);
ZV_AT(CollectionFamilyRecord, ZVID, 8);
ZV_AT(CollectionFamilyRecord, Nickname, 16);
ZV_AT(CollectionFamilyRecord, PhotoID, 82);
ZV_AT(CollectionFamilyRecord, AlbumID, 84);
ZV_AT(CollectionFamilyRecord, AlbumName, 86);
ZV_AT(CollectionFamilyRecord, CollectionID, 151);
ZV_AT(CollectionFamilyRecord, RankInAlbum, 168);
ZV_AT(CollectionFamilyRecord, Timestamp, 172);
ZV_AT(CollectionFamilyRecord, StarMark, 180);
ZV_AT(CollectionFamilyRecord, Tags, 182);
ZV_AT(CollectionFamilyRecord, LimitCode, 248);
ZV_AT(CollectionFamilyRecord, Descript, 250);
ZV_AT(CollectionFamilyRecord, RefUrl, 505);
ZV_AT(CollectionFamilyRecord, SrcServiceClass, 760);
ZV_AT(CollectionFamilyRecord, SrcZVID, 764);
ZV_AT(CollectionFamilyRecord, SrcNickname, 772);
ZV_AT(CollectionFamilyRecord, SrcAlbumID, 838);
ZV_AT(CollectionFamilyRecord, SrcAlbumName, 840);
ZV_AT(CollectionFamilyRecord, OrgServiceClass, 906);
ZV_AT(CollectionFamilyRecord, OrgZVID, 908);
ZV_AT(CollectionFamilyRecord, OrgNickname, 916);
ZV_AT(CollectionFamilyRecord, OrgAlbumID, 982);
ZV_AT(CollectionFamilyRecord, OrgAlbumName, 984);
ZV_AT(CollectionFamilyRecord, CreateDtTm, 1052);
ZV_AT(CollectionFamilyRecord, RecentVisitDtTm, 1060);

// One SYSTEM_ENV row as its writers take it. The record keeps the 64-bit
// value on its 8-byte boundary, so it ends padded to 568 bytes.
struct alignas(8) SystemEnvRecord {
  uint16_t No;            // 0
  char Name[33];          // 2
  // The name ends at 2 + 33 = 35, and this byte brings the 32-bit value to 36.
  uint8_t abPad35;
  int32_t ValueBool;      // 36
  int64_t ValueInt;       // 40
  // 512 bytes of text and the zero, ending at 48 + 513 = 561.
  char ValueString[513];  // 48
  // Spells out the tail that the 8-byte alignment would add anyway, so these bytes have a name and
  // can be cleared: 561 + 7 = 568, or 71 * 8.
  uint8_t abPad561[7];
};
static_assert(sizeof(SystemEnvRecord) == 568);
ZV_AT(SystemEnvRecord, Name, 2);
ZV_AT(SystemEnvRecord, ValueBool, 36);
ZV_AT(SystemEnvRecord, ValueInt, 40);
ZV_AT(SystemEnvRecord, ValueString, 48);

#pragma pack(pop)
