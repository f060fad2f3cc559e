// The feed and profile parsers' own readers, beside their entries
// (siteentries.h): what each unit reads of a profile, cleans, dates and
// unescapes. Inside the library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pageparse/feedkit.h"

// Sina microblog.
std::string TSina_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out);
std::string TSina_ReadOwnerProfile2(const char* page, int len, feed::OwnerProfile& out);
std::string TSina_ReadHeadPicture(const char* page, int len);
std::string TSina_ReadHeadPicture2(const char* page, int len);
std::string TSina_CleanText(const char* fragment, int length);
int32_t TSina_ParseItemDate(std::string_view text);
std::string TSina_RebuildPageFromPagelets(const char* page, int len);
std::string TSina_UnescapeScriptText(std::string_view text);
std::string TSina_UnescapeUnicode(std::string_view text);
// The hexadecimal digits of the run of whole \u escapes at the start of
// text, each unit's bytes low first; consumed: the bytes of the run.
std::string TSina_CollectEscapes(const char* text, int length, int& consumed);
bool TSina_HexToBytes(const char* hex, int length, std::string& bytes);

// The forum's personal page.
std::string TiebaBaiduI_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out);
std::string TiebaBaiduI_ReadHeadPicture(const char* page, int len);
std::string TiebaBaiduI_CleanText(const char* fragment, int length);
int32_t TiebaBaiduI_ParseItemDate(std::string_view text);

// QQ microblog.
std::string TQq_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out);
std::string TQq_ReadOwnerProfile2(const char* page, int len, feed::OwnerProfile& out);
std::string TQq_ReadHeadPicture(const char* page, int len);
std::string TQq_ReadHeadPicture2();
std::string TQq_CleanText(const char* fragment, int length);
std::string TQq_ReadLinkText(const char* fragment, int length);
int32_t TQq_ParseItemDate(std::string_view text);

// Hexun microblog.
std::string THexun_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out);
std::string THexun_ReadHeadPicture(const char* page, int len);
std::string THexun_CleanText(const char* fragment, int length);
int32_t THexun_ParseItemDate(std::string_view text);

// Sohu microblog.
std::string TSohu_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out);
std::string TSohu_ReadHeadPicture(const char* page, int len);
std::string TSohu_CleanText(const char* fragment, int length);
int32_t TSohu_ParseItemDate(std::string_view text);

// RSS feeds.
std::string UnknownRss_UnwrapText(std::string_view text);
std::string UnknownRss_CleanText(const char* fragment, int length);
int32_t UnknownRss_ParseItemDate(std::string_view text);
int UnknownRss_WeekdayIndex(std::string_view text);
int UnknownRss_MonthIndex(std::string_view text);
