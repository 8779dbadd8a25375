/*
 * Checks the OS/2 table from three sides: bytes read and written back, defaults of an empty TTF,
 * and fields computed from the character map and glyphs. The byte test loads a font built in
 * memory and compares the written table with the one put in. The computing test fills glyphs and
 * map first, since ComputeUnicodeRanges derives its results from them.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

// Behind the first five fields each 16-bit field holds its own byte offset, so a misplaced read or
// write shows: the field at offset 76 holds 76.
std::vector<uint8_t> Os2Bytes(uint16_t version, size_t length) {
  Bytes b;
  b.u16(version).u16(500).u16(700).u16(5).u16(0);
  while (b.b.size() < length) b.u16(static_cast<uint32_t>(b.b.size()));
  b.b.resize(length);
  return b.b;
}

}  // namespace

TEST(SfntOS2, VersionsReadAndWriteTheirLength) {
  struct Row {
    uint16_t version;
    size_t readLength, writtenLength;
  } rows[] = {{0, 68, 78}, {0, 78, 78}, {1, 86, 86}, {2, 96, 96}, {4, 96, 96}, {5, 100, 100}};
  // The first row is ten bytes short of the written form, so bytes 68 to 77 must come out as 0.
  for (const Row& r : rows) {
    const auto os2 = Os2Bytes(r.version, r.readLength);
    LoadedFont font(MakeFont({{"head", Head(0)}, {"maxp", Maxp(1)}, {"OS/2", os2}}));
    ASSERT_EQ(font.font.GetError(), 0);
    const OS2TABLE* t = font.font.GetOS2();
    EXPECT_EQ(t->usWeightClass, 700);
    const auto written = WrittenTable(font.font, "OS/2");
    ASSERT_EQ(written.size(), r.writtenLength) << r.version;
    // What was read comes back; what the table lacked is 0.
    for (size_t i = 0; i < r.writtenLength; ++i)
      ASSERT_EQ(written[i], i < r.readLength ? os2[i] : 0) << "version " << r.version << " byte " << i;
  }
}

TEST(SfntOS2, DefaultsFromTheEm) {
  TTF font;
  const OS2TABLE* t = font.GetOS2();
  EXPECT_EQ(t->fsType, 1);
  EXPECT_EQ(std::string(t->achVendID, 4), "SWAP");
  // These numbers fit an em of 2048 with the fraction cut off: a tenth is 204.8 and gives 204, a
  // twentieth is 102.4 and gives 102.
  const int16_t got[] = {t->ySubscriptXSize, t->ySubscriptYOffset, t->ySuperscriptYOffset, t->yStrikeoutSize,
                         t->yStrikeoutPosition, t->sTypoAscender, t->sTypoDescender, t->sTypoLineGap,
                         t->sxHeight, t->sCapHeight};
  EXPECT_EQ(std::vector<int16_t>(std::begin(got), std::end(got)),
            (std::vector<int16_t>{204, 286, 962, 102, 512, 1536, -348, 61, 1024, 1536}));
  EXPECT_EQ(WrittenTable(font, "OS/2").size(), 78u);
}

TEST(SfntOS2, RangeAndCodePageBits) {
  TTF font;
  OS2TABLE* t = font.GetOS2();
  // Two 32-bit words hold bits 0 to 63, so bit 64 must change nothing; 63 is 32 + 31, the top bit
  // of word 1.
  t->SetCodePageBit(64, true);
  EXPECT_EQ(t->ulCodePageRange[1], 0u);
  t->SetCodePageBit(63, true);
  EXPECT_EQ(t->ulCodePageRange[1], 0x80000000u);
  EXPECT_TRUE(t->GetCodePageBit(63));
  EXPECT_FALSE(t->GetCodePageBit(64));
  t->SetUnicodeRangeBit(127, true);
  EXPECT_EQ(t->ulUnicodeRange[3], 0x80000000u);
  EXPECT_EQ(FindVendor("adbe"), FindVendor("ADBE"));
  // Two failed lookups would also compare equal above, so the index itself must be a hit.
  EXPECT_GE(FindVendor("ADBE"), 0);
}

TEST(SfntOS2, ComputedFromTheMapAndGlyphs) {
  // Latin-1 Supplement (bit 1) is 0x80 to 0xFF: 128 codes.
  struct Row {
    int32_t threshold, mapped;
    bool set;
  } rows[] = {{50, 64, true}, {50, 63, false}, {0, 1, true}};
  // At a threshold of 50, 64 of 128 codes are exactly 50 percent and set the bit, while 63 are
  // 49.2 percent and do not.
  for (const Row& r : rows) {
    TTF font;
    font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
    TTGLYPH* a = font.AddGlyph("a", 1, 0, -20, 400, 600);
    a->advanceWidth = 500;
    TTGLYPH* space = font.AddGlyph("space", 0, 0, 0, 0, 0);
    space->advanceWidth = 250;
    TTcmapSubtable* s = font.GetCmap()->GetOrCreateSubtable(3, 1, 4);
    s->GlyphSlot('a') = 1;
    s->GlyphSlot(' ') = 2;
    for (int32_t i = 0; i < r.mapped; ++i) s->GlyphSlot(0x80 + static_cast<uint32_t>(i)) = 1;
    OS2TABLE* t = font.GetOS2();
    t->ComputeUnicodeRanges(r.threshold);
    EXPECT_EQ(t->GetUnicodeRangeBit(1), r.set) << r.threshold << " " << r.mapped;
    // Letters are weighted, a by 64 and the space by 166, and the sum is divided by the weights
    // present: 73500 / 230 gives 319.
    EXPECT_EQ(t->xAvgCharWidth, (64 * 500 + 166 * 250) / 230);
    EXPECT_EQ(t->usWinAscent, 600);
    EXPECT_EQ(t->usWinDescent, 20);
    EXPECT_EQ(t->usFirstCharIndex, ' ');
    EXPECT_EQ(t->usLastCharIndex, 0x80 + r.mapped - 1);
  }
  // A symbol map: no range bits, the plain average and metrics from 0xF000 on.
  TTF font;
  font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
  TTGLYPH* g = font.AddGlyph("a", 1, 0, -5, 10, 700);
  g->advanceWidth = 300;
  TTGLYPH* h = font.AddGlyph("b", 1, 0, -50, 10, 900);
  h->advanceWidth = 100;
  font.GetCmap()->GetOrCreateSubtable(3, 0, 4)->GlyphSlot(0xF041) = 1;
  OS2TABLE* t = font.GetOS2();
  t->ComputeUnicodeRanges(0);
  EXPECT_EQ(t->ulUnicodeRange[0] | t->ulUnicodeRange[1] | t->ulUnicodeRange[2] | t->ulUnicodeRange[3], 0u);
  // (300 + 100) / 2 includes b, which has no code, but leaves .notdef out; the ascent and descent
  // below come from the mapped a alone.
  EXPECT_EQ(t->xAvgCharWidth, 200);
  EXPECT_EQ(t->usWinAscent, 700);
  EXPECT_EQ(t->usWinDescent, 5);
}
