// Printable renderings: geometric dashed pens against cairo's stroke of the same width, dashes
// and flat ends; metric lines doubled and sized from the resolution; markers and control
// polygons sized from the caller's value.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "cairo_outline.h"
#include "outlineview/glyph_painter.h"
#include "painter_fixture.h"
#include "platform/gdi/dc.h"

using paintertest::Canvas;
using paintertest::PainterTest;

namespace {

struct Stroke {
  double x0, y0, x1, y1;
};

// Cairo's ink (coverage of at least a half) for lines through pixel centres.
std::vector<uint8_t> CairoInk(int32_t w, int32_t h, double width, const std::vector<double>& dashes,
                              const std::vector<Stroke>& strokes) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  for (const Stroke& k : strokes) {
    cairo_move_to(cr, k.x0 + 0.5, k.y0 + 0.5);
    cairo_line_to(cr, k.x1 + 0.5, k.y1 + 0.5);
  }
  cairo_stroke(cr);
  std::vector<uint8_t> ink = cairooutline::Coverage(s, w, h);
  for (uint8_t& v : ink) v = v >= 128;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return ink;
}

// Pixels where ours and cairo's disagree, other than within one pixel of one of cairo's edges.
int32_t FarDisagreements(const Canvas& c, const std::vector<uint8_t>& want, int32_t w, int32_t h) {
  auto at = [&](int32_t x, int32_t y) { return want[static_cast<size_t>(y) * w + x]; };
  int32_t far = 0;
  for (int32_t y = 1; y + 1 < h; ++y)
    for (int32_t x = 1; x + 1 < w; ++x) {
      if ((c.At(x, y) != 0xFFFFFF) == static_cast<bool>(at(x, y))) continue;
      bool edge = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) edge = edge || at(x + dx, y + dy) != at(x, y);
      if (!edge) ++far;
    }
  return far;
}

// The rows with ink between the two columns.
std::vector<int32_t> InkRows(const Canvas& c, int32_t x0, int32_t x1) {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < 300; ++y)
    if (c.InkIn(x0, y, x1, y)) rows.push_back(y);
  return rows;
}

}  // namespace

TEST_F(PainterTest, GeometricPensStrokeLikeCairo) {
  struct Case {
    int32_t width;
    std::vector<int32_t> dashes;
    Stroke line;
  };
  for (const Case& k : {Case{12, {150, 75}, {10, 60, 290, 60}}, Case{5, {20, 9}, {15, 20, 280, 270}},
                        Case{3, {}, {250, 10, 40, 200}}, Case{8, {6, 3}, {150, 280, 150, 20}}}) {
    SCOPED_TRACE(testing::Message() << "width " << k.width << " to " << k.line.x1 << "," << k.line.y1);
    Canvas c;
    const plat::Pen pen = plat::Pen::Geometric(k.width, 0x000000, k.dashes);
    c.dc.SelectPen(&pen);
    c.dc.MoveTo(static_cast<int32_t>(k.line.x0), static_cast<int32_t>(k.line.y0));
    c.dc.LineTo(static_cast<int32_t>(k.line.x1), static_cast<int32_t>(k.line.y1));
    const std::vector<double> dashes(k.dashes.begin(), k.dashes.end());
    EXPECT_EQ(FarDisagreements(c, CairoInk(300, 300, k.width, dashes, {k.line}), 300, 300), 0);
  }
  // A line far longer than the surface costs only what shows, and still dashes in phase.
  Canvas c;
  const plat::Pen pen = plat::Pen::Geometric(4, 0x000000, {10, 5});
  c.dc.SelectPen(&pen);
  c.dc.MoveTo(-1500000000, 100);
  c.dc.LineTo(1500000000, 100);
  EXPECT_TRUE(c.InkIn(0, 98, 299, 102));
  EXPECT_FALSE(c.InkIn(0, 0, 299, 95));
}

TEST_F(PainterTest, PrintMetricsDashedToTheResolution) {
  GLYPH g(1);
  paintertest::Square(g);  // advance 500
  g.metrics[0].y = 0;
  GLYPHHINTS* hints = g.EnsureHints();
  const STEM stem{200, 60};
  hints->AddStem(kHorizontal, &stem);
  CGlyphPainter p;
  p.glyph = &g;
  // Half size, the origin at (20, 250): baseline y 250, advance x 270; the stem's edges at y
  // 150 and 120.
  {
    Canvas c;
    const MASTERVIEW view(0, nullptr, 0x800 | 0x10000, &c.placement);
    p.DrawPrintMetrics(view, c.draw, 300, 10, 10, 290, 290);
    // The dash pen: 12 wide, 150 on and 75 off, twice (one pixel lower).
    const std::vector<uint8_t> want =
        CairoInk(300, 300, 12, {150, 75},
                 {{10, 250, 290, 250}, {10, 251, 290, 251}, {20, 10, 20, 290}, {21, 10, 21, 290}, {270, 10, 270, 290},
                  {271, 10, 271, 290}});
    Canvas metrics;
    p.DrawPrintMetrics(MASTERVIEW(0, nullptr, 0x800, &metrics.placement), metrics.draw, 300, 10, 10, 290, 290);
    EXPECT_EQ(FarDisagreements(metrics, want, 300, 300), 0);
    // The dot pen: 10 wide at the stem's edges, 75 on from the area's left, then 50 off.
    EXPECT_TRUE(c.InkIn(40, 146, 50, 154));
    EXPECT_TRUE(c.InkIn(40, 116, 50, 124));
    EXPECT_FALSE(c.InkIn(40, 130, 50, 140));
    EXPECT_FALSE(c.InkIn(95, 110, 125, 160)) << "a gap of the dots";
  }
  // Cosmetic pens on another platform: one pixel, doubled, whatever the resolution.
  {
    p.geometricPrintPens = 0;
    Canvas c;
    p.DrawPrintMetrics(MASTERVIEW(0, nullptr, 0x800, &c.placement), c.draw, 300, 10, 10, 290, 290);
    EXPECT_EQ(InkRows(c, 60, 160), (std::vector<int32_t>{250, 251}));
    p.geometricPrintPens = 1;
  }
  // A zero vertical metric gets no line; 200 (device y 150) gets one.
  for (int16_t vertical : {int16_t{0}, int16_t{200}}) {
    g.metrics[0].y = vertical;
    Canvas c;
    p.DrawPrintMetrics(MASTERVIEW(0, nullptr, 0x800, &c.placement), c.draw, 10, 10, 10, 290, 290);
    EXPECT_EQ(c.InkIn(30, 140, 260, 160), vertical != 0);
  }
}

TEST_F(PainterTest, PrintableMarkersAndHandlesSizedFromTheValue) {
  // A line, a cubic and a quadratic run: on-curve (100, 100), (100, 400), cubic to (400, 400)
  // through (160, 460) and (340, 460), then an off-curve point at (460, 250).
  GLYPH g(1);
  paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                         {NODE_LINE, 0, {{100, 400}}},
                         {NODE_CURVE, 0, {{400, 400}, {160, 460}, {340, 460}}},
                         {NODE_OFFCURVE, 0, {{460, 250}}}});
  CGlyphPainter p;
  p.glyph = &g;
  struct Case {
    int32_t size, half;  // marker box half size
  };
  for (const Case& k : {Case{10, 2}, Case{19, 2}, Case{80, 10}}) {
    SCOPED_TRACE(k.size);
    Canvas c;
    p.DrawPrintable(MASTERVIEW(0, nullptr, 0x1, &c.placement), c.draw, k.size, nullptr);
    // The move node's square at (70, 200): its edge on the box, white inside, nothing beyond.
    const int32_t pen = k.size / 20;
    EXPECT_TRUE(c.InkIn(70 - k.half, 200, 70 - k.half, 200));
    EXPECT_TRUE(c.White(70, 200));
    EXPECT_FALSE(c.InkIn(70 - k.half - pen - 3, 200, 70 - k.half - pen - 2, 200));
    EXPECT_TRUE(c.InkIn(70 - k.half, 200 - k.half, 70 - k.half, 200 - k.half)) << "a square's corner";
    // The off-curve point at (250, 125) is round: its box corner stays white.
    EXPECT_TRUE(c.White(250 - k.half, 125 - k.half));
    EXPECT_FALSE(c.InkIn(100, 10, 160, 30)) << "no control markers without 0x2";
  }
  // With 0x2: round markers on the cubic's controls at (100, 20) and (190, 20), the handles
  // two thirds of the way to their on-curve points, the run's legs; captions with 0x4000000.
  Canvas c;
  p.DrawPrintable(MASTERVIEW(0, nullptr, 0x1 | 0x2 | 0x4000000, &c.placement), c.draw, 20, nullptr);
  EXPECT_TRUE(c.InkIn(96, 16, 104, 24));
  EXPECT_TRUE(c.InkIn(186, 16, 194, 24));
  // The first handle runs from (100, 20) towards (70, 50); it stops at (80, 40).
  EXPECT_TRUE(c.InkIn(84, 35, 86, 37));
  EXPECT_FALSE(c.InkIn(74, 43, 77, 46)) << "the last third stays open";
  // The legs of the run: from (220, 50) to (250, 125) and on to the start (70, 200).
  EXPECT_TRUE(c.InkIn(233, 85, 237, 90));
  EXPECT_TRUE(c.InkIn(158, 160, 162, 164));
  EXPECT_TRUE(c.InkIn(76, 206, 120, 220)) << "the move node's caption below right of it";
}
