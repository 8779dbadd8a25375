// The palette lookup's nearest entry of a colour list: least 77 dR^2 + 150 dG^2 + 28 dB^2, the
// lowest index among equals, and index 0 unless some error is below 255^3. Colours fall into
// cubes of 8 levels a side; the first lookup in a cube keeps, in index order, the entries that
// can be nearest to some colour of it (least error to the cube not above the smallest greatest
// error of any entry), so that later lookups there read a few entries instead of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CNearestColorGrid {
public:
  // Colours as 0x00RRGGBB.
  explicit CNearestColorGrid(const std::vector<uint32_t>& colours);

  static constexpr uint32_t kCubes = 1u << 15;
  // The cube of a colour 0x00RRGGBB: lookups in the same cube one after the other find its
  // entries at hand.
  static uint32_t Cube(uint32_t rgb) {
    return (rgb >> (16 + kShift) & kMask) << (2 * kBits) | (rgb >> (8 + kShift) & kMask) << kBits |
           (rgb >> kShift & kMask);
  }

  int32_t Find(uint32_t r, uint32_t g, uint32_t b) {
    if (count_ == 0) return 0;
    if (count_ > kMostGridded) return Scan(r, g, b);
    const uint32_t cell = (r >> kShift) << (2 * kBits) | (g >> kShift) << kBits | (b >> kShift);
    uint32_t at = cells_[cell];
    if (at == kUnbuilt) at = Build(cell);
    if ((at & 63) == 0) return static_cast<int32_t>(at >> 6);
    return static_cast<int32_t>(
        leastKey_(groups_.data() + size_t{at >> 6} * 32, at & 63, static_cast<int32_t>(r), static_cast<int32_t>(g),
                  static_cast<int32_t>(b)) &
        255);
  }

private:
  static constexpr int32_t kWorstError = 16581375;  // 255^3
  static constexpr uint32_t kShift = 3, kBits = 8 - kShift, kMask = (1u << kBits) - 1;
  static constexpr uint32_t kCoarseShift = 5, kCoarseBits = 8 - kCoarseShift;
  static constexpr uint32_t kUnbuilt = 0xffffffffu;
  // Longer lists are scanned whole (indexes must fit a byte).
  static constexpr int32_t kMostGridded = 256;
  static constexpr int32_t kLanes = 8;

  uint32_t Build(uint32_t cell);
  // Keeps in kept_, in their order, the entries that can be nearest somewhere in the cube;
  // answers their count.
  int32_t Keep(const int32_t* reds, const int32_t* greens, const int32_t* blues, const int32_t* indexes,
               int32_t count, int32_t loR, int32_t loG, int32_t loB, int32_t side);
  int32_t Scan(uint32_t r, uint32_t g, uint32_t b) const;

  int32_t count_ = 0;
  // Least key error << 8 | index over groups of candidates (the vector kind where the machine
  // has it).
  uint32_t (*leastKey_)(const int16_t* group, uint32_t groups, int32_t r, int32_t g, int32_t b) = nullptr;
  std::vector<int32_t> reds_, greens_, blues_;
  // Per cube kUnbuilt, its one candidate << 6, or its first group << 6 | its group count. A
  // group is 8 candidates in 16 bits each, one cache line: 8 reds, 8 greens, 8 blues and 8
  // indexes; the last group of a cube is filled up with entries too far away to win.
  std::vector<uint32_t> cells_;
  std::vector<int16_t> groups_;
  // Blocks of 32 levels a side hold, by channel, what can be nearest in them; a cube is sorted
  // out of its block's entries.
  std::vector<uint32_t> blocks_;
  std::vector<int32_t> blockReds_, blockGreens_, blockBlues_, blockIndexes_;
  std::vector<int32_t> least_, kept_;
};
