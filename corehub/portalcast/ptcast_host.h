// The host stand-in's way to the six portal-cast stores while no store
// family drives them: a store made in its slot of the account's storage
// holder (the account folder from the master record, the document object
// from the kind's share chunk), then Initial, LoadFile, the kind's cast
// list emptied and LoadXML; and Update2DiskCache. False for a number that
// is not a cast type (1, 2, 3, 5, 6, 7), a missing store, a failed step or
// a value that did not convert.
#pragma once

#include <cstdint>

#include "common/export.h"

ZV_EXPORT bool ZV_STDCALL VekorHostOpenPortalCast(uint32_t castType);
ZV_EXPORT bool ZV_STDCALL VekorHostSavePortalCast(uint32_t castType);
