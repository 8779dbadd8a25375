// Debian fonts given embedded-bitmap tables by fontTools and stripped of them again: every
// kept table is the input's byte for byte (head but its adjustment), the file sums right,
// and fontTools, ots-sanitize, FreeType and hb-shape take the result as the original.
#include "platform/test/support/test_support.h"
#include "foundation/ttf_file.h"
#include "opentype/sfnt/otf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
// The same six tags that the Python script in the test adds. The expected difference of six tables
// depends on the two lists agreeing.
const char* const kBitmapTags[] = {"EBLC", "EBSC", "EBDT", "bdat", "bloc", "bhed"};

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Entry {
  uint32_t offset, length;
};

// Keyed by tag, so that tables can be matched between two files whose directories and data are
// ordered differently.
std::map<std::string, Entry> Directory(const Bytes& b) {
  std::map<std::string, Entry> d;
  const int n = b[4] << 8 | b[5];
  for (int i = 0; i < n; ++i) {
    const size_t e = 12 + 16 * static_cast<size_t>(i);
    d[std::string(b.begin() + e, b.begin() + e + 4)] = {U32(b, e + 8), U32(b, e + 12)};
  }
  return d;
}

// Asks the shell whether the command can be found, without running it; exit status 0 means yes.
bool Have(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Does the removal through the same calls a user of OTF_FONT makes: read, find, remove, write. The
// input is taken by value since the stream needs mutable bytes, which must stay alive until Write
// has copied the kept tables from them.
Bytes Strip(Bytes input) {
  TTF_FILE_RAM in(input.data(), static_cast<int32_t>(input.size()));
  OTF_FONT font;
  font.input = &in;
  font.ReadDirectory();
  int64_t removed = 0;
  for (const char* tag : kBitmapTags) {
    const int32_t i = font.FindTable(tag);
    if (i < 0) continue;
    // The length has to be taken before RemoveTable, after which index i no longer stands for this
    // table.
    removed += font.TableAt(i)->length;
    font.RemoveTable(i);
  }
  // A starting size close to the result: the table lengths are subtracted, but not their padding
  // or their 16-byte directory records.
  TTF_FILE_RAM out(static_cast<int32_t>(static_cast<int64_t>(input.size()) - removed));
  font.output = &out;
  font.Write(0);
  return Bytes(out.GetData(), out.GetData() + out.Length());
}

// Per glyph: load error, points, contours and advance in font units.
std::vector<std::vector<long>> FreeTypeGlyphs(FT_Library library, const Bytes& bytes) {
  std::vector<std::vector<long>> glyphs;
  FT_Face face = nullptr;
  // FreeType does not copy the bytes, so they must outlive the face, which is released before
  // returning. A font that cannot be opened gives an empty list, so the caller checks that the
  // first list is not empty before comparing.
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) return glyphs;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    // Without scaling no size has to be set and the coordinates stay in font units. Bitmaps are
    // left out because only the outlines are compared. The error is recorded instead of ending the
    // loop, so a glyph that fails must fail alike in both fonts.
    const int error = FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
    const FT_Outline& o = face->glyph->outline;
    std::vector<long> g = {error, o.n_points, o.n_contours, face->glyph->advance.x};
    for (int p = 0; p < o.n_points; ++p) {
      g.push_back(o.points[p].x);
      g.push_back(o.points[p].y);
    }
    glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);
  return glyphs;
}

// The parameter is the path of an installed font.
class StripBitmaps : public ::testing::TestWithParam<const char*> {};

TEST_P(StripBitmaps, KeptTablesAreTheInputsAndOutsideReadersAgree) {
  const fs::path original = GetParam();
  if (!fs::exists(original)) GTEST_SKIP() << "font not installed: " << original;
  LUMI_REQUIRE_PYTHON("fontTools");
  if (!Have("ots-sanitize")) GTEST_SKIP() << "oracle not installed: ots-sanitize (opentype-sanitizer)";
  if (!Have("hb-shape")) GTEST_SKIP() << "oracle not installed: hb-shape (libharfbuzz-bin)";
  lumitest::TempDir dir;
  const fs::path withBitmaps = dir / "with_bitmaps", stripped = dir / "stripped";
  // Table i gets 13 + 40 * i bytes, from 13 to 213. None of these lengths is a multiple of four,
  // so the removed tables have padding behind them as well.
  const char* addTables = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
font = TTFont(sys.argv[1])
for i, tag in enumerate(['EBLC', 'EBSC', 'EBDT', 'bdat', 'bloc', 'bhed']):
    t = DefaultTable(tag)
    t.data = bytes((i * 37 + k) % 256 for k in range(13 + 40 * i))
    font[tag] = t
font.save(sys.argv[2])
print('ok')
)";
  ASSERT_TRUE(lumitest::RunPython(addTables, {original.string(), withBitmaps.string()}).has_value());
  const Bytes input = lumitest::ReadFileBytes(withBitmaps);
  ASSERT_EQ(Directory(input).count("bhed"), 1u);
  const Bytes out = Strip(input);
  lumitest::WriteFileBytes(stripped, out);

  const auto inDir = Directory(input), outDir = Directory(out);
  EXPECT_EQ(outDir.size(), inDir.size() - 6);
  for (const auto& [tag, e] : outDir) {
    ASSERT_TRUE(inDir.count(tag)) << tag;
    const Entry& in = inDir.at(tag);
    ASSERT_EQ(e.length, in.length) << tag;
    for (uint32_t k = 0; k < e.length; ++k) {
      // Bytes 8 to 11 of head are the checksum adjustment, which must change once tables are gone.
      if (tag == "head" && k >= 8 && k < 12) continue;
      if (out[e.offset + k] != input[in.offset + k]) {
        ADD_FAILURE() << tag << " differs at byte " << k;
        // One report per table is enough; a shifted table would otherwise fail at almost every
        // byte.
        break;
      }
    }
  }
  uint32_t sum = 0;
  // Adds whole words only. The check below that the size is a multiple of four makes sure that no
  // trailing bytes were left out.
  for (size_t i = 0; i + 4 <= out.size(); i += 4) sum += U32(out, i);
  EXPECT_EQ(out.size() % 4, 0u);
  EXPECT_EQ(sum, 0xB1B0AFBAu);

  // The value 2 makes fontTools raise an error on a wrong checksum instead of only warning, and
  // going through the keys makes it load each table.
  const char* check = R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], checkChecksums=2)
for tag in font.keys():
    font[tag]
print('ok')
)";
  const auto opened = lumitest::RunPython(check, {stripped.string()});
  EXPECT_TRUE(opened && opened->find("ok") != std::string::npos) << "fontTools refuses the stripped font";
  EXPECT_EQ(std::system(("ots-sanitize '" + stripped.string() + "' /dev/null >/dev/null 2>&1").c_str()), 0)
      << "ots-sanitize refuses the stripped font";

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  // The comparison is with the installed font, not with the copy that carries bitmaps, so the
  // round trip through fontTools is covered too.
  const auto before = FreeTypeGlyphs(library, lumitest::ReadFileBytes(original));
  const auto after = FreeTypeGlyphs(library, out);
  FT_Done_FreeType(library);
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == after) << "FreeType loads the stripped font's glyphs differently";

  const fs::path text = dir / "sample.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // hb-shape reads it. The literal is split before the "e" because a hex escape would otherwise
  // take that letter as another digit.
  std::ofstream(text, std::ios::binary)
      << "Fine office affluence, 1/2 \xC2\xBD. Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln. "
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xD0\xA0\xD1\x83\xD1\x81"
         "\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D AV To Wa";
  // Error output is merged in, so a complaint from hb-shape about one of the fonts shows up as a
  // difference.
  auto shape = [&](const fs::path& font) {
    return lumitest::CommandOutput("hb-shape --text-file='" + text.string() + "' '" + font.string() + "' 2>&1");
  };
  const std::string shapedBefore = shape(original);
  EXPECT_FALSE(shapedBefore.empty());
  EXPECT_EQ(shapedBefore, shape(stripped));
}

// Two .ttf and two .otf fonts, so that both kinds of file are tried. Fonts that are not installed
// are skipped.
INSTANTIATE_TEST_SUITE_P(DebianFonts, StripBitmaps,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                           "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
                                           "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf"));

}  // namespace
