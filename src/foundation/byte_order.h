// Unsigned integers stored byte by byte in a stated order, whatever the host's: little-endian
// unless asked for big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename U>
void StoreUInt(U value, uint8_t* out, bool bigEndian = false) {
  static_assert(std::is_unsigned_v<U>);
  for (size_t k = 0; k < sizeof(U); ++k)
    out[bigEndian ? sizeof(U) - 1 - k : k] = static_cast<uint8_t>(value >> (8 * k));
}

template <typename U>
U LoadUInt(const uint8_t* in, bool bigEndian = false) {
  static_assert(std::is_unsigned_v<U>);
  U value = 0;
  for (size_t k = 0; k < sizeof(U); ++k)
    value |= static_cast<U>(static_cast<U>(in[bigEndian ? sizeof(U) - 1 - k : k]) << (8 * k));
  return value;
}
