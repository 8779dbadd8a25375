// What an outline-glyph editing view draws over and under the outline: the unit grid, a
// background glyph, the blended instance, named points and positions, guides, direction
// arrows, contour and node numbers, the vertical-origin box and the note icon.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/curves/polygonize.h"
#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/named_points.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"
#include "ui/hls.h"

using painter::DcScope;
using painter::MappedPoint;

namespace {

// Paints the editing aids that surround an outline, from grid and guides to labels and icons, on a
// device context. Methods that show an outline first call painter::SlantedCopy to get a one-master
// copy, then map it with SingleMasterView, so later steps need not deal with masters or weights.
// That copy is drawn as polygons, stroked by a temporary painter, or walked node by node for
// markers, arrows and numbers. Named points and guides are instead reduced one at a time by
// NamedPointAt and ShownGuide. Small bitmaps are mostly drawn in two steps, an AND mask followed
// by an OR image, and that order matters.
constexpr uint32_t kMaskRop = 0x8800C6;    // SRCAND
constexpr uint32_t kImageRop = 0xEE0086;   // SRCPAINT
constexpr uint32_t kInvertRop = 0x990066;  // inverted XOR
constexpr uint32_t kPatInvert = 0x5A0049;
// Checked in DrawNamedPoints; at 0 the point symbols are drawn without their names.
constexpr int32_t kShowPointNames = 1;
constexpr double kDegreesPerRadian = 57.29577951308232;

// With this brush Ellipse draws its rim alone and the outline beneath stays visible.
const plat::Brush* Hollow() { return plat::GetStockBrush(plat::HOLLOW_BRUSH); }

// The colour with each channel lowered by 40, not below 0.
plat::ColorRef Darker(plat::ColorRef c) {
  // The subtraction is done on signed integers, so a channel of 30 gives -10 and then 0 instead of
  // wrapping round; 200 gives 160.
  auto ch = [](int32_t v) { return static_cast<uint8_t>(std::max(0, v - 40)); };
  return plat::Rgb(ch(plat::GetRValue(c)), ch(plat::GetGValue(c)), ch(plat::GetBValue(c)));
}

// The view of a one-master copy: master 0, the same placement and flags.
MASTERVIEW SingleMasterView(const MASTERVIEW& view) {
  MASTERVIEW one = view;
  one.master = 0;
  // The copy is already blended or picked, so leaving the weights in place could lead to a second
  // blend over masters it does not have.
  one.weights = nullptr;
  return one;
}

// The outline as device polygons clipped to the clip box, in the pen and ROP2 13.
void DrawPolygons(CDrawDC& dc, const MASTERVIEW& oneMaster, const CONTOUR& outline, const plat::Pen* pen) {
  // The clip box is in device units, like the polygon points, and is handed to the polygon builder
  // as its limits.
  const plat::Rect clip = dc.drawDC->GetClipBox();
  IRECT box;
  box.Set(clip.left, clip.top, clip.right, clip.bottom);
  POLYGONIZE ctx;
  ctx.Init(&outline, &oneMaster, &box, nullptr, 0.0, 0, nullptr, nullptr);
  IPOINT* points = nullptr;
  int32_t* counts = nullptr;
  const int32_t n = BuildContourPolygons(ctx, &points, &counts);
  if (n > 0 && points) {
    // The builder's result has two forms. With a counts array, n is the number of polygons: counts
    // 4 and 3 with n 2 mean 7 points. Without one, n is the number of points in a single polygon.
    const int32_t polygons = counts ? n : 1;
    int64_t total = 0;
    for (int32_t k = 0; k < polygons; ++k) total += counts ? counts[k] : n;
    std::vector<plat::Point> device(static_cast<size_t>(total));
    for (int64_t k = 0; k < total; ++k) device[static_cast<size_t>(k)] = {points[k].x, points[k].y};
    std::vector<int32_t> sizes(static_cast<size_t>(polygons));
    for (int32_t k = 0; k < polygons; ++k) sizes[static_cast<size_t>(k)] = counts ? counts[k] : n;
    if (pen) dc.SelectPen(pen);
    dc.SetROP2(plat::R2_COPYPEN);
    dc.Polyline(device.data(), sizes.data(), polygons);
  }
  // The builder hands over both arrays and they are released here on every path, also when n is 0
  // or less; free accepts a null pointer.
  std::free(points);
  std::free(counts);
}

// A painter over a temporary one-master glyph holding the outline's shown master.
void StrokeOneMaster(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& outline, const plat::Pen* pen) {
  const std::unique_ptr<CONTOUR> one = painter::SlantedCopy(outline, view, 0.0);
  // The painter works on a GLYPH and not on a bare CONTOUR, so the nodes are put into a temporary
  // one. BuildIndex runs after the nodes are added and before the stroke.
  GLYPH lent(1);
  lent.AppendNodes(one.get(), 0, one->NodeCount());
  lent.BuildIndex();
  CGlyphPainter p;
  // The painter is pointed at a local glyph, so lent is declared first and outlives it.
  p.glyph = &lent;
  p.StrokeGlyphAA(SingleMasterView(view), dc, pen, nullptr, 0.0);
}

std::string Format(const char* format, int32_t value) {
  // An int32_t takes at most 11 characters, so 24 bytes hold it with the spaces the callers add.
  // The format must contain exactly one integer conversion.
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Picks the shown position of a named point. A master index past the end gives master 0, and a
// negative one asks for the weights, or master 0 if there are none.
IPOINT painter::NamedPointAt(const MASTERVIEW& view, const NAMEDPOINT& p, int32_t masters) {
  const int32_t m = std::min(masters, kMasterCapacity);
  if (view.master >= 0) return p.at[view.master < m ? view.master : 0];
  if (view.weights) {
    // The weights are copied because the count is cut to the masters present and the view's own
    // set must stay unchanged. Four weights on a two-master glyph are used as two here, whereas
    // ShownGuide drops such a set and takes master 0.
    MASTERWEIGHTS w = *view.weights;
    w.count = std::min(w.count, m);
    return w.BlendPoint(p.at);
  }
  return p.at[0];
}

// A master index of 0 or more settles the choice, falling back to master 0 when out of range.
// Weights are looked at for a negative index only, which differs from ShownStem.
GUIDE painter::ShownGuide(const MASTERVIEW& view, const GUIDE* perMaster, int32_t masters) {
  if (view.master >= 0) return perMaster[view.master < masters ? view.master : 0];
  if (view.weights && view.weights->count >= 1 && view.weights->count <= masters) {
    const MASTERWEIGHTS& w = *view.weights;
    return {static_cast<int16_t>(w.Blend(&perMaster[0].position, sizeof(GUIDE))),
            static_cast<int16_t>(w.Blend(&perMaster[0].slant, sizeof(GUIDE)))};
  }
  return perMaster[0];
}

// Converts the device area back to glyph units; without a placement the device numbers are taken
// as they are.
BOUNDS painter::GuideBox(const MASTERVIEW& view, const plat::Rect& area) {
  const PLACEMENT* place = view.placement;
  // Zoomed far out, the area can exceed the 16-bit range of BOUNDS. 40000 becomes 32767 here,
  // where a plain cast would turn it negative.
  auto unit = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32767, 32767)); };
  BOUNDS box;
  box.Set(unit(place ? place->InverseMapX(area.left) : area.left), unit(place ? place->InverseMapY(area.top) : area.top),
          unit(place ? place->InverseMapX(area.right) : area.right),
          unit(place ? place->InverseMapY(area.bottom) : area.bottom));
  return box;
}

// Draws lines at multiples of the grid step, widening the step when they would crowd together on
// screen. Without a placement there is no scale to judge that by, so nothing is drawn.
void CGlyphPainter::DrawGrid(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area) {
  if (!glyph || !(view.flags & 0x80000) || !view.placement || !dc.drawDC) return;
  const PLACEMENT& place = *view.placement;
  const plat::ColorRef colour = static_cast<plat::ColorRef>(EnginePrefs().colour11) & 0xFFFFFF;
  const IPOINT a = place.InverseMap(area.left, area.top), b = place.InverseMap(area.right, area.bottom);
  // One direction: device lines for multiples of step between lo and hi (font units).
  auto lines = [&](int32_t step, double scale, int32_t lo, int32_t hi, auto draw) {
    scale = std::fabs(scale);
    // Written as a negation so that a NaN scale is turned away along with zero; both would spoil
    // the division below.
    if (step <= 0 || !(scale > 0)) return;
    // k is how many steps make about 10 pixels, rounded to nearest. Step 10 at scale 0.25 is 2.5
    // pixels, so k is 4 and lines come every 40 units. Step 100 at scale 1 gives 0, and the step
    // is kept.
    const double k = std::ceil(10.0 / (step * scale) - 0.5);
    int64_t spaced = step;
    if (k > 0) spaced = static_cast<int64_t>(std::min(k * step, 1e9));
    // Integer division rounds towards zero, so one extra line at both ends covers the part it may
    // cut off. The 64-bit index keeps the product from overflowing before the cast.
    for (int64_t i = lo / spaced - 1; i <= hi / spaced + 1; ++i) draw(static_cast<int32_t>(i * spaced));
  };
  // The mapped corners may come out in either order, depending on the sign of the scale, so they
  // are sorted first.
  lines(view.gridStep.x, place.sx, std::min(a.x, b.x), std::max(a.x, b.x), [&](int32_t v) {
    const int32_t x = view.MapX(v);
    dc.FillSolidRect({x, area.top - 1, x + 1, area.bottom + 1}, colour);
  });
  lines(view.gridStep.y, place.sy, std::min(a.y, b.y), std::max(a.y, b.y), [&](int32_t v) {
    const int32_t y = view.MapY(v);
    dc.FillSolidRect({area.left - 1, y, area.right + 1, y + 1}, colour);
  });
}

// Draws the polygon form of the background glyph. The line below leaves it out when drawOnDIB and
// singleMasterView are both set; StrokeBackgroundGlyphAA has no such test.
void CGlyphPainter::DrawBackgroundGlyph(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR* background) {
  if (!glyph || !background || !(view.flags & 0x2000) || !dc.drawDC) return;
  if (EnginePrefs().drawOnDIB && EnginePrefs().singleMasterView) return;
  DcScope scope(dc, false);
  const std::unique_ptr<CONTOUR> one = painter::SlantedCopy(*background, view, 0.0);
  DrawPolygons(dc, SingleMasterView(view), *one, painter::Pen(28));
}

void CGlyphPainter::StrokeBackgroundGlyphAA(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR* background) {
  if (!glyph || !background || !(view.flags & 0x2000) || !dc.drawDC) return;
  DcScope scope(dc, false);
  StrokeOneMaster(view, dc, *background, painter::Pen(28));
}

// Strokes the glyph's layer, not its own nodes. The layer is dereferenced after the
// IsBlendedInstance test, so that test has to stay in front.
void CGlyphPainter::StrokeInstanceAA(const MASTERVIEW& view, CDrawDC& dc) {
  if (!glyph || !(view.flags & 0x100000) || !painter::IsBlendedInstance(*glyph) || !dc.drawDC) return;
  DcScope scope(dc, false);
  StrokeOneMaster(view, dc, *glyph->layer, painter::Pen(19));
}

// Draws the blended layer's outline, then markers for its nodes. The setting that suppresses the
// polygons does not suppress the markers.
void CGlyphPainter::DrawInstanceOutline(const MASTERVIEW& view, CDrawDC& dc) {
  if (!glyph || !(view.flags & 0x100000) || !painter::IsBlendedInstance(*glyph) || !dc.drawDC) return;
  DcScope scope(dc);
  const std::unique_ptr<CONTOUR> c = painter::SlantedCopy(*glyph->layer, view, 0.0);
  const MASTERVIEW one = SingleMasterView(view);
  if (!(EnginePrefs().drawOnDIB && EnginePrefs().singleMasterView)) DrawPolygons(dc, one, *c, painter::Pen(19));

  if (const plat::Pen* p30 = painter::Pen(30)) dc.SelectPen(p30);
  plat::Bitmap* cells = painter::Bitmap(15);
  if (!cells) return;
  const bool small = largeMarkers || EnginePrefs().altFirstBitmap;
  // The bitmap holds two strips of cells: 5-pixel cells from row 0 and 7-pixel cells from row 5.
  // Multiples of m then pick the column: 0 for a contour start, m for a node, 2 * m for a control
  // point.
  const int32_t m = small ? 5 : 7, row = small ? 0 : 5;
  // The low 24 bits are the colour and the top byte is a switch: when it is 0, only the contour
  // starts and their numbers are drawn.
  const uint32_t pen19 = static_cast<uint32_t>(EnginePrefs().colour2);
  const plat::ColorRef dark = Darker(pen19 & 0xFFFFFF);
  auto cell = [&](PACKEDPOINT p, int32_t column, plat::ColorRef ink, plat::ColorRef paper) {
    dc.SetTextColors(ink, paper);
    dc.BltBitmap(cells, p.x - m / 2, p.y - m / 2, m, m, column, row, kMaskRop);
  };
  int32_t contour = 0;
  for (int32_t i = 0; i < c->NodeCount(); ++i) {
    const uint8_t* node = c->GetNode(i);
    const PACKEDPOINT p = MappedPoint(one, *c, i, 0);
    if (NODE::Kind(node) == NODE_MOVE) {
      cell(p, 0, 0xA0A0A0, 0xFFFFFF);
      dc.SetTextColors(0xFFFFFF, dark);
      dc.DrawSmallNumber(p.x + 3, p.y + 3, ++contour, 0, kMaskRop);
      continue;
    }
    if (!(pen19 >> 24)) continue;
    cell(p, m, dark, 0xF0F0F0);
    if (NODE::Kind(node) == NODE_CURVE && (NODE::Header(node) & NODE_SELECTED)) {
      // The first control point belongs to the previous node, so its handle needs that position.
      // If there is no previous node in the contour, the curve's own end point stands in.
      const int32_t prev = c->PreviousInContour(i);
      const PACKEDPOINT p0 = MappedPoint(one, *c, prev >= 0 ? prev : i, 0);
      const PACKEDPOINT c1 = MappedPoint(one, *c, i, 1), c2 = MappedPoint(one, *c, i, 2);
      cell(c1, 2 * m, 0x808080, 0xFFFFFF);
      cell(c2, 2 * m, 0x808080, 0xFFFFFF);
      auto handle = [&](PACKEDPOINT from, PACKEDPOINT to) {
        dc.MoveTo(from.x, from.y);
        // The line stops two thirds of the way, leaving a gap before the node. From x 10 towards
        // 40 it ends at 30.
        dc.LineTo(from.x + static_cast<int32_t>(std::lround((to.x - from.x) * 2.0 / 3.0)),
                  from.y + static_cast<int32_t>(std::lround((to.y - from.y) * 2.0 / 3.0)));
      };
      handle(c1, p0);
      handle(c2, p);
    }
  }
}

// Draws symbol and name of the named points, passing over the one at selectedItemB. The font is
// selected before the loop, so the text sizes measured there match what is drawn.
void CGlyphPainter::DrawNamedPoints(const MASTERVIEW& view, CDrawDC& dc) {
  if (!glyph || !glyph->namedPoints || !(view.flags & 0x800000) || !dc.drawDC) return;
  DcScope scope(dc);
  dc.SetBkMode(plat::TRANSPARENT);
  if (const plat::Font* f = painter::Font(1)) dc.SelectFont(f);
  dc.SetROP2(plat::R2_NOTXORPEN);
  // Without a pen, Rectangle fills the name's box and draws no border; NOTXORPEN applies to that
  // fill as well.
  dc.SelectPen(plat::GetStockPen(plat::NULL_PEN));
  const plat::Brush* paper = GdiResources() ? GdiResources()->Brush(9) : nullptr;
  if (paper) dc.SelectBrush(paper);
  plat::Bitmap* cells = painter::Bitmap(14);
  const NAMEDPOINTSET& set = *glyph->namedPoints;
  for (int32_t i = 0; i < set.Count(); ++i) {
    if (i == selectedItemB) continue;
    const NAMEDPOINT& entry = *set.Point(i);
    const IPOINT at = painter::NamedPointAt(view, entry, glyph->Masters());
    const int32_t x = view.MapX(at.x), y = view.MapY(at.y);
    // Spreads the flag values over the hue circle: 0 gives about 0.002 and 127 gives 0.5. 255
    // would give slightly more than 1 and is capped.
    const double hue = std::min(1.0, (entry.pointFlag + 0.5) / 255.0);
    const plat::ColorRef colours[3] = {HlsToRgb({hue, 0.45, 1.0}, true), 0x808080, 0xC0C0C0};
    // The symbol is built from three cells laid over each other, each with its own mask and
    // colour, so later cells cover earlier ones.
    for (int32_t k = 0; cells && k < 3; ++k) {
      dc.SetTextColors(0x000000, 0xFFFFFF);
      dc.BltBitmap(cells, x - 5, y - 5, 11, 11, 11 * k, 0, kMaskRop);
      dc.SetTextColors(colours[k], 0x000000);
      dc.BltBitmap(cells, x - 5, y - 5, 11, 11, 11 * k, 0, kImageRop);
    }
    if (!kShowPointNames || !entry.pointName[0]) continue;
    // The trailing space is measured too and widens the box to the right of the name.
    const std::string text = std::string(entry.pointName) + " ";
    const plat::Size size = dc.drawDC->GetTextExtent(text);
    const plat::Rect box{x + 5, y + 5, x + 5 + size.cx, y + 7 + size.cy};
    dc.Rectangle(box);
    dc.SetTextColors(0x28283C, 0xFFFFFF);
    dc.DrawTextROP(box, text, 0x120, true, kInvertRop);
  }
}

// Draws one icon per item and skips null entries. The bitmap's top left corner, not its centre, is
// put on the mapped point.
void CGlyphPainter::DrawPointMarkers(const MASTERVIEW& view, CDrawDC& dc, const std::vector<PAINTPOINTITEM*>& items) {
  if (!glyph || !(view.flags & 0x400000) || items.empty() || !dc.drawDC) return;
  plat::Bitmap* cells = painter::Bitmap(10);
  if (!cells) return;
  DcScope scope(dc);
  for (PAINTPOINTITEM* item : items) {
    if (!item) continue;
    // Update has to come before Point, so that the position read next belongs to this view and
    // glyph.
    item->Update(view, *glyph);
    const PACKEDPOINT p = view.Map(item->Point());
    dc.BltBitmap(cells, p.x, p.y, 11, 11, 0, 11, kMaskRop);
    dc.BltBitmap(cells, p.x, p.y, 11, 11, 0, 0, kImageRop);
  }
}

void CGlyphPainter::DrawNamedPointGuides(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen,
                                         const plat::Rect& area) {
  if (!glyph || !glyph->namedPoints || !(view.flags & 0x800000) || !dc.drawDC) return;
  DcScope scope(dc, false);
  if (const plat::Pen* p = pen ? pen : painter::Pen(4)) dc.SelectPen(p);
  dc.SetROP2(plat::R2_COPYPEN);
  const GROWARRAY<INDEXLIST>& positions = glyph->namedPoints->positions;
  for (int32_t i = 0; i < positions.Count(); ++i) {
    if (i == selectedItemA) continue;
    // The count field of these entries holds an x position in glyph units, not a number of items.
    const int32_t value = positions.Data()[i].count;
    const int32_t x = view.MapX(value);
    dc.VLine(area.top, area.bottom, x);
    dc.SetTextColors(0xFFFFFF, 0x808080);
    if (view.flags & 0x40000000u) continue;
    // The position goes to the left of the line and the entry's number, counted from 1, to the
    // right.
    dc.DrawSmallNumber(x - 2, area.top + 1, value, 1, kInvertRop);
    dc.DrawSmallNumber(x + 2, area.top + 1, i + 1, 0, kInvertRop);
  }
}

// Draws horizontal guides (type 1), then vertical ones (type 2), each with its position and either
// a name or an angle. Guides with a colour of their own get a dotted pen; others use the caller's
// pen or the stock one.
void CGlyphPainter::DrawGuides(const MASTERVIEW& view, CDrawDC& dc, const GLYPHGUIDES* guides, const plat::Pen* pen,
                               const plat::Rect& area) {
  if (!glyph || !guides || !(view.flags & 0x40000) || !dc.drawDC) return;
  DcScope scope(dc, false);
  dc.SetROP2(plat::R2_COPYPEN);
  if (const plat::Font* f = painter::Font(0)) dc.SelectFont(f);
  dc.SetBkMode(plat::TRANSPARENT);
  // The area in glyph units: the guides' ends are taken at its edges.
  const BOUNDS box = painter::GuideBox(view, area);
  const plat::Pen* fallback = pen ? pen : painter::Pen(9);
  const plat::ColorRef label = pen ? 0x000080 : 0x800000;
  const bool numbers = !(view.flags & 0x40000000u);
  std::unique_ptr<plat::Pen> dotted;
  for (int32_t type : {1, 2}) {
    // The lower limit of 1 keeps the division below from dividing by zero.
    const int32_t masters = std::max(1, guides->Masters());
    const int32_t count = guides->Guides(type).Count() / masters;
    for (int32_t i = 0; i < count; ++i) {
      // work holds one index per type to leave out, at 0 for horizontal and 1 for vertical guides.
      if (i == guides->work[type - 1]) continue;
      const GUIDE g = painter::ShownGuide(view, guides->Guide(type, i), masters);
      const GUIDENAME* style = guides->NameOf(type, i);
      if (style && style->guideValue != -1) {
        const plat::ColorRef colour = static_cast<plat::ColorRef>(style->guideValue) & 0xFFFFFF;
        // The pen is kept from guide to guide and replaced only when the colour changes, so a run
        // of guides in one colour shares it.
        if (!dotted || dotted->Color() != colour) dotted = std::make_unique<plat::Pen>(plat::PS_DOT, 0, colour);
        dc.SelectPen(dotted.get());
      } else if (fallback) {
        dc.SelectPen(fallback);
      }
      int32_t first = 0, second = 0;  // yL, yR or xB, xT
      if (type == 1) {
        view.MapHorizontalGuide(&first, &second, g, box);
        dc.MoveTo(area.left - 1, first);
        dc.LineTo(area.right + 1, second);
      } else {
        view.MapVerticalGuide(&first, &second, g, box);
        // For vertical guides first is x at the bottom and second is x at the top, so the line
        // starts with second.
        dc.MoveTo(second, area.top);
        dc.LineTo(first, area.bottom);
      }
      if (!numbers) continue;
      dc.SetTextColors(0xFFFFFF, label);
      if (type == 1)
        dc.DrawSmallNumber(area.left + 1, first - 7, g.position, 0, kInvertRop);
      else
        dc.DrawSmallNumber(second - 2, area.top + 1, g.position, 1, kInvertRop);
      // slant is the tangent times 10000, turned into whole degrees: 10000 gives 45 and -1763
      // gives -10. A slant of 50 is about 0.3 degrees and gives 0, so the guide is drawn tilted
      // but gets no angle label.
      const int32_t angle = static_cast<int32_t>(std::ceil(std::atan(g.slant / 10000.0) * kDegreesPerRadian - 0.5));
      const bool named = style && style->guideName[0];
      if (!named) {
        if (angle == 0) continue;
        if (type == 1)
          dc.DrawSmallNumber(area.right - 1, angle < 0 ? second + 2 : second - 7, angle, 1, kInvertRop);
        else if (angle < 0)
          dc.DrawSmallNumber(first + 2, area.bottom - 7, angle, 0, kInvertRop);
        else
          dc.DrawSmallNumber(first - 2, area.bottom - 7, angle, 1, kInvertRop);
        continue;
      }
      // strnlen stops at the end of the array, so a name that fills it without a closing zero is
      // still read within bounds.
      const std::string name(style->guideName, strnlen(style->guideName, sizeof style->guideName));
      const plat::Size size = dc.drawDC->GetTextExtent(name);
      dc.SetTextColors(label, 0xFFFFFF);
      // The box spans right - 38 to right - 1, which is 37 pixels, the width the name is compared
      // with to choose the text flags.
      if (type == 1)
        dc.DrawTextROP({area.right - 38, second + 2, area.right - 1, second + 2 + size.cy}, name,
                       size.cx < 37 ? 0x22 : 0x20, true, kMaskRop);
      else
        dc.DrawTextROP({first + 2, area.bottom - 1 - size.cy, first + 38, area.bottom - 1}, name, 0x28, true, kMaskRop);
    }
  }
}

// Marks the direction of the segments with arrowheads. WalkSegments goes through the whole copy
// and calls Heads for each step; the slant is 0 here, while DrawContourNumbers uses the painter's
// own slant.
void CGlyphPainter::DrawDirectionArrows(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen) {
  if (!glyph || !dc.drawDC) return;
  DcScope scope(dc, false);
  if (const plat::Pen* p = pen ? pen : painter::Pen(7)) dc.SelectPen(p);
  const std::unique_ptr<CONTOUR> c = painter::SlantedCopy(*glyph, view, 0.0);
  const MASTERVIEW one = SingleMasterView(view);
  // Heads in mid-segment, each segment ending at its end point.
  struct Heads {
    CDrawDC& dc;
    int32_t size;
    void Move(plat::Point p, bool) {
      // Arrowhead calls for lines receive just the end point, so the start must already be in dc.
      // That is why the other drawing steps also finish with MoveTo.
      dc.SetLineEnd(p.x, p.y);
      dc.MoveTo(p.x, p.y);
    }
    void Line(plat::Point p) {
      dc.MidArrowHead(p.x, p.y, size, false);
      dc.MoveTo(p.x, p.y);
    }
    void Cubic(plat::Point c1, plat::Point c2, plat::Point p) {
      dc.CubicArrowHead(c1, c2, p, size, false);
      dc.MoveTo(p.x, p.y);
    }
    void Quad(plat::Point control, plat::Point end, bool) {
      dc.QuadArrowHead(control.x, control.y, end.x, end.y, size, false);
      dc.MoveTo(end.x, end.y);
    }
    void Close(plat::Point start, bool open) {
      // The closing segment gets a head only if the contour is closed and has had at least one
      // segment; a lone start point gets none.
      if (dc.segmentCount > 0 && !open) dc.MidArrowHead(start.x, start.y, size, false);
    }
  } heads{dc, 8};
  const auto at = [&](int32_t i, int32_t j) { return painter::ToPoint(MappedPoint(one, *c, i, j)); };
  painter::WalkSegments(*c, 0, c->NodeCount() - 1, true, {0, 0}, false, at, heads);
}

// Circles the contour starts and numbers them from 1; bit 0 of withNodes adds node numbers,
// counted from 0. Circles and labels are separate passes, so the pen changes once and labels lie
// over the circles.
void CGlyphPainter::DrawContourNumbers(const MASTERVIEW& view, CDrawDC& dc, int32_t withNodes) {
  if (!glyph || !dc.drawDC) return;
  DcScope scope(dc);
  dc.SetBkMode(plat::OPAQUE);
  dc.SelectBrush(Hollow());
  if (const plat::Font* f = painter::Font(1)) dc.SelectFont(f);
  const std::unique_ptr<CONTOUR> c = painter::SlantedCopy(*glyph, view, slant);
  const MASTERVIEW one = SingleMasterView(view);
  const int32_t n = c->NodeCount();
  if (const plat::Pen* p2 = painter::Pen(2)) dc.SelectPen(p2);
  for (int32_t i = 0; i < n; ++i) {
    if (NODE::Kind(c->GetNode(i)) != NODE_MOVE) continue;
    const PACKEDPOINT p = MappedPoint(one, *c, i, 0);
    // GDI leaves out the right and bottom edges, so -4 to +5 gives a 9-pixel circle centred on the
    // point.
    dc.Ellipse({p.x - 4, p.y - 4, p.x + 5, p.y + 5});
  }
  if (const plat::Pen* p7 = painter::Pen(7)) dc.SelectPen(p7);
  int32_t contour = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (NODE::Kind(c->GetNode(i)) != NODE_MOVE) continue;
    const PACKEDPOINT p = MappedPoint(one, *c, i, 0);
    // A short line joins the circle's upper right to the lower left corner of the label box, which
    // lies at (x + 8, y - 8).
    dc.MoveTo(p.x + 4, p.y - 4);
    dc.LineTo(p.x + 8, p.y - 8);
    dc.SetTextColors(0x000000, 0x80FFFF);
    dc.DrawTextROP({p.x + 8, p.y - 18, p.x + 23, p.y - 8}, Format(" %i ", ++contour), 0x25, true, kMaskRop);
  }
  if (!(withNodes & 1)) return;
  dc.SetTextColors(0x000000, 0xFFFFE6);
  for (int32_t i = 0; i < n; ++i) {
    const PACKEDPOINT p = MappedPoint(one, *c, i, 0);
    const std::string text = Format(" %d ", i);
    // Half the text width is taken off to centre the label under the node: a width of 20 gives a
    // box from x - 12 to x + 16.
    const int32_t w = dc.drawDC->GetTextExtent(text).cx;
    dc.DrawTextROP({p.x - w / 2 - 2, p.y + 4, p.x + w / 2 + 6, p.y + 18}, text, 0x21, true, kMaskRop);
  }
}

// Draws a square of size units standing on the vertical metric, with its middle lines and an inner
// ellipse.
void CGlyphPainter::DrawVerticalOriginBox(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area,
                                          int32_t size) {
  if (!glyph || !(view.flags & 0x800) || !dc.drawDC) return;
  const int32_t masters = glyph->Masters();
  int32_t v = glyph->vertical ? glyph->vertical[0] : 0;
  // A master index past the end keeps master 0; the weights are tried only when the index is
  // negative. Without a vertical table the square stands on the baseline.
  if (glyph->vertical) {
    if (view.master >= 0 && view.master < masters)
      v = glyph->vertical[view.master];
    else if (view.master < 0 && view.weights && view.weights->count >= 1 && view.weights->count <= masters)
      v = view.weights->Blend(glyph->vertical, sizeof(int16_t));
  }
  IRECT b;
  b.Set(view.MapX(0), view.MapY(v), view.MapX(size), view.MapY(v + size));
  DcScope scope(dc, false);
  dc.SetROP2(plat::R2_COPYPEN);
  dc.SetTextColors(0x181818, 0x000000);
  const int32_t midY = (b.top + b.bottom) / 2, midX = (b.left + b.right) / 2;
  // These lines cross the whole area, while the solid middle lines drawn after them stay within
  // the square.
  for (int32_t y : {b.bottom, b.top, midY}) dc.PatternHLine(area.left, area.right, y, kPatInvert);
  for (int32_t x : {b.right, b.left, midX}) dc.PatternVLine(area.top, area.bottom, x, kPatInvert);
  if (const plat::Pen* p30 = painter::Pen(30)) dc.SelectPen(p30);
  dc.HLine(b.left, b.right, midY);
  dc.VLine(b.top, b.bottom, midX);
  // One pixel is added because a rectangle leaves out its right and bottom edges; without it the
  // frame would miss the lines at b.right and b.bottom.
  const plat::Rect frame{b.left, b.top, b.right + 1, b.bottom + 1};
  if (const plat::Brush* b11 = GdiResources() ? GdiResources()->Brush(11) : nullptr) dc.FrameRectBrush(frame, b11);
  dc.SelectBrush(Hollow());
  // The ellipse is set in by a sixth on all sides: a frame 600 pixels wide gives an inset of 100
  // and an ellipse 400 wide.
  const int32_t dx = frame.Width() / 6, dy = frame.Height() / 6;
  dc.Ellipse({frame.left + dx, frame.top + dy, frame.right - dx, frame.bottom - dy});
}

// Shows the icon only for a glyph whose text1 is not empty. The position is passed by value, so
// moving it does not affect the caller.
void CGlyphPainter::DrawMarker10(CDrawDC& dc, const GLYPH* g, const plat::Rect* box, plat::Point at) {
  if (!g || !g->text1 || !g->text1[0] || !dc.drawDC) return;
  plat::Bitmap* icons = painter::Bitmap(12);
  if (!icons) return;
  // Keeps the 10-pixel icon inside the right and bottom edges: with box->right 200, an x of 195
  // becomes 190. The left and top edges are not checked, and a null box means no limit.
  if (box) {
    at.x = std::min(at.x, box->right - 10);
    at.y = std::min(at.y, box->bottom - 10);
  }
  DcScope scope(dc);
  dc.SetTextColors(0x000000, 0xFFFFFF);
  // The mask sits in the bitmap's second row, 10 pixels down, and must be drawn before the image
  // from the first row.
  dc.BltBitmap(icons, at.x, at.y, 10, 10, 0, 10, kMaskRop);
  dc.BltBitmap(icons, at.x, at.y, 10, 10, 0, 0, kImageRop);
}
