// Moving, transforming and reordering a glyph's masters with everything tied to them.

#include "engine/glyph/glyph.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using enginetest::Add;

// j picks the point within the node, 0 for its end point and 1 or 2 for a curve's control points;
// m picks the master.
PACKEDPOINT At(const CONTOUR& c, int32_t i, int32_t j, int32_t m) { return NODE::Point(c.GetNode(i), c.Masters(), j, m); }

// A two-master square with a stem, a guide of each kind, a named point, a component and a
// kerning pair; master 1 lies 1000 units right of master 0.
void Furnish(GLYPH& g) {
  // One list of points serves both masters. The fixture's Add puts master 1 at the same points
  // 1000 units to the right, so (100, 0) reads (1100, 0) there.
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_LINE, {{100, 0}});
  Add(g, NODE_CURVE, {{100, 100}, {120, 30}, {120, 70}});
  Add(g, NODE_LINE, {{0, 100}});
  GLYPHHINTS* h = g.EnsureHints();
  // Each array holds one STEM per master, as position and width. Master 1 differs from master 0 so
  // that a change to the wrong master shows.
  STEM hs[2] = {{0, 20}, {5, 25}};
  STEM vs[2] = {{10, 30}, {1010, 30}};
  // A ghost's width is a marker, not a length, so scaling must leave it alone.
  STEM ghost[2] = {{100, kGhostBottomWidth}, {100, kGhostBottomWidth}};
  h->AddStem(kHorizontal, hs);
  h->AddStem(kVertical, vs);
  h->AddStem(kHorizontal, ghost);
  GLYPHGUIDES* guides = g.EnsureGuides();
  GUIDE hg[2] = {{300, 0}, {310, 0}};
  GUIDE vg[2] = {{500, 2000}, {500, 2000}};
  guides->AddGuide(kHorizontal, hg);
  guides->AddGuide(kVertical, vg);
  // Both masters start at (100, 100), although the outline's node in master 1 is at (1100, 100).
  g.EnsureNamedPoints()->AddPoint("top", {100, 100}, 2);
  COMPONENT comp;
  comp.glyphIndex = 0;
  g.EnsureComponents()->Append(&comp, 1);
  g.metrics[0] = {600, 0};
  g.metrics[1] = {700, 0};
  const int16_t values[2] = {-40, -60};
  g.SetKerning(3, -40, 0, false, values);
  g.referencePoint = {7, 8};
  g.imageBounds.Set(0, 0, 50, 50);
}

TEST(GlyphMoveBy, MovesEverythingTiedToTheMasters) {
  GLYPH g(2);
  Furnish(g);
  // Master -1 means all masters; a move by zero leaves the nodes where they are.
  g.MoveBy(-1, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(At(g, 1, 0, 0), (PACKEDPOINT{100, 0}));

  g.MoveBy(1, 10, 100, 0, nullptr, nullptr);
  EXPECT_EQ(At(g, 1, 0, 0), (PACKEDPOINT{100, 0}));  // master 0 stays
  // Node 1 of master 1 starts at (1100, 0), and the move by (10, 100) brings it to (1110, 100).
  EXPECT_EQ(At(g, 1, 0, 1), (PACKEDPOINT{1110, 100}));
  EXPECT_EQ(At(g, 2, 2, 1), (PACKEDPOINT{1130, 170}));
  // The reference point has a single value for all masters, and it moves even though just one
  // master did: (7, 8) becomes (17, 108).
  EXPECT_EQ(g.referencePoint, (PACKEDPOINT{17, 108}));
  EXPECT_EQ(g.namedPoints->Point(0)->at[1].x, 110);
  EXPECT_EQ(g.namedPoints->Point(0)->at[0].x, 100);
  EXPECT_EQ(g.namedPoints->Point(0)->xRef.count, 100);  // from master 0
  EXPECT_EQ(g.Component(0)->perMaster[1].dx, 10);
  EXPECT_EQ(g.Component(0)->perMaster[0].dx, 0);
  // A stem follows one axis. The horizontal one takes the vertical part of the move, 5 + 100, and
  // the vertical one takes the horizontal part, 1010 + 10.
  EXPECT_EQ(g.hints->Stem(kHorizontal, 0)[1].position, 105);
  EXPECT_EQ(g.hints->Stem(kVertical, 0)[1].position, 1020);
  EXPECT_EQ(g.guides->Guide(kHorizontal, 0)[1].position, 410);
  // x = 500 with slant 2000 moved up by 100, then right by 10.
  EXPECT_EQ(g.guides->Guide(kVertical, 0)[1].position, 490);
  EXPECT_EQ(g.guides->Guide(kVertical, 0)[0].position, 500);
  EXPECT_EQ(g.imageBounds.xMin, 10);
}

TEST(GlyphMoveBy, SlantedVerticalGuideFollowsAVerticalMove) {
  GLYPH g(1);
  GUIDE v = {500, 2000};
  g.EnsureGuides()->AddGuide(kVertical, &v);
  g.MoveBy(-1, 0, 100, 0, nullptr, nullptr);
  // The slant counts in ten-thousandths, so the guide is x = 500 + 0.2 y. Raised by 100, it
  // crosses y = 0 at 500 - 20 = 480.
  EXPECT_EQ(g.guides->Guide(kVertical, 0)->position, 480);
}

TEST(GlyphMoveBy, CompositesKeepTheirLookOnAHorizontalMove) {
  // The array is declared first and so destroyed after the glyphs, which the unique_ptrs own. It
  // may only borrow the pointers.
  GLYPHARRAY glyphs(1, 1);
  auto base = std::make_unique<GLYPH>(1), composite = std::make_unique<GLYPH>(1), other = std::make_unique<GLYPH>(1);
  Add(*base, NODE_MOVE, {{0, 0}});
  COMPONENT ref;
  ref.glyphIndex = 0;
  ref.perMaster[0].dx = 50;
  composite->EnsureComponents()->Append(&ref, 1);
  GLYPH* list[3] = {base.get(), composite.get(), other.get()};
  glyphs.Append(list, 3);
  GROWARRAY<int32_t> changed(1, 1);

  // A vertical move is not compensated: the offset stays, the composite is not marked modified and
  // no index is recorded.
  base->MoveBy(-1, 0, 30, 0, &glyphs, &changed);
  EXPECT_EQ(composite->Component(0)->perMaster[0].dx, 50);
  EXPECT_EQ(composite->modified, 0);
  EXPECT_EQ(changed.Count(), 0);

  // The base goes 20 to the right, so the reference goes 20 back, 50 - 20 = 30, and the composite
  // looks as before. Its index in the array, 1, is recorded in changed.
  base->MoveBy(-1, 20, 0, 0, &glyphs, &changed);
  EXPECT_EQ(composite->Component(0)->perMaster[0].dx, 30);
  EXPECT_EQ(composite->modified, 1);
  ASSERT_EQ(changed.Count(), 1);
  EXPECT_EQ(changed.Data()[0], 1);
  EXPECT_EQ(other->modified, 0);

  base->MoveBy(-1, 20, 0, 2, &glyphs, nullptr);  // bit 1: no compensation
  EXPECT_EQ(composite->Component(0)->perMaster[0].dx, 30);
}

TEST(GlyphTransformMaster, FlagsChooseWhatFollows) {
  GLYPH g(2);
  Furnish(g);
  // Flags 0: the nodes and component offsets of master 0 only.
  g.TransformMaster(0, ScaleTransform, {2, 2}, {0, 0}, 0);
  // The first control point (120, 30) doubles in master 0, while master 1 keeps (1120, 30).
  EXPECT_EQ(At(g, 2, 1, 0), (PACKEDPOINT{240, 60}));
  EXPECT_EQ(At(g, 2, 1, 1), (PACKEDPOINT{1120, 30}));
  EXPECT_EQ(g.hints->Stem(kHorizontal, 0)[0].width, 20);
  EXPECT_EQ(g.guides->Guide(kHorizontal, 0)[0].position, 300);
  EXPECT_EQ(g.metrics[0].x, 600);

  // Stems and guides; a ghost keeps its width.
  g.TransformMaster(1, ScaleTransform, {1, 3}, {0, 0}, 0x01 | 0x04);
  // Only y is scaled, by 3. The stem at 5 with width 25 becomes 15 with width 75, and the guide at
  // 310 becomes 930.
  EXPECT_EQ(g.hints->Stem(kHorizontal, 0)[1].position, 15);
  EXPECT_EQ(g.hints->Stem(kHorizontal, 0)[1].width, 75);
  EXPECT_EQ(g.hints->Stem(kHorizontal, 1)[1].position, 300);
  EXPECT_EQ(g.hints->Stem(kHorizontal, 1)[1].width, kGhostBottomWidth);
  EXPECT_EQ(g.guides->Guide(kHorizontal, 0)[1].position, 930);
}

TEST(GlyphTransformMaster, MetricsFollowAndPointsStayOnTheOutline) {
  GLYPH g(1);
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_LINE, {{100, 0}});
  Add(g, NODE_LINE, {{100, 100}});
  g.metrics[0] = {200, 0};
  g.referencePoint = {100, 100};
  g.EnsureNamedPoints()->AddPoint("corner", {100, 100}, 1);
  const int16_t kern = -50;
  g.SetKerning(4, -50, 0, false, &kern);
  // Scale by 2 about (50, 0): the transformed origin (-50, 0) is moved back to 0.
  g.Scale(0, {2, 2}, {100, 0}, 0x02);
  // Doubling about x = 50 takes 100 to 150, and the shift of 50 that brings the origin back makes
  // it 200. The advance and the kerning simply double.
  EXPECT_EQ(At(g, 1, 0, 0), (PACKEDPOINT{200, 0}));
  EXPECT_EQ(At(g, 2, 0, 0), (PACKEDPOINT{200, 200}));
  EXPECT_EQ(g.metrics[0], (PACKEDPOINT{400, 0}));
  EXPECT_EQ(g.KerningRow(0)[0], -100);
  // The reference point and the named point both began on node 2, and they must land where that
  // node lands.
  EXPECT_EQ(g.referencePoint, (PACKEDPOINT{200, 200}));
  EXPECT_EQ(g.namedPoints->Point(0)->at[0].x, 200);
  EXPECT_EQ(g.namedPoints->Point(0)->at[0].y, 200);
}

TEST(GlyphTransformMaster, DropsDerivedDataUnlessAsked) {
  GLYPH g(1);
  Add(g, NODE_MOVE, {{0, 0}});
  g.ttSource = std::make_unique<TTSOURCE>();
  // The glyph takes over this malloc block; nothing in the test frees it.
  g.hintCommands = static_cast<uint8_t*>(std::malloc(3));
  g.hintCommandsLength = 3;
  // Flag 0x20 keeps the derived data although the node moves to (5, 5).
  g.Offset(0, {5, 5}, 0x20);
  EXPECT_TRUE(g.ttSource);
  EXPECT_NE(g.hintCommands, nullptr);
  // This rotation leaves (5, 5) in place, yet the derived data go. The missing flag decides that,
  // not whether a point moved.
  g.Rotate(0, {0, 1}, {0, 0}, 0);
  EXPECT_FALSE(g.ttSource);
  EXPECT_EQ(g.hintCommands, nullptr);
  EXPECT_EQ(At(g, 0, 0, 0), (PACKEDPOINT{5, 5}));
}

TEST(GlyphReorderMasters, EveryPerMasterValueFollows) {
  GLYPH g(2);
  Furnish(g);
  g.layer = std::make_unique<CONTOUR>(2);
  Add(*g.layer, NODE_MOVE, {{3, 3}});
  g.layerMetrics[0] = {1, 0};
  g.layerMetrics[1] = {2, 0};
  g.vertical[0] = 11;
  g.vertical[1] = 22;
  // Furnish leaves the component offset and the named point equal in both masters, so they are set
  // apart here; otherwise the swap could not be seen.
  g.Component(0)->perMaster[1].dx = 77;
  g.namedPoints->Point(0)->at[1] = {1100, 100};
  // A swap is its own inverse, so this order does not tell whether entries name old or new
  // masters. That needs three masters or more.
  const int32_t order[2] = {1, 0};
  g.ReorderMasters(order);
  EXPECT_EQ(At(g, 1, 0, 0), (PACKEDPOINT{1100, 0}));
  EXPECT_EQ(At(*g.layer, 0, 0, 0), (PACKEDPOINT{1003, 3}));
  EXPECT_EQ(g.hints->Stem(kVertical, 0)[0].position, 1010);
  EXPECT_EQ(g.guides->Guide(kHorizontal, 0)[0].position, 310);
  EXPECT_EQ(g.metrics[0].x, 700);
  EXPECT_EQ(g.layerMetrics[0].x, 2);
  EXPECT_EQ(g.vertical[0], 22);
  EXPECT_EQ(g.Component(0)->perMaster[0].dx, 77);
  EXPECT_EQ(g.KerningRow(0)[0], -60);
  EXPECT_EQ(g.namedPoints->Point(0)->at[0].x, 1100);
}

}  // namespace
