// CGlyphPainter: draws an engine glyph on a drawing context, mapped through a view (its
// master or blend, placement and flags): the shown master over the other masters in their
// colours, components, the mask outline, handles, node markers and captions; the metric
// lines, hints, links and source image around it; filled previews; and the 1-bit, grey and
// tile renderings that side bearings, kerning and cached glyph images are made from.
// The caller fills the record before each paint and draws the hints, links and metric lines
// first, then the glyph, so that the outline lies on top.
//
//   CGlyphPainter painter;
//   painter.glyph = &glyph;
//   painter.masterCount = glyph.Masters();
//   painter.DrawMetrics(view, dc, client);
//   painter.DrawGlyph(view, dc, &fontGlyphs, 0.0);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/points.h"
#include "engine/core/rects.h"
#include "engine/glyph/glyph.h"
#include "platform/core/geometry.h"

class CDrawDC;
class CONTOUR;
class GLYPHGUIDES;
class FONT;
struct MASTERVIEW;
struct NODEPAIR;
namespace plat {
class Pen;
class Brush;
class DC;
class Surface;
}  // namespace plat

// What AutoSideBearings aims at.
struct SIDEBEARINGSETTINGS {
  int32_t leftTarget = 0;
  int32_t rightTarget = 0;
  double minimumChange = 0.0;  // relative to the advance
  double opticalWeight = 0.0;  // 0: the targets as they are
};

// What AutoKernPair aims at.
struct KERNSETTINGS {
  int32_t targetGap = 0;
  double minimumChange = 0.0;
  int32_t allowPositive = 0;
  int32_t minimumValue = 0;
};

// A 1-bit glyph image: ink 0 bits, paper 1 bits, rows padded to 16 bits, over an inclusive
// box of device pixels.
struct GLYPHBITMAP {
  std::unique_ptr<uint8_t[]> bits;
  plat::Rect box{0x7FFF, 0x7FFF, -0x7FFF, -0x7FFF};  // inclusive
  int32_t Width() const { return box.right - box.left + 1; }
  int32_t Height() const { return box.bottom - box.top + 1; }
  int32_t RowBytes() const { return ((Width() + 15) / 16) * 2; }
  bool Empty() const { return !bits; }
  // Ink at (x, y) of the box (0-based).
  bool Ink(int32_t x, int32_t y) const {
    return !((bits[static_cast<size_t>(y) * RowBytes() + (x >> 3)] >> (7 - (x & 7))) & 1);
  }
};

// A point of an outline for the scan converter, in 16 bits.
struct POLYPOINT {
  int16_t x, y;
  uint16_t flags;  // kPolyOnCurve or kPolyOffCurve, with kPolyContourStart on a contour's first
};
using POLYPOINTS = std::vector<POLYPOINT>;
inline constexpr uint16_t kPolyOnCurve = 0x01, kPolyOffCurve = 0x02, kPolyContourStart = 0x10;

// An item of the editor that shows a point of its own over the glyph (a measuring point, a
// snapped target); DrawPointMarkers asks it for its point after bringing it up to date.
struct PAINTPOINTITEM {
  virtual ~PAINTPOINTITEM() = default;
  virtual void Update(const MASTERVIEW& view, const GLYPH& glyph) = 0;
  virtual PACKEDPOINT Point() const = 0;
};

struct CGlyphPainter {
  // Metric lines left out.
  static constexpr uint16_t kNoOrigin = 0x01, kNoAdvance = 0x02, kNoBaseline = 0x04, kNoVertical1 = 0x10,
                            kNoVertical2 = 0x20;
  // The master colours, one per master of a view's mask.
  static const plat::ColorRef kMasterColours[16];

  GLYPH* glyph = nullptr;  // none: every operation returns at once
  int32_t masterCount = 1;
  uint16_t metricFlags = 0;
  int32_t selectedItemA = -1, selectedItemB = -1;
  int32_t largeMarkers = 0;
  // The device draws wide, flat-ended, user-dashed pens (every platform this runs on does).
  int32_t geometricPrintPens = 1;
  double slant = 0.0;

  // The glyph: with more than one master and the start preferences only the shown master;
  // otherwise first every other master of the view's mask in its colour with plain lines.
  void DrawGlyph(const MASTERVIEW& view, CDrawDC& dc, const GLYPHARRAY* glyphs, double slant);
  // One master's outline with its components, mask, handles, markers and captions. A null
  // pen lets the painter choose; isCurrent enables the selected-node work.
  void DrawOutline(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen, const GLYPHARRAY* glyphs,
                   int32_t isCurrent, double slant);
  void DrawSoftLine(CDrawDC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, plat::ColorRef colour);
  // Ticks at the handle ends of a cubic (p0, then the node's end point and two controls).
  void DrawCurveHandles(const MASTERVIEW& view, const PACKEDPOINT* points, CDrawDC& dc,
                        uint16_t previousHeader, uint16_t currentHeader);
  void DrawPointCaption(const MASTERVIEW& view, CDrawDC& dc, PACKEDPOINT point, plat::ColorRef colour);
  // The controls of the flagged cubic pairs of c (the view's master, slanted): with markers a
  // dot in the colour on each, with links a teal line to the same control of every other
  // master of the view's mask.
  void DrawOtherMasterHandles(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& c, plat::ColorRef colour,
                              bool markers, bool links, double slant);
  // The marker cell column of node i of a one-master contour.
  static int32_t ClassifyNodeMarker(const CONTOUR& contour, int32_t node);

  // Metric lines, hints, links and the source image.
  void DrawMetrics(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area);
  void DrawHints(const MASTERVIEW& view, CDrawDC& dc, const GLYPHHINTS* hints, const plat::Pen* pen,
                 const plat::Rect& area);
  void DrawLinks(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area);
  void DrawLink(const MASTERVIEW& view, CDrawDC& dc, const NODEPAIR& link, int32_t kind,
                const plat::Rect& area, const CONTOUR* nodes);
  void DrawStemBand(const MASTERVIEW& view, CDrawDC& dc, const STEM& stem, int32_t kind,
                    const plat::Rect& area, int32_t ghost, int32_t edges, uint32_t rop);
  void DrawLinkArc(const MASTERVIEW& view, CDrawDC& dc, plat::Point a, plat::Point b, int32_t kind);
  // Links whose ends index a list of packed points (one master, glyph units) instead of nodes;
  // view flag 0x10000 alone switches them.
  void DrawPointLinks(const MASTERVIEW& view, CDrawDC& dc, const PACKEDPOINT* points, int32_t count,
                      const plat::Rect& area);
  void DrawPointLink(const MASTERVIEW& view, CDrawDC& dc, const NODEPAIR& link, const PACKEDPOINT* points,
                     int32_t count, int32_t kind, const plat::Rect& area);
  void DrawImage(const MASTERVIEW& view, CDrawDC& dc);

  // Contour strokes: a one-master, already slanted contour mapped through the view.
  void StrokeContourAA(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& contour, plat::ColorRef colour,
                       plat::ColorRef alternative, plat::ColorRef openColour);
  void StrokeContour(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& contour, const plat::Pen* pen,
                     const plat::Pen* alternative, const plat::Pen* given);
  void StrokeGlyphAA(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen, const GLYPHARRAY* glyphs,
                     double slant);

  // Editor overlays: each returns at once without a glyph or when its view flag is clear.
  // Grid lines at multiples of view.gridStep, spread so that they come no closer than about
  // 10 pixels; a step of 0 or less draws no lines in that direction.
  void DrawGrid(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area);
  // A one-master contour behind the glyph, as polygons or anti-aliased.
  void DrawBackgroundGlyph(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR* background);
  void StrokeBackgroundGlyphAA(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR* background);
  // The blended instance held in the glyph's layer, with its contour starts numbered.
  void DrawInstanceOutline(const MASTERVIEW& view, CDrawDC& dc);
  void StrokeInstanceAA(const MASTERVIEW& view, CDrawDC& dc);
  // Named points (all but selectedItemB) and their names.
  void DrawNamedPoints(const MASTERVIEW& view, CDrawDC& dc);
  void DrawPointMarkers(const MASTERVIEW& view, CDrawDC& dc, const std::vector<PAINTPOINTITEM*>& items);
  // Named x positions (all but selectedItemA) as lines down the area.
  void DrawNamedPointGuides(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen, const plat::Rect& area);
  // Every guide but the record's selected ones, labelled with its position and its name or
  // angle.
  void DrawGuides(const MASTERVIEW& view, CDrawDC& dc, const GLYPHGUIDES* guides, const plat::Pen* pen,
                  const plat::Rect& area);
  // A head in the middle of every segment; open contours get none on their closing side.
  void DrawDirectionArrows(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen);
  // Contours numbered from 1 at their starts; with withNodes bit 0 nodes numbered from 0.
  void DrawContourNumbers(const MASTERVIEW& view, CDrawDC& dc, int32_t withNodes);
  // The size x size box standing on the shown master's second vertical metric at the origin.
  void DrawVerticalOriginBox(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area, int32_t size);
  // The note icon of a glyph with text, kept 10 pixels inside the box when one is given.
  static void DrawMarker10(CDrawDC& dc, const GLYPH* glyph, const plat::Rect* box, plat::Point at);

  // The glyph's selected item (its selection record) over the outline; a font-wide vertical
  // metric needs the font and a view of one master.
  void DrawSelection(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area, const FONT* font);
  // The hatched band between two device coordinates: kind 1 across (y), 2 down (x). XOR.
  void DrawStemHighlight(const MASTERVIEW& view, CDrawDC& dc, int32_t kind, int32_t a, int32_t b,
                         const plat::Rect& area);
  // Nodes from..to (to clamped to the last node) in the pen (pen 16 when null), moved by
  // (dx, dy); a from outside the glyph draws nothing.
  void DrawSelectedSegment(const MASTERVIEW& view, CDrawDC& dc, int32_t from, int32_t to, int32_t dx, int32_t dy,
                           const plat::Pen* pen);
  // The coordinates of the end of the segment ending at the node.
  void DrawSegmentCaption(const MASTERVIEW& view, CDrawDC& dc, int32_t node, int32_t mode, plat::ColorRef colour);

  // For printing: markers (max(4, size / 4)), captions and control polygons with pens of
  // width size / 20, the components' too through fontGlyphs; the outline is the caller's.
  void DrawPrintable(const MASTERVIEW& view, CDrawDC& dc, int32_t size, const GLYPHARRAY* fontGlyphs);
  // Metric lines (view flag 0x800) doubled one pixel down or right, and hint edges (0x10000),
  // dashed to the resolution with geometric pens, or cosmetic ones without geometricPrintPens.
  void DrawPrintMetrics(const MASTERVIEW& view, CDrawDC& dc, int32_t resolution, int32_t left, int32_t top,
                        int32_t right, int32_t bottom);

  // Filled renderings. The working copy is one master (or the blend), components placed.
  std::unique_ptr<GLYPH> PrepareGlyph(const MASTERVIEW& view, const GLYPHARRAY* glyphs) const;
  void DrawFilledGlyph(const MASTERVIEW& view, CDrawDC& dc, plat::ColorRef colour, const GLYPHARRAY* glyphs,
                       double slant, int32_t intensity);
  // The fill with device calls: polygons, or a device path when mode bit 1 is set (filled
  // without a stroke) or open contours are not kept apart.
  void DrawGlyphPath(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen, const plat::Brush* brush,
                     const GLYPHARRAY* glyphs, double slant, int32_t mode);
  // The outline of the shape (the view's master or blend, unslanted) through the view's
  // placement: lines and quadratic points as they are, cubics flattened; open contours left
  // out when the preference keeps them apart from fills. False, with nothing kept, when a
  // point does not fit 16 bits.
  static bool BuildPolyPoints(const MASTERVIEW& view, const GLYPH& shape, POLYPOINTS* out);
  // Appends the whole cubic pieces of the points (three each) to the context's path from its
  // current point.
  static bool PolyBezierTo(plat::DC& dc, const plat::Point* points, int32_t count);
  // 1-bit image over the given box, or over the glyph's mapped bounds with components (both
  // ends included); empty when the glyph has no data.
  GLYPHBITMAP RenderGlyphBitmap(const MASTERVIEW& view, const plat::Rect* givenBox, const GLYPHARRAY* glyphs,
                                double slant);
  // The anti-aliased fill on a new white surface one pixel wider and higher than the box it
  // answers (the glyph's device bounds moved out by a pixel at the left and top); null
  // without data.
  std::unique_ptr<plat::Surface> RenderGreyBitmap(const MASTERVIEW& view, plat::Rect* box,
                                                  const GLYPHARRAY* glyphs, double slant);
  // The glyph's source image made again from its outline at numerator / denominator, over
  // its own bounds, which become the image's box.
  void RebuildSourceImage(int32_t master, const MASTERWEIGHTS* weights, int32_t numerator,
                          const GLYPHARRAY* glyphs, int32_t denominator);
  // The image renderings below fit the glyph's display box at a pixel a unit; with the font's
  // metrics the box spans the font's ascender and descender too, so that a font's glyphs
  // share one baseline and size.
  // A framed size x size tile of the glyph, tinted by its colour mark; null on failure.
  std::unique_ptr<plat::Surface> RenderGlyphDIB(const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics,
                                                int32_t marked, int32_t size, const MASTERWEIGHTS* weights);
  // Master 0 in a 1-bit image over the box (0, 0) to (32, 31); empty without data.
  GLYPHBITMAP RenderViewBoxBitmap(const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics);
  // The glyph's cached image (renderBits) of width x height pixels, rows of
  // ((width + 15) >> 3) & ~1 bytes, ink 0 bits: three grey planes with bit 0x800 of the
  // preferences' option flags, else 1 bit. renderKey keeps the size (width << 16 | height).
  void UpdateCoverageImage(const int16_t size[2], const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics,
                           const MASTERWEIGHTS* weights);
  // The two forms, empty on failure.
  std::vector<uint8_t> RenderCachedBitmap(const int16_t size[2], const GLYPHARRAY* glyphs,
                                          const VIEWMETRICS* fontMetrics, const MASTERWEIGHTS* weights);
  std::vector<uint8_t> RenderCachedGreyPlanes(const int16_t size[2], const GLYPHARRAY* glyphs,
                                              const VIEWMETRICS* fontMetrics, const MASTERWEIGHTS* weights);

  // Side profiles of the half-size 1-bit rendering.
  int32_t SideSignatures(int32_t master, const MASTERWEIGHTS* weights, std::string* left, std::string* right,
                         int32_t band, int32_t scale, const GLYPHARRAY* glyphs, int32_t yTo, int32_t yFrom);
  int32_t AutoSideBearings(const SIDEBEARINGSETTINGS& settings, int32_t master, const GLYPHARRAY* glyphs);
  int32_t AutoKernPair(int32_t right, const KERNSETTINGS& settings, GLYPHARRAY* glyphs, int32_t master,
                       int32_t offset);
};

// The marker cell of a node by its kind alone.
int32_t NodeKindMarker(uint8_t kind);

// The grey level (0 to 7) of an 8-bit coverage.
int32_t CoverageLevel(int32_t value);
