// Small sfnt fonts built in memory: a directory with right checksums over given tables.
#pragma once

#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace otsfnt {

// The code an OT_EXCEPTION carried out of f, 0 when none.
inline int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const OT_EXCEPTION& e) {
    return e.Code();
  }
  return 0;
}

using Bytes = std::vector<uint8_t>;
using Table = std::pair<std::string, Bytes>;

inline uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline uint16_t U16At(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline uint32_t Checksum(const Bytes& b, size_t at, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint8_t w[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < 4 && i + k < length; ++k) w[k] = b[at + i + k];
    sum += uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | w[3];
  }
  return sum;
}

inline uint32_t WholeSum(const Bytes& b) { return Checksum(b, 0, b.size()); }

// A 54-byte head whose fields are recognisable.
inline Bytes HeadBytes() {
  Bytes h(54, 0);
  PutU32(h, 0, 0x00010000);
  PutU32(h, 4, 0x00012000);
  PutU32(h, 8, 0x12345678);  // a stale adjustment
  PutU32(h, 12, 0x5F0F3CF5);
  h[18] = 0x08;  // 2048 units per em
  h[50] = 0;
  h[51] = 1;
  return h;
}

// Tables laid out in the given order, directory in the given order, 4-byte aligned.
inline Bytes MakeFont(const std::vector<Table>& tables, uint32_t version = 0x00010000) {
  const size_t n = tables.size();
  Bytes b(12 + 16 * n, 0);
  PutU32(b, 0, version);
  b[4] = static_cast<uint8_t>(n >> 8);
  b[5] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& [tag, data] = tables[i];
    const size_t e = 12 + 16 * i;
    for (size_t k = 0; k < 4; ++k) b[e + k] = k < tag.size() ? static_cast<uint8_t>(tag[k]) : ' ';
    const size_t at = b.size();
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
    PutU32(b, e + 4, Checksum(b, at, data.size()));
    PutU32(b, e + 8, static_cast<uint32_t>(at));
    PutU32(b, e + 12, static_cast<uint32_t>(data.size()));
  }
  return b;
}

}  // namespace otsfnt
