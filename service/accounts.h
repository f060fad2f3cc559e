// The accounts the stand-in knows. One account per line of a text file:
//
//   service class, account number, server digest, nickname, contacts
//
// the server digest as 32 hexadecimal characters (the MD5 digest of the
// password's first 16 bytes, zero-padded, as the clients send it), the
// nickname as text without commas, the contacts as account numbers
// separated by blanks, each optionally "class:number" (the account's own
// class otherwise). Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/packers.h"

namespace zv::svc {

struct Account {
  AccountId id;
  uint8_t serverDigest[16] = {};
  std::string nickname;
  std::vector<AccountId> contacts;
};

class AccountTable {
 public:
  // False with a message naming the line when the text does not parse, or
  // an account appears twice.
  bool Parse(const std::string& text, std::string& error);
  bool Load(const std::string& path, std::string& error);

  const Account* Find(AccountId id) const;
  size_t size() const { return m_accounts.size(); }
  // True when each of the two lists the other.
  bool Linked(AccountId a, AccountId b) const;
  // True when account a lists b.
  bool Lists(AccountId a, AccountId b) const;
  void ForEach(const std::function<void(const Account&)>& f) const {
    for (const auto& [id, a] : m_accounts) f(a);
  }

 private:
  std::map<AccountId, Account> m_accounts;
};

}  // namespace zv::svc
