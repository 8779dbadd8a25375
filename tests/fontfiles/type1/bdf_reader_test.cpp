/*
 * Feeds BDF texts to ReadBDF through ReadText and checks the result code, its message and the font
 * that comes back. Small handwritten fonts cover the fields, the refusals, files that are cut
 * short, the memory a read may take and the loose spellings that are accepted. The last test
 * converts installed X11 fonts to BDF and compares each encoded glyph with FreeType's reading, or
 * skips when the fonts or the converter are absent. A result of 0 means success, so result starts
 * at 1 and a read that never sets it fails the check.
 */
#include "fontfiles/type1/bdf_reader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bdf_fixtures.h"
#include "child_cost.h"
#include "test_support.h"

namespace {

using bdftest::kGlyph;
using bdftest::ReadText;
using bdftest::kHeader;
using bdftest::kMinimal;

}  // namespace

TEST(ReadBDF, MinimalFont) {
  int32_t result = 1;
  auto font = ReadText(kMinimal, result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->name, "-Test-Font");
  EXPECT_EQ(font->pointSize, 12);
  EXPECT_EQ(font->yResolution, 72);
  // The descent is the bounding box's y offset with its sign turned: -1 gives 1.
  EXPECT_EQ(font->descent, 1);
  ASSERT_EQ(font->glyphs.size(), 1u);
  const BDFGLYPH& g = font->glyphs[0];
  EXPECT_EQ(g.name, "A");
  EXPECT_EQ(g.code, 65);
  EXPECT_EQ(g.dwidthX, 9);
  EXPECT_EQ(g.swidthX, 500);
  EXPECT_EQ(g.xOffset, 1);
  EXPECT_EQ(g.yOffset, -1);
  EXPECT_EQ(g.bitmap, (std::vector<uint8_t>{0x81, 0xFF}));
  EXPECT_STREQ(BDFMessage(result), "BDF font imported properly");
}

// Each text is valid up to the line under test, so the code comes from that line. Several causes
// share -100, among them an unknown line, an overlong one and bitmaps that are too big, so there
// the code alone does not tell which check refused the text.
TEST(ReadBDF, ResultCodes) {
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
  };
  const std::string noFont = "STARTFONT 2.1\n";
  const Case cases[] = {
      {"empty", "", -1},
      {"no header", "FONT x\n", -1},
      {"size before font", noFont + "SIZE 12 72 72\n", -2},
      {"box before size", noFont + "FONT x\nFONTBOUNDINGBOX 1 1 0 0\n", -3},
      {"two bits", noFont + "FONT x\nSIZE 12 72 72 2\n", -13},
      {"bad header line", noFont + "FONT x\nSIZE 12 72 72\nWHAT\n", -100},
      {"glyph line before CHARS", noFont + "STARTPROPERTIES 0\nENDPROPERTIES\nSTARTCHAR a\n", -5},
      {"bitmap without BBX", kHeader + "STARTCHAR a\nBITMAP\n", -8},
      {"negative BBX", kHeader + "STARTCHAR a\nBBX -1 2 0 0\n", -8},
      {"encoding outside a glyph", kHeader + "STARTCHAR a\nENDCHAR\nENCODING 5\n", -6},
      {"width before any glyph", kHeader + "DWIDTH 5 0\n", -6},
      {"box before any glyph", kHeader + "BBX 5 5 0 0\n", -6},
      // It would resize the last glyph under the bitmap already read.
      {"box after a glyph's end", kHeader + kGlyph + "BBX 1 1 0 0\n", -6},
      {"unknown glyph line", kHeader + "STARTCHAR a\nWHAT\n", -100},
      {"line over 64 KB", kHeader + "COMMENT " + std::string(70000, 'x') + "\n", -100},
      {"huge bitmaps", kHeader + "STARTCHAR a\nBBX 32767 32767 0 0\nBITMAP\nENDCHAR\n", -100},
      {"size with four words", noFont + "FONT x\nSIZE 12 72 72 2 9\nCHARS 1\n" + kGlyph + "ENDFONT\n", 0},
      {"properties ignored",
       noFont + "STARTPROPERTIES 2\n_XFREE86_GLYPH_RANGES 1\nWHAT\nENDPROPERTIES\nCHARS 1\n" + kGlyph + "ENDFONT\n", 0},
      {"CHARS beyond reason", noFont + "CHARS 4294967295\n" + kGlyph + "ENDFONT\n", 0},
      // A count that does not match is not a cut: the file said where it ends.
      {"fewer glyphs than CHARS, then ENDFONT", noFont + "CHARS 9\n" + kGlyph + "ENDFONT\n", 0},
  };
  for (const Case& c : cases) {
    int32_t result = 1;
    auto font = ReadText(c.text, result);
    EXPECT_EQ(result, c.result) << c.what;
    // A failed read can still hand back a font, so freeing depends on the pointer and not on the
    // result.
    if (font) FreeBDFFont(*font);
  }
  EXPECT_STREQ(BDFMessage(-13), "BDF Font Error: Font is not black-white which is not supported by Korvane Vodedi");
  EXPECT_STREQ(BDFMessage(-42), "BDF Font Error: Unknown error");
}

TEST(ReadBDF, FilesEndingBeforeTheFontIsWholeFail) {
  for (const bdftest::CutShort& c : bdftest::CutShortFonts()) {
    int32_t result = 1;
    auto font = ReadText(c.text, result);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_STREQ(BDFMessage(result), c.message) << c.what;
  }
  // What arrived still comes back, for the caller to free.
  int32_t result = 1;
  // Index 3 is the font cut after 482 whole glyphs of a claimed 4121. Reordering the fixtures
  // would change what is tested here.
  auto font = ReadText(bdftest::CutShortFonts()[3].text, result);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphs.size(), 482u);
}

TEST(ReadBDF, BitmapsArePaidForByTheFilesBytes) {
  // Glyphs that ask for far bigger bitmaps than their rows could ever fill: the allocations
  // stop at the file's own length, long before the boxes' 64 MB.
  std::string text = "STARTFONT 2.1\nFONT x\nSIZE 12 72 72\nCHARS 32\n";
  // Each box needs 16384 / 8 x 1024 bytes, or 2 MB, yet brings a single byte of rows.
  for (int i = 0; i < 32; ++i) text += "STARTCHAR a\nBBX 16384 1024 0 0\nBITMAP\nFF\nENDCHAR\n";
  text += "ENDFONT\n";
  // The read runs in a child process so that its peak memory can be measured apart from this
  // one's.
  const lumitest::ChildCost cost = lumitest::CostInChild([&text] {
    int32_t result = 1;
    auto font = ReadText(text, result);
    return result;
  });
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, kBdfBadLine);
  // 8 MB is room for four of the 32 bitmaps, so a reader that allocated them all would fail here.
  EXPECT_LT(cost.peakBytes, 8 << 20);

  // Whole rows take two digits a byte: a font whose bitmaps need half its length reads.
  std::string rows = "STARTFONT 2.1\nFONT x\nSIZE 12 72 72\nCHARS 1\nSTARTCHAR a\nBBX 2048 64 0 0\nBITMAP\n";
  // A row of 2048 pixels is 256 bytes, hence 512 digits. The 64 rows make 16384 bytes of bitmap
  // out of 32768 digits, close to the most a file can honestly ask for.
  for (int r = 0; r < 64; ++r) rows += std::string(512, 'A') + "\n";
  rows += "ENDCHAR\nENDFONT\n";
  int32_t result = 1;
  auto font = ReadText(rows, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(font->glyphs[0].bitmap, std::vector<uint8_t>(256 * 64, 0xAA));
}

TEST(ReadBDF, RowsWidthsAndLineBreaks) {
  int32_t result = 1;
  // CR LF, LF CR, comments, blank lines, a last line without a break.
  const std::string text =
      "# leading\r\nSTARTFONT 2.1\n\rFONT  a   b\r\n\r\nSIZE 12 72 72\nFONTBOUNDINGBOX 8 2 0 0\nCHARS 2\n"
      "\x1A junk\nSTARTCHAR one  two\nENCODING -1\nBBX 4 2 0 0\nBITMAP\nF0FF\n9\n7\nENDCHAR\n"
      "STARTCHAR\nENCODING 66\nBBX 9 1 0 0\nBITMAP\nzz8\nENDCHAR\nENDFONT";
  auto font = ReadText(text, result);
  // The closing ENDFONT has no line break after it and must still count, or the read would end as
  // a file cut short.
  ASSERT_EQ(result, 0);
  // A run of blanks between words becomes one space, here and in the glyph name below.
  EXPECT_EQ(font->name, "a b");
  ASSERT_EQ(font->glyphs.size(), 2u);
  const BDFGLYPH& first = font->glyphs[0];
  EXPECT_EQ(first.name, "one two");
  EXPECT_EQ(first.code, -1);
  EXPECT_EQ(first.dwidthX, 4);  // from BBX without DWIDTH
  // A box 4 pixels wide takes one byte a row. F0FF keeps F0, the lone 9 fills the high half and
  // gives 0x90, and the row 7 lies past the height of 2.
  EXPECT_EQ(first.bitmap, (std::vector<uint8_t>{0xF0, 0x90}));  // extra digits and rows ignored
  const BDFGLYPH& second = font->glyphs[1];
  EXPECT_EQ(second.name, "");
  EXPECT_EQ(second.bytesPerRow, 2);
  EXPECT_EQ(second.bitmap, (std::vector<uint8_t>{0x00, 0x80}));  // other characters count as 0
}

TEST(ReadBDF, LongLinesAcrossBlocks) {
  int32_t result = 1;
  // Lines that straddle the 64 KB block boundary still arrive whole.
  std::string text = kHeader;
  while (text.size() < 65536 - 10) text += "COMMENT " + std::string(1000, 'c') + "\n";
  // The 77-byte header and 65 comments of 1009 bytes make 65662 bytes, so the block boundary falls
  // inside the last comment. If its tail were taken for a new line, it would be an unknown one.
  text += kGlyph + "ENDFONT\n";
  auto font = ReadText(text, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(font->glyphs.size(), 1u);
  EXPECT_EQ(font->glyphs[0].bitmap, (std::vector<uint8_t>{0x81, 0xFF}));
}

namespace {

// A glyph in the form the reader gives its bitmaps, so that the two can be compared byte for byte.
struct FtGlyph {
  int32_t left, top, width, rows, advance;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, bits past the width cleared
};

// Every encoded glyph as FreeType reads the file.
std::map<uint32_t, FtGlyph> FreeTypeGlyphs(FT_Library lib, const std::string& path) {
  // Stays empty when the face cannot be opened, which the caller then sees as a wrong glyph count.
  std::map<uint32_t, FtGlyph> out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) return out;
  // FreeType selects a Unicode charmap by itself; a font without one has none active, and the walk
  // over the codes would find nothing.
  if (!face->charmap && face->num_charmaps) FT_Set_Charmap(face, face->charmaps[0]);
  FT_UInt gindex = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &gindex); gindex; code = FT_Get_Next_Char(face, code, &gindex)) {
    if (FT_Load_Glyph(face, gindex, FT_LOAD_DEFAULT)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    FtGlyph g{face->glyph->bitmap_left, face->glyph->bitmap_top, static_cast<int32_t>(bm.width),
              static_cast<int32_t>(bm.rows), static_cast<int32_t>(face->glyph->advance.x >> 6), {}};
    const int32_t bpr = (g.width + 7) / 8;
    for (int32_t r = 0; r < g.rows; ++r) {
      // FreeType's rows may be padded, so the step between rows is pitch and not the bytes in use.
      const uint8_t* row = bm.buffer + r * bm.pitch;
      for (int32_t b = 0; b < bpr; ++b) {
        const int32_t keep = std::min(8, g.width - 8 * b);
        // Clears the bits past the width. For a width of 9 the second byte keeps one bit: 0xFF00
        // >> 1 is 0x7F80, whose low byte is 0x80.
        g.bits.push_back(static_cast<uint8_t>(row[b] & (0xFF00 >> keep)));
      }
    }
    out[static_cast<uint32_t>(code)] = std::move(g);
  }
  FT_Done_Face(face);
  return out;
}

}  // namespace

TEST(ReadBDF, MiscFixedFontsMatchFreeType) {
  const std::filesystem::path misc = "/usr/share/fonts/X11/misc";
  if (!std::filesystem::exists(misc / "6x13.pcf.gz") || !std::filesystem::exists("/usr/bin/pcf2bdf"))
    GTEST_SKIP() << "oracle not installed: xfonts-base and pcf2bdf";
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  lumitest::TempDir dir;
  for (const char* name : {"6x13", "9x15", "10x20", "18x18ja"}) {
    SCOPED_TRACE(name);
    const std::string pcf = (misc / (std::string(name) + ".pcf.gz")).string();
    const std::string bdf = (dir / (std::string(name) + ".bdf")).string();
    ASSERT_EQ(std::system(("/usr/bin/pcf2bdf -o '" + bdf + "' '" + pcf + "'").c_str()), 0);
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(bdf);
    int32_t result = 1;
    auto font = ReadText(std::string(bytes.begin(), bytes.end()), result);
    ASSERT_EQ(result, 0);
    std::map<uint32_t, const BDFGLYPH*> ours;
    // Glyphs with code -1 are left out because FreeType's walk over the charmap cannot reach them.
    // The map points into font->glyphs, so the font must outlive it.
    for (const BDFGLYPH& g : font->glyphs)
      if (g.code >= 0) ours[static_cast<uint32_t>(g.code)] = &g;
    // FreeType reads both the converted text and the original PCF, so a change made by the
    // conversion would show as well.
    for (const std::string& source : {bdf, pcf}) {
      const auto theirs = FreeTypeGlyphs(lib, source);
      ASSERT_EQ(theirs.size(), ours.size()) << source;
      for (const auto& [code, ft] : theirs) {
        // Checked first because ours[code] would insert a null pointer for a missing code.
        ASSERT_TRUE(ours.count(code)) << source << " code " << code;
        const BDFGLYPH& g = *ours[code];
        ASSERT_EQ(g.width, ft.width) << code;
        ASSERT_EQ(g.height, ft.rows) << code;
        ASSERT_EQ(g.xOffset, ft.left) << code;
        // BDF places the bottom of the box and FreeType its top, so the height is added: offset -1
        // and height 2 give a top of 1.
        ASSERT_EQ(g.yOffset + g.height, ft.top) << code;
        ASSERT_EQ(g.dwidthX, ft.advance) << code;
        ASSERT_EQ(g.bitmap, ft.bits) << source << " code " << code;
      }
    }
  }
  FT_Done_FreeType(lib);
}
