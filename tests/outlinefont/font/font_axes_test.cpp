// Design axes added and removed with the per-master data in step, and masters reordered.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace outlinefonttest;

namespace {

using Axes = FontTest;

// Takes one point per node from a single master. NODE::Point needs the glyph's master count to
// find its way in the node's per-master data, so the count must be the glyph's current one.
std::vector<PACKEDPOINT> Points(const GLYPH& g, int32_t master) {
  std::vector<PACKEDPOINT> out;
  for (int32_t i = 0; i < g.NodeCount(); ++i) out.push_back(NODE::Point(g.GetNode(i), g.Masters(), 0, master));
  return out;
}

// A one-master font with an outlined, kerned, hinted glyph and a second glyph.
void Fill(FONT& font) {
  // The glyphs are made with as many masters as the design has at this moment, so a test that
  // wants two masters adds its axis before calling Fill.
  const int32_t masters = font.design->MasterCount();
  GLYPH* a = Letter("A", 600, masters);
  Square(*a, 10, 0, 590, 700);
  const STEM stem{0, 80};
  // AddStem reads one stem per master. The first two entries are filled, which suits the one- and
  // two-master fonts built here.
  const STEM stems[kMasterCapacity] = {stem, stem};
  a->EnsureHints()->AddStem(kHorizontal, stems);
  font.AddGlyph(a, 0);
  font.AddGlyph(Letter("V", 550, masters), 0);
  // Kerning names its partner by glyph index, so "V" has to be in the font, at index 1, before
  // this call.
  font.GetGlyph(0)->SetKerning(1, -60, 0, false, nullptr);
  font.masterInfo[0].capHeight = 680;
}

// Compares the stored byte form, so padding inside the struct cannot make equal records differ.
bool SameMasterInfo(const MASTERINFO& a, const MASTERINFO& b) {
  uint8_t x[MASTERINFO::kStoredBytes], y[MASTERINFO::kStoredBytes];
  a.ToBytes(x);
  b.ToBytes(y);
  return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

TEST_F(Axes, AWeightAxisOnAOneMasterFontDoublesEverything) {
  FONT font(0);
  Fill(font);
  font.guides = std::make_unique<GLYPHGUIDES>(1);
  const GUIDE guide{300, 0};
  font.guides->AddGuide(1, &guide);
  EXPECT_EQ(font.AddAxis("Weight"), 1);
  EXPECT_EQ(font.design->MasterCount(), 2);
  EXPECT_STREQ(font.info.weightName, "All");
  EXPECT_EQ(font.info.weightClass, 0);
  // The new master starts as a copy of the old one, so the font looks the same anywhere along the
  // new axis until a master is edited.
  EXPECT_TRUE(SameMasterInfo(font.masterInfo[0], font.masterInfo[1]));
  EXPECT_EQ(font.guides->Masters(), 2);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const GLYPH* g = font.GetGlyph(i);
    ASSERT_EQ(g->Masters(), 2) << i;
    EXPECT_EQ(Points(*g, 0), Points(*g, 1));
    EXPECT_EQ(g->metrics[0].x, g->metrics[1].x);
  }
  const GLYPH* a = font.GetGlyph(0);
  EXPECT_EQ(a->KerningRow(0)[1], -60);
  EXPECT_EQ(a->hints->Masters(), 2);
  // Adding an axis reshapes the glyph's data but does not mark the glyph as modified.
  EXPECT_EQ(a->modified, 0);

  // Case does not matter in the names that count: "Weight" above and "width" here both set their
  // style name to "All".
  EXPECT_EQ(font.AddAxis("width"), 1);
  EXPECT_STREQ(font.info.widthName, "All");
  EXPECT_EQ(font.design->MasterCount(), 4);
}

TEST_F(Axes, NoAxisPastFourOrSixteenMasters) {
  FONT font(0);
  // Each axis doubles the masters: 2, 4, 8, 16. A fifth would need 32, so it is refused with 0 and
  // the design stays as it was.
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_EQ(font.AddAxis(name), 1);
  EXPECT_EQ(font.design->MasterCount(), 16);
  EXPECT_EQ(font.AddAxis("e"), 0);
  EXPECT_EQ(font.design->AxisCount(), 4);
}

TEST_F(Axes, AddingThenRemovingAtZeroGivesTheFontBack) {
  FONT font(0);
  font.AddAxis("weight");
  Fill(font);
  GLYPH* a = font.GetGlyph(0);
  // Redraws master 1 only, so the two masters differ and a mix-up between them would show.
  Square(*a, 20, 0, 700, 720, 1);
  a->metrics[1].x = 760;
  font.masterInfo[1].capHeight = 700;
  font.masterInfo[1].stemWidthV = 90;
  const std::vector<PACKEDPOINT> before0 = Points(*a, 0), before1 = Points(*a, 1);
  MASTERINFO info0 = font.masterInfo[0], info1 = font.masterInfo[1];

  ASSERT_EQ(font.AddAxis("serif"), 1);
  EXPECT_EQ(font.design->MasterCount(), 4);
  EXPECT_STREQ(font.info.weightName, "All");  // neither weight nor width: left alone
  // Axis 1 is "serif". At position 0.0 the masters at its lower end are kept unblended, and those
  // are the two the font had before the axis was added.
  ASSERT_EQ(font.RemoveAxis(1, 0.0), 1);
  EXPECT_EQ(font.design->MasterCount(), 2);
  EXPECT_EQ(font.design->AxisCount(), 1);
  a = font.GetGlyph(0);
  ASSERT_EQ(a->Masters(), 2);
  EXPECT_EQ(Points(*a, 0), before0);
  EXPECT_EQ(Points(*a, 1), before1);
  EXPECT_EQ(a->metrics[1].x, 760);
  EXPECT_EQ(a->KerningRow(0)[0], -60);
  EXPECT_TRUE(SameMasterInfo(font.masterInfo[0], info0));
  EXPECT_TRUE(SameMasterInfo(font.masterInfo[1], info1));
}

TEST_F(Axes, RemovingBlendsTheMastersAtThePosition) {
  FONT font(0);
  font.AddAxis("weight");
  GLYPH* g = Letter("I", 100, 2);  // 100 and 200 wide
  Square(*g, 0, 0, 101, 51, 0);
  Square(*g, 0, 0, 202, 101, 1);
  font.AddGlyph(g, 0);
  font.masterInfo[0].xHeight = 400;
  font.masterInfo[1].xHeight = 500;
  // Halfway between the two masters: the advance of 100 and 200 gives 150, and the x-height of 400
  // and 500 gives 450.
  ASSERT_EQ(font.RemoveAxis(0, 0.5), 1);
  g = font.GetGlyph(0);
  ASSERT_EQ(g->Masters(), 1);
  EXPECT_EQ(g->metrics[0].x, 150);
  // A half is rounded down. In x the middle of 101 and 202 is 151.5, which gives 151; in y the
  // middle of 51 and 101 is exactly 76.
  EXPECT_EQ(NODE::Point(g->GetNode(2), 1, 0, 0), (PACKEDPOINT{151, 76}));  // 101 + ceil(101 / 2 - .5)
  EXPECT_EQ(font.masterInfo[0].xHeight, 450);
  // No axis is left, so there is nothing to remove and the call returns 0.
  EXPECT_EQ(font.RemoveAxis(0, 0.5), 0);
}

TEST_F(Axes, RemovedAxesNameTheWeightAndWidth) {
  struct CASE {
    const char* axis;
    double from, to, position;
    const char* width;
    const char* weight;
    int32_t weightClass;
  };
  const CASE cases[] = {
      {"width", 0, 1000, 0.6, "Normal", nullptr, -1},    {"width", 0, 1000, 0.45, "Condensed", nullptr, -1},
      {"Width", 0, 1000, 0.75, "Expanded", nullptr, -1}, {"weight", 200, 900, 1.0, "Normal", "Heavy", 900},
      {"weight", 200, 900, 0.0, "Normal", "UltraLight", 200},
  };
  for (const CASE& c : cases) {
    FONT font(0);
    font.AddAxis(c.axis);
    // Ties the axis positions 0 and 1 to design values, from which the names are chosen. On the
    // width axis 0.45 means 450 and gives "Condensed", 0.75 means 750 and gives "Expanded"; on the
    // weight axis 1.0 means 900 and gives "Heavy".
    const DESIGNPOINT map[] = {{c.from, 0.0}, {c.to, 1.0}};
    ASSERT_TRUE(font.design->SetDesignMap(0, map, 2));
    AssignString(&font.info.widthName, "Normal");
    // AddAxis has already put "All" into the name of the axis, so known values are set here. A
    // width axis must then leave the weight at null and -1, and a weight axis must leave the width
    // at "Normal".
    font.info.weightClass = -1;
    FreeString(&font.info.weightName);
    font.RemoveAxis(0, c.position);
    EXPECT_STREQ(font.info.widthName, c.width) << c.axis << " " << c.position;
    EXPECT_STREQ(font.info.weightName, c.weight) << c.axis << " " << c.position;
    EXPECT_EQ(font.info.weightClass, c.weightClass) << c.axis << " " << c.position;
  }
}

TEST_F(Axes, InstancesKeepTheirPlaceOnTheOtherAxes) {
  FONT font(0);
  font.AddAxis("weight");
  font.AddAxis("width");
  // Coordinates are in axis order: weight 700, width 300. When axis 0 goes, the width moves down
  // to slot 0.
  MMINSTANCE bold{{700, 300, 0, 0}, "Bold"};
  font.instances.Append(&bold, 1);
  const double current[4] = {400, 800, 0, 0};
  font.design->WeightVectorFromDesign(current, font.weights);
  // The records go with the axes: removing axis 0 must drop the first one and keep the one marked
  // 1.
  const EXTRARECORD records[] = {{{0}}, {{1}}};
  font.extraRecords.Append(records, 2);
  ASSERT_EQ(font.RemoveAxis(0, 0.5), 1);
  EXPECT_DOUBLE_EQ(font.instances.Data()[0].coordinates[0], 300);
  double now[4];
  font.design->BlendDesignVector(font.weights, now);
  // The weights were set for weight 400 and width 800. They are recomputed for the two masters
  // left and must still stand for width 800, now the only axis.
  EXPECT_NEAR(now[0], 800, 1e-9);
  ASSERT_EQ(font.extraRecords.Count(), 1);
  EXPECT_EQ(font.extraRecords.Data()[0].bytes[0], 1);
}

TEST_F(Axes, ReorderingExchangesMasters) {
  FONT font(0);
  font.AddAxis("weight");
  GLYPH* g = Letter("A", 400, 2);
  Square(*g, 0, 0, 100, 100, 0);
  Square(*g, 0, 0, 200, 200, 1);
  font.AddGlyph(g, 0);
  font.masterInfo[0].capHeight = 600;
  font.masterInfo[1].capHeight = 700;
  // Master 0 takes the data of master 1 and the reverse, so metrics, outlines and master records
  // must all move together.
  const int32_t swap[] = {1, 0};
  font.ReorderMasters(swap);
  EXPECT_EQ(font.masterInfo[0].capHeight, 700);
  EXPECT_EQ(font.masterInfo[1].capHeight, 600);
  // Letter makes the second master 100 units wider than the first, so the advances 400 and 500
  // have changed places.
  EXPECT_EQ(font.GetGlyph(0)->metrics[0].x, 500);
  EXPECT_EQ(NODE::Point(font.GetGlyph(0)->GetNode(2), 2, 0, 0), (PACKEDPOINT{200, 200}));
  // Master 1 appears twice, so this is no permutation and the call changes nothing. Had it been
  // carried out, master 0 would now have a cap height of 600.
  const int32_t bad[] = {1, 1};
  font.ReorderMasters(bad);
  EXPECT_EQ(font.masterInfo[0].capHeight, 700);
}
