// Uniting an engine glyph with traced polygons.
#pragma once

#include "engine/core/grow_array.h"
#include "engine/core/points.h"

#include <cstdint>

class GLYPH;

// Unites master 0 of a one-master glyph with the polygons of a point list. The list holds
// closed polygons one after another: a polygon ends where it comes back to its first point
// (the tracer repeats each polygon's first corner), so each becomes its own sub-path. On
// success the glyph's nodes are replaced by the union, every node selected, and 0 returned;
// otherwise the union's error code comes back and the glyph is untouched.
int32_t RemoveOverlapWithPolygon(GLYPH& glyph, const GROWARRAY<IPOINT>& points);

// The union COutlineContour::MergePixels runs, RemoveOverlapWithPolygon unless replaced. Within
// 16-bit coordinates only a lack of memory makes the engine's union fail, so tests put a failing
// one in its place; null puts the engine's back. Answers the one it replaces.
using PolygonUnion = int32_t (*)(GLYPH& glyph, const GROWARRAY<IPOINT>& points);
PolygonUnion SetPolygonUnionForTesting(PolygonUnion unite);
