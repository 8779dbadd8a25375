// The colour read-out the Info panel shows, and the interface of the windows that report one
// (the image views, the colour strip and the Palette panel's colour map).
#pragma once

#include <cstdint>

#include "pixmap/core/color_rgba.h"

// Bits of hiddenMask: 0 x, 1 y, 2 width, 3 height (-1 hides everything).
struct SColorMeterInfo {
  int32_t hasAlpha = 0;
  int32_t hasColor = 0;
  SColorRGBA color = SColorRGBA::FromWord(0xff000000u);
  int32_t hiddenMask = -1;
  int32_t imageX = 0;
  int32_t imageY = 0;
  int32_t shownX = 0;
  int32_t shownY = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class CColorMeterMixIn {
public:
  virtual ~CColorMeterMixIn() = default;
  // Fills the record; non-zero when the source had something to report.
  virtual int32_t FillColorMeter(SColorMeterInfo& info) const = 0;
};
