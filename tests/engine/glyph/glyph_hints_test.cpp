/*
 * Checks a glyph's hint record: its byte forms, the conversions between its parts, and the
 * grouping of stems that cannot be active together. A stem is a position and a width for each
 * master, while a link names two outline nodes, or a node and a ghost edge. GetStem measures a
 * link on the outline to give a stem, and FindNodes goes the other way; StemsToLinks and the edit
 * bracket are tested on outlines where the expected nodes are known. The replacement list holds
 * stem entries in groups parted by markers that carry a node number, and an entry's index counts
 * the stems of its axis first and then its links. The last tests drive the builder that makes such
 * a list from the outline.
 */
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_sets.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"
#include "glyph_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

using namespace enginetest;

using Entries = std::vector<std::pair<int32_t, int32_t>>;

// Plain pairs let a whole list be compared with a literal in one check.
Entries ListOf(const GROWARRAY<HINTREPLACE>& list) {
  Entries out;
  for (int32_t i = 0; i < list.Count(); ++i)
    out.emplace_back(list.Data()[i].replaceKind, list.Data()[i].replaceValue);
  return out;
}

// Replaces the record's list, so one record can be tried with several lists in turn.
void SetList(GLYPHHINTS& h, const Entries& entries) {
  h.ClearReplacements();
  for (auto [kind, value] : entries) h.AddReplacement(static_cast<uint16_t>(kind), value);
}

// One master: a square (0,0)-(100,100), nodes 0..3 counter-clockwise from the origin.
void Square(GLYPH& g) {
  // No closing node is added, so the glyph has exactly four. Nodes 0 and 3 give the bottom and top
  // edges, nodes 0 and 1 the left and right.
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_LINE, {{100, 0}});
  Add(g, NODE_LINE, {{100, 100}});
  Add(g, NODE_LINE, {{0, 100}});
}

TEST(GlyphHints, SectionFormAndNewStems) {
  GLYPHHINTS h(1);
  STEM s = {100, 20};
  h.AddStem(kHorizontal, &s);
  CODEDBUFFER b;
  b.SetGrowable(1);
  h.Save(b);
  // One horizontal stem as position and width, then zero counts for the vertical stems and the
  // replacement list. Links are not part of this form; SaveLinks writes them separately.
  EXPECT_EQ(Bytes(b), Encode({N(1), N(100), N(20), N(0), N(0)}));

  SetList(h, {{1, 0}, {255, -7}});
  // Starts the buffer over. Otherwise the reader below would meet the first record, which has no
  // replacements.
  b.Rewind();
  h.Save(b);
  GLYPHHINTS back(1);
  Reader r(Bytes(b));
  ASSERT_TRUE(back.Load(r.buffer));
  EXPECT_EQ(back.Stem(kHorizontal, 0)[0], s);
  EXPECT_EQ(ListOf(back.replacement), (Entries{{1, 0}, {255, -7}}));

  // Touching a stem past the end of a new record makes (0, 0) in every master.
  GLYPHHINTS two(2);
  STEM* made = two.vStems.At(3);
  EXPECT_EQ(two.vStems.Count(), 4);
  EXPECT_EQ(made[0], (STEM{0, 0}));
  EXPECT_EQ(made[1], (STEM{0, 0}));
}

TEST(GlyphHints, LinksFormAndQueries) {
  GLYPHHINTS h(1);
  Reader empty(Encode({N(0), N(0)}));
  // Added before loading to show that a load replaces what the record held. A count of zero leaves
  // the list null, not merely empty.
  h.AddLink(kHorizontal, {1, 2});
  ASSERT_TRUE(h.LoadLinks(empty.buffer));
  EXPECT_EQ(h.hLinks, nullptr);
  EXPECT_EQ(h.vLinks, nullptr);

  h.AddLink(kVertical, {3, 7});
  h.AddLink(kVertical, {5, -1});
  CODEDBUFFER b;
  b.SetGrowable(1);
  h.SaveLinks(b);
  // No horizontal links, then two vertical ones as node pairs. The ghost code -1 is written like
  // any other number.
  EXPECT_EQ(Bytes(b), Encode({N(0), N(2), N(3), N(7), N(5), N(-1)}));
  GLYPHHINTS back(1);
  Reader r(Bytes(b));
  ASSERT_TRUE(back.LoadLinks(r.buffer));
  EXPECT_EQ(back.hLinks, nullptr);
  ASSERT_EQ(back.LinkCount(kVertical), 2);

  // A link matches with its ends in either order, so {7, 3} finds (3, 7). {7, 5} finds nothing,
  // because link 1 joins node 5 to a ghost edge and not to node 7.
  EXPECT_EQ(GLYPHHINTS::FindLink(back.Links(kVertical), {7, 3}), 0);
  EXPECT_EQ(GLYPHHINTS::FindLink(back.Links(kVertical), {7, 5}), -1);
  // A ghost link cannot be turned round, since its second number is no node: the call returns 0
  // and changes nothing. Link 0 has two real nodes and becomes (7, 3).
  EXPECT_EQ(back.SwapLinkEnds(1, kVertical, true), 0);
  EXPECT_EQ(back.Links(kVertical)->Data()[1].second, -1);
  EXPECT_EQ(back.SwapLinkEnds(0, kVertical, true), 1);
  EXPECT_EQ(back.Links(kVertical)->Data()[0].first, 7);

  // A count the data cannot hold is refused.
  Reader bad(Encode({N(40000), N(1), N(2)}));
  EXPECT_FALSE(back.LoadLinks(bad.buffer));
}

TEST(GlyphHints, StemsMeasuredFromLinks) {
  GLYPH g(2);
  Add(g, NODE_MOVE, {{10, 20}});
  Add(g, NODE_LINE, {{30, 70}});
  struct Case {
    NODEPAIR pair;
    int32_t direction;
    int32_t ok;
    STEM master0;
  };
  // Direction 1 measures y and direction 2 measures x, from the first node to the second: (0, 1)
  // gives 20 and 70 - 20 = 50 in y, and (1, 0) gives 30 and 10 - 30 = -20 in x. A top ghost sits
  // on its node with width -20. A bottom ghost has width -21 and is placed so that its far edge
  // meets the node: 41 - 21 = 20. Node 2 does not exist and -1 is no first node, so both fail.
  const Case cases[] = {
      {{0, 1}, 1, 1, {20, 50}},   {{0, 1}, 2, 1, {10, 20}},
      {{1, 0}, 2, 1, {30, -20}},  {{0, -2}, 1, 1, {20, -20}},  // top ghost
      {{0, -1}, 1, 1, {41, -21}},                              // bottom ghost
      {{0, 2}, 1, 0, {0, 0}},     {{-1, 1}, 1, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    STEM out[2] = {};
    EXPECT_EQ(c.pair.GetStem(&g, out, c.direction), c.ok) << c.pair.first << "," << c.pair.second;
    if (c.ok) {
      EXPECT_EQ(out[0], c.master0) << c.pair.first << "," << c.pair.second;
    }
  }
  // Without a glyph the answer is 0, and the null output is left alone.
  EXPECT_EQ(NODEPAIR{}.GetStem(nullptr, nullptr, 1), 0);
}

TEST(GlyphHints, FindNodesWithinThreeUnits) {
  GLYPH g(1);
  Square(g);
  Add(g, NODE_MOVE, {{200, 300}});
  Add(g, NODE_LINE, {{210, 300}});
  // Node 6 lies exactly on the far edge of the first case, 2 + 96 = 98, yet node 3 at 100 is the
  // answer, because off-curve nodes are passed over.
  Add(g, NODE_OFFCURVE, {{0, 98}});
  Add(g, NODE_LINE, {{250, 500}});
  struct Case {
    STEM stem;
    int32_t kind;
    int32_t found;
    NODEPAIR pair;
  };
  // The stem (321, -21) is a bottom ghost, so its far edge at 300 is looked up. Nodes 4 and 5 both
  // lie there and the lower number wins. The stem (300, -20) is a top ghost and finds the same
  // node from its position.
  const Case cases[] = {
      {{2, 96}, kHorizontal, 1, {0, 3}},  // both edges 2 units away
      {{4, 92}, kHorizontal, 0, {}},      // 4 units: nothing
      {{-2, 104}, kVertical, 1, {0, 1}},     {{300, -20}, kHorizontal, 1, {4, -2}},
      {{321, -21}, kHorizontal, 1, {4, -1}}, {{500, -20}, kHorizontal, 1, {7, -2}},
  };
  for (const Case& c : cases) {
    NODEPAIR pair;
    EXPECT_EQ(pair.FindNodes(&g, &c.stem, c.kind, -1), c.found) << c.stem.position << "," << c.stem.width;
    if (c.found) {
      EXPECT_EQ(pair.first, c.pair.first) << c.stem.position << "," << c.stem.width;
      EXPECT_EQ(pair.second, c.pair.second) << c.stem.position << "," << c.stem.width;
    }
  }
}

// Nodes on both sides of every multiple of 8 and far apart by multiples of 512, negative ones
// too: each target finds the nearest node within three units, the lower-numbered of equals.
TEST(GlyphHints, FindNodesNearestAcrossTheCoordinateRange) {
  const int16_t ys[] = {-520, -9, -8, -1, 0, 5, 7, 8, 15, 16, 519, 520, 1032, 8, -505, 12};
  GLYPH g(1);
  for (size_t i = 0; i < std::size(ys); ++i)
    Add(g, i == 0 ? NODE_MOVE : NODE_LINE, {{static_cast<int16_t>(3 * i), ys[i]}});
  for (int16_t t = -540; t <= 1050; ++t) {
    // The expected node comes from a plain scan. The strict comparison keeps the first of equals:
    // for target 10, nodes 7 (y 8) and 15 (y 12) are both 2 away, and 7 stays.
    int32_t expected = -1;
    for (size_t i = 0; i < std::size(ys); ++i)
      if (std::abs(ys[i] - t) <= 3 && (expected < 0 || std::abs(ys[i] - t) < std::abs(ys[expected] - t)))
        expected = static_cast<int32_t>(i);
    // A width of -20 makes this a top ghost, so a single edge is searched for and the result
    // depends on one node alone.
    const STEM ghost{t, -20};
    NODEPAIR pair;
    ASSERT_EQ(pair.FindNodes(&g, &ghost, kHorizontal, -1), expected >= 0 ? 1 : 0) << t;
    if (expected >= 0) {
      EXPECT_EQ(pair.first, expected) << t;
    }
  }
}

// Coordinates at the ends of the 16-bit range are far apart (-32768 is not near 32767), a
// target with no node near it finds none however many nodes the glyph has, and off-curve
// nodes are never found.
TEST(GlyphHints, FindNodesAtTheRangeEndsAndInLongOutlines) {
  struct Case {
    int32_t run;  // on-curve nodes at y = 10 * i; then nodes at 32767 and -32760, then an off-curve one at the target
    int16_t target;
    int32_t expected;  // -1: none
  };
  // With a run of 3, nodes 0 to 2 lie at 0, 10 and 20, node 3 at 32767 and node 4 at -32760.
  // Target 22 is 2 from node 2, and -32763 is 3 from node 4, while -32764 is 4 away and finds
  // nothing. Target -32768 would be next to 32767 if the distance wrapped round, so it too must
  // find nothing.
  const Case cases[] = {
      {3, 0, 0},       {3, -5, -1},       {3, 22, 2},        {3, 32767, 3},     {3, -32768, -1},
      {3, -32763, 4},  {3, -32764, -1},   {3, 32764, 3},     {3, 32763, -1},    {0, 1, -1},
      {0, -32758, 1},  {0, -32768, -1},   {6, 53, 5},        {6, 54, -1},       {13, -4, -1},
      {13, 123, 12},   {13, 124, -1},     {300, 2992, 299},  {300, 2996, -1},   {300, 1232, 123},
      {300, 32767, 300}, {300, -32757, 301}, {300, -32766, -1},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    for (int32_t i = 0; i < c.run; ++i) Add(g, i == 0 ? NODE_MOVE : NODE_LINE, {{0, static_cast<int16_t>(10 * i)}});
    // With no run before it, this node opens the outline and so has to be a move.
    Add(g, c.run == 0 ? NODE_MOVE : NODE_LINE, {{0, 32767}});
    Add(g, NODE_LINE, {{0, -32760}});
    // Exactly on the target, so it would beat every other node if off-curve nodes were considered.
    Add(g, NODE_OFFCURVE, {{0, c.target}});
    const STEM ghost{c.target, -20};
    NODEPAIR pair;
    ASSERT_EQ(pair.FindNodes(&g, &ghost, kHorizontal, -1), c.expected >= 0 ? 1 : 0) << c.run << " " << c.target;
    if (c.expected >= 0) {
      EXPECT_EQ(pair.first, c.expected) << c.run << " " << c.target;
    }
  }
}

// Of two nodes on the far edge, the one nearer the near edge's node wins, measured as stored
// coordinates differ: in 16 bits, so 32000 is nearer -32000 than -29000 is.
TEST(GlyphHints, FindNodesMeasuresInSixteenBits) {
  GLYPH g(1);
  Add(g, NODE_MOVE, {{100, -32000}});
  Add(g, NODE_LINE, {{150, 32000}});
  Add(g, NODE_LINE, {{150, -29000}});
  const STEM stem{100, 50};
  NODEPAIR pair;
  // Node 0 is the one on the near edge. Node 1 differs from it by 64000 in y, which wraps to -1536
  // in 16 bits, while node 2 differs by 3000. By size 1536 is less, so node 1 is chosen.
  ASSERT_EQ(pair.FindNodes(&g, &stem, kVertical, -1), 1);
  EXPECT_EQ(pair.first, 0);
  EXPECT_EQ(pair.second, 1);
}

// Many nodes on the near edge: the one nearest the far edge's node is found among them all.
TEST(GlyphHints, FindNodesAmongManyOnTheNearEdge) {
  GLYPH g(1);
  for (int32_t i = 0; i < 40; ++i) Add(g, i == 0 ? NODE_MOVE : NODE_LINE, {{static_cast<int16_t>(10 * i), 100}});
  Add(g, NODE_LINE, {{355, 150}});
  const STEM stem{100, 50};
  NODEPAIR pair;
  ASSERT_EQ(pair.FindNodes(&g, &stem, kHorizontal, -1), 1);
  // The far node lies at x 355, so nodes 35 (x 350) and 36 (x 360) are both 5 away, and the lower
  // number is kept.
  EXPECT_EQ(pair.first, 35);
  EXPECT_EQ(pair.second, 40);
}

// A caller that has read the nodes itself gets the links the outline gives: random outlines
// with ties, off-curve and curve nodes, stems on, near and off the nodes, and ghosts. Asked
// for the links alone, a record of two masters answers as its one-master copy would.
TEST(GlyphHints, StemsToLinksFromReadNodesAsFromTheOutline) {
  // The fixed seed gives the same outlines and stems on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(57);
  // Gives 0 to n - 1, so n must be above zero.
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  for (int32_t round = 0; round < 300; ++round) {
    GLYPH g(1);
    std::vector<STEMNODE> read;
    for (int32_t c = 0, contours = 1 + pick(3); c < contours; ++c) {
      for (int32_t k = 0, n = 2 + pick(8); k < n; ++k) {
        const PACKEDPOINT p{static_cast<int16_t>(pick(12) * 10), static_cast<int16_t>(pick(12) * 10)};
        // The first node of a contour is a move; the later ones are a line, an off-curve node or a
        // curve.
        const int32_t kind = k == 0 ? 0 : pick(4);
        if (kind == 3) {
          Add(g, NODE_CURVE, {p, {0, 0}, {5, 5}});
        } else {
          Add(g, kind == 0 ? NODE_MOVE : kind == 1 ? NODE_LINE : NODE_OFFCURVE, {p});
        }
        // Records what a caller reading the outline would pass: for a curve only its end point,
        // and a flag that is false just for off-curve nodes.
        read.push_back({p, kind != 2});
      }
    }
    GLYPHHINTS fromOutline(1), fromRead(1), twoMasters(2);
    int32_t twoMasterStems[2] = {0, 0};
    for (int32_t s = 0, n = pick(6); s < n; ++s) {
      const int32_t type = pick(2) ? kHorizontal : kVertical;
      // Both ghost widths, one fixed width, multiples of ten from -60 to 50, and widths up to 4
      // units off a multiple of ten. Node coordinates are multiples of ten and links reach three
      // units, so some edges just meet a node and others just miss.
      const int16_t widths[] = {kGhostTopWidth, kGhostBottomWidth, 20, static_cast<int16_t>(pick(12) * 10 - 60),
                                static_cast<int16_t>(pick(12) * 10 + pick(9) - 4)};
      const STEM stem{static_cast<int16_t>(pick(12) * 10 + pick(9) - 4), widths[pick(5)]};
      fromOutline.AddStem(type, &stem);
      fromRead.AddStem(type, &stem);
      // A stem given twice makes its link once.
      const STEM both[] = {stem, {static_cast<int16_t>(stem.position + 30), stem.width}};
      for (int32_t copies = 1 + pick(2); copies > 0; --copies, ++twoMasterStems[type == kHorizontal ? 0 : 1])
        twoMasters.AddStem(type, both);
    }
    // Links the record has already, some equal to one a stem gives, go first.
    for (int32_t l = 0, n = pick(3); l < n; ++l)
      twoMasters.AddLink(pick(2) ? kHorizontal : kVertical, {pick(static_cast<int32_t>(read.size())), pick(4) - 2});
    GLYPHHINTS single(1);
    // The one-master copy is converted by StemsToLinks and serves as the reference for
    // LinksFromStems, which must find the same links in the same order without converting the
    // two-master record itself.
    single.MakeSingleMaster(&twoMasters, 0, nullptr);
    single.StemsToLinks(read.data(), static_cast<int32_t>(read.size()), 0, 0);
    std::vector<NODEPAIR> links[2];
    twoMasters.LinksFromStems(read.data(), static_cast<int32_t>(read.size()), links[0], links[1]);
    for (int32_t type : {kHorizontal, kVertical}) {
      const std::vector<NODEPAIR>& found = links[type == kHorizontal ? 0 : 1];
      ASSERT_EQ(static_cast<int32_t>(found.size()), single.LinkCount(type)) << round;
      for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].first, single.Links(type)->Data()[i].first) << round;
        EXPECT_EQ(found[i].second, single.Links(type)->Data()[i].second) << round;
      }
      EXPECT_EQ(twoMasters.Stems(type).Count(), twoMasterStems[type == kHorizontal ? 0 : 1])
          << "the record keeps its stems";
    }
    const int32_t first = pick(2);
    // The return values must agree as well as the links. Both calls get the same randomly chosen
    // second argument.
    ASSERT_EQ(fromRead.StemsToLinks(read.data(), static_cast<int32_t>(read.size()), first, 0),
              fromOutline.StemsToLinks(&g, first, 0, 0))
        << round;
    for (int32_t type : {kHorizontal, kVertical}) {
      ASSERT_EQ(fromRead.LinkCount(type), fromOutline.LinkCount(type)) << round;
      for (int32_t i = 0; i < fromRead.LinkCount(type); ++i) {
        EXPECT_EQ(fromRead.Links(type)->Data()[i].first, fromOutline.Links(type)->Data()[i].first) << round;
        EXPECT_EQ(fromRead.Links(type)->Data()[i].second, fromOutline.Links(type)->Data()[i].second) << round;
      }
      // Stems that became links leave the record, so equal counts show that both ways converted
      // equally many.
      ASSERT_EQ(fromRead.Stems(type).Count(), fromOutline.Stems(type).Count()) << round;
    }
  }
  GLYPHHINTS two(2);
  const STEMNODE node{{0, 0}, true};
  EXPECT_EQ(two.StemsToLinks(&node, 1, 0, 0), 0) << "read nodes are one master's";
}

TEST(GlyphHints, ValidateAndGroups) {
  GLYPH g(1);
  Square(g);
  GLYPHHINTS* h = g.EnsureHints();
  STEM a = {100, 20}, b = {110, 30};
  h->AddStem(kHorizontal, &a);
  h->AddStem(kHorizontal, &b);
  // The stems cover 100 to 120 and 110 to 140. They overlap and no list keeps them apart, so a
  // conflict is reported.
  EXPECT_EQ(g.ValidateHints(), 1);
  // A marker between the two puts them in separate groups, which clears the conflict. In the next
  // list both come before the marker, and the conflict returns.
  SetList(*h, {{1, 0}, {255, 3}, {1, 1}});
  EXPECT_EQ(g.ValidateHints(), 0);
  SetList(*h, {{1, 0}, {1, 1}, {255, 3}});
  EXPECT_EQ(g.ValidateHints(), 1);

  // A link is a stem measured on the outline: (0, 3) spans 0..100 and meets (100, 20).
  GLYPH l(1);
  Square(l);
  l.EnsureHints()->AddStem(kHorizontal, &a);
  l.hints->AddLink(kHorizontal, {0, 3});
  EXPECT_EQ(l.ValidateHints(), 1);
  // The record has one horizontal stem, so index 0 is that stem and index 1 is the link.
  SetList(*l.hints, {{1, 0}, {255, 2}, {1, 1}, {1, 7}});  // an index past the stems is ignored
  EXPECT_EQ(l.ValidateHints(), 0);
}

TEST(GlyphHints, ReplacementListQueries) {
  GLYPHHINTS h(1);
  SetList(h, {{255, 0}, {1, 0}, {2, 0}, {255, 5}, {1, 1}, {255, -9}, {1, 0}});
  // A group starts after the last marker whose number, taken without its sign, is not above the
  // node. Node 3 is past marker 0 but before 5, so its group starts at entry 1; node 12 is past 9,
  // so its group starts at entry 6.
  EXPECT_EQ(h.ReplacementGroupOf(3), 1);
  EXPECT_EQ(h.ReplacementGroupOf(5), 4);
  EXPECT_EQ(h.ReplacementGroupOf(12), 6);
  // The stored value is -9: the sign is ignored when a marker is looked up by node.
  EXPECT_EQ(h.FindReplacementMarker(9), 5);
  EXPECT_EQ(h.FindReplacementMarker(4), -1);
  EXPECT_EQ(h.FindReplacement(1, 0, 1), 1);
  EXPECT_EQ(h.FindReplacement(1, 1, 1), -1) << "the search stops after the group's end marker";
  EXPECT_EQ(h.FindReplacement(1, 1, 3), -1) << "a search from a marker ends after it";
  EXPECT_EQ(h.FindReplacement(1, 1, 4), 4);
  SetList(h, {{1, 0}, {255, 5}});
  // Node 2 comes before the first marker at 5, so it belongs to the group that opens the list.
  EXPECT_EQ(h.ReplacementGroupOf(2), 0);
}

TEST(GlyphHints, MasterOperations) {
  GLYPHHINTS h(2);
  STEM s[2] = {{100, 20}, {111, 30}};
  STEM v[2] = {{-5, 40}, {5, -40}};
  h.AddStem(kHorizontal, s);
  h.AddStem(kVertical, v);
  h.AddLink(kHorizontal, {1, 2});
  h.AddReplacement(kReplaceHStem, 0);

  NODEPAIR pairs[1] = {{0, 1}};
  std::unique_ptr<GLYPHHINTS> half(h.Interpolate(1, pairs, 0.5));
  ASSERT_NE(half, nullptr);
  // Halfway between the masters lies 105.5, which comes out as 105; the width is (20 + 30) / 2 =
  // 25. Links name nodes and not distances, so they are carried over as they are.
  EXPECT_EQ(half->Stem(kHorizontal, 0)[0], (STEM{105, 25}));
  EXPECT_EQ(half->LinkCount(kHorizontal), 1);
  // Only masters 0 and 1 exist, so a pair naming master 2 gives no record.
  NODEPAIR bad[1] = {{0, 2}};
  EXPECT_EQ(h.Interpolate(1, bad, 0.5), nullptr);

  std::unique_ptr<GLYPHHINTS> doubled(h.DoubleMasters());
  ASSERT_EQ(doubled->Masters(), 4);
  EXPECT_EQ(doubled->Stem(kVertical, 0)[3], v[1]);
  EXPECT_EQ(doubled->replacement.Count(), 1);

  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  GLYPHHINTS single(1);
  // Master -1 asks for a blend by the weights. Equal weights cancel the vertical stem: -5 with 5
  // and 40 with -40 both give 0.
  single.MakeSingleMaster(&h, -1, &w);
  EXPECT_EQ(single.Masters(), 1);
  EXPECT_EQ(single.Stem(kHorizontal, 0)[0], (STEM{105, 25}));
  EXPECT_EQ(single.Stem(kVertical, 0)[0], (STEM{0, 0}));
  // With neither a master nor weights there is nothing to take stems from, so none are left, but
  // the link remains.
  single.MakeSingleMaster(&h, -1, nullptr);
  EXPECT_EQ(single.hStems.Count(), 0);
  EXPECT_EQ(single.LinkCount(kHorizontal), 1);
  single.MakeSingleMaster(&h, 1, nullptr);
  EXPECT_EQ(single.Stem(kHorizontal, 0)[0], s[1]);

  int32_t order[2] = {1, 0};
  // From here each step works on what the last one left. After the swap, master 0 holds (111, 30)
  // and master 1 holds (100, 20), so the stem is no longer found under its old order, and shifting
  // master 1 by 7 gives 107.
  h.ReorderMasters(order);
  EXPECT_EQ(h.Stem(kHorizontal, 0)[0], s[1]);
  EXPECT_EQ(h.FindStem(kHorizontal, s), -1);
  h.ShiftHStems(7, 0, -1, 1);
  EXPECT_EQ(h.Stem(kHorizontal, 0)[1].position, 107);
  h.CopyMasterToAll(0);
  EXPECT_EQ(h.Stem(kHorizontal, 0)[1], s[1]);
  // Reversing swaps the edges without moving the stem: after the reordering and the copy the
  // vertical stem is (5, -40), so it now starts at 5 - 40 = -35 with width 40.
  h.ReverseStem(0, kVertical);
  EXPECT_EQ(h.Stem(kVertical, 0)[0], (STEM{-35, 40}));
}

TEST(GlyphHints, CollectNormaliseAndMerge) {
  GLYPH g(1);
  Square(g);
  GLYPHHINTS* h = g.EnsureHints();
  STEM hs[3] = {{100, -25}, {50, -21}, {60, -20}};
  for (STEM& s : hs) h->AddStem(kHorizontal, &s);
  STEM vs = {100, -30};
  h->AddStem(kVertical, &vs);
  h->AddLink(kVertical, {1, 0});
  STEMARRAY ho(1, 1), vo(1, 1);
  int32_t hc, vc;
  // Stems come out first, then the links measured on the outline. Negative widths are turned
  // positive, (100, -25) becoming (75, 25), except for -20 and -21, which mark ghosts. The link
  // from node 1 to node 0 measures (100, -100) and comes out as (0, 100).
  h->CollectStems(&g, ho, vo, &hc, &vc, nullptr, true);
  ASSERT_EQ(hc, 3);
  ASSERT_EQ(vc, 2);
  EXPECT_EQ(ho.Data()[0], (STEM{75, 25}));
  EXPECT_EQ(ho.Data()[1], (STEM{50, -21}));
  EXPECT_EQ(ho.Data()[2], (STEM{60, -20}));
  EXPECT_EQ(vo.Data()[0], (STEM{70, 30}));
  EXPECT_EQ(vo.Data()[1], (STEM{0, 100}));

  GLYPHHINTS other(1);
  STEM o = {400, 30};
  other.AddStem(kHorizontal, &o);
  other.AddLink(kHorizontal, {2, -1});
  GLYPHHINTS mine(1);
  STEM m = {0, 20};
  mine.AddStem(kHorizontal, &m);
  mine.AddLink(kVertical, {0, 1});
  mine.Merge(&other, 10);
  // Neither record had a list, so each becomes a group of its own, parted by a marker at node 10,
  // where the added nodes begin. The vertical link is entry 0 of its axis, as there are no
  // vertical stems. The other's stem becomes horizontal 1, and its link comes after both stems as
  // 2.
  EXPECT_EQ(ListOf(mine.replacement), (Entries{{1, 0}, {2, 0}, {255, 10}, {1, 1}, {1, 2}}));
  EXPECT_EQ(mine.hStems.Count(), 2);
  ASSERT_EQ(mine.LinkCount(kHorizontal), 1);
  // Node 2 moves up by 10 with the nodes, but the ghost code -1 stays as it is.
  EXPECT_EQ(mine.Links(kHorizontal)->Data()[0].first, 12);
  EXPECT_EQ(mine.Links(kHorizontal)->Data()[0].second, -1);

  // An empty record takes the other's, its links moved to where the nodes now lie.
  GLYPHHINTS blank(1);
  other.AddReplacement(kReplaceHStem, 0);
  other.AddReplacement(kReplaceMarker, -4);
  blank.Merge(&other, 10);
  // The marker moves by 10 in size and keeps its sign, so -4 becomes -14.
  EXPECT_EQ(ListOf(blank.replacement), (Entries{{1, 0}, {255, -14}}));
  EXPECT_EQ(blank.Links(kHorizontal)->Data()[0].first, 12);
}

TEST(GlyphHints, EditBracketTurnsLinksIntoStemsAndBack) {
  GLYPH g(1);
  Square(g);
  GLYPHHINTS* h = g.EnsureHints();
  STEM own = {500, 10};
  h->AddStem(kHorizontal, &own);
  h->AddLink(kHorizontal, {0, 3});
  h->AddLink(kVertical, {0, 1});
  h->AddReplacement(kReplaceHStem, 0);

  // Opening the bracket measures the links into stems, so (0, 3) becomes the stem (0, 100), and
  // drops the replacement list. The second call only nests, so two EndEdit calls are needed before
  // anything is turned back.
  h->BeginEdit(&g);
  h->BeginEdit(&g);
  EXPECT_EQ(h->hLinks, nullptr);
  EXPECT_EQ(h->hStems.Count(), 2);
  EXPECT_EQ(h->Stem(kHorizontal, 1)[0], (STEM{0, 100}));
  EXPECT_EQ(h->replacement.Count(), 0);
  h->EndEdit(&g);
  EXPECT_EQ(h->hLinks, nullptr) << "the inner bracket closes nothing";
  h->EndEdit(&g);
  ASSERT_EQ(h->LinkCount(kHorizontal), 1);
  EXPECT_TRUE(h->Links(kHorizontal)->Data()[0].Matches(0, 3));
  ASSERT_EQ(h->LinkCount(kVertical), 1);
  EXPECT_EQ(h->hStems.Count(), 1) << "the glyph's own stem stays a stem";
  // The count kept from before the edit is back at -1 once the bracket has closed.
  EXPECT_EQ(h->savedHCount, -1);

  // Stems that nodes carry become links; the others stay.
  STEM carried = {0, 100}, loose = {40, 7};
  h->AddStem(kVertical, &carried);
  h->AddStem(kVertical, &loose);
  EXPECT_EQ(h->StemsToLinks(&g, -1, 0, 0), 1);
  EXPECT_EQ(h->vStems.Count(), 1);
  EXPECT_EQ(h->LinkCount(kVertical), 1) << "an equal link is not added twice";
}

TEST(GlyphHints, HitTestsThroughTheView) {
  GLYPH g(1);
  Square(g);
  GLYPHHINTS* h = g.EnsureHints();
  STEM s = {200, 50};
  h->AddStem(kHorizontal, &s);
  h->AddLink(kHorizontal, {2, -1});  // bottom ghost at y 100
  PLACEMENT place;
  place.sy = -1;
  place.dy = 1000;
  // The placement turns y upside down: 200 becomes 800 and 250 becomes 750. A click at 751 is 1
  // away from the stem's far edge, within the reach of 2.
  MASTERVIEW view(0, nullptr, 0x10000, &place);
  int32_t edge = -1, at = 0;
  EXPECT_EQ(h->HitStem(view, {0, 751}, kHorizontal, 2, &edge, &at), 0);
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(at, 750);
  // The link measures (121, -21), so its far edge is at 100, which the view puts at 900.
  EXPECT_EQ(h->HitLink(view, &g, {0, 900}, kHorizontal, 2, &edge, &at), 0);
  EXPECT_EQ(edge, 0) << "a bottom ghost is found from its far edge";
  EXPECT_EQ(h->LinkStem(view, &g, 0, false, kHorizontal), 121);
  MASTERVIEW off(0, nullptr, 0, &place);
  EXPECT_EQ(h->HitStem(off, {0, 751}, kHorizontal, 2, &edge, &at), -1);
}

// The builder on a square whose bottom and top need overlapping stems, with a stem on no
// node and a vertical stem on every node.
class HintSets : public ::testing::Test {
protected:
  void SetUp() override {
    Square(g);
    GLYPHHINTS* h = g.EnsureHints();
    // Stems a and b cover 0 to 50 and 40 to 100, so they share 40 to 50. The bottom nodes lie on
    // the first edge of a, the top nodes on the far edge of b.
    STEM a = {0, 50}, b = {40, 60}, free = {300, 20}, v = {0, 100};
    h->AddStem(kHorizontal, &a);
    h->AddStem(kHorizontal, &b);
    h->AddStem(kHorizontal, &free);
    h->AddStem(kVertical, &v);
  }
  GLYPH g{1};
};

TEST_F(HintSets, OverlappingStemsMakeGroups) {
  EXPECT_EQ(g.ValidateHints(), 1);
  // Stem 0 serves the bottom nodes, stem 1 takes over at node 2, and stem 0 returns at the marker
  // for node 3. The vertical stem and horizontal stem 2 clash with nothing, so they appear in each
  // group, even though no node touches stem 2.
  g.BuildHintReplacement();
  EXPECT_EQ(
      ListOf(g.hints->replacement),
      (Entries{{1, 0}, {2, 0}, {1, 2}, {255, 2}, {1, 1}, {2, 0}, {1, 2}, {255, -3}, {1, 0}, {2, 0}, {1, 2}}));
  EXPECT_EQ(g.ValidateHints(), 0);
  // Called after the list is built. The flag bits checked next hold the same value, since 2
  // shifted left by 28 is 0x20000000.
  EXPECT_EQ(g.UpdateHintFlags(), 2);
  EXPECT_EQ(g.flags & 0x30000000u, 0x20000000u);
}

TEST_F(HintSets, StemsThatFitTogetherMakeOneSet) {
  // Removing stem 1 moves the free stem from index 2 down to 1, which is the index used for it
  // below.
  g.hints->Stems(kHorizontal).RemoveRange(1, 1, 0);  // no overlap left
  g.BuildHintReplacement();
  EXPECT_EQ(g.hints->replacement.Count(), 0) << "every stem in one group";

  // The builder writes to a list of its own here, so the glyph's empty list is not touched.
  GROWARRAY<HINTREPLACE> out(1, 1);
  HINTSETBUILDER builder;
  builder.Init(&g, &out);
  // Node 1 lies at y 0, on stem 0. Stem 1 at 300 touches no node, whereas the vertical stem has
  // nodes on both edges.
  EXPECT_TRUE(builder.NodeOnHStem(1, 0));
  EXPECT_TRUE(builder.NoNodeOnHStem(1));
  EXPECT_FALSE(builder.NoNodeOnVStem(0));
  for (int32_t i = 0; i < g.NodeCount(); ++i) builder.ProcessNode(i, 0);
  // Nodes are fed in order and the open set is written out by closing it. Used directly like this,
  // the builder keeps a single group with its marker, which BuildHintReplacement left out above.
  builder.CloseSet(0);
  EXPECT_EQ(ListOf(out), (Entries{{1, 0}, {2, 0}, {1, 1}, {255, 3}}));
  EXPECT_EQ(builder.closed, 0);

  // Nodes 2 and 3 lie at y 100, on no horizontal stem now, so the vertical stem enters the set
  // first and the horizontal ones follow.
  builder.BuildRange(2, 4);
  EXPECT_EQ(ListOf(builder.active), (Entries{{2, 0}, {1, 0}, {1, 1}}));
}

TEST_F(HintSets, RebuildingOneGroup) {
  GROWARRAY<HINTREPLACE> list(1, 1);
  for (auto [kind, value] : Entries{{1, 0}, {255, 2}, {255, -3}, {1, 0}}) {
    HINTREPLACE e{static_cast<uint16_t>(kind), value};
    list.Append(&e, 1);
  }
  HINTSETBUILDER builder;
  builder.Init(&g, &list);
  // Entry 0 lies in the group before the marker at node 2. That group is filled out with the stems
  // that fit beside stem 0, while both markers, the empty group between them and the last group
  // stay as they were.
  builder.RebuildAround(list, 0);
  EXPECT_EQ(ListOf(list), (Entries{{1, 0}, {2, 0}, {1, 2}, {255, 2}, {255, -3}, {1, 0}}));
}

}  // namespace
