// Checks of the byte layouts of flat records.
#pragma once

#include <cstddef>

// The field sits at the given byte offset of the record.
#define ZV_AT(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "." #field)
