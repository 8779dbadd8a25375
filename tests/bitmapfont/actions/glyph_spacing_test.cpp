// Side bearings and kerning measured from glyph ink.
#include <gtest/gtest.h>

#include <memory>

#include "bitmapfont/model/bmp_font.h"
#include "../model/font_fixture.h"
#include "pixmap/core/pix_map.h"

namespace {

struct SpacingFixture : ::testing::Test {
  FontWorld world;
  CPixMap mono{plat::Rect{0, 0, 1, 1}, 1};
  CBmpFont font{&mono};
  CPixMap work;
  SpacingFixture() {
    font.SetResolution(72, 72);
    font.dimensions.SetPointSize(20, 200);
    font.dimensions.Set(CFontDimensions::kAverageWidth, 200);  // 20 pixels
    font.InitPixMap(&work);
  }
  // A glyph of the rows with its bottom row on the baseline row given (y offset).
  std::unique_ptr<CGlyph> Glyph(std::vector<std::string> rows, int16_t x, int16_t y, int16_t advance) {
    return std::unique_ptr<CGlyph>(MakeGlyph(nullptr, std::move(rows), x, y, advance));
  }
};

TEST_F(SpacingFixture, FixedBearingsInThousandthsOfTheEm) {
  auto g = Glyph({"XXXXXXXX", "XXXXXXXX"}, 0, 0, 3);
  g->SetPPM(20, 20);
  g->AutoSideBearings(&work, font, 1, 1, 1, 50, 50, 0);
  EXPECT_EQ(g->XOffset(), 1);
  EXPECT_EQ(g->Advance(), 10);

  auto blank = Glyph({"........"}, 0, 0, 7);
  blank->AutoSideBearings(&work, font, 1, 1, 1, 50, 50, 0);
  EXPECT_EQ(blank->Advance(), 0);

  // Any mode other than 0 and 1 leaves the glyph alone.
  auto same = Glyph({"XX"}, 3, 0, 9);
  same->AutoSideBearings(&work, font, 1, 1, 2, 50, 50, 0);
  EXPECT_EQ(same->XOffset(), 3);
  EXPECT_EQ(same->Advance(), 9);
}

TEST_F(SpacingFixture, OpticalWithFewRowsAboveTheBaselineTakesTheAverageWidth) {
  // Five rows above the baseline and three below: only the five are measured.
  auto g = Glyph({"XXX", "XXX", "XXX", "XXX", "XXX", "XXX", "XXX", "XXX"}, 4, -3, 9);
  g->AutoSideBearings(&work, font, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(g->Advance(), 20);
  EXPECT_EQ(g->XOffset(), 4);
}

TEST_F(SpacingFixture, OpticalBearingsFollowTheSidesOpenness) {
  // Weight 1.0 and divisor 2: the full bearing is 10 pixels.
  std::vector<std::string> bar(10, "XXXX");
  auto flat = Glyph(bar, 3, 0, 0);
  flat->AutoSideBearings(&work, font, 4, 4, 0, 0, 0, 0);
  EXPECT_EQ(flat->XOffset(), 10);  // ink moved from 3 to the full bearing
  EXPECT_EQ(flat->Advance(), 4 + 2 * 10);

  // A side with white beside much of the ink gets less than a flat one.
  std::vector<std::string> ell(10, "X...");
  ell.back() = "XXXX";
  auto open = Glyph(ell, 0, 0, 0);
  open->AutoSideBearings(&work, font, 4, 4, 0, 0, 0, 0);
  EXPECT_EQ(open->XOffset(), 10);
  EXPECT_LT(open->Advance() - open->XOffset() - 4, 10);
}

TEST_F(SpacingFixture, OnePixelStrokeGetsTheBearingsOfATwoPixelOne) {
  // Its ink box has no area: the sides count as flat instead of becoming undefined.
  std::vector<int16_t> advances;
  for (const char* row : {"X", "XX"}) {
    auto g = Glyph(std::vector<std::string>(10, row), 0, 0, 0);
    g->AutoSideBearings(&work, font, 4, 4, 0, 0, 0, 0);
    EXPECT_EQ(g->XOffset(), 10) << row;
    advances.push_back(static_cast<int16_t>(g->Advance() - std::string(row).size()));
  }
  EXPECT_EQ(advances[0], advances[1]);
}

TEST_F(SpacingFixture, KerningRules) {
  // Left: a 3-wide block at x 0..2, advance 4. Right: a block at x 0. Rows 0..3 shared.
  auto left = Glyph({"XXX", "XXX", "XXX", "XXX"}, 0, 0, 4);
  auto right = Glyph({"XX", "XX", "XX", "XX"}, 0, 0, 3);
  struct Case {
    int32_t spacing;
    bool allowPositive;
    int32_t minMagnitude, current;
    double minRelative;
    int32_t value;
    bool store;
  };
  // Measured: 2 + spacing - 0 - 0 - 4 = spacing - 2 (no blank between the blocks).
  const Case cases[] = {
      {4, true, 0, 0, 0.0, 2, true},
      {4, false, 0, 0, 0.0, 0, true},   // positive values dropped
      {1, true, 2, 0, 0.0, 0, true},    // |-1| below the minimum
      {0, true, 0, 0, 0.1, -2, false},  // with no current value the change counts as 0
      {0, true, 0, 3, 0.5, -2, true},   // |-2 - 3| / 4 >= 0.5
      {0, true, 0, -1, 0.5, -2, false},
  };
  for (const Case& c : cases) {
    int32_t value = 99;
    const bool store = left->KerningWith(&work, font, right.get(), c.spacing, c.minRelative, c.allowPositive,
                                         c.minMagnitude, c.current, value);
    EXPECT_EQ(value, c.value) << c.spacing << " " << c.current;
    EXPECT_EQ(store, c.store) << c.spacing << " " << c.current;
  }
  int32_t value = 0;
  EXPECT_FALSE(left->KerningWith(&work, font, nullptr, 0, 0, true, 0, 5, value));
}

TEST_F(SpacingFixture, KerningPairsRowsByHeightAboveTheBaseline) {
  // Left: an F-like glyph 8 rows high whose arm reaches right at the top only. Right: a
  // 3-row block on the baseline; beside it the left glyph is only its 1-pixel stem.
  auto left = Glyph({"XXXXXX", "X.....", "X.....", "X.....", "X.....", "X.....", "X.....", "X....."}, 0, 0, 7);
  auto right = Glyph({"XX", "XX", "XX"}, 0, 0, 3);
  int32_t value = 0;
  ASSERT_TRUE(left->KerningWith(&work, font, right.get(), 0, 0, true, 0, 0, value));
  // Gap beside the stem: right margin 5 (limited by the line of the lower rows), left 0:
  // 0 + 5 - ceil(5 x 0.8 - 0.5) - 0 - 7 = -6.
  EXPECT_EQ(value, -6);
}

TEST_F(SpacingFixture, PairsWithoutSharedRowsKeepTheirKerning) {
  font.AddGlyph(MakeGlyph("high", {"XX", "XX"}, 0, 10, 3));
  font.AddGlyph(MakeGlyph("low", {"XX", "XX"}, 0, 0, 3));
  font.SetKerning(0, 1, -1);
  font.AutoKernPair(&work, 0, 1, 0, 0.0, true, 0);
  EXPECT_EQ(font.GetKerning(0, 1), -1);
  font.AddGlyph(MakeGlyph("mid", {"XX", "XX", "XX"}, 0, 9, 3));
  font.AutoKernPair(&work, 0, 2, 0, 0.0, true, 0);
  EXPECT_EQ(font.GetKerning(0, 2), 1 - 0 - 3);
}

}  // namespace
