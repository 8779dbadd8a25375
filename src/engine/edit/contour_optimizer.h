// CONTOUROPTIMIZER: cleans one master of a glyph's outline: nearly horizontal and vertical
// straight segments become exact (points on stem edges stay), slightly bent joins of curves
// become smooth, extreme points are added, and consecutive lines or curves that one segment
// can replace are merged. Curves change only by re-fitting with the accurate fitter, and only
// when the new curve stays close to the old one. The work happens at four times the size.
//
//   CONTOUROPTIMIZER optimizer;
//   if (optimizer.SetGlyph(&glyph)) optimizer.Optimize(0);
#pragma once

#include "engine/glyph/glyph_hints.h"
#include "engine/core/points.h"
#include "engine/outline/segments.h"

#include <cstdint>

class GLYPH;

struct OPTIMIZERSETTINGS {
  // 0x1 keep points on stem edges; 0x10000 smooth curve joins; 0x20000 extreme points;
  // 0x40000 merge segments; 0x80000 align straight segments.
  uint32_t flags = 0xF0003;
  int32_t minimumLength = 50;  // along the main axis, for aligning
  int32_t minimumSquaredLength = 2500;  // of tangents that are turned
  double maximumSlope = 0.2;  // minor over major extent of an aligned segment
  double maximumMeanDeviation = 3.0;  // of a re-fitted curve from the old one
  int32_t steps = 20;  // flattening steps and fitter iterations
  double mergeDeviation = 12.0;
  int32_t pointTolerance = 3;
};

// Two vectors that lie nearly on one line: 2 |a x b| < |a.x| + |a.y| + |b.x| + |b.y|.
bool NearlyParallel(const IPOINT& a, const IPOINT& b);

class CONTOUROPTIMIZER : public OPTIMIZERSETTINGS {
public:
  static constexpr double kScale = 4.0;

  CONTOUROPTIMIZER() = default;
  CONTOUROPTIMIZER(const CONTOUROPTIMIZER&) = delete;
  CONTOUROPTIMIZER& operator=(const CONTOUROPTIMIZER&) = delete;

  // 0 for no glyph; otherwise takes the glyph's stems and derives the limits. Returns 1.
  int32_t SetGlyph(GLYPH* glyph);
  // 1 when the outline changed (its node flags are then recomputed), else 0.
  int32_t Optimize(int32_t master);

  // c, at the working size, lies on an edge of one of the master's stems.
  bool OnHStem(int32_t master, int32_t c) const;
  bool OnVStem(int32_t master, int32_t c) const;
  // Re-fits the cubic with the tangents (zero: free); 1 when the fit stayed close and the
  // cubic took it.
  int32_t RefitCurve(BEZIER* cubic, const DPOINT& startTangent, const DPOINT& endTangent) const;
  // The same for the curve node of the master, from the previous point; a zero tangent is
  // replaced by the curve's own.
  int32_t RefitNode(int32_t node, int32_t master, const DPOINT& startTangent, const DPOINT& endTangent);
  // One cubic for two when it stays close to both.
  bool MergeCurves(const BEZIER& a, const BEZIER& b, BEZIER* result) const;

  GLYPH* glyph = nullptr;
  STEMARRAY hStems{1, 1};
  STEMARRAY vStems{1, 1};
  int32_t hStemCount = 0;
  int32_t vStemCount = 0;
  double mergeLimit = 48.0;
  int32_t hitTolerance = 12;

private:
  // 1 when a pair merged.
  int32_t MergePass();
  // 1 when a point moved or a curve was re-fitted.
  int32_t SmoothMaster(int32_t master);
  // Aligns the straight segment from node p's point to node q's; 1 when a point moved.
  int32_t AlignSegment(int32_t master, int32_t p, int32_t q);
  bool OnStem(const STEMARRAY& stems, int32_t count, int32_t master, int32_t c) const;
};
