// Font-wide values: the blend of the masters' records (against fontTools' VariationModel),
// interpolation, the font box and advance statistics from the glyphs, and rescaling to other
// units per em.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace outlinefonttest;

namespace {

// Adds one thing to the shared fixture: the engine preferences are released after each test,
// because FontBoxes sets a preference in that process-wide record and a later test would otherwise
// start with it.
class FontValues : public FontTest {
protected:
  // The preferences go first and the base fixture's own teardown runs last; an override that left
  // out the base call would skip that cleanup.
  void TearDown() override {
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }
};

}  // namespace

// Checks both ways of averaging. With all 27 reference glyphs present the average is weighted by
// the table below; with one of them missing it falls back to the plain mean.
TEST_F(FontValues, AdvanceStatistics) {
  const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                           "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "space"};
  FONT font(0);
  int64_t weighted = 0;
  // The weights pair with the letters by position and add up to 1000, hence the division by 1000
  // below. The last one, 166, belongs to the space.
  const int32_t weights[] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                             56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2, 166};
  for (int32_t i = 0; i < 27; ++i) {
    int16_t advance = static_cast<int16_t>(300 + 13 * i);
    font.AddGlyph(Letter(letters[i], advance), 0);
    weighted += int64_t{weights[i]} * advance;
  }
  // Passing -1 measures every master, as the two-master test below relies on; a number from 0 up
  // picks a single one.
  font.ComputeAdvanceStatistics(-1);
  EXPECT_EQ(font.masterInfo[0].avgWidth, weighted / 1000);
  EXPECT_EQ(font.masterInfo[0].maxWidth, 300 + 13 * 26);
  // One letter missing: the plain average, truncated; the widest glyph gone, the old
  // maximum stays.
  font.RemoveGlyphs(26, 26);
  // The 26 advances left run from 300 to 625 and add up to 12025, so the mean is 462.5 and 462 is
  // stored. The maximum stays at 638 although no remaining glyph is that wide.
  font.ComputeAdvanceStatistics(-1);
  int32_t sum = 0;
  for (int32_t i = 0; i < 26; ++i) sum += 300 + 13 * i;
  EXPECT_EQ(font.masterInfo[0].avgWidth, sum / 26);
  EXPECT_EQ(font.masterInfo[0].maxWidth, 300 + 13 * 26);

  FONT empty(0);
  // The stale 77 shows that a font without glyphs has its average written as 0 rather than left as
  // it was.
  empty.masterInfo[0].avgWidth = 77;
  empty.ComputeAdvanceStatistics(0);
  EXPECT_EQ(empty.masterInfo[0].avgWidth, 0);
}

TEST_F(FontValues, AverageOfEachMasterIsItsOwn) {
  // Two masters: each average is its own master's, not the sum over both.
  FONT font(0);
  // One axis gives the font two masters, so masterInfo[1] is in use from here on.
  font.design->AddAxis("Weight");
  font.AddGlyph(Letter("A", 400, 2), 0);
  font.AddGlyph(Letter("B", 600, 2), 0);
  font.ComputeAdvanceStatistics(-1);
  // In master 1 the letters are 500 and 700 wide, which gives 600 and a maximum of 700. A sum
  // running over both masters would reach 2200 and give 1100.
  EXPECT_EQ(font.masterInfo[0].avgWidth, 500);
  EXPECT_EQ(font.masterInfo[1].avgWidth, 600);
  EXPECT_EQ(font.masterInfo[1].maxWidth, 700);
}

TEST_F(FontValues, FontBoxes) {
  FONT font(0);
  // Without glyphs there is nothing to measure and the box has to come out empty.
  font.ComputeFontBBox(-1, false, true);
  EXPECT_TRUE(font.masterInfo[0].bbox.IsEmpty());
  font.info.unitsPerEm = 2048;
  GLYPH* g = NewGlyph("X");
  // With the last argument true the box is given in thousandths of the em: 1024 becomes 500, -400
  // becomes -195.3 and is stored as -195, and 1500 becomes 732.4, stored as 732.
  Square(*g, 0, -400, 1024, 1500);
  font.AddGlyph(g, 0);
  font.AddGlyph(NewGlyph("empty"), 0);
  font.ComputeFontBBox(-1, false, true);
  // A reference, so the checks further down see what each later ComputeFontBBox call writes into
  // the same record.
  const SHORTRECT& box = font.masterInfo[0].bbox;
  EXPECT_EQ(std::vector<int32_t>({box.xMin, box.yMin, box.xMax, box.yMax}), (std::vector<int32_t>{0, -195, 500, 732}));

  // The Windows metrics replace the vertical extent when the preference asks.
  font.ttInfo.unitsPerEm = 2048;
  // 1900 * 1000 / 2048 is 927.7, stored as 928, and the descent of 500 is a positive distance that
  // turns into -244. The horizontal extent still comes from the glyph, unscaled at 1024.
  font.ttInfo.winAscent = 1900;
  font.ttInfo.winDescent = 500;
  EnginePrefs().value43 = 1;
  font.ComputeFontBBox(0, true, false);
  EXPECT_EQ(box.yMax, 928);
  EXPECT_EQ(box.yMin, -244);
  EXPECT_EQ(box.xMax, 1024);
  // A parameter record that says no wins when the parameter word lets it.
  font.paramRecord = std::make_unique<FONTPREFS>();
  font.paramRecord->value43 = 0;
  // The font's own record is consulted because this word is set. Its 0 then overrides the engine
  // preference, which is still 1, and the top is the glyph's 1500 again.
  font.paramWord = 1;
  font.ComputeFontBBox(0, true, false);
  EXPECT_EQ(box.yMax, 1500);

  // A font that claims 0 units per em is measured as it stands.
  font.info.unitsPerEm = 0;
  font.ttInfo.unitsPerEm = 0;
  // Scaling is asked for, but 0 units per em give no ratio, so 1024 stays 1024.
  font.ComputeFontBBox(0, false, true);
  EXPECT_EQ(box.xMax, 1024);
}

// The font starts at 1000 units per em, so every scaled value is multiplied by 2.048 and rounded
// to the nearest integer, negative ones included: -15 gives -30.72 and is stored as -31.
TEST_F(FontValues, RescalingToOtherUnitsPerEm) {
  FONT font(0);
  font.info.underlinePosition = -100;
  font.info.underlineThickness = 50;
  // Only the first two blue values count as used; the scaling must stop there and leave the third
  // as it is.
  font.info.blueValuesCount = 2;
  font.masterInfo[0].blueValues[0] = -15;
  font.masterInfo[0].blueValues[1] = 1;
  font.masterInfo[0].blueValues[2] = 99;  // beyond the count
  font.masterInfo[0].ascender = 700;
  font.masterInfo[0].stemWidthH = 80;
  NAMEDSPAN zone;
  zone.Set(-15, 0);
  font.ttInfo.bottomZones.Append(&zone, 1);
  GLYPH* g = Letter("A", 500);
  Square(*g, 10, 0, 410, 700);
  font.AddGlyph(g, 0);
  // With this mask the heights, zones, advances and outlines are scaled, while stemWidthH keeps
  // its 80.
  font.ScaleToUnitsPerEm(2048, 0x02);
  EXPECT_EQ(font.info.unitsPerEm, 2048);
  EXPECT_EQ(font.info.underlinePosition, -205);  // -204.8
  EXPECT_EQ(font.info.underlineThickness, 102);  // 102.4
  EXPECT_EQ(font.masterInfo[0].blueValues[0], -31);
  EXPECT_EQ(font.masterInfo[0].blueValues[1], 2);
  EXPECT_EQ(font.masterInfo[0].blueValues[2], 99);
  EXPECT_EQ(font.masterInfo[0].ascender, 1434);
  EXPECT_EQ(font.masterInfo[0].stemWidthH, 80);
  EXPECT_EQ(font.ttInfo.bottomZones.Data()[0].position, -31);
  // The font holds this very glyph, not a copy, so the scaled advance can be read through g: 500 *
  // 2.048 = 1024.
  EXPECT_EQ(g->metrics[0].x, 1024);
  EXPECT_EQ(NODE::Point(g->GetNode(2), 1, 0, 0), (PACKEDPOINT{840, 1434}));

  FONT zero(0);
  zero.info.unitsPerEm = 0;
  zero.info.underlinePosition = -100;
  // No ratio can be formed from 0 units per em. The new value is recorded and the measurements
  // keep their numbers.
  zero.ScaleToUnitsPerEm(1000, 0);
  EXPECT_EQ(zero.info.underlinePosition, -100);
  EXPECT_EQ(zero.info.unitsPerEm, 1000);
}

TEST_F(FontValues, BlendUsesTheWeightsEachFieldAsks) {
  FONT font(0);
  font.design->AddAxis("Weight");
  for (int32_t m = 0; m < 2; ++m) {
    // Master 0 is all zeros, so each blended value is simply master 1's value times its weight,
    // and the result tells which weight was used.
    MASTERINFO& mi = font.masterInfo[m];
    mi.blueValues[0] = 100 * m;
    mi.stemWidthH = 100 * m;
    mi.avgWidth = 101 * m;
    mi.bbox = {static_cast<int16_t>(100 * m), static_cast<int16_t>(100 * m), 0, 0};
    mi.forceBold = m;
  }
  MASTERWEIGHTS w;
  w.Init(2);
  // The x and y weights are mirrored on purpose: a field of 100 comes out as 25 with x and as 75
  // with y. Equal weights would hide a mix-up.
  w.x[0] = 0.75, w.x[1] = 0.25;
  w.y[0] = 0.25, w.y[1] = 0.75;
  MASTERINFO out;
  font.BlendMasterInfo(out, w);
  EXPECT_EQ(out.blueValues[0], 75);  // y
  EXPECT_EQ(out.stemWidthH, 25);     // x
  EXPECT_EQ(out.avgWidth, 25);       // 25.25
  EXPECT_EQ(out.bbox.xMin, 25);
  EXPECT_EQ(out.bbox.yMin, 75);
  EXPECT_EQ(out.forceBold, 0);  // 0.25 < 0.5

  // One master at weight 1 reproduces its record.
  FONT one(0);
  one.masterInfo[0].forceBold = 1;
  one.masterInfo[0].blueValues[3] = -12;
  MASTERWEIGHTS single;
  single.Reset();
  // The same output record is used again, so equality also requires that nothing of the first
  // blend, such as the 75 in blueValues[0], survives.
  one.BlendMasterInfo(out, single);
  EXPECT_TRUE(out == one.masterInfo[0]);

  // One pair, from master 0 to master 1. A quarter of the way from 0 to 100 is 25.
  const int32_t pairs[] = {0, 1};
  std::vector<MASTERINFO> between = font.InterpolateMasterInfo(1, pairs, 0.25);
  EXPECT_EQ(between[0].stemWidthH, 25);
  EXPECT_EQ(between[0].avgWidth, 25);  // 25.25 rounds down
  EXPECT_EQ(between[0].forceBold, 0);
}

// The blend of corner masters is the multilinear interpolation of their values.
TEST_F(FontValues, BlendAgreesWithVariationModel) {
  LUMI_REQUIRE_PYTHON("fontTools.varLib.models");
  FONT font(0);
  font.design->AddAxis("Weight");
  font.design->AddAxis("Width");
  // Both axes run linearly from 100 to 900, so a design value of 340 normalises to 0.3.
  const DESIGNPOINT line[] = {{100, 0.0}, {900, 1.0}};
  for (int32_t a = 0; a < 2; ++a) ASSERT_TRUE(font.design->SetDesignMap(a, line, 2));
  std::mt19937 rng(23);
  // The range fits into 16 bits, so the casts for the box below lose nothing.
  std::uniform_int_distribution<int32_t> value(-900, 900);
  std::ostringstream masters, fields;
  // 17 significant digits carry a double through text and back unchanged, which the 1e-12
  // tolerance below needs.
  masters.precision(17);
  fields.precision(17);
  for (int32_t j = 0; j < 4; ++j) {
    MASTERINFO& mi = font.masterInfo[j];
    mi.fontMatrix[0] = 0.001 * (1 + j);
    mi.blueScale = 0.039625 + 0.001 * j;
    for (int32_t& v : mi.blueValues) v = value(rng);
    for (int32_t& v : mi.stemSnapV) v = value(rng);
    mi.stemWidthH = value(rng);
    mi.capHeight = value(rng);
    mi.bbox = {static_cast<int16_t>(value(rng)), static_cast<int16_t>(value(rng)), static_cast<int16_t>(value(rng)),
               static_cast<int16_t>(value(rng))};
    masters << "{'a0':" << font.design->masters[j].coordinates[0] << ",'a1':" << font.design->masters[j].coordinates[1]
            << "},";
  }
  // One row per field: whether it blends with the y weights, then the four masters' values.
  auto row = [&](bool y, auto get) {
    fields << "(" << (y ? 1 : 0) << ",[";
    for (int32_t j = 0; j < 4; ++j) fields << get(font.masterInfo[j]) << ",";
    fields << "]),";
  };
  // The order of these rows is the order in which the script prints its numbers. The vector named
  // ours must be filled in the same order, or unrelated fields get compared.
  row(false, [](const MASTERINFO& m) { return m.fontMatrix[0]; });
  row(false, [](const MASTERINFO& m) { return m.blueScale; });
  for (int32_t k = 0; k < 14; ++k) row(true, [k](const MASTERINFO& m) { return m.blueValues[k]; });
  for (int32_t k = 0; k < 12; ++k) row(true, [k](const MASTERINFO& m) { return m.stemSnapV[k]; });
  row(false, [](const MASTERINFO& m) { return m.stemWidthH; });
  row(true, [](const MASTERINFO& m) { return m.capHeight; });
  row(false, [](const MASTERINFO& m) { return m.bbox.xMin; });
  row(true, [](const MASTERINFO& m) { return m.bbox.yMax; });
  // The x weights follow the normalised coordinates, the y weights the axes' own maps of
  // them (kept in thousandths).
  const double locations[][2] = {{100, 100}, {900, 100}, {340, 620}, {777, 222}, {500, 900}};
  std::ostringstream where;
  where.precision(17);
  // Each location becomes a pair of coordinate sets, normalised first and mapped second. The
  // script picks one with loc[y], so a row's flag 0 or 1 serves as the index.
  for (const auto& l : locations) {
    where << "({";
    for (int32_t a = 0; a < 2; ++a) where << "'a" << a << "':" << font.design->DesignToNormal(a, l[a]) << ",";
    where << "},{";
    for (int32_t a = 0; a < 2; ++a)
      where << "'a" << a << "':" << font.design->AxisMap(a, font.design->DesignToNormal(a, l[a])) << ",";
    where << "}),";
  }
  std::string script = "from fontTools.varLib.models import VariationModel\n"
                       "m = VariationModel([" + masters.str() + "])\n"
                       "for loc in [" + where.str() + "]:\n"
                       "  print(' '.join(repr(m.interpolateFromMasters(loc[y], [float(v) for v in f])) for y, f in [" +
                       fields.str() + "]))\n";
  std::optional<std::string> out = lumitest::RunPython(script);
  ASSERT_TRUE(out) << script;
  std::istringstream expected(*out);
  for (const auto& l : locations) {
    const double design[4] = {l[0], l[1], 0, 0};
    MASTERWEIGHTS w;
    font.design->WeightVectorFromDesign(design, w);
    MASTERINFO b;
    font.BlendMasterInfo(b, w);
    std::vector<double> ours = {b.fontMatrix[0], b.blueScale};
    for (int32_t v : b.blueValues) ours.push_back(v);
    for (int32_t v : b.stemSnapV) ours.push_back(v);
    for (int32_t v : {b.stemWidthH, b.capHeight, static_cast<int32_t>(b.bbox.xMin), static_cast<int32_t>(b.bbox.yMax)})
      ours.push_back(v);
    for (size_t k = 0; k < ours.size(); ++k) {
      double reference;
      // The numbers are consumed strictly in sequence, so a missing one ends the test here instead
      // of shifting all later comparisons.
      ASSERT_TRUE(expected >> reference);
      // Doubles exactly; integers within the rounding of a half.
      EXPECT_NEAR(ours[k], reference, k < 2 ? 1e-12 : 0.5 + 1e-9) << "field " << k << " at " << l[0] << "," << l[1];
    }
  }
}

// Only a glyph that really loses a TrueType source is marked as modified; the plain one keeps its
// 0, while the font as a whole is marked.
TEST_F(FontValues, TrueTypeHintsGo) {
  FONT font(0);
  font.AddGlyph(NewGlyph("hinted"), 0);
  font.AddGlyph(NewGlyph("plain"), 0);
  font.GetGlyph(0)->ttSource = std::make_unique<TTSOURCE>();
  font.ttInfo.hintingBlocks[0].bytes = {1, 2, 3};
  font.ttInfo.hintingBlocks[0].present = true;
  font.DropTrueTypeHints();
  EXPECT_FALSE(font.GetGlyph(0)->ttSource);
  EXPECT_EQ(font.GetGlyph(0)->modified, 1);
  EXPECT_EQ(font.GetGlyph(1)->modified, 0);
  EXPECT_EQ(font.modified, 1);
  EXPECT_FALSE(font.ttInfo.hintingBlocks[0].present);
  font.ResetTrueTypeInfo();
  EXPECT_EQ(font.ttInfo.unitsPerEm, 2048);
}
