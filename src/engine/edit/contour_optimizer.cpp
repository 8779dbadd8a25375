// The outline optimiser: aligning, smoothing, extreme points and merging at four times size.

#include "engine/edit/contour_optimizer.h"

#include "engine/curves/curve_fitter.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/node_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace noderecords;

namespace {

// Components are widened before the absolute value is taken, so neither it nor the sum can
// overflow 32 bits.
int64_t AbsSum(const IPOINT& a, const IPOINT& b) {
  return std::llabs(int64_t{a.x}) + std::llabs(int64_t{a.y}) + std::llabs(int64_t{b.x}) + std::llabs(int64_t{b.y});
}

// The join between a and b is bent a little: not nearly parallel, yet |a x b| / divisor
// below the sum of their components; both long enough to turn.
bool SlightlyBent(const IPOINT& a, const IPOINT& b, int64_t divisor, int64_t minimumSquared) {
  // With a = (100,0) and b = (100,8) the cross product is 800 and the sum 208: 2 * 800 is not
  // below 208, so the join is bent; 800 / 4 = 200 is below it but 800 / 3 = 266 is not, so divisor
  // 3 accepts smaller bends than divisor 4.
  return !NearlyParallel(a, b) && std::llabs(a.Cross(b)) / divisor < AbsSum(a, b) && a.SquaredLength() > minimumSquared &&
         b.SquaredLength() > minimumSquared;
}

DPOINT ToD(const IPOINT& p) { return {double(p.x), double(p.y)}; }

// The polyline of a cubic with its start at step 0: count + 1 points.
int32_t StepPolyline(const BEZIER& b, int32_t steps, STEPPOINT* out) {
  out[0] = {b.p0.x, b.p0.y, 0};
  return b.FlattenSteps(out + 1, steps);
}

// Mean distance of the candidate's points (its end excepted) from the curves' polylines;
// negative when a point lies farther than the tolerance.
double MeanDistance(const BEZIER& candidate, const BEZIER* curves, int32_t curveCount, int32_t steps,
                    int32_t tolerance) {
  IPOINT points[kFlattenMaxPoints];
  const int32_t n = candidate.Flatten(points, steps);
  // There is room for two curves, so curveCount may be at most 2, and steps must keep each
  // flattened curve within kFlattenMaxPoints.
  STEPPOINT lines[2][kFlattenMaxPoints + 1];
  int32_t counts[2];
  for (int32_t k = 0; k < curveCount; ++k) counts[k] = StepPolyline(curves[k], steps, lines[k]);
  double total = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    double best = -1;
    for (int32_t k = 0; k < curveCount; ++k) {
      if (counts[k] < 1) continue;
      HITRECORD hit;
      hit.Init(points[i].x, points[i].y, tolerance);
      // With two curves each point counts its distance to the nearer one, so the candidate need
      // not know where the first ends.
      if (hit.NearestOnSteps(curves[k], lines[k], counts[k]) && (best < 0 || hit.distanceSquared < best))
        best = hit.distanceSquared;
    }
    if (best < 0) return -1;
    total += std::sqrt(best);
  }
  // The mean is over distances, not squares: squared distances 9 and 25 give (3 + 5) / 2 = 4.
  return n > 1 ? total / (n - 1) : 0;
}

BEZIER CubicOf(const CONTOUR& c, int32_t i, int32_t m) {
  // Node i must be a curve node with a node before it: point 0 of a node is its end, points 1 and
  // 2 are the controls, and the start is the end of node i - 1.
  BEZIER b;
  b.Set(ToIPoint(PointOf(c, i - 1, 0, m)), ToIPoint(PointOf(c, i, 1, m)), ToIPoint(PointOf(c, i, 2, m)),
        ToIPoint(PointOf(c, i, 0, m)));
  return b;
}

void SetControls(CONTOUR& c, int32_t i, int32_t m, const BEZIER& b) {
  // Only the controls are written; the end points stay where they are, so neighbouring segments
  // are not disturbed.
  NODE::SetPoint(c.GetNode(i), c.Masters(), 1, m, {Wrap16(b.p1.x), Wrap16(b.p1.y)});
  NODE::SetPoint(c.GetNode(i), c.Masters(), 2, m, {Wrap16(b.p2.x), Wrap16(b.p2.y)});
}

}  // namespace

// The cross product grows with the square of the length and the sum only linearly, so long vectors
// must agree better: (10,0) and (10,1) pass with 20 < 21, while (100,0) and (100,10) fail with
// 2000 against 210.
bool NearlyParallel(const IPOINT& a, const IPOINT& b) { return 2 * std::llabs(a.Cross(b)) < AbsSum(a, b); }

int32_t CONTOUROPTIMIZER::SetGlyph(GLYPH* g) {
  glyph = g;
  if (!g) return 0;
  // Cleared first, so a glyph without hints does not keep the stem counts of the one before.
  hStemCount = vStemCount = 0;
  if (g->hints) {
    hStems = STEMARRAY(g->hints->Masters(), 1);
    vStems = STEMARRAY(g->hints->Masters(), 1);
    g->hints->ExportStems(g, hStems, vStems, &hStemCount, &vStemCount);
  }
  // Both limits are derived here at the working size, 4 * 12 = 48 and 4 * 3 = 12 by default, so
  // changes to mergeDeviation or pointTolerance take effect only with the next SetGlyph.
  mergeLimit = kScale * mergeDeviation;
  hitTolerance = static_cast<int32_t>(kScale * pointTolerance);
  return 1;
}

bool CONTOUROPTIMIZER::OnStem(const STEMARRAY& stems, int32_t count, int32_t master, int32_t c) const {
  if (!glyph || !glyph->hints || master < 0 || master >= stems.Width()) return false;
  const int32_t n = std::min(count, stems.Count());
  for (int32_t i = 0; i < n; ++i) {
    // The array holds one row per stem with one entry per master. The match is exact: an edge at
    // 100 is met by c = 400, not by 401.
    const STEM& s = stems.Data()[static_cast<size_t>(i) * stems.Width() + master];
    // The stems are in glyph units and the outline is at the working size.
    if (c == kScale * s.position || c == kScale * s.Edge()) return true;
  }
  return false;
}

bool CONTOUROPTIMIZER::OnHStem(int32_t master, int32_t c) const { return OnStem(hStems, hStemCount, master, c); }
bool CONTOUROPTIMIZER::OnVStem(int32_t master, int32_t c) const { return OnStem(vStems, vStemCount, master, c); }

int32_t CONTOUROPTIMIZER::RefitCurve(BEZIER* c, const DPOINT& startTangent, const DPOINT& endTangent) const {
  CURVEFITTER fitter;
  fitter.Start(ToD(c->p0));
  fitter.AddCurve(*c);
  BEZIER candidate;
  fitter.FitCurve(&candidate, startTangent, endTangent, steps);
  const double mean = MeanDistance(candidate, c, 1, steps, hitTolerance);
  // The mean is measured at the working size, where the default limit of 3.0 is 0.75 glyph units.
  // Written as a negation, the test also refuses a mean that is not a number.
  if (mean < 0 || !(mean < maximumMeanDeviation)) return 0;
  // A fit that returns the same controls does not count as a change, so Optimize can still report
  // 0.
  if (candidate.p1 == c->p1 && candidate.p2 == c->p2) return 0;
  *c = candidate;
  return 1;
}

int32_t CONTOUROPTIMIZER::RefitNode(int32_t node, int32_t m, const DPOINT& startTangent, const DPOINT& endTangent) {
  BEZIER c = CubicOf(*glyph, node, m);
  const DPOINT start = startTangent.x == 0 && startTangent.y == 0 ? ToD(c.p1 - c.p0) : startTangent;
  // End tangents point back into the curve, from p3 toward p2, which is why SmoothMaster negates
  // the direction of travel before passing one.
  const DPOINT end = endTangent.x == 0 && endTangent.y == 0 ? ToD(c.p2 - c.p3) : endTangent;
  if (!RefitCurve(&c, start, end)) return 0;
  SetControls(*glyph, node, m, c);
  return 1;
}

bool CONTOUROPTIMIZER::MergeCurves(const BEZIER& a, const BEZIER& b, BEZIER* result) const {
  const IPOINT da = a.p3 - a.p0, db = b.p3 - b.p0;
  // Curves that run in opposite directions along an axis are not merged, as a turn lies between
  // them: 40 units right followed by 10 left is refused. An extent of zero agrees with either
  // direction.
  if (da.x != 0 && db.x != 0 && (da.x > 0) != (db.x > 0)) return false;
  if (da.y != 0 && db.y != 0 && (da.y > 0) != (db.y > 0)) return false;
  CURVEFITTER fitter;
  fitter.Start(ToD(a.p0));
  fitter.AddCurve(a);
  fitter.AddCurve(b);
  BEZIER candidate;
  fitter.FitCurve(&candidate, ToD(a.p1 - a.p0), ToD(b.p2 - b.p3), steps);
  const BEZIER both[2] = {a, b};
  const double mean = MeanDistance(candidate, both, 2, steps, hitTolerance);
  if (mean < 0 || !(mean < mergeLimit)) return false;
  *result = candidate;
  return true;
}

int32_t CONTOUROPTIMIZER::MergePass() {
  GLYPH& g = *glyph;
  const int32_t masters = g.Masters();
  int32_t merged = 0;
  // Node i is the one that would disappear, so the scan needs a neighbour on both sides.
  for (int32_t i = 1; i + 1 < g.NodeCount();) {
    const uint8_t kind = KindOf(g, i), next = KindOf(g, i + 1);
    if (kind == NODE_LINE && next == NODE_LINE) {
      bool close = true;
      for (int32_t m = 0; m < masters && close; ++m) {
        const ILINE joined = {ToIPoint(PointOf(g, i - 1, 0, m)), ToIPoint(PointOf(g, i + 1, 0, m))};
        const PACKEDPOINT middle = PointOf(g, i, 0, m);
        HITRECORD hit;
        hit.Init(middle.x, middle.y, hitTolerance);
        // By default the tolerance allows a squared distance of 144, but 2 * d^2 <= 48 asks for at
        // most 24, so the merge limit decides, at a little under 5 working units.
        close = joined.HitTest(hit) && hit.distanceSquared <= double(hitTolerance) * hitTolerance &&
                2 * hit.distanceSquared <= mergeLimit;
      }
      if (close) {
        g.OnNodesRemoved(nullptr, i, 1);
        g.DeleteNode(i);
        merged = 1;
      }
      // The scan advances even after a merge, so the lengthened line is not tried against the next
      // one in this pass. A merged curve, by contrast, stays at i and is tried again.
      ++i;
    } else if (kind == NODE_CURVE && next == NODE_CURVE) {
      std::vector<BEZIER> joined(static_cast<size_t>(masters));
      bool close = true;
      for (int32_t m = 0; m < masters && close; ++m)
        close = MergeCurves(CubicOf(g, i, m), CubicOf(g, i + 1, m), &joined[static_cast<size_t>(m)]);
      if (close) {
        g.OnNodesRemoved(nullptr, i, 1);
        g.DeleteNode(i);
        // After the deletion node i is the former second curve. It already holds the right end
        // point, and its start is now the first curve's start, so only the controls change.
        for (int32_t m = 0; m < masters; ++m) SetControls(g, i, m, joined[static_cast<size_t>(m)]);
        merged = 1;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
  return merged;
}

int32_t CONTOUROPTIMIZER::AlignSegment(int32_t m, int32_t p, int32_t q) {
  GLYPH& g = *glyph;
  PACKEDPOINT a = PointOf(g, p, 0, m), b = PointOf(g, q, 0, m);
  const PACKEDPOINT before[2] = {a, b};
  const bool keepStems = flags & 0x1;
  auto align = [&](int16_t& pa, int16_t& qa, int16_t pb, int16_t qb, bool horizontal) {
    const int32_t major = std::abs(pb - qb), minor = std::abs(pa - qa);
    // For (0,10) to (200,30) the major extent is 200, the minor 20 and the slope 0.1, which passes
    // the default limits of 50 and 0.2. A minor extent of 0 is aligned already.
    if (minor == 0 || major == 0 || major < minimumLength || double(minor) / major > maximumSlope) return false;
    if (keepStems) {
      const bool onP = horizontal ? OnHStem(m, pa) : OnVStem(m, pa);
      const bool onQ = horizontal ? OnHStem(m, qa) : OnVStem(m, qa);
      if (onP && onQ) return false;
      // The point off the stem moves to the level of the one on it. With both on stems, neither
      // may move.
      if (onP != onQ) {
        (onP ? qa : pa) = onP ? pa : qa;
        return true;
      }
    }
    // A horizontal segment ending at 0 keeps that level; otherwise the second point takes the
    // level of the first.
    if (horizontal && qa == 0)
      pa = 0;
    else
      qa = pa;
    return true;
  };
  if (!align(a.y, b.y, a.x, b.x, true)) align(a.x, b.x, a.y, b.y, false);
  if (a == before[0] && b == before[1]) return 0;
  NODE::SetPoint(g.GetNode(p), g.Masters(), 0, m, a);
  NODE::SetPoint(g.GetNode(q), g.Masters(), 0, m, b);
  return 1;
}

int32_t CONTOUROPTIMIZER::SmoothMaster(int32_t m) {
  GLYPH& g = *glyph;
  int32_t changed = 0;
  const int64_t minimum = minimumSquaredLength;
  for (int32_t s = 0; s < g.NodeCount();) {
    const int32_t e = g.FindContourEnd(s);
    auto nextOf = [&](int32_t i) { return i == e ? s : i + 1; };
    auto point = [&](int32_t i) { return ToIPoint(PointOf(g, i, 0, m)); };
    for (int32_t i = s + 1; i <= e; ++i) {
      const uint8_t kind = KindOf(g, i);
      const int32_t next = nextOf(i);
      // A line that meets a curve is left out, since moving its end would also move the curve's
      // end and change the angle of the join.
      if (kind == NODE_LINE && (flags & 0x80000) && KindOf(g, i - 1) != NODE_CURVE && KindOf(g, next) != NODE_CURVE) {
        changed |= AlignSegment(m, i - 1, i);
      } else if (kind == NODE_CURVE && (flags & 0x10000)) {
        BEZIER c = CubicOf(g, i, m);
        const IPOINT v = c.p1 - c.p0;
        if (KindOf(g, i - 1) == NODE_CURVE) {
          const BEZIER before = CubicOf(g, i - 1, m);
          const IPOINT j = before.p3 - before.p2;
          if (SlightlyBent(j, v, 4, minimum)) {
            // An axis-parallel tangent wins over a slanted one: (100,4) meeting (100,0) gives
            // (100,0). Two slanted tangents are averaged, so (100,4) and (100,10) give (100,7).
            IPOINT d = j;
            if (j.x && j.y && v.x && v.y)
              d = {(j.x + v.x) / 2, (j.y + v.y) / 2};
            else if (j.x && j.y)
              d = v;
            changed |= RefitNode(i, m, ToD(d), {0, 0});
            // Both curves get the same line through the shared point, here reversed because it is
            // an end tangent. Either re-fit may be refused on its own.
            changed |= RefitNode(i - 1, m, {0, 0}, ToD(IPOINT{0, 0} - d));
          }
        } else {
          // A line, or the closing segment into the contour's start.
          const IPOINT l = i - 1 == s ? point(s) - point(e) : point(i - 1) - point(i - 2);
          if (SlightlyBent(l, v, 3, minimum)) changed |= RefitNode(i, m, ToD(l), {0, 0});
        }
        if (KindOf(g, next) != NODE_CURVE || next == s) {
          // Read again because the steps above may have changed the controls. A following curve is
          // skipped here, as that join is handled when the loop reaches it.
          c = CubicOf(g, i, m);
          const IPOINT n = point(next) - c.p3, w = c.p3 - c.p2;
          if (SlightlyBent(n, w, 3, minimum)) changed |= RefitNode(i, m, {0, 0}, ToD(IPOINT{0, 0} - n));
        }
      }
    }
    // The closing segment has no node of its own, so the loop over nodes does not reach it.
    if ((flags & 0x80000) && e > s && KindOf(g, e) != NODE_CURVE && point(e) != point(s))
      changed |= AlignSegment(m, e, s);
    s = e + 1;
  }
  return changed;
}

int32_t CONTOUROPTIMIZER::Optimize(int32_t m) {
  if (!glyph || glyph->NodeCount() == 0 || m < 0 || m >= glyph->Masters()) return 0;
  GLYPH& g = *glyph;
  // Four times the size must still fit the stored coordinates.
  BOUNDS box;
  g.GetBounds(&box, m);
  const int32_t reach = std::max({std::abs(int32_t{box.xMin}), std::abs(int32_t{box.xMax}),
                                  std::abs(int32_t{box.yMin}), std::abs(int32_t{box.yMax})});
  // A coordinate of 8191 becomes 32764 and fits; 8192 becomes 32768 and is refused before anything
  // is changed.
  if (reach * kScale > 32767) return 0;
  bool splines = false;
  if (g.HasOffCurve()) {
    if (g.Masters() > 1) return 0;
    g.ClearData();
    g.AllSplinesToCubic(0);
    splines = true;
  }
  int32_t result = 0;
  // From here to the matching Scale the stem tests and limits expect this size, so no return may
  // come between the two.
  g.Scale(m, {kScale, kScale}, {0, 0}, 0);
  if (g.Masters() == 1 && (flags & 0x20000)) result |= g.AddExtremePoints(0, 0.0);
  if (flags & 0x40000) result |= MergePass();
  result |= SmoothMaster(m);
  g.Scale(m, {1 / kScale, 1 / kScale}, {0, 0}, 0);
  // The outline was made cubic above, so it goes back to splines even when nothing else changed.
  if (splines) g.ConvertToSplines(0);
  if (result) g.RecomputeSmoothFlags(0);
  return result ? 1 : 0;
}
