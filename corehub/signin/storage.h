// The storage holders (the installation's three stores and the signed-in
// account's fourteen, each with its dirty flag), the rich-media cache, the
// peer record of the local linker's peer list and the three classes that
// nothing creates.
#pragma once

#include <cstdint>
#include <string>

#include "common/records.h"
#include "corehub/runtime/hashtableraw.h"
#include "corehub/storage/xmldocstorage.h"
#include "platform/stringlist.h"

struct TZvSysStorage {
  TZvSysStorage() = default;
  // Destroys the settings, history and face stores that exist, in that order.
  ~TZvSysStorage();
  TZvSysStorage(const TZvSysStorage&) = delete;
  TZvSysStorage& operator=(const TZvSysStorage&) = delete;

  int32_t nReserved = 0;
  IZvXMLDocStorage* pSysEnvStore = nullptr;      // IZvSysEnv, System.cfg.zv!
  int32_t bSysEnvDirty = 0;
  IZvXMLDocStorage* pSysHistoryStore = nullptr;  // IZvSysHistory, SysHistory.cfg.zv!
  int32_t bSysHistoryDirty = 0;
  IZvXMLDocStorage* pAccountFaceStore = nullptr; // IZvAccountFace, GlobalActFace.cfg.zv!
};

// The slots of the account's stores, in their fixed order.
enum EZvActStorageSlot {
  kActSlotActEnv,        // IZvActEnv, Account.cfg.zv!
  kActSlotActPrsnCast,   // IZvPresenceCast, Account.prsn.zv!
  kActSlotLinkList,      // IZvLinkList, Account.lnk.zv!
  kActSlotLinkPrsnCast,  // IZvPresenceCast, LinkList.prsn.zv!
  kActSlotChatHistory,   // IZvChatHistory, *.chat.zv!
  kActSlotRichMediaRes,  // IZvRichMediaRes, RichMediaRes.cfg.zv!
  kActSlotFollowList,    // IZvFollowList, Account.flw.zv!
  kActSlotShortcutList,  // IZvShortcutList, Account.sc.zv!
  kActSlotPtCastMicroBlog,
  kActSlotPtCastMovie,
  kActSlotPtCastRankList,
  kActSlotPtCastVideo,
  kActSlotPtCastGroupBuy,
  kActSlotPtCastRSS,
  kActSlotCount
};

struct TZvStoreSlot {
  IZvXMLDocStorage* pStore = nullptr;  // owned
  int32_t bDirty = 0;
};

struct TZvActStorage {
  TZvActStorage() = default;
  // Destroys the stores that exist, in slot order.
  ~TZvActStorage();
  TZvActStorage(const TZvActStorage&) = delete;
  TZvActStorage& operator=(const TZvActStorage&) = delete;

  int32_t nReserved = 0;
  TZvStoreSlot aSlots[kActSlotCount];
};

// A node of the rich-media cache: chained by its key (the MD5 of the
// resource's source address) and linked from oldest to newest.
struct RichMediaCacheEntry : TVekorHashNodeRaw {
  RichMediaCacheEntry() {
    pKey = abKey;
    pOwner = this;
  }
  RichMediaCacheEntry(const RichMediaCacheEntry&) = delete;
  RichMediaCacheEntry& operator=(const RichMediaCacheEntry&) = delete;

  uint8_t abKey[16] = {};
  RichMediaResRecord Record{};
  RichMediaCacheEntry* pNewer = nullptr;
  RichMediaCacheEntry* pOlder = nullptr;
};

// The rich-media cache: a raw hash table with 16-byte keys and an age list.
// It owns its entries (allocated with new).
class TZvRichMediaResHash {
 public:
  static constexpr uint32_t kBuckets = 2003;
  static constexpr int32_t kCapacity = 2000;
  static constexpr int32_t kDropCount = 200;

  TZvRichMediaResHash(uint32_t buckets = kBuckets, int32_t capacity = kCapacity,
                      int32_t dropCount = kDropCount);
  ~TZvRichMediaResHash();  // deletes every entry
  TZvRichMediaResHash(const TZvRichMediaResHash&) = delete;
  TZvRichMediaResHash& operator=(const TZvRichMediaResHash&) = delete;

  bool Valid() const { return m_bValid; }
  // Takes the entry as the newest; an entry with the same key is replaced
  // and deleted.
  void Add(RichMediaCacheEntry* entry);
  // Copies the key's entry (its key and record) to out: 1, or 0 when absent.
  int Find(const uint8_t key[16], RichMediaCacheEntry* out) const;
  // Deletes up to nDropCount entries from the oldest on, never the newest.
  void DropOldest();
  // Deletes every entry.
  void Clear();

  RichMediaCacheEntry* pNewest = nullptr;
  RichMediaCacheEntry* pOldest = nullptr;
  int32_t nCount = 0;
  int32_t nCapacity;
  int32_t nDropCount;

 private:
  void UnlinkAge(RichMediaCacheEntry* e);

  CVekorHashTableRaw m_Table;
  bool m_bValid;
};

// The library's cache (g_pRichMediaResHash); nothing happens without one.
void RichMediaResHash_Add(RichMediaCacheEntry* entry);
int RichMediaResHash_Find(const uint8_t key[16], RichMediaCacheEntry* out);
void RichMediaResHash_DropOldest();

// One entry of the local linker's peer list.
class TZvwPeerRes : public plat::TObject {
 public:
  // The address as the peer list keys it: IPv4, UDP port, two zero bytes,
  // direct flag. Both times are the current time.
  TZvwPeerRes(const uint8_t addr[12], uint32_t statedIP, uint16_t statedPort);

  int32_t bValid = 1;
  uint8_t abAddr[12];
  uint32_t ui32StatedIP;
  uint16_t ui16StatedPort;
  int32_t anWords[23] = {};
  int32_t nWindow1 = 30720;
  int32_t nWindow2 = 51200;
  int32_t nWord = 0;
  int32_t tmCreated;
  int32_t tmLastSeen;
  int32_t nLastWord = 0;
};

// A page of the largest block pool. That pool is never created, so the
// page has no block to return: its destructor only logs one it was given.
class TZvwBufferPage : public plat::TObject {
 public:
  explicit TZvwBufferPage(void* block = nullptr) : pBlock(block) {}
  ~TZvwBufferPage() override;
  void* pBlock;
};

class TZvwIndepFileLog : public plat::TObject {
 public:
  std::string strText;
};

class TZvwCacheLog : public plat::TObject {
 public:
  std::string strText1;
  std::string strText2;
};
