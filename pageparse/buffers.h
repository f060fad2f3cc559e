// The result buffers of the page parser, once per process, and the record
// fillers the site parsers write them with. A parser clears the buffers
// (IMLParser_ClearBuffer), fills records from index 0 and raises the count
// after each record it fills; the fillers never touch a count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pageparse/pageparse_api.h"

namespace pageparse {

inline constexpr int kMsgNodes = 30;
inline constexpr int kResNodes = 30;
inline constexpr int kShortcutNodes = 160;
inline constexpr int kClearedShortcutNodes = 36;  // a clear zeroes these only

struct ResultBuffers {
  ShareMsgRecord msg[kMsgNodes];
  ParsedResNode res[kResNodes];
  ShortcutDocRecord shortcut[kShortcutNodes];
  PortalDocRecord portal;  // the staging portal record
  int32_t msgCount;
  int32_t resCount;
  int32_t shortcutCount;
};

ResultBuffers& Buffers();

}  // namespace pageparse

// Field lists: texts by index, fixed meaning per filler; a missing element
// is the empty text. Each text is cut to its field's width without leaving
// half a GBK character. An index outside the filler's range writes nothing.
//
// Message record i (0..29): f0 item id; f1 the text, or for a re-shared
// post (f6, the source author, not empty) the own comment, with f7 the
// source text and f8 the source address; f3..f5 picture addresses; t1 the
// item time, t2 the source item's time.
void FillMsgNode(int i, int32_t t1, int32_t t2, std::span<std::string> f);
// Shortcut record heads: f0 title and f3 description (entities decoded,
// also in f), f1 address, f2 picture address, f4 type text.
// Video (0..35): a score in tenths, b release year; f5 general type, f6
// comment address, f7 comment, f8 cast, f9 director, f10 region.
void FillVideoShortcutNode(int i, int32_t a, int32_t b, std::string_view key, std::span<std::string> f);
// Application (0..9): a score, b use count; f5 general type, f6 use-count unit.
void FillAppShortcutNode(int i, int32_t a, int32_t b, std::string_view key, std::span<std::string> f);
// Game (0..159): f5 general type, f6 manual address, f7 official address.
void FillGameShortcutNode(int i, std::string_view key, std::span<std::string> f);
// Goods (0..44): a..d four values, e like count; f5 general type, f6
// comment address, f7 shop name, f8 shop address, f9 service, f10..f12 the
// sharing user's name, address and photo address.
void FillGoodsShortcutNode(int i, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, std::string_view key,
                           std::span<std::string> f);
