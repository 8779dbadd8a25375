// Grey levels of an image (darkness, or distance from a reference colour that the adaptive mode
// finds as the image's dominant colour), the options of the background remover, and the
// helpers they share.
#pragma once

#include "platform/core/geometry.h"

#include <cstddef>
#include <cstdint>

struct SGrayLevelOptions {
  int32_t mode = 0;                      // 2 distance from the reference; 3 adaptive; any other darkness
  int32_t posterize = 0;                 // levels rounded to multiples of 2^posterize
  uint8_t red = 0, green = 0, blue = 0;  // the reference colour (mode 2)

  friend bool operator!=(const SGrayLevelOptions& a, const SGrayLevelOptions& b) {
    return a.mode != b.mode || a.posterize != b.posterize || a.red != b.red || a.green != b.green ||
           a.blue != b.blue;
  }
};

// A run of the background remover: the grey-level options extended.
struct SRemoveBackgroundOptions {
  int32_t mode = 0;       // 1 darkness; 2 distance from the reference; 3 adaptive; others as 1
  int32_t posterize = 0;  // the dialog's quality
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t invert = 0;   // mode 1: light pixels are the foreground
  int32_t lowCut = 0;   // levels below become 0
  int32_t highCut = 0;  // levels above 255 minus it become 255

  SGrayLevelOptions Levels() const { return SGrayLevelOptions{mode, posterize, red, green, blue}; }
};

// What the commands run with unless the dialog says otherwise.
inline constexpr SRemoveBackgroundOptions kDefaultRemoveBackgroundOptions{1, 0, 0, 0, 0, 0, 64, 64};

// The rectangle of at most 100000 pixels (same top-left corner, same aspect) on which the
// adaptive mode trains its quantiser: the longer side shrinks in steps of a tenth of the
// shorter one plus one, the other side following, the step itself shrinking when it would
// leave no side.
plat::Rect ReducedSampleRect(const plat::Rect& bounds);

// The level table: levels rounded to multiples of 2^posterize (at most 255), then, when
// 255 - low - high > 0, cut below low to 0, above 255 - high to 255 and stretched between.
void MakeLevelTable(int32_t posterize, int32_t lowCut, int32_t highCut, uint8_t table[256]);

// Adds the count of every byte value to histogram[0..255].
void CountLevels(const uint8_t* levels, size_t n, uint32_t* histogram);
// Every byte through the table, in place, or from one buffer into another.
void MapBytes(uint8_t* bytes, size_t n, const uint8_t table[256]);
void MapBytesInto(const uint8_t* from, uint8_t* to, size_t n, const uint8_t table[256]);
