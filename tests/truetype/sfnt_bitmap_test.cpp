// Embedded bitmap strikes: the glyph model, the strike compiler, the tables through the
// font container, and a font of every image and index format made with fontTools
// (sfnt_bitmap_fixtures.py) read and written against fontTools' own decoding and against
// FreeType's drawing of the strikes.
#include "child_cost.h"
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "truetype/import/tt_importer.h"
#include "truetype/sfnt/bitmap_compiler.h"
#include "truetype/sfnt/bitmap_tables.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/kern_table.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using sfnttest::Bytes;
using sfnttest::U16At;
using sfnttest::U32At;

namespace {

TTTAG Tag(const char* text) { return {text[0], text[1], text[2], text[3]}; }

TTBitglyphTable* Glyph(uint16_t index, uint8_t height, uint8_t width, uint8_t advance = 7,
                       std::vector<uint8_t> rows = {}) {
  auto* g = new TTBitglyphTable(0);
  g->glyphIndex = index;
  const uint8_t metrics[5] = {height, width, 1, static_cast<uint8_t>(height), advance};
  g->SetSmallMetrics(metrics);
  if (rows.empty()) rows.assign(size_t{height} * ((width + 7u) / 8), 0xFF);
  g->SetBitmapByteAligned(rows.data(), 0);
  return g;
}

TEST(SfntBitmapModel, GlyphRowsMetricsAndReplacement) {
  // Rows pad to 16-bit words whatever the depth.
  for (auto [shift, rowBytes] : {std::pair{0, 2}, std::pair{3, 10}}) {
    TTBitglyphTable g(static_cast<uint8_t>(shift));
    const uint8_t m[5] = {1, 9, 0, 0, 200};
    g.SetSmallMetrics(m);
    EXPECT_EQ(g.rowBytes, rowBytes) << shift;
    EXPECT_EQ(g.advance, 200);
  }
  // Bit-aligned rows follow one another: 0xAC holds 101 then 011.
  TTBitglyphTable g(0);
  const uint8_t m[5] = {2, 3, 0xFE, 5, 4};
  g.SetSmallMetrics(m);
  const uint8_t packed = 0xAC;
  g.SetBitmapBitAligned(&packed, 0);
  EXPECT_EQ(g.Row(0)[0], 0xA0);
  EXPECT_EQ(g.Row(1)[0], 0x60);
  EXPECT_EQ(g.bearingX, -2);
  EXPECT_EQ(g.bottom, 3);
  EXPECT_EQ(g.GetImageSize(false), 1u);
  EXPECT_EQ(g.GetImageSize(true), 2u);

  TTBitmapTable strike;
  strike.AddGlyph(Glyph(4, 2, 3));
  strike.AddGlyph(Glyph(1, 2, 3));
  strike.AddGlyph(Glyph(4, 5, 9, 11));
  ASSERT_EQ(strike.GetChildCount(), 2);
  EXPECT_EQ(strike.GetGlyph(0)->glyphIndex, 1);
  EXPECT_EQ(strike.FindGlyph(4)->width, 9);
  EXPECT_EQ(strike.FindGlyph(4)->advance, 11);
  EXPECT_EQ(strike.FindGlyph(2), nullptr);

  IndexSubTableArray sub;
  sub.indexFormat = 3;
  sub.firstGlyphIndex = 10;
  for (auto [last, size] : {std::pair{13, 20u}, std::pair{12, 16u}}) {
    sub.lastGlyphIndex = static_cast<uint16_t>(last);
    EXPECT_EQ(sub.GetSize(), size);
  }
}

struct CompileCase {
  const char* name;
  uint16_t options;
  uint16_t numGlyphs;
  std::vector<uint16_t> glyphs;
  // (first, last, index format) per subtable; empty when the strike fails.
  std::vector<std::array<int, 3>> subtables;
};

TEST(SfntBitmapCompiler, RunsBecomeSubtables) {
  const std::vector<CompileCase> cases = {
      {"present range", 1, 13, {5, 6, 7, 10, 11}, {{5, 7, 3}, {10, 11, 3}}},
      {"whole range", 6, 13, {5, 6, 7, 10, 11}, {{0, 4, 2}, {5, 7, 3}, {8, 9, 2}, {10, 11, 3}, {12, 12, 2}}},
      {"two glyphs of one index", 1, 13, {5, 5}, {}},
      {"glyph past the font", 1, 13, {5, 13}, {}},
      {"whole range required", 0, 3, {0, 2}, {}},
  };
  for (const CompileCase& c : cases) {
    TTF_FILE_RAM out(4096);
    BitmapStrikeCompiler compiler(&out, c.numGlyphs, c.options);
    TTBitmapTable strike;
    strike.ppem = 12;
    strike.ascender = 9;
    // Duplicates go in behind AddGlyph's back: only a damaged list holds them.
    for (uint16_t g : c.glyphs) strike.InsertChild(Glyph(g, 2, 3), strike.GetChildCount());
    TTbitmapSizeTable size;
    compiler.BuildSizeTable(&size, &strike);
    if (c.subtables.empty()) {
      EXPECT_EQ(compiler.error, BitmapStrikeCompiler::kErrStrike) << c.name;
      continue;
    }
    ASSERT_EQ(compiler.error, 0) << c.name;
    EXPECT_EQ(size.startGlyphIndex, c.glyphs.front()) << c.name;
    EXPECT_EQ(size.endGlyphIndex, c.glyphs.back()) << c.name;
    EXPECT_EQ(size.hori[0], 9);
    EXPECT_EQ(size.ppemX, 12);
    ASSERT_EQ(size.GetChildCount(), static_cast<int32_t>(c.subtables.size())) << c.name;
    for (size_t i = 0; i < c.subtables.size(); ++i) {
      const IndexSubTableArray* sub = size.GetSubtable(static_cast<int32_t>(i));
      EXPECT_EQ(sub->firstGlyphIndex, c.subtables[i][0]) << c.name << " " << i;
      EXPECT_EQ(sub->lastGlyphIndex, c.subtables[i][1]) << c.name << " " << i;
      EXPECT_EQ(sub->indexFormat, c.subtables[i][2]) << c.name << " " << i;
    }
  }
}

TEST(SfntBitmapCompiler, ImagesAndOffsets) {
  TTF_FILE_RAM out(4096);
  BitmapStrikeCompiler compiler(&out, 4, 1);
  TTBitmapTable strike;
  strike.AddGlyph(Glyph(1, 2, 9, 5, {0xFF, 0x80, 0x81, 0x00}));
  auto* empty = new TTBitglyphTable(0);
  empty->glyphIndex = 2;
  empty->advance = 6;
  strike.AddGlyph(empty);
  TTbitmapSizeTable size;
  compiler.BuildSizeTable(&size, &strike);
  ASSERT_EQ(compiler.error, 0);
  const IndexSubTableArray* sub = size.GetSubtable(0);
  EXPECT_EQ(sub->imageDataOffset, 4u);
  EXPECT_EQ(sub->offsets, (std::vector<uint32_t>{0, 9, 14}));
  // Small metrics and the rows unpadded, then an empty glyph: 4 zeros and its advance.
  const std::vector<uint8_t> want = {2, 9, 1, 2, 5, 0xFF, 0x80, 0x81, 0x00, 0, 0, 0, 0, 6};
  EXPECT_EQ(sfnttest::FileBytes(out), want);

  // A run whose images reach 64 KB takes 32-bit offsets.
  TTF_FILE_RAM big(4096);
  BitmapStrikeCompiler wide(&big, 20, 1);
  TTBitmapTable large;
  for (uint16_t g = 1; g <= 10; ++g) large.AddGlyph(Glyph(g, 255, 255));
  TTbitmapSizeTable largeSize;
  wide.BuildSizeTable(&largeSize, &large);
  ASSERT_EQ(wide.error, 0);
  EXPECT_EQ(largeSize.GetSubtable(0)->indexFormat, 1);
}

std::vector<uint8_t> WrittenFont(TTF& font) {
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return sfnttest::FileBytes(out);
}

// A new font of n empty glyphs.
void AddGlyphs(TTF& font, int n) {
  for (int i = 0; i < n; ++i) font.AddGlyph("g" + std::to_string(i), 0, 0, 0, 0, 0);
  font.GetMaxp()->numGlyphs = static_cast<uint16_t>(n);
}

TEST(SfntBitmapTables, WrittenThroughTheFont) {
  for (const char* data : {"EBDT", "bdat"}) {
    TTF font;
    AddGlyphs(font, 9);
    auto* table = dynamic_cast<BitmapDataTable*>(font.NewTable(Tag(data)));
    ASSERT_NE(table, nullptr);
    table->AddGlyph(Glyph(4, 1, 8, 3, {0x5A}), 10, 1);
    table->AddGlyph(Glyph(3, 1, 8, 3, {0xA5}), 10, 1);
    const std::vector<uint8_t> file = WrittenFont(font);
    const std::vector<uint8_t> loc = sfnttest::TableOf(file, std::string(data) == "EBDT" ? "EBLC" : "bloc");
    ASSERT_GE(loc.size(), 56u) << data;
    EXPECT_EQ(U32At(loc, 4), 1u);
    EXPECT_EQ(U16At(loc, 8 + 40), 3) << data;  // startGlyphIndex
    EXPECT_EQ(U16At(loc, 8 + 42), 4) << data;
    const uint32_t subtables = U32At(loc, 8 + 8);
    EXPECT_EQ(subtables, std::string(data) == "EBDT" ? 1u : 3u) << data;

    sfnttest::LoadedFont back(file);
    auto* read = dynamic_cast<BitmapDataTable*>(back.font.GetTable(FindKnownTag(Tag(data))));
    ASSERT_NE(read, nullptr);
    const TTBitmapTable* strike = read->FindStrike(10, 1);
    ASSERT_NE(strike, nullptr);
    ASSERT_NE(strike->FindGlyph(4), nullptr);
    EXPECT_EQ(strike->FindGlyph(4)->Row(0)[0], 0x5A);
    EXPECT_EQ(strike->FindGlyph(3)->Row(0)[0], 0xA5);
    // The whole-range index names the absent glyphs too; they stay absent.
    EXPECT_EQ(strike->GetChildCount(), 2);
  }
  // A strike that cannot be compiled fails the write.
  TTF bad;
  AddGlyphs(bad, 2);
  auto* ebdt = dynamic_cast<BitmapDataTable*>(bad.NewTable(MakeTag("EBDT")));
  ebdt->AddGlyph(Glyph(5, 1, 1), 10, 1);
  int32_t error = 0;
  sfnttest::WrittenTable(bad, "EBDT", &error);
  EXPECT_EQ(error, kTTErrValue);
}

TEST(SfntBitmapTables, ScaleRecordsAndBitmapHeader) {
  Bytes ebsc;
  ebsc.u32(0x00020000).u32(2);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 28; ++i) ebsc.u8(static_cast<uint32_t>(r * 28 + i));
  TTF font;
  AddGlyphs(font, 1);
  auto* bhed = dynamic_cast<bhedTABLE*>(font.NewTable(MakeTag("bhed")));
  ASSERT_NE(bhed, nullptr);
  EXPECT_EQ(bhed->lowestRecPPEM, 0);
  EXPECT_EQ(bhed->fontDirectionHint, 0);
  font.RemoveTable(kTaghead);
  auto* scale = font.NewTable(MakeTag("EBSC"));
  TTF_FILE_RAM source(ebsc.b.data(), static_cast<int32_t>(ebsc.b.size()));
  scale->SetDirectoryEntry(static_cast<uint32_t>(ebsc.b.size()), 0, 0);
  scale->Read(&source);
  const std::vector<uint8_t> file = WrittenFont(font);
  EXPECT_EQ(sfnttest::TableOf(file, "EBSC"), ebsc.b);
  // The box counts empty glyphs; the header alone adjusts the file's checksum.
  const std::vector<uint8_t> header = sfnttest::TableOf(file, "bhed");
  ASSERT_EQ(header.size(), 54u);
  EXPECT_EQ(U16At(header, 36), 0);
  EXPECT_EQ(U16At(header, 38), 0);
  EXPECT_NE(U32At(header, 32), 0u);  // modified now
  uint32_t sum = 0;
  for (size_t i = 0; i + 3 < file.size(); i += 4) sum += U32At(file, i);
  EXPECT_EQ(sum, 0xB1B0AFBAu);
}

// Damaged location data: counts past the table, subtables outside it, glyphs past the font
// and images past the data table are skipped, the rest still read.
TEST(SfntBitmapTables, DamagedIndexIsBounded) {
  Bytes eblc;
  eblc.u32(0x00020000).u32(0x10000000);  // far more size tables than fit
  eblc.u32(56).u32(0).u32(4).u32(0);
  for (int i = 0; i < 24; ++i) eblc.u8(0);
  eblc.u16(0).u16(0).u8(10).u8(10).u8(1).u8(1);
  // index subtable headers at 56
  eblc.u16(1).u16(2).u32(32);            // a good one
  eblc.u16(3).u16(2).u32(32);            // last < first
  eblc.u16(1).u16(1).u32(0x7FFFFFF0);    // outside the table
  eblc.u16(7).u16(9).u32(32);            // glyphs past the font
  // format 1 subtable at 56 + 32: images in EBDT at 4
  eblc.u16(1).u16(1).u32(4).u32(0).u32(6).u32(0x7FFFFFFF);
  Bytes ebdt;
  ebdt.u32(0x00020000);
  ebdt.u8(1).u8(8).u8(0).u8(1).u8(8).u8(0xC3);  // glyph 1, one row
  const std::vector<uint8_t> bytes = sfnttest::MakeFont(
      {{"head", sfnttest::Head(0)}, {"maxp", sfnttest::Maxp(4)}, {"EBLC", eblc.b}, {"EBDT", ebdt.b}});
  sfnttest::LoadedFont font(bytes);
  EXPECT_EQ(font.font.GetError(), 0);
  auto* data = dynamic_cast<BitmapDataTable*>(font.font.GetTable(kTagEBDT));
  ASSERT_NE(data, nullptr);
  // 88 bytes after the header hold one size table more, made of subtable bytes.
  ASSERT_EQ(data->GetChildCount(), 2);
  const TTBitmapTable* strike = data->FindStrike(10, 1);
  ASSERT_NE(strike, nullptr);
  ASSERT_EQ(strike->GetChildCount(), 1);  // glyph 2's image lies past the table
  EXPECT_EQ(strike->GetGlyph(0)->Row(0)[0], 0xC3);
}

// How two data tables differ in their glyphs (index, metrics, pixels), strike by strike;
// empty when they hold the same.
std::string StrikeDifference(const BitmapDataTable& a, const BitmapDataTable& b) {
  const auto withGlyphs = [](const BitmapDataTable& t) {
    int32_t n = 0;
    for (int32_t s = 0; s < t.GetChildCount(); ++s) n += t.GetStrike(s)->GetChildCount() > 0;
    return n;
  };
  if (withGlyphs(a) != withGlyphs(b)) return "strikes with glyphs differ";
  for (int32_t s = 0; s < a.GetChildCount(); ++s) {
    const TTBitmapTable* x = a.GetStrike(s);
    if (x->GetChildCount() == 0) continue;
    const std::string strike = "strike " + std::to_string(x->ppem) + ": ";
    const TTBitmapTable* y = b.FindStrike(x->ppem, x->bitDepth);
    if (!y || y->GetChildCount() != x->GetChildCount()) return strike + "glyph count";
    for (int32_t i = 0; i < x->GetChildCount(); ++i) {
      const TTBitglyphTable *g = x->GetGlyph(i), *h = y->GetGlyph(i);
      const std::string glyph = strike + "glyph " + std::to_string(g->glyphIndex);
      if (h->glyphIndex != g->glyphIndex || h->height != g->height || h->width != g->width ||
          h->bearingX != g->bearingX || h->bottom != g->bottom || h->advance != g->advance ||
          h->IsEmpty() != g->IsEmpty())
        return glyph;
      const uint32_t stride = ((uint32_t{g->width} << g->depthShift) + 7) / 8;
      for (int32_t r = 0; r < g->height && !g->IsEmpty(); ++r)
        if (std::memcmp(g->Row(r), h->Row(r), stride) != 0) return glyph + " row " + std::to_string(r);
    }
  }
  return {};
}

const BitmapDataTable* DataTable(const TTF& font) {
  for (const int32_t tag : {kTagEBDT, kTagbdat})
    if (const auto* t = dynamic_cast<const BitmapDataTable*>(font.GetTable(tag))) return t;
  return nullptr;
}

// An entry whose image has no bytes is a glyph the strike lacks, in every index format: not
// the next entry's image, and no glyph object. Fixed-size entries of no bytes whose shared
// metrics still advance are glyphs without an image.
TEST(SfntBitmapTables, EntriesOfNoBytesAreGlyphsTheStrikeLacks) {
  Bytes ebdt;
  ebdt.u32(0x00020000);
  const uint8_t rows[] = {0x81, 0x3C, 0xF0, 0x0F};
  for (const uint8_t row : rows) ebdt.u8(1).u8(8).u8(0).u8(1).u8(9).u8(row);  // 6 bytes each
  auto fixed = [](uint16_t format, uint8_t advance, std::vector<uint16_t> glyphs) {
    Bytes sub;
    sub.u16(format).u16(5).u32(4).u32(0);  // image size 0
    sub.u8(0).u8(0).u8(0).u8(0).u8(advance).u8(0).u8(0).u8(0);
    if (format == 5) {
      sub.u32(static_cast<uint32_t>(glyphs.size()));
      for (uint16_t g : glyphs) sub.u16(g);
    }
    return sub.b;
  };
  struct Sub {
    uint16_t first, last;
    std::vector<uint8_t> bytes;
  };
  Bytes offsets, pairs;  // glyphs 2 and 5 have none
  offsets.u16(3).u16(1).u32(4).u16(0).u16(6).u16(6).u16(12);
  pairs.u16(4).u16(1).u32(4).u32(3);
  const std::pair<uint16_t, uint16_t> glyphAt[] = {{4, 12}, {5, 18}, {6, 18}, {0, 24}};
  for (const auto& [glyph, at] : glyphAt) pairs.u16(glyph).u16(at);
  std::vector<Sub> subs;
  subs.push_back({1, 3, offsets.b});
  subs.push_back({4, 6, pairs.b});
  subs.push_back({7, 9, fixed(2, 0, {})});
  subs.push_back({10, 11, fixed(2, 4, {})});
  subs.push_back({12, 13, fixed(5, 0, {12, 13})});
  Bytes eblc;
  eblc.u32(0x00020000).u32(1);
  uint32_t tables = 0;
  for (const Sub& sub : subs) tables += 8 + static_cast<uint32_t>(sub.bytes.size());
  eblc.u32(56).u32(tables).u32(static_cast<uint32_t>(subs.size())).u32(0);
  for (int i = 0; i < 24; ++i) eblc.u8(0);
  eblc.u16(1).u16(13).u8(10).u8(10).u8(1).u8(1);
  uint32_t extra = 8 * static_cast<uint32_t>(subs.size());
  for (const Sub& sub : subs) {
    eblc.u16(sub.first).u16(sub.last).u32(extra);
    extra += static_cast<uint32_t>(sub.bytes.size());
  }
  for (const Sub& sub : subs) eblc.raw(sub.bytes);
  sfnttest::LoadedFont font(sfnttest::MakeFont(
      {{"head", sfnttest::Head(0)}, {"maxp", sfnttest::Maxp(14)}, {"EBLC", eblc.b}, {"EBDT", ebdt.b}}));
  ASSERT_EQ(font.font.GetError(), 0);
  const TTBitmapTable* strike = DataTable(font.font)->FindStrike(10, 1);
  ASSERT_NE(strike, nullptr);
  std::vector<std::pair<int, int>> glyphs;  // index, first row or advance
  for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
    const TTBitglyphTable* g = strike->GetGlyph(i);
    glyphs.emplace_back(g->glyphIndex, g->IsEmpty() ? g->advance : g->Row(0)[0]);
  }
  const std::vector<std::pair<int, int>> want = {{1, 0x81}, {3, 0x3C}, {4, 0xF0},
                                                 {6, 0x0F}, {10, 4},   {11, 4}};
  EXPECT_EQ(glyphs, want);
}

// A font of 40,000 glyph indices and two strikes of one glyph (304 bytes): its bdat written
// indexes the whole range, the glyphs around the one in runs of no bytes, which read back at
// no cost per glyph index; they were refused once two strikes passed 36,623 indices. Both the
// font and the form it is written in are fuzz seeds.
TEST(SfntBitmapTables, FewImagesOverManyGlyphIndicesReadBackAsWritten) {
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/sfnt_bitmaps/corpus";
  for (const char* seed : {"few_images_over_40000_glyphs", "absent_runs_over_40000_glyphs"}) {
    SCOPED_TRACE(seed);
    sfnttest::LoadedFont font(lumitest::ReadFileBytes(corpus / seed));
    ASSERT_EQ(font.font.GetError(), 0);
    const BitmapDataTable* data = DataTable(font.font);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetChildCount(), 2);
    for (int32_t s = 0; s < 2; ++s) {
      ASSERT_EQ(data->GetStrike(s)->GetChildCount(), 1);
      EXPECT_EQ(data->GetStrike(s)->GetGlyph(0)->glyphIndex, 20000);
    }
    const std::vector<uint8_t> written = WrittenFont(font.font);
    EXPECT_EQ(U32At(sfnttest::TableOf(written, "bloc"), 8 + 8), 3u);  // subtables of the first strike
    sfnttest::LoadedFont back(written);
    ASSERT_EQ(back.font.GetError(), 0);
    const BitmapDataTable* again = DataTable(back.font);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StrikeDifference(*data, *again), "");
    // The size tables, their subtables and two glyphs.
    EXPECT_LT(again->ReadSpent(), 4096u);
  }
}

using Tables = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Size tables that all use one fixed-size index subtable of image size 0 over glyphs 0 to
// lastGlyph: every glyph of every strike names the one side x side image of 8 bits a pixel
// that the data table holds (none for side 0) and the advance.
Tables SharedImageTables(uint32_t strikes, uint16_t lastGlyph, uint8_t side, uint8_t advance) {
  const uint32_t array = 8 + 48 * strikes;
  Bytes eblc;
  eblc.u32(0x00020000).u32(strikes);
  for (uint32_t s = 0; s < strikes; ++s) {
    eblc.u32(array).u32(8 + 20).u32(1).u32(0);
    for (int i = 0; i < 24; ++i) eblc.u8(0);
    eblc.u16(0).u16(lastGlyph).u8(10 + s).u8(10 + s).u8(8).u8(1);
  }
  eblc.u16(0).u16(lastGlyph).u32(8);
  eblc.u16(2).u16(5).u32(4).u32(0);                                  // every image at the same offset
  eblc.u8(side).u8(side).u8(0).u8(side).u8(advance).u8(0).u8(0).u8(0);  // big metrics
  Bytes ebdt;
  ebdt.u32(0x00020000);
  for (uint32_t i = 0; i < uint32_t{side} * side; ++i) ebdt.u8(i);
  return {{"EBLC", eblc.b}, {"EBDT", ebdt.b}};
}

std::vector<uint8_t> SharedImageFont(uint32_t strikes, uint16_t lastGlyph, uint8_t side, uint8_t advance) {
  Tables tables = {{"head", sfnttest::Head(0)}, {"maxp", sfnttest::Maxp(0xFFFF)}};
  for (auto& t : SharedImageTables(strikes, lastGlyph, side, advance)) tables.push_back(std::move(t));
  return sfnttest::MakeFont(tables);
}

// Size tables that all name one array of `headers` subtable headers, each naming the one
// index subtable after the array, of the given format (2: fixed images of no bytes).
std::vector<uint8_t> SharedArrayFont(uint32_t strikes, uint32_t headers, uint16_t format) {
  const uint32_t array = 8 + 48 * strikes;
  Bytes eblc;
  eblc.u32(0x00020000).u32(strikes);
  for (uint32_t s = 0; s < strikes; ++s) {
    eblc.u32(array).u32(8 * headers + 20).u32(headers).u32(0);
    for (int i = 0; i < 24; ++i) eblc.u8(0);
    eblc.u16(1).u16(1).u8(10 + s % 200).u8(10 + s % 200).u8(1).u8(1);
  }
  for (uint32_t h = 0; h < headers; ++h) eblc.u16(1).u16(1).u32(8 * headers);
  eblc.u16(format).u16(5).u32(4);
  if (format == 2) eblc.u32(0).u32(0).u32(0);  // image size and big metrics: nothing to draw
  Bytes ebdt;
  ebdt.u32(0x00020000);
  return sfnttest::MakeFont(
      {{"head", sfnttest::Head(0)}, {"maxp", sfnttest::Maxp(2)}, {"EBLC", eblc.b}, {"EBDT", ebdt.b}});
}

// Records may name the same bytes any number of times: every size table one array of
// thousands of subtable headers (a 66 KB index made 2.8 million subtables, 919 MB), of the
// fixed-image format or an unknown one, which cost nothing; or eight strikes every glyph
// index through one range of glyphs that advance without an image. What a read builds and
// visits is paid from the tables' bytes, so each is refused whole, also when imported, and
// the import says which tables failed. One such strike still reads. A range that neither
// draws nor advances names absent glyphs, as the whole-range index writes them: it makes
// nothing, for any number of strikes.
TEST(SfntBitmapTables, RecordsNamingSharedBytesArePaidFromTheTablesBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> font;
    std::vector<std::string> failed;
    int32_t glyphs;  // read when nothing failed
  };
  const Case cases[] = {
      {"size tables sharing headers of fixed images", SharedArrayFont(680, 4090, 2), {"EBDT", "EBLC"}, 0},
      {"size tables sharing headers of an unknown format", SharedArrayFont(680, 4090, 9), {"EBDT", "EBLC"}, 0},
      {"eight strikes advancing over every index", SharedImageFont(8, 0xFFFF, 0, 6), {"EBDT"}, 0},
      {"one strike advancing over every index", SharedImageFont(1, 0xFFFF, 0, 6), {}, 0xFFFF},
      {"200 strikes absent over every index", SharedImageFont(200, 0xFFFF, 0, 0), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lumitest::ChildCost cost = lumitest::CostInChild([&] {
      sfnttest::LoadedFont font(c.font);
      const auto* data = dynamic_cast<const BitmapDataTable*>(font.font.GetTable(kTagEBDT));
      int32_t glyphs = 0;
      for (int32_t s = 0; data && s < data->GetChildCount(); ++s) glyphs += data->GetStrike(s)->GetChildCount();
      std::vector<std::string> failed;
      for (const auto& [tag, error] : font.font.FailedTables())
        if (error == kTTErrValue) failed.emplace_back(tag.begin(), tag.end());
      std::sort(failed.begin(), failed.end());
      if (failed != c.failed || glyphs != c.glyphs) return -1;
      TTF_FILE_RAM file(font.bytes.data(), static_cast<int32_t>(font.bytes.size()));
      FONT* raw = nullptr;
      TTF_IMPORTER importer(&file);
      const int32_t result = importer.ImportFont(raw, nullptr, kTTImportBitmaps);
      delete raw;
      return importer.FailedTables().size() == c.failed.size() ? result : -2;
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.failed.empty() ? 0 : TTF_IMPORTER::kTableFailed);
    // A refusal comes before the tables take their memory.
    EXPECT_LT(cost.peakBytes, c.failed.empty() ? 32 << 20 : 4 << 20);
  }
}

// A copy of a 65 KB image for each of thousands of glyphs would take hundreds of megabytes:
// the read refuses the table once its images have decoded to many times its size, also
// when it runs for a TrueType import that never asked for bitmaps. A few glyphs sharing one
// image still read. The work is the decoding, and every image decoded is held until the
// refusal: the peak bounds it.
TEST(SfntBitmapTables, ImagesSharedByManyGlyphsAreRefused) {
  std::vector<uint8_t> hostile = SharedImageFont(2, 1999, 255, 255);
  const lumitest::ChildCost read = lumitest::CostInChild([&] {
    sfnttest::LoadedFont font(hostile);
    const auto* data = dynamic_cast<BitmapDataTable*>(font.font.GetTable(kTagEBDT));
    const int32_t error = font.font.GetError();
    // Refused whole: no strike read before the refusal stays.
    if (!data || data->GetChildCount() != 0) return -1;
    TTF_FILE_RAM file(hostile.data(), static_cast<int32_t>(hostile.size()));
    FONT* raw = nullptr;
    TTF_IMPORTER importer(&file);
    importer.ImportFont(raw, nullptr, 0);
    delete raw;
    return error;
  });
  ASSERT_TRUE(read.finished);
  EXPECT_EQ(read.result, kTTErrValue);
  EXPECT_LT(read.peakBytes, 16 << 20);

  sfnttest::LoadedFont few(SharedImageFont(3, 5, 255, 255));
  ASSERT_EQ(few.font.GetError(), 0);
  const auto* data = dynamic_cast<BitmapDataTable*>(few.font.GetTable(kTagEBDT));
  ASSERT_EQ(data->GetChildCount(), 3);
  const TTBitglyphTable* g = data->GetStrike(2)->FindGlyph(5);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Row(1)[0], 255);
  EXPECT_EQ(g->Row(1)[1], 0);
}

// The read stopped at the first table that failed: a refused EBDT dropped every table loaded
// after it ('kern', fpgm and prep, while cvt stayed) and the import answered 0. A refused
// table now costs what it holds, the import says which failed, and a write fails rather than
// leave the table out.
TEST(SfntBitmapTables, TablesAfterARefusedOneStillRead) {
  constexpr uint16_t kGlyphs = 2000;
  Bytes loca, hmtx, kern;
  const std::vector<uint8_t> box = sfnttest::SimpleGlyph({{{0, 0}, {100, 0}, {0, 100}}});
  loca.u32(0);
  for (uint16_t g = 0; g < kGlyphs; ++g) loca.u32(static_cast<uint32_t>(box.size()));
  hmtx.u16(500).u16(0);
  for (uint16_t g = 1; g < kGlyphs; ++g) hmtx.u16(0);
  kern.u16(0).u16(1).u16(0).u16(6 + 8 + 6).u16(1).u16(1).u16(6).u16(0).u16(0);
  kern.u16(1).u16(2).u16(static_cast<uint16_t>(-40));
  const std::vector<uint8_t> fpgm = {0xB0, 0x01, 0x2C}, prep = {0xB0, 0x07};
  Tables tables = {{"head", sfnttest::Head(1)}, {"hhea", sfnttest::Hhea(1)}, {"maxp", sfnttest::Maxp(kGlyphs)},
                   {"hmtx", hmtx.b},           {"loca", loca.b},            {"glyf", box},
                   {"cvt ", {0, 40, 0, 80}},   {"fpgm", fpgm},              {"prep", prep},
                   {"kern", kern.b}};
  for (auto& t : SharedImageTables(2, kGlyphs - 1, 255, 255)) tables.push_back(std::move(t));
  const std::vector<uint8_t> bytes = sfnttest::MakeFont(tables);

  sfnttest::LoadedFont font(bytes);
  EXPECT_EQ(font.font.GetError(), kTTErrValue);
  const std::vector<std::pair<TTTAG, int32_t>> ebdt = {{MakeTag("EBDT"), kTTErrValue}};
  EXPECT_EQ(font.font.FailedTables(), ebdt);
  kernTABLE* pairs = font.font.GetKern();
  ASSERT_NE(pairs, nullptr);
  ASSERT_NE(pairs->GetSubtable(0), nullptr);
  EXPECT_NE(pairs->GetSubtable(0)->FindPair(1, 2), nullptr);
  for (const auto& [tag, program] : {std::pair{kTagfpgm, fpgm}, std::pair{kTagprep, prep}}) {
    const TTF_TABLE* t = font.font.GetTable(tag);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(t->GetData(), t->GetData() + t->GetDataLength()), program);
  }
  TTF_FILE_RAM out(4096);
  font.font.Write(&out);
  EXPECT_EQ(font.font.GetError(), kTTErrValue);

  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  TTF_IMPORTER importer(&file);
  FONT* raw = nullptr;
  EXPECT_EQ(importer.ImportFont(raw, nullptr, kTTImportHinting), TTF_IMPORTER::kTableFailed);
  std::unique_ptr<FONT> imported(raw);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(importer.FailedTables(), ebdt);
  ASSERT_EQ(imported->GlyphCount(), kGlyphs);
  EXPECT_GE(imported->GetGlyph(1)->FindKerning(2), 0);
  EXPECT_EQ(imported->ttInfo.hintingBlocks[1].bytes, fpgm);
  EXPECT_EQ(imported->ttInfo.hintingBlocks[0].bytes, prep);
}

class SfntBitmapFontTools : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!lumitest::PythonHas({"fontTools"})) return;
    dir_ = new lumitest::TempDir;
    script_ = new std::string;
    std::ifstream in(lumitest::SourceDir() / "tests/truetype/sfnt_bitmap_fixtures.py");
    std::stringstream s;
    s << in.rdbuf();
    *script_ = s.str();
    const auto out = lumitest::RunPython(*script_, {"make", dir_->path().string()});
    if (out) expected_ = new std::string(*out);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete script_;
    delete expected_;
    dir_ = nullptr;
    script_ = expected_ = nullptr;
  }
  void SetUp() override {
    if (!expected_) GTEST_SKIP() << "fontTools (/usr/bin/python3) is needed to make the fixtures";
  }
  static fs::path Font() { return dir_->path() / "strikes.ttf"; }
  // The strikes in the fixture script's line form.
  static std::string Lines(const BitmapDataTable& table) {
    std::string out;
    for (int32_t s = 0; s < table.GetChildCount(); ++s) {
      const TTBitmapTable* strike = table.GetStrike(s);
      for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
        const TTBitglyphTable* g = strike->GetGlyph(i);
        char head[96];
        std::snprintf(head, sizeof head, "%d %d %d %d %d %d %d %d ", strike->ppem, strike->bitDepth, g->glyphIndex,
                      g->height, g->width, g->bearingX, g->bottom + g->height, g->advance);
        out += head;
        const uint32_t stride = ((uint32_t{g->width} << g->depthShift) + 7) / 8;
        for (int32_t r = 0; r < g->height; ++r) {
          if (r) out += ',';
          for (uint32_t b = 0; b < stride; ++b) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", g->Row(r)[b]);
            out += hex;
          }
        }
        out += '\n';
      }
    }
    return out;
  }
  static inline lumitest::TempDir* dir_ = nullptr;
  static inline std::string* script_ = nullptr;
  static inline std::string* expected_ = nullptr;
};

TEST_F(SfntBitmapFontTools, EveryFormatReadsAndWritesAsFontToolsDecodes) {
  sfnttest::LoadedFont font(lumitest::ReadFileBytes(Font()));
  ASSERT_EQ(font.font.GetError(), 0);
  auto* ebdt = dynamic_cast<BitmapDataTable*>(font.font.GetTable(kTagEBDT));
  ASSERT_NE(ebdt, nullptr);
  EXPECT_EQ(Lines(*ebdt), *expected_);

  const fs::path written = dir_->path() / "written.ttf";
  {
    const std::vector<uint8_t> bytes = WrittenFont(font.font);
    std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
  }
  const auto back = lumitest::RunPython(*script_, {"dump", written.string()});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *expected_);
}

TEST_F(SfntBitmapFontTools, OneBitStrikesBecomePieces) {
  auto pieceRows = [](const IMAGEPIECE& p) {
    std::vector<uint8_t> rows;
    for (int32_t r = 0; r < p.pieceImage->height; ++r)
      rows.insert(rows.end(), p.pieceImage->Row(r), p.pieceImage->Row(r) + (p.pieceImage->width + 7) / 8);
    return rows;
  };
  FONT* raw = nullptr;
  TTF_IMPORTER importer(Font().string());
  ASSERT_EQ(importer.ImportFont(raw, nullptr, kTTImportBitmaps), 0);
  std::unique_ptr<FONT> font(raw);
  // g1 is in the 10 and 14 ppem strikes; the 8-bit one is left out. Rows come bottom first.
  const GLYPH* g1 = font->GetGlyph(1);
  ASSERT_EQ(g1->imagePieces.Count(), 2);
  const IMAGEPIECE& p = g1->imagePieces.At(0);
  EXPECT_EQ(p.pieceKey, 10);
  EXPECT_EQ(p.pieceA, -3);
  EXPECT_EQ(p.pieceB, 5 - 2);
  EXPECT_EQ(p.pieceC, 150);
  EXPECT_EQ(pieceRows(p), (std::vector<uint8_t>{0x13, 0x00, 0x1d, 0x00}));
  EXPECT_EQ(g1->imagePieces.At(1).pieceKey, 14);
  EXPECT_EQ(font->GetGlyph(0)->imagePieces.Count(), 0);

  // By Unicode into a font without pieces: replacing keeps every strike of a glyph.
  FONT* plain = nullptr;
  TTF_IMPORTER again(Font().string());
  ASSERT_EQ(again.ImportFont(plain, nullptr, 0), 0);
  std::unique_ptr<FONT> target(plain);
  GLYPH* a = target->GetGlyph(1);
  a->imagePieces.Add(99, 0, 0, 0, 0, nullptr);
  TTF_IMPORTER bitmaps(Font().string());
  EXPECT_EQ(bitmaps.ImportBitmapsByUnicode(*target, 1), 1);
  ASSERT_EQ(a->imagePieces.Count(), 2);
  EXPECT_EQ(a->imagePieces.At(0).pieceKey, 10);
  EXPECT_EQ(a->imagePieces.At(1).pieceKey, 14);
  EXPECT_EQ(target->GetGlyph(0)->imagePieces.Count(), 0);
  // Through its astral code, in the font's map of all planes.
  EXPECT_EQ(target->GetGlyph(12)->imagePieces.Count(), 1);
}


// How FreeType draws every glyph of every strike of a font file, in the line form above: the
// strikes by FT_Select_Size, each glyph loaded from its bitmap. Empty when FreeType refuses.
std::string FreeTypeLines(const std::vector<uint8_t>& file, const BitmapDataTable& like) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  FT_Face face = nullptr;
  std::string out;
  if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0) {
    for (int32_t s = 0; s < like.GetChildCount(); ++s) {
      const TTBitmapTable* strike = like.GetStrike(s);
      int size = -1;
      for (int i = 0; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].y_ppem == strike->ppem * 64) size = i;
      if (size < 0 || FT_Select_Size(face, size) != 0) {
        out += "no strike " + std::to_string(strike->ppem) + "\n";
        continue;
      }
      for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
        const uint16_t index = strike->GetGlyph(i)->glyphIndex;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
          out += "no bitmap " + std::to_string(index) + "\n";
          continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        char head[96];
        std::snprintf(head, sizeof head, "%d %d %d %u %u %d %d %ld ", strike->ppem, strike->bitDepth, index, bm.rows,
                      bm.width, slot->bitmap_left, slot->bitmap_top, slot->metrics.horiAdvance >> 6);
        out += head;
        const unsigned stride = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (bm.width + 7) / 8 : bm.width;
        for (unsigned r = 0; r < bm.rows; ++r) {
          if (r) out += ',';
          for (unsigned b = 0; b < stride; ++b) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bm.buffer[r * static_cast<unsigned>(bm.pitch) + b]);
            out += hex;
          }
        }
        out += '\n';
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

TEST_F(SfntBitmapFontTools, FreeTypeDrawsTheStrikesAsWeReadAndWriteThem) {
  const std::vector<uint8_t> original = lumitest::ReadFileBytes(Font());
  sfnttest::LoadedFont font(original);
  ASSERT_EQ(font.font.GetError(), 0);
  auto* ebdt = dynamic_cast<BitmapDataTable*>(font.font.GetTable(kTagEBDT));
  ASSERT_NE(ebdt, nullptr);
  const std::string ours = Lines(*ebdt);
  // FreeType decodes every image and index format of the file as we do.
  EXPECT_EQ(FreeTypeLines(original, *ebdt), ours);
  // It draws what we write as EBDT and EBLC the same.
  EXPECT_EQ(FreeTypeLines(WrittenFont(font.font), *ebdt), ours);

  // The same strikes as bdat and bloc under a bhed, in a font without outlines.
  TTF apple;
  for (int32_t i = 0; i < 13; ++i) apple.AddGlyph("g" + std::to_string(i), 0, 0, 0, 0, 0);
  apple.GetMaxp()->numGlyphs = 13;
  auto* bdat = dynamic_cast<BitmapDataTable*>(apple.NewTable(MakeTag("bdat")));
  ASSERT_NE(bdat, nullptr);
  for (int32_t s = 0; s < ebdt->GetChildCount(); ++s) {
    const TTBitmapTable* strike = ebdt->GetStrike(s);
    for (int32_t i = 0; i < strike->GetChildCount(); ++i)
      bdat->AddGlyph(static_cast<TTBitglyphTable*>(strike->GetGlyph(i)->Clone()), strike->ppem, strike->bitDepth);
  }
  ASSERT_NE(apple.NewTable(MakeTag("bhed")), nullptr);
  for (const int32_t tag : {kTaghead, kTagglyf, kTagloca}) apple.RemoveTable(tag);
  const std::vector<uint8_t> written = WrittenFont(apple);
  ASSERT_TRUE(sfnttest::TableOf(written, "head").empty());
  ASSERT_FALSE(sfnttest::TableOf(written, "bhed").empty());
  EXPECT_EQ(FreeTypeLines(written, *ebdt), ours);
  // The runs of no bytes that index the glyphs a strike lacks give FreeType no bitmap either.
  ebdtTABLE absent(nullptr, 0, 0, 0);
  std::string none;
  for (int32_t s = 0; s < ebdt->GetChildCount(); ++s) {
    const TTBitmapTable* strike = ebdt->GetStrike(s);
    for (uint16_t g = 0; g < 13; ++g) {
      if (strike->FindGlyph(g)) continue;
      auto* glyph = new TTBitglyphTable(0);
      glyph->glyphIndex = g;
      absent.AddGlyph(glyph, strike->ppem, strike->bitDepth);
      none += "no bitmap " + std::to_string(g) + "\n";
    }
  }
  EXPECT_EQ(FreeTypeLines(written, absent), none);
}

// Fonts of installed packages with embedded strikes read whole, as fontTools decodes them.
TEST_F(SfntBitmapFontTools, InstalledStrikeFontsReadAsFontToolsDecodesThem) {
  const fs::path folder = "/usr/share/wine/fonts";
  int32_t fonts = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".ttf") continue;
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(entry.path());
    if (sfnttest::TableOf(bytes, "EBDT").empty()) continue;
    SCOPED_TRACE(entry.path().string());
    ++fonts;
    sfnttest::LoadedFont font(bytes);
    ASSERT_EQ(font.font.GetError(), 0);
    const auto* ebdt = dynamic_cast<BitmapDataTable*>(font.font.GetTable(kTagEBDT));
    ASSERT_NE(ebdt, nullptr);
    const auto decoded = lumitest::RunPython(*script_, {"dump", entry.path().string()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(Lines(*ebdt), *decoded);
  }
  if (fonts == 0) GTEST_SKIP() << "no font with embedded strikes in " << folder << " (fonts-wine)";
}

// Each strike as FreeType lists it and sizes it when it is selected (pixel size, height, widest
// advance, ascender, descender; from the size table's line metrics where the font has no
// outlines), and the line metrics of the file's EBLC size tables.
std::string StrikeMetrics(const std::vector<uint8_t>& file) {
  std::string out;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0) {
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      const FT_Bitmap_Size& b = face->available_sizes[i];
      out += "strike " + std::to_string(b.y_ppem >> 6) + " " + std::to_string(b.height) + " " + std::to_string(b.width);
      if (FT_Select_Size(face, i) == 0) {
        const FT_Size_Metrics& m = face->size->metrics;
        out += " " + std::to_string(m.max_advance >> 6) + " " + std::to_string(m.ascender >> 6) + " " +
               std::to_string(m.descender >> 6);
      }
      out += "\n";
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  const std::vector<uint8_t> eblc = sfnttest::TableOf(file, "EBLC");
  for (size_t at = 8; eblc.size() >= 8 && at + 48 <= 8 + 48 * size_t{U32At(eblc, 4)} && at + 48 <= eblc.size(); at += 48) {
    out += "lines";
    for (size_t k = 16; k < 40; ++k) out += " " + std::to_string(static_cast<int8_t>(eblc[at + k]));
    out += "\n";
  }
  return out;
}

TEST_F(SfntBitmapFontTools, StrikeLineMetricsOutliveAWrite) {
  std::vector<fs::path> fonts = {Font()};
  // Bitmap-only fonts, whose strikes FreeType sizes from these metrics alone.
  for (const char* wine : {"/usr/share/wine/fonts/fixedsys.ttf", "/usr/share/wine/fonts/courier.ttf"})
    if (fs::exists(wine)) fonts.emplace_back(wine);
  for (const fs::path& path : fonts) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> original = lumitest::ReadFileBytes(path);
    sfnttest::LoadedFont font(original);
    ASSERT_EQ(font.font.GetError(), 0);
    const std::string before = StrikeMetrics(original);
    EXPECT_NE(before.find("lines"), std::string::npos);
    EXPECT_EQ(StrikeMetrics(WrittenFont(font.font)), before);
  }
}

// Bitmap fonts big in one honest way, made with fontTools: eight strikes over 65,000 glyphs,
// sparse (a run of letters and one glyph in 61 through a sparse index), dense (every glyph,
// proportional images) and dense of one image size (index format 2), each as EBLC/EBDT and as
// bloc/bdat, whose writer indexes every glyph of the font. Each reads with half its
// allowance to spare, writes, and reads back with the same images and the same margin. Their
// import is a row of the OpenType import's table of big fonts (OpenTypeImportBigFonts).
class SfntBitmapBigFonts : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!lumitest::PythonHas({"fontTools"})) return;
    fontTools_ = true;
    dir_ = new lumitest::TempDir;
    std::ifstream in(lumitest::SourceDir() / "tests/truetype/sfnt_bitmap_fixtures.py");
    std::stringstream script;
    script << in.rdbuf();
    const auto out = lumitest::RunPython(script.str(), {"big", dir_->path().string()});
    if (!out) return;
    // "file ppem depth glyphs" per strike, grouped by file in order.
    fonts_ = new std::vector<std::pair<std::string, std::vector<std::array<int32_t, 3>>>>;
    std::istringstream lines(*out);
    std::string file;
    std::array<int32_t, 3> strike{};
    while (lines >> file >> strike[0] >> strike[1] >> strike[2]) {
      if (fonts_->empty() || fonts_->back().first != file) fonts_->push_back({file, {}});
      fonts_->back().second.push_back(strike);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete fonts_;
    dir_ = nullptr;
    fonts_ = nullptr;
  }
  void SetUp() override {
    if (!fontTools_) GTEST_SKIP() << "fontTools (/usr/bin/python3) is needed to make the fonts";
    ASSERT_NE(fonts_, nullptr) << "sfnt_bitmap_fixtures.py big failed";
  }
  static std::vector<std::array<int32_t, 3>> Strikes(const BitmapDataTable& data) {
    std::vector<std::array<int32_t, 3>> out;
    for (int32_t s = 0; s < data.GetChildCount(); ++s) {
      const TTBitmapTable* strike = data.GetStrike(s);
      out.push_back({strike->ppem, strike->bitDepth, strike->GetChildCount()});
    }
    return out;
  }
  static inline bool fontTools_ = false;
  static inline lumitest::TempDir* dir_ = nullptr;
  static inline std::vector<std::pair<std::string, std::vector<std::array<int32_t, 3>>>>* fonts_ = nullptr;
};

TEST_F(SfntBitmapBigFonts, ReadWriteAndReadBackWithTheirImages) {
  ASSERT_EQ(fonts_->size(), 6u);
  for (const auto& [file, strikes] : *fonts_) {
    SCOPED_TRACE(file);
    sfnttest::LoadedFont font(lumitest::ReadFileBytes(dir_->path() / file));
    ASSERT_EQ(font.font.GetError(), 0);
    const BitmapDataTable* data = DataTable(font.font);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Strikes(*data), strikes);
    EXPECT_LT(data->ReadSpent(), data->GetLocation()->ReadAllowance() / 2);
    sfnttest::LoadedFont back(WrittenFont(font.font));
    ASSERT_EQ(back.font.GetError(), 0);
    const BitmapDataTable* again = DataTable(back.font);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StrikeDifference(*data, *again), "");
    EXPECT_LT(again->ReadSpent(), again->GetLocation()->ReadAllowance() / 2);
  }
}

}  // namespace
