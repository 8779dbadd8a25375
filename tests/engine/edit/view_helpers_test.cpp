/*
 * Checks what a view of a glyph shows and what lies under a point, along with small geometry, node
 * and bit helpers. A MASTERVIEW carries the master or blend, the option bits and an optional
 * placement. The glyph's hit tests take that view and a point, and find nothing when the option
 * bit for their kind of item is off. Hits come back as an index, with -1 for none, or as a mask of
 * metric lines. The view's own methods map guides and grow its dirty box.
 */
#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/glyph_hints.h"
#include "engine/glyph/hint_records.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/named_points.h"
#include "engine/core/placement.h"
#include "engine/core/span_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The result is a mask, so one point can be near several lines: 1 is x = 0, 2 the x advance, 4 is
// y = 0, 8 the y advance and 0x10 the vertical value.
TEST(ViewHelpers, MetricLinesNearAPoint) {
  GLYPH g(1);
  g.metrics[0] = {500, 0};
  g.vertical[0] = 0;
  MASTERVIEW view(0, nullptr, 0x800);
  struct Case {
    const char* what;
    PACKEDPOINT screen;
    bool zeroFlag;
    int32_t found;
  } cases[] = {
      {"the origin's two lines", {0, 0}, false, 1 | 4},
      {"the advance", {502, 300}, false, 2},
      {"nothing within 3", {250, 300}, false, 0},
      // Without a y advance or a vertical value, y = 0 stands for them under zeroFlag.
      {"y = 0 as the y advance", {250, -2}, true, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(g.MetricLinesNear(view, 3, c.screen, c.zeroFlag), c.found) << c.what;
  g.metrics[0] = {500, 800};
  g.vertical[0] = -200;
  EXPECT_EQ(g.MetricLinesNear(view, 3, {250, 799}, false), 8);
  EXPECT_EQ(g.MetricLinesNear(view, 3, {250, -200}, false), 0x10);
  // With a y advance of 800 and a vertical value set, zeroFlag no longer matters and y = 0 counts
  // as itself.
  EXPECT_EQ(g.MetricLinesNear(view, 3, {250, 1}, true), 4);
  MASTERVIEW hidden(0, nullptr, 0);
  EXPECT_EQ(g.MetricLinesNear(hidden, 3, {0, 0}, false), 0);
  // Through a placement: the advance at x 1000 on a screen of half scale lies at 250.
  PLACEMENT half;
  // Screen x is 0.5 * x and screen y is 400 - 0.5 * y, so the advance of 500 shows at 250 and the
  // line y = 0 at 400.
  half.sx = 0.5;
  half.sy = -0.5;
  half.dx = 0;
  half.dy = 400;
  g.metrics[0] = {500, 0};
  MASTERVIEW scaled(0, nullptr, 0x800, &half);
  EXPECT_EQ(g.MetricLinesNear(scaled, 1, {250, 100}, false), 2);
  EXPECT_EQ(g.MetricLinesNear(scaled, 1, {100, 400}, false), 4);
}

TEST(ViewHelpers, GuidesStemsAndBounds) {
  const BOUNDS box{0, 0, 1000, 800};
  const GUIDE flat{300, 0}, slanted{300, 1000};  // 0.1 units up per unit across
  MASTERVIEW plain(0, nullptr);
  int32_t a, b;
  plain.MapHorizontalGuide(&a, &b, flat, box);
  EXPECT_EQ(a, 300);
  EXPECT_EQ(b, 300);
  // The two results are the guide's places at the box's near and far sides: 300 at x 0, and 300 +
  // 0.1 * 1000 = 400 at x 1000. The vertical guide below runs up 800 units instead and ends at
  // 380.
  plain.MapHorizontalGuide(&a, &b, slanted, box);
  EXPECT_EQ(a, 300);
  EXPECT_EQ(b, 400);
  plain.MapVerticalGuide(&a, &b, slanted, box);
  EXPECT_EQ(a, 300);
  EXPECT_EQ(b, 380);
  // Zoomed in, the slant is applied on the screen: the screen y runs down.
  PLACEMENT zoom;
  zoom.sx = 2;
  zoom.sy = -2;
  zoom.dx = 10;
  zoom.dy = 2000;
  MASTERVIEW zoomed(0, nullptr, 0, &zoom);
  zoomed.MapHorizontalGuide(&a, &b, slanted, box);
  EXPECT_EQ(a, 2000 - 600);
  // The rise of 100 units across the box is 200 at this scale, and is subtracted because screen y
  // runs down.
  EXPECT_EQ(b, 2000 - 600 - 200);

  MASTERVIEW view(0, nullptr);
  view.dirty.SetEmpty();
  view.second = {100, 50, 900, 60};
  // The stem covers y 200 to 280 and takes its x range from the second box. The dirty box must
  // start empty for these exact limits to hold.
  view.ExtendBoundsByStem(200, 80, 1);  // a horizontal stem: lines across the second box
  EXPECT_EQ(view.dirty.xMin, 100);
  EXPECT_EQ(view.dirty.xMax, 900);
  EXPECT_EQ(view.dirty.yMin, 200);
  EXPECT_EQ(view.dirty.yMax, 280);
  MASTERVIEW across(0, nullptr, 0, &zoom);
  across.dirty = {0, 0, 50, 50};
  across.second.SetEmpty();
  // The stem's far edge is x 120, which the placement maps to 2 * 120 + 10 = 250. With the second
  // box empty, the dirty box keeps its own y range.
  across.ExtendBoundsByStem(100, 20, 2);  // a vertical stem across the dirty box itself
  EXPECT_EQ(across.dirty.xMax, 250);
  EXPECT_EQ(across.dirty.yMax, 50);
}

TEST(ViewHelpers, NeedsHintDataFollowsTheOptions) {
  GLYPH bare(1);
  // The last argument is a mask of the data asked about; a mask of 0 gives 0 even with every
  // option bit set.
  EXPECT_EQ(bare.NeedsHintData(0xFFFFFFFF, false, false, 0), 0);
  EXPECT_EQ(bare.NeedsHintData(0x1000, false, false, 1), 1);
  EXPECT_EQ(bare.NeedsHintData(0x1000, false, false, 2), 0);
  EXPECT_EQ(bare.NeedsHintData(0x200000, false, false, 2), 1);
  EXPECT_EQ(bare.NeedsHintData(0x40000, true, false, 1), 1);   // the settings' first list
  EXPECT_EQ(bare.NeedsHintData(0x40000, true, false, 4), 0);
  EXPECT_EQ(bare.NeedsHintData(0x40000, false, true, 8), 1);   // and its second list
  // This option depends on the glyph's stems, so a glyph without hints gives 0 whatever is asked.
  EXPECT_EQ(bare.NeedsHintData(0x10000, false, false, 0xF), 0);

  GLYPH hinted(1);
  STEM stem{100, 50};
  hinted.EnsureHints()->vStems.Append(&stem, 1);
  EXPECT_EQ(hinted.NeedsHintData(0x10000, false, false, 3), 0);  // horizontal ones asked for
  EXPECT_EQ(hinted.NeedsHintData(0x10000, false, false, 4), 1);
  GLYPH noted(1);
  noted.tag = 3;
  // A nonzero tag is enough by itself here, with no option bit set.
  EXPECT_EQ(noted.NeedsHintData(0, false, false, 2), 1);
  EXPECT_EQ(noted.NeedsHintData(0, false, false, 1), 0);
  GLYPH anchored(1);
  NAMEDPOINTSET* set = anchored.EnsureNamedPoints();
  EXPECT_EQ(anchored.NeedsHintData(0x800000, false, false, 4), 0);  // positions empty
  set->SetPositionCount(3, 600);
  EXPECT_EQ(anchored.NeedsHintData(0x800000, false, false, 4), 1);
}

TEST(ViewHelpers, NamedPointHits) {
  GLYPH g(2);
  NAMEDPOINTSET* set = g.EnsureNamedPoints();
  set->AddPoint("top", {100, 700}, 2);
  set->AddPoint("bottom", {100, 0}, 2);
  // Both points start out the same in the two masters; moving "top" in master 1 lets the tests
  // tell the masters apart.
  set->Point(0)->at[1] = {300, 700};
  MASTERVIEW off(0, nullptr, 0);
  EXPECT_EQ(g.HitNamedPoint(off, {100, 700}, 4), -1);
  MASTERVIEW first(0, nullptr, 0x800000), second(1, nullptr, 0x800000);
  EXPECT_EQ(g.HitNamedPoint(first, {104, 703}, 4), 0);  // within 1.5 x 4
  // This point is 6 across and 5 up from "top", about 7.8 away, so it misses.
  EXPECT_EQ(g.HitNamedPoint(first, {106, 705}, 4), -1);
  EXPECT_EQ(g.HitNamedPoint(first, {100, 2}, 4), 1);
  EXPECT_EQ(g.HitNamedPoint(second, {300, 700}, 2), 0);
  MASTERWEIGHTS half;
  half.Init(2);
  half.SetEqual();
  // Master -1 means the blend: equal weights put "top" at x (100 + 300) / 2 = 200.
  MASTERVIEW blend(-1, &half, 0x800000);
  EXPECT_EQ(g.HitNamedPoint(blend, {200, 700}, 1), 0);

  set->SetPositionCount(3, 600);  // positions at 200 and 400
  const int16_t origin[1] = {50};
  // The origin of 50 is added to the positions, which puts them at 250 and 450. So 452 hits the
  // second, 251 the first, and 255 is too far from either.
  EXPECT_EQ(g.HitPosition(first, 452, origin, 2), 1);
  EXPECT_EQ(g.HitPosition(first, 255, origin, 2), -1);
  EXPECT_EQ(g.HitPosition(first, 251, origin, 2), 0);
  EXPECT_EQ(g.HitPosition(off, 250, origin, 2), -1);
}

TEST(ViewHelpers, PointTransformsAboutACentre) {
  const PACKEDPOINT c{100, 100};
  EXPECT_EQ(ScaleAbout({110, 90}, {2.5, 0.5}, c), (PACKEDPOINT{125, 95}));
  EXPECT_EQ(ScaleAbout({101, 101}, {0.5, 0.5}, c), (PACKEDPOINT{100, 100}));  // 100.5 goes down
  EXPECT_EQ(ScaleAbout({99, 99}, {0.5, 0.5}, c), (PACKEDPOINT{99, 99}));      // 99.5 goes down
  // Slants truncate toward zero on both sides of the centre.
  EXPECT_EQ(SlantAbout({100, 110}, {0.25, 0}, c), (PACKEDPOINT{102, 110}));
  // The sum is truncated, not the offset: 100 - 2.5 = 97.5 gives 97, where cutting the offset to
  // -2 would give 98.
  EXPECT_EQ(SlantAbout({100, 90}, {0.25, 0}, c), (PACKEDPOINT{97, 90}));
  EXPECT_EQ(SlantAbout({110, 100}, {0, -0.15}, c), (PACKEDPOINT{110, 98}));
  // A quarter turn, and a turn whose result lands on halves.
  EXPECT_EQ(RotateAbout({200, 100}, 1.0, 0.0, c), (PACKEDPOINT{100, 200}));
  // The factors are sine, then cosine. Two halves are no true rotation; they make the results
  // 100.5 and 99.5, and both go down.
  EXPECT_EQ(RotateAbout({101, 100}, 0.5, 0.5, c), (PACKEDPOINT{100, 100}));
  EXPECT_EQ(RotateAbout({99, 100}, 0.5, 0.5, c), (PACKEDPOINT{99, 99}));
}

TEST(ViewHelpers, NodeMasterCopiesSpansGatheringAndViewers) {
  NODE n;
  n.Init();
  NODE::SetHeader(n.bytes, NODE_CURVE | NODE_SELECTED);
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t j = 0; j < 3; ++j) NODE::SetPoint(n.bytes, 2, j, m, {int16_t(10 * j + m), int16_t(-j)});
  NODE doubled;
  NODE::DuplicateMasters(n.bytes, 2, doubled.bytes);
  EXPECT_EQ(NODE::Header(doubled.bytes), NODE_CURVE | NODE_SELECTED);
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t m = 0; m < 2; ++m) {
      // The copy is read with a count of 4 because a node's layout depends on its number of
      // masters. Masters 2 and 3 repeat 0 and 1.
      EXPECT_EQ(NODE::Point(doubled.bytes, 4, j, m), NODE::Point(n.bytes, 2, j, m));
      EXPECT_EQ(NODE::Point(doubled.bytes, 4, j, m + 2), NODE::Point(n.bytes, 2, j, m));
    }
  NODE::SetNodePointAllMasters(n.bytes, 2, {7, 8});
  EXPECT_EQ(NODE::Point(n.bytes, 2, 0, 1), (PACKEDPOINT{7, 8}));
  // Point 0 alone is set; the first control keeps its value in master 1, 10 * 1 + 1 = 11.
  EXPECT_EQ(NODE::Point(n.bytes, 2, 1, 1), (PACKEDPOINT{11, -1}));

  GROWARRAY<uint8_t> mask;
  // With 3 bytes a row, marking row 1 grows the empty mask to 6 bytes. Both ends are included and
  // the high bit comes first, so bits 3 to 9 give 0x1F, 0xC0.
  MarkSpan(mask, 3, 1, 3, 9, 1.0, 0);
  ASSERT_EQ(mask.Count(), 6);
  EXPECT_EQ(std::vector<uint8_t>(mask.Data(), mask.Data() + 6), (std::vector<uint8_t>{0, 0, 0, 0x1F, 0xC0, 0}));
  MarkSpan(mask, 3, 0, 0, 100, 0.1, 2);  // 2 .. 12 after scaling
  EXPECT_EQ(mask.Data()[0], 0x3F);
  EXPECT_EQ(mask.Data()[1], 0xF8);
  MarkSpan(mask, 3, 0, -50, 500, 1.0, 0);  // clipped to the row
  EXPECT_EQ(mask.Data()[2], 0xFF);
  // The next row's first byte is unchanged, so the clipped span did not run over into it.
  EXPECT_EQ(mask.Data()[3], 0x1F);

  const IPOINT pts[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  const int32_t which[] = {3, 0, 3};
  IPOINT out[3];
  GatherByIndex(pts, which, 3, out);
  EXPECT_EQ(out[0], (IPOINT{4, 4}));
  EXPECT_EQ(out[1], (IPOINT{1, 1}));

  GLYPHVIEWER viewer;
  GLYPH shown(1);
  viewer.weights.Init(2);
  viewer.weights.SetEqual();
  viewer.glyph = &shown;
  viewer.BindFont(nullptr, 2);  // no font: one master
  EXPECT_EQ(viewer.weights.count, 1);
  EXPECT_EQ(viewer.weights.x[0], 1.0);
  EXPECT_EQ(viewer.glyph, nullptr);
  viewer.weights.Init(2);
  viewer.weights.SetEqual();
  viewer.glyph = &shown;
  const FONT* font = reinterpret_cast<const FONT*>(&shown);  // only its address is kept
  // Binding a font clears the glyph even when the master count, and with it the blend, stays.
  viewer.BindFont(font, 2);
  EXPECT_EQ(viewer.weights.x[1], 0.5);  // the same count: the blend stays
  EXPECT_EQ(viewer.glyph, nullptr);
  EXPECT_EQ(viewer.font, font);
  MASTERWEIGHTS second;
  second.Init(2);
  second.SelectMaster(1);
  viewer.TakeBlend(&second);
  EXPECT_EQ(viewer.weights.x[1], 1.0);
  // A null blend leaves the weights as they are.
  viewer.TakeBlend(nullptr);
  EXPECT_EQ(viewer.weights.x[1], 1.0);
}

}  // namespace
