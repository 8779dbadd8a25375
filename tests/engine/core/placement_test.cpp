/*
 * Tests the mapping from glyph to window coordinates, a scale and a whole-number offset for each
 * axis. Fit computes it from a destination and a source rectangle, and PlaceGlyph chooses the
 * scale from its zoom argument: 0 fits the window, a positive value is a percentage, and a
 * negative one is a fixed scale in thousandths. A flipped y scale is negative, as glyphs count
 * upwards and windows downwards. The fixed scale also reads the em's height from the shared
 * preferences, so that fixture resets them around each test.
 */
#include "engine/core/placement.h"
#include "engine/core/engine_prefs.h"
#include "engine/core/rects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
  double sx, sy;
  int32_t dx, dy;
};

void ExpectPlacement(const PLACEMENT& p, const Expected& e, const std::string& what) {
  EXPECT_DOUBLE_EQ(p.sx, e.sx) << what;
  EXPECT_DOUBLE_EQ(p.sy, e.sy) << what;
  EXPECT_EQ(p.dx, e.dx) << what;
  EXPECT_EQ(p.dy, e.dy) << what;
}

TEST(PlacementFit, ScalesAndAlignment) {
  // d is the destination and s the source. On x, an align of 0 keeps the left edge, 0x11 the right
  // edge, and 0x22 centres.
  struct Case {
    std::string what;
    IRECT d, s;
    int32_t keepAspect, align, flipY, sameScale;
    double zoom;
    Expected e;
  };
  // Offsets follow from destination edge minus scaled source edge: in the first row x has scale
  // 200 / 100 = 2 and offset 0 - 10 * 2 = -20, and y has offset 0 - 50 * 7 = -350. In the last row
  // the edges less the scaled width are halved as one sum, (-301 + 0 - 200) / 2, which gives -250
  // rather than -251.
  const Case cases[] = {
      {"a source without height takes scale 7 on y",
       {0, 0, 200, 100},
       {10, 50, 110, 50},
       0,
       0,
       0,
       0,
       1.0,
       {2, 7, -20, -350}},
      {"keepAspect takes the smaller scale",
       {0, 0, 200, 100},
       {0, 0, 100, 100},
       1,
       0,
       0,
       0,
       1.0,
       {1, 1, 0, 0}},
      {"sameScale takes the y scale", {0, 0, 100, 300}, {0, 0, 100, 100}, 0, 0, 0, 1, 1.0, {3, 3, 0, 0}},
      {"scales stop at 7", {0, 0, 1000, 1000}, {0, 0, 10, 10}, 0, 0, 0, 0, 1.0, {7, 7, 0, 0}},
      {"and at 0.001, a turned destination too",
       {0, 100, 1, 0},
       {0, 0, 10000, 10000},
       0,
       0,
       0,
       0,
       1.0,
       {0.001, 0.001, 0, 100}},
      {"zoom, then flipY puts the source's y0 on the destination's bottom",
       {0, 0, 200, 100},
       {0, 0, 100, 100},
       1,
       0,
       1,
       0,
       2.0,
       {2, -2, 0, 100}},
      {"the other edges", {10, 20, 210, 120}, {0, 0, 100, 100}, 1, 0x11, 1, 0, 1.0, {1, -1, 110, 120}},
      {"centred", {0, 0, 301, 200}, {0, 0, 100, 100}, 1, 0x22, 1, 0, 1.0, {2, -2, 50, 200}},
      {"centring halves toward zero",
       {-301, 0, 0, 200},
       {0, 0, 100, 100},
       1,
       0x22,
       1,
       0,
       1.0,
       {2, -2, -250, 200}},
  };
  for (const Case& c : cases) {
    PLACEMENT p;
    p.Fit(c.d, c.s, c.keepAspect, c.align, c.flipY, c.sameScale, c.zoom);
    ExpectPlacement(p, c.e, c.what);
  }
}

// The stem hinter fits a glyph's box into (0, 0)-(256, 256) without options and relies on
// every point of the box landing inside.
TEST(PlacementFit, BoxesLandInTheHinterSquare) {
  const IRECT square = {0, 0, 256, 256};
  // Includes boxes without width or height, which take scale 7 on that axis, and the widest one,
  // whose scale of 256 / 65534, about 0.0039, stays above the lower limit of 0.001.
  const IRECT boxes[] = {
      {-37, -211, 533, 719}, {0, 0, 1, 1}, {5, 5, 5, 300}, {-32767, -32767, 32767, 32767}, {3, 7, 1003, 7}};
  for (const IRECT& b : boxes) {
    PLACEMENT p;
    p.Fit(square, b, 0, 0, 0, 0, 1.0);
    // Checking the corners is enough, because each axis maps in a straight line and no inner point
    // can land further out.
    for (int32_t x : {b.left, b.right})
      for (int32_t y : {b.top, b.bottom}) {
        IPOINT q = p.MapXY(x, y);
        EXPECT_TRUE(q.x >= 0 && q.x <= 256 && q.y >= 0 && q.y <= 256)
            << b.left << "," << b.top << " " << q.x << "," << q.y;
      }
  }
}

class PlaceGlyphTest : public ::testing::Test {
protected:
  void SetUp() override { ReleaseEnginePrefs(); }
  void TearDown() override { ReleaseEnginePrefs(); }

  const IRECT window = {0, 0, 400, 600};
};

TEST_F(PlaceGlyphTest, FitsIntoTheWindowLessItsMargin) {
  const BOUNDS box = {0, -200, 500, 800};
  PLACEMENT p;
  PlaceGlyph(p, box, window, 0, false);
  // A margin of 15 on each side leaves 370 by 570, so the height decides: 570 / 1000 = 0.57. The
  // width becomes 285, and half of the remaining 115 is cut to 57.
  ExpectPlacement(p, {0.57, -0.57, 57, 471}, "zoom 0");
  EXPECT_EQ(p.MapXY(0, 800), (IPOINT{57, 15}));
  EXPECT_EQ(p.MapXY(500, -200), (IPOINT{342, 585}));

  // A window narrower than its margins takes the glyph whole.
  PlaceGlyph(p, box, {0, 0, 20, 20}, 0, false);
  EXPECT_DOUBLE_EQ(p.sx, 0.02);
  EXPECT_EQ(p.MapXY(0, 800), (IPOINT{5, 0}));
  EXPECT_EQ(p.MapXY(500, -200), (IPOINT{15, 20}));

  // A glyph without nodes has the empty box: the origin goes to the middle.
  BOUNDS empty;
  // An empty box has no size to divide by, so this case needs a result of its own.
  empty.SetEmpty();
  PlaceGlyph(p, empty, window, 0, true);
  EXPECT_EQ(p.MapXY(0, 0), (IPOINT{200, 300}));
}

TEST_F(PlaceGlyphTest, FixedScaleCentresTheEmBox) {
  const BOUNDS box = {100, 0, 300, 700};
  PLACEMENT p;
  // -500 means a scale of 0.5, and the final true does not make it fit: the em still reaches from
  // -50 to 650. Only y uses the em; x centres the box, whose middle at 200 lands on 200.
  PlaceGlyph(p, box, window, -500, true);
  // The em runs from -400 to 1000: 700 units at half size, centred in 600.
  ExpectPlacement(p, {0.5, -0.5, 100, 450}, "em -400 .. 1000");
  EXPECT_EQ(p.MapXY(1000, -400), (IPOINT{600, 650}));
  // The em now runs from -400 to 600, so its middle is 100.
  EnginePrefs().value1 = 600;
  PlaceGlyph(p, box, window, -500, true);
  EXPECT_EQ(p.MapY(100), 300) << "the em's middle on the window's";
}

TEST_F(PlaceGlyphTest, PercentagesFitOnlyWhenAskedAndNeeded) {
  const BOUNDS box = {0, 0, 1000, 1000};
  PLACEMENT fitted, p;
  PlaceGlyph(fitted, box, window, 0, false);
  PlaceGlyph(p, box, window, 50, false);
  // At half size the glyph is 500 wide in a window of 400, so 50 hang over on either side.
  ExpectPlacement(p, {0.5, -0.5, -50, 550}, "50% overflows the window");
  PlaceGlyph(p, box, window, 50, true);
  ExpectPlacement(p, {fitted.sx, fitted.sy, fitted.dx, fitted.dy}, "50% asked to fit");
  // At 200 by 200 nothing overflows, so the percentage stands and the glyph is not enlarged to
  // fill the window.
  PlaceGlyph(p, box, window, 20, true);
  ExpectPlacement(p, {0.2, -0.2, 100, 400}, "20% fits as it is");
}

}  // namespace
