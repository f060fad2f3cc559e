// The page parser's exported interface, the IMLParser_ family of
// libpageparse.so. One page at a time: an extraction export leaves its
// results in buffers that exist once per process, and the caller reads them
// out with the count and copy-out exports before the next page. The provider
// tables and the page digest keep no state and may run at any time.
//
// Pages are raw bytes with their length (GBK or UTF-8 as the site sends
// them); only bytes 0..length-1 are read and the page is never changed. The
// addresses handed back are the page's own bytes: whoever opens one checks
// it first.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"
#include "common/sharemsg.h"

// What the output buffers of the exports must hold: each export zeroes and
// writes exactly this many bytes.
inline constexpr int kProviderKeyBufSize = 128;   // IMLParser_GetProviderKeyStr
inline constexpr int kProviderNameBufSize = 65;   // IMLParser_GetProviderName
inline constexpr int kImageUrlBufSize = 256;      // IMLParser_ExtractImageUrl

// A record of the resource list, which nothing fills.
struct ParsedResNode {
  uint8_t abRaw[648];
};
static_assert(sizeof(ParsedResNode) == 648);

// Life cycle.
ZV_EXPORT bool ZV_STDCALL IMLParser_Initial();
ZV_EXPORT void ZV_STDCALL IMLParser_Uninitial();
ZV_EXPORT void ZV_STDCALL IMLParser_ClearBuffer();

// Extraction by the page's provider key. An export that serves the key's
// code returns true and starts from cleared buffers; false leaves them as
// they were.
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractDoc4Portal(const char* key, const char* page, int32_t length,
                                                       PortalDocRecord* out);
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractMsgRow(const char* key, const char* page, int32_t length);
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractDoc4Shortcut(const char* key, const char* page, int32_t length,
                                                         ShortcutDocRecord* out);
// At least 1; touches no buffer.
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetShortcutListPageNo(const char* key, const char* page, int32_t length);
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractShortcutList(const char* key, const char* page, int32_t length);
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractRecommShortcut(const char* key, const char* page, int32_t length);
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractSearchResultShortcut(const char* key, const char* page,
                                                                 int32_t length);

// Results of the last extraction. A copy-out of an index outside 0..count-1
// returns false and leaves out as it was.
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetMsgCount();  // at most 30
ZV_EXPORT bool ZV_STDCALL IMLParser_GetMsgNodeByIndex(int32_t index, ShareMsgRecord* out);
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetResListCount();
ZV_EXPORT bool ZV_STDCALL IMLParser_GetResMsgNodeByIndex(int32_t index, ParsedResNode* out);
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetShortcutCount();
ZV_EXPORT bool ZV_STDCALL IMLParser_GetShortcutNodeByIndex(int32_t index, ShortcutDocRecord* out);

// Provider tables. key: kProviderKeyBufSize bytes; name: kProviderNameBufSize.
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetProviderKeyStr(const char* address, char* key);
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetProviderCode(const char* key);
ZV_EXPORT bool ZV_STDCALL IMLParser_GetProviderName(const char* key, char* name);
ZV_EXPORT int32_t ZV_STDCALL IMLParser_GetProviderIconIndex(const char* key);

// The main picture of an article or product page; out: kImageUrlBufSize
// bytes, all zero when none was found. False for a key without a digest.
ZV_EXPORT bool ZV_STDCALL IMLParser_ExtractImageUrl(const char* key, const char* page, int32_t length, char* out);
