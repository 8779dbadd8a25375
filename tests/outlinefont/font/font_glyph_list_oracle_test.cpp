// Names and Unicode values of glyphs against fontTools' glyph list: the names a glyph added
// without one takes from its Unicode value, and the values glyphs take from their names.

#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Compares the font's glyph naming with fontTools.agl in both directions. The first test adds
// unnamed glyphs by code and checks the names AddGlyph gives them; the second adds named glyphs,
// fills in their codes with SetUnicodesFromNames and compares these with what toUnicode returns.
// Python prints one row per glyph, so the rows have to stay in glyph order.
class GlyphListOracle : public FontTest {};

}  // namespace

TEST_F(GlyphListOracle, NamesFromValuesAreTheListsNames) {
  LUMI_REQUIRE_PYTHON("fontTools.agl");
  std::optional<std::string> out = lumitest::RunPython(
      "import fontTools.agl as a\n"
      "for code, name in sorted(a.UV2AGL.items()):\n"
      "  if name: print('%d %s' % (code, name))\n");
  ASSERT_TRUE(out);
  std::istringstream rows(*out);
  FONT font(0);
  std::vector<std::string> expected;
  int32_t code;
  std::string name;
  while (rows >> code >> name) {
    font.AddGlyph(NewGlyph(nullptr, {code}), 0);
    expected.push_back(name);
  }
  // Guards against a nearly empty listing, with which the comparison would pass without testing
  // much.
  ASSERT_GT(expected.size(), 500u);
  EXPECT_EQ(Names(font), expected);
}

TEST_F(GlyphListOracle, ValuesFromNamesAgreeWithToUnicode) {
  LUMI_REQUIRE_PYTHON("fontTools.agl");
  // The list's names of one code, then uniXXXX and uXXXX[XX] names of other codes, in the
  // forms both readings accept (upper-case digits, no surrogates), and names neither reads.
  std::optional<std::string> listed = lumitest::RunPython(
      "import fontTools.agl as a\n"
      "for name, codes in sorted(a.LEGACY_AGL2UV.items()):\n"
      "  if len(codes) == 1: print('%s %d' % (name, codes[0]))\n");
  ASSERT_TRUE(listed);
  std::istringstream rows(*listed);
  std::vector<std::string> names;
  std::set<int32_t> codes;
  std::string name;
  int32_t code;
  while (rows >> name >> code)
    if (codes.insert(code).second) names.push_back(name);
  std::mt19937 rng(24);
  char text[16];
  const size_t wanted = names.size() + 400;
  while (names.size() < wanted) {
    // The kind follows the number of names so far, so a rejected draw is repeated with the same
    // kind. The 400 additions are 200 wide names, 100 with "u" and four digits, and 100 with
    // "uni".
    bool wide = names.size() % 2;
    int32_t c = wide ? std::uniform_int_distribution<int32_t>(0x10000, 0x10FFFF)(rng)
                     : std::uniform_int_distribution<int32_t>(0x20, 0xFFFD)(rng);
    if ((c >= 0xD800 && c <= 0xDFFF) || !codes.insert(c).second) continue;
    // For example, 0x1F600 becomes "u1F600", and 0x41 becomes "u0041" or "uni0041".
    std::snprintf(text, sizeof text, wide ? "u%X" : (names.size() % 4 == 0 ? "u%04X" : "uni%04X"), static_cast<unsigned>(c));
    names.push_back(text);
  }
  for (const char* none : {"mystery", "uni004", "uniXYZW", "u12", "qqq"}) names.push_back(none);

  FONT font(0);
  std::string stdinText;
  for (const std::string& n : names) {
    font.AddGlyph(NewGlyph(n.c_str()), 0);
    stdinText += n + "\n";
  }
  font.SetUnicodesFromNames(0, nullptr);
  std::optional<std::string> out = lumitest::RunPython(
      "import sys, fontTools.agl as a\n"
      "for n in sys.stdin.read().split():\n"
      "  u = a.toUnicode(n)\n"
      "  print(ord(u) if len(u) == 1 else -1)\n",
      {}, stdinText);
  ASSERT_TRUE(out);
  std::istringstream expected(*out);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    int32_t reference;
    ASSERT_TRUE(expected >> reference);
    std::vector<int32_t> ours = Codes(font.GetGlyph(i));
    // The script prints -1 unless toUnicode gives exactly one character; the glyph must then have
    // no code at all.
    EXPECT_EQ(ours, reference < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{reference}) << NameAt(font, i);
  }
}
