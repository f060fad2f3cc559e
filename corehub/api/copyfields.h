// Field copies between the in-memory records and their flat forms. The
// export files list each record's fields once, as (flat field, memory
// field) pairs, and run the list in both directions.
//
// A flat record is aligned to 4 bytes only, so its 64-bit fields may lie
// off their type's alignment: fields are passed by address and by value,
// never bound to a reference, and written with memcpy.
#pragma once

#include <cstddef>
#include <cstring>

namespace zv {

// A number (or byte) into a field of another width, as the flat records do.
template <typename D, typename S>
inline void Put(D* dst, S src) {
  D v = static_cast<D>(src);
  std::memcpy(dst, &v, sizeof(D));
}

// An array of numbers or bytes, element by element.
template <typename D, typename S, size_t N>
inline void Put(D (*dst)[N], const S (&src)[N]) {
  for (size_t i = 0; i < N; ++i) Put(&(*dst)[i], S(src[i]));
}

}  // namespace zv
