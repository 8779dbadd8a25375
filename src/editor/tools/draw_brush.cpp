/*
 * Paints brush dabs into an 8-bit coverage image, builds preview tips and keeps the shared brush
 * in the profile. PaintLine hands its points to PaintStroke, which samples the tablet pressure,
 * walks the segment in unit steps and dabs at each multiple of the spacing. The caller passes the
 * same counter through all segments of a stroke, so the spacing runs on across joints.
 * ReadDrawingState loads the brush that WriteDrawingState saved.
 */
#include "editor/tools/draw_brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/numbers.h"
#include "foundation/sys_utils.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/core/profile_store.h"

using plat::Rect;

namespace {

// Set only once a profile was there to read, so a call made before that does not use up the single
// read.
bool gDrawingStateRead = false;

}  // namespace

BRUSHPARAMS ClampedBrushParams(BRUSHPARAMS p) {
  p.size = std::clamp(p.size, 1, 1000);
  p.hardness = std::clamp(p.hardness, 0, 100);
  p.roundness = std::clamp(p.roundness, 0, 100);
  return p;
}

STabletState& TabletState() {
  static STabletState state;
  return state;
}

void ResetTabletState() { TabletState() = {}; }

void CDrawBrush::SetParams(const BRUSHPARAMS& p) {
  size = p.size;
  hardness = p.hardness;
  roundness = p.roundness;
  angle = p.angle;
}

void CDrawBrush::TakeTabletPressure() {
  // A pen that left the tablet says nothing about the mouse that paints now.
  const STabletState& tablet = TabletState();
  // Pressure counts only while a tablet is present and its pen in range; the clamp keeps pressure
  // / 255 within 0 to 1.
  pressure = tablet.present && tablet.inProximity ? std::clamp(tablet.pressure, 0, 255) : 255;
}

Rect CDrawBrush::PaintLine(plat::Point from, plat::Point to, CPixMap& coverage, int32_t intensity, bool skipFirst,
                           int32_t& counter, bool hard) {
  return PaintStroke({static_cast<double>(from.x), static_cast<double>(from.y)},
                     {static_cast<double>(to.x), static_cast<double>(to.y)}, coverage, intensity, skipFirst, counter,
                     hard);
}

Rect CDrawBrush::PaintStroke(DPOINT from, DPOINT to, CPixMap& coverage, int32_t intensity, bool skipFirst,
                             int32_t& counter, bool hard) {
  TakeTabletPressure();
  const SAppSettings* settings = plat::AppSettings();
  const bool pressureHardness = settings && settings->Wacom.Hardness;
  const bool pressureDiameter = settings && settings->Wacom.Diameter;

  double h = hard ? 0.01 : hardness * 0.01;
  if (pressureHardness) h *= pressure / 255.0;
  // A diameter below one pixel would divide by zero below.
  double d = std::max(1, size);
  if (pressureDiameter) d = std::max(1.0, size * pressure / 255.0);
  const double r = d / 2;
  // The dab is an ellipse with half-axes r along the angle and q across it. Size 10 at roundness
  // 50 gives r 5 and q 2.5; roundness 0 falls back to a q of 1, since q is a divisor below.
  const double q = roundness != 0 ? roundness * r * 0.01 : 1;
  const double theta = angle * std::numbers::pi / 180;
  const double c = std::cos(theta), s = std::sin(theta);

  const DPOINT u = NormalizeVector({to.x - from.x, to.y - from.y});
  const double length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y));
  // The loop visits n + 1 positions, both ends included. With skipFirst the start moves one step
  // on and n drops by one, so a segment of length 0 then visits none.
  int64_t n = static_cast<int64_t>(NearestHalfDown(length));
  DPOINT p = from;
  if (skipFirst) {
    p.x += u.x;
    p.y += u.y;
    --n;
  }
  // Steps between dabs, at least 1 because the counter is taken modulo this. A round brush of size
  // 10 has r and q 5, so 0.4 * 5 = 2 and every second position is painted.
  const int64_t spacing = std::max<int64_t>(1, static_cast<int64_t>(NearestHalfDown(0.4 * std::min(r, q))));
  // Half the width and height of the upright box around the rotated dab, which limits the pixels
  // tested.
  const double ex = std::fabs(r * c) + std::fabs(q * s), ey = std::fabs(r * s) + std::fabs(q * c);

  const Rect& b = coverage.GetBounds();
  const bool canPaint = coverage.HasPixels() && coverage.GetDepth() == 8 && !b.IsEmpty();
  const double v = intensity;
  Rect changed{};
  bool any = false;
  for (int64_t i = 0; i <= n; ++i) {
    // The counter advances even where nothing can be painted, so the dab rhythm does not depend on
    // clipping.
    const int32_t taken = counter++;
    if (taken % spacing == 0 && canPaint) {
      const double left = std::max<double>(NearestHalfDown(p.x - ex), b.left);
      const double right = std::min<double>(NearestHalfDown(p.x + ex), b.right - 1);
      const double top = std::max<double>(NearestHalfDown(p.y - ey), b.top);
      const double bottom = std::min<double>(NearestHalfDown(p.y + ey), b.bottom - 1);
      if (left < right && top < bottom) {
        const int32_t x0 = static_cast<int32_t>(left), x1 = static_cast<int32_t>(right);
        const int32_t y0 = static_cast<int32_t>(top), y1 = static_cast<int32_t>(bottom);
        for (int32_t y = y0; y <= y1; ++y) {
          // Shifted by the left bound so that row can be indexed with image x.
          uint8_t* row = coverage.RowAddress(y) - b.left;
          const double ay = y - p.y;
          for (int32_t x = x0; x <= x1; ++x) {
            const uint32_t o = row[x];
            if (o == 255) continue;
            const double ax = x - p.x;
            // w and a are the distances across and along the brush axis as shares of q and r.
            // Testing each against 1 first spares the square root for pixels outside the dab's
            // box.
            const double w = std::fabs(c * ay - s * ax) / q;
            if (w > 1) continue;
            const double a = std::fabs(s * ay + c * ax) / r;
            if (a > 1) continue;
            const double e = std::sqrt(a * a + w * w);
            if (e > 1) continue;
            // At full hardness the fall-off would be 0 / 0 on the rim.
            const double value = hard || e < h || h >= 1 ? v : v * (1 - e) / (1 - h);
            // Between h and the rim the value falls linearly: intensity 200 with h 0.5 and e 0.75
            // gives 200 * 0.25 / 0.5 = 100. Clamping comes before the cast to keep the conversion
            // in range.
            int32_t t = static_cast<int32_t>(std::clamp(value, -1.0, 256.0));
            if (t < 0) t = 0;
            if (t > 254) t = 255;
            if (t == 0) continue;
            // Adds the share t / 255 of what is still missing to 255, so overlapping dabs build up
            // and coverage never drops. With t and o both 128 the result is 191.
            const uint32_t mixed = (static_cast<uint32_t>(t) * 255 + (255 - static_cast<uint32_t>(t)) * o) / 255;
            row[x] = static_cast<uint8_t>(std::max(o, mixed));
            const Rect px{x, y, x + 1, y + 1};
            changed = any ? plat::Union(changed, px) : px;
            any = true;
          }
        }
      }
    }
    p.x += u.x;
    p.y += u.y;
  }
  return any ? plat::Intersect(changed, b) : Rect{};
}

CDrawBrush& CurrentBrush() {
  static CDrawBrush brush;
  return brush;
}

// Assigns into the same object, so references from CurrentBrush stay valid.
void ResetCurrentBrush() { CurrentBrush() = CDrawBrush(); }

int32_t SteppedBrushSize(int32_t size, int32_t n) {
  // The step is chosen once from the starting size and multiplied by n: 10 with n 3 gives 13, and
  // 95 with n 1 gives 105.
  const int32_t step = size <= 10 ? 1 : size < 100 ? 10 : size < 200 ? 25 : size < 300 ? 50 : 100;
  const int64_t next = int64_t{size} + int64_t{n} * step;
  return static_cast<int32_t>(std::clamp<int64_t>(next, 1, 1000));
}

std::unique_ptr<CAlphaChannel> MakeBrushTipMask(double diameter, double hardness, double roundness, double angle,
                                                uint8_t maximum) {
  // A tip below one pixel has no fall-off to divide by.
  const double r = std::max(1.0, diameter) / 2;
  // t sets the softness: the fall-off starts at r - t and, as three sigma equal 2t, ends at r + t.
  // Diameter 100 at hardness 100 gives t 5, so it runs from 45 to 55. Capping hardness at 100
  // keeps t, and so the divisor sigma, above 0.
  const double t = r * (120 - std::clamp(hardness, 0.0, 100.0)) * 0.005;
  const double core = std::max(0.0, r - t);
  const double sigma = 2 * t / 3;
  const int32_t side = static_cast<int32_t>(NearestHalfDown(2.5 * (r + t)));
  auto tip = std::make_unique<CAlphaChannel>(Rect{0, 0, side, side});
  if (!tip->HasPixels()) return tip;
  const double centre = side / 2;
  const double stretch = roundness != 0 ? 100 / roundness : 100000;
  const double theta = angle * std::numbers::pi / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  Rect content{};
  bool any = false;
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* row = tip->RowAddress(y);
    for (int32_t x = 0; x < side; ++x) {
      const double ax = centre - x, ay = centre - y;
      const double a = c * ax + s * ay;
      double b = c * ay - s * ax;
      // Stretching the distance across the axis flattens the tip: at roundness 50 a pixel 10 away
      // counts as 20. Pixels within half a pixel of the axis are left alone, so even roundness 0
      // keeps a thin line.
      if (std::fabs(b) > 0.5) b *= stretch;
      const double e = std::sqrt(a * a + b * b);
      const double f = (e - core) / sigma;
      uint8_t value = 0;
      if (f < 0)
        value = maximum;
      else if (f < 3)
        value = static_cast<uint8_t>(NearestHalfDown(maximum * std::exp(-f * f / 2)));
      row[x] = value;
      if (value != 0) {
        const Rect px{x, y, x + 1, y + 1};
        content = any ? plat::Union(content, px) : px;
        any = true;
      }
    }
  }
  // A tip with no non-zero pixel, as with a maximum of 0, has no content box to crop to and is
  // returned at full size.
  if (!any || content == tip->GetBounds()) return tip;
  auto cropped = std::make_unique<CAlphaChannel>(Rect{0, 0, content.Width(), content.Height()});
  for (int32_t y = 0; y < content.Height(); ++y)
    std::copy_n(tip->RowAddress(content.top + y) + content.left, content.Width(), cropped->RowAddress(y));
  return cropped;
}

bool ReadDrawingState() {
  if (gDrawingStateRead || !plat::AppProfile()) return false;
  gDrawingStateRead = true;
  const BRUSHPARAMS defaults;
  BRUSHPARAMS p;
  p.size = GetProfileIntValue("DrawingState", "BrushSize", defaults.size);
  p.hardness = GetProfileIntValue("DrawingState", "BrushHardness", defaults.hardness);
  p.roundness = GetProfileIntValue("DrawingState", "BrushHFactor", defaults.roundness);
  p.angle = GetProfileIntValue("DrawingState", "BrushRotateDegree", defaults.angle);
  // Stored numbers may lie outside the brush ranges, so they are clamped before the shared brush
  // takes them.
  CurrentBrush().SetParams(ClampedBrushParams(p));
  return true;
}

void WriteDrawingState() {
  if (!plat::AppProfile()) return;
  const CDrawBrush& b = CurrentBrush();
  WriteProfileIntValue("DrawingState", "BrushSize", b.size);
  WriteProfileIntValue("DrawingState", "BrushHardness", b.hardness);
  WriteProfileIntValue("DrawingState", "BrushHFactor", b.roundness);
  WriteProfileIntValue("DrawingState", "BrushRotateDegree", b.angle);
}

void ResetDrawingStateRead() { gDrawingStateRead = false; }
