/*
 * Checks the kerning pairs a glyph keeps: a list of right glyph indices beside a row of values for
 * each, one value per master. The tests set, read, pack and clear pairs, then renumber glyph
 * indices and see that components follow. Setting a value depends on a preference shared through
 * EnginePrefs(), so the fixture releases the preferences before and after each test. Row turns a
 * pair into a vector, empty when the pair is missing.
 */
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GlyphKerning : public ::testing::Test {
protected:
  void SetUp() override { ReleaseEnginePrefs(); }
  void TearDown() override { ReleaseEnginePrefs(); }
  static void DropZeroPairs(bool on) { EnginePrefs().glyphOption1 = on ? 1 : 0; }

  static std::vector<int16_t> Row(const GLYPH& g, int32_t right) {
    int32_t at = g.FindKerning(right);
    if (at < 0) return {};
    return std::vector<int16_t>(g.KerningRow(at), g.KerningRow(at) + g.Masters());
  }
};

TEST_F(GlyphKerning, SettingValues) {
  struct Step {
    bool dropZero;
    int32_t value, master;
    bool all;
    std::vector<int16_t> after;  // the pair for right glyph 5; empty when there is none
  };
  const Step steps[] = {
      {false, 22222, 0, true, {}},   // "no value" changes nothing
      {false, 0, 0, false, {0, 0}},  // a zero pair is kept with the preference off
      {false, 10, 0, false, {10, 0}},
      {true, 20, 1, false, {10, 20}},
      {true, 0, 1, false, {10, 0}},  // another master still holds a value
      {true, 0, 0, false, {}},       // every other master is 0: the pair goes
      {true, 0, 0, false, {}},       // and a zero pair is not made
      {true, 30, 1, false, {0, 30}},
      {true, 0, 0, true, {}},  // all masters: the pair goes at once
      {false, 7, 1, true, {7, 7}},
      {false, 9, 0, true, {9, 7}},  // an existing pair takes the value in one master
  };
  GLYPH g(2);
  for (const Step& s : steps) {
    DropZeroPairs(s.dropZero);
    // The steps share one glyph, so each starts from the row the one before left and their order
    // matters.
    g.SetKerning(5, s.value, s.master, s.all, nullptr);
    EXPECT_EQ(Row(g, 5), s.after) << s.value << " in master " << s.master;
  }
  int16_t others[2] = {-4, -6};
  // A new pair takes its other masters from the array; the value replaces the entry for its own
  // master, so -6 gives way to 3.
  g.SetKerning(8, 3, 1, false, others);
  EXPECT_EQ(Row(g, 8), (std::vector<int16_t>{-4, 3}));
  g.RemoveKerning(5);
  g.RemoveKerning(8);
  EXPECT_EQ(g.KerningCount(), 0);
  EXPECT_EQ(g.kernValues, nullptr) << "the last pair frees both lists";
}

TEST_F(GlyphKerning, ReadingValues) {
  GLYPH g(2);
  g.SetKerning(4, 5, 0, true, nullptr);
  g.SetKerning(6, 7, 0, false, nullptr);
  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  PLACEMENT half;
  half.sx = 0.5;
  MASTERVIEW plain(0, nullptr), scaled(0, nullptr, 0, &half), blend(-1, &w);
  EXPECT_EQ(g.GetKerning(plain, 99), 22222);
  // Scaled values lose their fraction: 5 * 0.5 = 2.5 reads as 2, and 7 * 0.5 = 3.5 below as 3.
  EXPECT_EQ(g.GetKerning(scaled, 4), 2);
  EXPECT_EQ(g.GetKerning(scaled, 6), 3);
  EXPECT_EQ(g.GetKerning(blend, 6), 3) << "(7 + 0) / 2 rounds down";
  EXPECT_EQ(g.GetKerningValue(1, -1, nullptr), 7);
  EXPECT_EQ(g.GetKerningValue(2, 0, nullptr), 0);
  EXPECT_EQ(g.GetKerningValue(-1, 0, nullptr), 0);
}

TEST_F(GlyphKerning, PackingAndClearingMasters) {
  GLYPH g(2);
  int16_t zero[2] = {0, 0};
  g.SetKerning(1, 0, 0, true, nullptr);
  g.SetKerning(2, 3, 0, false, zero);
  g.SetKerning(3, 0, 1, false, zero);
  // Rows that are 0 in every master go: pairs 1 and 3 here, while {3, 0} stays.
  g.PackKerning();
  ASSERT_EQ(g.KerningCount(), 1);
  EXPECT_EQ(Row(g, 2), (std::vector<int16_t>{3, 0}));
  g.ClearKerningMaster(0);
  EXPECT_EQ(Row(g, 2), (std::vector<int16_t>{0, 0}));

  GLYPH one(1);
  one.SetKerning(1, 4, 0, false, nullptr);
  // With one master, clearing removes the pair; with two, as above, a row of zeros stays.
  one.ClearKerningMaster(0);
  EXPECT_EQ(one.KerningCount(), 0);
}

TEST_F(GlyphKerning, GlyphIndicesStayInStep) {
  GLYPH g(1);
  for (int32_t k : {4, 9, 5}) g.SetKerning(k, k, 0, true, nullptr);
  COMPONENT c;
  c.glyphIndex = 9;
  g.EnsureComponents()->Append(&c, 1);
  auto keys = [&] {
    std::vector<int32_t> out(g.kernKeys.Data(), g.kernKeys.Data() + g.kernKeys.Count());
    out.push_back(g.Component(0)->glyphIndex);
    return out;
  };
  g.SwapGlyphIndices(4, 9);
  EXPECT_EQ(keys(), (std::vector<int32_t>{9, 4, 5, 4}));
  // Indices from 5 up grow by 10, so 9 and 5 become 19 and 15 while 4 stays.
  g.ShiftGlyphIndices(5, 10);
  EXPECT_EQ(keys(), (std::vector<int32_t>{19, 4, 15, 4}));
  g.MoveGlyphIndex(4, 2);
  EXPECT_EQ(keys(), (std::vector<int32_t>{19, 2, 15, 2}));
  int32_t table[20] = {};
  for (int32_t i = 0; i < 20; ++i) table[i] = 19 - i;
  // Only 16 of the table's 20 entries are offered, so 19 is left alone; 2 becomes 17 and 15
  // becomes 4.
  g.RemapGlyphIndices(table, 16);
  EXPECT_EQ(keys(), (std::vector<int32_t>{19, 17, 4, 17})) << "an index past the table stays";
  EXPECT_EQ(g.KerningRow(0)[0], 4) << "pairs keep their values and order";
}

}  // namespace
