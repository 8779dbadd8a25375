// Fonts of Debian's font packages read and written again, checked with outside readers:
// fontTools decompiles every table as it was, FreeType loads every glyph as it was,
// ots-sanitize accepts what it accepted, and a second round gives the same bytes.
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/kern_table.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/post_table.h"
#include "truetype/sfnt/ttf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

using namespace sfnttest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> WriteToMemory(TTF& font) {
  TTF_FILE_RAM out(1 << 16);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return FileBytes(out);
}

// Head's date, its adjustment and its directory checksum (which covers the date) zeroed.
std::vector<uint8_t> Masked(std::vector<uint8_t> b) {
  for (int i = 0; i < U16At(b, 4); ++i) {
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    if (std::string(b.begin() + at, b.begin() + at + 4) != "head") continue;
    const uint32_t head = U32At(b, at + 8);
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
  const size_t done = text.rfind("done");
  return done == std::string::npos ? text : text.substr(0, done);
}

struct FreeTypeGlyph {
  int error = 0;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Pos advance = 0;
  bool operator==(const FreeTypeGlyph& o) const {
    auto samePoints = std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(),
                                 [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; });
    return error == o.error && samePoints && tags == o.tags && contours == o.contours && advance == o.advance;
  }
};

std::vector<FreeTypeGlyph> FreeTypeGlyphs(FT_Library library, const std::vector<uint8_t>& bytes) {
  FT_Face face = nullptr;
  std::vector<FreeTypeGlyph> glyphs;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) return glyphs;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    FreeTypeGlyph g;
    g.error = FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE);
    if (!g.error) {
      const FT_Outline& o = face->glyph->outline;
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

bool HaveOts() { return std::system("command -v ots-sanitize >/dev/null 2>&1") == 0; }

bool OtsAccepts(const fs::path& font) {
  const std::string command = "ots-sanitize '" + font.string() + "' /dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool HaveHbShape() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

// UTF-8 of every code the font's (3, 1) map gives a glyph, controls and surrogates aside.
std::string MappedText(const std::vector<uint8_t>& bytes) {
  LoadedFont font(bytes);
  cmapTABLE* cmap = font.font.GetCmap();
  TTcmapSubtable* map = cmap ? cmap->FindSubtable(3, 1) : nullptr;
  std::string text;
  if (!map) return text;
  for (uint32_t c = 0x20; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || map->GlyphSlot(c) == 0) continue;
    if (c < 0x80) text += static_cast<char>(c);
    else if (c < 0x800) text += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else
      text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
  }
  return text;
}

// Checks a written font against the one it came from with the three readers.
void CheckWithReaders(const fs::path& original, const std::vector<uint8_t>& originalBytes,
                      const std::vector<uint8_t>& written, const lumitest::TempDir& dir) {
  const fs::path out = dir / "written.ttf";
  lumitest::WriteFileBytes(out, written);
  if (lumitest::PythonHas({"fontTools"})) {
    EXPECT_EQ(FontToolsDifferences(original, out), "");
  }
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const auto before = FreeTypeGlyphs(library, originalBytes);
  const auto after = FreeTypeGlyphs(library, written);
  EXPECT_EQ(before.size(), after.size());
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
    if (!(before[i] == after[i])) {
      ADD_FAILURE() << "FreeType sees glyph " << i << " differently";
      break;
    }
  FT_Done_FreeType(library);
  if (HaveOts() && OtsAccepts(original)) {
    EXPECT_TRUE(OtsAccepts(out));
  }
  // A shaper sees the same glyphs, advances and offsets for every mapped code.
  if (const std::string text = MappedText(originalBytes); HaveHbShape() && !text.empty()) {
    const fs::path textFile = dir / "text.txt";
    std::ofstream(textFile, std::ios::binary) << text;
    auto shape = [&](const fs::path& font) {
      return lumitest::CommandOutput("hb-shape --text-file='" + textFile.string() + "' '" + font.string() + "' 2>&1");
    };
    const std::string before = shape(original);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == shape(out)) << "hb-shape shapes the written font differently";
  }
}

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
    for (size_t p = 0; same && p < x->points.size(); ++p)
      same = x->points[p].x == y->points[p].x && x->points[p].y == y->points[p].y &&
             ((x->points[p].flags ^ y->points[p].flags) & (kPtOnCurve | kPtOverlap)) == 0;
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
    "noto/NotoSansTamil-Regular.ttf",
};

class SfntDebianFonts : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SfntDebianFonts, WrittenAsReadForOtherReaders) {
  const fs::path path = fs::path("/usr/share/fonts/truetype") / GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)";
  const auto bytes = lumitest::ReadFileBytes(path);
  lumitest::TempDir dir;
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

    LoadedFont again(written, flags);
    ASSERT_EQ(again.font.GetError(), 0);
    ExpectSameOutlines(lazy.font, again.font);
    EXPECT_TRUE(Masked(WriteToMemory(again.font)) == Masked(written)) << "a second round changed the bytes";
  }
}

// Tables made with fontTools' own classes (cmap formats 2, 6, 12 and 14, a version-1.0 kern,
// gasp, hdmx, LTSH), kept in the fuzz corpus.
TEST(SfntFontToolsFixture, TablesReadAsFontToolsMadeThem) {
  const fs::path path = lumitest::SourceDir() / "tests/fuzz/sfnt_read/corpus/tables_fonttools";
  const auto bytes = lumitest::ReadFileBytes(path);
  LoadedFont font(bytes);
  ASSERT_EQ(font.font.GetError(), 0);
  cmapTABLE* cmap = font.font.GetCmap();
  EXPECT_EQ(cmap->GlyphSlot('B', 1, 0), 2);
  EXPECT_EQ(cmap->GlyphSlot(0x8140, 3, 2), 2);
  EXPECT_EQ(cmap->GlyphSlot(0x4E00, 3, 1), 3);
  ASSERT_NE(cmap->FindSubtable(3, 10), nullptr);
  EXPECT_EQ(cmap->FindSubtable(3, 10)->groups.size(), 2u);
  ASSERT_NE(cmap->FindSubtable(0, 5), nullptr);
  EXPECT_EQ(cmap->FindSubtable(0, 5)->format, 14);
  ASSERT_NE(font.font.GetKern(), nullptr);
  ASSERT_EQ(font.font.GetKern()->GetChildCount(), 1);
  const TTKernPair& pair = font.font.GetKern()->GetSubtable(0)->pairs.at(0);
  EXPECT_EQ(std::tuple(pair.left, pair.right, pair.value), std::tuple(uint16_t{1}, uint16_t{2}, int16_t{-50}));
  EXPECT_EQ(font.font.GetPost()->GetGlyphName(3), "uni4E00");
  lumitest::TempDir dir;
  CheckWithReaders(path, bytes, WriteToMemory(font.font), dir);
}

INSTANTIATE_TEST_SUITE_P(Packages, SfntDebianFonts, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<const char*>& info) {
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
  ASSERT_EQ(FT_New_Memory_Face(library, dejavu.bytes.data(), static_cast<FT_Long>(dejavu.bytes.size()), 0, &face), 0);

  TTF font;
  font.Reset();
  std::vector<std::vector<int64_t>> expected;  // the summary rows fontTools should print
  auto copyLetter = [&](const std::string& name, FT_UInt from) {
    TTGLYPH* src = dejavu.font.GetGlyf()->GetGlyph(static_cast<int32_t>(from));
    src->LoadOutline();
    TTGLYPH* g = font.AddGlyph(name, 1, 0, 0, 0, 0);
    size_t start = 0;
    for (uint16_t end : src->endPtsOfContours) {
      g->AddContour(src->points.data() + start, static_cast<int32_t>(end + 1 - start));
      start = size_t{end} + 1;
    }
    g->ComputeBounds();
    g->advanceWidth = src->advanceWidth;
    g->leftSideBearing = g->xMin;
    int64_t sx = 0, sy = 0;
    for (const TTPOINT& p : src->points) sx += p.x, sy += p.y;
    expected.push_back({static_cast<int64_t>(expected.size()), src->GetNumberOfContours(), src->GetNumPoints(), sx, sy});
    src->FreeOutline();
    return g;
  };
  copyLetter(".notdef", 0);
  copyLetter("B", FT_Get_Char_Index(face, 'B'));
  font.DeleteGlyphs(1, 2);
  ASSERT_EQ(font.GetError(), 0);
  expected.resize(1);
  copyLetter("A", FT_Get_Char_Index(face, 'A'));
  copyLetter("o", FT_Get_Char_Index(face, 'o'));
  TTGLYPH* shifted = font.AddGlyph("A.shifted", 2, 0, 0, 0, 0);
  shifted->SetComponent(0, 1, 100, -50, true, false, false, 0x4000, 0x4000, 0, 0);
  expected.push_back({3, -1, 1, 100, -50, 0x4000, 0, 0, 0x4000});
  TTGLYPH* slanted = font.AddGlyph("o.slanted", 2, 0, 0, 0, 0);
  slanted->SetComponent(0, 2, 0, 0, true, false, false, 0x2000, 0x4000, 0x1000, 0);
  // fontTools gives the matrix as [[xx, xy], [yx, yy]], x' = x*xx + y*yx.
  expected.push_back({4, -1, 2, 0, 0, 0x2000, 0, 0x1000, 0x4000});
  for (int32_t i = 3; i < 5; ++i) {
    TTGLYPH* g = font.GetGlyf()->GetGlyph(i);
    g->ComputeBounds();
    g->advanceWidth = 1200;
    g->leftSideBearing = g->xMin;
  }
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
  FT_Done_Face(built);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (HaveOts()) {
    EXPECT_TRUE(OtsAccepts(out));
  }
}
