// The painting brush: a preset's four values and the one brush every painting tool paints with.
#pragma once

#include <cstdint>

struct BRUSHPARAMS {
  int32_t size = 10;       // diameter in pixels
  int32_t hardness = 50;   // per cent of the radius painted at full strength
  int32_t roundness = 100; // per cent
  int32_t angle = 0;       // degrees
};

class CDrawBrush {
public:
  CDrawBrush() = default;
  explicit CDrawBrush(const BRUSHPARAMS& p)
      : size(p.size), hardness(p.hardness), roundness(p.roundness), angle(p.angle) {}
  virtual ~CDrawBrush() = default;

  int32_t size = 10;
  int32_t hardness = 50;
  int32_t roundness = 100;
  int32_t angle = 0;
  int32_t pressure = 255;
};

// The process-wide current brush.
CDrawBrush& CurrentBrush();

// The brush size one step up (n > 0) or down: steps of 1 up to 10, of 10 below 100, 25 below
// 200, 50 below 300, else 100; kept within 1 to 1000.
int32_t SteppedBrushSize(int32_t size, int32_t n);
