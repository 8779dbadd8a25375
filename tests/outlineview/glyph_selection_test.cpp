// The selected item's highlight for every selection kind, the XOR figures that drawing twice
// takes away, and stretches of the outline in their own pen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/named_points.h"
#include "outlinefont/font/font.h"
#include "outlineview/glyph_painter.h"
#include "painter_fixture.h"
#include "test_support.h"

using paintertest::Canvas;
using paintertest::PainterTest;

namespace {

const plat::Rect kArea{10, 10, 290, 290};

// The square 100..400 (device 70..220 across, 50..200 down) with a guide, a stem and a link
// in each direction and a named point.
void Selectable(GLYPH& g, uint16_t moveFlags = 0) {
  paintertest::Build(g, {{NODE_MOVE, moveFlags, {{100, 100}}},
                         {NODE_LINE, 0, {{100, 400}}},
                         {NODE_LINE, 0, {{400, 400}}},
                         {NODE_LINE, 0, {{400, 100}}}});
  GLYPHGUIDES* guides = g.EnsureGuides();
  const GUIDE h{300, 0}, v{240, 0};
  guides->AddGuide(1, &h);
  guides->AddGuide(2, &v);
  GLYPHHINTS* hints = g.EnsureHints();
  const STEM across{160, 40}, down{160, 40};
  hints->AddStem(kHorizontal, &across);
  hints->AddStem(kVertical, &down);
  hints->AddLink(kHorizontal, NODEPAIR{0, 1});
  hints->AddLink(kVertical, NODEPAIR{1, 2});
  g.EnsureNamedPoints()->AddPoint("top", {250, 250}, 1);
}

std::vector<uint32_t> Pixels(const Canvas& c) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 300; ++x) v.push_back(c.s.At(x, y));
  return v;
}

}  // namespace

TEST_F(PainterTest, EverySelectionKindDrawsOrLeavesThePictureAlone) {
  FONT font(0);
  font.masterInfo[0].ascender = 300;
  struct Case {
    int16_t kind;
    int32_t index;
    bool drawn;
  };
  std::vector<Case> cases = {{1, 2, true},   {2, 0, true},   {3, 0, true},   {4, 0, true},   {5, 0, true},
                             {12, 0, true},  {13, 0, true},  {17, 2, true},  {18, 1, true},  {19, 0, true},
                             {23, 2, true},  {23, 0, true},  {1, -1, false}, {17, -1, false}, {18, -1, false},
                             {19, -1, false}, {2, 5, false}, {12, 3, false}, {0, 0, false},  {24, 0, false},
                             {-3, 0, false}};
  for (int16_t k : {6, 7, 8, 9, 10, 11, 14, 15, 16, 20, 21, 22}) cases.push_back({k, 0, false});
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " index " << k.index);
    GLYPH g(1);
    Selectable(g);
    g.selectedKind = k.kind;
    g.selectedItem = k.index;
    Canvas c;
    const MASTERVIEW view(0, nullptr, 0, &c.placement);
    CGlyphPainter p;
    p.glyph = &g;
    p.DrawSelection(view, c.draw, kArea, &font);
    EXPECT_EQ(c.InkIn(0, 0, 299, 299), k.drawn);
  }

  // A font-wide metric needs the font and one shown master.
  GLYPH g(1);
  Selectable(g);
  g.selectedKind = 23;
  g.selectedItem = 2;
  CGlyphPainter p;
  p.glyph = &g;
  Canvas without, blend, one;
  p.DrawSelection(MASTERVIEW(0, nullptr, 0, &without.placement), without.draw, kArea, nullptr);
  EXPECT_FALSE(without.InkIn(0, 0, 299, 299));
  p.DrawSelection(MASTERVIEW(-1, nullptr, 0, &blend.placement), blend.draw, kArea, &font);
  EXPECT_FALSE(blend.InkIn(0, 0, 299, 299));
  // The ascender 300 at device y 100: lines one pixel either side.
  p.DrawSelection(MASTERVIEW(0, nullptr, 0, &one.placement), one.draw, kArea, &font);
  EXPECT_TRUE(one.InkIn(150, 99, 150, 99));
  EXPECT_TRUE(one.InkIn(150, 101, 150, 101));
  EXPECT_FALSE(one.InkIn(150, 100, 150, 100));
  g.selectedItem = 0;
  Canvas editor;
  p.DrawSelection(MASTERVIEW(0, nullptr, 0, &editor.placement), editor.draw, kArea, &font);
  EXPECT_TRUE(editor.InkIn(150, 99, 150, 101)) << "the font's own value, 300 as it starts";
}

TEST_F(PainterTest, TheSegmentMiddleIsCrossedByTwoStrokes) {
  // The left side runs up from device (70, 200) to (70, 50); its middle is (70, 125). The
  // strokes lie 2 pixels along the segment either side, 7 pixels across it both ways.
  GLYPH g(1);
  Selectable(g);
  g.selectedKind = 18;
  g.selectedItem = 1;
  Canvas c;
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawSelection(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, kArea, nullptr);
  // Each from P + 2T + 7N (x 77) to P + 2T - 7N (x 63, the end left out as lines leave it).
  for (int32_t y : {123, 127}) {
    EXPECT_TRUE(c.InkIn(64, y, 64, y)) << y;
    EXPECT_TRUE(c.InkIn(77, y, 77, y)) << y;
    EXPECT_FALSE(c.InkIn(55, y, 61, y)) << y;
    EXPECT_FALSE(c.InkIn(79, y, 85, y)) << y;
  }
  EXPECT_FALSE(c.InkIn(60, 124, 80, 126));
}

TEST_F(PainterTest, XorFiguresDrawnTwiceLeaveTheSurfaceAsItWas) {
  FONT font(0);
  font.masterInfo[0].capHeight = 350;
  for (const auto& [kind, index] : std::vector<std::pair<int16_t, int32_t>>{
           {2, 0}, {3, 0}, {18, 1}, {18, 2}, {23, 5}, {4, 0}, {5, 0}, {12, 0}, {13, 0}}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    GLYPH g(1);
    Selectable(g);
    g.selectedKind = kind;
    g.selectedItem = index;
    Canvas c;
    const MASTERVIEW view(0, nullptr, 0, &c.placement);
    CGlyphPainter p;
    p.glyph = &g;
    // Something under the figure, so that XOR has more than white to work on; the spare
    // byte of every pixel as the drawing code leaves it.
    c.s.Fill(0x00FFFFFFu);
    p.DrawFilledGlyph(view, c.draw, 0x3060C0, nullptr, 0.0, 100);
    const std::vector<uint32_t> before = Pixels(c);
    p.DrawSelection(view, c.draw, kArea, &font);
    ASSERT_NE(Pixels(c), before);
    p.DrawSelection(view, c.draw, kArea, &font);
    EXPECT_EQ(Pixels(c), before);
  }
}

TEST_F(PainterTest, SelectedSegmentsStopAtTheLastNodeAndCloseTheirContour) {
  const uint32_t pen = plat::Surface::WordOf(GdiResources()->Pen(16)->Color());
  struct Case {
    int32_t from, to;
    uint16_t moveFlags;
    bool left, top, right, closing;  // device sides x 70, y 50, x 220, y 200
  };
  for (const Case& k : {Case{0, 99, 0, true, true, true, true}, Case{1, 3, 0, true, true, true, true},
                        Case{2, 2, 0, false, true, false, false}, Case{0, 99, NODE_OPEN, true, true, true, false},
                        Case{-1, 3, 0, false, false, false, false}, Case{4, 9, 0, false, false, false, false},
                        Case{3, 2, 0, false, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << k.from << ".." << k.to << " flags " << k.moveFlags);
    GLYPH g(1);
    Selectable(g, k.moveFlags);
    Canvas c;
    CGlyphPainter p;
    p.glyph = &g;
    p.DrawSelectedSegment(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, k.from, k.to, 0, 0, nullptr);
    EXPECT_EQ(c.ColourIn(pen, 70, 120, 70, 130), k.left);
    EXPECT_EQ(c.ColourIn(pen, 140, 50, 150, 50), k.top);
    EXPECT_EQ(c.ColourIn(pen, 220, 120, 220, 130), k.right);
    EXPECT_EQ(c.ColourIn(pen, 140, 200, 150, 200), k.closing);
  }
  // Moved by the offset.
  GLYPH g(1);
  Selectable(g);
  Canvas c;
  CGlyphPainter p;
  p.glyph = &g;
  p.DrawSelectedSegment(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, 2, 2, 5, 7, nullptr);
  EXPECT_TRUE(c.ColourIn(pen, 140, 57, 150, 57));
  EXPECT_FALSE(c.ColourIn(pen, 140, 50, 150, 50));
}

TEST_F(PainterTest, SegmentCaptionsOnlyForNodesThatExist) {
  GLYPH g(1);
  Selectable(g);
  CGlyphPainter p;
  p.glyph = &g;
  // Node 2 ends at (400, 400), device (220, 50): its coordinates above and right of it.
  for (int32_t node : {2, -1, 4}) {
    SCOPED_TRACE(node);
    Canvas c;
    p.DrawSegmentCaption(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, node, 0, 0x000000);
    EXPECT_EQ(c.InkIn(223, 35, 280, 49), node == 2);
    EXPECT_EQ(c.InkIn(0, 0, 299, 299), node == 2);
  }
}
