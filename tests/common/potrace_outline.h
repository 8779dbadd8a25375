// potrace's curves as a display outline, and segments counted as drawn, so that the tracer
// benchmarks measure both tracers' outlines with the same rasteriser and in the same unit.
// Header-only: the includer links potrace (benchmarks only) and the outline view library.
#pragma once

#include "outlineview/outline_contour.h"

#include <potracelib.h>

#include <cmath>
#include <cstdint>

namespace potraceoutline {

// Segments as drawn: a cubic's end and controls are three points, the first of them cubic.
inline int64_t SegmentsDrawn(const COutlineContour& o) {
  int64_t n = 0;
  const auto& pts = o.Points();
  for (int32_t i = 0; i < pts.Count(); ++i) {
    if (pts[i].kind == kOutlineMove) continue;
    ++n;
    if (pts[i].kind == kOutlineCubic) i += 2;
  }
  return n;
}

// potrace's paths at 256 units a pixel, y up from the bitmap's bottom edge. `like` counts
// as potrace does (a corner is one segment); a corner is drawn as two lines.
inline COutlineContour AsOutline(const potrace_path_t* paths, int64_t& segments, int64_t& like) {
  constexpr double kUnits = 256.0;
  COutlineContour o(kUnits);
  auto pt = [](const potrace_dpoint_t& d) {
    return IPOINT{static_cast<int32_t>(std::lround(d.x * kUnits)), static_cast<int32_t>(std::lround(d.y * kUnits))};
  };
  segments = like = 0;
  for (const potrace_path_t* p = paths; p; p = p->next) {
    const potrace_curve_t& c = p->curve;
    if (c.n == 0) continue;
    like += c.n;
    const IPOINT start = pt(c.c[c.n - 1][2]);
    o.AddPoints(kOutlineMove, &start);
    for (int i = 0; i < c.n; ++i) {
      if (c.tag[i] == POTRACE_CORNER) {
        const IPOINT a = pt(c.c[i][1]), b = pt(c.c[i][2]);
        o.AddPoints(kOutlineLine, &a);
        o.AddPoints(kOutlineLine, &b);
        segments += 2;
      } else {
        const IPOINT cubic[3] = {pt(c.c[i][2]), pt(c.c[i][0]), pt(c.c[i][1])};
        o.AddPoints(kOutlineCubic, cubic);
        segments += 1;
      }
    }
  }
  return o;
}

}  // namespace potraceoutline
