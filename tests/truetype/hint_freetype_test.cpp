// FreeType's TrueType interpreter (version 35) runs the translated commands: every point
// must land where ours does; interpolations may differ by 1/64 pixel where halves round apart.
#include "hint_oracle.h"
#include "platform/test/support/test_support.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace hinttest;

// Runs random command lists through two interpreters and compares the results point by point. The
// samples go into a font built by a Python script, which FreeType loads, while the same samples
// are added to our interpreter directly. Each glyph is then run at 9 to 72 pixels per em on both
// sides, and the coordinates are compared in 1/64 pixel.
TEST(HintFreeType, TranslatedCommandsLandWhereFreeTypePutsThem) {
  if (!HaveFontTools()) GTEST_SKIP() << "/usr/bin/python3 has no fontTools (python3-fonttools)";
  // A fixed seed repeats the same random sequence in each run, so a failing glyph number can be
  // looked up again.
  std::mt19937 rng(35);
  std::vector<Sample> samples;
  for (int32_t k = 0; k < 120; ++k) samples.push_back(RandomSample(rng));
  auto font = MakeFont({.upm = 1024});

  const auto dir = std::filesystem::temp_directory_path();
  const std::string recipe = (dir / "hint_oracle.txt").string(), ttf = (dir / "hint_oracle.ttf").string();
  ASSERT_TRUE(BuildOracleFont(samples, (lumitest::SourceDir() / "tests/truetype/hint_font_builder.py").string(), recipe, ttf));

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  ASSERT_EQ(FT_Property_Set(library, "truetype", "interpreter-version", &version), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, ttf.c_str(), 0, &face), 0);
  int32_t exact = 0, total = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    auto g = GlyphOf(samples[k]);
    TTH_INTERPRETER in;
    in.SetFontAndGlyph(g.get(), font.get());
    AddAll(in, samples[k]);
    for (int32_t size = 9; size <= 72; ++size) {
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
      // Sample k is glyph k + 1, as glyph 0 is the font's .notdef. Without the auto-hinter only
      // the font's own instructions move points.
      ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(k + 1), FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP), 0);
      in.Run(size, 0);
      const FT_Outline& outline = face->glyph->outline;
      // Our count includes two extra points after the outline, which FreeType leaves out.
      ASSERT_EQ(outline.n_points, in.PointCount() - 2);
      for (int32_t p = 0; p < outline.n_points; ++p) {
        EXPECT_LE(std::abs(outline.points[p].x - in.points[p].x), 1) << "glyph " << k << " point " << p << " at " << size;
        EXPECT_LE(std::abs(outline.points[p].y - in.points[p].y), 1) << "glyph " << k << " point " << p << " at " << size;
        exact += outline.points[p].x == in.points[p].x && outline.points[p].y == in.points[p].y;
        ++total;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // Only interpolated points may be off, by 1/64.
  EXPECT_GT(exact, total * 9 / 10);
  // After a failure the recipe and font stay on disk to be examined.
  if (!HasFailure()) std::filesystem::remove(recipe);
  if (!HasFailure()) std::filesystem::remove(ttf);
}
