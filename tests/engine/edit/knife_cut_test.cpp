// The knife: nodes at the crossings, contours opened, split or joined through a slit.

#include "engine/glyph/glyph.h"
#include "engine/outline/segments.h"
#include "../glyph/glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace enginetest;

namespace {

// The same square drawn the other way round.
void Hole(CONTOUR& c, int16_t x, int16_t y, int16_t s) {
  Build(c, {{NODE_MOVE, {{x, y}}},
            {NODE_LINE, {{x, int16_t(y + s)}}},
            {NODE_LINE, {{int16_t(x + s), int16_t(y + s)}}},
            {NODE_LINE, {{int16_t(x + s), y}}}});
}

std::vector<uint8_t> Bytes(const CONTOUR& c) { return {c.Nodes(), c.Nodes() + c.UsedBytes()}; }

struct Shape {
  int32_t contours = 0;
  int32_t open = 0;
  double area = 0;  // signed, y up: counter-clockwise positive
};

Shape Measure(const CONTOUR& c) {
  Shape s;
  for (int32_t start = 0; start < c.NodeCount(); start = c.FindContourEnd(start) + 1) {
    ++s.contours;
    if (NODE::Header(c.GetNode(start)) & NODE_OPEN) ++s.open;
    const int32_t end = c.FindContourEnd(start);
    for (int32_t i = start; i <= end; ++i) {
      const PACKEDPOINT a = PointAt(c, i), b = PointAt(c, i == end ? start : i + 1);
      s.area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
  }
  return s;
}

const ILINE kAcross = {{-50, 50}, {150, 50}};

}  // namespace

TEST(KnifeCut, MissingLeavesTheGlyph) {
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.EnsureHints()->AddReplacement(kReplaceHStem, 0);
  SetHintCommands(g, {{TTH_ALIGNH, 1, 0}});
  g.flags |= kGlyphHasReplacements;
  const auto before = Bytes(g);
  const ILINE far = {{500, 500}, {600, 500}};
  EXPECT_EQ(g.KnifeCut(nullptr, far, 0, 3), 0);
  EXPECT_EQ(Bytes(g), before);
  EXPECT_EQ(g.hints->replacement.Count(), 1);
  EXPECT_NE(g.hintCommands, nullptr);
  EXPECT_TRUE(g.flags & kGlyphHasReplacements);
}

TEST(KnifeCut, SquareAcrossByOption) {
  struct Case {
    int32_t options;
    int32_t nodes, contours, open;
  };
  // 0: two nodes more, one contour; 1 and 3: opened at both crossings; 2: two halves.
  for (const Case& c : {Case{0, 6, 1, 0}, Case{1, 8, 2, 2}, Case{3, 8, 2, 2}, Case{2, 8, 2, 0}}) {
    GLYPH g(1);
    Square(g, 0, 0, 100);
    EXPECT_EQ(g.KnifeCut(nullptr, kAcross, 0, c.options), 1) << c.options;
    EXPECT_EQ(g.NodeCount(), c.nodes) << c.options;
    const Shape s = Measure(g);
    EXPECT_EQ(s.contours, c.contours) << c.options;
    EXPECT_EQ(s.open, c.open) << c.options;
    if (c.options == 0 || c.options == 2) {
      EXPECT_DOUBLE_EQ(s.area, 10000) << c.options;
    }
  }
  // The halves of option 2 are the lower and the upper one.
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.KnifeCut(nullptr, kAcross, 0, 2);
  BOUNDS first, second;
  CONTOUR a(1), b(1);
  a.AppendNodes(&g, 0, g.FindContourEnd(0) + 1);
  b.AppendNodes(&g, g.FindContourEnd(0) + 1, g.NodeCount());
  a.GetBounds(&first, 0);
  b.GetBounds(&second, 0);
  EXPECT_EQ(std::min(first.yMax, second.yMax), 50);
  EXPECT_EQ(std::max(first.yMin, second.yMin), 50);
}

TEST(KnifeCut, ThreeCrossingsOnlyAddNodes) {
  // A U shape crossed three times: option 2 does no more than option 0.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {NODE_LINE, {{300, 0}}},
            {NODE_LINE, {{300, 300}}},
            {NODE_LINE, {{200, 300}}},
            {NODE_LINE, {{200, 100}}},
            {NODE_LINE, {{100, 100}}},
            {NODE_LINE, {{100, 300}}},
            {NODE_LINE, {{0, 300}}}});
  GLYPH copy(&g);
  const ILINE line = {{-50, 200}, {250, 200}};
  EXPECT_EQ(g.KnifeCut(nullptr, line, 0, 2), 1);
  EXPECT_EQ(copy.KnifeCut(nullptr, line, 0, 0), 1);
  EXPECT_EQ(Bytes(g), Bytes(copy));
  EXPECT_EQ(Measure(g).contours, 1);
}

TEST(KnifeCut, RingJoinedThroughASlit) {
  GLYPH g(1);
  Square(g, 0, 0, 300);
  Hole(g, 100, 100, 100);
  const double area = Measure(g).area;
  const ILINE slit = {{150, 150}, {150, -50}};
  EXPECT_EQ(g.KnifeCut(nullptr, slit, 0, 2), 1);
  const Shape s = Measure(g);
  EXPECT_EQ(s.contours, 1);
  EXPECT_EQ(s.open, 0);
  EXPECT_DOUBLE_EQ(s.area, area);
  // The contour runs along the cut both ways.
  int32_t up = 0, down = 0;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const PACKEDPOINT a = PointAt(g, i), b = PointAt(g, (i + 1) % g.NodeCount());
    if (a == PACKEDPOINT{150, 0} && b == PACKEDPOINT{150, 100}) ++up;
    if (a == PACKEDPOINT{150, 100} && b == PACKEDPOINT{150, 0}) ++down;
  }
  EXPECT_EQ(up + down, 2);
  EXPECT_EQ(up, down);

  // One of the two contours open: the nodes are added, nothing is joined.
  GLYPH open(1);
  Square(open, 0, 0, 300);
  Hole(open, 100, 100, 100);
  NODE::SetHeader(open.GetNode(4), NODE::Header(open.GetNode(4)) | NODE_OPEN);
  EXPECT_EQ(open.KnifeCut(nullptr, slit, 0, 2), 1);
  EXPECT_EQ(Measure(open).contours, 2);
}

TEST(KnifeCut, MastersKeepTheirOwnPoints) {
  // A two-master arch: master 1 is taller. The new node of master 1 lies at the crossing's
  // curve parameter on master 1's curve, not on the line.
  GLYPH g(2);
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_CURVE, {{200, 0}, {0, 200}, {200, 200}});
  NODE::SetPoint(g.GetNode(0), 2, 0, 1, {0, 0});
  NODE::SetPoint(g.GetNode(1), 2, 0, 1, {200, 0});
  NODE::SetPoint(g.GetNode(1), 2, 1, 1, {0, 400});
  NODE::SetPoint(g.GetNode(1), 2, 2, 1, {200, 400});
  const ILINE line = {{-10, 75}, {50, 75}};
  EXPECT_EQ(g.KnifeCut(nullptr, line, 0, 0), 1);
  ASSERT_EQ(g.NodeCount(), 3);
  const PACKEDPOINT cut0 = PointAt(g, 1, 0, 0), cut1 = PointAt(g, 1, 0, 1);
  EXPECT_NEAR(cut0.y, 75, 1);
  // On the arch x(t) = 600 t^2 - 400 t^3 ... the same t gives twice the height in master 1.
  EXPECT_NEAR(cut1.x, cut0.x, 1);
  EXPECT_NEAR(cut1.y, 150, 2);

  // Masters cut into different structures: the glyph stays as it was.
  GLYPH odd(2);
  Build(odd, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}},
              {NODE_LINE, {{0, 0}}}});
  NODE::SetPoint(odd.GetNode(4), 2, 0, 1, {1010, 10});  // master 1 does not close on its start
  const auto before = Bytes(odd);
  EXPECT_EQ(odd.KnifeCut(nullptr, kAcross, 0, 2), 0);
  EXPECT_EQ(Bytes(odd), before);
}
