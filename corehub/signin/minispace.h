// The mini-space configuration of the own account and of each contact: the
// layout of the six mini pages and of the wall.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "common/records.h"

// Midnight of a local calendar day as a C time.
int32_t LocalMidnight(int year, int month, int day);

struct tagMiniSpaceConfig {
  // Both expiry times at midnight of the given local day: 2012-07-01 for
  // the own account, 2011-07-01 for contacts.
  explicit tagMiniSpaceConfig(int expiryYear = 2012);

  uint32_t ui32Reserved = 0;
  int32_t nPageMode[6] = {0, 0, 0, 0, 0, 0};  // nPage1Mode .. nPage6Mode
  int32_t nAppType = 0;
  std::string strText1;
  int32_t nValue1 = 0;
  std::string strText2;
  int32_t nMiniPageBkgdIndex = -1;
  int32_t tmWallExpire;
  int32_t tmMiniPageExpire;
  std::string strLine[3];  // strLine1 .. strLine3
  int32_t nValue2 = -1;
  int32_t nValue3 = -1;
  int32_t nWallBkgdIndex = -1;
  int32_t clWall = 0xFFFFFF;
  int32_t nShowID = 1000;
  int32_t nValue4 = 0;
  int32_t nValue5 = 0;
};

// Fills a caller-owned record: numbers as they are, the texts zero-filled
// and cut to 31, 31 and three times 220 bytes.
void MiniSpaceCfg2Record(const tagMiniSpaceConfig* cfg, MiniSpaceCfgRecord* record);
void MiniSpaceCfgRecord2Cfg(const MiniSpaceCfgRecord* record, tagMiniSpaceConfig* cfg);
