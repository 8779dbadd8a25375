/*
 * Tests how hint commands are ordered, tidied, stored and searched, from the bare dependency
 * sorter up to lists kept in a glyph. The sorter knows only point and command numbers: a command
 * hangs on the point it places, and the points it reads are that point's parents, which have to be
 * placed first. The interpreter tests build a list, sort, normalise or store it, and compare the
 * rows of types and parameters that Listing returns. Delta merging is also checked against a slow
 * model that expands ranges into single sizes. The closing test covers lookups and comparisons
 * with another font's zones and stems.
 */
#include "hint_fixtures.h"
#include "truetype/hinting/instruction_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <tuple>

using namespace hinttest;

namespace {

// order[k] holds the number of the command that came out k-th, or -1 where the sorter wrote
// nothing; cycles is copied from the sorter.
struct SorterRun {
  std::vector<int32_t> order;
  std::vector<int32_t> cycles;
};

template <class Fill>
SorterRun RunSorter(int32_t points, int32_t commands, Fill fill) {
  SorterRun run;
  // The sorter writes through a raw pointer into this buffer, so it needs its full size first and
  // must not be resized until Sort has finished.
  run.order.assign(static_cast<size_t>(commands), -1);
  CTTHInstructionSorter sorter(points);
  sorter.order = run.order.data();
  fill(sorter);
  sorter.Sort();
  // Checked for each run: a command lost, or emitted once for each of its points, changes this
  // count.
  EXPECT_EQ(sorter.emitted, commands);
  run.cycles = sorter.cycles;
  return run;
}

// Makes a contour of n points with no x or y repeated for the lengths used here, so links have a
// length and interpolation references stand apart on both axes.
std::unique_ptr<GLYPH> Row(int32_t n) {
  std::vector<Node> nodes;
  for (int32_t i = 0; i < n; ++i) nodes.push_back({static_cast<int16_t>(i * 50), static_cast<int16_t>((i * 37) % 200)});
  return MakeGlyph({nodes});
}

}  // namespace

TEST(InstructionSorter, DependencyCases) {
  // A chain 0 -> 1 -> 2 -> 3 added in reverse comes out in chain order.
  EXPECT_EQ(RunSorter(4, 3,
                      [](auto& s) {
                        // AddLink takes the command number, the point it places and the parent it
                        // measures from. Here point 1 hangs on 0, so command 2 has to come first.
                        s.AddLink(0, 3, 2);
                        s.AddLink(1, 2, 1);
                        s.AddLink(2, 1, 0);
                      })
                .order,
            (std::vector<int32_t>{2, 1, 0}));
  // Point 5 between 3 and 8, where 8 hangs on 3: the link first.
  EXPECT_EQ(RunSorter(9, 2,
                      [](auto& s) {
                        // Point 5 needs both references in place. Point 8 is placed by command 1,
                        // so command 0 has to wait for it.
                        s.AddInterpolation(0, 5, 3, 8);
                        s.AddLink(1, 8, 3);
                      })
                .order,
            (std::vector<int32_t>{1, 0}));
  // A link and a middle delta on one point: the link first, whatever the adding order.
  EXPECT_EQ(RunSorter(3, 2,
                      [](auto& s) {
                        s.AddDelta(0, 2);
                        s.AddLink(1, 2, 0);
                      })
                .order,
            (std::vector<int32_t>{1, 0}));
  // Two links that make each point the other's parent: one cycle, both emitted.
  SorterRun cycle = RunSorter(2, 2, [](auto& s) {
    s.AddLink(0, 1, 0);
    s.AddLink(1, 0, 1);
  });
  EXPECT_EQ(cycle.cycles.size(), 1u);
  // A cycle has no right order, so the test sorts the result and asks only that neither command is
  // missing or doubled.
  std::sort(cycle.order.begin(), cycle.order.end());
  EXPECT_EQ(cycle.order, (std::vector<int32_t>{0, 1}));
  // A two-point link hangs on both its points but comes out once, also when they are one.
  for (const int32_t other : {2, 1})
    EXPECT_EQ(RunSorter(4, 2,
                        [&](auto& s) {
                          // When other is 1, the command is registered twice on the same point and
                          // must still be emitted a single time.
                          s.AddTwoPointLink(0, 1, other);
                          s.AddLink(1, 0, 3);
                        })
                  .order,
              (std::vector<int32_t>{1, 0}));
  // Points without instructions emit nothing; numbers outside the points are not taken.
  EXPECT_TRUE(RunSorter(5, 0, [](auto& s) { s.AddLink(0, 7, 1); }).order.empty());
}

TEST(InstructionSorter, LongChainNeedsNoDeepStack) {
  const int32_t n = 200000;
  SorterRun run = RunSorter(n, n - 1, [&](auto& s) {
    // Each point hangs on the one before it, and the far end is added first. Command n - 2 places
    // point 1 and has to lead; command 0 places the last point and has to end the list. A walk
    // that recursed along the parents could go nearly 200000 calls deep.
    for (int32_t child = n - 1; child >= 1; --child) s.AddLink(n - 1 - child, child, child - 1);
  });
  EXPECT_EQ(run.order.front(), n - 2);
  EXPECT_EQ(run.order.back(), 0);
}

TEST(HintOrdering, PriorityAndDependencyOrder) {
  auto g = Row(10);
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g.get(), nullptr);
  Add(in, TTH_SINGLELINKV, {0, 1, -1, -1});
  Add(in, TTH_ALIGNTOP, {2, 0});
  Add(in, TTH_INTERPOLATEH, {5, 1, 7, -1});
  Add(in, TTH_SINGLELINKH, {4, 7, -1, -1});
  Add(in, TTH_SINGLELINKH, {1, 4, -1, -1});
  Add(in, TTH_FINALDELTAH, {3, 1, 9, 9});
  Add(in, TTH_ALIGNH, {1, 0});
  // The expected list has the horizontal commands first, then the vertical ones, then the final
  // delta. The horizontal part follows the chain 1, 4, 7, and the interpolation of point 5 waits
  // until its reference 7 is placed.
  in.SortCommands();
  EXPECT_EQ(Listing(in), (std::vector<std::vector<int32_t>>{{TTH_ALIGNH, 1, 0},
                                                           {TTH_SINGLELINKH, 1, 4, -1, -1},
                                                           {TTH_SINGLELINKH, 4, 7, -1, -1},
                                                           {TTH_INTERPOLATEH, 5, 1, 7, -1},
                                                           {TTH_ALIGNTOP, 2, 0},
                                                           {TTH_SINGLELINKV, 0, 1, -1, -1},
                                                           {TTH_FINALDELTAH, 3, 1, 9, 9}}));
}

// Random acyclic lists (parents and references below the points they place), in any order.
TEST(HintOrdering, SortedListsRespectDependenciesAndAreStable) {
  std::mt19937 rng(57);
  const int32_t nodes = 12;
  auto g = Row(nodes);
  const int32_t types[] = {TTH_ALIGNH, TTH_ALIGNV, TTH_ALIGNTOP, TTH_SINGLELINKH, TTH_SINGLELINKV,
                           TTH_DOUBLELINKH, TTH_INTERPOLATEH, TTH_INTERPOLATEV, TTH_MIDDLEDELTAH,
                           TTH_MIDDLEDELTAV, TTH_FINALDELTAV};
  for (int32_t trial = 0; trial < 200; ++trial) {
    TTH_INTERPRETER in;
    in.SetFontAndGlyph(g.get(), nullptr);
    const int32_t count = 1 + static_cast<int32_t>(rng() % 25);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t type = types[rng() % std::size(types)];
      const int32_t a = static_cast<int32_t>(rng() % nodes), b = static_cast<int32_t>(rng() % nodes);
      // low is always less than high: if both numbers are 11, high becomes 12, which is the first
      // phantom point and still valid. A link reads low and places high, so these commands cannot
      // form a cycle.
      const int32_t low = std::min(a, b), high = std::max(a, b) + (a == b);
      // The second reference is drawn from 0 to high and then wrapped below it: with high 5, a
      // draw of 5 becomes 0. Both references thus stay below the point being placed.
      if (type == TTH_INTERPOLATEH || type == TTH_INTERPOLATEV)
        Add(in, type, {high, low, static_cast<int32_t>(rng() % (high + 1)) % std::max(high, 1), -1});
      else if (type >= TTH_MIDDLEDELTAH)
        Add(in, type, {a, 2, 9, 12});
      else
        Add(in, type, {low, high, -1, -1});
    }
    in.SortCommands();
    const auto sorted = Listing(in);
    // Tells whether a command places point p on the given axis. Middle deltas need their own test
    // because MovesPoint does not report them. Final deltas are meant to count as placing nothing:
    // they act after interpolation and may follow a command that reads their point.
    auto places = [](const TTH_COMMAND* c, int32_t p, int32_t horizontal) {
      if (c->IsHorizontal() != horizontal) return false;
      if (c->type == TTH_MIDDLEDELTAH || c->type == TTH_MIDDLEDELTAV) return c->params[0] == p;
      return c->MovesPoint(p) != 0;
    };
    for (int32_t i = 0; i < in.Count(); ++i) {
      const TTH_COMMAND* c = in.Command(i);
      // Only links and interpolations read points they do not place; for the other types the list
      // stays empty and nothing is checked.
      std::vector<int32_t> reads;
      if (c->type == TTH_SINGLELINKH || c->type == TTH_SINGLELINKV) reads = {c->params[0]};
      if (c->type == TTH_INTERPOLATEH || c->type == TTH_INTERPOLATEV) reads = {c->params[1], c->params[2]};
      for (int32_t j = i + 1; j < in.Count(); ++j)
        for (int32_t p : reads)
          EXPECT_FALSE(places(in.Command(j), p, c->IsHorizontal()))
              << "trial " << trial << ": command " << j << " places point " << p << " read by " << i;
    }
    // Sorting a sorted list must change nothing, otherwise a list could be reshuffled each time it
    // is sorted.
    in.SortCommands();
    EXPECT_EQ(Listing(in), sorted) << "trial " << trial;
  }
}

TEST(HintOrdering, DeltasSplitMergeAndJoin) {
  struct Row {
    const char* name;
    // In the overlap row, sizes 11 and 12 carry both 2 and 3; the larger positive shift takes them
    // and leaves 9 to 10 for shift 2. The hostile row would need about two thousand million
    // commands if it were split by size, so the normalisation has to work on whole ranges.
    std::vector<std::vector<int32_t>> in, want;  // type, point, shift, first, last
  } rows[] = {
      {"a range comes back whole", {{20, 3, 2, 9, 12}}, {{20, 3, 2, 9, 12}}},
      {"larger positive shift wins", {{20, 3, 2, 10, 10}, {20, 3, 3, 10, 10}}, {{20, 3, 3, 10, 10}}},
      {"a negative shift wins", {{20, 3, -2, 10, 10}, {20, 3, 3, 10, 10}}, {{20, 3, -2, 10, 10}}},
      {"shift 0 disappears", {{22, 1, 0, 9, 20}}, {}},
      {"adjacent ranges join", {{21, 0, 1, 12, 14}, {21, 0, 1, 9, 11}}, {{21, 0, 1, 9, 14}}},
      {"overlap splits by shift",
       {{20, 3, 2, 9, 12}, {20, 3, 3, 11, 14}},
       {{20, 3, 2, 9, 10}, {20, 3, 3, 11, 14}}},
      {"a reversed range is its first size", {{23, 2, 1, 30, 10}}, {{23, 2, 1, 30, 30}}},
      {"types and points stay apart",
       {{22, 1, 1, 9, 9}, {20, 1, 1, 9, 9}, {20, 0, 1, 10, 10}},
       {{20, 0, 1, 10, 10}, {20, 1, 1, 9, 9}, {22, 1, 1, 9, 9}}},
      {"a hostile range stays one command", {{20, 0, 1, 9, INT_MAX}}, {{20, 0, 1, 9, INT_MAX}}},
  };
  for (const Row& r : rows) {
    TTH_INTERPRETER in;
    // A command that is no delta, to show that normalising leaves it alone and puts the deltas
    // after it.
    Add(in, TTH_ALIGNH, {0, 0});
    for (const auto& d : r.in) Add(in, d[0], {d[1], d[2], d[3], d[4]});
    in.NormaliseDeltas();
    std::vector<std::vector<int32_t>> want{{TTH_ALIGNH, 0, 0}};
    want.insert(want.end(), r.want.begin(), r.want.end());
    EXPECT_EQ(Listing(in), want) << r.name;
  }
}

namespace {

// The normalisation as one command per size, merged and joined with the list searches.
std::vector<std::vector<int32_t>> LiteralNormalise(const std::vector<std::vector<int32_t>>& deltas) {
  using D = std::vector<int32_t>;  // type, point, shift, first, last
  std::vector<D> split;
  for (const D& d : deltas) {
    if (d[2] == 0) continue;
    // The first size is added unconditionally, so a reversed range such as 30 to 10 still yields
    // size 30, while the loop below adds nothing.
    split.push_back({d[0], d[1], d[2], d[3], d[3]});
    for (int32_t p = d[3] + 1; p <= d[4]; ++p) split.push_back({d[0], d[1], d[2], p, p});
  }
  // The shift is compared before the size, so entries that may be joined later stand together in
  // rising size.
  auto key = [](const D& a, const D& b) { return std::tie(a[0], a[1], a[2], a[3]) < std::tie(b[0], b[1], b[2], b[3]); };
  // Finds an entry of the same type and point whose range, widened by tol at both ends, contains
  // d. The pointer leads into the list and is valid only until the next push_back.
  auto find = [](std::vector<D>& list, const D& d, bool anyShift, int32_t tol) -> D* {
    for (D& k : list)
      if (k[0] == d[0] && k[1] == d[1] && (anyShift || k[2] == d[2]) && k[3] - tol <= d[3] && d[3] <= k[4] + tol &&
          k[3] - tol <= d[4] && d[4] <= k[4] + tol)
        return &k;
    return nullptr;
  };
  std::stable_sort(split.begin(), split.end(), key);
  std::vector<D> merged;
  for (const D& d : split) {
    // One entry is kept per type, point and size. Lower shifts come first, so a negative one is
    // already there when a positive one arrives: -2 then 3 gives min = -2, while 2 then 3 gives
    // max = 3.
    if (D* k = find(merged, d, true, 0))
      (*k)[2] = (*k)[2] <= 0 ? std::min((*k)[2], d[2]) : std::max((*k)[2], d[2]);
    else
      merged.push_back(d);
  }
  // Merging can change a shift, so the entries need sorting again. With shift 2 on 9 to 12 and 3
  // on 10, size 10 now carries 3 and has to move behind 11 and 12.
  std::stable_sort(merged.begin(), merged.end(), key);
  std::vector<D> joined;
  for (const D& d : merged) {
    // A tolerance of 1 joins neighbouring sizes: 11 falls within 9 to 10 widened by one and
    // extends it to 9 to 11.
    if (D* k = find(joined, d, false, 1)) {
      (*k)[3] = std::min((*k)[3], d[3]);
      (*k)[4] = std::max((*k)[4], d[4]);
    } else {
      joined.push_back(d);
    }
  }
  return joined;
}

}  // namespace

TEST(HintOrdering, RangeNormalisationEqualsThePerSizeSplit) {
  std::mt19937 rng(5757);
  for (int32_t trial = 0; trial < 500; ++trial) {
    std::vector<std::vector<int32_t>> deltas;
    const int32_t count = 1 + static_cast<int32_t>(rng() % 8);
    for (int32_t k = 0; k < count; ++k) {
      // The last size ranges from two below the first to 39 above it, so some ranges are reversed.
      // Few types, points and shifts are drawn, which makes overlaps frequent.
      const int32_t first = 9 + static_cast<int32_t>(rng() % 25);
      deltas.push_back({20 + static_cast<int32_t>(rng() % 4), static_cast<int32_t>(rng() % 3),
                        static_cast<int32_t>(rng() % 7) - 3, first, first - 2 + static_cast<int32_t>(rng() % 42)});
    }
    TTH_INTERPRETER in;
    for (const auto& d : deltas) Add(in, d[0], {d[1], d[2], d[3], d[4]});
    in.NormaliseDeltas();
    EXPECT_EQ(Listing(in), LiteralNormalise(deltas)) << "trial " << trial;
  }
}

TEST(HintOrdering, AlignmentsOutsideEveryZoneBecomeAlignV) {
  auto g = MakeGlyph({{{0, -13}, {100, -13}, {100, 705}, {0, 705}}});
  // The left bottom point at -13 lies beyond the zone that reaches down to -10, even with the two
  // units of slack that FindZone allows. The point at 705 lies in the second top zone, so its zone
  // number changes from 0 to 1.
  auto font = MakeFont({.bottom = {Zone(0, 10)}, .top = {Zone(500, 10), Zone(700, 10)}});
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g.get(), font.get());
  Add(in, TTH_ALIGNBOTTOM, {0, 0});
  Add(in, TTH_ALIGNTOP, {2, 0});
  Add(in, TTH_ALIGNTOP, {5, 7});  // the advance's phantom point stands at 0
  in.SetPpem(1000);
  in.ReassignZones();
  EXPECT_EQ(Listing(in), (std::vector<std::vector<int32_t>>{{TTH_ALIGNV, 0, 0}, {TTH_ALIGNTOP, 2, 1}, {TTH_ALIGNV, 5, 0}}));
  // The command object has to be replaced by one of the new class; changing only its type number
  // would keep the old behaviour.
  EXPECT_NE(dynamic_cast<TTH_COMMAND_ALIGNV*>(in.Command(0)), nullptr);
}

TEST(HintOrdering, StoreKeepsAnUnchangedBlock) {
  auto g = Row(6);
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g.get(), nullptr);
  Add(in, TTH_SINGLELINKH, {1, 2, -1, 0});
  Add(in, TTH_MIDDLEDELTAH, {2, 1, 9, 12});
  Add(in, TTH_ALIGNH, {1, 0});
  in.StoreCommands(g.get());
  ASSERT_NE(g->hintCommands, nullptr);
  const uint8_t* block = g->hintCommands;
  TTH_INTERPRETER again;
  again.SetFontAndGlyph(g.get(), nullptr);
  again.LoadGlyphCommands(g.get());
  again.StoreCommands(g.get());
  // The address is compared, not the contents: storing an identical list must leave the existing
  // block in place.
  EXPECT_EQ(g->hintCommands, block);
  // The alignment was added last but now stands first, so the list has been put in order on its
  // way through the block.
  EXPECT_EQ(Listing(again)[0], (std::vector<int32_t>{TTH_ALIGNH, 1, 0}));
  Add(again, TTH_ALIGNV, {3, 0});
  again.StoreCommands(g.get());
  EXPECT_EQ(Saved(again), std::vector<uint8_t>(g->hintCommands, g->hintCommands + g->hintCommandsLength));
  again.DeleteCommands();
  // Storing an empty list removes the block: the pointer becomes null and the length 0.
  again.StoreCommands(g.get());
  EXPECT_EQ(g->hintCommands, nullptr);
  EXPECT_EQ(g->hintCommandsLength, 0);
}

TEST(HintQueries, FindAndCompare) {
  auto g = Row(4);
  auto font = MakeFont({.bottom = {Zone(0, 15)}, .top = {Zone(700, 10)}, .vStems = {Stem(80), Stem(120)}});
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g.get(), font.get());
  Add(in, TTH_MIDDLEDELTAH, {2, 2, 9, 12});
  Add(in, TTH_ALIGNBOTTOM, {1, 0});
  Add(in, TTH_SINGLELINKH, {0, 5, 1, -1});
  // Shift 0 matches any shift, and the tolerance of 1 lets size 13 match the range 9 to 12. The
  // next call asks for shift 3 and finds none, since the delta has 2.
  EXPECT_EQ(in.FindDelta(TTH_MIDDLEDELTAH, 2, 0, 13, 13, 1), 0);
  EXPECT_EQ(in.FindDelta(TTH_MIDDLEDELTAH, 2, 3, 10, 10, 0), -1);
  EXPECT_EQ(in.FindAlign(0, 1), 1);
  EXPECT_EQ(in.FindAlign(1, 1), -1);
  EXPECT_EQ(in.FindMover(1, -1, 5), 2);
  EXPECT_EQ(in.FindUser(1, 2, 0), -1);
  // The glyph has four nodes, so the phantom points are numbers 4 and 5.
  EXPECT_EQ(in.MovesPhantomPoint(), 1);  // point 5 is the advance
  EXPECT_EQ(in.HasVerticalCommands(), 1);
  EXPECT_EQ(in.HasVerticalDeltas(), 0);
  // Bottom zones are numbered first, then top zones. A zone accepts two units beyond either edge:
  // the bottom one spans -15 to 0 and takes -17 to 2, the top one spans 700 to 710 and takes 698
  // to 712.
  for (auto [y, zone] : {std::pair{-17, 0}, std::pair{2, 0}, std::pair{-18, -1}, std::pair{698, 1}, std::pair{712, 1},
                         std::pair{713, -1}})
    EXPECT_EQ(in.FindZone(y), zone) << y;
  // The sign of the length is ignored and the nearest stem wins: 85 is closest to 80, and 105 is
  // 15 from 120 but 25 from 80.
  EXPECT_EQ(in.FindStem(1, -85, 0), 0);
  EXPECT_EQ(in.FindStem(1, 105, 0), 1);
  EXPECT_EQ(in.FindStem(1, 300, 0), -1);  // nearer to 120 than to 80, but more than twice it
  EXPECT_EQ(in.FindStem(0, 80, 0), -1);   // no horizontal stems

  auto other = MakeFont({.bottom = {Zone(-5, 10)}, .top = {Zone(700, 20), Zone(710, -10)}, .vStems = {Stem(80)}});
  TTH_INTERPRETER theirs;
  // A font is enough here, since zones and stems are compared without any glyph.
  theirs.SetFont(other.get());
  struct Row {
    int32_t a, b, want;
  } rows[] = {{0, 0, 3}, {1, 1, 3}, {1, 2, 1}, {0, 1, 0}, {5, 0, 0}};
  // The pairs giving 3 share heights: -15 to 0 with -15 to -5, and 700 to 710 with 700 to 720. Two
  // top zones of which one has a negative width give 1. A bottom zone against a top one gives 0,
  // and so does number 5, which does not exist.
  for (const Row& r : rows) EXPECT_EQ(in.CompareZones(theirs, r.a, r.b), r.want) << r.a << " " << r.b;
  EXPECT_EQ(in.SameVStem(theirs, 0, 0), 1);
  EXPECT_EQ(in.SameVStem(theirs, 1, 0), 0);
  // A stem number past the end of the other font's list compares as different.
  EXPECT_EQ(in.SameVStem(theirs, 0, 4), 0);
}
