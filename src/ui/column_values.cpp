/*
 * Converts a list of 32-bit integers to bytes and back by shifting, so the layout does not depend
 * on the machine's byte order.
 */
#include "ui/column_values.h"

std::vector<uint8_t> PackColumnValues(const std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes;
  bytes.reserve(values.size() * 4);
  for (int32_t v : values) {
    const auto u = static_cast<uint32_t>(v);
    // Lowest byte first: 258 is stored as 02 01 00 00.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
  return bytes;
}

std::optional<std::vector<int32_t>> UnpackColumnValues(const std::vector<uint8_t>& bytes, int32_t count) {
  // The sign is tested first because the cast would turn -1 into a huge size. A count of 0 with no
  // bytes gives an empty list, not nullopt.
  if (count < 0 || bytes.size() != static_cast<size_t>(count) * 4) return std::nullopt;
  std::vector<int32_t> values(static_cast<size_t>(count));
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= uint32_t{bytes[i * 4 + static_cast<size_t>(k)]} << (8 * k);
    values[i] = static_cast<int32_t>(u);
  }
  return values;
}
