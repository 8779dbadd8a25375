// What the glyph painter draws around and behind the outline: metric lines, hint bands, links
// and the source image.
#include <algorithm>
#include <cmath>

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/glyph/small_records.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"

namespace {

// Draws metric lines, stem edges, link arcs and a one-bit picture into a device context, turning
// font units into pixels through the MASTERVIEW it is given. The outer Draw methods test a bit of
// view.flags first and return with nothing drawn when it is clear. Where a glyph has several
// masters, one value per item is shown: the view's master, a weighted blend, or master 0.
// DrawLinks and DrawPointLinks walk the same link arrays and pass single links to DrawLink or
// DrawPointLink, which share DrawStemBand for the edges and DrawLinkArc for the curve.
constexpr uint32_t kMaskRop = 0x8800C6;
constexpr uint32_t kImageRop = 0xEE0086;
// Gives NOT (source XOR screen): a white source pixel leaves the screen as it was, and drawing the
// same cell twice brings the old pixels back.
constexpr uint32_t kInvertRop = 0x990066;

// Blend weights that fit the glyph's per-master tables, or none.
const MASTERWEIGHTS* UsableWeights(const MASTERVIEW& view, const GLYPH& glyph) {
  // A longer set of weights would make the blend step past the glyph's last per-master entry, so
  // it counts as absent and callers fall back to master 0.
  return view.weights && view.weights->count >= 1 && view.weights->count <= glyph.Masters() ? view.weights
                                                                                            : nullptr;
}

// Centres a 7 by 7 cell on the point, 3 pixels to either side. column is the cell's left edge in
// the bitmap: DrawMetrics passes 0 for the advance.y line and 7 for the line from the vertical
// table.
void MetricMarker(CDrawDC& dc, int32_t x, int32_t y, int32_t column) {
  plat::Bitmap* cells = painter::Bitmap(5);
  if (!cells) return;
  // The mask is ANDed in first to clear the marker's shape, then the image is ORed into the hole.
  // In the other order the mask would cut into the image just drawn.
  dc.BltBitmap(cells, x - 3, y - 3, 7, 7, column, 7, kMaskRop);
  dc.BltBitmap(cells, x - 3, y - 3, 7, 7, column, 0, kImageRop);
}

// A stem counts as a ghost when its width is one of the two marker values in every master; a
// single real width makes it an ordinary stem. With no masters the answer is true, but DrawHints
// then has no stems to ask about.
bool IsGhost(const STEM* perMaster, int32_t masters) {
  for (int32_t m = 0; m < masters; ++m)
    if (perMaster[m].width != kGhostBottomWidth && perMaster[m].width != kGhostTopWidth) return false;
  return true;
}

}  // namespace

// Falls through three choices: a valid master index, then weights that fit the master count, then
// master 0. perMaster must therefore hold at least one stem. A master index past the end still
// reaches the weights here.
STEM painter::ShownStem(const MASTERVIEW& view, const STEM* perMaster, int32_t masters) {
  if (view.master >= 0 && view.master < masters) return perMaster[view.master];
  if (view.weights && view.weights->count >= 1 && view.weights->count <= masters) {
    PACKEDPOINT blended{};
    // The cast below reads the stems as points, with position blended as x and width as y, so the
    // array stride of the two types has to match.
    static_assert(sizeof(STEM) == sizeof(PACKEDPOINT));
    MASTERVIEW blend(-1, view.weights);
    blend.GetMetric(&blended, reinterpret_cast<const PACKEDPOINT*>(perMaster));
    return {blended.x, blended.y};
  }
  return perMaster[0];
}

// Draws the lines of other masters first, so that the origin, advance and baseline of the shown
// master lie on top of them.
void CGlyphPainter::DrawMetrics(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area) {
  if (!glyph || !(view.flags & 0x800) || !dc.drawDC) return;
  painter::DcScope scope(dc);
  dc.SetROP2(plat::R2_COPYPEN);
  const int32_t top = area.top - 1, bottom = area.bottom + 1, left = area.left - 1, right = area.right + 1;
  const int32_t masters = glyph->Masters();

  if (const plat::Pen* p4 = painter::Pen(4)) dc.SelectPen(p4);
  // otherMasters holds one bit per master, and the loop stops at 16. With three masters,
  // view.master 1 and a mask of 7, lines appear for masters 0 and 2.
  for (int32_t m = 0; m < masters && m < 16; ++m)
    if (m != view.master && (view.otherMasters & (1u << m)))
      dc.VLine(top, bottom, view.MapX(glyph->metrics[m].x));

  if (const plat::Pen* p5 = painter::Pen(5)) dc.SelectPen(p5);
  const int32_t originX = view.MapX(0);
  if (!(metricFlags & kNoOrigin)) dc.VLine(top, bottom, originX);

  const MASTERWEIGHTS* weights = UsableWeights(view, *glyph);
  // Master 0 is the starting value and stays in force when neither a valid master nor usable
  // weights are found below.
  PACKEDPOINT advance = glyph->metrics[0];
  int32_t second = glyph->vertical ? glyph->vertical[0] : 0;
  if (view.master >= 0 && view.master < masters) {
    advance = glyph->metrics[view.master];
    if (glyph->vertical) second = glyph->vertical[view.master];
  } else if (weights) {
    // The stride of one PACKEDPOINT takes Blend from one master's x (or y) to the next master's,
    // skipping the other coordinate.
    advance = {static_cast<int16_t>(weights->Blend(&glyph->metrics[0].x, sizeof(PACKEDPOINT))),
               static_cast<int16_t>(weights->Blend(&glyph->metrics[0].y, sizeof(PACKEDPOINT)))};
    if (glyph->vertical) second = weights->Blend(glyph->vertical, sizeof(int16_t));
  }
  if (!(metricFlags & kNoAdvance)) dc.VLine(top, bottom, view.MapX(advance.x));
  if (!(metricFlags & kNoBaseline)) dc.HLine(left, right, view.MapY(0));
  // A zero height means there is no such metric, so neither line nor marker is drawn; a real value
  // of 0 would lie on the baseline anyway.
  if (!(metricFlags & kNoVertical1) && advance.y != 0) {
    const int32_t y = view.MapY(advance.y);
    dc.HLine(left, right, y);
    MetricMarker(dc, originX, y, 0);
  }
  if (!(metricFlags & kNoVertical2) && second != 0) {
    const int32_t y = view.MapY(second);
    if (const plat::Pen* p5 = painter::Pen(5)) dc.SelectPen(p5);
    dc.HLine(left, right, y);
    MetricMarker(dc, originX, y, 7);
  }
  if (plat::Bitmap* anchors = painter::Bitmap(6)) {
    const PACKEDPOINT r = view.Map(glyph->ReferencePoint());
    dc.BltBitmap(anchors, r.x - 5, r.y - 5, 11, 11, 44, 0, kInvertRop);
  }
}

// Takes the hints as an argument, so they need not be the glyph's own. A caller's pen replaces the
// stock pens for both edges and turns the first edge's background white.
void CGlyphPainter::DrawHints(const MASTERVIEW& view, CDrawDC& dc, const GLYPHHINTS* hints,
                              const plat::Pen* pen, const plat::Rect& area) {
  if (!glyph || !hints || !(view.flags & 0x10000) || !dc.drawDC) return;
  painter::DcScope scope(dc);
  // In OPAQUE mode the gaps of a broken pen are filled with the background colour, which is how
  // the band colours set below reach the screen.
  dc.SetBkMode(plat::OPAQUE);
  const plat::ColorRef band = pen ? 0xFFFFFF : (GdiResources() ? GdiResources()->lightGrey : 0xC0C0C0);
  const int32_t masters = hints->Masters();
  const bool numbers = !(view.flags & 0x40000000u);
  for (int32_t kind : {kHorizontal, kVertical}) {
    // The array holds one entry per master for each stem, so 12 entries with 4 masters are 3
    // stems. The test on masters also prevents a division by zero.
    const int32_t count = masters > 0 ? hints->Stems(kind).Count() / masters : 0;
    const int32_t skip = kind == kHorizontal ? hints->work[0] : hints->work[1];
    for (int32_t i = 0; i < count; ++i) {
      if (i == skip) continue;
      const STEM* perMaster = hints->Stem(kind, i);
      const bool ghost = IsGhost(perMaster, masters);
      const STEM stem = painter::ShownStem(view, perMaster, masters);
      int32_t a = 0, b = 0;
      view.MapStem(stem, &a, &b, kind);
      // For a bottom ghost the two edges change places, which reverses the direction of the arrow
      // drawn from a to b.
      if (ghost && stem.width == kGhostBottomWidth) std::swap(a, b);
      auto edge = [&](int32_t at) {
        if (kind == kHorizontal)
          dc.HLine(area.left - 1, area.right + 1, at);
        else
          dc.VLine(area.top - 1, area.bottom + 1, at);
      };
      // MASKPEN ANDs the pen with the screen, so lines darken what is there and white gaps leave
      // it alone. It is set again for each stem because the drawing of numbers needs COPYPEN.
      dc.SetROP2(plat::R2_MASKPEN);
      dc.SetBkColor(band);
      if (const plat::Pen* p = pen ? pen : painter::Pen(3)) dc.SelectPen(p);
      edge(a);
      if (ghost && kind == kHorizontal) {
        if (const plat::Pen* p = pen ? pen : painter::Pen(4)) dc.SelectPen(p);
        dc.SetBkColor(0xFFFFFF);
      } else {
        dc.SetBkColor(0xC8F0C8);
      }
      edge(b);
      dc.SetROP2(plat::R2_COPYPEN);
      if (!numbers) continue;
      // A horizontal ghost gets an arrow in place of numbers, since its width is a marker value
      // and not a distance.
      if (ghost && kind == kHorizontal) {
        if (const plat::Pen* p20 = painter::Pen(20)) dc.SelectPen(p20);
        dc.MoveTo(area.right - 5, a);
        dc.LineToWithArrow(area.right - 5, b, 6);
        continue;
      }
      dc.SetTextColors(0xFFFFFF, 0x008000);
      if (kind == kHorizontal) {
        // Device y grows downwards, so min is the upper edge. With edges at 100 and 120 the width
        // is drawn at y 102 by the right side and the position at y 113 by the left, both inside
        // the band.
        dc.DrawSmallNumber(area.right - 1, std::min(a, b) + 2, stem.width, 1, kInvertRop);
        dc.DrawSmallNumber(area.left + 1, std::max(a, b) - 7, stem.position, 0, kInvertRop);
      } else {
        dc.DrawSmallNumber(std::min(a, b) + 2, area.bottom - 7, stem.width, 0, kInvertRop);
        dc.DrawSmallNumber(std::max(a, b) - 2, area.top + 1, stem.position, 1, kInvertRop);
      }
    }
  }
}

void CGlyphPainter::DrawLinks(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area) {
  if (!glyph || !glyph->hints || !(view.flags & 0x10000) || (view.flags & 0x2000000) || !dc.drawDC) return;
  painter::DcScope scope(dc);
  dc.SetROP2(plat::R2_NOTXORPEN);
  if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
  const GLYPHHINTS& hints = *glyph->hints;
  // Link indexes refer to the layer's nodes when the layer has some; a null here makes DrawLink
  // use the glyph's own nodes.
  const CONTOUR* nodes = glyph->layer && glyph->layer->NodeCount() > 0 ? glyph->layer.get() : nullptr;
  for (int32_t kind : {kHorizontal, kVertical}) {
    const LINKARRAY* links = hints.Links(kind);
    const int32_t skip = kind == kHorizontal ? hints.work[2] : hints.work[3];
    for (int32_t i = 0; links && i < links->Count(); ++i)
      if (i != skip) DrawLink(view, dc, links->Data()[i], kind, area, nodes);
  }
}

// Draws the edges of the link's stem, then the arc. A link with a negative second index has one
// node only: it is drawn as a ghost and gets no arc.
void CGlyphPainter::DrawLink(const MASTERVIEW& view, CDrawDC& dc, const NODEPAIR& link, int32_t kind,
                             const plat::Rect& area, const CONTOUR* nodes) {
  if (!glyph) return;
  const CONTOUR* source = nodes ? nodes : glyph;
  const int32_t masters = source->Masters();
  STEM perMaster[kMasterCapacity] = {};
  if (!link.GetStem(source, perMaster, kind)) return;
  const STEM stem = painter::ShownStem(view, perMaster, masters);
  DrawStemBand(view, dc, stem, kind, area, link.second < 0, -1, 0x000A0329);
  if (link.first < 0 || link.second < 0 || link.first >= source->NodeCount() ||
      link.second >= source->NodeCount())
    return;
  // Room for three points per master, the most a curve node holds; entry 0 is used as the arc's
  // end.
  PACKEDPOINT a[kMasterCapacity * 3], b[kMasterCapacity * 3];
  if (view.MapNode(source->GetNode(link.first), masters, a, 0.0) <= 0) return;
  if (view.MapNode(source->GetNode(link.second), masters, b, 0.0) <= 0) return;
  DrawLinkArc(view, dc, painter::ToPoint(a[0]), painter::ToPoint(b[0]), kind);
}

void CGlyphPainter::DrawPointLinks(const MASTERVIEW& view, CDrawDC& dc, const PACKEDPOINT* points,
                                   int32_t count, const plat::Rect& area) {
  if (!glyph || !glyph->hints || !points || !(view.flags & 0x10000) || !dc.drawDC) return;
  painter::DcScope scope(dc);
  dc.SetROP2(plat::R2_NOTXORPEN);
  if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
  const GLYPHHINTS& hints = *glyph->hints;
  for (int32_t kind : {kHorizontal, kVertical}) {
    const LINKARRAY* links = hints.Links(kind);
    const int32_t skip = kind == kHorizontal ? hints.work[2] : hints.work[3];
    for (int32_t i = 0; links && i < links->Count(); ++i)
      if (i != skip) DrawPointLink(view, dc, links->Data()[i], points, count, kind, area);
  }
}

// Works like DrawLink but reads font-unit points from the caller's array. first must be a valid
// index, while a negative second means a ghost and leaves the pointer null.
void CGlyphPainter::DrawPointLink(const MASTERVIEW& view, CDrawDC& dc, const NODEPAIR& link,
                                  const PACKEDPOINT* points, int32_t count, int32_t kind,
                                  const plat::Rect& area) {
  if (!points || link.first < 0 || link.first >= count || link.second >= count) return;
  const PACKEDPOINT* second = link.second >= 0 ? &points[link.second] : nullptr;
  const STEM stem = link.StemOf(points[link.first], second, kind);
  DrawStemBand(view, dc, stem, kind, area, second == nullptr, -1, 0x000A0329);
  if (second)
    DrawLinkArc(view, dc, painter::ToPoint(view.Map(points[link.first])), painter::ToPoint(view.Map(*second)),
                kind);
}

// edges picks what is drawn: 0 the first edge, 1 the second, -1 both. rop applies to the edge
// lines alone; numbers and the arrow use their own modes.
void CGlyphPainter::DrawStemBand(const MASTERVIEW& view, CDrawDC& dc, const STEM& stem, int32_t kind,
                                 const plat::Rect& area, int32_t ghost, int32_t edges, uint32_t rop) {
  int32_t c1 = 0, c2 = 0;
  view.MapStem(stem, &c1, &c2, kind);
  const bool horizontal = kind == 1;
  if (horizontal && ghost && stem.width == kGhostBottomWidth) std::swap(c1, c2);
  const plat::ColorRef hatch = GdiResources() ? GdiResources()->hatchColor : 0x3F3F3F;
  auto edge = [&](int32_t at) {
    if (horizontal)
      dc.PatternHLine(area.left - 2, area.right + 2, at, rop);
    else
      dc.PatternVLine(area.top - 2, area.bottom + 2, at, rop);
  };
  dc.SetTextColors(0xFF00FF, hatch);
  if (edges != 1) edge(c1);
  dc.SetTextColors(horizontal && ghost ? 0x404040 : 0xFF00FF, 0x000000);
  // When both edges fall on the same device line the second is skipped, so the raster operation is
  // not applied twice to the same pixels.
  if (edges != 0 && c2 != c1) edge(c2);
  dc.SetTextColors(0xFFFFFF, 0x808000);
  if (view.flags & 0x40000000u) return;
  if (horizontal) {
    if (ghost) {
      if (const plat::Pen* p20 = painter::Pen(20)) dc.SelectPen(p20);
      dc.SetROP2(plat::R2_NOTXORPEN);
      dc.MoveTo(area.right - 5, c1);
      dc.LineToWithArrow(area.right - 5, c2, 6);
    } else {
      dc.DrawSmallNumber(area.right - 1, std::min(c1, c2) + 2, stem.width, 1, kInvertRop);
    }
    // Unlike DrawHints, this writes the position for ghosts too; only their width is replaced by
    // the arrow.
    dc.DrawSmallNumber(area.left + 1, std::max(c1, c2) - 7, stem.position, 0, kInvertRop);
  } else {
    dc.DrawSmallNumber(std::min(c1, c2) + 2, area.bottom - 6, stem.width, 0, kInvertRop);
    dc.DrawSmallNumber(std::max(c1, c2) - 2, area.top + 1, stem.position, 1, kInvertRop);
  }
}

// Sets its own pen and mode because DrawStemBand may have changed both just before.
void CGlyphPainter::DrawLinkArc(const MASTERVIEW&, CDrawDC& dc, plat::Point a, plat::Point b, int32_t kind) {
  if (const plat::Pen* p7 = painter::Pen(7)) dc.SelectPen(p7);
  dc.SetROP2(plat::R2_NOTXORPEN);
  dc.MoveTo(a.x, a.y);
  if (kind == 1) {
    // Both control points lie halfway between the ends, giving an S-curve that leaves the edges at
    // right angles. From (10,100) to (50,160) h is 30 and the controls are (10,130) and (50,130).
    const int32_t h = (b.y - a.y) / 2;
    dc.CubicTo({a.x, a.y + h}, {b.x, b.y - h}, b);
  } else {
    const int32_t h = (b.x - a.x) / 2;
    dc.CubicTo({a.x + h, a.y}, {b.x - h, b.y}, b);
  }
}

// Stretches the one-bit image over its bounds. An inverted box, an empty image or missing bits end
// the call, as does a row too short for the width: 17 pixels need 3 bytes. The total size is
// computed in 64 bits so that the product cannot overflow.
void CGlyphPainter::DrawImage(const MASTERVIEW& view, CDrawDC& dc) {
  if (!glyph || !(view.flags & 0x80) || !dc.drawDC) return;
  const BOUNDS& box = glyph->imageBounds;
  const IMAGE& image = glyph->image;
  if (box.xMin > box.xMax || box.yMin > box.yMax || image.width <= 0 || image.height <= 0 || !image.bits)
    return;
  // Rows that the image's bytes do not hold are not read.
  if (image.rowBytes < (image.width + 7) / 8 || int64_t{image.rowBytes} * image.height > image.size) return;
  std::unique_ptr<plat::MonoBitmap> bitmap;
  try {
    bitmap = std::make_unique<plat::MonoBitmap>(image.width, image.height, image.bits, image.rowBytes);
  } catch (const std::bad_alloc&) {
    // Running out of memory costs the picture only; the rest of the view can still be painted.
    return;
  }
  painter::DcScope scope(dc);
  const PLACEMENT identity;
  const PLACEMENT& p = view.placement ? *view.placement : identity;
  const IPOINT p1 = p.MapXY(box.xMin, box.yMin), p2 = p.MapXY(box.xMax, box.yMax);
  const plat::ColorRef paper = static_cast<plat::ColorRef>(
      painter::IsBlendedInstance(*glyph) ? PainterInstancePaperColour() : kPainterImagePaperColour);
  dc.SetTextColors(kPainterImageInkColour, paper & 0xFFFFFF);
  // Font y grows upwards, so the top left device corner takes x from the minimum corner and y from
  // the maximum one.
  int32_t x = p1.x, y = p2.y;
  // Above one pixel per unit the image moves by half a unit, to centre its pixels on the unit
  // positions. With sx 4 it goes 2 pixels left, and with sy -4 it goes 2 pixels down.
  if (std::fabs(p.sx) > 1.0) x -= static_cast<int32_t>(p.sx * 0.5);
  if (std::fabs(p.sy) > 1.0) y -= static_cast<int32_t>(p.sy * 0.5);
  dc.StretchBltBitmap(bitmap.get(), x, y, p2.x - p1.x, p1.y - p2.y, 0, 0, image.width, image.height,
                      0xCC0020);
}
