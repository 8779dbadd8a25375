// Big-endian values in memory: a bounded reader over a table's or glyph's bytes (a read
// past the end gives 0 and fails the reader) and appenders for the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BEReader {
public:
  BEReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}
  bool Ok() const { return ok_; }
  bool Has(size_t n) const { return ok_ && size_ - pos_ >= n; }
  uint8_t U8() {
    if (!Has(1)) return Fail();
    return p_[pos_++];
  }
  uint16_t U16() {
    if (!Has(2)) return Fail();
    const uint16_t v = static_cast<uint16_t>((p_[pos_] << 8) | p_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    const uint32_t high = U16();
    return (high << 16) | U16();
  }
  // n bytes in place, or null.
  const uint8_t* Take(size_t n) {
    if (!Has(n)) {
      Fail();
      return nullptr;
    }
    const uint8_t* at = p_ + pos_;
    pos_ += n;
    return at;
  }

private:
  uint8_t Fail() {
    ok_ = false;
    pos_ = size_;
    return 0;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v);
}
inline uint32_t BEWord(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}
