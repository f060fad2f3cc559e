/*
 * Holds registry keys in a sorted map and reads and writes them as registry editor text. Key paths
 * are compared with ASCII case folded, and code that looks for letters or separators steps over
 * GBK characters whole, since their second byte can equal a letter or a backslash. CreateKey adds
 * the parents of a key, and both SetValue and Load go through it, so a stored key has its parents
 * when it is made. Save and Load must agree on quoting and number format.
 */
#include "webclip/iegrabber/registry.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "platform/files.h"
#include "platform/gbk.h"

namespace iegrabber {

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

// The text with ASCII letters folded, the trail bytes of GBK characters
// (which may look like letters or a backslash) left alone.
std::string Folded(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    if (plat::IsGbkLead(static_cast<unsigned char>(out[i]))) {
      // Skips the trail byte. The length does not change, so positions in the folded text hold for
      // the original too.
      ++i;
    } else if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] + 32);
    }
  }
  return out;
}

// The separators of a key path, outside double-byte characters.
std::vector<size_t> Separators(const std::string& key) {
  std::vector<size_t> at;
  for (size_t i = 0; i < key.size(); ++i) {
    if (plat::IsGbkLead(static_cast<unsigned char>(key[i])))
      ++i;
    else if (key[i] == '\\')
      at.push_back(i);
  }
  return at;
}

// The key itself or any key under it.
bool Below(const std::string& key, const std::string& top) {
  const std::string k = Folded(key), t = Folded(top);
  if (k.compare(0, t.size(), t) != 0) return false;
  if (k.size() == t.size()) return true;
  // The byte after the prefix must be a real separator: under "A", "A\b" counts and "A!" does not.
  // Asking Separators rules out a trail byte that only looks like a backslash.
  for (size_t at : Separators(key))
    if (at == t.size()) return true;
  return false;
}

bool StartsNoCase(const std::string& key, const std::string& top) {
  return Folded(key).compare(0, top.size(), Folded(top)) == 0;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Works byte by byte, so a trail byte equal to a backslash is doubled too; Unquote takes it
    // back the same way.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// A quoted text at p; p moves past it. False when it is not closed.
bool Unquote(const std::string& line, size_t& p, std::string& out) {
  if (p >= line.size() || line[p] != '"') return false;
  out.clear();
  for (++p; p < line.size(); ++p) {
    // The byte after a backslash is taken as it is, so an escaped quote does not end the text.
    if (line[p] == '\\' && p + 1 < line.size()) {
      out += line[++p];
    } else if (line[p] == '"') {
      ++p;
      return true;
    } else {
      out += line[p];
    }
  }
  return false;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const { return Folded(a) < Folded(b); }

void Registry::CreateKey(const std::string& key) {
  // Indexing the map creates a missing parent and leaves an existing one's values alone. "A\B\C"
  // gives "A" and "A\B" before the key itself.
  for (size_t at : Separators(key)) m_keys[key.substr(0, at)];
  m_keys[key];
}

void Registry::SetValue(const std::string& key, const std::string& name, const RegValue& value) {
  CreateKey(key);
  m_keys[key][name] = value;
}

void Registry::DeleteTree(const std::string& key) {
  // Keys under it sort among those that start with its text.
  for (auto it = m_keys.lower_bound(key); it != m_keys.end() && StartsNoCase(it->first, key);)
    it = Below(it->first, key) ? m_keys.erase(it) : std::next(it);
}

const Registry::Values* Registry::ValuesOf(const std::string& key) const {
  auto it = m_keys.find(key);
  // Null means no such key; a key without values gives an empty map.
  return it == m_keys.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m_keys) keys.push_back(k);
  return keys;
}

bool Registry::Save(const std::string& file) const {
  std::string out = std::string(kHeader) + "\r\n";
  for (const auto& [key, values] : m_keys) {
    out += "\r\n[" + key + "]\r\n";
    for (const auto& [name, v] : values) {
      // "@" stands for the key's unnamed default value.
      out += name.empty() ? std::string("@") : Quoted(name);
      if (v.isNumber) {
        char hex[16];
        // Eight digits, zeros in front, because Load accepts no other length: 227 is written as
        // 000000e3.
        std::snprintf(hex, sizeof(hex), "%08x", v.number);
        out += std::string("=dword:") + hex + "\r\n";
      } else {
        out += "=" + Quoted(v.text) + "\r\n";
      }
    }
  }
  const std::string part = file + ".part~";
  // The old file is replaced only after the new one is written in full, so a failed write leaves
  // it as it was.
  return plat::WriteFile(part, out) && plat::RenameFile(part, file);
}

bool Registry::Load(const std::string& file) {
  // Cleared first, so after a false result the map may hold just the part read before the error.
  m_keys.clear();
  if (!plat::FileExists(file)) return true;
  std::string text;
  if (!plat::ReadFile(file, text)) return false;
  std::istringstream lines(text);
  std::string line, key;
  bool header = false;
  while (std::getline(lines, line)) {
    // getline cuts at the line feed and leaves the carriage return that Save wrote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!header) {
      if (line != kHeader) return false;
      header = true;
    } else if (line.front() == '[' && line.back() == ']') {
      key = line.substr(1, line.size() - 2);
      CreateKey(key);
    } else {
      // A value needs a key line before it.
      if (key.empty()) return false;
      std::string name;
      size_t p = 0;
      if (line[0] == '@') {
        p = 1;
      } else if (!Unquote(line, p, name)) {
        return false;
      }
      // Steps past the equals sign, so p is at the start of the data.
      if (p >= line.size() || line[p++] != '=') return false;
      RegValue v;
      if (line.compare(p, 6, "dword:") == 0) {
        const std::string hex = line.substr(p + 6);
        // Checked beforehand because strtoul would turn "zz" into 0 and accept signs and blanks.
        if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        v.isNumber = true;
        v.number = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
      } else if (!Unquote(line, p, v.text) || p != line.size()) {
        return false;
      }
      m_keys[key][name] = v;
    }
  }
  return true;
}

}  // namespace iegrabber
