// An engine glyph drawn with its metric lines through a placement: the outline where the
// placement puts it, the lines one pixel beyond the area, the switches that leave parts out.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/placement.h"
#include "engine/outline/master_view.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/outline_contour.h"
#include "outlineview/painter_util.h"
#include "painter_fixture.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "test_support.h"
#include "ui/draw_dc.h"

using paintertest::PainterTest;

namespace {

// White as At returns it: the low 24 bits, with the top byte masked off. Run, Row and Box return
// this same value for "no ink", so their results compare against it just like a pixel.
constexpr uint32_t kWhite = 0xFFFFFFu;

// A square from (100, 100) to (400, 400) with the advance at 500.
void Square(GLYPH& g) {
  // The probes further down rely on the coordinates arriving in the glyph unchanged, so that x 100
  // is still 100 when the placement scales it.
  COutlineContour o(1000.0);
  o.AddPoint(kOutlineMove, 100, 100);
  o.AddPoint(kOutlineLine, 400, 100);
  o.AddPoint(kOutlineLine, 400, 400);
  o.AddPoint(kOutlineLine, 100, 400);
  // The first point is repeated to close the square explicitly.
  o.AddPoint(kOutlineLine, 100, 100);
  o.ToContour(g, 1000.0, true);
  g.metrics[0] = {500, 0};
}

// A surface with probes for reading it back. Run, Row and Box don't return a colour that was
// found: they give 0 as soon as one pixel isn't white, and kWhite otherwise.
struct Painted {
  plat::Surface s{300, 300};
  uint32_t At(int32_t x, int32_t y) const { return s.At(x, y) & 0xFFFFFF; }
  // Dashed lines: any ink along a short vertical run.
  uint32_t Run(int32_t x, int32_t y) const {
    // Twelve pixels are looked at because a single one could fall into a gap between dashes and
    // miss a line that is there.
    for (int32_t k = 0; k < 12; ++k)
      if (At(x, y + k) != kWhite) return 0;
    return kWhite;
  }
  uint32_t Row(int32_t x, int32_t y) const {
    for (int32_t k = 0; k < 12; ++k)
      if (At(x + k, y) != kWhite) return 0;
    return kWhite;
  }
  // Any ink in the 7 x 7 pixels centred on the point counts, so a marker is found whatever its
  // exact shape, even when its centre is white.
  uint32_t Box(int32_t x, int32_t y) const {
    for (int32_t dy = -3; dy <= 3; ++dy)
      for (int32_t dx = -3; dx <= 3; ++dx)
        if (At(x + dx, y + dy) != kWhite) return 0;
    return kWhite;
  }
};

// Half size, the origin at (20, 250), y up.
void Paint(Painted& p, GLYPH& g, uint32_t flags, uint16_t metricFlags) {
  // The same Painted goes through Paint again and again, so ink left from the previous call has to
  // be cleared or the "not drawn" expectations would fail.
  p.s.Fill(0xFFFFFFFFu);
  plat::DC dc(&p.s);
  CDrawDC draw;
  draw.AttachDIBSection(&dc, &p.s, 0, 0);
  PLACEMENT placement;
  placement.sx = 0.5;
  // The negative scale turns y up: device y is 250 - y / 2 and device x is 20 + x / 2, so (100,
  // 400) lands on (70, 50).
  placement.sy = -0.5;
  placement.dx = 20;
  placement.dy = 250;
  const MASTERVIEW view(0, nullptr, flags, &placement);
  CGlyphPainter painter;
  painter.glyph = &g;
  painter.metricFlags = metricFlags;
  painter.DrawMetrics(view, draw, {10, 10, 290, 290});
  painter.DrawGlyph(view, draw, nullptr, 0.0);
  // The surface outlives this function and is read by the caller, while dc ends here; draw lets go
  // of both before that.
  draw.DetachDIBSection();
  draw.drawDC = nullptr;
}

}  // namespace

TEST_F(PainterTest, TheOutlineAndMetricLinesWhereThePlacementPutsThem) {
  GLYPH g(1);
  Square(g);
  Painted p;
  Paint(p, g, 0x800, 0);
  // Device (70, 120) is (100, 260) in glyph units, halfway along the left edge and away from the
  // corners.
  EXPECT_NE(p.At(70, 120), kWhite) << "the square's left edge at x 70";
  EXPECT_NE(p.At(120, 50), kWhite) << "its top at y 50";
  EXPECT_EQ(p.At(120, 120), kWhite) << "its inside";
  // The baseline is y 0, device 250, below the square's lower edge at 200, so the ink found here
  // can't come from the outline.
  EXPECT_NE(p.Row(150, 250), kWhite) << "the baseline";
  // The area starts at x 10 and the line at x 9; the next expectation makes sure that it goes no
  // further.
  EXPECT_NE(p.At(9, 250), kWhite) << "one pixel beyond the area";
  EXPECT_EQ(p.At(8, 250), kWhite);
  EXPECT_NE(p.Run(20, 30), kWhite) << "the origin line";
  // The advance of 500 gives 20 + 500 / 2 = 270. The run starts at y 30, above the square's top at
  // 50.
  EXPECT_NE(p.Run(270, 30), kWhite) << "the advance line";

  // Each row pairs the view flags and the painter's own switches with the parts that should show.
  // The metric flags work by removal: they take single lines away from the set that 0x800 turns
  // on.
  struct Case {
    uint32_t flags;
    uint16_t metricFlags;
    bool outline, baseline, origin, advance;
  } cases[] = {
      {0x800, CGlyphPainter::kNoBaseline, true, false, true, true},
      {0x800, CGlyphPainter::kNoOrigin | CGlyphPainter::kNoAdvance, true, true, false, false},
      {0, 0, true, false, false, false},            // no metric lines without their flag
      {0x800 | 0x200, 0, false, true, true, true},  // 0x200 draws no glyph
      {0x80000000u, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    Paint(p, g, c.flags, c.metricFlags);
    EXPECT_EQ(p.At(70, 120) != kWhite, c.outline) << c.flags;
    EXPECT_EQ(p.Row(150, 250) != kWhite, c.baseline) << c.flags;
    EXPECT_EQ(p.Run(20, 30) != kWhite, c.origin) << c.flags;
    EXPECT_EQ(p.Run(270, 30) != kWhite, c.advance) << c.flags;
  }
  // Markers alone mark the corners.
  Paint(p, g, 0x80000001u, 0);
  // 0x80000000 keeps the outline away while 0x1 still draws markers, so the middle of the edge
  // stays white and the corners have ink.
  EXPECT_EQ(p.At(70, 120), kWhite);
  EXPECT_NE(p.Box(70, 200), kWhite) << "the corner (100, 100)";
  EXPECT_NE(p.Box(220, 50), kWhite) << "the corner (400, 400)";
}

using paintertest::Canvas;
using paintertest::N;

namespace {

// Draws one glyph with no font and no slant. masterCount comes from the glyph itself, so a caller
// chooses masters through the view alone. The view is given the canvas's placement by address, so
// tests adjust c.placement before calling this.
void PaintGlyph(Canvas& c, GLYPH& g, const MASTERVIEW& view) {
  CGlyphPainter painter;
  painter.glyph = &g;
  painter.masterCount = g.Masters();
  painter.DrawGlyph(view, c.draw, nullptr, 0.0);
}

}  // namespace

TEST_F(PainterTest, OtherMastersOnlyWithEitherSwitchClearedAndInTheirColours) {
  GLYPH g(2);
  paintertest::Square(g);
  // Master 1's right edge at x 550 -> device 295; master 0's at 400 -> 220.
  struct Case {
    int32_t drawOnDIB, singleMasterView;
    bool otherShown;
  } cases[] = {{1, 1, false}, {0, 1, true}, {1, 0, true}, {0, 0, true}};
  for (const Case& k : cases) {
    Canvas c;
    // With dx at 0 the right edges land at 550 / 2 = 275 for master 1 and 400 / 2 = 200 for master
    // 0, the centres of the columns 270 to 280 and 198 to 202 probed below.
    c.placement.dx = 0;
    EnginePrefs().drawOnDIB = k.drawOnDIB;
    EnginePrefs().singleMasterView = k.singleMasterView;
    // The last argument is a bit mask of masters, 0x3 naming masters 0 and 1; the first is the
    // master shown.
    const MASTERVIEW view(0, nullptr, 0, &c.placement, 0x3);
    PaintGlyph(c, g, view);
    EXPECT_EQ(c.ColourIn(plat::Surface::WordOf(CGlyphPainter::kMasterColours[1]), 270, 60, 280, 190),
              k.otherShown)
        << k.drawOnDIB << k.singleMasterView;
    EXPECT_TRUE(c.InkIn(198, 100, 202, 140)) << "the shown master";
    // DrawGlyph has to leave the global preference as it found it, since later drawing reads the
    // same value.
    EXPECT_EQ(EnginePrefs().drawOnDIB, k.drawOnDIB) << "the switch comes back";
  }
  // Master 1 shown: master 0 goes in its own colour.
  Canvas c;
  c.placement.dx = 0;
  EnginePrefs().drawOnDIB = 0;
  // The roles are swapped here: master 1 is the current one, so master 0 becomes the other master
  // and its right edge at device x 200 must carry colour 0.
  PaintGlyph(c, g, MASTERVIEW(1, nullptr, 0, &c.placement, 0x3));
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(CGlyphPainter::kMasterColours[0]), 198, 60, 202, 190));
}

TEST_F(PainterTest, NodeMarkerCellsFollowTheKindsAroundEachNode) {
  const PACKEDPOINT o{0, 0}, a{100, 0}, b{100, 100}, c1{30, 30}, c2{60, 60};
  // The expected cells show whose smooth flag counts. A smooth node between two lines gets cell 0,
  // as if it were not smooth; next to one cubic it gets 14 or 15, between two cubics 2. Where a
  // closing cubic ends on the start, its flag decides for the move node too: a smooth cubic over a
  // corner move gives 2, a corner cubic over a smooth move gives 1. On an open contour the end has
  // no following segment, so the smooth last cubic stays at 0.
  struct Case {
    const char* what;
    // Each node is its kind, its flags and its points. A cubic lists its end point first and then
    // its two controls.
    std::vector<N> nodes;
    int32_t node, cell;
  } cases[] = {
      {"off-curve", {{NODE_MOVE, 0, {o}}, {NODE_OFFCURVE, 0, {a}}, {NODE_LINE, 0, {b}}}, 1, 4},
      {"line before a smooth cubic",
       {{NODE_MOVE, 0, {o}}, {NODE_LINE, NODE_SMOOTH, {a}}, {NODE_CURVE, 0, {b, c1, c2}}},
       1,
       14},
      {"plain line", {{NODE_MOVE, 0, {o}}, {NODE_LINE, NODE_SMOOTH, {a}}, {NODE_LINE, 0, {b}}}, 1, 0},
      {"move before a line", {{NODE_MOVE, NODE_SMOOTH, {o}}, {NODE_LINE, 0, {a}}}, 0, 1},
      {"move closed by a smooth cubic",
       {{NODE_MOVE, 0, {o}}, {NODE_CURVE, 0, {a, c1, c2}}, {NODE_CURVE, NODE_SMOOTH, {o, c1, c2}}},
       0,
       2},
      {"move closed by a corner cubic",
       {{NODE_MOVE, NODE_SMOOTH, {o}}, {NODE_CURVE, 0, {a, c1, c2}}, {NODE_CURVE, 0, {o, c1, c2}}},
       0,
       1},
      {"smooth move before a cubic",
       {{NODE_MOVE, NODE_SMOOTH, {o}}, {NODE_CURVE, 0, {a, c1, c2}}, {NODE_LINE, 0, {b}}},
       0,
       15},
      {"cubic before a line",
       {{NODE_MOVE, 0, {o}}, {NODE_CURVE, NODE_SMOOTH, {a, c1, c2}}, {NODE_LINE, 0, {b}}},
       1,
       14},
      {"cubic before a cubic",
       {{NODE_MOVE, 0, {o}}, {NODE_CURVE, NODE_SMOOTH, {a, c1, c2}}, {NODE_CURVE, 0, {b, c1, c2}}},
       1,
       2},
      {"last cubic on the start",
       {{NODE_MOVE, 0, {o}}, {NODE_LINE, 0, {a}}, {NODE_CURVE, NODE_SMOOTH, {o, c1, c2}}},
       2,
       2},
      {"last cubic elsewhere",
       {{NODE_MOVE, 0, {o}}, {NODE_LINE, 0, {a}}, {NODE_CURVE, NODE_SMOOTH, {b, c1, c2}}},
       2,
       14},
      {"last cubic of an open contour",
       {{NODE_MOVE, NODE_OPEN, {o}}, {NODE_LINE, 0, {a}}, {NODE_CURVE, NODE_SMOOTH, {b, c1, c2}}},
       2,
       0},
      {"cubic before an off-curve",
       {{NODE_MOVE, 0, {o}}, {NODE_CURVE, NODE_SMOOTH, {a, c1, c2}}, {NODE_OFFCURVE, 0, {b}}},
       1,
       0},
      {"cubic before an off-curve start",
       {{NODE_MOVE, 0, {o}}, {NODE_CURVE, 0, {a, c1, c2}}, {NODE_OFFCURVE_START, 0, {b}}},
       1,
       2},
  };
  for (const Case& k : cases) {
    CONTOUR c(1);
    for (const N& n : k.nodes) paintertest::Append(c, n);
    // The index is built after the last Append, once the contour is complete, and before the
    // classifier looks at a node's neighbours.
    c.BuildIndex();
    EXPECT_EQ(CGlyphPainter::ClassifyNodeMarker(c, k.node), k.cell) << k.what;
  }
}

TEST_F(PainterTest, MarkersOnlyLeaveTheOutlineOutAndMarkEveryNode) {
  GLYPH g(1);
  paintertest::Square(g);
  Canvas c;
  PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0x80000401u, &c.placement));
  EXPECT_FALSE(c.InkIn(110, 100, 130, 100)) << "no stroke between the corners";
  // The corners of the square on the device. The box reaches 3 pixels each way, enough to meet a
  // marker without touching another corner's.
  for (auto [x, y] : {std::pair{70, 200}, {220, 200}, {220, 50}, {70, 50}})
    EXPECT_TRUE(c.InkIn(x - 3, y - 3, x + 3, y + 3)) << x << "," << y;
}

TEST_F(PainterTest, BlendedMetricLinesSitAtTheBlendedValues) {
  GLYPH g(2);
  paintertest::Square(g);
  g.metrics[0] = {400, 100};
  g.metrics[1] = {600, 300};
  g.vertical[0] = 100;
  g.vertical[1] = 500;
  MASTERWEIGHTS w;
  w.Init(2);
  // Equal weights for two masters give the plain average, which all the values expected below come
  // from.
  w.SetEqual();
  Canvas c;
  CGlyphPainter painter;
  painter.glyph = &g;
  painter.masterCount = 2;
  painter.metricFlags = CGlyphPainter::kNoBaseline;
  // Master -1 together with weights asks for the blend rather than a single master.
  painter.DrawMetrics(MASTERVIEW(-1, &w, 0x800, &c.placement), c.draw, {10, 10, 290, 290});
  // The pair's y is (100 + 300) / 2 = 200, device 250 - 100 = 150. DrawGlyph isn't called, so the
  // ink can only be a metric line.
  EXPECT_TRUE(c.InkIn(100, 150, 140, 150)) << "the advance pair's y blended to 200";
  // The advance is (400 + 600) / 2 = 500, device x 270.
  EXPECT_TRUE(c.InkIn(270, 20, 270, 30)) << "the advance blended to 500";
  // The vertical metric is (100 + 500) / 2 = 300, device y 100.
  EXPECT_TRUE(c.InkIn(100, 100, 140, 100)) << "the second vertical metric blended to 300";
  EXPECT_FALSE(c.InkIn(100, 200, 140, 200)) << "not master 0's 100";
}

TEST_F(PainterTest, TwoMasterGlyphWithEverythingAroundIt) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH n(2), dot(2);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'n', n, 1298));
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, '.', dot, 651));
  GLYPHARRAY font(1, 1);
  // The order of appending sets the glyph indices: n becomes 0 and the dot 1, the index that the
  // component refers to.
  for (GLYPH* g : {&n, &dot}) font.Append(&g, 1);
  // The dot as a component above the n in both masters.
  COMPONENT accent;
  accent.glyphIndex = 1;
  // At scale 0.15 and origin (40, 250), an offset of (300, 1300) is device (85, 55), which is
  // where the component is looked for at the end of the test.
  accent.perMaster[0] = {300, 1300, 1.0, 1.0};
  accent.perMaster[1] = {420, 1300, 1.0, 1.0};
  n.EnsureComponents()->Append(&accent, 1);
  n.vertical[0] = 1120;
  n.vertical[1] = 1180;
  n.metrics[0].y = 1556;
  n.metrics[1].y = 1556;
  GLYPHHINTS* hints = n.EnsureHints();
  // One stem per master, each a position and a width. The negative width makes the second pair a
  // ghost, a hint with one real edge.
  const STEM base[2] = {{0, 180}, {0, 200}}, ghost[2] = {{1120, -20}, {1140, -20}};
  hints->AddStem(kHorizontal, base);
  hints->AddStem(kHorizontal, ghost);
  hints->AddLink(kVertical, NODEPAIR{0, 1});
  // The mask: the glyph with one node moved.
  n.layer = std::make_unique<CONTOUR>(2);
  // The mask starts as a copy of the glyph, so that it has the same nodes and differs only by the
  // one moved next.
  n.layer->Assign(n);
  n.layer->OffsetNodes(-1, {-60, 80}, 3, 3);
  n.layer->BuildIndex();

  Canvas c(420, 320);
  // The offsets come first in this initialiser, then the scales.
  c.placement = {40, 250, 0.15, -0.15};
  const MASTERVIEW view(0, nullptr, 0x1 | 0x800 | 0x10000, &c.placement, 0x3);
  CGlyphPainter painter;
  painter.glyph = &n;
  painter.masterCount = 2;
  const plat::Rect area{5, 5, 415, 315};
  // The calls run from back to front: hints, links and metric lines first, then the fill, and the
  // outline last so that nothing covers it.
  painter.DrawHints(view, c.draw, n.hints.get(), nullptr, area);
  painter.DrawLinks(view, c.draw, area);
  painter.DrawMetrics(view, c.draw, area);
  painter.DrawFilledGlyph(view, c.draw, 0xC0A0A0, &font, 0.0, 40);
  // With both switches set the other master would not be drawn, and the check for master 1's
  // colour would fail. The value is set back to 1 right after.
  EnginePrefs().drawOnDIB = 0;
  painter.DrawGlyph(view, c.draw, &font, 0.0);
  EnginePrefs().drawOnDIB = 1;

  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(CGlyphPainter::kMasterColours[1]), 0, 0, 419, 319))
      << "master 1";
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(0x8C8C8C), 0, 0, 419, 319)) << "the mask where it differs";
  // The dot placed at (300, 1300) lies right of device x 85, between y 15 and 60.
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(0x808080), 80, 15, 155, 60)) << "the component in its pen";
  // 1120 * 0.15 = 168 pixels above the origin's device y of 250.
  EXPECT_TRUE(c.InkIn(100, 250 - 168, 140, 250 - 168)) << "the second vertical metric";
  // The picture is kept for looking at; the test itself asks only that it could be written.
  const auto path = lumitest::ArtifactsDir() / "glyph_painter_two_masters.png";
  ASSERT_TRUE(plat::WritePng(c.s, path));
}

namespace {

// The square's outline, open or closed, or as a run of off-curve points.
void Contour(GLYPH& g, const char* shape) {
  // A std::string makes the comparisons below go by content and not by pointer. Any name other
  // than "open" and "closed" gives the off-curve run.
  const std::string s = shape;
  if (s == "open")
    paintertest::Build(g, {{NODE_MOVE, NODE_OPEN, {{100, 100}}},
                           {NODE_LINE, 0, {{100, 400}}},
                           {NODE_LINE, 0, {{400, 400}}},
                           {NODE_LINE, 0, {{400, 100}}}});
  else if (s == "closed")
    paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                           {NODE_LINE, 0, {{100, 400}}},
                           {NODE_LINE, 0, {{400, 400}}},
                           {NODE_LINE, 0, {{400, 100}}}});
  else
    paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                           {NODE_OFFCURVE, 0, {{400, 100}}},
                           {NODE_OFFCURVE, 0, {{400, 400}}},
                           {NODE_OFFCURVE, 0, {{100, 400}}}});
}

}  // namespace

// The probe (145, 200) is the middle of the side from (400, 100) back to (100, 100), which no node
// draws by itself. In the run, the last quadratic goes from the implied point (250, 400) by way of
// (100, 400) to (100, 100). Halfway along it is (137.5, 325), device (89, 88), while a straight
// line would pass (175, 250), device (108, 125).
TEST_F(PainterTest, StrokesCloseOnlyClosedContoursAndRunsWithAQuadratic) {
  // Device points: (x, y) units at (20 + x / 2, 250 - y / 2).
  struct Case {
    const char* shape;
    int32_t x, y;  // a device point to look at
    bool ink;
    const char* what;
  } cases[] = {
      {"closed", 145, 200, true, "the closing segment of a closed contour"},
      {"open", 145, 200, false, "no closing segment for an open contour"},
      {"run", 89, 88, true, "a run of off-curve points closes on a quadratic"},
      {"run", 108, 125, false, "not on a straight line"},
  };
  // The same shapes go through both ways of drawing, since each must close contours by the same
  // rule.
  for (int32_t onCopy : {1, 0}) {
    for (const Case& k : cases) {
      GLYPH g(1);
      Contour(g, k.shape);
      Canvas c;
      EnginePrefs().drawOnDIB = onCopy;
      PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0, &c.placement));
      EXPECT_EQ(c.InkIn(k.x - 1, k.y - 1, k.x + 1, k.y + 1), k.ink)
          << k.what << (onCopy ? " anti-aliased" : " with pens");
    }
  }
}

TEST_F(PainterTest, DirectionMarksOnlyOnContoursLargerThan32PixelsBothWays) {
  // A red outline, so that the grey mark stands apart.
  EnginePrefs().colour6 = 0x0000FF;
  auto neutralNearStart = [](const Canvas& c, int32_t x, int32_t y) {
    // A square of 21 x 21 pixels around the contour's start, (100, 100) in units and (70, 200) on
    // the device.
    for (int32_t dy = -10; dy <= 10; ++dy)
      for (int32_t dx = -10; dx <= 10; ++dx) {
        const uint32_t p = c.At(x + dx, y + dy);
        const uint32_t r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        // Red blended with white keeps more red than green and blue, so a neutral pixel other than
        // white can't come from the outline's softened edges.
        if (p != 0xFFFFFF && r == g && g == b) return true;
      }
    return false;
  };
  // At half size, 66 units are 33 pixels and get a mark, while 64 units are exactly 32 and don't:
  // the limit itself is excluded.
  struct Case {
    int16_t size;
    bool mark;
  } cases[] = {{300, true}, {66, true}, {64, false}, {40, false}};
  for (const Case& k : cases) {
    GLYPH g(1);
    const int16_t x1 = static_cast<int16_t>(100 + k.size);
    paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                           {NODE_LINE, 0, {{100, x1}}},
                           {NODE_LINE, 0, {{x1, x1}}},
                           {NODE_LINE, 0, {{x1, 100}}}});
    Canvas c;
    PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0x20000000u, &c.placement));
    EXPECT_EQ(neutralNearStart(c, 70, 200), k.mark) << k.size;
  }
}

TEST_F(PainterTest, MetricLinesHintsAndLinksAsTheyAreSet) {
  GLYPH g(1);
  paintertest::Square(g);
  g.metrics[0] = {500, 0};  // a zero vertical metric: no line, no marker
  GLYPHHINTS* hints = g.EnsureHints();
  // The real stem's edges are 100 and 160, device y 200 and 170. The ghost's width of -21 puts its
  // edges at 400 and 379, device y 50 and about 60.
  const STEM real{100, 60}, ghost{400, -21};
  hints->AddStem(kHorizontal, &real);
  hints->AddStem(kHorizontal, &ghost);
  CGlyphPainter painter;
  painter.glyph = &g;
  const plat::Rect area{10, 10, 290, 290};
  {
    Canvas c;
    painter.metricFlags = CGlyphPainter::kNoBaseline;
    painter.DrawMetrics(MASTERVIEW(0, nullptr, 0x800, &c.placement), c.draw, area);
    // The columns 60 to 200 lie between the origin line at 20 and the advance line at 270, so the
    // upright lines don't disturb this scan.
    for (int32_t y = 12; y < 290; ++y) EXPECT_FALSE(c.InkIn(60, y, 200, y)) << "nothing across at " << y;
    EXPECT_TRUE(c.InkIn(20, 9, 20, 20)) << "the origin reaches one pixel above the area";
    EXPECT_TRUE(c.InkIn(20, 280, 20, 291)) << "and one below";
    EXPECT_FALSE(c.InkIn(20, 292, 20, 299));
  }
  {
    Canvas c;
    painter.DrawHints(MASTERVIEW(0, nullptr, 0x10000, &c.placement), c.draw, hints, nullptr, area);
    // The real stem at device y 200 and 170: its position by the left end, above its lower
    // edge.
    EXPECT_TRUE(c.InkIn(11, 192, 30, 198)) << "the real stem's position";
    // The ghost from device y 60 up to 50 (swapped, being a bottom ghost): an arrow by the
    // right end and no numbers.
    EXPECT_TRUE(c.InkIn(284, 52, 286, 58)) << "the ghost's arrow";
    EXPECT_FALSE(c.InkIn(11, 52, 30, 58)) << "no position for a ghost";
  }
  // A link between two nodes (or two listed points) joins them with an arc; one with a ghost
  // end draws no arc.
  const PACKEDPOINT corners[4] = {{100, 100}, {400, 100}, {400, 400}, {100, 400}};
  for (bool onPoints : {false, true}) {
    for (int32_t second : {2, -1}) {
      Canvas c;
      // A fresh glyph each time round, so that a link added for one case isn't still there in the
      // next.
      GLYPH linked(1);
      paintertest::Square(linked);
      // The second end is either node 2 or -1, which stands for a ghost.
      linked.EnsureHints()->AddLink(kVertical, NODEPAIR{0, second});
      painter.glyph = &linked;
      const MASTERVIEW view(0, nullptr, 0x10000 | 0x40000000u, &c.placement);
      if (onPoints)
        painter.DrawPointLinks(view, c.draw, corners, 4, area);
      else
        painter.DrawLinks(view, c.draw, area);
      // Nodes 0 (70, 200) and 2 (220, 50): the arc passes their midpoint (145, 125).
      EXPECT_EQ(c.InkIn(143, 123, 147, 127), second >= 0) << second << onPoints;
    }
  }
}

TEST_F(PainterTest, SixteenMastersInSixteenColours) {
  GLYPH g(16);
  paintertest::Square(g);
  Canvas c(1000, 300);
  c.placement.sx = 0.25;
  c.placement.sy = -0.25;
  c.placement.dx = 0;
  EnginePrefs().drawOnDIB = 0;
  // 0xFFFF names masters 0 to 15. Master 0 is the shown one and is not drawn as another master,
  // hence the loop below from 1.
  PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0, &c.placement, 0xFFFF));
  for (int32_t m = 1; m < 16; ++m)
    EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(CGlyphPainter::kMasterColours[m]), 0, 0, 999, 299)) << m;
}

TEST_F(PainterTest, GreyBitmapsAndRebuiltSourceImagesCoverTheGlyph) {
  GLYPH g(1);
  paintertest::Square(g);
  CGlyphPainter painter;
  painter.glyph = &g;
  PLACEMENT half;
  half.sx = 0.5;
  half.sy = -0.5;
  plat::Rect box{};
  const auto grey = painter.RenderGreyBitmap(MASTERVIEW(0, nullptr, 0, &half), &box, nullptr, 0.0);
  ASSERT_TRUE(grey);
  // The square lies from (50, -200) to (200, -50) on the device.
  EXPECT_EQ(box.left, 49);
  EXPECT_EQ(box.top, -201);
  // Right and bottom are the last pixels inside the box, not the first outside, so the width needs
  // the + 1.
  EXPECT_EQ(grey->Width(), box.right - box.left + 1);
  // Bitmap pixels count from the box's corner: (100, 100) here is device (149, -101), well within
  // the square.
  EXPECT_EQ(grey->At(100, 100) & 0xFFFFFF, 0u) << "inside";
  EXPECT_EQ(grey->At(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "the corner outside";

  painter.RebuildSourceImage(0, nullptr, 1, nullptr, 2);
  ASSERT_FALSE(g.image.IsEmpty());
  // The square is 300 units wide and rebuilt at two units a pixel: 300 / 2 + 1 = 151, both end
  // pixels counted. imageBounds stays in glyph units.
  EXPECT_EQ(g.image.width, 151);
  EXPECT_EQ(g.image.height, 151);
  EXPECT_EQ(g.imageBounds.xMin, 100);
  EXPECT_EQ(g.imageBounds.yMax, 400);
  EXPECT_EQ(g.image.GetPixel(75, 75), 0) << "ink in the middle";
  GLYPH empty(1);
  // An image is put in first, so that finding it empty afterwards proves that the rebuild removed
  // it.
  empty.image.Allocate(8, 8);
  painter.glyph = &empty;
  painter.RebuildSourceImage(0, nullptr, 1, nullptr, 2);
  EXPECT_TRUE(empty.image.IsEmpty()) << "a glyph without an outline loses its image";
}

TEST_F(PainterTest, SourceImageStretchedOverItsBox) {
  GLYPH g(1);
  // A 4 x 4 image: the left half ink (clear bits), the right half paper.
  uint8_t* bits = g.image.Allocate(4, 4);
  // 0x30 is 00110000, read from the high bit: pixels 0 and 1 are clear and so ink, pixels 2 and 3
  // are set and so paper.
  for (int32_t r = 0; r < 4; ++r) bits[r * g.image.rowBytes] = 0x30, bits[r * g.image.rowBytes + 1] = 0;
  // The bounds are inclusive, 0 to 3 for four pixels, so at scale 4 the box spans 3 * 4 = 12
  // device pixels.
  g.imageBounds = {0, 0, 3, 3};
  const uint32_t ink = plat::Surface::WordOf(kPainterImageInkColour);
  struct Case {
    double scale;
    int32_t inkX, paperX, y;  // device columns of ink and paper at row y
  } cases[] = {
      // Four times larger: the box from (20, 100) to (32, 88) moved left and down by 2.
      {4.0, 18, 26, 92},
      // A pixel a unit: not moved.
      {1.0, 20, 22, 98},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.placement = {20, 100, k.scale, -k.scale};
    CGlyphPainter painter;
    painter.glyph = &g;
    painter.DrawImage(MASTERVIEW(0, nullptr, 0x80, &c.placement), c.draw);
    EXPECT_EQ(c.At(k.inkX, k.y), ink) << k.scale;
    EXPECT_EQ(c.At(k.paperX, k.y), 0xFFFFFFu) << k.scale;
    // The ink column is the image's first, so a white pixel beside it pins down the shift: at
    // scale 4 the image starts at 18, not at 17 or before.
    EXPECT_TRUE(c.White(k.inkX - 1, k.y)) << k.scale << ": nothing left of the image";
  }
}

TEST_F(PainterTest, TheSelectedPointIsCaptionedWithItsCoordinates) {
  GLYPH g(1);
  paintertest::Square(g);
  // Only a current node that exists is captioned: the square has nodes 0 to 3, so both -1 and 9
  // must be taken as no selection.
  struct Case {
    int32_t current;
    uint32_t flags;
    bool caption;
  } cases[] = {{2, 0, true}, {-1, 0, false}, {9, 0, false}, {2, 0x1 | 0x04000000u, true}};
  for (const Case& k : cases) {
    g.currentNode = k.current;
    Canvas c;
    PaintGlyph(c, g, MASTERVIEW(0, nullptr, k.flags | 0x80000000u, &c.placement));
    // Node 2 at (400, 400) is device (220, 50): the caption right of it and above.
    EXPECT_EQ(c.InkIn(224, 36, 260, 46), k.caption) << k.current << " " << k.flags;
  }
}

TEST_F(PainterTest, TheEditModeDecidesTheSelectedNodesCaptionHandlesAndMarkers) {
  // A contour with a cubic in its middle and a closing cubic back onto its start.
  GLYPH g(1);
  paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                         {NODE_LINE, 0, {{400, 100}}},
                         {NODE_CURVE, 0, {{400, 400}, {500, 200}, {500, 300}}},
                         {NODE_LINE, 0, {{100, 400}}},
                         {NODE_CURVE, 0, {{100, 100}, {0, 300}, {0, 200}}}});
  // On the device: nodes (70, 200), (220, 200), (220, 50), (70, 50); the middle cubic's
  // controls (270, 150) and (270, 100), the closing one's (20, 100) and (20, 150).
  const struct Probe {
    const char* name;
    int32_t x0, y0, x1, y1;
  } probes[] = {
      {"caption0", 74, 186, 110, 196},  // right of and above each node
      {"caption1", 224, 186, 233, 196},
      {"caption2", 224, 36, 260, 46},
      {"caption3", 74, 36, 110, 46},
      {"marker1", 217, 199, 221, 203},
      // Right of the middle cubic's controls, where no handle line goes.
      {"controls2", 272, 148, 273, 152},
      {"controls2", 272, 98, 273, 102},
      {"controls4", 17, 97, 23, 103},
      {"controls4", 17, 147, 23, 153},
      // The middle cubic's handles towards their own ends, or across to the far ends.
      {"handles", 250, 165, 255, 170},
      {"handles", 250, 80, 255, 85},
      {"crossed", 251, 112, 254, 118},
      {"crossed", 251, 132, 254, 138},
  };
  constexpr uint32_t kEveryNode = 0x1 | 0x04000000u;  // every node marked and captioned
  const std::string everyNode = " caption0 caption1 caption2 caption3 marker1";
  // The names not listed in inked are checked too, and must stay white. In mode 1 the caption
  // moves to the following node, from 2 to 3 and from 0 to 1. For node 0 the controls shown are
  // those of the closing cubic, which ends on it.
  const struct Case {
    int32_t node, mode;
    uint32_t flags;
    std::string inked;
  } cases[] = {
      {2, 0, 0, "caption2 handles"},
      {2, 1, 0, "caption3 handles"},
      {2, 2, 0, "caption2 handles"},
      {2, 3, 0, "marker1 controls2 crossed"},
      {0, 0, 0, "caption0 controls4"},
      {0, 1, 0, "caption1"},
      {0, 2, 0, "caption0 controls4"},
      {0, 3, 0, ""},
      // Marking every node leaves the selected node's own markers out.
      {2, 0, kEveryNode, "handles" + everyNode},
      {2, 1, kEveryNode, "handles" + everyNode},
      {2, 3, kEveryNode, "crossed" + everyNode},
      {0, 2, kEveryNode, everyNode},
  };
  for (const Case& k : cases) {
    g.currentNode = k.node;
    g.currentPart = k.mode;
    Canvas c;
    PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0x80000000u | k.flags, &c.placement));
    for (const Probe& p : probes) {
      // Spaces on both sides make the search match whole names.
      const bool inked = (" " + k.inked + " ").find(std::string(" ") + p.name + " ") != std::string::npos;
      EXPECT_EQ(c.InkIn(p.x0, p.y0, p.x1, p.y1), inked)
          << "node " << k.node << ", mode " << k.mode << ", flags " << k.flags << ": " << p.name << " at " << p.x0
          << "," << p.y0;
    }
  }
}

TEST_F(PainterTest, AOneMasterGlyphIsDrawnOnceAsTheCurrentWhateverTheMask) {
  GLYPH g(1);
  paintertest::Square(g);
  g.currentNode = 2;
  for (int32_t onCopy : {1, 0})
    for (uint32_t mask : {0u, 0x1u, 0x3u, 0xFFFFu}) {
      EnginePrefs().drawOnDIB = onCopy;
      // Cleared so that the switches alone would allow other masters to be drawn; the single
      // master has to be what prevents it.
      EnginePrefs().singleMasterView = 0;
      Canvas c;
      PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0x80000000u, &c.placement, mask));
      EXPECT_TRUE(c.InkIn(224, 36, 260, 46)) << onCopy << " " << mask << ": the current glyph's caption";
      EXPECT_FALSE(c.ColourIn(plat::Surface::WordOf(CGlyphPainter::kMasterColours[0]), 0, 0, 299, 299))
          << onCopy << " " << mask << ": no other-master pass";
    }
}

TEST_F(PainterTest, TheMaskShowsOnlyWhereItDiffers) {
  EnginePrefs().colour8 = 0x00FF00;
  // The pens are made from the preferences, so they have to be rebuilt for the new colour to show.
  GdiResources()->RebuildPreferencePens();
  // Green stands out: neither the black outline nor grey markers have it.
  auto greenIn = [](const Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const uint32_t p = c.At(x, y);
        const int32_t r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        // The margin of 40 ignores greys, whose channels are equal, yet still accepts green that
        // is softened by blending with white.
        if (g > r + 40 && g > b + 40) return true;
      }
    return false;
  };
  GLYPH g(1);
  paintertest::Square(g);
  g.layer = std::make_unique<CONTOUR>(1);
  g.layer->Assign(g);
  g.layer->OffsetNodes(0, {50, 50}, 2, 2);  // node 2 to (450, 450)
  g.layer->BuildIndex();
  for (int32_t onCopy : {1, 0}) {
    EnginePrefs().drawOnDIB = onCopy;
    Canvas c;
    PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0, &c.placement));
    // At y 112 the stretch from (220, 200) to (245, 25) is at x 220 + 25 * 88 / 175, about 232.6,
    // the middle of this box.
    EXPECT_TRUE(greenIn(c, 228, 108, 237, 117)) << onCopy << ": the moved stretch, (220, 200) to (245, 25)";
    EXPECT_FALSE(greenIn(c, 60, 190, 80, 210)) << onCopy << ": nothing at the unchanged start";
    // The mask's stretch leaving the moved node, from (245, 25) to (70, 50), would pass about
    // (100, 46), inside this box. No green is expected there, so what shows is the stretch leading
    // to a changed node.
    EXPECT_FALSE(greenIn(c, 100, 45, 190, 55)) << onCopy << ": nor along the top";
  }
  // A mask of another node count is not drawn.
  g.layer->RemoveLastNode();
  Canvas c;
  PaintGlyph(c, g, MASTERVIEW(0, nullptr, 0, &c.placement));
  EXPECT_FALSE(greenIn(c, 0, 0, 299, 299));
}

TEST_F(PainterTest, OtherMastersHandlePointsAreDottedAndLinkedWhenSwitchedOn) {
  // A two-master cubic whose controls sit 200 units lower in master 1: device (95, 100) and
  // (195, 100) against (95, 200) and (195, 200).
  auto build = [](GLYPH& g, uint16_t mark) {
    paintertest::Build(g, {{NODE_MOVE, mark, {{100, 20}, {100, 20}}},
                           {NODE_CURVE, mark, {{400, 20}, {400, 20}, {150, 300}, {150, 100}, {350, 300}, {350, 100}}}});
  };
  // The links switch brings the dots along even with markers off, while nodes that aren't selected
  // get neither, whatever the switches say.
  struct Case {
    bool markers, links;
    uint16_t mark;
    bool dot, link;
  } cases[] = {
      {true, false, NODE_SELECTED, true, false},
      {false, true, NODE_SELECTED, true, true},
      {true, true, 0, false, false},
  };
  for (const Case& k : cases) {
    GLYPH g(2);
    build(g, k.mark);
    paintertest::Canvas c;
    CGlyphPainter painter;
    painter.glyph = &g;
    painter.masterCount = 2;
    const MASTERVIEW view(0, nullptr, 0, &c.placement, 0x3);
    const std::unique_ptr<CONTOUR> shown = painter::SlantedCopy(g, view, 0.0);
    painter.DrawOtherMasterHandles(view, c.draw, *shown, 0x0000FF, k.markers, k.links, 0.0);
    // If the drawing is still in the DIB, it must be copied over before InkIn can see it on the
    // canvas.
    if (c.draw.dibBits) c.draw.CopyDIBToBuffer();
    EXPECT_EQ(c.InkIn(94, 99, 96, 101) && c.InkIn(194, 99, 196, 101), k.dot) << k.markers << k.links << k.mark;
    // y 150 is halfway between the two masters' controls at 100 and 200, clear of the dots at
    // either end.
    EXPECT_EQ(c.InkIn(94, 150, 96, 150) && c.InkIn(194, 150, 196, 150), k.link) << k.markers << k.links;
    EXPECT_FALSE(c.InkIn(140, 140, 150, 160)) << "nothing between the handles";
  }
}
