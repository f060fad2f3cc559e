/*
 * Gives the result callbacks typed reads over one loaded table block, and builds the table that
 * ties each callback to its database statement. A block goes through Load first; after that, a
 * lookup that finds no cell yields zero or empty text instead of an error. Reads by position go
 * through Cell, while Flag, Char, Real and Seconds have the table find the column by name on each
 * call.
 */
#include "corehub/stores/dbresults.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/sharechunk.h"
#include "platform/window.h"

namespace zv {

bool DbResult::Load(const uint8_t* block, uint32_t length) {
  return block && length && m_table.LoadFromBuffer(block, length);
}

int DbResult::Column(std::string_view name) const {
  // Without a header the answer is -1, which Cell turns into a null cell, so callers may pass the
  // result on unchecked.
  return m_table.GetHeader() ? m_table.GetHeader()->FindColumn(name) : -1;
}

const CCell* DbResult::Cell(int row, int column) const {
  const CRow* r = m_table.GetRow(row);
  // The row is tested first because the header is then used without a test of its own: a table
  // that has a row must have a header.
  return r && column >= 0 && column < m_table.GetHeader()->CellCount() ? r->GetCell(column) : nullptr;
}

int64_t DbResult::Int(int row, int column) const {
  const CCell* c = Cell(row, column);
  return c ? c->GetInt64() : 0;
}

std::string_view DbResult::View(int row, int column) const {
  const CCell* c = Cell(row, column);
  return c ? c->GetText() : std::string_view();
}

int32_t DbResult::Flag(int row, std::string_view column) const {
  const CCell* c = m_table.GetCell(row, column);
  const char* s = c ? c->GetStr() : "";
  return s[0] == 'T' || s[0] == 't';
}

uint8_t DbResult::Char(int row, std::string_view column) const {
  const CCell* c = m_table.GetCell(row, column);
  // The cast keeps bytes above 127 positive, so 0xE9 comes back as 233 whether or not char is
  // signed.
  return c ? static_cast<uint8_t>(c->GetStr()[0]) : 0;
}

double DbResult::Real(int row, std::string_view column) const {
  const CCell* c = m_table.GetCell(row, column);
  return c ? c->GetDouble() : 0.0;
}

int32_t DbResult::Seconds(int row, std::string_view column) const {
  const CCell* c = m_table.GetCell(row, column);
  if (!c) return 0;
  if (c->IsInt64()) return static_cast<int32_t>(c->GetInt64());
  // Cutting comes before the range test, so 2147483647.5 still fits as 2147483647 and -1.9 becomes
  // -1. The test itself is needed because converting an out-of-range real to an integer is
  // undefined in C++.
  double d = std::trunc(c->GetDouble());
  // A real outside the 32-bit range has no time to cut to.
  return std::isfinite(d) && d >= INT32_MIN && d <= INT32_MAX ? static_cast<int32_t>(d) : 0;
}

void DbResult::Digest(int row, int column, uint8_t* out16) const { FillLeadingHex(View(row, column), out16, 16); }

void FillLeadingHex(std::string_view text, uint8_t* out, size_t size) {
  // The C locale's hexadecimal digits, read in one pass over the text.
  static constexpr auto kDigits = [] {
    std::array<int8_t, 256> t{};
    // Every byte starts as -1, so that 0 can stand for the digit '0' alone.
    t.fill(-1);
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) t['a' + i] = t['A' + i] = static_cast<int8_t>(10 + i);
    return t;
  }();
  std::memset(out, 0, size);
  // An odd last character is dropped: "4a6" makes one pair, giving 0x4a and then zeros.
  const size_t pairs = std::min(size, text.size() / 2);
  for (size_t i = 0; i < pairs; ++i) {
    const int hi = kDigits[static_cast<unsigned char>(text[2 * i])];
    const int lo = kDigits[static_cast<unsigned char>(text[2 * i + 1])];
    // Digits are 0 to 15 and anything else is -1, so the combined value is negative exactly when
    // either character is bad. The bytes decoded so far stay.
    if ((hi | lo) < 0) return;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
}

void DbResult::PutText(char* field, size_t size, std::string_view text, size_t max) {
  // Put passes a max below size, so at least one zero byte from this fill remains as the
  // terminator.
  std::memset(field, 0, size);
  size_t n = text.size() < max ? text.size() : max;
  if (n) std::memcpy(field, text.data(), n);
}

void PostToMainForm(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  plat::PostMessage(VekorMainWndHandle(), message, wParam, lParam);
}

TZvDbCallbacks StoreDbCallbacks() {
  // Callbacks that take a block share one signature, as do those that take a count, so the
  // compiler would not notice two of the same kind swapped here.
  TZvDbCallbacks t;
  t.pfAccountNone = AccountEnvDB_CallBack_None;
  t.pfLoadLinkGroup = AccountEnvDB_CallBack_LoadLinkGroup;
  t.pfLoadAccountRes = AccountEnvDB_CallBack_LoadAccountRes;
  t.pfLoadLinkAccountRes = AccountEnvDB_CallBack_LoadLinkAccountRes;
  t.pfLoadPrsnCastMsg = AccountEnvDB_CallBack_LoadPrsnCastMsg;
  t.pfLoadLinkPrsnCastMsg = AccountEnvDB_CallBack_LoadLinkPrsnCastMsg;
  t.pfLoadRichMediaRes = AccountEnvDB_CallBack_LoadRichMediaRes;
  t.pfDownloadRichMediaRes = AccountEnvDB_CallBack_DownloadRichMediaRes;
  t.pfLoadRichMediaResRecentList = AccountEnvDB_CallBack_LoadRichMediaRes_RecentList;
  t.pfPortalNone = PortalCastDB_CallBack_None;
  t.pfLoadMicroBlogGroup = PortalCastDB_CallBack_LoadMicroBlogGroup;
  t.pfLoadRSSGroup = PortalCastDB_CallBack_LoadRSSGroup;
  t.pfLoadPortalRes = PortalCastDB_CallBack_LoadPortalRes;
  t.pfLoadPortalCastMsg = PortalCastDB_CallBack_LoadPortalCastMsg;
  t.pfLoadPortalCastMsgNotify = PortalCastDB_CallBack_LoadPortalCastMsgNotify;
  t.pfLoadPortalCastMsgRecent = PortalCastDB_CallBack_LoadPortalCastMsg_Recent;
  t.pfCltNone = CltResEnvDB_CallBack_None;
  t.pfAddMyUserSpace = CltResEnvDB_CallBack_AddMyUserSpace;
  t.pfAddAlbum = CltResEnvDB_CallBack_AddAlbum;
  t.pfAddCollection = CltResEnvDB_CallBack_AddCollection;
  t.pfAddCollectionFamily = CltResEnvDB_CallBack_AddCollectionFamily;
  t.pfLoadUserSpace = CltResEnvDB_CallBack_LoadUserSpace;
  t.pfLoadMyAlbumList = CltResEnvDB_CallBack_LoadMyAlbumList;
  t.pfLoadMyAlbumListGeneralClass = CltResEnvDB_CallBack_LoadMyAlbumList_GeneralClass;
  t.pfLoadAlbum = CltResEnvDB_CallBack_LoadAlbum;
  t.pfLoadCollectionList = CltResEnvDB_CallBack_LoadCollectionList;
  t.pfLoadCollection = CltResEnvDB_CallBack_LoadCollection;
  t.pfLoadCollectionFamily = CltResEnvDB_CallBack_LoadCollectionFamily;
  t.pfSysNone = SysEnvDB_CallBack_None;
  t.pfLoadActHistory = SysEnvDB_CallBack_LoadActHistory;
  t.pfLoadKwHistory = SysEnvDB_CallBack_LoadKwHistory;
  t.pfLoadSearchEngine = SysEnvDB_CallBack_LoadSearchEngine;
  t.pfLoadBlockKw = SysEnvDB_CallBack_LoadBlockKw;
  t.pfLoadSystemEnv = SysEnvDB_CallBack_LoadSystemEnv;
  return t;
}

}  // namespace zv
