// The autotracer's entry points: TraceImage turns a 1-bit IMAGE into closed contours of lines
// and curves, FitPolygon fits a given polygon the same way. Contours come out in tracer
// coordinates less the request's origin, times its scale (y up), with the ink on the left of the direction of
// travel: outer contours counter-clockwise, holes clockwise.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

class CONTOUR;
class IMAGE;

// Called once per traced contour with (0, 0); a non-zero answer stops the trace and becomes
// its result.
using TRACEABORT = int32_t (*)(int32_t, int32_t);

// Curve modes.
inline constexpr int32_t kTraceLines = 0;
inline constexpr int32_t kTraceQuadratic = 2;
inline constexpr int32_t kTraceCubic = 3;

// A traced node: its kind (a CONTOUR node kind: move, line, cubic curve or quadratic control),
// its end point and, for a curve, its two controls.
struct TRACEDNODE {
  uint8_t kind;
  PACKEDPOINT points[3];
};

// Takes a trace's nodes in place of a CONTOUR result, as they are made: one sub-path at a
// time, in the order the CONTOUR would hold them. What it throws (CodedError, bad_alloc) ends
// the trace with that code.
class TRACESINK {
public:
  // Once, before the first sub-path: at most this many points follow, a curve counting three.
  virtual void Begin(int64_t points) = 0;
  // One sub-path, its first node a move; the nodes are lent for the call only.
  virtual void SubPath(const TRACEDNODE* nodes, int32_t count) = 0;

protected:
  ~TRACESINK() = default;
};

struct TRACEREQUEST {
  int32_t tolerance = 1;        // lattice step of the walk and distance limit of the fitting, pixels
  float curveFit = 1.0f;        // largest distance of a fitted curve from the points it replaces
  int32_t straightenAngle = 3;  // degrees
  int32_t mode = kTraceCubic;   // 3 cubic, 2 quadratic, anything else lines only
  int32_t extremePoints = 0;    // curves get points at their horizontal and vertical extremes
  float scale = 10.0f;          // tracer units to CONTOUR units
  // Tracer coordinates that become the contour's (0, 0): a large picture about its centre
  // keeps twice the units per pixel within 16 bits.
  double originX = 0, originY = 0;
  TRACEABORT abortCheck = nullptr;
  CONTOUR* result = nullptr;     // out: a new contour the caller owns; untouched on failure
  TRACESINK* sink = nullptr;     // when set, the nodes go to it and no result is made; borrowed
  const void* source = nullptr;  // IMAGE for TraceImage, CONTOUR for FitPolygon; borrowed
};

// 0 on success (also for a null request or source, leaving no result), 2005 when memory
// runs out, or the abort check's answer.
int32_t TraceImage(TRACEREQUEST* request);
// The source is one closed polygon of move and line nodes; a source of fewer than two nodes
// or with other kinds answers 0 without a result.
int32_t FitPolygon(TRACEREQUEST* request);

// Drops every line node that only returns to the start of its sub-path. Null is ignored.
void RemoveClosingLines(CONTOUR* contour);
