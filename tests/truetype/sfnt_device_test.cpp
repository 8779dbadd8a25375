#include "sfnt_fixtures.h"
#include "truetype/sfnt/device_tables.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

// A font of `glyphs` empty glyphs and the given tables.
std::vector<uint8_t> GlyphsAnd(uint16_t glyphs, std::vector<std::pair<std::string, std::vector<uint8_t>>> tables) {
  Bytes loca, hmtx;
  for (uint32_t i = 0; i <= glyphs; ++i) loca.u32(0);
  for (uint32_t i = 0; i < glyphs; ++i) hmtx.u16(500).u16(0);
  tables.insert(tables.begin(), {{"head", Head(1)}, {"hhea", Hhea(glyphs)}, {"maxp", Maxp(glyphs)},
                                 {"loca", loca.b}, {"glyf", {}}, {"hmtx", hmtx.b}});
  return MakeFont(tables);
}

std::vector<uint8_t> Hdmx(uint16_t records, uint32_t size, uint16_t glyphs) {
  Bytes b;
  b.u16(0).u16(records).u32(size);
  for (uint32_t r = 0; r < records; ++r) {
    b.u8(10 + r).u8(9);
    for (uint32_t g = 0; g < glyphs; ++g) b.u8(g);
    while ((b.b.size() - 8) % size) b.u8(0);
  }
  return b.b;
}

}  // namespace

TEST(SfntDeviceTables, CvtDropsAnOddByte) {
  LoadedFont font(GlyphsAnd(1, {{"cvt ", {0, 1, 0xFF, 0xFE, 0, 3, 9}}}));
  auto* cvt = dynamic_cast<cvtTABLE*>(font.font.GetTable(kTagcvt));
  ASSERT_NE(cvt, nullptr);
  EXPECT_EQ(cvt->values, (std::vector<int16_t>{1, -2, 3}));
  EXPECT_EQ(WrittenTable(font.font, "cvt "), (std::vector<uint8_t>{0, 1, 0xFF, 0xFE, 0, 3}));
}

TEST(SfntDeviceTables, HdmxRecordSizesAndBounds) {
  for (uint16_t glyphs : {10, 11}) {
    LoadedFont font(GlyphsAnd(glyphs, {{"hdmx", Hdmx(2, (2u + glyphs + 3) & ~3u, glyphs)}}));
    const auto out = WrittenTable(font.font, "hdmx");
    const uint32_t size = glyphs == 10 ? 12 : 16;
    EXPECT_EQ(U32At(out, 4), size);
    EXPECT_EQ(out.size(), 8 + 2 * size);
    EXPECT_EQ(out[8 + size], 11);  // second record's pixel size
  }
  // The same records with another stride in the header.
  auto strided = [](uint16_t glyphs, uint32_t stride) {
    auto t = Hdmx(2, (2u + glyphs + 3) & ~3u, glyphs);
    for (int k = 0; k < 4; ++k) t[4 + k] = static_cast<uint8_t>(stride >> (24 - 8 * k));
    return t;
  };
  struct Row {
    uint16_t glyphs;
    std::vector<uint8_t> table;
    size_t records;
    int32_t error;
  } rows[] = {
      {10, Hdmx(3000, 12, 10), 0, 0},
      // Records claimed past the table: those it holds are read.
      {10, [] { auto t = Hdmx(2, 12, 10); t[3] = 200; return t; }(), 2, 0},
      {10, [] { auto t = Hdmx(1, 12, 10); t[4] = 0x7F; return t; }(), 0, 0},
      // Records that would overlap read one record's bytes as many: refused.
      {10, strided(10, 11), 0, kTTErrValue},
      {10, strided(10, 0), 0, kTTErrValue},
      {0, strided(0, 1), 0, kTTErrValue},
      // A record of its own bytes without padding is read.
      {11, strided(11, 13), 2, 0},
      {0, strided(0, 2), 2, 0},
  };
  for (const Row& r : rows) {
    LoadedFont font(GlyphsAnd(r.glyphs, {{"hdmx", r.table}}));
    EXPECT_EQ(font.font.GetError(), r.error);
    auto* hdmx = dynamic_cast<hdmxTABLE*>(font.font.GetTable(kTaghdmx));
    ASSERT_NE(hdmx, nullptr);
    EXPECT_EQ(hdmx->records.size(), r.records);
    if (r.error) {
      const std::vector<std::pair<TTTAG, int32_t>> failed = {{MakeTag("hdmx"), r.error}};
      EXPECT_EQ(font.font.FailedTables(), failed);
      // Not left out of a write: the write fails with it.
      TTF_FILE_RAM out(4096);
      font.font.Write(&out);
      EXPECT_EQ(font.font.GetError(), r.error);
    }
  }
}

TEST(SfntDeviceTables, HdmxWidthsFollowAddedAndDeletedGlyphs) {
  struct Row {
    uint16_t unitsPerEm;  // 0xFFFF: no head table
    uint8_t pixelSize;
    int16_t advance;
    bool glyph;
    uint8_t width;
  } rows[] = {
      {2048, 12, 1000, true, 5},
      {2048, 12, 1000, false, 77},   // nothing to measure: the widest
      {0, 12, 1000, true, 77},       // no em
      {0xFFFF, 12, 1000, true, 77},
      {1000, 200, 4000, true, 77},   // 800 does not fit a byte
  };
  for (const Row& r : rows) {
    TTF font;
    if (r.unitsPerEm == 0xFFFF) font.RemoveTable(kTaghead);
    else font.GetHead()->unitsPerEm = r.unitsPerEm;
    auto* hdmx = static_cast<hdmxTABLE*>(font.NewTable(MakeTag("hdmx")));
    hdmx->records.push_back({0, r.pixelSize, 77, {}});
    TTGLYPH* g = font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
    g->advanceWidth = r.advance;
    // The font calls with its new glyph; measure again with the advance now set.
    hdmx->records[0].widths.clear();
    hdmx->AddGlyph(r.glyph ? g : nullptr);
    ASSERT_EQ(hdmx->records[0].widths.size(), 1u);
    EXPECT_EQ(hdmx->records[0].widths[0], r.width) << r.unitsPerEm << " " << int{r.pixelSize};
  }
  TTF font;
  auto* hdmx = static_cast<hdmxTABLE*>(font.NewTable(MakeTag("hdmx")));
  hdmx->records.push_back({0, 10, 9, {}});
  for (int i = 0; i < 5; ++i) font.AddGlyph("g", 1, 0, 0, 10, 10);
  hdmx->records[0].widths = {0, 1, 2, 3, 4};
  font.DeleteGlyphs(1, 3);
  const auto out = WrittenTable(font, "hdmx");
  EXPECT_EQ(U32At(out, 4), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 13), (std::vector<uint8_t>{10, 9, 0, 3, 4}));
}

TEST(SfntDeviceTables, LtshAndGasp) {
  Bytes ltsh;
  ltsh.u16(0).u16(5).raw({7, 8, 9, 10, 11});
  Bytes gasp;
  gasp.u16(1).u16(0xFFFF).u16(8).u16(2).u16(0xFFFF).u16(15);
  LoadedFont font(GlyphsAnd(7, {{"LTSH", ltsh.b}, {"gasp", gasp.b}}));
  ASSERT_EQ(font.font.GetError(), 0);
  EXPECT_EQ(font.font.GetGlyf()->GetGlyph(4)->yPels, 11);
  EXPECT_EQ(font.font.GetGlyf()->GetGlyph(5)->yPels, 1);
  EXPECT_EQ(WrittenTable(font.font, "LTSH"), (std::vector<uint8_t>{0, 0, 0, 7, 7, 8, 9, 10, 11, 1, 1}));
  auto* g = dynamic_cast<gaspTABLE*>(font.font.GetTable(kTaggasp));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->ranges.size(), 2u);  // the count is cut to what the table holds
  EXPECT_EQ(g->ranges[1].rangeGaspBehavior, 15);
  EXPECT_EQ(U16At(WrittenTable(font.font, "gasp"), 2), 2);
}

TEST(SfntDeviceTables, VdmxRatiosFindTheirGroups) {
  // Three ratios: the first and third at the groups' starts, the second between them.
  Bytes v;
  v.u16(1).u16(2).u16(3);
  v.raw({1, 1, 1, 1}).raw({1, 2, 2, 2}).raw({1, 3, 3, 3});
  const uint16_t first = 6 + 6 * 3, second = first + 4 + 6;
  v.u16(first).u16(first + 2).u16(second);
  v.u16(1).u8(8).u8(8).u16(8).u16(7).u16(0xFFFE);
  v.u16(0).u8(9).u8(20);
  LoadedFont font(GlyphsAnd(1, {{"VDMX", v.b}}));
  auto* vdmx = dynamic_cast<vdmxTABLE*>(font.font.GetTable(kTagVDMX));
  // Group and entry counts of 0xFFFF over a table of one of each read that one.
  Bytes hostile;
  hostile.u16(1).u16(0xFFFF).u16(1).raw({1, 1, 1, 1}).u16(12).u16(0xFFFF).u8(8).u8(8).u16(8).u16(7).u16(0xFFFE);
  LoadedFont bounded(GlyphsAnd(1, {{"VDMX", hostile.b}}));
  auto* few = dynamic_cast<vdmxTABLE*>(bounded.font.GetTable(kTagVDMX));
  ASSERT_NE(few, nullptr);
  EXPECT_EQ(few->ratios.size(), 1u);
  ASSERT_EQ(few->groups.size(), 1u);
  EXPECT_EQ(few->groups[0].entries.size(), 1u);
  ASSERT_NE(vdmx, nullptr);
  ASSERT_EQ(vdmx->ratios.size(), 2u);
  EXPECT_EQ(vdmx->ratios[1].xRatio, 3);  // the last one took the dropped one's place
  EXPECT_EQ(vdmx->ratios[1].group, 1);
  const auto out = WrittenTable(font.font, "VDMX");
  EXPECT_EQ(U16At(out, 4), 2);
  EXPECT_EQ(U16At(out, 6 + 8), 6 + 12);       // groups follow the two ratios
  EXPECT_EQ(U16At(out, 6 + 10), 6 + 12 + 10);
  EXPECT_EQ(out.size(), 6u + 12 + 10 + 4);
}

TEST(SfntDeviceTables, PcltDefaultsAndRoundTrip) {
  TTF font;
  font.GetHead()->unitsPerEm = 1000;
  font.GetHhea()->ascender = 800;
  auto* pclt = static_cast<pcltTABLE*>(font.NewTable(MakeTag("PCLT")));
  EXPECT_EQ(pclt->pitch, 670);
  EXPECT_EQ(pclt->xHeight, 500);
  EXPECT_EQ(pclt->capHeight, 800);
  EXPECT_EQ(pclt->symbolSet, 926);
  EXPECT_EQ(std::string(pclt->fileName, pclt->fileName + 6), "   R00");
  const auto out = WrittenTable(font, "PCLT");
  ASSERT_EQ(out.size(), 54u);
  LoadedFont back(GlyphsAnd(1, {{"PCLT", out}}));
  auto* read = dynamic_cast<pcltTABLE*>(back.font.GetTable(kTagPCLT));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->characterComplement[0], 0xFE);
  EXPECT_EQ(read->pitch, 670);
}
