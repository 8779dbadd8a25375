/*
 * Builds small fonts in memory and checks how the tables of headers and metrics (head, hhea, hmtx,
 * maxp, loca, vhea, vmtx) are read, computed and written. Font bytes come from MakeFont and are
 * read through a TTF_FILE_RAM, or a new TTF is filled with AddGlyph; results are checked on the
 * table objects or on the bytes that WriteFont returns and TableOf cuts out. The tables lean on
 * one another: loca needs head's format and maxp's count, and hmtx needs hhea's count. Numbers
 * such as the 18 in U16At(head, 18) are byte offsets within the table.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace sfnttest;

namespace {

// A write error is a non-fatal failure here: the test is marked failed, but the caller still gets
// whatever bytes were written.
std::vector<uint8_t> WriteFont(TTF& font) {
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return FileBytes(out);
}

// Sets TZ for the life of the object.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    // Both assignments hang on the if through the comma operator. The old value is copied into a
    // string before setenv runs, which may overwrite or free what getenv pointed to.
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", zone, 1);
    // localtime_r, for one, need not notice a changed TZ until tzset has run.
    tzset();
  }
  ~ZoneScope() {
    // A TZ that was not set before is removed, not set to an empty text, which the C library would
    // take as a zone of its own.
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace

TEST(SfntHeaderTables, NewFontDefaults) {
  TTF font;
  const auto file = WriteFont(font);
  const auto head = TableOf(file, "head");
  // Stops the test on a short table, since the offsets below reach to byte 49.
  ASSERT_EQ(head.size(), 54u);
  EXPECT_EQ(U16At(head, 18), 2048);  // unitsPerEm
  EXPECT_EQ(U16At(head, 46), 9);     // lowestRecPPEM
  EXPECT_EQ(U16At(head, 48), 2);     // fontDirectionHint
  const hheaTABLE* hhea = font.GetHhea();
  EXPECT_EQ(hhea->ascender, 1536);
  EXPECT_EQ(hhea->descender, -348);
  EXPECT_EQ(hhea->lineGap, 61);
  EXPECT_EQ(font.GetMaxp()->maxZones, 1);
}

TEST(SfntHeaderTables, DatesAreUtcSecondsSince1904InEveryZone) {
  for (const char* zone : {"UTC", "Europe/Prague", "America/New_York"}) {
    ZoneScope scope(zone);
    TTF font;
    // The clock is read on both sides of the write, as the second may turn in between; the date in
    // the file must fall within that span.
    const int64_t before = std::time(nullptr);
    const auto head = TableOf(WriteFont(font), "head");
    const int64_t after = std::time(nullptr);
    // The date is 64 bits with its high half first in the file. The widening to int64_t comes
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    const int64_t modified = (int64_t{U32At(head, 28)} << 32) | U32At(head, 32);
    // 1904 to 1970 is 66 years with 17 leap days: (66 * 365 + 17) * 86400 = 2082844800 seconds. A
    // date made from local time would miss the span by the zone's offset.
    EXPECT_GE(modified, before + 2082844800) << zone;
    EXPECT_LE(modified, after + 2082844800) << zone;

    uint32_t date[2];
    SetMacDateNow(date, static_cast<time_t>(before));
    EXPECT_EQ(MacDateToTime(date), before) << zone;
    // A date of zero gives 0, not the -2082844800 that the plain subtraction would yield.
    const uint32_t zero[2] = {0, 0};
    EXPECT_EQ(MacDateToTime(zero), 0) << zone;
    // Past 2040 the high half counts.
    const uint32_t late[2] = {0x10, 1};
    // In memory the low half comes first, unlike in the file: {0x10, 1} is 2^32 + 16 = 4294967312
    // seconds since 1904, or 2212122512 since 1970.
    EXPECT_EQ(MacDateToTime(late), int64_t{0x100000010} - 2082844800) << zone;
  }
}

TEST(SfntHeaderTables, LocaFormatFollowsTheLastGlyphEnd) {
  struct Row {
    // The short format stores half of the offset in 16 bits, so its limit is 65535 * 2 = 131070.
    // An end of 131071 loses its odd bit and still fits; 131072 halves to 65536 and forces the
    // long format. One glyph needs two entries, hence 4 or 8 bytes.
    int32_t end;
    int16_t format;
    size_t size;
  } rows[] = {{131068, 0, 4}, {131071, 0, 4}, {131072, 1, 8}, {0, 0, 4}};
  for (const Row& r : rows) {
    TTF font;
    TTGLYPH* g = font.AddGlyph("g", 1, 0, 0, 1, 1);
    // The length is set by hand with no outline behind it, as loca is written from the lengths.
    g->length = r.end;
    TTF_FILE_RAM out(64);
    // Writing loca chooses the format and puts it into head, so head's value is current only after
    // this call.
    font.GetLoca()->Write(&out);
    EXPECT_EQ(font.GetHead()->indexToLocFormat, r.format) << r.end;
    const auto bytes = FileBytes(out);
    ASSERT_EQ(bytes.size(), r.size) << r.end;
    // The last entry is the second one: bytes 2 and 3, halved, in the short format and bytes 4 to
    // 7 in the long one.
    EXPECT_EQ(r.format ? U32At(bytes, 4) : U16At(bytes, 2) * 2u, static_cast<uint32_t>(r.end & ~1)) << r.end;
  }
}

TEST(SfntHeaderTables, LocaEntriesGiveGlyphPlaces) {
  struct Row {
    const char* what;
    std::vector<uint32_t> entries;
    uint32_t glyfLength;
    // Glyph i runs from entry i to entry i + 1, and a bad step ends the walk. In the first row
    // glyph 2 would run from 100 back to 40, so it and glyph 3 stay 0 although 40 to 60 is in
    // order. With a glyf of 120 bytes, glyph 1 from 100 to 200 is cut to 20. Four entries for four
    // glyphs leave the last one without an end.
    std::vector<int32_t> lengths;  // of the first glyphs; the rest keep 0
  } rows[] = {
      {"falling entry stops", {0, 100, 100, 40, 60}, 200, {100, 0, 0, 0}},
      {"zero after non-zero stops", {0, 100, 0, 50, 60}, 200, {100, 0, 0, 0}},
      {"a glyph ends with glyf", {0, 100, 200, 300, 300}, 120, {100, 20, 0, 0}},
      {"one entry short", {0, 8, 8, 20}, 200, {8, 0, 12, 0}},
  };
  for (const Row& r : rows) {
    Bytes loca;
    for (uint32_t e : r.entries) loca.u32(e);
    const auto bytes = MakeFont({{"head", Head(1)}, {"maxp", Maxp(4)}, {"loca", loca.b},
                                 {"glyf", std::vector<uint8_t>(r.glyfLength, 0)}});
    TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    TTF font;
    ASSERT_EQ(font.ReadDirectory(&file), 0) << r.what;
    // head gives the entry size and maxp the glyph count, so both are loaded before loca; loading
    // loca is what places the glyphs in glyf.
    for (int32_t t : {kTaghead, kTagmaxp, kTagloca}) font.LoadTable(t);
    ASSERT_EQ(font.GetError(), 0) << r.what;
    const glyfTABLE* glyf = font.GetGlyf();
    ASSERT_EQ(glyf->GetGlyphCount(), 4) << r.what;
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(glyf->GetGlyph(i)->length, r.lengths[i]) << r.what << " glyph " << i;
    // A glyph that stops the walk keeps its start: in the second row glyph 1 has length 0 but
    // still offset 100.
    EXPECT_EQ(glyf->GetGlyph(1)->offset, static_cast<int32_t>(r.entries[1]) * (r.entries.size() > 2)) << r.what;
  }
}

// Every pass over the font walks its glyph records: a small file makes no more of them than
// its tables describe, whatever maxp claims.
TEST(SfntHeaderTables, GlyphRecordsAreBoundedByWhatTheFontHolds) {
  struct Row {
    const char* what;
    uint16_t numGlyphs;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
    // The expected records follow from table sizes: 24 bytes of short entries give 12, 20 bytes of
    // long ones 5, 14 bytes of bearings 7. The smaller of this and maxp's count wins. A loca
    // counts by its entries here, though a complete one has an entry more than there are glyphs.
    int32_t records;
  } rows[] = {
      {"short loca of 12 entries", 65535, {{"head", Head(0)}, {"loca", std::vector<uint8_t>(24, 0)}}, 12},
      {"long loca of 5 entries", 65535, {{"head", Head(1)}, {"loca", std::vector<uint8_t>(20, 0)}}, 5},
      {"maxp below loca", 3, {{"head", Head(1)}, {"loca", std::vector<uint8_t>(20, 0)}}, 3},
      {"no loca: a side bearing each in hmtx", 65535, {{"head", Head(1)}, {"hmtx", std::vector<uint8_t>(14, 0)}}, 7},
      {"no head to read loca with", 65535,
       {{"loca", std::vector<uint8_t>(40, 0)}, {"hmtx", std::vector<uint8_t>(14, 0)}}, 7},
      {"nothing that holds glyphs", 65535, {{"head", Head(1)}}, 0},
  };
  for (const Row& r : rows) {
    auto tables = r.tables;
    tables.push_back({"maxp", Maxp(r.numGlyphs)});
    // The glyf table is empty but present; without it there would be no glyph records to count.
    tables.push_back({"glyf", {}});
    for (const int32_t flags : {0, TTF::kLazyOutlines}) {
      LoadedFont in(MakeFont(tables), flags);
      ASSERT_EQ(in.font.GetError(), 0) << r.what;
      EXPECT_EQ(in.font.GetGlyf()->GetGlyphCount(), r.records) << r.what;
      // maxp's own count is lowered to match, so loops by either number cover the same glyphs.
      EXPECT_EQ(in.font.GetMaxp()->numGlyphs, r.records) << r.what;
    }
  }
}

TEST(SfntHeaderTables, ShortMetricsRepeatTheLastAdvance) {
  Bytes hmtx;
  // Two pairs of advance and bearing, (300, 1) and (400, 2), then the bare bearings 3 and 4 of the
  // glyphs past hhea's count of 2, which take the last advance, 400.
  hmtx.u16(300).u16(1).u16(400).u16(2).u16(3).u16(4);
  const auto bytes = MakeFont({{"head", Head(1)}, {"hhea", Hhea(2)}, {"maxp", Maxp(4)}, {"hmtx", hmtx.b},
                               {"loca", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                               {"glyf", {}}});
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  ASSERT_EQ(font.GetError(), 0);
  const glyfTABLE* glyf = font.GetGlyf();
  const int16_t advances[] = {300, 400, 400, 400}, bearings[] = {1, 2, 3, 4};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(glyf->GetGlyph(i)->advanceWidth, advances[i]) << i;
    EXPECT_EQ(glyf->GetGlyph(i)->leftSideBearing, bearings[i]) << i;
  }
}

TEST(SfntHeaderTables, HheaCountsTheLongMetricsHmtxWrites) {
  // Three glyphs sharing one long metric, as monospaced fonts store them.
  Bytes hmtx;
  // One long metric of 4 bytes and two bearings of 2 make 8 bytes. Written, the metrics become
  // three long ones, 12 bytes, and hhea's count has to say 3 or a reader would take advances for
  // bearings.
  hmtx.u16(600).u16(10).u16(20).u16(30);
  Bytes loca;
  for (int i = 0; i < 4; ++i) loca.u32(0);
  const auto bytes = MakeFont({{"head", Head(1)}, {"hhea", Hhea(1)}, {"maxp", Maxp(3)}, {"hmtx", hmtx.b},
                               {"loca", loca.b}, {"glyf", {}}});
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  ASSERT_EQ(font.GetError(), 0);
  const auto written = WriteFont(font);
  const auto hhea = TableOf(written, "hhea");
  ASSERT_EQ(hhea.size(), 36u);
  EXPECT_EQ(U16At(hhea, 34), 3);
  EXPECT_EQ(TableOf(written, "hmtx").size(), 12u);
  EXPECT_EQ(U16At(hhea, 10), 600);  // advanceWidthMax
}

TEST(SfntHeaderTables, MaxpWritesTheGlyphCount) {
  Bytes loca;
  for (int i = 0; i < 4; ++i) loca.u32(0);
  const auto bytes = MakeFont({{"head", Head(1)}, {"hhea", Hhea(3)}, {"maxp", Maxp(3)},
                               {"hmtx", std::vector<uint8_t>(12, 0)}, {"loca", loca.b}, {"glyf", {}}});
  struct Row {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. DeleteGlyphs leaves out the
    // end of its range: (1, 3) removes glyphs 1 and 2 of the three and leaves one.
    void (*edit)(TTF&);
    uint16_t count;
  } rows[] = {{"glyph added", [](TTF& f) { f.AddGlyph("x", 0, 0, 0, 0, 0); }, 4},
              {"glyphs deleted", [](TTF& f) { f.DeleteGlyphs(1, 3); }, 1}};
  for (const Row& r : rows) {
    TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    TTF font;
    font.Read(&file);
    ASSERT_EQ(font.GetError(), 0);
    r.edit(font);
    const auto maxp = TableOf(WriteFont(font), "maxp");
    EXPECT_EQ(U16At(maxp, 4), r.count) << r.what;
  }
}

TEST(SfntHeaderTables, ComputedHeaders) {
  struct Row {
    const char* what;
    std::vector<int16_t> heights;
    // Glyphs at the end that share a height need one long metric between them: 500, 600, 600, 600
    // folds to 2. Equal heights at the start save nothing, so 600, 600, 500 keeps 3.
    uint16_t longMetrics;
  } rows[] = {{"trailing run folded", {500, 600, 600, 600}, 2}, {"all equal", {700, 700, 700}, 1},
              {"last differs", {600, 600, 500}, 3}, {"one glyph", {10}, 1}};
  for (const Row& r : rows) {
    TTF font;
    vheaTABLE* vhea = static_cast<vheaTABLE*>(font.NewTable(MakeTag("vhea")));
    ASSERT_NE(vhea, nullptr);
    ASSERT_EQ(font.GetVerticalHeader(), vhea);
    for (int16_t h : r.heights) font.AddGlyph("g", 0, 0, 0, 0, 0)->advanceHeight = h;
    vhea->ComputeFromGlyphs();
    EXPECT_EQ(vhea->numOfLongVerMetrics, r.longMetrics) << r.what;
  }

  TTF empties;
  empties.GetHead()->ComputeFromGlyphs();
  const headTABLE* head = empties.GetHead();
  EXPECT_EQ(head->xMin, 0);
  EXPECT_EQ(head->xMax, 0);
  empties.AddGlyph("a", 0, 0, 0, 0, 0);
  empties.AddGlyph("b", 0, 0, 0, 0, 0);
  // No margin, so that the box below is that of the glyphs alone.
  empties.bboxMargin = 0;
  empties.GetHead()->ComputeFromGlyphs();
  // Glyphs without outlines leave a box of zeros, not an inverted one.
  EXPECT_EQ(head->xMin, 0);
  EXPECT_EQ(head->yMin, 0);
  EXPECT_EQ(head->xMax, 0);
  EXPECT_EQ(head->yMax, 0);
  EXPECT_NE(head->created[0], 0u);
  empties.GetHhea()->ComputeFromGlyphs();
  // The minimum starts at the largest signed 16-bit value, and glyphs without an outline do not
  // lower it.
  EXPECT_EQ(empties.GetHhea()->minLeftSideBearing, 0x7FFF);
  EXPECT_EQ(empties.GetHhea()->minRightSideBearing, 0x7FFF);
  // Both glyphs are counted although they were added alike; the folding seen in vhea above is not
  // done for hhea.
  EXPECT_EQ(empties.GetHhea()->numberOfHMetrics, 2);
}

TEST(SfntHeaderTables, ShortMaxpReadsWhatItHolds) {
  Bytes maxp;
  // Version 0.5 of maxp ends after the glyph count, at 6 bytes. The count of 7 stands although no
  // table describes glyphs, as there is no glyf whose records it would have to match.
  maxp.u32(0x00005000).u16(7);
  const auto bytes = MakeFont({{"head", Head(1)}, {"maxp", maxp.b}});
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  ASSERT_EQ(font.GetError(), 0);
  EXPECT_EQ(font.GetMaxp()->numGlyphs, 7);
  EXPECT_EQ(font.GetMaxp()->maxPoints, 0);
}

TEST(SfntHeaderTables, MetricsOfAFontWithoutGlyfGoOutAsRead) {
  // Outlines in another table: no glyph objects hold the metrics, so the four tables are
  // written as they were read, not dropped.
  Bytes hhea, hmtx, vhea, vmtx, outlines;
  // 0xFF38 is -200 as a signed descender. Here and in vhea the fields add up to 36 bytes, and the
  // last one is the count of long metrics.
  hhea.u32(0x00010000).u16(800).u16(0xFF38).u16(90).u16(600).u16(10).u16(20).u16(580).u16(1).u16(0);
  for (int i = 0; i < 5; ++i) hhea.u16(0);
  hhea.u16(0).u16(2);
  // Two long metrics and one bearing serve three glyphs; vmtx below has one long metric and two
  // bearings.
  hmtx.u16(500).u16(10).u16(600).u16(15).u16(12);
  vhea.u32(0x00010000).u16(880).u16(0xFF88).u16(0).u16(1000).u16(5).u16(6).u16(990).u16(0).u16(1).u16(0);
  for (int i = 0; i < 4; ++i) vhea.u16(0);
  vhea.u16(0).u16(1);
  vmtx.u16(1000).u16(5).u16(7).u16(9);
  outlines.u32(0x01000404).u32(0xDEADBEEF);
  const auto bytes = MakeFont({{"head", Head(1)}, {"hhea", hhea.b}, {"maxp", Maxp(3)}, {"hmtx", hmtx.b},
                               {"vhea", vhea.b}, {"vmtx", vmtx.b}, {"CFF ", outlines.b}});
  for (const int32_t flags : {0, TTF::kLazyOutlines}) {
    LoadedFont in(bytes, flags);
    ASSERT_EQ(in.font.GetError(), 0) << flags;
    ASSERT_EQ(in.font.GetGlyf(), nullptr);
    // The count stays 2 as read, where a font with glyph objects would go out with 3, one for each
    // glyph.
    EXPECT_EQ(in.font.GetHhea()->numberOfHMetrics, 2) << flags;
    const auto written = WriteFont(in.font);
    for (const auto& [tag, table] : {std::pair{"hhea", hhea.b}, std::pair{"hmtx", hmtx.b},
                                     std::pair{"vhea", vhea.b}, std::pair{"vmtx", vmtx.b}})
      EXPECT_EQ(TableOf(written, tag), table) << tag << ", flags " << flags;
  }
}
