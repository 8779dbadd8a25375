/*
 * Checks the drawing calls of CPixMap: lines, flood fills, brush strokes, polygons, ellipses,
 * rectangles and mask fills. Lines are compared with two slow reference walks that visit the
 * pixels one after another, and the span flood fill with the region CPixMapFiller finds on the
 * same picture. The other tests use small images whose result can be written out as text or as a
 * few pixel values. Several shapes have ends billions of pixels away, to check that the work and
 * the arithmetic hold up when little of the shape is visible.
 */
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_filler.h"

#include "foundation/array.h"

#include "../core/pixmap_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using pixtest::Picture;
using pixtest::RawValues;

class DrawTest : public ::testing::Test {
protected:
  // Each test gets a new fixture, so its random pictures do not depend on which tests ran before.
  std::mt19937 rng{31};
  // Both ends can be returned, which lets callers pass the first and last pixel of an image.
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  }
};

// The error walk of Bresenham's line, step by step, as the oracle of the direct computation.
void SteppedLine(CPixMap& pm, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // Clips pixel by pixel, so the walk goes on outside the image and the error term stays that of
  // the whole line.
  const auto set = [&](int64_t x, int64_t y) {
    if (pm.GetBounds().Contains({static_cast<int32_t>(x), static_cast<int32_t>(y)}))
      pm.SetPixel(int32_t(x), int32_t(y), 1);
  };
  int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  int64_t x = x0, y = y0;
  set(x, y);
  if (dx < dy) {
    // A tie, err == 0, keeps the minor coordinate. The direction therefore matters: (0,0) to (2,1)
    // passes (1,0), while (2,1) to (0,0) passes (1,1).
    int64_t err = 2 * dx - dy;
    for (int64_t i = 0; i < dy; ++i) {
      if (err <= 0) {
        err += 2 * dx;
      } else {
        err += 2 * (dx - dy);
        x += sx;
      }
      y += sy;
      set(x, y);
    }
  } else {
    // For (0,0) to (3,1) err starts at 2 - 3 = -1. The first step stays on row 0 and leaves 1, the
    // second moves to row 1 and leaves -3, the third stays there: (0,0), (1,0), (2,1), (3,1).
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i) {
      if (err <= 0) {
        err += 2 * dy;
      } else {
        err += 2 * (dy - dx);
        y += sy;
      }
      x += sx;
      set(x, y);
    }
  }
}

// The anti-aliased walk with its 16-bit accumulator, into an 8-bit coverage image.
void SteppedAntialiasedLine(CPixMap& pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const SColorRGBA ink = SColorRGBA::FromWord(kColorInk);
  // Ordering the ends from top to bottom means y only grows, and a line gives the same pixels from
  // either end.
  if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
  pm.BlendPixel(x0, y0, 255, ink);
  const int32_t dx = std::abs(x1 - x0), dy = y1 - y0, sx = x1 < x0 ? -1 : 1;
  // Horizontal, vertical and diagonal lines meet each pixel squarely and need no shared coverage.
  // This also takes out the single point, for which the division by dy below would be a division
  // by zero.
  if (dy == 0 || dx == 0 || dx == dy) {
    for (int32_t k = 1; k <= std::max(dx, dy); ++k)
      pm.BlendPixel(x0 + (dx ? sx * k : 0), y0 + (dy ? k : 0), 255, ink);
    return;
  }
  // Holds the fraction of a pixel in 1/65536 steps. Running over its 16 bits is what signals the
  // move to the next pixel.
  uint16_t a = 0;
  int32_t x = x0, y = y0;
  if (dx > dy) {
    // dy is below dx here, so f stays under 65536. The 32-bit product needs dy below 65536 as
    // well; the ends drawn by the test differ by 400 at most.
    const uint32_t f = static_cast<uint32_t>(dy) * 65536 / dx;
    // One step short of dx, because the end pixel is set at full strength after the loop.
    for (int32_t k = 0; k < dx - 1; ++k) {
      x += sx;
      // For (0,0) to (4,2) f is 32768. Column 1 gets 127 on row 0 and 128 on row 1; then the sum
      // wraps to 0, y moves on, and column 2 gets 255 on row 1 alone.
      const uint16_t next = static_cast<uint16_t>(a + f);
      if (next <= a) ++y;
      const uint8_t c = static_cast<uint8_t>(next >> 8);
      pm.BlendPixel(x, y, static_cast<uint8_t>(255 - c), ink);
      pm.BlendPixel(x, y + 1, c, ink);
      a = next;
    }
  } else {
    // The same walk with the axes swapped: y moves at each step and the coverage is shared with
    // the neighbour in direction sx.
    const uint32_t f = static_cast<uint32_t>(dx) * 65536 / dy;
    for (int32_t k = 0; k < dy - 1; ++k) {
      const uint16_t next = static_cast<uint16_t>(a + f);
      if (next <= a) x += sx;
      ++y;
      const uint8_t c = static_cast<uint8_t>(next >> 8);
      pm.BlendPixel(x, y, static_cast<uint8_t>(255 - c), ink);
      pm.BlendPixel(x + sx, y, c, ink);
      a = next;
    }
  }
  pm.BlendPixel(x1, y1, 255, ink);
}

TEST_F(DrawTest, LinesComputedDirectlyEqualTheSteppedWalks) {
  // The image does not start at (0, 0), so a mix-up of positions and row offsets would show.
  for (int round = 0; round < 3000; ++round) {
    // Ends inside, near, and far outside the image.
    const int32_t reach = round % 3 == 0 ? 200 : 30;
    const int32_t x0 = Between(-reach, reach), y0 = Between(-reach, reach), x1 = Between(-reach, reach),
                  y1 = Between(-reach, reach);
    CPixMap got(plat::Rect{-3, -2, 17, 13}, 1), want(plat::Rect{-3, -2, 17, 13}, 1);
    got.DrawLine(x0, y0, x1, y1, 1, false);
    SteppedLine(want, x0, y0, x1, y1);
    ASSERT_EQ(Picture(got), Picture(want)) << x0 << "," << y0 << " - " << x1 << "," << y1;
    CPixMap aaGot(plat::Rect{-3, -2, 17, 13}, 8), aaWant(plat::Rect{-3, -2, 17, 13}, 8);
    // Both images have to read their values as coverage, or the blended results would not be
    // comparable.
    aaGot.directValues = aaWant.directValues = 1;
    aaGot.DrawAntialiasedLine(x0, y0, x1, y1, SColorRGBA::FromWord(kColorInk));
    SteppedAntialiasedLine(aaWant, x0, y0, x1, y1);
    ASSERT_EQ(RawValues(aaGot), RawValues(aaWant)) << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
}

TEST_F(DrawTest, LineExamples) {
  CPixMap mono(plat::Rect{0, 0, 4, 2}, 1);
  mono.DrawLine(0, 0, 3, 1, 1, false);
  EXPECT_EQ(Picture(mono), "##..\n..##\n");
  // A line from far away costs only the pixels it can show.
  mono.DrawLine(-2000000000, 1, 2000000000, 0, 1, false);
  CPixMap cover(plat::Rect{0, 0, 5, 3}, 8);
  cover.directValues = 1;
  cover.DrawAntialiasedLine(0, 0, 4, 2, SColorRGBA::FromWord(kColorInk));
  EXPECT_EQ(cover.GetPixel(0, 0), 255u);
  EXPECT_EQ(cover.GetPixel(4, 2), 255u);
  // The inner columns split 255 between two rows, such as 127 + 128. The end columns are checked
  // on their own above.
  for (int32_t x = 1; x < 4; ++x) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < 3; ++y) sum += cover.GetPixel(x, y);
    EXPECT_EQ(sum, 255u) << x;
  }
  // On 32 bits an anti-aliased horizontal line blends; on a palette image it stores.
  CPixMap deep(plat::Rect{0, 0, 3, 1}, 32);
  deep.DrawLine(0, 0, 2, 0, 0x80000000u, true);
  EXPECT_EQ(deep.GetPixel(1, 0), 0x80000000u);  // over empty white: the colour itself
  deep.DrawLine(0, 0, 2, 0, 0x80000000u, true);
  // 128 over 128 is 128 + 128 - 128 * 128 / 255 = 191.75, which is stored as 191 = 0xbf.
  EXPECT_EQ(deep.GetPixel(1, 0), 0xbf000000u);
  PaletteRef p = NewPalette(4);
  CPixMap indexed(plat::Rect{0, 0, 3, 1}, 8, p);
  // The colour argument is a native pixel value, here palette index 3, and it arrives unchanged.
  indexed.DrawLine(0, 0, 2, 0, 3, true);
  EXPECT_EQ(indexed.GetPixel(1, 0), 3u);
  // Coverage accumulates in coverage images: 128 over 128.
  CPixMap levels(plat::Rect{0, 0, 1, 1}, 8);
  levels.directValues = 1;
  levels.SetPixel(0, 0, 128);
  levels.BlendPixel(0, 0, 128, SColorRGBA::FromWord(0x12345678));
  EXPECT_EQ(levels.GetPixel(0, 0), 191u);
  levels.BlendPixel(5, 5, 255, SColorRGBA::FromWord(kColorInk));  // outside: nothing
}

TEST_F(DrawTest, LinesThatRaiseCoverage) {
  CPixMap pm(plat::Rect{0, 0, 5, 3}, 8);
  pm.directValues = 1;
  // Lies on the line drawn next, with a value above the line's 100.
  pm.SetPixel(2, 1, 250);
  pm.DrawLineMax8(0, 0, 4, 2, 100);
  EXPECT_EQ(pm.GetPixel(0, 0), 100u);
  EXPECT_EQ(pm.GetPixel(2, 1), 250u);  // already higher
  EXPECT_EQ(pm.GetPixel(4, 2), 100u);
  CPixMap aa(plat::Rect{0, 0, 5, 3}, 8);
  aa.DrawAntialiasedLineMax8(0, 0, 4, 2, 200);
  EXPECT_EQ(aa.GetPixel(0, 0), 200u);
  EXPECT_EQ(aa.GetPixel(4, 2), 200u);
  EXPECT_EQ(aa.GetPixel(2, 1), 200u);  // the middle step lies on the pixel
  // The lower neighbour's share at the middle step is 0, so nothing is raised there.
  EXPECT_EQ(aa.GetPixel(2, 2), 0u);
  CPixMap deep(plat::Rect{0, 0, 5, 3}, 32);
  deep.DrawLineMax8(0, 0, 4, 2, 100);  // only 8-bit images
  EXPECT_EQ(deep.GetPixel(0, 0), kColorEmpty);
}

TEST_F(DrawTest, SpanFloodFill) {
  // Four-connected: the same region the shape walker fills, on random pictures of few values.
  for (int round = 0; round < 20; ++round) {
    CPixMap pm(plat::Rect{3, -2, 43, 28}, 8);
    // Three values on 1200 pixels give ragged regions with many turns and holes.
    for (int32_t y = -2; y < 28; ++y)
      for (int32_t x = 3; x < 43; ++x) pm.SetPixel(x, y, static_cast<uint32_t>(rng() % 3));
    const plat::Point seed{Between(3, 42), Between(-2, 27)};
    const uint32_t old = pm.GetPixel(seed.x, seed.y);
    CPixMapFiller filler(&pm, false);
    // Has to run before the span fill, which overwrites the region's old value. The filler only
    // marks its own map, so the picture is still whole for the second fill.
    filler.FillAt(seed, 0);
    ARRAY<plat::Rect> runs;
    plat::Rect area;
    // 7 does not occur in the picture, so any 7 afterwards was written by this call.
    pm.FloodFillSpan(seed.x, seed.y, old, 7, false, &runs, area);
    plat::Rect want;
    filler.GetShapeRect(want);
    EXPECT_EQ(area, want);
    int32_t filled = 0;
    // Counting widths alone takes each run as one row high. Together with the pixel comparison, an
    // equal total shows that no pixel is reported twice.
    for (const plat::Rect& r : runs) filled += r.Width();
    EXPECT_EQ(filled, filler.GetShapeCount());
    // The map has one byte per pixel, 40 to a row from the corner (3, -2), with bit 0x80 for
    // filled pixels: position (5, 0) is at 2 * 40 + 2 = 82.
    for (int32_t y = -2; y < 28; ++y)
      for (int32_t x = 3; x < 43; ++x)
        ASSERT_EQ(pm.GetPixel(x, y) == 7, (filler.Map()[(y + 2) * 40 + x - 3] & 0x80) != 0) << x << "," << y;
  }
  // Diagonal contact joins runs only when asked.
  for (bool diagonal : {false, true}) {
    // The runs on rows 0 and 1 touch at a corner only, (1,0) against (2,1). Pixel (0, 2) touches
    // neither, so it stays set in both cases.
    CPixMap pm(plat::Rect{0, 0, 4, 3}, 1);
    pm.FillRowSpan(0, 1, 0, 1);
    pm.FillRowSpan(2, 3, 1, 1);
    pm.SetPixel(0, 2, 1);
    plat::Rect area;
    pm.FloodFillSpan(0, 0, 1, 0, diagonal, nullptr, area);
    EXPECT_EQ(Picture(pm), diagonal ? "....\n....\n#...\n" : "....\n..##\n#...\n");
    EXPECT_EQ(area, diagonal ? (plat::Rect{0, 0, 4, 2}) : (plat::Rect{0, 0, 2, 1}));
  }
}

TEST_F(DrawTest, BrushStrokes) {
  struct Stamp {
    uint8_t brush, opacity, dest, want;
  };
  // Brush and opacity are multiplied first: 128 * 128 / 255 = 64, and 64 over 128 gives 192 -
  // 32.1, stored as 159. A zero in either leaves the destination as it was.
  for (const Stamp& s : {Stamp{255, 255, 17, 255}, Stamp{0, 200, 17, 17}, Stamp{200, 0, 17, 17},
                         Stamp{128, 128, 128, 159}, Stamp{255, 128, 0, 128}})
    EXPECT_EQ(StampCoverage(s.brush, s.opacity, s.dest), s.want) << int(s.brush) << " " << int(s.opacity);

  CPixMap brush(plat::Rect{0, 0, 3, 3}, 8);
  for (int32_t y = 0; y < 3; ++y) brush.FillRowSpan(0, 2, y, 255);
  brush.SetPixel(1, 1, 255);
  CPixMap pm(plat::Rect{0, 0, 14, 9}, 8);
  pm.directValues = 1;
  // The brush is centred on the line, so centres 5 to 10 cover columns 4 to 11 and rows 3 to 5.
  pm.StrokeBrush(brush, 5, 4, 10, 4, 255);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 14; ++x)
      EXPECT_EQ(pm.GetPixel(x, y), (y >= 3 && y <= 5 && x >= 4 && x <= 11) ? 255u : 0u) << x << "," << y;
  // At half opacity the stamps build up where they overlap: one stamp 128, three 223.
  CPixMap soft(plat::Rect{0, 0, 14, 9}, 8);
  soft.StrokeBrush(brush, 5, 4, 10, 4, 128);
  // Column 4 is reached only from centre 5. Column 7 is reached from centres 6, 7 and 8 and grows
  // from 128 to 191 to 223.
  EXPECT_EQ(soft.GetPixel(4, 4), 128u);
  EXPECT_EQ(soft.GetPixel(7, 4), 223u);
  EXPECT_EQ(soft.GetPixel(7, 2), 0u);

  CPixMap bar(plat::Rect{0, 0, 3, 1}, 8);
  const uint8_t values[3] = {50, 100, 50};
  bar.PutRowBytes8(0, 0, 3, values);
  CPixMap raised(plat::Rect{0, 0, 11, 10}, 8);
  // The bar is one row high and goes straight down column 5, so every row has to show its own
  // three values and nothing beside them.
  raised.StrokeStamp(bar, 5, 0, 5, 9, false);
  for (int32_t y = 0; y < 10; ++y) {
    EXPECT_EQ(raised.GetPixel(4, y), 50u);
    EXPECT_EQ(raised.GetPixel(5, y), 100u);
    EXPECT_EQ(raised.GetPixel(6, y), 50u);
    EXPECT_EQ(raised.GetPixel(7, y), 0u);
  }
}

TEST_F(DrawTest, PolygonFill) {
  CPixMap pm(plat::Rect{0, 0, 6, 6}, 1);
  const plat::Point triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  const int32_t three = 3;
  // Right and bottom edges are left out: row 0 runs from 0 to 3 although the corner is at 4, each
  // row below is one pixel shorter, and row 4 is blank.
  EXPECT_TRUE(pm.FillPolygon(triangle, &three, 1, true, 1));
  EXPECT_EQ(Picture(pm),
            "####..\n"
            "###...\n"
            "##....\n"
            "#.....\n"
            "......\n"
            "......\n");
  // Nested squares: even-odd leaves a hole; non-zero fills it when both run the same way
  // and keeps it when they run against each other.
  const plat::Point same[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {4, 2}, {4, 4}, {2, 4}};
  // The inner square is listed the other way round here. Inside it the winding count is 1 - 1 = 0,
  // which leaves a hole; in the array above it is 1 + 1 = 2, which non-zero fills and even-odd
  // does not.
  const plat::Point against[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {2, 4}, {4, 4}, {4, 2}};
  // The points of both squares lie one after the other in a single array, and these counts tell
  // where one ends.
  const int32_t counts[] = {4, 4};
  const std::string holed =
      "######\n"
      "######\n"
      "##..##\n"
      "##..##\n"
      "######\n"
      "######\n";
  const std::string solid(6 * 7, '#');
  const auto filled = [&](const plat::Point* pts, bool evenOdd) {
    CPixMap out(plat::Rect{0, 0, 6, 6}, 1);
    out.FillPolygon(pts, counts, 2, evenOdd, 1);
    return Picture(out);
  };
  EXPECT_EQ(filled(same, true), holed);
  EXPECT_EQ(filled(against, true), holed);
  EXPECT_EQ(filled(against, false), holed);
  std::string full;
  for (int i = 0; i < 6; ++i) full += "######\n";
  EXPECT_EQ(filled(same, false), full);
  // A polygon far larger than the image fills it without walking its far-off scan lines.
  CPixMap big(plat::Rect{0, 0, 8, 8}, 1);
  const plat::Point huge[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
  EXPECT_TRUE(big.FillPolygon(huge, &three, 1, true, 1));
  // The call needs both outputs, but only the returned total matters: 64 is the full 8 by 8 image.
  int32_t emptyColumns = 0, emptyRows = 0;
  EXPECT_EQ(big.CountPixelsInRect(big.GetBounds(), emptyColumns, emptyRows), 64);
  // Fewer than two points draw nothing.
  const int32_t one = 1;
  CPixMap dot(plat::Rect{0, 0, 2, 2}, 1);
  EXPECT_TRUE(dot.FillPolygon(triangle, &one, 1, true, 1));
  EXPECT_EQ(Picture(dot), "..\n..\n");
  // Many points: the edges no longer fit the local records.
  std::vector<plat::Point> star;
  // The points alternate between (5, 5) and (1, 1), so the outline folds back on itself and
  // encloses nothing. Only the return value is checked.
  for (int i = 0; i < 120; ++i) star.push_back({i % 2 ? 1 : 5, i % 2 ? 1 : 5});
  const int32_t n = 120;
  EXPECT_TRUE(dot.FillPolygon(star.data(), &n, 1, true, 1));
}

TEST_F(DrawTest, AntialiasedEllipse) {
  CPixMap thin(plat::Rect{0, 0, 8, 8}, 32);
  thin.foreColor = SColorRGBA::FromWord(kColorInk);
  thin.DrawAntialiasedEllipse(2, 0, 3, 8, false);  // width 1: rx = 0
  for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(thin.CountRowPixels(0, 7, y), 0);
  for (bool outline : {false, true}) {
    // The bounds 0 to 20 include both ends, so the ellipse is 21 pixels across and has a true
    // middle pixel. Column x mirrors to 20 - x, and rows likewise.
    CPixMap pm(plat::Rect{0, 0, 21, 21}, 8);
    pm.directValues = 1;
    pm.DrawAntialiasedEllipse(0, 0, 20, 20, outline);
    // Symmetric about both axes through the centre (10, 10).
    for (int32_t y = 0; y < 21; ++y)
      for (int32_t x = 0; x < 21; ++x) {
        ASSERT_EQ(pm.GetPixel(x, y), pm.GetPixel(20 - x, y)) << x << "," << y;
        ASSERT_EQ(pm.GetPixel(x, y), pm.GetPixel(x, 20 - y)) << x << "," << y;
      }
    EXPECT_EQ(pm.GetPixel(10, 10), outline ? 0u : 255u);
    EXPECT_GT(pm.GetPixel(10, 0), 0u);
    EXPECT_EQ(pm.GetPixel(0, 0), 0u);
  }
  // An ellipse far larger than the image only walks what reaches it.
  CPixMap big(plat::Rect{0, 0, 8, 8}, 8);
  big.directValues = 1;
  // The radius is 1000000000 and its square 10^18, far beyond 32 bits.
  big.DrawAntialiasedEllipse(-1000000000, -1000000000, 1000000000, 1000000000, false);
  EXPECT_EQ(big.GetPixel(3, 3), 255u);
}

TEST_F(DrawTest, Rectangles) {
  // Right and bottom are excluded: (1, 1, 4, 3) fills columns 1 to 3 and rows 1 to 2. With left
  // equal to right, as in the last case, nothing is drawn.
  const auto drawn = [](int32_t l, int32_t t, int32_t r, int32_t b, bool frame) {
    CPixMap pm(plat::Rect{0, 0, 5, 5}, 1);
    pm.DrawRect(l, t, r, b, frame);
    return Picture(pm);
  };
  EXPECT_EQ(drawn(0, 0, 1, 5, false), "#....\n#....\n#....\n#....\n#....\n");
  EXPECT_EQ(drawn(0, 0, 5, 1, true), "#####\n.....\n.....\n.....\n.....\n");
  EXPECT_EQ(drawn(1, 1, 4, 4, true), ".....\n.###.\n.#.#.\n.###.\n.....\n");
  EXPECT_EQ(drawn(1, 1, 4, 3, false), ".....\n.###.\n.###.\n.....\n.....\n");
  EXPECT_EQ(drawn(2, 2, 2, 4, false), ".....\n.....\n.....\n.....\n.....\n");
  CPixMap pm(plat::Rect{0, 0, 4, 1}, 32);
  pm.backColor = SColorRGBA::FromWord(0xff112233u);
  // The rows from -5 to 5 are clipped to the single row there is; columns 1 and 2 take the
  // background colour.
  pm.FillBackgroundRect(1, -5, 3, 5);
  EXPECT_EQ(pm.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff112233u);
  EXPECT_EQ(pm.GetPixel(2, 0), 0xff112233u);
  EXPECT_EQ(pm.GetPixel(3, 0), kColorEmpty);
}

TEST_F(DrawTest, PolygonsAndFilledEllipseInTheImagesColours) {
  CPixMap pm(plat::Rect{0, 0, 5, 5}, 1);
  const plat::Point dot[] = {{2, 3}};
  // One point still gives a dot here, whereas FillPolygon draws nothing for it.
  pm.DrawPolygon(dot, 1, true, 1);
  EXPECT_EQ(Picture(pm), ".....\n.....\n.....\n..#..\n.....\n");
  // Filled and outlined: the right and bottom edges are drawn too.
  const plat::Point square[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  CPixMap sq(plat::Rect{0, 0, 5, 5}, 1);
  sq.DrawPolygon(square, 4, true, 1);
  EXPECT_EQ(Picture(sq), "####.\n####.\n####.\n####.\n.....\n");
  CPixMap e(plat::Rect{0, 0, 11, 7}, 1);
  // The fill takes the background colour, and ink becomes a set pixel on a 1-bit image.
  e.backColor = SColorRGBA::FromWord(kColorInk);
  // Both ends count: 0 to 10 and 0 to 6 fill the whole width and height of the 11 by 7 image.
  e.FillEllipse(0, 0, 10, 6);
  EXPECT_EQ(Picture(e),
            "...#####...\n"
            ".#########.\n"
            "###########\n"
            "###########\n"
            "###########\n"
            ".#########.\n"
            "...#####...\n");
}

TEST_F(DrawTest, FillWithForegroundThroughAMask) {
  CPixMap pm(plat::Rect{0, 0, 3, 1}, 32);
  pm.foreColor = SColorRGBA::FromWord(0xff0000ffu);
  // Overlaps the image on columns 1 and 2 only, which leaves column 0 without any mask pixel.
  CPixMap mask(plat::Rect{1, 0, 5, 1}, 1);
  mask.SetPixel(1, 0, 1);
  pm.FillWithForeground(&mask, false);
  EXPECT_EQ(pm.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff0000ffu);
  EXPECT_EQ(pm.GetPixel(2, 0), kColorEmpty);
  // Inverting swaps covered and uncovered within the mask's bounds; positions beyond them still
  // count as not covered.
  pm.FillWithForeground(&mask, true);
  EXPECT_EQ(pm.GetPixel(2, 0), 0xff0000ffu);
  EXPECT_EQ(pm.GetPixel(0, 0), kColorEmpty);  // outside the mask
  pm.foreColor = SColorRGBA::FromWord(kColorInk);
  // Without a mask the whole image is filled. The colour was changed first, so the ink at pixel 0
  // can only come from this call.
  pm.FillWithForeground(nullptr, false);
  EXPECT_EQ(pm.GetPixel(0, 0), kColorInk);
}

}  // namespace
