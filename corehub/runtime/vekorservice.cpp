/*
 * Keeps the VCOs of a service in an ordered list of slots, with a hash index to find a slot by
 * identity and one bit per position to show where messages wait. Enqueue finds the slot, appends
 * to its linked list and raises the counts; NextWaiting and TakeOldest then lead the dispatch
 * through the slots by position and lower the counts again. Removal destroys VCOs first, discards
 * their messages next and only then repairs positions, index and bits, which must all agree with
 * the list. The global service table is filled and emptied at the end.
 */
#include "corehub/runtime/vekorservice.h"

#include <new>

#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "platform/clock.h"

double VekorLocalNowDateTime() {
  int64_t ms = plat::NowMs();
  // Rounds down before 1970 as well: -1 ms gives second -1, where plain division would give 0.
  time_t s = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  plat::LocalTime t = plat::ToLocalTime(s);
  double localMs = static_cast<double>(ms) + static_cast<double>(t.utcOffset) * 1000.0;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01, so noon on 1 January 1970 local
  // time gives 25569.5.
  return 25569.0 + localMs / 86400000.0;
}

TVekorVcoLogEntry::TVekorVcoLogEntry(uint16_t classNo, uint16_t srvCls, uint64_t zvid)
    : m_ui16VcoClassNo(classNo), m_ui16SrvCls(srvCls), m_ui64ZVID(zvid) {}

// Leaves the entry and its payload untouched; a derived VCO must deal with the block in its own
// override.
void TVekorVcoLogEntry::VcoProc(TVekorMsgEntry*) {}

TVekorEnvironmentSrv::TVekorEnvironmentSrv(uint16_t classNo) : TVekorVcoLogEntry(classNo, 0, 0) {}

void TVekorEnvironmentSrv::VcoProc(TVekorMsgEntry* pMsgEntry) { TVekorVcoLogEntry::VcoProc(pMsgEntry); }

namespace {
uint16_t UserSrvCls() {
  uint16_t c;
  uint64_t z;
  zv::CurrentUserIdentity(c, z);
  return c;
}
uint64_t UserZVID() {
  uint16_t c;
  uint64_t z;
  zv::CurrentUserIdentity(c, z);
  return z;
}
}  // namespace

TVekorWidgetSrv::TVekorWidgetSrv(uint16_t classNo) : TVekorWidgetSrv(classNo, UserSrvCls(), UserZVID()) {}

TVekorWidgetSrv::TVekorWidgetSrv(uint16_t classNo, uint16_t srvCls, uint64_t zvid)
    : TVekorVcoLogEntry(classNo, srvCls, zvid) {
  m_dtDateTime1 = VekorLocalNowDateTime();
  // Copied rather than read from the clock again, so both times start out exactly equal.
  m_dtDateTime3 = m_dtDateTime1;
}

void TVekorWidgetSrv::VcoProc(TVekorMsgEntry* pMsgEntry) { TVekorVcoLogEntry::VcoProc(pMsgEntry); }

TVekorMyPresenceSrv::TVekorMyPresenceSrv(uint16_t classNo)
    : TVekorVcoLogEntry(classNo, UserSrvCls(), UserZVID()) {}

void TVekorMyPresenceSrv::VcoProc(TVekorMsgEntry* pMsgEntry) { TVekorVcoLogEntry::VcoProc(pMsgEntry); }

TVekorLinkPresenceSrv::TVekorLinkPresenceSrv(uint16_t classNo, uint64_t zvid, uint16_t srvCls)
    : TVekorVcoLogEntry(classNo, srvCls, zvid) {}

void TVekorLinkPresenceSrv::VcoProc(TVekorMsgEntry* pMsgEntry) {
  TVekorVcoLogEntry::VcoProc(pMsgEntry);
}

namespace {

void DestroyVco(TVekorVcoLogEntry* vco) {
  // Cleared before the delete, so the global pointer never refers to a destroyed VCO.
  if (vco == g_pVcoHello) g_pVcoHello = nullptr;
  delete vco;
}

}  // namespace

// Probes cell by cell from the hash's home cell and stops at the first empty one. The search ends
// because Insert keeps at least half the cells empty, and the mask works because the size is a
// power of two.
TVekorService::Slot* TVekorService::Index::Find(const VcoId& id) const {
  if (m_vCells.empty()) return nullptr;
  uint64_t h = VcoIdHash()(id);
  size_t mask = m_vCells.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Cell& c = m_vCells[i];
    if (!c.slot) return nullptr;
    if (c.hash == h && c.slot->id == id) return c.slot;
  }
}

void TVekorService::Index::Place(uint64_t hash, Slot* slot) {
  size_t mask = m_vCells.size() - 1;
  size_t i = hash & mask;
  while (m_vCells[i].slot) i = (i + 1) & mask;
  m_vCells[i] = {hash, slot};
}

void TVekorService::Index::Insert(Slot* slot) {
  // Keeps the table at most half full: the first insert makes 16 cells, and the ninth, as 9 * 2 >
  // 16, doubles them to 32. Stored hashes spare rehashing the identities.
  if ((m_nCount + 1) * 2 > m_vCells.size()) {
    std::vector<Cell> old;
    old.swap(m_vCells);
    m_vCells.assign(old.empty() ? 16 : old.size() * 2, Cell{0, nullptr});
    for (const Cell& c : old)
      if (c.slot) Place(c.hash, c.slot);
  }
  Place(VcoIdHash()(slot->id), slot);
  ++m_nCount;
}

void TVekorService::Index::Erase(const VcoId& id) {
  if (m_vCells.empty()) return;
  uint64_t h = VcoIdHash()(id);
  size_t mask = m_vCells.size() - 1;
  size_t i = h & mask;
  for (;; i = (i + 1) & mask) {
    if (!m_vCells[i].slot) return;
    if (m_vCells[i].hash == h && m_vCells[i].slot->id == id) break;
  }
  // Close the gap: move up every later cell of the run that may sit here.
  for (size_t j = (i + 1) & mask; m_vCells[j].slot; j = (j + 1) & mask) {
    size_t home = m_vCells[j].hash & mask;
    // A cell may move up only if its home does not lie after the gap i, up to j, counted round the
    // end. With i = 3 and j = 5, home 2 moves and home 5 stays; with i = 15 and j = 1 in 16 cells,
    // home 14 moves and home 0 stays. An unfilled gap would make Find stop too early.
    bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      m_vCells[i] = m_vCells[j];
      i = j;
    }
  }
  m_vCells[i] = {0, nullptr};
  --m_nCount;
}

void TVekorService::Index::Clear() {
  m_vCells.clear();
  m_nCount = 0;
}

TVekorService::TVekorService(uint16_t serviceNo, const char* name)
    : m_ui16ServiceNo(serviceNo), m_strName(name ? name : "") {
  m_bOK = 1;
}

TVekorService::~TVekorService() {
  for (Slot* s : m_vSlots) {
    DestroyVco(s->pVco);
    s->pVco = nullptr;
  }
  for (Slot* s : m_vSlots) {
    DiscardQueue(s);
    delete s;
  }
  // The class queues go last, because DiscardQueue still counts down in them.
  for (TVekorMsgLogEntry* q : m_apClassQueues) delete q;
  for (auto& kv : m_mOtherClasses) delete kv.second;
}

TVekorMsgLogEntry* TVekorService::FindOtherClass(uint16_t classNo) const {
  auto it = m_mOtherClasses.find(classNo);
  return it == m_mOtherClasses.end() ? nullptr : it->second;
}

int TVekorService::NewVcoClass(uint16_t classNo) {
  if (ClassQueue(classNo)) {
    zv::LogAppendF("调试期提示：TVekorService::NewVcoClass() 已经存在相同ClassNo的VCO Class = %d\n",
                   classNo);
    return 1;
  }
  TVekorMsgLogEntry* q = new (std::nothrow) TVekorMsgLogEntry(classNo);
  if (!q || !q->m_bOK) {
    delete q;
    return 0;
  }
  // ClassQueue splits the numbers at the same limit, so the two must change together.
  if (classNo < c_ui16VekorVcoClassLimit)
    m_apClassQueues[classNo] = q;
  else
    m_mOtherClasses[classNo] = q;
  return 1;
}

// The service owns vco only when a position is returned. That position holds until a removal
// closes gaps before it.
int TVekorService::AddSlot(const VcoId& id, TVekorVcoLogEntry* vco) {
  if (!vco) return -1;
  if (m_index.Find(id)) {
    zv::LogAppendF("调试期提示：TVekorService::AddVco() 已经存在相同ID的VCO = %s\n", id.Text().c_str());
    return -1;
  }
  Slot* s = new Slot{vco, id, static_cast<uint32_t>(m_vSlots.size())};
  m_vSlots.push_back(s);
  m_index.Insert(s);
  // One word per 64 positions, rounded up: 64 VCOs need one, 65 need two. resize keeps the bits
  // already set.
  m_vWaiting.resize((m_vSlots.size() + 63) / 64, 0);
  return static_cast<int>(s->ui32Pos);
}

int TVekorService::AddVco(uint16_t classNo, TVekorVcoLogEntry* vco) {
  uint16_t srvCls;
  uint64_t zvid;
  zv::CurrentUserIdentity(srvCls, zvid);
  return AddSlot(VcoId(classNo, zvid, srvCls), vco);
}

int TVekorService::AddVco(uint16_t classNo, uint16_t srvCls, TVekorVcoLogEntry* vco, uint64_t zvid) {
  // Lookup goes by the identity given here, with a zero sub-id, and not by the fields inside vco.
  return AddSlot(VcoId(classNo, zvid, srvCls), vco);
}

bool TVekorService::HasVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) const {
  return m_index.Find(VcoId(classNo, zvid, srvCls)) != nullptr;
}

TVekorVcoLogEntry* TVekorService::FindVco(const VcoId& id) const {
  Slot* s = m_index.Find(id);
  // Also null for a VCO under removal, whose slot is still indexed but has its pointer cleared.
  return s ? s->pVco : nullptr;
}

void TVekorService::SetWaiting(uint32_t pos, bool on) {
  // Position 70 is bit 6 of word 1.
  uint64_t bit = 1ull << (pos & 63);
  if (on)
    m_vWaiting[pos >> 6] |= bit;
  else
    m_vWaiting[pos >> 6] &= ~bit;
}

// Unless the result is Queued, nothing has changed and the entry stays with the caller. classNo
// must equal the class in asID, because TakeOldest and DiscardQueue count down by the slot's
// class.
TVekorService::EnqueueResult TVekorService::Enqueue(const VcoId& asID, uint16_t classNo,
                                                    TVekorMsgEntry* entry) {
  Slot* s = m_index.Find(asID);
  if (!s) return NoVco;
  TVekorMsgLogEntry* q = ClassQueue(classNo);
  if (!q) return NoClassQueue;
  if (!entry) return NoEntry;
  entry->m_pNext = nullptr;
  if (s->pTail)
    s->pTail->m_pNext = entry;
  else
    s->pHead = entry;
  s->pTail = entry;
  if (s->ui32Count++ == 0) SetWaiting(s->ui32Pos, true);
  ++q->m_ui32Count;
  ++m_ui32Queued;
  return Queued;
}

int TVekorService::NextWaiting(int from) const {
  if (m_ui32Queued == 0 || from < 0) return -1;
  size_t pos = static_cast<size_t>(from);
  size_t w = pos >> 6;
  if (w >= m_vWaiting.size()) return -1;
  // Masks off positions before from: for 70 it takes word 1 and drops bits 0 to 5.
  uint64_t bits = m_vWaiting[w] & (~0ull << (pos & 63));
  while (bits == 0) {
    if (++w >= m_vWaiting.size()) return -1;
    bits = m_vWaiting[w];
  }
  // bits is not zero here, as __builtin_ctzll requires.
  return static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
}

TVekorMsgEntry* TVekorService::TakeOldest(int pos) {
  if (pos < 0 || static_cast<size_t>(pos) >= m_vSlots.size()) return nullptr;
  Slot* s = m_vSlots[pos];
  TVekorMsgEntry* e = s->pHead;
  if (!e) return nullptr;
  s->pHead = e->m_pNext;
  // A tail left behind would make the next Enqueue link onto an entry that is no longer in the
  // list.
  if (!s->pHead) s->pTail = nullptr;
  e->m_pNext = nullptr;
  if (--s->ui32Count == 0) SetWaiting(s->ui32Pos, false);
  if (TVekorMsgLogEntry* q = ClassQueue(s->id.ui16ClassNo)) --q->m_ui32Count;
  --m_ui32Queued;
  return e;
}

void TVekorService::DiscardQueue(Slot* slot) {
  TVekorMsgLogEntry* q = ClassQueue(slot->id.ui16ClassNo);
  for (TVekorMsgEntry* e = slot->pHead; e;) {
    TVekorMsgEntry* next = e->m_pNext;
    // A payload of type none is not a pool block and is left alone.
    if (e->m_ui16PackageType <= c_ui16ZvPackageType8) VekorFreePayload(e->m_pPayload);
    delete e;
    if (q) --q->m_ui32Count;
    --m_ui32Queued;
    e = next;
  }
  slot->pHead = slot->pTail = nullptr;
  if (slot->ui32Count) SetWaiting(slot->ui32Pos, false);
  slot->ui32Count = 0;
}

template <typename Pred>
void TVekorService::RemoveVcos(Pred drop) {
  std::vector<Slot*> gone;
  // Collects from the end, which gives the last-to-first order of destruction below.
  for (size_t i = m_vSlots.size(); i-- > 0;) {
    if (drop(*m_vSlots[i])) gone.push_back(m_vSlots[i]);
  }
  if (gone.empty()) return;
  for (Slot* s : gone) {
    TVekorVcoLogEntry* vco = s->pVco;
    // Cleared first, so a lookup made during the destruction gets null; the null also marks the
    // slot for the compaction below.
    s->pVco = nullptr;
    DestroyVco(vco);
  }
  // Runs after all the destructors, so messages queued for a dropped VCO in the meantime are
  // discarded too. It must precede the renumbering, since it clears bits by the old position.
  for (Slot* s : gone) DiscardQueue(s);
  size_t j = 0;
  for (Slot* s : m_vSlots) {
    if (s->pVco) {
      // Survivors keep their order: dropping position 1 of four moves 2 to 1 and 3 to 2.
      s->ui32Pos = static_cast<uint32_t>(j);
      m_vSlots[j++] = s;
    }
  }
  m_vSlots.resize(j);
  for (Slot* s : gone) {
    // Erase reads the identity through the slot, so it has to come before the delete.
    m_index.Erase(s->id);
    delete s;
  }
  // The bits belong to positions, which have just shifted, so they are rebuilt from the counts.
  m_vWaiting.assign((m_vSlots.size() + 63) / 64, 0);
  for (Slot* s : m_vSlots)
    if (s->ui32Count) SetWaiting(s->ui32Pos, true);
}

void TVekorService::DelAllVco() {
  std::vector<Slot*> all;
  // The list is already empty while the VCOs are destroyed, first to last here. The class queues
  // stay registered.
  all.swap(m_vSlots);
  for (Slot* s : all) {
    TVekorVcoLogEntry* vco = s->pVco;
    s->pVco = nullptr;
    DestroyVco(vco);
  }
  for (Slot* s : all) {
    DiscardQueue(s);
    delete s;
  }
  m_index.Clear();
  // Only now, because DiscardQueue still clears bits in it.
  m_vWaiting.clear();
}

void TVekorService::DelVcoByClassNo(uint16_t classNo) {
  RemoveVcos([classNo](const Slot& s) { return s.id.ui16ClassNo == classNo; });
}

void TVekorService::DelVcoByAccount(uint16_t srvCls, uint64_t zvid) {
  // The sub-id is not compared, so VCOs of the account go whatever their class or sub-id.
  RemoveVcos([srvCls, zvid](const Slot& s) { return s.id.ui16SrvCls == srvCls && s.id.ui64ZVID == zvid; });
}

TVekorService* g_pVekorServices[c_ui16VekorServiceCount] = {};

// The position is the service number. "Remote Represent" stands at both 5 and 10, so a name does
// not identify a service.
const char* const g_apszVekorServiceNames[c_ui16VekorServiceCount] = {
    "Environment",     "Widget",      "Virtual Device",   "My Role",        "My Presence",
    "Remote Represent", "My Remote Ctrl", "My Remote UCO", "Link Role",      "Link Presence",
    "Remote Represent", "Link Remote Ctrl", "Link Remote UCO"};

bool VekorCreateServices() {
  VekorFreeServices();
  for (uint16_t i = 0; i < c_ui16VekorServiceCount; ++i) {
    TVekorService* s = new (std::nothrow) TVekorService(i, g_apszVekorServiceNames[i]);
    if (!s) return false;
    // Stored before the flag is checked, so VekorFreeServices also finds a service that failed.
    // After a false return the services made so far stay in the table.
    g_pVekorServices[i] = s;
    if (!s->m_bOK) return false;
  }
  return true;
}

void VekorFreeServices() {
  for (TVekorService*& s : g_pVekorServices) {
    TVekorService* dead = s;
    // Emptied before the delete, so code run by the VCO destructors no longer finds the dying
    // service in the table.
    s = nullptr;
    delete dead;
  }
}
