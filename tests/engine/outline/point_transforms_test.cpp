// Point transforms (against fontTools' Transform), the interpolation of untouched points,
// glyph instances and the small glyph operations.

#include "engine/glyph/glyph.h"
#include "engine/outline/master_weights.h"
#include "engine/outline/point_transforms.h"
#include "outline_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::Add;

// Returns the point that a transform writes through its output pointer, so that a case can be
// compared as one value.
PACKEDPOINT Apply(POINTTRANSFORM f, PACKEDPOINT p, DPOINT parameters, PACKEDPOINT reference) {
  PACKEDPOINT out;
  f(&out, p, parameters, reference);
  return out;
}

// The reference is twice the centre, which lets a centre lie on a half unit: (20, 20) means (10,
// 10) and (1, 1) means (0.5, 0.5). OffsetTransform is the exception and adds the reference whole.
TEST(PointTransforms, Examples) {
  struct Case {
    const char* what;
    POINTTRANSFORM f;
    PACKEDPOINT p;
    DPOINT parameters;
    PACKEDPOINT reference;
    PACKEDPOINT expected;
  };
  // For the half-unit centre, 0 maps to 0.5 - 2 * 0.5 = -0.5, which goes down to -1. The first
  // slant gives 10 + 0.25 * 15 = 13.75, cut to 13. Mirror parameters are the direction of the
  // line, so (0, 1) is the vertical one; rotation parameters are sine and cosine, so (1, 0) is a
  // quarter turn.
  const Case cases[] = {
      {"scale about the centre (10, 10)", ScaleTransform, {15, 10}, {2, 2}, {20, 20}, {20, 10}},
      {"scale about the origin", ScaleTransform, {15, -7}, {2, 0.5}, {0, 0}, {30, -4}},
      {"scale about a half-unit centre (halves go down)", ScaleTransform, {0, 0}, {2, 2}, {1, 1}, {-1, -1}},
      {"mirror across the vertical axis", MirrorTransform, {3, 5}, {0, 1}, {0, 0}, {-3, 5}},
      {"mirror across y = 10", MirrorTransform, {3, 14}, {1, 0}, {0, 20}, {3, 6}},
      {"slant truncates toward zero", SlantTransform, {10, 15}, {0.25, 0}, {0, 0}, {13, 15}},
      {"slant below the centre", SlantTransform, {10, -15}, {0.25, 0}, {0, 0}, {6, -15}},
      {"rotate a quarter turn about (10, 0)", RotateTransform, {20, 0}, {1, 0}, {20, 0}, {10, 10}},
      {"the move offset is not halved", OffsetTransform, {1, 2}, {0, 0}, {30, -40}, {31, -38}},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.f, c.p, c.parameters, c.reference), c.expected) << c.what;
}

// fontTools' Transform applied about the halved reference; ours lies within rounding (the
// slant truncates, so within a unit).
const char* const kTransformOracle = R"(
import sys
from fontTools.misc.transform import Transform
out = []
for line in sys.stdin:
    f = line.split()
    kind = f[0]
    x, y, a, b, rx, ry = (float(v) for v in f[1:])
    cx, cy = rx / 2, ry / 2
    if kind == 'scale':
        t = Transform().translate(cx, cy).scale(a, b).translate(-cx, -cy)
    elif kind == 'mirror':
        # across the line of unit direction (a, b) through the centre
        m = Transform(a * a - b * b, 2 * a * b, 2 * a * b, b * b - a * a, 0, 0)
        t = Transform().translate(cx, cy).transform(m).translate(-cx, -cy)
    elif kind == 'slant':
        t = Transform().translate(cx, cy).transform((1, b, a, 1, 0, 0)).translate(-cx, -cy)
    elif kind == 'rotate':
        t = Transform().translate(cx, cy).transform((b, a, -a, b, 0, 0)).translate(-cx, -cy)
    else:
        t = Transform().translate(rx, ry)
    px, py = t.transformPoint((x, y))
    out.append('%r %r' % (px, py))
print('\n'.join(out))
)";

// Builds all the cases first, sends them to the script as one text, and pairs its output with them
// by position: row i answers case i. A single Python run thus serves all the cases.
TEST(PointTransforms, AgreeWithFontToolsTransform) {
  LUMI_REQUIRE_PYTHON("fontTools.misc.transform");
  struct Case {
    const char* kind;
    POINTTRANSFORM f;
    PACKEDPOINT p, reference;
    DPOINT parameters;
    double tolerance;
  };
  std::vector<Case> cases;
  // The fixed seed, together with the left-to-right evaluation of braced lists, draws the same
  // cases on every run with the same standard library.
  std::mt19937 rng(112);
  std::uniform_int_distribution<int32_t> coordinate(-2000, 2000);
  std::uniform_real_distribution<double> factor(-2.5, 2.5), angle(-M_PI, M_PI);
  auto point = [&] { return PACKEDPOINT{int16_t(coordinate(rng)), int16_t(coordinate(rng))}; };
  for (int32_t i = 0; i < 200; ++i) {
    double phi = angle(rng);
    cases.push_back({"scale", ScaleTransform, point(), point(), {factor(rng), factor(rng)}, 0.5});
    // MirrorTransform takes (b, a) for the line of direction (b, a).
    cases.push_back({"mirror", MirrorTransform, point(), point(), {std::cos(phi), std::sin(phi)}, 0.5});
    // Truncation can lose almost a whole unit, where rounding loses at most half, so the slant has
    // the wider tolerance.
    cases.push_back({"slant", SlantTransform, point(), point(), {factor(rng) / 2, factor(rng) / 2}, 1.0});
    cases.push_back({"rotate", RotateTransform, point(), point(), {std::sin(phi), std::cos(phi)}, 0.5});
    cases.push_back({"offset", OffsetTransform, point(), point(), {0, 0}, 0});
  }
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, so both sides compute from
  // the same factors.
  input.precision(17);
  // The parameters go out before the reference, unlike their order in Case, because the script
  // unpacks x, y, a, b, rx, ry.
  for (const Case& c : cases)
    input << c.kind << ' ' << c.p.x << ' ' << c.p.y << ' ' << c.parameters.x << ' ' << c.parameters.y << ' '
          << c.reference.x << ' ' << c.reference.y << '\n';
  const auto output = lumitest::RunPython(kTransformOracle, {}, input.str());
  ASSERT_TRUE(output.has_value());
  const auto rows = lumitest::NumberRows(*output);
  // The loop below indexes rows by case number, so a short or extra row has to stop the test here.
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const PACKEDPOINT ours = Apply(c.f, c.p, c.parameters, c.reference);
    if (std::fabs(rows[i][0]) > 32000 || std::fabs(rows[i][1]) > 32000) continue;  // wraps at 16 bits
    // An exact half lands right on the 0.5 tolerance; the 1e-9 keeps floating-point noise from
    // failing it.
    EXPECT_LE(std::fabs(ours.x - rows[i][0]), c.tolerance + 1e-9) << c.kind << " case " << i;
    EXPECT_LE(std::fabs(ours.y - rows[i][1]), c.tolerance + 1e-9) << c.kind << " case " << i;
  }
}

// a and b are the anchors' old places, a2 and b2 their new ones. Each axis is handled on its own:
// between the anchors a point keeps its ratio, and beyond them it shifts with the nearer anchor.
TEST(InterpolatePoint, MovesBetweenAndBeyondItsAnchors) {
  struct Case {
    PACKEDPOINT a, b, a2, b2, p, expected;
  };
  // In the second case x = 150 lies past b, which moved by 100, so it becomes 250. In the third x
  // = -20 lies before a and shifts by 10, while y has ratio 0.1 and gives 5 + 0.1 * 95 = 14.5,
  // rounded down to 14.
  const Case cases[] = {
      {{0, 0}, {100, 100}, {0, 0}, {200, 100}, {50, 10}, {100, 10}},
      {{0, 0}, {100, 100}, {0, 0}, {200, 100}, {150, 10}, {250, 10}},
      {{0, 0}, {100, 100}, {10, 5}, {200, 100}, {-20, 10}, {-10, 14}},
      // Equal x anchors: x takes the y ratio (0.25), clamped.
      {{50, 0}, {50, 100}, {50, 0}, {90, 100}, {50, 25}, {60, 25}},
      // Both axes' anchors equal: ratio 0.
      {{50, 50}, {50, 50}, {60, 70}, {90, 100}, {50, 50}, {60, 70}},
  };
  for (const Case& c : cases) {
    // InterpolatePoint edits the point in place, so the const case is copied first.
    PACKEDPOINT p = c.p;
    InterpolatePoint(c.a, c.b, c.a2, c.b2, &p);
    EXPECT_EQ(p, c.expected) << c.p.x << "," << c.p.y;
  }
}

// A contour of eight lines around a square, for the untouched-point pass.
void Octagon(CONTOUR& c) {
  // Nodes run counter-clockwise from the origin: even numbers are corners and odd ones the middles
  // of sides. The tests below rely on 2 being (100, 0), 3 being (100, 50) and 4 being (100, 100).
  Add(c, NODE_MOVE, {{0, 0}});
  for (PACKEDPOINT p : {PACKEDPOINT{50, 0}, {100, 0}, {100, 50}, {100, 100}, {50, 100}, {0, 100}, {0, 50}})
    Add(c, NODE_LINE, {p});
}

TEST(InterpolateUntouched, OneRecordMovesAllAndSeveralInterpolate) {
  CONTOUR old(1), moved(1);
  Octagon(old);
  Octagon(moved);
  MOVEDNODE one[] = {{3, {110, 60}}};
  // The old outline is passed separately because the ratios and shifts need the positions from
  // before the edit. Node 3 goes from (100, 50) to (110, 60), and with no second anchor that shift
  // of (10, 10) applies to the whole contour.
  moved.InterpolateUntouched(one, 1, 0, old);
  for (int32_t i = 0; i < old.NodeCount(); ++i) {
    PACKEDPOINT a = NODE::Point(old.GetNode(i), 1, 0, 0), b = NODE::Point(moved.GetNode(i), 1, 0, 0);
    EXPECT_EQ(b, (PACKEDPOINT{int16_t(a.x + 10), int16_t(a.y + 10)})) << i;
  }

  // Node 2 moves right by 100 and node 4 stays: node 3 between them follows half way; the
  // cyclic run from 4 back to 2 lies left of both anchors and stays with node 4.
  CONTOUR stretched(1);
  Octagon(stretched);
  // The records are not in node order, and node 3 must still be found between nodes 2 and 4.
  MOVEDNODE two[] = {{4, {100, 100}}, {2, {200, 0}}};
  stretched.InterpolateUntouched(two, 2, 0, old);
  auto at = [&](int32_t i) { return NODE::Point(stretched.GetNode(i), 1, 0, 0); };
  EXPECT_EQ(at(2), (PACKEDPOINT{200, 0}));
  // Both anchors and node 3 had x = 100, so x borrows the y ratio of one half: 200 and 100 give
  // 150.
  EXPECT_EQ(at(3), (PACKEDPOINT{150, 50}));
  EXPECT_EQ(at(0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(at(7), (PACKEDPOINT{0, 50}));
}

// Takes one glyph through an instance's life: made as a scaled copy, made again as a blend,
// checked after the outline changes, and dropped. The source is a different glyph, so the layer's
// nodes need not match those of g.
TEST(GlyphInstance, MakeCheckAndDrop) {
  GLYPH g(2), source(2);
  Add(source, NODE_MOVE, {{0, 0}});
  Add(source, NODE_LINE, {{100, 0}});
  Add(source, NODE_LINE, {{100, 100}});
  source.metrics[0] = {500, 0};
  source.metrics[1] = {700, 0};
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_LINE, {{10, 0}});

  // Same masters, no weights: a copy, scaled.
  uint32_t flags = g.MakeInstance(&source, nullptr, 2.0);
  ASSERT_TRUE(g.layer);
  // Add puts master 1 at 1000 to the right, so x is (100 + 1000) * 2 = 2200. The metrics are
  // scaled by the same factor.
  EXPECT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 1), (PACKEDPOINT{2200, 0}));
  EXPECT_EQ(g.layerMetrics[1], (PACKEDPOINT{1400, 0}));
  // The layer has three nodes and the glyph two, so equal contour counts are enough to be
  // compatible.
  EXPECT_EQ(flags & 0x0C000000u, 0x0C000000u);  // one contour each: compatible

  // Weights: the blend spread over every master.
  MASTERWEIGHTS w;
  w.Init(2);
  w.x[0] = w.y[0] = 0.5;
  w.x[1] = w.y[1] = 0.5;
  // Node 1 blends to 0.5 * 100 + 0.5 * 1100 = 600, and both masters get that value. The advance is
  // (500 + 700) / 2 = 600.
  g.MakeInstance(&source, &w, 1.0);
  EXPECT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 0), (PACKEDPOINT{600, 0}));
  EXPECT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 1), (PACKEDPOINT{600, 0}));
  EXPECT_EQ(g.layerMetrics[0], (PACKEDPOINT{600, 0}));

  // A second contour in the glyph: compared, not compatible.
  Add(g, NODE_MOVE, {{50, 50}});
  EXPECT_EQ(g.CheckInstance() & 0x0C000000u, 0x08000000u);

  // Without a source the layer is dropped, and both the compared and the compatible bit come back
  // clear.
  EXPECT_EQ(g.MakeInstance(nullptr, nullptr, 1.0) & 0x0C000000u, 0u);
  EXPECT_FALSE(g.layer);
}

TEST(GlyphInstance, SyncBlendsTheMastersAgainAndKeepsTheInstanceMarks) {
  // Master 1 lies 1000 right of master 0; the instance is a quarter of 0 and three of 1.
  auto make = [](GLYPH& g) {
    Add(g, NODE_MOVE, {{0, 0}});
    Add(g, NODE_LINE, {{100, 0}});
    Add(g, NODE_LINE, {{100, 100}});
    g.metrics[0] = {500, 0};
    g.metrics[1] = {700, 0};
    MASTERWEIGHTS w;
    w.Init(2);
    w.x[0] = w.y[0] = 0.25;
    w.x[1] = w.y[1] = 0.75;
    // The glyph is its own source, so the layer matches it node for node. An ASSERT inside the
    // lambda leaves only the lambda, not the test that calls it.
    ASSERT_EQ(g.MakeInstance(&g, &w, 1.0) & 0x0C000000u, 0x0C000000u);
    uint8_t* marked = g.layer->GetNode(1);
    // The mark is set on the layer's node alone, with the old header kept, so a sync that copied
    // headers from the outline would lose it.
    NODE::SetHeader(marked, NODE::Header(marked) | NODE_SELECTED);
    // Only master 1 moves, by 40, and the layer is not refreshed: it still shows 0.25 * 100 + 0.75
    // * 1100 = 850.
    g.MoveBy(1, 40, 0, 2, nullptr, nullptr);
    g.metrics[1].x = 740;
  };
  GLYPH g(2);
  make(g);
  ASSERT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 0), (PACKEDPOINT{850, 0})) << "stale before";
  // The sync uses the weights stored with the layer: 0.25 * 100 + 0.75 * 1140 = 880 for the node
  // and 0.25 * 500 + 0.75 * 740 = 680 for the metrics.
  g.SyncInstance(0);
  EXPECT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 0), (PACKEDPOINT{880, 0}));
  EXPECT_EQ(NODE::Point(g.layer->GetNode(1), 2, 0, 1), (PACKEDPOINT{880, 0}));
  EXPECT_EQ(g.layerMetrics[0], (PACKEDPOINT{680, 0}));
  EXPECT_EQ(g.layerMetrics[1], (PACKEDPOINT{680, 0}));
  EXPECT_TRUE(NODE::Header(g.layer->GetNode(1)) & NODE_SELECTED) << "the instance's own mark";

  // Left as they are: a layer swapped in, weights of another master count, weights that pick
  // nothing, and a layer that no longer matches the outline.
  const struct {
    const char* what;
    void (*spoil)(GLYPH&);
  } untouched[] = {
      {"swapped in", [](GLYPH& x) { x.layerSwapped = 1; }},
      {"other count", [](GLYPH& x) { x.layerWeights.count = 1; }},
      {"no weight", [](GLYPH& x) { x.layerWeights.x[0] = x.layerWeights.y[0] = x.layerWeights.x[1] = x.layerWeights.y[1] = 0; }},
      {"another contour", [](GLYPH& x) { Add(x, NODE_MOVE, {{50, 50}}); }},
  };
  // Each case starts from a fresh stale glyph and spoils one condition, so the old 850 can be put
  // down to that condition alone.
  for (const auto& k : untouched) {
    GLYPH h(2);
    make(h);
    k.spoil(h);
    h.SyncInstance(0);
    EXPECT_EQ(NODE::Point(h.layer->GetNode(1), 2, 0, 0), (PACKEDPOINT{850, 0})) << k.what;
    h.layerSwapped = 0;
  }
}

TEST(GlyphSmallOperations, MasterCopiesOfComponentsAndNamedPoints) {
  COMPONENT c;
  c.perMaster[0] = {5, 6, 0.5, 2.0};
  c.perMaster[1] = {7, 8, 1.5, 1.0};
  // The first two masters are repeated behind themselves: 0 goes to 2 and 1 goes to 3.
  c.DuplicateMasters(2);
  EXPECT_EQ(c.perMaster[2].dx, 5);
  EXPECT_EQ(c.perMaster[3].yScale, 1.0);
  NAMEDPOINT p;
  p.Init();
  p.at[0] = {10, 20};
  p.at[1] = {30, 40};
  p.DuplicateMasters(2);
  EXPECT_EQ(p.at[3].x, 30);
  MASTERWEIGHTS w;
  w.Init(2);
  w.x[0] = w.y[0] = w.x[1] = w.y[1] = 0.5;
  // With master -1 the weights decide: (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30, stored in entry
  // 0.
  p.SetSingleMaster(2, -1, &w);
  EXPECT_EQ(p.X(), 20);
  EXPECT_EQ(p.Y(), 30);
  EXPECT_EQ(p.at[0].x, 20);
  p.SetSingleMaster(2, -1, nullptr);  // neither: stays
  EXPECT_EQ(p.X(), 20);
  // This still finds 30 in entry 1, so the blend above must not have overwritten it.
  p.SetSingleMaster(2, 1, nullptr);
  EXPECT_EQ(p.X(), 30);

  NAMEDPOINTSET set;
  set.kind = 3;
  set.AddPoint("top", {1, 2}, 1);
  // Emptying the lists keeps the kind; only ClearKind resets it.
  set.EmptyLists();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(set.kind, 3);
  set.ClearKind();
  EXPECT_EQ(set.kind, 0);

  GLYPH g(2);
  Add(g, NODE_MOVE | NODE_SELECTED, {{0, 0}});
  Add(g, NODE_LINE, {{100, 0}});
  // The view copy has a single master holding the blend, (100 + 1100) / 2 = 600, and drops the
  // selection that node 0 has in the glyph.
  g.MakeViewCopy(-1, &w);
  ASSERT_TRUE(g.savedOutline);
  EXPECT_EQ(g.savedOutline->Masters(), 1);
  EXPECT_EQ(NODE::Point(g.savedOutline->GetNode(1), 1, 0, 0), (PACKEDPOINT{600, 0}));
  EXPECT_FALSE(g.savedOutline->HasSelection());
  g.DeleteSavedOutline();
  EXPECT_FALSE(g.savedOutline);
}

TEST(GlyphSmallOperations, NamesTextsImagesAndCommands) {
  GLYPH g(1);
  struct Name {
    const char* name;
    int32_t smallCaps;
  };
  // The ending counts only with something in front of it, so ".sc" and "small" alone are not small
  // caps. The case of ".SC" does not matter.
  for (Name n : {Name{"a.SC", 1}, {".sc", 0}, {"a.sc", 1}, {"Asmall", 1}, {"small", 0}, {"a.smcp", 1}, {"b", 0}}) {
    g.SetName(n.name, false);
    EXPECT_EQ(g.IsSmallCapsName(), n.smallCaps) << n.name;
  }
  g.SetText("note");
  EXPECT_STREQ(g.text1, "note");
  g.SetText(nullptr);
  EXPECT_EQ(g.text1, nullptr);

  // The return value tells whether there was an image to drop; the bounds are emptied along with
  // it.
  EXPECT_EQ(g.DropImage(), 0);
  g.image.Allocate(8, 2);
  g.imageBounds.Set(0, 0, 10, 10);
  EXPECT_EQ(g.DropImage(), 1);
  EXPECT_TRUE(g.image.IsEmpty());
  EXPECT_TRUE(g.imageBounds.IsEmpty());

  g.hintCommands = static_cast<uint8_t*>(std::malloc(4));
  g.hintCommandsLength = 4;
  g.layerSwapped = 1;
  // While layerSwapped is set, the call must leave the pointer alone. The same call after the flag
  // is cleared resets both the pointer and the length.
  g.DropHintCommands();  // lent while swapped
  EXPECT_NE(g.hintCommands, nullptr);
  g.layerSwapped = 0;
  g.DropHintCommands();
  EXPECT_EQ(g.hintCommands, nullptr);
  EXPECT_EQ(g.hintCommandsLength, 0);
}

}  // namespace
