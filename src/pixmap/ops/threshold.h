// The threshold rule that splits colours into ink and paper, as the tracer, separation and
// threshold dialogs set it.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>

// Modes of ThrMode; any value not listed decides by darkness.
inline constexpr int32_t kThrDarkness = 0;
inline constexpr int32_t kThrAlpha = 2;
inline constexpr int32_t kThrColor = 3;
inline constexpr int32_t kThrHue = 5;
inline constexpr int32_t kThrSaturation = 6;

struct SColorThreshold {
  int32_t Threshold = 50;  // level in percent
  int32_t ThrMode = kThrDarkness;
  uint32_t ThrColor = 0;  // reference colour of mode 3, 0x00BBGGRR
};

// The integer threshold of a level: ceil(L x 254 x 0.01 - 0.5) + 1 (L = 0 gives 1, 50 gives
// 128, 100 gives 255).
int32_t ThresholdValue(int32_t level);

// Replaces each colour by its ink decision: as values (1 ink, 0 paper) or as colours
// (0xff000000 ink, 0x00ffffff paper). Darkness and alpha modes make ink at or above the
// threshold; mode 3 makes ink what lies closer than the level to the reference colour (a
// transparent pixel is paper, and in colour form is left as it is); modes 5 and 6 make ink a
// hue or saturation within 0.05 of the level.
void ThresholdRow(const SColorThreshold& settings, SColorRGBA* colours, int32_t count, bool asValues);
