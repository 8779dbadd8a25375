// Anti-aliased drawing of CDrawDC: pixels blended into the 32-bit copy or the device, sub-pixel
// dots, lines of them and Bézier curves walked one pixel at a time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/core/engine_prefs.h"
#include "engine/core/points.h"
#include "engine/outline/segments.h"
#include "ui/draw_dc.h"

using plat::ColorRef;
using plat::Point;
using plat::Rect;

namespace {

// Rounds the quotient toward minus infinity, where C++ division truncates toward zero. For -7 / 4,
// q is -1 with a remainder, and the signs differ, so the result is -2. The walks below need this
// for pixel numbers left of or above zero. b must not be 0.
int32_t FloorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// With a positive b the result lies in 0..b-1 even for a negative a: FloorMod(-7, 4) is -7 + 8 =
// 1.
int32_t FloorMod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

// Sub-pixel coordinates and the sums and differences taken of them stay in 32 bits only up to
// here; zoomed views can pass points beyond, which are then not drawn.
bool ScaledFits(std::initializer_list<Point> points, int32_t s) {
  // The limit is 2^28, so with s = 16 a coordinate may reach 16777216 either way. It leaves room
  // for sums such as a + 2m in AAQuadratic, at most 3 * 2^28, below the 2^31 limit. The product is
  // tested in 64 bits, before callers multiply in 32.
  constexpr int64_t kLimit = int64_t{1} << 28;
  for (const Point& p : points)
    if (std::llabs(int64_t{p.x} * s) > kLimit || std::llabs(int64_t{p.y} * s) > kLimit) return false;
  return true;
}

}  // namespace

// Blends one pixel straight onto the device. Coverage is the 0..255 share of the pixel the shape
// takes, opacity a percentage; callers cap opacity at 100, since only exactly 100 takes the paths
// that skip reading the device.
void CDrawDC::BlendPixel(int32_t x, int32_t y, uint8_t coverage, ColorRef colour, int32_t opacity) {
  if (coverage == 0 || opacity == 0 || !drawDC) return;
  if (coverage == 255 && opacity == 100) {
    drawDC->SetPixelV(x, y, colour);
    return;
  }
  // At full opacity a partly covered pixel is mixed with white instead of the device's colour,
  // which spares a GetPixel for each edge pixel. The device is read only when opacity is not 100.
  const ColorRef back = (coverage < 255 && opacity == 100) ? ColorRef{0xFFFFFF} : drawDC->GetPixel(x, y);
  // Both factors merge into one weight: coverage 128 at opacity 50 gives 64, so the new colour
  // counts 64/255 and the background 191/255.
  const uint32_t w = static_cast<uint32_t>(coverage * opacity / 100) & 0xFF;
  auto mix = [w](uint32_t c, uint32_t b) { return (c * w + b * (255 - w)) / 255; };
  drawDC->SetPixelV(x, y,
                    plat::Rgb(static_cast<uint8_t>(mix(plat::GetRValue(colour), plat::GetRValue(back))),
                              static_cast<uint8_t>(mix(plat::GetGValue(colour), plat::GetGValue(back))),
                              static_cast<uint8_t>(mix(plat::GetBValue(colour), plat::GetBValue(back)))));
}

// The counterpart of BlendPixel for the 32-bit copy. It takes device coordinates and clips each
// pixel itself, so dot and line code may hand it pixels beyond the copy's edges.
void CDrawDC::BlendDIBPixel(int32_t x, int32_t y, uint8_t coverage, ColorRef colour) {
  if (coverage == 0 || !bufferBitmap || !dibBits) return;
  const int32_t cx = x - bufferLeft, cy = y - bufferTop;
  if (cx < 0 || cx >= bufferWidth || cy < 0 || cy >= bufferHeight) return;
  // Without a positive stride the rows are taken as packed, four bytes per pixel.
  const size_t stride = dibStride > 0 ? static_cast<size_t>(dibStride) : static_cast<size_t>(bufferWidth) * 4;
  uint8_t* p = dibBits + static_cast<size_t>(cy) * stride + static_cast<size_t>(cx) * 4;
  // The two weights add up to 255, so the result cannot leave the byte: an old value of 200 under
  // a colour value of 0 at coverage 128 becomes 200 * 127 / 255 = 99. Bytes lie in blue, green,
  // red order and the fourth is left as it was.
  const uint32_t c = coverage, n = 255 - c;
  p[0] = static_cast<uint8_t>((p[0] * n + plat::GetBValue(colour) * c) / 255);
  p[1] = static_cast<uint8_t>((p[1] * n + plat::GetGValue(colour) * c) / 255);
  p[2] = static_cast<uint8_t>((p[2] * n + plat::GetRValue(colour) * c) / 255);
}

// Spreads a dot given in units of 1/s pixel over neighbouring pixels of the copy. c is its full
// weight; fx and fy, the position inside the pixel, decide how much each neighbour gets.
void CDrawDC::PlotSubpixelDot(int32_t sx, int32_t sy, int32_t c, ColorRef colour, int32_t s) {
  if (sy < bufferTop || sx < bufferLeft || s <= 0) return;
  if (centredDots) {
    sx += s / 2;
    sy += s / 2;
  }
  const int32_t px = sx / s, fx = sx % s, py = sy / s, fy = sy % s;
  auto blend = [&](int32_t x, int32_t y, int32_t coverage) {
    if (coverage > 0)
      BlendDIBPixel(x, y, static_cast<uint8_t>(std::min(coverage, 255)),
                    colour);
  };
  // A cross of five pixels: the middle takes the full weight, and each opposite pair shares
  // another c by position. With s = 10 and fx = 5, left and right get half of c each; with fx = 8
  // the right one gets 8/10.
  if (centredDots) {
    blend(px, py, c);
    blend(px - 1, py, c * (s - fx) / s);
    blend(px + 1, py, c * fx / s);
    blend(px, py - 1, c * (s - fy) / s);
    blend(px, py + 1, c * fy / s);
    return;
  }
  // Bilinear split over a 2 by 2 block, each share being the area the dot overlaps. With s = 4, fx
  // = 1, fy = 2 and c = 255 the left pixels get 255 * 6 / 16 = 95 each and the right ones 31;
  // truncation loses a little of the total.
  const int32_t s2 = s * s;
  blend(px, py, c * (s - fx) * (s - fy) / s2);
  blend(px + 1, py, c * fx * (s - fy) / s2);
  blend(px, py + 1, c * (s - fx) * fy / s2);
  blend(px + 1, py + 1, c * fx * fy / s2);
}

// Both corners are inclusive, and a rectangle with x2 < x1 or y2 < y1 draws nothing. Opacity turns
// into a coverage, 50 giving 127, because BlendDIBPixel knows only one weight.
void CDrawDC::FillRectDIB(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ColorRef colour, int32_t opacity) {
  const uint8_t w = static_cast<uint8_t>(std::clamp(opacity * 255 / 100, 0, 255));
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x) BlendDIBPixel(x, y, w, colour);
}

void CDrawDC::DottedHLineDIB(int32_t y, int32_t x1, int32_t x2, ColorRef even, ColorRef odd, int32_t opacity) {
  const uint8_t w = static_cast<uint8_t>(std::clamp(opacity * 255 / 100, 0, 255));
  // Only the part over the copy can change anything.
  x1 = std::max(x1, bufferLeft);
  x2 = std::min(x2, bufferLeft + bufferWidth - 1);
  // The colour follows the parity of the absolute x, not the distance from x1. Clipping the start
  // therefore does not shift the pattern, and lines drawn in pieces keep their dots in step.
  for (int32_t x = x1; x <= x2; ++x)
    BlendDIBPixel(x, y, w, (x & 1) ? odd : even);
}

// Same scheme as the horizontal version: rows are limited to the copy first, and the colour
// follows the parity of the absolute y.
void CDrawDC::DottedVLineDIB(int32_t x, int32_t y1, int32_t y2, ColorRef even, ColorRef odd, int32_t opacity) {
  const uint8_t w = static_cast<uint8_t>(std::clamp(opacity * 255 / 100, 0, 255));
  y1 = std::max(y1, bufferTop);
  y2 = std::min(y2, bufferTop + bufferHeight - 1);
  for (int32_t y = y1; y <= y2; ++y)
    BlendDIBPixel(x, y, w, (y & 1) ? odd : even);
}

// The device version goes through BlendPixel with full coverage, so at opacity 100 each dot is a
// plain pixel write, and below that each one reads the device first.
void CDrawDC::DottedHLine(int32_t y, int32_t x1, int32_t x2, ColorRef even, ColorRef odd, int32_t opacity) {
  for (int32_t x = x1; x <= x2; ++x)
    BlendPixel(x, y, 255, (x & 1) ? odd : even, opacity);
}

void CDrawDC::DottedVLine(int32_t x, int32_t y1, int32_t y2, ColorRef even, ColorRef odd, int32_t opacity) {
  for (int32_t y = y1; y <= y2; ++y)
    BlendPixel(x, y, 255, (y & 1) ? odd : even, opacity);
}

namespace {

// The Wu line from (x0, y0) to (x1, y1) as dots of weight 0..255, `plot`(x, y, weight) for
// each, skipping the steps whose pixels lie outside `clip` along the line's major axis. Lines
// that fit in 16 bits keep a 16-bit accumulator and so the classic dots; longer ones carry 32
// fraction bits, so that a truncated increment does not drift them off by pixels. Steps are
// computed, not walked, in 64 bits: nothing wraps and the invisible part costs nothing.
template <class Plot>
void WuWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Rect& clip, Plot&& plot) {
  // After the swap y only grows, so just x needs a sign (xs). The line may thus be drawn from its
  // far end, which is why callers must track their current position themselves.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // The end dots are plotted without regard to the clip, and so can be the second pixel of a pair
  // below. The callback has to test every pixel it gets, and do so before narrowing the 64-bit
  // coordinates.
  plot(int64_t{x0}, int64_t{y0}, 255);
  const int64_t dx = std::llabs(int64_t{x1} - x0);
  const int64_t dy = int64_t{y1} - y0;
  const int64_t xs = x1 >= x0 ? 1 : -1;
  // Steps 1..n whose major coordinate m0 + step * k lies in the clip's [lo, hi].
  auto steps = [](int64_t m0, int64_t step, int64_t lo, int64_t hi, int64_t n) {
    // Turns the clip range into step numbers. From m0 = 10 going down (step -1) with lo = 0 and hi
    // = 8, first is 2 and last is 10, cut to n; step 2 is indeed coordinate 8. When the line
    // misses the range, first exceeds last and the loop does not run.
    int64_t first = step > 0 ? lo - m0 : m0 - hi;
    int64_t last = step > 0 ? hi - m0 : m0 - lo;
    return std::pair<int64_t, int64_t>{std::max<int64_t>(first, 1), std::min(last, n)};
  };
  const int64_t left = clip.left, right = int64_t{clip.right} - 1, top = clip.top, bottom = int64_t{clip.bottom} - 1;
  // Horizontal, vertical and exactly diagonal lines pass through whole pixels, so every dot has
  // full weight. When both ends coincide n is 0, and the dot plotted above is the only one.
  if (dx == 0 || dy == 0 || dx == dy) {
    const int64_t n = std::max(dx, dy);
    auto [first, last] = dx ? steps(x0, xs, left, right, n) : steps(y0, 1, top, bottom, n);
    if (dx && dy) {
      // A diagonal moves along both axes at once, so only steps inside the clip on both are kept.
      const auto [f2, l2] = steps(y0, 1, top, bottom, n);
      first = std::max(first, f2);
      last = std::min(last, l2);
    }
    for (int64_t k = first; k <= last; ++k) plot(x0 + (dx ? xs * k : 0), y0 + (dy ? k : 0), 255);
    return;
  }
  const int32_t bits = std::max(dx, dy) > 0xFFFF ? 32 : 16;
  if (dy > dx) {
    // Minor-axis advance per step as a fixed-point fraction below 1. For (0,0) to (2,4) it is 2 *
    // 65536 / 4 = 32768, half a pixel.
    const uint64_t inc = (static_cast<uint64_t>(dx) << bits) / static_cast<uint64_t>(dy);
    const auto [first, last] = steps(y0, 1, top, bottom, dy - 1);
    for (int64_t k = first; k <= last; ++k) {
      const uint64_t sum = inc * static_cast<uint64_t>(k);
      const int64_t x = x0 + xs * static_cast<int64_t>(sum >> bits), y = y0 + k;
      // The top 8 fraction bits tell how far the line has moved toward the next pixel. In the
      // example above, step 1 gives x = 0 and h = 128, so pixel 0 gets 127 and pixel 1 gets 128;
      // the two always add up to 255.
      const int32_t h = static_cast<int32_t>((sum >> (bits - 8)) & 0xFF);
      plot(x, y, 255 - h);
      plot(x + xs, y, h);
    }
    // The steps stop at dy - 1, so the end pixel is set here at full weight instead of being split
    // by a truncated sum.
    plot(int64_t{x1}, int64_t{y1}, 255);
    return;
  }
  // The mirror case: x advances by one pixel per step and the weight is shared between y and y +
  // 1. The divisor is not 0, as dx is larger than dy here.
  const uint64_t inc = (static_cast<uint64_t>(dy) << bits) / static_cast<uint64_t>(dx);
  const auto [first, last] = steps(x0, xs, left, right, dx - 1);
  for (int64_t k = first; k <= last; ++k) {
    const uint64_t sum = inc * static_cast<uint64_t>(k);
    const int64_t x = x0 + xs * k, y = y0 + static_cast<int64_t>(sum >> bits);
    const int32_t h = static_cast<int32_t>((sum >> (bits - 8)) & 0xFF);
    plot(x, y, 255 - h);
    plot(x, y + 1, h);
  }
  const int64_t lastX = x0 + xs * (dx - 1);
  const int64_t lastY = y0 + static_cast<int64_t>((inc * static_cast<uint64_t>(dx - 1)) >> bits);
  if (lastX != x1 || lastY != y1) plot(int64_t{x1}, int64_t{y1}, 255);
}

bool InRect(int64_t x, int64_t y, const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// Draws into the copy and moves the current position to the end point. Arrow drawing and
// FinishLineAA depend on that position and on segmentCount.
void CDrawDC::AALineDIB(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef colour, int32_t opacity) {
  if (opacity <= 0) return;
  opacity = std::min(opacity, 100);
  ++segmentCount;
  // Position and count are updated before the test for a copy, so a path stays consistent even
  // when nothing can be drawn. A line with opacity 0 or less changes neither.
  currentX = x1;
  currentY = y1;
  if (!bufferBitmap || !dibBits) return;
  const Rect copy{bufferLeft, bufferTop, bufferLeft + bufferWidth, bufferTop + bufferHeight};
  WuWalk(x0, y0, x1, y1, copy, [&](int64_t x, int64_t y, int32_t weight) {
    if (InRect(x, y, copy))
      BlendDIBPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(weight * opacity / 100),
                    colour);
  });
}

// Draws on the device, limited to its clip box. Unlike AALineDIB it leaves the current position
// and segmentCount alone; a caller that needs them moved must do it.
void CDrawDC::AALine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef colour, int32_t opacity) {
  if (opacity <= 0 || !drawDC) return;
  opacity = std::min(opacity, 100);
  // The box covers the end pixels, so that a horizontal or vertical line is not an empty box.
  const Rect box{std::min(x0, x1), std::min(y0, y1), static_cast<int32_t>(std::min<int64_t>(std::max(x0, x1) + int64_t{1}, INT32_MAX)),
                 static_cast<int32_t>(std::min<int64_t>(std::max(y0, y1) + int64_t{1}, INT32_MAX))};
  if (!RectVisible(box)) return;
  const Rect clip = drawDC->GetClipBox();
  WuWalk(x0, y0, x1, y1, clip, [&](int64_t x, int64_t y, int32_t weight) {
    if (InRect(x, y, clip))
      BlendPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(weight), colour, opacity);
  });
}

// Finds the two back ends of an arrow head, each `length` from the tip and 15 degrees off the
// shaft. (ux, uy) must be a unit vector. For direction (1, 0), tip (100, 50) and length 20 the
// point on the shaft is x = 80.68 and the offset 5.18, giving (81, 55) and (81, 45).
std::pair<Point, Point> ArrowBarbs(double ux, double uy, int32_t tipX, int32_t tipY, double length) {
  constexpr double kCos15 = 0.9659258262891, kSin15 = 0.2588190451025;
  const double bx = tipX - length * kCos15 * ux, by = tipY - length * kCos15 * uy;
  const double sx = length * kSin15 * uy, sy = length * kSin15 * ux;
  return {{RoundToInt32(bx - sx), RoundToInt32(by + sy)}, {RoundToInt32(bx + sx), RoundToInt32(by - sy)}};
}

void CDrawDC::AAPolygon(const Point* points, int32_t n, ColorRef colour) {
  if (!points || n <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    // The modulo joins the last point back to the first, so callers need not repeat the first
    // point to close the outline.
    const Point& b = points[(i + 1) % n];
    AALine(a.x, a.y, b.x, b.y, colour, 100);
  }
}

void CDrawDC::AAPolyPolygon(const Point* points, const int32_t* counts, int32_t polygons, ColorRef colour) {
  if (!points || !counts) return;
  for (int32_t i = 0; i < polygons; ++i) {
    AAPolygon(points, counts[i], colour);
    // The polygons lie one after another in a single array. A negative count draws nothing and
    // must not move the pointer backwards.
    points += std::max(counts[i], 0);
  }
}

// Both barbs are drawn toward the tip, so AALineDIB leaves the current position at the tip, where
// the next segment starts.
void CDrawDC::AAArrowHeadDIB(double ux, double uy, int32_t tipX, int32_t tipY, double length, ColorRef colour) {
  const auto [b1, b2] = ArrowBarbs(ux, uy, tipX, tipY, length);
  AALineDIB(b1.x, b1.y, tipX, tipY, colour, 100);
  AALineDIB(b2.x, b2.y, tipX, tipY, colour, 100);
}

namespace {

// The direction and head length of an arrow from `from` to `to`; false when the line is
// shorter than 2 pixels and gets neither line nor head.
bool ArrowOf(Point from, Point to, int32_t size, UnitVec& u, double& head) {
  const Point d{to.x - from.x, to.y - from.y};
  const double length = Length(d);
  if ((d.x == 0 && d.y == 0) || length < 2) return false;
  u = UnitVector(d);
  head = std::min(length, static_cast<double>(size));
  return true;
}

}  // namespace

void CDrawDC::AALineToWithArrowDIB(int32_t x, int32_t y, int32_t size, ColorRef colour) {
  UnitVec u;
  double head;
  // The direction has to be taken before the shaft is drawn, because AALineDIB moves the current
  // position to (x, y). A line that is too short returns here and leaves the position where it
  // was.
  if (!ArrowOf({currentX, currentY}, {x, y}, size, u, head)) return;
  AALineDIB(currentX, currentY, x, y, colour, 100);
  AAArrowHeadDIB(u.x, u.y, x, y, head, colour);
}

void CDrawDC::AALineToWithArrow(int32_t x, int32_t y, int32_t size, ColorRef colour) {
  UnitVec u;
  double head;
  if (!ArrowOf({currentX, currentY}, {x, y}, size, u, head)) return;
  AALine(currentX, currentY, x, y, colour, 100);
  const auto [b1, b2] = ArrowBarbs(u.x, u.y, x, y, head);
  AALine(b1.x, b1.y, x, y, colour, 100);
  AALine(b2.x, b2.y, x, y, colour, 100);
  // AALine does not move the current position, so the move to the tip is made explicitly.
  MoveTo(x, y);
}

// Draws the last stretch from the current position to the stored line end. Unless forced, it does
// so only after more than one segment has been counted; curves count as two or three. A negative
// size takes the mark size from the preferences.
void CDrawDC::FinishLineAA(bool arrow, bool force, int32_t size, ColorRef colour) {
  if (!force && segmentCount <= 1) return;
  colour &= 0xFFFFFF;
  if (arrow)
    AALineToWithArrowDIB(lineEndX, lineEndY, size < 0 ? EnginePrefs().pointMarkSize : size, colour);
  else
    AALineDIB(currentX, currentY, lineEndX, lineEndY, colour, 100);
}

// One state for the whole program, made on first use and shared by all drawing contexts. Curves
// drawn at the same time from several threads would overwrite each other's fields.
AACurveState& AACurves() {
  static AACurveState state;
  return state;
}

// Also drops the points gathered by AppendCurvePoint, which WalkCurve leaves alone when it fills
// in a new curve.
void ResetAACurves() { AACurves() = AACurveState{}; }

void AppendCurvePoint(Point p) { AACurves().points.push_back(p); }

// Turns three one-bit planes, stored one after another, into 32-bit pixels shaded between two
// colours. The bits of a pixel form an index 0..7, with the first plane as the lowest bit. False
// means a buffer is too small, and nothing has been written; an empty size counts as success.
bool ExpandGreyPlanes(std::span<const uint8_t> planes, int32_t width, int32_t rows, std::span<uint8_t> output,
                      ColorRef colour0, ColorRef colour7) {
  if (width <= 0 || rows <= 0) return true;
  // Rows are padded to whole 16-bit units: width 16 takes 2 bytes, width 17 takes 4.
  const size_t rowBytes = static_cast<size_t>(((int64_t{width} + 15) / 8) & ~int64_t{1});
  const size_t plane = rowBytes * static_cast<size_t>(rows);
  // The sizes are divided rather than the needed amounts multiplied, so the products by 3 and 4
  // cannot overflow in the test.
  if (planes.size() / 3 < plane || output.size() / 4 / static_cast<size_t>(rows) < static_cast<size_t>(width))
    return false;
  // Index * 255 / 7, rounded, so 0 gives exactly colour0 and 7 exactly colour7.
  static constexpr uint32_t kLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  auto mix = [](uint32_t a, uint32_t b, uint32_t level) { return static_cast<uint8_t>((a * (255 - level) + b * level) / 255); };
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x >> 3);
      // The leftmost pixel is the highest bit of its byte.
      const int bit = 7 - (x & 7);
      const uint32_t index = ((planes[at] >> bit) & 1) | (((planes[plane + at] >> bit) & 1) << 1) |
                             (((planes[2 * plane + at] >> bit) & 1) << 2);
      const uint32_t level = kLevels[index];
      uint8_t* p = output.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      p[0] = mix(plat::GetBValue(colour0), plat::GetBValue(colour7), level);
      p[1] = mix(plat::GetGValue(colour0), plat::GetGValue(colour7), level);
      p[2] = mix(plat::GetRValue(colour0), plat::GetRValue(colour7), level);
    }
  return true;
}

// Draws a line between whole pixels as sub-pixel dots, one per pixel of its longer axis, each
// placed by PlotSubpixelDot according to the other coordinate.
void CDrawDC::SubpixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef colour, int32_t s) {
  if (s <= 0 || !ScaledFits({{x0, y0}, {x1, y1}}, s)) return;
  const int32_t X0 = x0 * s, Y0 = y0 * s, X1 = x1 * s, Y1 = y1 * s;
  const int32_t dx = X1 - X0, dy = Y1 - Y0;
  if (dx == 0 && dy == 0) {
    PlotSubpixelDot(X1, Y1, 255, colour, s);
    return;
  }
  // Walks the boundaries of the minor pixels along the major axis (a from a0 to a1); the
  // other coordinate follows the line.
  auto walk = [&](int32_t a0, int32_t a1, int32_t b0, double m, bool steep) {
    auto plot = [&](int32_t a, int32_t coverage) {
      // Computed afresh from the start for each dot, so rounding does not add up along the line.
      const int32_t b = RoundToInt32(b0 + m * (a - a0));
      if (steep)
        PlotSubpixelDot(b, a, coverage, colour, s);
      else
        PlotSubpixelDot(a, b, coverage, colour, s);
    };
    bool crossed = false;
    if (a1 > a0) {
      // Begins one pixel past the start, so the start itself gets no dot: from 2 to 5 with s = 10
      // the dots fall at 30, 40 and 50.
      for (int32_t k = FloorDiv(a0, s) + 1; k <= FloorDiv(a1, s); ++k) {
        plot(s * k, 255);
        crossed = true;
      }
      if (!crossed) {
        plot(a1, 255);
        return;
      }
      const int32_t coverage = FloorMod(a1, s) * 160 / s;
      if (coverage > 0) plot(a1, coverage);
    } else {
      // Going down, the start is dotted and the end is left to the weaker dot after the loop: from
      // 5 to 2 with s = 10, full dots fall at 50, 40 and 30, then one of weight 160 at 20.
      for (int32_t k = FloorDiv(a0, s); k > FloorDiv(a1, s); --k) {
        plot(s * k, 255);
        crossed = true;
      }
      if (!crossed) {
        plot(a1, 255);
        return;
      }
      const int32_t coverage = (s * (FloorDiv(a1, s) + 1) - a1) * 160 / s;
      if (coverage > 0) plot(a1, coverage);
    }
  };
  // The longer axis is walked, so the slope stays within -1..1 and neighbouring dots leave no
  // gaps. The divisor cannot be 0, because a line without any length returned above.
  if (std::abs(dx) < std::abs(dy))
    walk(Y0, Y1, X0, static_cast<double>(dx) / dy, true);
  else
    walk(X0, X1, Y0, static_cast<double>(dy) / dx, false);
}

namespace {

// One monotonic piece of a curve in sub-pixel units, walked so that every dot advances one
// pixel along the piece's major direction.
void WalkPiece(CDrawDC& dc, const BEZIER& q, ColorRef colour, int32_t s) {
  const int64_t manhattan = std::llabs(int64_t{q.p1.x} - q.p0.x) + std::llabs(int64_t{q.p1.y} - q.p0.y) +
                            std::llabs(int64_t{q.p2.x} - q.p1.x) + std::llabs(int64_t{q.p2.y} - q.p1.y) +
                            std::llabs(int64_t{q.p3.x} - q.p2.x) + std::llabs(int64_t{q.p3.y} - q.p2.y);
  auto side = [](const IPOINT& a, const IPOINT& b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  };
  // The control polygon is never shorter than the curve, so L / s is an upper estimate of the
  // pixels to walk. It only seeds the step size and the loop limit.
  double length = side(q.p0, q.p1) + side(q.p1, q.p2) + side(q.p2, q.p3);
  if (manhattan < 65000) {
    auto isqrt = [](const IPOINT& a, const IPOINT& b) {
      const int64_t ddx = int64_t{b.x} - a.x, ddy = int64_t{b.y} - a.y;
      return std::sqrt(static_cast<double>(ddx * ddx + ddy * ddy));
    };
    length = isqrt(q.p0, q.p1) + isqrt(q.p1, q.p2) + isqrt(q.p2, q.p3);
  }
  const int64_t L = static_cast<int64_t>(length);
  const int64_t n = L / s;
  // A piece whose control polygon is shorter than one pixel gets no dot; one below two pixels gets
  // a single dot at its end.
  if (n == 0) return;
  if (n == 1) {
    dc.PlotSubpixelDot(q.p3.x, q.p3.y, 255, colour, s);
    return;
  }
  double dt = static_cast<double>(s) / static_cast<double>(L);
  double t = 0;
  int32_t cx = q.p0.x, cy = q.p0.y;
  // Each accepted step moves one pixel; a step count far beyond the length means the curve
  // cannot be walked (degenerate shapes), so it stops there.
  for (int64_t guard = 0; t < 1 && guard < 64 * (n + 8); ++guard) {
    // Tries a step of dt and measures how far it leads from the last dot. The dot position (cx,
    // cy) is kept apart from the exact curve point, so each trial also corrects earlier rounding.
    const DPOINT p = q.Evaluate(std::min(t + dt, 1.0));
    const int32_t ddx = RoundToInt32(p.x) - cx, ddy = RoundToInt32(p.y) - cy;
    if (ddx == 0 && ddy == 0) {
      if (t + dt >= 1) break;
      dt *= 1.5;
      continue;
    }
    const int32_t major = std::max(std::abs(ddx), std::abs(ddy));
    // A trial is accepted when its longer side is within one unit of s; otherwise dt is halved or
    // grown by half and tried again. With s = 10, sides 9 to 11 pass. Rejected trials count toward
    // the guard too.
    if (major > s + 1 && dt > 1e-12) {
      dt *= 0.5;
      continue;
    }
    if (major < s - 1 && t + dt < 1) {
      dt *= 1.5;
      continue;
    }
    // Scales the accepted step to exactly one pixel on the longer side. For s = 10, ddx = 11 and
    // ddy = 4, k is 0.909 and the dot moves by (10, 4); dt shrinks equally, so t keeps pace.
    const double k = static_cast<double>(s) / major;
    dt *= k;
    cx += RoundToInt32(ddx * k);
    cy += RoundToInt32(ddy * k);
    t += dt;
    const bool xMajor = std::abs(ddx) > std::abs(ddy);
    const int32_t remaining = xMajor ? std::abs(q.p3.x - cx) : std::abs(q.p3.y - cy);
    // Less than an eighth of a pixel before the end, the dot snaps to the end point and the walk
    // finishes, instead of leaving a sliver for another step. For s below 8 the threshold is 0 and
    // is never met.
    if (remaining < s / 8) {
      cx = q.p3.x;
      cy = q.p3.y;
      t = 1;
    }
    dc.PlotSubpixelDot(cx, cy, 255, colour, s);
  }
}

// Walks the piece t0..t1 of the current curve. A piece much longer than a view is halved
// until each half misses the copy or is short, so a curve running far past the view costs
// about its visible length; short pieces are walked whole.
void WalkVisible(const BEZIER& curve, double t0, double t1, int32_t depth) {
  // Reads the context, colour and scale that WalkCurve stored; st.dc must be set for the whole
  // recursion.
  const AACurveState& st = AACurves();
  const CDrawDC& dc = *st.dc;
  const BEZIER q = curve.Sub(t0, t1);
  const int64_t s = st.scale;
  const int64_t left = (int64_t{dc.bufferLeft} - 2) * s, top = (int64_t{dc.bufferTop} - 2) * s;
  const int64_t right = (int64_t{dc.bufferLeft} + dc.bufferWidth + 2) * s;
  const int64_t bottom = (int64_t{dc.bufferTop} + dc.bufferHeight + 2) * s;
  const int64_t minX = std::min({q.p0.x, q.p1.x, q.p2.x, q.p3.x}), maxX = std::max({q.p0.x, q.p1.x, q.p2.x, q.p3.x});
  const int64_t minY = std::min({q.p0.y, q.p1.y, q.p2.y, q.p3.y}), maxY = std::max({q.p0.y, q.p1.y, q.p2.y, q.p3.y});
  // A Bézier curve lies inside the box of its control points, so a box that misses the copy,
  // widened by 2 pixels, proves that the piece does too.
  if (maxX < left || minX > right || maxY < top || minY > bottom) return;
  // Width plus height above 8192 pixels counts as long. The depth limit ends the halving for
  // curves that do not shrink.
  if (depth < 48 && (maxX - minX) + (maxY - minY) > 8192 * s) {
    const double mid = (t0 + t1) / 2;
    WalkVisible(curve, t0, mid, depth + 1);
    WalkVisible(curve, mid, t1, depth + 1);
    return;
  }
  WalkPiece(*st.dc, q, st.colour, st.scale);
}

void WalkCurve(CDrawDC& dc, Point p0, Point c1, Point c2, Point p3, ColorRef colour, int32_t s) {
  AACurveState& st = AACurves();
  st.p0 = p0;
  st.c1 = c1;
  st.c2 = c2;
  st.p3 = p3;
  st.dc = &dc;
  st.colour = colour;
  st.scale = s;
  // Without a copy there is nothing to draw on, but the curve's points, colour and scale stay
  // recorded in the state.
  if (!dc.bufferBitmap || !dc.dibBits) {
    st.dc = nullptr;
    return;
  }
  BEZIER curve;
  curve.Set({p0.x, p0.y}, {c1.x, c1.y}, {c2.x, c2.y}, {p3.x, p3.y});
  // Each piece between extremes runs in one direction only, as WalkPiece expects. The callback
  // refers to the local curve, so the pieces must be walked within this call.
  curve.SplitAtExtremes([&](double t0, double t1) { WalkVisible(curve, t0, t1, 0); }, 1 | 2);
  // The context may die before the next curve.
  st.dc = nullptr;
}

Rect BoxOf(std::initializer_list<Point> points) {
  // Starts inside out, so that the first point sets all four sides. The margin of 10 added below
  // keeps a flat curve from having an empty box and leaves room for dots beside the curve.
  Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Point& p : points) ExtendToContain(r, p);
  InflateOrEmpty(r, 10);
  return r;
}

}  // namespace

// Takes whole-pixel points and scales them by s for the walk. Count and position are updated
// before the tests, so a curve that is skipped still leaves the path at its end point.
void CDrawDC::AACubic(Point p0, Point c1, Point c2, Point p3, ColorRef colour, int32_t s) {
  segmentCount += 3;
  currentX = p3.x;
  currentY = p3.y;
  // The order matters: ScaledFits has to pass before the multiplications by s below, which are
  // done in 32 bits.
  if (s <= 0 || !drawDC || !ScaledFits({p0, c1, c2, p3}, s) || !RectVisible(BoxOf({p0, c1, c2, p3}))) return;
  WalkCurve(*this, {p0.x * s, p0.y * s}, {c1.x * s, c1.y * s}, {c2.x * s, c2.y * s}, {p3.x * s, p3.y * s}, colour, s);
}

void CDrawDC::AAQuadratic(Point p0, Point c, Point p2, ColorRef colour, int32_t s) {
  segmentCount += 2;
  currentX = p2.x;
  currentY = p2.y;
  if (s <= 0 || !drawDC || !ScaledFits({p0, c, p2}, s) || !RectVisible(BoxOf({p0, c, p2}))) return;
  const IPOINT a{p0.x * s, p0.y * s}, m{c.x * s, c.y * s}, e{p2.x * s, p2.y * s};
  // Raises the quadratic to the equivalent cubic, whose control points lie two thirds of the way
  // from each end to the middle point. On one axis, 0, 30, 60 gives (0 + 60) / 3 = 20 and (60 +
  // 60) / 3 = 40. Scaling first keeps the loss from integer division below one sub-pixel unit.
  WalkCurve(*this, {a.x, a.y}, {(a.x + 2 * m.x) / 3, (a.y + 2 * m.y) / 3}, {(2 * m.x + e.x) / 3, (2 * m.y + e.y) / 3},
            {e.x, e.y}, colour, s);
}
