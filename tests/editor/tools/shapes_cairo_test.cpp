// The coverage the shape tools paint through, against cairo drawing the same figure on an A8
// surface: rectangles exactly, filled polygons and a hard brush line against cairo's
// round-capped stroke equal except within a pixel of the edge, anti-aliased ellipses within 8
// levels.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "editor/tools/draw_brush.h"
#include "editor/views/targets.h"
#include "pixmap/io/pix_map_dib.h"

using plat::Rect;

namespace {

// Paints each figure twice on a 64 by 64 surface, once with the editor's coverage code and once
// with cairo, and lets Compare measure how far the two are apart. Rectangles and ellipses are
// judged by the largest difference; polygons and brush lines by the pixels that differ away from
// an edge, since two rasterizers may round a boundary differently. Cairo's whole coordinates are
// pixel corners, so figures given by pixel positions are moved by 0.5 to the pixel centres.
constexpr int32_t W = 64, H = 64;

struct Cairo {
  // Members are initialised in the order they are declared, so the surface has to stay above the
  // context made from it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(surface);
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  uint8_t At(int32_t x, int32_t y) {
    // Pending drawing must be flushed before the bytes are read directly. Rows are found by the
    // stride, which can be larger than the width.
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface)[y * cairo_image_surface_get_stride(surface) + x];
  }
};

struct Difference {
  int32_t largest = 0;
  int32_t awayFromEdge = 0;  // pixels that differ where cairo is fully in or out on all sides
};

Difference Compare(const CPixMap& ours, Cairo& theirs) {
  Difference d;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Widened to a signed type first, so that a smaller value of ours gives a negative
      // difference and not a wrapped one.
      const int32_t diff = std::abs(int32_t{ours.RowAddress(y)[x]} - theirs.At(x, y));
      d.largest = std::max(d.largest, diff);
      // Equal pixels need no look at their neighbours.
      if (diff == 0) continue;
      bool edge = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          // Clamping makes a pixel at the border look at itself again in place of a neighbour
          // outside the surface.
          const int32_t nx = std::clamp(x + dx, 0, W - 1), ny = std::clamp(y + dy, 0, H - 1);
          const uint8_t v = theirs.At(nx, ny);
          // A pixel is at an edge when any of the nine in cairo's picture is partly covered or
          // differs from the centre one. If all nine are 255 and ours is 0, it counts as a real
          // error.
          edge = edge || (v != 0 && v != 255) || v != theirs.At(x, y);
        }
      d.awayFromEdge += edge ? 0 : 1;
    }
  return d;
}

}  // namespace

TEST(ShapesAgainstCairo, RectanglesArePixelExact) {
  // Besides an ordinary box these are one pixel wide, one pixel high and two by two, where an
  // outline has no inside.
  for (const Rect r : {Rect{5, 7, 40, 30}, Rect{10, 10, 11, 30}, Rect{3, 50, 60, 51}, Rect{20, 20, 22, 22}})
    for (const bool filled : {false, true}) {
      CAlphaChannel ours(Rect{0, 0, W, H});
      ours.DrawRect(r.left, r.top, r.right, r.bottom, !filled);
      Cairo c;
      cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(c.cr, r.left, r.top, r.Width(), r.Height());
      // Under the even-odd rule the inner rectangle cuts a hole and leaves a ring one pixel wide:
      // 35 by 23 with a hole of 33 by 21 for the first box. At a side of 2 or less nothing remains
      // to cut, so the outline equals the filled box.
      if (!filled && r.Width() > 2 && r.Height() > 2) cairo_rectangle(c.cr, r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
      cairo_fill(c.cr);
      EXPECT_EQ(Compare(ours, c).largest, 0) << r.left << " " << r.top << " " << r.right << " " << filled;
    }
}

TEST(ShapesAgainstCairo, AntiAliasedEllipsesAreWithinEightLevels) {
  for (const Rect r : {Rect{5, 7, 46, 30}, Rect{10, 10, 51, 51}, Rect{20, 3, 27, 60}, Rect{30, 30, 33, 33}}) {
    for (const bool filled : {true, false}) {
      CAlphaChannel ours(Rect{0, 0, W, H});
      DrawEllipseCoverage(ours, r, filled);
      Cairo c;
      // The ellipse inscribed in the box; outlined, the ring one pixel wide inside its edge.
      const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
      // Lets the second, smaller ellipse act as a hole in the first.
      cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
      // Arcs become polygons this close to the true curve (the default cuts up to 0.1 pixel).
      cairo_set_tolerance(c.cr, 0.001);
      // The scaling turns the unit circle into the ellipse. Path points are stored already
      // transformed, so restoring the matrix afterwards does not change them.
      cairo_save(c.cr);
      cairo_translate(c.cr, r.left + rx, r.top + ry);
      cairo_scale(c.cr, rx, ry);
      cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(c.cr);
      if (!filled && rx > 1 && ry > 1) {
        cairo_save(c.cr);
        cairo_translate(c.cr, r.left + rx, r.top + ry);
        cairo_scale(c.cr, rx - 1, ry - 1);
        // Without a new sub-path, cairo would join the end of the outer ellipse to the start of
        // the inner one with a line.
        cairo_new_sub_path(c.cr);
        cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(c.cr);
      }
      cairo_fill(c.cr);
      EXPECT_LE(Compare(ours, c).largest, 8) << r.left << " " << r.top << " " << r.right << " " << r.bottom << " " << filled;
    }
  }
}

TEST(ShapesAgainstCairo, FilledPolygonsDifferOnlyAtTheEdge) {
  const std::vector<std::vector<plat::Point>> polygons = {
      {{5, 5}, {50, 8}, {30, 55}},
      {{10, 10}, {54, 10}, {54, 54}, {10, 54}},
      {{32, 2}, {60, 30}, {32, 60}, {4, 30}},
  };
  for (const auto& p : polygons) {
    CAlphaChannel ours(Rect{0, 0, W, H});
    ours.DrawPolygon(p.data(), static_cast<int32_t>(p.size()), true, 255);
    Cairo c;
    // Without anti-aliasing cairo's coverage is 0 or 255, so only pixels next to a change of value
    // count as edge.
    cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_NONE);
    cairo_move_to(c.cr, p[0].x + 0.5, p[0].y + 0.5);
    for (size_t i = 1; i < p.size(); ++i) cairo_line_to(c.cr, p[i].x + 0.5, p[i].y + 0.5);
    cairo_close_path(c.cr);
    cairo_fill(c.cr);
    // The second point's x is 50, 54 or 60, which is enough to tell the polygons apart in a
    // failure.
    EXPECT_EQ(Compare(ours, c).awayFromEdge, 0) << p[1].x;
  }
}

TEST(ShapesAgainstCairo, AHardBrushLineIsTheRoundCappedStrokeOfItsWidth) {
  struct Case {
    int32_t size;
    plat::Point from, to;
  };
  // A slanted, a horizontal and a steep line, with odd and even widths.
  for (const Case c : {Case{5, {10, 10}, {50, 40}}, Case{12, {8, 32}, {56, 32}}, Case{9, {30, 5}, {34, 58}}}) {
    CAlphaChannel ours(Rect{0, 0, W, H});
    CDrawBrush brush(BRUSHPARAMS{c.size, 100, 100, 0});
    // Starts at zero for each line, so no case depends on the one before.
    int32_t counter = 0;
    brush.PaintLine(c.from, c.to, ours, 255, false, counter, false);
    Cairo theirs;
    cairo_set_antialias(theirs.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(theirs.cr, c.size);
    // The round caps reach half the width past the end points: at width 12 the line from x = 8.5
    // begins at 2.5.
    cairo_set_line_cap(theirs.cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(theirs.cr, c.from.x + 0.5, c.from.y + 0.5);
    cairo_line_to(theirs.cr, c.to.x + 0.5, c.to.y + 0.5);
    cairo_stroke(theirs.cr);
    EXPECT_EQ(Compare(ours, theirs).awayFromEdge, 0) << c.size;
  }
}
