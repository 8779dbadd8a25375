#include "engine/overlap/overlap.h"

#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/outline/simple_iterator.h"
#include "engine/tracer/trace_request.h"
#include "outline_raster.h"
#include "overlap_fixtures.h"
#include "platform/core/profile_store.h"
#include "test_support.h"
#include "../tracer/trace_fixtures.h"
#include "traced_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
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

// Curves from one far point that run within a unit of each other for thousands of units:
// rounding a crossing turns a piece past its neighbour, and the sweep went over the whole
// outline pass after pass, each moving the next crossing on by one unit (546 passes). It must
// settle within a few passes, on the rings that the slow walk found, up to slivers less than a
// unit wide along the curves.
TEST(Overlap, CurvesNearlyCoincidentForLongSettleQuickly) {
  const IPOINT far = {983040, 0};
  OVERLAP o;
  o.Begin();
  for (const IPOINT end : {IPOINT{40, 0}, IPOINT{0, 0}, IPOINT{480, 0}}) {
    o.MoveTo(far, 0);
    QBEZIER q;
    q.s = far * 2;
    q.c = IPOINT{240, 240};
    q.e = end * 2;
    o.QuadTo(q, 1);
    o.Close();
  }
  o.MoveTo(far, 0);
  BEZIER loop;
  loop.Set(far, {40, 120}, {16, 0}, {40, 120});
  o.CurveTo(loop);
  o.Close();
  // Apart from them, squares that every pass goes over again.
  for (int32_t i = 0; i < 1000; ++i) enginetest::FeedPolygon(o, Box(1000 * i, 1000, 1000 * i + 10, 1010));
  o.End();
  ASSERT_EQ(o.RemoveOverlap(0), 0);
  EXPECT_LE(o.LastWork().passes, 10);
  auto areas = [](const std::vector<Ring>& rings) {  // of the curves' rings
    std::vector<int64_t> out;
    for (const Ring& r : rings)
      if (r[0].y < 1000) out.push_back(DoubleArea(r));
    std::sort(out.begin(), out.end());
    return out;
  };
  auto near = [&](const std::vector<int64_t>& got, const std::vector<int64_t>& want) {
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = std::llabs(got[i] - want[i]) < 2 * int64_t{far.x};
    return same;
  };
  const auto kept = areas(Rings(o.Kept())), dropped = areas(Rings(o.Dropped()));
  EXPECT_TRUE(near(kept, {-27701482, 66608002})) << ::testing::PrintToString(kept);
  EXPECT_TRUE(near(dropped, {62668227, 64598125})) << ::testing::PrintToString(dropped);
}

// The check whether a pass left any cut tests the pairs of edges that share a cell of a grid;
// copies of one contour pile up in the same cells, where the pairs grow with the square of
// the copies (1.75 billion pairs here). Past about the work of a pass, a pass tells.
TEST(Overlap, PiledUpCopiesAreCheckedQuickly) {
  std::vector<Ring> input(1500, Ring{{0, 0}, {100, 0}, {0, 100}});
  input.push_back(Box(200, 0, 210, 10));  // a crossing, so that a pass splits something
  input.push_back(Box(205, 5, 215, 15));
  OVERLAP o;
  Feed(o, input);
  ASSERT_EQ(o.RemoveOverlap(0), 0);
  EXPECT_LT(o.LastWork().pairsChecked, int64_t{10'000'000});
  EXPECT_EQ(Texts(Rings(o.Kept()), false),
            Texts({{{0, 0}, {100, 0}, {0, 100}}, {{200, 0}, {210, 0}, {210, 5}, {215, 5}, {215, 15}, {205, 15}, {205, 10}, {200, 10}}}, false));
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

namespace {

// Rings as closed polylines in outline units, curves cut into 32 straight pieces, and the
// segments' end points of each ring.
struct Polylines : CONTOUR_ITERATOR {
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override {
    rings.push_back({{double(p.x), double(p.y)}});
    ends.push_back({p});
  }
  void QuadTo(const QBEZIER& q, int32_t) override {
    for (int32_t k = 1; k <= 32; ++k) rings.back().push_back(q.Evaluate(k / 32.0) * 0.5);
    ends.back().push_back(q.e / 2);
  }
  void CurveTo(const BEZIER& b) override {
    for (int32_t k = 1; k <= 32; ++k) rings.back().push_back(b.Evaluate(k / 32.0));
    ends.back().push_back(b.p3);
  }
  void Line(const ILINE& l) override {
    LineTo(l.start);
    LineTo(l.end);
  }
  void LineTo(const IPOINT& p) override {
    rings.back().push_back({double(p.x), double(p.y)});
    ends.back().push_back(p);
  }
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }
  std::vector<std::vector<DPOINT>> rings;
  std::vector<std::vector<IPOINT>> ends;
};

// What the rings' area may change when every segment end that is no input point moves up
// to 3/4 unit in x and y, as a crossing rounded to half units and written in whole ones:
// moving a point by d changes the area by d x (next - previous) / 2 (curves taken by their
// chords), and two moved neighbours add d x d' / 2.
double MovedAreaBound(const std::vector<std::vector<IPOINT>>& rings, const std::set<std::pair<int32_t, int32_t>>& input) {
  const double step = 0.75;
  double b = 0;
  for (const auto& r : rings) {
    auto moved = [&](size_t i) { return !input.count({r[i % r.size()].x, r[i % r.size()].y}); };
    for (size_t i = 0; i < r.size(); ++i) {
      if (!moved(i)) continue;
      const IPOINT &p = r[(i + r.size() - 1) % r.size()], &n = r[(i + 1) % r.size()];
      b += step / 2 * (std::abs(n.x - p.x) + std::abs(n.y - p.y));
      if (moved(i + 1)) b += step * step;
    }
  }
  return b;
}

double SignedArea(const std::vector<std::vector<DPOINT>>& rings) {
  double s = 0;
  for (const auto& r : rings)
    for (size_t i = 0; i < r.size(); ++i) {
      const DPOINT &a = r[i], &b = r[(i + 1) % r.size()];
      s += a.x * b.y - b.x * a.y;
    }
  return s / 2;
}

// The rings whose direction does not match their depth: counter-clockwise inside an even
// number of other rings, clockwise inside an odd number. Rings less than a unit wide on
// average (area under half the perimeter) are left out, as slivers where the crossings
// moved: such a lens between two curves that cross at a shallow angle may be found
// inside the wrong parent.
int32_t WronglyNested(const std::vector<std::vector<DPOINT>>& rings, int32_t* slivers) {
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  for (const auto& r : rings) {
    Box b{r[0].x, r[0].y, r[0].x, r[0].y};
    for (const DPOINT& p : r) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    boxes.push_back(b);
  }
  auto inside = [&](size_t k, const DPOINT& q) {
    const auto& r = rings[k];
    if (q.x < boxes[k].x0 || q.x > boxes[k].x1 || q.y < boxes[k].y0 || q.y > boxes[k].y1) return false;
    bool in = false;
    for (size_t i = 0; i < r.size(); ++i) {
      const DPOINT &a = r[i], &b = r[(i + 1) % r.size()];
      if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
  };
  // Boxes by their left edge, to find the rings around a point quickly.
  std::vector<size_t> order(rings.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].x0 < boxes[b].x0; });
  double widest = 0;
  for (const Box& b : boxes) widest = std::max(widest, b.x1 - b.x0);
  int32_t wrong = 0;
  for (size_t k = 0; k < rings.size(); ++k) {
    const auto& r = rings[k];
    // A point just inside the ring beside the middle of its longest side.
    size_t longest = 0;
    auto length = [&](size_t i) { return std::hypot(r[(i + 1) % r.size()].x - r[i].x, r[(i + 1) % r.size()].y - r[i].y); };
    for (size_t i = 1; i < r.size(); ++i)
      if (length(i) > length(longest)) longest = i;
    const DPOINT a = r[longest], b = r[(longest + 1) % r.size()];
    const double n = length(longest);
    DPOINT q = {(a.x + b.x) / 2 - (b.y - a.y) / n * 1e-3, (a.y + b.y) / 2 + (b.x - a.x) / n * 1e-3};
    if (!inside(k, q)) q = {(a.x + b.x) - q.x, (a.y + b.y) - q.y};
    double area = 0, perimeter = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      area += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
      perimeter += length(i);
    }
    if (std::fabs(area / 2) < perimeter / 2) {
      ++*slivers;
      continue;
    }
    int32_t depth = 0;
    auto from = std::lower_bound(order.begin(), order.end(), q.x - widest, [&](size_t i, double x) { return boxes[i].x0 < x; });
    for (auto it = from; it != order.end() && boxes[*it].x0 <= q.x; ++it)
      if (*it != k && inside(*it, q)) ++depth;
    wrong += (area > 0) != (depth % 2 == 0);
  }
  return wrong;
}

// The winding number of the rings at each pixel centre of a page `width` x `height` pixels
// traced at `scale` units a pixel: pixel (x, row) lies at (scale x, scale (height - 1 - row)).
std::vector<int8_t> Windings(const std::vector<std::vector<DPOINT>>& rings, double scale, int32_t width, int32_t height) {
  std::vector<std::vector<std::pair<double, int32_t>>> crossings(static_cast<size_t>(height));
  for (const auto& r : rings)
    for (size_t i = 0; i < r.size(); ++i) {
      const DPOINT &a = r[i], &b = r[(i + 1) % r.size()];
      if (a.y == b.y) continue;
      const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      for (int32_t k = std::max(0, int32_t(std::ceil(lo / scale))); k < height && k * scale < hi; ++k) {
        const double y = k * scale;
        // Counter-clockwise rings wind +1: their left sides run down.
        crossings[static_cast<size_t>(height - 1 - k)].push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? -1 : 1});
      }
    }
  std::vector<int8_t> w(static_cast<size_t>(width) * height, 0);
  for (int32_t row = 0; row < height; ++row) {
    auto& c = crossings[static_cast<size_t>(row)];
    std::sort(c.begin(), c.end());
    int32_t winding = 0;
    for (size_t k = 0; k + 1 < c.size(); ++k) {
      winding += c[k].second;
      const int32_t x0 = std::max(0, int32_t(std::ceil(c[k].first / scale))), x1 = std::min(width, int32_t(std::ceil(c[k + 1].first / scale)));
      for (int32_t x = x0; x < x1; ++x) w[static_cast<size_t>(row) * width + x] = static_cast<int8_t>(std::clamp(winding, -100, 100));
    }
  }
  return w;
}

// A page of letter-like marks in eight long lines, traced with curves, united with a copy
// moved by (3, 2) pixels as the outline view merges pixel regions: well past 65,536 event
// points. (Lines across the sweep would keep hundreds of edges active at once, which makes
// a page of many short lines take seconds.)
// The union must cover the ink of both pages (boundary pixels aside), with every point
// wound once or not at all, and kept and dropped rings together must hold the area of
// both copies.
TEST(Overlap, ATracedPageUnitedWithAShiftedCopyComesOutWhole) {
  const int32_t width = 15620, height = 260, cell = 24, line = 30;
  tracedpage::PAGE drawn;
  tracedpage::Draw(drawn, width, height, 1907, cell, line);
  IMAGE& page = drawn.image;
  const std::vector<uint8_t>& ink = drawn.ink;
  TRACEREQUEST request;
  request.source = &page;
  request.scale = 2;  // the page's width within 16 bits
  ASSERT_EQ(TraceImage(&request), 0);
  const std::unique_ptr<CONTOUR> traced(request.result);
  ASSERT_NE(traced, nullptr);
  const double scale = request.scale;
  const int16_t dx = int16_t(3 * scale), dy = int16_t(2 * scale);
  CONTOUR shifted(1);
  shifted.Assign(*traced);
  shifted.OffsetNodes(0, {dx, dy}, 0, -1);

  // Every on-curve point starts or ends an edge, so each distinct one is an event point.
  std::set<std::pair<int32_t, int32_t>> points;
  for (const CONTOUR* c : {traced.get(), &shifted})
    for (const tracetest::Node& n : tracetest::NodesOf(*c)) points.insert({n.points[0].x, n.points[0].y});
  ASSERT_GT(points.size(), 65536u);

  OVERLAP a, b;
  traced->Iterate(&a, 0, 0, 0);
  shifted.Iterate(&b, 0, 0, 0);
  ASSERT_EQ(a.Unite(b, 0), 0);
  Polylines kept, dropped, input;
  a.Kept().Emit(kept);
  a.Dropped().Emit(dropped);
  traced->Iterate(&input, 0, 0, 0);

  // Both pages' ink: the copy lies 3 pixels right and 2 up.
  std::vector<uint8_t> both = ink;
  for (int32_t y = 0; y + 2 < height; ++y)
    for (int32_t x = 3; x < width; ++x) both[static_cast<size_t>(y) * width + x] |= ink[static_cast<size_t>(y + 2) * width + x - 3];
  const std::vector<int8_t> windings = Windings(kept.rings, scale, width, height);
  outlinetest::MASK want{width, height, both}, got{width, height, {}};
  for (int8_t w : windings) got.ink.push_back(w != 0);
  EXPECT_EQ(outlinetest::InnerDifferences(want, got), 0);
  // The outlines part from the ink on boundary pixels only, so the areas part by no more.
  int64_t boundary = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      bool uniform = true;
      for (int32_t j = std::max(0, y - 1); j <= std::min(height - 1, y + 1); ++j)
        for (int32_t i = std::max(0, x - 1); i <= std::min(width - 1, x + 1); ++i)
          uniform &= want.At(i, j) == want.At(x, y) && got.At(i, j) == got.At(x, y);
      boundary += !uniform;
    }
  const double area = SignedArea(kept.rings), inkArea = double(want.InkCount()) * scale * scale;
  EXPECT_NEAR(area, inkArea, double(boundary) * scale * scale);
  int32_t slivers = 0;
  EXPECT_EQ(WronglyNested(kept.rings, &slivers), 0) << "fills run counter-clockwise, holes clockwise inside them";
  // Every edge of both copies lies in one ring.
  EXPECT_NEAR(area + SignedArea(dropped.rings), 2 * SignedArea(input.rings),
              MovedAreaBound(kept.ends, points) + MovedAreaBound(dropped.ends, points));
}

}  // namespace

namespace {

// Every segment of the results with its flags and points, in the order they come out.
struct SegmentDigest : CONTOUR_ITERATOR {
  uint64_t hash = 1469598103934665603ull;
  void Mix(int64_t v) {
    for (int32_t k = 0; k < 8; ++k) {
      hash ^= static_cast<uint64_t>(v >> (8 * k)) & 0xFF;
      hash *= 1099511628211ull;
    }
  }
  void Mix(const IPOINT& p) {
    Mix(p.x);
    Mix(p.y);
  }
  void Begin() override { Mix(1); }
  void MoveTo(const IPOINT& p, int32_t flags) override {
    Mix(2);
    Mix(flags);
    Mix(p);
  }
  void QuadTo(const QBEZIER& q, int32_t onCurve) override {
    Mix(3);
    Mix(onCurve);
    for (const IPOINT& p : {q.s, q.c, q.e}) Mix(p);
  }
  void CurveTo(const BEZIER& b) override {
    Mix(4);
    for (const IPOINT& p : {b.p0, b.p1, b.p2, b.p3}) Mix(p);
  }
  void Line(const ILINE& l) override {
    Mix(5);
    Mix(l.start);
    Mix(l.end);
  }
  void LineTo(const IPOINT& p) override {
    Mix(6);
    Mix(p);
  }
  int32_t Close() override {
    Mix(7);
    return 0;
  }
  int32_t End() override {
    Mix(8);
    return 0;
  }
};

// Outlines of a few to a few hundred contours of lines, cubics and quadratics: crowded on a
// coarse grid (shared points, verticals, edges on one line), spread out, or many small shapes
// stacked up, so that hundreds of edges are active at once.
void RandomOutline(OVERLAP& o, std::mt19937& rng, int32_t family) {
  auto uniform = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };
  const int32_t contours = family == 0 ? uniform(1, 4) : family == 1 ? uniform(1, 6) : uniform(50, 400);
  const int32_t width = family == 0 ? uniform(4, 20) : family == 1 ? 300 : uniform(20, 200);
  const int32_t height = family == 2 ? uniform(200, 3000) : width;
  o.Begin();
  for (int32_t c = 0; c < contours; ++c) {
    const int32_t span = family == 2 ? uniform(2, 12) : width;
    const int32_t ox = family == 2 ? uniform(0, width) : 0, oy = family == 2 ? uniform(0, height) : 0;
    auto point = [&] { return IPOINT{ox + uniform(0, span), oy + uniform(0, span)}; };
    const IPOINT first = point();
    IPOINT at = first;
    o.MoveTo(first, 0);
    for (int32_t i = 1, n = uniform(3, family == 2 ? 5 : 9); i <= n; ++i) {
      const IPOINT to = i == n ? first : point();
      const int32_t kind = family == 0 ? 0 : uniform(0, 3);
      if (kind == 1) {
        BEZIER b;
        b.Set(at, point(), point(), to);
        o.CurveTo(b);
      } else if (kind == 2) {
        QBEZIER q;
        q.s = at * 2;
        q.c = point() * 2;
        q.e = to * 2;
        o.QuadTo(q, 1);
      } else {
        o.LineTo(to);
      }
      at = to;
    }
    o.Close();
  }
  o.End();
}

// The results, segment for segment and in their order, of every operation on random
// outlines, against a digest recorded when the sweep kept its edges in one plain list: a
// faster sweep must find the same crossings in the same order.
TEST(Overlap, RandomOutlinesComeOutAsRecorded) {
  SegmentDigest digest;
  for (int32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    const int32_t family = seed % 3, op = (seed / 3) % 5;
    OVERLAP a, b;
    RandomOutline(a, rng, family);
    int32_t result;
    if (op < 3) {
      result = a.RemoveOverlap(op == 0 ? 0 : op == 1 ? OVERLAP::kEvenOdd : OVERLAP::kOriented);
    } else {
      RandomOutline(b, rng, family);
      result = op == 3 ? a.Unite(b, 0) : a.Subtract(b, 0);
    }
    ASSERT_EQ(result, 0) << "seed " << seed;
    a.Kept().Emit(digest);
    a.Dropped().Emit(digest);
  }
  EXPECT_EQ(digest.hash, 0x7c7f0323fc5a9ab7ull);
}

}  // namespace
