/*
 * Checks the hint interpreter's arithmetic and commands against numbers worked out by hand. A
 * typical case builds a font and a glyph, binds both to an interpreter, adds commands, runs them
 * at a pixel size and reads the hinted points back. Point coordinates are in 64ths of a pixel, so
 * 512 is 8 pixels, while stem and zone widths are whole pixels. Zones and stems get their pixel
 * values for a size through SetPpem or Run, so a test has to call one of them before reading
 * these. The last two tests compare results instead: a reused interpreter with a new one, and one
 * axis run alone with a whole run.
 */
#include "hint_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <set>

using namespace hinttest;

namespace {

// A square of 100 units with its corner at the origin, top at `top`.
std::unique_ptr<GLYPH> SquareGlyph(int16_t top = 100) { return MakeGlyph({{{0, 0}, {100, 0}, {100, top}, {0, top}}}); }

// Owns the font and the glyph that the interpreter is given as raw pointers. The interpreter is
// declared last and is therefore destroyed first, while both still exist; keep the members in this
// order.
struct Hinter {
  std::unique_ptr<FONT> font;
  std::unique_ptr<GLYPH> glyph;
  TTH_INTERPRETER in;

  Hinter(const FontRecipe& recipe, std::unique_ptr<GLYPH> g) : font(MakeFont(recipe)), glyph(std::move(g)) {
    // The pointer comes from the member, because the parameter g has been moved from and is null
    // by now.
    in.SetFontAndGlyph(glyph.get(), font.get());
  }
};

}  // namespace

// Negative distances mirror positive ones: type 3 takes 70 to 64 + 32 = 96, so -70 gives -96. Type
// 4 works in steps of 32, where 15 still falls to 0 and 16 reaches 32. Type 9 rounds 32 to 64 just
// as type 0 does, and type -1 returns its input unrounded. The last row does not fit the 32-bit
// result and has to saturate instead of wrapping.
TEST(HintRounding, SignSymmetricTypes) {
  struct Row {
    int64_t v;
    int32_t type, want;
  } rows[] = {
      {31, 0, 0},    {32, 0, 64},   {-32, 0, -64}, {95, 1, 64},    {-95, 1, -64}, {1, 2, 64},
      {-1, 2, -64},  {0, 3, 32},    {-70, 3, -96}, {15, 4, 0},     {16, 4, 32},   {-48, 4, -64},
      {32, 9, 64},   {33, -1, 33},  {INT64_MAX / 2, 0, INT32_MAX},
  };
  for (const Row& r : rows) EXPECT_EQ(TthRound(r.v, r.type), r.want) << r.v << " type " << r.type;
}

TEST(HintInterpreter, PointsAreNodesThenPhantoms) {
  auto g = MakeGlyph({{{0, 0}, {50, 80, NODE_OFFCURVE}, {100, 0}}, {{10, 10}, {20, 20}}}, 640);
  auto font = MakeFont({.upm = 2048});
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(g.get(), font.get());
  ASSERT_EQ(in.PointCount(), 7);
  // Both phantom points lie a fiftieth of the em below the baseline, cut to whole units: 2048 / 50
  // is 40, so y is -2560. No size has been set, so a unit counts as 64.
  const int32_t phantomY = -(2048 / 50) * 64;
  // The third number holds the flags: 17 on the first point of each contour and on both phantoms,
  // 2 on the off-curve node, 1 on the rest. Five nodes plus the origin and the advance make the
  // seven points.
  const std::vector<TTH_POINT> want{{0, 0, 17, 0},         {50 * 64, 80 * 64, 2, 0}, {100 * 64, 0, 1, 0},
                                    {640, 640, 17, 0},     {1280, 1280, 1, 0},       {0, phantomY, 17, 0},
                                    {640 * 64, phantomY, 17, 0}};
  EXPECT_EQ(in.points, want);
  EXPECT_EQ(in.unhintedPoints, want);
  // A node of three points: each node still gives its first point.
  auto curve = MakeGlyph({{{0, 0}, {100, 50, NODE_CURVE}, {30, 30}}}, 640);
  in.SetFontAndGlyph(curve.get(), font.get());
  EXPECT_EQ(in.points, (std::vector<TTH_POINT>{{0, 0, 17, 0},
                                               {100 * 64, 50 * 64, 1, 0},
                                               {30 * 64, 30 * 64, 1, 0},
                                               {0, phantomY, 17, 0},
                                               {640 * 64, phantomY, 17, 0}}));
}

TEST(HintInterpreter, CommandClassesMatchEngineShapes) {
  struct Row {
    int32_t type;
    bool horizontal;
    // Only parameters that name points may be reported. An alignment's second parameter is a zone
    // or a rounding type, so 11 is not its point, and a link's third is a stem, so 12 is not.
    // Deltas report nothing in either set although params[0] is the point they shift; code that
    // looks for them has to read params[0] itself.
    std::set<int32_t> uses, moves;  // of the points 10, 11, 12 in params 0, 1, 2
  } rows[] = {
      {TTH_ALIGNTOP, false, {}, {10}},          {TTH_ALIGNBOTTOM, false, {}, {10}},
      {TTH_SINGLELINKH, true, {10}, {11}},      {TTH_SINGLELINKV, false, {10}, {11}},
      {TTH_DOUBLELINKH, true, {}, {10, 11}},    {TTH_DOUBLELINKV, false, {}, {10, 11}},
      {TTH_ALIGNH, true, {}, {10}},             {TTH_ALIGNV, false, {}, {10}},
      {TTH_INTERPOLATEH, true, {11, 12}, {10}}, {TTH_INTERPOLATEV, false, {11, 12}, {10}},
      {TTH_MIDDLEDELTAH, true, {}, {}},         {TTH_MIDDLEDELTAV, false, {}, {}},
      {TTH_FINALDELTAH, true, {}, {}},          {TTH_FINALDELTAV, false, {}, {}},
  };
  TTH_INTERPRETER in;
  TTH_BASIC_INTERPRETER engine;
  for (const Row& r : rows) {
    std::unique_ptr<TTH_COMMAND> c(in.CreateCommand(r.type));
    std::unique_ptr<TTH_COMMAND> e(engine.CreateCommand(r.type));
    ASSERT_TRUE(c && e) << r.type;
    auto* typed = dynamic_cast<TTH_BASIC_COMMAND*>(c.get());
    // The basic interpreter's command serves as the reference for the parameter count, point count
    // and stem position that the typed command must repeat.
    auto* shape = static_cast<TTH_EMPTY_COMMAND*>(e.get());
    ASSERT_TRUE(typed);
    EXPECT_EQ(c->type, r.type);
    EXPECT_EQ(c->paramCount, e->paramCount) << r.type;
    EXPECT_EQ(typed->pointCount, shape->pointCount) << r.type;
    EXPECT_EQ(typed->stemParam, shape->stemParam) << r.type;
    EXPECT_EQ(c->IsHorizontal(), r.horizontal) << r.type;
    EXPECT_EQ(c->IsVertical(), !r.horizontal) << r.type;
    c->params[0] = 10, c->params[1] = 11, c->params[2] = 12;
    for (int32_t p : {10, 11, 12}) {
      EXPECT_EQ(c->UsesPoint(p) != 0, r.uses.count(p) == 1) << r.type << " uses " << p;
      EXPECT_EQ(c->MovesPoint(p) != 0, r.moves.count(p) == 1) << r.type << " moves " << p;
    }
  }
  // Gaps inside the numbering and numbers beyond its ends give null, so callers must test the
  // result before using it.
  for (int32_t type : {0, 9, 12, 15, 19, 24, -1}) EXPECT_EQ(in.CreateCommand(type), nullptr) << type;
}

TEST(HintInterpreter, BlocksLoadAndSaveLikeTheEngine) {
  const std::vector<uint8_t> block{140, 8, 144, 139, 139, 139, 139};
  TTH_INTERPRETER in;
  in.LoadCommands(block.data(), static_cast<int32_t>(block.size()), 0);
  ASSERT_EQ(in.Count(), 1);
  EXPECT_NE(dynamic_cast<TTH_COMMAND_ALIGNV*>(in.Command(0)), nullptr);
  // Comparing bytes rather than commands also catches a save that would load to the same command
  // but is encoded differently.
  EXPECT_EQ(Saved(in), block);
}

TEST(HintInterpreter, ZonesSnapOrRoundAtTwelvePpem) {
  // 720 units at 12 ppem is 553/64; the zone at 700 rounds to 8 pixels.
  for (auto [width, want] : {std::pair{20, 512}, std::pair{100, 576}}) {
    Hinter h({.top = {Zone(700, static_cast<int16_t>(width))}}, SquareGlyph(720));
    Add(h.in, TTH_ALIGNTOP, {2, 0});
    h.in.Run(12, 0);
    // The width is scaled to whole pixels too: 20 units are 0.24 pixels and become 0, 100 units
    // are 1.2 and become 1, which width / 100 happens to equal. With width 0 the point must land
    // on the zone at 512; with one pixel of room it keeps its own rounding, 553 to 576.
    EXPECT_EQ(h.in.topZones[0], (TTH_ZONE{512, width / 100})) << width;
    EXPECT_EQ(h.in.points[2].y, want) << width;
    EXPECT_TRUE(h.in.points[2].flags & TTH_TOUCHED_Y);
  }
}

TEST(HintInterpreter, LinkDistanceTakesStemWithin68) {
  Hinter h({.vStems = {Stem(100)}}, SquareGlyph());
  h.in.SetPpem(12);
  // The stem of 100 units is 1.2 pixels here and rounds to 1, so the rows for stem 0 compare the
  // distance with 64.
  ASSERT_EQ(h.in.vStems, std::vector<int32_t>{1});
  struct Row {
    int32_t stem;
    int64_t d;
    // The result is an absolute distance. With stem 0, 132 is 68 away from 64 and takes the stem,
    // while 133 is 69 away and rounds to 128 by itself. Stem -2 rounds with a minimum of one
    // pixel, so 19 gives 64. Stem -1 and the unknown -7 return the distance unrounded.
    int32_t want;
  } rows[] = {
      {0, 132, 64}, {0, -132, 64}, {0, -4, 64}, {0, 133, 128}, {0, 192, 192},
      {-2, 19, 64}, {-2, 100, 128}, {-1, 19, 19}, {-1, -19, 19}, {-7, 150, 150},
  };
  TTH_COMMAND* link = Add(h.in, TTH_SINGLELINKH, {0, 1, 0, -1});
  for (const Row& r : rows) {
    link->params[2] = r.stem;
    EXPECT_EQ(h.in.LinkDistanceH(*link, r.d), r.want) << r.stem << " " << r.d;
  }
}

TEST(HintInterpreter, StemPixelsFromThresholdsOrRounding) {
  Hinter h({.hStems = {Stem(50, {10, 20, 30, 40}), Stem(100)}}, SquareGlyph());
  struct Row {
    // The first stem follows its thresholds: at 10 ppem it becomes 2 pixels although 50 units are
    // only half a pixel, and each further threshold adds one, up to 5 at 40. At 200 ppem it has
    // the plain rounded width, 50 * 200 / 1000 = 10. The second stem is rounded throughout.
    // Neither falls below 1, even at ppem 0.
    int32_t ppem, thresholded, rounded;
  } rows[] = {{9, 1, 1}, {10, 2, 1}, {19, 2, 2}, {20, 3, 2}, {39, 4, 4}, {40, 5, 4}, {200, 10, 20}, {0, 1, 1}};
  for (const Row& r : rows) {
    h.in.SetPpem(r.ppem);
    EXPECT_EQ(h.in.hStems, (std::vector<int32_t>{r.thresholded, r.rounded})) << r.ppem;
  }
}

TEST(HintInterpreter, UntouchedPointsAndDeltas) {
  // At ppem = upm a point's coordinate is its units × 64.
  struct Row {
    const char* name;
    // Each command is a type, point, shift, first size and last size. Shifts count eighths of a
    // pixel, so 8 adds 64.
    std::vector<std::vector<int32_t>> commands;
    // With one touched point the whole contour moves by its 64. With two, points 2 and 3 follow
    // the touched point that shares their unhinted x: 6400 becomes 6464 and 0 becomes -64.
    std::vector<int32_t> wantX;  // points 0..3
    bool touched0;
  } rows[] = {
      {"one touched point carries its contour", {{TTH_MIDDLEDELTAH, 0, 8, 1000, 1000}}, {64, 6464, 6464, 64}, true},
      {"middle delta outside its sizes", {{TTH_MIDDLEDELTAH, 0, 8, 9, 999}}, {0, 6400, 6400, 0}, false},
      {"final delta after the interpolation", {{TTH_FINALDELTAH, 0, -8, 1000, 1000}}, {-64, 6400, 6400, 0}, false},
      {"two touched points stretch the rest",
       {{TTH_MIDDLEDELTAH, 0, -8, 0, 2000}, {TTH_MIDDLEDELTAH, 1, 8, 0, 2000}},
       {-64, 6464, 6464, -64},
       true},
  };
  for (const Row& r : rows) {
    Hinter h({}, SquareGlyph());
    for (const auto& c : r.commands) Add(h.in, c[0], {c[1], c[2], c[3], c[4]});
    h.in.Run(1000, 0);
    for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(h.in.points[p].x, r.wantX[p]) << r.name << " point " << p;
    // A final delta moves its point after the untouched ones have been interpolated, so its
    // neighbours stay where they are and the touched flag remains clear.
    EXPECT_EQ((h.in.points[0].flags & TTH_TOUCHED_X) != 0, r.touched0) << r.name;
  }
}

TEST(HintInterpreter, InterpolationExtrapolatesLinearly) {
  Hinter h({}, MakeGlyph({{{0, 0}, {100, 0}, {300, 0}}}));
  Add(h.in, TTH_MIDDLEDELTAH, {1, 8, 1000, 1000});
  Add(h.in, TTH_INTERPOLATEH, {2, 0, 1, -1});
  h.in.Run(1000, 0);
  // Point 2 lies outside its two references, at three times their distance. The delta stretches
  // that distance from 6400 to 6464, so the point must go from 19200 to 19392, not merely shift by
  // 64.
  EXPECT_EQ(h.in.points[2].x, 3 * 6464);
}

TEST(HintInterpreter, DoubleLinkKeepsTheNearerRoundedPoint) {
  // At 10 ppem the points lie at 45/64 and 146/64: the second is 18/64 from the grid, the
  // first 19/64, so the second keeps its rounded place and the first follows at 2 pixels.
  Hinter h({}, MakeGlyph({{{70, 0}, {228, 0}, {228, 50}}}));
  Add(h.in, TTH_DOUBLELINKH, {0, 1, -1});
  h.in.Run(10, 0);
  // The points are 101/64 apart, which rounds to 128. The first therefore lands at 128 - 128 = 0,
  // not at 64, where its own rounding would have put it.
  EXPECT_EQ(h.in.points[0].x, 0);
  EXPECT_EQ(h.in.points[1].x, 128);
  // Combining both flag words with the mask leaves a bit only if both points are touched.
  EXPECT_TRUE(h.in.points[0].flags & h.in.points[1].flags & TTH_TOUCHED_X);
}

// Numbers from a hostile block: nothing grows, nothing overflows, nothing reads outside.
TEST(HintInterpreter, OutOfRangeNumbersReadAsZeroEntries) {
  Hinter h({.top = {Zone(700, 1)}, .vStems = {Stem(100)}}, SquareGlyph(720));
  Add(h.in, TTH_ALIGNTOP, {2, 5});
  Add(h.in, TTH_ALIGNTOP, {3, -3});
  Add(h.in, TTH_SINGLELINKH, {0, 1, 1 << 30, -1});
  Add(h.in, TTH_ALIGNH, {1000, 0});
  Add(h.in, TTH_INTERPOLATEV, {0, -1, 99999, 0});
  // Size 12 lies within both delta ranges, so these shifts do apply. Eight 64ths per step would
  // carry them far past 32 bits; the coordinates must stop at INT_MAX and INT_MIN.
  Add(h.in, TTH_MIDDLEDELTAV, {1, INT_MAX, INT_MIN, INT_MAX});
  Add(h.in, TTH_FINALDELTAH, {1, INT_MIN, 0, INT_MAX});
  h.in.Run(12, 0);
  // Looking up zones 5 and -3 or stem 1 << 30 must leave the tables at the one entry each that the
  // font supplied.
  EXPECT_EQ(h.in.topZones.size(), 1u);
  EXPECT_EQ(h.in.vStems.size(), 1u);
  EXPECT_EQ(h.in.points[2].y, 0);  // the zero zone: width 0 at position 0
  EXPECT_EQ(h.in.points[3].y, 0);
  EXPECT_EQ(h.in.points[1].x, INT_MIN);
  EXPECT_EQ(h.in.points[1].y, INT_MAX);
}

TEST(HintInterpreter, ZonePositionsBeyond511PixelsKeepTheirValue) {
  Hinter h({.top = {Zone(1000, 1)}}, SquareGlyph(1000));
  Add(h.in, TTH_ALIGNTOP, {2, 0});
  h.in.Run(600, 0);
  // 600 pixels are 38400 in 64ths, more than a signed 16-bit number can hold, so the position
  // needs a wider type all the way to the aligned point.
  EXPECT_EQ(h.in.topZones[0].position, 600 * 64);
  EXPECT_EQ(h.in.points[2].y, 600 * 64);
}

TEST(HintInterpreter, ZoneDeltaMovesTheZoneAtItsSize) {
  Hinter h({.bottom = {Zone(0, 10)}, .top = {Zone(700, 10)}}, SquareGlyph(700));
  // The delta counts eighths of a pixel, so -16 lowers the zone by 128. It belongs to size 12
  // alone: at 13 the zone is at 9.1 pixels and rounds to 576.
  h.font->ttInfo.SetZoneDelta(1, 12, -16);  // top zone 0 is zone 1 after the bottom zone
  h.in.SetPpem(12);
  EXPECT_EQ(h.in.topZones[0].position, 512 - 128);
  EXPECT_EQ(h.in.bottomZones[0].position, 0);
  h.in.SetPpem(13);
  EXPECT_EQ(h.in.topZones[0].position, 576);
}

TEST(HintInterpreter, PrepareChecksStemsAndShortLinks) {
  struct Row {
    const char* name;
    // The first node is at x = 0, so childX is the link's length in units. At 20 ppem one unit is
    // 1.28/64 of a pixel and counts as short, while three units, 3.84/64, do not.
    int16_t childX;
    int32_t type, stem, ppem, want;
  } rows[] = {
      {"fitting stem kept", 100, TTH_SINGLELINKH, 0, -1, 0},
      {"stem three times too wide dropped", 100, TTH_DOUBLELINKH, 1, -1, -1},
      {"zero length drops the stem", 0, TTH_SINGLELINKH, 0, 20, -1},
      {"short link loses its minimum", 1, TTH_SINGLELINKH, -2, 20, -1},
      {"three units at 20 ppem is not short", 3, TTH_SINGLELINKH, -2, 20, -2},
      {"double links have no short rule", 1, TTH_DOUBLELINKH, -2, 20, -2},
  };
  for (const Row& r : rows) {
    Hinter h({.vStems = {Stem(100), Stem(300)}}, MakeGlyph({{{0, 0}, {r.childX, 0}, {0, 50}}}));
    if (r.ppem >= 0) h.in.SetPpem(r.ppem);  // else no size yet: ratio 1
    TTH_COMMAND* c = Add(h.in, r.type, {0, 1, r.stem, -1});
    // Prepare rewrites the command's own stem parameter, where -1 means no stem, so the check
    // reads the command and no run is needed.
    c->Prepare(h.in);
    EXPECT_EQ(c->params[2], r.want) << r.name;
  }
}

TEST(HintInterpreter, RunSeesTheGlyphAsEditedSinceTheLastRun) {
  struct Row {
    const char* name;
    // The edits change the glyph or the origin without telling the interpreter, which has to
    // notice them by itself at the next Run.
    void (*edit)(GLYPH&, TTH_INTERPRETER&);
  } rows[] = {
      {"nothing", [](GLYPH&, TTH_INTERPRETER&) {}},
      {"a node moved", [](GLYPH& g, TTH_INTERPRETER&) { NODE::SetPoint(g.GetNode(2), 1, 0, 0, {130, 170}); }},
      {"a node made off-curve", [](GLYPH& g, TTH_INTERPRETER&) { g.GetNode(1)[0] = NODE_OFFCURVE; }},
      {"the advance", [](GLYPH& g, TTH_INTERPRETER&) { g.metrics[0].x = 480; }},
      {"the origin", [](GLYPH&, TTH_INTERPRETER& in) { in.originX = 7, in.originY = -3; }},
      {"a node appended",
       [](GLYPH& g, TTH_INTERPRETER&) {
         NODE node;
         node.Init();
         NODE::SetHeader(node.bytes, NODE_LINE);
         NODE::SetPoint(node.bytes, 1, 0, 0, {40, 90});
         g.AppendNode(node.bytes);
       }},
  };
  const FontRecipe recipe{.upm = 1000, .top = {Zone(100, 20)}, .vStems = {Stem(60)}};
  auto commands = [](TTH_INTERPRETER& in) {
    Add(in, TTH_ALIGNTOP, {2, 0});
    Add(in, TTH_SINGLELINKH, {0, 1, 0, -1});
    Add(in, TTH_MIDDLEDELTAV, {3, 8, 9, 20});
  };
  for (const Row& r : rows) {
    Hinter h(recipe, SquareGlyph());
    commands(h.in);
    h.in.Run(12, 0);
    r.edit(*h.glyph, h.in);
    // Repeating size 12 makes sure that an unchanged size is not mistaken for an unchanged glyph;
    // the run at 17 then scales the edited outline anew.
    h.in.Run(12, 0);
    h.in.Run(17, 0);

    TTH_INTERPRETER fresh;
    // The origin is held by the interpreter, not by the glyph, so the new one needs it copied or
    // the origin row could not match.
    fresh.originX = h.in.originX, fresh.originY = h.in.originY;
    fresh.SetFontAndGlyph(h.glyph.get(), h.font.get());
    commands(fresh);
    fresh.Run(17, 0);
    EXPECT_EQ(h.in.unhintedPoints, fresh.unhintedPoints) << r.name;
    EXPECT_EQ(h.in.points, fresh.points) << r.name;
  }
}

// Random lists of every kind on an irregular glyph: one axis run alone gives each point the
// coordinate a whole run gives it, touched or not, and so do the moves over a range of sizes.
TEST(HintInterpreter, OneAxisRunGivesTheWholeRunsCoordinate) {
  // The fixed seed makes every trial repeatable. Adding or removing a call to rng changes all the
  // lists that follow.
  std::mt19937 rng(117);
  const FontRecipe recipe{.upm = 1000,
                          .bottom = {Zone(0, 20)},
                          .top = {Zone(420, 30)},
                          .hStems = {Stem(60)},
                          .vStems = {Stem(80, {10, 20, 30, 40})}};
  Hinter h(recipe, MakeGlyph({{{0, 0}, {180, 10}, {170, 330}, {90, 420, NODE_OFFCURVE}, {10, 300}},
                              {{40, 60}, {130, 70}, {120, 250}, {60, 240}, {50, 150, NODE_OFFCURVE}}},
                             520));
  const int32_t types[] = {TTH_ALIGNH,       TTH_ALIGNV,       TTH_ALIGNTOP,     TTH_ALIGNBOTTOM,  TTH_SINGLELINKH,
                           TTH_SINGLELINKV,  TTH_DOUBLELINKH,  TTH_DOUBLELINKV,  TTH_INTERPOLATEH, TTH_INTERPOLATEV,
                           TTH_MIDDLEDELTAH, TTH_MIDDLEDELTAV, TTH_FINALDELTAH,  TTH_FINALDELTAV};
  // The two extra indexes are the phantom points, which commands may move or refer to like nodes.
  const int32_t points = h.glyph->NodeCount() + 2;
  for (int32_t trial = 0; trial < 60; ++trial) {
    // The interpreter is kept between trials, so anything left over from an earlier list would
    // show up as a difference.
    h.in.DeleteCommands();
    auto point = [&] { return static_cast<int32_t>(rng() % static_cast<uint32_t>(points)); };
    const int32_t count = static_cast<int32_t>(rng() % 12);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t type = types[rng() % std::size(types)];
      const int32_t a = point(), b = point(), c = point(), rounding = static_cast<int32_t>(rng() % 4) - 1;
      if (type >= TTH_MIDDLEDELTAH)
        Add(h.in, type, {a, static_cast<int32_t>(rng() % 17) - 8, 9 + static_cast<int32_t>(rng() % 6), 14});
      else if (type == TTH_ALIGNTOP || type == TTH_ALIGNBOTTOM)
        Add(h.in, type, {a, 0});
      else if (type == TTH_ALIGNH || type == TTH_ALIGNV)
        Add(h.in, type, {a, rounding});
      else if (type == TTH_INTERPOLATEH || type == TTH_INTERPOLATEV)
        Add(h.in, type, {a, b, c, rounding});
      else
        Add(h.in, type, {a, b, static_cast<int32_t>(rng() % 3) - 2, rounding});
    }
    for (int32_t size : {9, 12, 14}) {
      h.in.Run(size, 0);
      // This must be a copy: the single-axis runs below use the same interpreter and may overwrite
      // its points.
      const std::vector<TTH_POINT> whole = h.in.points;
      for (int32_t p = 0; p < points; ++p) {
        EXPECT_EQ(h.in.RunAxisFor(size, p, true), whole[static_cast<size_t>(p)].x) << "trial " << trial << " point " << p;
        EXPECT_EQ(h.in.RunAxisFor(size, p, false), whole[static_cast<size_t>(p)].y) << "trial " << trial << " point " << p;
      }
    }
    // The moves over a range of sizes at once: as one size at a time, 0 outside the points.
    for (const bool horizontal : {true, false}) {
      // The loop goes one index past either end, where the moves must be 0.
      for (int32_t p = -1; p <= points; ++p) {
        // One entry for each size from 9 to 16, indexed by size - 9. The deltas end at 14, so the
        // range also covers sizes they do not reach.
        int64_t moves[16 - 9 + 1];
        h.in.RunAxisMoves(9, 16, p, horizontal, moves);
        for (int32_t size = 9; size <= 16; ++size) {
          int64_t expected = 0;
          if (p >= 0 && p < points) {
            const int64_t hinted = h.in.RunAxisFor(size, p, horizontal);
            // Read only after RunAxisFor, so that the unhinted points are those of the same size
            // as the hinted coordinate.
            const TTH_POINT& unhinted = h.in.unhintedPoints[static_cast<size_t>(p)];
            expected = hinted - (horizontal ? unhinted.x : unhinted.y);
          }
          EXPECT_EQ(moves[size - 9], expected) << "trial " << trial << " point " << p << " size " << size;
        }
      }
    }
  }
}
