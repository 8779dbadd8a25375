// The automatic stem hinter and the glyph's automatic hinting: edges, pairing limits, ghost
// stems, the replace preference, and the outline put back after conversion or turning.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/edit/stem_hinter.h"
#include "../glyph/glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace enginetest;

namespace {

// A closed rectangle, counter-clockwise with y up (the direction the hinter expects).
void Rectangle(CONTOUR& c, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  Build(c, {{NODE_MOVE, {{x0, y0}}}, {NODE_LINE, {{x1, y0}}}, {NODE_LINE, {{x1, y1}}}, {NODE_LINE, {{x0, y1}}}});
}

std::vector<STEM> Stems(const GLYPH& g, int32_t type) {
  std::vector<STEM> out;
  if (!g.hints) return out;
  for (int32_t i = 0; i < g.hints->Stems(type).Count(); ++i) out.push_back(g.hints->Stem(type, i)[0]);
  return out;
}

void Hint(GLYPH& g, const AUTOHINTPARAMS& params = {}) {
  STEMHINTER hinter(&g, 0, nullptr, 0, &params);
  hinter.unitsPerEm = 1000;
  hinter.Run();
}


}  // namespace

TEST(StemHinter, RectangleGetsItsStemAndTwoGhosts) {
  DefaultPrefs prefs;
  GLYPH g(1);
  Rectangle(g, 100, 0, 200, 700);
  Hint(g);
  EXPECT_EQ(Stems(g, kVertical), (std::vector<STEM>{{100, 100}}));
  // 700 is too wide for a horizontal stem: only the bottom and top ghosts.
  EXPECT_EQ(Stems(g, kHorizontal), (std::vector<STEM>{{21, -21}, {700, -20}}));
}

TEST(StemHinter, PiecesWithinTheToleranceJoinOneEdge) {
  struct Case {
    int16_t secondX;
    int32_t edges;
  };
  for (const Case& c : {Case{111, 1}, Case{112, 2}}) {
    GLYPH g(1);
    Rectangle(g, 0, 0, 200, 700);
    AUTOHINTPARAMS params;
    STEMHINTER hinter(&g, 0, nullptr, 0, &params);
    hinter.tolerance = 1000 * 12 / 1000;
    hinter.AddSegmentEdge({100, 0}, {100, 300}, 1, 0, 0);
    hinter.AddSegmentEdge({c.secondX, 400}, {c.secondX, 600}, 2, 0, 0);
    EXPECT_EQ(hinter.vEdges.Count(), c.edges) << c.secondX;
    // The longer span sets the joined edge's position.
    EXPECT_EQ(hinter.vEdges.Data()[0].position, 100);
  }
}

TEST(StemHinter, WidthLengthAndRatioLimits) {
  struct Case {
    int16_t width, height;
    bool stem;
  };
  // 19 units is too narrow and 20 enough; 180 apart with 60-unit edges is a ratio of 3, 179
  // one of 2; an edge of 59 units takes no part.
  const Case cases[] = {{19, 300, false}, {20, 300, true}, {180, 60, false},
                        {179, 60, true},  {100, 59, false}, {100, 60, true}};
  for (const Case& c : cases) {
    DefaultPrefs prefs;
    GLYPH g(1);
    Rectangle(g, 300, 0, static_cast<int16_t>(300 + c.width), c.height);
    Hint(g);
    const auto v = Stems(g, kVertical);
    EXPECT_EQ(v.size(), c.stem ? 1u : 0u) << c.width << " x " << c.height;
    if (c.stem && !v.empty()) {
      EXPECT_EQ(v[0], (STEM{300, c.width}));
    }
  }
}

TEST(StemHinter, ReplacingOrKeepingExistingStems) {
  for (int32_t replace : {1, 0}) {
    DefaultPrefs prefs;
    EnginePrefs().hintOption = replace;
    GLYPH g(1);
    Rectangle(g, 100, 0, 200, 700);
    Hint(g);
    const auto first = Stems(g, kHorizontal);
    Hint(g);
    // Either way the second run ends with the same stems: replaced, or nothing equal added.
    EXPECT_EQ(Stems(g, kHorizontal), first) << replace;
    EXPECT_EQ(Stems(g, kVertical), (std::vector<STEM>{{100, 100}})) << replace;
  }
  // Kept stems are seen by the ghost test: a stem on the bottom edge keeps the ghost away.
  DefaultPrefs prefs;
  EnginePrefs().hintOption = 0;
  GLYPH g(1);
  Rectangle(g, 100, 0, 200, 700);
  STEM bottom = {0, 50};
  g.EnsureHints()->AddStem(kHorizontal, &bottom);
  Hint(g);
  EXPECT_EQ(Stems(g, kHorizontal), (std::vector<STEM>{{0, 50}, {700, -20}}));
}

TEST(StemHinter, OpenContoursAndEmptyGlyphs) {
  DefaultPrefs prefs;
  GLYPH open(1);
  Rectangle(open, 100, 0, 200, 700);
  uint8_t* move = open.GetNode(0);
  NODE::SetHeader(move, NODE::Header(move) | NODE_OPEN);
  Hint(open);
  EXPECT_TRUE(Stems(open, kVertical).empty());

  GLYPH empty(1);
  STEM old = {5, 5};
  empty.EnsureHints()->AddStem(kVertical, &old);
  Hint(empty);  // the replace step still empties the record
  EXPECT_TRUE(Stems(empty, kVertical).empty());
}

TEST(StemHinter, CurvedBowlsMakeStemsAtTheirExtremes) {
  // An "o": outer and inner ellipses of four cubics each; the stems lie across the sides at
  // the extremes, where the stretched pieces of the joining curves form the edges.
  DefaultPrefs prefs;
  GLYPH g(1);
  auto ellipse = [&](int16_t cx, int16_t cy, int16_t rx, int16_t ry, bool clockwise) {
    const double k = 0.5523;
    const int16_t kx = static_cast<int16_t>(rx * k), ky = static_cast<int16_t>(ry * k);
    auto P = [&](int32_t x, int32_t y) { return PACKEDPOINT{int16_t(cx + x), int16_t(cy + y)}; };
    if (!clockwise) {
      Add(g, NODE_MOVE, {P(rx, 0)});
      Add(g, NODE_CURVE, {P(0, ry), P(rx, ky), P(kx, ry)});
      Add(g, NODE_CURVE, {P(-rx, 0), P(-kx, ry), P(-rx, ky)});
      Add(g, NODE_CURVE, {P(0, -ry), P(-rx, -ky), P(-kx, -ry)});
      Add(g, NODE_CURVE, {P(rx, 0), P(kx, -ry), P(rx, -ky)});
    } else {
      Add(g, NODE_MOVE, {P(rx, 0)});
      Add(g, NODE_CURVE, {P(0, -ry), P(rx, -ky), P(kx, -ry)});
      Add(g, NODE_CURVE, {P(-rx, 0), P(-kx, -ry), P(-rx, -ky)});
      Add(g, NODE_CURVE, {P(0, ry), P(-rx, ky), P(-kx, ry)});
      Add(g, NODE_CURVE, {P(rx, 0), P(kx, ry), P(rx, ky)});
    }
  };
  ellipse(300, 300, 250, 300, false);
  ellipse(300, 300, 170, 220, true);
  Hint(g);
  EXPECT_EQ(Stems(g, kVertical), (std::vector<STEM>{{50, 80}, {470, 80}}));
  EXPECT_EQ(Stems(g, kHorizontal), (std::vector<STEM>{{0, 80}, {520, 80}}));
}

TEST(AutoHint, NodeLimitAndHintFlags) {
  DefaultPrefs prefs;
  for (int32_t n : {1000, 1001}) {
    GLYPH g(1);
    for (int32_t i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      Add(g, i == 0 ? NODE_MOVE : NODE_LINE,
          {{static_cast<int16_t>(std::lround(500 + 400 * std::cos(a))),
            static_cast<int16_t>(std::lround(500 + 400 * std::sin(a)))}});
    }
    g.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
    EXPECT_EQ(g.hints != nullptr, n == 1000) << n;
  }
  GLYPH g(1);
  Rectangle(g, 100, 0, 200, 700);
  g.flags |= kGlyphHintError | kGlyphHasReplacements;
  g.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  ASSERT_TRUE(g.hints);
  EXPECT_EQ(g.hints->replacement.Count(), 0);
  EXPECT_EQ(g.flags & (kGlyphHintError | kGlyphHasReplacements), 0u);
}

TEST(AutoHint, OutlineComesBackAfterConversionOrTurning) {
  DefaultPrefs prefs;
  // Quadratic: a rounded slab whose top is a spline run.
  GLYPH quad(1);
  Build(quad, {{NODE_MOVE, {{100, 0}}},
               {NODE_LINE, {{200, 0}}},
               {NODE_LINE, {{200, 600}}},
               {NODE_OFFCURVE, {{200, 700}}},
               {NODE_LINE, {{150, 700}}},
               {NODE_OFFCURVE, {{100, 700}}},
               {NODE_LINE, {{100, 600}}}});
  const std::vector<uint8_t> before(quad.Nodes(), quad.Nodes() + quad.UsedBytes());
  quad.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(quad.Nodes(), quad.Nodes() + quad.UsedBytes()), before);
  EXPECT_EQ(Stems(quad, kVertical), (std::vector<STEM>{{100, 100}}));

  // Clockwise: hinted as if it ran the other way, then put back.
  GLYPH turned(1), right(1);
  Build(turned, {{NODE_MOVE, {{100, 0}}}, {NODE_LINE, {{100, 700}}}, {NODE_LINE, {{200, 700}}}, {NODE_LINE, {{200, 0}}}});
  Rectangle(right, 100, 0, 200, 700);
  const std::vector<uint8_t> cw(turned.Nodes(), turned.Nodes() + turned.UsedBytes());
  turned.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  right.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(turned.Nodes(), turned.Nodes() + turned.UsedBytes()), cw);
  EXPECT_EQ(Stems(turned, kVertical), Stems(right, kVertical));
  EXPECT_EQ(Stems(turned, kHorizontal), Stems(right, kHorizontal));

  // Two masters with quadratic nodes and the right direction are hinted as they stand.
  GLYPH two(2);
  Build(two, {{NODE_MOVE, {{100, 0}}},
              {NODE_LINE, {{200, 0}}},
              {NODE_LINE, {{200, 600}}},
              {NODE_OFFCURVE, {{200, 700}}},
              {NODE_LINE, {{100, 700}}}});
  const std::vector<uint8_t> twoBefore(two.Nodes(), two.Nodes() + two.UsedBytes());
  two.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(two.Nodes(), two.Nodes() + two.UsedBytes()), twoBefore);
  ASSERT_TRUE(two.hints);
  // Master 1 lies 1000 further right (the fixture's step): each master has its own stem.
  ASSERT_EQ(two.hints->Stems(kVertical).Count(), 1);
  EXPECT_EQ(two.hints->Stem(kVertical, 0)[0], (STEM{100, 100}));
  EXPECT_EQ(two.hints->Stem(kVertical, 0)[1], (STEM{1100, 100}));
}

TEST(AutoHint, ZonesGiveGhostsToFlatPieces) {
  DefaultPrefs prefs;
  // A block from 300 to 650 high (too tall for a stem) whose bottom lies in a bottom zone
  // at 290..310 and top in a top zone at 640..650: ghosts at both, besides the box's own.
  GLYPH g(1);
  Rectangle(g, 0, 0, 50, 50);  // too short for edges
  Rectangle(g, 300, 300, 600, 650);
  Rectangle(g, 700, 0, 800, 700);
  const STEM zones[2] = {{290, 20}, {650, -10}};
  g.AutoHint(0, zones, 2, nullptr, 1000, nullptr);
  const auto h = Stems(g, kHorizontal);
  for (STEM s : {STEM{21, -21}, STEM{700, -20}, STEM{321, -21}, STEM{650, -20}})
    EXPECT_NE(std::find(h.begin(), h.end(), s), h.end()) << s.position << ", " << s.width;
}

TEST(AutoHint, ReplacementListNamesTheRestoredNodes) {
  DefaultPrefs prefs;
  // Two bars whose horizontal stems overlap need a replacement list; drawn clockwise, they
  // are hinted turned round and put back, and the list must name the nodes put back.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{0, 100}}}, {NODE_LINE, {{300, 100}}}, {NODE_LINE, {{300, 0}}}});
  Build(g, {{NODE_MOVE, {{500, 50}}}, {NODE_LINE, {{500, 150}}}, {NODE_LINE, {{800, 150}}}, {NODE_LINE, {{800, 50}}}});
  g.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
  ASSERT_TRUE(g.hints);
  ASSERT_GT(g.hints->replacement.Count(), 0);
  std::vector<std::pair<int32_t, int32_t>> list;
  for (int32_t i = 0; i < g.hints->replacement.Count(); ++i)
    list.push_back({g.hints->replacement.Data()[i].replaceKind, g.hints->replacement.Data()[i].replaceValue});
  g.BuildHintReplacement();
  std::vector<std::pair<int32_t, int32_t>> rebuilt;
  for (int32_t i = 0; i < g.hints->replacement.Count(); ++i)
    rebuilt.push_back({g.hints->replacement.Data()[i].replaceKind, g.hints->replacement.Data()[i].replaceValue});
  EXPECT_EQ(list, rebuilt);
  EXPECT_EQ(g.ValidateHints(), 0);
}
