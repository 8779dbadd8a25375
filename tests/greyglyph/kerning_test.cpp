/*
 * Checks kerning pairs and Unicode maps in their text form, on their own and inside a font. Height
 * ranges first go straight through ParseRanges and FormatRanges; then pairs and maps are placed in
 * a fixture's font, written and read, and small documents are read for the code they give. A range
 * is {first, last} with -1 for an open end, and a list that cannot be parsed gives a count of -1
 * and no ranges.
 */
#include "font_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gg {
namespace {

ggString32 Text(const char* s) {
  ggString32 t;
  t.AppendBytes(reinterpret_cast<const uint8_t*>(s), static_cast<int32_t>(std::strlen(s)));
  return t;
}

TEST(Kerning, RangeListsParse) {
  using R = std::vector<ggRange>;
  // A leading dash means an open start, so "-5" is {-1, 5} and not minus five, while -1 after a
  // dash is an open end. Prefixes count as in C: "0x10" is 16 and "010" is 8. One trailing comma
  // passes, a leading or doubled one does not. Fifteen digits clamp to INT32_MAX; sixteen are
  // refused.
  struct Case {
    const char* text;
    int32_t count;
    R ranges;
  } cases[] = {
      {"12", 1, R{{12, 12}}},
      {"10 - 20, 30", 2, R{{10, 20}, {30, 30}}},
      {"40-", 1, R{{40, -1}}},
      {"40 - -1", 1, R{{40, -1}}},
      {"- 9", 1, R{{-1, 9}}},
      {"-5", 1, R{{-1, 5}}},
      {"-", 1, R{{-1, -1}}},
      {"0x10", 1, R{{16, 16}}},
      {"010", 1, R{{8, 8}}},
      {"5,", 1, R{{5, 5}}},
      {"", 0, R{}},
      {"123456789012345", 1, R{{INT32_MAX, INT32_MAX}}},
      {"5,,6", -1, R{}},
      {",5", -1, R{}},
      {"1234567890123456", -1, R{}},
      {"5 6", -1, R{}},
      {"1 - 2 - 3", -1, R{}},
      {"x", -1, R{}},
  };
  for (const Case& c : cases) {
    std::vector<ggRange> ranges;
    EXPECT_EQ(ParseRanges(Text(c.text), ranges), c.count) << c.text;
    // A refused list must leave nothing behind, even when it starts well, as "5,,6" does.
    EXPECT_EQ(ranges, c.ranges) << c.text;
  }
}

TEST(Kerning, WrittenRangesReadBackAndUnreadableOnesAreRefused) {
  using R = std::vector<ggRange>;
  for (const R& ranges : {R{{5, 5}, {7, 9}}, R{{40, -1}}, R{{-1, 9}}, R{{-1, -1}}, R{{0, 0}, {-1, 3}, {8, -1}}}) {
    std::string text;
    ASSERT_TRUE(FormatRanges(ranges, text));
    std::vector<ggRange> back;
    ParseRanges(Text(text.c_str()), back);
    EXPECT_EQ(back, ranges) << text;
  }
  std::string text;
  FormatRanges(R{{5, 5}, {7, 9}}, text);
  EXPECT_EQ(text, "5, 7 - 9");
  FormatRanges(R{{-1, 9}}, text);
  // An open start is written as a bare dash: text starting with "-1" would be read as a range up
  // to 1.
  EXPECT_EQ(text, "- 9");
  FormatRanges(R{{40, -1}}, text);
  EXPECT_EQ(text, "40 - -1");
  // {-5, -5} has no text of its own, since "-5" reads back as {-1, 5}.
  EXPECT_FALSE(FormatRanges(R{{-5, -5}}, text));

  FontFixture f;
  auto pair = std::make_unique<ggKerningPair>();
  pair->heights = R{{-5, 3}};
  f.font.header.emplace_back().SetObject("k", std::move(pair));
  // Here the refusal has to come out of writing the whole font as an error.
  EXPECT_EQ(f.WriteCode(), ErrCode::kBadValue);
}

TEST(Kerning, PairsAndMapsWriteOnlyWhatTheyHold) {
  FontFixture f;
  auto pair = std::make_unique<ggKerningPair>();
  pair->left = "T";
  pair->right = "o";
  pair->rightImage = "o2";
  auto map = std::make_unique<ggUnicodeMap>();
  map->id = "T";
  map->unicode = 0x54;
  f.font.globals.emplace_back().SetObject("kern", std::move(pair));
  f.font.globals.emplace_back().SetObject("map", std::move(map));
  const std::string written = f.Write();
  // Members left at their defaults, such as x, y, left_image and the heights, must not appear.
  EXPECT_NE(written.find("<pair left=\"T\" right=\"o\" right_image=\"o2\" />"), std::string::npos) << written;
  EXPECT_NE(written.find("<map id=\"T\" unc=\"84\" />"), std::string::npos) << written;
  ASSERT_EQ(f.Read(written), 0);
  auto* back = dynamic_cast<ggKerningPair*>(f.font.globals[0].Object());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->x, 0);
  EXPECT_EQ(back->rightImage, "o2");
  EXPECT_TRUE(back->leftImage.empty());

  struct Case {
    // A blank before a number is accepted and one after it is not. An unknown attribute is
    // ignored, and a number too large is not an error.
    const char* element;
    int32_t code;
  } cases[] = {
      {"<pair left=\"a\" x=\"1.5\"/>", ErrCode::kNotInteger},
      {"<pair left=\"a\" height=\"1,,2\"/>", ErrCode::kBadValue},
      {"<pair left=\"a\">x</pair>", ErrCode::kBadEnd},
      {"<map unc=\" 65\" other=\"1\"/>", 0},
      {"<map unc=\"65 \"/>", ErrCode::kNotInteger},
      {"<map unc=\"99999999999\"/>", 0},
  };
  for (const Case& c : cases) {
    // The second character tells "<pair" from "<map" and so picks the object type the element
    // needs.
    const std::string type = c.element[1] == 'p' ? "kerning_pair" : "map_unicode";
    FontFixture g;
    EXPECT_EQ(g.Read(Doc("<header><o type=\"" + type + "\">\n" + c.element + "\n</o></header>")), c.code) << c.element;
  }
  FontFixture g;
  ASSERT_EQ(g.Read(Doc("<header><o type=\"map_unicode\">\n<map unc=\"99999999999\"/></o></header>")), 0);
  // 99999999999 does not fit in 32 bits and is held at the largest value.
  EXPECT_EQ(dynamic_cast<ggUnicodeMap*>(g.font.header[0].Object())->unicode, INT32_MAX);
}

}  // namespace
}  // namespace gg
