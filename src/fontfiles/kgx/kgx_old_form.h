// What the reader keeps while it reads a file of the older form.
#pragma once

#include "fontfiles/kgx/kgx_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kgx {

inline constexpr uint32_t kOldMagic = 0x525A51FF;  // 0xFF "QZR", as one little-endian value
// Glyphs of the older form are known by codes below this.
inline constexpr int32_t kOldCodes = 640;

}  // namespace kgx

struct KGX_READER::OLDTABLES {
  // Contour pieces that outlines share, by index: the table has 1000 empty ones and grows to
  // the highest index given, but only the pieces the file holds take room.
  std::unordered_map<int32_t, std::vector<uint8_t>> fragments;
  int32_t fragmentSlots = 1000;
  // (i16 position, i16 width) pairs that hint references count from 1.
  std::vector<int32_t> hintsA, hintsB;
  std::vector<int32_t> glyphCodes;
  std::array<int32_t, kgx::kOldCodes> glyphIndex;
  // Names of codes 256 and above.
  std::vector<std::string> extraNames = std::vector<std::string>(kgx::kOldCodes - 256);
  int16_t startX = 0, startY = 0;
  // Points the outlines may still take.
  int64_t pointsLeft = 0;

  OLDTABLES() { glyphIndex.fill(-1); }
};
