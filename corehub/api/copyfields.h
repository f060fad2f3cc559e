// Field copies between the in-memory records and their flat forms. The
// export files list each record's fields once, as (flat field, memory
// field) pairs, and run the list in both directions.
#pragma once

#include <cstddef>

namespace zv {

// A number (or byte) into a field of another width, as the flat records do.
template <typename D, typename S>
inline void Put(D& dst, const S& src) {
  dst = static_cast<D>(src);
}

// An array of numbers or bytes, element by element.
template <typename D, typename S, size_t N>
inline void Put(D (&dst)[N], const S (&src)[N]) {
  for (size_t i = 0; i < N; ++i) dst[i] = static_cast<D>(src[i]);
}

}  // namespace zv
