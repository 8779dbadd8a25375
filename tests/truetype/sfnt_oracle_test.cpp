// Fonts of Debian's font packages read and written again, checked with outside readers:
// fontTools decompiles every table as it was, FreeType loads every glyph as it was,
// ots-sanitize accepts what it accepted, and a second round gives the same bytes.
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/device_tables.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/kern_table.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/name_table.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/post_table.h"
#include "truetype/sfnt/ttf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <tuple>

using namespace sfnttest;
namespace fs = std::filesystem;

namespace {

// A write error is recorded without ending the test, so the readers still get to judge the bytes.
std::vector<uint8_t> WriteToMemory(TTF& font) {
  TTF_FILE_RAM out(1 << 16);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return FileBytes(out);
}

// Head's date, its adjustment and its directory checksum (which covers the date) zeroed.
std::vector<uint8_t> Masked(std::vector<uint8_t> b) {
  // The table count is at byte 4. The directory begins at byte 12 with 16 bytes for a table: tag,
  // checksum, offset and length.
  for (int i = 0; i < U16At(b, 4); ++i) {
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    if (std::string(b.begin() + at, b.begin() + at + 4) != "head") continue;
    const uint32_t head = U32At(b, at + 8);
    // Two writes a second apart differ in three places even for the same font: the date (8 bytes
    // at 28), the adjustment for the whole file that depends on it (4 bytes at 8) and head's
    // checksum in the directory. Differences elsewhere still show.
    std::fill(b.begin() + at + 4, b.begin() + at + 8, 0);
    std::fill(b.begin() + head + 8, b.begin() + head + 12, 0);
    std::fill(b.begin() + head + 28, b.begin() + head + 36, 0);
  }
  return b;
}

std::string FontToolsDifferences(const fs::path& original, const fs::path& written) {
  std::ifstream in(lumitest::SourceDir() / "tests/truetype/sfnt_fonttools_oracle.py");
  std::stringstream script;
  script << in.rdbuf();
  const auto out = lumitest::RunPython(script.str(), {original.string(), written.string()});
  if (!out) return "fontTools could not read the fonts";
  const std::string text = *out;
  // The script prints its findings and then "done", so what stands before the last "done" is the
  // list of differences, and an empty result means none. Text without that word is returned whole,
  // as the script did not reach its end.
  const size_t done = text.rfind("done");
  return done == std::string::npos ? text : text.substr(0, done);
}

// What FreeType makes of a glyph, in font units. The load error is part of it, so a glyph that
// fails in the same way before and after counts as unchanged.
struct FreeTypeGlyph {
  int error = 0;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Pos advance = 0;
  // FT_Vector has no comparison of its own, hence the lambda. std::equal with four iterators also
  // returns false when the lengths differ.
  bool operator==(const FreeTypeGlyph& o) const {
    auto samePoints = std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(),
                                 [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; });
    return error == o.error && samePoints && tags == o.tags && contours == o.contours && advance == o.advance;
  }
};

// FreeType reads the bytes in place, so they must outlive the face. A font it cannot open gives an
// empty list, which the caller meets as a difference in size when the other font opened.
std::vector<FreeTypeGlyph> FreeTypeGlyphs(FT_Library library, const std::vector<uint8_t>& bytes) {
  FT_Face face = nullptr;
  std::vector<FreeTypeGlyph> glyphs;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) return glyphs;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    FreeTypeGlyph g;
    // FT_LOAD_NO_SCALE gives font units without hinting, so points can be compared exactly.
    g.error = FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE);
    if (!g.error) {
      const FT_Outline& o = face->glyph->outline;
      // The outline lives in the face's glyph slot and is replaced by the next load, so it is
      // copied out here.
      g.points.assign(o.points, o.points + o.n_points);
      g.tags.assign(o.tags, o.tags + o.n_points);
      g.contours.assign(o.contours, o.contours + o.n_contours);
      g.advance = face->glyph->advance.x;
    }
    glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);
  return glyphs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline yields no extra line for a newline at the end, so text made with print compares equal
  // to a plain list of rows.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HaveOts() { return std::system("command -v ots-sanitize >/dev/null 2>&1") == 0; }

// The exit status carries the verdict, 0 for a font that ots-sanitize accepts; the sanitized font
// itself goes to /dev/null.
bool OtsAccepts(const fs::path& font) {
  const std::string command = "ots-sanitize '" + font.string() + "' /dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The warnings ots-sanitize gives about a font's cmap, one a line.
std::string OtsCmapWarnings(const fs::path& font) {
  const std::string out = lumitest::CommandOutput("ots-sanitize '" + font.string() + "' /dev/null 2>&1");
  std::string warnings;
  // Each match is cut at the end of its line. On a last line without a newline find gives npos,
  // and substr then takes the rest.
  for (size_t at = out.find("WARNING: cmap"); at != std::string::npos; at = out.find("WARNING: cmap", at + 1))
    warnings += out.substr(at, out.find('\n', at) - at) + "\n";
  return warnings;
}

bool HaveHbShape() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

void AppendUtf8(std::string& text, uint32_t c) {
  // U+0416 takes the second branch: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96. A surrogate would
  // come out as three bytes that are not valid UTF-8, so callers have to leave those out.
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    text += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
}

// UTF-8 of every code the font maps to a glyph, controls and surrogates aside: the codes of
// its map of all planes ((3, 10), else (0, 4)) when it has one, else of its (3, 1) map.
std::string MappedText(const std::vector<uint8_t>& bytes) {
  LoadedFont font(bytes);
  cmapTABLE* cmap = font.font.GetCmap();
  std::string text;
  if (!cmap) return text;
  auto wanted = [](uint32_t c) { return c >= 0x20 && (c < 0xD800 || c >= 0xE000) && c <= 0x10FFFF; };
  // The first of the two maps that is present in format 12 decides, and the function returns with
  // its codes alone; one in another format is passed over.
  for (const auto& [platform, encoding] : {std::pair{3, 10}, std::pair{0, 4}}) {
    const TTcmapSubtable* full = cmap->FindSubtable(static_cast<uint16_t>(platform), static_cast<uint16_t>(encoding));
    if (!full || full->format != 12) continue;
    // The cap at 0x10FFFF also ends the inner loop for a group whose last code is 0xFFFFFFFF,
    // which c <= endCharCode alone would never leave.
    for (const TTcmapGroup& g : full->groups)
      for (uint32_t c = g.startCharCode; c <= g.endCharCode && c <= 0x10FFFF; ++c)
        if (wanted(c)) AppendUtf8(text, c);
    return text;
  }
  TTcmapSubtable* map = cmap->FindSubtable(3, 1);
  if (!map) return text;
  // A slot of 0 is the missing glyph, so such codes count as unmapped.
  for (uint32_t c = 0x20; c < 0x10000; ++c)
    if (wanted(c) && map->GlyphSlot(c) != 0) AppendUtf8(text, c);
  return text;
}

// Checks a written font against the one it came from with the three readers.
void CheckWithReaders(const fs::path& original, const std::vector<uint8_t>& originalBytes,
                      const std::vector<uint8_t>& written, const lumitest::TempDir& dir) {
  const fs::path out = dir / "written.ttf";
  lumitest::WriteFileBytes(out, written);
  // fontTools, ots-sanitize and hb-shape are used where they are installed and passed over without
  // a failure where not, so how much this function proves depends on the machine. FreeType is
  // linked in and runs in either case.
  if (lumitest::PythonHas({"fontTools"})) {
    EXPECT_EQ(FontToolsDifferences(original, out), "");
  }
  FT_Library library;
  // ASSERT leaves just this function; the calling test goes on with the failure noted.
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const auto before = FreeTypeGlyphs(library, originalBytes);
  const auto after = FreeTypeGlyphs(library, written);
  EXPECT_EQ(before.size(), after.size());
  // Stops at the first glyph that differs, since one early shift could otherwise report thousands.
  // The shorter length bounds the loop; a difference in size has been reported above.
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
    if (!(before[i] == after[i])) {
      ADD_FAILURE() << "FreeType sees glyph " << i << " differently";
      break;
    }
  FT_Done_FreeType(library);
  // The written font must be accepted where the original was. A font that ots-sanitize refuses to
  // begin with says nothing about our writing, and the same goes for its cmap warnings.
  if (HaveOts() && OtsAccepts(original)) {
    EXPECT_TRUE(OtsAccepts(out));
    // Records out of order, among others, are only warned about.
    if (OtsCmapWarnings(original).empty()) {
      EXPECT_EQ(OtsCmapWarnings(out), "");
    }
  }
  // A shaper sees the same glyphs, advances and offsets for every mapped code.
  if (const std::string text = MappedText(originalBytes); HaveHbShape() && !text.empty()) {
    // The text can run to many thousands of characters, long for a command line, and a file also
    // spares quoting them for the shell.
    const fs::path textFile = dir / "text.txt";
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before hb-shape opens it.
    std::ofstream(textFile, std::ios::binary) << text;
    auto shape = [&](const fs::path& font) {
      return lumitest::CommandOutput("hb-shape --text-file='" + textFile.string() + "' '" + font.string() + "' 2>&1");
    };
    const std::string before = shape(original);
    // Two runs without output would compare equal below, hence this check. The next one is
    // EXPECT_TRUE and not EXPECT_EQ, which would print both long outputs on a failure.
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == shape(out)) << "hb-shape shapes the written font differently";
  }
}

// Loads the outlines of one pair of glyphs at a time and frees them again, so it also serves
// lazily read fonts, whose outlines are not in memory until asked for. It stops at the first glyph
// that differs.
void ExpectSameOutlines(TTF& a, TTF& b) {
  ASSERT_EQ(a.GetNumGlyphs(), b.GetNumGlyphs());
  for (int32_t i = 0; i < a.GetNumGlyphs(); ++i) {
    TTGLYPH* x = a.GetGlyf()->GetGlyph(i);
    TTGLYPH* y = b.GetGlyf()->GetGlyph(i);
    x->LoadOutline();
    y->LoadOutline();
    bool same = x->kind == y->kind && x->endPtsOfContours == y->endPtsOfContours &&
                x->points.size() == y->points.size() && x->components.size() == y->components.size() &&
                x->instructions == y->instructions;
    // The sizes were compared above, so p is a valid index in both lists. Of the flags only the
    // on-curve and overlap bits must agree.
    for (size_t p = 0; same && p < x->points.size(); ++p)
      same = x->points[p].x == y->points[p].x && x->points[p].y == y->points[p].y &&
             ((x->points[p].flags ^ y->points[p].flags) & (kPtOnCurve | kPtOverlap)) == 0;
    // Component flags are not compared; what counts is the glyph used, its two arguments and its
    // matrix.
    for (size_t c = 0; same && c < x->components.size(); ++c) {
      const TTCOMPONENT &u = x->components[c], &v = y->components[c];
      same = u.glyphIndex == v.glyphIndex && u.arg1 == v.arg1 && u.arg2 == v.arg2 && u.xscale == v.xscale &&
             u.yscale == v.yscale && u.scale01 == v.scale01 && u.scale10 == v.scale10;
    }
    x->FreeOutline();
    y->FreeOutline();
    if (!same) {
      ADD_FAILURE() << "glyph " << i << " came back changed";
      return;
    }
  }
}

// Paths below /usr/share/fonts/truetype. The file stem becomes part of the test's name, so two
// entries must not have the same stem once punctuation is turned into underscores, even in
// different directories.
const char* const kFonts[] = {
    "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSansMono.ttf",
    "dejavu/DejaVuSansMono-Bold.ttf", "dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf",
    "liberation2/LiberationMono-Bold.ttf", "liberation2/LiberationMono-BoldItalic.ttf",
    "liberation2/LiberationMono-Italic.ttf", "liberation2/LiberationMono-Regular.ttf",
    "liberation2/LiberationSans-Bold.ttf", "liberation2/LiberationSans-BoldItalic.ttf",
    "liberation2/LiberationSans-Italic.ttf", "liberation2/LiberationSans-Regular.ttf",
    "liberation2/LiberationSerif-Bold.ttf", "liberation2/LiberationSerif-BoldItalic.ttf",
    "liberation2/LiberationSerif-Italic.ttf", "liberation2/LiberationSerif-Regular.ttf",
    "freefont/FreeMono.ttf", "freefont/FreeMonoBold.ttf", "freefont/FreeMonoBoldOblique.ttf",
    "freefont/FreeMonoOblique.ttf", "freefont/FreeSans.ttf", "freefont/FreeSansBold.ttf",
    "freefont/FreeSansBoldOblique.ttf", "freefont/FreeSansOblique.ttf", "freefont/FreeSerif.ttf",
    "freefont/FreeSerifBold.ttf", "freefont/FreeSerifBoldItalic.ttf", "freefont/FreeSerifItalic.ttf",
    "noto/NotoSans-Regular.ttf", "noto/NotoSansArabic-Regular.ttf", "noto/NotoSansDevanagari-Regular.ttf",
    "noto/NotoSansHebrew-Regular.ttf", "noto/NotoSansThai-Regular.ttf", "noto/NotoSansGeorgian-Regular.ttf",
    "noto/NotoSansArmenian-Regular.ttf", "noto/NotoSansEthiopic-Regular.ttf", "noto/NotoSansBengali-Regular.ttf",
    "noto/NotoSansTamil-Regular.ttf", "noto/NotoMusic-Regular.ttf",
};

class SfntDebianFonts : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SfntDebianFonts, WrittenAsReadForOtherReaders) {
  const fs::path path = fs::path("/usr/share/fonts/truetype") / GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)";
  const auto bytes = lumitest::ReadFileBytes(path);
  lumitest::TempDir dir;
  // The original, read lazily, is the yardstick for the outlines in both passes below, so the
  // second pass also holds a whole read against a lazy one.
  LoadedFont lazy(bytes);
  ASSERT_EQ(lazy.font.GetError(), 0);
  // A whole read holds every outline in memory and writes it from there; it must give the
  // readers the same font as a lazy one, which copies each outline through.
  for (const int32_t flags : {TTF::kLazyOutlines, 0}) {
    SCOPED_TRACE(flags ? "lazy read" : "whole read");
    LoadedFont read(bytes, flags);
    ASSERT_EQ(read.font.GetError(), 0);
    const auto written = WriteToMemory(read.font);
    CheckWithReaders(path, bytes, written, dir);

    // The second round starts from the bytes of the first, so what the reader dropped or changed
    // has had its effect already and the output should have settled.
    LoadedFont again(written, flags);
    ASSERT_EQ(again.font.GetError(), 0);
    ExpectSameOutlines(lazy.font, again.font);
    // Masked takes out head's date and what depends on it, as the clock may have moved on.
    // EXPECT_TRUE keeps a failure from printing two whole fonts.
    EXPECT_TRUE(Masked(WriteToMemory(again.font)) == Masked(written)) << "a second round changed the bytes";
  }
}

// A font whose astral characters are in its (0, 4) map alone: a shaper that looks the map up
// among sorted records still finds it in what we write.
TEST(SfntFontToolsFixture, AFullMapOnTheUnicodePlatformAloneIsFound) {
  const fs::path source = "/usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf";
  if (!fs::exists(source)) GTEST_SKIP() << source << " is not installed (fonts-noto-core)";
  LUMI_REQUIRE_PYTHON("fontTools");
  lumitest::TempDir dir;
  const fs::path path = dir / "unicode-platform.ttf";
  // The script drops the (3, 10) records and saves, which leaves the (0, 4) map as the one with
  // characters past 0xFFFF. It prints "done" last, so a script that failed half-way is told from
  // one that finished.
  const auto made = lumitest::RunPython(
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "f['cmap'].tables = [t for t in f['cmap'].tables if (t.platformID, t.platEncID) != (3, 10)]\n"
      "f.save(sys.argv[2])\n"
      "print('done')\n",
      {source.string(), path.string()});
  ASSERT_TRUE(made && made->find("done") != std::string::npos);
  const auto bytes = lumitest::ReadFileBytes(path);
  LoadedFont font(bytes);
  ASSERT_EQ(font.font.GetError(), 0);
  // These two checks confirm that the font made is the case meant, before the readers see it.
  ASSERT_NE(font.font.GetCmap()->FindSubtable(0, 4), nullptr);
  ASSERT_EQ(font.font.GetCmap()->FindSubtable(3, 10), nullptr);
  // Characters past 0xFFFF take four bytes each in this text. An empty text would make
  // CheckWithReaders skip the comparison by hb-shape, which is the point of this test.
  ASSERT_GT(MappedText(bytes).size(), 2000u);
  CheckWithReaders(path, bytes, WriteToMemory(font.font), dir);
}

// Tables made with fontTools' own classes (cmap formats 2, 6, 12 and 14, a version-1.0 kern,
// gasp, hdmx, LTSH), kept in the fuzz corpus.
TEST(SfntFontToolsFixture, TablesReadAsFontToolsMadeThem) {
  const fs::path path = lumitest::SourceDir() / "tests/fuzz/sfnt_read/corpus/tables_fonttools";
  const auto bytes = lumitest::ReadFileBytes(path);
  LoadedFont font(bytes);
  ASSERT_EQ(font.font.GetError(), 0);
  cmapTABLE* cmap = font.font.GetCmap();
  // The arguments are the code, then platform and encoding. 0x8140 is a two-byte Shift JIS code,
  // the encoding that (3, 2) stands for, not a Unicode value.
  EXPECT_EQ(cmap->GlyphSlot('B', 1, 0), 2);
  EXPECT_EQ(cmap->GlyphSlot(0x8140, 3, 2), 2);
  EXPECT_EQ(cmap->GlyphSlot(0x4E00, 3, 1), 3);
  ASSERT_NE(cmap->FindSubtable(3, 10), nullptr);
  EXPECT_EQ(cmap->FindSubtable(3, 10)->groups.size(), 2u);
  ASSERT_NE(cmap->FindSubtable(0, 5), nullptr);
  // A format 14 subtable holds variation sequences and not a plain map from codes to glyphs, so
  // its presence and format are checked here and no code is looked up.
  EXPECT_EQ(cmap->FindSubtable(0, 5)->format, 14);
  ASSERT_NE(font.font.GetKern(), nullptr);
  ASSERT_EQ(font.font.GetKern()->GetChildCount(), 1);
  // at() throws on an empty list, which gtest reports as a failure, where [] would read past the
  // end.
  const TTKernPair& pair = font.font.GetKern()->GetSubtable(0)->pairs.at(0);
  EXPECT_EQ(std::tuple(pair.left, pair.right, pair.value), std::tuple(uint16_t{1}, uint16_t{2}, int16_t{-50}));
  EXPECT_EQ(font.font.GetPost()->GetGlyphName(3), "uni4E00");
  lumitest::TempDir dir;
  CheckWithReaders(path, bytes, WriteToMemory(font.font), dir);
}

namespace {

// VDMX, PCLT and name as fontTools reads them (PCLT, which it keeps as bytes, by its layout).
constexpr const char* kDeviceTables = R"(
import struct, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
v = f["VDMX"]
for r in v.ratRanges:
    print("ratio", r["bCharSet"], r["xRatio"], r["yStartRatio"], r["yEndRatio"], r["groupIndex"])
for i, g in enumerate(v.groups):
    print("group", i, *[x for size in sorted(g) for x in (size, *g[size])])
fields = struct.unpack(">LLHHHHHH16s8s6sBBBB", f["PCLT"].data)
print("pclt", *[x.hex() if isinstance(x, bytes) else x for x in fields])
for n in f["name"].names:
    print("name", n.platformID, n.platEncID, n.langID, n.nameID, *["%x" % ord(c) for c in n.toUnicode()])
)";

// A uint8_t would print as a character, hence the int. setw holds for one output and is repeated
// for each byte, while fill and base stay in force. The result has the form of Python's
// bytes.hex().
std::string Hex(const uint8_t* bytes, size_t n) {
  std::ostringstream out;
  out << std::hex << std::setfill('0');
  for (size_t i = 0; i < n; ++i) out << std::setw(2) << int{bytes[i]};
  return out.str();
}

}  // namespace

// A VDMX table of fontTools' class with a group two ratios share, a PCLT table and a format-1
// name table with a language tag, kept in the fuzz corpus.
TEST(SfntFontToolsFixture, DeviceTablesAndFormat1NamesReadAsFontToolsReadsThem) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const fs::path path = lumitest::SourceDir() / "tests/fuzz/sfnt_read/corpus/device_fonttools";
  const auto bytes = lumitest::ReadFileBytes(path);
  LoadedFont font(bytes);
  ASSERT_EQ(font.font.GetError(), 0);
  // This text has to equal what kDeviceTables prints, line by line, so fields, order and spacing
  // here must follow that script.
  std::ostringstream ours;
  // The cast gives null if the table was kept as raw bytes instead of being parsed, so the test
  // stops before it uses the fields.
  auto* vdmx = dynamic_cast<vdmxTABLE*>(font.font.GetTable(kTagVDMX));
  ASSERT_NE(vdmx, nullptr);
  for (const VdmxRatio& r : vdmx->ratios)
    ours << "ratio " << int{r.bCharSet} << " " << int{r.xRatio} << " " << int{r.yStartRatio} << " " << int{r.yEndRatio}
         << " " << r.group << "\n";
  // The script sorts a group by pixel height, so the rows agree only if the entries stand in
  // rising order here.
  for (size_t i = 0; i < vdmx->groups.size(); ++i) {
    ours << "group " << i;
    for (const VdmxEntry& e : vdmx->groups[i].entries) ours << " " << e.yPelHeight << " " << e.yMax << " " << e.yMin;
    ours << "\n";
  }
  auto* p = dynamic_cast<pcltTABLE*>(font.font.GetTable(kTagPCLT));
  ASSERT_NE(p, nullptr);
  ours << "pclt " << p->version << " " << p->fontNumber << " " << p->pitch << " " << p->xHeight << " " << p->style << " "
       << p->typeFamily << " " << p->capHeight << " " << p->symbolSet << " " << Hex(p->typeface, 16) << " "
       << Hex(p->characterComplement, 8) << " " << Hex(p->fileName, 6) << " " << int{p->strokeWeight} << " "
       << int{p->widthType} << " " << int{p->serifStyle} << " " << int{p->reserved} << "\n";
  const nameTABLE* name = font.font.GetName();
  for (int32_t i = 0; i < name->GetRecordCount(); ++i) {
    const TTNameRecord* r = name->GetRecord(i);
    ours << "name " << r->platformID << " " << r->encodingID << " " << r->languageID << " " << r->nameID << std::hex;
    // The script prints one number for a character and this loop one for a UTF-16 unit; the two
    // agree for characters up to 0xFFFF. hex stays in force on the stream, so dec is restored
    // before the next record's ids.
    for (const char16_t c : r->GetWideText()) ours << " " << int{c};
    ours << std::dec << "\n";
  }
  const auto theirs = lumitest::RunPython(kDeviceTables, {path.string()});
  ASSERT_TRUE(theirs.has_value());
  EXPECT_EQ(Lines(ours.str()), Lines(*theirs));
  lumitest::TempDir dir;
  CheckWithReaders(path, bytes, WriteToMemory(font.font), dir);
}

INSTANTIATE_TEST_SUITE_P(Packages, SfntDebianFonts, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // gtest wants letters, digits and underscores in a name, so
                           // "dejavu/DejaVuSans-Bold.ttf" becomes DejaVuSans_Bold. The cast below
                           // is needed because isalnum is undefined for a negative char.
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

namespace {

// The tables a font needs beside ours for the readers to take it: an empty (3, 1) map, no
// names, a version 1 OS/2 and the post header, all the new font's own.
void AddMinimalRawTables(TTF& font) {
  font.GetCmap()->GetOrCreateSubtable(3, 1, 4);
  OS2TABLE& os2 = *font.GetOS2();
  os2.version = 1;
  os2.xAvgCharWidth = 1000;
  os2.fsType = 0;
  os2.ulUnicodeRange[0] = 1;
  // Exactly four bytes are copied, without the terminating zero of the literal.
  std::memcpy(os2.achVendID, "LMTR", 4);
  os2.fsSelection = 0x40;
  os2.usFirstCharIndex = 0x20;
  os2.usLastCharIndex = 0x7E;
  os2.sTypoAscender = 1600;
  os2.sTypoDescender = -400;
  os2.sTypoLineGap = 0;
  os2.usWinAscent = 1900;
  os2.usWinDescent = 500;
  os2.ulCodePageRange[0] = 1;
  font.GetPost()->underlinePosition = -256;
  font.GetPost()->underlineThickness = 100;
}

// index, contours, points, sums of x and y; or for composites index, -1 and per component
// glyph, x, y and the matrix in F2Dot14.
constexpr const char* kGlyphSummary = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], checkChecksums=2)
glyf = f["glyf"]
for i, name in enumerate(f.getGlyphOrder()):
    g = glyf[name]
    g.expand(glyf)
    if g.numberOfContours < 0:
        row = [i, -1]
        for c in g.components:
            t = getattr(c, "transform", [[1, 0], [0, 1]])
            row += [f.getGlyphID(c.glyphName), c.x, c.y] + [round(v * 16384) for r in t for v in r]
        print(*row)
    elif g.numberOfContours == 0:
        print(i, 0, 0, 0, 0)
    else:
        print(i, g.numberOfContours, len(g.coordinates), sum(p[0] for p in g.coordinates), sum(p[1] for p in g.coordinates))
)";

}  // namespace

TEST(SfntBuiltFont, ReadersSeeWhatWentIn) {
  const fs::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(source)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  LoadedFont dejavu(lumitest::ReadFileBytes(source));
  ASSERT_EQ(dejavu.font.GetError(), 0);
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  // The face reads dejavu.bytes in place, so dejavu must stay alive until FT_Done_Face.
  ASSERT_EQ(FT_New_Memory_Face(library, dejavu.bytes.data(), static_cast<FT_Long>(dejavu.bytes.size()), 0, &face), 0);

  TTF font;
  font.Reset();
  std::vector<std::vector<int64_t>> expected;  // the summary rows fontTools should print
  // Copies a glyph of the source font into the new one, contour by contour, and notes the row that
  // fontTools should print for it. Font and list both grow at the end, so expected.size() is the
  // index of the new glyph as long as the two stay in step.
  auto copyLetter = [&](const std::string& name, FT_UInt from) {
    TTGLYPH* src = dejavu.font.GetGlyf()->GetGlyph(static_cast<int32_t>(from));
    src->LoadOutline();
    TTGLYPH* g = font.AddGlyph(name, 1, 0, 0, 0, 0);
    size_t start = 0;
    // endPtsOfContours holds the index of each contour's last point: ends of 3 and 7 give 4 points
    // from 0 and then 4 points from 4.
    for (uint16_t end : src->endPtsOfContours) {
      g->AddContour(src->points.data() + start, static_cast<int32_t>(end + 1 - start));
      start = size_t{end} + 1;
    }
    g->ComputeBounds();
    g->advanceWidth = src->advanceWidth;
    // With the bearing equal to xMin, a reader that places glyphs by their bearing leaves the
    // points where they are.
    g->leftSideBearing = g->xMin;
    int64_t sx = 0, sy = 0;
    for (const TTPOINT& p : src->points) sx += p.x, sy += p.y;
    expected.push_back({static_cast<int64_t>(expected.size()), src->GetNumberOfContours(), src->GetNumPoints(), sx, sy});
    // The outline goes once the sums are made, as src->points is not used after this.
    src->FreeOutline();
    return g;
  };
  copyLetter(".notdef", 0);
  copyLetter("B", FT_Get_Char_Index(face, 'B'));
  // Takes out "B" alone, since the end of the range is not included. The expected rows are cut to
  // match, and "A" then gets index 1.
  font.DeleteGlyphs(1, 2);
  ASSERT_EQ(font.GetError(), 0);
  expected.resize(1);
  copyLetter("A", FT_Get_Char_Index(face, 'A'));
  copyLetter("o", FT_Get_Char_Index(face, 'o'));
  TTGLYPH* shifted = font.AddGlyph("A.shifted", 2, 0, 0, 0, 0);
  // Component 0 is glyph 1, "A", moved by (100, -50). 0x4000 is 1.0 in F2Dot14, so the matrix
  // leaves the shape as it is.
  shifted->SetComponent(0, 1, 100, -50, true, false, false, 0x4000, 0x4000, 0, 0);
  expected.push_back({3, -1, 1, 100, -50, 0x4000, 0, 0, 0x4000});
  TTGLYPH* slanted = font.AddGlyph("o.slanted", 2, 0, 0, 0, 0);
  // "o" at half width and slanted: x' = 0.5 * x + 0.25 * y and y' = y, so a point at (100, 400)
  // goes to (150, 400).
  slanted->SetComponent(0, 2, 0, 0, true, false, false, 0x2000, 0x4000, 0x1000, 0);
  // fontTools gives the matrix as [[xx, xy], [yx, yy]], x' = x*xx + y*yx.
  expected.push_back({4, -1, 2, 0, 0, 0x2000, 0, 0x1000, 0x4000});
  // The bounds of a composite come from its components, so they are computed after SetComponent,
  // and the bearing after the bounds.
  for (int32_t i = 3; i < 5; ++i) {
    TTGLYPH* g = font.GetGlyf()->GetGlyph(i);
    g->ComputeBounds();
    g->advanceWidth = 1200;
    g->leftSideBearing = g->xMin;
  }
  // head and maxp sum up the glyphs, so they are computed once the last glyph is in place.
  font.GetHead()->ComputeFromGlyphs();
  font.GetMaxp()->ComputeFromGlyphs();
  AddMinimalRawTables(font);
  const auto written = WriteToMemory(font);

  lumitest::TempDir dir;
  const fs::path out = dir / "built.ttf";
  lumitest::WriteFileBytes(out, written);
  if (lumitest::PythonHas({"fontTools"})) {
    const auto summary = lumitest::RunPython(kGlyphSummary, {out.string()});
    ASSERT_TRUE(summary.has_value());
    const auto rows = lumitest::NumberRows(*summary);
    // The sizes must agree before the loop, which indexes expected by fontTools' rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(std::vector<int64_t>(rows[i].begin(), rows[i].end()), expected[i]) << "glyph " << i;
  }

  // FreeType flattens the composites as we do, within its rounding.
  LoadedFont back(written);
  ASSERT_EQ(back.font.GetError(), 0);
  FT_Face built;
  ASSERT_EQ(FT_New_Memory_Face(library, written.data(), static_cast<FT_Long>(written.size()), 0, &built), 0);
  ASSERT_EQ(built->num_glyphs, 5);
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(FT_Load_Glyph(built, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE), 0) << i;
    std::vector<TTPOINT> pts;
    std::vector<uint16_t> ends;
    back.font.GetGlyf()->GetGlyph(i)->GetOutline(pts, ends);
    const FT_Outline& o = built->glyph->outline;
    ASSERT_EQ(o.n_points, static_cast<int>(pts.size())) << i;
    // FreeType moves a glyph so that its left edge lies at its bearing. The bearings were set to
    // xMin, which makes the shift 0, but it is taken from the font read back and not assumed.
    const int16_t shift = static_cast<int16_t>(back.font.GetGlyf()->GetGlyph(i)->leftSideBearing -
                                               back.font.GetGlyf()->GetGlyph(i)->xMin);
    // FreeType rounds a transformed point where we truncate, and places the glyph by a box
    // made of its own points: two units apart at most, and only under a matrix.
    const double tolerance = i == 4 ? 2 : 0;
    for (int p = 0; p < o.n_points; ++p) {
      EXPECT_NEAR(o.points[p].x, pts[static_cast<size_t>(p)].x + shift, tolerance) << i << " point " << p;
      EXPECT_NEAR(o.points[p].y, pts[static_cast<size_t>(p)].y, tolerance) << i << " point " << p;
    }
    EXPECT_EQ(built->glyph->advance.x, back.font.GetGlyf()->GetGlyph(i)->advanceWidth) << i;
  }
  // The faces go before the library: FT_Done_FreeType frees the faces still open, and FT_Done_Face
  // after it would touch freed memory.
  FT_Done_Face(built);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (HaveOts()) {
    EXPECT_TRUE(OtsAccepts(out));
  }
}

namespace {

// What fontTools reads of the tables a built font went out with, one fact a line.
constexpr const char* kBuiltTables = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import intersectUnicodeRanges
f = TTFont(sys.argv[1], checkChecksums=2)
order = f.getGlyphOrder()
print("glyphs", *order)
for t in sorted(f["cmap"].tables, key=lambda t: (t.platformID, t.platEncID)):
    for code, name in sorted(t.cmap.items()):
        print("cmap", t.platformID, t.platEncID, t.format, code, order.index(name))
for n in sorted(f["name"].names, key=lambda n: (n.platformID, n.nameID)):
    print("name", n.platformID, n.platEncID, n.langID, n.nameID, n.toUnicode().encode("unicode_escape").decode())
os2 = f["OS/2"]
bits = lambda ranges: [i for i in range(128) if ranges >> i & 1]
word = os2.ulUnicodeRange1 | os2.ulUnicodeRange2 << 32 | os2.ulUnicodeRange3 << 64 | os2.ulUnicodeRange4 << 96
print("ranges", *bits(word))
print("ranges of the (3, 1) map", *sorted(intersectUnicodeRanges(f["cmap"].getcmap(3, 1).cmap)))
print("os2", os2.xAvgCharWidth, os2.usWinAscent, os2.usWinDescent, os2.usFirstCharIndex, os2.usLastCharIndex)
for t in f["kern"].kernTables:
    for (left, right), value in sorted(t.kernTable.items(), key=lambda p: (order.index(p[0][0]), order.index(p[0][1]))):
        print("kern", t.coverage, order.index(left), order.index(right), value)
print("cvt", *f["cvt "].values)
print("fpgm", f["fpgm"].program.getBytecode().hex())
print("prep", f["prep"].program.getBytecode().hex())
print("gasp", *[x for r in sorted(f["gasp"].gaspRange.items()) for x in r])
for size, widths in sorted(f["hdmx"].hdmx.items()):
    print("hdmx", size, *[widths[name] for name in order])
)";

// A box of on-curve points.
TTGLYPH* AddBox(TTF& font, const std::string& name, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                int16_t advance) {
  TTGLYPH* g = font.AddGlyph(name, 1, 0, 0, 0, 0);
  // The points run clockwise with y upwards, the direction TrueType uses for filled contours.
  const TTPOINT box[] = {{kPtOnCurve, x0, y0}, {kPtOnCurve, x0, y1}, {kPtOnCurve, x1, y1}, {kPtOnCurve, x1, y0}};
  g->AddContour(box, 4);
  g->ComputeBounds();
  g->advanceWidth = advance;
  g->leftSideBearing = g->xMin;
  return g;
}

}  // namespace

// Every table the library builds, filled through its calls, reaches fontTools, FreeType and
// ots-sanitize as it went in, also after glyphs were added and deleted under it.
TEST(SfntBuiltFont, TablesReachOtherReaders) {
  TTF font;
  font.Reset();
  // With 1000 units to the em, a width at 12 pixels is 12 * advance / 1000, on which the hdmx rows
  // further down rely.
  font.GetHead()->unitsPerEm = 1000;
  // The device widths and the kerning table exist before the glyphs, so AddGlyph and DeleteGlyphs
  // have to keep them in step with the glyph list.
  auto* hdmx = static_cast<hdmxTABLE*>(font.NewTable(MakeTag("hdmx")));
  ASSERT_NE(hdmx, nullptr);
  hdmx->records.push_back({0, 12, 12, {}});
  hdmx->records.push_back({0, 20, 20, {}});
  auto* kern = static_cast<kernTABLE*>(font.NewTable(MakeTag("kern")));
  ASSERT_NE(kern, nullptr);

  // Glyph 3 goes again once the maps, pairs and widths know it.
  const struct {
    const char* name;
    int16_t x0, y0, x1, y1, advance;
  } glyphs[] = {{".notdef", 50, 0, 450, 700, 500}, {"space", 0, 0, 0, 0, 250}, {"A", 10, 0, 590, 720, 600},
                {"doomed", 0, 0, 100, 100, 300},   {"B", 40, 0, 560, 730, 620},  {"a", 30, -10, 470, 520, 500},
                {"uni0416", 20, -200, 780, 700, 800}, {"u1F600", 0, -100, 900, 800, 1000}, {"null", 0, 0, 0, 0, 0}};
  for (const auto& g : glyphs) {
    // The rows with x0 equal to x1, space and null, get no outline.
    TTGLYPH* glyph = g.x0 == g.x1 ? font.AddGlyph(g.name, 0, 0, 0, 0, 0) : AddBox(font, g.name, g.x0, g.y0, g.x1, g.y1, g.advance);
    ASSERT_NE(glyph, nullptr);
    glyph->advanceWidth = g.advance;
    // The glyph had no advance yet when the font measured it.
    const auto index = static_cast<uint32_t>(font.GetNumGlyphs() - 1);
    // Adding half an em before the division rounds to the nearest pixel: (12 * 600 + 500) / 1000
    // is 7.
    for (HdmxDeviceRecord& r : hdmx->records) r.InsertWidth(index, static_cast<uint8_t>((r.pixelSize * g.advance + 500) / 1000));
  }
  cmapTABLE* cmap = font.GetCmap();
  TTcmapSubtable* bmp = cmap->GetOrCreateSubtable(3, 1, 4);
  // The space glyph answers two codes, and 0xFFFD points at glyph 3, so the deletion has an entry
  // to drop.
  const std::pair<uint32_t, uint16_t> codes[] = {{' ', 1}, {'A', 2}, {'B', 4}, {'a', 5}, {0xA0, 1}, {0x416, 6}, {0xFFFD, 3}};
  // GlyphSlot returns a reference, so this assignment sets the entry of the map itself.
  for (const auto& [code, glyph] : codes) bmp->GlyphSlot(code) = glyph;
  // The same map in groups, one of them across the glyph that goes.
  TTcmapSubtable* full = cmap->GetOrCreateSubtable(3, 10, 12);
  // 0x2000 to 0x2002 map to glyphs 2, 3 and 4. With glyph 3 gone, 0x2000 stays on 2, 0x2001 has no
  // glyph and 0x2002 follows old glyph 4 to its new index 3, so one group no longer covers them.
  // The groups stand in rising order of code, as format 12 requires.
  full->groups = {{' ', ' ', 1},       {'A', 'A', 2},       {'B', 'B', 4},         {'a', 'a', 5},
                  {0xA0, 0xA0, 1},     {0x416, 0x416, 6},   {0x2000, 0x2002, 2},   {0xFFFD, 0xFFFD, 3},
                  {0x1F600, 0x1F600, 7}};
  // The groups were assigned directly, so the count is brought in line by hand.
  full->entryCount = static_cast<uint32_t>(full->groups.size());
  // After the deletion the pair (2, 4) becomes (2, 3) and (5, 2) becomes (4, 2), while (3, 2) goes
  // with its glyph.
  kern->SetPair(0, 2, 4, -50);
  kern->SetPair(0, 3, 2, 30);
  kern->SetPair(0, 5, 2, -15);
  // Deletes "doomed" alone. The glyphs from 4 on move down by one, and maps, pairs, widths and
  // names have to follow.
  font.DeleteGlyphs(3, 4);
  ASSERT_EQ(font.GetError(), 0);
  AddBox(font, "end", 0, 0, 10, 10, 100);
  // "end" is glyph 8 in the new numbering: (12 * 100 + 500) / 1000 gives 1 and (20 * 100 + 500) /
  // 1000 gives 2.
  for (HdmxDeviceRecord& r : hdmx->records) r.InsertWidth(8, static_cast<uint8_t>((r.pixelSize * 100 + 500) / 1000));

  nameTABLE* name = font.GetName();
  const std::u16string family = u"Caf\u00E9 Sans", style = u"Regular", fullName = u"Caf\u00E9 Sans Regular",
                       postscript = u"CafeSans-Regular";
  for (const uint16_t platform : {1, 3}) {
    const uint16_t encoding = platform == 3 ? 1 : 0, language = platform == 3 ? 0x409 : 0;
    for (const auto& [id, text] : {std::pair{1, family}, {2, style}, {4, fullName}, {6, postscript}})
      name->AddRecordCopy(TTNameRecord(platform, encoding, language, static_cast<uint16_t>(id), text));
    // An empty record, which AddNameSuffix removes as it applies the suffix; it is missing from
    // the expected names below.
    name->AddRecordCopy(TTNameRecord(platform, encoding, language, 7, std::u16string()));
  }
  // Eight is four records with text on two platforms. The style is counted although its text stays
  // "Regular"; the two empty records are not.
  ASSERT_EQ(font.AddNameSuffix(" Bold"), 8);

  OS2TABLE* os2 = font.GetOS2();
  os2->fsType = 0;
  std::memcpy(os2->achVendID, "LMTR", 4);
  os2->fsSelection = 0x40;
  os2->ulCodePageRange[0] = 1;
  // Computed after the deletion, so the range of 0xFFFD, which lost its glyph, is not set.
  os2->ComputeUnicodeRanges(0);

  auto* cvt = static_cast<cvtTABLE*>(font.NewTable(MakeTag("cvt ")));
  // A negative value and the largest one check the sign and width of the 16-bit entries.
  cvt->values = {0, 100, -20, 32767};
  const uint8_t fpgm[] = {0xB0, 0x01, 0x21}, prep[] = {0xB0, 0x02, 0x21};  // push, pop
  font.NewTable(MakeTag("fpgm"))->SetData(fpgm, 3);
  font.NewTable(MakeTag("prep"))->SetData(prep, 3);
  auto* gasp = static_cast<gaspTABLE*>(font.NewTable(MakeTag("gasp")));
  gasp->version = 1;
  // The last range ends at 0xFFFF, so it takes in the sizes above 8 pixels without a limit.
  gasp->ranges = {{8, 2}, {0xFFFF, 15}};
  font.GetPost()->underlinePosition = -100;
  font.GetPost()->underlineThickness = 50;
  // The figures taken over the glyphs come last, after the deletion and the late addition.
  font.GetHead()->ComputeFromGlyphs();
  font.GetMaxp()->ComputeFromGlyphs();
  const auto written = WriteToMemory(font);
  lumitest::TempDir dir;
  const fs::path out = dir / "built.ttf";
  lumitest::WriteFileBytes(out, written);

  const char* const names[] = {".notdef", "space", "A", "B", "a", "uni0416", "u1F600", "null", "end"};
  if (lumitest::PythonHas({"fontTools"})) {
    // The rows have to stand in the order in which kBuiltTables prints them, as the two lists are
    // compared whole.
    std::vector<std::string> expected = {"glyphs .notdef space A B a uni0416 u1F600 null end"};
    for (const auto& [code, glyph] : std::vector<std::pair<uint32_t, int>>{{32, 1}, {65, 2}, {66, 3}, {97, 4}, {160, 1}, {1046, 5}})
      expected.push_back("cmap 3 1 4 " + std::to_string(code) + " " + std::to_string(glyph));
    for (const auto& [code, glyph] : std::vector<std::pair<uint32_t, int>>{
             {32, 1}, {65, 2}, {66, 3}, {97, 4}, {160, 1}, {1046, 5}, {0x2000, 2}, {0x2002, 3}, {0x1F600, 6}})
      expected.push_back("cmap 3 10 12 " + std::to_string(code) + " " + std::to_string(glyph));
    // 1033 is 0x409 in decimal. The script escapes the names, so the expected text holds a
    // backslash and "xe9", not the letter itself.
    for (const char* ids : {"1 0 0", "3 1 1033"})
      for (const char* text : {"1 Caf\\xe9 Sans Bold", "2 Regular", "4 Caf\\xe9 Sans Bold Regular", "6 CafeSans-RegularBold"})
        expected.push_back(std::string("name ") + ids + " " + text);
    // Basic Latin, Latin-1 Supplement and Cyrillic: 0xFFFD went with its glyph.
    expected.push_back("ranges 0 1 9");
    expected.push_back("ranges of the (3, 1) map 0 1 9");
    // Only space and "a" weigh in the average; the extremes are those of the code page's glyphs.
    expected.push_back("os2 " + std::to_string((166 * 250 + 64 * 500) / 230) + " 730 10 32 1046");
    // The coverage comes first, then left glyph, right glyph and value, with glyphs by their new
    // indexes.
    for (const char* pair : {"1 2 3 -50", "1 4 2 -15"}) expected.push_back(std::string("kern ") + pair);
    expected.push_back("cvt 0 100 -20 32767");
    expected.push_back("fpgm b00121");
    expected.push_back("prep b00221");
    expected.push_back("gasp 8 2 65535 15");
    // In glyph order at 12 pixels: 500 units give 6, 250 give 3, 600 and 620 both give 7. The
    // deleted glyph's 300 units would show as a 4 after the first 7.
    expected.push_back("hdmx 12 6 3 7 7 6 10 12 0 1");
    expected.push_back("hdmx 20 10 5 12 12 10 16 20 0 2");
    const auto read = lumitest::RunPython(kBuiltTables, {out.string()});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Lines(*read), expected);
  }

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(library, written.data(), static_cast<FT_Long>(written.size()), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 9);
  // The face looks codes up in the map that reaches past 0xFFFF, as 0x1F600 shows. 0x2001 lost its
  // glyph and 'C' had none, so both give 0, the missing glyph.
  for (const auto& [code, glyph] : std::vector<std::pair<FT_ULong, FT_UInt>>{{'A', 2}, {'B', 3}, {'a', 4}, {0x416, 5}, {0x2002, 3}, {0x2001, 0}, {0x1F600, 6}, {'C', 0}})
    EXPECT_EQ(FT_Get_Char_Index(face, code), glyph) << code;
  ASSERT_TRUE(FT_HAS_KERNING(face));
  // (3, 2) was the pair of the deleted glyph, and glyph 3 is now "B": a value of 30 here would
  // mean that the pair survived under its old number.
  for (const auto& [left, right, value] : std::vector<std::tuple<FT_UInt, FT_UInt, FT_Pos>>{{2, 3, -50}, {4, 2, -15}, {3, 2, 0}}) {
    FT_Vector kerning{};
    ASSERT_EQ(FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &kerning), 0);
    EXPECT_EQ(kerning.x, value) << left << "," << right;
  }
  ASSERT_TRUE(FT_HAS_GLYPH_NAMES(face));
  for (FT_UInt i = 0; i < 9; ++i) {
    char text[64] = {};
    ASSERT_EQ(FT_Get_Glyph_Name(face, i, text, sizeof text), 0);
    EXPECT_STREQ(text, names[i]);
  }
  // The Macintosh texts in Mac OS Roman (0xE9 is 0x8E there), the Windows ones in UTF-16.
  std::vector<std::string> sfntNames, expectedNames;
  // Makes comparable rows of the texts put in and of the bytes FreeType hands out. A stored
  // Macintosh byte 0x8E is not U+00E9 and passes through unchanged, so both sides come to the same
  // digits.
  auto hex = [](uint16_t platform, uint16_t id, const std::u16string& text) {
    std::ostringstream row;
    row << platform << " " << id << " " << std::hex << std::setfill('0');
    for (const char16_t c : text)
      if (platform == 3) row << std::setw(4) << int{c};
      else row << std::setw(2) << (c == u'\u00E9' ? 0x8E : int{c});
    return row.str();
  };
  for (const uint16_t platform : {1, 3})
    for (const auto& [id, text] : {std::pair{1, family + u" Bold"}, {2, style}, {4, family + u" Bold Regular"},
                                   {6, postscript + u"Bold"}})
      expectedNames.push_back(hex(platform, static_cast<uint16_t>(id), text));
  // FreeType lists the names in table order, which is sorted by platform and then id here, the
  // same order as the loop above builds.
  for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i) {
    FT_SfntName n;
    ASSERT_EQ(FT_Get_Sfnt_Name(face, i, &n), 0);
    std::u16string units;
    // The string has no terminator and its length counts bytes, so Windows texts are stepped by
    // two and joined with the high byte first.
    for (FT_UInt b = 0; b < n.string_len; b += n.platform_id == 3 ? 2 : 1)
      units += n.platform_id == 3 && b + 1 < n.string_len ? static_cast<char16_t>(n.string[b] << 8 | n.string[b + 1])
                                                          : static_cast<char16_t>(n.string[b]);
    sfntNames.push_back(hex(n.platform_id, n.name_id, units));
  }
  EXPECT_EQ(sfntNames, expectedNames);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (HaveOts()) {
    EXPECT_TRUE(OtsAccepts(out));
  }
}

// A font whose glyphs have no outlines yet (bitmaps before any is traced) goes out with a glyf
// table of one zero byte, which sanitizers take where they refuse one of no bytes; FreeType and
// fontTools read its glyphs as empty.
TEST(SfntBuiltFont, AFontOfEmptyGlyphsReachesOtherReaders) {
  TTF font;
  font.Reset();
  for (const char* name : {".notdef", "space", "A"}) font.AddGlyph(name, 0, 0, 0, 0, 0)->advanceWidth = 500;
  font.GetHead()->ComputeFromGlyphs();
  font.GetMaxp()->ComputeFromGlyphs();
  AddMinimalRawTables(font);
  const auto written = WriteToMemory(font);
  EXPECT_EQ(TableOf(written, "glyf"), std::vector<uint8_t>{0});
  const std::vector<uint8_t> loca = TableOf(written, "loca");
  // Three glyphs need four entries, 8 bytes in the short format, and they are zero since no glyph
  // has a length. The single byte of glyf thus belongs to none of them.
  EXPECT_EQ(loca, std::vector<uint8_t>(8, 0));

  LoadedFont back(written, 0);
  ASSERT_EQ(back.font.GetError(), 0);
  ASSERT_EQ(back.font.GetNumGlyphs(), 3);
  // kind 0 is a glyph without an outline, so the stray glyf byte was not taken for one.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(back.font.GetGlyf()->GetGlyph(i)->kind, 0) << i;

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::vector<FreeTypeGlyph> glyphs = FreeTypeGlyphs(library, written);
  // The glyphs hold copies of points, tags and contours, so the library can be closed before they
  // are looked at.
  FT_Done_FreeType(library);
  ASSERT_EQ(glyphs.size(), 3u);
  for (const FreeTypeGlyph& g : glyphs) {
    EXPECT_EQ(g.error, 0);
    EXPECT_TRUE(g.points.empty());
    EXPECT_EQ(g.advance, 500);
  }

  lumitest::TempDir dir;
  const fs::path out = dir / "empty.ttf";
  lumitest::WriteFileBytes(out, written);
  // Gathers the readers that are not installed. The other checks have run by the end, and the test
  // then counts as skipped with these names, so a partial run is not taken for a full one.
  std::string missing;
  if (lumitest::PythonHas({"fontTools"})) {
    const auto summary = lumitest::RunPython(kGlyphSummary, {out.string()});
    ASSERT_TRUE(summary.has_value());
    // A row for each glyph: its index, then zero contours, points and sums.
    EXPECT_EQ(*summary, "0 0 0 0 0\n1 0 0 0 0\n2 0 0 0 0\n");
  } else {
    missing += " fontTools (/usr/bin/python3)";
  }
  if (HaveOts())
    EXPECT_TRUE(OtsAccepts(out)) << lumitest::CommandOutput("ots-sanitize '" + out.string() +
                                                            "' /dev/null 2>&1");
  else
    missing += " ots-sanitize (opentype-sanitizer)";
  if (!missing.empty()) GTEST_SKIP() << "oracle not installed:" << missing;
}

namespace {

// The profile figures fontTools recalculates, a row per font.
constexpr const char* kMaxpFigures = R"(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    m = f["maxp"]
    m.recalc(f)
    print(m.maxPoints, m.maxContours, m.maxCompositePoints, m.maxCompositeContours, m.maxComponentElements,
          m.maxComponentDepth)
)";

// An installed font given a device table of every glyph's rounded advance at 29 sizes.
constexpr const char* kWithHdmx = R"(
import sys
from fontTools.ttLib import TTFont, newTable
f = TTFont(sys.argv[1])
upem = f["head"].unitsPerEm
h = newTable("hdmx")
h.version = 0
h.hdmx = {}
for ppem in list(range(9, 31)) + [32, 33, 36, 40, 48, 60, 72]:
    h.hdmx[ppem] = {n: min(255, (f["hmtx"][n][0] * ppem + upem // 2) // upem) for n in f.getGlyphOrder()}
f["hdmx"] = h
f.save(sys.argv[2])
)";

}  // namespace

// Composites beyond what a walk from each glyph anew can follow (8,192 squares under one glyph,
// 70 glyphs deep, 5,000 components in one glyph, twice that in the glyph above it), and an
// installed font: the profile figures are those fontTools recalculates.
TEST(SfntFontToolsFixture, ProfileFiguresAsFontToolsRecalculatesThem) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const auto square = SimpleGlyph({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
  std::vector<std::vector<uint8_t>> doubling = {square}, deep = {square}, wide = {square};
  // Each glyph holds the one before it twice, so glyph 13 stands for 2^13 = 8192 squares, or
  // 32,768 points, in 13 short records. The four numbers of a component are its flags, glyph, x
  // and y.
  for (int32_t k = 1; k <= 13; ++k) doubling.push_back(CompositeGlyph({{0x2, k - 1, 0, 0}, {0x2, k - 1, 7, 7}}));
  // A chain in which glyph k holds glyph k - 1, so the last one is 70 levels deep.
  for (int32_t k = 1; k <= 70; ++k) deep.push_back(CompositeGlyph({{0x2, k - 1, 3, 0}}));
  wide.push_back(CompositeGlyph(std::vector<std::array<int32_t, 4>>(5000, {0x2, 0, 1, 1})));
  // Glyph 2 holds the 5,000 squares twice: 10,000 squares or 40,000 points, still within the 16
  // bits of maxCompositePoints.
  wide.push_back(CompositeGlyph({{0x2, 1, 0, 0}, {0x2, 1, 0, 500}}));
  lumitest::TempDir dir;
  std::vector<std::string> paths;
  for (const auto& [name, glyphs] : {std::pair{"doubling", doubling}, std::pair{"deep", deep}, std::pair{"wide", wide}}) {
    paths.push_back((dir / name).string());
    lumitest::WriteFileBytes(paths.back(), GlyphFont(glyphs));
  }
  const fs::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The installed font is an extra where present; the three built ones are compared in either
  // case.
  if (fs::exists(installed)) paths.push_back(installed.string());
  const auto theirs = lumitest::RunPython(kMaxpFigures, paths);
  ASSERT_TRUE(theirs.has_value());
  const auto rows = lumitest::NumberRows(*theirs);
  ASSERT_EQ(rows.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    LoadedFont font(lumitest::ReadFileBytes(paths[i]));
    ASSERT_EQ(font.font.GetError(), 0);
    // m refers to the font's own table, so the figures read through it below are those that
    // ComputeFromGlyphs puts in on the next line, not those of the file.
    const maxpTABLE& m = *font.font.GetMaxp();
    font.font.GetMaxp()->ComputeFromGlyphs();
    // The order is that in which kMaxpFigures prints the figures. They are whole 16-bit numbers,
    // which a double holds exactly, so comparing for equality is sound.
    const std::vector<double> ours = {double(m.maxPoints),           double(m.maxContours),
                                      double(m.maxCompositePoints),  double(m.maxCompositeContours),
                                      double(m.maxComponentElements), double(m.maxComponentDepth)};
    EXPECT_EQ(ours, rows[i]);
  }
}

// An installed font with fontTools' device table of every glyph at 29 sizes is read whole and
// written as it came.
TEST(SfntFontToolsFixture, DeviceWidthsOfAnInstalledFontAreWrittenAsRead) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const fs::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(installed)) GTEST_SKIP() << installed << " is not installed (scripts/install-deps.sh)";
  lumitest::TempDir dir;
  const fs::path path = dir / "with_hdmx.ttf";
  ASSERT_TRUE(lumitest::RunPython(kWithHdmx, {installed.string(), path.string()}).has_value());
  const auto bytes = lumitest::ReadFileBytes(path);
  LoadedFont font(bytes);
  ASSERT_EQ(font.font.GetError(), 0);
  // The cast gives null if the table was kept as raw bytes, so the comparison at the end tests a
  // table that was parsed and built again.
  auto* hdmx = dynamic_cast<hdmxTABLE*>(font.font.GetTable(kTaghdmx));
  ASSERT_NE(hdmx, nullptr);
  // 9 to 30 are 22 sizes, and the seven listed after them in kWithHdmx make 29.
  ASSERT_EQ(hdmx->records.size(), 29u);
  // The tables are compared byte for byte, so header, record order and padding have to come back
  // as fontTools wrote them, not just the widths.
  EXPECT_EQ(TableOf(WriteToMemory(font.font), "hdmx"), TableOf(bytes, "hdmx"));
}
