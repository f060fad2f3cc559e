-- The portal database: portal groups, the own portals and the casts
-- received from them. Digests are 32 lowercase hexadecimal digits, times
-- seconds since 1970-01-01; Content is the short-tag text of a cast.
CREATE TABLE PORTAL_GROUP (
  PortalType INTEGER NOT NULL,
  GroupNo INTEGER NOT NULL,
  GroupName TEXT,
  bExpanded TEXT,
  UpdatedDtTm INTEGER,
  PRIMARY KEY (PortalType, GroupNo)
);

CREATE TABLE PORTAL_RES (
  PtID TEXT PRIMARY KEY,
  PortalType INTEGER,
  GroupNo INTEGER,
  RankInGroup INTEGER,
  Title TEXT,
  Remark TEXT,
  Url TEXT,
  Descript TEXT,
  Provider TEXT,
  CustomFaceMD5 TEXT,
  HeadPhotoUrl TEXT,
  bAutoRecv TEXT,
  SysPtID INTEGER,
  IntervalMinutes INTEGER,
  UpdatedDtTm INTEGER
);
CREATE INDEX PORTAL_RES_GROUP ON PORTAL_RES (PortalType, GroupNo, RankInGroup);

CREATE TABLE PORTAL_CASTMSG (
  PtID TEXT NOT NULL,
  PtTitle TEXT,
  MsgID TEXT NOT NULL,
  MsgOrgID TEXT,
  MsgDtTm INTEGER,
  Provider TEXT,
  PortalType INTEGER,
  Content TEXT,
  PRIMARY KEY (PtID, MsgID)
);
CREATE INDEX PORTAL_CASTMSG_NEWEST ON PORTAL_CASTMSG (PtID, MsgDtTm);
CREATE INDEX PORTAL_CASTMSG_RECENT ON PORTAL_CASTMSG (MsgDtTm);
