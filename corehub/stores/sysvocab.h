// Every setting of System.cfg.zv!: its element under seg_content (qelo
// namespace), the form of its value, the field of the system environment
// that holds it, how the reader treats it and how the writer does. The
// table runs in the order in which the writer visits the settings; the
// reader visits those it reads in the same order, after the identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "corehub/signin/sysenv.h"
#include "platform/stringlist.h"

enum class ESysValue : uint8_t {
  Id,           // 16 bytes as 32 hexadecimal digits
  Founder,      // unsigned 64-bit, leading digits
  Flag,         // "true" / "false"
  LocalPort,    // the device's UDP port (copied into the browser settings), low 16 bits
  Number16,     // an unsigned 16-bit number: blanks and a sign allowed, low 16 bits
  Number32,     // an unsigned 32-bit number: leading digits, low 32 bits
  Text,         // the element's text unchanged
  Secret,       // a text stored protected
  WebsiteList,  // one qelo:website per item, text unchanged
  KeywordList,  // one unprefixed t per item, text in Base64
  DefaultHome,  // the index into the home page list
};

enum class ESysRead : uint8_t {
  Identity,  // the identity rule of the store
  Default,   // set to the default, then a present element may change it
  TwoWay,    // a missing element keeps the field; the literal sets one value, any other text the other
  NotRead,   // the field keeps its value
  List,      // the items are appended to the list; a missing element keeps it
};

enum class ESysWrite : uint8_t {
  Create,   // appended when missing, then set
  Update,   // set only when the document has the element
  Rebuild,  // removed and appended again with its items
  Never,
};

using TZvSysField = std::variant<int32_t*, uint16_t*, uint8_t*, uint64_t*, std::string*, plat::TextList*>;

struct TZvSysSetting {
  const char* pName;
  ESysValue eValue;
  ESysRead eRead;
  ESysWrite eWrite;
  // Default reading: the default (flags 0/1, numbers). Booleans: the
  // literal that sets nLiteralValue (the other text gives the other value
  // in TwoWay reading, leaves the default in Default reading).
  int32_t nDefault;
  const char* pLiteral;
  int32_t nLiteralValue;
  // Null for syslk_port, whose field lies in the packed device record.
  TZvSysField (*Field)(TZvSysEnvConfig&);
};

extern const TZvSysSetting kSysSettings[];
extern const size_t kSysSettingCount;

// The first row of that name; null when none.
const TZvSysSetting* FindSysSetting(const std::string& name);

// The search-engine categories 0 to 17: the element and the category word
// that the entries read from it carry.
struct TZvSysEngineCategory {
  const char* pElement;
  const char* pWord;
};
extern const TZvSysEngineCategory kSysEngineCategories[kSearchEngineClassCount];

// Encoding labels of the engine entries, by code 0 to 3.
extern const char* const kSysEngineEncodeLabels[4];
// The name an entry without a name text gets.
inline constexpr const char* kSysEngineUnnamed = "未知引擎";
