// Cubic to quadratic conversion: one cubic becomes the points of a quadratic B-spline in the
// TrueType manner (on-curve points, and off-curve points of which two in a row imply the
// on-curve point midway). The pieces are accepted within a squared distance of 2 units;
// one quadratic is tried first, then two, then 2 to 10. TO_BSPLINE hands every point to its
// virtual AddPoint; the family below turns the points into iterator segments
// (TO_SPLINES_HELPER), into nodes of a contour (CURVE_TO_BSPLINE) or, for all masters of a
// node at once, into multiple-master nodes (TO_BSPLINE_MM).
//
//   CURVE_TO_BSPLINE sink(&scratch);
//   sink.Start(cubic);      // the start, on-curve
//   sink.AddCubic(cubic);   // off-curve points, then the end on-curve
#pragma once

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"
#include "engine/outline/segments.h"

#include <cstdint>

// The control points of the quadratic pieces, or 0 when the try does not fit.
int32_t OneQuadraticControl(const BEZIER& cubic, IPOINT out[1]);
int32_t TwoQuadraticControls(const BEZIER& cubic, IPOINT out[2]);
// n pieces (2 .. 10); odd n needs a control on an end point.
int32_t QuadraticControls(const BEZIER& cubic, int32_t n, IPOINT out[10]);

class TO_BSPLINE {
public:
  virtual ~TO_BSPLINE() = default;

  virtual void AddPoint(const IPOINT& point, int32_t onCurve) = 0;
  virtual void AddPoints(const IPOINT*, int32_t, int32_t) {}

  // The cubic's start, on-curve; it becomes the last point.
  void Start(const BEZIER& cubic);
  // The cubic's points: its start again only when it differs from the last point, the
  // off-curve points of the pieces, and its end on-curve.
  void AddCubic(const BEZIER& cubic);
  int32_t TryOneQuadratic(const BEZIER& cubic);
  int32_t TryTwoQuadratics(const BEZIER& cubic);
  int32_t TryQuadratics(const BEZIER& cubic, int32_t n);

  // A point, or a straight segment's ends, on-curve unless it is the last point.
  void AddOnCurve(const IPOINT& point);
  void AddStraight(const ILINE& segment);

  IPOINT last = {0, 0};  // the last on-curve point handed on

private:
  void AddOffCurve(const IPOINT* points, int32_t count);
  void PutOnCurve(const IPOINT& point);
};

// Whole-node conversion of all masters: every master gets the same number and kinds of
// points. Points go out through AddPoints, which appends nodes to the target.
class TO_BSPLINE_MM : public TO_BSPLINE {
public:
  explicit TO_BSPLINE_MM(CONTOUR* t) : target(t) {}

  void AddPoint(const IPOINT&, int32_t) override {}
  void AddPoints(const IPOINT* pointPerMaster, int32_t onCurve, int32_t masters) override;
  // One cubic per master.
  void AddCubics(const BEZIER* cubics, int32_t count);

  CONTOUR* target;
};

// Appends each point as a node (0x01 on-curve, 0x41 off-curve) with the point in every
// master of the target.
class CURVE_TO_BSPLINE : public TO_BSPLINE {
public:
  explicit CURVE_TO_BSPLINE(CONTOUR* t) : target(t) {}

  void AddPoint(const IPOINT& point, int32_t onCurve) override;

  CONTOUR* target;
};

// Sends one converted cubic on as quadratic segments (doubled coordinates) and lines.
class TO_SPLINES_HELPER : public TO_BSPLINE {
public:
  explicit TO_SPLINES_HELPER(CONTOUR_ITERATOR* n) : next(n) {}

  void AddPoint(const IPOINT& point, int32_t onCurve) override;
  virtual void StartCurve(const BEZIER& cubic);

  CONTOUR_ITERATOR* next;
  int32_t first = 1;    // until the first on-curve point
  int32_t pending = 0;  // an off-curve point waits
  QBEZIER quad = {};    // being built, doubled
  IPOINT lastOn = {0, 0};
  int32_t count = 1;  // one more than the segments emitted

private:
  IPOINT waiting_ = {0, 0};
};
