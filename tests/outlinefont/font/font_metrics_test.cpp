// The metrics record filled from a font, applied to a font and compared with one; the width
// axis fitted to a character; the line reader of the metrics files.

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// These tests build small fonts in memory and check what passes between a FONT and a FONTMETRICS
// record. Data runs both ways: the record's constructor reads a font, ApplyMetrics writes a record
// into a font, and CompareWithFont only measures how far the two differ. Values are rescaled
// between the font's units and the record's, and glyphs are paired with characters by name, since
// an index in one need not mean the same in the other. The remaining tests cover the kerning list,
// the sort order, the line reader and the fitting of a multiple-master width axis.
class FontMetrics : public FontTest {
protected:
  void TearDown() override {
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }
};

// A record of 1000 units with characters of the given names, widths and boxes.
struct CHAR {
  const char* name;
  int32_t width;
  SHORTRECT box;
};

// Entries keep the order of the list, so tests can use a list position as the entry number in
// Character and as a kerning key. Repeated names and a null name each still get an entry of their
// own.
void AddCharacters(FONTMETRICS& m, std::initializer_list<CHAR> characters) {
  for (const CHAR& c : characters) m.Character(m.AddCharacter(c.name, c.width))->bounds = c.box;
}

}  // namespace

TEST_F(FontMetrics, FillScalesToTheRecordsUnitsAndDropsPairsWithoutCharacters) {
  FONT font(0);
  font.info.unitsPerEm = 2048;
  GLYPH* a = Letter("A", 1229);
  Square(*a, 100, 0, 1100, 1400);
  GLYPH* empty = Letter("space", 512);
  font.AddGlyph(a, 0);
  font.AddGlyph(empty, 0);
  font.masterInfo[0].ascender = 1536;
  // Scales to -100 by the same rounding: -205 * 1000 / 2048 is -100.1, less 0.5 is -100.6, and the
  // ceiling is -100.
  font.GetGlyph(0)->SetKerning(1, -205, 0, false, nullptr);
  font.GetGlyph(0)->SetKerning(7, -100, 0, false, nullptr);  // no such glyph

  FONTMETRICS m(&font, nullptr, 0);
  ASSERT_EQ(m.CharacterCount(), 2);
  const POINTGROUP* c = m.Character(m.FindCharMetrics("A"));
  EXPECT_EQ(c->width, 600);  // ceil(1229 * 1000 / 2048 - 0.5)
  EXPECT_EQ(c->bounds.xMin, 49);
  EXPECT_EQ(c->bounds.yMax, 684);
  ASSERT_EQ(c->kerning.Count(), 1);
  EXPECT_EQ(c->kerning.Get(1), -100);
  // A glyph without an outline has the box (0, 0, 0, 0), which still reaches the origin.
  const POINTGROUP* s = m.Character(m.FindCharMetrics("space"));
  EXPECT_EQ(s->bounds.xMin, 0);
  EXPECT_EQ(s->bounds.xMax, 0);
  // The record's box is the union over both characters. Its left edge comes from the space at 0
  // and not from "A" at 49, while the right edge is 1100 scaled to 537.
  EXPECT_EQ(m.master.bbox.xMin, 0);
  EXPECT_EQ(m.master.bbox.yMin, 0);
  EXPECT_EQ(m.master.bbox.xMax, 537);
  // Font-wide values scale the same way.
  EXPECT_EQ(m.master.ascender, 750);
}

TEST_F(FontMetrics, FillOfAFontClaimingNoUnitsTakesItAsItStands) {
  FONT font(0);
  font.info.unitsPerEm = 0;
  font.AddGlyph(Letter("A", 640), 0);
  FONTMETRICS m(&font, nullptr, 0);
  EXPECT_EQ(m.Character(0)->width, 640);
}

TEST_F(FontMetrics, KeyValueListSetsAddsAndRemoves) {
  KEYVALUELIST list;
  // A zero for an absent key stores nothing, because Get already answers 0 for keys it lacks.
  list.Set(3, 0);
  EXPECT_EQ(list.Count(), 0);
  list.Set(3, -40);
  list.Set(5, 20);
  list.Set(3, -50);
  EXPECT_EQ(list.Get(3), -50);
  // Setting zero removes the key itself, so Find fails afterwards, and the neighbouring key 5
  // keeps its value.
  list.Set(3, 0);
  EXPECT_EQ(list.Find(3), -1);
  EXPECT_EQ(list.Get(5), 20);
  EXPECT_EQ(list.Get(9), 0);
}

TEST_F(FontMetrics, CharactersSortEncodedByEncodingThenByNameThenNotdef) {
  FONTMETRICS m;
  m.encoding.Clear();
  m.encoding.SetName(65, "A");
  m.encoding.SetName(66, "B");
  AddCharacters(m, {{"B", 0, {}}, {".notdef", 0, {}}, {"A", 0, {}}, {"zz", 0, {}}, {nullptr, 0, {}}, {"y", 0, {}}});
  std::vector<int32_t> order(static_cast<size_t>(m.CharacterCount()));
  std::iota(order.begin(), order.end(), 0);
  // Only the indexes are sorted; the record's entries stay in place, and CompareCharMetrics takes
  // entry numbers.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return m.CompareCharMetrics(a, b) < 0; });
  std::vector<std::string> names;
  for (int32_t i : order) names.push_back(m.Character(i)->name ? m.Character(i)->name : "(none)");
  EXPECT_EQ(names[0], "A");
  EXPECT_EQ(names[1], "B");
  EXPECT_EQ(names[2], "y");
  // Places 4 and 5 are left to ".notdef" and the nameless entry; their order between themselves is
  // not checked.
  EXPECT_EQ(names[3], "zz");
}

TEST_F(FontMetrics, ReadTrimmedLineSkipsLeadingBlanksAndLineEnds) {
  struct CASE {
    std::string input;
    std::vector<std::string> lines;
  };
  const CASE cases[] = {
      {"  AB\r\nCD\n", {"AB", "CD", ""}},
      {"  AB", {"AB", ""}},
      {"\t\x90X Y\n", {"X Y", ""}},
      {"ABCDEFG\n", {"ABCD", "EFG"}},
  };
  for (const CASE& c : cases) {
    std::istringstream in(c.input);
    // Four characters and the terminating zero. A longer line is not lost: "ABCDEFG" gives "ABCD",
    // and the next call goes on with "EFG".
    char buffer[5];
    for (const std::string& expected : c.lines) {
      // Reading on past the end of the input yields an empty string, which the last expected line
      // of three of the cases checks.
      ReadTrimmedLine(in, buffer, 4);
      EXPECT_EQ(std::string(buffer), expected) << c.input;
    }
  }
}

TEST_F(FontMetrics, ApplyScalesWidthsAndMovesTheOutlineToTheLeftBearing) {
  FONT font(0);
  font.info.unitsPerEm = 2048;
  GLYPH* a = Letter("A", 1100);
  Square(*a, 200, 0, 900, 1400);
  font.AddGlyph(a, 0);
  GLYPH* b = Letter("B", 1000);
  Square(*b, 100, 0, 800, 1400);
  font.AddGlyph(b, 0);
  FONTMETRICS m;
  AddCharacters(m, {{"A", 500, {30, 0, 400, 700}}, {"B", 300, {BOUNDS::kEmptyMin, BOUNDS::kEmptyMin, BOUNDS::kEmptyMax,
                                                                BOUNDS::kEmptyMax}}});
  EXPECT_EQ(font.ApplyMetrics(&m, 0x001, 0, 0), 1);
  EXPECT_EQ(font.GetGlyph(0)->metrics[0].x, 1024);
  BOUNDS box;
  font.GetGlyph(0)->CONTOUR::GetBounds(&box, 0);
  // The left bearing 30 scales to 61.44 and is rounded to 61. The outline moves by 61 - 200 = -139
  // as a whole, so its right edge goes from 900 to 761 and the record's own right edge of 400
  // plays no part.
  EXPECT_EQ(box.xMin, 61);
  EXPECT_EQ(box.xMax, 761);
  // An empty box changes the width and leaves the outline.
  EXPECT_EQ(font.GetGlyph(1)->metrics[0].x, 614);
  font.GetGlyph(1)->CONTOUR::GetBounds(&box, 0);
  EXPECT_EQ(box.xMin, 100);
  EXPECT_EQ(font.ApplyMetrics(&m, 0x10000, 0, 0), 0);
  EXPECT_EQ(font.ApplyMetrics(nullptr, 1, 0, 0), 0);

  // A font that claims no units takes the record's values as they are.
  font.info.unitsPerEm = 0;
  font.ApplyMetrics(&m, 0x001, 0, 0);
  EXPECT_EQ(font.GetGlyph(0)->metrics[0].x, 500);
}

TEST_F(FontMetrics, ApplyChoosesWidthsByTheFlags) {
  struct CASE {
    int32_t flags;
    // A fraction of the width, used with flag 0x008: 0.05 of 600 allows a change of 30, so 620 is
    // taken and 640 is refused.
    double tolerance;
    int16_t old;
    int32_t width;
    int16_t expected;
  };
  // Flag 0x002 takes only a narrower width and 0x004 only a wider one. A tolerance of 5.0 does not
  // open the door to everything: 1300 is refused although it is 700 away and five times 600 would
  // be 3000. The last case has an old width of 0, where a relative difference has no divisor.
  const CASE cases[] = {
      {0x008, 0.05, 600, 620, 620}, {0x008, 0.05, 600, 640, 600}, {0x008, 5.0, 600, 1300, 600},
      {0x002, 0, 600, 580, 580},    {0x002, 0, 600, 620, 600},    {0x004, 0, 600, 620, 620},
      {0x004, 0, 600, 580, 600},    {0x008, 0.05, 0, 0, 0},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    font.AddGlyph(Letter("A", c.old), 0);
    FONTMETRICS m;
    AddCharacters(m, {{"A", c.width, {0, 0, 0, 0}}});
    font.ApplyMetrics(&m, c.flags, c.tolerance, 0);
    EXPECT_EQ(font.GetGlyph(0)->metrics[0].x, c.expected) << c.flags << " " << c.width;
  }
}

TEST_F(FontMetrics, ApplyTakesKerningAndInformationAsAsked) {
  FONT font(0);
  font.info.unitsPerEm = 2000;
  AssignString(&font.info.weightName, "Light");
  font.info.weightClass = 300;
  for (const char* name : {"A", "V", "W"}) font.AddGlyph(Letter(name, 600), 0);
  // Glyph 2 is "W" here, whereas entry 2 of the record is "Q". If keys were copied without going
  // through the names, the record's pair with "Q" would land on "W".
  font.GetGlyph(0)->SetKerning(2, -30, 0, false, nullptr);
  FONTMETRICS m;
  AddCharacters(m, {{"A", 600, {}}, {"V", 600, {}}, {"Q", 600, {}}});
  m.Character(0)->kerning.Set(1, -40);
  m.Character(0)->kerning.Set(2, -10);  // Q: no glyph
  AssignString(&m.info.weightName, "Bold");
  m.info.weightClass = -1;
  m.master.capHeight = 700;
  AssignString(&m.defaultGlyph, "V");

  font.ApplyMetrics(&m, 0x110, 0, 0);
  const GLYPH* a = font.GetGlyph(0);
  // The font's old pair with "W" is gone as well, so the record's kerning replaces the glyph's
  // list and is not merged into it.
  ASSERT_EQ(a->KerningCount(), 1);
  EXPECT_EQ(a->kernKeys.Data()[0], 1);
  // The record's -40 doubles, as the font has 2000 units to the record's 1000.
  EXPECT_EQ(a->KerningRow(0)[0], -80);
  EXPECT_EQ(font.kerningChanged, 1);
  EXPECT_STREQ(font.info.weightName, "Light");
  EXPECT_EQ(font.info.weightClass, 300);
  EXPECT_EQ(font.masterInfo[0].capHeight, 1400);
  EXPECT_STREQ(font.referenceGlyphName, "V");

  font.ApplyMetrics(&m, 0x040, 0, 0);
  // With flag 0x040 the pair keeps its key, but its value becomes 0x7FFF and no longer the scaled
  // -80.
  EXPECT_EQ(a->KerningRow(a->FindKerning(1))[0], 0x7FFF);
}

TEST_F(FontMetrics, CompareWithFont) {
  FONT font(0);
  for (const char* name : {"A", "V", "x"}) font.AddGlyph(Letter(name, 500), 0);
  font.GetGlyph(0)->SetKerning(1, -20, 0, false, nullptr);
  FONTMETRICS m;
  AddCharacters(m, {{"A", 500, {}}, {"V", 500, {}}, {"x", 500, {}}, {"unused", 300, {}}});
  m.Character(0)->kerning.Set(1, -20);
  m.Character(1)->kerning.Set(0, -20);
  m.Character(1)->kerning.Set(3, -20);
  METRICSCOMPARISON r;
  m.CompareWithFont(font, 0, r);
  EXPECT_EQ(r.characterCount, 4);
  EXPECT_EQ(r.matchedCount, 3);
  EXPECT_DOUBLE_EQ(r.similarity, 1.0);
  EXPECT_EQ(r.averageDifference, 0);
  EXPECT_EQ(r.equalCount, 3);
  // The pairs "A" with "V" and "V" with "A" count. The one with "unused" does not, since the font
  // has no such glyph.
  EXPECT_EQ(r.kerningPairCount, 2);
  // The font kerns "A" with "V" only, so the reverse pair is the missing one.
  EXPECT_EQ(r.missingKerningCount, 1);

  m.Character(2)->width = 600;
  m.info.unitsPerEm = 0;  // taken as the font's
  m.CompareWithFont(font, 0, r);
  EXPECT_EQ(r.widerCount, 1);
  // The single difference of 100 is spread over the three matched characters, 100 / 3, and cut to
  // 33.
  EXPECT_EQ(r.averageDifference, 33);
  // The divisor 1500 is the sum of the font's three widths of 500; the record's widths would add
  // up to 1600.
  EXPECT_NEAR(r.similarity, 1 - 100.0 / 1500, 1e-12);
}

TEST_F(FontMetrics, FitWidthAxisMovesTheInstanceToTheCharactersWidth) {
  FONT font(0);
  font.design->AddAxis("weight");
  font.design->AddAxis("width");
  GLYPH* g = Letter("n", 400, 4);
  g->metrics[0].x = 400;  // weight 0, width 0
  g->metrics[1].x = 500;  // weight 1, width 0
  g->metrics[2].x = 600;  // weight 0, width 1
  g->metrics[3].x = 700;
  font.AddGlyph(g, 0);
  FONTMETRICS m;
  // At weight 500 the glyph is 450 wide at width 0 and 650 at width 1000.
  AddCharacters(m, {{"n", 0, {}}, {"n", 500, {}}, {"n", 550, {}}, {"n", 1000, {}}});
  struct CASE {
    int32_t entry;
    double width;
  };
  // The width follows from (wanted - 450) / 200 * 1000, so 500 gives 250 and 550 gives 500. A
  // wanted width of 1000 would give 2750 and is held at 1000; a width of 0 would fall below the
  // axis and is held at 0.
  for (const CASE c : {CASE{1, 250.0}, CASE{2, 500.0}, CASE{3, 1000.0}, CASE{0, 0.0}}) {
    MASTERWEIGHTS w;
    // The starting width of 300 matches none of the expected results, so a fit that left the axis
    // alone would show.
    const double design[4] = {500, 300};
    font.design->WeightVectorFromDesign(design, w);
    font.FitWidthAxis(w, font.GetGlyph(0), &m, c.entry);
    double out[4];
    font.design->BlendDesignVector(w, out);
    // Only the width axis may move; the weight must come back as it went in.
    EXPECT_NEAR(out[0], 500, 1e-9);
    EXPECT_NEAR(out[1], c.width, 1e-9) << c.entry;
  }
}
