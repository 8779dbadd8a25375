// CURVEFITTER: one cubic fitted by least squares to collected material (points, straight
// pieces and cubics), keeping the material's two ends and, where the caller gives them, the
// directions at those ends. Parameters are refined by Newton steps between refits.
#pragma once

#include "engine/points.h"
#include "engine/segments.h"

#include <cstdint>
#include <vector>

class CURVEFITTER {
public:
  // Clears the material and starts it at p.
  void Start(const DPOINT& p);
  void AddPoint(const DPOINT& p);
  // A cubic whose start is the material's current end (given as four double points so that
  // callers working at a larger scale need not fit int32); only the points after its start
  // are taken.
  void AddCurve(const DPOINT cubic[4]);
  void AddCurve(const BEZIER& cubic);
  void AddLine(const ILINE& segment);

  // Tangents point from each end into the curve (the end tangent backwards along it); a
  // zero vector leaves that control free. Runs `iterations` refinements and returns the
  // closest fit found, ends exact, controls rounded.
  BEZIER Fit(const DPOINT& startTangent, const DPOINT& endTangent, int32_t iterations) const;

  // The material's storage back to the system.
  void Free();
  int32_t Count() const { return static_cast<int32_t>(points_.size()); }

private:
  std::vector<DPOINT> points_;
};
