// The presence lists that the account environment and every contact record
// keep: twenty-one (dirty flag, list of share messages, update time)
// triples in one fixed order, and the six mini pages.
#pragma once

#include <cstdint>

#include "common/sharemsg.h"

enum EZvPrsnList {
  kPrsnWall,
  kPrsnRecommUrl,
  kPrsnHeadPhoto,
  kPrsnOwnPortalFilm,
  kPrsnOwnPortalShop,
  kPrsnOwnPortal,
  kPrsnRecommPortalFilm,
  kPrsnRecommPortalShop,
  kPrsnRecommPortal,
  kPrsnRecommShortcut,
  kPrsnRecommVideo,
  kPrsnRecentPortalFilm,
  kPrsnRecentPortalShop,
  kPrsnRecentPortal,
  kPrsnRecentShortcut,
  kPrsnRecentVideo,
  kPrsnOpenLink,
  kPrsnOpenLinkPrsnCast,
  kPrsnOpenLinkPortal,
  kPrsnRecvChatUrl,
  kPrsnSendChatUrl,
  kPrsnListCount
};

// The list kind (nListKind) of the nodes of each presence list.
constexpr int32_t kPrsnListKinds[kPrsnListCount] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 50, 18,
                                                    19, 20, 21, 51, 23, 24, 25, 26, 27, 28};

struct TZvPrsnListTriple {
  int32_t bDirty = 0;
  TZvShareMsgList* pList = nullptr;  // owned with its nodes
  int32_t tmUpdDt = 0;
};

constexpr int kMiniPageCount = 6;
