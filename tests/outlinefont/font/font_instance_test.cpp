// Single-master instance fonts of a multiple-master font: names, font-wide values, glyphs
// (checked against fontTools' VariationModel), and the standard first glyphs of a font.

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Checks how a multiple-master font yields a single-master instance, and how CompleteFont fills in
// a font's standard parts. At turns design coordinates into master weights, and BuildInstance
// blends metrics, zones, stems and outlines with them into a target font, which it creates when
// the pointer is empty. Expected values come from small hand-made masters or from fontTools'
// VariationModel. The axes must be added before masters are filled in or weights computed.
class Instances : public FontTest {
protected:
  void TearDown() override {
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }
};

// A font of two axes (weight and width, both 0..1000) with four corner masters.
void TwoAxes(FONT& font) {
  // The order matters: weight becomes coordinate 0 and width coordinate 1, as At and the Python
  // masters expect.
  font.design->AddAxis("weight");
  font.design->AddAxis("width");
}

// Gives each master's share at a design position. With one axis, 500 gives both masters one half;
// the last two coordinates are for axes these fonts do not have.
MASTERWEIGHTS At(const FONT& font, double weight, double width) {
  const double design[4] = {weight, width, 0, 0};
  MASTERWEIGHTS w;
  font.design->WeightVectorFromDesign(design, w);
  return w;
}

}  // namespace

TEST_F(Instances, Names) {
  struct CASE {
    const char* family;
    const char* instance;
    const char* newFamily;
    const char* full;
    const char* postScript;
  };
  // A trailing MM is cut from the family name unless nothing would remain. The PostScript name
  // also loses blanks, slash, ampersand and braces, so "A/B & {C}" ends as ABC. A missing family
  // becomes Untitled, and an empty instance name adds no suffix.
  const CASE cases[] = {
      {"Foo MM", "Bold", "Foo", "Foo Bold", "Foo-Bold"},
      {"XMM", "Bold", "X", "X Bold", "X-Bold"},
      {"MM", "Bold", "MM", "MM Bold", "MM-Bold"},
      {"Foo", "A/B & {C}", "Foo", "Foo A/B & {C}", "Foo-ABC"},
      {nullptr, "", "Untitled", "Untitled", "Untitled"},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    AssignString(&font.info.familyName, c.family);
    std::unique_ptr<FONT> target;
    font.BuildInstance(target, font.weights, 0, c.instance);
    ASSERT_TRUE(target);
    EXPECT_STREQ(target->info.familyName, c.newFamily) << c.family;
    EXPECT_STREQ(target->info.menuName, c.newFamily) << c.family;
    EXPECT_STREQ(target->info.fullName, c.full) << c.family;
    EXPECT_STREQ(target->info.appleName, c.full) << c.family;
    EXPECT_STREQ(target->info.fontName, c.postScript) << c.family;
    // An empty instance name leaves styleName null, not an empty string.
    EXPECT_STREQ(target->info.styleName, *c.instance ? c.instance : nullptr) << c.family;
  }
}

TEST_F(Instances, WeightAndWidthFromTheDesign) {
  struct CASE {
    double weight, width;
    const char* weightName;
    int32_t weightClass;
    const char* widthName;
  };
  // The widths sit on the edges of the ranges: 499 is Condensed, 500 and 700 are both Normal, 701
  // is Expanded. A weight of 399 goes to class 400, and 1000 ends at 900.
  const CASE cases[] = {
      {700, 500, "Bold", 700, "Normal"},     {399, 700, "Normal", 400, "Normal"},
      {100, 499, "Thin", 100, "Condensed"},  {1000, 701, "Heavy", 900, "Expanded"},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    TwoAxes(font);
    AssignString(&font.info.weightName, "All");
    std::unique_ptr<FONT> target;
    font.BuildInstance(target, At(font, c.weight, c.width), 0, "Some");
    EXPECT_STREQ(target->info.weightName, c.weightName) << c.weight;
    EXPECT_EQ(target->info.weightClass, c.weightClass) << c.weight;
    EXPECT_STREQ(target->info.widthName, c.widthName) << c.width;
    EXPECT_STREQ(font.info.weightName, "All");  // the source is left as it was
  }

  // Without an instance name the target takes the instance's weight name.
  FONT font(0);
  TwoAxes(font);
  AssignString(&font.info.weightName, "all");
  font.masterInfo[1].forceBold = font.masterInfo[3].forceBold = 1;
  std::unique_ptr<FONT> target;
  font.BuildInstance(target, At(font, 900, 0), 0, nullptr);
  EXPECT_STREQ(target->info.weightName, "Bold");
  EXPECT_STREQ(font.info.weightName, "all");
}

TEST_F(Instances, ZonesAndStemsFollowTheBlend) {
  FONT font(0);
  font.design->AddAxis("weight");
  // The counts are font-wide while the values belong to each master, so both masters must fill the
  // same number of entries.
  font.info.blueValuesCount = 4;
  font.info.stemSnapHCount = 1;
  const int32_t blues[2][4] = {{-10, 0, 500, 510}, {-20, 0, 520, 540}};
  for (int32_t m = 0; m < 2; ++m) {
    std::copy(blues[m], blues[m] + 4, font.masterInfo[m].blueValues);
    font.masterInfo[m].stemSnapH[0] = 60 + 40 * m;
  }
  NAMEDSPAN top;
  // The zone matches the second blue pair of master 0. Halfway, that pair runs from (500 + 520) /
  // 2 = 510 to (510 + 540) / 2 = 525, hence position 510 and width 15.
  top.Set(500, 510);
  font.ttInfo.topZones.Append(&top, 1);
  // Its width equals master 0's snap value of 60. Master 1 has 100, so the blended stem is 80 wide
  // and its name is rewritten to match, while the thresholds stay as they were.
  FONTSTEM stem(60, 1000);
  std::strcpy(stem.name, "Y: 60");
  font.ttInfo.hStems.Append(&stem, 1);
  std::unique_ptr<FONT> target;
  font.BuildInstance(target, At(font, 500, 0), 0, "Half");
  EXPECT_EQ(target->masterInfo[0].blueValues[2], 510);
  ASSERT_EQ(target->ttInfo.topZones.Count(), 1);
  EXPECT_EQ(target->ttInfo.topZones.Data()[0].position, 510);
  EXPECT_EQ(target->ttInfo.topZones.Data()[0].width, 15);
  EXPECT_EQ(target->ttInfo.hStems.Data()[0].width, 80);
  EXPECT_STREQ(target->ttInfo.hStems.Data()[0].name, "Y: 80");
  EXPECT_EQ(target->ttInfo.hStems.Data()[0].thresholds[0], stem.thresholds[0]);

  // At master 0 the records are copied as they are.
  std::unique_ptr<FONT> first;
  font.BuildInstance(first, At(font, 0, 0), 0, nullptr);
  EXPECT_EQ(first->ttInfo.hStems.Data()[0].width, 60);
}

TEST_F(Instances, GlyphsAreBlendedAndTheTargetsOwnGoUnlessAsked) {
  FONT font(0);
  font.design->AddAxis("weight");
  GLYPH* g = Letter("A", 400, 2);
  Square(*g, 0, 0, 100, 100, 0);
  Square(*g, 0, 0, 300, 200, 1);
  font.AddGlyph(g, 0);
  // An empty slot in the glyph list, which has to keep its index in the instance. The temporary
  // array lives only until the end of this statement, so Append must have copied the pointer by
  // then.
  font.glyphs->Append(std::data({static_cast<GLYPH*>(nullptr)}), 1);
  AssignString(&font.text1, "kept");
  char* cls = DupString("_A: A'");
  font.classes.Append(&cls, 1);

  std::unique_ptr<FONT> target = std::make_unique<FONT>(0);
  target->AddGlyph(Letter("old", 100), 0);
  // With 0 no glyphs are built: the target keeps its own glyph and the result is 0, though
  // font-wide data such as text1 is still taken over.
  EXPECT_EQ(font.BuildInstance(target, At(font, 500, 0), 0, nullptr), 0);
  EXPECT_EQ(target->GlyphCount(), 1);
  EXPECT_STREQ(target->text1, "kept");

  // With 1 the target's old glyph gives way to the source's list. The result of 2 includes the
  // empty slot.
  EXPECT_EQ(font.BuildInstance(target, At(font, 500, 0), 1, nullptr), 2);
  ASSERT_EQ(target->GlyphCount(), 2);
  const GLYPH* a = target->GetGlyph(0);
  EXPECT_EQ(a->Masters(), 1);
  // Letter makes master 1 100 units wider, so halfway between 400 and 500 the advance is 450.
  EXPECT_EQ(a->metrics[0].x, 450);
  // Node 2 is the upper right corner: (100 + 300) / 2 = 200 and (100 + 200) / 2 = 150.
  EXPECT_EQ(NODE::Point(a->GetNode(2), 1, 0, 0), (PACKEDPOINT{200, 150}));
  EXPECT_EQ(target->GetGlyph(1), nullptr);
  EXPECT_EQ(target->classes.Count(), 1);
  // The class was only appended to the source and not linked there; the link to its key glyph
  // appears in the instance.
  EXPECT_EQ(target->GetGlyph(0)->intList.Count(), 1);
}

// Glyph points, advances and the font-wide values of an instance are the multilinear
// interpolation of the corner masters.
TEST_F(Instances, AgreeWithVariationModel) {
  LUMI_REQUIRE_PYTHON("fontTools.varLib.models");
  FONT font(0);
  TwoAxes(font);
  std::mt19937 random(24);
  std::uniform_int_distribution<int32_t> value(-800, 800);
  GLYPH* g = Letter("Q", 500, 4);
  for (int32_t m = 0; m < 4; ++m) {
    // C++ leaves the order of these draws to the compiler, so the corners can differ between
    // builds. The test still holds because the rows for Python are read back from the finished
    // glyph.
    Square(*g, static_cast<int16_t>(value(random)), static_cast<int16_t>(value(random)),
           static_cast<int16_t>(value(random)), static_cast<int16_t>(value(random)), m);
    g->metrics[m].x = static_cast<int16_t>(500 + value(random) / 4);
    font.masterInfo[m].capHeight = 700 + value(random) / 8;
    font.masterInfo[m].stemWidthV = 80 + value(random) / 8;
    font.masterInfo[m].blueScale = 0.04 + 0.001 * m;
  }
  font.AddGlyph(g, 0);

  // One row per value: its four masters.
  std::ostringstream rows, masters;
  // 17 significant digits carry a double through text without loss, which the tight limit on
  // blueScale needs.
  rows.precision(17);
  // Writes one value's four masters as a Python list. The order of the calls below must match the
  // order in which ours is filled, since results are compared by position.
  auto row = [&](auto get) {
    rows << "[";
    for (int32_t m = 0; m < 4; ++m) rows << get(m) << ",";
    rows << "],";
  };
  for (int32_t node = 0; node < 4; ++node) {
    row([&](int32_t m) { return NODE::Point(g->GetNode(node), 4, 0, m).x; });
    row([&](int32_t m) { return NODE::Point(g->GetNode(node), 4, 0, m).y; });
  }
  row([&](int32_t m) { return g->metrics[m].x; });
  row([&](int32_t m) { return font.masterInfo[m].capHeight; });
  row([&](int32_t m) { return font.masterInfo[m].stemWidthV; });
  row([&](int32_t m) { return font.masterInfo[m].blueScale; });
  for (int32_t m = 0; m < 4; ++m)
    masters << "{'wght':" << font.design->masters[m].coordinates[0] << ",'wdth':" << font.design->masters[m].coordinates[1]
            << "},";
  const double locations[][2] = {{0, 0}, {1000, 1000}, {250, 750}, {333, 100}, {900, 480}};
  std::ostringstream where;
  // Design positions run to 1000 and are scaled to 0..1 here, to agree with the master
  // coordinates, which are passed on as stored.
  for (const auto& l : locations) where << "{'wght':" << l[0] / 1000 << ",'wdth':" << l[1] / 1000 << "},";
  const std::string script = "from fontTools.varLib.models import VariationModel\n"
                             "m = VariationModel([" + masters.str() + "])\n"
                             "for loc in [" + where.str() + "]:\n"
                             "  print(' '.join(repr(m.interpolateFromMasters(loc, [float(v) for v in r])) for r in [" +
                             rows.str() + "]))\n";
  std::optional<std::string> out = lumitest::RunPython(script);
  ASSERT_TRUE(out) << script;
  const std::vector<std::vector<double>> expected = lumitest::NumberRows(*out);
  ASSERT_EQ(expected.size(), std::size(locations));
  for (size_t k = 0; k < std::size(locations); ++k) {
    std::unique_ptr<FONT> target;
    ASSERT_EQ(font.BuildInstance(target, At(font, locations[k][0], locations[k][1]), 1, nullptr), 1);
    const GLYPH* q = target->GetGlyph(0);
    std::vector<double> ours;
    for (int32_t node = 0; node < 4; ++node) {
      ours.push_back(NODE::Point(q->GetNode(node), 1, 0, 0).x);
      ours.push_back(NODE::Point(q->GetNode(node), 1, 0, 0).y);
    }
    const MASTERINFO& mi = target->masterInfo[0];
    for (double v : {static_cast<double>(q->metrics[0].x), static_cast<double>(mi.capHeight),
                     static_cast<double>(mi.stemWidthV), mi.blueScale})
      ours.push_back(v);
    ASSERT_EQ(ours.size(), expected[k].size());
    // Points, advance, cap height and stem width are whole numbers in the instance, so they may be
    // off by half a unit from rounding. blueScale comes last and stays a double, so it must agree
    // almost exactly.
    for (size_t i = 0; i < ours.size(); ++i)
      EXPECT_NEAR(ours[i], expected[k][i], i + 1 < ours.size() ? 0.5 + 1e-9 : 1e-12) << "value " << i << " at " << k;
  }
}

TEST_F(Instances, CompletionPutsTheFirstGlyphsInPlace) {
  FONT font(0);
  for (const char* name : {"A", "B", "C", "D", "E"}) font.AddGlyph(Letter(name, 600), 0);
  font.AddGlyph(Letter(".notdef", 600), 0);
  AssignString(&font.info.fontName, "My Font\x85");
  EXPECT_EQ(font.CompleteFont(0x40 | 0x08), 1);
  // The blank and the byte outside ASCII are both removed from the font name.
  EXPECT_STREQ(font.info.fontName, "MyFont");
  // .notdef moves from the end to index 0, and .null, CR and space are inserted behind it, so six
  // glyphs become nine.
  EXPECT_EQ(NameAt(font, 0), ".notdef");
  EXPECT_EQ(NameAt(font, 1), ".null");
  EXPECT_EQ(NameAt(font, 2), "CR");
  EXPECT_EQ(NameAt(font, 3), "space");
  EXPECT_EQ(font.GetGlyph(1)->metrics[0].x, 0);
  EXPECT_EQ(font.GetGlyph(2)->metrics[0].x, 500);  // the space width: half the em
  EXPECT_EQ(Codes(font.GetGlyph(3)), std::vector<int32_t>{0x20});
  EXPECT_EQ(font.GlyphCount(), 9);

  // Again: everything already stands.
  font.CompleteFont(0x40 | 0x08);
  EXPECT_EQ(font.GlyphCount(), 9);
  EXPECT_EQ(NameAt(font, 3), "space");
}

TEST_F(Instances, CompletionOfASymbolFontAndAnEmptyGlyphOne) {
  FONT font(0);
  // Character set 2 is the Windows symbol set, whose codes lie in the private range from 0xF000;
  // the space therefore gets 0xF020 and not 0x20.
  font.info.windowsCharSet = 2;
  font.AddGlyph(Letter(".notdef", 500), 0);
  // A glyph of zero width already at index 1 serves in place of .null and keeps its name.
  font.AddGlyph(Letter("anything", 0), 0);
  font.AddGlyph(Letter("x", 400), 0);
  font.CompleteFont(0x40 | 0x08);
  EXPECT_EQ(NameAt(font, 1), "anything");
  EXPECT_EQ(NameAt(font, 3), "space");
  EXPECT_EQ(Codes(font.GetGlyph(3)), std::vector<int32_t>{0xF020});

  FONT none(0);
  none.AddGlyph(Letter("a", 400), 0);
  // This option alone adds no standard glyphs, so the font stays at one glyph.
  none.CompleteFont(0x80);
  EXPECT_EQ(none.GlyphCount(), 1);
}

TEST_F(Instances, CompletionMeasuresAndHints) {
  FONT font(0);
  GLYPH* x = Letter("x", 500);
  // The flat top at 480 supplies the x-height, while the o below reaches past it at both ends,
  // from -10 to 490.
  Square(*x, 50, 0, 130, 480);
  font.AddGlyph(x, 0);
  GLYPH* o = Letter("o", 500);
  Square(*o, 40, -10, 460, 490);
  font.AddGlyph(o, 0);
  GLYPH* empty = Letter("space", 250);
  const STEM stem{0, 20};
  // Hints on a glyph without an outline; completion is expected to remove them.
  empty->EnsureHints()->AddStem(kHorizontal, &stem);
  font.AddGlyph(empty, 0);
  font.CompleteFont(0x80 | 0x01 | 0x02 | 0x04 | 0x10 | 0x20);
  EXPECT_EQ(font.masterInfo[0].xHeight, 480);
  // Two zones of two edges each, from the o's overshoot at the baseline and at the x-height.
  EXPECT_EQ(font.info.blueValuesCount, 4);
  EXPECT_TRUE(font.GetGlyph(0)->HasData(4));
  EXPECT_FALSE(font.GetGlyph(2)->hints);
  // The largest advance of 500, 500 and 250; the box's top of 490 comes from the o.
  EXPECT_EQ(font.masterInfo[0].maxWidth, 500);
  EXPECT_EQ(font.masterInfo[0].bbox.yMax, 490);
}
