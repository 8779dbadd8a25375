// The embosser.
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_embosser.h"
#include "../core/pixmap_test_util.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using pixtest::RawValues;

// A grey square (columns and rows 3..6) on empty white, 10 x 10.
std::unique_ptr<CPixMap> Square() {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, 10, 10}, 32);
  for (int32_t y = 3; y < 7; ++y) pm->FillRowSpan(3, 6, y, 0xff808080u);
  return pm;
}

TEST(EmbossTest, NothingChanges) {
  struct Case {
    const char* what;
    bool painted;
    int16_t radius;
    int32_t depth;
  };
  const Case cases[] = {
      {"no painted pixel", false, 2, 50},
      {"depth 0", true, 2, 0},
      {"radius 0 (would divide by 0)", true, 0, 50},
      {"negative radius", true, -3, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pm = c.painted ? Square() : std::make_unique<CPixMap>(plat::Rect{0, 0, 10, 10}, 32);
    const auto before = RawValues(*pm);
    pm->Emboss(2.5, c.radius, c.depth);
    EXPECT_EQ(RawValues(*pm), before);
  }
}

TEST(EmbossTest, LightFallsOnOneSide) {
  // Angle 0, radius 1: the kernel is the column offset. Left side of the square brighter,
  // right side darker, top and bottom edges (away from the corners) as they were.
  auto pm = Square();
  pm->Emboss(0, 1, 100);
  const auto grey = [&](int32_t x, int32_t y) {
    return static_cast<int>(SColorRGBA::FromWord(pm->GetPixel(x, y)).red);
  };
  EXPECT_EQ(grey(3, 5), 128 + 95);  // trunc(3 x 255 / 8)
  EXPECT_EQ(grey(6, 5), 128 - 95);
  EXPECT_EQ(grey(4, 3), 128);
  EXPECT_EQ(grey(5, 6), 128);
  EXPECT_EQ(grey(4, 5), 128);
  EXPECT_EQ(SColorRGBA::FromWord(pm->GetPixel(3, 5)).alpha, 255);
  EXPECT_EQ(pm->GetPixel(0, 0), 0x00ffffffu);  // far from the square nothing moves
}

TEST(EmbossTest, PaintedAllOverChangesOnlyNearTheBounds) {
  CPixMap pm(plat::Rect{0, 0, 12, 12}, 32);
  for (int32_t y = 0; y < 12; ++y) pm.FillRowSpan(0, 11, y, 0xff808080u);
  pm.Emboss(std::numbers::pi / 3, 2, 80);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool near = x < 2 || y < 2 || x >= 10 || y >= 10;
      if (!near) {
        EXPECT_EQ(pm.GetPixel(x, y), 0xff808080u) << x << "," << y;
      }
    }
  EXPECT_NE(pm.GetPixel(0, 5), 0xff808080u);
}

}  // namespace
