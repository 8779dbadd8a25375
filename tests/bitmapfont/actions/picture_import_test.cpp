// Place Into Font: a sheet of letters rendered by FreeType becomes the glyphs of a bitmap
// font, each with FreeType's bitmap at FreeType's place, names and values in reading order,
// and the part of the sheet's outline that lies in its cell.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/actions/picture_import.h"
#include "../model/font_fixture.h"
#include "foundation/name_range.h"
#include "glyph_sheet.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/core/app_settings.h"
#include "platform/test/support/test_support.h"

namespace {

// Oblique sans at 200 pixels to the em and the calligraphic face at 125, a space among them.
const std::vector<glyphsheet::RowSpec> kRows = {
    {glyphsheet::kObliqueFont, 200, U"Aby&Qj ,fW"},
    {glyphsheet::kCalligraphicFont, 125, U"RgfzTk"},
};
// The names of those characters in the glyph list, in reading order.
const std::vector<std::string> kNames = {"A", "b", "y", "ampersand", "Q", "j", "space", "comma",
                                         "f", "W", "R", "g", "f", "z", "T", "k"};

// One string a row, most significant bit first and without the padding, in the digits 1 and 0 so
// that it compares directly with the rows of the drawn sheet.
std::vector<std::string> GlyphRows(const CGlyph& g) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < g.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < g.Width(); ++x)
      row += (g.Bits()[y * g.RowBytes() + x / 8] & (0x80 >> (x % 8))) ? '1' : '0';
    rows.push_back(row);
  }
  return rows;
}

// Renders the sheet anew for each test and imports it through the application's settings, which a
// test changes before calling Import. The cells, the drawn records and kNames run in the same
// order, so one index serves all three.
struct ImportFixture : ::testing::Test {
  FontWorld world;
  plat::ScopedAppSettings settings;
  CNameTable names;
  glyphsheet::Sheet sheet;

  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
    // rely on a full sheet.
    if (!glyphsheet::Available()) GTEST_SKIP() << "fonts-dejavu-core and fonts-urw-base35 needed";
    ASSERT_TRUE(names.ReadNameTable((lumitest::SourceDir() / "data" / "mapping" / "glyphnames.txt").string()));
    sheet = glyphsheet::MakeSheet(kRows);
    // The rows hold 10 and 6 characters, the space included, which makes 16 cells. A mismatch here
    // would shift every later comparison by index.
    ASSERT_EQ(sheet.cells.size(), kNames.size());
    settings->ImageImport.MetricsGenerationMode = 2;  // bearings left as placed
  }
  // The list of name ranges is global. Emptying it here, even after a failed assertion, keeps one
  // test's ranges from being found by the next.
  void TearDown() override { FreeNameRanges(); }

  // Without a target it builds a font and returns it. With one it fills the caller's font and
  // returns null, so the result must not be used then.
  std::unique_ptr<CBmpFont> Import(const COutlineContour* outline = nullptr, int32_t resolution = 0,
                                   CBmpFont* into = nullptr) {
    std::unique_ptr<CBmpFont> made;
    if (!into) {
      made = std::make_unique<CBmpFont>(sheet.image.get());
      made->SetResolution(600, 600);
      // 24 points at 600 dots to the inch are 24 * 600 / 72 = 200 pixels to the em, the size of
      // the sheet's first row.
      made->dimensions.SetPointSize(24, 240);
      into = made.get();
    }
    CPictureImport import(1, into, sheet.cells.data(), static_cast<int32_t>(sheet.cells.size()), nullptr, 0,
                          sheet.image.get(), outline, resolution);
    import.Run();
    EXPECT_EQ(import.ErrorCode(), 0);
    return made;
  }
};

TEST_F(ImportFixture, EachCellBecomesFreeTypesBitmapAtItsPlace) {
  auto font = Import();
  ASSERT_EQ(font->GlyphCount(), static_cast<int32_t>(sheet.cells.size()));
  for (int32_t k = 0; k < font->GlyphCount(); ++k) {
    const CGlyph& g = *font->GetGlyph(k);
    const glyphsheet::Drawn& d = sheet.drawn[static_cast<size_t>(k)];
    EXPECT_EQ(GlyphRows(g), d.rows) << "glyph " << k;
    // The space has no ink and so no place to compare; its advance is still checked below.
    if (!d.rows.empty()) {
      EXPECT_EQ(g.XOffset(), d.left) << k;
      // YOffset is the bottom edge measured upwards from the baseline, while the drawn top counts
      // downwards. With an offset of -40 and a height of 150 the top lies 110 above the baseline,
      // so the drawn top is -110.
      EXPECT_EQ(-(g.YOffset() + g.Height()), d.top) << k;
    }
    EXPECT_EQ(g.Advance(), d.advance) << k;
    // Glyphs 0 to 9 come from the first row and the others from the second. Each keeps the size of
    // its own row, although the font itself stands at 200.
    EXPECT_EQ(g.PpmX(), k < 10 ? 200 : 125) << k;
  }
  EXPECT_EQ(font->modified, 1);
}

TEST_F(ImportFixture, NamesAndValuesFollowReadingOrderInEveryMode) {
  LUMI_REQUIRE_PYTHON("fontTools.agl");
  std::string list;
  for (const std::string& n : kNames) list += n + "\n";
  // Asks fontTools for the value of each name. A name that maps to several characters prints -1,
  // so the output stays at one number a name and the indexes stay in step.
  const auto out = lumitest::RunPython(R"(
import sys
from fontTools import agl
for n in sys.stdin.read().split():
    u = agl.toUnicode(n)
    print(ord(u) if len(u) == 1 else -1)
)", {}, list);
  ASSERT_TRUE(out);
  std::vector<int32_t> agl;
  std::istringstream in(*out);
  for (int32_t v; in >> v;) agl.push_back(v);
  ASSERT_EQ(agl.size(), kNames.size());

  // A range two names short: the last two cells get no name and no value.
  auto* range = new NAMERANGE;
  range->SetName("Sheet");
  range->names.assign(kNames.begin(), kNames.end() - 2);
  NameRangeList().emplace_back(range);

  auto& o = settings->ImageImport;
  const int32_t n = static_cast<int32_t>(kNames.size());
  // Mode 1 takes names from the range and values from those names, 2 numbers values only, 3 builds
  // names from the template and gives the index as the value, and 4 assigns neither. All options
  // are set in every mode, which shows that a mode ignores those that aren't its own.
  for (int32_t mode : {1, 2, 3, 4}) {
    o.AssignMode = mode;
    o.NameRange = "Sheet";
    o.StartUnicodesFrom = 0x3B0;
    o.Prefix = "uni";
    o.Suffix = "";
    o.NameIndexStartFrom = 0x41;
    o.NameIndexNumericBase = 3;
    o.NameIndexDigits = 4;
    auto font = Import();
    ASSERT_EQ(font->GlyphCount(), n);
    for (int32_t k = 0; k < n; ++k) {
      const CGlyph& g = *font->GetGlyph(k);
      std::string name = g.GetName();
      std::vector<int32_t> codes;
      for (int32_t i = 0; i < g.CodeCount(); ++i) codes.push_back(g.CodeAt(i));
      if (mode == 1) {
        // The range covers the first 14 of the 16 cells. The cells past its end must come out
        // empty and not reuse a name.
        const bool named = k < n - 2;
        EXPECT_EQ(name, named ? kNames[static_cast<size_t>(k)] : "") << k;
        EXPECT_EQ(codes, named ? std::vector<int32_t>{agl[static_cast<size_t>(k)]} : std::vector<int32_t>{})
            << kNames[static_cast<size_t>(k)];
      } else if (mode == 2) {
        EXPECT_EQ(name, "");
        EXPECT_EQ(codes, std::vector<int32_t>{0x3B0 + k});
      } else if (mode == 3) {
        char expected[16];
        // Numeric base 3 writes the index in uppercase hexadecimal, here padded to 4 digits: the
        // first cell is uni0041 and the last uni0050.
        std::snprintf(expected, sizeof expected, "uni%04X", 0x41 + k);
        EXPECT_EQ(name, expected);
        EXPECT_EQ(codes, std::vector<int32_t>{0x41 + k});
      } else {
        EXPECT_EQ(name, "");
        EXPECT_TRUE(codes.empty());
      }
    }
  }
}

TEST_F(ImportFixture, SkippedEmptyCellsKeepTheOrdinalsOfTheRest) {
  settings->ImageImport.SkipEmpty = 1;
  settings->ImageImport.AssignMode = 2;
  settings->ImageImport.StartUnicodesFrom = 0x100;
  auto font = Import();
  // Only the space is left out, so 15 glyphs remain. Values follow the cell's ordinal and not the
  // glyph's index: the comma is glyph 6 but cell 7, hence 0x107.
  ASSERT_EQ(font->GlyphCount(), static_cast<int32_t>(kNames.size()) - 1);
  EXPECT_EQ(font->GetGlyph(5)->CodeAt(0), 0x105);  // j
  EXPECT_EQ(font->GetGlyph(6)->CodeAt(0), 0x107);  // the comma, after the skipped space
}

TEST_F(ImportFixture, ValuesPastTheBasicPlaneNameTheGlyphsInsteadOfWrappingRound) {
  settings->ImageImport.AssignMode = 2;
  settings->ImageImport.StartUnicodesFrom = 0xFFFE;
  auto font = Import();
  ASSERT_EQ(font->GlyphCount(), static_cast<int32_t>(kNames.size()));
  // Codes are 16 bits wide. Cell 0 gets 0xFFFE as its code, cell 1 falls on 0xFFFF and gets
  // neither code nor name, and from cell 2 on the value appears in the name instead: 0xFFFE + 15 =
  // 0x1000D.
  struct Expected {
    int32_t glyph;
    int32_t codes;
    const char* name;
  } cases[] = {{0, 1, ""}, {1, 0, ""}, {2, 0, "u10000"}, {15, 0, "u1000D"}};
  for (const Expected& c : cases) {
    const CGlyph& g = *font->GetGlyph(c.glyph);
    EXPECT_EQ(g.CodeCount(), c.codes) << c.glyph;
    // EXPECT_STREQ tells a null pointer from an empty string; here both stand for a glyph without
    // a name.
    EXPECT_STREQ(g.GetName() ? g.GetName() : "", c.name) << c.glyph;
  }
  EXPECT_EQ(font->GetGlyph(0)->CodeAt(0), 0xFFFE);
}

TEST_F(ImportFixture, ExistingGlyphsReceiveTheirCells) {
  // With replace 0 the old glyph is kept as a copy and the count grows to 17; with replace 1 its
  // bitmap is given up and the count is 16. Either way one cell goes into the existing glyph, so
  // only 15 are added as new ones.
  struct Case {
    int32_t replace;
    int32_t assignMode;
    const char* existingName;
    int16_t existingCode;
    int32_t glyphs;          // after the import
    const char* copyName;    // the old glyph kept under a new name, or none
  };
  const Case cases[] = {
      {0, 1, "abc", 0x2000, 16 + 1, "abc.001"},
      {1, 1, "abc", 0x2000, 16, nullptr},
      {0, 2, "old", 0x41, 16 + 1, "old.001"},  // matched by value
  };
  for (const Case& c : cases) {
    // The first cell is named abc.
    auto* range = new NAMERANGE;
    range->SetName("Sheet");
    range->names = kNames;
    range->names[0] = "abc";
    NameRangeList().emplace_back(range);
    // The settings persist from case to case, so every option a case depends on is set again.
    auto& o = settings->ImageImport;
    o.Replace = c.replace;
    o.AssignMode = c.assignMode;
    o.NameRange = "Sheet";
    o.StartUnicodesFrom = 0x41;

    CBmpFont font(sheet.image.get());
    font.SetResolution(600, 600);
    font.dimensions.SetPointSize(24, 240);
    CGlyph* old = MakeGlyph(c.existingName, {"XX", "XX"}, 0, 0, 9);
    old->AddCode(c.existingCode);
    font.AddGlyph(old);
    Import(nullptr, 0, &font);
    ASSERT_EQ(font.GlyphCount(), c.glyphs);
    // The cell's bitmap goes into the glyph that was already there, at index 0, which keeps its
    // own name and code. In the first case that is 0x2000, which the import did not assign.
    const CGlyph* merged = font.GetGlyph(0);
    EXPECT_STREQ(merged->GetName(), c.existingName);
    // The table holds signed values and CodeAt is compared as unsigned, so the cast keeps both
    // sides of one type.
    EXPECT_EQ(merged->CodeAt(0), static_cast<uint16_t>(c.existingCode));
    EXPECT_EQ(GlyphRows(*merged), sheet.drawn[0].rows);
    if (c.copyName) {
      const CGlyph* copy = font.FindGlyph(c.copyName);
      ASSERT_NE(copy, nullptr) << c.copyName;
      // The value stays with the merged glyph. A copy that kept it too would leave two glyphs
      // claiming one character.
      EXPECT_EQ(copy->CodeCount(), 0);
      EXPECT_EQ(GlyphRows(*copy), (std::vector<std::string>{"11", "11"}));
    }
    // The next case adds another range called Sheet, so this one has to go first.
    FreeNameRanges();
  }
}

TEST_F(ImportFixture, OutlinePartsRasteriseToTheBitmaps) {
  // The sheet traced along its pixel edges, y downwards, 10 units to the pixel.
  COutlineContour outline;
  outline.TracePixels(*sheet.image, 100, 100, 1000, false);
  ASSERT_GT(outline.PointCount(), 0);
  // The resolution matches the one the outline was traced at. It tells the import how outline
  // units relate to sheet pixels: 1000 / 100 = 10 units each.
  auto font = Import(&outline, 100);
  CBlackWhiteRasterizer bw;
  for (int32_t k = 0; k < font->GlyphCount(); ++k) {
    const CGlyph& g = *font->GetGlyph(k);
    // An empty cell must get no outline either, and there is nothing to draw for it.
    if (g.HasNoImage()) {
      EXPECT_FALSE(g.HasOutline()) << k;
      continue;
    }
    ASSERT_TRUE(g.HasOutline()) << k;
    // Drawn at the glyph's own pixel size, 200 or 125, as the cells of the two rows differ in
    // scale. The caller owns the returned pixmap, hence the unique_ptr.
    std::unique_ptr<CPixMap> drawn(g.Outline()->Rasterize(g.PpmX(), g.PpmY(), 0, bw, 1, 0));
    ASSERT_TRUE(drawn) << k;
    // Shrinks the bounds to the ink, so that they can be compared with the glyph's box.
    drawn->TrimToContent(true);
    const plat::Rect& b = drawn->GetBounds();
    EXPECT_EQ(b.left, g.XOffset()) << k;
    // The pixmap's y runs downwards and the glyph's offset upwards, so the bottom edge is the
    // offset with its sign changed.
    EXPECT_EQ(b.bottom, -g.YOffset()) << k;
    std::vector<std::string> rows;
    for (int32_t y = b.top; y < b.bottom; ++y) {
      std::string row;
      for (int32_t x = b.left; x < b.right; ++x) row += drawn->GetPixel(x, y) ? '1' : '0';
      rows.push_back(row);
    }
    EXPECT_EQ(rows, GlyphRows(g)) << k;
  }
}

// A name ending in a dot and three digits counts on from that number, any other name starts at
// .001, and numbers already taken are stepped over. So x.009 passes the taken .010 and becomes
// x.011. The longest result is 251 + 4 = 255 characters. An empty name stays empty.
TEST(UniqueGlyphName, Forms) {
  const std::set<std::string> taken = {"abc.001", "x.009", "x.010"};
  struct Case {
    std::string name, unique;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc.002"},
      {"abc.007", "abc.008"},
      {"x.009", "x.011"},
      {"a.b1", "a.b1.001"},        // not three digits
      {"%d.99x", "%d.99x.001"},    // the base is taken literally
      {std::string(300, 'n'), std::string(251, 'n') + ".001"},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueGlyphName(c.name, taken), c.unique) << c.name;
}

}  // namespace

namespace {

// A sheet of one dot, placed as the cell at the ordinal with the settings as they are.
struct OneCellSheet {
  CPixMap sheet{plat::Rect{0, 0, 8, 8}, 1};
  SCellRecord cell;

  explicit OneCellSheet(uint16_t ordinal) {
    // The dot keeps the cell from being empty.
    sheet.SetPixel(3, 3, 1);
    cell.right = cell.bottom = 8;
    cell.baseline = 6;
    cell.advance = 5;
    // The ordinal is set apart from the cell's place in the array, which is always 0 here, so the
    // tests can show that numbering follows the ordinal.
    cell.ordinal = ordinal;
  }
  std::unique_ptr<CBmpFont> Import() {
    auto font = std::make_unique<CBmpFont>(&sheet);
    CPictureImport(1, font.get(), &cell, 1, nullptr, 0, &sheet, nullptr, 0).Run();
    return font;
  }
};

TEST(PictureImportNames, TemplateForms) {
  FontWorld world;
  plat::ScopedAppSettings settings;
  OneCellSheet one(2);
  struct Case {
    std::string prefix, suffix;
    int32_t start, base, digits;
    std::string name;
  };
  // The number is the start plus the ordinal of 2, written in decimal, octal or hexadecimal for
  // bases 1, 2 and 3. So 7 + 2 = 9 gives 009 and then 11, and 255 + 2 = 257 gives 101 after 61
  // zeros. In the last row the prefix alone fills the 79 characters, and the number is cut off.
  const Case cases[] = {
      {"g", ".alt", 7, 1, 3, "g009.alt"},
      {"%s%n", "%d", 7, 2, 0, "%s%n11%d"},    // prefix and suffix are never formats; digits at least 1
      {"x", "", 255, 3, 99, "x" + std::string(61, '0') + "101"},  // at most 64 digits
      {std::string(100, 'p'), "", 1, 1, 1, std::string(79, 'p')},  // at most 79 characters
  };
  for (const Case& c : cases) {
    auto& o = settings->ImageImport;
    o.AssignMode = 3;
    o.Prefix = c.prefix;
    o.Suffix = c.suffix;
    o.NameIndexStartFrom = c.start;
    o.NameIndexNumericBase = c.base;
    o.NameIndexDigits = c.digits;
    auto font = one.Import();
    ASSERT_EQ(font->GlyphCount(), 1);
    EXPECT_EQ(std::string(font->GetGlyph(0)->GetName()), c.name) << c.prefix;
  }
}

TEST(PictureImportNumbering, UnicodeIndexesStepOverTheControlCharacters) {
  struct Case {
    int32_t start, cells;
    int64_t first, last;
  };
  // Numbering leaves out 0x7F to 0x9F, which are 0x21 values. For 108 cells from 0x41 the last
  // would be 0xAC; it lies past 0x7E, so it becomes 0xAC + 0x21 = 0xCD. The controls below 0x20
  // are not skipped: a start of 0 gives 0.
  const Case cases[] = {
      {0x41, 108, 0x41, 0xCD},  // a 9 x 12 sheet from A
      {0x20, 95, 0x20, 0x7E},   // printable ASCII, just
      {0x20, 96, 0x20, 0xA0},
      {0, 200, 0, 0xE8},
      {0x7F, 3, 0xA0, 0xA2},  // a start on a control character moves past them
      {0x9F, 1, 0xA0, 0xA0},
      {0xA0, 4, 0xA0, 0xA3},
      {0x4E00, 108, 0x4E00, 0x4E6B},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> values;
    for (int32_t k = 0; k < c.cells; ++k) values.push_back(NumberedUnicode(c.start, k));
    EXPECT_EQ(values.front(), c.first) << std::hex << c.start;
    EXPECT_EQ(values.back(), c.last) << std::hex << c.start;
    for (size_t k = 0; k < values.size(); ++k) {
      EXPECT_FALSE(values[k] >= 0x7F && values[k] <= 0x9F) << std::hex << c.start << " gives " << values[k];
      if (k > 0) {
        // Neighbours differ by 1 except across the gap, where 0xA0 - 0x7E = 0x22. This also rules
        // out repeated values.
        EXPECT_EQ(values[k] - values[k - 1], values[k - 1] == 0x7E ? 0x22 : 1) << std::hex << values[k];
      }
    }
  }

  // The import numbers its glyphs so: the cell at ordinal 3 from U+007D.
  FontWorld world;
  plat::ScopedAppSettings settings;
  settings->ImageImport.AssignMode = 2;
  settings->ImageImport.StartUnicodesFrom = 0x7D;
  auto font = OneCellSheet(3).Import();
  ASSERT_EQ(font->GlyphCount(), 1);
  ASSERT_EQ(font->GetGlyph(0)->CodeCount(), 1);
  // Ordinals 0 to 3 count 0x7D, 0x7E, 0xA0, 0xA1.
  EXPECT_EQ(font->GetGlyph(0)->CodeAt(0), 0xA1);
}

TEST(ShippedNameRanges, NameTheCharactersTheirCaptionsPromise) {
  CNameTable table;
  ASSERT_TRUE(table.ReadNameTable((lumitest::SourceDir() / "data" / "mapping" / "glyphnames.txt").string()));
  LoadNameRanges((lumitest::SourceDir() / "data").string() + "/");
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", lower = "abcdefghijklmnopqrstuvwxyz", digits = "0123456789",
                    punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  // In the order the dialog lists them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Digits 0-9", digits},
      {"Lowercase a-z", lower},
      {"Punctuation (ASCII)", punctuation},
      {"Uppercase A-Z", upper},
      {"Whole sheet a-z A-Z 0-9 punctuation", lower + upper + digits + punctuation},
      {"Whole sheet A-Z a-z 0-9 punctuation", upper + lower + digits + punctuation},
  };
  const auto& ranges = NameRangeList();
  // Must hold before the loop, which indexes both lists together.
  ASSERT_EQ(ranges.size(), expected.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_STREQ(ranges[i]->name, expected[i].first.c_str());
    std::string named;
    for (const std::string& name : ranges[i]->names) {
      const uint16_t value = table.UnicodeForName(name.c_str(), false);
      // A value outside ASCII becomes a question mark, so the string keeps one byte a name and a
      // mismatch shows at the right position.
      named += value < 0x80 ? static_cast<char>(value) : '?';
    }
    EXPECT_EQ(named, expected[i].second) << expected[i].first;
  }
  // This test has no fixture to empty the global list after it.
  FreeNameRanges();
}

}  // namespace
