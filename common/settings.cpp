#include "common/settings.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "platform/files.h"

namespace zv {
namespace {

struct Cache {
  std::string path;
  bool present = false;
  int64_t size = -1;
  int64_t mtimeNs = 0;
  ino_t inode = 0;
  std::map<std::string, std::string> values;
};

std::mutex g_mutex;
Cache g_cache;

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

void Parse(const std::string& data, std::map<std::string, std::string>& out) {
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = Trimmed(data.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trimmed(line.substr(0, eq));
    if (!key.empty()) out[key] = Trimmed(line.substr(eq + 1));
  }
}

// Looks the key up, reading the file again when it changed since the last
// look (a stat per call; the file is read only after a change).
bool Lookup(const char* key, std::string& value) {
  std::string path = plat::NativePath(SettingsPath());
  struct stat st {};
  bool present = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  int64_t mtimeNs = present ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
  std::lock_guard<std::mutex> g(g_mutex);
  if (path != g_cache.path || present != g_cache.present ||
      (present && (st.st_size != g_cache.size || mtimeNs != g_cache.mtimeNs || st.st_ino != g_cache.inode))) {
    g_cache = Cache{};
    g_cache.path = path;
    g_cache.present = present;
    if (present) {
      g_cache.size = st.st_size;
      g_cache.mtimeNs = mtimeNs;
      g_cache.inode = st.st_ino;
      std::string data;
      if (plat::ReadFile(path, data)) Parse(data, g_cache.values);
    }
  }
  auto it = g_cache.values.find(key ? key : "");
  if (it == g_cache.values.end()) return false;
  value = it->second;
  return true;
}

}  // namespace

std::string SettingsPath() { return plat::ProgramFolder() + "zvsettings.ini"; }

std::string SettingText(const char* key, const char* fallback) {
  std::string v;
  if (Lookup(key, v)) return v;
  return fallback ? fallback : "";
}

uint32_t SettingU32(const char* key, uint32_t fallback) {
  std::string v;
  if (!Lookup(key, v) || v.empty()) return fallback;
  unsigned base = 10;
  size_t i = 0;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    i = 2;
  }
  uint64_t n = 0;
  for (; i < v.size(); ++i) {
    char c = v[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return fallback;
    n = n * base + d;
    if (n > 0xFFFFFFFFull) return fallback;
  }
  return static_cast<uint32_t>(n);
}

}  // namespace zv
