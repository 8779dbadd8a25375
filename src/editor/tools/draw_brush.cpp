#include "editor/tools/draw_brush.h"

#include <algorithm>

CDrawBrush& CurrentBrush() {
  static CDrawBrush brush;
  return brush;
}

int32_t SteppedBrushSize(int32_t size, int32_t n) {
  const int32_t step = size <= 10 ? 1 : size < 100 ? 10 : size < 200 ? 25 : size < 300 ? 50 : 100;
  const int64_t next = int64_t{size} + int64_t{n} * step;
  return static_cast<int32_t>(std::clamp<int64_t>(next, 1, 1000));
}
