// The result callbacks of the database statements: each reads the one
// "tablebuffer-1.0" block the agent hands it (1 when read and applied, 0
// when the block cannot be read or a step gives up) and applies its rows
// through the exported interface. Cells are found by column name; a missing
// column, or a cell of another kind, reads as 0, empty text or zero digest.
// The completion callbacks take the agent's count of changed rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/export.h"
#include "common/tablebuffer.h"
#include "corehub/api/dbcallbacks.h"

namespace zv {

// One result block, its table released when this goes.
class DbResult {
 public:
  // False for a null or empty block and one that does not load whole.
  bool Load(const uint8_t* block, uint32_t length);
  int Rows() const { return m_table.GetRowCount(); }

  // A column's position for the forms that take one, so that a callback
  // looks its columns up once for all rows; -1 when the block has none.
  int Column(std::string_view name) const;

  int64_t Int(int row, std::string_view column) const { return Int(row, Column(column)); }
  int64_t Int(int row, int column) const;
  std::string Text(int row, std::string_view column) const { return std::string(View(row, Column(column))); }
  // The text as the block holds it, valid while this lives.
  std::string_view View(int row, int column) const;
  // 1 when the text begins with "T" or "t".
  int32_t Flag(int row, std::string_view column) const;
  // The first character of the text, 0 when empty.
  uint8_t Char(int row, std::string_view column) const;
  double Real(int row, std::string_view column) const;
  // A time cut toward zero to whole seconds, from a real or an integer cell.
  int32_t Seconds(int row, std::string_view column) const;
  // At most 32 hexadecimal characters into 16 bytes; the bytes after a
  // shorter text or a non-hexadecimal character stay zero.
  void Digest(int row, std::string_view column, uint8_t* out16) const { Digest(row, Column(column), out16); }
  void Digest(int row, int column, uint8_t* out16) const;
  // At most N-1 bytes of the text, the array zero-filled.
  template <size_t N, typename ColumnKey>
  void Put(char (&field)[N], int row, ColumnKey column) const {
    PutText(field, N, View(row, column), N - 1);
  }
  template <size_t N, typename ColumnKey>
  void Put(char (&field)[N], int row, ColumnKey column, size_t max) const {
    PutText(field, N, View(row, column), max < N ? max : N - 1);
  }

 private:
  const CCell* Cell(int row, int column) const;
  std::string_view View(int row, std::string_view column) const { return View(row, Column(column)); }
  static void PutText(char* field, size_t size, std::string_view text, size_t max);
  CTableBuffer m_table;
};

// The leading whole pairs of hexadecimal characters of the text, at most
// size of them, into the leading bytes of out; the other bytes zero.
void FillLeadingHex(std::string_view text, uint8_t* out, size_t size);

// Posts a message without data to the host's main form.
void PostToMainForm(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The table the wiring installs.
TZvDbCallbacks StoreDbCallbacks();

}  // namespace zv

inline constexpr uint32_t kWmAccountDbLoaded = 2427;
inline constexpr uint32_t kWmPortalCastLoaded = 2426;

// AccountEnv.db
int32_t AccountEnvDB_CallBack_None(int32_t count);
int32_t AccountEnvDB_CallBack_LoadLinkGroup(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadAccountRes(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadLinkAccountRes(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadPrsnCastMsg(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadLinkPrsnCastMsg(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadRichMediaRes(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_DownloadRichMediaRes(const uint8_t* block, uint32_t length);
int32_t AccountEnvDB_CallBack_LoadRichMediaRes_RecentList(const uint8_t* block, uint32_t length);

// PortalCast.db. The recent list is the host's: share-message nodes, newest
// first; null (as at load) keeps every message out.
ZV_EXPORT void* ZV_STDCALL PortalCastDB_SetRecentMsgList(void* list);
class TZvShareMsgNode;
struct ShareMsgRecord;
bool PortalCastDB_AddRecentMsg(int32_t limit, const TZvShareMsgNode* node, const ShareMsgRecord* record);
int32_t PortalCastDB_CallBack_None(int32_t count);
int32_t PortalCastDB_CallBack_LoadMicroBlogGroup(const uint8_t* block, uint32_t length);
int32_t PortalCastDB_CallBack_LoadRSSGroup(const uint8_t* block, uint32_t length);
int32_t PortalCastDB_CallBack_LoadPortalRes(const uint8_t* block, uint32_t length);
int32_t PortalCastDB_CallBack_LoadPortalCastMsg(const uint8_t* block, uint32_t length);
int32_t PortalCastDB_CallBack_LoadPortalCastMsgNotify(const uint8_t* block, uint32_t length);
int32_t PortalCastDB_CallBack_LoadPortalCastMsg_Recent(const uint8_t* block, uint32_t length);

// InterestSns.db: into the current serial request, messages 2624-2649.
int32_t CltResEnvDB_CallBack_None(int32_t count);
int32_t CltResEnvDB_CallBack_AddMyUserSpace(int32_t count);
int32_t CltResEnvDB_CallBack_AddAlbum(int32_t count);
int32_t CltResEnvDB_CallBack_AddCollection(int32_t count);
int32_t CltResEnvDB_CallBack_AddCollectionFamily(int32_t count);
int32_t CltResEnvDB_CallBack_LoadUserSpace(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadMyAlbumList(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadMyAlbumList_GeneralClass(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadAlbum(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadCollectionList(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadCollection(const uint8_t* block, uint32_t length);
int32_t CltResEnvDB_CallBack_LoadCollectionFamily(const uint8_t* block, uint32_t length);

// SysEnv.db
int32_t SysEnvDB_CallBack_None(int32_t count);
int32_t SysEnvDB_CallBack_LoadActHistory(const uint8_t* block, uint32_t length);
int32_t SysEnvDB_CallBack_LoadKwHistory(const uint8_t* block, uint32_t length);
int32_t SysEnvDB_CallBack_LoadSearchEngine(const uint8_t* block, uint32_t length);
int32_t SysEnvDB_CallBack_LoadBlockKw(const uint8_t* block, uint32_t length);
int32_t SysEnvDB_CallBack_LoadSystemEnv(const uint8_t* block, uint32_t length);
