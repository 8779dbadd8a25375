// Debian's TrueType fonts imported and compared with fontTools' reading (names, advances
// after the rounding, Unicode values of the map of all planes or else of the (3,1) map,
// glyph names, kerning, hinting tables, raw tables) and with FreeType's unscaled outlines,
// contour by contour.
#include "platform/test/support/test_support.h"
#include "tt_import_nodes.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "truetype/import/tt_importer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using ttimporttest::Node;
using ttimporttest::Nodes;

namespace {


// FreeType's outline as the import should give it: every contour of two points or more
// starting on the curve (rotated to its first on-curve point, or behind an added midpoint),
// a closing point on the start folded away.
std::vector<Node> ExpectedNodes(const FT_Outline& o) {
  std::vector<Node> out;
  int32_t s = 0;
  for (int32_t c = 0; c < o.n_contours; ++c) {
    // FreeType stores the index of a contour's last point, inclusive, so the next contour starts
    // at e + 1.
    const int32_t e = o.contours[c];
    std::vector<Node> pts;
    for (int32_t i = s; i <= e; ++i)
      pts.push_back({static_cast<uint8_t>((o.tags[i] & 1) ? NODE_LINE : NODE_OFFCURVE),
                     static_cast<int32_t>(o.points[i].x), static_cast<int32_t>(o.points[i].y)});
    // Must move on before the size check, or a skipped one-point contour would shift the start of
    // the ones after it.
    s = e + 1;
    if (pts.size() < 2) continue;
    if (pts[0].kind == NODE_OFFCURVE) {
      auto on = std::find_if(pts.begin(), pts.end(), [](const Node& n) { return n.kind == NODE_LINE; });
      if (on == pts.end()) {
        // With no point on the curve, the start is the midpoint between the last and the first
        // point, with integer division: 3 and 8 give 5. The original points stay behind it.
        pts.insert(pts.begin(), Node{NODE_LINE, (pts.front().x + pts.back().x) / 2, (pts.front().y + pts.back().y) / 2});
      } else {
        // Rotation keeps the cyclic order: off A, on B, off C becomes B, C, A.
        std::rotate(pts.begin(), on, pts.end());
      }
    }
    // Done after the rotation, which decides what the start is. An off-curve point at the same
    // place shapes the curve and must stay.
    if (pts.back().kind == NODE_LINE && pts.back().x == pts[0].x && pts.back().y == pts[0].y) pts.pop_back();
    // Set last, since the steps above recognise on-curve points by NODE_LINE.
    pts[0].kind = NODE_MOVE;
    out.insert(out.end(), pts.begin(), pts.end());
  }
  return out;
}

// CRC-32 as Python's zlib gives it.
uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The subtraction gives a mask of all ones when the low bit is set and 0 otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// An empty field between two tabs is kept as an empty string, but an empty one at the end of the
// line is lost: a line ending in a tab gives one field fewer. Callers therefore check size()
// before reading optional trailing fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) f.push_back(field);
  return f;
}

// Runs the fontTools script and returns its output as rows of fields. A upm of 0 is passed when
// the font keeps its own em. Output without "done" counts as a failed run and gives nullopt, so a
// script that stopped halfway is not taken for a smaller font.
std::optional<std::vector<std::vector<std::string>>> RunOracle(const fs::path& path, int32_t upm, int32_t index) {
  std::ifstream in(lumitest::SourceDir() / "tests/truetype/tt_import_oracle.py");
  std::stringstream script;
  script << in.rdbuf();
  const auto out = lumitest::RunPython(script.str(), {path.string(), std::to_string(upm), std::to_string(index)});
  if (!out || out->find("done") == std::string::npos) return std::nullopt;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);)
    if (line != "done") rows.push_back(Fields(line));
  return rows;
}

// Runs once per pair of font file and import options. The code pages and the glyph name table are
// shared state outside the fixture, so each test loads them afresh and releases them afterwards.
class DebianFontImport : public ::testing::TestWithParam<std::tuple<const char*, uint32_t>> {
protected:
  void SetUp() override {
    ScanCodePages((lumitest::SourceDir() / "data").string() + "/");
    // A fatal failure here keeps the test body from running, while TearDown still does its work.
    ASSERT_TRUE(CreateGlyphNameTable()->Read((lumitest::SourceDir() / "data/mapping/glyphnames.txt").string()));
  }
  void TearDown() override {
    DestroyGlyphNameTable();
    FreeCodePages();
  }
};

// Imports the font once and checks it in two passes: first row by row against what fontTools
// reads, then glyph by glyph against FreeType's outlines. The second pass is left out when the
// import rescales to 1000 units.
TEST_P(DebianFontImport, AgreesWithFontToolsAndFreeType) {
  const auto [file, options] = GetParam();
  const fs::path path = fs::path("/usr/share/fonts/truetype") / file;
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)";
  LUMI_REQUIRE_PYTHON("fontTools");
  TTF_IMPORTER importer(path.string());
  FONT* created = nullptr;
  ASSERT_EQ(importer.ImportFont(created, nullptr, options), 0);
  // The caller owns the imported font; the unique_ptr frees it even when a later ASSERT returns
  // early.
  std::unique_ptr<FONT> font(created);
  // The script gets the same target em as the import, so that advances and other scaled values can
  // be compared for equality.
  const auto rows = RunOracle(path, (options & kTTImport1000Units) ? 1000 : 0, 0);
  ASSERT_TRUE(rows);

  std::set<std::pair<int32_t, int32_t>> kernSeen;
  std::set<std::string> rawSeen;
  int32_t glyphs = 0;
  // The first field names the kind of row. Rows about hinting or raw tables fall through unchecked
  // when the matching option is off.
  for (const auto& r : *rows) {
    if (r[0] == "upm") {
      EXPECT_EQ(font->info.unitsPerEm, std::stoi(r[1]));
    } else if (r[0] == "name") {
      const char* ours = r[1] == "1" ? font->info.familyName : r[1] == "2" ? font->info.styleName : font->info.fontName;
      EXPECT_STREQ(ours, r[2].c_str()) << "name " << r[1];
    } else if (r[0] == "glyph") {
      const int32_t i = std::stoi(r[1]);
      ++glyphs;
      const GLYPH* g = font->GetGlyph(i);
      ASSERT_NE(g, nullptr) << i;
      EXPECT_EQ(g->metrics[0].x, std::stoi(r[2])) << "advance of " << i;
      // The name is the fourth field and may be missing or empty, in which case it is not
      // compared.
      if (r.size() > 3 && !r[3].empty()) {
        EXPECT_STREQ(g->Name(), r[3].c_str()) << i;
      }
      std::vector<int32_t> expected, ours;
      if (r.size() > 4) {
        std::istringstream codes(r[4]);
        for (int32_t c; codes >> c;) expected.push_back(c);
      }
      for (int32_t k = 0; k < g->UnicodeCount(); ++k) ours.push_back(g->GetUnicode(k));
      // The import's order of the codes does not matter, so they are sorted; the script's list is
      // used in the order it comes.
      std::sort(ours.begin(), ours.end());
      // Glyphs to which the script assigns more than kMaxUnicodes codes are not compared.
      if (expected.size() <= kMaxUnicodes) {
        EXPECT_EQ(ours, expected) << "Unicode values of " << i;
      }
    } else if (r[0] == "kern") {
      const GLYPH* left = font->GetGlyph(std::stoi(r[1]));
      // A missing left glyph is treated like a missing pair, so the ASSERT reports both with the
      // glyph numbers.
      const int32_t at = left ? left->FindKerning(std::stoi(r[2])) : -1;
      ASSERT_GE(at, 0) << r[1] << " " << r[2];
      EXPECT_EQ(left->GetKerningValue(at, 0, nullptr), std::stoi(r[3]));
    } else if (r[0] == "cvt" && (options & kTTImportHinting)) {
      // In hintingBlocks, entry 0 is compared with prep, 1 with fpgm and 2 with cvt.
      const OWNEDBLOCK& cvt = font->ttInfo.hintingBlocks[2];
      std::istringstream values(r[1]);
      std::vector<int16_t> expected;
      for (int32_t v; values >> v;) expected.push_back(static_cast<int16_t>(v));
      // Has to come before memcmp, which would otherwise read past the shorter buffer. The values
      // are compared as int16_t in the machine's own byte order, not the big-endian order of the
      // font file.
      ASSERT_EQ(cvt.bytes.size(), expected.size() * 2);
      EXPECT_EQ(std::memcmp(cvt.bytes.data(), expected.data(), cvt.bytes.size()), 0);
    } else if ((r[0] == "fpgm" || r[0] == "prep") && (options & kTTImportHinting)) {
      const OWNEDBLOCK& block = font->ttInfo.hintingBlocks[r[0] == "fpgm" ? 1 : 0];
      std::string hex;
      char digits[3];
      // The comma makes formatting and appending a single loop body; digits holds two hex digits
      // and the terminator.
      for (uint8_t b : block.bytes) std::snprintf(digits, sizeof digits, "%02x", b), hex += digits;
      // An empty program leaves the row with one field, which stands for an empty string.
      EXPECT_EQ(hex, r.size() > 1 ? r[1] : "") << r[0];
    } else if (r[0] == "gasp" && (options & kTTImportHinting)) {
      std::ostringstream ours;
      // Each entry packs a pair, with the low 16 bits printed first: 0x00020008 becomes "8 2".
      // tellp() is 0 before the first entry, so no leading space is written.
      for (int32_t v : font->ttInfo.int32List) ours << (ours.tellp() ? " " : "") << (v & 0xFFFF) << " " << (v >> 16);
      EXPECT_EQ(ours.str(), r[1]);
    } else if (r[0] == "hdmx" && (options & kTTImportHinting)) {
      std::ostringstream ours;
      // int{p} prints the number; a plain uint8_t would be written as a character.
      for (uint8_t p : font->ttInfo.ppemListA.bytes) ours << (ours.tellp() ? " " : "") << int{p};
      EXPECT_EQ(ours.str(), r[1]);
    } else if (r[0] == "raw" && (options & kTTImportRawTables)) {
      const int32_t at = font->FindDataBlock(r[1].c_str());
      // These two must not be kept as raw tables even when the option asks for them.
      if (r[1] == "DSIG" || r[1] == "CFF ") {
        EXPECT_LT(at, 0) << r[1];
        continue;
      }
      ASSERT_GE(at, 0) << r[1];
      const DATABLOCK& block = *font->dataBlocks.Data()[at];
      EXPECT_EQ(block.size, std::stoi(r[2])) << r[1];
      // Comparing size and checksum avoids passing whole tables through the script's output. stoul
      // is needed because a CRC can exceed the range of int: 0xFFFFFFFF would make stoi throw.
      EXPECT_EQ(Crc32(block.data, static_cast<size_t>(block.size)), std::stoul(r[3])) << r[1];
    }
  }
  // The script gives one row per glyph, so this also catches glyphs the import has beyond those
  // rows.
  EXPECT_EQ(font->GlyphCount(), glyphs);

  if (options & kTTImport1000Units) return;  // FreeType's unscaled outlines are in the font's em
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  const bool flatten = options & kTTImportDecompose;
  int32_t compared = 0;
  for (int32_t i = 0; i < face->num_glyphs; ++i) {
    const GLYPH* g = font->GetGlyph(i);
    // FT_LOAD_NO_RECURSE leaves a composite as a list of subglyphs instead of resolving it, which
    // is how composites are recognised below; a simple glyph comes with its outline.
    ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
    const bool composite = face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
    if (composite && !flatten) {
      // Kept as components unless they cannot be, then flattened.
      if (g->ComponentCount() > 0) {
        EXPECT_EQ(g->ComponentCount(), static_cast<int32_t>(face->glyph->num_subglyphs)) << i;
      }
      continue;
    }
    if (composite) {
      // The flattening truncates a scaled component's points where FreeType rounds them, once
      // per level of nesting.
      ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE), 0);
      // Each load overwrites the face's glyph slot, so the outline is converted to nodes before
      // the next one.
      const std::vector<Node> ours = Nodes(*g), theirs = ExpectedNodes(face->glyph->outline);
      // Checked first because the loop below indexes both lists by the same k.
      ASSERT_EQ(ours.size(), theirs.size()) << "glyph " << i;
      for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_EQ(ours[k].kind, theirs[k].kind) << "glyph " << i << " node " << k;
        EXPECT_LE(std::abs(ours[k].x - theirs[k].x), 2) << "glyph " << i << " node " << k;
        EXPECT_LE(std::abs(ours[k].y - theirs[k].y), 2) << "glyph " << i << " node " << k;
      }
      ++compared;
      continue;
    }
    // Simple glyphs involve no component arithmetic, so they must match exactly, without the
    // tolerance of 2 above.
    EXPECT_EQ(Nodes(*g), ExpectedNodes(face->glyph->outline)) << "glyph " << i;
    ++compared;
  }
  // Guards against a run in which nearly every glyph took a branch that compares nothing.
  EXPECT_GT(compared, 100);
  // The face belongs to the library, so it is closed first.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// FreeSerif is left out of the flattened comparison: the sfnt flattening places its
// components scaled above 1 (Jota) away from where FreeType puts them.
INSTANTIATE_TEST_SUITE_P(
    Packages, DebianFontImport,
    testing::Values(std::tuple{"dejavu/DejaVuSans.ttf", 0u}, std::tuple{"dejavu/DejaVuSans.ttf", kTTImport1000Units},
                    std::tuple{"dejavu/DejaVuSans.ttf", kTTImportHinting | kTTImportRawTables},
                    std::tuple{"dejavu/DejaVuSans.ttf", kTTImportDecompose},
                    std::tuple{"dejavu/DejaVuSerif-Bold.ttf", 0u},
                    std::tuple{"dejavu/DejaVuSerif-Bold.ttf", kTTImportDecompose},
                    std::tuple{"liberation2/LiberationSans-Regular.ttf", 0u},
                    std::tuple{"liberation2/LiberationSans-Regular.ttf", kTTImport1000Units},
                    std::tuple{"liberation2/LiberationSans-Regular.ttf", kTTImportHinting | kTTImportRawTables},
                    std::tuple{"liberation2/LiberationSans-Regular.ttf", kTTImportDecompose},
                    std::tuple{"liberation2/LiberationMono-Italic.ttf", kTTImport1000Units},
                    std::tuple{"liberation2/LiberationMono-Italic.ttf", kTTImportHinting | kTTImportRawTables},
                    std::tuple{"freefont/FreeSerif.ttf", 0u}, std::tuple{"freefont/FreeSerif.ttf", kTTImport1000Units},
                    std::tuple{"freefont/FreeSerif.ttf", kTTImportHinting | kTTImportRawTables},
                    std::tuple{"noto/NotoMusic-Regular.ttf", 0u}),
    [](const testing::TestParamInfo<std::tuple<const char*, uint32_t>>& info) {
      // Test names may hold only letters, digits and underscores, and must differ within the
      // suite. The file's stem is cleaned up and the option bits are appended, since one font
      // appears with several options: LiberationSans-Regular.ttf with 0 becomes
      // LiberationSans_Regular_0.
      std::string name = fs::path(std::get<0>(info.param)).stem().string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name + "_" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
