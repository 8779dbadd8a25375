// Multiple-master metrics files: a two-master font written and read back into its twin, the
// header's fields, fixed-point rounding, and files whose counts or offsets do not fit.

#include "fontfiles/metrics/mmm.h"

#include <gtest/gtest.h>

#include "../../outlinefont/font/font_fixtures.h"
#include "../golden_bytes.h"
#include "engine/core/cstrings.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/metrics_files.h"
#include "metrics_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

namespace {

using namespace metricstest;
using namespace std::string_literals;

// Two masters on a weight axis (design 200..900); "A" and "V" at 65 and 86, "ornament" and
// ".notdef" without a code; A V and ornament ornament kerned, A ornament too (not stored).
std::unique_ptr<FONT> TwoMasterFont(int32_t masters = 2) {
  auto font = std::make_unique<FONT>(1);
  // Masters go with axes as powers of two: one axis for 2 masters, two axes for 4. Another count
  // would add no axis, though SetDesignMap below still addresses axis 0.
  if (masters == 2) font->design->AddAxis("Weight");
  if (masters == 4) font->design->AddAxis("Weight"), font->design->AddAxis("Width");
  font->weights.Init(masters);
  // Master 0 gets the whole weight. Later expectations rest on this: the instance read back at
  // design 200, and the master font metrics' vector of 1 and 0.
  font->weights.SelectMaster(0);
  // The map is bent on purpose: a straight line from 200 to 900 would put 500 near 0.43, not 0.25.
  // A reader that drops the middle point is therefore noticed, and 0.25 is exact in 16.16.
  const DESIGNPOINT map[] = {{200, 0}, {500, 0.25}, {900, 1}};
  font->design->SetDesignMap(0, map, 3);
  for (const char* name : {"A", "V", "ornament", ".notdef"})
    font->AppendGlyph(outlinefonttest::Letter(name, static_cast<int16_t>(name[0] == 'A' ? 600 : 500), masters));
  // Each row has four entries because the lambda below copies one per master; with four masters
  // the last two are zero.
  const int16_t av[] = {-80, -120, 0, 0}, oo[] = {-10, -20, 0, 0}, ao[] = {-5, -6, 0, 0};
  auto kern = [&](int32_t l, int32_t r, const int16_t* v) {
    GLYPH* g = font->GetGlyph(l);
    // The value 1 only creates the pair. The whole row is then overwritten, so each master gets
    // its own kerning value.
    g->SetKerning(r, 1, 0, true, nullptr);
    std::copy(v, v + masters, g->KerningRow(g->FindKerning(r)));
  };
  kern(0, 1, av);
  kern(2, 2, oo);
  kern(0, 2, ao);
  font->encoding->Clear();
  font->encoding->SetName(65, "A");
  font->encoding->SetName(86, "V");
  font->encodingMode = 0;
  font->savedEncoding.reset();
  AssignString(&font->info.fontName, "DemoMM-Regular");
  AssignString(&font->info.familyName, "Demo Multiple MM");
  AssignString(&font->info.copyright, "Copyright 2026 Example Foundry.");
  // Each master's figures differ by its index, so a value taken from the wrong master shows:
  // master 1 has cap height 651 and descender -201.
  for (int32_t m = 0; m < masters; ++m) {
    font->masterInfo[m].ascender = 700 + m;
    font->masterInfo[m].descender = -200 - m;
    font->masterInfo[m].capHeight = 650 + m;
    font->masterInfo[m].xHeight = 450 + m;
    font->masterInfo[m].bbox = SHORTRECT{-10, -200, 800, 900};
  }
  return font;
}

// An empty result means that there is no pair, which differs from a pair of zeros. It reads two
// values, so the font needs at least two masters.
std::vector<int16_t> Pair(const FONT& font, int32_t left, int32_t right) {
  const GLYPH* g = font.GetGlyph(left);
  const int32_t k = g->FindKerning(right);
  if (k < 0) return {};
  return std::vector<int16_t>(g->KerningRow(k), g->KerningRow(k) + 2);
}

// Low byte first. The cast to unsigned comes before widening, since a plain char of 0x80 or more
// could otherwise spread its sign into the upper bits. Bytes 07 01 give 7 + 256 = 263.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

}  // namespace

TEST_F(MetricsFiles, MmmHeaderAndTables) {
  auto font = TwoMasterFont();
  std::string b;
  ASSERT_EQ(MmmBytes(*font, "DemoMM", b), 0);
  EXPECT_EQ(U16(b, 0), 263u);
  EXPECT_EQ(b.substr(4, 31), "Copyright 2026 Example Foundry.");
  // The explicit length keeps the closing zero in the comparison; a plain literal would end before
  // it.
  EXPECT_EQ(b.substr(76, 8), std::string("001.000\0", 8));
  EXPECT_EQ(b.substr(84, 15), "DemoMM-Regular\0"s.substr(0, 15));
  EXPECT_EQ(U16(b, 170), 65u);
  EXPECT_EQ(U16(b, 172), 86u);
  EXPECT_EQ(U16(b, 178), 1u);  // A V; A ornament crosses the two lists and is dropped
  EXPECT_EQ(U16(b, 182), 1u);  // ornament; ".notdef" is never listed
  EXPECT_EQ(U16(b, 186), 1u);
  EXPECT_EQ(U16(b, 196), 1u);
  EXPECT_EQ(U16(b, 198), 2u);
  // The name passed in, "DemoMM", is cut to five characters so that its terminator still fits
  // before the menu name at 208.
  EXPECT_EQ(b.substr(202, 6), std::string("DemoM\0", 6));
  EXPECT_LE(std::string(b.c_str() + 208).size(), 7u);  // a multiple-master menu name
  // These offsets count from the start of the file. The name list takes ten bytes, eight letters
  // and two zeros, so the pair codes begin at 376 + 10 = 386.
  EXPECT_EQ(U32(b, 320), 376u);
  EXPECT_EQ(b.substr(376, 10), std::string("ornament\0\0", 10));
  EXPECT_EQ(U32(b, 324), 386u);
  EXPECT_EQ(b.substr(386, 4), std::string("\x41\x56\0\0", 4));
  // The weight axis: its name, tag and the design map with 16.16 normal values.
  const uint32_t axis = U32(b, 340) + U32(b, U32(b, 340));
  // The offset stored at 340 leads to a table whose own entries count from the table's start,
  // hence the sum of the two.
  EXPECT_EQ(std::string(b.c_str() + axis + 34), "Weight");
  EXPECT_EQ(b.substr(axis + 66, 6), std::string(" wt \0\0", 6));
  EXPECT_EQ(U16(b, axis + 76), 3u);
  // The map starts at 108 with eight bytes a point: 8 skips the first point and 4 skips the second
  // one's design value. 0.25 * 65536 = 16384, or 0x4000.
  EXPECT_EQ(U32(b, axis + 108 + 8 + 4), 0x4000u);  // 0.25
}

TEST_F(MetricsFiles, MmmOfASmallFontIsTheCheckedFile) {
  auto font = TwoMasterFont();
  // One width that no rule of the fixture would give, so the second master's width of "V" must
  // come from the glyph itself.
  font->GetGlyph(1)->metrics[1].x = 777;
  const std::vector<uint8_t> golden = GoldenBytes("demo.mmm.txt");
  ASSERT_EQ(WriteMmm(*font, Path("DemoMM.mmm")), 0);
  const std::string bytes = FileText(Path("DemoMM.mmm"));
  // Checked first, so that the loop cannot index past the end of the golden bytes.
  ASSERT_EQ(bytes.size(), golden.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(bytes[i]), golden[i]) << "byte " << i;
}

TEST(MmmFixed, HalvesAndNearOnes) {
  // -0.5 keeps its sign and 0.999999 rounds up to one, each as one 32-bit value.
  auto font = TwoMasterFont();
  font->design->masters[1].coordinates[0] = -0.5;
  // 0.999999 * 65536 is about 65535.93: rounding gives 0x10000, where cutting off would give
  // 0xFFFF.
  font->masterInfo[0].fontMatrix[0] = 0.999999;
  std::string b;
  ASSERT_EQ(MmmBytes(*font, "D", b), 0);
  const uint32_t table = U32(b, 344);
  const uint32_t m0 = table + U32(b, table), m1 = table + U32(b, table + 4);
  EXPECT_EQ(U32(b, m0 + 8), 0x10000u);
  // The offset at 124 counts from the master's own record. -0.5 * 65536 = -32768, which is
  // 0xFFFF8000 in two's complement.
  EXPECT_EQ(U32(b, m1 + U32(b, m1 + 124)), 0xFFFF8000u);
}

TEST_F(MetricsFiles, MmmRoundTrip) {
  auto font = TwoMasterFont();
  font->GetGlyph(1)->metrics[1].x = 777;
  ASSERT_EQ(WriteMmm(*font, Path("DemoMM.mmm")), 0);

  auto twin = TwoMasterFont();
  // The twin is spoiled before reading: widths, kerning, a cap height and the map's count.
  // Otherwise values that the fixture already holds would pass as read.
  for (int32_t g = 0; g < twin->GlyphCount(); ++g)
    for (int32_t m = 0; m < 2; ++m) twin->GetGlyph(g)->metrics[m].x = 1;
  twin->ClearAllKerning();
  twin->masterInfo[1].capHeight = 0;
  twin->design->designMapCounts[0] = 2;
  ASSERT_EQ(ReadMmm(*twin, Path("DemoMM.mmm"), 15), 0);
  // Only the first three glyphs are compared: ".notdef" is not in the file, so its width stays 1.
  for (int32_t g = 0; g < 3; ++g)
    for (int32_t m = 0; m < 2; ++m)
      EXPECT_EQ(twin->GetGlyph(g)->metrics[m].x, font->GetGlyph(g)->metrics[m].x) << g << ' ' << m;
  EXPECT_EQ(Pair(*twin, 0, 1), (std::vector<int16_t>{-80, -120}));
  EXPECT_EQ(Pair(*twin, 2, 2), (std::vector<int16_t>{-10, -20}));
  EXPECT_TRUE(Pair(*twin, 0, 2).empty());
  EXPECT_EQ(twin->masterInfo[1].capHeight, 651);
  EXPECT_EQ(twin->masterInfo[1].descender, -201);
  ASSERT_EQ(twin->design->AxisCount(), 1);
  EXPECT_STREQ(twin->design->Axis(0)->name, "Weight");
  ASSERT_EQ(twin->design->designMapCounts[0], 3);
  EXPECT_EQ(twin->design->designMaps[0][1].design, 500);
  EXPECT_EQ(twin->design->designMaps[0][1].normal, 0.25);
  ASSERT_EQ(twin->instances.Count(), 1);
  EXPECT_EQ(twin->instances.Data()[0].coordinates[0], 200);  // the current weights: master 0

  // The file set writes the MMM alone for such a font, and loading by name reads it.
  EXPECT_EQ(WriteMetricsFiles(*font, Path("Set.pfb").c_str(), 0x30001, -1), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("Set.mmm")));
  EXPECT_FALSE(std::filesystem::exists(Path("Set.afm")));
  // Cleared again, so that the pair found below can only come from Set.mmm. Set.pfb itself is
  // never created; its path only gives the name to search for.
  twin->ClearAllKerning();
  EXPECT_EQ(LoadMetricsByName(*twin, Path("Set.pfb").c_str(), -1), 0);
  EXPECT_EQ(Pair(*twin, 0, 1), (std::vector<int16_t>{-80, -120}));
}

TEST_F(MetricsFiles, MmmRefusals) {
  auto font = TwoMasterFont();
  std::string b;
  ASSERT_EQ(MmmBytes(*font, "D", b), 0);

  // Another number of masters: names and character set are taken, nothing else.
  auto four = TwoMasterFont(4);
  // A width of 1 serves as a marker: it is still there afterwards only if the refused file left
  // the metrics alone.
  four->GetGlyph(0)->metrics[0].x = 1;
  EXPECT_EQ(ReadMmmBytes(*four, b, 15), -1);
  EXPECT_STREQ(four->info.menuName, std::string(b.c_str() + 208).c_str());
  EXPECT_EQ(four->GetGlyph(0)->metrics[0].x, 1);

  // Offsets and counts past the end change nothing.
  for (size_t field : {size_t{324}, size_t{340}, size_t{344}, size_t{348}}) {
    std::string bad = b;
    // The offsets are stored low byte first, so this sets the top byte: the offset becomes at
    // least 0x7F000000, far past the end yet still positive as a signed number.
    bad[field + 3] = 0x7F;
    auto twin = TwoMasterFont();
    twin->GetGlyph(0)->metrics[0].x = 1;
    EXPECT_EQ(ReadMmmBytes(*twin, bad, 15), -1) << field;
    EXPECT_EQ(twin->GetGlyph(0)->metrics[0].x, 1) << field;
  }
  std::string manyPairs = b;
  // The count of coded pairs becomes 65535, while the file holds one.
  manyPairs[178] = '\xFF', manyPairs[179] = '\xFF';
  auto twin = TwoMasterFont();
  EXPECT_EQ(ReadMmmBytes(*twin, manyPairs, 15), -1);
  // 200 bytes end before the offsets at 320 and beyond, so the header itself is incomplete.
  EXPECT_EQ(ReadMmmBytes(*twin, b.substr(0, 200), 15), -1);
  EXPECT_EQ(ReadMmmBytes(*twin, "", 15), -1);
  EXPECT_EQ(ReadMmm(*twin, Path("none.mmm"), 15), -1);

  // A font without an encoding writes nothing.
  font->encoding.reset();
  EXPECT_EQ(WriteMmm(*font, Path("No.mmm")), -2);
  EXPECT_FALSE(std::filesystem::exists(Path("No.mmm")));
}

TEST_F(MetricsFiles, MasterFontMetricsAndTheirAfms) {
  auto font = TwoMasterFont();
  AssignString(&font->info.fullName, "DemoMM Regular");
  ASSERT_EQ(WriteAmfm(*font, Path("FamMM.amfm"), 1), 0);
  const std::string text = FileText(Path("FamMM.amfm"));
  // Each line is searched for with its line ends on both sides, so a longer line that merely
  // contains the text does not count. The two weight vectors show one entry per master.
  for (const char* line : {"Weight All", "Masters 2", "Axes 1", "WeightVector [1.0000 0.0000 ]",
                           "BlendDesignMap [[[200.00 0.00 ][500.00 0.25 ][900.00 1.00 ]]]", "BlendAxisTypes [/Weight ]",
                           "AxisLabel Weight", "StartPrimaryFonts 0", "EndPrimaryFonts", "WeightVector [0.0000 1.0000 ]",
                           "FontName DemoMM-Regular_900_wt", "FullName DemoMM Regular_900 wt", "EndMasterFontMetrics"})
    EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  for (int32_t m = 0; m < 2; ++m) {
    FONTMETRICS afm;
    // The masters' files take the base name without its last two characters, then a two-digit
    // index: FamMM gives Fam00 and Fam01.
    ASSERT_EQ(ReadAfm(afm, Path(m ? "Fam01.afm" : "Fam00.afm")), 0) << m;
    const int32_t a = afm.FindCharMetrics("A");
    ASSERT_GE(a, 0);
    // The fixture's letters are 100 wider in the second master, so "A" is 600 and then 700.
    EXPECT_EQ(afm.Character(a)->width, 600 + 100 * m);
    EXPECT_EQ(afm.Character(a)->kerning.Get(afm.FindCharMetrics("V")), m ? -120 : -80);
  }
  // A base name of one character leaves an empty stem.
  ASSERT_EQ(WriteAmfm(*font, Path("F.amfm"), 1), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("01.afm")));
}
