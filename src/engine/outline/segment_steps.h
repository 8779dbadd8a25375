// What the cubic and quadratic hit tests and splits share: a step polyline that starts with
// the curve's start at step 0, and the walk of its pieces across a cutting segment.
#pragma once

#include "engine/outline/segments.h"

#include <functional>

struct IRECT;

// The start at step 0, then the flattened cubic; returns the count of points after the start.
int32_t StepsFromStart(const BEZIER& cubic, STEPPOINT* points, int32_t maxSteps);
// The query lies beyond the box grown by the tolerance.
bool OutsideHitBox(IRECT box, const HITRECORD& hit);
// A line whose box misses the control box cuts nothing: the whole curve goes to the
// callback as one piece.
bool MissesBox(const IRECT& controlBox, const ILINE& line, const SPLITCALLBACK& callback);
// Calls back once per piece between the crossings of the polyline (count + 1 points) with
// the line, the crossing parameter of piece k given by `crossing`. True when the line
// crosses.
bool SplitStepsAtSegment(const STEPPOINT* points, int32_t count, const ILINE& line,
                         const SPLITCALLBACK& callback,
                         const std::function<double(int32_t k, const DPOINT& at)>& crossing);
