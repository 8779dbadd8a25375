// Glyphs built from recipes: accents by anchors and boxes, ligatures, copies, suffixed
// variants and the program's alias list.

#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_lists.h"

#include <gtest/gtest.h>

#include <memory>

using namespace outlinefonttest;

namespace {

class Recipes : public FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    font.masterInfo[0].xHeight = 500;
    font.masterInfo[0].capHeight = 700;
    Add("A", 600, {0, 0, 600, 700});
    Add("a", 500, {40, 0, 460, 500});
    Add("grave", 300, {50, 500, 250, 700});
    Add("acute", 300, {60, 560, 240, 720});
    Add("f", 300, {20, 0, 280, 700});
    Add("i", 250, {60, 0, 190, 600});
    font.GetGlyph(4)->SetKerning(5, -20, 0, false, nullptr);
  }
  void TearDown() override {
    ResetGlyphAliases();
    FontTest::TearDown();
  }

  void Add(const char* name, int16_t advance, BOUNDS box) {
    GLYPH* g = Letter(name, advance);
    Square(*g, box.xMin, box.yMin, box.xMax, box.yMax);
    font.AddGlyph(g, 0);
  }
  int32_t Index(const char* name) const {
    int32_t i = -1;
    font.FindGlyphByName(name, &i, true);
    return i;
  }
  std::unique_ptr<GLYPH> Build(const char* recipe, int32_t flags = 0, int32_t rightToLeft = 0) {
    return std::unique_ptr<GLYPH>(font.BuildGlyphFromRecipe(recipe, nullptr, rightToLeft, flags));
  }
  static PACKEDPOINT Shift(const GLYPH& g, int32_t c) {
    const COMPONENTMASTER& m = const_cast<GLYPH&>(g).Component(c)->perMaster[0];
    return {m.dx, m.dy};
  }
  BOUNDS Box(const GLYPH& g) const {
    BOUNDS box;
    g.GetMasterBounds(0, &box, font.glyphs.get(), 0, 0);
    return box;
  }

  FONT font{0};
};

}  // namespace

TEST_F(Recipes, AccentPlacedByAnchors) {
  font.GetGlyph(Index("A"))->EnsureNamedPoints()->AddPoint("top", {300, 700}, 1);
  font.GetGlyph(Index("grave"))->EnsureNamedPoints()->AddPoint("_top", {100, 500}, 1);
  auto g = Build("A+grave=Agrave");
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->Name(), "Agrave");
  EXPECT_EQ(g->GetUnicode(0), 0xC0);
  ASSERT_EQ(g->ComponentCount(), 2);
  EXPECT_EQ(g->Component(0)->glyphIndex, Index("A"));
  EXPECT_EQ(Shift(*g, 0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(g->Component(1)->glyphIndex, Index("grave"));
  EXPECT_EQ(Shift(*g, 1), (PACKEDPOINT{200, 200}));
  EXPECT_EQ(g->metrics[0].x, 600);

  // Any anchor X of the base with "_X" on the accent serves when "top" is missing.
  font.GetGlyph(Index("a"))->EnsureNamedPoints()->AddPoint("ogonek", {250, 0}, 1);
  font.GetGlyph(Index("grave"))->namedPoints->AddPoint("_ogonek", {150, 50}, 1);
  auto h = Build("a+grave");
  EXPECT_EQ(Shift(*h, 1), (PACKEDPOINT{100, -50}));
}

TEST_F(Recipes, AccentPlacedByBoxes) {
  struct CASE {
    const char* recipe;
    PACKEDPOINT shift;
  };
  const CASE cases[] = {
      {"a+acute", {100, 0}},        // centred in the advance of "a": (500 - 240 - 60) / 2
      {"A+acute", {150, 200}},      // centred, and raised above a capital
      {"A+~acute", {150, 0}},       // not raised
      {"a+^acute", {100, 200}},     // raised anyway
      {"A+<50grave", {-100, 200}},  // left edges, 50 units further left
      {"A+<-50grave", {0, 200}},
      {"A+>grave", {350, 200}},     // right edges
      {"A+|30grave", {30, 200}},
  };
  for (const CASE& c : cases) {
    auto g = Build(c.recipe);
    ASSERT_TRUE(g) << c.recipe;
    ASSERT_EQ(g->ComponentCount(), 2) << c.recipe;
    EXPECT_EQ(Shift(*g, 1), c.shift) << c.recipe;
  }
  auto scaled = Build("A+*80acute");
  EXPECT_DOUBLE_EQ(scaled->Component(1)->perMaster[0].xScale, 0.8);
  EXPECT_DOUBLE_EQ(scaled->Component(1)->perMaster[0].yScale, 0.8);
}

TEST_F(Recipes, LigaturesSideBySide) {
  auto outline = Build("f_i=f_i");
  ASSERT_TRUE(outline);
  EXPECT_STREQ(outline->Name(), "f_i");
  EXPECT_EQ(outline->ComponentCount(), 0);
  EXPECT_EQ(outline->NodeCount(), 8);
  EXPECT_EQ(outline->metrics[0].x, 300 - 20 + 250);
  EXPECT_EQ(Box(*outline).xMax, 300 - 20 + 190);

  auto parts = Build("f_i", 2);
  ASSERT_EQ(parts->ComponentCount(), 2);
  EXPECT_EQ(Shift(*parts, 1), (PACKEDPOINT{280, 0}));

  // Right to left, what stands so far moves right by the new part.
  auto rtl = Build("f_i", 2, 1);
  EXPECT_EQ(Shift(*rtl, 0), (PACKEDPOINT{230, 0}));
  EXPECT_EQ(Shift(*rtl, 1), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(rtl->metrics[0].x, 550);

  auto decomposed = Build("f_i%", 2);
  EXPECT_EQ(decomposed->ComponentCount(), 0);
  EXPECT_EQ(decomposed->NodeCount(), 8);
}

TEST_F(Recipes, CopiesVariantsAndMissingGlyphs) {
  EXPECT_FALSE(Build("A"));  // only its own name
  auto copy = font.BuildGlyphFromRecipe("A", "A.alt", 0, 0);
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->Name(), "A.alt");
  EXPECT_EQ(copy->NodeCount(), 4);
  delete copy;

  auto small = Build("a.sc");
  EXPECT_STREQ(small->Name(), "a.sc");
  EXPECT_EQ(small->ComponentCount(), 0);
  EXPECT_EQ(small->NodeCount(), 4);
  EXPECT_EQ(small->metrics[0].x, 500);

  // Without "b" the base is looked up as an ordinary recipe and stays empty.
  auto missing = Build("b.sc");
  EXPECT_EQ(missing->NodeCount(), 0);
  EXPECT_EQ(missing->ComponentCount(), 0);

  // A missing base still places its accent, on the accent's own box, with its advance.
  auto placeholder = Build("x+grave");
  ASSERT_EQ(placeholder->ComponentCount(), 1);
  EXPECT_EQ(Shift(*placeholder, 0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(placeholder->metrics[0].x, 300);
}

TEST_F(Recipes, NamesWithoutRecipesUseTheAliasList) {
  Write("appPC/data/aliases.txt", "%%KORVANE ALIASES\nAacute Abreve+acute\nAacute A+acute\n");
  ASSERT_TRUE(LoadGlyphAliases());
  auto g = Build("Aacute");
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->Name(), "Aacute");
  ASSERT_EQ(g->ComponentCount(), 2);  // the first alias whose glyphs all exist
  EXPECT_EQ(g->Component(1)->glyphIndex, Index("acute"));
  EXPECT_EQ(g->GetUnicode(0), 0xC1);
}

TEST_F(Recipes, TheShippedAliasesBuildComposedLetters) {
  DataFolders().applicationPathPC = ShippedData();
  ASSERT_TRUE(LoadGlyphAliases());
  auto g = Build("Agrave");
  ASSERT_TRUE(g);
  ASSERT_EQ(g->ComponentCount(), 2);
  EXPECT_EQ(g->Component(0)->glyphIndex, Index("A"));
  EXPECT_EQ(g->Component(1)->glyphIndex, Index("grave"));
  auto fi = Build("fi");
  EXPECT_EQ(fi->metrics[0].x, 530);
}
