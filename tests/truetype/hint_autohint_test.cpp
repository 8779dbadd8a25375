/*
 * Checks the command lists the automatic hinter makes from a glyph's stem links, on outlines small
 * enough to work by hand. A Case builds the font and glyph, puts the links on the glyph and sets
 * the interpreter to both; Hint then runs the hinter and lists each command as its type followed
 * by its parameters. Links stored as horizontal give commands along y (the V types), vertical ones
 * give the H types. Node numbers run on from one contour to the next.
 */
#include "hint_fixtures.h"

#include "engine/glyph/glyph_hints.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hinttest;

namespace {

using Listed = std::vector<std::vector<int32_t>>;

// The interpreter is handed raw pointers to the font and glyph, so it is declared last and
// destroyed first.
struct Case {
  std::unique_ptr<FONT> font;
  std::unique_ptr<GLYPH> glyph;
  TTH_INTERPRETER in;

  // A link {a, b} joins the two edges of a stem; {a, -1} names a lone edge.
  Case(const FontRecipe& recipe, std::unique_ptr<GLYPH> g, std::initializer_list<NODEPAIR> hLinks,
       std::initializer_list<NODEPAIR> vLinks = {})
      : font(MakeFont(recipe)), glyph(std::move(g)) {
    GLYPHHINTS* h = glyph->EnsureHints();
    for (const NODEPAIR& l : hLinks) h->AddLink(kHorizontal, l);
    for (const NODEPAIR& l : vLinks) h->AddLink(kVertical, l);
    in.SetFontAndGlyph(glyph.get(), font.get());
  }
  // A run that hints replaces the earlier commands, so tests may call this repeatedly; when the
  // hinter declines the glyph, the old list comes back.
  Listed Hint(uint32_t options) {
    in.AutoHint(glyph.get(), options);
    return Listing(in);
  }
};

// Nodes 0 and 1 run along the bottom, 2 and 3 back along the top, so {0, 1} links the sides and
// {0, 3} bottom and top.
std::unique_ptr<GLYPH> Rect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t advance = 600) {
  return MakeGlyph({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, advance);
}

}  // namespace

// Nodes 0, 1, 4 and 5 lie at y = 0, in the zone. Nodes 1 and 5 each have an aligned neighbour on
// the edge and need no command.
TEST(AutoHint, BaselineEdgeAlignsEachNodeOnce) {
  Case c({.bottom = {Zone(0, 20)}}, MakeGlyph({{{0, 0}, {200, 0}, {200, 100}, {0, 100}}, {{300, 0}, {400, 0}, {400, 50}}}),
         {{0, -1}});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNBOTTOM, 4, 0}}));
}

// The same interpreter hinting a glyph again reads the nodes as they are now.
TEST(AutoHint, HintingAgainSeesTheGlyphAsEdited) {
  Case c({.bottom = {Zone(0, 20)}}, MakeGlyph({{{0, 0}, {200, 0}, {200, 100}, {0, 100}}, {{300, 0}, {400, 0}, {400, 50}}}),
         {{0, -1}});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNBOTTOM, 4, 0}}));
  NODE::SetPoint(c.glyph->GetNode(4), 1, 0, 0, {300, 60});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNBOTTOM, 5, 0}}))
      << "node 4 has left the edge, so its neighbour is aligned itself";
}

TEST(AutoHint, ToleranceWidensTheEdge) {
  // 10 / 1000 of an em: the node 8 units up is on the edge too, 20 units up is not.
  Case c({}, MakeGlyph({{{0, 0}, {200, 0}, {200, 100}, {0, 100}}, {{300, 8}, {400, 20}, {400, 50}}}), {{0, -1}});
  EXPECT_EQ(c.Hint(10), (Listed{{TTH_ALIGNV, 0, 0}, {TTH_ALIGNV, 4, 0}}));
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNV, 0, 0}}));
}

// The bar's top lies in a zone; its bottom edge hangs on the aligned top, node after node.
TEST(AutoHint, BarFromTopZone) {
  auto bar = MakeGlyph({{{10, 300}, {14, 300}, {500, 300}, {500, 380}, {0, 380}, {3, 302, NODE_OFFCURVE}}});
  for (uint32_t options : {0x0200u, 0u}) {
    // Node 3 at y = 380 is in the zone from 375 to 395, and the bar is 380 - 300 = 80 units thick,
    // as stem 0 is. Case takes its glyph over, so each round makes another from bar.
    Case c({.top = {Zone(375, 20)}, .hStems = {Stem(80, {20, 30, 40, 50})}}, std::make_unique<GLYPH>(bar.get()),
           {{0, 3}});
    Listed want{{TTH_ALIGNTOP, 3, 0}, {TTH_SINGLELINKV, 3, 0, 0, -1}};
    // Option 0x0200 adds deltas on node 0 for sizes 9 to 17 and 18 to 19. They stand before the
    // link to node 2, which then starts from the corrected node 0.
    if (options) want.insert(want.end(), {{TTH_MIDDLEDELTAV, 0, 1, 9, 17}, {TTH_MIDDLEDELTAV, 0, 2, 18, 19}});
    want.push_back({TTH_SINGLELINKV, 0, 2, -1, -1});
    EXPECT_EQ(c.Hint(options), want) << options;
  }
}

TEST(AutoHint, AlignedLowerNodeGetsASingleLink) {
  Case c({}, Rect(0, 100, 200, 180), {{0, 3}, {0, -1}});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNV, 0, 0}, {TTH_SINGLELINKV, 0, 3, -2, -1}}));
}

TEST(AutoHint, NothingWithoutHintsOrWithAFlaggedContour) {
  Case c({}, Rect(0, 0, 100, 100), {});
  c.glyph->hints.reset();
  // A command added by hand tells a list left alone from one that was emptied.
  Add(c.in, TTH_ALIGNH, {0, 0});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNH, 0, 0}}));
  c.glyph->EnsureHints()->AddLink(kHorizontal, {0, -1});
  uint8_t* first = c.glyph->GetNode(0);
  NODE::SetHeader(first, NODE::Header(first) | 0x8000);
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_ALIGNH, 0, 0}}));
  // Nor does it change the glyph the interpreter was on, or the nodes it answers for it.
  auto other = MakeGlyph({{{7, 0}, {90, 0}, {90, 50}, {7, 50}}, {{200, 0}, {260, 0}, {260, 70}}}, 600);
  other->EnsureHints()->AddLink(kHorizontal, {0, -1});
  // The comma makes AutoHint run before Listing. The interpreter is now on the other glyph, so the
  // declined call below has a state it could disturb.
  const Listed before = (c.in.AutoHint(other.get(), 0), Listing(c.in));
  EXPECT_EQ(c.Hint(0), before);
  EXPECT_EQ(c.in.glyph, other.get());
  EXPECT_EQ(c.in.hintGlyph, other.get());
  ASSERT_EQ(c.in.HintNodes().size(), 7u);
  EXPECT_EQ(c.in.HintNodes()[0].x, 7);
}

TEST(AutoHint, ThreeEqualStemsGetThePattern) {
  auto m = MakeGlyph({{{50, 0}, {130, 0}, {130, 500}, {50, 500}},
                      {{300, 0}, {384, 0}, {384, 500}, {300, 500}},
                      {{554, 0}, {634, 0}, {634, 500}, {554, 500}}},
                     700);
  m->flags |= 0x40000000u;
  // The stems are 80, 84 and 80 wide with gaps of 170, so their centres 90, 342 and 594 are 252
  // apart; the small difference in width still counts as equal.
  Case c({.upm = 1000, .vStems = {Stem(80), Stem(84)}}, std::move(m), {}, {{0, 1}, {4, 5}, {8, 9}});
  // The interpreter keeps two points after the glyph's 12 nodes; n and n + 1 are those, 12 and 13.
  const int32_t n = 12;
  const Listed all = c.Hint(0x0100 | 0x2000);
  const Listed pattern{{TTH_ALIGNH, n, 0},
                       {TTH_SINGLELINKH, n, 0, -1, 0},
                       {TTH_SINGLELINKH, 0, 1, 0, -1},
                       {TTH_SINGLELINKH, 8, 9, 0, -1},
                       {TTH_SINGLELINKH, 4, 5, 1, -1},
                       {TTH_SINGLELINKH, 0, 4, -2, -1},
                       {TTH_SINGLELINKH, 4, 8, -2, -1},
                       {TTH_SINGLELINKH, 9, n + 1, -2, -1}};
  ASSERT_GE(all.size(), pattern.size());
  // The pattern comes back sorted by the runs at each size; compare as sets of commands.
  for (const auto& command : pattern) EXPECT_NE(std::find(all.begin(), all.end(), command), all.end()) << command[0];

  // A pair of one-pixel deltas exactly at the sizes where the pattern alone leaves the right
  // stem more than 51/64 pixel off its outline.
  TTH_INTERPRETER alone;
  alone.SetFontAndGlyph(c.glyph.get(), c.font.get());
  for (const auto& command : pattern) Add(alone, command[0], {command[1], command[2], command.size() > 3 ? command[3] : 0, command.size() > 4 ? command[4] : 0});
  int32_t sizesWithDeltas = 0;
  for (int32_t size = 9; size <= 24; ++size) {
    alone.Run(size, 1);
    const int32_t d = alone.points[8].x - alone.unhintedPoints[8].x;
    // The delta goes against the error: d = 60 expects -8 on points 4 and 8, d = 51 expects none.
    const int32_t back = d > 0 ? -8 : 8;
    const bool expected = std::abs(d) > 51;
    sizesWithDeltas += expected;
    for (int32_t point : {4, 8})
      EXPECT_EQ(std::count(all.begin(), all.end(), std::vector<int32_t>{TTH_MIDDLEDELTAH, point, back, size, size}),
                expected ? 1 : 0)
          << "size " << size << " point " << point;
  }
  EXPECT_GT(sizesWithDeltas, 0);
  // With the pattern found and each delta counted once, this total leaves no room for other
  // commands.
  EXPECT_EQ(all.size(), pattern.size() + 2 * sizesWithDeltas);
}

TEST(AutoHint, UnequalStemsAreLinkedOneByOne) {
  auto g = MakeGlyph({{{0, 0}, {80, 0}, {80, 500}, {0, 500}}, {{300, 0}, {430, 0}, {430, 500}, {300, 500}}}, 500);
  Case c({}, std::move(g), {}, {{0, 1}, {4, 5}});
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_DOUBLELINKH, 0, 1, -2}, {TTH_DOUBLELINKH, 4, 5, -2}}));
}

// Both bars span their whole advance; the link is dropped at 600 units and kept at 300.
TEST(AutoHint, GlyphWideBarsAreLeftToNarrowGlyphs) {
  for (auto [advance, want] : {std::pair{600, Listed{}}, std::pair{300, Listed{{TTH_DOUBLELINKH, 0, 1, -2}}}}) {
    auto bar = Rect(0, 0, static_cast<int16_t>(advance), 80, static_cast<int16_t>(advance));
    Case c({}, std::move(bar), {}, {{0, 1}});
    EXPECT_EQ(c.Hint(0), want) << advance;
  }
}

TEST(AutoHint, AnOuterStemRebuildsTheInnerDoubleLink) {
  auto g = MakeGlyph({{{100, 100}, {150, 100}, {150, 600}, {100, 600}}, {{80, 0}, {170, 0}, {170, 700}, {80, 700}}}, 1000);
  Case c({}, std::move(g), {}, {{0, 1}, {4, 5}});
  // The outer stem has to come first, because node 0 is interpolated between its sides 4 and 5;
  // node 1 then hangs on node 0.
  EXPECT_EQ(c.Hint(0x1000),
            (Listed{{TTH_DOUBLELINKH, 4, 5, -2}, {TTH_INTERPOLATEH, 0, 4, 5, 0}, {TTH_SINGLELINKH, 0, 1, -2, -1}}));
  EXPECT_EQ(c.Hint(0), (Listed{{TTH_DOUBLELINKH, 0, 1, -2}, {TTH_DOUBLELINKH, 4, 5, -2}}));
}

TEST(AutoHint, CornerTipIsInterpolatedBothWays) {
  // Node 4 is the tip at (200, 500). The second contour is there for node 9 at y = 600, without
  // which no edge would lie above the tip to interpolate towards.
  auto g = MakeGlyph({{{0, 0}, {400, 0}, {400, 300}, {210, 300}, {200, 500}, {190, 300}, {0, 300}},
                      {{500, 500}, {600, 500}, {600, 600}, {500, 600}}},
                     1000);
  Case c({}, std::move(g), {{0, -1}, {9, -1}}, {{0, 1}});
  const Listed with = c.Hint(0x0800);
  EXPECT_NE(std::find(with.begin(), with.end(), std::vector<int32_t>{TTH_INTERPOLATEH, 4, 0, 1, -1}), with.end());
  EXPECT_NE(std::find(with.begin(), with.end(), std::vector<int32_t>{TTH_INTERPOLATEV, 4, 0, 9, -1}), with.end());
  const Listed without = c.Hint(0);
  EXPECT_EQ(with.size(), without.size() + 2);
}

// Whatever the hints name, commands name points of the glyph and store and load back.
TEST(AutoHint, HostileLinksStayInRange) {
  // The rectangle has nodes 0 to 3, so 99, -5 and 7 name none, and {2, 2} and {3, 3} link a node
  // to itself.
  Case c({.bottom = {Zone(0, 20)}, .top = {Zone(500, 20)}}, Rect(0, 0, 100, 500),
         {{0, 99}, {-5, 2}, {2, 2}, {1, -1}}, {{0, 1}, {7, -1}, {3, 3}});
  for (uint32_t options : {0u, 0x3FFFu}) {
    c.Hint(options);
    for (int32_t k = 0; k < c.in.Count(); ++k) EXPECT_TRUE(c.in.PointsInRange(*c.in.Command(k))) << k;
  }
}
