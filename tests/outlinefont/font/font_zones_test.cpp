// Vertical metrics and alignment zones measured on reference glyphs.

#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace outlinefonttest;

namespace {

struct SHAPE {
  const char* name;
  int16_t bottom;
  int16_t top;
};

// A font with a square glyph per shape, spanning bottom..top in every master (plus 10 units
// a master).
void Fill(FONT& font, std::initializer_list<SHAPE> shapes, int32_t masters = 1) {
  for (const SHAPE& s : shapes) {
    GLYPH* g = Letter(s.name, 500, masters);
    for (int32_t m = 0; m < masters; ++m)
      Square(*g, 0, static_cast<int16_t>(s.bottom - (s.bottom < 0 ? 10 * m : 0)),
             400, static_cast<int16_t>(s.top + (s.top > 0 ? 10 * m : 0)), m);
    font.AddGlyph(g, 0);
  }
}

// A two-master glyph with a square from bottom to top per span, one span per master; a
// master without a span has no shape.
void AddSquares(FONT& font, const char* name, std::initializer_list<std::pair<int16_t, int16_t>> spans) {
  GLYPH* g = Letter(name, 500, 2);
  int32_t m = 0;
  for (auto [bottom, top] : spans) Square(*g, 0, bottom, 400, top, m++);
  font.AddGlyph(g, 0);
}

std::vector<int32_t> Blues(const FONT& font, int32_t master = 0) {
  const MASTERINFO& m = font.masterInfo[master];
  return std::vector<int32_t>(m.blueValues, m.blueValues + font.info.blueValuesCount);
}

std::vector<int32_t> OtherBlues(const FONT& font, int32_t master = 0) {
  const MASTERINFO& m = font.masterInfo[master];
  return std::vector<int32_t>(m.otherBlues, m.otherBlues + font.info.otherBluesCount);
}

using Zones = FontTest;

}  // namespace

TEST_F(Zones, BuiltFromFlatAndRoundLetters) {
  FONT font(0);
  Fill(font, {{"O", -12, 712}, {"o", -12, 512}, {"x", 0, 500}, {"H", 0, 700}, {"p", -200, 500}, {"g", -212, 500}});
  font.BuildAlignmentZones();
  EXPECT_EQ(Blues(font), (std::vector<int32_t>{-12, 0, 500, 512, 700, 712}));
  EXPECT_EQ(OtherBlues(font), (std::vector<int32_t>{-212, -200}));
  EXPECT_EQ(font.modified, 1);
}

TEST_F(Zones, EdgeCases) {
  struct CASE {
    const char* what;
    std::vector<SHAPE> shapes;
    std::vector<int32_t> blues;
    std::vector<int32_t> others;
  };
  const CASE cases[] = {
      {"a round letter far above the x-height", {{"x", 0, 500}, {"o", 0, 700}}, {0, 0, 500, 500}, {}},
      {"a deep serif below 3 % of the em", {{"V", -40, 700}, {"O", -12, 700}}, {-12, 0}, {}},
      {"no x-height glyph", {{"o", -12, 512}}, {0, 0}, {}},
      {"x-height glyphs but no round letter", {{"x", 0, 500}}, {0, 0}, {}},
      {"a Cyrillic descender", {{"afii10082", -220, 500}}, {0, 0}, {-220, -220}},
      {"zones that touch", {{"x", 0, 500}, {"o", 0, 510}, {"H", 0, 510}, {"O", -12, 520}}, {-12, 0, 500, 520}, {}},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    for (const SHAPE& s : c.shapes) Fill(font, {s});
    font.BuildAlignmentZones();
    EXPECT_EQ(Blues(font), c.blues) << c.what;
    EXPECT_EQ(OtherBlues(font), c.others) << c.what;
  }
}

TEST_F(Zones, TouchingInOneMasterMergesInAll) {
  FONT font(0);
  font.design->AddAxis("weight");
  // Master 1: the baseline zone -22..0 and a zone 0..10 above it.
  AddSquares(font, "O", {{-12, 712}, {-22, 722}});
  AddSquares(font, "x", {{0, 500}, {-22, 0}});
  AddSquares(font, "o", {{0, 505}, {0, 2}});
  font.BuildAlignmentZones();
  EXPECT_EQ(Blues(font, 1), (std::vector<int32_t>{-22, 0}));
  EXPECT_EQ(Blues(font, 0), (std::vector<int32_t>{-12, 505}));
}

TEST_F(Zones, AMasterWithoutTheHeightKeepsItsEdgeOnTheBase) {
  // In master 1 "x" has no height, so the overshoot has nothing to be measured against.
  FONT font(0);
  font.design->AddAxis("weight");
  AddSquares(font, "x", {{0, 500}, {-100, 0}});
  AddSquares(font, "o", {{-10, 510}, {-10, 520}});
  AddSquares(font, "g", {{-200, 500}, {-200, 500}});
  font.BuildAlignmentZones();
  // The x-height zone touches the baseline zone in master 1, so the two become one.
  EXPECT_EQ(Blues(font, 0), (std::vector<int32_t>{0, 510}));
  EXPECT_EQ(Blues(font, 1), (std::vector<int32_t>{0, 0}));
  // No descender glyph: g alone is an overshoot without a zone.
  EXPECT_EQ(font.info.otherBluesCount, 0);
}

TEST_F(Zones, AMasterWithoutTheDescenderKeepsItsEdgeOnTheBase) {
  // "p" has no shape in master 1, so the descender base there is 0; "g" overshoots it in both.
  FONT font(0);
  font.design->AddAxis("weight");
  AddSquares(font, "p", {{-200, 500}});
  AddSquares(font, "g", {{-212, 500}, {-215, 500}});
  font.BuildAlignmentZones();
  ASSERT_EQ(font.info.otherBluesCount, 2);
  EXPECT_EQ(OtherBlues(font, 0), (std::vector<int32_t>{-212, -200}));
  EXPECT_EQ(OtherBlues(font, 1), (std::vector<int32_t>{0, 0}));
}

TEST_F(Zones, ExistingZonesAreLeftAlone) {
  FONT font(0);
  Fill(font, {{"O", -12, 712}, {"p", -200, 500}});
  font.info.blueValuesCount = 2;
  font.masterInfo[0].blueValues[0] = -15;
  font.modified = 0;
  font.BuildAlignmentZones();
  EXPECT_EQ(Blues(font), (std::vector<int32_t>{-15, 0}));
  EXPECT_EQ(font.info.otherBluesCount, 0);
  EXPECT_EQ(font.modified, 0);
}

TEST_F(Zones, MeasuredMetrics) {
  FONT font(0);
  Fill(font, {{"b", 0, 720}, {"d", 0, 740}, {"p", -210, 500}, {"x", 0, 480}, {"H", 0, 690}, {"E", 0, 700}});
  font.MeasureVerticalMetrics(0, 15);
  const MASTERINFO& m = font.masterInfo[0];
  EXPECT_EQ(m.ascender, 740);
  EXPECT_EQ(m.descender, -210);
  EXPECT_EQ(m.xHeight, 480);
  EXPECT_EQ(m.capHeight, 700);

  FONT none(0);
  Fill(none, {{"a", -20, 400}});
  none.modified = 0;
  none.MeasureVerticalMetrics(0, 2);
  EXPECT_EQ(none.masterInfo[0].descender, -250);
  EXPECT_EQ(none.modified, 0);
}
