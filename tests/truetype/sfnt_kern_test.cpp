/*
 * Tests the kern table: reading both table layouts, writing back version 0, and editing pairs.
 * Format0 encodes a subtable in either layout and FontWithKern wraps the table in a small font.
 * The tests then look at the parsed subtables through PairsOf, or at the written bytes through
 * WrittenTable.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/kern_table.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sfnttest;

namespace {

using Pair = std::tuple<uint16_t, uint16_t, int16_t>;

// The default nPairs stands for the real number of pairs. Another value writes a false count while
// the length stays true to the data.
std::vector<uint8_t> Format0(uint16_t coverage, const std::vector<Pair>& pairs, bool longLayout = false,
                             uint32_t nPairs = 0xFFFFFFFF) {
  Bytes b;
  // Four 16-bit search fields and 6 bytes a pair. The length written also covers the subtable
  // header: 8 bytes in the long layout, 6 in the short one, so three pairs give 6 + 8 + 18 = 32.
  const uint32_t body = 8 + 6 * static_cast<uint32_t>(pairs.size());
  if (longLayout) b.u32(8 + body).u16(coverage).u16(0);
  else b.u16(0).u16(6 + body).u16(coverage);
  b.u16(nPairs == 0xFFFFFFFF ? static_cast<uint32_t>(pairs.size()) : nPairs).u16(0).u16(0).u16(0);
  for (const auto& [l, r, v] : pairs) b.u16(l).u16(r).u16(static_cast<uint16_t>(v));
  return b.b;
}

std::vector<uint8_t> FontWithKern(const std::vector<uint8_t>& kern) {
  return MakeFont({{"head", Head(0)}, {"maxp", Maxp(100)}, {"kern", kern}});
}

std::vector<Pair> PairsOf(const TTkernSubtable& s) {
  std::vector<Pair> out;
  for (const TTKernPair& p : s.pairs) out.emplace_back(p.left, p.right, p.value);
  return out;
}

}  // namespace

TEST(SfntKern, Version0WrittenSortedWithSearchFields) {
  Bytes kern;
  kern.u16(0).u16(2).raw(Format0(0x0001, {{5, 9, -40}, {3, 7, 20}, {5, 2, -10}}));
  kern.raw(Format0(0x0000, {{1, 2, 3}}));  // vertical: not kept
  LoadedFont font(FontWithKern(kern.b));
  ASSERT_EQ(font.font.GetError(), 0);
  const auto out = WrittenTable(font.font, "kern");
  ASSERT_EQ(out.size(), 4u + 32u);
  EXPECT_EQ(U16At(out, 2), 1);
  EXPECT_EQ(U16At(out, 6), 32);
  EXPECT_EQ(U16At(out, 8), 0x0001);
  // For 3 pairs of 6 bytes, the largest power of two is 2: range 12, selector 1, shift 18 - 12 =
  // 6. The input had zeros here, so these are computed on writing.
  EXPECT_EQ(U16At(out, 10), 3);
  EXPECT_EQ(U16At(out, 12), 12);
  EXPECT_EQ(U16At(out, 14), 1);
  EXPECT_EQ(U16At(out, 16), 6);
  std::vector<Pair> written;
  for (size_t i = 0; i < 3; ++i)
    written.emplace_back(U16At(out, 18 + 6 * i), U16At(out, 20 + 6 * i), static_cast<int16_t>(U16At(out, 22 + 6 * i)));
  EXPECT_EQ(written, (std::vector<Pair>{{3, 7, 20}, {5, 2, -10}, {5, 9, -40}}));
}

TEST(SfntKern, Version1LayoutReadAndWrittenAsVersion0) {
  Bytes kern;
  // In this layout bit 0x8000 marks vertical and 0 is horizontal, whereas version 0 marks
  // horizontal with 0x0001.
  kern.u32(0x00010000).u32(3).raw(Format0(0x0000, {{1, 2, -5}}, true)).raw(Format0(0x8000, {{3, 4, 6}}, true));
  kern.raw(Format0(0x0000, {{7, 8, 9}, {9, 9, 9}}, true));
  LoadedFont font(FontWithKern(kern.b));
  kernTABLE* t = font.font.GetKern();
  ASSERT_EQ(t->GetChildCount(), 2);  // the vertical one is dropped
  EXPECT_EQ(PairsOf(*t->GetSubtable(1)), (std::vector<Pair>{{7, 8, 9}, {9, 9, 9}}));
  const auto out = WrittenTable(font.font, "kern");
  EXPECT_EQ(U16At(out, 0), 0);
  EXPECT_EQ(U16At(out, 2), 2);
  EXPECT_EQ(U16At(out, 4), 0);        // subtable version
  EXPECT_EQ(U16At(out, 8), 0x0001);   // format 0, horizontal
}

TEST(SfntKern, HostileCountsAndLengthsEndTheRead) {
  // A version-1.0 count of 2^32 - 1 with a subtable of length 0.
  Bytes endless;
  // A length of 0 would never move the reader forward, so the count alone cannot be what ends the
  // loop.
  endless.u32(0x00010000).u32(0xFFFFFFFF).u32(0).u16(0).u16(0);
  // A pair count past the subtable; a second subtable running past the table.
  Bytes cut;
  // Claims 5,000 pairs in a subtable of 20 bytes, which has room for one.
  cut.u16(0).u16(2).raw(Format0(0x0001, {{1, 2, 3}}, false, 5000));
  cut.u16(0).u16(400).u16(0x0001).u16(1).u16(0).u16(0).u16(0).u16(4).u16(5).u16(6);
  for (const auto& bytes : {endless.b, cut.b}) {
    LoadedFont font(FontWithKern(bytes));
    EXPECT_EQ(font.font.GetError(), 0);
    kernTABLE* t = font.font.GetKern();
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->GetChildCount(), 1);
    if (t->GetChildCount()) {
      EXPECT_EQ(PairsOf(*t->GetSubtable(0)), (std::vector<Pair>{{1, 2, 3}}));
    }
  }
}

TEST(SfntKern, EditsAndGlyphDeletion) {
  TTF font;
  for (int i = 0; i < 50; ++i) font.AddGlyph("g", 1, 0, 0, 10, 10);
  auto* kern = static_cast<kernTABLE*>(font.NewTable(MakeTag("kern")));
  ASSERT_NE(kern, nullptr);
  kern->SetPair(0, 12, 40, -7);
  // Setting the same pair again replaces its value, so one entry with -8 remains.
  kern->SetPair(0, 12, 40, -8);
  kern->SetPair(0, 10, 3, 1);
  kern->SetPair(0, 3, 11, 1);
  ASSERT_EQ(kern->GetChildCount(), 1);
  EXPECT_EQ(kern->GetSubtable(0)->coverage, 0x0001);
  // Drops (10, 3) and (3, 11), which name removed glyphs. Pair (12, 40) moves down by two to (10,
  // 38).
  font.DeleteGlyphs(10, 12);
  EXPECT_EQ(PairsOf(*kern->GetSubtable(0)), (std::vector<Pair>{{10, 38, -8}}));

  // The subtable length is 16 bits, so 14 + 6 * 10,920 = 65,534 is the most that fits. These
  // 10,921 pairs already need 65,540.
  for (uint16_t i = 0; i < 10921; ++i) kern->SetPair(0, i, 1, 1);
  int32_t error = 0;
  WrittenTable(font, "kern", &error);
  EXPECT_EQ(error, 3);
}
