/*
 * Draws lines, frames, ellipses, polygons and paths on a white canvas and compares the ink with
 * text pictures, pixel counts or a reference. Canvas carries most tests: it owns the surface and
 * its DC, and turns the surface into rows of '#' and '.'. Two helpers serve the random polygon
 * test, where cairo fills the same points and any pixel that differs must lie close to the
 * outline. Several tests draw in XOR mode, because a pixel touched twice then turns back to paper
 * and shows up as a gap.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

using namespace plat;

namespace {

constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kPaper = 0xFFFFFF;

// A white surface with a DC holding the stock black pen and brush.
struct Canvas {
  // The surface must stay declared before the DC, since members are built in that order and the DC
  // is given the surface's address.
  Surface s;
  DC dc{&s};
  Canvas(int32_t w, int32_t h) : s(w, h) {
    s.Fill(kPaper);
    dc.SelectBrush(GetStockBrush(BLACK_BRUSH));
  }
  // Ink means any word other than white, so grey and red count as well, and white drawn on white
  // does not show.
  bool Ink(int32_t x, int32_t y) const { return s.At(x, y) != kPaper; }
  std::string Picture() const {
    std::string out;
    for (int32_t y = 0; y < s.Height(); ++y) {
      for (int32_t x = 0; x < s.Width(); ++x) out += Ink(x, y) ? '#' : '.';
      out += '\n';
    }
    return out;
  }
};

}  // namespace

TEST(PlatShapes, LinesLeaveOutTheirEndPixel) {
  struct Case {
    Point a, b;
  };
  const Case cases[] = {
      {{1, 1}, {6, 1}}, {{6, 1}, {1, 1}}, {{2, 0}, {2, 7}}, {{0, 0}, {7, 7}},
      {{7, 0}, {0, 7}}, {{1, 6}, {7, 3}}, {{3, 7}, {5, 0}}, {{4, 4}, {4, 4}},
  };
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    cv.dc.MoveTo(c.a.x, c.a.y);
    cv.dc.LineTo(c.b.x, c.b.y);
    // A line has one pixel for each step along its longer axis. From (1, 6) to (7, 3) that is
    // max(6, 3) = 6 pixels, and a line to its own start has none.
    const int32_t steps = std::max(std::abs(c.b.x - c.a.x), std::abs(c.b.y - c.a.y));
    int32_t count = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) count += cv.Ink(x, y);
    SCOPED_TRACE(cv.Picture());
    EXPECT_EQ(count, steps);
    if (steps > 0) {
      EXPECT_TRUE(cv.Ink(c.a.x, c.a.y));
    }
    EXPECT_FALSE(cv.Ink(c.b.x, c.b.y));
    EXPECT_EQ(cv.dc.GetCurrentPosition(), c.b);
  }

  // So a closed XOR outline draws each corner once.
  Canvas cv(6, 6);
  // A white pen XORed onto white paper gives black, and a second touch gives white again. The
  // unbroken corners below show that each side leaves its last pixel to the next side.
  cv.dc.SetROP2(R2_XORPEN);
  cv.dc.SelectPen(GetStockPen(WHITE_PEN));
  const Point square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}};
  cv.dc.Polyline(square, 5);
  EXPECT_EQ(cv.Picture(),
            "......\n"
            ".####.\n"
            ".#..#.\n"
            ".#..#.\n"
            ".####.\n"
            "......\n");

  // Lines far outside the clip cost nothing and draw only what is inside.
  Canvas far(4, 4);
  far.dc.MoveTo(-1000000, 2);
  far.dc.LineTo(1000000, 2);
  EXPECT_EQ(far.Picture(), "....\n....\n####\n....\n");
}

TEST(PlatShapes, StyledPensAndWidePens) {
  Canvas cv(16, 3);
  Pen dot(PS_DOT, 0, kInk);
  cv.dc.SelectPen(&dot);
  cv.dc.SetBkMode(TRANSPARENT);
  cv.dc.MoveTo(0, 0);
  cv.dc.LineTo(8, 0);
  // The dot style is three on, three off. The first line stops after two pixels of its second
  // dash, and this one begins with the third at x = 8. A style that started afresh here would give
  // "###...#####...##".
  cv.dc.LineTo(16, 0);  // the style runs on across joined lines
  cv.dc.SetBkMode(OPAQUE);
  cv.dc.SetBkColor(Rgb(255, 0, 0));
  // MoveTo starts the style afresh. Had it run on from 16 pixels, x = 3 would fall in a dash
  // instead of the gap checked below.
  cv.dc.MoveTo(0, 2);
  cv.dc.LineTo(9, 2);
  // Only the first row and its line break are compared, because the red gaps in the last row also
  // count as ink.
  EXPECT_EQ(cv.Picture().substr(0, 17), "###...###...###.\n");
  EXPECT_EQ(cv.s.At(3, 2), 0xFF0000u) << "opaque gaps take the background colour";
  EXPECT_EQ(cv.s.At(9, 2), kPaper);

  Canvas wide(12, 12);
  Pen five(PS_SOLID, 5, kInk);
  wide.dc.SelectPen(&five);
  wide.dc.MoveTo(3, 6);
  wide.dc.LineTo(8, 6);
  // The loop takes in x = 8, the end point: unlike a thin line, a wide one covers it. Five pixels
  // around y = 6 are rows 4 to 8.
  for (int x = 3; x <= 8; ++x) {
    int32_t column = 0;
    for (int y = 0; y < 12; ++y) column += wide.Ink(x, y);
    EXPECT_EQ(column, 5) << x << "\n" << wide.Picture();
  }
  EXPECT_TRUE(wide.Ink(6, 4) && wide.Ink(6, 8) && !wide.Ink(6, 3) && !wide.Ink(6, 9));
}

TEST(PlatShapes, RectanglesAndEllipsesLeaveOutRightAndBottom) {
  Canvas cv(8, 6);
  Brush grey = Brush::Solid(Rgb(128, 128, 128));
  cv.dc.SelectBrush(&grey);
  // Columns 1 to 5 and rows 1 to 4 are drawn. The picture cannot tell border from grey fill, so
  // the colours are checked separately.
  cv.dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(cv.Picture(),
            "........\n"
            ".#####..\n"
            ".#####..\n"
            ".#####..\n"
            ".#####..\n"
            "........\n");
  EXPECT_EQ(cv.s.At(1, 1), kInk);
  EXPECT_EQ(cv.s.At(2, 2), 0x808080u);
  EXPECT_EQ(cv.s.At(5, 4), kInk);
  EXPECT_FALSE(cv.Ink(6, 2));
  EXPECT_FALSE(cv.Ink(3, 5));

  // Without a pen the fill is one pixel smaller to the right and below.
  Canvas nopen(8, 6);
  nopen.dc.SelectPen(GetStockPen(NULL_PEN));
  nopen.dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(nopen.Picture(),
            "........\n"
            ".####...\n"
            ".####...\n"
            ".####...\n"
            "........\n"
            "........\n");

  // A circle of radius 3 around (4, 4) fills the 7x7 box inside (1, 1, 8, 8), round and
  // symmetric, touching all four sides.
  Canvas circle(9, 9);
  // White fill on white paper leaves only the outline visible in the picture.
  circle.dc.SelectBrush(GetStockBrush(WHITE_BRUSH));
  circle.dc.Ellipse(1, 1, 8, 8);
  EXPECT_EQ(circle.Picture(),
            ".........\n"
            "...###...\n"
            "..#...#..\n"
            ".#.....#.\n"
            ".#.....#.\n"
            ".#.....#.\n"
            "..#...#..\n"
            "...###...\n"
            ".........\n");
  Canvas filled(9, 9);
  filled.dc.SelectPen(GetStockPen(NULL_PEN));
  // Without a pen the ellipse still fills its whole box of 9 by 5, unlike the rectangle above,
  // which loses a column and a row.
  filled.dc.Ellipse(0, 0, 9, 5);
  EXPECT_EQ(filled.Picture(),
            "...###...\n"
            ".#######.\n"
            "#########\n"
            ".#######.\n"
            "...###...\n"
            ".........\n.........\n.........\n.........\n");
}

// Shapes reaching across the 32-bit plane draw what is visible without walking the rest.
TEST(PlatShapes, HugeShapesDrawOnlyWhatShows) {
  constexpr int32_t kBig = 1000000000;
  Canvas ellipse(8, 8);
  ellipse.dc.SelectPen(GetStockPen(NULL_PEN));
  ellipse.dc.Ellipse(-kBig, -kBig, kBig, kBig);
  Canvas rect(8, 8);
  rect.dc.Rectangle(-kBig, -kBig, kBig, kBig);
  Canvas line(8, 8);
  // The ends lie at plus and minus 1,500,000,000. Each fits in 32 bits, but their distance of
  // 3,000,000,000 does not, so the line's differences need wider arithmetic.
  line.dc.MoveTo(-kBig - kBig / 2, -kBig - kBig / 2);
  line.dc.LineTo(kBig + kBig / 2, kBig + kBig / 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(ellipse.Ink(i, 7 - i) && rect.Ink(i, 7 - i));
    EXPECT_TRUE(line.Ink(i, i)) << line.Picture();
    EXPECT_FALSE(line.Ink(i, (i + 1) % 8));
  }
}

TEST(PlatShapes, FramesAndFocusRectangles) {
  Canvas cv(7, 6);
  cv.dc.FrameRect({1, 1, 6, 5}, GetStockBrush(BLACK_BRUSH));
  EXPECT_EQ(cv.Picture(),
            ".......\n"
            ".#####.\n"
            ".#...#.\n"
            ".#...#.\n"
            ".#####.\n"
            ".......\n");
  Canvas thick(7, 7);
  thick.dc.SetROP2(R2_XORPEN);
  const Brush white = Brush::Solid(kPaper);
  // The 2 is the width of the side bars and the 3 the height of the top and bottom bars, leaving a
  // single open row of 7 - 3 - 3. In XOR mode a corner covered by two bars would come out white.
  thick.dc.FrameRectMix({0, 0, 7, 7}, &white, 2, 3);
  EXPECT_EQ(thick.Picture(),
            "#######\n"
            "#######\n"
            "#######\n"
            "##...##\n"
            "#######\n"
            "#######\n"
            "#######\n");

  // A focus rectangle is a dotted frame; drawing it again restores every pixel.
  Surface s(9, 7);
  std::mt19937 rng(3);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) s.At(x, y) = rng() & 0xFFFFFF;
  const std::vector<uint32_t> before(s.Row(0), s.Row(0) + 63);
  DC dc(&s);
  // The frame covers 7 by 5 pixels, so its outline has 2 * 7 + 2 * 3 = 20. The random pixels were
  // masked to 24 bits because drawing zeroes the fourth byte, and the comparison after the second
  // call is on whole words.
  dc.DrawFocusRect({1, 1, 8, 6});
  int32_t changed = 0;
  for (int i = 0; i < 63; ++i) changed += s.Row(0)[i] != before[i];
  EXPECT_EQ(changed, 10) << "every other one of the 20 frame pixels";
  EXPECT_EQ(s.At(1, 1), before[1 * 9 + 1] ^ 0xFFFFFF);
  EXPECT_EQ(s.At(2, 1), before[1 * 9 + 2]);
  dc.DrawFocusRect({1, 1, 8, 6});
  EXPECT_EQ(std::vector<uint32_t>(s.Row(0), s.Row(0) + 63), before);
}

namespace {

// Fills the polygon with cairo, antialiasing off; GDI coordinates name pixel centres.
std::vector<bool> CairoFill(const std::vector<Point>& pts, int32_t w, int32_t h, bool winding) {
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // In cairo whole numbers name pixel corners, so half a pixel is added to reach centres. The
  // first point is read unconditionally, so the polygon must not be empty.
  cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Drawing has to be flushed before the pixel memory is read directly. Rows are then found
  // through the stride, which is in bytes, and the surface may be destroyed only once the ink is
  // copied out.
  cairo_surface_flush(cs);
  std::vector<bool> ink(static_cast<size_t>(w) * h);
  const unsigned char* data = cairo_image_surface_get_data(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ink[static_cast<size_t>(y) * w + x] =
          (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) == 0;
  cairo_destroy(cr);
  cairo_surface_destroy(cs);
  return ink;
}

// Distance from the pixel's centre (in GDI coordinates, the pixel itself) to the outline.
double DistanceToOutline(const std::vector<Point>& pts, double px, double py) {
  double best = 1e9;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point a = pts[i];
    const Point b = pts[(i + 1) % pts.size()];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Projects the point onto the edge, with t = 0 at a and 1 at b, and the clamp below keeps the
    // nearest point on the edge itself. For the edge (0, 0) to (4, 0) and the point (7, 4), t = 28
    // / 16 = 1.75 becomes 1, and the distance is hypot(3, 4) = 5. Two equal corners have no
    // length, so t is 0 and no division takes place.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)));
  }
  return best;
}

}  // namespace

// Random polygons, self-intersecting ones included, under both fill modes: every pixel where
// cairo and we differ lies within a pixel of the outline (cairo's non-antialiased converter
// itself strays that far in thin slivers, where its own antialiased coverage is 0).
TEST(PlatShapes, PolygonFillsAgreeWithCairo) {
  constexpr int32_t W = 64;
  constexpr int32_t H = 48;
  std::mt19937 rng(2024);
  int32_t filled = 0;
  for (int round = 0; round < 60; ++round) {
    const int n = 3 + static_cast<int>(rng() % 9);
    std::vector<Point> pts;
    // Points run from -5 to 68 across and -5 to 52 down, so some polygons cross the canvas edges.
    // The cast comes before the subtraction because the generator's values are unsigned and would
    // wrap below zero.
    for (int i = 0; i < n; ++i)
      pts.push_back({static_cast<int32_t>(rng() % (W + 10)) - 5, static_cast<int32_t>(rng() % (H + 10)) - 5});
    for (bool winding : {false, true}) {
      Canvas cv(W, H);
      cv.dc.SelectPen(GetStockPen(NULL_PEN));
      cv.dc.SetPolyFillMode(winding ? WINDING : ALTERNATE);
      cv.dc.Polygon(pts.data(), n);
      const std::vector<bool> ref = CairoFill(pts, W, H, winding);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool ours = cv.Ink(x, y);
          filled += ours;
          if (ours != ref[static_cast<size_t>(y) * W + x]) {
            ASSERT_LT(DistanceToOutline(pts, x, y), 1.0)
                << "round " << round << (winding ? " winding" : " alternate") << " at " << x << "," << y;
          }
        }
    }
  }
  // Guards against both sides agreeing on nothing: 120 fills have to average at least 256 inked
  // pixels each.
  EXPECT_GT(filled, W * H * 10) << "the polygons fill something";
}

TEST(PlatShapes, PolyPolygonFillModesDifferOnNestedContours) {
  // Two squares wound the same way: alternate leaves the inner one empty, winding fills it.
  const Point pts[] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
  const int32_t counts[] = {4, 4};
  for (int32_t mode : {ALTERNATE, WINDING}) {
    Canvas cv(10, 10);
    cv.dc.SelectPen(GetStockPen(NULL_PEN));
    cv.dc.SetPolyFillMode(mode);
    cv.dc.PolyPolygon(pts, counts, 2);
    EXPECT_TRUE(cv.Ink(2, 2));
    // From (5, 5) a ray crosses two edges running the same way. Two is even, so alternate leaves
    // the pixel empty, but the winding number is 2 and not zero, so winding fills it.
    EXPECT_EQ(cv.Ink(5, 5), mode == WINDING);
    EXPECT_FALSE(cv.Ink(9, 5)) << "right edge left out";
  }
}

TEST(PlatShapes, PathsFlattenBeziersCloseToTheCurve) {
  Canvas cv(80, 60);
  const Point p[4] = {{5, 50}, {20, -10}, {60, 70}, {75, 10}};
  cv.dc.MoveTo(p[0].x, p[0].y);
  // The current position serves as the first control point, so only the other three are passed.
  cv.dc.PolyBezierTo(p + 1, 3);
  EXPECT_EQ(cv.dc.GetCurrentPosition(), p[3]);
  for (int i = 0; i <= 100; ++i) {
    // Evaluates the cubic directly and looks for ink in the 3 by 3 pixels around each point. At t
    // = 0.5 the curve passes through (40, 30). The last sample is excused, since the end pixel of
    // a line is left out.
    const double t = i / 100.0;
    const double u = 1 - t;
    const double x =
        u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
    const double y =
        u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
    bool near = false;
    for (int dy = -1; dy <= 1 && !near; ++dy)
      for (int dx = -1; dx <= 1 && !near; ++dx) {
        const int px = static_cast<int>(std::lround(x)) + dx;
        const int py = static_cast<int>(std::lround(y)) + dy;
        near = px >= 0 && py >= 0 && px < 80 && py < 60 && cv.Ink(px, py);
      }
    EXPECT_TRUE(near || i == 100) << "t = " << t;
  }

  // A path of lines fills like the polygon through the same points; stroking it adds the
  // outline.
  const Point tri[] = {{2, 2}, {30, 8}, {10, 25}};
  Canvas poly(32, 28);
  poly.dc.SelectPen(GetStockPen(NULL_PEN));
  poly.dc.Polygon(tri, 3);
  Canvas path(32, 28);
  path.dc.BeginPath();
  path.dc.MoveTo(tri[0].x, tri[0].y);
  path.dc.LineTo(tri[1].x, tri[1].y);
  path.dc.LineTo(tri[2].x, tri[2].y);
  path.dc.CloseFigure();
  EXPECT_EQ(path.Picture(), Canvas(32, 28).Picture()) << "recording draws nothing";
  // The refused call must leave the recorded figure intact, because the same path is filled after
  // EndPath.
  EXPECT_FALSE(path.dc.FillPath()) << "the bracket is still open";
  path.dc.EndPath();
  EXPECT_TRUE(path.dc.FillPath());
  EXPECT_EQ(path.Picture(), poly.Picture());
  EXPECT_FALSE(path.dc.StrokePath()) << "filling used the path up";
}
