// Fonts of Debian's font packages read and written again, checked with outside readers:
// fontTools decompiles every table as it was, FreeType loads every glyph as it was,
// ots-sanitize accepts what it accepted, and a second round gives the same bytes.
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
  LoadedFont lazy(bytes);
  ASSERT_EQ(lazy.font.GetError(), 0);
  const auto written = WriteToMemory(lazy.font);
  lumitest::TempDir dir;
  CheckWithReaders(path, bytes, written, dir);

  LoadedFont again(written);
  ASSERT_EQ(again.font.GetError(), 0);
  EXPECT_TRUE(Masked(WriteToMemory(again.font)) == Masked(written)) << "a second round changed the bytes";

  // A whole read keeps every outline and writes it with flags and boxes computed afresh (the
  // boxes of some fonts' glyphs are not those of their points): the outlines come back.
  LoadedFont whole(bytes, 0);
  ASSERT_EQ(whole.font.GetError(), 0);
  LoadedFont fromWhole(WriteToMemory(whole.font));
  ASSERT_EQ(fromWhole.font.GetError(), 0);
  ExpectSameOutlines(lazy.font, fromWhole.font);
  const fs::path wholeOut = dir / "whole.ttf";
  lumitest::WriteFileBytes(wholeOut, fromWhole.bytes);
  if (HaveOts() && OtsAccepts(path)) {
    EXPECT_TRUE(OtsAccepts(wholeOut));
  }
}

INSTANTIATE_TEST_SUITE_P(Packages, SfntDebianFonts, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
