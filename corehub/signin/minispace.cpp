/*
 * Computes the expiry dates of a mini-space configuration and copies the configuration to and from
 * its flat record. The two copy functions mirror each other, so a field added to one needs its
 * line in the other, or it is lost on a round trip.
 */
#include "corehub/signin/minispace.h"

#include <cstdlib>
#include <string>

#include "common/fixedtext.h"

using zv::GetText;
using zv::PutText;

int32_t LocalMidnight(int year, int month, int day) {
  // Every contact's reset asks for the same day; mktime reads the zone each
  // time, so the last answer is kept while the zone named by TZ stays.
  thread_local int lastYear = 0, lastMonth = 0, lastDay = 0;
  // Each thread keeps its own last answer, so no lock is needed.
  thread_local int32_t last = 0;
  thread_local bool lastZoned = false;
  thread_local std::string lastZone;
  const char* zone = std::getenv("TZ");
  // lastZoned keeps an unset TZ apart from one set to an empty text, which lastZone alone could
  // not do.
  if (year == lastYear && month == lastMonth && day == lastDay && lastZoned == (zone != nullptr) &&
      (!zone || lastZone == zone))
    return last;
  lastZoned = zone != nullptr;
  lastZone = zone ? zone : "";
  std::tm t{};
  // The tm structure counts years from 1900 and months from 0: 2011-07-01 becomes 111, 6, 1.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // A negative value lets mktime work out whether summer time applies on that day.
  t.tm_isdst = -1;
  last = static_cast<int32_t>(std::mktime(&t));
  lastYear = year, lastMonth = month, lastDay = day;
  return last;
}

// The second expiry is copied from the first, so tmWallExpire must stay declared before
// tmMiniPageExpire: members are initialized in order of declaration.
tagMiniSpaceConfig::tagMiniSpaceConfig(int expiryYear)
    : tmWallExpire(LocalMidnight(expiryYear, 7, 1)), tmMiniPageExpire(tmWallExpire) {}

void MiniSpaceCfg2Record(const tagMiniSpaceConfig* c, MiniSpaceCfgRecord* r) {
  // With either pointer null nothing is written, and the caller is not told.
  if (!c || !r) return;
  r->ui32Reserved = c->ui32Reserved;
  for (int i = 0; i < 6; ++i) r->pgmode[i] = c->nPageMode[i];
  r->apptype = c->nAppType;
  PutText(r->szText1, c->strText1);
  r->nValue1 = c->nValue1;
  PutText(r->szText2, c->strText2);
  r->minipagebidx = c->nMiniPageBkgdIndex;
  r->wallexpdt = c->tmWallExpire;
  r->minipageexpdt = c->tmMiniPageExpire;
  for (int i = 0; i < 3; ++i) PutText(r->szLine[i], c->strLine[i]);
  r->nValue2 = c->nValue2;
  r->nValue3 = c->nValue3;
  r->wallbidx = c->nWallBkgdIndex;
  r->wallcolor = c->clWall;
  r->show_id = c->nShowID;
  r->nValue4 = c->nValue4;
  r->nValue5 = c->nValue5;
}

void MiniSpaceCfgRecord2Cfg(const MiniSpaceCfgRecord* r, tagMiniSpaceConfig* c) {
  if (!c || !r) return;
  c->ui32Reserved = r->ui32Reserved;
  for (int i = 0; i < 6; ++i) c->nPageMode[i] = r->pgmode[i];
  c->nAppType = r->apptype;
  c->strText1 = GetText(r->szText1);
  c->nValue1 = r->nValue1;
  c->strText2 = GetText(r->szText2);
  c->nMiniPageBkgdIndex = r->minipagebidx;
  c->tmWallExpire = r->wallexpdt;
  c->tmMiniPageExpire = r->minipageexpdt;
  for (int i = 0; i < 3; ++i) c->strLine[i] = GetText(r->szLine[i]);
  c->nValue2 = r->nValue2;
  c->nValue3 = r->nValue3;
  c->nWallBkgdIndex = r->wallbidx;
  c->clWall = r->wallcolor;
  c->nShowID = r->show_id;
  c->nValue4 = r->nValue4;
  c->nValue5 = r->nValue5;
}
