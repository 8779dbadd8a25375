// Doubling and interpolating a glyph's masters, and snapping points.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace enginetest;

TEST(GlyphMasters, DoubleMasters) {
  GLYPH one(1);
  Add(one, NODE_MOVE, {{0, 0}});
  EXPECT_EQ(one.DoubleMasters(), nullptr);

  GLYPH g(2);
  Populate(g);
  g.layer = std::make_unique<CONTOUR>(2);
  Add(*g.layer, NODE_MOVE, {{5, 5}});
  g.layerMetrics[1] = {77, 0};
  std::unique_ptr<GLYPH> d(g.DoubleMasters());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Masters(), 4);
  ASSERT_EQ(d->NodeCount(), g.NodeCount());
  // Doubling repeats the masters in order: new masters 2 and 3 are copies of 0 and 1, hence m % 2.
  for (int32_t i = 0; i < g.NodeCount(); ++i)
    for (int32_t j = 0; j < NODE::PointCount(g.GetNode(i)); ++j)
      for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(PointAt(*d, i, j, m), PointAt(g, i, j, m % 2));
  EXPECT_EQ(d->metrics[3], g.metrics[1]);
  EXPECT_EQ(d->hints->Stem(kHorizontal, 1)[2], g.hints->Stem(kHorizontal, 1)[0]);
  EXPECT_EQ(d->Component(0)->perMaster[3].dx, 12);
  EXPECT_EQ(d->KerningRow(0)[2], g.KerningRow(0)[0]);
  EXPECT_EQ(d->namedPoints->Point(0)->at[3], g.namedPoints->Point(0)->at[1]);
  EXPECT_EQ(PointAt(*d->layer, 0, 0, 3), PointAt(*g.layer, 0, 0, 1));
  EXPECT_EQ(d->layerMetrics[3].x, 77);
  EXPECT_STREQ(d->Name(), g.Name());
  EXPECT_FALSE(d->image.IsEmpty());

  // A swapped-in layer is swapped out first, and stays out.
  GLYPH s(2);
  Add(s, NODE_MOVE, {{1, 1}});
  s.SwapLayer(0);
  // The call also changes its source: s gets its own outline swapped back in, and that one node is
  // what is copied, not the empty layer.
  std::unique_ptr<GLYPH> ds(s.DoubleMasters());
  EXPECT_EQ(s.layerSwapped, 0);
  EXPECT_EQ(ds->NodeCount(), 1);
}

TEST(GlyphMasters, InterpolateMasters) {
  GLYPH g(2);
  Add(g, NODE_MOVE, {{0, 0}});
  // Master 1 lies at odd distances from master 0, here 101 and 51, so halfway values end in .5 and
  // the rounding shows.
  NODE::SetPoint(g.GetNode(0), 2, 0, 1, {101, 51});
  g.metrics[0] = {0, 0};
  g.metrics[1] = {101, 0};
  COMPONENT c;
  c.glyphIndex = 3;
  c.perMaster[0] = {0, 0, 1.0, 1.0};
  c.perMaster[1] = {101, -51, 2.0, 0.5};
  g.EnsureComponents()->Append(&c, 1);
  g.SetKerning(4, 0, 0, false, nullptr);
  g.SetKerning(4, -101, 1, false, nullptr);

  const NODEPAIR half[1] = {{0, 1}};
  // Halves round down, as in ceil(v - 0.5): 50.5 gives 50, 25.5 gives 25, and the kerning's -50.5
  // gives -51. The component scale is not rounded.
  std::unique_ptr<GLYPH> mid(g.InterpolateMasters(1, half, 0.5));
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->Masters(), 1);
  EXPECT_EQ(PointAt(*mid, 0), (PACKEDPOINT{50, 25}));
  EXPECT_EQ(mid->metrics[0].x, 50);
  EXPECT_EQ(mid->Component(0)->perMaster[0].dx, 50);
  EXPECT_EQ(mid->Component(0)->perMaster[0].dy, -26);  // ceil(-25.5 - 0.5)
  EXPECT_DOUBLE_EQ(mid->Component(0)->perMaster[0].xScale, 1.5);
  EXPECT_EQ(mid->KerningRow(0)[0], -51);

  // t = 0 and t = 1 reproduce the masters; pairs can swap and repeat them.
  const NODEPAIR three[3] = {{0, 1}, {1, 0}, {1, 1}};
  for (double t : {0.0, 1.0}) {
    std::unique_ptr<GLYPH> r(g.InterpolateMasters(3, three, t));
    ASSERT_TRUE(r);
    EXPECT_EQ(PointAt(*r, 0, 0, 0), PointAt(g, 0, 0, t == 0 ? 0 : 1));
    EXPECT_EQ(PointAt(*r, 0, 0, 1), PointAt(g, 0, 0, t == 0 ? 1 : 0));
    EXPECT_EQ(PointAt(*r, 0, 0, 2), PointAt(g, 0, 0, 1));
  }

  // Refused: one master, or pairs naming a master that is not there.
  const NODEPAIR missing[1] = {{0, 2}};
  EXPECT_EQ(g.InterpolateMasters(1, missing, 0.5), nullptr);
  GLYPH one(1);
  EXPECT_EQ(one.InterpolateMasters(1, half, 0.5), nullptr);
}

// Preferences are shared state: they are released at both ends, as the last part sets
// snapToNearestPoint, which would otherwise reach later tests.
TEST(PointSnapping, TargetsAndFlags) {
  ReleaseEnginePrefs();
  GLYPH g(1);
  // Grid 10 x 10, tolerance 3: (17, 42) goes to (20, 40); (15, 45) stays.
  struct Case {
    PACKEDPOINT in, out;
  };
  for (const Case& c : {Case{{17, 42}, {20, 40}}, Case{{15, 45}, {15, 45}}}) {
    MASTERVIEW view(0, nullptr, 0x80000);
    view.gridStep = {10, 10};
    PACKEDPOINT p = c.in;
    // The result is 0 even when the point moved, so the effect has to be read from p. 17 is
    // exactly 3 from 20 and still snaps, while 15 is 5 from both neighbours and does not.
    EXPECT_EQ(g.SnapPoint(view, 3, 0x8, &p, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(p, c.out);
  }
  // The option without the view's flag does nothing; a grid step of 0 snaps nothing.
  MASTERVIEW noFlag(0, nullptr, 0);
  noFlag.gridStep = {10, 10};
  PACKEDPOINT p = {17, 42};
  g.SnapPoint(noFlag, 3, 0x8, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{17, 42}));
  MASTERVIEW zero(0, nullptr, 0x80000);
  zero.gridStep = {0, 0};
  g.SnapPoint(zero, 3, 0x8, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{17, 42}));

  // A background outline of 500 nodes is ignored; of 499 it is used.
  for (int32_t n : {499, 500}) {
    CONTOUR background(1);
    Add(background, NODE_MOVE, {{0, 100}});
    // The move counts as a node, so the line along y = 100 has n nodes. The point at y = 102 is 2
    // away, within the tolerance of 3, so only the node limit decides.
    for (int32_t i = 1; i < n; ++i) Add(background, NODE_LINE, {{int16_t(i), 100}});
    MASTERVIEW view(0, nullptr, 0x2000);
    PACKEDPOINT q = {50, 102};
    g.SnapPoint(view, 3, 0x40, &q, nullptr, &background, nullptr);
    EXPECT_EQ(q.y, n == 499 ? 100 : 102) << n;
  }

  // Points: with the nearest preference off a point near in x only is not taken.
  GROWARRAY<PACKEDPOINT> points(1, 1);
  // (101, 150) is 50 off in y. (99, 202) is within 3 on both axes and comes first, so it wins with
  // the preference off; (100, 199) is closer and wins with it on.
  const PACKEDPOINT list[] = {{101, 150}, {99, 202}, {100, 199}};
  points.Append(list, 3);
  MASTERVIEW view(0, nullptr);
  PACKEDPOINT q = {100, 200};
  g.SnapPoint(view, 3, 0x10, &q, nullptr, nullptr, &points);
  EXPECT_EQ(q, (PACKEDPOINT{99, 202}));
  EnginePrefs().snapToNearestPoint = 1;
  q = {100, 200};
  g.SnapPoint(view, 3, 0x10, &q, nullptr, nullptr, &points);
  EXPECT_EQ(q, (PACKEDPOINT{100, 199}));
  ReleaseEnginePrefs();
}

TEST(PointSnapping, MetricsStemsGuidesAndNamedPoints) {
  // The glyph collects target after target, but each view flag with its option bit admits one
  // kind, so earlier targets do not interfere.
  GLYPH g(1);
  g.metrics[0] = {600, 0};
  MASTERVIEW metrics(0, nullptr, 0x800);
  PACKEDPOINT p = {598, 302};
  g.SnapPoint(metrics, 3, 0x20, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{600, 302}));

  // Position 300 and width 50 put the far edge at 350, which is 2 from y = 348; x stays.
  STEM stem = {300, 50};
  g.EnsureHints()->AddStem(kHorizontal, &stem);
  MASTERVIEW stems(0, nullptr, 0x10000);
  p = {10, 348};
  g.SnapPoint(stems, 3, 0x1, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{10, 350}));

  GLYPHGUIDES extra(1);
  const GUIDE guide = {77, 0};
  extra.AddGuide(2, &guide);
  MASTERVIEW guides(0, nullptr, 0x40000);
  p = {75, 10};
  g.SnapPoint(guides, 3, 0x2, &p, &extra, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{77, 10}));

  // A named point pulls both coordinates at once, while the metrics, stem and guide above each
  // move one.
  g.EnsureNamedPoints()->AddPoint("top", {250, 700}, 1);
  MASTERVIEW named(0, nullptr, 0x800000);
  p = {251, 699};
  g.SnapPoint(named, 3, 0x200, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{250, 700}));
}
