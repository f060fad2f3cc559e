// Services and the VCO base classes. The core groups its VCOs into 13
// numbered services; a service holds the VCOs that exist now, in the order
// they were added, and the class queues registered for it. Messages for a
// VCO wait in its class queue until the dispatch hands them to VcoProc.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corehub/runtime/vekormsg.h"

// Base of every VCO: its identity and its one operation. From the moment
// VcoProc is called the VCO owns the payload block of the entry and must
// free it, hand it on, or post it to a host window; the entry itself is the
// dispatch's and is gone when VcoProc returns.
class TVekorVcoLogEntry {
 public:
  TVekorVcoLogEntry(uint16_t classNo, uint16_t srvCls, uint64_t zvid);
  virtual ~TVekorVcoLogEntry() = default;
  TVekorVcoLogEntry(const TVekorVcoLogEntry&) = delete;
  TVekorVcoLogEntry& operator=(const TVekorVcoLogEntry&) = delete;

  virtual void VcoProc(TVekorMsgEntry* pMsgEntry);

  uint16_t m_ui16VcoClassNo;
  uint16_t m_ui16SrvCls;
  uint64_t m_ui64ZVID;
  uint8_t m_abSubID[16] = {};
};

// Base of the VCOs of service 0; identity service class 0, account 0.
class TVekorEnvironmentSrv : public TVekorVcoLogEntry {
 public:
  explicit TVekorEnvironmentSrv(uint16_t classNo);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  int32_t m_bEnabled = 1;
};

// Base of the VCOs of service 1: the signed-in account at creation, or the
// account given.
class TVekorWidgetSrv : public TVekorVcoLogEntry {
 public:
  explicit TVekorWidgetSrv(uint16_t classNo);
  TVekorWidgetSrv(uint16_t classNo, uint16_t srvCls, uint64_t zvid);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  int32_t m_bEnabled = 1;
  double m_dtDateTime1;  // creation time (local)
  double m_dtDateTime2 = 0;
  double m_dtDateTime3;  // creation time (local)
};

// Base of the own-presence VCOs of service 4: the signed-in account at
// creation.
class TVekorMyPresenceSrv : public TVekorVcoLogEntry {
 public:
  explicit TVekorMyPresenceSrv(uint16_t classNo);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  double m_dtDateTime1 = 0;
  double m_dtDateTime2 = 0;
  double m_dtDateTime3 = 0;
  double m_dtDateTime4 = 0;
};

// Base of the contact-presence VCOs of service 9: one contact's account.
class TVekorLinkPresenceSrv : public TVekorVcoLogEntry {
 public:
  TVekorLinkPresenceSrv(uint16_t classNo, uint64_t zvid, uint16_t srvCls);
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  double m_dtDateTime1 = 0;
};

// One window handle; the object type of the child-window list.
class TVekorWndHandleEntry {
 public:
  explicit TVekorWndHandleEntry(uint32_t hWnd) : m_hWnd(hWnd) {}
  virtual ~TVekorWndHandleEntry() = default;

  uint32_t m_hWnd;
};

// The class queue of one VCO class in one service. Its messages are kept
// per VCO (see TVekorService); the record counts them.
class TVekorMsgLogEntry {
 public:
  explicit TVekorMsgLogEntry(uint16_t classNo) : m_ui16ClassNo(classNo) {}
  virtual ~TVekorMsgLogEntry() = default;

  int32_t m_bOK = 1;
  uint16_t m_ui16ClassNo;
  uint32_t m_ui32Count = 0;  // messages queued for VCOs of this class
};

class TVekorService {
 public:
  TVekorService(uint16_t serviceNo, const char* name);
  // Destroys every VCO and every queued entry; payloads of types 0..7 go
  // back to their pools.
  ~TVekorService();
  TVekorService(const TVekorService&) = delete;
  TVekorService& operator=(const TVekorService&) = delete;

  // Registers the class queue of classNo; 1, also when it exists already
  // (with a log line), 0 when it cannot be made.
  int NewVcoClass(uint16_t classNo);
  // Adds a VCO of the signed-in account under classNo; its index, or -1
  // when a VCO with that identity exists (logged; the caller destroys vco).
  int AddVco(uint16_t classNo, TVekorVcoLogEntry* vco);
  // The same under the given account.
  int AddVco(uint16_t classNo, uint16_t srvCls, TVekorVcoLogEntry* vco, uint64_t zvid);
  bool HasVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) const;
  // The deletions destroy the VCOs and discard the messages queued for
  // them, returning payloads of types 0..7 to their pools.
  void DelAllVco();
  void DelVcoByClassNo(uint16_t classNo);
  void DelVcoByAccount(uint16_t srvCls, uint64_t zvid);

  // The VCO list, by position.
  int VcoCount() const { return static_cast<int>(m_vSlots.size()); }
  TVekorVcoLogEntry* VcoAt(int pos) const { return m_vSlots[pos]->pVco; }
  const VcoId& IdAt(int pos) const { return m_vSlots[pos]->id; }
  TVekorVcoLogEntry* FindVco(const VcoId& id) const;
  // The class queue of classNo, or null when it is not registered.
  TVekorMsgLogEntry* ClassQueue(uint16_t classNo) const {
    return classNo < c_ui16VekorVcoClassLimit ? m_apClassQueues[classNo] : FindOtherClass(classNo);
  }
  // Messages waiting for the VCO at pos.
  uint32_t QueuedAt(int pos) const { return m_vSlots[pos]->ui32Count; }
  // Messages waiting in the whole service.
  uint32_t QueuedTotal() const { return m_ui32Queued; }

  // Used by the queue and the dispatch.
  // Appends entry (which may be null: no memory) to the messages of the
  // VCO asID when that VCO exists and classNo has a class queue; the
  // service then owns it.
  enum EnqueueResult { Queued, NoVco, NoClassQueue, NoEntry };
  EnqueueResult Enqueue(const VcoId& asID, uint16_t classNo, TVekorMsgEntry* entry);
  // The first position at or after from whose VCO has messages waiting, or
  // -1 when there is none.
  int NextWaiting(int from) const;
  // Takes the oldest message of the VCO at pos off its queue, or null.
  TVekorMsgEntry* TakeOldest(int pos);

  int32_t m_bOK = 0;
  uint16_t m_ui16ServiceNo;
  std::string m_strName;

 private:
  struct Slot {
    TVekorVcoLogEntry* pVco;
    VcoId id;
    uint32_t ui32Pos;
    uint32_t ui32Count = 0;
    TVekorMsgEntry* pHead = nullptr;
    TVekorMsgEntry* pTail = nullptr;
  };

  // The VCO list by identity: open addressing over the identity's hash.
  class Index {
   public:
    Slot* Find(const VcoId& id) const;
    void Insert(Slot* slot);  // the identity is not in the index yet
    void Erase(const VcoId& id);
    void Clear();

   private:
    struct Cell {
      uint64_t hash;
      Slot* slot;  // null: empty
    };
    void Place(uint64_t hash, Slot* slot);
    std::vector<Cell> m_vCells;
    size_t m_nCount = 0;
  };

  int AddSlot(const VcoId& id, TVekorVcoLogEntry* vco);
  TVekorMsgLogEntry* FindOtherClass(uint16_t classNo) const;
  void DiscardQueue(Slot* slot);
  // Destroys, last to first, the VCOs for which drop is true, discards
  // their messages and closes the gaps in the list.
  template <typename Pred>
  void RemoveVcos(Pred drop);
  void SetWaiting(uint32_t pos, bool on);

  std::vector<Slot*> m_vSlots;                            // the VCO list, in order
  Index m_index;                                          // the VCO list by identity
  std::vector<uint64_t> m_vWaiting;                       // bit per position: messages wait
  TVekorMsgLogEntry* m_apClassQueues[c_ui16VekorVcoClassLimit] = {};
  std::map<uint16_t, TVekorMsgLogEntry*> m_mOtherClasses;  // classes of 58 and above
  uint32_t m_ui32Queued = 0;
};

// The 13 services by service number; empty slots before they are made and
// after they are freed.
extern TVekorService* g_pVekorServices[c_ui16VekorServiceCount];
// Names of the 13 services by number.
extern const char* const g_apszVekorServiceNames[c_ui16VekorServiceCount];

// Makes the 13 services (freeing any that exist); false at the first that
// cannot be made or whose ok flag is 0.
bool VekorCreateServices();
// Frees the services that exist and clears their slots.
void VekorFreeServices();

// The local time now as days since 1899-12-30.
double VekorLocalNowDateTime();
