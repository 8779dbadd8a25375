// An engine glyph drawn with its metric lines through a placement: the outline where the
// placement puts it, the lines one pixel beyond the area, the switches that leave parts out.
#include <gtest/gtest.h>

#include "engine/outline/master_view.h"
#include "engine/core/placement.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/outline_contour.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFu;

// A square from (100, 100) to (400, 400) with the advance at 500.
void Square(GLYPH& g) {
  COutlineContour o(1000.0);
  o.AddPoint(kOutlineMove, 100, 100);
  o.AddPoint(kOutlineLine, 400, 100);
  o.AddPoint(kOutlineLine, 400, 400);
  o.AddPoint(kOutlineLine, 100, 400);
  o.AddPoint(kOutlineLine, 100, 100);
  o.ToContour(g, 1000.0, true);
  g.metrics[0] = {500, 0};
}

struct Painted {
  plat::Surface s{300, 300};
  uint32_t At(int32_t x, int32_t y) const { return s.At(x, y) & 0xFFFFFF; }
};

// Half size, the origin at (20, 250), y up.
void Paint(Painted& p, GLYPH& g, uint32_t flags, uint16_t metricFlags) {
  p.s.Fill(0xFFFFFFFFu);
  plat::DC dc(&p.s);
  CDrawDC draw;
  draw.AttachDIBSection(&dc, &p.s, 0, 0);
  PLACEMENT placement;
  placement.sx = 0.5;
  placement.sy = -0.5;
  placement.dx = 20;
  placement.dy = 250;
  const MASTERVIEW view(0, nullptr, flags, &placement);
  CGlyphPainter painter;
  painter.glyph = &g;
  painter.metricFlags = metricFlags;
  painter.DrawMetrics(view, draw, {10, 10, 290, 290});
  painter.DrawGlyph(view, draw, nullptr, 0.0);
  draw.DetachDIBSection();
  draw.drawDC = nullptr;
}

}  // namespace

TEST(GlyphPainter, TheOutlineAndMetricLinesWhereThePlacementPutsThem) {
  GLYPH g(1);
  Square(g);
  Painted p;
  Paint(p, g, 0x800, 0);
  EXPECT_NE(p.At(70, 120), kWhite) << "the square's left edge at x 70";
  EXPECT_NE(p.At(120, 50), kWhite) << "its top at y 50";
  EXPECT_EQ(p.At(120, 120), kWhite) << "its inside";
  EXPECT_NE(p.At(150, 250), kWhite) << "the baseline";
  EXPECT_NE(p.At(9, 250), kWhite) << "one pixel beyond the area";
  EXPECT_EQ(p.At(8, 250), kWhite);
  EXPECT_NE(p.At(20, 30), kWhite) << "the origin line";
  EXPECT_NE(p.At(270, 30), kWhite) << "the advance line";

  struct Case {
    uint32_t flags;
    uint16_t metricFlags;
    bool outline, baseline, origin, advance;
  } cases[] = {
      {0x800, CGlyphPainter::kNoBaseline, true, false, true, true},
      {0x800, CGlyphPainter::kNoOrigin | CGlyphPainter::kNoAdvance, true, true, false, false},
      {0, 0, true, false, false, false},          // no metric lines without their flag
      {0x800 | 0x200, 0, false, true, true, true},  // 0x200 draws no glyph
      {0x80000000u, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    Paint(p, g, c.flags, c.metricFlags);
    EXPECT_EQ(p.At(70, 120) != kWhite, c.outline) << c.flags;
    EXPECT_EQ(p.At(150, 250) != kWhite, c.baseline) << c.flags;
    EXPECT_EQ(p.At(20, 30) != kWhite, c.origin) << c.flags;
    EXPECT_EQ(p.At(270, 30) != kWhite, c.advance) << c.flags;
  }
  // Markers alone mark the corners.
  Paint(p, g, 0x80000001u, 0);
  EXPECT_EQ(p.At(70, 120), kWhite);
  EXPECT_NE(p.At(70, 200), kWhite) << "the corner (100, 100)";
  EXPECT_NE(p.At(220, 50), kWhite) << "the corner (400, 400)";
}
