// Straight, cubic and quadratic segments in int32 outline units, as iterator chains carry
// them: evaluation, directions, flattening into integer polylines, splitting, boxes, hit
// tests and crossings. Doubles become integers as ceil(v - 0.5) unless an operation says
// otherwise. Flattening and the tests built on it need every coordinate below 2^21 in
// magnitude (IsOutOfRange).
#pragma once

#include "engine/core/points.h"

#include <cstdint>
#include <functional>

struct IRECT;
struct BEZIER;
struct QBEZIER;
class CURVEFITTER;

// Coordinates at or beyond this magnitude are out of range for flattening.
inline constexpr int32_t kSegmentCoordinateLimit = 0x200000;
// Flatten writes at most this many points.
inline constexpr int32_t kFlattenMaxPoints = 40;

// A flattened point with the forward-difference step at which the polyline first reached it
// (0 for a start point a caller puts first).
struct STEPPOINT {
  int32_t x, y;
  int32_t step;
};

// Receives the parameter range of each piece of a split.
using SPLITCALLBACK = std::function<void(double t0, double t1)>;

// State of a hit test: the query, the tolerance, and the nearest point found.
struct HITRECORD {
  int32_t x, y;
  int32_t tolerance;
  int32_t toleranceSquared;
  int32_t index;  // tests counted, or the nearest polyline piece
  double nearestX, nearestY;
  double t;
  double distanceSquared;

  void Init(int32_t qx, int32_t qy, int32_t tol);
  // Takes other's index, nearest point, t and distance when other is nearer.
  void TakeBetter(const HITRECORD& other);
  // Counts the test and takes the point as the nearest (t = 0); true within the tolerance.
  bool TestPoint(const IPOINT& point);
  // The nearest point of a step polyline (count + 1 points, the first at step 0) to the
  // query, evaluated exactly on the cubic or quadratic the polyline was flattened from. The
  // polyline's own ends are never candidates by themselves.
  bool NearestOnSteps(const BEZIER& curve, const STEPPOINT* points, int32_t count);
  bool NearestOnQuadSteps(const QBEZIER& quad, const STEPPOINT* points, int32_t count);
};

struct ILINE {
  IPOINT start;
  IPOINT end;

  void Clear() { start = end = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b) {
    start = a;
    end = b;
  }
  IPOINT Vector() const { return end - start; }
  IPOINT ReverseVector() const { return start - end; }
  // start (1 - t) + end t.
  DPOINT PointAt(double t) const;
  IPOINT RoundedPointAt(double t) const { return RoundPoint(PointAt(t)); }
  double XAt(double t) const;
  // The x where the segment passes the height y (rounded, halves down); false for a
  // horizontal segment or a y outside its range.
  bool XAtY(int32_t y, int32_t* x) const;
  // |point - start| / |end - start|; 0 for a segment of zero length.
  double Ratio(const IPOINT& point) const;
  double Ratio(const DPOINT& point) const;
  ILINE SplitLeft(double t) const;
  ILINE SplitRight(double t) const;
  ILINE Sub(double t1, double t2) const;
  bool IsOutOfRange() const;
  // Unit vector of (dy, -dx); a zero segment gives zero.
  DPOINT Normal() const;
  // Hits only where the foot of the query lies strictly inside the segment; a hit stores t,
  // the foot and its squared distance in the record.
  bool HitTest(HITRECORD& hit) const;
  // Whether the segments cross, ends included (parallel ones never do): the crossing on this
  // segment and its parameter t here, or both parameters (u on other).
  bool IntersectPoint(const ILINE& other, DPOINT* point, double* t = nullptr) const;
  bool IntersectParams(const ILINE& other, double* t, double* u) const;
};

// The same straight segment under the name the plane geometry uses.
using LINESEG = ILINE;

struct BEZIER {
  IPOINT p0, p1, p2, p3;  // start, first control, second control, end

  void Clear() { p0 = p1 = p2 = p3 = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b, const IPOINT& c, const IPOINT& d) {
    p0 = a;
    p1 = b;
    p2 = c;
    p3 = d;
  }
  void SetFrom(const IPOINT& start, const IPOINT& b, const IPOINT& c, const IPOINT& d) { Set(start, b, c, d); }
  bool IsOutOfRange() const;

  DPOINT Evaluate(double t) const;
  double YAt(double t) const;
  // Unit vectors (dy, -dx) and (dx, dy) of the derivative at t; zero stays zero.
  DPOINT NormalAt(double t) const;
  DPOINT TangentAt(double t) const;
  // The first control that differs from the end, as a vector from it.
  IPOINT StartDirection() const;
  IPOINT EndDirection() const;
  // Coefficients of the derivative cross product's quadratic (inflections at its roots).
  void InflectionTerms(double out[3]) const;

  // Integer polyline of at most kFlattenMaxPoints points, ending exactly on p3, without p0
  // and without repeated points; returns the count. maxSteps (at least 1) limits the
  // forward-difference steps.
  int32_t Flatten(IPOINT* out, int32_t maxSteps) const;
  int32_t FlattenSteps(STEPPOINT* out, int32_t maxSteps) const;

  BEZIER SplitLeft(double t) const;
  BEZIER SplitRight(double t) const;
  // The piece from t1 to t2 (not reordered).
  BEZIER Sub(double t1, double t2) const;

  IRECT ControlBox() const;
  // A box that holds the curve, cheaper than Bounds.
  IRECT EstimateBox() const;
  // The exact box: floor of the minima, ceiling of the maxima.
  IRECT Bounds() const;

  // flags: 1 x extremes, 2 y extremes, 0x1000 merge pieces shorter than about 28 units.
  void SplitAtExtremes(const SPLITCALLBACK& callback, int32_t flags) const;
  // One call per piece between crossings with the segment; true when it crosses.
  bool SplitAtSegment(const SPLITCALLBACK& callback, const ILINE& line, int32_t maxSteps) const;
  bool HitTest(HITRECORD& hit, int32_t maxSteps) const;
  // A straight line within half a unit, from the start to a different end.
  bool IsStraight() const;
  // Moves the controls toward a circular arc; true when they changed.
  bool MakeArcLike();
  // Puts each control on its end tangent at the length of a circular arc's; false (the
  // curve unchanged) when the tangents are parallel or meet behind an end.
  bool BalanceHandles();
  // Simpson's rule over the given number of intervals (raised to even).
  double ArcLength(int32_t intervals) const;

  // Clears the fitter's material and starts it at p0.
  void StartFitter(CURVEFITTER& fitter) const;
  // Replaces this curve by one cubic fitted to it and the next curve (or line), keeping the
  // start and end directions when asked.
  void MergeWith(const BEZIER& next, int32_t keepStart, int32_t keepEnd);
  void MergeWithLine(const ILINE& next, int32_t keepStart, int32_t keepEnd);
};

// The flattening of a cubic whose controls are not whole: start and end, and the control
// offsets p1 - p0 and p2 - p3. Points are rounded halves down.
int32_t FlattenOffsets(const IPOINT& start, const IPOINT& end, const DPOINT& offset1, const DPOINT& offset2,
                       IPOINT* out, int32_t maxSteps);

struct QBEZIER {
  IPOINT s, c, e;  // start, control, end

  void Clear() { s = c = e = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b, const IPOINT& d) {
    s = a;
    c = b;
    e = d;
  }
  // rest: control x, y, then end x, y.
  void SetFrom(const IPOINT& start, const int32_t rest[4]) {
    s = start;
    c = {rest[0], rest[1]};
    e = {rest[2], rest[3]};
  }
  bool IsOutOfRange() const;

  DPOINT Evaluate(double t) const;
  double XAt(double t) const;
  DPOINT NormalAt(double t) const;
  IPOINT StartDirection() const;
  IPOINT EndDirection() const;
  double ChordLength() const;

  // Flattened as the cubic of the same curve (controls (2c + s) / 3 and (2c + e) / 3,
  // truncated).
  int32_t FlattenAsCubic(IPOINT* out, int32_t maxSteps) const;
  int32_t FlattenStepsAsCubic(STEPPOINT* out, int32_t maxSteps) const;
  // The same for a quadratic kept at doubled coordinates: halved (truncating) first.
  int32_t FlattenHalf(IPOINT* out, int32_t maxSteps) const;
  int32_t FlattenStepsHalf(STEPPOINT* out, int32_t maxSteps) const;
  BEZIER AsCubic() const;

  QBEZIER SplitLeft(double t) const;
  QBEZIER SplitRight(double t) const;
  // The piece between the parameters; reversed when t1 > t2.
  QBEZIER Sub(double t1, double t2) const;

  IRECT ControlBox() const;
  // A box that holds the curve, from the control's midpoints.
  IRECT Box() const;
  IRECT Bounds() const;
  // Parameters of the x and y extremes strictly between 0.1 and 0.9, ascending; -1 where
  // absent (a y extreme within 0.1 of the x one is dropped).
  void ExtremeParams(double* t1, double* t2) const;
  bool HitTest(HITRECORD& hit, int32_t maxSteps) const;
  // The quadratic is at doubled coordinates; the segment is not.
  bool SplitAtSegment(const SPLITCALLBACK& callback, const ILINE& line, int32_t maxSteps) const;
};

// Real roots of a t^2 + b t + c = 0 (0, 1 or 2), and those in [0, 1] stored first, ascending.
int32_t SolveQuadratic(double a, double b, double c, double roots[2]);
int32_t SolveQuadraticUnit(double a, double b, double c, double roots[2]);

// The rounded point at t.
IPOINT LinePointRounded(const ILINE& line, double t);
IPOINT CurvePointRounded(const BEZIER& curve, double t);
IPOINT QuadPointRounded(const QBEZIER& quad, double t);
