-- The account database: contact groups, the own and the contacts' account
-- rows, presence items and the rich-media cache. Flags are "T" or "F",
-- digests 32 lowercase hexadecimal digits, times seconds since 1970-01-01.
CREATE TABLE LINK_GROUP (
  GroupNo INTEGER PRIMARY KEY,
  GroupName TEXT,
  bExpanded TEXT,
  UpdatedDtTm INTEGER
);

CREATE TABLE ACCOUNT_RES (
  ServiceClass INTEGER NOT NULL,
  ZVID INTEGER NOT NULL,
  GroupNo INTEGER,
  RankInGroup INTEGER,
  Channel INTEGER,
  Remark TEXT,
  PermitConfig TEXT,
  Property INTEGER,
  Nickname TEXT,
  Signature TEXT,
  MyPhotoID INTEGER,
  CustomFaceMD5 TEXT,
  bSex TEXT,
  BirthdayDt INTEGER,
  AnimalSymbol TEXT,
  Constellation TEXT,
  BloodType TEXT,
  Academy TEXT,
  Region TEXT,
  Province TEXT,
  City TEXT,
  Vocation TEXT,
  PersonalPortalURL TEXT,
  PersonalNote TEXT,
  RankOnline INTEGER,
  ExpertOnline INTEGER,
  RankShare INTEGER,
  ExpertShare INTEGER,
  UpdatedDtTm INTEGER,
  PRIMARY KEY (ServiceClass, ZVID)
);
CREATE INDEX ACCOUNT_RES_GROUP ON ACCOUNT_RES (GroupNo, RankInGroup);

CREATE TABLE PRESENCE_CASTMSG (
  ServiceClass INTEGER NOT NULL,
  ZVID INTEGER NOT NULL,
  Type TEXT NOT NULL,
  Content TEXT,
  UpdatedDtTm INTEGER,
  PRIMARY KEY (ServiceClass, ZVID, Type)
);

CREATE TABLE RICHMEDIA_RES (
  Status TEXT,
  SrcUrlMD5 TEXT NOT NULL,
  MediaType INTEGER,
  bCustomFace TEXT NOT NULL,
  ContentMD5 TEXT,
  FileName TEXT,
  Size INTEGER,
  RecentVisitDtTm INTEGER,
  PRIMARY KEY (SrcUrlMD5, bCustomFace)
);
CREATE INDEX RICHMEDIA_RES_RECENT ON RICHMEDIA_RES (RecentVisitDtTm);
