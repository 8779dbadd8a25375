// Per-column integers (widths, visibility flags) as the profile stores them: little-endian
// int32 values, four bytes each.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

std::vector<uint8_t> PackColumnValues(const std::vector<int32_t>& values);
// Nothing unless the bytes hold exactly count values.
std::optional<std::vector<int32_t>> UnpackColumnValues(const std::vector<uint8_t>& bytes, int32_t count);
