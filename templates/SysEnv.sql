-- The system database of the installation: remembered accounts, search
-- keywords, search engines, content-filter keywords and named settings.
-- No rows ship: the settings rows and their names are the host's.
CREATE TABLE ACT_HISTORY (
  No INTEGER PRIMARY KEY,
  ServiceClass INTEGER,
  ZVID INTEGER,
  Nickname TEXT,
  MyPhotoID INTEGER,
  CustomFaceMD5 TEXT,
  Zedazor TEXT,
  Divezar TEXT,
  DivezarLen INTEGER,
  bSuccessLastReq TEXT,
  bAutoLogin TEXT,
  bMasterLogHidden TEXT,
  LastRequestDtTm INTEGER,
  LastSuccessDtTm INTEGER
);

CREATE TABLE KW_HISTORY (
  No INTEGER PRIMARY KEY,
  Keyword TEXT
);

CREATE TABLE SEARCH_ENGINE (
  Class INTEGER NOT NULL,
  RankInClass INTEGER NOT NULL,
  Name TEXT,
  Url TEXT,
  bDefault TEXT,
  Encode INTEGER,
  PRIMARY KEY (Class, RankInClass)
);

CREATE TABLE BLOCK_KW (
  ValueString TEXT
);

CREATE TABLE SYSTEM_ENV (
  No INTEGER,
  Name TEXT PRIMARY KEY,
  ValueBool TEXT,
  ValueInt INTEGER,
  ValueString TEXT
);
