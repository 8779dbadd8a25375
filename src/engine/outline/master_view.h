// What a glyph operation works on and how it maps to the screen: the master (or the blend of
// all masters), the weights of that blend, the placement of glyph units on the screen, option
// flags, and the boxes the operations grow as they go. Built on the stack for each call.
#pragma once

#include "engine/core/points.h"
#include "engine/core/rects.h"

#include <cstdint>

class CONTOUR;
class GLYPH;
class GLYPHGUIDES;
class GLYPHHINTS;
struct IPOINT;
struct IRECT;
struct MASTERWEIGHTS;
struct NODEPAIR;
struct PLACEMENT;
struct STEM;
struct GUIDE;

struct MASTERVIEW {
  int32_t master;  // -1: the blend by the weights
  const MASTERWEIGHTS* weights;
  const PLACEMENT* placement;  // null: glyph units are screen units
  uint32_t flags;
  int16_t parameter1;
  int16_t parameter2 = 0;
  // Bit i: master i is taken in as well where the operations say so (masters 0..15 only).
  uint16_t otherMasters;
  int32_t showBlend = 0;
  PACKEDPOINT gridStep = {100, 100};
  BOUNDS dirty;
  IBOUNDS second;

  MASTERVIEW(int32_t master, const MASTERWEIGHTS* weights, uint32_t flags = 0,
             const PLACEMENT* placement = nullptr, uint16_t otherMasters = 0, int16_t parameter1 = 0);

  // Glyph coordinates on the screen (unchanged without a placement).
  int32_t MapX(int32_t x) const;
  int32_t MapY(int32_t y) const;
  PACKEDPOINT Map(PACKEDPOINT p) const;
  PACKEDPOINT MapPackedPoint(PACKEDPOINT p) const { return Map(p); }
  IPOINT MapXY(const IPOINT& p) const;
  // Both corners mapped, then normalised.
  IRECT MapRect(const IRECT& r) const;

  // The value of the shown master among per-master values, or their blend (unchanged output
  // for a blend without weights).
  void GetPoint(IPOINT* out, const IPOINT* perMaster) const;
  void GetPackedPoint(PACKEDPOINT* out, const PACKEDPOINT* perMaster) const;
  void GetMetric(PACKEDPOINT* out, const PACKEDPOINT* perMaster) const;

  void ResetDirty() { dirty.SetEmpty(); }
  BOUNDS* DirtyBox() { return &dirty; }
  void SetSecondBox(const IBOUNDS& box) { second = box; }

  // Grows the dirty box by the node as shown: its mapped points (slanted first), those of
  // the other masters in the mask when the preference shows them for a selected node, and
  // the blend when showBlend asks for it. masters: the node's master count.
  void IncludeNode(const uint8_t* node, int32_t masters, double slant = 0);
  // Nodes first..last of an outline; when last < first the range wraps inside their
  // contour: last's contour start to last, then first to its contour's end.
  void IncludeNodeRange(const CONTOUR& outline, int32_t first, int32_t last);
  // The area of the glyph's selected item, by its kind.
  void IncludeSelection(const GLYPH& glyph);
  // One stem (type 1 horizontal, 2 vertical) as its two edge lines across the view.
  void IncludeStem(const GLYPHHINTS& hints, int32_t type, int32_t index);
  void IncludeGuide(const GLYPHGUIDES& guides, int32_t type, int32_t index);
  // The stem a link measures on the glyph's outline.
  void IncludeLink(const GLYPH& glyph, int32_t type, int32_t index);
  // The stem a link measures on one master's packed points (one point per node).
  void IncludeLinkOnPoints(const NODEPAIR* links, const PACKEDPOINT* points, int32_t pointCount, int32_t type,
                           int32_t index);
  // A named point with its label.
  void IncludeNamedPoint(const GLYPH& glyph, int32_t index);

  void ExtendBounds(PACKEDPOINT p) { dirty.Include(p); }
  // The node's first point, and every point for nodes of more than one.
  void ExtendBoundsByPoints(const uint8_t* node, const PACKEDPOINT* points);
  // Both mapped edges (y for kind 1, x otherwise), as lines across the second box when it
  // holds an extent.
  void ExtendBoundsByStem(int32_t position, int32_t width, int32_t kind);
  // The node's points for the given master (or blend), slanted x + round(slant y) when the
  // slant is not 0, and mapped; returns the point count. out needs max(masters, 3) points.
  int32_t MapNodePoints(const uint8_t* node, int32_t masters, PACKEDPOINT* out, int32_t master,
                        double slant) const;
  int32_t MapNode(const uint8_t* node, int32_t masters, PACKEDPOINT* out, double slant) const {
    return MapNodePoints(node, masters, out, master, slant);
  }
  // The mapped position and position + width, along y for kind 1 and along x otherwise.
  void MapStem(const STEM& stem, int32_t* start, int32_t* end, int32_t kind) const;
  // The screen y of a horizontal guide at the box's left and right x; the screen x of a
  // vertical guide at its bottom and top y.
  void MapHorizontalGuide(int32_t* left, int32_t* right, const GUIDE& guide, const BOUNDS& box) const;
  void MapVerticalGuide(int32_t* bottom, int32_t* top, const GUIDE& guide, const BOUNDS& box) const;
  // The mapped coordinate (y for kind 1, x otherwise) lies within the tolerance of the
  // screen point's.
  bool IsNear(int32_t coordinate, PACKEDPOINT screen, int32_t kind, int32_t tolerance) const;
  bool IsNearPoint(PACKEDPOINT point, PACKEDPOINT screen, int32_t tolerance) const;
  // 0 when the stem's first edge is near the point, 1 the second edge, -1 neither.
  int32_t StemEdgeHit(const STEM& stem, PACKEDPOINT screen, int32_t kind, int32_t tolerance) const;
};
