/*
 * Converts outline coordinates to screen or image coordinates and back, with one scale and one
 * offset per axis. Fit chooses the scales and hands over to Align, which derives the offsets from
 * them, so scales and signs must be final before Align runs. PlaceGlyph either goes through Fit or
 * sets the scales itself and then calls Align.
 */
#include "engine/core/placement.h"

#include "engine/core/engine_prefs.h"
#include "engine/core/rects.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr double kMaxFitScale = 7.0;
constexpr double kMinFitScale = 0.001;
// Room left around a glyph fitted into a window.
constexpr int32_t kFitMargin = 15;

// The sum is made in unsigned arithmetic, so a result past the int32 range wraps instead of being
// undefined.
int32_t Map(int32_t v, double scale, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(RoundToInt32(v * scale)) + static_cast<uint32_t>(offset));
}

// Rounding both ways loses units at scales below 1: at 0.5 with offset 0, 3 maps to 1, which comes
// back as 2.
int32_t Unmap(int32_t v, double scale, int32_t offset) { return RoundToInt32((double(v) - offset) / scale); }

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The result is positive even for a reversed span, whose negative quotient becomes 0.001; a
// flipped axis gets its sign later, in Fit.
double FitScale(int32_t d0, int32_t d1, int32_t s0, int32_t s1) {
  const double source = double(s1) - s0;
  if (source == 0) return kMaxFitScale;
  const double s = (double(d1) - d0) / source;
  if (s > kMaxFitScale) return kMaxFitScale;
  return s < kMinFitScale ? kMinFitScale : s;
}

// The offset that puts the source coordinate s on the destination coordinate d.
int32_t EdgeOffset(int32_t d, int32_t s, double scale) {
  return Saturate(int64_t{d} - RoundToInt32(s * scale));
}

// The offset that puts the middle of s0 .. s1 on the middle of d0 .. d1.
int32_t MiddleOffset(int32_t d0, int32_t d1, int32_t s0, int32_t s1, double scale) {
  // Halving comes last, on the sum of both edges: 0 .. 40 at scale 2 in 0 .. 100 gives (0 - 80 +
  // 100) / 2 = 10, so the source covers 10 .. 90.
  return Saturate((int64_t{d0} - RoundToInt32((double(s0) + s1) * scale) + d1) / 2);
}

}  // namespace

int32_t PLACEMENT::MapX(int32_t v) const { return Map(v, sx, dx); }
int32_t PLACEMENT::MapY(int32_t v) const { return Map(v, sy, dy); }
int32_t PLACEMENT::InverseMapX(int32_t v) const { return Unmap(v, sx, dx); }
int32_t PLACEMENT::InverseMapY(int32_t v) const { return Unmap(v, sy, dy); }

PACKEDPOINT PLACEMENT::MapPacked(PACKEDPOINT p) const { return {Wrap16(MapX(p.x)), Wrap16(MapY(p.y))}; }

PACKEDPOINT PLACEMENT::InverseMapPacked(PACKEDPOINT p) const {
  return {Wrap16(InverseMapX(p.x)), Wrap16(InverseMapY(p.y))};
}

void PLACEMENT::MapPackedList(PACKEDPOINT* points, int16_t count) const {
  for (int16_t i = 0; i < count; ++i) points[i] = MapPacked(points[i]);
}

void PLACEMENT::InverseMapPackedList(PACKEDPOINT* points, int16_t count) const {
  for (int16_t i = 0; i < count; ++i) points[i] = InverseMapPacked(points[i]);
}

void PLACEMENT::Fit(const IRECT& d, const IRECT& s, int32_t keepAspect, int32_t align, int32_t flipY,
                    int32_t sameScale, double zoom) {
  sy = FitScale(d.top, d.bottom, s.top, s.bottom);
  if (sameScale) {
    sx = sy;
  } else {
    sx = FitScale(d.left, d.right, s.left, s.right);
    if (keepAspect) sx = sy = std::abs(sx) < std::abs(sy) ? sx : sy;
  }
  // The zoom comes after the limits, so a fitted scale of 5 with zoom 2 ends as 10.
  sx *= zoom;
  sy *= zoom;
  if (flipY) sy = -sy;
  Align(d, s, align, flipY);
}

void PLACEMENT::Align(const IRECT& d, const IRECT& s, int32_t align, int32_t flipY) {
  // Swapping the destination edges pairs the source's top with the destination's bottom. This
  // matches a negative sy, which the caller must already have set.
  const int32_t y0 = flipY ? d.bottom : d.top;
  const int32_t y1 = flipY ? d.top : d.bottom;
  switch (align & 0x0F) {
    case 1:
      dx = EdgeOffset(d.right, s.right, sx);
      break;
    case 2:
      dx = MiddleOffset(d.left, d.right, s.left, s.right, sx);
      break;
    default:
      dx = EdgeOffset(d.left, s.left, sx);
  }
  switch (align & 0xF0) {
    case 0x10:
      dy = EdgeOffset(y1, s.bottom, sy);
      break;
    case 0x20:
      dy = MiddleOffset(y0, y1, s.top, s.bottom, sy);
      break;
    default:
      dy = EdgeOffset(y0, s.top, sy);
  }
}

void PlaceGlyph(PLACEMENT& p, const BOUNDS& box, const IRECT& rectangle, int32_t zoom, bool fit) {
  // Taken as it is: an empty box must not turn into the whole coordinate range.
  const IRECT source = {box.xMin, box.yMin, box.xMax, box.yMax};
  auto fitInto = [&] {
    IRECT inner = rectangle;
    inner.Inflate(-kFitMargin);
    if (inner.IsEmpty()) inner = rectangle;  // a window smaller than its margins
    p.Fit(inner, source, 1, 0x22, 1, 0, 1.0);
  };
  if (zoom == 0) return fitInto();
  if (zoom < 0) {
    // A zoom of -500 gives the scale 0.5. The vertical offset then depends on the preferences and
    // the rectangle, not on the box, so glyphs of different heights share one baseline.
    const double scale = -double(zoom) / 1000;
    p.sx = scale;
    p.sy = -scale;
    const ENGINEPREFS& prefs = EnginePrefs();
    p.Align(rectangle, {box.xMin, prefs.value2, box.xMax, prefs.value1}, 0x22, 1);
    return;
  }
  const double scale = zoom / 100.0;
  // The comparison uses the whole rectangle without the margin: at zoom 150 a box 400 wide needs
  // 600 and is too wide for 500.
  const bool tooWide = (double(box.xMax) - box.xMin) * scale > double(rectangle.right) - rectangle.left;
  const bool tooTall = (double(box.yMax) - box.yMin) * scale > double(rectangle.bottom) - rectangle.top;
  if (fit && (tooWide || tooTall)) return fitInto();
  p.sx = scale;
  p.sy = -scale;
  p.Align(rectangle, source, 0x22, 1);
}
