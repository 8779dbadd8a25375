/*
 * Checks multiple master designs: how adding and removing axes changes the list of masters, how
 * design coordinates map to the range 0 to 1 and back, and how a position becomes one weight for
 * each master. Instance names are made from those weights, so they exercise the maps in both
 * directions. The last test sends random designs to a Python script using fontTools and compares
 * its weights with the ones computed here.
 */
#include "outlinefont/records/mm_design.h"

#include "engine/outline/master_weights.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Generated names end in a space, which the expected lists must include.
std::vector<std::string> MasterNames(const MMDESIGN& d) {
  std::vector<std::string> names;
  for (int32_t j = 0; j < d.MasterCount(); ++j) names.push_back(d.masters[j].name);
  return names;
}

}  // namespace

TEST(MMDesign, NewDesignHasOneUntitledMaster) {
  MMDESIGN d;
  EXPECT_EQ(d.MasterCount(), 1);
  EXPECT_STREQ(d.masters[0].name, "Untitled");
  MASTERWEIGHTS w;
  // The count of 3 given here is replaced by that of the design, which is 1.
  w.Init(3);
  const double design[4] = {500, 0, 0, 0};
  d.WeightVectorFromDesign(design, w);
  EXPECT_EQ(w.count, 1);
  EXPECT_EQ(w.x[0], 1.0);
  EXPECT_EQ(w.y[0], 1.0);
  EXPECT_EQ(d.MakeInstanceName("MyMM", w, "_"), "MyMM");
  EXPECT_EQ(d.AxisMap(0, 0.5), 0.0);
  EXPECT_EQ(d.FindAxis("weight"), -1);
}

TEST(MMDesign, AxesTagsAndMasters) {
  // Known names give a two-letter tag whatever their case; an unknown one, here x, stands for
  // itself.
  char tag[6];
  struct Case {
    const char* name;
    const char* tag;
  } cases[] = {{"Weight", "Wt"}, {"WEIGHT", "Wt"}, {"width", "Wd"}, {"OpticalSize", "Op"},
               {"serif", "Sr"},  {"Contrast", "Co"}, {"x", "x"}};
  for (const Case& c : cases) {
    AxisTagFromName(tag, c.name);
    EXPECT_STREQ(tag, c.tag) << c.name;
  }

  MMDESIGN d;
  d.AddAxis("Weight");
  EXPECT_EQ(MasterNames(d), (std::vector<std::string>{"Wt0 ", "Wt1 "}));
  // A new axis doubles the masters: the present ones stay at 0 on it and their copies follow at 1.
  // The first axis therefore changes fastest.
  d.AddAxis("Width");
  EXPECT_EQ(MasterNames(d), (std::vector<std::string>{"Wt0 Wd0 ", "Wt1 Wd0 ", "Wt0 Wd1 ", "Wt1 Wd1 "}));
  EXPECT_EQ(d.masters[3].number, 4);
  EXPECT_EQ(d.FindAxis("WIDTH"), 1);

  std::vector<std::pair<int32_t, int32_t>> pairs;
  // A pair consists of two masters that differ on this axis alone.
  EXPECT_EQ(d.MasterPairsAlongAxis(1, pairs), 2);
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 3}}));

  MMDESIGN copy;
  copy.CopyFrom(d);
  EXPECT_EQ(MasterNames(copy), MasterNames(d));
  EXPECT_STREQ(copy.Axis(1)->tag, "Wd");

  // Removing the weight axis leaves the masters at 0 on it, named from the width alone.
  EXPECT_EQ(d.RemoveAxis(0), 2);
  // Removing an axis takes both calls, in this order; the masters at 1 are dropped and the rest
  // renamed.
  d.RemoveMastersAtOne(0);
  EXPECT_EQ(MasterNames(d), (std::vector<std::string>{"Wd0 ", "Wd1 "}));
  EXPECT_EQ(d.AxisCount(), 1);
  EXPECT_STREQ(d.Axis(0)->name, "Width");
  EXPECT_EQ(d.RemoveAxis(0), 1);
  d.RemoveMastersAtOne(0);
  EXPECT_EQ(MasterNames(d), (std::vector<std::string>{"Untitled"}));
  EXPECT_EQ(d.RemoveAxis(0), 0);
}

TEST(MMDesign, AtMostFourAxesAndSixteenMasters) {
  MMDESIGN d;
  // The fifth axis is refused, since four already give 16 masters.
  for (const char* axis : {"a1", "a2", "a3", "a4", "a5"}) d.AddAxis(axis);
  EXPECT_EQ(d.AxisCount(), 4);
  EXPECT_EQ(d.MasterCount(), 16);
  const double extra[4] = {0.5, 0.5, 0.5, 0.5};
  EXPECT_FALSE(d.AddMaster(extra));
  EXPECT_EQ(d.MasterCount(), 16);

  MMDESIGN e;
  // One axis gives 2 masters and seven more make 9; doubling would need 18, so the second axis is
  // not added at all.
  e.AddAxis("one");
  for (int i = 0; i < 7; ++i) e.AddMaster(extra);  // 9 masters cannot double
  e.AddAxis("two");
  EXPECT_EQ(e.AxisCount(), 1);
  EXPECT_EQ(e.MasterCount(), 9);
}

TEST(MMDesign, MapsAndNames) {
  MMDESIGN d;
  d.AddAxis("Weight");
  // Without a map of its own an axis runs from 0 to 1000, and values outside continue the line
  // instead of being clamped.
  EXPECT_DOUBLE_EQ(d.DesignToNormal(0, 250), 0.25);
  EXPECT_DOUBLE_EQ(d.DesignToNormal(0, 1200), 1.2);
  EXPECT_DOUBLE_EQ(d.DesignToNormal(0, -100), -0.1);
  EXPECT_DOUBLE_EQ(d.NormalToDesign(0, 0.25), 250);

  MMAXIS* axis = d.Axis(0);
  // The old points must go first, or they would mix with the new ones. Points are in thousandths:
  // 250 is halfway to 500 and so gives 350. For 0.9995 the line gives 999.7, which comes out as
  // 0.999.
  axis->map.Clear();
  axis->AddMapPoint(0, 0);
  axis->AddMapPoint(500, 700);
  axis->AddMapPoint(1000, 1000);
  EXPECT_DOUBLE_EQ(d.AxisMap(0, 0.25), 0.35);
  EXPECT_DOUBLE_EQ(d.AxisMap(0, 0.9995), 0.999);
  EXPECT_DOUBLE_EQ(d.AxisMap(0, 2.0), 1.6);  // past the last point: the last segment

  // Over the flat part many design values share 0.5, so the way back has no single answer. For
  // 0.75 it is halfway from 100 to 200.
  const DESIGNPOINT flat[] = {{0, 0.5}, {100, 0.5}, {200, 1.0}};
  ASSERT_TRUE(d.SetDesignMap(0, flat, 3));
  EXPECT_DOUBLE_EQ(d.NormalToDesign(0, 0.5), 0);  // a flat segment gives its start
  EXPECT_DOUBLE_EQ(d.NormalToDesign(0, 0.75), 150);
  EXPECT_DOUBLE_EQ(d.DesignToNormal(0, 50), 0.5);
  // Design values must increase; two equal ones are refused.
  const DESIGNPOINT unordered[] = {{0, 0.0}, {0, 1.0}};
  EXPECT_FALSE(d.SetDesignMap(0, unordered, 2));

  MMDESIGN named;
  named.AddAxis("Weight");
  named.AddAxis("Width");
  const double design[4] = {400, 600, 0, 0};
  MASTERWEIGHTS w;
  // The name is built from the weights alone. The weight coordinate is the sum over the masters at
  // 1 on that axis, 0.16 + 0.24 = 0.4, which maps back to 400.
  named.WeightVectorFromDesign(design, w);
  EXPECT_EQ(named.MakeInstanceName("MyMM", w, "_"), "MyMM_400_wt_600_wd");
  EXPECT_EQ(named.MakeInstanceName(nullptr, w, " "), "400 wt 600 wd");
  const double halves[4] = {2.5, 3.5, 0, 0};
  named.WeightVectorFromDesign(halves, w);
  // The underscore after the family name stays whatever the separator is.
  EXPECT_EQ(named.MakeInstanceName("H", w, "-"), "H_3-wt-4-wd");  // halves away from zero
}

// Weight vectors of corner masters are the multilinear interpolation weights.
TEST(MMDesign, WeightsAgreeWithVariationModel) {
  LUMI_REQUIRE_PYTHON("fontTools.varLib.models");
  // The fixed seed keeps the cases the same from run to run.
  std::mt19937 rng(22);
  std::vector<std::unique_ptr<MMDESIGN>> designs;
  std::vector<std::array<double, 4>> locations;
  std::ostringstream cases;  // per case: the design maps, the masters, the location
  // Seventeen digits carry a double through text without loss.
  cases.precision(17);
  for (int axes = 1; axes <= 4; ++axes) {
    auto d = std::make_unique<MMDESIGN>();
    std::ostringstream maps, masters;
    maps.precision(17);
    for (int a = 0; a < axes; ++a) {
      d->AddAxis(("axis" + std::to_string(a)).c_str());
      // A design map of three points over 100..900.
      double middle = std::uniform_real_distribution<double>(0.2, 0.8)(rng);
      const DESIGNPOINT points[] = {{100, 0.0}, {500, middle}, {900, 1.0}};
      ASSERT_TRUE(d->SetDesignMap(a, points, 3));
      maps << "{100:0.0,500:" << middle << ",900:1.0},";
    }
    for (int32_t j = 0; j < d->MasterCount(); ++j) {
      masters << "{";
      for (int a = 0; a < axes; ++a) masters << "'a" << a << "':" << d->masters[j].coordinates[a] << ",";
      masters << "},";
    }
    // Four trials share one design. Each adds an empty place, and the design then moves into the
    // last of the four, hence the index i / 4 * 4 + 3 below.
    for (int trial = 0; trial < 4; ++trial) {
      std::array<double, 4> design = {};
      cases << "([" << maps.str() << "],[" << masters.str() << "],[";
      for (int a = 0; a < axes; ++a) cases << (design[a] = std::uniform_real_distribution<double>(100, 900)(rng)) << ",";
      cases << "]),\n";
      locations.push_back(design);
      designs.push_back(nullptr);
    }
    designs.back() = std::move(d);
  }
  // Interpolating values that are 1 for master j and 0 for the others yields the weight of j. The
  // script prints these in the order in which the loops below read them.
  std::string script =
      "from fontTools.varLib.models import VariationModel, piecewiseLinearMap\n"
      "for maps, masters, design in [\n" + cases.str() + "]:\n"
      "  m = VariationModel(masters)\n"
      "  loc = {'a%d' % a: piecewiseLinearMap(v, maps[a]) for a, v in enumerate(design)}\n"
      "  n = len(masters)\n"
      "  print(' '.join(repr(m.interpolateFromMasters(loc, [float(i == j) for i in range(n)])) for j in range(n)))\n";
  std::optional<std::string> out = lumitest::RunPython(script);
  ASSERT_TRUE(out) << script;
  std::istringstream values(*out);
  for (size_t i = 0; i < locations.size(); ++i) {
    const MMDESIGN& d = *designs[i / 4 * 4 + 3];
    MASTERWEIGHTS w;
    d.WeightVectorFromDesign(locations[i].data(), w);
    for (int32_t j = 0; j < d.MasterCount(); ++j) {
      double expected;
      ASSERT_TRUE(values >> expected);
      EXPECT_NEAR(w.x[j], expected, 1e-9) << d.AxisCount() << " axes, master " << j;
    }
  }
}
