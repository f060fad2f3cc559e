// The provider tables: the key table (ProviderKey to ProviderCode, display
// name and icon) and the address table (page address to site key and page
// category).
#pragma once

#include <cstdint>
#include <string_view>

namespace pageparse {

struct ProviderRow {
  int32_t code;
  std::string_view key;
  const char* name;  // GBK, may be empty
  int32_t icon;      // -1 for none
};
// The 122 rows in their comparison order.
extern const ProviderRow kProviderRows[122];

// -1 for a key that is not in the table.
int32_t ProviderCodeOf(std::string_view key);

enum class AddressMatch { kPrefix, kContains };
struct AddressRow {
  AddressMatch match;
  std::string_view key;
  // kPrefix: "http://", key, piece and "/" begin the address. kContains: the
  // address begins with "http://" and holds ".", piece, "/" after a host.
  std::string_view piece;
  int32_t category;
};
extern const AddressRow kAddressRows[72];

}  // namespace pageparse
