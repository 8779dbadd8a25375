// Stem snaps from the glyphs' hints, the font's named stems and their pixel thresholds,
// hinting every glyph, and PANOSE.

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Fixture whose teardown releases the engine preferences before the base class cleans up, so that
// order must stay if more cleanup is added.
class Stems : public FontTest {
protected:
  void TearDown() override {
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }
};

// A glyph carrying `count` stems of the width in the direction.
void AddStems(FONT& font, int32_t type, int16_t width, int32_t count) {
  // The name comes from the glyph count before the append, so repeated calls give g0, g1, g2 and
  // no two helper glyphs share a name.
  GLYPH* g = Letter(("g" + std::to_string(font.GlyphCount())).c_str(), 500);
  for (int32_t k = 0; k < count; ++k) {
    // Positions 0, 10, 20 and so on keep the stems of one glyph apart while the width repeats, so
    // `count` is the number of samples of that width.
    const STEM stem{static_cast<int16_t>(10 * k), width};
    g->EnsureHints()->AddStem(type, &stem);
  }
  font.AddGlyph(g, 0);
}

// Copies just the entries covered by the count, because the array behind it has a fixed capacity
// and the rest is not part of the result.
std::vector<int32_t> SnapsH(const FONT& font) {
  return std::vector<int32_t>(font.masterInfo[0].stemSnapH, font.masterInfo[0].stemSnapH + font.info.stemSnapHCount);
}

}  // namespace

TEST_F(Stems, SnapsFromTheCommonestWidths) {
  FONT font(0);
  AddStems(font, kHorizontal, 80, 40);
  AddStems(font, kHorizontal, 82, 30);
  AddStems(font, kHorizontal, 100, 20);
  // Twelve widths with one stem each join 80, 82 and 100. A fifth of the candidates is considered,
  // 15 / 5 = 3, so these rare widths only raise the quota and never become snaps themselves.
  for (int16_t w = 120; w < 132; ++w) AddStems(font, kHorizontal, w, 1);  // fifteen candidates
  AddStems(font, kVertical, -92, 17);
  font.BuildStemSnaps(0, 3, 2);
  // Three candidates are considered; 82 lies within 80 / 15 = 5 of 80.
  EXPECT_EQ(SnapsH(font), (std::vector<int32_t>{80, 100}));
  EXPECT_EQ(font.info.stemSnapVCount, 0);  // one candidate: 1 / 5 = 0 considered
  // Building the snaps also creates a named stem for each, in snap order, so 100 is found at index
  // 1.
  ASSERT_EQ(font.ttInfo.hStems.Count(), 2);
  EXPECT_STREQ(font.ttInfo.hStems.Data()[0].name, "Y: 80");
  EXPECT_EQ(font.FindHorizontalStem(100), 1);
  EXPECT_EQ(font.FindVerticalStem(100), -1);

  // A stem of the width already there is not made twice.
  font.BuildStemSnaps(0, 3, 2);
  EXPECT_EQ(font.ttInfo.hStems.Count(), 2);
}

TEST_F(Stems, FewSamplesGhostsAndGhostLinksDoNotCount) {
  FONT font(0);
  AddStems(font, kHorizontal, 80, 16);
  // Widths -21 and -20 are the ghost hints of PostScript charstrings: they mark a single edge and
  // have no real thickness, so even 30 of each must not produce a snap.
  AddStems(font, kHorizontal, -21, 30);
  AddStems(font, kHorizontal, -20, 30);
  GLYPH* g = Letter("linked", 500);
  Square(*g, 0, 0, 400, 80);
  // A second node of -1 means the link has no other end, so there is no distance to measure.
  for (int32_t k = 0; k < 30; ++k) g->EnsureHints()->AddLink(kHorizontal, NODEPAIR{0, -1});
  // The three calls above made glyphs 0 to 2, so this one is glyph 3, which is addressed by index
  // below.
  font.AddGlyph(g, 0);
  font.BuildStemSnaps(0, 12, 12);
  EXPECT_EQ(font.info.stemSnapHCount, 0);

  // The links to a second node do count.
  for (int32_t k = 0; k < 30; ++k) font.GetGlyph(3)->EnsureHints()->AddLink(kHorizontal, NODEPAIR{0, 3});
  // Four more widths beside 80 make five candidates, and 5 / 5 = 1 is considered. The commonest
  // wins: 16 stems plus 30 links across the 80 unit high square.
  for (int16_t w = 200; w < 204; ++w) AddStems(font, kHorizontal, w, 1);
  font.BuildStemSnaps(0, 12, 12);
  EXPECT_EQ(SnapsH(font), (std::vector<int32_t>{80}));
}

TEST_F(Stems, ThresholdsOfSimilarStemsMeetAtTheirRootMeanSquare) {
  FONT font(0);
  for (uint16_t t : {20, 21, 30, 90}) {
    FONTSTEM stem;
    stem.thresholds[0] = t;
    // The second threshold is three times the first, giving 60, 63, 90 and 270, so the same stems
    // can group differently for each pixel count.
    stem.thresholds[1] = static_cast<uint16_t>(t * 3);
    font.ttInfo.hStems.Append(&stem, 1);
  }
  font.HarmonizeStemThresholds();
  std::vector<int32_t> first, second;
  for (int32_t k = 0; k < 4; ++k) {
    first.push_back(font.ttInfo.hStems.Data()[k].thresholds[0]);
    second.push_back(font.ttInfo.hStems.Data()[k].thresholds[1]);
  }
  // sqrt((400 + 441 + 900) / 3) = sqrt(580) = 24.08. For three pixels a group spans a third
  // of its first value: 60 and 63 give sqrt(7569 / 2) = sqrt(3784) = 61.5, 62.
  EXPECT_EQ(first, (std::vector<int32_t>{24, 24, 24, 90}));
  // The third stem joins the first group above but not here: 90 lies past 60 + 60 / 3 = 80. A
  // value alone in its group stays as it is.
  EXPECT_EQ(second, (std::vector<int32_t>{62, 62, 90, 270}));
}

TEST_F(Stems, HintingEveryGlyphLeavesHugeGlyphsAlone) {
  FONT font(0);
  GLYPH* bar = Letter("bar", 500);
  Square(*bar, 100, 0, 180, 700);
  font.AddGlyph(bar, 0);
  GLYPH* huge = Letter("huge", 500);
  // One node more than a thousand. The coordinates stay small, at most 299 and 333, so the node
  // count is what makes this glyph huge.
  for (int32_t k = 0; k < 1001; ++k) {
    NODE n;
    const PACKEDPOINT p[1] = {{static_cast<int16_t>(k % 300), static_cast<int16_t>(k / 3)}};
    n.Set(1, k ? NODE_LINE : NODE_MOVE, p);
    huge->AppendNode(n.bytes);
  }
  font.AddGlyph(huge, 0);
  font.AutoHintGlyphs(0);
  EXPECT_TRUE(font.GetGlyph(0)->HasData(4));
  // Either outcome is accepted: no hints object at all, or one without such data. The pointer test
  // must come first.
  EXPECT_FALSE(font.GetGlyph(1)->hints && font.GetGlyph(1)->HasData(6));
}

TEST_F(Stems, VisualHinting) {
  FONT font(0);
  font.AddGlyph(Letter("a", 500), 0);
  font.AddGlyph(Letter("b", 500), 0);
  EXPECT_EQ(font.HasVisualHinting(nullptr), 0);
  GLYPH* b = font.GetGlyph(1);
  b->hintCommands = static_cast<uint8_t*>(std::malloc(4));
  b->hintCommandsLength = 4;
  // A glyph list starts with its length: this one holds one index, 0, and the next holds two, -1
  // and 7, both outside the font and therefore skipped.
  const int32_t onlyA[] = {1, 0};
  const int32_t outside[] = {2, -1, 7};
  EXPECT_EQ(font.HasVisualHinting(nullptr), 1);
  EXPECT_EQ(font.HasVisualHinting(onlyA), 0);
  EXPECT_EQ(font.HasVisualHinting(outside), 0);
  // Hinting data held by the font itself counts whichever glyphs are asked about.
  font.ttInfo.hintingBlocks[1].bytes = {1};
  EXPECT_EQ(font.HasVisualHinting(onlyA), 1);
}

TEST_F(Stems, Panose) {
  struct CASE {
    const char* weightName;
    uint16_t styleFlags;
    int16_t m, h;
    int32_t snapH, snapV;
    int32_t xHeight;
    uint8_t weight, proportion, contrast, letterform, height;
  };
  // Proportion follows the advances of M and H: 833 / 722 = 1.15 gives 3, 833 / 800 = 1.04 gives
  // 4. Height follows the x-height over 700: 0.71 gives 4, 0.64 gives 3, 0.43 gives 2.
  const CASE cases[] = {
      {"Light", 0x40, 833, 722, 0, 0, 500, 5, 3, 0, 2, 4},
      {"Regular", 0x20, 833, 800, 20, 80, 450, 8, 4, 8, 2, 3},
      {"Black", 0x21, 833, 722, 80, 80, 300, 9, 3, 2, 9, 2},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    AssignString(&font.info.weightName, c.weightName);
    font.info.styleFlags = c.styleFlags;
    font.AddGlyph(Letter("M", c.m), 0);
    font.AddGlyph(Letter("H", c.h), 0);
    // A width of 0 stands for no snap, and without snaps the contrast stays 0. Otherwise it
    // follows their ratio: 20 to 80 gives 8, equal widths give 2.
    font.info.stemSnapHCount = c.snapH ? 1 : 0;
    font.info.stemSnapVCount = c.snapV ? 1 : 0;
    font.masterInfo[0].stemSnapH[0] = c.snapH;
    font.masterInfo[0].stemSnapV[0] = c.snapV;
    font.masterInfo[0].xHeight = c.xHeight;
    font.masterInfo[0].capHeight = 700;
    font.ComputePanose();
    const uint8_t* p = font.info.classification;
    // In PANOSE a first digit of 2 is the Latin text family, which fixes the meaning of the digits
    // after it.
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[2], c.weight) << c.weightName;
    EXPECT_EQ(p[3], c.proportion) << c.weightName;
    EXPECT_EQ(p[4], c.contrast) << c.weightName;
    EXPECT_EQ(p[7], c.letterform) << c.weightName;
    EXPECT_EQ(p[9], c.height) << c.weightName;
  }
}

TEST_F(Stems, PanoseOfAMonospacedFontOrOneWithoutUnits) {
  FONT mono(0);
  mono.AddGlyph(Letter("M", 600), 0);
  mono.AddGlyph(Letter("H", 600), 0);
  // Equal advances for M and H settle both the proportion digit and the fixed pitch flag.
  mono.ComputePanose();
  EXPECT_EQ(mono.info.classification[3], 9);
  EXPECT_EQ(mono.info.isFixedPitch, 1);

  FONT none(0);
  // The same advances gave proportion 3 above. With no units per em there is no scale to judge
  // them by, so the digit stays 0.
  none.info.unitsPerEm = 0;
  none.AddGlyph(Letter("M", 833), 0);
  none.AddGlyph(Letter("H", 722), 0);
  none.ComputePanose();
  EXPECT_EQ(none.info.classification[3], 0);
}
