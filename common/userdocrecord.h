// A user document's ranks as they cross the exported interface.
#pragma once

#include <cstddef>
#include <cstdint>

struct UserDocRecord {
  int16_t i16RankOnline;    // online rank
  int32_t i32ExpertOnline;  // online experience
  int16_t i16RankShare;     // share rank
  int32_t i32ExpertShare;   // share experience
};
static_assert(sizeof(UserDocRecord) == 16);
static_assert(offsetof(UserDocRecord, i32ExpertOnline) == 4);
static_assert(offsetof(UserDocRecord, i16RankShare) == 8);
static_assert(offsetof(UserDocRecord, i32ExpertShare) == 12);
