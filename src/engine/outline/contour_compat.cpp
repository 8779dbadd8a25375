/*
 * Decides whether two outlines match in structure and, on request, in shape. IsCompatible returns
 * 0 at the first mismatch: without flag value 1 it compares contour counts alone, with it node
 * counts and the placing of moves, and with value 2 added also the geometry. For the geometry,
 * ShapeAt measures the segment at a node in both outlines, SegmentsDiffer judges the pair, and
 * ContoursDiffer then compares the point layout of whole contours. The structural walk has to come
 * first, because the later loops use one outline's indexes for both.
 */
#include "engine/outline/contour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

DPOINT PointAt(const uint8_t* node, int32_t masters, int32_t j, int32_t m) {
  return ToDPoint(NODE::Point(node, masters, j, m));
}

double Cross(const DPOINT& a, const DPOINT& b) { return a.x * b.y - a.y * b.x; }

// The segment that ends at node i of one master, as a cubic (lines with their ends as
// controls), and the measures the test compares.
struct SEGMENTSHAPE {
  double chord = 0, polygon = 0, bulge = 0, turn = 0;
};

SEGMENTSHAPE ShapeAt(const CONTOUR& c, int32_t i, int32_t m) {
  const int32_t masters = c.Masters();
  const uint8_t* node = c.GetNode(i);
  const uint8_t* previous = i > 0 ? c.GetNode(i - 1) : node;
  const DPOINT start = PointAt(previous, masters, 0, m), end = PointAt(node, masters, 0, m);
  const bool curve = NODE::Kind(node) == NODE_CURVE;
  const DPOINT c1 = curve ? PointAt(node, masters, 1, m) : start, c2 = curve ? PointAt(node, masters, 2, m) : end;
  SEGMENTSHAPE s;
  s.chord = start.Distance(end);
  s.polygon = start.Distance(c1) + c1.Distance(c2) + c2.Distance(end);
  // Twice the signed area of the polygon start, c1, c2, end. For (0,0), (0,30), (40,30), (40,0) it
  // is -2400 and the polygon length is 100, so the bulge is -24; the sign tells the side, and a
  // line gives 0.
  const double area = Cross(start, c1) + Cross(c1, c2) + Cross(c2, end) + Cross(end, start);
  s.bulge = s.polygon > 0 ? area / s.polygon : 0;
  // The turn from the segment into the next one (a contour's last node turns into its move).
  const int32_t last = c.FindContourEnd(i);
  const uint8_t* next = c.GetNode(i < last ? i + 1 : c.FindContourStart(i));
  const DPOINT in = NormalizeVector(end - (curve ? c2 : start));
  const DPOINT toward = NODE::Kind(next) == NODE_CURVE ? PointAt(next, masters, 1, m) : PointAt(next, masters, 0, m);
  const DPOINT out = NormalizeVector(toward - end);
  // The cross product of two unit directions is the sine of the angle between them, signed by the
  // side of the turn.
  s.turn = Cross(in, out);
  return s;
}

bool SegmentsDiffer(const SEGMENTSHAPE& a, const SEGMENTSHAPE& b) {
  // True when the values fall on opposite sides of the whole band: for 5 and 40, the pair 4 and 41
  // is apart, while 6 and 400 is not.
  auto apart = [](double u, double v, double low, double high) {
    return (u < low && v > high) || (v < low && u > high);
  };
  if (apart(a.chord, b.chord, 5, 40)) return true;
  if (apart(a.polygon, b.polygon, 5, 30)) return true;
  // Two tiny segments pass before bulge and turn are looked at, since a step of one unit can swing
  // their direction widely.
  if (a.polygon < 3 && b.polygon < 3) return false;
  const double ba = std::fabs(a.bulge), bb = std::fabs(b.bulge);
  if (ba > 100 || bb > 100) {
    if (apart(a.bulge, b.bulge, -50, 50)) return true;
    if (ba - bb > std::min(ba, bb)) return true;
  }
  const double ta = std::fabs(a.turn), tb = std::fabs(b.turn);
  // A nearly straight join against a sharp one: 0.1 and 0.9 differ, 0.1 and 0.5 do not.
  if ((ta < 0.17 && tb > 0.8) || (tb < 0.17 && ta > 0.8)) return true;
  if (!(ta < 0.17 && tb < 0.17) && apart(a.turn, b.turn, -0.17, 0.17)) return true;
  return false;
}

// Where the contour's points lie in the thirds of its box, compared between the outlines.
bool ContoursDiffer(const CONTOUR& a, const CONTOUR& b, int32_t first, int32_t last, int32_t masters) {
  int64_t sum = 0, count = 0;
  for (int32_t m = 0; m < masters; ++m) {
    IBOUNDS boxA, boxB;
    for (int32_t i = first; i <= last; ++i) {
      boxA.Include(ToIPoint(NODE::Point(a.GetNode(i), a.Masters(), 0, m)));
      boxB.Include(ToIPoint(NODE::Point(b.GetNode(i), b.Masters(), 0, m)));
    }
    const int64_t wa = (int64_t{boxA.xMax} - boxA.xMin) / 3, wb = (int64_t{boxB.xMax} - boxB.xMin) / 3;
    const int64_t ha = (int64_t{boxA.yMax} - boxA.yMin) / 3, hb = (int64_t{boxB.yMax} - boxB.yMin) / 3;
    for (int32_t i = first; i <= last; ++i) {
      const PACKEDPOINT p = NODE::Point(a.GetNode(i), a.Masters(), 0, m);
      const PACKEDPOINT q = NODE::Point(b.GetNode(i), b.Masters(), 0, m);
      // A box narrower than 3 units has a third of 0, so that axis is skipped rather than divided
      // by. With a width of 90, an offset of 45 falls in third 1.
      if (wa && wb) sum += std::llabs((p.x - int64_t{boxA.xMin}) / wa - (q.x - int64_t{boxB.xMin}) / wb);
      if (ha && hb) sum += std::llabs((p.y - int64_t{boxA.yMin}) / ha - (q.y - int64_t{boxB.yMin}) / hb);
      ++count;
    }
  }
  // Differs when the points are off by more than two thirds of a cell on average: for 6 points a
  // sum of 4 gives 1.5 and passes, a sum of 5 gives 1.2 and differs.
  return sum > 0 && double(count) / double(sum) < 1.5;
}

}  // namespace

int32_t CONTOUR::IsCompatible(const CONTOUR* other, int32_t flags) const {
  if (!other) return 0;
  if (nodeCount == 0 && other->nodeCount == 0) return 1;
  if (!(flags & 1)) return CountContours() == other->CountContours() ? 1 : 0;
  if (nodeCount != other->nodeCount) return 0;
  for (int32_t i = 0; i < nodeCount; ++i) {
    const uint8_t a = NODE::Kind(GetNode(i)), b = NODE::Kind(other->GetNode(i));
    if (NODE::IsOffCurve(GetNode(i)) || NODE::IsOffCurve(other->GetNode(i))) return 0;
    // A line may face a curve, as ShapeAt measures both as cubics; moves must line up so that
    // contour ends found here hold for other as well.
    if ((a == NODE_MOVE) != (b == NODE_MOVE)) return 0;
  }
  if (!(flags & 2)) return 1;
  // Masters beyond the smaller count are left out of the comparison.
  const int32_t compared = std::min(masters, other->masters);
  for (int32_t i = 0; i < nodeCount; ++i)
    for (int32_t m = 0; m < compared; ++m)
      if (SegmentsDiffer(ShapeAt(*this, i, m), ShapeAt(*other, i, m))) return 0;
  for (int32_t first = 0; first < nodeCount;) {
    const int32_t last = FindContourEnd(first);
    if (last > first && ContoursDiffer(*this, *other, first, last, compared)) return 0;
    first = last + 1;
  }
  return 1;
}
