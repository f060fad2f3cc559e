// The texts in which presence items travel between clients: the
// mini-space configuration text, the mark texts of a mini-page item, of a
// recommended address and of a shortcut. Each builder writes its items in
// one fixed order and each parser reads them in that order, every item
// looked for after the one before. The rank text of the user document is
// VekorEncodeRankText / VekorDecodeRankText of the runtime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"
#include "common/sharemsg.h"

namespace zv::prsn {

// 2011-01-15 00:00:00 as a C time: a date-time missing from a
// configuration or a mini-page item.
int32_t DefaultPrsnDate();

std::string EncodeCfgText(const MiniSpaceCfgRecord& cfg);
// Into a zeroed record; missing or unreadable items leave their defaults.
void DecodeCfgText(std::string_view text, MiniSpaceCfgRecord& cfg);

std::string EncodeMiniPageText(const ShareMsgRecord& item);
// Into a record prepared by PrepareMiniPage.
void DecodeMiniPageText(std::string_view text, ShareMsgRecord& item);
// Zeroes the record and sets the values a mini-page item starts from
// before its text is read (the same for both record forms).
void PrepareMiniPage(ShareMsgRecord& item);

std::string EncodeRecommUrlText(const ShareMsgRecord& item);
// Into a zeroed record.
void DecodeRecommUrlText(std::string_view text, ShareMsgRecord& item);

std::string EncodeShortcutText(const ShareMsgRecord& item);
// Into a zeroed record; a digest that cannot be made is logged under the
// class name and written as 32 zeros.
void DecodeShortcutText(std::string_view text, ShareMsgRecord& item, const char* className);

// A head-photo digest name as a peer gives it: kept only when it is 32
// hexadecimal characters, else empty.
std::string CheckedDigestName(std::string_view text);

}  // namespace zv::prsn
