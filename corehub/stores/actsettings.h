// The account settings store: Account.cfg.zv! in the signed-in account's
// folder. Its user_id element holds the account's identity and saved
// sign-in value, its user_doc child the profile. Reading spreads them over
// the account's master record, the account chunk and the account's entry
// among the remembered accounts (marking the system history dirty);
// writing rebuilds both elements from the master record and the chunk.
// The saved sign-in value and the security-question answer are stored
// protected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corehub/storage/configbase.h"

class IZvActEnv : public IZvConfigBaseStorage {
 public:
  IZvActEnv(const std::string& path, plat::XmlDocument* doc);
  // Empties the account's own presence lists.
  ~IZvActEnv() override;

  // Empties the own presence lists, sets bInitialised, clears bDirty.
  bool Initial() override;
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False without the root, seg_content or user_id; true having read
  // nothing for a user_id without children. A number attribute of
  // user_doc that does not convert throws EConvertError: the chunk has
  // been written back by then, the master record and the remembered
  // account keep their contents, and the store is not whole (its saves
  // keep the file as it is).
  bool LoadXML() override;
  // False, writing nothing, without the root, seg_content or user_id.
  bool Update2DiskCache();

  int32_t bInitialised = 0;

 private:
  bool ReadDocument();
};

// How a user_doc attribute is held in ActMasterRecord.
enum class EUserDocValue : uint8_t {
  PermitCfg,   // 8-bit, 0 to 3 (others read as 0)
  Int32,
  UInt16,
  Limited8,    // read as 16 bits, limited to nLimit, kept in 8 bits
  Float,       // 64-bit floating point
  Base64Text,
  SecretText,  // Base64 in the plain form; stored protected
  PlainText,
  TrimmedText,
  Flag,        // true unless present and not "true"
  Date,        // days since 1899-12-30, "yyyy/mm/dd"
};

struct TZvUserDocAttr {
  const char* pName;
  EUserDocValue eValue;
  size_t nOffset;  // in ActMasterRecord
  size_t nWidth;   // text fields: bytes with the terminator
  uint8_t nLimit;  // Limited8: the largest value and the default
};

// The 34 attributes of user_doc, in the writer's order.
extern const TZvUserDocAttr kUserDocAttrs[34];
