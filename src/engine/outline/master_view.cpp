/*
 * Carries points, stems and guides from outline coordinates into those of a view, through an
 * optional placement that leaves values as they are when absent. Drawing and hit tests share MapX
 * and MapY, so a position is tested where it is mapped. Node points are first taken from one
 * master or a blend, then slanted, then mapped, and the mapped points can be used to extend the
 * view's bounds. In the stem calls kind 1 measures along y and other kinds along x. The free
 * functions at the end work on unmapped values.
 */
#include "engine/outline/master_view.h"

#include "engine/outline/contour.h"
#include "engine/glyph/hint_records.h"
#include "engine/outline/master_weights.h"
#include "engine/core/placement.h"

#include <algorithm>
#include <cstdlib>

MASTERVIEW::MASTERVIEW(int32_t m, const MASTERWEIGHTS* w, uint32_t f, const PLACEMENT* p, uint16_t other,
                       int16_t p1)
    : master(m), weights(w), placement(p), flags(f), parameter1(p1), otherMasters(other) {
  // Both boxes start empty so that the first extension sets them. The weights and placement are
  // held by pointer and must outlive the view.
  dirty.SetEmpty();
  second.SetEmpty();
}

int32_t MASTERVIEW::MapX(int32_t x) const { return placement ? placement->MapX(x) : x; }
int32_t MASTERVIEW::MapY(int32_t y) const { return placement ? placement->MapY(y) : y; }
PACKEDPOINT MASTERVIEW::Map(PACKEDPOINT p) const { return placement ? placement->MapPacked(p) : p; }

// Expects points that are already mapped, as MapNodePoints leaves them; unlike ExtendBoundsByStem
// it does no mapping itself.
void MASTERVIEW::ExtendBoundsByPoints(const uint8_t* node, const PACKEDPOINT* points) {
  int32_t n = NODE::PointCount(node);
  if (n == 0) return;
  for (int32_t j = 0; j < (n > 1 ? n : 1); ++j) ExtendBounds(points[j]);
}

// Adds the corners of the stem's strip. Without a placement, a horizontal stem at 100 with width
// 20 and a `second` box from x 0 to 500 adds (0,100), (500,100), (0,120) and (500,120).
void MASTERVIEW::ExtendBoundsByStem(int32_t position, int32_t width, int32_t kind) {
  bool horizontal = kind == 1;
  int32_t a = horizontal ? MapY(position) : MapX(position);
  int32_t b = horizontal ? MapY(position + width) : MapX(position + width);
  // The strip's length comes from `second` when that box holds something, otherwise from `dirty`.
  // It is read before the loop, so extending the bounds cannot alter it midway.
  bool across = second.xMin <= second.xMax && second.yMin <= second.yMax;
  int32_t from = across ? (horizontal ? second.xMin : second.yMin) : (horizontal ? dirty.xMin : dirty.yMin);
  int32_t to = across ? (horizontal ? second.xMax : second.yMax) : (horizontal ? dirty.xMax : dirty.yMax);
  for (int32_t edge : {a, b}) {
    for (int32_t along : {from, to}) {
      if (along < -32767 || along > 32767) continue;
      ExtendBounds(horizontal ? PACKEDPOINT{Wrap16(along), Wrap16(edge)}
                              : PACKEDPOINT{Wrap16(edge), Wrap16(along)});
    }
  }
}

int32_t MASTERVIEW::MapNodePoints(const uint8_t* node, int32_t masters, PACKEDPOINT* out, int32_t m,
                                  double slant) const {
  int32_t n = GetNodePoints(node, out, masters, m, weights);
  for (int32_t j = 0; j < n; ++j) {
    // The slant is applied before mapping because it is a ratio of outline units: at 0.2, a point
    // with y = 100 moves 20 to the right.
    if (slant != 0) out[j].x = Wrap16(out[j].x + RoundToInt32(slant * out[j].y));
    out[j] = Map(out[j]);
  }
  return n;
}

void MASTERVIEW::MapStem(const STEM& stem, int32_t* start, int32_t* end, int32_t kind) const {
  if (kind == 1) {
    *start = MapY(stem.position);
    *end = MapY(stem.Edge());
  } else {
    *start = MapX(stem.position);
    *end = MapX(stem.Edge());
  }
}

void MASTERVIEW::MapHorizontalGuide(int32_t* left, int32_t* right, const GUIDE& g, const BOUNDS& box) const {
  auto at = [&](int32_t x) {
    // In an enlarged view the slant is worked out from mapped distances, because rounding to whole
    // outline units first would magnify the error. At four times the size, slant 1000 and x = 25
    // give 100 * 0.1 = 10, whereas 2.5 rounded to a whole unit would map to 8 or 12. The minus
    // sign agrees with the other branch when MapY reverses y.
    if (placement && placement->sx > 1)
      return MapY(g.position) - RoundToInt32((MapX(x) - MapX(0)) * 0.0001 * g.slant);
    return MapY(GuidePositionAt(g, x));
  };
  *left = at(box.xMin);
  *right = at(box.xMax);
}

void MASTERVIEW::MapVerticalGuide(int32_t* bottom, int32_t* top, const GUIDE& g, const BOUNDS& box) const {
  auto at = [&](int32_t y) {
    if (placement && placement->sx > 1)
      return MapX(g.position) - RoundToInt32((MapY(y) - MapY(0)) * 0.0001 * g.slant);
    return MapX(GuidePositionAt(g, y));
  };
  *bottom = at(box.yMin);
  *top = at(box.yMax);
}

bool MASTERVIEW::IsNear(int32_t coordinate, PACKEDPOINT screen, int32_t kind, int32_t tolerance) const {
  int32_t mapped = kind == 1 ? MapY(coordinate) : MapX(coordinate);
  // The difference is taken in 64 bits so extreme mapped values cannot overflow, and a distance
  // equal to the tolerance still counts.
  return std::abs(int64_t{mapped} - (kind == 1 ? screen.y : screen.x)) <= tolerance;
}

bool MASTERVIEW::IsNearPoint(PACKEDPOINT point, PACKEDPOINT screen, int32_t tolerance) const {
  return IsNear(point.x, screen, 2, tolerance) && IsNear(point.y, screen, 1, tolerance);
}

// Returns 0 for the stem's position, 1 for its other edge and -1 for neither. On a stem thinner
// than the tolerance both may match, and the position wins.
int32_t MASTERVIEW::StemEdgeHit(const STEM& stem, PACKEDPOINT screen, int32_t kind, int32_t tolerance) const {
  if (IsNear(stem.position, screen, kind, tolerance)) return 0;
  if (IsNear(stem.Edge(), screen, kind, tolerance)) return 1;
  return -1;
}

// The slant counts ten-thousandths: position 300 with slant 500 at coordinate 200 gives 300 + 10 =
// 310.
int32_t GuidePositionAt(const GUIDE& guide, int32_t coordinate) {
  if (guide.slant == 0) return guide.position;
  return guide.position + RoundToInt32(coordinate * 0.0001 * guide.slant);
}

bool StemsOverlap(const STEM* stem, const STEM* stems, int32_t count, int32_t masters) {
  for (int32_t k = 0; k < count; ++k)
    for (int32_t m = 0; m < masters; ++m) {
      const STEM& a = stem[m];
      // The stems lie in groups of one per master, so with 4 masters, stem 2 in master 1 is at
      // index 9. An overlap in a single master is enough.
      const STEM& b = stems[static_cast<size_t>(k) * masters + m];
      if (RangesOverlap(a.position, a.Edge(), b.position, b.Edge())) return true;
    }
  return false;
}

int32_t FindStemAt(const STEM* stems, int32_t count, int32_t coordinate) {
  for (int32_t k = 0; k < count; ++k) {
    // Edge() may lie below the position, so the two are ordered first. Both ends count as inside,
    // and the lowest index wins where stems overlap.
    int32_t lo = std::min<int32_t>(stems[k].position, stems[k].Edge());
    int32_t hi = std::max<int32_t>(stems[k].position, stems[k].Edge());
    if (lo <= coordinate && coordinate <= hi) return k;
  }
  return -1;
}

bool ValueOnStemEdge(const STEM* stems, int32_t first, int32_t count, int32_t value) {
  for (int32_t k = first; k < first + count; ++k)
    if (stems[k].position == value || stems[k].Edge() == value) return true;
  return false;
}

int32_t BlendValues(const MASTERWEIGHTS& weights, const int16_t* values, int32_t stride, int32_t masters,
                    bool useY) {
  MASTERWEIGHTS w = weights;
  // The count is capped in a copy, so the blend covers no more than `masters` values and the
  // caller's weights stay as they were.
  w.count = std::min(w.count, masters);
  return useY ? w.BlendY(values, stride) : w.Blend(values, stride);
}
