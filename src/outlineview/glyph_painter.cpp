#include "outlineview/glyph_painter.h"

#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/core/placement.h"
#include "outlineview/outline_contour.h"
#include "outlineview/outline_drawer.h"
#include "platform/core/app_settings.h"
#include "ui/draw_dc.h"

namespace {

constexpr plat::ColorRef kOutlineColour = 0x000000;
constexpr plat::ColorRef kPreviewColour = 0x808080;
constexpr plat::ColorRef kMasterLineColour = 0xC08080;

plat::ColorRef MetricColour() {
  const SAppSettings* s = plat::AppSettings();
  return s ? static_cast<plat::ColorRef>(s->Colors.Metrics) : plat::ColorRef{0x8C8C8C};
}

}  // namespace

void CGlyphPainter::DrawGlyph(const MASTERVIEW& view, CDrawDC& dc, const GLYPHARRAY* glyphs, double slantFactor) {
  (void)glyphs;
  if (!glyph || (view.flags & 0x200)) return;
  // The shown master as a one-master outline in glyph units.
  const GLYPH shown(glyph, view.master >= 0 && view.master < glyph->Masters() ? view.master : -1, view.weights);
  COutlineContour outline(1000.0);
  outline.AppendContour(shown, 1000.0);
  if (outline.PointCount() == 0) return;
  const PLACEMENT identity;
  const PLACEMENT& p = view.placement ? *view.placement : identity;
  CDirectDrawer drawer(p.dx, p.dy, dc);
  drawer.colour = (view.flags & 0x100) ? kPreviewColour : kOutlineColour;
  drawer.markPoints = (view.flags & 0x1) ? 1 : 0;
  const plat::Rect everything{-32767, -32767, 32767, 32767};
  if (view.flags & 0x80000000u) {
    // Markers alone: the strokes go to a drawer that only marks.
    struct Marks : COutlineDrawer {
      CDirectDrawer& inner;
      Marks(CDirectDrawer& d) : COutlineDrawer(d.offset.x, d.offset.y), inner(d) {}
      void OnMoveTo(int32_t x, int32_t y) override { Mark(x, y); }
      void OnLineTo(int32_t x, int32_t y) override { Mark(x, y); }
      void OnQuadTo(int32_t, int32_t, int32_t x, int32_t y) override { Mark(x, y); }
      void OnCubicTo(int32_t, int32_t, int32_t, int32_t, int32_t x, int32_t y) override { Mark(x, y); }
      void Mark(int32_t x, int32_t y) {
        inner.ForceMoveTo(x - inner.offset.x, y - inner.offset.y);
      }
    } marks(drawer);
    if (view.flags & 0x1) outline.DrawTo(everything, p.sx, p.sy, slantFactor, marks);
    return;
  }
  outline.DrawTo(everything, p.sx, p.sy, slantFactor, drawer);
}

void CGlyphPainter::DrawMetrics(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area) {
  if (!glyph || !(view.flags & 0x800)) return;
  const plat::ColorRef colour = MetricColour();
  const int32_t top = area.top - 1, bottom = area.bottom + 1, left = area.left - 1, right = area.right + 1;
  const int32_t masters = glyph->Masters();
  // The other masters' advances, in their own line colour.
  for (int32_t m = 0; m < masters && m < 16; ++m)
    if (m != view.master && (view.otherMasters & (1u << m)))
      dc.DottedVLine(view.MapX(glyph->metrics[m].x), top, bottom, kMasterLineColour, kMasterLineColour, 100);
  if (!(metricFlags & kNoOrigin)) dc.DottedVLine(view.MapX(0), top, bottom, colour, colour, 100);
  PACKEDPOINT advance = glyph->metrics[0];
  if (view.master >= 0 && view.master < masters) advance = glyph->metrics[view.master];
  else if (view.weights) view.GetMetric(&advance, glyph->metrics);
  if (!(metricFlags & kNoAdvance)) dc.DottedVLine(view.MapX(advance.x), top, bottom, colour, colour, 100);
  if (!(metricFlags & kNoBaseline)) dc.DottedHLine(view.MapY(0), left, right, colour, colour, 100);
  if (!(metricFlags & kNoVertical1) && advance.y != 0)
    dc.DottedHLine(view.MapY(advance.y), left, right, colour, colour, 100);
  int32_t second = glyph->vertical ? glyph->vertical[0] : 0;
  if (glyph->vertical && view.master >= 0 && view.master < masters) second = glyph->vertical[view.master];
  if (!(metricFlags & kNoVertical2) && second != 0) dc.DottedHLine(view.MapY(second), left, right, colour, colour, 100);
}
