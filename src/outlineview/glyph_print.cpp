// A glyph for a printer or another fine device: markers, captions and control polygons with
// pens and a font sized from the caller's value, and metric and hint lines dashed to the
// device's resolution.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/outline/master_view.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"
#include "platform/gdi/font.h"

using painter::DcScope;

namespace {

// Lines doubled one device pixel lower or to the right, so that they stay visible when the
// device thins them.
void DoubledHLine(CDrawDC& dc, int32_t left, int32_t right, int32_t y) {
  dc.HLine(left, right, y);
  dc.HLine(left, right, y + 1);
}
void DoubledVLine(CDrawDC& dc, int32_t top, int32_t bottom, int32_t x) {
  dc.VLine(top, bottom, x);
  dc.VLine(top, bottom, x + 1);
}

}  // namespace

// Markers and captions are drawn before the control polygons, so the polygon lines lie over the
// markers. View flag 0x1 switches the markers, 0x2 the polygons and also the markers on cubic
// controls. The outline itself is left to the caller.
void CGlyphPainter::DrawPrintable(const MASTERVIEW& view, CDrawDC& dc, int32_t size, const GLYPHARRAY* fontGlyphs) {
  if (!glyph || !dc.drawDC) return;
  if (!(view.flags & 0x400) && fontGlyphs) {
    for (int32_t k = 0; k < glyph->ComponentCount(); ++k) {
      std::unique_ptr<GLYPH> part(glyph->Component(k)->BuildGlyph(fontGlyphs));
      if (!part) continue;
      MASTERVIEW child = view;
      child.flags = view.flags & 0x100;
      CGlyphPainter childPainter;
      childPainter.glyph = part.get();
      childPainter.masterCount = part->Masters();
      childPainter.DrawPrintable(child, dc, size, nullptr);
    }
  }
  DcScope scope(dc, false);
  const plat::Pen linePen(plat::PS_SOLID, size / 20, 0x000000), markerPen(plat::PS_SOLID, size / 20, 0x000000);
  dc.SelectBrush(plat::GetStockBrush(plat::WHITE_BRUSH));
  // Integer steps from size: 200 gives pens 10 wide and markers of 50, 40 gives 2 and 10. For
  // small sizes the marker stays at 4.
  const int32_t marker = std::max(4, size / 4);
  const std::unique_ptr<CONTOUR> c = painter::SlantedCopy(*glyph, view, 0.0);
  // The copy c holds a single master, so it is read through a view that names master 0 and no
  // weights; a higher view.master would index points that c does not have.
  MASTERVIEW one = view;
  one.master = 0;
  one.weights = nullptr;
  const int32_t n = c->NodeCount();
  auto kindOf = [&](int32_t i) { return NODE::Kind(c->GetNode(i)); };
  auto mapped = [&](int32_t i, int32_t j) { return painter::MappedPoint(one, *c, i, j); };

  if (view.flags & 0x1) {
    std::unique_ptr<plat::Font> captionFont;
    // Captions depend on the markers: without flag 0x1 this flag has no effect. The font size is a
    // constant and does not follow size, unlike the caption's offset from its point.
    if (view.flags & 0x4000000) {
      captionFont = plat::Font::CreatePointFont(60, "Arial");
      dc.SelectFont(captionFont.get());
      dc.SetBkMode(plat::OPAQUE);
      dc.SetTextColors(0x000000, 0xFFFFFF);
    }
    dc.SelectPen(&markerPen);
    // Point j of node i: 0 is the node's own point, 1 and 2 are the controls of a cubic. The mark
    // sits at the mapped position, while the caption gives the unmapped coordinates.
    auto mark = [&](int32_t i, int32_t j, bool square) {
      const PACKEDPOINT p = mapped(i, j);
      dc.DrawDot(p.x, p.y, marker, square);
      if (!captionFont) return;
      const PACKEDPOINT design = NODE::Point(c->GetNode(i), 1, j, 0);
      // Two 32-bit numbers take at most 11 characters each, so with separator and terminator 25
      // bytes are enough.
      char text[32];
      std::snprintf(text, sizeof text, "%d, %d", design.x, design.y);
      dc.drawDC->TextOut(p.x + marker, p.y + marker, std::string_view(text));
    };
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t kind = kindOf(i);
      mark(i, 0, kind != NODE_OFFCURVE && kind != NODE_OFFCURVE_START);
      if ((view.flags & 0x2) && kind == NODE_CURVE) {
        mark(i, 1, false);
        mark(i, 2, false);
      }
    }
  }

  if (!(view.flags & 0x2)) return;
  dc.SelectPen(&linePen);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t kind = kindOf(i);
    const int32_t prev = c->PreviousInContour(i);
    if (prev < 0) continue;
    const PACKEDPOINT here = mapped(i, 0), before = mapped(prev, 0);
    if (kind == NODE_OFFCURVE || kind == NODE_OFFCURVE_START) {
      // The legs of a run: from the point before to each off-curve point, and on to the next
      // on-curve point after the run's last.
      dc.MoveTo(before.x, before.y);
      dc.LineTo(here.x, here.y);
      const int32_t next = c->NextInContour(i);
      // NODE_LINE only fills the gap when there is no next node; the test below checks next again.
      // For on-curve A, off-curve B and C, on-curve D, node B draws A-B and node C draws B-C and
      // C-D, so no leg is drawn twice.
      const uint8_t nextKind = next >= 0 ? kindOf(next) : NODE_LINE;
      if (next >= 0 && nextKind != NODE_OFFCURVE && nextKind != NODE_OFFCURVE_START) {
        const PACKEDPOINT after = mapped(next, 0);
        dc.LineTo(after.x, after.y);
      }
    } else if (kind == NODE_CURVE) {
      // Each control two thirds of the way to its on-curve point; the last third stays open.
      auto leg = [&](PACKEDPOINT control, PACKEDPOINT onCurve) {
        dc.MoveTo(control.x, control.y);
        // Multiplying before dividing keeps the fraction in integers: a difference of 10 gives 20
        // / 3 = 6, where 2 / 3 taken first would give 0.
        dc.LineTo(control.x + (onCurve.x - control.x) * 2 / 3, control.y + (onCurve.y - control.y) * 2 / 3);
      };
      // The first control belongs to the point the segment starts from, the second to the node's
      // own end point.
      leg(mapped(i, 1), before);
      leg(mapped(i, 2), here);
    }
  }
}

void CGlyphPainter::DrawPrintMetrics(const MASTERVIEW& view, CDrawDC& dc, int32_t resolution, int32_t left,
                                     int32_t top, int32_t right, int32_t bottom) {
  if (!glyph || !dc.drawDC) return;
  const int32_t r = resolution;
  std::unique_ptr<plat::Pen> dash, dot;
  // At a resolution of 300 the dash pen is 12 wide with dashes of 150 and gaps of 75, the dot pen
  // 10 wide with 75 and 50. The lower bounds keep widths and lengths above zero on coarse devices.
  if (geometricPrintPens) {
    dash = std::make_unique<plat::Pen>(
        plat::Pen::Geometric(std::max(1, r / 25), 0x000000, {std::max(6, r / 2), std::max(3, r / 4)}));
    dot = std::make_unique<plat::Pen>(
        plat::Pen::Geometric(std::max(1, r / 30), 0x000000, {std::max(3, r / 4), std::max(2, r / 6)}));
  } else {
    dash = std::make_unique<plat::Pen>(plat::PS_DASH, 0, 0x000000);
    dot = std::make_unique<plat::Pen>(plat::PS_DOT, 0, 0x000000);
  }
  // The pens are created before the scope and so are destroyed after it, which keeps them alive
  // for as long as the scope lasts.
  DcScope scope(dc, false);
  dc.SetBkMode(plat::TRANSPARENT);
  dc.SetROP2(plat::R2_COPYPEN);
  const int32_t masters = glyph->Masters();
  // A view.master outside the glyph's masters falls back to master 0, so that the index into
  // metrics stays in range.
  const int32_t m = view.master >= 0 && view.master < masters ? view.master : 0;
  if (view.flags & 0x800) {
    dc.SelectPen(dash.get());
    const PACKEDPOINT advance = glyph->metrics[m];
    DoubledHLine(dc, left, right, view.MapY(0));
    // With a zero y advance this line would fall on the baseline just drawn, so it is left out.
    if (advance.y != 0) DoubledHLine(dc, left, right, view.MapY(advance.y));
    DoubledVLine(dc, top, bottom, view.MapX(0));
    DoubledVLine(dc, top, bottom, view.MapX(advance.x));
  }
  if ((view.flags & 0x10000) && glyph->hints) {
    dc.SelectPen(dot.get());
    const GLYPHHINTS& hints = *glyph->hints;
    // The stem list holds one entry per master for each hint: 6 entries with 2 masters are 3
    // hints. The lower bound of 1 prevents a division by zero.
    const int32_t hintMasters = std::max(1, hints.Masters());
    for (int32_t kind : {kHorizontal, kVertical}) {
      const int32_t count = hints.Stems(kind).Count() / hintMasters;
      for (int32_t i = 0; i < count; ++i) {
        int32_t a = 0, b = 0;
        view.MapStem(painter::ShownStem(view, hints.Stem(kind, i), hintMasters), &a, &b, kind);
        for (int32_t at : {a, b}) {
          if (kind == kHorizontal)
            dc.HLine(left, right, at);
          else
            dc.VLine(top, bottom, at);
        }
      }
    }
  }
}
