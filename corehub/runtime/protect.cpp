#include "corehub/runtime/protect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/cryptowrap.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace zv {
namespace {

using crypto::kAesKeySize;
using crypto::kGcmNonceSize;
using crypto::kGcmTagSize;

struct Key {
  uint8_t bytes[kAesKeySize];
  ~Key() {
    volatile uint8_t* p = bytes;
    for (size_t i = 0; i < kAesKeySize; ++i) p[i] = 0;
  }
};

enum class KeyState { Read, Missing, Damaged, Unreadable };

// What stands at the key's place. A folder, a link, another user's file
// or a file that is not exactly a key the program makes will never open
// anything of ours (a link or a planted file would hand the values to
// whoever put it there); a file that cannot be read now may be read later
// (its mode, its disk), so it is left where it is.
KeyState ReadKey(Key& key, std::string& why) {
  const std::string path = ProtectKeyPath();
  std::string data;
  switch (plat::ReadOwnFile(path, data)) {
    case plat::OwnFile::Ours:
      break;
    case plat::OwnFile::Missing:
      return KeyState::Missing;
    case plat::OwnFile::Link:
      why = "在其位置上的是一个链接";
      return KeyState::Damaged;
    case plat::OwnFile::Stranger:
      why = "文件不属于本用户";
      return KeyState::Damaged;
    case plat::OwnFile::NotRegular:
      why = "在其位置上的不是文件";
      return KeyState::Damaged;
    case plat::OwnFile::Unreadable:
      return KeyState::Unreadable;
  }
  bool ok = data.size() == kAesKeySize;
  // A key is random bytes: one byte over and over (the zeros a crash
  // leaves in a file whose size reached the disk before its data) is none.
  const bool oneByte = ok && std::all_of(data.begin(), data.end(), [&](char c) { return c == data[0]; });
  if (ok && !oneByte) std::memcpy(key.bytes, data.data(), kAesKeySize);
  else why = data.empty() ? "文件是空的" : oneByte ? "内容全是同一个字节" : "长度不对";
  std::fill(data.begin(), data.end(), '\0');
  return ok && !oneByte ? KeyState::Read : KeyState::Damaged;
}

// The lock beside the key, a file of ours: a link there (which an open
// that creates would follow to make a file at its target) or another
// user's file is kept aside and a lock of ours made in its place.
bool OpenKeyLock(plat::OpenFile& lock, const std::string& path) {
  plat::OwnFile found = lock.OpenOwn(path, plat::OpenFile::Mode::OpenOrCreate);
  if (found == plat::OwnFile::Link || found == plat::OwnFile::Stranger || found == plat::OwnFile::NotRegular) {
    const plat::OwnFile now = plat::LookAtOwnFile(path);
    std::string aside = now == found ? KeepDamagedAside(path) : std::string();
    LogAppendF("zv::ProtectValue() error: %s is %s; %s", path.c_str(),
               found == plat::OwnFile::Link ? "a link" : found == plat::OwnFile::Stranger ? "another user's" : "no file",
               aside.empty() ? "not moved aside" : ("kept as " + aside).c_str());
    found = lock.OpenOwn(path, plat::OpenFile::Mode::OpenOrCreate);
  }
  return found == plat::OwnFile::Ours;
}

// The user hears of a key file once per process, whatever comes of it.
std::mutex g_toldLock;
std::set<std::string> g_toldKeys;

void TellKey(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(g_toldLock);
    if (!g_toldKeys.insert(ProtectKeyPath()).second) return;
  }
  VekorMessageBox(text, "注意", plat::kMbIconExclamation);
}

constexpr const char* kValuesKept = "记住的密码等受保护的值仍留在各自的文件中";

bool MakeKey(Key& key) {
  if (!crypto::RandomBytes(key.bytes, kAesKeySize)) {
    LogAppend("zv::ProtectValue() error: no random bytes for the protection key");
    return false;
  }
  std::string data(reinterpret_cast<const char*>(key.bytes), kAesKeySize);
  bool made = plat::CreatePrivateFile(ProtectKeyPath(), data);
  std::fill(data.begin(), data.end(), '\0');
  return made;
}

// The installation's key. A missing one is made when make is set; a
// damaged one is kept aside and a fresh one made in its place, since
// nothing it protected can be opened again; an unreadable one is left for
// later. Two processes that make it at once agree: the one whose file lost
// the race reads the other's.
bool LoadKey(Key& key, bool make) {
  const std::string path = ProtectKeyPath();
  std::string why;
  KeyState state = ReadKey(key, why);
  // Two processes may meet the same damaged key: under the lock beside it
  // the key is read again, so that only a key still damaged is moved aside
  // and the fresh key the first one made is the one both use (a file that
  // went from under the read is read again alike). Where no lock can be
  // made, nothing can be moved aside or made either.
  plat::OpenFile lock;
  if (state == KeyState::Damaged || state == KeyState::Unreadable) {
    if (OpenKeyLock(lock, path + ".lock")) lock.LockExclusive();
    why.clear();
    state = ReadKey(key, why);
  }
  if (state == KeyState::Read) return true;
  if (state == KeyState::Unreadable) {
    LogAppend("zv::ProtectValue() error: the protection key file cannot be read");
    TellKey("密钥文件无法读取。\n" + plat::NativePath(path) + "\n" + kValuesKept +
            "，但在它能被读取之前无法使用，新的值也不会被记住。");
    return false;
  }
  if (state == KeyState::Damaged) {
    LogAppendF("zv::ProtectValue() error: the protection key file is damaged (%s)", why.c_str());
    std::string aside = KeepDamagedAside(path);
    if (aside.empty()) {
      TellKey("密钥文件已损坏(" + why + ")。\n" + plat::NativePath(path) + "\n无法改名保留损坏的文件；" + kValuesKept +
              "，新的值不会被记住。");
      return false;
    }
    LogAppendF("zv::ProtectValue(): the damaged protection key kept as %s; a new key is made", aside.c_str());
    bool made = MakeKey(key) || ReadKey(key, why) == KeyState::Read;
    TellKey("密钥文件已损坏(" + why + ")。\n" + plat::NativePath(path) + "\n损坏的文件已保留为 " +
            plat::NativePath(aside) + "；" + (made ? "已生成新的密钥。" : "无法生成新的密钥。") + kValuesKept +
            "，但已无法打开：记住的密码需要重新输入。");
    return made;
  }
  if (!make) return false;
  if (MakeKey(key) || ReadKey(key, why) == KeyState::Read) return true;
  LogAppend("zv::ProtectValue() error: the protection key file cannot be made");
  return false;
}

std::string Encode(const std::string& bytes, ProtectForm form) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (form == ProtectForm::Hex) return HexText(p, bytes.size());
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int64_t n = Base64Encode(p, bytes.size(), out.data(), out.size());
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Only the exact text the encoder makes: a value with anything added or
// changed never reaches the cipher.
bool Decode(std::string_view text, ProtectForm form, std::string& out) {
  out.clear();
  if (form == ProtectForm::Hex) {
    if (text.size() % 2) return false;
    out.resize(text.size() / 2);
    return VekorEncdecHex2Bin(text.data(), static_cast<int32_t>(text.size()),
                              reinterpret_cast<uint8_t*>(out.data())) == 1;
  }
  if (text.size() % 4) return false;
  out.resize(text.size() / 4 * 3 + 1);
  int64_t n = Base64Decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  if (n < 0) return false;
  out.resize(static_cast<size_t>(n));
  return Encode(out, form) == text;
}

// A value that the key does not open: the key changed (or went), or the
// value came from elsewhere. The key is kept, the value stays in its file.
void TellRefused() {
  TellKey("受保护的值无法用本机的密钥打开。\n" + plat::NativePath(ProtectKeyPath()) + "\n" + kValuesKept +
          "；记住的密码需要重新输入。");
}

}  // namespace

std::string ProtectKeyPath() { return CoreInstallFolder() + "zvprotect.key"; }

bool IsProtectedText(std::string_view text) { return text.substr(0, kProtectMark.size()) == kProtectMark; }

bool ProtectValue(std::string_view plain, ProtectForm form, std::string& out) {
  out.clear();
  Key key;
  if (!LoadKey(key, true)) return false;
  // A fresh random nonce for every value: equal values (the same digest
  // in two accounts) give texts that tell nothing of it.
  uint8_t nonce[kGcmNonceSize];
  if (!crypto::RandomBytes(nonce, sizeof(nonce))) {
    LogAppend("zv::ProtectValue() error: no random bytes for the nonce");
    return false;
  }
  std::string sealed;
  if (!crypto::AesGcmSeal(key.bytes, nonce, plain.data(), plain.size(), sealed)) return false;
  out = std::string(kProtectMark) + Encode(std::string(reinterpret_cast<const char*>(nonce), sizeof(nonce)) + sealed, form);
  return true;
}

bool UnprotectValue(std::string_view text, ProtectForm form, std::string& out) {
  out.clear();
  if (!IsProtectedText(text)) return false;
  std::string raw;
  if (!Decode(text.substr(kProtectMark.size()), form, raw) || raw.size() < kGcmNonceSize + kGcmTagSize) return false;
  Key key;
  if (!LoadKey(key, false)) {
    TellRefused();
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
  if (crypto::AesGcmOpen(key.bytes, p, p + kGcmNonceSize, raw.size() - kGcmNonceSize, out)) return true;
  TellRefused();
  return false;
}

namespace {

thread_local std::string t_place;

// The text last read or written at each place; refused: a text that did
// not open, read as blank, kept while the value stays blank.
struct Placed {
  std::string text;
  bool refused = false;
};
std::mutex g_placedLock;
std::unordered_map<std::string, Placed> g_placed;

std::string PlaceOf(const char* what) { return t_place.empty() ? std::string() : t_place + what; }

void Place(const std::string& place, std::string_view text, bool refused = false) {
  if (place.empty()) return;
  std::lock_guard<std::mutex> hold(g_placedLock);
  g_placed[place] = Placed{std::string(text), refused};
}

bool Blank(std::string_view plain) {
  return std::all_of(plain.begin(), plain.end(), [](char c) { return c == '\0'; });
}

// The text at the place when it still stands for the plain value: it opens
// to it, or it was refused and the value is still the blank it was read as.
bool PlacedText(const std::string& place, std::string_view plain, ProtectForm form, std::string& out, bool& refused) {
  refused = false;
  if (place.empty()) return false;
  {
    std::lock_guard<std::mutex> hold(g_placedLock);
    auto it = g_placed.find(place);
    if (it == g_placed.end()) return false;
    out = it->second.text;
    refused = it->second.refused;
  }
  if (refused) {
    if (Blank(plain)) return true;
    out.clear();
    return false;
  }
  std::string opened;
  bool same = UnprotectValue(out, form, opened) && opened == plain;
  std::fill(opened.begin(), opened.end(), '\0');
  if (!same) out.clear();
  return same;
}

// Whatever text was last at the place, for a value that cannot be sealed.
std::string LastText(const std::string& place) {
  std::lock_guard<std::mutex> hold(g_placedLock);
  auto it = place.empty() ? g_placed.end() : g_placed.find(place);
  return it == g_placed.end() ? std::string() : it->second.text;
}

}  // namespace

SecretPlace::SecretPlace(std::string_view part) : m_outer(t_place.size()) {
  t_place.append(part);
  t_place.push_back('\n');
}
SecretPlace::~SecretPlace() { t_place.resize(m_outer); }

SecretRead OpenSecret(std::string_view text, bool hexForm, std::string& out, const char* who, const char* what) {
  out.clear();
  if (!IsProtectedText(text)) return SecretRead::Plain;
  if (UnprotectValue(text, hexForm ? ProtectForm::Hex : ProtectForm::Base64, out)) {
    Place(PlaceOf(what), text);
    return SecretRead::Opened;
  }
  LogAppendF("%s error: the protected value of %s is refused", who, what);
  Place(PlaceOf(what), text, true);
  return SecretRead::Refused;
}

std::string SealSecret(std::string_view plain, bool hexForm, const char* who, const char* what) {
  const ProtectForm form = hexForm ? ProtectForm::Hex : ProtectForm::Base64;
  const std::string place = PlaceOf(what);
  std::string out;
  bool refused = false;
  if (PlacedText(place, plain, form, out, refused)) {
    if (refused) LogAppendF("%s: %s could not be opened and is kept as it stands", who, what);
    return out;
  }
  if (plain.empty()) return std::string();
  if (ProtectValue(plain, form, out)) {
    Place(place, out);
    return out;
  }
  // The stored text, whatever it holds, is worth more than an empty one.
  out = LastText(place);
  LogAppendF(out.empty() ? "%s error: %s cannot be protected and is written empty"
                         : "%s error: %s cannot be protected; the stored value is kept",
             who, what);
  return out;
}

}  // namespace zv
