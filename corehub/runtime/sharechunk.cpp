/*
 * Keeps a process-wide table that maps names to variables living elsewhere, and beside it a block
 * of plain values with setters and getters. The table has to be created first; until then, and
 * after it is freed, adding, getting and setting return false. Get and set find the entry by name
 * under one mutex, then either hand over its address or copy as many bytes as the type code says.
 * The plain values need no table.
 */
#include "corehub/runtime/sharechunk.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"

namespace {

using Registry = std::vector<std::pair<std::string, std::unique_ptr<TZvShareVar>>>;

// Owns the descriptions but not the variables they point to, which must outlive the table. Entries
// stay in the order they were added.
std::unique_ptr<Registry> g_registry;
// The ticker reads the main window's chunk from its own thread while the
// host may register or set chunks on the main thread.
std::mutex g_registryMutex;
TZvShareValues g_values{};

bool IsPointerType(int32_t type) { return type == 0 || type == 1; }

// Bytes a value type moves; 0 for the address types and for 7 and up.
int32_t ValueWidth(int32_t type) {
  switch (type) {
    case 2:
    case 5:
      return 4;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 8;
    default:
      return 0;
  }
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Stops at the first end of either text; the names match if both end there. "abc" against "ab"
// stops at 2 and fails, as the first still has a character.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

// The caller must hold g_registryMutex, also while it uses the result. Of two entries with the
// same name the earlier one wins.
TZvShareVar* Find(const char* name) {
  if (!g_registry || !name) return nullptr;
  for (auto& e : *g_registry)
    if (SameName(e.first, name)) return e.second.get();
  return nullptr;
}

void CopyText(char* dest, size_t destSize, const char* text, int32_t most) {
  std::memset(dest, 0, destSize);
  if (!text || most <= 0) return;
  // The limits are tested before text[n] is read, and n + 1 < destSize keeps the last zero as
  // terminator: a 13-byte field takes 12 characters.
  size_t n = 0;
  while (n < static_cast<size_t>(most) && n + 1 < destSize && text[n]) ++n;
  std::memcpy(dest, text, n);
}

}  // namespace

bool VekorInitialShareChunk() {
  std::lock_guard<std::mutex> g(g_registryMutex);
  // A repeated call drops all earlier registrations.
  g_registry = std::make_unique<Registry>();
  return true;
}

bool VekorAddShareChunk(const char* name, int32_t type, int32_t size, void* address) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  if (!g_registry || !name) return false;
  int32_t width = ValueWidth(type);
  // Value types need a real address with enough room, since a later set copies straight to it.
  // Width 0 skips the test, so an address chunk may start out null.
  if (width && (!address || size < width)) {
    zv::LogAppendF("VekorAddShareChunk() error: %s has %d bytes for a %d-byte value", name, size, width);
    return false;
  }
  g_registry->emplace_back(name, std::make_unique<TZvShareVar>(type, size, address));
  return true;
}

bool VekorGetShareChunk(const char* name, int32_t* type, int32_t* size, void* value, void** address) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  TZvShareVar* v = Find(name);
  if (!v) return false;
  if (type) *type = v->m_nType;
  if (size) *size = v->m_nSize;
  if (IsPointerType(v->m_nType)) {
    if (address) *address = v->m_pAddress;
  } else if (int32_t width = ValueWidth(v->m_nType); width && value && v->m_pAddress) {
    // The width follows the current type, which a set may have changed; value must have room for
    // that many bytes.
    std::memcpy(value, v->m_pAddress, static_cast<size_t>(width));
  }
  return true;
}

bool VekorSetShareChunk(const char* name, int32_t type, int32_t size, void* value) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  TZvShareVar* v = Find(name);
  if (!v) return false;
  // Checked against the registered type and size, not the current ones. A 4-byte variable set as
  // type 4 can thus be set as type 2 again later.
  int32_t width = ValueWidth(type);
  bool regPointer = IsPointerType(v->m_nRegType);
  bool regValue = ValueWidth(v->m_nRegType) != 0;
  // Refused: an address given to a value variable, a value written over an
  // object's address, or more bytes than the variable holds.
  if ((IsPointerType(type) && !regPointer) || (width && (!regValue || width > v->m_nRegSize)) ||
      (width && !value)) {
    zv::LogAppendF("VekorSetShareChunk() error: type %d does not fit %s", type, name);
    return false;
  }
  // Reached after all checks, so a refused set leaves the entry as it was. Types of 7 and up
  // change just these two fields.
  v->m_nType = type;
  v->m_nSize = size;
  if (IsPointerType(type))
    v->m_pAddress = value;
  else if (width)
    std::memcpy(v->m_pAddress, value, static_cast<size_t>(width));
  return true;
}

void VekorFreeAllShareChunk() {
  std::lock_guard<std::mutex> g(g_registryMutex);
  g_registry.reset();
}

uint32_t VekorMainWndHandle() {
  std::lock_guard<std::mutex> g(g_registryMutex);
  TZvShareVar* v = Find("g_hMainWndHandle");
  if (!v || !IsPointerType(v->m_nType)) return 0;
  // Where pointers are wider, the cast keeps the low 32 bits.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->m_pAddress));
}

void VekorSetShareString(const char* text, int32_t length) {
  CopyText(g_values.chShareText, sizeof(g_values.chShareText), text, length < 31 ? length : 31);
}

int32_t VekorSetRegisterInfo(const char* name, int32_t flag, uint16_t faceNo) {
  CopyText(g_values.chRegisterName, sizeof(g_values.chRegisterName), name, 12);
  g_values.bRegisterFlag = flag ? 1 : 0;
  g_values.ui16RegisterFaceNo = faceNo;
  return g_values.bRegisterFlag;
}

int32_t VekorSetLoginInfo(int32_t flag1, int32_t flag2) {
  g_values.bLoginFlag1 = flag1 ? 1 : 0;
  g_values.bLoginFlag2 = flag2 ? 1 : 0;
  return g_values.bLoginFlag1;
}

void VekorSetLockMyList(int32_t flag) {
  if (flag) {
    g_values.bLockMyList = 1;
  } else {
    // Unlocking also raises the start flag; locking leaves that flag alone.
    g_values.bLockMyList = 0;
    g_values.bStart4MyList = 1;
  }
}

int32_t VekorGetLockMyList() { return g_values.bLockMyList; }

int32_t VekorSetStart4MyList(int32_t flag) {
  g_values.bStart4MyList = flag ? 1 : 0;
  return g_values.bStart4MyList;
}

int32_t VekorGetStart4MyList() { return g_values.bStart4MyList; }

const TZvShareValues& VekorShareValues() { return g_values; }
