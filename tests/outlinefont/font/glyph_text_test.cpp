// Sample texts with escapes turned into glyph strings.

#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

class GlyphText : public FontTest {
protected:
  // The base set-up runs first. The letters q and n are not in the font, and the cases below rely
  // on such characters giving no output.
  void SetUp() override {
    FontTest::SetUp();
    for (auto [name, code] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"T", 'T'}, {"a", 'a'}, {"Tbar", 0x166}, {"A", 'A'}, {"B", 'B'}, {"space", ' '}, {"acutecomb", 0x301},
             {"slash", '/'}, {"backslash", '\\'}, {"at", '@'}, {"x", 'x'}, {"y", 'y'}})
      font.AddGlyph(NewGlyph(name, {code}), 0);
  }

  // The marker is tested before the index is looked up, since it need not be a glyph index. A
  // glyph whose index equals the marker would also show as "#".
  std::vector<std::string> Parse(const std::string& text, int32_t marker = -1) const {
    int32_t out[64];
    const int32_t n = FONT::ParseGlyphText(out, 64, text.c_str(), &font, nullptr, marker);
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) names.push_back(out[i] == marker ? "#" : NameAt(font, out[i]));
    return names;
  }

  FONT font{0};
};

using GlyphNames = std::vector<std::string>;

}  // namespace

TEST_F(GlyphText, EscapesNameGlyphs) {
  struct CASE {
    std::string text;
    GlyphNames glyphs;
  };
  const CASE cases[] = {
      {"Ta/Tbar", {"T", "a", "Tbar"}},
      {"A\\u0301 B", {"A", "acutecomb", "B"}},
      {"A\\u0301  B", {"A", "acutecomb", "space", "B"}},
      {"A\\0301B", {"A"}},  // the token runs on to the end: 301B names no glyph
      {"/65/#41", {"A", "A"}},
      {"//\\\\", {"slash", "backslash"}},
      {"/Tbar/x", {"Tbar", "x"}},
      {"Aq/nothing B", {"A", "B"}},
      {"/#110000/70000/#zz\\uqq", {}},
      {"a/", {"a", "slash"}},
  };
  for (const CASE& c : cases) EXPECT_EQ(Parse(c.text), c.glyphs) << c.text;
}

TEST_F(GlyphText, TheMarker) {
  EXPECT_EQ(Parse("x@y", 7), (GlyphNames{"x", "#", "y"}));
  EXPECT_EQ(Parse("x@@y", 7), (GlyphNames{"x", "at", "y"}));
  EXPECT_EQ(Parse("x@y", -1), (GlyphNames{"x", "at", "y"}));
}

TEST_F(GlyphText, PositionsCapacityAndWideText) {
  int32_t out[2], positions[3];
  // The positions need one entry more than the glyphs: the entry after the last holds 8, the
  // length of the text, not 7, where the unread a stands.
  EXPECT_EQ(FONT::ParseGlyphText(out, 2, "T/Tbar a", &font, positions, -1), 2);
  EXPECT_EQ(positions[0], 0);
  EXPECT_EQ(positions[1], 1);
  EXPECT_EQ(positions[2], 8);
  EXPECT_EQ(FONT::ParseGlyphText(out, 2, "", &font, positions, -1), 0);
  EXPECT_EQ(FONT::ParseGlyphText(out, 2, "T", nullptr, positions, -1), 0);

  const std::u16string wide = u"T\\nA\u0166";
  std::vector<uint16_t> text(wide.begin(), wide.end());
  text.push_back(0);
  int32_t glyphs[8], at[9];
  // With flag 2 the pair \n becomes the single entry -2, so A starts at 3 and the end is 5.
  ASSERT_EQ(FONT::ParseGlyphTextW(glyphs, 8, text.data(), &font, at, -1, 2), 4);
  EXPECT_EQ(glyphs[1], -2);
  EXPECT_EQ(NameAt(font, glyphs[3]), "Tbar");
  EXPECT_EQ(at[2], 3);
  EXPECT_EQ(at[4], 5);
  // Without the flag the backslash and the n are plain characters.
  EXPECT_EQ(FONT::ParseGlyphTextW(glyphs, 8, text.data(), &font, nullptr, -1, 0), 4);
}
