#include "child_cost.h"
#include "sfnt_fixtures.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/ttf.h"
#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

using namespace sfnttest;

namespace {

std::vector<uint8_t> FontWithCmap(const std::vector<uint8_t>& cmap) {
  return MakeFont({{"head", Head(0)}, {"maxp", Maxp(600)}, {"cmap", cmap}});
}

// The subtable of a pair in written cmap bytes, from its format on.
size_t SubtableAt(const std::vector<uint8_t>& cmap, uint16_t platform, uint16_t encoding) {
  for (uint32_t i = 0; i < U16At(cmap, 2); ++i) {
    const size_t at = 4 + 8 * i;
    if (U16At(cmap, at) == platform && U16At(cmap, at + 2) == encoding) return U32At(cmap, at + 4);
  }
  ADD_FAILURE() << "no record " << platform << "," << encoding;
  return 0;
}

std::map<uint32_t, uint16_t> Mappings(TTcmapSubtable* s) {
  std::map<uint32_t, uint16_t> m;
  if (!s || !s->glyphs) return m;
  for (uint32_t c = 0; c < s->entryCount; ++c)
    if (s->glyphs[c]) m[c] = s->glyphs[c];
  return m;
}

// One record per subtable offset, then the subtables.
std::vector<uint8_t> Cmap(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& records,
                          const std::vector<uint8_t>& subtables) {
  Bytes b;
  b.u16(0).u16(static_cast<uint32_t>(records.size()));
  for (const auto& [p, e, o] : records) b.u16(p).u16(e).u32(o);
  return b.raw(subtables).b;
}

}  // namespace

TEST(SfntCmap, Format4Segments) {
  struct Row {
    uint32_t first;
    std::vector<uint16_t> glyphs;
    std::vector<std::tuple<uint32_t, uint32_t, bool>> segments;  // start, count, delta
  } rows[] = {
      {0x41, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
       {{0x41, 26, true}}},
      {0x20, {5, 9, 13}, {{0x20, 3, false}}},
      {0x30, {10, 20, 30, 31, 32, 33, 34, 35, 36, 37, 50, 60},
       {{0x30, 2, false}, {0x32, 8, true}, {0x3A, 2, false}}},
      {0x40, {1, 2, 3, 4, 9, 7}, {{0x40, 4, true}, {0x44, 2, false}}},
      // A lead run of 2 and a trailing run that make up the segment: both delta.
      {0x60, {1, 2, 7, 8, 9}, {{0x60, 2, true}, {0x62, 3, true}}},
      {0x70, {9, 3, 1, 2, 3, 4}, {{0x70, 2, false}, {0x72, 4, true}}},
      // The final segment owns 0xFFFF.
      {0xFFFE, {4, 5}, {{0xFFFE, 1, true}}},
  };
  for (const Row& r : rows) {
    std::vector<uint16_t> glyphs(65536);
    std::copy(r.glyphs.begin(), r.glyphs.end(), glyphs.begin() + r.first);
    std::vector<std::tuple<uint32_t, uint32_t, bool>> got;
    for (const TTcmapSegment& s : BuildFormat4Segments(glyphs.data())) got.emplace_back(s.start, s.count, s.delta != 0);
    EXPECT_EQ(got, r.segments) << std::hex << r.first;
  }
}

TEST(SfntCmap, Format4Fields) {
  TTF font;
  TTcmapSubtable* s = font.GetCmap()->GetOrCreateSubtable(3, 1, 4);
  for (uint32_t c = 0x41; c <= 0x5A; ++c) s->GlyphSlot(c) = static_cast<uint16_t>(c - 0x40);
  s->GlyphSlot(0xFFFF) = 30;
  auto cmap = WrittenTable(font, "cmap");
  size_t at = SubtableAt(cmap, 3, 1);
  EXPECT_EQ(U16At(cmap, at + 2), 32);  // length: no glyphIdArray
  EXPECT_EQ(U16At(cmap, at + 6), 4);   // segCountX2: 0xFFFF only in the final segment
  EXPECT_EQ(U16At(cmap, at + 8), 4);
  EXPECT_EQ(U16At(cmap, at + 10), 1);
  EXPECT_EQ(U16At(cmap, at + 12), 0);
  EXPECT_EQ(U16At(cmap, at + 14), 0x5A);
  EXPECT_EQ(U16At(cmap, at + 16), 0xFFFF);
  EXPECT_EQ(U16At(cmap, at + 20), 0x41);
  EXPECT_EQ(U16At(cmap, at + 24), 0xFFC0);
  EXPECT_EQ(U16At(cmap, at + 26), 1);

  TTF arrays;
  s = arrays.GetCmap()->GetOrCreateSubtable(3, 1, 4);
  s->GlyphSlot(0x20) = 5, s->GlyphSlot(0x21) = 9, s->GlyphSlot(0x22) = 13;
  cmap = WrittenTable(arrays, "cmap");
  at = SubtableAt(cmap, 3, 1);
  EXPECT_EQ(U16At(cmap, at + 2), 38);
  EXPECT_EQ(U16At(cmap, at + 28), 4);  // idRangeOffset of the first segment
  EXPECT_EQ(U16At(cmap, at + 30), 0);
  EXPECT_EQ(U16At(cmap, at + 32), 5);
  EXPECT_EQ(U16At(cmap, at + 34), 9);
  EXPECT_EQ(U16At(cmap, at + 36), 13);
}

namespace {

using MapKind = std::tuple<uint16_t, uint16_t, uint16_t, uint32_t>;  // platform, encoding, format, codes
const MapKind kRandomMaps[] = {{1, 0, 0, 256}, {3, 2, 2, 65536}, {3, 1, 4, 65536}, {1, 1, 6, 65536}};

// Maps of every array format filled at random within what the format can hold, and a list of
// format-12 groups over the whole code space.
void FillRandomMaps(cmapTABLE* table, std::mt19937& random) {
  for (const auto& [p, e, format, codes] : kRandomMaps) {
    TTcmapSubtable* s = table->GetOrCreateSubtable(p, e, format);
    ASSERT_NE(s, nullptr);
    // Format 2 and 6 have room for a few high bytes or one span only.
    const uint32_t low = format == 6 ? 0x3000 : 0, high = format == 6 ? 0x5000 : codes;
    for (int i = 0; i < 3000; ++i) {
      uint32_t code = low + random() % (high - low);
      if (format == 2) code = (random() % 2 ? 0 : 0x80 + random() % 16) * 256 + random() % 256;
      if (format == 4 && code == 0xFFFF) continue;
      // A lead byte is no single-byte code.
      if (format == 2 && code >= 0x80 && code < 0x90) continue;
      // Runs as well as scattered glyphs, so both kinds of segment appear.
      const uint16_t glyph = static_cast<uint16_t>(i % 7 == 0 ? 1 + random() % (format == 0 ? 255 : 600) : 1 + code % 250);
      s->GlyphSlot(code) = glyph;
    }
    if (format == 2)
      for (uint32_t h = 0; h < 256; ++h) s->leadByte[h] = h == 0 || (h >= 0x80 && h < 0x90);
  }
  TTcmapSubtable* groups = table->GetOrCreateSubtable(3, 10, 12);
  for (uint32_t code = random() % 64; code <= 0x10FFFF; code += 1 + random() % 40000) {
    const uint32_t count = 1 + random() % 20;
    groups->groups.push_back({code, code + count - 1, 1 + static_cast<uint32_t>(random() % 60000)});
    code += count;
  }
  groups->entryCount = static_cast<uint32_t>(groups->groups.size());
}

std::map<uint32_t, uint32_t> GroupMappings(const TTcmapSubtable& s) {
  std::map<uint32_t, uint32_t> m;
  for (const TTcmapGroup& g : s.groups)
    for (uint32_t c = g.startCharCode; c <= g.endCharCode; ++c) m[c] = g.startGlyphID + (c - g.startCharCode);
  return m;
}

}  // namespace

TEST(SfntCmap, RandomMapsOfEveryFormatReadBack) {
  std::mt19937 random(55);
  TTF font;
  cmapTABLE* table = font.GetCmap();
  FillRandomMaps(table, random);

  // Read back twice: what the reader makes must write the same maps again.
  std::vector<uint8_t> bytes = FontWithCmap(WrittenTable(font, "cmap"));
  for (int pass = 0; pass < 2; ++pass) {
    LoadedFont back(bytes);
    ASSERT_EQ(back.font.GetError(), 0);
    for (const auto& [p, e, format, codes] : kRandomMaps) {
      TTcmapSubtable* s = back.font.GetCmap()->FindSubtable(p, e);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->format, format);
      EXPECT_EQ(Mappings(s), Mappings(table->FindSubtable(p, e))) << "format " << format << " pass " << pass;
    }
    TTcmapSubtable* g = back.font.GetCmap()->FindSubtable(3, 10);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GroupMappings(*g), GroupMappings(*table->FindSubtable(3, 10)));
    bytes = FontWithCmap(WrittenTable(back.font, "cmap"));
  }
}

TEST(SfntCmap, RandomMapsOfEveryFormatReadAsWrittenByFontTools) {
  LUMI_REQUIRE_PYTHON("fontTools");
  for (const uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    TTF font;
    FillRandomMaps(font.GetCmap(), random);
    lumitest::TempDir dir;
    lumitest::WriteFileBytes(dir / "cmap", WrittenTable(font, "cmap"));
    const auto read = lumitest::RunPython(R"(
import sys
from fontTools.ttLib import TTFont, newTable
font = TTFont()
font.setGlyphOrder(["g%d" % i for i in range(65536)])
cmap = newTable("cmap")
cmap.decompile(open(sys.argv[1], "rb").read(), font)
for t in cmap.tables:
    for code, name in sorted(t.cmap.items()):
        if name != "g0":
            print(t.platformID, t.platEncID, t.format, code, name[1:])
)",
                                          {(dir / "cmap").string()});
    ASSERT_TRUE(read.has_value());
    std::map<std::tuple<uint16_t, uint16_t, uint16_t>, std::map<uint32_t, uint32_t>> got, expected;
    for (const auto& row : lumitest::NumberRows(*read))
      got[{static_cast<uint16_t>(row[0]), static_cast<uint16_t>(row[1]), static_cast<uint16_t>(row[2])}]
         [static_cast<uint32_t>(row[3])] = static_cast<uint32_t>(row[4]);
    for (const auto& [p, e, format, codes] : kRandomMaps)
      for (const auto& [code, glyph] : Mappings(font.GetCmap()->FindSubtable(p, e))) expected[{p, e, format}][code] = glyph;
    expected[{3, 10, 12}] = GroupMappings(*font.GetCmap()->FindSubtable(3, 10));
    EXPECT_TRUE(got == expected) << "seed " << seed;
    for (const auto& [key, map] : expected)
      EXPECT_EQ(got[key].size(), map.size()) << "format " << std::get<2>(key) << " seed " << seed;
  }
}

TEST(SfntCmap, HostileSubtablesReadWithinTheirBounds) {
  // format 6 running past code 0xFFFF
  Bytes f6;
  f6.u16(6).u16(10 + 2 * 32).u16(0).u16(0xFFF0).u16(32);
  for (uint32_t i = 0; i < 32; ++i) f6.u16(i + 1);
  // format 2: high byte 0xFF from code 250 on, 20 entries
  Bytes f2;
  f2.u16(2).u16(6 + 512 + 16 + 40).u16(0);
  for (uint32_t h = 0; h < 256; ++h) f2.u16(h == 0xFF ? 8 : 0);
  f2.u16(0).u16(0).u16(0).u16(2 + 8);    // high byte 0: no codes
  f2.u16(250).u16(20).u16(0).u16(2);     // 0xFF: its glyphs right after
  for (uint32_t i = 0; i < 20; ++i) f2.u16(i + 1);
  // format 12 claiming 2^32 - 1 groups in 28 bytes
  Bytes f12;
  f12.u16(12).u16(0).u32(28).u32(0).u32(0xFFFFFFFF).u32(0x41).u32(0x42).u32(7);
  // format 4 with one segment and no final one, followed by bytes that look like more
  Bytes f4;
  f4.u16(4).u16(16 + 8 + 8).u16(0).u16(2).u16(2).u16(0).u16(0);
  f4.u16(0x50).u16(0).u16(0x50).u16(0xFFB1).u16(0).u16(0x60).u16(0x60).u16(0).u16(0);

  const size_t o6 = 4 + 8 * 5, o2 = o6 + f6.b.size(), o12 = o2 + f2.b.size(), o4 = o12 + f12.b.size();
  Bytes subtables;
  subtables.raw(f6.b).raw(f2.b).raw(f12.b).raw(f4.b);
  const auto cmap = Cmap({{1, 1, static_cast<uint32_t>(o6)},
                          {3, 2, static_cast<uint32_t>(o2)},
                          {3, 10, static_cast<uint32_t>(o12)},
                          {3, 1, static_cast<uint32_t>(o4)},
                          {0, 3, 0x100000}},  // outside the table
                         subtables.b);
  LoadedFont font(FontWithCmap(cmap));
  ASSERT_EQ(font.font.GetError(), 0);
  cmapTABLE* t = font.font.GetCmap();
  TTcmapSubtable* s6 = t->FindSubtable(1, 1);
  ASSERT_NE(s6, nullptr);
  EXPECT_EQ(s6->GlyphSlot(0xFFF0), 1);
  EXPECT_EQ(s6->GlyphSlot(0xFFFF), 16);
  EXPECT_EQ(Mappings(s6).size(), 16u);
  TTcmapSubtable* s2 = t->FindSubtable(3, 2);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->GlyphSlot(0xFFFA), 1);
  EXPECT_EQ(s2->GlyphSlot(0xFFFF), 6);
  EXPECT_EQ(Mappings(s2).size(), 6u);
  EXPECT_TRUE(s2->leadByte[0] && s2->leadByte[0xFF] && !s2->leadByte[1]);
  TTcmapSubtable* s12 = t->FindSubtable(3, 10);
  ASSERT_NE(s12, nullptr);
  EXPECT_EQ(s12->entryCount, 1u);
  ASSERT_EQ(s12->groups.size(), 1u);
  EXPECT_EQ(s12->groups[0].startGlyphID, 7u);
  TTcmapSubtable* s4 = t->FindSubtable(3, 1);
  ASSERT_NE(s4, nullptr);
  EXPECT_EQ(Mappings(s4), (std::map<uint32_t, uint16_t>{{0x50, 1}}));
  EXPECT_EQ(t->FindSubtable(0, 3), nullptr);
}

TEST(SfntCmap, Format4ReadsZeroArrayEntriesAsNoGlyph) {
  Bytes f4;
  f4.u16(4).u16(16 + 16 + 4).u16(0).u16(4).u16(4).u16(1).u16(0);
  f4.u16(0x21).u16(0xFFFF).u16(0).u16(0x20).u16(0xFFFF).u16(5).u16(1).u16(4).u16(0).u16(0).u16(7);
  LoadedFont font(FontWithCmap(Cmap({{3, 1, 12}}, f4.b)));
  EXPECT_EQ(Mappings(font.font.GetCmap()->FindSubtable(3, 1)), (std::map<uint32_t, uint16_t>{{0x21, 12}}));
}

TEST(SfntCmap, SharedSubtablesSplitAndRecordsSortByPlatformEncodingAndLanguage) {
  Bytes f0;
  f0.u16(0).u16(262).u16(2);
  for (uint32_t c = 0; c < 256; ++c) f0.u8(c == 'A' ? 3 : 0);
  Bytes f14;  // kept as read
  f14.u16(14).u32(10).u32(0);
  const auto cmap = Cmap({{3, 0, 36}, {1, 0, 36}, {9, 9, 36}, {0, 5, 36 + 262}}, Bytes().raw(f0.b).raw(f14.b).b);
  LoadedFont font(FontWithCmap(cmap));
  cmapTABLE* t = font.font.GetCmap();
  ASSERT_EQ(t->GetSubtableCount(), 4);
  t->GlyphSlot('A', 3, 0) = 9;
  EXPECT_EQ(t->GlyphSlot('A', 1, 0), 3);
  // A second Macintosh map of a lower language, added after the first.
  auto* other = new TTcmapSubtable(0);
  other->language = 1;
  other->AddRecord(1, 0);
  ASSERT_NE(t->AddSubtable(other), 0);

  const auto out = WrittenTable(font.font, "cmap");
  ASSERT_EQ(U16At(out, 2), 5);
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> order;
  for (size_t i = 0; i < 5; ++i) {
    const uint32_t at = U32At(out, 8 + 8 * i);
    order.emplace_back(U16At(out, 4 + 8 * i), U16At(out, 6 + 8 * i), U16At(out, at) == 0 ? U16At(out, at + 4) : 0);
  }
  // Pairs the known list lacks take their place among the others.
  EXPECT_EQ(order, (std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>{
                       {0, 5, 0}, {1, 0, 1}, {1, 0, 2}, {3, 0, 2}, {9, 9, 2}}));
  EXPECT_NE(SubtableAt(out, 1, 0), SubtableAt(out, 3, 0));
  EXPECT_EQ(out[SubtableAt(out, 3, 0) + 6 + 'A'], 9);
  EXPECT_EQ(out[U32At(out, 8 + 8 * 2) + 6 + 'A'], 3);
  const size_t at14 = SubtableAt(out, 0, 5);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + static_cast<ptrdiff_t>(at14), out.begin() + static_cast<ptrdiff_t>(at14) + 10), f14.b);
  // 262 bytes of format 0 are followed by 2 zero bytes.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(U32At(out, 8 + 8 * i) % 4, 0u);
}

TEST(SfntCmap, SubtablesPastSixteenBitFieldsAreRefused) {
  struct Row {
    uint16_t format;
    void (*fill)(TTcmapSubtable&);
  } rows[] = {
      {6, [](TTcmapSubtable& s) { s.GlyphSlot(0) = 1, s.GlyphSlot(0xFFFF) = 2; }},
      {4, [](TTcmapSubtable& s) {
         for (uint32_t c = 0; c < 0xFFFF; c += 2) s.GlyphSlot(c) = static_cast<uint16_t>(1 + (c * 7) % 500);
       }},
      {2, [](TTcmapSubtable& s) { std::fill(std::begin(s.leadByte), std::end(s.leadByte), 1); }},
  };
  for (const Row& r : rows) {
    TTF font;
    r.fill(*font.GetCmap()->GetOrCreateSubtable(3, 1, r.format));
    int32_t error = 0;
    WrittenTable(font, "cmap", &error);
    EXPECT_EQ(error, 3) << r.format;
  }
}

TEST(SfntCmap, DeletingGlyphsRenumbersAndDropsEmptyMaps) {
  TTF font;
  for (int i = 0; i < 8; ++i) font.AddGlyph("g", 1, 0, 0, 10, 10);
  cmapTABLE* t = font.GetCmap();
  TTcmapSubtable* s = t->GetOrCreateSubtable(3, 1, 4);
  s->GlyphSlot('a') = 3, s->GlyphSlot('b') = 4, s->GlyphSlot('c') = 7;
  t->GetOrCreateSubtable(1, 0, 0)->GlyphSlot('a') = 4;
  TTcmapSubtable* groups = t->GetOrCreateSubtable(3, 10, 12);
  groups->groups = {{0x20, 0x26, 1}, {0x30, 0x31, 3}, {0x1F600, 0x1F600, 7}};
  groups->entryCount = 3;
  font.DeleteGlyphs(3, 5);
  EXPECT_EQ(Mappings(t->FindSubtable(3, 1)), (std::map<uint32_t, uint16_t>{{'c', 5}}));
  EXPECT_EQ(t->FindSubtable(1, 0), nullptr);
  // Groups are cut around the glyphs that went; one left without codes goes with them.
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> left;
  for (const TTcmapGroup& g : t->FindSubtable(3, 10)->groups) left.emplace_back(g.startCharCode, g.endCharCode, g.startGlyphID);
  EXPECT_EQ(left, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{0x20, 0x21, 1}, {0x24, 0x26, 3}, {0x1F600, 0x1F600, 5}}));
  EXPECT_EQ(t->FindSubtable(3, 10)->entryCount, 3u);
}

TEST(SfntCmap, SlotsOutsideAMapReadZeroAndForgetWrites) {
  TTF font;
  cmapTABLE* t = font.GetCmap();
  TTcmapSubtable* mac = t->GetOrCreateSubtable(1, 0, 0);
  mac->GlyphSlot(300) = 5;
  EXPECT_EQ(mac->GlyphSlot(300), 0);
  t->GlyphSlot('x', 3, 1) = 5;
  EXPECT_EQ(t->GlyphSlot('x', 3, 1), 0);
  EXPECT_EQ(t->GetOrCreateSubtable(1, 0, 4), nullptr);
  TTcmapSubtable* unicode = t->GetOrCreateSubtable(3, 1);
  EXPECT_EQ(unicode->format, 4);
  unicode->GlyphSlot(0xE9) = 12;
  EXPECT_EQ(t->CopyToMacRoman(3, 1), unicode);
  EXPECT_EQ(mac->GlyphSlot(0xE9), 12);
  EXPECT_EQ(t->ShareSubtable(0, 3, 3, 1), unicode);
  EXPECT_EQ(t->FindSubtable(0, 3), unicode);
}

// Encoding records may all name one subtable, and its format-4 segments may all cover every
// code: 256 records over 8,000 such segments set 137 billion codes, and no import of the
// 66 KB font ended. Codes set again are paid from the table's bytes, so the table is refused
// whole (error 3, no subtable kept), with one record as with many; records sharing subtables
// as font tools write them read without spending. Kept bytes are paid too, and those of a
// subtable claiming more than the table holds say what they hold: written once for each of
// 131 records, each took every byte after it on reading back (550 MB).
TEST(SfntCmap, SubtablesAndSegmentsNamedManyTimesArePaidFromTheTablesBytes) {
  auto segments = [](uint32_t count, uint32_t first, uint32_t last) {
    Bytes f4;
    const uint32_t n = count + 1;
    uint32_t power = 1, log = 0;
    while (power * 2 <= n) power *= 2, ++log;
    f4.u16(4).u16(16 + 8 * n).u16(0).u16(2 * n).u16(2 * power).u16(log).u16(2 * n - 2 * power);
    for (uint32_t i = 0; i < count; ++i) f4.u16(last);
    f4.u16(0xFFFF).u16(0);
    for (uint32_t i = 0; i < count; ++i) f4.u16(first);
    f4.u16(0xFFFF);
    for (uint32_t i = 0; i < count; ++i) f4.u16(i);
    f4.u16(1);
    for (uint32_t i = 0; i < n; ++i) f4.u16(0);
    return f4.b;
  };
  auto sharedBy = [](uint32_t records, const std::vector<uint8_t>& subtable) {
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> r;
    for (uint32_t i = 0; i < records; ++i)
      r.emplace_back(static_cast<uint16_t>(i < 7 ? 0 : 3), static_cast<uint16_t>(i < 7 ? i : i - 7), 4 + 8 * records);
    return Cmap(r, subtable);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> cmap;
    int32_t error, subtables;
  };
  const Case cases[] = {
      {"256 records over 8,000 segments of every code", sharedBy(256, segments(8000, 0, 0xFFFE)), kTTErrValue, 0},
      {"one record over them", sharedBy(1, segments(8000, 0, 0xFFFE)), kTTErrValue, 0},
      {"four records sharing a map of the BMP", sharedBy(4, segments(1, 0x20, 0xFFFD)), 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      LoadedFont font(FontWithCmap(c.cmap));
      const cmapTABLE* t = font.font.GetCmap();
      if (!t || t->GetSubtableCount() != c.subtables) return {-1, 0};
      // Within the allowance, also what a refused read spent before it stopped.
      if (t->ReadSpent() > cmapTABLE::ReadAllowance(c.cmap.size())) return {-2, 0};
      return {font.font.GetError(), static_cast<int64_t>(t->ReadSpent())};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.error);
    EXPECT_LT(cost.peakBytes, 48 << 20);
    if (c.error == 0) {
      EXPECT_LT(cost.count, static_cast<int64_t>(cmapTABLE::kReadMargin / 8));
    }
  }

  Bytes unknown;
  unknown.u16(1024).u16(0).u32(0x00F30000);
  for (int i = 0; i < 56; ++i) unknown.u8(i);
  LoadedFont font(FontWithCmap(sharedBy(131, unknown.b)));
  ASSERT_EQ(font.font.GetError(), 0);
  const auto written = WrittenTable(font.font, "cmap");
  LoadedFont back(FontWithCmap(written));
  ASSERT_EQ(back.font.GetError(), 0);
  ASSERT_EQ(back.font.GetCmap()->GetSubtableCount(), 131);
  const std::vector<uint8_t>& raw = back.font.GetCmap()->GetSubtable(130)->raw;
  ASSERT_EQ(raw.size(), 64u);
  EXPECT_EQ(U32At(raw, 4), 64u);
}
