// Classes merged from another font and instance outlines copied from another font's glyphs.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

using Merge = FontTest;

// Each font receives a fresh copy of the text, not the literal itself. No kerning entries are
// packed here; a test that needs them does so itself.
void AddClasses(FONT& font, std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    char* copy = DupString(text);
    font.classes.Append(&copy, 1);
  }
}

std::vector<std::string> Classes(const FONT& font) {
  std::vector<std::string> out;
  for (int32_t c = 0; c < font.classes.Count(); ++c) out.emplace_back(font.classes.Data()[c]);
  return out;
}

void AddGlyphs(FONT& font, std::initializer_list<const char*> names) {
  for (const char* name : names) font.AddGlyph(Letter(name, 500), 0);
}

}  // namespace

TEST_F(Merge, ClassesOfTheSelectedKinds) {
  FONT font(0), other(0);
  AddGlyphs(font, {"a", "b", "o"});
  AddGlyphs(other, {"a", "b", "o", "q"});
  AddClasses(font, {"_a: a' b", ".sc: a", "mine: o", "_gone: o"});
  AddClasses(other, {"_a: a b'", "_o: o' q", ".sc: b", "theirs: q"});
  CLASSKERNING k;
  k.flagA = 1;
  k.value = -30;
  other.PackKerningAssistance({k, CLASSKERNING(), CLASSKERNING(), CLASSKERNING()});

  // Flag 2 replaces the classes that begin with an underscore: the font's "_a" and "_gone" go, and
  // the other font's two are added at the end. Its classes of other kinds stay. The new "_a" thus
  // stands at index 2, and its flag and value of -30 must have come along from index 0.
  font.MergeClasses(other, 0x2, nullptr);
  EXPECT_EQ(Classes(font), (std::vector<std::string>{".sc: a", "mine: o", "_a: a b'", "_o: o' q"}));
  std::vector<CLASSKERNING> entries;
  font.GetClassProperties(entries);
  EXPECT_TRUE(entries[2].flagA);
  EXPECT_EQ(entries[2].value, -30);
  EXPECT_EQ(font.GetGlyph(1)->intList.Count(), 1);  // b keys "_a"

  // Only the members this font has, when asked so.
  FONT third(0);
  AddGlyphs(third, {"o", "b"});
  AddClasses(third, {"_o: o"});
  std::vector<std::string> asked;
  // Flag 1 adds the question about members this font lacks. It has only "o" and "b", so "a" and
  // "q" are put to the callback, and after the answer 6 the classes arrive without them.
  third.MergeClasses(other, 0x3, [&](const std::vector<std::string>& names) {
    asked = names;
    return 6;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "q"}));
  EXPECT_EQ(Classes(third), (std::vector<std::string>{"_a: b'", "_o: o'"}));

  FONT all(0);
  AddClasses(all, {"x: y"});
  // This flag takes over the whole set, kerning data included: "x: y" disappears, and members stay
  // although the font has no glyphs.
  all.MergeClasses(other, 0x1000, nullptr);
  EXPECT_EQ(Classes(all), Classes(other));
  EXPECT_EQ(all.kerningAssistSize, other.kerningAssistSize);
}

TEST_F(Merge, OutlinesCopiedAsScaledInstances) {
  FONT font(0), other(0);
  // Against the 1000 units of the receiving font, 2048 halves sizes roughly: 1024 becomes 500, the
  // width 1229 becomes 600, and the component shift of 100 becomes 48.8, rounded to 49.
  other.info.unitsPerEm = 2048;
  GLYPH* a = Letter("A", 1229);
  Square(*a, 0, 0, 1024, 2048);
  other.AddGlyph(a, 0);
  GLYPH* e = NewGlyph("Eacute", {0xC9});
  e->metrics[0].x = 1024;
  PACKEDPOINT shift[kMasterCapacity] = {{100, 0}};
  e->AddComponent(nullptr, 0, other.glyphs.get(), shift, 0);
  other.AddGlyph(e, 0);
  GLYPH* held = NewGlyph("held", {0x41});
  other.AddGlyph(held, 0);

  font.AddGlyph(Letter("A", 600), 0);
  font.GetGlyph(0)->AddUnicode(0x41);
  font.AddGlyph(Letter("own", 500), 0);
  GLYPH* own = font.GetGlyph(1);
  own->MakeInstance(font.GetGlyph(0), nullptr, 1.0);
  Square(*font.GetGlyph(0), 1, 2, 3, 4);

  // With flag 1 the glyphs this font lacks are created, so two become four, the new ones following
  // in the other font's order.
  font.CopyOutlinesFrom(&other, nullptr, 1, nullptr);
  const GLYPH* target = font.GetGlyph(0);
  ASSERT_TRUE(target->layer);
  BOUNDS box;
  target->layer->GetBounds(&box, 0);
  EXPECT_EQ(box.xMax, 500);
  EXPECT_EQ(box.yMax, 1000);
  EXPECT_EQ(NODE::Point(target->GetNode(2), 1, 0, 0), (PACKEDPOINT{3, 4}));  // its own nodes stay
  EXPECT_EQ(target->layerMetrics[0].x, 600);
  EXPECT_FALSE(font.GetGlyph(1)->layer);  // dropped first
  ASSERT_EQ(font.GlyphCount(), 4);
  const GLYPH* made = font.GetGlyph(2);
  EXPECT_STREQ(made->Name(), "Eacute");
  ASSERT_TRUE(made->layer);
  made->layer->GetBounds(&box, 0);
  EXPECT_EQ(box.xMin, 49);
  EXPECT_EQ(made->metrics[0].x, 500);
  EXPECT_EQ(font.GetGlyph(3)->UnicodeCount(), 0);  // U+0041 is held by A already

  // Only the selected glyphs; one that the other font lacks loses its instance.
  font.GetGlyph(1)->MakeInstance(font.GetGlyph(0), nullptr, 1.0);
  // Removed first, so that the layer found afterwards can only come from the next copy.
  font.GetGlyph(0)->DeleteInstance();
  font.CopyOutlinesFrom(&other, nullptr, 0, nullptr);
  EXPECT_TRUE(font.GetGlyph(0)->layer);
  EXPECT_FALSE(font.GetGlyph(1)->layer);

  // A font that claims no units is copied unscaled.
  other.info.unitsPerEm = 0;
  font.CopyOutlinesFrom(&other, nullptr, 0, nullptr);
  font.GetGlyph(0)->layer->GetBounds(&box, 0);
  EXPECT_EQ(box.xMax, 1024);
}
