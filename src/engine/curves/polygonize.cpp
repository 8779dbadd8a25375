/*
 * Turns the nodes of an outline into polygons of integer points mapped through a view, and finds
 * the polygon nearest to a given point. POLYGONIZE::Init stores the settings and empties the
 * buffer; BuildContourPolygons then lets a Builder walk the nodes and append to the context's
 * buffer, curves passing through Cubic on the way. The context's count covers the polygon being
 * built and total the whole buffer, so a polygon is rejected by taking count off total. At the end
 * the buffer passes from the context to the caller.
 */
#include "engine/curves/polygonize.h"

#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "engine/outline/master_view.h"
#include "engine/core/rects.h"
#include "engine/outline/segments.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

POLYGONIZE::~POLYGONIZE() { std::free(points); }

void POLYGONIZE::Init(const CONTOUR* c, const MASTERVIEW* v, const IRECT* clipRect, int32_t* countOut,
                      double slantFactor, uint16_t f, SegmentFilter segmentFilter, void* context) {
  contour = c;
  view = v;
  clip = clipRect;
  pointCount = countOut;
  slant = slantFactor;
  flags = f;
  filter = segmentFilter;
  filterContext = context;
  std::free(points);
  points = nullptr;
  count = total = capacity = 0;
}

int32_t POLYGONIZE::AddPoint(int32_t x, int32_t y) {
  constexpr int32_t kGrowth = 2048;
  if (total >= capacity) {
    constexpr int32_t kMost = INT32_MAX / int32_t(sizeof(IPOINT));
    if (capacity >= kMost) throw EngineException(ErrCode::kMemFullError, "polygon points");
    // By half at least: a whole traced page must not be copied once per step.
    const int32_t grown = static_cast<int32_t>(std::min<int64_t>(kMost, int64_t{capacity} + std::max(kGrowth, capacity / 2)));
    // The result goes into a separate pointer: when realloc fails, points still holds the old
    // block and the destructor can free it.
    void* block = std::realloc(points, sizeof(IPOINT) * static_cast<size_t>(grown));
    if (!block) throw EngineException(ErrCode::kMemFullError, "polygon points");
    points = static_cast<IPOINT*>(block);
    capacity = grown;
  }
  points[total++] = {x, y};
  return ++count;
}

namespace {

DPOINT Mid(const DPOINT& a, const DPOINT& b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Emits only end points, so the caller must already have stored the curve's start. The split count
// is shared by reference between both halves, which bounds the whole recursion and not just its
// depth. For (0,0), (0,40), (40,40), (40,0) the curve's midpoint is (20,30) and the chord's
// (20,0); the distance of 30 exceeds a tolerance of 0.5, so the curve is cut at (20,30).
void Halve(const BEZIER& b, void (*callback)(int32_t, int32_t, void*), double tolerance, void* context,
           int32_t& splits) {
  const DPOINT p0 = ToDPoint(b.p0), p1 = ToDPoint(b.p1), p2 = ToDPoint(b.p2), p3 = ToDPoint(b.p3);
  const DPOINT a = Mid(p0, p1), m = Mid(p1, p2), c = Mid(p2, p3);
  const DPOINT ab = Mid(a, m), bc = Mid(m, c), mid = Mid(ab, bc);
  const DPOINT chord = Mid(p0, p3);
  if (splits <= 60 && mid.Distance(chord) >= tolerance) {
    ++splits;
    const IPOINT r = RoundPoint(mid);
    Halve({b.p0, RoundPoint(a), RoundPoint(ab), r}, callback, tolerance, context, splits);
    Halve({r, RoundPoint(bc), RoundPoint(c), b.p3}, callback, tolerance, context, splits);
    return;
  }
  callback(b.p3.x, b.p3.y, context);
}

}  // namespace

void FlattenCubic(const BEZIER& curve, void (*callback)(int32_t, int32_t, void*), double tolerance,
                  void* context) {
  int32_t splits = 0;  // one curve's own count
  Halve(curve, callback, tolerance, context, splits);
}

namespace {

constexpr int32_t kMaxPolygons = 2047;

// Serves a single run: polygons_ and full_ get their starting values from the initialisers, and
// Run does not reset them.
class Builder {
public:
  explicit Builder(POLYGONIZE& ctx) : ctx_(ctx) {}

  int32_t Run(IPOINT** points, int32_t** counts);

private:
  // Drops a point equal to its predecessor. The count test comes first so that a polygon's first
  // point is not compared with the previous polygon's last one, or read from before the buffer.
  void Append(const IPOINT& p) {
    if (ctx_.count > 0 && ctx_.points[ctx_.total - 1] == p) return;
    ctx_.AddPoint(p.x, p.y);
  }
  void AppendAlways(const IPOINT& p) { ctx_.AddPoint(p.x, p.y); }
  IPOINT Last() const { return ctx_.points[ctx_.total - 1]; }
  void Cubic(const BEZIER& b);
  // Raises the quadratic to a cubic whose inner controls lie two thirds of the way to the control
  // point: (0,0), (30,60), (60,0) gives the controls (20,40) and (40,40).
  void Quad(const IPOINT& start, const IPOINT& control, const IPOINT& end) {
    Cubic({start, (start + control * 2) / 3, (end + control * 2) / 3, end});
  }
  void Finish();

  POLYGONIZE& ctx_;
  // A polygon is kept only when it has more points than this.
  int32_t minimum_ = 1;
  IPOINT start_{0, 0};
  bool startOpen_ = false;
  // True while offCurve_ holds a control point whose quadratic has no end point yet.
  bool pending_ = false;
  IPOINT offCurve_{0, 0};
  int32_t counts_[kMaxPolygons] = {};
  int32_t polygons_ = 0;
  bool full_ = false;
};

// Expects the curve's start to be the last stored point. A curve that is clipped, filtered out or
// out of range still adds its end point, because the next segment starts from Last().
void Builder::Cubic(const BEZIER& b) {
  if (ctx_.clip) {
    IRECT box = b.ControlBox();
    box.Inflate(1);
    if (IRECT::Intersection(box, *ctx_.clip).IsEmpty()) return AppendAlways(b.p3);
  }
  if (ctx_.filter && !ctx_.filter(ctx_.filterContext, b.ControlBox())) return AppendAlways(b.p3);
  if (ctx_.flags & POLYGONIZE::kSubdivide) {
    FlattenCubic(b, POLYGONIZE::AddPointCallback, 0.5, &ctx_);
    return;
  }
  if (b.IsOutOfRange()) return AppendAlways(b.p3);
  IPOINT out[kFlattenMaxPoints];
  const int32_t n = b.Flatten(out, 30);
  for (int32_t k = 0; k < n; ++k) AppendAlways(out[k]);
}

// Closes and records the current polygon, or takes its points back off the buffer. A waiting
// control point is used up by a last quadratic to the start, even on an open contour; otherwise
// only contours without the open mark get their start repeated. Closing must come before the count
// is stored, as it adds points.
void Builder::Finish() {
  if (ctx_.count > minimum_) {
    if (pending_) {
      Quad(Last(), offCurve_, start_);
    } else if (!startOpen_ && Last() != start_) {
      AppendAlways(start_);
    }
    if (polygons_ < kMaxPolygons) {
      counts_[polygons_++] = ctx_.count;
    } else {
      ctx_.total -= ctx_.count;
      full_ = true;
    }
  } else {
    ctx_.total -= ctx_.count;
  }
  ctx_.count = 0;
  pending_ = false;
}

int32_t Builder::Run(IPOINT** points, int32_t** counts) {
  *points = nullptr;
  if (counts) *counts = nullptr;
  const CONTOUR* c = ctx_.contour;
  if (!c || c->NodeCount() == 0 || !ctx_.view) return -1;
  minimum_ = (ctx_.flags & POLYGONIZE::kSinglePoints) ? 0 : 1;
  const int64_t wanted = int64_t{c->NodeCount()} * 60;
  // A first guess of 60 points per node, limited to 100000: 100 nodes get room for 6000 points.
  // AddPoint still grows the buffer when this is too little.
  const int32_t room = wanted > 99996 ? 100000 : int32_t(wanted);
  std::free(ctx_.points);
  ctx_.points = static_cast<IPOINT*>(std::malloc(sizeof(IPOINT) * static_cast<size_t>(room)));
  if (!ctx_.points) return -1;
  ctx_.capacity = room;
  ctx_.count = ctx_.total = 0;
  const bool hiding = EnginePrefs().openContoursApart && (ctx_.flags & 3);
  bool skipping = false;
  // At least three entries, since a curve node is read as its end point in pts[0] and its controls
  // in pts[1] and pts[2].
  PACKEDPOINT pts[kMasterCapacity > 3 ? kMasterCapacity : 3];
  const int32_t masters = c->Masters();
  for (int32_t i = 0; i < c->NodeCount() && !full_; ++i) {
    const uint8_t* node = c->GetNode(i);
    const uint8_t kind = NODE::Kind(node);
    if (kind == NODE_MOVE) {
      // A move node ends the contour before it. Skipped contours stored nothing, so there is
      // nothing to finish for them.
      if (i > 0 && !skipping) Finish();
      const bool marked = NODE::Header(node) & NODE_OPEN;
      skipping = hiding && (marked ? (ctx_.flags & POLYGONIZE::kSkipMarked) : (ctx_.flags & POLYGONIZE::kSkipUnmarked));
      ctx_.count = 0;
      pending_ = false;
      if (skipping) continue;
      ctx_.view->MapNode(node, masters, pts, ctx_.slant);
      start_ = ToIPoint(pts[0]);
      startOpen_ = marked;
      AppendAlways(start_);
      continue;
    }
    if (skipping) continue;
    if (ctx_.view->MapNode(node, masters, pts, ctx_.slant) == 0) continue;
    const IPOINT p = ToIPoint(pts[0]);
    if (ctx_.count == 0) {
      // An outline that does not start with a move node.
      start_ = p;
      startOpen_ = false;
      AppendAlways(p);
      continue;
    }
    switch (kind) {
      case NODE_LINE:
        // With a control point waiting, the line node's point becomes the end of that quadratic.
        if (pending_) {
          Quad(Last(), offCurve_, p);
          pending_ = false;
        } else {
          Append(p);
        }
        break;
      case NODE_CURVE:
        if (pending_) {
          Append(offCurve_);
          pending_ = false;
        }
        Cubic({Last(), ToIPoint(pts[1]), ToIPoint(pts[2]), p});
        break;
      default:
        if (!NODE::IsOffCurve(node)) break;
        // Two control points in a row imply an on-curve point midway: (10,20) followed by (30,20)
        // ends the first quadratic at (20,20), and the second control point then waits for its own
        // end.
        if (pending_) Quad(Last(), offCurve_, (offCurve_ + p) / 2);
        offCurve_ = p;
        pending_ = true;
        break;
    }
  }
  // No move node follows the last contour, so it is finished here.
  if (!skipping && !full_) Finish();

  if (ctx_.pointCount) *ctx_.pointCount = ctx_.total;
  if (polygons_ == 0) {
    std::free(ctx_.points);
    ctx_.points = nullptr;
    ctx_.capacity = 0;
    return 0;
  }
  // If shrinking fails, the larger block is still valid and is handed over as it is.
  if (void* trimmed = std::realloc(ctx_.points, sizeof(IPOINT) * static_cast<size_t>(ctx_.total))) {
    ctx_.points = static_cast<IPOINT*>(trimmed);
    ctx_.capacity = ctx_.total;
  }
  // The result has two meanings, told apart by counts: null with a point count for one polygon, an
  // array with the number of polygons for several.
  int32_t result = polygons_ == 1 ? counts_[0] : polygons_;
  if (polygons_ > 1) {
    if (!counts) return -1;
    *counts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(polygons_)));
    if (!*counts) return -1;
    std::copy(counts_, counts_ + polygons_, *counts);
  }
  *points = ctx_.points;
  // The caller owns the block now; clearing the pointer keeps the context's destructor from
  // freeing it too.
  ctx_.points = nullptr;
  ctx_.capacity = 0;
  return result;
}

}  // namespace

int32_t BuildContourPolygons(POLYGONIZE& ctx, IPOINT** points, int32_t** counts) {
  try {
    return Builder(ctx).Run(points, counts);
  } catch (const EngineException&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t CONTOUR::FindNearestContour(const MASTERVIEW& view, PACKEDPOINT point) const {
  if (nodeCount == 0) return -1;
  POLYGONIZE ctx;
  // Keeping single points and setting neither skip flag lets contours of one node hold their
  // place, so that k below matches the contour's position in the outline.
  ctx.Init(this, &view, nullptr, nullptr, 0, POLYGONIZE::kSinglePoints, nullptr, nullptr);
  IPOINT* points = nullptr;
  int32_t* counts = nullptr;
  const int32_t n = BuildContourPolygons(ctx, &points, &counts);
  int32_t best = -1;
  // A lone polygon is the answer at whatever distance it lies.
  if (n > 0 && !counts) best = 0;
  if (counts) {
    const DPOINT p = ToDPoint(ToIPoint(point));
    // Distances are squared, so with several contours those about 179 units away or more are not
    // found. On a tie the earlier contour wins.
    double bestDistance = 32000;
    const IPOINT* at = points;
    for (int32_t k = 0; k < n; at += counts[k], ++k) {
      double nearest;
      if (counts[k] == 1) {
        nearest = (ToDPoint(at[0]) - p).Dot(ToDPoint(at[0]) - p);
      } else {
        nearest = INFINITY;
        for (int32_t e = 0; e + 1 < counts[k]; ++e) {
          const DPOINT a = ToDPoint(at[e]), b = ToDPoint(at[e + 1]), ab = b - a;
          const double length = ab.Dot(ab);
          // Position of the perpendicular foot along the edge; -1 sends an edge of zero length to
          // the end point test. For an edge from (0,0) to (10,0) and the point (4,3), u is 0.4 and
          // the squared distance 9.
          const double u = length > 0 ? (p - a).Dot(ab) / length : -1;
          double d;
          if (u > 0 && u < 1) {
            const DPOINT foot = a + ab * u;
            // Rounds to a whole number with halves going down: 2.5 becomes 2 and 2.6 becomes 3.
            d = std::ceil((foot - p).Dot(foot - p) - 0.5);
          } else {
            d = std::min((a - p).Dot(a - p), (b - p).Dot(b - p));
          }
          nearest = std::min(nearest, d);
        }
      }
      if (nearest < bestDistance) {
        bestDistance = nearest;
        best = k;
      }
    }
  }
  std::free(points);
  std::free(counts);
  return best;
}
