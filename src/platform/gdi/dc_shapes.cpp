// Lines, shapes, polygon filling and paths of the DC.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster_ops.h"

namespace plat {

using detail::AndXor;

namespace {

// On and off runs of the styled one-pixel pens.
bool StyleOn(int32_t style, int64_t pos) {
  // Run lengths in pixels, starting with an on run and alternating from there, so even indexes
  // draw and odd ones are gaps. StyleOn relies on this order when it tests the low bit of the
  // index.
  static constexpr int32_t dash[] = {18, 6};
  static constexpr int32_t dot[] = {3, 3};
  static constexpr int32_t dashDot[] = {9, 6, 3, 6};
  static constexpr int32_t dashDotDot[] = {9, 3, 3, 3, 3, 3};
  const int32_t* runs = nullptr;
  int32_t count = 0;
  switch (style) {
    case PS_DASH:
      runs = dash;
      count = 2;
      break;
    case PS_DOT:
      runs = dot;
      count = 2;
      break;
    case PS_DASHDOT:
      runs = dashDot;
      count = 4;
      break;
    case PS_DASHDOTDOT:
      runs = dashDotDot;
      count = 6;
      break;
    default:
      // Any other style, PS_SOLID included, has no gaps.
      return true;
  }
  int32_t period = 0;
  for (int32_t i = 0; i < count; ++i) period += runs[i];
  // Reduces the position to one period, then takes off whole runs until it falls inside one. For
  // PS_DASHDOT (period 24), position 40 becomes 16; less 9 is 7, less 6 is 1, which lies in run 2
  // of length 3, so the pixel is on.
  int64_t p = pos % period;
  for (int32_t i = 0; i < count; ++i) {
    if (p < runs[i]) return (i & 1) == 0;
    p -= runs[i];
  }
  return true;
}

// Halves go towards larger coordinates on both sides of zero: 2.5 gives 3 and -0.5 gives 0. A
// plain cast would truncate towards zero and shift negative coordinates differently from positive
// ones.
int32_t Round(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// One non-horizontal polygon side. It covers the half-open range [ymin, ymax), dxdy is the change
// of x per unit of y, and dir is 1 when the side runs downwards and -1 when it runs upwards, which
// the winding count adds up.
struct Edge {
  double x0, y0, x1, y1;
  double ymin, ymax, dxdy;
  int32_t dir;
};

// Points of a cubic Bézier after the start point, flat to a tenth of a pixel.
template <class P>
void FlattenCubic(P p0, P p1, P p2, P p3, std::vector<P>& out, int depth = 0) {
  // u and v are three times the distance of each control point from the spot a third of the way
  // along the chord, where it would sit on a straight, evenly spaced curve. Both zero means the
  // curve is its chord.
  const double ux = 3 * p1.x - 2 * p0.x - p3.x;
  const double uy = 3 * p1.y - 2 * p0.y - p3.y;
  const double vx = 3 * p2.x - 2 * p3.x - p0.x;
  const double vy = 3 * p2.y - 2 * p3.y - p0.y;
  const double flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
  // Compares squares to avoid a root; the depth limit ends the recursion whatever the input. For
  // (0,0), (3,4), (6,4), (9,0) both y terms are 12 and flat is 144, so it splits. Each halving
  // divides the terms by 4, and at depth 3 flat is about 0.035, below 0.16, which gives 8 pieces.
  if (depth >= 16 || flat <= 16 * 0.1 * 0.1) {
    out.push_back(p3);
    return;
  }
  // Splits the curve at its middle by repeated midpoints; m lies on the curve and ends the first
  // half. Only end points are pushed, so m appears once and the caller must supply the start point
  // itself.
  const P a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const P b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  const P c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  const P ab{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const P bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
  const P m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  FlattenCubic(p0, a, ab, m, out, depth + 1);
  FlattenCubic(m, bc, c, p3, out, depth + 1);
}

// Inclusive column span of row `y` of the filled ellipse inside the pixel box, or empty
// (xl > xr). The radii are a quarter pixel short of the box so that small circles come out
// round rather than square.
struct EllipseSpans {
  // Centre and radii in pixel index coordinates, where a whole number is the middle of a pixel.
  // The centre falls on a half for a box of even size.
  double cx, cy, a, b;
  // Returns the first column and sets `any` to tell whether the row has pixels at all. Call it
  // before Right, which does not report an empty row and does not check the radii.
  int32_t Left(int32_t y, bool& any) const {
    const double dy = (y - cy) / b;
    const double q = 1.0 - dy * dy;
    any = q >= 0 && a > 0 && b > 0;
    if (!any) return 0;
    const double half = a * std::sqrt(q);
    // The small tolerance keeps a column whose bound is a whole number in exact arithmetic but
    // comes out a hair beyond it in floating point.
    const int32_t xl = static_cast<int32_t>(std::ceil(cx - half - 1e-9));
    const int32_t xr = static_cast<int32_t>(std::floor(cx + half + 1e-9));
    any = xl <= xr;
    return xl;
  }
  int32_t Right(int32_t y) const {
    const double dy = (y - cy) / b;
    const double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    return static_cast<int32_t>(std::floor(cx + half + 1e-9));
  }
};

}  // namespace

Point DC::MoveTo(int32_t x, int32_t y) {
  const Point old = st_.cur;
  st_.cur = {x, y};
  // A move starts the dash pattern afresh, while successive LineTo calls carry both counters on so
  // that dashes run unbroken round the corners.
  penStyleCount_ = 0;
  dashPhase_ = 0;
  if (pathOpen_) path_.push_back({{{double(x + st_.viewport.x), double(y + st_.viewport.y)}}, false});
  return old;
}

bool DC::LineTo(int32_t x, int32_t y) {
  const Point from = st_.cur;
  if (pathOpen_) {
    // The current position must still be the old one here, because AddToPath starts a new figure
    // from it when none is open.
    AddToPath({{double(x + st_.viewport.x), double(y + st_.viewport.y)}}, false);
    st_.cur = {x, y};
    return true;
  }
  st_.cur = {x, y};
  // With no visible pen the position has still moved and the call succeeds.
  if (!st_.pen || st_.pen->IsNull()) return true;
  const Point a{from.x + st_.viewport.x, from.y + st_.viewport.y};
  const Point b{x + st_.viewport.x, y + st_.viewport.y};
  if (st_.pen->DrawsWide()) {
    WidePolyline({{{double(a.x), double(a.y)}, {double(b.x), double(b.y)}}}, false, *st_.pen, &dashPhase_);
    return true;
  }
  DeviceLine(a, b, *st_.pen, penStyleCount_);
  return true;
}

// Appends device points to the last figure. If there is none yet, or the last one is closed, it
// first starts a figure at the current position, so a path may begin with LineTo without a MoveTo.
void DC::AddToPath(const std::vector<PointD>& pts, bool closed) {
  if (path_.empty() || path_.back().closed) {
    const Point c = st_.cur;
    path_.push_back({{{double(c.x + st_.viewport.x), double(c.y + st_.viewport.y)}}, false});
  }
  auto& fig = path_.back().pts;
  fig.insert(fig.end(), pts.begin(), pts.end());
  if (closed) path_.back().closed = true;
}

// Walks the longer axis one pixel per step and finds the other coordinate by integer error steps.
// From (0,0) to (5,2) it plots (0,0), (1,0), (2,1), (3,1) and (4,2), and leaves (5,2) to whichever
// line follows.
void DC::DeviceLine(Point a, Point b, const Pen& pen, int32_t& style) {
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t dy = int64_t{b.y} - a.y;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  // A line of no length has only its end pixel, which is left out, so nothing is drawn.
  if (steps == 0) return;
  const uint8_t code = detail::Rop2ToRop3(st_.rop2);
  const uint32_t out = OutMask();
  AndXor on = detail::PatternAndXor(code, PixelOf(pen.Color()));
  on = {on.a & out, on.x & out};
  const bool styled = pen.Style() != PS_SOLID;
  // In OPAQUE mode the gaps of a styled pen are painted in the background colour through the same
  // mix mode; otherwise they leave the bitmap untouched.
  const bool opaqueGaps = styled && st_.bkMode == OPAQUE;
  AndXor off = detail::PatternAndXor(code, PixelOf(st_.bkColor));
  off = {off.a & out, off.x & out};

  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = xMajor ? a.x : a.y;
  const int64_t minor0 = xMajor ? a.y : a.x;
  const int64_t dMajor = xMajor ? dx : dy;
  const int64_t dMinor = xMajor ? dy : dx;
  const int64_t sMajor = dMajor > 0 ? 1 : -1;
  const Rect c = ClipDevice();
  const int64_t cMin = xMajor ? c.left : c.top;
  const int64_t cMax = xMajor ? c.right : c.bottom;
  const int64_t mMin = xMajor ? c.top : c.left;
  const int64_t mMax = xMajor ? c.bottom : c.right;

  // Steps whose major coordinate lies inside the clip.
  int64_t lo = 0;
  // Step i lies at major0 + i * sMajor. The range [lo, hi) is narrowed to the clip up front, so a
  // very long line costs only its steps along the visible part of the major axis.
  int64_t hi = steps;
  if (sMajor > 0) {
    lo = std::max(lo, cMin - major0);
    hi = std::min(hi, cMax - major0);
  } else {
    lo = std::max(lo, major0 - cMax + 1);
    hi = std::min(hi, major0 - cMin + 1);
  }
  const int32_t styleStart = style;
  // Advances by the full length, clipped or not, and before the early return. The dash pattern on
  // the next line therefore does not depend on how much of this one shows.
  style += static_cast<int32_t>(steps);
  if (lo >= hi) return;

  // minor(i) = minor0 + floor((2 i dMinor + steps) / (2 steps)): the nearest pixel, halves
  // rounding towards larger coordinates.
  const int64_t den = 2 * steps;
  // Wide enough for lines across the whole 32-bit plane.
  const __int128 num = static_cast<__int128>(2 * lo) * dMinor + steps;
  // Starting directly at step lo gives the same pixels as walking from step 0, so a partly clipped
  // line does not shift. Division truncates towards zero, hence the correction to a floor for
  // negative numerators; it leaves rem in [0, den).
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  int64_t minor = minor0 + static_cast<int64_t>(q);
  int64_t rem = static_cast<int64_t>(num - q * den);
  for (int64_t i = lo; i < hi; ++i) {
    // Only the major axis was clipped in advance, so the minor coordinate is tested at each step.
    if (minor >= mMin && minor < mMax) {
      const bool isOn = !styled || StyleOn(pen.Style(), styleStart + i);
      if (isOn || opaqueGaps) {
        const int64_t major = major0 + i * sMajor;
        const int32_t px = static_cast<int32_t>(xMajor ? major : minor);
        const int32_t py = static_cast<int32_t>(xMajor ? minor : major);
        PlotAndXor(px, py, isOn ? on : off);
      }
    }
    // The minor distance is at most `steps`, so the change is at most den in size and one
    // correction brings rem back into range. For (0,0) to (5,2), den is 10 and rem starts at 5,
    // then goes 9, 13 to 3 with a step down, 7, 11 to 1 with another.
    rem += 2 * dMinor;
    if (rem >= den) {
      rem -= den;
      ++minor;
    } else if (rem < 0) {
      rem += den;
      --minor;
    }
  }
}

// Cuts each segment into the flat-ended quads of its dashes and appends them to `pieces` without
// drawing. `phase` is the distance covered so far; it grows by the full length of each segment,
// seen or not, so that the dashes stay in place when the clip changes.
void DC::GeometricLine(const std::vector<PointD>& line, bool closed, const Pen& pen, double& phase,
                       std::vector<std::vector<PointD>>& pieces) const {
  const double r = std::max(1, pen.Width()) / 2.0;
  const std::vector<int32_t>& dashes = pen.Dashes();
  double period = 0;
  for (int32_t d : dashes) period += d;
  // Only the part of a segment near the clip box is walked, so a dashed line far longer than
  // the surface costs what shows.
  const Rect clip = ClipDevice();
  // The clip box grown by half the pen width and a pixel more, since a dash can show although its
  // centre line runs outside the clip.
  const double x0 = clip.left - r - 1, y0 = clip.top - r - 1, x1 = clip.right + r + 1, y1 = clip.bottom + r + 1;
  const size_t n = line.size();
  const size_t segs = closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
  for (size_t i = 0; i < segs; ++i) {
    const PointD p = line[i], q = line[(i + 1) % n];
    const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    // Skips segments of no length, which have no direction and would divide by zero below.
    if (!(len > 0)) continue;
    // lo and hi are fractions of the segment. Each call of `limit` intersects them with the
    // stretch between two parallel sides of the box.
    double lo = 0, hi = 1;
    auto limit = [&](double d, double from, double low, double high) {
      if (d == 0) {
        // A segment parallel to these sides is either wholly between them or wholly outside; the
        // negative hi marks the latter as empty.
        if (from < low || from > high) hi = -1;
        return;
      }
      double a = (low - from) / d, b = (high - from) / d;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    };
    limit(dx, p.x, x0, x1);
    limit(dy, p.y, y0, y1);
    const double ux = dx / len, uy = dy / len;
    auto piece = [&](double s, double e) {
      // Flat ends, centred on pixel centres like the round pens.
      const double ax = p.x + 0.5 + ux * s, ay = p.y + 0.5 + uy * s, bx = p.x + 0.5 + ux * e, by = p.y + 0.5 + uy * e;
      pieces.push_back({{ax - uy * r, ay + ux * r}, {bx - uy * r, by + ux * r}, {bx + uy * r, by - ux * r},
                        {ax + uy * r, ay - ux * r}});
    };
    if (lo >= hi) {
      // An unseen segment still uses up its share of the dash pattern.
      phase += len;
      continue;
    }
    double s = lo * len;
    const double end = hi * len;
    phase += s;
    // More runs than any picture holds: drawn whole.
    if (period <= 0 || (end - s) / period * static_cast<double>(dashes.size()) > 1e6) {
      // A pen without dash lengths has period 0 and also comes here, as a solid line.
      piece(s, end);
      phase += end - s;
    } else {
      while (s < end) {
        // Finds the run that holds the current phase. With dashes {6, 3} and phase 16, the
        // remainder is 7; less 6 leaves 1 in run 1, a gap, and the step is the 2 that remain of
        // it.
        double at = std::fmod(phase, period);
        size_t k = 0;
        while (k + 1 < dashes.size() && at >= dashes[k]) at -= dashes[k++];
        // The lower limit keeps the loop advancing when a run has no length or rounding leaves
        // nothing of it; the upper one stops the last dash at the end of the visible stretch.
        const double step = std::min(std::max(dashes[k] - at, 1e-9), end - s);
        if (k % 2 == 0) piece(s, s + step);
        s += step;
        phase += step;
      }
    }
    // Adds the part beyond the visible stretch, completing the segment's length.
    phase += len - end;
  }
}

void DC::WidePolyline(const std::vector<std::vector<PointD>>& lines, bool closed, const Pen& pen, double* phase) {
  if (pen.IsGeometric()) {
    std::vector<std::vector<PointD>> pieces;
    for (const auto& line : lines) {
      // Without a caller's counter, each line starts its pattern at zero.
      double own = 0;
      GeometricLine(line, closed, pen, phase ? *phase : own, pieces);
    }
    const Brush b = Brush::Solid(pen.Color());
    // The quads are wound the same way whatever the direction of their segment, so under WINDING
    // overlapping dashes add up instead of cancelling, and each pixel is mixed once.
    FillPolygons(pieces, WINDING, &b, detail::Rop2ToRop3(st_.rop2));
    return;
  }
  // Each segment becomes a capsule (round ends and joins); all are filled in one winding pass
  // so that overlaps are drawn once.
  const double r = pen.Width() / 2.0;
  std::vector<std::vector<PointD>> polys;
  constexpr int kArc = 12;
  for (const auto& line : lines) {
    const size_t n = line.size();
    // A closed line gets one more segment, back to its start. With two points that would only
    // retrace the first segment, so it is left out.
    const size_t segs = closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
    // A line of one point has no segments but still passes once, with both ends on that point, and
    // so draws a round dot.
    for (size_t i = 0; i < segs || (n == 1 && i == 0); ++i) {
      const PointD p = line[i];
      const PointD q = n == 1 ? p : line[(i + 1) % n];
      const double len = std::hypot(q.x - p.x, q.y - p.y);
      const double ang = len > 0 ? std::atan2(q.y - p.y, q.x - p.x) : 0.0;
      std::vector<PointD> cap;
      // The pen's outline is centred on pixel centres.
      for (int k = 0; k <= kArc; ++k) {
        // The first half circle goes round the back of p, the second round the front of q.
        // Together they form one outline whose direction of winding is the same for every segment,
        // which the WINDING fill needs.
        const double t = ang + std::numbers::pi / 2 + std::numbers::pi * k / kArc;
        cap.push_back({p.x + 0.5 + r * std::cos(t), p.y + 0.5 + r * std::sin(t)});
      }
      for (int k = 0; k <= kArc; ++k) {
        const double t = ang - std::numbers::pi / 2 + std::numbers::pi * k / kArc;
        cap.push_back({q.x + 0.5 + r * std::cos(t), q.y + 0.5 + r * std::sin(t)});
      }
      polys.push_back(std::move(cap));
      if (n == 1) break;
    }
  }
  const Brush b = Brush::Solid(pen.Color());
  FillPolygons(polys, WINDING, &b, detail::Rop2ToRop3(st_.rop2));
}

// Scan-converts the polygons together: for each visible row it finds where the sides cross the
// row's centre, sorts the crossings and fills the spans between them that the fill mode counts as
// inside. Each polygon is closed implicitly from its last point to its first.
void DC::FillPolygons(const std::vector<std::vector<PointD>>& polys, int32_t fillMode, const Brush* b,
                      uint8_t code) {
  if (!b || b->IsNull()) return;
  std::vector<Edge> edges;
  for (const auto& poly : polys) {
    const size_t n = poly.size();
    // Fewer than three points enclose no area.
    for (size_t i = 0; i < n && n > 2; ++i) {
      const PointD p = poly[i];
      const PointD q = poly[(i + 1) % n];
      // A horizontal side crosses no row centre under the half-open rule, and its slope would
      // divide by zero.
      if (p.y == q.y) continue;
      Edge e{p.x,
             p.y,
             q.x,
             q.y,
             std::min(p.y, q.y),
             std::max(p.y, q.y),
             (q.x - p.x) / (q.y - p.y),
             q.y > p.y ? 1 : -1};
      edges.push_back(e);
    }
  }
  if (edges.empty()) return;
  // Sorted by top, so that sides can join the active list through one index that only moves
  // forward.
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.ymin < r.ymin; });
  double ymin = edges.front().ymin;
  double ymax = ymin;
  for (const Edge& e : edges) ymax = std::max(ymax, e.ymax);
  const Rect c = ClipDevice();
  // Rows whose centre lies in [ymin, ymax).
  const int32_t y0 = std::max<int32_t>(c.top, static_cast<int32_t>(std::max(-1e9, std::ceil(ymin - 0.5))));
  // For a shape from y 2.5 to 5.5 the bounds are ceil(2.0) = 2 and ceil(5.0) = 5, so rows 2, 3 and
  // 4 are filled.
  const int32_t y1 = std::min<int32_t>(c.bottom, static_cast<int32_t>(std::min(1e9, std::ceil(ymax - 0.5))));

  std::vector<const Edge*> active;
  std::vector<std::pair<double, int32_t>> xs;
  size_t next = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    while (next < edges.size() && edges[next].ymin <= yc) active.push_back(&edges[next++]);
    // A side ending exactly on the row centre is dropped while one starting there is kept, so a
    // vertex where two sides continue downwards counts as one crossing and not two.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->ymax <= yc; }),
                 active.end());
    xs.clear();
    for (const Edge* e : active)
      if (e->ymin <= yc) xs.emplace_back(e->x0 + (yc - e->y0) * e->dxdy, e->dir);
    std::sort(xs.begin(), xs.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    int32_t wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += fillMode == WINDING ? xs[i].second : 1;
      // WINDING sums the directions and is inside while the sum is not zero; the other mode counts
      // crossings and is inside after an odd number.
      const bool inside = fillMode == WINDING ? wind != 0 : (wind & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre lies in [xa, xb).
      const double xa = std::clamp(xs[i].first, -1e9, 1e9);
      // The clamp keeps the conversion to int32_t within range for far-off crossings; SpanRop cuts
      // the span to the clip.
      const double xb = std::clamp(xs[i + 1].first, -1e9, 1e9);
      const int32_t px0 = static_cast<int32_t>(std::ceil(xa - 0.5));
      const int32_t px1 = static_cast<int32_t>(std::ceil(xb - 0.5));
      if (px0 < px1) SpanRop(code, b, y, px0, px1);
    }
  }
}

bool DC::Polyline(const Point* pts, int32_t n) {
  // No points or a single one draw nothing and succeed; a negative count fails.
  if (!pts || n < 2) return n >= 0;
  const Point saved = st_.cur;
  MoveTo(pts[0].x, pts[0].y);
  // A wide line is passed on whole, so its overlapping joins are filled once. Separate LineTo
  // calls would mix the joins twice, which shows with an inverting mix mode.
  if (!pathOpen_ && st_.pen && st_.pen->DrawsWide()) {
    std::vector<PointD> line;
    for (int32_t i = 0; i < n; ++i)
      line.push_back({double(pts[i].x + st_.viewport.x), double(pts[i].y + st_.viewport.y)});
    WidePolyline({line}, false, *st_.pen);
  } else {
    for (int32_t i = 1; i < n; ++i) LineTo(pts[i].x, pts[i].y);
  }
  // The current position is kept when drawing, but inside a path it stays at the last point, where
  // a following LineTo must continue.
  if (!pathOpen_) st_.cur = saved;
  return true;
}

bool DC::PolylineTo(const Point* pts, int32_t n) {
  if (!pts || n < 0) return false;
  for (int32_t i = 0; i < n; ++i) LineTo(pts[i].x, pts[i].y);
  return true;
}

bool DC::PolyPolyline(const Point* pts, const int32_t* counts, int32_t polylines) {
  if (!pts || !counts || polylines < 0) return false;
  for (int32_t k = 0; k < polylines; ++k) {
    Polyline(pts, counts[k]);
    // A negative count is skipped without moving the point pointer backwards.
    pts += std::max(counts[k], 0);
  }
  return true;
}

bool DC::PolyBezierTo(const Point* pts, int32_t n) {
  // Each curve takes three points, two controls and an end; the current position serves as its
  // start.
  if (!pts || n < 0 || n % 3 != 0) return false;
  for (int32_t i = 0; i < n; i += 3) {
    const Point c = st_.cur;
    std::vector<PointD> flat;
    const Point v = st_.viewport;
    FlattenCubic(PointD{double(c.x + v.x), double(c.y + v.y)},
                 PointD{double(pts[i].x + v.x), double(pts[i].y + v.y)},
                 PointD{double(pts[i + 1].x + v.x), double(pts[i + 1].y + v.y)},
                 PointD{double(pts[i + 2].x + v.x), double(pts[i + 2].y + v.y)}, flat);
    if (pathOpen_) {
      // The path keeps the unrounded points, so the curve stays smooth when it is later filled or
      // stroked wide.
      AddToPath(flat, false);
      st_.cur = pts[i + 2];
      continue;
    }
    // The flattened points are device coordinates, and LineTo adds the viewport origin again, so
    // it is taken off here.
    for (const PointD& p : flat) LineTo(Round(p.x) - v.x, Round(p.y) - v.y);
    st_.cur = pts[i + 2];
  }
  return true;
}

bool DC::PolyBezier(const Point* pts, int32_t n) {
  if (!pts || n < 1 || (n - 1) % 3 != 0) return false;
  const Point saved = st_.cur;
  MoveTo(pts[0].x, pts[0].y);
  PolyBezierTo(pts + 1, n - 1);
  if (!pathOpen_) st_.cur = saved;
  return true;
}

// Strokes figures given in device coordinates, one after the other. It neither uses nor moves the
// current position, and the dash pattern starts anew for each figure.
void DC::StrokeFigures(const std::vector<std::vector<PointD>>& lines, const std::vector<bool>& closed) {
  const Pen* pen = st_.pen;
  if (!pen || pen->IsNull()) return;
  for (size_t k = 0; k < lines.size(); ++k) {
    const auto& line = lines[k];
    if (line.empty()) continue;
    if (pen->DrawsWide()) {
      WidePolyline({line}, closed[k], *pen);
      continue;
    }
    int32_t style = 0;
    Point prev{Round(line[0].x), Round(line[0].y)};
    const Point first = prev;
    for (size_t i = 1; i < line.size(); ++i) {
      const Point p{Round(line[i].x), Round(line[i].y)};
      DeviceLine(prev, p, *pen, style);
      prev = p;
    }
    // The closing line continues the dash count and leaves out the first pixel, which the first
    // segment has already drawn.
    if (closed[k]) DeviceLine(prev, first, *pen, style);
  }
}

bool DC::Polygon(const Point* pts, int32_t n) {
  const int32_t counts[1] = {n};
  return PolyPolygon(pts, counts, 1);
}

bool DC::PolyPolygon(const Point* pts, const int32_t* counts, int32_t polygons) {
  if (!pts || !counts || polygons < 0) return false;
  std::vector<std::vector<PointD>> polys;
  const Point v = st_.viewport;
  for (int32_t k = 0; k < polygons; ++k) {
    // The counts are checked while the points are collected, so a bad one fails the call before
    // anything is drawn or added to the path.
    if (counts[k] < 0) return false;
    std::vector<PointD> poly;
    for (int32_t i = 0; i < counts[k]; ++i) poly.push_back({double(pts[i].x + v.x), double(pts[i].y + v.y)});
    pts += counts[k];
    polys.push_back(std::move(poly));
  }
  if (pathOpen_) {
    for (const auto& poly : polys) {
      if (poly.empty()) continue;
      path_.push_back({poly, true});
    }
    return true;
  }
  // The fill samples pixel centres, which lie half a pixel right of and below the integer
  // coordinates the outline is drawn through.
  std::vector<std::vector<PointD>> shifted = polys;
  for (auto& poly : shifted)
    for (PointD& p : poly) p = {p.x + 0.5, p.y + 0.5};
  // The fill comes first so that the outline lies on top of it.
  FillPolygons(shifted, st_.fillMode, st_.brush, detail::Rop2ToRop3(st_.rop2));
  std::vector<bool> closed(polys.size(), true);
  // A single point would otherwise be stroked as a dot by a wide round pen.
  for (auto& poly : polys)
    if (poly.size() < 2) poly.clear();
  StrokeFigures(polys, closed);
  return true;
}

bool DC::Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const Point v = st_.viewport;
  if (pathOpen_) {
    path_.push_back({{{double(l + v.x), double(t + v.y)},
                      {double(r + v.x), double(t + v.y)},
                      {double(r + v.x), double(b + v.y)},
                      {double(l + v.x), double(b + v.y)}},
                     true});
    return true;
  }
  // An empty rectangle succeeds without drawing.
  if (r - l < 1 || b - t < 1) return true;
  const Rect d{l + v.x, t + v.y, r + v.x, b + v.y};
  const uint8_t code = detail::Rop2ToRop3(st_.rop2);
  const Pen* pen = st_.pen;
  const bool hasPen = pen && !pen->IsNull();
  // For (0,0,10,5) the brush covers columns 0 to 8 and rows 0 to 3 here, against columns 1 to 8
  // and rows 1 to 3 inside a one-pixel pen.
  if (!hasPen) {
    // Without a pen the shape is one pixel smaller to the right and below, as the program's
    // rectangles were sized against.
    if (st_.brush && !st_.brush->IsNull())
      for (int32_t y = ClipTop(d.top), y1 = ClipBottom(d.bottom - 1); y < y1; ++y)
        SpanRop(code, st_.brush, y, d.left, d.right - 1);
    return true;
  }
  if (st_.brush && !st_.brush->IsNull())
    for (int32_t y = ClipTop(d.top + 1), y1 = ClipBottom(d.bottom - 1); y < y1; ++y)
      SpanRop(code, st_.brush, y, d.left + 1, d.right - 1);
  // The wide outline is centred on the border pixels and painted after the brush, so it covers the
  // margin of the fill.
  if (pen->Width() > 1) {
    WidePolyline({{{double(d.left), double(d.top)},
                   {double(d.right - 1), double(d.top)},
                   {double(d.right - 1), double(d.bottom - 1)},
                   {double(d.left), double(d.bottom - 1)}}},
                 true, *pen);
    return true;
  }
  // Frames at most two pixels wide or high take the span route whatever the pen's style, since
  // their opposite sides touch or coincide.
  if (d.Width() <= 2 || d.Height() <= 2 || pen->Style() == PS_SOLID) {
    // Solid frames as spans: every pixel once, also where the sides meet.
    const Brush pb = Brush::Solid(pen->Color());
    SpanRop(code, &pb, d.top, d.left, d.right);
    if (d.Height() > 1) SpanRop(code, &pb, d.bottom - 1, d.left, d.right);
    // The sides leave out the top and bottom rows, which are already drawn; mixing the corners
    // twice would undo them under an inverting mode.
    for (int32_t y = ClipTop(d.top + 1), y1 = ClipBottom(d.bottom - 1); y < y1; ++y) {
      SpanRop(code, &pb, y, d.left, d.left + 1);
      if (d.Width() > 1) SpanRop(code, &pb, y, d.right - 1, d.right);
    }
    return true;
  }
  // One counter runs through the four sides, and as each line leaves out its end, each corner is
  // drawn once, by the side that starts there.
  int32_t style = 0;
  DeviceLine({d.left, d.top}, {d.right - 1, d.top}, *pen, style);
  DeviceLine({d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, *pen, style);
  DeviceLine({d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}, *pen, style);
  DeviceLine({d.left, d.bottom - 1}, {d.left, d.top}, *pen, style);
  return true;
}

bool DC::Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const Point v = st_.viewport;
  if (pathOpen_) {
    // Four quarter arcs through the box's edge midpoints.
    const double cx = (l + r) / 2.0 + v.x;
    const double cy = (t + b) / 2.0 + v.y;
    const double rx = (r - l) / 2.0;
    const double ry = (b - t) / 2.0;
    // Distance of the control points as a fraction of the radius at which a cubic comes very close
    // to a quarter circle.
    constexpr double k = 0.5522847498307936;
    std::vector<PointD> pts;
    const PointD ctrl[12] = {{cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry},
                             {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy},
                             {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry},
                             {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy}};
    PointD p0{cx + rx, cy};
    pts.push_back(p0);
    // Each arc begins where the last one ended. The start point was pushed beforehand because
    // FlattenCubic does not emit it.
    for (int i = 0; i < 12; i += 3) {
      FlattenCubic(p0, ctrl[i], ctrl[i + 1], ctrl[i + 2], pts);
      p0 = ctrl[i + 2];
    }
    path_.push_back({pts, true});
    return true;
  }
  if (r - l < 1 || b - t < 1) return true;
  const Rect d{l + v.x, t + v.y, r + v.x, b + v.y};
  const uint8_t code = detail::Rop2ToRop3(st_.rop2);
  const Pen* pen = st_.pen;
  const bool hasPen = pen && !pen->IsNull();
  const Brush* brush = st_.brush && !st_.brush->IsNull() ? st_.brush : nullptr;
  // The middle of the first and last pixel: a box from 0 to 10 has its centre at 4.5, with a
  // radius of 4.75. Its top row then reaches about 1.52 to each side and covers columns 3 to 6.
  const double cx = (double(d.left) + d.right - 1) / 2.0;
  const double cy = (double(d.top) + d.bottom - 1) / 2.0;
  const double a = (double(d.right) - d.left) / 2.0 - 0.25;
  const double bb = (double(d.bottom) - d.top) / 2.0 - 0.25;
  const EllipseSpans outer{cx, cy, a, bb};
  const Brush pb = Brush::Solid(hasPen ? pen->Color() : 0);
  const int32_t w = hasPen ? std::max(pen->Width(), 1) : 0;

  if (w > 1) {
    const double hw = w / 2.0;
    const EllipseSpans ring{cx, cy, a + hw - 0.5, bb + hw - 0.5};
    const EllipseSpans inner{cx, cy, a - hw + 0.5, bb - hw + 0.5};
    // The ring reaches beyond the box, so the rows walked are extended by half the pen width,
    // rounded up.
    const int32_t extra = static_cast<int32_t>(std::ceil(hw));
    for (int32_t y = ClipTop(d.top - extra), y1 = ClipBottom(d.bottom + extra); y < y1; ++y) {
      bool any = false;
      const int32_t ol = ring.Left(y, any);
      if (!any) continue;
      const int32_t orr = ring.Right(y);
      bool anyIn = false;
      const int32_t il = inner.Left(y, anyIn);
      // Above and below the inner ellipse the row belongs wholly to the pen.
      if (!anyIn) {
        SpanRop(code, &pb, y, ol, orr + 1);
        continue;
      }
      const int32_t ir = inner.Right(y);
      SpanRop(code, &pb, y, ol, il);
      if (brush) SpanRop(code, brush, y, il, ir + 1);
      SpanRop(code, &pb, y, ir + 1, orr + 1);
    }
    return true;
  }

  for (int32_t y = ClipTop(d.top), y1 = ClipBottom(d.bottom); y < y1; ++y) {
    bool any = false;
    const int32_t xl = outer.Left(y, any);
    if (!any) continue;
    const int32_t xr = outer.Right(y);
    if (!hasPen) {
      if (brush) SpanRop(code, brush, y, xl, xr + 1);
      continue;
    }
    // Outline: the pixels of the shape with a neighbour outside it (above, below or beside).
    int32_t il = xl + 1;
    // il and ir bound the columns left to the brush. In row 1 of the 10 by 10 box the shape covers
    // 2 to 7 and the row above only 3 to 6, so the pen takes columns 2 and 7 and the brush 3 to 6.
    int32_t ir = xr - 1;
    for (int32_t ny : {y - 1, y + 1}) {
      bool nAny = false;
      const int32_t nl = outer.Left(ny, nAny);
      // With no shape on one side, the whole row is outline; the crossed bounds send it to the il
      // > ir case below.
      if (!nAny || ny < d.top || ny >= d.bottom) {
        il = xr + 1;
        ir = xl - 1;
        break;
      }
      il = std::max(il, nl);
      ir = std::min(ir, outer.Right(ny));
    }
    if (il > ir) {
      SpanRop(code, &pb, y, xl, xr + 1);
      continue;
    }
    SpanRop(code, &pb, y, xl, il);
    if (brush) SpanRop(code, brush, y, il, ir + 1);
    SpanRop(code, &pb, y, ir + 1, xr + 1);
  }
  return true;
}

bool DC::BeginPath() {
  // Drops an earlier path, finished or not, so that figures from two brackets never mix.
  AbortPath();
  pathOpen_ = true;
  return true;
}

bool DC::EndPath() {
  if (!pathOpen_) return false;
  pathOpen_ = false;
  // Filling and stroking test this flag and so refuse a path whose bracket is still open.
  pathDone_ = true;
  return true;
}

bool DC::AbortPath() {
  path_.clear();
  pathOpen_ = false;
  pathDone_ = false;
  return true;
}

bool DC::CloseFigure() {
  if (!pathOpen_ || path_.empty()) return false;
  // Only marks the figure: the line back to its start is drawn when it is stroked, and the next
  // LineTo begins a new figure.
  path_.back().closed = true;
  return true;
}

bool DC::FillPath() {
  if (!pathDone_) return false;
  std::vector<std::vector<PointD>> polys;
  for (const Figure& f : path_) {
    // Works on a copy moved by half a pixel, as PolyPolygon does, so that fill and outline line
    // up. Open figures are filled as well, because FillPolygons closes them.
    polys.push_back(f.pts);
    for (PointD& p : polys.back()) p = {p.x + 0.5, p.y + 0.5};
  }
  FillPolygons(polys, st_.fillMode, st_.brush, detail::Rop2ToRop3(st_.rop2));
  // The path is used up by this call, even when there is no brush to fill it with.
  AbortPath();
  return true;
}

bool DC::StrokePath() {
  if (!pathDone_) return false;
  std::vector<std::vector<PointD>> lines;
  std::vector<bool> closed;
  for (const Figure& f : path_) {
    lines.push_back(f.pts);
    // Unlike filling, stroking depends on this flag: an open figure gets no line back to its
    // start.
    closed.push_back(f.closed);
  }
  StrokeFigures(lines, closed);
  AbortPath();
  return true;
}

bool DC::StrokeAndFillPath() {
  if (!pathDone_) return false;
  // FillPath and StrokePath each discard the path they use, so the figures are kept aside and put
  // back, with the finished flag, between the two. Filling first leaves the outline on top.
  const std::vector<Figure> figures = path_;
  FillPath();
  path_ = figures;
  pathDone_ = true;
  return StrokePath();
}

}  // namespace plat
