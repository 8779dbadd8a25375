#include "engine/overlap.h"

#include "engine/contour.h"
#include "engine/simple_iterator.h"
#include "overlap_fixtures.h"
#include "platform/core/profile_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using enginetest::Box;
using enginetest::DoubleArea;
using enginetest::Feed;
using enginetest::Ring;
using enginetest::RingTexts;
using enginetest::Rings;

Ring Reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// The rings as sorted texts; unoriented ones are compared in their counter-clockwise form.
std::vector<std::string> Texts(std::vector<Ring> rings, bool oriented) {
  if (!oriented)
    for (Ring& r : rings)
      if (DoubleArea(r) < 0) r = Reversed(r);
  return RingTexts(rings);
}

TEST(Overlap, RulesOnSimpleFigures) {
  struct Case {
    const char* what;
    std::vector<Ring> input;
    int32_t flags;
    std::vector<Ring> kept, dropped;
  };
  const Ring a = Box(0, 0, 10, 10), b = Box(20, 0, 30, 10), inner = Box(3, 3, 6, 6);
  const Ring triangle = {{0, 0}, {1, 4}, {0, 4}}, nearby = {{1, 3}, {2, 0}, {3, 3}};
  const Case cases[] = {
      {"empty", {}, 0, {}, {}},
      {"disjoint squares", {a, b}, 0, {a, b}, {}},
      {"disjoint clockwise squares oriented", {Reversed(a), Reversed(b)}, 2, {a, b}, {}},
      {"nested, nonzero", {a, inner}, 0, {a}, {inner}},
      {"nested, even-odd", {a, inner}, 1, {a, inner}, {}},
      {"nested, even-odd oriented", {a, inner}, 3, {a, Reversed(inner)}, {}},
      {"nested opposite, nonzero", {a, Reversed(inner)}, 0, {a, inner}, {}},
      {"doubled, even-odd", {a, a}, 1, {}, {a, a}},
      {"doubled, nonzero", {a, a}, 0, {a}, {a}},
      {"figure-eight", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 0, {{{0, 0}, {5, 5}, {0, 10}}, {{5, 5}, {10, 10}, {10, 0}}}, {}},
      {"overlapping squares", {a, Box(5, 5, 15, 15)}, 0,
       {{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}}}, {Box(5, 5, 10, 10)}},
      {"a shared edge", {a, Box(10, 0, 20, 10)}, 0, {Box(0, 0, 20, 10)}, {}},
      {"a flat spike", {{{0, 0}, {10, 0}, {10, 10}, {10, 20}, {10, 10}, {0, 10}}}, 0, {a}, {}},
      {"touching itself at its first point", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {-10, 0}, {-10, -10}}}, 0,
       {{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {-10, 0}, {-10, -10}}}, {}},
      {"touching at a corner, oriented", {a, Box(10, 10, 20, 20)}, 2, {a, Box(10, 10, 20, 20)}, {}},
      // The lines of (0,0)-(1,4) and (1,3)-(2,3) meet at (0.75, 3), a quarter unit short of
      // the second edge: rounded half down (doubled, 1.5 to 1) the point falls outside that
      // edge's box, and neither edge may be cut (rounded up, the first would bend to (1,3)).
      {"a crossing rounded outside an edge's box", {triangle, nearby}, 0, {triangle, nearby}, {}},
  };
  for (const Case& c : cases) {
    OVERLAP o;
    Feed(o, c.input);
    ASSERT_EQ(o.RemoveOverlap(c.flags), 0) << c.what;
    const bool oriented = c.flags & 2;
    EXPECT_EQ(Texts(Rings(o.Kept()), oriented), Texts(c.kept, oriented)) << c.what;
    EXPECT_EQ(Texts(Rings(o.Dropped()), false), Texts(c.dropped, false)) << c.what;
  }
}

}  // namespace

namespace {

TEST(Overlap, UniteAndSubtract) {
  {
    OVERLAP a, b;
    Feed(a, {Box(0, 0, 10, 10)});
    Feed(b, {Box(5, 5, 15, 15)});
    ASSERT_EQ(a.Unite(b, 0), 0);
    EXPECT_EQ(Texts(Rings(a.Kept()), false),
              Texts({{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}}}, false));
    EXPECT_EQ(Texts(Rings(a.Dropped()), false), Texts({Box(5, 5, 10, 10)}, false));
    EXPECT_TRUE(Rings(b.Kept()).empty());
  }
  {
    // The subtracted square covers the right half and reaches beyond it.
    OVERLAP a, b;
    Feed(a, {Box(0, 0, 10, 10)});
    Feed(b, {Box(5, -5, 15, 15)});
    ASSERT_EQ(a.Subtract(b, 0), 0);
    EXPECT_EQ(Texts(Rings(a.Kept()), true), Texts({Box(0, 0, 5, 10)}, true));
    bool restOfB = false;
    for (const Ring& r : Rings(a.Dropped()))
      restOfB |= std::count(r.begin(), r.end(), IPOINT{15, -5}) && std::count(r.begin(), r.end(), IPOINT{15, 15});
    EXPECT_TRUE(restOfB);
  }
  {
    // A hole cut into a square keeps its place, clockwise.
    OVERLAP a, b;
    Feed(a, {Box(0, 0, 10, 10)});
    Feed(b, {Reversed(Box(3, 3, 6, 6))});
    ASSERT_EQ(a.Subtract(b, 0), 0);
    EXPECT_EQ(Texts(Rings(a.Kept()), true), Texts({Box(0, 0, 10, 10), Reversed(Box(3, 3, 6, 6))}, true));
  }
}

TEST(Overlap, InputOutsideTheProtocolIsIgnored) {
  OVERLAP o;
  o.Begin();
  o.LineTo({50, 50});  // before any MoveTo
  enginetest::FeedPolygon(o, Box(0, 0, 10, 10));
  o.MoveTo({0, 0}, 0);  // left open: End closes it
  o.LineTo({-10, 0});
  o.LineTo({-10, -10});
  o.End();
  enginetest::FeedPolygon(o, Box(100, 100, 110, 110));  // after End
  o.End();
  ASSERT_EQ(o.RemoveOverlap(0), 0);
  EXPECT_EQ(Texts(Rings(o.Kept()), false), Texts({Box(0, 0, 10, 10), {{0, 0}, {-10, 0}, {-10, -10}}}, false));
}

// A MoveTo that leaves the contour before it open leaves a path with two loose ends. Where
// one of them meets a square's corner, three edge ends meet: the vertex is logged and its
// last entry, the arriving end of the path, is dropped, so the square still closes (had a
// square's end gone, the path would run into it). The path, broken off there, is closed
// onto its first edge as any chain that breaks off.
TEST(Overlap, AVertexWithAnOddNumberOfEdgeEndsIsLoggedAndLosesOne) {
  plat::ProfileStore profile;
  plat::Profile* previous = plat::SetAppProfile(&profile);
  lumitest::TempDir dir;
  profile.WriteInt("Log", "ErrFileSize", 1);
  profile.WriteString("Log", "ErrLogPath", (dir / "err.log").string());
  OVERLAP o;
  o.Begin();
  o.MoveTo({0, 0}, 0);
  o.LineTo({10, 0});
  o.LineTo({10, 10});
  enginetest::FeedPolygon(o, Box(10, 10, 20, 20));
  o.End();
  const int32_t code = o.RemoveOverlap(0);
  plat::SetAppProfile(previous);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Texts(Rings(o.Kept()), false), Texts({Box(10, 10, 20, 20), {{0, 0}, {10, 0}, {10, 10}}}, false));
  EXPECT_TRUE(Rings(o.Dropped()).empty());
  const auto log = lumitest::ReadFileBytes(dir / "err.log");
  const std::string text(log.begin(), log.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("  an odd display.len"), std::string::npos) << text;
}

TEST(Overlap, ErrorsLeaveEmptyResults) {
  OVERLAP o;
  Feed(o, {Box(0, 0, 10, 10)});
  ASSERT_EQ(o.RemoveOverlap(0), 0);
  ASSERT_EQ(Rings(o.Kept()).size(), 1u);
  // 2^20 input units are 2^21 doubled.
  Feed(o, {Box(0, 0, 10, 10), Box(0, 0, 1 << 20, 10)});
  EXPECT_EQ(o.RemoveOverlap(0), 10006);
  EXPECT_TRUE(Rings(o.Kept()).empty());
  EXPECT_TRUE(Rings(o.Dropped()).empty());
  Feed(o, {Box(-(1 << 20) + 1, 0, (1 << 20) - 1, 10)});
  EXPECT_EQ(o.RemoveOverlap(0), 0);

  OVERLAP a, b;
  Feed(a, {Box(0, 0, 10, 10)});
  Feed(b, {Box(0, 0, 10, -(1 << 20))});
  EXPECT_EQ(a.Unite(b, 0), 10006);
  EXPECT_TRUE(Rings(a.Kept()).empty());
  // The object works again after Begin.
  Feed(a, {Box(0, 0, 10, 10)});
  Feed(b, {Box(5, 0, 20, 10)});
  EXPECT_EQ(a.Unite(b, 0), 0);
  EXPECT_EQ(Texts(Rings(a.Kept()), false), Texts({Box(0, 0, 20, 10)}, false));
}

TEST(Overlap, CrossingsRoundHalvesDown) {
  // A strip crosses a slope of 3/4: at x = 1 the crossing lies at y = 0.75 (1.5 doubled,
  // which rounds to 1 doubled and so to 0); mirrored, -1.5 doubled rounds to -2, giving -1.
  struct Case {
    int32_t sign;
    IPOINT corner;
  };
  for (const Case c : {Case{1, {1, 0}}, Case{-1, {1, -1}}}) {
    const int32_t s = c.sign;
    Ring slope = {{0, 0}, {4, 3 * s}, {4, 10 * s}, {0, 10 * s}};
    Ring strip = Box(1, -5, 2, 5);
    if (s < 0) slope = Reversed(slope);
    OVERLAP o;
    Feed(o, {slope, strip});
    ASSERT_EQ(o.RemoveOverlap(0), 0);
    const auto kept = Rings(o.Kept());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::count(kept[0].begin(), kept[0].end(), c.corner), 1) << enginetest::Text(kept[0]);
  }
}

// Rounding a crossing to whole units moves the pieces of its edges a little, and a piece
// can then cross an edge the sweep compared before. Without another look these come out as
// rings that cross each other.
TEST(Overlap, RoundedCrossingsLeaveNoRingsCrossing) {
  struct Case {
    Ring input;
    std::vector<Ring> kept;
  };
  const Case cases[] = {
      {{{9, 10}, {7, 7}, {11, 8}, {3, 6}, {12, 1}}, {{{3, 6}, {12, 1}, {9, 10}, {7, 7}}}},
      {{{11, 12}, {12, 3}, {3, 1}, {12, 3}, {4, 1}}, {{{4, 1}, {11, 12}, {12, 3}}}},
  };
  auto orientation = [](const IPOINT& a, const IPOINT& b, const IPOINT& c) {
    const int64_t v = (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  };
  for (const Case& c : cases) {
    OVERLAP o;
    Feed(o, {c.input});
    ASSERT_EQ(o.RemoveOverlap(0), 0);
    const auto kept = Rings(o.Kept());
    EXPECT_EQ(Texts(kept, false), Texts(c.kept, false));
    std::vector<std::pair<IPOINT, IPOINT>> sides;
    for (const Ring& r : kept)
      for (size_t i = 0; i < r.size(); ++i) sides.push_back({r[i], r[(i + 1) % r.size()]});
    for (size_t i = 0; i < sides.size(); ++i)
      for (size_t j = i + 1; j < sides.size(); ++j) {
        const auto [a, b] = sides[i];
        const auto [p, q] = sides[j];
        EXPECT_FALSE(orientation(a, b, p) * orientation(a, b, q) < 0 && orientation(p, q, a) * orientation(p, q, b) < 0)
            << enginetest::Text({a, b}) << " crosses " << enginetest::Text({p, q});
      }
  }
}

}  // namespace

namespace {

// Windings 1, 0 and -1 nested: the inner square is filled under the nonzero rule although
// it runs clockwise. Oriented results must turn it round, or a union would cancel it.
TEST(Overlap, OrientedFillsRunCounterClockwiseWhateverTheirWinding) {
  const std::vector<Ring> nested = {Box(0, 0, 30, 30), Reversed(Box(5, 5, 25, 25)), Reversed(Box(10, 10, 20, 20))};
  const std::vector<Ring> want = {Box(0, 0, 30, 30), Reversed(Box(5, 5, 25, 25)), Box(10, 10, 20, 20)};
  {
    OVERLAP o;
    Feed(o, nested);
    ASSERT_EQ(o.RemoveOverlap(OVERLAP::kOriented), 0);
    EXPECT_EQ(Texts(Rings(o.Kept()), true), Texts(want, true));
  }
  {
    OVERLAP a, b;
    Feed(a, nested);
    Feed(b, {Box(12, 12, 18, 18)});
    ASSERT_EQ(a.Unite(b, 0), 0);
    EXPECT_EQ(Texts(Rings(a.Kept()), false), Texts(want, false));
  }
}

}  // namespace

namespace {

// Curves come out as pieces of the curves that went in: every point of the results lies on
// one of the two input circles.
TEST(Overlap, CurvesAreCutIntoPiecesOfThemselves) {
  struct Pieces : CONTOUR_ITERATOR {
    explicit Pieces(int32_t n) : samples(n) {}
    void Begin() override {}
    void MoveTo(const IPOINT&, int32_t) override { ++rings; }
    void QuadTo(const QBEZIER& q, int32_t) override {
      for (int32_t k = 0; k <= samples; ++k) points.push_back(q.Evaluate(double(k) / samples) * 0.5);
    }
    void CurveTo(const BEZIER& b) override {
      for (int32_t k = 0; k <= samples; ++k) points.push_back(b.Evaluate(double(k) / samples));
    }
    void Line(const ILINE&) override { ++lines; }
    void LineTo(const IPOINT&) override { ++lines; }
    int32_t Close() override { return 0; }
    int32_t End() override { return 0; }
    int32_t samples, rings = 0, lines = 0;
    std::vector<DPOINT> points;
  };
  const int32_t r = 1000;
  for (bool quadratic : {false, true}) {
    auto feed = [&](CONTOUR_ITERATOR& to) {
      for (int32_t cx : {0, 1300}) {
        to.MoveTo({cx + r, 0}, 0);
        if (quadratic) {
          // Eight quadratics at doubled coordinates.
          const double c = r / std::cos(M_PI / 8);
          auto at = [&](double radius, double angle) {
            return IPOINT{int32_t(std::lround(2 * (cx + radius * std::cos(angle)))),
                          int32_t(std::lround(2 * radius * std::sin(angle)))};
          };
          for (int32_t k = 0; k < 8; ++k)
            to.QuadTo({at(r, k * M_PI / 4), at(c, (k + 0.5) * M_PI / 4), at(r, (k + 1) * M_PI / 4)}, 1);
        } else {
          const int32_t h = int32_t(std::lround(0.5523 * r));
          to.CurveTo({{cx + r, 0}, {cx + r, h}, {cx + h, r}, {cx, r}});
          to.CurveTo({{cx, r}, {cx - h, r}, {cx - r, h}, {cx - r, 0}});
          to.CurveTo({{cx - r, 0}, {cx - r, -h}, {cx - h, -r}, {cx, -r}});
          to.CurveTo({{cx, -r}, {cx + h, -r}, {cx + r, -h}, {cx + r, 0}});
        }
        to.Close();
      }
    };
    Pieces input(4000);
    feed(input);
    OVERLAP o;
    o.Begin();
    feed(o);
    o.End();
    ASSERT_EQ(o.RemoveOverlap(0), 0);
    for (const OLGLYPH* result : {&o.Kept(), &o.Dropped()}) {
      Pieces p(16);
      result->Emit(p);
      EXPECT_EQ(p.rings, 1);
      EXPECT_EQ(p.lines, 0);
      ASSERT_FALSE(p.points.empty());
      double worst = 0;
      for (const DPOINT& q : p.points) {
        double best = 1e300;
        for (const DPOINT& s : input.points) best = std::min(best, std::hypot(q.x - s.x, q.y - s.y));
        worst = std::max(worst, best);
      }
      EXPECT_LT(worst, 1.5) << (quadratic ? "quadratic" : "cubic");
    }
  }
}

}  // namespace

namespace {

TEST(Overlap, CoordinatesReachingTheSixteenBitLimitsStayExact) {
  const int32_t m = 32767;
  struct Case {
    const char* what;
    std::vector<Ring> input, kept;
  };
  const Case cases[] = {
      {"overlapping boxes", {Box(-m, -m, 32000, 32000), Box(-32000, -32000, m, m)},
       {{{-m, -m}, {32000, -m}, {32000, -32000}, {m, -32000}, {m, m}, {-32000, m}, {-32000, 32000}, {-m, 32000}}}},
      {"figure-eight", {{{-m, -m}, {m, m}, {m, -m}, {-m, m}}}, {{{-m, -m}, {0, 0}, {-m, m}}, {{0, 0}, {m, m}, {m, -m}}}},
  };
  for (const Case& c : cases) {
    OVERLAP o;
    Feed(o, c.input);
    ASSERT_EQ(o.RemoveOverlap(0), 0) << c.what;
    EXPECT_EQ(Texts(Rings(o.Kept()), false), Texts(c.kept, false)) << c.what;
  }
}

// A page of 140 x 140 squares that overlap their neighbours gives far more than 65536
// event points; every edge must still reach a ring, leaving the one rectangle round all.
TEST(Overlap, LargeOutlinesComeOutWhole) {
  std::vector<Ring> squares;
  const int32_t n = 140;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) squares.push_back(Box(10 * i, 10 * j, 10 * i + 12, 10 * j + 12));
  OVERLAP o;
  Feed(o, squares);
  ASSERT_EQ(o.RemoveOverlap(OVERLAP::kOriented), 0);
  EXPECT_EQ(Texts(Rings(o.Kept()), true), Texts({Box(0, 0, 10 * (n - 1) + 12, 10 * (n - 1) + 12)}, true));
}

}  // namespace
