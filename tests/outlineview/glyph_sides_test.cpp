// Side bearings, kerning and side signatures of engine glyphs from their half-size images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "painter_fixture.h"

using paintertest::N;
using paintertest::PainterTest;

namespace {

// A rectangle from (x0, y0) to (x1, y1) with the advance.
void Rectangle(GLYPH& g, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t advance) {
  paintertest::Build(g, {{NODE_MOVE, 0, {{x0, y0}}},
                         {NODE_LINE, 0, {{x1, y0}}},
                         {NODE_LINE, 0, {{x1, y1}}},
                         {NODE_LINE, 0, {{x0, y1}}}});
  g.metrics[0] = {advance, 0};
}

int32_t LeftBearing(const GLYPH& g) {
  BOUNDS b;
  g.GetMasterBounds(0, &b, nullptr, 0.0, 0);
  return b.xMin;
}

}  // namespace

TEST_F(PainterTest, AutoSideBearingsTakeTheTargetsOnFlatSidesAndLessOnRoundOnes) {
  const SIDEBEARINGSETTINGS optical{60, 40, 0.0, 1.0};
  // The dash and the bar have an ink box without area: their sides count as flat.
  struct Case {
    const char* what;
    int16_t x0, y0, x1, y1;
  } cases[] = {
      {"block", 130, 0, 650, 700},
      {"one-row dash", 100, 300, 500, 301},
      {"one-column bar", 100, 0, 101, 700},
  };
  for (const Case& k : cases) {
    GLYPH g(1);
    Rectangle(g, k.x0, k.y0, k.x1, k.y1, 900);
    CGlyphPainter painter;
    painter.glyph = &g;
    ASSERT_EQ(painter.AutoSideBearings(optical, 0, nullptr), 1) << k.what;
    EXPECT_EQ(LeftBearing(g), 60) << k.what;
    EXPECT_EQ(g.metrics[0].x, 60 + (k.x1 - k.x0) + 40) << k.what;
    EXPECT_EQ(g.modified, 1);
  }
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH o(1), h(1);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'o', o, 1253));
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'H', h, 1540));
  CGlyphPainter painter;
  painter.glyph = &h;
  ASSERT_EQ(painter.AutoSideBearings({100, 100, 0.0, 1.0}, 0, nullptr), 1);
  EXPECT_EQ(LeftBearing(h), 100) << "the stems of H are flat sides";
  painter.glyph = &o;
  ASSERT_EQ(painter.AutoSideBearings({100, 100, 0.0, 1.0}, 0, nullptr), 1);
  EXPECT_GT(LeftBearing(o), 25) << "a round side keeps part of the target";
  EXPECT_LT(LeftBearing(o), 75);
  // Without the optical weight the targets stand; a change below the minimum does nothing.
  ASSERT_EQ(painter.AutoSideBearings({100, 100, 0.0, 0.0}, 0, nullptr), 1);
  EXPECT_EQ(LeftBearing(o), 100);
  const int32_t advance = o.metrics[0].x;
  EXPECT_EQ(painter.AutoSideBearings({101, 100, 0.01, 0.0}, 0, nullptr), 0);
  EXPECT_EQ(LeftBearing(o), 100);
  EXPECT_EQ(o.metrics[0].x, advance);
}

TEST_F(PainterTest, AutoKernPairCloseTheInkGapToTheTarget) {
  GLYPHARRAY glyphs(1, 1);
  GLYPH left(1), right(1);
  // Side bearings 100 and 120 face each other: a gap of 220 units.
  Rectangle(left, 100, 0, 500, 700, 600);
  Rectangle(right, 120, 0, 520, 700, 640);
  {
    GLYPH* p = &left;
    glyphs.Append(&p, 1);
  }
  {
    GLYPH* p = &right;
    glyphs.Append(&p, 1);
  }
  CGlyphPainter painter;
  painter.glyph = &left;
  ASSERT_EQ(painter.AutoKernPair(1, {60, 0.0, 0, 0}, &glyphs, 0, 0), 1);
  const int32_t at = left.FindKerning(1);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(left.GetKerningValue(at, 0, nullptr), 60 - 220, 4) << "the gap brought to the target";
  // The same again changes nothing relative to the advance; positive values need leave.
  EXPECT_EQ(painter.AutoKernPair(1, {60, 0.001, 0, 0}, &glyphs, 0, 0), 0);
  ASSERT_EQ(painter.AutoKernPair(1, {400, 0.0, 0, 0}, &glyphs, 0, 0), 1);
  EXPECT_EQ(left.GetKerningValue(at, 0, nullptr), 0) << "a positive value without leave";
  ASSERT_EQ(painter.AutoKernPair(1, {400, 0.0, 1, 0}, &glyphs, 0, 0), 1);
  EXPECT_NEAR(left.GetKerningValue(at, 0, nullptr), 400 - 220, 4);
  ASSERT_EQ(painter.AutoKernPair(1, {230, 0.0, 1, 20}, &glyphs, 0, 0), 1);
  EXPECT_EQ(left.GetKerningValue(at, 0, nullptr), 0) << "below the minimum magnitude";

  // A pair without a value is only made when any change will do.
  GLYPH other(1);
  Rectangle(other, 120, 0, 520, 700, 640);
  {
    GLYPH* p = &other;
    glyphs.Append(&p, 1);
  }
  EXPECT_EQ(painter.AutoKernPair(2, {60, 0.01, 0, 0}, &glyphs, 0, 0), 0);
  EXPECT_LT(left.FindKerning(2), 0);
  EXPECT_EQ(painter.AutoKernPair(2, {60, 0.0, 0, 0}, &glyphs, 0, 0), 1);

  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH a(1), v(1);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'A', a, 1401));
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'V', v, 1401));
  GLYPHARRAY letters(1, 1);
  {
    GLYPH* p = &a;
    letters.Append(&p, 1);
  }
  {
    GLYPH* p = &v;
    letters.Append(&p, 1);
  }
  painter.glyph = &a;
  ASSERT_EQ(painter.AutoKernPair(1, {100, 0.0, 0, 0}, &letters, 0, 0), 1);
  EXPECT_LT(a.GetKerningValue(a.FindKerning(1), 0, nullptr), -100) << "A and V overlap their boxes";
  // Rows are matched by y: V moved up out of A's rows has nothing in common.
  v.OffsetNodes(0, {0, 3000}, 0, -1);
  EXPECT_EQ(painter.AutoKernPair(1, {100, 0.0, 0, 0}, &letters, 0, 0), 0);
}

TEST_F(PainterTest, SideSignaturesDescribeTheSideProfile) {
  GLYPH block(1);
  Rectangle(block, 100, 0, 500, 700, 600);
  CGlyphPainter painter;
  painter.glyph = &block;
  std::string left, right;
  EXPECT_EQ(painter.SideSignatures(0, nullptr, &left, &right, 10, 1, nullptr, 700, 0), 1);
  EXPECT_EQ(left, std::string(36, '!')) << "straight sides: every band at the smallest margin";
  EXPECT_EQ(right, std::string(36, '!'));
  painter.SideSignatures(0, nullptr, &left, &right, 10, 1, nullptr, 3000, 2000);
  EXPECT_EQ(left, "") << "no band inside the glyph";
  GLYPH empty(1);
  painter.glyph = &empty;
  left = right = "x";
  EXPECT_EQ(painter.SideSignatures(0, nullptr, &left, &right, 10, 1, nullptr, 700, 0), 1);
  EXPECT_EQ(left, "");
  EXPECT_EQ(right, "");
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH o(1);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'o', o, 1253));
  painter.glyph = &o;
  painter.SideSignatures(0, nullptr, &left, &right, 50, 4, nullptr, 1100, 0);
  ASSERT_GE(left.size(), 5u);
  const size_t middle = left.size() / 2;
  EXPECT_GT(left.front(), left[middle]) << left << ": the round ends stand back";
  EXPECT_GT(left.back(), left[middle]) << left;
  EXPECT_EQ(left[middle], '!') << left;
}

TEST_F(PainterTest, HeldInstancesFollowTheMastersAroundSideProfiles) {
  // A two-master block, master 1 200 units right of master 0, holding its half-way instance.
  auto block = [](GLYPH& g, int16_t topLeft) {
    paintertest::Build(g, {{NODE_MOVE, 0, {{100, 0}, {300, 0}}},
                           {NODE_LINE, 0, {{500, 0}, {700, 0}}},
                           {NODE_LINE, 0, {{500, 700}, {700, 700}}},
                           {NODE_LINE, 0, {{topLeft, 700}, {static_cast<int16_t>(topLeft + 200), 700}}}});
    g.metrics[0] = {600, 0};
    g.metrics[1] = {800, 0};
    MASTERWEIGHTS w;
    w.Init(2);
    w.x[0] = w.y[0] = w.x[1] = w.y[1] = 0.5;
    g.MakeInstance(&g, &w, 1.0);
  };
  auto signature = [](GLYPH& g) {
    CGlyphPainter painter;
    painter.glyph = &g;
    painter.masterCount = 2;
    std::string left, right;
    painter.SideSignatures(0, nullptr, &left, &right, 20, 1, nullptr, 700, 0);
    return left;
  };
  // The top-left corner pulled in after the instance was made: a slanted left side.
  GLYPH edited(2), fresh(2), upright(2);
  block(edited, 100);
  block(fresh, 400);
  block(upright, 100);
  for (int32_t m = 0; m < 2; ++m)
    NODE::SetPoint(edited.GetNode(3), 2, 0, m, {static_cast<int16_t>(400 + 200 * m), 700});
  ASSERT_NE(signature(fresh), signature(upright));
  EXPECT_EQ(signature(edited), signature(fresh));

  // Side bearings move master 0; the instance moves half as far.
  GLYPH g(2);
  block(g, 100);
  CGlyphPainter painter;
  painter.glyph = &g;
  painter.masterCount = 2;
  ASSERT_EQ(painter.AutoSideBearings({50, 50, 0.0, 0.0}, 0, nullptr), 1);
  BOUNDS instance;
  g.layer->GetBounds(&instance, 0);
  EXPECT_EQ(instance.xMin, (50 + 300) / 2);
  EXPECT_EQ(g.layerMetrics[0].x, (500 + 800) / 2);
}
