#include "engine/core/bit_scan.h"
#include "engine/outline/contour.h"
#include "engine/tracer/tracer.h"

#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using tracetest::NodesOf;
using tracetest::Picture;

struct Pt {
  float x, y;
  int32_t colour = 1;
};

// A tracer in cubic mode with one contour's working points.
void Load(TRACER& t, std::initializer_list<Pt> pts, int32_t mode = kTraceCubic) {
  TRACEREQUEST r;
  r.mode = mode;
  SetTraceParams(&t, &r);
  for (const Pt& p : pts) t.AddPoint(p.x, p.y, p.colour);
  t.pointCount = t.points.Count();
}

std::vector<DPOINT> Positions(const TRACER& t) {
  std::vector<DPOINT> v;
  for (const RECORD* r = t.points.First(); r; r = r->Next()) v.push_back(r->Pos());
  return v;
}

// The row scan takes eight bytes at a time where it can: it must find what a pixel-by-pixel
// look finds, from every start, and never read past the row's last byte (the rows are exactly
// that long here, for AddressSanitizer).
TEST(TracerWalker, RowScanFindsWhatAPixelByPixelLookFinds) {
  std::mt19937 rng(13);
  for (int32_t length : {1, 7, 8, 9, 63, 64, 65, 127, 200, 517}) {
    for (double density : {0.01, 0.5, 0.99}) {
      std::bernoulli_distribution set(density);
      std::vector<uint8_t> row(static_cast<size_t>((length + 7) / 8));
      for (int32_t i = 0; i < length; ++i)
        if (set(rng)) row[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(0x80 >> (i & 7));
      auto bit = [&](int32_t i) { return (row[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1; };
      for (bool wantSet : {false, true})
        for (int32_t from = 0; from <= length; ++from) {
          int32_t expected = from;
          while (expected < length && bit(expected) != wantSet) ++expected;
          ASSERT_EQ(NextPixelWithBit(row.data(), from, length, wantSet), expected)
              << length << " " << density << " " << wantSet << " " << from;
        }
    }
  }
}

TEST(TracerWalker, PixelsRingsAndTheLeftEdge) {
  TRACER t;
  auto dot = Picture({"....", "..#.", "...."});
  t.walker.finder.Start(*dot);
  ASSERT_TRUE(t.walker.NextContour());
  ASSERT_EQ(t.walker.probes.size(), 1u) << "a single pixel is its start probe alone";
  EXPECT_EQ(t.walker.probes.front().x, 2);
  EXPECT_EQ(t.walker.probes.front().y, 1);
  EXPECT_FALSE(t.walker.NextContour());

  auto ring = Picture({".....", ".###.", ".#.#.", ".###.", "....."});
  t.walker.finder.Start(*ring);
  ASSERT_TRUE(t.walker.NextContour());
  EXPECT_EQ(t.walker.probes.front().colour, 1);
  ASSERT_TRUE(t.walker.NextContour());
  EXPECT_EQ(t.walker.probes.front().colour, 0) << "the second walk bounds the hole";
  EXPECT_FALSE(t.walker.NextContour());

  // Ink at the left edge: the probe left of the start lies outside and counts as paper.
  auto edge = Picture({"##..", "##..", "...."});
  t.walker.finder.Start(*edge);
  ASSERT_TRUE(t.walker.NextContour());
  for (const OBPOINT& p : t.walker.probes) EXPECT_GE(p.x, 0);
  EXPECT_FALSE(t.walker.NextContour());
}

// The polygon keeps the probes where the boundary turns: a rectangle's corner pixels, one side
// over a staircase that stays within a pixel of a line, and the two ends of a hole one row high.
TEST(TracerWalker, PolygonVerticesWhereTheBoundaryTurns) {
  struct Case {
    std::vector<std::string> rows;
    std::vector<std::vector<IPOINT>> walks;
  };
  const Case cases[] = {
      {{"........", ".####...", ".####...", ".####...", "........"}, {{{1, 1}, {1, 3}, {4, 3}, {4, 1}}}},
      {{"............", ".##.........", ".#####......", ".#########..", ".##########.", "............"},
       {{{1, 1}, {1, 4}, {2, 4}, {9, 2}, {10, 1}}}},
      {{"..........", "..######..", "..#....#..", "..######..", ".........."},
       {{{2, 1}, {2, 3}, {7, 3}, {7, 1}}, {{3, 2}, {6, 2}}}},
  };
  for (const Case& c : cases) {
    TRACER t;
    auto picture = Picture(c.rows);
    t.walker.finder.Start(*picture);
    for (const std::vector<IPOINT>& want : c.walks) {
      ASSERT_TRUE(t.walker.NextContour()) << c.rows[1];
      std::vector<IPOINT> got;
      for (const OBPOINT& p : t.walker.probes) got.push_back({p.x, p.y});
      EXPECT_EQ(got, want) << c.rows[1];
    }
    EXPECT_FALSE(t.walker.NextContour()) << c.rows[1];
  }
}

// Centring keeps what it works out for one lattice per thread: a polygon must centre alike
// whether the thread centred others on other lattices before or none.
TEST(TracerWalker, CentringDoesNotDependOnTheLatticesCentredBefore) {
  // In lattice steps: sides between two probes of one colour along short and long steps,
  // and sides between the colours.
  const std::vector<Pt> steps = {{0, 0}, {3, 1}, {5, 5, 0}, {4, 9, 0}, {0, 20}, {-30, 21}, {-2, 8}};
  auto centred = [&](double lattice) {
    TRACER t;
    TRACEREQUEST r;
    SetTraceParams(&t, &r);
    t.tolerance = lattice;
    for (const Pt& p : steps)
      t.AddPoint(static_cast<float>(p.x * lattice), static_cast<float>(p.y * lattice), p.colour);
    t.pointCount = t.points.Count();
    t.CentreOnBoundary();
    return Positions(t);
  };
  const std::vector<double> lattices = {1, 2, 3, 0.75};
  std::vector<std::vector<DPOINT>> fresh;
  for (double lattice : lattices) {
    std::thread([&] { fresh.push_back(centred(lattice)); }).join();
  }
  for (int32_t round = 0; round < 2; ++round)
    for (size_t i = 0; i < lattices.size(); ++i) {
      SCOPED_TRACE(lattices[i]);
      EXPECT_EQ(centred(lattices[i]), fresh[i]);
    }
  // The sides of one colour move by half a step over the spacing of their lattice lines.
  const DPOINT moved = fresh[1][1] - DPOINT{6, 2};
  EXPECT_GT(std::hypot(moved.x, moved.y), 0.1);
}

// The ends of lines one pixel wide are tips where the polygon turns back on itself: centring
// makes each tip the two corners of its pixel's far side, and puts the other vertices on the
// pixels' sides too. A comb's teeth give tips at even and odd places of the polygon.
TEST(TracerWalker, CentringEndsLinesOnePixelWideAtTheirPixelsFarSides) {
  const std::vector<int32_t> teeth = {9, 6, 11, 8};
  const int32_t w = 14;
  std::vector<std::string> rows = {std::string(w, '.')};
  for (int32_t length : teeth) {
    rows.push_back("." + std::string(static_cast<size_t>(length), '#') + std::string(static_cast<size_t>(w - 1 - length), '.'));
    for (int32_t k = 0; k < 2; ++k) rows.push_back(".#" + std::string(w - 2, '.'));
  }
  rows.push_back(std::string(w, '.'));
  auto comb = Picture(rows);
  TRACER t;
  TRACEREQUEST r;
  SetTraceParams(&t, &r);
  t.walker.finder.Start(*comb);
  ASSERT_TRUE(t.walker.NextContour());
  t.hole = 0;
  t.BuildPoints();
  const int32_t before = t.pointCount;
  t.CentreOnBoundary();
  const std::vector<DPOINT> centred = Positions(t);
  EXPECT_EQ(t.pointCount, static_cast<int32_t>(centred.size()));
  EXPECT_GE(t.pointCount, before + static_cast<int32_t>(teeth.size()));
  const int32_t h = static_cast<int32_t>(rows.size());
  for (size_t k = 0; k < teeth.size(); ++k) {
    // The tooth's last pixel, in the tracer's places (y up).
    const double x = teeth[k], y = h - 2 - 3 * static_cast<int32_t>(k);
    const DPOINT top = {x + 0.5, y + 0.5}, bottom = {x + 0.5, y - 0.5};
    auto at = std::find(centred.begin(), centred.end(), top);
    ASSERT_NE(at, centred.end()) << "tooth " << k;
    EXPECT_EQ(*(at + 1 == centred.end() ? centred.begin() : at + 1), bottom) << "tooth " << k;
  }
  for (const DPOINT& p : centred) {
    SCOPED_TRACE(::testing::Message() << p.x << " " << p.y);
    EXPECT_TRUE(p.x - std::floor(p.x) == 0.5 || p.y - std::floor(p.y) == 0.5);
  }
}

// The walk rule stated plainly: each probe turns the triangle about the side it shares with
// the probe of the other colour than its own, until the probes' sum is the first triangle's.
struct PlainWalk {
  std::vector<OBPOINT> probes;
  std::vector<TRACECRACK> cracks;  // before the closing one is settled
};
PlainWalk WalkPlainly(const IMAGE& image, int32_t x0, int32_t y0) {
  auto colour = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    return image.GetPixel(x, image.height - 1 - y) == 0 ? 1 : 0;
  };
  PlainWalk out;
  int32_t sx = x0, sy = y0, ox = x0 - 1, oy = y0, nx = x0, ny = y0 + 1;
  const int32_t oc = colour(ox, oy);
  int32_t nc = colour(nx, ny);
  out.probes = {{sx, sy, colour(sx, sy), 0}, {ox, oy, oc, 1}, {nx, ny, nc, 2}};
  const int64_t sumX = int64_t{sx} + ox + nx, sumY = int64_t{sy} + oy + ny;
  do {
    const bool toOther = nc == oc;
    const int32_t x = toOther ? nx + sx - ox : nx - sx + ox, y = toOther ? ny + sy - oy : ny - sy + oy;
    if (toOther) {
      ox = nx;
      oy = ny;
    } else {
      sx = nx;
      sy = ny;
    }
    nx = x;
    ny = y;
    nc = colour(x, y);
    out.probes.push_back({x, y, nc, static_cast<int32_t>(out.probes.size())});
  } while (int64_t{sx} + ox + nx != sumX || int64_t{sy} + oy + ny != sumY);
  for (size_t i = 0; i + 1 < out.probes.size(); ++i) {
    const OBPOINT &a = out.probes[i], &b = out.probes[(i + 1) % (out.probes.size() - 1)];
    if (a.colour == b.colour) continue;
    const OBPOINT &ink = a.colour ? a : b, &paper = a.colour ? b : a;
    out.cracks.push_back({static_cast<int32_t>(i), ink.x, ink.y, paper.x, paper.y});
  }
  return out;
}

// Walks go through the image by the shapes of their triangle wherever they can, and the start
// scan looks at whole words; they must start where a pixel-by-pixel scan would and make every
// probe, crossing and mark the plain rule makes, up to and beyond the image's sides.
TEST(TracerWalker, WalksMakeWhatThePlainRuleMakes) {
  std::mt19937 rng(29);
  struct Case {
    int32_t w, h;
    double ink;
  };
  for (const Case& c : {Case{1, 1, 1.0}, Case{3, 2, 0.7}, Case{9, 9, 0.3}, Case{17, 13, 0.5}, Case{40, 31, 0.45},
                        Case{64, 20, 0.8}, Case{130, 90, 0.5}, Case{33, 70, 0.15}, Case{200, 40, 0.05},
                        Case{60, 12, 0.3}, Case{190, 25, 0.2}, Case{520, 24, 0.02}, Case{777, 9, 0.4}}) {
    for (int32_t round = 0; round < 4; ++round) {
      // Noise, and blobs that reach the image's sides so that walks leave it and come back.
      std::vector<std::string> rows(static_cast<size_t>(c.h), std::string(static_cast<size_t>(c.w), '.'));
      std::bernoulli_distribution dot(c.ink);
      std::uniform_int_distribution<int32_t> px(-3, c.w + 2), py(-3, c.h + 2), radius(0, 6);
      for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x)
          if (round % 2 ? dot(rng) : false) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
      for (int32_t b = 0; b < 6; ++b) {
        const int32_t cx = px(rng), cy = py(rng), r = radius(rng);
        const char fill = round == 3 && b % 2 ? '.' : '#';
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = fill;
      }
      // Ink down the right side, against the spare bits that end a row.
      if (round == 2)
        for (int32_t y = 0; y < c.h; y += 2) rows[static_cast<size_t>(y)][static_cast<size_t>(c.w - 1)] = '#';
      auto image = Picture(rows);
      TRACER t;
      t.walker.finder.Start(*image);
      std::vector<std::vector<bool>> walked(static_cast<size_t>(c.w), std::vector<bool>(static_cast<size_t>(c.h)));
      // Each walk starts at the first place, rows from the bottom, where a pixel differs from
      // the one on its left (paper left of the image) that no walk has come to.
      auto firstStart = [&](int32_t* sx, int32_t* sy) {
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x) {
            const bool inkHere = image->GetPixel(x, c.h - 1 - y) == 0;
            const bool inkLeft = x > 0 && image->GetPixel(x - 1, c.h - 1 - y) == 0;
            if (inkHere != inkLeft && !walked[static_cast<size_t>(x)][static_cast<size_t>(y)]) {
              *sx = x;
              *sy = y;
              return true;
            }
          }
        return false;
      };
      int32_t walks = 0, sx = 0, sy = 0;
      while (t.walker.NextContour()) {
        ++walks;
        const OBPOINT start = t.walker.probes.front();
        ASSERT_TRUE(firstStart(&sx, &sy));
        ASSERT_TRUE(start.x == sx && start.y == sy) << c.w << "x" << c.h << " round " << round << " walk " << walks;
        const PlainWalk plain = WalkPlainly(*image, start.x, start.y);
        const int32_t length = static_cast<int32_t>(plain.probes.size()) - 1;
        ASSERT_EQ(t.walker.walkLength, length) << c.w << "x" << c.h << " round " << round << " walk " << walks;
        ASSERT_EQ(t.walker.cracks.size(), plain.cracks.size());
        for (size_t i = 0; i < plain.cracks.size(); ++i) {
          const TRACECRACK &a = t.walker.cracks[i], &b = plain.cracks[i];
          ASSERT_TRUE(a.index == b.index && a.inkX == b.inkX && a.inkY == b.inkY && a.paperX == b.paperX && a.paperY == b.paperY)
              << "crossing " << i << " of walk " << walks;
        }
        size_t before = 0;
        for (int32_t i = 0; i <= length; ++i) {
          while (before < plain.cracks.size() && plain.cracks[before].index < i) ++before;
          ASSERT_EQ(t.walker.cracks.From(i) - t.walker.cracks.begin(), static_cast<ptrdiff_t>(before)) << i;
        }
        for (const OBPOINT& p : t.walker.probes) {
          const OBPOINT& q = plain.probes[static_cast<size_t>(p.index)];
          ASSERT_TRUE(p.x == q.x && p.y == q.y && p.colour == q.colour);
        }
        for (const OBPOINT& p : plain.probes)
          if (p.x >= 0 && p.y >= 0 && p.x < c.w && p.y < c.h) walked[static_cast<size_t>(p.x)][static_cast<size_t>(p.y)] = true;
      }
      EXPECT_FALSE(firstStart(&sx, &sy)) << "a boundary left unwalked at " << sx << " " << sy;
      for (int32_t x = 0; x < c.w; ++x)
        for (int32_t y = 0; y < c.h; ++y)
          ASSERT_EQ(t.walker.finder.IsMarked(x, y) != 0, walked[static_cast<size_t>(x)][static_cast<size_t>(y)]) << x << " " << y;
    }
  }
}

// Fitting sides sums a side's crossings four at a time where the processor can, the last few
// in a group reaching before or past the side, and skips sides with too few to fit: the
// polygons must come out the same bits as with the narrow sums, for walks of every length
// (specks of a pixel or two up to the long sides of a bar) on steps of 1 and 2.
TEST(TracerWalker, SideFitsAreTheSameWithWideVectors) {
  std::mt19937 rng(41);
  std::vector<std::unique_ptr<IMAGE>> pictures;
  pictures.push_back(tracetest::Disc(60, 2));
  std::vector<std::string> bar(24, std::string(220, '.'));
  for (size_t y = 3; y < 21; ++y) bar[y].replace(4, 212, std::string(212, '#'));
  pictures.push_back(Picture(bar));
  for (double ink : {0.08, 0.3, 0.55}) {
    std::bernoulli_distribution on(ink);
    std::vector<std::string> rows(50, std::string(70, '.'));
    for (std::string& row : rows)
      for (char& c : row)
        if (on(rng)) c = '#';
    pictures.push_back(Picture(rows));
  }
  // Every contour's points after centring, and after fitting.
  auto trace = [](const IMAGE& image, int32_t step, bool wide, std::vector<DPOINT>& centred) {
    AllowTracerWideVectors(wide);
    TRACER t;
    TRACEREQUEST request;
    request.tolerance = step;
    SetTraceParams(&t, &request);
    t.walker.finder.Start(image);
    std::vector<DPOINT> fitted;
    while (t.walker.NextContour()) {
      t.hole = t.walker.probes.front().colour == 0 ? 1 : 0;
      t.BuildPoints();
      t.CentreOnBoundary();
      for (const RECORD* r = t.points.First(); r; r = r->Next()) centred.push_back(r->Pos());
      t.FitSidesToBoundary();
      for (const RECORD* r = t.points.First(); r; r = r->Next()) fitted.push_back(r->Pos());
      t.DeleteAllPoints();
      t.pointCount = 0;
    }
    AllowTracerWideVectors(true);
    return fitted;
  };
  bool moved = false;
  for (const auto& picture : pictures)
    for (int32_t step : {1, 2}) {
      SCOPED_TRACE(step);
      std::vector<DPOINT> centred, unused;
      const std::vector<DPOINT> wide = trace(*picture, step, true, centred);
      const std::vector<DPOINT> narrow = trace(*picture, step, false, unused);
      ASSERT_EQ(wide.size(), narrow.size());
      for (size_t i = 0; i < wide.size(); ++i)
        ASSERT_TRUE(wide[i].x == narrow[i].x && wide[i].y == narrow[i].y) << "point " << i;
      moved |= wide != centred;
    }
  EXPECT_TRUE(moved);
}

// The polygon steps over the long straight stretches of a walk at once: it must keep the
// vertices that narrowing its wedge probe by probe keeps, on sides of many slopes, on sides
// whose slope the lattice can only come near (their stretches end with a jog part way along
// a side), on the gentle curves of a large ring, whose stretches the wedge leaves part way
// along, and on sides with bites out of them.
TEST(TracerWalker, PolygonSteppingOverStraightStretchesKeepsTheVertices) {
  std::mt19937 rng(41);
  int32_t stepped = 0;
  // Slopes below nought stand for rings, their size in hundreds of pixels.
  for (const double slope : {0.0, 1.0, 0.5, 2.0 / 3, 1.0 / 3, 0.6, 1.0 / 7, 10.0 / 11, 0.4142, 0.0713, 1.618, 5.3, -1.5, -3.4, -5.0})
    for (int32_t bites : {0, 3}) {
      // A quadrilateral whose sides lean by the slope and by its turn through a right angle,
      // with a bar across it, so that long sides start at corners that turn either way, and
      // cut by a thin slit, so that there is a hole and a spike too; or a ring a little wider
      // than high.
      const bool ring = slope < 0;
      const double rx = ring ? -100 * slope : 0, ry = 0.9 * rx;
      const int32_t w = ring ? static_cast<int32_t>(2 * rx) + 20 : 260, h = ring ? static_cast<int32_t>(2 * ry) + 20 : 220;
      std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
      const double len = std::sqrt(1 + slope * slope), ux = 1 / len, uy = slope / len;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const double dx = x - w / 2.0, dy = y - h / 2.0;
          const double along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
          const double r = ring ? std::hypot(dx / rx, dy / ry) : 0;
          const bool inside = ring ? r < 1 && r > 0.6
                                   : (std::fabs(along) < 60 && std::fabs(across) < 70 && along + 0.7 * across < 65) ||
                                         (std::fabs(along) < 95 && std::fabs(across + 20) < 12);
          const bool slit = !ring && std::fabs(across - 10) < 0.8 && along > -40 && along < 40;
          if (inside && !slit) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }
      std::uniform_int_distribution<int32_t> px(0, w - 1), py(0, h - 1);
      for (int32_t b = 0; b < bites; ++b) {
        const int32_t cx = px(rng), cy = py(rng);
        for (int32_t y = std::max(0, cy - 2); y < std::min(h, cy + 3); ++y)
          for (int32_t x = std::max(0, cx - 2); x < std::min(w, cx + 3); ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
      }
      auto picture = Picture(rows);
      auto polygons = [&](bool plain) {
        BOUNDARYWALKER::stepOver = plain ? -1 : 1;
        TRACER t;
        t.walker.finder.Start(*picture);
        std::vector<std::vector<int32_t>> out;
        while (t.walker.NextContour()) {
          out.emplace_back();
          for (const OBPOINT& p : t.walker.probes) out.back().insert(out.back().end(), {p.x, p.y, p.colour, p.index});
          if (!plain) stepped += t.walker.stepped;
        }
        BOUNDARYWALKER::stepOver = 0;
        return out;
      };
      EXPECT_EQ(polygons(false), polygons(true)) << "slope " << slope << " bites " << bites;
    }
  EXPECT_GT(stepped, 0) << "no stretch was stepped over";
}

TEST(TracerAnalysis, RedundantPointsAndSlightBends) {
  struct Case {
    const char* what;
    std::initializer_list<Pt> pts;
    int32_t angle;
    size_t left;
  } cases[] = {
      {"collinear middle point", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 4},
      {"2 degrees between diagonals, straighten 3", {{0, 0}, {100, 100}, {200, 207}, {0, 207}}, 3, 3},
      {"2 degrees between diagonals, straighten 1", {{0, 0}, {100, 100}, {200, 207}, {0, 207}}, 1, 4},
      {"2 degrees off a horizontal", {{0, 0}, {100, 0}, {200, 3.5f}, {200, 100}}, 3, 4},
      // Where the contour closes: the first point, the last, and a run across the two.
      {"first point on a side", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0, 4},
      {"last point on a side", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, 0, 4},
      {"run across the close", {{7, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {2, 0}, {4, 0}}, 0, 4},
      {"runs on every side", {{0, 0}, {3, 0}, {6, 0}, {6, 3}, {6, 6}, {3, 6}, {0, 6}, {0, 3}}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRACER t;
    Load(t, c.pts);
    t.sinStraighten = std::sin(c.angle * 0.017453292516666667);
    t.RemoveRedundantPoints();
    EXPECT_EQ(Positions(t).size(), c.left);
    EXPECT_EQ(t.pointCount, static_cast<int32_t>(c.left));
  }
}

TEST(TracerAnalysis, LineModeMakesEveryPointACorner) {
  TRACER t;
  Load(t, {{0, 0}, {10, 1}, {20, 0}, {21, 10}, {10, 12}, {0, 10}}, kTraceLines);
  t.ClassifyCorners();
  t.BuildEdges();
  for (const RECORD* p = t.points.First(); p; p = p->Next()) EXPECT_EQ(p->type, kPointCorner);
  for (const EDGE* e = t.edges.First(); e; e = e->Next()) {
    EXPECT_EQ(e->kind, kEdgeStraight);
    EXPECT_EQ(e->handle0, (DPOINT{0, 0}));
    EXPECT_EQ(e->handle1, (DPOINT{0, 0}));
  }
}

TEST(TracerAnalysis, CutCornersComeBack) {
  TRACER t;
  Load(t, {{1, 0}, {19, 0}, {20, 1}, {20, 19}, {19, 20}, {1, 20}, {0, 19}, {0, 1}});
  t.ClassifyCorners();
  t.BuildEdges();
  std::vector<DPOINT> corners = Positions(t);
  EXPECT_EQ(corners, (std::vector<DPOINT>{{20, 0}, {20, 20}, {0, 20}, {0, 0}}));
  for (const EDGE* e = t.edges.First(); e; e = e->Next()) EXPECT_EQ(e->length, 20);
}

TEST(TracerAnalysis, LongNearAxisEdgesStraighten) {
  struct Case {
    const char* what;
    Pt p, q;
    int32_t mode;
    bool moves;
  } cases[] = {{"ink to paper", {10, 0, 1}, {11, 10, 0}, kTraceCubic, true},
               {"one colour", {10, 0, 1}, {11, 10, 1}, kTraceCubic, false},
               {"too short", {10, 0, 1}, {11, 2, 0}, kTraceCubic, false},
               {"line mode", {10, 0, 1}, {11, 10, 0}, kTraceLines, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRACER t;
    Load(t, {c.p, c.q}, c.mode);
    EDGE* e = t.NewEdge();
    e->start = t.points.First();
    e->end = t.points.Last();
    e->UpdateLength();
    EXPECT_EQ(t.SnapToAxis(e), c.moves);
    if (c.moves) {
      EXPECT_EQ(e->start->x, 10.5f);
      EXPECT_EQ(e->end->x, 10.5f);
    }
    t.DeleteEdge(e);
  }
}

// Once redundant points are gone, the edges skip the tests for straight runs and slight bends,
// but a near-axis side made exact moves its corners: here that bends the next side but one by
// under 3 degrees (from about 3.8), and that point must still go.
TEST(TracerAnalysis, SnappedSideStillStraightensItsNeighbours) {
  TRACER t;
  Load(t, {{0.8f, 0, 1}, {0, 10, 0}, {3, 10.5f}, {12.75f, 12.8f}, {20, 0}});
  t.RemoveRedundantPoints();
  ASSERT_EQ(t.pointCount, 5);
  t.ClassifyCorners();
  t.BuildEdges();
  EXPECT_EQ(Positions(t), (std::vector<DPOINT>{{0.4f, 0}, {0.4f, 10}, {12.75f, 12.8f}, {20, 0}}));
}

// The crossings between two points of a walk are those whose midpoints lie along the side from
// one to the other, more than half a step from either end. The search measures only some of
// them and looks far ahead along long sides: it must find what measuring every one finds, in
// walk order, also where the side wraps past the walk's start and where the walk leaves the
// side's span and comes back.
TEST(TracerAnalysis, CracksBetweenFindsWhatMeasuringEveryCrossingFinds) {
  // A disc, and a long bar whose sides are one straight run each.
  std::vector<std::string> bar(40, std::string(260, '.'));
  for (size_t y = 5; y < 35; ++y) bar[y].replace(5, 250, std::string(250, '#'));
  const std::unique_ptr<IMAGE> shapes[] = {tracetest::Disc(120, 3), Picture(bar)};
  for (const auto& shape : shapes)
    for (int32_t step : {1, 2}) {
      SCOPED_TRACE(step);
      TRACER t;
      TRACEREQUEST request;
      request.tolerance = step;
      SetTraceParams(&t, &request);
      t.walker.finder.Start(*shape);
      ASSERT_TRUE(t.walker.NextContour());
      const TRACECRACKS& cracks = t.walker.cracks;
      const int32_t walk = t.walker.walkLength;
      const std::vector<OBPOINT> probes = t.walker.probes;
      ASSERT_GE(probes.size(), 4u);
      const size_t stride = std::max<size_t>(1, probes.size() / 30);
      std::vector<const TRACECRACK*> along, expected;
      for (size_t i = 0; i < probes.size(); i += stride)
        for (size_t j = 0; j < probes.size(); j += stride) {
          if (i == j) continue;
          RECORD* p = t.AddPoint(static_cast<float>(probes[i].x), static_cast<float>(probes[i].y), 1);
          RECORD* q = t.AddPoint(static_cast<float>(probes[j].x), static_cast<float>(probes[j].y), 1);
          p->walk = probes[i].index;
          q->walk = probes[j].index;
          t.CracksBetween(p, q, along);
          const DPOINT d = q->Pos() - p->Pos();
          const double len = std::sqrt(d.x * d.x + d.y * d.y);
          const DPOINT u = d * (1.0 / len);
          const double lo = 0.5 * t.tolerance, hi = len - 0.5 * t.tolerance;
          expected.clear();
          auto measure = [&](int32_t from, int32_t to) {
            for (const TRACECRACK& c : cracks) {
              if (c.index < from || c.index >= to) continue;
              const double at = ((c.inkX + c.paperX) * 0.5 - p->x) * u.x + ((c.inkY + c.paperY) * 0.5 - p->y) * u.y;
              if (at > lo && at < hi) expected.push_back(&c);
            }
          };
          if (p->walk <= q->walk) {
            measure(p->walk, q->walk);
          } else {
            measure(p->walk, walk);
            measure(0, q->walk);
          }
          ASSERT_EQ(along, expected) << "from probe " << i << " to probe " << j;
          t.DeleteRecord(p);
          t.DeleteRecord(q);
        }
    }
}

// Slanted bars with wavy sides and an ellipse: long sides whose polygons bend slightly along the
// way, some of them parted by a line and some not.
std::vector<std::unique_ptr<IMAGE>> WavyShapes() {
  std::vector<std::unique_ptr<IMAGE>> shapes;
  for (double slope : {0.13, 0.37, 0.71}) {
    std::vector<std::string> rows(70, std::string(240, '.'));
    for (int32_t x = 10; x < 230; ++x)
      for (int32_t y = 0; y < 70; ++y) {
        const double top = 8 + slope * (x - 10) * 0.2 + 1.5 * std::sin(x * 0.05);
        if (y >= top && y < top + 18) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
      }
    shapes.push_back(Picture(rows));
  }
  std::vector<std::string> rows(120, std::string(260, '.'));
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 260; ++x) {
      const double dx = (x - 130) / 115.0, dy = (y - 60) / 50.0;
      if (dx * dx + dy * dy <= 1) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
  shapes.push_back(Picture(rows));
  return shapes;
}

// Walks every contour of the image into each tracer at once and takes it up to the merge of
// straight runs; then(tracer) carries on with each, after which the tracers must have their
// working points in the same places.
template <size_t N, class Then>
void RefitInStep(const IMAGE& image, TRACER* (&tracers)[N], Then&& then) {
  TRACEREQUEST request;
  for (TRACER* t : tracers) {
    SetTraceParams(t, &request);
    t->walker.finder.Start(image);
  }
  while (tracers[0]->walker.NextContour()) {
    for (TRACER* t : tracers) {
      if (t != tracers[0]) {
        ASSERT_TRUE(t->walker.NextContour());
      }
      t->hole = t->walker.probes.front().colour == 0;
      t->BuildPoints();
      t->CentreOnBoundary();
      t->FitSidesToBoundary();
      t->RemoveRedundantPoints();
      if (t->pointCount <= 2) continue;
      t->ClassifyCorners();
      t->BuildEdges();
      then(*t);
    }
    for (TRACER* t : tracers) ASSERT_EQ(Positions(*t), Positions(*tracers[0]));
    for (TRACER* t : tracers) {
      t->DeleteAllEdges();
      t->DeleteAllPoints();
      t->pointCount = 0;
      t->RewindPools();
    }
  }
}

// One crossing with its probes on the wrong sides of the line keeps the line from parting the
// walk, wherever it stands: in any place of a group of four crossings looked at together, or
// among the two left over. Lines along an axis and slanted ones take different roads.
TEST(TracerAnalysis, SidePartedFindsACrossingOnTheWrongSideAnywhere) {
  constexpr int32_t kCount = 18;
  for (const bool slanted : {false, true})
    for (int32_t wrong = -1; wrong < kCount; ++wrong) {
      SCOPED_TRACE(testing::Message() << "slanted " << slanted << ", wrong " << wrong);
      std::vector<TRACECRACK> cracks;
      std::vector<OBPOINT> before(kCount + 1);  // crossings before each place in the walk
      for (int32_t k = 0; k < kCount; ++k) {
        // Ink on the left of the line from p to q, paper on the right.
        TRACECRACK c = slanted ? TRACECRACK{k, k, k + 1, k + 1, k} : TRACECRACK{k, k + 1, 1, k + 1, -1};
        if (k == wrong) std::swap(c.inkX, c.paperX), std::swap(c.inkY, c.paperY);
        cracks.push_back(c);
        before[k].index = k;
      }
      before[kCount].index = kCount;
      TRACER t;
      t.walker.cracks.Set(cracks.data(), cracks.size(), before.data());
      t.walker.walkLength = kCount;
      RECORD* p = t.AddPoint(0, 0, 1);
      RECORD* q = slanted ? t.AddPoint(kCount, kCount, 1) : t.AddPoint(kCount + 1, 0, 1);
      p->walk = 0;
      q->walk = kCount;
      const DPOINT d = q->Pos() - p->Pos();
      EXPECT_EQ(t.SideParted(p, q, DPOINT{-d.y, d.x}, 1.0), wrong < 0);
    }
}

// A run merged into one straight edge brings the line that parts its crossings on to the refit
// of straight edges, which takes it instead of searching again where the edge's ends have not
// moved: the refit must come out as it does when every line is searched for, and a merged edge
// whose end moved is searched for again.
TEST(TracerAnalysis, MergedRunsRefitAsAFreshSearchDoes) {
  int32_t merged = 0;
  for (const auto& shape : WavyShapes())
    for (bool nudge : {false, true}) {
      TRACER a, b;
      TRACER* tracers[] = {&a, &b};
      RefitInStep(*shape, tracers, [&](TRACER& t) {
        const int32_t before = t.edges.Count();
        t.MergeStraightRuns();
        if (&t == &a) merged += before - t.edges.Count();
        // The end of every straight edge moves back along it by a step and a half, which
        // leaves crossings near it out of the search.
        if (nudge)
          for (EDGE* e = t.edges.First(); e; e = e->Next())
            if (e->kind == kEdgeStraight && e->length > 6) {
              const DPOINT u = (e->end->Pos() - e->start->Pos()) * (1.5 / e->length);
              e->end->x -= static_cast<float>(u.x);
              e->end->y -= static_cast<float>(u.y);
              e->UpdateLength();
            }
        // A second merge finds nothing more to merge and forgets the lines of the first.
        if (&t == &b) t.MergeStraightRuns();
        t.FitStraightEdges();
      });
    }
  EXPECT_GT(merged, 0);
}

// The passes over the crossings that take four at a time in AVX2 lanes (where the machine has
// them) must refit every side as the narrower passes do.
TEST(TracerAnalysis, WidePassesRefitAsNarrowOnesDo) {
  std::vector<std::unique_ptr<IMAGE>> shapes = WavyShapes();
  shapes.push_back(tracetest::Disc(90, 3));
  for (const auto& shape : shapes) {
    TRACER wide, narrow;
    TRACER* tracers[] = {&wide, &narrow};
    RefitInStep(*shape, tracers, [&](TRACER& t) {
      AllowTracerWideVectors(&t == &wide);
      t.MergeStraightRuns();
      t.FitStraightEdges();
      AllowTracerWideVectors(true);
    });
  }
}

// Parallel or perpendicular tangents make the handle formulas divide by zero: such an edge
// stays straight, with zero handles, and nothing becomes NaN.
TEST(TracerAnalysis, DegenerateTangentsLeaveEdgesStraight) {
  struct Case {
    const char* what;
    std::initializer_list<Pt> pts;  // previous, start, end, next
    int32_t startType, endType;
  } cases[] = {{"tangents parallel", {{0, 0}, {10, 3}, {20, 4}, {30, 7}}, kPointSmooth, kPointSmooth},
               {"start tangent across the chord, end a corner",
                {{0, 10}, {10, 20}, {10, 0}, {5, -20}},
                kPointSmooth,
                kPointCorner},
               {"end tangent across the chord, start a corner",
                {{10, -20}, {0, 20}, {0, 0}, {-10, 10}},
                kPointCorner,
                kPointSmooth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRACER t;
    Load(t, c.pts);
    RECORD* p = t.points.First()->Next();
    RECORD* q = p->Next();
    p->type = c.startType;
    q->type = c.endType;
    EDGE* e = t.NewEdge();
    e->start = p;
    e->end = q;
    e->UpdateLength();
    e->handle0 = e->handle1 = {1, 1};
    t.UpdateEdge(e);
    EXPECT_EQ(e->handle0, (DPOINT{0, 0}));
    EXPECT_EQ(e->handle1, (DPOINT{0, 0}));
    e->handle0 = {3, 2};
    e->handle1 = e->end->Pos() - e->start->Pos();  // along the chord
    EXPECT_EQ(e->Deviation(), 0.0);
    t.DeleteEdge(e);
  }

  // Two axis-parallel edges whose first handle runs along its chord.
  TRACER t;
  Load(t, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (RECORD* p = t.points.First(); p; p = p->Next()) p->type = kPointSmooth;
  EDGE* e1 = t.NewEdge();
  EDGE* e2 = t.NewEdge();
  e1->start = t.points.First();
  e1->end = e2->start = e1->start->Next();
  e2->end = e2->start->Next();
  e1->UpdateLength();
  e2->UpdateLength();
  e1->handle0 = {4, 0};
  e1->handle1 = {-4, 1};
  e2->handle0 = {0, 4};
  e2->handle1 = {0, -4};
  t.AdjustSharedPoint(e1, e2);
  EXPECT_TRUE(std::isfinite(e1->end->x) && std::isfinite(e1->end->y));
  t.DeleteEdge(e1);
  t.DeleteEdge(e2);
}

// A point's direction is kept between asks: it must follow any move of the point or of either
// neighbour (round the ends too), and a new neighbour, as a tracer asked for the first time
// finds it.
TEST(TracerAnalysis, KeptTangentFollowsThePointAndItsNeighbours) {
  struct Case {
    const char* what;
    int32_t at;  // the point asked about
    void (*change)(TRACER&, RECORD*);
  } cases[] = {
      {"nothing moves", 2, [](TRACER&, RECORD*) {}},
      {"the point moves", 2, [](TRACER&, RECORD* p) { p->x += 0.5f; }},
      {"the one before moves", 2, [](TRACER&, RECORD* p) { p->Prev()->y -= 1.5f; }},
      {"the one after moves by a step of a float", 2,
       [](TRACER&, RECORD* p) { p->Next()->x = std::nextafter(p->Next()->x, 100.0f); }},
      {"the one after goes", 2, [](TRACER& t, RECORD* p) { t.RemovePoint(p->Next()); }},
      {"the last, before the first, moves", 0, [](TRACER& t, RECORD*) { t.points.Last()->x += 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRACER t;
    Load(t, {{0, 0}, {4, 1}, {7, 3}, {9, 6}, {12, 8}, {6, 9}});
    RECORD* p = t.points.First();
    for (int32_t i = 0; i < c.at; ++i) p = p->Next();
    t.Tangent(p);
    c.change(t, p);
    TRACER fresh;
    TRACEREQUEST r;
    r.mode = kTraceCubic;
    SetTraceParams(&fresh, &r);
    for (const DPOINT& d : Positions(t)) fresh.AddPoint(static_cast<float>(d.x), static_cast<float>(d.y), 1);
    RECORD* same = fresh.points.First();
    for (int32_t i = 0; i < c.at; ++i) same = same->Next();
    EXPECT_EQ(t.Tangent(p), fresh.Tangent(same));
  }
}

double DistanceToCurves(const CONTOUR& c, DPOINT p) {
  double best = std::numeric_limits<double>::max();
  DPOINT last{0, 0};
  for (const tracetest::Node& n : NodesOf(c)) {
    const DPOINT end{n.points[0].x / 10.0, n.points[0].y / 10.0};
    if (n.kind == NODE_CURVE) {
      const DPOINT c1{n.points[1].x / 10.0, n.points[1].y / 10.0},
          c2{n.points[2].x / 10.0, n.points[2].y / 10.0};
      for (int i = 0; i <= 400; ++i) {
        const double u = i / 400.0, v = 1 - u;
        const DPOINT b = last * (v * v * v) + c1 * (3 * u * v * v) + c2 * (3 * u * u * v) + end * (u * u * u);
        best = std::min(best, std::hypot(b.x - p.x, b.y - p.y));
      }
    } else if (n.kind == NODE_LINE) {
      for (int i = 0; i <= 400; ++i) {
        const DPOINT b = last + (end - last) * (i / 400.0);
        best = std::min(best, std::hypot(b.x - p.x, b.y - p.y));
      }
    }
    last = end;
  }
  return best;
}

TEST(TracerFitting, CircleFitsWithinTheCurveFitDistance) {
  auto polygon = std::make_unique<CONTOUR>(1);
  std::vector<DPOINT> vertices;
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * 3.14159265358979 * i / 40;
    const PACKEDPOINT p{static_cast<int16_t>(std::lround(61 * std::cos(a))),
                        static_cast<int16_t>(std::lround(61 * std::sin(a)))};
    vertices.push_back({double(p.x), double(p.y)});
    NODE n;
    n.Set(1, i ? NODE_LINE : NODE_MOVE, &p);
    polygon->AppendNode(n.Data());
  }
  for (float curveFit : {1.0f, 0.0f}) {
    SCOPED_TRACE(curveFit);
    TRACEREQUEST r;
    r.mode = kTraceCubic;
    r.curveFit = curveFit;
    r.straightenAngle = 0;  // keeps every vertex
    r.source = polygon.get();
    ASSERT_EQ(FitPolygon(&r), 0);
    std::unique_ptr<CONTOUR> c(r.result);
    int32_t segments = 0;
    for (const tracetest::Node& n : NodesOf(*c)) segments += n.kind != NODE_MOVE;
    if (curveFit > 0) {
      EXPECT_LE(segments, 12);
      for (const DPOINT& v : vertices) EXPECT_LT(DistanceToCurves(*c, v), curveFit + 0.06);
    } else {
      EXPECT_EQ(segments, 40) << "nothing longer than one edge fits";
    }
  }
}

// An extreme put into the middle of a flat edge changes the neighbours of the points beside
// it; their two handles must still lie on one line, or a run ending there makes a kink.
TEST(TracerFitting, SmoothPointsKeepOneTangentAfterExtremesGoIn) {
  for (int32_t radius : {6, 13, 31}) {
    SCOPED_TRACE(radius);
    std::vector<std::string> rows;  // an ellipse off the grid, with flat tops and bottoms
    for (int32_t y = 0; y < 2 * radius + 6; ++y) {
      std::string row;
      for (int32_t x = 0; x < 3 * radius + 6; ++x) {
        const double dx = (x - 1.5 * radius - 3.2) / (1.5 * radius), dy = (y - radius - 3.4) / radius;
        row += dx * dx + dy * dy < 1 ? '#' : '.';
      }
      rows.push_back(row);
    }
    auto image = Picture(rows);
    TRACER t;
    TRACEREQUEST r;
    r.extremePoints = 1;
    SetTraceParams(&t, &r);
    t.walker.finder.Start(*image);
    ASSERT_TRUE(t.walker.NextContour());
    t.BuildPoints();
    t.CentreOnBoundary();
    t.RemoveRedundantPoints();
    t.ClassifyCorners();
    t.BuildEdges();
    t.MarkExtremes();
    t.InsertExtremes();
    int32_t split = 0;
    for (const EDGE* e = t.edges.First(); e; e = e->Next()) split += e->end->type > 40 && e->kind > 40;
    EXPECT_GT(split, 0) << "the fixture must put extremes into edges";
    t.AimSmoothHandles();
    for (const EDGE* e = t.edges.First(); e; e = e->Next()) {
      const EDGE* n = t.edges.NextWrap(e);
      if (e->end->type != kPointSmooth || e->kind == kEdgeStraight || n->kind == kEdgeStraight) continue;
      const DPOINT a = e->handle1, b = n->handle0;
      EXPECT_NEAR((a.x * b.y - a.y * b.x) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y)), 0, 1e-9)
          << "at " << e->end->x << ", " << e->end->y;
      EXPECT_LT(a.Dot(b), 0) << "the handles point away from each other";
    }
  }
}

// A curved run of two edges between corners has one point to fit: too few to choose the
// controls' directions freely, so they lie on the tangents and the run still fits as one curve.
TEST(TracerFitting, TwoEdgesBetweenCornersFitAsOneCurve) {
  TRACER t;
  Load(t, {{0, 0}, {10, 2}, {20, 0}, {10, -20}});
  t.ClassifyCorners();
  t.BuildEdges();
  ASSERT_EQ(t.points.First()->type, kPointCorner);
  ASSERT_EQ(t.points.First()->Next()->type, kPointSmooth);
  EDGE* first = t.edges.First();
  RECORD* c1 = nullptr;
  RECORD* c2 = nullptr;
  RECORD* worst = nullptr;
  ASSERT_TRUE(t.FitCubic(first, first->Next(), &c1, &c2, &worst));
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  // The curve's middle passes near the bump.
  const DPOINT mid = (DPOINT{0, 0} + c1->Pos() * 3 + c2->Pos() * 3 + DPOINT{20, 0}) * 0.125;
  EXPECT_NEAR(mid.x, 10, 1);
  EXPECT_NEAR(mid.y, 2, 1);
}

// Points of a glyph's polygon where a long edge lies between short ones: a cubic through the
// points and the middles of the edges can still swing out more than the curve-fit distance
// along the long edge, which the fit must not accept.
TEST(TracerFitting, CurvesStayNearTheEdgesBetweenThePoints) {
  TRACER t;
  Load(t, {{34.5f, 61.5f}, {34.8356018f, 63.013607f}, {40, 96.5f}, {41, 100.5f}, {43.7002335f, 101.584351f}, {50, 60}});
  std::vector<RECORD*> pts;
  for (RECORD* p = t.points.First(); p; p = p->Next()) {
    p->type = kPointSmooth;
    pts.push_back(p);
  }
  pts[0]->type = pts[4]->type = pts[5]->type = kPointCorner;
  for (size_t i = 0; i < 4; ++i) {
    EDGE* e = t.NewEdge();
    e->start = pts[i];
    e->end = pts[i + 1];
    e->UpdateLength();
    t.edges.Append(e);
  }
  t.edges.First()->handle0 = {0.206281513, 0.748271468};
  t.edges.Last()->handle1 = {-1.5, 0};
  RECORD* c1 = nullptr;
  RECORD* c2 = nullptr;
  RECORD* worst = nullptr;
  if (!t.FitCubic(t.edges.First(), t.edges.Last(), &c1, &c2, &worst)) {
    EXPECT_TRUE(worst == pts[1] || worst == pts[2] || worst == pts[3]) << "the run splits inside";
    return;
  }
  const DPOINT p = pts[0]->Pos(), q = pts[4]->Pos();
  double farthest = 0;
  for (int32_t i = 1; i < 128; ++i) {
    const double u = i / 128.0, v = 1 - u;
    const DPOINT b = p * (v * v * v) + c1->Pos() * (3 * u * v * v) + c2->Pos() * (3 * u * u * v) + q * (u * u * u);
    double nearest = std::numeric_limits<double>::max();
    for (size_t k = 0; k < 4; ++k) {
      const DPOINT a = pts[k]->Pos(), d = pts[k + 1]->Pos() - a;
      const double s = std::clamp((b - a).Dot(d) / d.Dot(d), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(b.x - a.x - s * d.x, b.y - a.y - s * d.y));
    }
    farthest = std::max(farthest, nearest);
  }
  EXPECT_LT(farthest, t.curveFit);
}

TEST(TracerFitting, OuterLensRunsBackwardsFromItsEnd) {
  TRACER t;
  Load(t, {{0, 0}, {10, 0}});
  t.hole = 0;
  t.FitContour();
  std::vector<int32_t> types;
  std::vector<DPOINT> at;
  for (const TRACEOUTPUT& r : t.output) {
    types.push_back(r.type);
    at.push_back({r.x, r.y});
  }
  EXPECT_EQ(types, (std::vector<int32_t>{kPointStart, kPointControl, kPointControl, kPointSmooth,
                                         kPointControl, kPointControl, kPointSmooth}));
  EXPECT_EQ(at.front(), (DPOINT{0, 0}));
  EXPECT_EQ(at.back(), (DPOINT{0, 0}));
  EXPECT_EQ(at[3], (DPOINT{10, 0}));
  EXPECT_LT(at[1].y, 0) << "reversed: the lower half comes first";
}

// Points on circles of three sizes: a sharp turn is a corner, a bend whose chords stand more
// than the tolerance off the circle through three points is tight, a gentle one smooth. A
// segment between a tight point and the next is an extreme when it lies flat between a rise
// and a fall.
TEST(TracerAnalysis, TightPointsAndExtremes) {
  struct Case {
    const char* what;
    int32_t sides;
    double radius;
    int32_t type;
  } cases[] = {{"a square", 4, 100, kPointCorner},
               {"a small hexagon", 6, 20, kPointTight},
               {"a large round", 100, 1000, kPointSmooth}};
  for (const Case& c : cases) {
    TRACER t;
    Load(t, {});
    for (int32_t k = 0; k < c.sides; ++k) {
      const double a = 2 * M_PI * k / c.sides;
      t.AddPoint(float(c.radius * std::cos(a)), float(c.radius * std::sin(a)), 1);
    }
    t.pointCount = t.points.Count();
    t.ClassifyCorners();
    for (const RECORD* p = t.points.First(); p; p = p->Next()) EXPECT_EQ(p->type, c.type) << c.what;
  }

  struct Segment {
    const char* what;
    Pt before, p, q, after;
    int32_t kind;
  } segments[] = {
      {"flat top", {0, 0}, {10, 10}, {20, 10}, {30, 0}, kPointTop},
      {"flat bottom", {0, 10}, {10, 0}, {20, 0}, {30, 10}, kPointBottom},
      {"right side", {0, 0}, {10, 10}, {10, 20}, {0, 30}, kPointRight},
      {"left side", {10, 0}, {0, 10}, {0, 20}, {10, 30}, kPointLeft},
      {"a step is no extreme", {0, 0}, {10, 10}, {20, 10}, {30, 20}, 3},
  };
  for (const Segment& g : segments) {
    TRACER t;
    Load(t, {g.before, g.p, g.q, g.after});
    RECORD* p = t.points.First()->Next();
    // Between corners a flat segment is nothing special (a step is still an inflection).
    for (RECORD* r = t.points.First(); r; r = r->Next()) r->type = kPointCorner;
    EXPECT_EQ(t.ClassifySegment(p, p->Next()), g.kind == 3 ? 3 : 0) << g.what;
    p->type = kPointTight;
    EXPECT_EQ(t.ClassifySegment(p, p->Next()), g.kind) << g.what;
  }
}

// A shallow arch sampled from one quadratic, between corners, is fitted in quadratic mode as
// that quadratic: one control for its forty edges, at the meeting point of its end tangents.
TEST(TracerFitting, QuadraticFitsOverSeveralEdges) {
  TRACER t;
  Load(t, {}, kTraceQuadratic);
  t.curveFit = 1;
  const DPOINT p{0, 0}, c{500, 150}, q{1000, 0};
  for (int32_t k = 0; k <= 40; ++k) {
    const double u = k / 40.0;
    const DPOINT at = p * ((1 - u) * (1 - u)) + c * (2 * u * (1 - u)) + q * (u * u);
    t.AddPoint(float(at.x), float(at.y), 1);
  }
  t.AddPoint(1000, 400, 1);
  t.AddPoint(0, 400, 1);
  t.pointCount = t.points.Count();
  t.ClassifyCorners();
  t.BuildEdges();
  EXPECT_EQ(t.points.First()->type, kPointCorner);
  EDGE* first = t.edges.First();
  EDGE* last = t.FindRunEnd(first, nullptr);
  ASSERT_EQ(last->end->Pos(), q);
  RECORD* control = nullptr;
  RECORD* worst = nullptr;
  t.curveFit = 5;
  ASSERT_TRUE(t.FitQuadratic(first, last, &control, &worst));
  ASSERT_NE(control, nullptr);
  EXPECT_NEAR(control->x, 500, 5);
  EXPECT_NEAR(control->y, 150, 5);
  EXPECT_EQ(control->type, kPointControl);
  // Held closer than the chord-length parameters allow, the run no longer fits as one
  // quadratic and names its worst point.
  t.curveFit = 0.5;
  control = worst = nullptr;
  EXPECT_FALSE(t.FitQuadratic(first, last, &control, &worst));
  EXPECT_NE(worst, nullptr);
}

// A run takes at most 51 edges, however many smooth points follow.
TEST(TracerFitting, RunsStopAfterFiftyOneEdges) {
  TRACER t;
  Load(t, {});
  for (int32_t k = 0; k < 80; ++k) {
    const double a = 2 * M_PI * k / 80;
    t.AddPoint(float(5000 * std::cos(a)), float(5000 * std::sin(a)), 1);
  }
  t.pointCount = t.points.Count();
  t.ClassifyCorners();
  t.BuildEdges();
  for (RECORD* r = t.points.First(); r; r = r->Next()) r->type = kPointSmooth;
  for (EDGE* e = t.edges.First(); e; e = e->Next()) e->kind = kEdgeOrdinary;
  auto length = [](const EDGE* from, const EDGE* to) {
    int32_t n = 1;
    for (const EDGE* e = from; e != to; e = e->Next()) ++n;
    return n;
  };
  EDGE* first = t.edges.First();
  EXPECT_EQ(length(first, t.FindRunEnd(first, nullptr)), 51);
  // A stop point ends it sooner; the list's end too.
  const RECORD* stop = first->Next()->Next()->end;
  EXPECT_EQ(length(first, t.FindRunEnd(first, stop)), 3);
  EDGE* late = first;
  for (int32_t i = 0; i < 60; ++i) late = late->Next();
  EXPECT_EQ(length(late, t.FindRunEnd(late, nullptr)), 20);
}

TEST(TracerOutput, NoNumberTakesTheLastGoodCoordinate) {
  TRACER t;
  Load(t, {});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  t.OutputAt(1, 2, kPointStart);
  t.OutputAt(5, 6, kPointCorner);
  t.output.back().x = nan;
  t.OutputAt(3, 4, kPointCorner);
  TRACEREQUEST r;
  EmitTracedContour(&t, &r);
  std::unique_ptr<CONTOUR> c(r.result);
  auto nodes = NodesOf(*c);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].points[0], (PACKEDPOINT{10, 60}));
}

// Each coordinate times the scale (10) rounds half up, below zero too, and is pinned to the
// 16-bit range, however far beyond it lies.
TEST(TracerOutput, CoordinatesRoundAndPin) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x, y;
    PACKEDPOINT want;
  } cases[] = {
      {0.25f, -0.25f, {3, -2}},          {-2.75f, 1.04f, {-27, 10}},       {-0.33f, 0.0f, {-3, 0}},
      {5000.0f, -5000.0f, {32767, -32767}}, {3e9f, -3e9f, {32767, -32767}}, {-inf, inf, {-32767, 32767}},
  };
  TRACER t;
  Load(t, {});
  t.OutputAt(0, 0, kPointStart);
  for (const auto& c : cases) t.output.push_back({c.x, c.y, kPointCorner});
  TRACEREQUEST r;
  EmitTracedContour(&t, &r);
  std::unique_ptr<CONTOUR> contour(r.result);
  auto nodes = NodesOf(*contour);
  ASSERT_EQ(nodes.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(nodes[i + 1].points[0], cases[i].want) << cases[i].x << ", " << cases[i].y;
}

// Curves of one control take two outputs for three points, and controls beyond two are
// dropped: a sink is given the contour's nodes, cut at its moves, and told room for them all.
TEST(TracerOutput, SinkIsToldRoomForEveryPoint) {
  TRACER t;
  Load(t, {});
  t.OutputAt(0, 0, kPointStart);
  for (int32_t i = 1; i <= 4; ++i) {
    t.OutputAt(i, 1, kPointControl);
    t.OutputAt(i, 0, kPointCorner);
  }
  t.OutputAt(9, 9, kPointStart);
  for (int32_t i = 0; i < 3; ++i) t.OutputAt(9, 10 + i, kPointControl);
  t.OutputAt(12, 12, kPointSmooth);
  TRACEREQUEST r;
  EmitTracedContour(&t, &r);
  std::unique_ptr<CONTOUR> contour(r.result);
  ASSERT_TRUE(contour);

  struct Sink final : TRACESINK {
    int64_t bound = -1;
    int32_t subPaths = 0;
    std::vector<tracetest::Node> nodes;
    void Begin(int64_t points) override { bound = points; }
    void SubPath(const TRACEDNODE* n, int32_t count) override {
      ++subPaths;
      for (int32_t i = 0; i < count; ++i) {
        nodes.push_back({n[i].kind, {n[i].points[0]}});
        if (n[i].kind == NODE_CURVE) nodes.back().points.insert(nodes.back().points.end(), {n[i].points[1], n[i].points[2]});
      }
    }
  } sink;
  r.result = nullptr;
  r.sink = &sink;
  EmitTracedContour(&t, &r);
  EXPECT_EQ(r.result, nullptr);
  EXPECT_EQ(sink.subPaths, 2);
  const auto want = NodesOf(*contour);
  ASSERT_EQ(sink.nodes.size(), want.size());
  int64_t points = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sink.nodes[i].kind, want[i].kind) << i;
    EXPECT_EQ(sink.nodes[i].points, want[i].points) << i;
    points += static_cast<int64_t>(want[i].points.size());
  }
  EXPECT_EQ(points, 17);
  EXPECT_GE(sink.bound, points);
}

}  // namespace

