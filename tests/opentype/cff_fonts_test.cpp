// Every installed CFF OpenType font read whole: names, advances, outlines, stems and hint
// masks against fontTools' charstrings, control boxes against fontTools' unrounded paths, and
// the decomposed outlines against FreeType's.
#include "cff_oracle.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/glyph.h"
#include "foundation/ttf_file.h"
#include "opentype/cff_reader.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/encoding.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using namespace cfftest;

namespace {


// The outline's points as FreeType keeps them: (x, y, on) with a contour's last on-curve
// point dropped when it repeats the first, lone moves and lines of no length gone, components
// placed.
void AppendPoints(const FONT& font, const GLYPH* glyph, int32_t dx, int32_t dy, std::vector<long>& out, int depth) {
  if (!glyph || depth > 2) return;
  for (int32_t c = 0; c < glyph->ComponentCount(); ++c) {
    const COMPONENT& comp = glyph->components->Data()[c];
    AppendPoints(font, font.GetGlyph(comp.glyphIndex), dx + comp.perMaster[0].dx, dy + comp.perMaster[0].dy, out,
                 depth + 1);
  }
  const int32_t k = glyph->Masters();
  std::vector<std::vector<long>> contours;
  const uint8_t* node = glyph->Nodes();
  for (int32_t i = 0; i < glyph->NodeCount(); ++i, node = NODE::Next(node, k)) {
    auto add = [&](int32_t j, long on) {
      const PACKEDPOINT q = NODE::Point(node, k, j, 0);
      contours.back().insert(contours.back().end(), {q.x + dx, q.y + dy, on});
    };
    if (NODE::Kind(node) == NODE_MOVE) contours.emplace_back();
    if (NODE::Kind(node) == NODE_CURVE) add(1, 0), add(2, 0);
    // FreeType leaves out lines of no length.
    const PACKEDPOINT q = NODE::Point(node, k, 0, 0);
    const std::vector<long>& c = contours.back();
    if (NODE::Kind(node) == NODE_LINE && c[c.size() - 3] == q.x + dx && c[c.size() - 2] == q.y + dy) continue;
    add(0, 1);
  }
  for (auto& c : contours) {
    if (c.size() <= 3) continue;
    const size_t last = c.size() - 3;
    if (c[last] == c[0] && c[last + 1] == c[1]) c.resize(last);
    out.insert(out.end(), c.begin(), c.end());
  }
}

std::vector<long> FreeTypePoints(FT_Face face, FT_UInt g) {
  std::vector<long> out;
  if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return {-1};
  const FT_Outline& o = face->glyph->outline;
  for (int p = 0; p < o.n_points; ++p)
    out.insert(out.end(), {o.points[p].x, o.points[p].y, FT_CURVE_TAG(o.tags[p]) == FT_CURVE_TAG_ON ? 1L : 0L});
  return out;
}

std::vector<fs::path> Fonts() {
  std::vector<fs::path> out;
  std::error_code error;
  for (auto e = fs::recursive_directory_iterator("/usr/share/fonts", error); !error && e != fs::end(e);
       e.increment(error))
    if (e->path().extension() == ".otf") out.push_back(e->path());
  // Without any, one that skips says what is missing.
  if (out.empty()) out.push_back("/usr/share/fonts/opentype/freefont/FreeSerif.otf");
  std::sort(out.begin(), out.end());
  return out;
}

class CffFont : public ::testing::TestWithParam<fs::path> {};

TEST_P(CffFont, EveryGlyphAgreesWithFontToolsAndFreeType) {
  const fs::path path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path << " (scripts/install-deps.sh)";
  LUMI_REQUIRE_PYTHON("fontTools");
  ScanEncodingFolders();
  Bytes bytes = lumitest::ReadFileBytes(path);
  const auto [offset, length] = FindTable(bytes, "CFF ");
  if (offset == 0) GTEST_SKIP() << path << " has no CFF table";
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  FONT font(1);
  CFF_READER reader;
  ASSERT_EQ(reader.ReadCFF(&file, static_cast<int32_t>(offset), &font, nullptr, nullptr, static_cast<int32_t>(length)), 0);
  // No real font comes near the read's allowances.
  EXPECT_LT(reader.StepsSpent(), reader.stepsAllowed / 2);
  EXPECT_LT(reader.BytesSpent(), reader.bytesAllowed / 2);

  const auto oracle = lumitest::RunPython(kOracle, {path.string()});
  ASSERT_TRUE(oracle.has_value());
  std::istringstream lines(*oracle);
  std::string line;
  int32_t g = 0, mismatches = 0, boxes = 0;
  std::vector<bool> fractional;
  while (std::getline(lines, line)) {
    ASSERT_LT(g, font.GlyphCount());
    const OracleGlyph there = ParseOracleLine(line);
    fractional.push_back(there.fractional);
    std::string expected = there.description;
    // fontTools tells glyphs of one name apart by "#1", "#2"...
    const size_t bar = expected.find('|'), hash = expected.rfind('#', bar);
    if (hash != std::string::npos) expected.erase(hash, bar - hash);
    const std::string ours = Describe(font, g);
    if (ours != expected && ++mismatches <= 5) ADD_FAILURE() << "glyph " << g << "\nours:  " << ours << "\nthere: " << expected;
    // Rounding each stored point leaves the box within half a unit of the exact one.
    const std::vector<double> box = ControlBox(*font.GetGlyph(g));
    bool near = box.size() == there.box.size();
    for (size_t k = 0; near && k < box.size(); ++k) near = std::fabs(box[k] - there.box[k]) <= 1.0;
    if (!near && ++boxes <= 5)
      ADD_FAILURE() << "control box of glyph " << g << " " << font.GetGlyph(g)->Name() << " differs\nthere:" << line;
    ++g;
  }
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(g, font.GlyphCount());

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  ASSERT_EQ(face->num_glyphs, font.GlyphCount());
  // FreeType takes the floor of a fractional coordinate where the reader takes the nearest
  // unit, and then drops or keeps other lines of no length: glyphs drawn with fractions, their
  // own or their components', are compared with fontTools only.
  int32_t compared = 0;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    if (fractional[static_cast<size_t>(i)]) continue;
    const GLYPH* glyph = font.GetGlyph(i);
    bool whole = true;
    for (int32_t c = 0; glyph && c < glyph->ComponentCount(); ++c) {
      const int32_t index = glyph->components->Data()[c].glyphIndex;
      whole = whole && !fractional[static_cast<size_t>(index)];
    }
    if (!whole) continue;
    ++compared;
    std::vector<long> ours;
    AppendPoints(font, glyph, 0, 0, ours, 0);
    if (ours != FreeTypePoints(face, static_cast<FT_UInt>(i)) && ++mismatches <= 10)
      ADD_FAILURE() << "FreeType differs at glyph " << i << " " << glyph->Name();
  }
  EXPECT_GT(compared, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Debian, CffFont, ::testing::ValuesIn(Fonts()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
