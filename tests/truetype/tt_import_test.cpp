// The TrueType import on small fonts made with fontTools (tt_import_fixtures.py), on fonts
// patched byte by byte where fontTools will not write the fault, and on Debian's fonts
// against fontTools and FreeType.
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "tt_import_nodes.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "truetype/import/tt_importer.h"
#include "truetype/sfnt/cmap_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using ttimporttest::Node;
using ttimporttest::Nodes;
using sfnttest::U16At;
using sfnttest::U32At;

namespace {


// Imported fonts own their glyphs; the test owns the font.
struct Imported {
  // Stays null when the glyphs went into a font the caller passed in, and after a refused import;
  // Glyph and Named then answer null.
  std::unique_ptr<FONT> font;
  int32_t result = -1;
  GLYPH* Glyph(int32_t i) const { return font ? font->GetGlyph(i) : nullptr; }
  GLYPH* Named(const char* name) const { return font ? font->GetGlyphByName(name) : nullptr; }
};

// The importer lives only as long as this call, so a test that needs its state, failed tables or
// parsed file makes its own TTF_IMPORTER. ImportFont takes the pointer by reference and sets it
// when it makes a new font; only such a font is handed to the result. A font passed as into stays
// with the caller, since owning it here too would delete it twice.
Imported Import(const fs::path& path, uint32_t options, FONT* into = nullptr) {
  TTF_IMPORTER importer(path.string());
  FONT* font = into;
  Imported out;
  out.result = importer.ImportFont(font, nullptr, options);
  if (!into) out.font.reset(font);
  return out;
}

std::vector<uint8_t> FileBytes(const fs::path& p) { return lumitest::ReadFileBytes(p); }

// Where a table lies in a font file: its offset, or 0.
uint32_t TableOffset(const std::vector<uint8_t>& b, const char* tag, uint32_t fontAt = 0) {
  // The directory is big-endian: the table count at byte 4, then 16-byte records from byte 12,
  // each with its tag first and its offset at byte 8. The second record of a lone font is thus at
  // 28 and its offset at 36. The buffer must hold the whole directory.
  for (int i = 0; i < U16At(b, fontAt + 4); ++i) {
    const size_t at = fontAt + 12 + 16 * static_cast<size_t>(i);
    if (std::memcmp(b.data() + at, tag, 4) == 0) return U32At(b, at + 8);
  }
  return 0;
}

// The fixture fonts are made once for the suite, as running Python is slow, and shared read-only.
// The code pages and the glyph name table are process-wide and are rebuilt around each test,
// because an import with kTTImportTeachNames adds names that a later test would otherwise find.
class TrueTypeImport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Leaving here keeps ready_ false and dir_ null. SetUp then skips each test before Fixture can
    // dereference dir_, and deleting the null pointer at the end does nothing.
    if (!lumitest::PythonHas({"fontTools"})) return;
    dir_ = new lumitest::TempDir;
    std::ifstream in(lumitest::SourceDir() / "tests/truetype/tt_import_fixtures.py");
    std::stringstream script;
    script << in.rdbuf();
    const auto out = lumitest::RunPython(script.str(), {dir_->path().string()});
    // The script has to print "done" as well as run, so a run without that word counts as no
    // fixtures and the tests are skipped.
    ready_ = out && out->find("done") != std::string::npos;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "fontTools (/usr/bin/python3) is needed to make the fixtures";
    ScanCodePages((lumitest::SourceDir() / "data").string() + "/");
    ASSERT_TRUE(CreateGlyphNameTable()->Read((lumitest::SourceDir() / "data/mapping/glyphnames.txt").string()));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped the test, so both calls also run with no
    // table created and no code pages scanned.
    DestroyGlyphNameTable();
    FreeCodePages();
  }
  static fs::path Fixture(const char* name) { return dir_->path() / name; }

  static inline lumitest::TempDir* dir_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(TrueTypeImport, NamesMetricsAndKerningScaledToThousandUnits) {
  const Imported f = Import(Fixture("basic.ttf"), kTTImport1000Units);
  ASSERT_EQ(f.result, 0);
  const FONTINFO& info = f.font->info;
  EXPECT_EQ(info.unitsPerEm, 1000);
  EXPECT_STREQ(info.familyName, "My Font");
  EXPECT_STREQ(info.styleName, "Bold Italic");
  EXPECT_STREQ(info.fontName, "MyFont-BoldItalic");
  EXPECT_STREQ(info.menuName, "My Font");
  EXPECT_EQ(info.copyrightYear, 2001);
  EXPECT_EQ(info.versionMajor, 1);
  EXPECT_EQ(info.versionMinor, 5);
  // Compared as four bytes, zeros included: a C string comparison would stop at the first zero and
  // miss a wrong filling.
  EXPECT_EQ(std::string(info.vendorId, 4), std::string("AB\0\0", 4));
  // Halves go toward minus infinity: 50.5 -> 50, -150.5 -> -151, less half the thickness.
  EXPECT_EQ(info.underlineThickness, 50);
  // The position is rounded first and then lowered by half of the rounded thickness: -151 - 50 / 2
  // = -176.
  EXPECT_EQ(info.underlinePosition, -151 - 25);
  EXPECT_EQ(f.font->masterInfo[0].xHeight, 250);
  EXPECT_EQ(f.font->ttInfo.unitsPerEm, 1000);  // rescaled without the hinting option

  GLYPH* a = f.Named("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->metrics[0].x, 500);                  // 1001 / 2 = 500.5
  EXPECT_EQ(f.Named("space")->metrics[0].x, 127);   // 127.5
  // FindKerning takes the partner's glyph index and answers the pair's place in this glyph's list,
  // negative when there is none. GetKerningValue wants that place, not the glyph index, hence the
  // check before it is used.
  ASSERT_GE(a->FindKerning(2), 0);
  EXPECT_EQ(a->GetKerningValue(a->FindKerning(2), 0, nullptr), -3);  // -2.5
  GLYPH* circle = f.Named("circle");
  ASSERT_GE(circle->FindKerning(1), 0);
  EXPECT_EQ(circle->GetKerningValue(circle->FindKerning(1), 0, nullptr), 2);  // 2.5
  EXPECT_EQ(a->UnicodeCount(), 1);
  EXPECT_EQ(a->GetUnicode(0), 0x41);
  EXPECT_EQ(f.font->encoding->NameAt(0x41) ? std::string(f.font->encoding->NameAt(0x41)) : "", "A");
}

// The circle has only off-curve points, the first at (50, 0) and the last at (0, 50), so its start
// is made at ((50 + 0) / 2, (0 + 50) / 2) = (25, 25). In "late" an on-curve point exists, so
// nothing is added: the contour is turned until (50, 0) leads, and the two off-curve points before
// it, (0, 0) and (25, 50), follow at the end in their old order.
TEST_F(TrueTypeImport, ContoursStartOnTheCurve) {
  const Imported f = Import(Fixture("basic.ttf"), kTTImport1000Units);
  ASSERT_EQ(f.result, 0);
  const uint8_t M = NODE_MOVE, L = NODE_LINE, O = NODE_OFFCURVE;
  // The implied-on-curve circle gains its first point, the midpoint of its first and last.
  EXPECT_EQ(Nodes(*f.Named("circle")),
            (std::vector<Node>{{M, 25, 25}, {O, 50, 0}, {O, 100, 50}, {O, 50, 100}, {O, 0, 50}}));
  // Two off-curve points move behind the end; the single-point contour goes.
  EXPECT_EQ(Nodes(*f.Named("late")),
            (std::vector<Node>{{M, 50, 0}, {L, 50, -25}, {L, 0, -25}, {O, 0, 0}, {O, 25, 50}}));
  // Reversed: the start stays, the rest comes last to second.
  const Imported r = Import(Fixture("basic.ttf"), kTTImport1000Units | kTTImportReverse);
  EXPECT_EQ(Nodes(*r.Named("late")),
            (std::vector<Node>{{M, 50, 0}, {O, 25, 50}, {O, 0, 0}, {L, 0, -25}, {L, 50, -25}}));
  // Cubic: no quadratic node is left.
  const Imported c = Import(Fixture("basic.ttf"), kTTImport1000Units | kTTImportCubic);
  for (const Node& n : Nodes(*c.Named("circle"))) EXPECT_NE(n.kind, O);
  // Without this the loop above would also pass on a glyph that lost its outline.
  EXPECT_GT(c.Named("circle")->NodeCount(), 1);
}

TEST_F(TrueTypeImport, CompositesKeepComponentsUnlessTheyCannot) {
  const Imported f = Import(Fixture("basic.ttf"), kTTImport1000Units);
  ASSERT_EQ(f.result, 0);
  GLYPH* comp = f.Named("comp");
  ASSERT_EQ(comp->ComponentCount(), 2);
  // A composite that keeps its components has no nodes of its own; one that cannot keep them, or
  // is decomposed on request, has nodes and no components. Offsets are scaled with the em, while
  // the component's own scale of 0.5 is a ratio and stays.
  EXPECT_EQ(comp->NodeCount(), 0);
  const COMPONENT& first = *comp->Component(0);
  const COMPONENT& second = *comp->Component(1);
  EXPECT_EQ(first.glyphIndex, 1);
  EXPECT_EQ(first.perMaster[0].dx, 5);
  EXPECT_EQ(first.perMaster[0].dy, 10);
  EXPECT_EQ(second.glyphIndex, 2);
  EXPECT_EQ(second.perMaster[0].dx, 150);
  EXPECT_EQ(second.perMaster[0].dy, 2);  // 2.5
  EXPECT_DOUBLE_EQ(second.perMaster[0].xScale, 0.5);
  EXPECT_DOUBLE_EQ(second.perMaster[0].yScale, 0.5);
  // A rotating matrix makes the whole glyph contours.
  EXPECT_EQ(f.Named("rotated")->ComponentCount(), 0);
  EXPECT_GT(f.Named("rotated")->NodeCount(), 0);
  const Imported d = Import(Fixture("basic.ttf"), kTTImportDecompose);
  EXPECT_EQ(d.Named("comp")->ComponentCount(), 0);
  EXPECT_GT(d.Named("comp")->NodeCount(), 4);
}

TEST_F(TrueTypeImport, GlyphNamesAreCleanedAndCompleted) {
  const Imported f = Import(Fixture("basic.ttf"), 0);
  ASSERT_EQ(f.result, 0);
  EXPECT_STREQ(f.Glyph(7)->Name(), "A_B_1_");
  EXPECT_STREQ(f.Glyph(8)->Name(), "_1stglyph");
  EXPECT_STREQ(f.Glyph(0)->Name(), ".notdef");

  const Imported n = Import(Fixture("nullname.ttf"), 0);
  ASSERT_EQ(n.result, 0);
  EXPECT_STREQ(n.Glyph(5)->Name(), "A");  // ".notdef" reads "null", the map names it
  EXPECT_STREQ(n.Glyph(0)->Name(), ".notdef");

  const Imported a = Import(Fixture("astral.ttf"), 0);
  ASSERT_EQ(a.result, 0);
  // A code past the BMP gives a name of "u" and its hexadecimal digits when the font brings none
  // that serves: 0x1F600 becomes u1F600.
  EXPECT_STREQ(a.Glyph(7)->Name(), "u1F600");
  EXPECT_GE(a.Glyph(7)->FindUnicode(0x1F600), 0);
  EXPECT_STREQ(a.Glyph(5)->Name(), "A");
  EXPECT_STREQ(a.Glyph(1)->Name(), "u10FFF0");
}

TEST_F(TrueTypeImport, CharacterMapsOfOtherPlatforms) {
  const Imported s = Import(Fixture("symbol.ttf"), 0);
  ASSERT_EQ(s.result, 0);
  // A symbol font's codes keep their place in the private area, but the encoding is filled by the
  // low byte: 0xF041 & 0xFF = 0x41.
  EXPECT_EQ(s.Glyph(1)->GetUnicode(0), 0xF041);
  EXPECT_STREQ(s.font->encoding->NameAt(0x41), s.Glyph(1)->Name());
  EXPECT_EQ(s.font->info.windowsCharSet, 2);

  const Imported m = Import(Fixture("mac.ttf"), 0);
  ASSERT_EQ(m.result, 0);
  EXPECT_STREQ(m.font->info.familyName, "Mac Family");
  EXPECT_STREQ(m.font->info.styleName, "Mac Style");
  // The glyph's Unicode value goes through the code page, while the encoding slot stays the
  // Macintosh byte 0xA5. The expected value is read from the same loaded table, so this checks
  // which table and index are used, not the table's contents.
  EXPECT_EQ(m.Glyph(1)->GetUnicode(0), GetCodePageTable(9)->codes[0xA5]);
  EXPECT_STREQ(m.font->encoding->NameAt(0xA5), m.Glyph(1)->Name());

  // Python's own cp932 decoder supplies the expected value for the two-byte code 82 A0, so an
  // error in the program's tables cannot hide itself. The single byte 0x41 in the same map must
  // still be read as one code.
  const auto sjis = lumitest::RunPython("import sys; print(ord(bytes([0x82, 0xA0]).decode('cp932')))");
  ASSERT_TRUE(sjis);
  const Imported j = Import(Fixture("sjis.ttf"), 0);
  ASSERT_EQ(j.result, 0);
  EXPECT_EQ(j.Glyph(1)->GetUnicode(0), std::stoi(*sjis));
  EXPECT_EQ(j.Glyph(2)->GetUnicode(0), 0x41);
}

TEST_F(TrueTypeImport, FallbackNamesAndWindowsMetrics) {
  const Imported f = Import(Fixture("untitled.ttf"), 0);
  ASSERT_EQ(f.result, 0);
  EXPECT_STREQ(f.font->info.familyName, "UntitledTrueType");
  EXPECT_STREQ(f.font->info.fontName, "UntitledTrueType");
  EXPECT_STREQ(f.font->info.menuName, "UntitledTrueType");
  // As a signed 16-bit number 65336 is 65336 - 65536 = -200.
  EXPECT_EQ(f.font->ttInfo.winDescent, 200);  // 65336 read as its negation in 16 bits
  EXPECT_EQ(f.font->ttInfo.winAscent, 700);   // far above the box: the box's top
  // An OS/2 table before version 2 leaves the heights to be measured.
  EXPECT_EQ(f.font->masterInfo[0].capHeight, 700);
  EXPECT_EQ(f.font->masterInfo[0].xHeight, 480);
}

TEST_F(TrueTypeImport, RemovingEmptyGlyphsDropsWhatNamedThem) {
  const Imported f = Import(Fixture("basic.ttf"), kTTImportDropEmpty);
  ASSERT_EQ(f.result, 0);
  // The import makes ten glyphs without this option. Dropping "nothing" shifts the indices after
  // it, so "_1stglyph" goes from 8 to 7, and kerning keys must be renumbered in step or they would
  // name the wrong partner.
  ASSERT_EQ(f.font->GlyphCount(), 9);
  EXPECT_NE(f.Named("space"), nullptr);  // empty but with an advance
  EXPECT_EQ(f.Named("nothing"), nullptr);
  GLYPH* a = f.Named("A");
  EXPECT_EQ(a->KerningCount(), 2);  // the pair with the removed glyph went
  EXPECT_GE(a->FindKerning(7), 0);  // the glyph after it moved down
  EXPECT_EQ(f.Glyph(7), f.Named("_1stglyph"));
}

TEST_F(TrueTypeImport, KerningWithAGlyphPastTheFontIsLeftOut) {
  const Imported f = Import(Fixture("kernpast.ttf"), 0);
  ASSERT_EQ(f.result, 0);
  for (int32_t i = 0; i < f.font->GlyphCount(); ++i)
    for (int32_t k = 0; k < f.Glyph(i)->KerningCount(); ++k) EXPECT_LT(f.Glyph(i)->kernKeys.Data()[k], f.font->GlyphCount());
  // These counts show that only the bad pairs went; the loop above would also pass if all kerning
  // had been lost.
  EXPECT_EQ(f.Named("circle")->KerningCount(), 0);
  EXPECT_EQ(f.Named("A")->KerningCount(), 3);
}

TEST_F(TrueTypeImport, IntoAFontHoldingGlyphs) {
  FONT font(1);
  // Two glyphs are held beforehand, so imported glyph i lands at index 2 + i. Everything that
  // refers to a glyph by index must move as well: components 1 and 2 become 3 and 4, and the
  // kerning partner 2 becomes 4.
  for (int i = 0; i < 2; ++i) {
    GLYPH* g = new GLYPH(1);
    g->SetName(i ? "held1" : "held0", false);
    font.AppendGlyph(g);
  }
  const Imported f = Import(Fixture("basic.ttf"), 0, &font);
  ASSERT_EQ(f.result, 0);
  ASSERT_EQ(font.GlyphCount(), 12);
  GLYPH* comp = font.GetGlyphByName("comp");
  EXPECT_EQ(comp->Component(0)->glyphIndex, 3);
  EXPECT_EQ(comp->Component(1)->glyphIndex, 4);
  GLYPH* a = font.GetGlyph(3);
  EXPECT_STREQ(a->Name(), "A");
  EXPECT_GE(a->FindKerning(4), 0);
  EXPECT_EQ(font.GetGlyph(3)->GetUnicode(0), 0x41);
}

TEST_F(TrueTypeImport, RefusalsAndStates) {
  // The same file of 1,002 glyphs imports without the option, so the answer 2 comes from the size
  // limit alone.
  EXPECT_EQ(Import(Fixture("many.ttf"), kTTImportSmallOnly).result, 2);
  const Imported many = Import(Fixture("many.ttf"), 0);
  EXPECT_EQ(many.result, 0);
  EXPECT_EQ(many.font->GlyphCount(), 1002);

  // A file that cannot be opened does not throw: the constructor records state 1, and ImportFont
  // then answers 1 and leaves the pointer null.
  TTF_IMPORTER missing((dir_->path() / "none.ttf").string());
  EXPECT_EQ(missing.state, 1);
  FONT* font = nullptr;
  EXPECT_EQ(missing.ImportFont(font, nullptr, 0), 1);
  EXPECT_EQ(font, nullptr);

  // A head of zero units per em cannot scale anything: refused, the new font deleted.
  std::vector<uint8_t> bytes = FileBytes(Fixture("basic.ttf"));
  const uint32_t head = TableOffset(bytes, "head");
  // Bytes 18 and 19 of head are the 16-bit units per em.
  bytes[head + 18] = bytes[head + 19] = 0;
  TTF_FILE_RAM ram(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF_IMPORTER zero(&ram);
  EXPECT_EQ(zero.ImportFont(font, nullptr, 0), 1);
  EXPECT_EQ(font, nullptr);

  // A cancel ends the glyph loop and keeps what was converted.
  TTF_IMPORTER cancelled(Fixture("many.ttf").string());
  FONT* partial = nullptr;
  // The callback asks for a stop at its first call with code 1. A cancelled import still answers
  // 0, so a caller can tell it from a finished one only by state 2, and must still take ownership
  // of the partial font.
  EXPECT_EQ(cancelled.ImportFont(partial, [](int32_t code, intptr_t) { return code == 1 ? 1 : 0; }, 0), 0);
  std::unique_ptr<FONT> owned(partial);
  EXPECT_EQ(cancelled.state, 2);
  EXPECT_EQ(partial->GlyphCount(), 1);
}

// A glyf record shorter than a glyph's header stopped the read there: cmap, hhea, hmtx, name
// and kern, loaded after glyf, were dropped, and the font imported without codes, advances,
// names or kerning while the import answered 0. Now the outlines alone are lost and the
// import says so.
TEST_F(TrueTypeImport, AShortGlyphRecordCostsOnlyTheOutlines) {
  std::vector<uint8_t> bytes = FileBytes(Fixture("basic.ttf"));
  const uint32_t head = TableOffset(bytes, "head"), maxp = TableOffset(bytes, "maxp");
  const uint32_t loca = TableOffset(bytes, "loca");
  // loca has one entry more than there are glyphs, so entry last + 1 exists and marks the end of
  // the last record. Changing only that entry leaves the other glyphs' records as they were. The
  // table checksums are not renewed, and the import does not mind.
  const uint16_t last = static_cast<uint16_t>(U16At(bytes, maxp + 4) - 1);
  // The last glyph's record ends 6 bytes after its start.
  if (U16At(bytes, head + 50) == 1) {
    // Long format: offsets are 32-bit byte counts, written back big-endian. Six bytes are too few
    // for the ten-byte glyph header.
    const uint32_t end = U32At(bytes, loca + 4 * last) + 6;
    for (int i = 0; i < 4; ++i) bytes[loca + 4 * (last + 1) + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
  } else {
    // Short format stores half of each offset, so adding 3 moves the end by the same 6 bytes.
    const uint32_t end = U16At(bytes, loca + 2 * last) + 3u;
    bytes[loca + 2 * (last + 1)] = static_cast<uint8_t>(end >> 8);
    bytes[loca + 2 * (last + 1) + 1] = static_cast<uint8_t>(end);
  }
  TTF_FILE_RAM ram(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF_IMPORTER importer(&ram);
  FONT* raw = nullptr;
  ASSERT_EQ(importer.ImportFont(raw, nullptr, 0), TTF_IMPORTER::kTableFailed);
  std::unique_ptr<FONT> font(raw);
  const std::vector<std::pair<TTTAG, int32_t>> glyf = {{MakeTag("glyf"), kTTErrData}};
  // The whole list is compared, so any second failed table would fail the test too. The checks
  // after it each rest on a table read later than glyf, such as name for the family, hmtx for the
  // advance and cmap for the code.
  EXPECT_EQ(importer.FailedTables(), glyf);
  EXPECT_STREQ(font->info.familyName, "My Font");
  EXPECT_EQ(font->ttInfo.ascenderCopy, 800);
  GLYPH* a = font->GetGlyphByName("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->metrics[0].x, 1001);
  ASSERT_EQ(a->UnicodeCount(), 1);
  EXPECT_EQ(a->GetUnicode(0), 0x41);
  EXPECT_GE(a->FindKerning(2), 0);
}

TEST_F(TrueTypeImport, FullNameIsTerminatedWithinTheBuffer) {
  TTF_IMPORTER importer(Fixture("basic.ttf").string());
  char full[64];
  ASSERT_TRUE(importer.GetFullName(full, sizeof full));
  EXPECT_STREQ(full, "My Font Bold Italic");
  char shortBuffer[5];
  // Filling with 'x' makes a missing terminator show. Of five bytes one goes to the zero, leaving
  // "My F", and the call still answers true for a shortened name.
  std::memset(shortBuffer, 'x', sizeof shortBuffer);
  ASSERT_TRUE(importer.GetFullName(shortBuffer, sizeof shortBuffer));
  EXPECT_STREQ(shortBuffer, "My F");
}

TEST_F(TrueTypeImport, HintingTablesTakeTheGroupTheRatioNames) {
  const Imported f = Import(Fixture("vdmx.ttf"), kTTImportHinting);
  ASSERT_EQ(f.result, 0);
  const TTFONTINFO& tt = f.font->ttInfo;
  ASSERT_TRUE(tt.hasTriples);
  // Asserted, not just expected, because the lines below index both entries.
  ASSERT_EQ(tt.triples.size(), 2u);
  EXPECT_EQ(tt.triples[0].a, 20);
  EXPECT_EQ(tt.triples[0].b, 16);
  EXPECT_EQ(tt.triples[1].c, -5);
  EXPECT_EQ(tt.headerWord & (1 << 16), 1 << 16);
}

TEST_F(TrueTypeImport, OutlinesThatWouldOverrunTheBufferAreLeftOut) {
  const Imported f = Import(Fixture("huge.ttf"), 0);
  // One oversized outline is no failed table: the answer stays 0, the glyph keeps its advance, and
  // the glyph after it must carry none of the discarded points.
  ASSERT_EQ(f.result, 0);
  EXPECT_EQ(f.Named("huge")->NodeCount(), 0);
  EXPECT_EQ(f.Named("huge")->metrics[0].x, 900);
  EXPECT_EQ(f.Named("small")->NodeCount(), 5);  // the next glyph is whole
}

TEST_F(TrueTypeImport, FormatTwelveGroupsStayWithinUnicode) {
  TTF_IMPORTER importer(Fixture("astral.ttf").string());
  FONT* font = nullptr;
  ASSERT_EQ(importer.ImportFont(font, nullptr, 0), 0);
  std::unique_ptr<FONT> owned(font);
  // The backward group and the one running to 0xFFFFFFFF were read and walked in bounds.
  const TTcmapSubtable* map = importer.GetFont()->GetCmap()->FindSubtable(0, 4);
  ASSERT_NE(map, nullptr);
  // The faulty groups are kept as read, so the limit to Unicode has to be applied when the groups
  // are walked.
  EXPECT_EQ(map->groups.size(), 4u);
  for (int32_t i = 0; i < font->GlyphCount(); ++i)
    for (int32_t k = 0; k < font->GetGlyph(i)->UnicodeCount(); ++k)
      EXPECT_LE(static_cast<uint32_t>(font->GetGlyph(i)->GetUnicode(k)), 0x10FFFFu);
  // The overlong group still gives its valid codes; the loop alone would also pass if the group
  // had been thrown away.
  EXPECT_GE(font->GetGlyph(1)->FindUnicode(0x10FFF0), 0);
}

TEST_F(TrueTypeImport, TheMapOfAllPlanesIsTaken) {
  const Imported f = Import(Fixture("planes.ttf"), kTTImportTeachNames);
  ASSERT_EQ(f.result, 0);
  EXPECT_EQ(f.Named("mathA")->UnicodeCount(), 1);
  EXPECT_EQ(f.Named("mathA")->GetUnicode(0), 0x1D400);
  const GLYPH* both = f.Named("both");
  // Both codes of the glyph are kept, the BMP one first.
  ASSERT_EQ(both->UnicodeCount(), 2);
  EXPECT_EQ(both->GetUnicode(0), 0x2200);
  EXPECT_EQ(both->GetUnicode(1), 0x1D401);
  // The codes of the BMP still fill the encoding and teach the names.
  EXPECT_STREQ(f.font->encoding->NameAt(0xE9), "eacute");
  EXPECT_STREQ(f.font->encoding->NameAt(0x41), "myA");
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  const int32_t taught = table->FindName("myA");
  ASSERT_GE(taught, 0);
  EXPECT_EQ(table->EntryAt(taught)->code, 0x41);
}

TEST_F(TrueTypeImport, AFontOfACollectionImportsLikeTheFontAlone) {
  const std::vector<uint8_t> bytes = FileBytes(Fixture("pair.ttc"));
  ASSERT_EQ(U32At(bytes, 8), 2u);
  TTF_IMPORTER importer(Fixture("pair.ttc").string());
  // A collection lists its fonts' offsets from byte 12, four bytes each, so the second is at 12 +
  // 4 = 16. The offset has to be set before ImportFont, which reads the font's directory there.
  importer.fontOffset = U32At(bytes, 16);
  FONT* created = nullptr;
  ASSERT_EQ(importer.ImportFont(created, nullptr, kTTImport1000Units), 0);
  std::unique_ptr<FONT> font(created);
  const Imported alone = Import(Fixture("basic.ttf"), kTTImport1000Units);
  EXPECT_STREQ(font->info.fontName, alone.font->info.fontName);
  ASSERT_EQ(font->GlyphCount(), alone.font->GlyphCount());
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    EXPECT_STREQ(font->GetGlyph(i)->Name(), alone.Glyph(i)->Name());
    EXPECT_EQ(Nodes(*font->GetGlyph(i)), Nodes(*alone.Glyph(i)));
  }
}

TEST_F(TrueTypeImport, AutoHintingAndTaughtNames) {
  const Imported f = Import(Fixture("basic.ttf"), kTTImportAutoHint | kTTImportTeachNames);
  ASSERT_EQ(f.result, 0);
  // The box glyph has two vertical stems to find.
  EXPECT_TRUE(f.Named("A")->HasData(4));
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  // The name taught is the cleaned one the glyph ends up with, paired with the glyph's code 0x42.
  const int32_t taught = table->FindName("A_B_1_");
  ASSERT_GE(taught, 0);
  EXPECT_EQ(table->EntryAt(taught)->code, 0x42);
}

}  // namespace
