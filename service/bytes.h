// Little-endian fields of a byte image. Writes and reads outside the image
// do nothing (reads give 0) and mark the image as failed, so that a layout
// slip shows as a refused package instead of a stray write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zv::svc {

class ByteImage {
 public:
  explicit ByteImage(size_t size) : m_bytes(size, 0) {}

  void U8(size_t off, uint8_t v) { Put(off, &v, 1); }
  void U16(size_t off, uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Put(off, b, 2); }
  void U32(size_t off, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(off, b, 4);
  }
  void U64(size_t off, uint64_t v) { U32(off, uint32_t(v)); U32(off + 4, uint32_t(v >> 32)); }
  void Put(size_t off, const void* src, size_t n) {
    if (off > m_bytes.size() || n > m_bytes.size() - off) { m_ok = false; return; }
    if (n) std::memcpy(m_bytes.data() + off, src, n);
  }

  void MarkFailed() { m_ok = false; }
  bool ok() const { return m_ok; }
  std::vector<uint8_t>& bytes() { return m_bytes; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  bool m_ok = true;
};

// A read-only view bounded by its length.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
  explicit ByteView(const std::vector<uint8_t>& v) : m_data(v.data()), m_size(v.size()) {}

  size_t size() const { return m_size; }
  const uint8_t* data() const { return m_data; }
  bool Has(size_t off, size_t n) const { return off <= m_size && n <= m_size - off; }

  uint8_t U8(size_t off) const { uint8_t b[1] = {0}; Get(off, b, 1); return b[0]; }
  uint16_t U16(size_t off) const { uint8_t b[2] = {0, 0}; Get(off, b, 2); return uint16_t(b[0] | (b[1] << 8)); }
  uint32_t U32(size_t off) const {
    uint8_t b[4] = {0, 0, 0, 0};
    Get(off, b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }
  uint64_t U64(size_t off) const { return uint64_t(U32(off)) | (uint64_t(U32(off + 4)) << 32); }
  // Copies n bytes to out; false (and zeros) when they are not all inside.
  bool Get(size_t off, void* out, size_t n) const {
    if (!Has(off, n)) { std::memset(out, 0, n); return false; }
    if (n) std::memcpy(out, m_data + off, n);
    return true;
  }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace zv::svc
