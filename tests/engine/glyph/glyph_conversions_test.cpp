// Glyph-wide conversions: extreme points, splines, overlap removal and its variants, the
// mark shape, and copies, deletions and duplicates of the selected segments.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace enginetest;

namespace {

int32_t Contours(const CONTOUR& c) { return c.CountContours(); }

BOUNDS Box(const CONTOUR& c) {
  BOUNDS b;
  c.GetBounds(&b, 0);
  return b;
}

}  // namespace

TEST(GlyphConversions, ExtremePoints) {
  GLYPH circle(1);
  Circle(circle, 500, 500, 200);
  EXPECT_EQ(circle.AddExtremePoints(0, 0.0), 0);

  // A circle started at 45 degrees: every cubic gets its extreme.
  GLYPH turned(1);
  Circle(turned, 500, 500, 200);
  turned.SetContourStart(1, nullptr);  // now starting at the top, still on extremes
  GLYPH tilted(1);
  Build(tilted, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 0}, {0, 200}, {200, 200}}}});
  EXPECT_EQ(tilted.AddExtremePoints(0, 0.0), 1);
  bool top = false;
  for (int32_t i = 0; i < tilted.NodeCount(); ++i) top = top || PointAt(tilted, i) == PACKEDPOINT{100, 150};
  EXPECT_TRUE(top) << "the arch's highest point became a node";

  // The merging value is the caller's: pieces shorter than about 28 units merge with 0.2,
  // not with 0.
  auto count = [](double merging) {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{40, 10}, {60, 0}, {60, 30}}}});
    g.AddExtremePoints(0, merging);
    return g.NodeCount();
  };
  EXPECT_GT(count(0.0), count(0.2));
}

TEST(GlyphConversions, SplinesAndCommandsFollow) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 0}, {0, 150}, {200, 150}}}, {NODE_LINE, {{200, -100}}}});
  SetHintCommands(g, {{TTH_ALIGNV, 2, 0}});
  g.ConvertToSplines(0);
  EXPECT_TRUE(g.HasOffCurve());
  EXPECT_FALSE(g.HasCurves());
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(g.hintCommands, g.hintCommandsLength, 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PointAt(g, list.Command(0)->params[0]), (PACKEDPOINT{200, -100}));

  // Several masters convert alike.
  GLYPH two(2);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 0}, {0, 150}, {200, 150}}}});
  two.ConvertToSplines(0);
  EXPECT_TRUE(two.HasOffCurve());
  EXPECT_FALSE(two.HasCurves());
  EXPECT_EQ(PointAt(two, two.NodeCount() - 1, 0, 1), (PACKEDPOINT{1200, 0}));
}

TEST(GlyphConversions, OverlapRemovalTreatsChosenContours) {
  DefaultPrefs prefs;
  // Nothing selected: both squares unite.
  GLYPH all(1);
  Square(all, 0, 0, 100);
  Square(all, 50, 50, 100);
  EXPECT_EQ(all.RemoveOverlap(0, 0), 0);
  EXPECT_EQ(Contours(all), 1);
  EXPECT_EQ(all.NodeCount(), 8);

  // One of three selected: the untouched ones come first.
  GLYPH some(1);
  Square(some, 0, 0, 100);
  Square(some, 50, 50, 100);
  Square(some, 1000, 0, 100);
  NODE::Select(some.GetNode(9));
  EXPECT_EQ(some.RemoveOverlap(0, 0), 0);
  EXPECT_EQ(Contours(some), 3);
  EXPECT_EQ(PointAt(some, 0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(PointAt(some, 4), (PACKEDPOINT{50, 50}));
  EXPECT_EQ(Box(some).xMax, 1100);
  // With 0x1000 every contour is treated.
  EXPECT_EQ(some.RemoveOverlap(0, 0x1000), 0);
  EXPECT_EQ(Contours(some), 2);

  // An open contour stays out while the preference keeps marked contours apart.
  for (int32_t apart : {1, 0}) {
    EnginePrefs().openContoursApart = apart;
    GLYPH open(1);
    Square(open, 0, 0, 100);
    Square(open, 50, 50, 100);
    NODE::SetHeader(open.GetNode(4), NODE::Header(open.GetNode(4)) | NODE_OPEN);
    open.RemoveOverlap(0, 0);
    EXPECT_EQ(Contours(open), apart ? 2 : 1) << apart;
  }
}

TEST(GlyphConversions, CombinedResults) {
  // Both results: the union, then the common part turned round; or the common part alone.
  GLYPH both(1), second(1);
  for (GLYPH* g : {&both, &second}) {
    Square(*g, 0, 0, 100);
    Square(*g, 50, 50, 100);
  }
  EXPECT_EQ(both.CombineOverlapBoth(0, 0), 0);
  EXPECT_EQ(second.CombineOverlapSecond(0, 0), 0);
  ASSERT_EQ(Contours(second), 1);
  EXPECT_EQ(Box(second).xMin, 50);
  EXPECT_EQ(Box(second).xMax, 100);
  ASSERT_EQ(Contours(both), 2);
  const int32_t inner = both.ContourStartIndex(1);
  EXPECT_NE(both.IsClockwise(0, 0), both.IsClockwise(inner, 0));

  // Merging one contour into the rest.
  GLYPH merge(1);
  Square(merge, 0, 0, 100);
  Square(merge, 50, 50, 100);
  merge.MergeContour(5, 0);
  EXPECT_EQ(Contours(merge), 1);
  EXPECT_EQ(Box(merge).xMax, 150);
}

TEST(GlyphConversions, MarkShape) {
  GLYPH g(1);
  g.metrics[0] = {600, 0};
  g.AddMarkShape(nullptr, 1000);
  const BOUNDS box = Box(g);
  EXPECT_NEAR((box.xMin + box.xMax) / 2.0, 300, 1);
  EXPECT_NEAR((box.yMin + box.yMax) / 2.0, 350, 1);
  EXPECT_NEAR(box.xMax - box.xMin, 373, 2);
  EXPECT_GE(Contours(g), 1);

  // Two masters: the shape is appended to the outline as it stands.
  GLYPH two(2);
  Square(two, 0, 0, 10);
  two.metrics[0] = {600, 0};
  two.AddMarkShape(nullptr, 1000);
  EXPECT_EQ(Contours(two), 3);
}

TEST(GlyphConversions, SelectedSegments) {
  // One end of a segment selected: nothing to copy; both ends of a line: that line.
  GLYPH g(1);
  Square(g, 0, 0, 100);
  EXPECT_EQ(g.CopySelectedSegments(0), nullptr);
  NODE::Select(g.GetNode(1));
  std::unique_ptr<CONTOUR> none(g.CopySelectedSegments(0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->NodeCount(), 0);
  NODE::Select(g.GetNode(2));
  std::unique_ptr<CONTOUR> line(g.CopySelectedSegments(0));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->NodeCount(), 2);
  EXPECT_EQ(PointAt(*line, 0), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(*line, 1), (PACKEDPOINT{100, 100}));

  // A selected run round the start is copied in one piece; the glyph keeps its commands.
  GLYPH wrap(1);
  Square(wrap, 0, 0, 100);
  SetHintCommands(wrap, {{TTH_ALIGNV, 2, 0}});
  for (int32_t i : {3, 0, 1}) NODE::Select(wrap.GetNode(i));
  std::unique_ptr<CONTOUR> run(wrap.CopySelectedSegments(1));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->NodeCount(), 3);
  EXPECT_EQ(run->CountContours(), 1);
  EXPECT_NE(wrap.hintCommands, nullptr);
  EXPECT_EQ(PointAt(wrap, 0), (PACKEDPOINT{0, 0}));

  // Deleting the selected segments leaves the others.
  wrap.DeleteSelectedSegments(nullptr);
  EXPECT_EQ(wrap.NodeCount(), 3);
}

TEST(GlyphConversions, DuplicateSelection) {
  DefaultPrefs prefs;
  GLYPH g(1);
  Square(g, 0, 0, 100);
  EXPECT_EQ(g.DuplicateSelection(), 0);
  g.SelectAll();
  g.EnsureHints()->AddLink(kVertical, {0, 1});
  EXPECT_EQ(g.DuplicateSelection(), 1);
  ASSERT_EQ(g.NodeCount(), 8);
  EXPECT_EQ(PointAt(g, 0), (PACKEDPOINT{100, 100}));
  EXPECT_TRUE(NODE::IsSelected(g.GetNode(0)));
  EXPECT_EQ(PointAt(g, 4), (PACKEDPOINT{0, 0}));
  EXPECT_FALSE(NODE::IsSelected(g.GetNode(4)));
  // The link stays on the nodes it named.
  const NODEPAIR link = g.hints->Links(kVertical)->Data()[0];
  EXPECT_EQ(PointAt(g, link.first), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(PointAt(g, link.second), (PACKEDPOINT{100, 0}));
}
