/*
 * Reads a text table of accounts, one per line with five fields separated by commas, and answers
 * who lists whom. Load fetches the text and Parse builds a new map from it, which replaces the old
 * one only when every line is good. Find, Lists and Linked then work on that map.
 */
#include "service/accounts.h"

#include <algorithm>
#include <charconv>

#include "platform/files.h"

namespace zv::svc {

namespace {

// Taking off the carriage return lets files with CRLF line ends parse as well.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The whole string must be the number: "12a" fails because reading stops before its end, and a
// value too large for T fails too. Leading spaces and a plus sign are refused.
template <typename T>
bool Number(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters make a byte, high half first: "a7" gives 10 << 4 | 7 = 167. On failure out may be
// partly filled.
bool Digest(const std::string& s, uint8_t out[16]) {
  if (s.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    int hi = HexValue(s[2 * i]), lo = HexValue(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

// "7:1001" names class 7, while "1001" takes the class of the account that lists it. Zero is
// refused for either part.
bool Contact(const std::string& item, uint16_t ownClass, AccountId& out) {
  size_t colon = item.find(':');
  uint16_t cls = ownClass;
  uint64_t number = 0;
  if (colon != std::string::npos && !Number(item.substr(0, colon), cls)) return false;
  if (!Number(colon == std::string::npos ? item : item.substr(colon + 1), number)) return false;
  if (cls == 0 || number == 0) return false;
  out = {cls, number};
  return true;
}

}  // namespace

bool AccountTable::Parse(const std::string& text, std::string& error) {
  std::map<AccountId, Account> accounts;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Blank and comment lines count too, so errors give the line number an editor shows.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t from = 0;
    // A trailing comma yields an empty last field, so an account without contacts still needs its
    // fourth comma. There is no quoting; a nickname cannot contain a comma.
    for (;;) {
      size_t comma = line.find(',', from);
      fields.push_back(Trim(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    std::string where = "line " + std::to_string(lineNo) + ": ";
    if (fields.size() != 5) {
      error = where + "five fields expected (class, number, digest, nickname, contacts)";
      return false;
    }
    Account a;
    if (!Number(fields[0], a.id.serviceClass) || a.id.serviceClass == 0) {
      error = where + "bad service class";
      return false;
    }
    if (!Number(fields[1], a.id.number) || a.id.number == 0) {
      error = where + "bad account number";
      return false;
    }
    if (!Digest(fields[2], a.serverDigest)) {
      error = where + "the digest must be 32 hexadecimal characters";
      return false;
    }
    a.nickname = fields[3];
    size_t c = 0;
    const std::string& list = fields[4];
    while (c < list.size()) {
      size_t b = list.find_first_not_of(" \t", c);
      if (b == std::string::npos) break;
      size_t e = list.find_first_of(" \t", b);
      std::string item = list.substr(b, e == std::string::npos ? std::string::npos : e - b);
      AccountId id;
      if (!Contact(item, a.id.serviceClass, id)) {
        error = where + "bad contact \"" + item + "\"";
        return false;
      }
      // The account itself and repeated contacts are dropped without an error; the order of first
      // mention stays.
      if (id != a.id && std::find(a.contacts.begin(), a.contacts.end(), id) == a.contacts.end())
        a.contacts.push_back(id);
      c = e == std::string::npos ? list.size() : e;
    }
    if (accounts.count(a.id)) {
      error = where + "the account appears twice";
      return false;
    }
    accounts.emplace(a.id, std::move(a));
  }
  // Reached only without errors, so a failed parse leaves the earlier table in use.
  m_accounts = std::move(accounts);
  return true;
}

bool AccountTable::Load(const std::string& path, std::string& error) {
  std::string text;
  if (!plat::ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  return Parse(text, error);
}

// The pointer leads into the map and dies when a later Parse succeeds.
const Account* AccountTable::Find(AccountId id) const {
  auto it = m_accounts.find(id);
  return it == m_accounts.end() ? nullptr : &it->second;
}

// Parse accepts contacts that have no account of their own, so b is looked up as well.
bool AccountTable::Lists(AccountId a, AccountId b) const {
  const Account* x = Find(a);
  return x && Find(b) && std::find(x->contacts.begin(), x->contacts.end(), b) != x->contacts.end();
}

bool AccountTable::Linked(AccountId a, AccountId b) const { return Lists(a, b) && Lists(b, a); }

}  // namespace zv::svc
