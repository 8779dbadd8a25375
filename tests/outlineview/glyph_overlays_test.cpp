// The glyph editor's overlays on a white surface: grid spacing, named points and positions
// that leave the selected one out, guide labels, direction heads, contour and node numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/named_points.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"
#include "painter_fixture.h"
#include "test_support.h"
#include "ui/hls.h"

using paintertest::Canvas;
using paintertest::PainterTest;

namespace {

constexpr uint32_t kGrid = 0xC8C8C8;
const plat::Rect kArea{10, 10, 290, 290};

// The square 100..400 (device 70..220 across, 50..200 down), open or closed.
void Square(GLYPH& g, bool open) {
  paintertest::Build(g, {{NODE_MOVE, static_cast<uint16_t>(open ? NODE_OPEN : 0), {{100, 100}}},
                         {NODE_LINE, 0, {{100, 400}}},
                         {NODE_LINE, 0, {{400, 400}}},
                         {NODE_LINE, 0, {{400, 100}}}});
}

std::vector<int32_t> GridColumns(const Canvas& c, int32_t y) {
  std::vector<int32_t> xs;
  for (int32_t x = 0; x < 300; ++x)
    if (c.At(x, y) == kGrid) xs.push_back(x);
  return xs;
}

std::vector<int32_t> GridRows(const Canvas& c, int32_t x) {
  std::vector<int32_t> ys;
  for (int32_t y = 0; y < 300; ++y)
    if (c.At(x, y) == kGrid) ys.push_back(y);
  return ys;
}

// Whether the pixels of the box are the same on both surfaces.
bool SameBox(const Canvas& a, const Canvas& b, const plat::Rect& r) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

}  // namespace

TEST_F(PainterTest, GridLinesNoCloserThanTenPixels) {
  // Steps in units at half size: 6 maps to 3 pixels (x3 = 9 apart), 24 to 12 (as it is), 50 to
  // 25 (a multiplier of 0 leaves it).
  struct Case {
    int16_t step;
    int32_t apart;
  };
  for (const Case& k : {Case{6, 9}, Case{24, 12}, Case{50, 25}}) {
    SCOPED_TRACE(k.step);
    GLYPH g(1);
    Square(g, false);
    Canvas c;
    MASTERVIEW view(0, nullptr, 0x80000, &c.placement);
    view.gridStep = {k.step, k.step};
    CGlyphPainter p;
    p.glyph = &g;
    p.DrawGrid(view, c.draw, kArea);
    // Off every line of the other direction: 103 and 3 pixels from the origin.
    const std::vector<int32_t> xs = GridColumns(c, 147), ys = GridRows(c, 23);
    ASSERT_GE(xs.size(), 3u);
    ASSERT_GE(ys.size(), 3u);
    EXPECT_LE(xs.front(), kArea.left + k.apart);
    EXPECT_GE(xs.back(), kArea.right - k.apart);
    EXPECT_NE(std::find(xs.begin(), xs.end(), 20), xs.end()) << "a line through the origin";
    EXPECT_NE(std::find(ys.begin(), ys.end(), 250), ys.end()) << "a line on the baseline";
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], k.apart);
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_EQ(ys[i] - ys[i - 1], k.apart);
  }

  // A step of 0 or below draws nothing in its direction, and ends.
  GLYPH g(1);
  Square(g, false);
  Canvas c;
  MASTERVIEW view(0, nullptr, 0x80000, &c.placement);
  CGlyphPainter p;
  p.glyph = &g;
  view.gridStep = {0, -5};
  p.DrawGrid(view, c.draw, kArea);
  EXPECT_FALSE(c.InkIn(0, 0, 299, 299));
  view.gridStep = {0, 50};
  p.DrawGrid(view, c.draw, kArea);
  EXPECT_TRUE(GridColumns(c, 147).empty());
  EXPECT_FALSE(GridColumns(c, 150).empty()) << "the horizontal lines still come";
  view.flags = 0;
  Canvas off;
  p.DrawGrid(view, off.draw, kArea);
  EXPECT_FALSE(off.InkIn(0, 0, 299, 299)) << "switched off";
}

TEST_F(PainterTest, NamedPointsAndPositionsLeaveOutOnlyTheSelectedOne) {
  GLYPH g(1);
  Square(g, false);
  NAMEDPOINTSET* set = g.EnsureNamedPoints();
  set->AddPoint("top", {100, 100}, 1);
  set->AddPoint("", {400, 400}, 1);
  set->Point(0)->pointFlag = 0;
  for (int16_t at : {int16_t{100}, int16_t{400}}) {
    INDEXLIST item;
    item.Init();
    item.count = at;
    set->positions.Append(&item, 1);
  }
  // Device: the points at (70, 200) and (220, 50), the positions at x 70 and 220.
  for (int32_t selected : {-1, 0, 1}) {
    SCOPED_TRACE(selected);
    Canvas points, lines;
    const MASTERVIEW view(0, nullptr, 0x800000, &points.placement);
    CGlyphPainter p;
    p.glyph = &g;
    p.selectedItemA = p.selectedItemB = selected;
    p.DrawNamedPoints(view, points.draw);
    EXPECT_EQ(points.InkIn(65, 195, 75, 205), selected != 0);
    EXPECT_EQ(points.InkIn(215, 45, 225, 55), selected != 1);
    p.DrawNamedPointGuides(view, lines.draw, nullptr, kArea);
    EXPECT_EQ(lines.InkIn(70, 150, 70, 150), selected != 0);
    EXPECT_EQ(lines.InkIn(220, 150, 220, 150), selected != 1);
  }
  // The first point's hue from its colour value 0, each channel cut down, and its name.
  Canvas c;
  const MASTERVIEW view(0, nullptr, 0x800000, &c.placement);
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawNamedPoints(view, c.draw);
  const plat::ColorRef hue = HlsToRgb({0.5 / 255, 0.45, 1.0}, true);
  EXPECT_EQ(hue, plat::Rgb(229, 2, 0));
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(hue), 65, 195, 75, 205));
  EXPECT_TRUE(c.InkIn(80, 206, 95, 215)) << "the name right of and below the point";
  EXPECT_FALSE(c.InkIn(230, 60, 245, 70)) << "no name, no label";
}

TEST_F(PainterTest, GuidesShowTheirNameOrElseTheirAngle) {
  // A horizontal guide at 200 (device y 150): level, rising 10 degrees, rising and named.
  struct Case {
    int16_t slant;
    const char* name;
    bool angle, label;
  };
  for (const Case& k : {Case{0, nullptr, false, false}, Case{1763, nullptr, true, false},
                        Case{1763, "cap", false, true}}) {
    SCOPED_TRACE(std::string(k.name ? k.name : "") + std::to_string(k.slant));
    GLYPH g(1);
    Square(g, false);
    GLYPHGUIDES* guides = g.EnsureGuides();
    const GUIDE guide{200, k.slant};
    guides->AddGuide(1, &guide);
    if (k.name) guides->SetName(1, 0, k.name, -1);
    Canvas c;
    const MASTERVIEW view(0, nullptr, 0x40000, &c.placement);
    CGlyphPainter p;
    p.glyph = &g;
    p.DrawGuides(view, c.draw, guides, nullptr, kArea);
    // Where the line meets the area's right edge.
    int32_t yL = 0, yR = 0;
    view.MapHorizontalGuide(&yL, &yR, guide, painter::GuideBox(view, kArea));
    // 10 degrees over the area's 560 units: 98 units, 49 pixels higher at the right.
    EXPECT_NEAR(yL - yR, k.slant ? 49 : 0, 1);
    EXPECT_EQ(k.slant == 0, yR == 150);
    EXPECT_TRUE(c.InkIn(kArea.right - 12, yR - 3, kArea.right, yR + 3));
    EXPECT_TRUE(c.InkIn(kArea.left + 1, 143, kArea.left + 12, 148)) << "the position at the left";
    EXPECT_EQ(c.InkIn(kArea.right - 20, yR - 7, kArea.right - 1, yR - 3), k.angle) << "the angle above the end";
    EXPECT_EQ(c.ColourIn(plat::Surface::WordOf(0x800000), kArea.right - 38, yR + 2, kArea.right - 1, yR + 20),
              k.label)
        << "the name below the end";
  }

  // The selected guide is left out; a guide's own colour gives it a dotted pen of that colour.
  GLYPH g(1);
  GLYPHGUIDES* guides = g.EnsureGuides();
  const GUIDE a{200, 0}, b{300, 0};
  guides->AddGuide(1, &a);
  guides->AddGuide(1, &b);
  guides->SetName(1, 1, "", 0x00A000);
  guides->work[0] = 0;
  Canvas c;
  const MASTERVIEW view(0, nullptr, 0x40000 | 0x40000000, &c.placement);
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawGuides(view, c.draw, guides, nullptr, kArea);
  EXPECT_FALSE(c.InkIn(0, 150, 299, 150));
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(0x00A000), 0, 100, 299, 100));
  EXPECT_FALSE(c.InkIn(0, 93, 299, 98)) << "no labels with view flag 0x40000000";
}

TEST_F(PainterTest, DirectionHeadsInMidSegmentAndNoneClosingAnOpenContour) {
  auto heads = [](GLYPH& g, Canvas& c) {
    CGlyphPainter p;
    p.glyph = &g;
    p.DrawDirectionArrows(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, nullptr);
  };
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    GLYPH g(1);
    Square(g, open);
    Canvas c;
    heads(g, c);
    // Heads around the middles of the three drawn sides; the outline itself is not drawn.
    EXPECT_TRUE(c.InkIn(62, 118, 78, 132));
    EXPECT_TRUE(c.InkIn(138, 42, 152, 58));
    EXPECT_TRUE(c.InkIn(212, 118, 228, 132));
    EXPECT_FALSE(c.InkIn(100, 80, 190, 170));
    EXPECT_EQ(c.InkIn(138, 192, 152, 208), !open) << "the closing side";
  }
  // A contour that is only a run of off-curve points closes on its start with quadratic
  // pieces: the one from the implied point (400, 250) through (400, 400) back to (100, 100)
  // has its head in its middle, about device (182, 106).
  GLYPH g(1);
  paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}}, {NODE_OFFCURVE, 0, {{400, 100}}}, {NODE_OFFCURVE, 0, {{400, 400}}}});
  Canvas c;
  heads(g, c);
  EXPECT_TRUE(c.InkIn(172, 96, 192, 116));
}

TEST_F(PainterTest, ContoursNumberedFromOneAndNodesFromZero) {
  GLYPH g(1);
  paintertest::Build(g, {{NODE_MOVE, 0, {{100, 100}}},
                         {NODE_LINE, 0, {{100, 300}}},
                         {NODE_LINE, 0, {{300, 300}}},
                         {NODE_MOVE, 0, {{400, 100}}},
                         {NODE_LINE, 0, {{500, 300}}}});
  Canvas c;
  const MASTERVIEW view(0, nullptr, 0, &c.placement);
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawContourNumbers(view, c.draw, 1);

  // The labels as they should read, written alone on white with the same font and colours.
  Canvas want;
  want.draw.SelectFont(GdiResources()->Font(1));
  auto label = [&](const char* text, plat::ColorRef paper, const plat::Rect& box, uint32_t flags) {
    want.draw.SetTextColors(0x000000, paper);
    want.draw.DrawTextROP(box, text, flags, true, 0x8800C6);
    return box;
  };
  // Contour starts at device (70, 200) and (220, 200); nodes 1 and 2 at (70, 100), (170, 100).
  const plat::Rect one = label(" 1 ", 0x80FFFF, {78, 182, 93, 192}, 0x25);
  const plat::Rect two = label(" 2 ", 0x80FFFF, {228, 182, 243, 192}, 0x25);
  auto nodeBox = [&](const char* text, int32_t x, int32_t y) {
    const int32_t w = want.draw.drawDC->GetTextExtent(std::string(text)).cx;
    return label(text, 0xFFFFE6, {x - w / 2 - 2, y + 4, x + w / 2 + 6, y + 18}, 0x21);
  };
  const plat::Rect node1 = nodeBox(" 1 ", 70, 100), node2 = nodeBox(" 2 ", 170, 100);
  for (const plat::Rect& r : {one, two, node1, node2}) EXPECT_TRUE(SameBox(c, want, r)) << r.left << "," << r.top;
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(0x0000FF), 60, 190, 80, 210)) << "the red ring at the start";

  // Without bit 0 no node numbers.
  Canvas plain;
  p.DrawContourNumbers(view, plain.draw, 0);
  EXPECT_FALSE(plain.InkIn(node1.left, node1.top, node1.right - 1, node1.bottom - 1));
}

TEST_F(PainterTest, BackgroundAndInstanceOutlinesInTheirPens) {
  GLYPH g(1);
  Square(g, false);
  CONTOUR background(1);
  paintertest::Build(background, {{NODE_MOVE, 0, {{0, 0}}}, {NODE_LINE, 0, {{0, 200}}}, {NODE_LINE, 0, {{200, 200}}}});
  CGlyphPainter p;
  p.glyph = &g;
  const plat::ColorRef pen28 = GdiResources()->Pen(28)->Color();
  {
    Canvas c;
    const MASTERVIEW view(0, nullptr, 0x2000, &c.placement);
    p.DrawBackgroundGlyph(view, c.draw, &background);
    EXPECT_FALSE(c.InkIn(0, 0, 299, 299)) << "left to the anti-aliased form on the copy";
    EnginePrefs().drawOnDIB = 0;
    p.DrawBackgroundGlyph(view, c.draw, &background);
    EnginePrefs().drawOnDIB = 1;
    EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(pen28), 20, 180, 20, 220));
    EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(pen28), 60, 150, 100, 150));
    Canvas aa;
    p.StrokeBackgroundGlyphAA(view, aa.draw, &background);
    EXPECT_TRUE(aa.InkIn(19, 190, 21, 210));
  }
  // The instance: a copy moved right by 20 units, held as a compatible blend.
  g.layer = std::make_unique<CONTOUR>(1);
  g.layer->Assign(g);
  g.layer->OffsetNodes(-1, {20, 0}, 0, g.NodeCount() - 1);
  g.layer->BuildIndex();
  g.flags |= 0x0C000000u;
  Canvas c;
  const MASTERVIEW view(0, nullptr, 0x100000, &c.placement);
  EnginePrefs().drawOnDIB = 0;
  p.DrawInstanceOutline(view, c.draw);
  EnginePrefs().drawOnDIB = 1;
  const plat::ColorRef pen19 = GdiResources()->Pen(19)->Color();
  EXPECT_TRUE(c.ColourIn(plat::Surface::WordOf(pen19), 80, 100, 80, 150)) << "the moved left side";
  EXPECT_TRUE(c.InkIn(83, 203, 92, 210)) << "the contour number beside the start";
  g.flags &= ~0x04000000u;
  Canvas none;
  p.DrawInstanceOutline(view, none.draw);
  EXPECT_FALSE(none.InkIn(0, 0, 299, 299)) << "not a compatible blend";
}

TEST_F(PainterTest, ALetterWithEveryOverlayAndAHighlight) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH g(1);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'a', g, 1255));
  g.vertical[0] = 700;
  g.SetText("note");
  GLYPHGUIDES* guides = g.EnsureGuides();
  const GUIDE xHeight{1120, 0}, slanted{300, 1763}, stem{640, 0};
  guides->AddGuide(1, &xHeight);
  guides->AddGuide(1, &slanted);
  guides->AddGuide(2, &stem);
  guides->SetName(1, 0, "x", 0x00A000);
  NAMEDPOINTSET* named = g.EnsureNamedPoints();
  named->AddPoint("top", {620, 1200}, 1);
  named->AddPoint("ogonek", {1000, 0}, 1);
  named->Point(1)->pointFlag = 120;
  INDEXLIST position;
  position.Init();
  position.count = 300;
  named->positions.Append(&position, 1);
  CONTOUR background(1);
  paintertest::Build(background, {{NODE_MOVE, 0, {{100, -100}}}, {NODE_LINE, 0, {{100, 1200}}}, {NODE_LINE, 0, {{1100, 1200}}},
                                  {NODE_LINE, 0, {{1100, -100}}}});
  g.layer = std::make_unique<CONTOUR>(1);
  g.layer->Assign(g);
  g.layer->OffsetNodes(-1, {30, 20}, 0, g.NodeCount() - 1);
  g.layer->BuildIndex();
  g.flags |= 0x0C000000u;
  g.selectedKind = 18;
  g.selectedItem = 5;

  Canvas c(480, 420);
  c.placement = {60, 330, 0.25, -0.25};
  MASTERVIEW view(0, nullptr, 0x80000 | 0x2000 | 0x100000 | 0x800000 | 0x40000 | 0x800, &c.placement);
  view.gridStep = {50, 50};
  CGlyphPainter p;
  p.glyph = &g;
  const plat::Rect area{4, 4, 476, 416};
  p.DrawGrid(view, c.draw, area);
  p.StrokeBackgroundGlyphAA(view, c.draw, &background);
  p.DrawVerticalOriginBox(view, c.draw, area, 200);
  p.DrawGuides(view, c.draw, guides, nullptr, area);
  p.DrawNamedPointGuides(view, c.draw, nullptr, area);
  p.DrawGlyph(view, c.draw, nullptr, 0.0);
  EnginePrefs().drawOnDIB = 0;
  p.DrawInstanceOutline(view, c.draw);
  EnginePrefs().drawOnDIB = 1;
  p.DrawDirectionArrows(view, c.draw, nullptr);
  p.DrawContourNumbers(view, c.draw, 1);
  p.DrawNamedPoints(view, c.draw);
  p.DrawSelection(view, c.draw, area, nullptr);
  CGlyphPainter::DrawMarker10(c.draw, &g, &area, {470, 410});
  EXPECT_TRUE(c.InkIn(456, 396, 465, 405)) << "the note icon kept inside the area";
  ASSERT_TRUE(plat::WritePng(c.s, lumitest::ArtifactsDir() / "glyph_overlays.png"));
}

TEST_F(PainterTest, VerticalOriginBoxLinesAcrossTheArea) {
  // The second vertical metric 200 and a box of 100: device x 20 to 70, y 150 up to 100.
  GLYPH g(1);
  Square(g, false);
  g.vertical[0] = 200;
  Canvas c;
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawVerticalOriginBox(MASTERVIEW(0, nullptr, 0x800, &c.placement), c.draw, kArea, 100);
  // Checker lines inverted into the picture: grey on every other pixel, far from the box too.
  const uint32_t checker = plat::Surface::WordOf(0xE7E7E7);
  for (int32_t y : {100, 125, 150}) EXPECT_TRUE(c.ColourIn(checker, 200, y, 210, y)) << y;
  for (int32_t x : {20, 45, 70}) EXPECT_TRUE(c.ColourIn(checker, x, 250, x, 260)) << x;
  EXPECT_FALSE(c.InkIn(200, 101, 210, 124));
  EXPECT_FALSE(c.InkIn(200, 151, 210, 280));
  Canvas off;
  p.DrawVerticalOriginBox(MASTERVIEW(0, nullptr, 0, &off.placement), off.draw, kArea, 100);
  EXPECT_FALSE(off.InkIn(0, 0, 299, 299));
}

TEST_F(PainterTest, PointItemsAreBroughtUpToDateAndMarked) {
  struct Item : PAINTPOINTITEM {
    PACKEDPOINT at;
    int32_t updates = 0;
    explicit Item(PACKEDPOINT p) : at(p) {}
    void Update(const MASTERVIEW&, const GLYPH&) override { ++updates; }
    PACKEDPOINT Point() const override { return at; }
  };
  GLYPH g(1);
  Square(g, false);
  Item a({100, 100}), b({400, 400});
  const std::vector<PAINTPOINTITEM*> items{&a, &b};
  CGlyphPainter p;
  p.glyph = &g;
  Canvas c;
  p.DrawPointMarkers(MASTERVIEW(0, nullptr, 0x400000, &c.placement), c.draw, items);
  EXPECT_EQ(a.updates, 1);
  EXPECT_EQ(b.updates, 1);
  // Each 11x11 cell with its corner on the mapped point.
  EXPECT_TRUE(c.InkIn(70, 200, 80, 210));
  EXPECT_TRUE(c.InkIn(220, 50, 230, 60));
  EXPECT_FALSE(c.InkIn(58, 188, 68, 198));
  Canvas off;
  p.DrawPointMarkers(MASTERVIEW(0, nullptr, 0, &off.placement), off.draw, items);
  EXPECT_FALSE(off.InkIn(0, 0, 299, 299));
  EXPECT_EQ(a.updates, 1);
}
